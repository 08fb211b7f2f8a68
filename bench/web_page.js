// Figures of the web page in headless Chromium: the first paint and the title's arrival
// after a fresh load, and the CPU that the tab takes in the title loop and the live
// counter. Prints a table; --results FILE rewrites the table's section of that file
// (between its markers, added at the end when missing); --screenshot FILE also takes the
// README's picture of the live counter.
// Usage: node bench/web_page.js NODE_MODULES PAGE_DIR [--results FILE] [--screenshot FILE]
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { missing, serve, launch, waitRow } = require('../tests/web/browser');

const [modulesDir, pageDir, ...rest] = process.argv.slice(2);
const option = (name) => (rest.indexOf(name) >= 0 ? rest[rest.indexOf(name) + 1] : null);
const screenshot = option('--screenshot');
const resultsFile = option('--results');
const kBegin = '<!-- web:begin (written by bench/web_page.js) -->';
const kEnd = '<!-- web:end -->';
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

// The updates the program writes to the terminal over `seconds`, as byte arrays.
async function recordWrites(page, seconds) {
  await page.evaluate(() => {
    const write = Module.rugandor.write;
    window.rugandorRecorded = [];
    Module.rugandor.write = (bytes) => {
      window.rugandorRecorded.push(Array.from(bytes));
      write(bytes);
    };
  });
  await sleep(seconds * 1000);
  return page.evaluate(() => window.rugandorRecorded);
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
  const table = lines.join('\n');
  console.log(table);
  if (!resultsFile) return;
  const text = fs.existsSync(resultsFile) ? fs.readFileSync(resultsFile, 'utf8') : '';
  const from = text.indexOf(kBegin);
  const to = text.indexOf(kEnd);
  const section = `${kBegin}\n${table}\n${kEnd}`;
  const updated = from >= 0 && to > from
    ? text.slice(0, from) + section + text.slice(to + kEnd.length)
    : `${text.replace(/\n*$/, '\n\n')}## The web page\n\n${section}\n`;
  fs.writeFileSync(resultsFile, updated);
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
  const browserPid = browser.process().pid;
  try {
    const paints = [];
    const titles = [];
    for (let i = 0; i < kLoads; ++i) {
      const context = await browser.createBrowserContext();  // nothing cached
      const page = await context.newPage();
      await page.goto(url);
      await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
      titles.push(await page.evaluate(() => performance.now()));
      paints.push(await page.evaluate(() => new Promise((resolve) => {
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) {
            if (e.name === 'first-contentful-paint') resolve(e.startTime);
          }
        }).observe({ type: 'paint', buffered: true });
        setTimeout(() => resolve(-1), 5000);
      })));
      await context.close();
    }

    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(url);
    await waitRow(page, 15, /PREMI UN TASTO PER COMINCIARE$/);
    await sleep(1000);
    const title = await cpuOver(page, browserPid, kCpuSeconds);
    await page.keyboard.press('x');
    for (const [row, prompt, figure] of [[1, /Euro$/, '27200'], [2, /272\)$/, '272'], [3, /8\)$/, '8']]) {
      await waitRow(page, row, prompt);
      await page.keyboard.type(figure);
      await page.keyboard.press('Enter');
    }
    await waitRow(page, 2, /^Ora stai guadagnando Euro +[0-9.]+ +\(Euro/);
    await sleep(1000);
    // Counts the updates that reach the terminal while the CPU is measured.
    await page.evaluate(() => {
      const write = Module.rugandor.write;
      window.rugandorWrites = 0;
      Module.rugandor.write = (bytes) => {
        window.rugandorWrites += 1;
        write(bytes);
      };
    });
    const live = await cpuOver(page, browserPid, kCpuSeconds);
    live.updates = await page.evaluate(() => window.rugandorWrites) / live.wall;
    if (screenshot) await page.screenshot({ path: screenshot });
    const frames = await recordWrites(page, 2);
    const feedPage = await openFeedPage(browser, url, frames);
    const feed = await feedWindows(page, feedPage, browserPid, kFeedPairs, kFeedSeconds);
    await feedPage.close();
    await page.close();
    report({ paints, titles, title, live, feed, version: await browser.version() });
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
