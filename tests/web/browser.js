// What the page's tests and benchmarks share: a static server for the web build, Debian's
// headless Chromium and Firefox ESR driven through puppeteer-core, and the screen read back
// from the page.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

// The browsers the page is tried in, each with the Debian package that brings it; CHROMIUM
// and FIREFOX name other builds of them.
const kEngines = {
  chromium: { name: 'Chromium', executable: process.env.CHROMIUM || '/usr/bin/chromium', package: 'chromium' },
  firefox: { name: 'Firefox', executable: process.env.FIREFOX || '/usr/bin/firefox-esr', package: 'firefox-esr' },
};

// Why the page cannot be tried here at all, or null when it can.
function pageMissing(pageDir) {
  if (!fs.existsSync(path.join(pageDir, 'rugandor.wasm'))) {
    return `no web build in ${pageDir} (needs emscripten: make web)`;
  }
  return null;
}

// Why the page cannot be tried in `engine` (a key of kEngines), or null when it can.
function browserMissing(engine) {
  const { executable, package: debianPackage } = kEngines[engine];
  return fs.existsSync(executable) ? null : `${executable} not found (Debian package ${debianPackage})`;
}

// Why the page cannot be tried in Chromium here, or null when it can.
function missing(pageDir) {
  return pageMissing(pageDir) || browserMissing('chromium');
}

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A host name that leads to the loopback address but is no secure context, as a page
// served over plain http from another machine is.
const kInsecureHost = 'rugandor.test';

// Serves `dir` on a free port of the loopback address as a plain static server would:
// a precompressed copy (.br, .gz) where the browser takes it, and a tag to revalidate by.
// Resolves to { server, url, insecureUrl }.
function serve(root) {
  const dir = path.resolve(root);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const accepted = String(req.headers['accept-encoding'] || '').split(/\s*,\s*/);
    const headers = {
      'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'Vary': 'Accept-Encoding',
    };
    let body = file;
    for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
      if (accepted.includes(encoding) && fs.existsSync(file + suffix)) {
        headers['Content-Encoding'] = encoding;
        body = file + suffix;
        break;
      }
    }
    const stat = fs.statSync(body);
    headers.ETag = `"${stat.size}-${stat.mtimeMs}"`;
    if (req.headers['if-none-match'] === headers.ETag) {
      res.writeHead(304, headers);
      res.end();
      return;
    }
    headers['Content-Length'] = stat.size;
    res.writeHead(200, headers);
    fs.createReadStream(body).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ server, url: `http://127.0.0.1:${port}/`, insecureUrl: `http://${kInsecureHost}:${port}/` });
    });
  });
}

// Starts `engine` headless with a fresh profile of its own, given back on close; never
// downloads a browser. The host name kInsecureHost leads to the loopback address. Chromium
// emulates touch page by page; Firefox only for the whole browser, so `touch` starts one
// that reports a touch screen.
async function launch(puppeteer, engine = 'chromium', { touch = false } = {}) {
  const { executable } = kEngines[engine];
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `rugandor-${engine}-`));
  let browser;
  if (engine === 'firefox') {
    const prefs = {
      'network.dns.localDomains': kInsecureHost,
      'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false,
    };
    if (touch) {
      Object.assign(prefs, {
        'dom.maxtouchpoints.testing.value': 5,
        'dom.w3c_touch_events.enabled': 1,
      });
    }
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: executable, headless: true, userDataDir: profile,
      extraPrefsFirefox: prefs, args: ['--width=1280', '--height=800'],
    });
  } else {
    const args = [
      '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
      '--window-size=1280,800', `--host-resolver-rules=MAP ${kInsecureHost} 127.0.0.1`,
    ];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: executable, headless: true, args });
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// One finger on (x, y) of the page's window for `ms` milliseconds (0: a tap), then lifted.
// Over WebDriver BiDi puppeteer-core gives a touch an altitude that Firefox refuses
// (NS_ERROR_ILLEGAL_VALUE), so there the same touch goes without it, through the page's
// browsing context.
async function hold(page, x, y, ms) {
  const [atX, atY] = [Math.round(x), Math.round(y)];
  if (page.browser().protocol !== 'webDriverBiDi') {
    await page.touchscreen.touchStart(atX, atY);
    if (ms > 0) await new Promise((resolve) => setTimeout(resolve, ms));
    await page.touchscreen.touchEnd();
    return;
  }
  await page.mainFrame().browsingContext.performActions([{
    type: 'pointer',
    id: 'rugandor-finger',
    parameters: { pointerType: 'touch' },
    actions: [
      { type: 'pointerMove', x: atX, y: atY, width: 1, height: 1, pressure: 0.5 },
      { type: 'pointerDown', button: 0, width: 1, height: 1, pressure: 0.5 },
      ...(ms > 0 ? [{ type: 'pause', duration: ms }] : []),
      { type: 'pointerUp', button: 0 },
    ],
  }]);
}

const tap = (page, x, y) => hold(page, x, y, 0);

// The 25 rows of the page's screen as text, trailing blanks dropped.
function rows(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('#screen > div'),
      (row) => row.textContent.replace(/\u00a0/g, ' ').replace(/\s+$/, '')));
}

// Waits until row `row` (1-25) of the screen satisfies `test` (a RegExp), and returns it.
async function waitRow(page, row, test, timeout = 10000) {
  const handle = await page.waitForFunction((r, source) => {
    const el = document.querySelectorAll('#screen > div')[r - 1];
    const text = el ? el.textContent.replace(/\u00a0/g, ' ').replace(/\s+$/, '') : '';
    return new RegExp(source).test(text) ? text : false;
  }, { timeout, polling: 10 }, row, test.source);
  return handle.jsonValue();
}

// Waits until some row of the screen satisfies `test`, and returns the first that does.
async function waitAnyRow(page, test, timeout = 10000) {
  const handle = await page.waitForFunction((source) => {
    const pattern = new RegExp(source);
    for (const el of document.querySelectorAll('#screen > div')) {
      const text = el.textContent.replace(/\u00a0/g, ' ').replace(/\s+$/, '');
      if (pattern.test(text)) return text;
    }
    return false;
  }, { timeout, polling: 10 }, test.source);
  return handle.jsonValue();
}

module.exports = {
  kEngines, pageMissing, browserMissing, missing, serve, launch, tap, hold, rows, waitRow, waitAnyRow,
};
