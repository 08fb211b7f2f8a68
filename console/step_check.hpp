// The check between two steps of the flow where the break and pause requests take effect.
// The key input takes the requests as the keys and signals come in; only the check acts
// on them.
#pragma once

namespace rug {

class KeyInput;

// A pending break request makes the break stop; a pending pause request holds the
// program until the next key press. Returns at once when there is none.
void stepCheck(KeyInput& keys);

}  // namespace rug
