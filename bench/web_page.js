// Figures of the web page in headless Chromium and Firefox, each against the floor page
// (bench/web/floor.html: the live counter's 25 rows as text, the two live rows' text nodes
// rewritten every hundredth, nothing else): the CPU of the browser's renderer (and of the
// whole browser) while counting, in pairs taken in turn, each page in a fresh browser; the
// first contentful paint of fresh loads taken in turn; and the bytes of a first and a
// second visit. Prints the tables; --results FILE rewrites their section of that file
// (between its markers, added at the end when missing). --screenshot FILE also takes the
// picture of the live counter, --phone-screenshot FILE the one on a phone held upright;
// --pictures-only takes them alone. --engines chromium,firefox picks the browsers.
// Usage: node bench/web_page.js NODE_MODULES PAGE_DIR [--results FILE] [--engines LIST]
//        [--screenshot FILE] [--phone-screenshot FILE] [--pictures-only]
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { kEngines, pageMissing, browserMissing, serve, launch, waitRow } = require('../tests/web/browser');

const [modulesDir, pageDir, ...rest] = process.argv.slice(2);
const option = (name) => (rest.indexOf(name) >= 0 ? rest[rest.indexOf(name) + 1] : null);
const screenshot = option('--screenshot');
const phoneScreenshot = option('--phone-screenshot');
const resultsFile = option('--results');
const picturesOnly = rest.includes('--pictures-only');
const engines = (option('--engines') || 'chromium,firefox').split(',');
const kSection = { begin: '<!-- web:begin (written by bench/web_page.js) -->', end: '<!-- web:end -->',
                   title: 'The web page' };
const kFloorDir = path.join(__dirname, 'web');
const kPairs = 5;
const kCpuSeconds = 10;
// The page's steady state, which a page left on all day is in: the browser compiles the
// program's hot functions again, optimized, in its first seconds.
const kWarmSeconds = 10;
const kLoads = 10;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values, digits) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)})`;

// The processes under `rootPid` (itself included), each with its command line.
function processTree(rootPid) {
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
  return [...inTree].map((pid) => {
    let command = '';
    try {
      command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
    } catch (e) {
      // The process ended meanwhile.
    }
    return { pid, command };
  });
}

// CPU seconds of a process: the time on a processor of every one of its threads
// (schedstat, in nanoseconds, exact where tick-based counts are coarse).
function cpuSeconds(pid) {
  let ns = 0;
  try {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      ns += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
    }
  } catch (e) {
    // The process ended meanwhile.
  }
  return ns / 1e9;
}

// The processes that run pages: Chromium's renderers, Firefox's content processes.
const isRenderer = (command) => / --type=renderer/.test(command) || / -contentproc .* tab\s*$/.test(command);

// The CPU of the renderers and of the whole browser over `seconds`, in % of one core.
async function cpuOver(browser, seconds) {
  const tree = processTree(browser.process().pid);
  const take = () => tree.map((p) => ({ ...p, cpu: cpuSeconds(p.pid) }));
  const before = take();
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const after = take();
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  let renderer = 0;
  let whole = 0;
  after.forEach((p, i) => {
    const used = Math.max(0, p.cpu - before[i].cpu);
    whole += used;
    if (isRenderer(p.command)) renderer += used;
  });
  return { renderer: renderer / wall * 100, whole: whole / wall * 100 };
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

const titleShown = (page) => waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/, 20000);
const floorShown = (page) => waitRow(page, 2, /^Ora stai guadagnando/, 20000);

// One window of CPU while counting, in a browser of its own: the page's live counter, or
// the floor page.
async function counting(puppeteer, engine, url, ours) {
  const browser = await launch(puppeteer, engine);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(url);
    if (ours) {
      await titleShown(page);
      await startCounter(page);
    } else {
      await floorShown(page);
    }
    await sleep(kWarmSeconds * 1000);
    const used = await cpuOver(browser, kCpuSeconds);
    console.error(`  ${engine}, ${ours ? 'the page' : 'the floor page'}: renderer ${used.renderer.toFixed(1)} %, ` +
                  `whole browser ${used.whole.toFixed(1)} %`);
    return used;
  } finally {
    await browser.close();
  }
}

// The pairs, the page and the floor page in turn (the floor first in every other pair), so
// that a change in the machine's load touches both alike.
async function cpuPairs(puppeteer, engine, url, floorUrl) {
  const pairs = [];
  for (let i = 0; i < kPairs; ++i) {
    const order = i % 2 === 0 ? [true, false] : [false, true];
    const got = {};
    for (const ours of order) got[ours ? 'ours' : 'floor'] = await counting(puppeteer, engine, ours ? url : floorUrl, ours);
    pairs.push(got);
  }
  return pairs;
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

// The first paints of `kLoads` fresh loads of the page and of the floor page, in turn,
// each round in a fresh browser and each load in a browser context of its own (a browser
// that has had some contexts with a service worker closed loses its DevTools connection).
async function firstPaints(puppeteer, engine, url, floorUrl) {
  const paints = { ours: [], floor: [], oursShown: [], floorShown: [] };
  for (let i = 0; i < kLoads; ++i) {
    const browser = await launch(puppeteer, engine);
    try {
      // The floor first in every other round: a fresh browser's first load pays for its start.
      const both = [['ours', url, titleShown], ['floor', floorUrl, floorShown]];
      for (const [which, address, ready] of i % 2 === 0 ? both : both.reverse()) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.goto(address);
        await ready(page);
        paints[`${which}Shown`].push(await page.evaluate(() => performance.now()));
        paints[which].push(await firstPaint(page));
        await context.close();
      }
    } finally {
      await browser.close();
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
// second one, in a context of its own, from a server over `dir` that sends the
// precompressed copies.
async function visitBytes(browser, dir) {
  const { server, url } = await serve(dir);
  const sent = byteCounter(server);
  let encodings = '';
  server.on('request', (req) => { encodings = req.headers['accept-encoding'] || encodings; });
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.goto(url);
    await titleShown(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
    await sleep(1000);
    const first = sent();
    await page.reload();
    await titleShown(page);
    await sleep(3000);  // the browser looks for a new worker a while after the navigation
    return { first, second: sent(), encodings };
  } finally {
    await context.close();
    server.close();
  }
}

// The verdict on a target, as the terminal's table gives it: only where the spread allows one.
const verdict = (values, target) => {
  if (Math.max(...values) <= target) return 'met';
  if (Math.min(...values) > target) return '**MISSED**';
  return 'open (the spread straddles the target)';
};

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const ms = (values) => `${median(values).toFixed(0)} ms (${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)})`;

async function measure(puppeteer, engine, url, floorUrl) {
  const name = kEngines[engine].name;
  const browser = await launch(puppeteer, engine);
  let version;
  let paints;
  let bytes;
  try {
    version = await browser.version();
    console.error(`  ${engine}: first paints`);
    paints = await firstPaints(puppeteer, engine, url, floorUrl);
    console.error(`  ${engine}: bytes of a visit`);
    bytes = await visitBytes(browser, pageDir);
  } finally {
    await browser.close();
  }
  const pairs = await cpuPairs(puppeteer, engine, url, floorUrl);
  const ratios = pairs.map((p) => p.ours.renderer / p.floor.renderer);
  const wholeRatios = pairs.map((p) => p.ours.whole / p.floor.whole);
  const paintRatio = median(paints.ours) / median(paints.floor);
  return [
    `### ${name} (${version}, headless, no GPU)`,
    '',
    `The browser asks for: Accept-Encoding: ${bytes.encodings}.`,
    '',
    '| figure | the page | the floor page | page / floor | target | |',
    '|---|---|---|---|---|---|',
    `| renderer's CPU while counting (27200/272/8), ${kPairs} pairs of ${kCpuSeconds} s in turn after ${kWarmSeconds} s of counting, each page in a fresh browser; median (lowest-highest) | ${spread(pairs.map((p) => p.ours.renderer), 1)} % of a core | ${spread(pairs.map((p) => p.floor.renderer), 1)} % | ${spread(ratios, 2)}x | ≤ 1.0x floor page | ${verdict(ratios, 1.0)} |`,
    `| the whole browser's CPU (every process), the same windows | ${spread(pairs.map((p) => p.ours.whole), 1)} % | ${spread(pairs.map((p) => p.floor.whole), 1)} % | ${spread(wholeRatios, 2)}x | (none) | |`,
    `| first contentful paint of a fresh load, ${kLoads} each in turn; median (lowest-highest) | ${ms(paints.ours)} | ${ms(paints.floor)} | ${paintRatio.toFixed(2)}x | ≤ 1.2x floor page | ${verdict([paintRatio], 1.2)} |`,
    `| the screen on the page (the title's invitation; the floor's live row), the same loads | ${ms(paints.oursShown)} | ${ms(paints.floorShown)} | ${(median(paints.oursShown) / median(paints.floorShown)).toFixed(2)}x | (none) | |`,
    `| bytes sent, first visit (the page, and the service worker filling its cache), precompressed copies | ${kb(bytes.first)} | | | ≤ 100 KiB | ${verdict([bytes.first / 1024], 100)} |`,
    `| bytes sent, second visit | ${kb(bytes.second)} | | | (none) | |`,
  ];
}

// Prints the table and, with --results, puts it between its section's markers.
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

// The pictures: the live counter a few seconds on, in a desktop window and on a phone held
// upright (390x844, touch).
async function takePictures(puppeteer, url) {
  const browser = await launch(puppeteer);
  try {
    for (const [file, viewport] of [
      [screenshot, { width: 1280, height: 800 }],
      [phoneScreenshot, { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
    ]) {
      if (!file) continue;
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport(viewport);
      await page.goto(url);
      await titleShown(page);
      await startCounter(page);
      await sleep(6000);
      await page.screenshot({ path: file });
      console.log(`wrote ${file}`);
      await context.close();
    }
  } finally {
    await browser.close();
  }
}

async function main() {
  const why = pageMissing(pageDir);
  if (why) {
    console.log(`skipped: ${why}`);
    process.exit(0);
  }
  const puppeteer = require(path.resolve(modulesDir, 'puppeteer-core'));
  const { server, url } = await serve(pageDir);
  const floor = await serve(kFloorDir);
  const floorUrl = `${floor.url}floor.html`;
  try {
    if (!picturesOnly) {
      const lines = [
        `Machine: ${os.cpus().length} cores, ${os.cpus()[0].model}, load average ${os.loadavg()[0].toFixed(1)} at the start (shared with other work: the pairs take the page and the floor in turn so that both meet the same load). Date: ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC.`,
        '',
      ];
      for (const engine of engines) {
        const absent = browserMissing(engine);
        if (absent) {
          lines.push(`${kEngines[engine].name} skipped: ${absent}`, '');
          continue;
        }
        lines.push(...await measure(puppeteer, engine, url, floorUrl), '');
      }
      lines.push(`Load average at the end: ${os.loadavg()[0].toFixed(1)}.`);
      writeSection(kSection, lines);
    }
    if (screenshot || phoneScreenshot) await takePictures(puppeteer, url);
  } finally {
    server.close();
    floor.server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
