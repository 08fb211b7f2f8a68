// The page's side of rugandor: the terminal the program draws on (xterm.js), the keys typed
// into it, and the program's module (Module.rugandor), which web_terminal.cpp calls.
'use strict';

(function () {
  // The sixteen PC text colours, in the terminal's own numbering (there 1 is red, 4 blue).
  const theme = {
    foreground: '#aaaaaa', background: '#000000', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const screen = document.getElementById('screen');
  const term = new Terminal({
    cols: 80,
    rows: 25,
    theme,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, "Courier New", monospace',
    fontSize: 20,
    lineHeight: 1,
    cursorStyle: 'underline',
    cursorBlink: true,
    scrollback: 0,
    allowTransparency: false,
    screenReaderMode: false,
  });
  term.open(screen);
  term.write('\x1b[?25l');  // no cursor until the program shows one

  const app = document.getElementById('app');
  const stage = document.getElementById('stage');
  const keys = document.getElementById('keys');
  // Phones bring up a numeric keyboard with a decimal point: every entry is a number.
  term.textarea.setAttribute('inputmode', 'decimal');

  // The keys show where there is touch or the window is narrow.
  const coarse = window.matchMedia ? window.matchMedia('(any-pointer: coarse)') : null;
  const wantsKeys = () => navigator.maxTouchPoints > 0 || (coarse !== null && coarse.matches) ||
                          window.innerWidth < 600;

  // The screen's scale where it stands now, to the largest size that fits its stage.
  function scaleInStage() {
    const width = screen.offsetWidth;
    const height = screen.offsetHeight;
    if (width === 0 || height === 0) return 0;
    return Math.min(stage.clientWidth / width, stage.clientHeight / height) * 0.96;
  }

  // Sizes the page to the visible part of the window (a phone's keyboard takes the rest),
  // puts the keys under the screen or beside it, whichever leaves it larger, and scales it.
  function fit() {
    const view = window.visualViewport;
    if (view) {
      app.style.width = `${view.width}px`;
      app.style.height = `${view.height}px`;
      app.style.transform = `translate(${view.offsetLeft}px, ${view.offsetTop}px)`;
    }
    let scale;
    if (wantsKeys()) {
      app.dataset.keys = 'under';
      const under = scaleInStage();
      app.dataset.keys = 'side';
      scale = scaleInStage();
      if (under >= scale) {
        app.dataset.keys = 'under';
        scale = under;
      }
    } else {
      app.dataset.keys = 'none';
      scale = scaleInStage();
    }
    if (scale > 0) screen.style.transform = `translate(-50%, -50%) scale(${scale})`;
  }
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  if (coarse !== null && coarse.addEventListener) coarse.addEventListener('change', fit);
  if (document.fonts) document.fonts.ready.then(fit);
  fit();

  term.onBell(() => {
    screen.classList.remove('bell');
    void screen.offsetWidth;  // restarts the animation
    screen.classList.add('bell');
  });

  // Typed bytes wait here until the program reads them.
  const encoder = new TextEncoder();
  let queue = [];
  let wake = null;
  function push(bytes) {
    for (const b of bytes) queue.push(b);
    if (document.body.dataset.state === 'ended') document.body.dataset.state = 'running';
    if (wake) wake();
  }
  term.onData((data) => push(encoder.encode(data)));
  term.onBinary((data) => push(Array.from(data, (c) => c.charCodeAt(0) & 0xff)));
  // A key in the kitty keyboard protocol's form, CSI code [; modifiers] u, which the
  // program reads whatever follows it; `mods` has the flags of a key event.
  function kittyKey(code, mods) {
    const n = 1 + (mods.shiftKey ? 1 : 0) + (mods.altKey ? 2 : 0) + (mods.ctrlKey ? 4 : 0) +
              (mods.metaKey ? 8 : 0);
    return `\x1b[${code}${n > 1 ? `;${n}` : ''}u`;
  }
  const kEsc = 27;
  const kPause = 57362;
  // Pause and Ctrl+Pause (Break) reach no terminal input, and a lone ESC byte followed
  // quickly by another key reads as Alt with that key: the browser tells the keys apart,
  // so these two are passed on in the kitty form (Pause by its place: with Ctrl some
  // systems name the key Cancel).
  term.attachCustomKeyEventHandler((event) => {
    const code = event.code === 'Pause' ? kPause : event.key === 'Escape' ? kEsc : null;
    if (code === null || event.isComposing) return true;
    if (event.type === 'keydown') push(encoder.encode(kittyKey(code, event)));
    event.preventDefault();
    return false;
  });

  // The on-screen keys send what the real keys send. The arrows follow the cursor keys'
  // mode the program may set, as the terminal's own keys do.
  const arrow = (final) => (term.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + final;
  const kButtonKeys = {
    esc: () => kittyKey(kEsc, {}),
    m: () => 'm',
    r: () => 'r',
    pause: () => kittyKey(kPause, {}),
    break: () => kittyKey(kPause, { ctrlKey: true }),
    enter: () => '\r',
    left: () => arrow('D'),
    right: () => arrow('C'),
    backspace: () => '\x7f',
  };
  // A tap on them leaves the focus, and so a phone's keyboard, where it was.
  keys.addEventListener('pointerdown', (event) => event.preventDefault());
  keys.addEventListener('mousedown', (event) => event.preventDefault());
  keys.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (button && kButtonKeys[button.dataset.key]) push(encoder.encode(kButtonKeys[button.dataset.key]()));
  });

  // A tap on the screen is a key where any key will do: the title, a pause, a stop's last
  // wait, a new start. F12 is that key, for it changes nothing anywhere else (an entry and
  // the live counter ignore it).
  const kTapKey = '\x1b[24~';
  let touchStart = null;
  stage.addEventListener('pointerdown', (event) => {
    touchStart = event.pointerType === 'mouse' ? null : { x: event.clientX, y: event.clientY };
  });
  stage.addEventListener('pointerup', (event) => {
    if (touchStart === null) return;
    const moved = Math.hypot(event.clientX - touchStart.x, event.clientY - touchStart.y);
    touchStart = null;
    if (moved < 10) push(encoder.encode(kTapKey));
  });
  stage.addEventListener('pointercancel', () => { touchStart = null; });
  document.addEventListener('click', (event) => {
    if (!keys.contains(event.target)) term.focus();
  });
  term.focus();

  // The screen stays on while the live counter runs: a wake lock, taken again when the
  // page is seen again (the browser drops it when the page is hidden), given back when the
  // count pauses, goes back to an entry or the program ends. The program runs its live
  // counter while its updates end loop passes and row 2 is the counter's.
  let looping = false;
  let counting = false;
  let lastLook = -Infinity;
  let lock = null;
  let locking = false;
  // The browser said no (a phone saving its battery, a browser that has none to give): it
  // is asked again for the next count, or when the page is seen again, not on every pass.
  let refused = false;
  function holdWakeLock() {
    const want = counting && document.visibilityState === 'visible' &&
                 document.body.dataset.state === 'running';
    if (!want) refused = false;
    if (want && lock === null && !locking && !refused && navigator.wakeLock) {
      locking = true;
      navigator.wakeLock.request('screen').then((sentinel) => {
        locking = false;
        lock = sentinel;
        sentinel.addEventListener('release', () => { if (lock === sentinel) lock = null; });
        holdWakeLock();
      }, () => {
        locking = false;
        refused = true;
      });
    } else if (!want && lock !== null) {
      const sentinel = lock;
      lock = null;
      sentinel.release().catch(() => {});
    }
  }
  const liveRow = () => term.buffer.active.getLine(1).translateToString(true);
  // Looks at the screen once the terminal has taken the update, at most every 200 ms.
  function loopPass() {
    looping = true;
    const now = performance.now();
    if (now - lastLook < 200) return;
    lastLook = now;
    term.write('', () => {
      counting = looping && liveRow().startsWith('Ora stai guadagnando');
      holdWakeLock();
    });
  }
  function loopStopped() {
    looping = false;
    counting = false;
    lastLook = -Infinity;
    holdWakeLock();
  }
  document.addEventListener('visibilitychange', holdWakeLock);

  // Once the program runs (all its files are here), a service worker keeps the page's
  // files for starts with no network. Browsers allow one only in a secure context (https,
  // or this machine); elsewhere the page works as it is.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn(`no service worker: ${e}`));
  }

  // The program could not be loaded (a page opened as a file, say) or stopped short.
  function failed() { document.body.dataset.state = 'failed'; }
  function failedWhileLoading() {
    if (document.body.dataset.state === 'loading') failed();
  }
  window.addEventListener('error', failedWhileLoading);
  window.addEventListener('unhandledrejection', failedWhileLoading);
  // Browsers fetch no WebAssembly from a page opened as a file, and report nothing to it.
  if (location.protocol === 'file:') failed();

  window.Module = {
    rugandor: {
      write(bytes, passEnd) {
        term.write(bytes);
        if (document.body.dataset.state === 'loading') {
          document.body.dataset.state = 'running';
          keepForOffline();
        }
        if (passEnd) loopPass();
      },
      pending() { return queue.length; },
      take(max) {
        const bytes = Uint8Array.from(queue.slice(0, max));
        queue = queue.slice(max);
        return bytes;
      },
      // Resolves when a key comes or after `ms` milliseconds (never, for a negative `ms`).
      wait(ms) {
        if (ms < 0) loopStopped();
        return new Promise((resolve) => {
          let timer = null;
          wake = () => {
            wake = null;
            if (timer !== null) clearTimeout(timer);
            resolve();
          };
          if (ms >= 0) timer = setTimeout(wake, ms);
        });
      },
      // Once the terminal has taken everything written before.
      ended() {
        term.write('', () => {
          document.body.dataset.state = 'ended';
          loopStopped();
        });
      },
    },
    onAbort: failed,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
  window.rugandorTerminal = term;
})();
