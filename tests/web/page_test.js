// The web build in a headless browser: the title, the summary figures against the native
// program's for a table of inputs, the live count, pause, M and ESC, a new start, break,
// the fit to the window, and a notice when the program cannot load.
// Usage: node page_test.js NODE_MODULES PAGE_DIR NATIVE_BINARY [chromium|firefox ...]
// Runs in Chromium and in Firefox; a browser that is missing is skipped, and the test exits
// 77 (skipped) when both are, or the web build is.
'use strict';

const assert = require('assert');
const { execFileSync, spawn } = require('child_process');
const http = require('http');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {
  kEngines, pageMissing, browserMissing, serve, launch, tap, hold, rows, waitRow, waitAnyRow,
} = require('./browser');

const [modulesDir, pageDir, nativeBinary, ...engineNames] = process.argv.slice(2);
const kSkipped = 77;

// Figures typed at the three prompts, and what ends the entry.
const kCases = [
  { name: 'the usual figures', figures: ['27200', '272', '8'] },
  { name: 'fractions of days and hours', figures: ['35000', '220', '7.5'] },
  { name: 'the largest pay, days and hours beyond their limits', figures: ['2147483647', '400', '30'] },
  { name: 'a negative pay and small fractions', figures: ['-1234', '0.5', '0.25'] },
  { name: 'no working days', figures: ['1000', '0', '8'], report: /^Division by zero/ },
];

// What the native program prints, redirected, for these keys: its lines as an array.
function nativeLines(keys) {
  const out = execFileSync(nativeBinary, [], { input: keys, timeout: 20000 });
  return out.toString('latin1').split('\r\n');
}

const summaryLines = (lines) => lines.filter((l) => l.startsWith('Guadagno al'));

// Figures beyond the range of a double, either way: a days figure too large is refused and
// asked again, an hours figure too small is 0, and the division by it stops the run.
async function checkOutOfRange(page, url) {
  const native = nativeLines('x27200\n1E400\n272\n1E-400\n');
  const refusal = /^(Overflow|Redo from start)$/;
  await openTitle(page, url);
  await page.keyboard.press('x');
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  await page.keyboard.type('27200\n1E400\n');
  await waitAnyRow(page, /^Redo from start$/);
  assert.deepStrictEqual((await rows(page)).filter((l) => refusal.test(l)),
    native.filter((l) => refusal.test(l)), 'the refusal of the days');
  await page.keyboard.type('272\n1E-400\n');
  const report = await waitAnyRow(page, /^Division by zero /);
  assert.strictEqual(report, native.find((l) => l.startsWith('Division by zero ')), 'the stop');
}

// The finer amount of the live counter's second row, "(Euro #########.########)".
async function liveAmount(page) {
  const text = await waitRow(page, 2, /\(Euro +-?[0-9.]+\)$/);
  return Number(text.replace(/^.*\(Euro +/, '').replace(')', ''));
}

const ended = (page) => page.evaluate(() => document.body.dataset.state === 'ended');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// Loads the page and waits for the title; checks the invitation's colour.
async function openTitle(page, url) {
  await page.goto(url);
  await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
  const colour = await page.evaluate(() => {
    const row = document.querySelectorAll('#screen > div')[14];
    const span = Array.from(row.querySelectorAll('span')).find((s) => /PREMI/.test(s.textContent));
    return span ? getComputedStyle(span).color : getComputedStyle(row).color;
  });
  assert.strictEqual(colour, 'rgb(85, 255, 85)', 'the invitation is in colour 10');
}

// From the title: a key, then the three figures, each after its prompt.
async function enterFigures(page, figures) {
  await page.keyboard.press('x');
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  await typeLine(page, figures[0]);
  await waitRow(page, 2, /^Quanti giorni lavori all'anno\? +\(mediamente sono 272\)$/);
  await typeLine(page, figures[1]);
  await waitRow(page, 3, /^Quante ore lavori al giorno\? +\(mediamente sono 8\)$/);
  await typeLine(page, figures[2]);
}

async function checkCase(page, url, c) {
  await openTitle(page, url);
  await enterFigures(page, c.figures);
  const native = nativeLines(`x${c.figures.join('\n')}\n\x1b`);
  if (c.report) {
    const report = await waitAnyRow(page, c.report);
    assert.strictEqual(report, native.find((l) => c.report.test(l)), 'the error report');
    await waitAnyRow(page, /^Hit any key to return to system$/);
    await untilEnded(page, () => page.keyboard.press('x'));
    assert.ok(await ended(page), 'a key after the report ends the run');
    return;
  }
  await waitRow(page, 8, /^Guadagno al secondo: Euro /);
  const shown = summaryLines(await rows(page));
  assert.strictEqual(shown.length, 5, 'five rate rows');
  assert.deepStrictEqual(shown, summaryLines(native), 'the summary rows');
}

// The live counter runs, holds in a pause, goes on after a key; M asks the days and hours
// again; ESC ends, the last screen stays, and a key starts the program again.
async function checkLive(page, url) {
  const figures = ['27200', '272', '8'];
  await openTitle(page, url);
  await enterFigures(page, figures);
  await waitRow(page, 2, /^Ora stai guadagnando Euro +[0-9]+\.[0-9]{2} +\(Euro +[0-9.]+\)$/);
  await checkAdvances(page, 'the live count advances');

  await page.keyboard.press('Pause');
  await sleep(200);
  const held = await checkHeld(page, 'Pause holds the count');
  await page.keyboard.press('a');
  await sleep(400);
  assert.ok(await liveAmount(page) > held, 'a key ends the pause');

  await page.keyboard.press('m');
  await page.waitForFunction(() => document.getElementById('screen').classList.contains('bell'),
    { timeout: 10000 });  // the bell before the screen is cleared, as a flash
  await waitRow(page, 2, /^Quanti giorni lavori all'anno\? +\(mediamente sono 272\)$/);
  assert.strictEqual((await rows(page))[0], '', 'M keeps the pay and asks only the days');
  await typeLine(page, '220');
  await waitRow(page, 3, /^Quante ore lavori al giorno\? +\(mediamente sono 8\)$/);
  await typeLine(page, '7');
  await waitRow(page, 8, /^Guadagno al secondo: Euro /);
  const native = nativeLines(`x${figures.join('\n')}\nm220\n7\n\x1b`);
  const summaries = summaryLines(native);
  assert.strictEqual(summaries.length, 10, 'two summaries from the native program');
  assert.deepStrictEqual(summaryLines(await rows(page)), summaries.slice(5),
    'the summary after M');

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.body.dataset.state === 'ended', { timeout: 10000 });
  await page.waitForFunction(() => Array.from(document.querySelectorAll('#screen > div'))
    .every((row) => row.textContent.trim() === ''), { timeout: 10000 });
  await page.keyboard.press('x');
  await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
}

// Ctrl+Pause is the break key: the program stops with "*Break*" and waits for a key.
async function checkBreak(page, url) {
  await openTitle(page, url);
  await page.keyboard.down('Control');
  await page.keyboard.press('Pause');
  await page.keyboard.up('Control');
  await waitAnyRow(page, /\*Break\*$/);
  await waitAnyRow(page, /^Hit any key to return to system$/);
}

// ESC is a key of its own however quickly the next key follows: in an entry it clears the
// text and the next digit is typed, and Ctrl+C right after it still breaks.
async function checkEscapeInEntry(page, url) {
  await openTitle(page, url);
  await page.keyboard.press('x');
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  await page.keyboard.type('123');
  await waitRow(page, 1, /Euro 123$/);
  await page.keyboard.press('Escape');
  await page.keyboard.type('5');
  await waitRow(page, 1, /Euro 5$/);
  await page.keyboard.press('Escape');
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  await waitAnyRow(page, /\*Break\*$/);
}

// The decimal separator in an entry: on a touch screen the comma of the phone's keypad
// types the point; on any keyboard the keypad's Decimal key does (a comma on an Italian
// keyboard); elsewhere a comma is a comma, which the program refuses.
async function checkDecimalComma(page, url, touch) {
  if (touch) await page.setViewport(kPortrait);
  await openTitle(page, url);
  await page.keyboard.press('x');
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  await typeLine(page, '35000');
  await waitRow(page, 2, /^Quanti giorni/);
  await typeLine(page, '220');
  await waitRow(page, 3, /^Quante ore/);
  if (!touch) {
    await typeLine(page, '7,5');
    await waitAnyRow(page, /^Redo from start$/);
    await waitAnyRow(page, /^Quante ore lavori al giorno\?$/);  // asked again
    await page.keyboard.type('7');
    await page.evaluate(() => document.getElementById('typing').dispatchEvent(
      new KeyboardEvent('keydown', { key: ',', code: 'NumpadDecimal', bubbles: true, cancelable: true })));
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
  } else {
    await typeLine(page, '7,5');
  }
  await waitRow(page, 8, /^Guadagno al secondo: Euro /);
  const native = nativeLines('x35000\n220\n7.5\n\x1b');
  assert.deepStrictEqual(summaryLines(await rows(page)), summaryLines(native), 'the summary of 7.5 hours');
}

// Under prefers-reduced-motion the cursor does not blink and the bell does not flash;
// otherwise they do.
async function checkReducedMotion(page, url, engine) {
  const motion = () => page.evaluate(() => {
    const screen = document.getElementById('screen');
    const wasBell = screen.classList.contains('bell');
    screen.classList.add('bell');
    const bell = getComputedStyle(screen).animationName;
    if (!wasBell) screen.classList.remove('bell');
    return { cursor: getComputedStyle(document.getElementById('cursor')).animationName, bell };
  });
  await openTitle(page, url);
  await page.keyboard.press('x');
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  assert.deepStrictEqual(await motion(), { cursor: 'blink', bell: 'bell' }, 'blink and flash');
  assert.ok(await page.evaluate(() => document.getElementById('cursor').offsetHeight > 0), 'the cursor shows');
  try {
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  } catch (e) {
    if (!unsupported(e)) throw e;
    engine.leaveOut('the reduced motion', 'puppeteer-core cannot ask for it over WebDriver BiDi');
    return;
  }
  assert.deepStrictEqual(await motion(), { cursor: 'none', bell: 'none' }, 'neither under reduced motion');
}

// Every name and text in the page's accessibility tree, as the browser builds it for a
// screen reader, through the DevTools protocol: each entry { role, name, live }; null where
// the browser is driven over WebDriver BiDi, which finds elements by their accessible role
// and name but hands over no tree.
async function accessibilityTree(page) {
  let client;
  try {
    client = await page.createCDPSession();
  } catch (e) {
    if (!unsupported(e)) throw e;
    return null;
  }
  const { nodes } = await client.send('Accessibility.getFullAXTree');
  await client.detach();
  const property = (node, name) => (node.properties || []).find((p) => p.name === name);
  return nodes.filter((node) => !node.ignored).map((node) => ({
    role: node.role && node.role.value,
    name: node.name ? String(node.name.value) : '',
    live: property(node, 'live') ? property(node, 'live').value.value : '',
  }));
}

// The ids of the elements that the browser's accessibility tree has with this role and name.
async function byRoleAndName(page, role, name) {
  const found = await page.$$(`::-p-aria([name=${JSON.stringify(name)}][role="${role}"])`);
  return Promise.all(found.map((handle) => handle.evaluate((element) => element.id)));
}

// What a screen reader finds: the rows as text, the input named in Italian, the live rows
// outside any live region; a refused figure and the end told politely; and axe-core finds
// nothing beyond the contrast of the program's own darker colours.
async function checkAccessibility(page, url, engine) {
  await openTitle(page, url);
  await page.keyboard.press('x');
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  await typeLine(page, 'abc');
  await waitAnyRow(page, /^Redo from start$/);
  const said = () => page.waitForFunction(() => document.getElementById('said').textContent, { timeout: 5000 })
    .then((handle) => handle.jsonValue());
  assert.strictEqual(await said(), 'Redo from start', 'the refusal is told');
  for (const figure of ['27200', '272', '8']) {
    await typeLine(page, figure);
    await sleep(200);
  }
  await waitRow(page, 2, /^Ora stai guadagnando/);
  await sleep(300);

  const label = await page.evaluate(() => document.getElementById('typing-label').textContent);
  assert.match(label, /^Tasti per Rugandor/, 'the input\'s label, in Italian');
  assert.deepStrictEqual(await byRoleAndName(page, 'textbox', label), ['typing'], 'the input by its name');
  assert.deepStrictEqual(await byRoleAndName(page, 'region', 'Schermo'), ['screen'], 'the screen by its name');
  const tree = await accessibilityTree(page);
  if (tree === null) {
    engine.leaveOut('the rows\' text in the accessibility tree', 'WebDriver BiDi hands over no tree; ' +
      'the input and the screen are found in it by role and name, and the rows are checked to be ' +
      'neither hidden nor in a live region');
  } else {
    const texts = tree.map((node) => node.name).join('\n');
    for (const text of [/Ora stai guadagnando Euro +[0-9.]+/, /Guadagno al secondo: Euro +0\.0035/,
                        /Scritto per chi lavora: lascialo acceso/]) {
      assert.match(texts, text, 'a row of the screen in the accessibility tree');
    }
    const live = tree.filter((node) => node.live && node.live !== 'off');
    assert.ok(live.length >= 1 && live.every((node) => !/Ora stai guadagnando/.test(node.name)),
      'no live region holds the count');
  }
  const outsideLive = await page.evaluate(() => {
    const rows = document.querySelectorAll('#screen > div');
    return [rows[0], rows[1]].every((row) =>
      row.closest('[aria-live], [role="log"], [role="status"], [role="alert"], [aria-hidden="true"]') === null);
  });
  assert.ok(outsideLive, 'the live rows are in no live region and not hidden');

  const axe = fs.readFileSync(path.join(modulesDir, 'axe-core', 'axe.min.js'), 'utf8');
  await page.evaluate(axe);
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document);
    return results.violations.map((v) => ({
      id: v.id, nodes: v.nodes.map((n) => ({ target: n.target.join(' '), colour: n.any.map((a) => a.data && a.data.fgColor).find(Boolean) })),
    }));
  });
  // The program's own colours on black that fall short of the contrast a text needs:
  // blue, green, red, magenta, brown, dark grey and light blue.
  const programColours = ['#0000aa', '#00aa00', '#aa0000', '#aa00aa', '#aa5500', '#555555', '#5555ff'];
  const beyond = violations.flatMap((v) => v.nodes.filter((n) => !(v.id === 'color-contrast' &&
    /^#screen/.test(n.target) && programColours.includes(n.colour))).map((n) => `${v.id}: ${n.target} ${n.colour || ''}`));
  assert.deepStrictEqual(beyond, [], 'axe-core finds nothing beyond the program\'s colours');

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.body.dataset.state === 'ended', { timeout: 10000 });
  assert.match(await said(), /^Programma terminato/, 'the end is told');
}

// The 80x25 screen fills the window one way, centred, whatever the window's size.
async function checkFit(page, url) {
  await openTitle(page, url);
  for (const [width, height] of [[640, 400], [1920, 1080], [800, 1000]]) {
    await page.setViewport({ width, height });
    const box = await page.waitForFunction((w, h) => {
      const r = document.getElementById('screen').getBoundingClientRect();
      const fills = r.width >= 0.9 * w || r.height >= 0.9 * h;
      const inside = r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
      return fills && inside ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : false;
    }, { timeout: 10000 }, width, height).then((handle) => handle.jsonValue());
    assert.ok(Math.abs(box.x - width / 2) < 2 && Math.abs(box.y - height / 2) < 2,
      `centred in ${width}x${height}`);
  }
}

// A phone: a small screen, touch and a device scale of 3, upright or on its side.
const phone = (width, height) => ({ width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
const kPortrait = phone(390, 844);
const kLandscape = phone(844, 390);

// The whole screen inside the window and filling it one way, every key inside it too and
// clear of the screen, Pausa and Interr apart, and nothing wider than the phone; turned on
// its side and back, on its side with its keyboard up (851x193), and on a tablet, without
// a new load.
async function checkPhoneFit(page, url) {
  await page.setViewport(kPortrait);
  await openTitle(page, url);
  for (const viewport of [kPortrait, kLandscape, kPortrait, phone(851, 193), phone(820, 1180)]) {
    await page.setViewport(viewport);
    const { width: w, height: h } = viewport;
    const layout = await page.waitForFunction((w, h) => {
      const box = (element) => element.getBoundingClientRect();
      const s = box(document.getElementById('screen'));
      const k = box(document.getElementById('keys'));
      const buttons = Array.from(document.querySelectorAll('#keys button'), box);
      const inside = (r) => r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
      const apart = k.right <= s.left || k.left >= s.right || k.bottom <= s.top || k.top >= s.bottom;
      const fills = s.width >= 0.9 * w || s.height >= 0.9 * h;
      const notWider = document.documentElement.scrollWidth <= w && window.innerWidth === w;
      const [pause, brk] = ['pause', 'break'].map((key) => box(document.querySelector(`[data-key="${key}"]`)));
      const gap = Math.max(pause.left - brk.right, brk.left - pause.right, pause.top - brk.bottom,
                           brk.top - pause.bottom);
      return inside(s) && buttons.every(inside) && apart && fills && notWider
        ? { keys: document.getElementById('app').dataset.keys, gap } : false;
    }, { timeout: 10000 }, w, h).then((handle) => handle.jsonValue());
    assert.strictEqual(layout.keys, w > h ? 'side' : 'under', `the keys' place in ${w}x${h}`);
    assert.ok(layout.gap >= 40, `Pausa and Interr ${layout.gap} px apart in ${w}x${h}`);
  }
}

// A pinch zoom enlarges the screen on the glass, and the page leaves its layout as it was
// (a layout that fits itself to the zoomed view would undo the zoom); a pan moves the view.
async function checkPhoneZoom(page, url, engine) {
  await page.setViewport(kPortrait);
  await openTitle(page, url);
  let client;
  try {
    client = await page.createCDPSession();
  } catch (e) {
    if (!unsupported(e)) throw e;
    engine.leaveOut('the pinch zoom', 'only the DevTools protocol makes one, and puppeteer-core drives ' +
      'this browser over WebDriver BiDi');
    return;
  }
  const glass = () => page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    const view = window.visualViewport;
    return { width: r.width * view.scale, scale: view.scale, left: view.offsetLeft + view.offsetTop,
             app: document.getElementById('app').style.width, layout: r.width };
  });
  const before = await glass();
  // The page scale that a pinch sets (headless Chromium synthesizes no pinch gesture).
  await client.send('Emulation.setPageScaleFactor', { pageScaleFactor: 2.5 });
  await sleep(500);
  const zoomed = await glass();
  assert.ok(zoomed.scale > 2, `zoomed in (${zoomed.scale})`);
  assert.ok(zoomed.width > 2 * before.width, `the screen grows on the glass (${before.width}, then ${zoomed.width})`);
  assert.deepStrictEqual([zoomed.app, zoomed.layout], [before.app, before.layout], 'the layout stays');
  // A finger drawn up and to the left across the screen.
  const touch = (type, x, y) => client.send('Input.dispatchTouchEvent',
    { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
  await touch('touchStart', 200, 300);
  for (let i = 1; i <= 10; ++i) {
    await touch('touchMove', 200 - i * 15, 300 - i * 10);
    await sleep(16);
  }
  await touch('touchEnd');
  await sleep(500);
  const panned = await glass();
  assert.ok(panned.left > zoomed.left + 20, `a pan moves the view (${zoomed.left}, then ${panned.left})`);
  assert.deepStrictEqual([panned.app, panned.layout], [before.app, before.layout], 'the layout stays panned');
  assert.match((await rows(page))[14], /PREMI UN TASTO PER COMINCIARE$/, 'the title runs on, no key typed');
}

// Without touch the keys show only in a narrow window.
async function checkDesktopKeys(page, url) {
  await openTitle(page, url);
  for (const [width, height, place] of [[1280, 800, 'none'], [500, 800, 'under'], [1000, 700, 'none']]) {
    await page.setViewport({ width, height });
    const keys = () => [document.getElementById('app').dataset.keys,
      document.getElementById('keys').offsetHeight > 0];
    const expected = [place, place !== 'none'];
    await page.waitForFunction(`JSON.stringify((${keys})()) === '${JSON.stringify(expected)}'`,
      { timeout: 5000 }).catch(() => {});
    assert.deepStrictEqual(await page.evaluate(keys), expected, `the keys in a ${width}x${height} window`);
  }
}

// The middle of the on-screen key with this text (or label).
const keyCentre = (page, name) => page.evaluate((name) => {
  const button = Array.from(document.querySelectorAll('#keys button'))
    .find((b) => b.textContent === name || b.getAttribute('aria-label') === name);
  const r = button.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}, name);

// The on-screen key with this text (or label), tapped where it stands.
async function tapKey(page, name) {
  const box = await keyCentre(page, name);
  await tap(page, box.x, box.y);
}

// The on-screen key held down for `ms` milliseconds (Esc and Interr act only when held).
async function holdKey(page, name, ms = 700) {
  const box = await keyCentre(page, name);
  await hold(page, box.x, box.y, ms);
}

async function tapScreen(page) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await tap(page, box.x, box.y);
}

const focused = (page) => page.evaluate(() => document.activeElement === document.getElementById('typing'));

// A held count: the same amount some time apart.
async function checkHeld(page, what) {
  const held = await liveAmount(page);
  await sleep(500);
  assert.strictEqual(await liveAmount(page), held, what);
  return held;
}

async function checkAdvances(page, what) {
  const first = await liveAmount(page);
  await sleep(400);
  const later = await liveAmount(page);
  assert.ok(later > first, `${what} (${first}, then ${later})`);
}

// Keys typed in a stop's short pause before its wait are dropped: `act` (a key, a tap) is
// repeated until the run has ended, or 20 times.
async function untilEnded(page, act) {
  for (let tries = 0; tries < 20 && !(await ended(page)); ++tries) {
    await act();
    await sleep(250);
  }
}

// Everything by touch: a tap passes the title, the editor's keys, Invio, Pausa, Esc
// resuming, a tap resuming, M, R, Esc ending, a tap starting again, Interr, and a tap
// ending the stop's wait; no tap on a key moves the focus.
async function checkPhoneKeys(page, url) {
  await page.setViewport(kPortrait);
  await openTitle(page, url);
  assert.strictEqual(await page.evaluate(() => document.getElementById('typing').getAttribute('inputmode')),
    'decimal', 'the numeric keyboard');
  await tapScreen(page);
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  assert.ok(await focused(page), 'the tap gives the screen the focus');
  await page.keyboard.type('272000');
  await waitRow(page, 1, /Euro 272000$/);
  const edits = [
    [['⌫'], /Euro 27200$/],
    [['←', '←', '←', '9'], /Euro 27900$/],  // the cursor on the second 2, overwritten
    [['→', '1'], /Euro 27901$/],
  ];
  for (const [taps, row] of edits) {
    for (const t of taps) {
      if (/[0-9]/.test(t)) await page.keyboard.type(t);
      else await tapKey(page, t);
    }
    await waitRow(page, 1, row);
    assert.ok(await focused(page), `the focus stays after ${taps}`);
  }
  for (const [figure, next] of [['27901', /^Quanti giorni/], ['272', /^Quante ore/], ['8', null]]) {
    if (figure !== '27901') await page.keyboard.type(figure);
    await tapKey(page, 'Invio');
    if (next) await waitAnyRow(page, next);
  }
  await checkAdvances(page, 'the live count runs');

  await tapKey(page, 'Pausa');
  await sleep(200);
  await checkHeld(page, 'Pausa holds the count');
  await holdKey(page, 'Esc');
  await checkAdvances(page, 'Esc held ends the pause, and only the pause');
  await tapKey(page, 'Pausa');
  await sleep(200);
  await checkHeld(page, 'Pausa holds the count again');
  await tapScreen(page);
  await checkAdvances(page, 'a tap ends the pause');

  await page.evaluate(() => document.getElementById('typing').blur());
  await tapKey(page, 'M');
  await waitRow(page, 2, /^Quanti giorni lavori all'anno\?/);
  assert.ok(!(await focused(page)), 'a key leaves the focus away');
  await page.evaluate(() => document.getElementById('typing').focus());
  await page.keyboard.type('272');
  await tapKey(page, 'Invio');
  await page.keyboard.type('8');
  await tapKey(page, 'Invio');
  await checkAdvances(page, 'the count after M');
  await tapKey(page, 'R');
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  for (const figure of ['27200', '272', '8']) {
    await page.keyboard.type(figure);
    await tapKey(page, 'Invio');
  }
  await checkAdvances(page, 'the count after R');
  await tapKey(page, 'Esc');
  await sleep(300);
  await checkAdvances(page, 'a short tap on Esc does nothing');
  await holdKey(page, 'Esc');
  await page.waitForFunction(() => document.body.dataset.state === 'ended', { timeout: 10000 });
  await tapScreen(page);
  await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);

  await tapKey(page, 'Interr');
  await sleep(300);
  assert.match((await rows(page))[14], /PREMI UN TASTO PER COMINCIARE$/, 'a short tap on Interr does nothing');
  const box = await keyCentre(page, 'Interr');
  const fill = page.evaluate(({ x, y }) => new Promise((resolve) => {
    const button = document.elementFromPoint(x, y).closest('button');
    setTimeout(() => {
      const before = getComputedStyle(button, '::before');
      resolve({ holding: 'holding' in button.dataset, fill: new DOMMatrix(before.transform).a });
    }, 300);
  }), box);
  await hold(page, box.x, box.y, 700);
  const partway = await fill;
  assert.ok(partway.holding && partway.fill > 0.2 && partway.fill < 0.9,
    `Interr fills while held (${JSON.stringify(partway)})`);
  await waitAnyRow(page, /\*Break\*$/);
  await waitAnyRow(page, /^Hit any key to return to system$/);
  await untilEnded(page, () => tapScreen(page));
  assert.ok(await ended(page), 'a tap ends the stop\'s wait');
}

// A stand-in for the browser's screen wake lock that records its calls, and a page that
// can be hidden and shown again (hiding drops the lock, as browsers do).
function fakeWakeLock() {
  const calls = [];
  let held = [];
  let visibility = 'visible';
  window.wakeLockCalls = calls;
  Object.defineProperty(document, 'visibilityState', { get: () => visibility, configurable: true });
  const release = (sentinel, why) => {
    if (sentinel.released) return;
    sentinel.released = true;
    held = held.filter((s) => s !== sentinel);
    calls.push(why);
    sentinel.dispatchEvent(new Event('release'));
  };
  Object.defineProperty(navigator, 'wakeLock', {
    configurable: true,
    value: {
      request(type) {
        calls.push(`request ${type}`);
        if (visibility !== 'visible') return Promise.reject(new DOMException('hidden', 'NotAllowedError'));
        const sentinel = new EventTarget();
        sentinel.type = type;
        sentinel.released = false;
        sentinel.release = () => Promise.resolve(release(sentinel, 'release'));
        held.push(sentinel);
        return Promise.resolve(sentinel);
      },
    },
  });
  window.setPageVisible = (visible) => {
    visibility = visible ? 'visible' : 'hidden';
    if (!visible) for (const s of [...held]) release(s, 'dropped by the browser');
    document.dispatchEvent(new Event('visibilitychange'));
  };
}

// The screen's wake lock is held while the live counter runs, and only then: none on the
// title or in an entry, given back in a pause and taken again after it, taken again when
// the page is seen again, given back at the end.
async function checkWakeLock(page, url, engine) {
  await page.evaluateOnNewDocument(fakeWakeLock);
  const calls = () => page.evaluate(() => window.wakeLockCalls.slice());
  const expectCalls = async (expected, what) => {
    await page.waitForFunction((n) => window.wakeLockCalls.length >= n, { timeout: 5000 },
      expected.length).catch(() => {});
    await sleep(300);  // and nothing more comes
    assert.deepStrictEqual(await calls(), expected, what);
  };
  await openTitle(page, url);
  await sleep(500);
  await enterFigures(page, ['27200', '272', '8']);
  await waitRow(page, 2, /^Ora stai guadagnando/);
  const taken = ['request screen'];
  await expectCalls(taken, 'none on the title or in the entries, one for the live counter');
  await page.keyboard.press('Pause');
  await expectCalls([...taken, 'release'], 'given back in the pause');
  await page.keyboard.press('a');
  const resumed = [...taken, 'release', 'request screen'];
  await expectCalls(resumed, 'taken again after the pause');
  await page.evaluate(() => window.setPageVisible(false));
  await sleep(300);
  await page.evaluate(() => window.setPageVisible(true));
  const shown = [...resumed, 'dropped by the browser', 'request screen'];
  await expectCalls(shown, 'taken again when the page is seen again');
  await page.keyboard.press('m');
  await waitRow(page, 2, /^Quanti giorni/);
  const entry = [...shown, 'release'];
  await expectCalls(entry, 'given back in the entry after M');
  await typeLine(page, '272');
  await typeLine(page, '8');
  await waitRow(page, 2, /^Ora stai guadagnando/);
  await page.keyboard.press('Escape');
  await expectCalls([...entry, 'request screen', 'release'], 'given back at the end');
  assert.ok(await ended(page), 'the program has ended');
  if (!(await page.evaluate(() => 'wakeLock' in Navigator.prototype))) {
    engine.leaveOut('the browser\'s own screen wake lock', 'this version has none; the page\'s use ' +
      'of one is checked on the stand-in, and its running without one by the next test');
  }
}

// puppeteer-core's answer where the browser's protocol has no such operation.
const unsupported = (e) => e && e.name === 'UnsupportedOperation';

// Where the browser has no screen wake lock, the count runs all the same; where it refuses
// one (a phone saving its battery), the page asks once for each count, not again and again.
async function checkNoWakeLock(page, url) {
  await page.evaluateOnNewDocument(() => {
    window.wakeLockCalls = [];
    if (location.search !== '?refuse') {
      delete Navigator.prototype.wakeLock;
      return;
    }
    Object.defineProperty(navigator, 'wakeLock', {
      configurable: true,
      value: {
        request(type) {
          window.wakeLockCalls.push(type);
          return Promise.reject(new DOMException('refused', 'NotAllowedError'));
        },
      },
    });
  });
  const figures = ['27200', '272', '8'];
  await openTitle(page, url);
  assert.ok(!(await page.evaluate(() => 'wakeLock' in navigator)), 'no wake lock');
  await enterFigures(page, figures);
  await checkAdvances(page, 'the count runs with no wake lock');

  await openTitle(page, `${url}?refuse`);
  await enterFigures(page, figures);
  await checkAdvances(page, 'the count runs with the wake lock refused');
  await sleep(600);
  const calls = () => page.evaluate(() => window.wakeLockCalls.slice());
  assert.deepStrictEqual(await calls(), ['screen'], 'a refused lock is asked for once');
  await page.keyboard.press('Pause');
  await sleep(300);
  await page.keyboard.press('a');
  await checkAdvances(page, 'the count goes on after the pause');
  await sleep(600);
  assert.deepStrictEqual(await calls(), ['screen', 'screen'], 'and once more after a pause');
}

// The manifest the page names, with the fields an installed page needs, and its icons: PNGs
// of the sizes they give, a maskable one too. Where the browser tells (Chromium), its own
// reading of the manifest finds no error and nothing that keeps the page from being
// installed.
async function checkManifest(page, url, engine) {
  await openTitle(page, url);
  const { href, type, text } = await page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    const response = await fetch(link.href);
    return { href: link.href, type: response.headers.get('Content-Type'), text: await response.text() };
  });
  assert.strictEqual(type, 'application/manifest+json', 'the manifest\'s type');
  const manifest = JSON.parse(text);
  for (const [field, value] of Object.entries({
    name: 'Rugandor', short_name: 'Rugandor', start_url: './', display: 'standalone',
    background_color: '#000000', theme_color: '#000000',
  })) assert.strictEqual(manifest[field], value, field);
  const sources = manifest.icons.map((icon) => ({ ...icon, src: new URL(icon.src, href).href }));
  const icons = await page.evaluate((icons) => Promise.all(icons.map((icon) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight} ${icon.purpose}`);
    image.onerror = () => resolve(`${icon.src} does not load`);
    image.src = icon.src;
  }).then(async (size) => {
    const type = (await fetch(icon.src)).headers.get('Content-Type');
    return `${size} ${type} (${icon.sizes} ${icon.type})`;
  }))), sources);
  assert.deepStrictEqual(icons, [
    '192x192 any image/png (192x192 image/png)',
    '512x512 any image/png (512x512 image/png)',
    '512x512 maskable image/png (512x512 image/png)',
  ], 'the icons');

  let client;
  try {
    client = await page.createCDPSession();
  } catch (e) {
    if (!unsupported(e)) throw e;
    engine.leaveOut('the browser\'s own reading of the manifest and whether it can install the page',
      'only the DevTools protocol tells them, and puppeteer-core drives this browser over WebDriver BiDi');
    return;
  }
  const { errors, data } = await client.send('Page.getAppManifest');
  assert.deepStrictEqual(errors, [], 'the manifest reads without errors');
  assert.strictEqual(JSON.parse(data).name, manifest.name, 'the browser reads the same manifest');
  const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
  assert.deepStrictEqual(installabilityErrors, [], 'installable');
}

// The names of the page's caches, and the files the one named holds.
const cacheNames = (page) => page.evaluate(() => caches.keys());
const cachedFiles = (page, name) => page.evaluate(async (name) =>
  (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname.slice(1)).sort(), name);

// The first visit keeps every file of the page; the first load after a new build runs the
// new build, and its worker replaces the cache; with the server gone and the network off,
// a reload starts the program all the same.
async function checkOffline(page, engine) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rugandor-page-'));
  fs.cpSync(pageDir, dir, { recursive: true });
  const { server, url } = await serve(dir);
  try {
    await openTitle(page, url);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
    const [first] = await cacheNames(page);
    const expected = ['', ...fs.readdirSync(dir).filter((f) => !/\.(br|gz)$|^sw\.js$/.test(f))].sort();
    assert.deepStrictEqual(await cachedFiles(page, first), expected, 'every file of the page kept');

    // A new build: its page script marks the page, its worker names another cache. The
    // first load after it runs it.
    const worker = path.join(dir, 'sw.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(first, `${first}-next`));
    for (const file of ['page.js', 'page.js.gz', 'page.js.br']) fs.rmSync(path.join(dir, file), { force: true });
    fs.writeFileSync(path.join(dir, 'page.js'),
      `${fs.readFileSync(path.join(pageDir, 'page.js'), 'utf8')}\nwindow.rugandorBuild = 'next';\n`);
    await openTitle(page, url);
    assert.strictEqual(await page.evaluate(() => window.rugandorBuild), 'next', 'the first load after a new build runs it');
    await page.waitForFunction((name) => caches.keys().then((names) => names.join() === name),
      { timeout: 10000 }, `${first}-next`);
    assert.deepStrictEqual(await cachedFiles(page, `${first}-next`), expected, 'the new build\'s cache');

    server.close();
    server.closeAllConnections();
    try {
      await page.setOfflineMode(true);
    } catch (e) {
      if (!unsupported(e)) throw e;
      engine.leaveOut('the network switched off', 'puppeteer-core cannot switch it off over WebDriver ' +
        'BiDi; the server is gone instead, so only the page\'s own cache can answer');
    }
    await openTitle(page, url);
    assert.strictEqual(await page.evaluate(() => window.rugandorBuild), 'next', 'offline, the new build still');
    await page.keyboard.press('x');
    await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
  } finally {
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Where no service worker is allowed (plain http from another host) the page works still.
async function checkInsecure(page, insecureUrl) {
  await openTitle(page, insecureUrl);
  assert.deepStrictEqual(await page.evaluate(() => [window.isSecureContext, 'serviceWorker' in navigator]),
    [false, false], 'no secure context, no service worker');
  await page.keyboard.press('x');
  await waitRow(page, 1, /^Quanto guadagni all'anno\? Euro$/);
}

// Every large file of the page has precompressed copies of the same bytes (.gz, and .br
// where brotli is installed), and the page comes up on them.
async function checkPrecompressed(page, url) {
  const large = fs.readdirSync(pageDir)
    .filter((f) => /\.(js|css|wasm)$/.test(f) && fs.statSync(path.join(pageDir, f)).size > 4096);
  assert.ok(large.includes('rugandor.wasm') && large.includes('page.js'), `the large files: ${large}`);
  const decoders = [['.gz', zlib.gunzipSync]];
  if (fs.existsSync('/usr/bin/brotli')) decoders.push(['.br', zlib.brotliDecompressSync]);
  for (const file of large) {
    const original = fs.readFileSync(path.join(pageDir, file));
    for (const [suffix, decode] of decoders) {
      const copy = path.join(pageDir, file + suffix);
      assert.ok(fs.existsSync(copy), `${file + suffix} is there`);
      assert.ok(decode(fs.readFileSync(copy)).equals(original), `${file + suffix} holds ${file}`);
    }
  }
  const encodings = {};
  page.on('response', (response) => {
    encodings[new URL(response.url()).pathname.slice(1)] = response.headers()['content-encoding'];
  });
  await openTitle(page, url);
  for (const file of large) assert.ok(/^(gzip|br)$/.test(encodings[file]), `${file} sent compressed`);
}

// `make serve`'s server (web/serve.py) over the page's folder, on a free port: resolves to
// { url, stop }.
function startServe() {
  const script = path.join(__dirname, '..', '..', 'web', 'serve.py');
  const child = spawn('python3', [script, '--port', '0', pageDir], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (data) => {
      out += data;
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(out);
      if (found) resolve({ url: found[0], stop: () => child.kill() });
    });
    child.on('exit', (code) => reject(new Error(`serve.py ended (${code}): ${out}`)));
  });
}

// One request to the server: its status, headers and body's length.
const ask = (url, headers = {}, method = 'GET') => new Promise((resolve, reject) => {
  const request = http.request(url, { method, headers }, (response) => {
    let length = 0;
    response.on('data', (chunk) => { length += chunk.length; });
    response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, length }));
  });
  request.on('error', reject);
  request.end();
});

// `make serve` sends each file as a real site should: the compressed copy the browser
// takes, with its encoding and Vary; the program's type; the page and its worker
// revalidated; a tag that answers 304; nothing outside the folder. The page runs from it.
async function checkServe(page) {
  const { url, stop } = await startServe();
  try {
    const size = (file) => fs.statSync(path.join(pageDir, file)).size;
    const cases = [
      ['rugandor.wasm', 'gzip, deflate, br', 'br', 'application/wasm'],
      ['rugandor.wasm', 'gzip', 'gzip', 'application/wasm'],
      ['rugandor.wasm', 'br;q=0, gzip', 'gzip', 'application/wasm'],
      ['rugandor.wasm', '', undefined, 'application/wasm'],
      ['', 'br', 'br', 'text/html; charset=utf-8'],
      ['sw.js', 'br', undefined, 'text/javascript; charset=utf-8'],
      ['manifest.webmanifest', 'br', undefined, 'application/manifest+json'],
    ];
    for (const [file, accepted, encoding, type] of cases) {
      const answer = await ask(url + file, accepted ? { 'Accept-Encoding': accepted } : {});
      const what = `${file || '/'} for "${accepted}"`;
      assert.strictEqual(answer.status, 200, what);
      assert.strictEqual(answer.headers['content-encoding'], encoding, `${what}: the encoding`);
      assert.strictEqual(answer.headers['content-type'], type, `${what}: the type`);
      assert.strictEqual(answer.headers['cache-control'], 'no-cache', `${what}: revalidated`);
      const sent = (file || 'index.html') + (encoding ? { br: '.br', gzip: '.gz' }[encoding] : '');
      assert.strictEqual(answer.length, size(sent), `${what}: the bytes of ${sent}`);
      if (fs.existsSync(path.join(pageDir, `${file || 'index.html'}.gz`))) {
        assert.strictEqual(answer.headers.vary, 'Accept-Encoding', `${what}: Vary`);
      }
    }
    const first = await ask(`${url}page.js`, { 'Accept-Encoding': 'br' });
    const again = await ask(`${url}page.js`, { 'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag });
    assert.deepStrictEqual([again.status, again.length], [304, 0], 'a tag that still holds: 304');
    const head = await ask(`${url}rugandor.wasm`, {}, 'HEAD');
    assert.deepStrictEqual([head.status, head.length, Number(head.headers['content-length'])],
      [200, 0, size('rugandor.wasm')], 'HEAD');
    for (const outside of ['../CMakeLists.txt', '%2e%2e/CMakeLists.txt', 'missing.js']) {
      assert.strictEqual((await ask(url + outside)).status, 404, `${outside}: 404`);
    }
    const encodings = {};
    page.on('response', (response) => {
      encodings[new URL(response.url()).pathname.slice(1)] = response.headers()['content-encoding'];
    });
    await openTitle(page, url);
    for (const file of ['', 'page.js', 'rugandor.js', 'rugandor.wasm']) {
      assert.ok(/^(gzip|br)$/.test(encodings[file]), `${file || '/'} came compressed to the browser`);
    }
  } finally {
    stop();
  }
}

// A page whose program cannot be loaded says so instead of staying black, and names the
// file: the WebAssembly that does not come, or that the server answers with a 404.
async function checkLoadFailure(page, url) {
  await page.setRequestInterception(true);
  let answer = 'abort';
  page.on('request', (request) => {
    if (!request.url().endsWith('.wasm')) request.continue();
    else if (answer === 'abort') request.abort();
    else request.respond({ status: 404, contentType: 'text/plain', body: 'Not Found' });
  });
  for (const [how, said] of [['abort', /rugandor\.wasm non si è caricato/], ['404', /rugandor\.wasm .*404/]]) {
    answer = how;
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === 'failed', { timeout: 10000 });
    const notice = await page.evaluate(() => {
      const element = document.getElementById('failed');
      return element.offsetHeight > 0 ? element.textContent : '';
    });
    assert.match(notice, said, `the notice when the WebAssembly ${how === 'abort' ? 'does not come' : 'is a 404'}`);
  }
}

// The tests in the order they run: [name, run(page, engine), options]. `phone` runs a test
// in a browser that reports a touch screen; `profile` in the browser's own profile (a page
// in a context of its own cannot be installed); `failsToLoad` allows the page's errors.
function pageTests(url, insecureUrl) {
  const tests = kCases.map((c) => [`summary: ${c.name}`, (page) => checkCase(page, url, c)]);
  tests.push(['live counter, pause, M, ESC and a new start', (page) => checkLive(page, url)]);
  tests.push(['figures beyond a double', (page) => checkOutOfRange(page, url)]);
  tests.push(['Ctrl+Pause breaks', (page) => checkBreak(page, url)]);
  tests.push(['ESC in an entry, another key right after it', (page) => checkEscapeInEntry(page, url)]);
  tests.push(['the keypad\'s Decimal key types the point in an entry', (page) => checkDecimalComma(page, url, false)]);
  tests.push(['no blink and no flash under reduced motion', (page, engine) => checkReducedMotion(page, url, engine)]);
  tests.push(['a screen reader: rows as text, the notices told, axe-core', (page, engine) => checkAccessibility(page, url, engine)]);
  tests.push(['the screen fits the window', (page) => checkFit(page, url)]);
  tests.push(['no on-screen keys on a desktop but in a narrow window', (page) => checkDesktopKeys(page, url)]);
  tests.push(['phone: the screen and the keys fit, upright and on the side',
    (page) => checkPhoneFit(page, url), { phone: true }]);
  tests.push(['phone: a pinch zoom enlarges the screen and lets it be panned',
    (page, engine) => checkPhoneZoom(page, url, engine), { phone: true }]);
  tests.push(['phone: the keypad\'s comma types the point in an entry',
    (page) => checkDecimalComma(page, url, true), { phone: true }]);
  tests.push(['phone: taps and on-screen keys', (page) => checkPhoneKeys(page, url), { phone: true }]);
  tests.push(['the screen kept on while counting', (page, engine) => checkWakeLock(page, url, engine)]);
  tests.push(['a screen wake lock refused or missing', (page) => checkNoWakeLock(page, url)]);
  tests.push(['installable: the manifest and its icons', (page, engine) => checkManifest(page, url, engine),
    { profile: true }]);
  tests.push(['offline after the first visit; a new build runs at its first load and replaces the cache',
    (page, engine) => checkOffline(page, engine)]);
  tests.push(['no service worker over plain http from another host', (page) => checkInsecure(page, insecureUrl)]);
  tests.push(['precompressed copies of the large files', (page) => checkPrecompressed(page, url)]);
  tests.push(['make serve: encodings, types and cache headers', (page) => checkServe(page)]);
  tests.push(['a program that cannot load', (page) => checkLoadFailure(page, url), { failsToLoad: true }]);
  return tests;
}

// Runs every test in `engine` (a key of kEngines); resolves to the number that failed.
async function runIn(puppeteer, engine, tests) {
  const { name: browserName } = kEngines[engine];
  const browser = await launch(puppeteer, engine);
  let touchBrowser = engine === 'chromium' ? browser : null;
  let failed = 0;
  try {
    for (const [name, run, { failsToLoad = false, profile = false, phone = false } = {}] of tests) {
      if (phone && touchBrowser === null) touchBrowser = await launch(puppeteer, engine, { touch: true });
      const owner = phone ? touchBrowser : browser;
      // Each test in a browser context of its own: no service worker or cache of another.
      const context = profile ? owner.defaultBrowserContext() : await owner.createBrowserContext();
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      // What the test leaves out because this browser cannot do it, and why.
      const leftOut = [];
      const probe = { name: browserName, leaveOut: (what, why) => leftOut.push(`${what}: ${why}`) };
      try {
        await run(page, probe);
        if (!failsToLoad) assert.deepStrictEqual(errors, [], 'no script errors on the page');
        console.log(`ok: ${browserName}: ${name}`);
        for (const note of leftOut) console.log(`  left out in ${browserName}: ${note}`);
      } catch (e) {
        failed += 1;
        console.log(`FAILED: ${browserName}: ${name}\n  ${e.message}\n  screen:\n${(await rows(page)).join('\n')}`);
      }
      if (profile) await page.close();
      else await context.close();
    }
  } finally {
    if (touchBrowser !== null && touchBrowser !== browser) await touchBrowser.close();
    await browser.close();
  }
  return failed;
}

// Usage's optional last arguments name the browsers to try (chromium, firefox); all by default.
async function main() {
  const why = pageMissing(pageDir);
  if (why) {
    console.log(`skipped: ${why}`);
    process.exit(kSkipped);
  }
  const engines = engineNames.length > 0 ? engineNames : Object.keys(kEngines);
  const present = engines.filter((engine) => {
    const absent = browserMissing(engine);
    if (absent) console.log(`skipped in ${kEngines[engine].name}: ${absent}`);
    return !absent;
  });
  if (present.length === 0) process.exit(kSkipped);
  const puppeteer = require(path.resolve(modulesDir, 'puppeteer-core'));
  const { server, url, insecureUrl } = await serve(pageDir);
  // RUGANDOR_PAGE_TESTS (a pattern) picks the tests whose names match it.
  const only = process.env.RUGANDOR_PAGE_TESTS ? new RegExp(process.env.RUGANDOR_PAGE_TESTS) : null;
  const tests = pageTests(url, insecureUrl).filter(([name]) => only === null || only.test(name));
  let failed = 0;
  try {
    for (const engine of present) failed += await runIn(puppeteer, engine, tests);
  } finally {
    server.close();
  }
  const run = tests.length * present.length;
  console.log(`${run - failed} passed, ${failed} failed, in ${present.map((e) => kEngines[e].name).join(' and ')}`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
