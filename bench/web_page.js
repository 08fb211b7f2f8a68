// Figures of the web page in headless Chromium: the first paint and the title's arrival
// after a fresh load, and the CPU that the tab takes in the title loop and the live
// counter; then the load: the first paint against a page that only loads xterm.js, and
// the bytes the server sends for a first and a second visit. Prints two tables;
// --results FILE rewrites their sections of that file (between their markers, added at
// the end when missing); --load-only takes the load's figures alone. --screenshot FILE
// also takes the README's picture of the live counter, --phone-screenshot FILE the one on
// a phone, upright.
// Usage: node bench/web_page.js NODE_MODULES PAGE_DIR [--results FILE] [--load-only]
//        [--screenshot FILE] [--phone-screenshot FILE]
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { missing, serve, launch, waitRow } = require('../tests/web/browser');

const [modulesDir, pageDir, ...rest] = process.argv.slice(2);
const option = (name) => (rest.indexOf(name) >= 0 ? rest[rest.indexOf(name) + 1] : null);
const screenshot = option('--screenshot');
const phoneScreenshot = option('--phone-screenshot');
const resultsFile = option('--results');
const loadOnly = rest.includes('--load-only');
const kSection = { begin: '<!-- web:begin (written by bench/web_page.js) -->', end: '<!-- web:end -->',
                   title: 'The web page' };
const kLoadSection = { begin: '<!-- web-load:begin (written by bench/web_page.js) -->',
                       end: '<!-- web-load:end -->', title: 'The web page\'s load' };
const kLoads = 10;
const kCpuSeconds = 10;
const kFeedPairs = 5;
const kFeedSeconds = 2;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// CPU seconds of a process and all its descendants: the time on a processor of every one
// of their threads (schedstat, in nanoseconds, exact where tick-based counts are coarse).
function treeCpuSeconds(rootPid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(text.slice(text.lastIndexOf(')') + 2).split(' ')[1]));
    } catch (e) {
      // The process ended meanwhile.
    }
  }
  const inTree = new Set([rootPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (!inTree.has(pid) && inTree.has(ppid)) {
        inTree.add(pid);
        grew = true;
      }
    }
  }
  let ns = 0;
  for (const pid of inTree) {
    try {
      for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
        ns += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
      }
    } catch (e) {
      // The process ended meanwhile.
    }
  }
  return ns / 1e9;
}

// The main thread's busy time of the page (TaskDuration) and the whole browser's CPU over
// `seconds`, as percentages of one core.
async function cpuOver(page, browserPid, seconds) {
  const before = (await page.metrics()).TaskDuration;
  const treeBefore = treeCpuSeconds(browserPid);
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  const main = ((await page.metrics()).TaskDuration - before) / wall * 100;
  const tree = (treeCpuSeconds(browserPid) - treeBefore) / wall * 100;
  return { main, tree, wall };
}

// ---- The web CPU's reference: a page that feeds xterm.js the same bytes from plain
// JavaScript, with the same terminal (the page itself, its program left out).

// Watches the updates the program writes to the terminal: counts them in
// window.rugandorWrites, and keeps their bytes while window.rugandorRecorded is a list.
async function watchWrites(page) {
  await page.evaluate(() => {
    const write = Module.rugandor.write;
    window.rugandorWrites = 0;
    window.rugandorRecorded = null;
    Module.rugandor.write = (bytes, ...rest) => {
      window.rugandorWrites += 1;
      if (window.rugandorRecorded) window.rugandorRecorded.push(Array.from(bytes));
      write(bytes, ...rest);
    };
  });
}

// The updates the program writes to the terminal over `seconds`, as byte arrays (after
// watchWrites).
async function recordWrites(page, seconds) {
  await page.evaluate(() => { window.rugandorRecorded = []; });
  await sleep(seconds * 1000);
  return page.evaluate(() => {
    const recorded = window.rugandorRecorded;
    window.rugandorRecorded = null;
    return recorded;
  });
}

// The same page and terminal without the program: `frames` written one a hundredth of
// the wall clock, over and over, while window.rugandorFeeding is set.
async function openFeedPage(browser, url, frames) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('/rugandor.js')) request.abort();
    else request.continue();
  });
  await page.goto(url);
  await page.evaluate((recorded) => {
    const term = window.rugandorTerminal;
    const bytes = recorded.map((frame) => Uint8Array.from(frame));
    let next = 0;
    window.rugandorFeeding = false;
    const tick = () => {
      if (window.rugandorFeeding) {
        term.write(bytes[next]);
        next = (next + 1) % bytes.length;
      }
      setTimeout(tick, 10 - (Date.now() % 10));
    };
    tick();
  }, frames);
  return page;
}

// Windows in pairs: the program counting while the feed page stands still, then the
// program paused (the Pause key) while the feed page feeds; the CPU of each window and the
// ratio of each pair, so that both sides of a ratio meet nearly the same load.
async function feedWindows(page, feedPage, browserPid, pairs, seconds) {
  const ours = [];
  const feeds = [];
  const ratios = [];
  for (let i = 0; i < pairs; ++i) {
    // The page measured is the one in front: a page behind draws nothing.
    await page.bringToFront();
    await sleep(300);
    const one = await cpuOver(page, browserPid, seconds);
    await page.keyboard.press('Pause');
    await feedPage.bringToFront();
    await feedPage.evaluate(() => { window.rugandorFeeding = true; });
    await sleep(300);
    const feed = await cpuOver(feedPage, browserPid, seconds);
    await feedPage.evaluate(() => { window.rugandorFeeding = false; });
    await page.keyboard.press('x');  // resumes the count; the key is used up
    ours.push(one.tree);
    feeds.push(feed.tree);
    ratios.push(one.tree / feed.tree);
  }
  return { ours, feeds, ratios };
}

const spread = (values, digits) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)})`;

function feedLines(feed) {
  if (!feed) return [];
  return [
    `| CPU, live counter, in ${feed.ratios.length} windows of ${kFeedSeconds} s paired with the reference's; median (lowest-highest) | ${spread(feed.ours, 1)} % of a core |`,
    `| CPU, the reference: the same page's xterm.js fed the live counter's recorded updates from plain JavaScript, one a hundredth, the program paused meanwhile | ${spread(feed.feeds, 1)} % of a core |`,
    `| CPU, live counter against the feed page, pair by pair; median (lowest-highest) | ${spread(feed.ratios, 2)}x (target ≤ 1.1x) |`,
  ];
}

const ms = (values) => `${median(values).toFixed(0)} ms (worst ${Math.max(...values).toFixed(0)})`;
const cpu = (c) => `${c.tree.toFixed(1)} % of a core (page's main thread busy ${c.main.toFixed(1)} %)`;

function report({ paints, titles, title, live, feed, version }) {
  const lines = [
    `Machine: ${os.cpus().length} cores, ${os.cpus()[0].model}. Date: ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC. Browser: ${version}, headless, no GPU.`,
    '',
    '| figure | measured |',
    '|---|---|',
    `| first contentful paint after a fresh load (median of ${kLoads}) | ${ms(paints)} |`,
    `| title screen on the page, invitation included (median of ${kLoads}) | ${ms(titles)} |`,
    `| CPU, title loop (${kCpuSeconds} s, every browser process) | ${cpu(title)} |`,
    `| CPU, live counter, 27200/272/8 (${kCpuSeconds} s, every browser process) | ${cpu(live)} |`,
    `| updates written to the terminal, live counter | ${live.updates.toFixed(1)} a second (one a hundredth: 100) |`,
    ...feedLines(feed),
  ];
  writeSection(kSection, lines);
}

// Prints a table and, with --results, puts it between its section's markers.
function writeSection({ begin, end, title }, lines) {
  const table = lines.join('\n');
  console.log(table);
  if (!resultsFile) return;
  const text = fs.existsSync(resultsFile) ? fs.readFileSync(resultsFile, 'utf8') : '';
  const from = text.indexOf(begin);
  const to = text.indexOf(end);
  const section = `${begin}\n${table}\n${end}`;
  const updated = from >= 0 && to > from
    ? text.slice(0, from) + section + text.slice(to + end.length)
    : `${text.replace(/\n*$/, '\n\n')}## ${title}\n\n${section}\n`;
  fs.writeFileSync(resultsFile, updated);
}

// The page's first-contentful-paint entry, in milliseconds from the navigation's start.
const firstPaint = (page) => page.evaluate(() => new Promise((resolve) => {
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      if (e.name === 'first-contentful-paint') resolve(e.startTime);
    }
  }).observe({ type: 'paint', buffered: true });
  setTimeout(() => resolve(-1), 5000);
}));

// A folder with xterm.js alone (and its precompressed copies): a page that opens the same
// 80x25 terminal and writes one line into it.
function xtermOnlyPage() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rugandor-xterm-only-'));
  for (const file of fs.readdirSync(pageDir)) {
    if (/^xterm\./.test(file)) fs.copyFileSync(path.join(pageDir, file), path.join(dir, file));
  }
  fs.writeFileSync(path.join(dir, 'index.html'), `<!DOCTYPE html>
<html lang="it"><head><meta charset="utf-8"><title>xterm.js</title>
<link rel="stylesheet" href="xterm.css"></head>
<body style="margin:0;background:#000"><main id="screen"></main>
<script src="xterm.js"></script>
<script>
const term = new Terminal({ cols: 80, rows: 25, fontSize: 20, scrollback: 0 });
term.open(document.getElementById('screen'));
term.write('PREMI UN TASTO PER COMINCIARE');
</script></body></html>
`);
  return dir;
}

// The first paints of `kLoads` fresh loads of each page, each load in a context of its own;
// the pages take turns, so that a change in the machine's load touches both alike.
async function firstPaints(browser, pages) {
  const paints = pages.map(() => []);
  for (let i = 0; i < kLoads; ++i) {
    for (const [n, { url, ready }] of pages.entries()) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.goto(url);
      await ready(page);
      paints[n].push(await firstPaint(page));
      await context.close();
    }
  }
  return paints;
}

// The bytes a server has sent (headers included) over every connection it took, since the
// last call.
function byteCounter(server) {
  const counted = new Map();  // socket: its bytes at the last call
  server.on('connection', (socket) => counted.set(socket, 0));
  return () => {
    let total = 0;
    for (const [socket, before] of counted) {
      total += socket.bytesWritten - before;
      counted.set(socket, socket.bytesWritten);
    }
    return total;
  };
}

// The bytes of a first visit (the page, and the service worker filling its cache) and of a
// second one, in a context of its own, from a server over `dir`.
async function visitBytes(browser, dir) {
  const { server, url } = await serve(dir);
  const sent = byteCounter(server);
  let encodings = '';
  server.on('request', (req) => { encodings = req.headers['accept-encoding'] || encodings; });
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.goto(url);
    await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
    await sleep(500);
    const first = sent();
    await page.reload();
    await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
    await sleep(3000);  // the browser looks for a new worker a while after the navigation
    return { first, second: sent(), encodings };
  } finally {
    await context.close();
    server.close();
  }
}

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

async function measureLoad(browser, url) {
  const titleShown = (page) => waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
  const xtermDir = xtermOnlyPage();
  const plainDir = fs.mkdtempSync(path.join(os.tmpdir(), 'rugandor-plain-'));
  try {
    const { server, url: xtermUrl } = await serve(xtermDir);
    const xtermShown = (p) => p.waitForFunction(() => /PREMI/.test(document.body.textContent),
      { timeout: 10000 });
    const [xterm, ours] = await firstPaints(browser,
      [{ url: xtermUrl, ready: xtermShown }, { url, ready: titleShown }]);
    server.close();
    for (const file of fs.readdirSync(pageDir)) {
      if (!/\.(br|gz)$/.test(file)) fs.copyFileSync(path.join(pageDir, file), path.join(plainDir, file));
    }
    const compressed = await visitBytes(browser, pageDir);
    const plain = await visitBytes(browser, plainDir);
    writeSection(kLoadSection, [
      `Machine: ${os.cpus().length} cores, ${os.cpus()[0].model}, load average ${os.loadavg()[0].toFixed(1)}. Date: ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC. Browser: ${await browser.version()}, headless, no GPU.`,
      '',
      `The browser asks for: Accept-Encoding: ${compressed.encodings}.`,
      '',
      '| figure | measured |',
      '|---|---|',
      `| first contentful paint, a page with xterm.js alone writing one line (median of ${kLoads}, taking turns with the next) | ${ms(xterm)} |`,
      `| first contentful paint, the page (median of ${kLoads}) | ${ms(ours)} |`,
      `| bytes sent, first visit (the page, and the service worker filling its cache), precompressed copies | ${kb(compressed.first)} |`,
      `| bytes sent, first visit, the same files without the copies | ${kb(plain.first)} |`,
      `| bytes sent, second visit (from the service worker's cache) | ${kb(compressed.second)} |`,
    ]);
  } finally {
    fs.rmSync(xtermDir, { recursive: true, force: true });
    fs.rmSync(plainDir, { recursive: true, force: true });
  }
}

// The first paint and title times, and the CPU of the title loop and the live counter.
async function measurePage(browser, url) {
  const browserPid = browser.process().pid;
  const titles = [];
  const [paints] = await firstPaints(browser, [{
    url,
    ready: async (page) => {
      await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
      titles.push(await page.evaluate(() => performance.now()));
    },
  }]);

  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(url);
  await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
  await sleep(1000);
  const title = await cpuOver(page, browserPid, kCpuSeconds);
  await startCounter(page);
  await sleep(1000);
  // Counts the updates that reach the terminal while the CPU is measured.
  await watchWrites(page);
  const live = await cpuOver(page, browserPid, kCpuSeconds);
  live.updates = await page.evaluate(() => window.rugandorWrites) / live.wall;
  if (screenshot) await page.screenshot({ path: screenshot });
  const frames = await recordWrites(page, 2);
  const feedPage = await openFeedPage(browser, url, frames);
  const feed = await feedWindows(page, feedPage, browserPid, kFeedPairs, kFeedSeconds);
  await feedPage.close();
  await page.close();
  report({ paints, titles, title, live, feed, version: await browser.version() });
}

// From the title to the live counter of 27200, 272 and 8.
async function startCounter(page) {
  await page.keyboard.press('x');
  for (const [row, prompt, figure] of [[1, /Euro$/, '27200'], [2, /272\)$/, '272'], [3, /8\)$/, '8']]) {
    await waitRow(page, row, prompt);
    await page.keyboard.type(figure);
    await page.keyboard.press('Enter');
  }
  await waitRow(page, 2, /^Ora stai guadagnando Euro +[0-9.]+ +\(Euro/);
}

// The README's picture of the page on a phone held upright, a few seconds into the count.
async function takePhoneScreenshot(browser, url, file) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await page.goto(url);
  await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
  await startCounter(page);
  await sleep(10000);
  await page.screenshot({ path: file });
  await context.close();
}

async function main() {
  const why = missing(pageDir);
  if (why) {
    console.log(`skipped: ${why}`);
    process.exit(0);
  }
  const puppeteer = require(path.resolve(modulesDir, 'puppeteer-core'));
  const { server, url } = await serve(pageDir);
  const browser = await launch(puppeteer);
  try {
    if (!loadOnly) await measurePage(browser, url);
    await measureLoad(browser, url);
    if (phoneScreenshot) await takePhoneScreenshot(browser, url, phoneScreenshot);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
