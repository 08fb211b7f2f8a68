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

  // Scales the screen to the largest size that fits the window.
  function fit() {
    const width = screen.offsetWidth;
    const height = screen.offsetHeight;
    if (width === 0 || height === 0) return;
    const scale = Math.min(window.innerWidth / width, window.innerHeight / height) * 0.96;
    screen.style.transform = `translate(-50%, -50%) scale(${scale})`;
  }
  window.addEventListener('resize', fit);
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
  // program reads whatever follows it.
  function kittyKey(code, event) {
    const mods = 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0) + (event.ctrlKey ? 4 : 0) +
                 (event.metaKey ? 8 : 0);
    return `\x1b[${code}${mods > 1 ? `;${mods}` : ''}u`;
  }
  // Pause and Ctrl+Pause (Break) reach no terminal input, and a lone ESC byte followed
  // quickly by another key reads as Alt with that key: the browser tells the keys apart,
  // so these two are passed on in the kitty form.
  // (Pause by its place: with Ctrl some systems name the key Cancel.)
  term.attachCustomKeyEventHandler((event) => {
    const code = event.code === 'Pause' ? 57362 : event.key === 'Escape' ? 27 : null;
    if (code === null || event.isComposing) return true;
    if (event.type === 'keydown') push(encoder.encode(kittyKey(code, event)));
    event.preventDefault();
    return false;
  });
  document.addEventListener('click', () => term.focus());
  term.focus();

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
      write(bytes) {
        term.write(bytes);
        if (document.body.dataset.state === 'loading') document.body.dataset.state = 'running';
      },
      pending() { return queue.length; },
      take(max) {
        const bytes = Uint8Array.from(queue.slice(0, max));
        queue = queue.slice(max);
        return bytes;
      },
      // Resolves when a key comes or after `ms` milliseconds (never, for a negative `ms`).
      wait(ms) {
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
      ended() { term.write('', () => { document.body.dataset.state = 'ended'; }); },
    },
    onAbort: failed,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
  window.rugandorTerminal = term;
})();
