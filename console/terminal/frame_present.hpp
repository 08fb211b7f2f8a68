// One update of a drawn terminal, the same for every platform: what the renderer sends for
// the model, the modes it set recorded first, the bells after it, all in one write.
#pragma once

#include <string>

#include "console/terminal/renderer.hpp"
#include "console/terminal/terminal_modes.hpp"
#include "core/screen_model.hpp"

namespace rug {

// Renders `model` into `out` (cleared first) and appends `bells` bells. `modes` is the list
// the renderer records its modes in; when the renderer sent something, `rendered(added)`
// runs before the write (`added`: a mode is new to the list), so that a hand-back during
// the write can know it; `write(out)` gets the whole update, and is not called when there
// is nothing to send.
template <class Rendered, class Write>
void presentFrame(Renderer& renderer, const ScreenModel& model, ModeList& modes, int bells,
                  std::string& out, Rendered&& rendered, Write&& write) {
  out.clear();
  const std::size_t known = modes.count();
  if (renderer.render(model, out)) rendered(modes.count() != known);
  out.append(static_cast<std::size_t>(bells > 0 ? bells : 0), '\a');
  if (!out.empty()) write(out);
}

}  // namespace rug
