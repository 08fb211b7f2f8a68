// The page's side of rugandor: the 25 rows of the screen drawn as text from the cells the
// program hands over (at most once a display frame), the cursor and the bell, the keys
// typed into the page's input and its on-screen keys, and the program's module
// (Module.rugandor), which web_terminal.cpp calls.
'use strict';

(function () {
  const kRows = 25;
  const kCols = 80;

  // The program's WebAssembly, asked for now; the page's head has already begun to load it.
  const wasmResponse = location.protocol === 'file:' ? null
    : fetch('rugandor.wasm', { credentials: 'same-origin' });

  const app = document.getElementById('app');
  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  const typing = document.getElementById('typing');
  const keys = document.getElementById('keys');
  const said = document.getElementById('said');

  // ---- The screen: a row element for each row, runs of one colour as spans.

  const rowElements = [];
  const rowGlyphs = [];
  const rowColours = [];
  const rowRuns = [];   // each row's spans as drawn: [{ from, to, colour, node }]
  const rowShown = [];  // each row's glyphs as drawn
  const rowTexts = [];  // each row's text as last looked at, trailing blanks dropped
  for (let r = 0; r < kRows; ++r) {
    const element = document.createElement('div');
    element.textContent = ' '.repeat(kCols);
    screen.appendChild(element);
    rowElements.push(element);
    rowGlyphs.push(new Uint16Array(kCols).fill(32));
    rowColours.push(new Uint8Array(kCols).fill(7));
    rowRuns.push(null);
    rowShown.push(new Uint16Array(kCols));
    rowTexts.push('');
  }
  const cursor = document.createElement('span');
  cursor.id = 'cursor';
  cursor.setAttribute('aria-hidden', 'true');
  screen.appendChild(cursor);

  const dirty = new Set();
  let cursorState = { row: 1, col: 1, shape: 0 };
  let cursorDrawn = null;
  let frameAsked = false;
  let bellsWaiting = 0;
  let rowsToHear = false;  // rows drawn outside the loops: look for the texts told aloud
  let endedWaiting = false;

  const rowText = (r) => String.fromCharCode.apply(null, rowGlyphs[r]).trimEnd();

  // What a screen reader is told as it comes, politely: a stop's report, the request to
  // type a figure again, and the end. The live rows are left to be read when asked for.
  const kAnnounced = [/^Redo from start$/, /\*Break\*$/, / at address [0-9A-F]{4}:[0-9A-F]{4}$/,
                      /^Hit any key to return to system$/];
  function announce(texts) {
    if (texts.length > 0) said.textContent = texts.join(' ');
  }

  // Redraws a row: its spans' text where their colours stand as before, else the spans anew.
  function drawRow(r) {
    const glyphs = rowGlyphs[r];
    const colours = rowColours[r];
    const drawn = rowRuns[r];
    let same = drawn !== null;
    let count = 0;
    for (let from = 0; from < kCols && same; ++count) {
      let to = from + 1;
      while (to < kCols && colours[to] === colours[from]) ++to;
      const run = drawn[count];
      same = run !== undefined && run.from === from && run.to === to && run.colour === colours[from];
      from = to;
    }
    if (same && count === drawn.length) {
      // Only the runs whose glyphs differ from those drawn get a new text.
      const shown = rowShown[r];
      for (const run of drawn) {
        let from = run.from;
        while (from < run.to && glyphs[from] === shown[from]) ++from;
        if (from === run.to) continue;
        shown.set(glyphs.subarray(run.from, run.to), run.from);
        run.node.data = String.fromCharCode.apply(null, glyphs.subarray(run.from, run.to));
      }
      return;
    }
    rowShown[r].set(glyphs);
    const runs = [];
    for (let from = 0; from < kCols;) {
      let to = from + 1;
      while (to < kCols && colours[to] === colours[from]) ++to;
      runs.push({ from, to, colour: colours[from], node: null });
      from = to;
    }
    const spans = runs.map((run) => {
      const span = document.createElement('span');
      const fg = run.colour & 15;
      const bg = run.colour >> 4;
      span.className = bg === 0 ? `c${fg}` : `c${fg} b${bg}`;
      run.node = document.createTextNode(String.fromCharCode.apply(null, glyphs.subarray(run.from, run.to)));
      span.appendChild(run.node);
      return span;
    });
    rowElements[r].replaceChildren(...spans);
    rowRuns[r] = runs;
  }

  function drawCursor() {
    const { row, col, shape } = cursorState;
    if (cursorDrawn && cursorDrawn.row === row && cursorDrawn.col === col && cursorDrawn.shape === shape) return;
    cursor.dataset.shape = String(shape);
    if (shape !== 0) {
      cursor.style.transform = `translate(${col - 1}ch, ${(row - 1) * 1.2}em)`;
      // The blink starts again where the cursor moves, as a terminal's does.
      cursor.style.animation = 'none';
      void cursor.offsetWidth;
      cursor.style.animation = '';
    }
    cursorDrawn = { row, col, shape };
  }

  function ringBell() {
    screen.classList.remove('bell');
    void screen.offsetWidth;  // restarts the animation
    screen.classList.add('bell');
  }

  // One display frame: the rows that changed since the last, the cursor, the bell.
  function frame() {
    frameAsked = false;
    const heard = rowsToHear ? [] : null;
    for (const r of dirty) {
      drawRow(r);
      if (heard === null) {
        rowTexts[r] = null;  // not looked at: any text found there later is new
        continue;
      }
      const text = rowText(r);
      if (text !== rowTexts[r] && kAnnounced.some((pattern) => pattern.test(text))) heard.push(text);
      rowTexts[r] = text;
    }
    dirty.clear();
    rowsToHear = false;
    drawCursor();
    if (bellsWaiting > 0) ringBell();
    bellsWaiting = 0;
    if (heard !== null) announce(heard);
    if (endedWaiting) {
      endedWaiting = false;
      document.body.dataset.state = 'ended';
      announce([document.getElementById('ended').textContent]);
      loopStopped();
    }
  }

  // The waits that end at the next display frame instead of their time (shorter than a
  // frame of a 50 Hz display); set while a pass that a frame began runs.
  const kFrameWaitMs = 20;
  let drawInFrame = false;
  let hiddenWake = null;  // ends a wait for a frame when the page is hidden
  let hiddenSince = 0;
  let frameWatch = null;
  const kNoFrameMs = 250;
  function watchFrames() {
    if (hiddenWake === null) {
      clearInterval(frameWatch);  // no wait for a frame: nothing to watch
      frameWatch = null;
    } else if (performance.now() - hiddenSince >= kNoFrameMs) {
      hiddenWake();
    }
  }
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible' && hiddenWake !== null) hiddenWake();
  });

  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    // A page that is not shown gets no frames: its rows wait there, drawn when it is seen.
    requestAnimationFrame(frame);
  }

  // ---- The keys: typed into the input over the screen, or the on-screen keys.

  // Typed bytes wait here until the program reads them.
  const encoder = new TextEncoder();
  let queue = [];
  let wake = null;
  function push(text) {
    for (const b of encoder.encode(text)) queue.push(b);
    if (document.body.dataset.state === 'ended') document.body.dataset.state = 'running';
    if (wake) wake();
  }

  const coarse = window.matchMedia ? window.matchMedia('(any-pointer: coarse)') : null;
  const touchDevice = () => navigator.maxTouchPoints > 0 || (coarse !== null && coarse.matches);
  // The program asks for a figure while it shows the cursor.
  const inEntry = () => cursorState.shape !== 0;

  // Typed text: in an entry, the decimal comma of a phone's keypad is the point.
  function typeText(text) {
    push(inEntry() && touchDevice() ? text.replace(/,/g, '.') : text);
  }

  // A key in the kitty keyboard protocol's form, CSI code [; modifiers] u, which the
  // program reads whatever follows it.
  const modifiers = (event) => 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0) +
                               (event.ctrlKey ? 4 : 0) + (event.metaKey ? 8 : 0);
  function kittyKey(code, event) {
    const n = modifiers(event);
    return `\x1b[${code}${n > 1 ? `;${n}` : ''}u`;
  }
  const kEsc = 27;
  const kPause = 57362;
  const kCursorKeys = { ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D', Home: 'H', End: 'F' };
  const kF1to4 = { F1: 'P', F2: 'Q', F3: 'R', F4: 'S' };
  const kTildeKeys = {
    Insert: 2, Delete: 3, PageUp: 5, PageDown: 6, F5: 15, F6: 17, F7: 18, F8: 19, F9: 20, F10: 21,
    F11: 23, F12: 24,
  };

  // The bytes a terminal sends for a key press, or null for a key that types text (or none).
  // Pause and Ctrl+Pause (Break) reach no terminal's input, and a lone ESC byte followed
  // quickly by another key reads as Alt with that key: these two go in the kitty form
  // (Pause by its place: with Ctrl some systems name the key Cancel).
  function keyBytes(event) {
    const n = modifiers(event);
    const key = event.key;
    if (event.code === 'Pause') return kittyKey(kPause, event);
    if (key === 'Escape') return kittyKey(kEsc, event);
    if (key in kCursorKeys) return n > 1 ? `\x1b[1;${n}${kCursorKeys[key]}` : `\x1b[${kCursorKeys[key]}`;
    if (key in kF1to4) return n > 1 ? `\x1b[1;${n}${kF1to4[key]}` : `\x1bO${kF1to4[key]}`;
    if (key in kTildeKeys) return `\x1b[${kTildeKeys[key]}${n > 1 ? `;${n}` : ''}~`;
    if (key === 'Enter') return '\r';
    if (key === 'Tab') return event.shiftKey ? '\x1b[Z' : '\t';
    if (key === 'Backspace') return event.ctrlKey ? '\b' : '\x7f';
    if ([...key].length !== 1) return null;
    if (event.code === 'NumpadDecimal' && inEntry()) return '.';
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if (altGraph || !(event.ctrlKey || event.altKey || event.metaKey)) return null;
    if (event.ctrlKey && !event.altKey && !event.metaKey && /^[a-z]$/i.test(key)) {
      return String.fromCharCode(key.toLowerCase().charCodeAt(0) - 96);
    }
    if (event.altKey && !event.ctrlKey && !event.metaKey) return `\x1b${key}`;
    return kittyKey(key.toLowerCase().codePointAt(0), event);
  }

  typing.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    const bytes = keyBytes(event);
    if (bytes !== null) {
      push(bytes);
      event.preventDefault();
    } else if ([...event.key].length === 1) {
      typeText(event.key);
      event.preventDefault();
    }
  });
  // Phones' keyboards often send no key events for what they type, only the text.
  typing.addEventListener('beforeinput', (event) => {
    if (event.isComposing) return;
    if (event.inputType === 'insertText' && event.data) typeText(event.data);
    else if (event.inputType === 'deleteContentBackward') push('\x7f');
    else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') push('\r');
    else return;
    event.preventDefault();
  });
  // A composition (an accent, a character from a list) arrives as the input's text.
  typing.addEventListener('input', (event) => {
    if (event.isComposing) return;
    if (typing.value !== '') typeText(typing.value);
    typing.value = '';
  });
  typing.addEventListener('compositionend', () => {
    if (typing.value !== '') typeText(typing.value);
    typing.value = '';
  });

  // The on-screen keys send what the real keys send.
  const kButtonKeys = {
    esc: () => kittyKey(kEsc, {}),
    m: () => 'm',
    r: () => 'r',
    pause: () => kittyKey(kPause, {}),
    break: () => kittyKey(kPause, { ctrlKey: true }),
    enter: () => '\r',
    left: () => '\x1b[D',
    right: () => '\x1b[C',
    backspace: () => '\x7f',
  };
  const buttonOf = (event) => event.target.closest('button[data-key]');
  const pressButton = (button) => push(kButtonKeys[button.dataset.key]());
  // Interr and Esc end what runs: they act only when held for kHoldMs, with a fill that
  // grows while they are held, so that a stray tap does nothing.
  const kHoldMs = 500;
  let holding = null;  // { button, pointerId, timer }
  function endHold() {
    if (holding === null) return;
    clearTimeout(holding.timer);
    delete holding.button.dataset.holding;
    holding = null;
  }
  // A tap on them leaves the focus, and so a phone's keyboard, where it was.
  keys.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    const button = buttonOf(event);
    if (button === null || !('hold' in button.dataset)) return;
    endHold();
    button.dataset.holding = '';
    holding = {
      button,
      pointerId: event.pointerId,
      timer: setTimeout(() => {
        const held = holding.button;
        holding = null;
        pressButton(held);
        setTimeout(() => { delete held.dataset.holding; }, 150);
      }, kHoldMs),
    };
  });
  for (const type of ['pointerup', 'pointercancel', 'pointerleave']) {
    keys.addEventListener(type, (event) => {
      if (holding !== null && holding.pointerId === event.pointerId) endHold();
    });
  }
  keys.addEventListener('mousedown', (event) => event.preventDefault());
  keys.addEventListener('contextmenu', (event) => event.preventDefault());
  keys.addEventListener('click', (event) => {
    const button = buttonOf(event);
    if (button === null) return;
    // A held key acts by a click only from the keyboard (Enter or Space on it).
    if ('hold' in button.dataset && event.detail !== 0) return;
    pressButton(button);
  });

  // A tap on the screen is a key where any key will do: the title, a pause, a stop's last
  // wait, a new start. F12 is that key, for it changes nothing anywhere else (an entry and
  // the live counter ignore it).
  const kTapKey = '\x1b[24~';
  let touchStart = null;
  stage.addEventListener('pointerdown', (event) => {
    touchStart = event.pointerType === 'mouse' || !event.isPrimary ? null : { x: event.clientX, y: event.clientY };
  });
  stage.addEventListener('pointerup', (event) => {
    if (touchStart === null || !event.isPrimary) return;
    const moved = Math.hypot(event.clientX - touchStart.x, event.clientY - touchStart.y);
    touchStart = null;
    if (moved < 10) push(kTapKey);
  });
  stage.addEventListener('pointercancel', () => { touchStart = null; });
  document.addEventListener('click', (event) => {
    if (!keys.contains(event.target)) typing.focus({ preventScroll: true });
  });
  typing.focus({ preventScroll: true });

  // ---- The fit: the screen as large as the window allows, the keys beside or under it.

  // The keys show where there is touch or the window is narrow.
  const wantsKeys = () => touchDevice() || window.innerWidth < 600;

  // The screen's scale where it stands now, to the largest size that fits its stage.
  function scaleInStage() {
    const width = screen.offsetWidth;
    const height = screen.offsetHeight;
    if (width === 0 || height === 0) return 0;
    return Math.min(stage.clientWidth / width, stage.clientHeight / height) * 0.96;
  }

  // Sizes the page to the part of the window a phone's keyboard leaves, as it stands
  // unzoomed: a pinch zoom changes the visual viewport's scale, and the page, left as it
  // was, grows on the glass and can be panned. Then puts the keys under the screen or
  // beside it, whichever leaves the screen larger, and scales the screen.
  function fit() {
    const view = window.visualViewport;
    if (view) {
      const zoomed = view.scale > 1.01;
      app.style.width = `${Math.round(view.width * view.scale)}px`;
      app.style.height = `${Math.round(view.height * view.scale)}px`;
      // Unzoomed, a browser that scrolls the page for its keyboard (rather than resizing
      // it) has moved the visible part down: the page follows it.
      if (!zoomed) app.style.transform = view.offsetTop > 0 || view.offsetLeft > 0
        ? `translate(${view.offsetLeft}px, ${view.offsetTop}px)` : '';
    }
    let scale;
    if (wantsKeys()) {
      // Five rows of keys need about 260 pixels; a shorter window has them in three.
      if (app.clientHeight < 260) app.dataset.short = '';
      else delete app.dataset.short;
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

  // ---- The screen kept on while the live counter runs.

  // A wake lock, taken again when the page is seen again (the browser drops it when the
  // page is hidden), given back when the count pauses, goes back to an entry or the
  // program ends. The program runs its live counter while its updates end loop passes and
  // row 2 is the counter's.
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
  // Looks at the screen at most every 200 ms.
  function loopPass() {
    looping = true;
    const now = performance.now();
    if (now - lastLook < 200) return;
    lastLook = now;
    counting = rowText(1).startsWith('Ora stai guadagnando');
    holdWakeLock();
  }
  function loopStopped() {
    looping = false;
    counting = false;
    lastLook = -Infinity;
    holdWakeLock();
  }
  document.addEventListener('visibilitychange', holdWakeLock);

  // ---- Loading, and what the page says when it cannot.

  // Once the program runs (all its files are here), a service worker keeps the page's
  // files for starts with no network. Browsers allow one only in a secure context (https,
  // or this machine); elsewhere the page works as it is.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn(`no service worker: ${e}`));
  }

  function failed(why) {
    document.body.dataset.state = 'failed';
    if (why) document.getElementById('failed').textContent = `Rugandor non si è avviato: ${why}.`;
  }
  function failedWhileLoading() {
    if (document.body.dataset.state === 'loading') failed();
  }
  window.addEventListener('error', failedWhileLoading);
  window.addEventListener('unhandledrejection', failedWhileLoading);
  // Browsers fetch no WebAssembly from a page opened as a file, and report nothing to it.
  if (location.protocol === 'file:') failed();
  // A file that failed before this script ran (the page's head names it).
  if (window.rugandorFailures && window.rugandorFailures.length > 0) {
    failed(window.rugandorFailures.join('; '));
  }

  // The program's WebAssembly from the fetch begun above, compiled as it arrives where the
  // server gives it its type; a failure names the file and the server's answer.
  function instantiateWasm(imports, receive) {
    wasmResponse.then(async (response) => {
      if (!response.ok) {
        failed(`rugandor.wasm non si è caricato (il server risponde ${response.status}` +
               `${response.statusText ? ` ${response.statusText}` : ''})`);
        return;
      }
      let result;
      try {
        const typed = (response.headers.get('Content-Type') || '').startsWith('application/wasm');
        result = typed && WebAssembly.instantiateStreaming
          ? await WebAssembly.instantiateStreaming(response, imports)
          : await WebAssembly.instantiate(await response.arrayBuffer(), imports);
      } catch (e) {
        failed(`rugandor.wasm non è un programma valido (${e.message})`);
        return;
      }
      receive(result.instance, result.module);
    }, () => failed('rugandor.wasm non si è caricato (il server non risponde)'));
    return {};
  }

  window.Module = {
    rugandor: {
      // The rows that changed (their numbers from `rows`, their glyphs and colours), the
      // cursor and the bells, drawn at the next display frame.
      draw(count, heap32, rows, heap16, glyphs, heap8, colours, cursorRow, cursorCol, cursorShape,
           bells, passEnd) {
        for (let i = 0; i < count; ++i) {
          const r = heap32[rows + i] - 1;
          const toGlyphs = rowGlyphs[r];
          const toColours = rowColours[r];
          for (let c = 0, g = glyphs + i * kCols, k = colours + i * kCols; c < kCols; ++c) {
            toGlyphs[c] = heap16[g + c];
            toColours[c] = heap8[k + c];
          }
          dirty.add(r);
        }
        // The loops (the title, the live counter) write none of the texts told aloud.
        if (!passEnd && count > 0) rowsToHear = true;
        if (cursorState.row !== cursorRow || cursorState.col !== cursorCol || cursorState.shape !== cursorShape) {
          cursorState = { row: cursorRow, col: cursorCol, shape: cursorShape };
        }
        bellsWaiting += bells;
        if (drawInFrame) {
          // A pass that a display frame began: drawn in that frame.
          drawInFrame = false;
          frame();
        } else {
          askFrame();
        }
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
      // A wait shorter than a display frame (the live counter's wait for the clock's next
      // hundredth) ends at the next frame instead: a display shows no change between two
      // of its frames, so the program's pass runs once a frame, and the rows it changes
      // are drawn in that frame. A page that is not shown gets no frames: its waits end
      // at their time.
      wait(ms) {
        if (ms < 0) loopStopped();
        return new Promise((resolve) => {
          let timer = null;
          let frameWait = null;
          wake = () => {
            wake = null;
            hiddenWake = null;
            if (timer !== null) clearTimeout(timer);
            if (frameWait !== null) cancelAnimationFrame(frameWait);
            resolve();
          };
          if (ms >= 0 && ms < kFrameWaitMs && document.visibilityState === 'visible') {
            frameWait = requestAnimationFrame(() => {
              frameWait = null;
              drawInFrame = true;
              wake();
            });
            // Hidden meanwhile, the page gets no frames: the wait ends then (or, where a
            // browser gives no frames to a page it shows, at the next look of the watch).
            hiddenWake = wake;
            hiddenSince = performance.now();
            if (frameWatch === null) frameWatch = setInterval(watchFrames, kNoFrameMs);
          } else if (ms >= 0) {
            timer = setTimeout(wake, ms);
          }
        });
      },
      // Once the last screen is drawn.
      ended() {
        endedWaiting = true;
        askFrame();
      },
    },
    instantiateWasm: wasmResponse ? instantiateWasm : undefined,
    onAbort: () => failed(),
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
