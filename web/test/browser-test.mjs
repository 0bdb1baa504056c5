// The page in a real browser: Debian's chromium, headless, over the DevTools protocol. It serves
// the built page from a folder on loopback, hands it samples/chelsea.png, chooses a look, a seed
// and a control, paints with the keyboard, downloads the PNG and runs the page's own "Copy as
// command line" with morvalen-host, whose result must have the same pixels; then checks that
// Cancel stops a long run, and that a file that is not a picture and refused settings get a
// message. Prints one line a check and "N passed, N failed".
//
//   node web/test/browser-test.mjs --site build-web/web/site --host build/host/morvalen-host \
//     --module build/MorvalenProject.ppi [--screenshot docs/web-page.png] [--figures bench-pictures]
//
// --screenshot saves the page after its painting. --figures, in place of the checks, paints the
// 1 MP and 12 MP pictures of tools/make-large.sh in the page (a fresh chromium for each) and with
// morvalen-host, and prints the times and the memory.
import {spawnSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {basename, extname, join, resolve} from 'node:path';
import {parseArgs} from 'node:util';

import {Chromium} from './chromium.mjs';
import {crc32, readPng, writePng} from './png.mjs';

const {values: options} = parseArgs({options: {
  site: {type: 'string'}, host: {type: 'string'}, module: {type: 'string'}, screenshot: {type: 'string'},
  figures: {type: 'string'}, chromium: {type: 'string', default: '/usr/bin/chromium'},
}});
const repository = resolve(new URL('../..', import.meta.url).pathname);
const sample = join(repository, 'samples/chelsea.png');
const scratch = mkdtempSync(join(tmpdir(), 'morvalen-web-test-'));

// ---- The static server, as any would serve the page ----

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.png': 'image/png'};

function serve(folder) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = join(folder, path === '/' ? 'index.html' : path);
    if (!file.startsWith(folder)) return response.writeHead(403).end();
    try {
      const body = readFileSync(file);
      response.writeHead(200, {'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream'}).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// ---- morvalen-host ----

// The words of a command line as a POSIX shell splits them (plain words and '...' quotes).
function shellWords(line) {
  const words = [];
  for (const match of line.matchAll(/(?:[^\s']+|'[^']*')+/g))
    words.push(match[0].replace(/'([^']*)'/g, '$1'));
  return words;
}

// Runs morvalen-host with these arguments in `folder`; its exit code and messages.
function runHost(args, folder) {
  const run = spawnSync(resolve(options.host), [...args, '--module', resolve(options.module), '--quiet', '--overwrite'],
    {cwd: folder, env: {...process.env, QT_QPA_PLATFORM: 'offscreen'}, encoding: 'utf8'});
  return {status: run.status, output: `${run.stdout}${run.stderr}`};
}

function samePixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return `sizes differ: ${a.width}x${a.height}, ${b.width}x${b.height}`;
  for (let i = 0; i < a.rgba.length; ++i)
    if (a.rgba[i] !== b.rgba[i]) return `first difference at pixel ${Math.floor(i / 4)}: ${a.rgba[i]} against ${b.rgba[i]}`;
  return '';
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

// ---- The page ----

const state = (page) => page.evaluate('document.body.dataset.state');
const text = (page, selector) => page.evaluate(`document.querySelector(${JSON.stringify(selector)}).textContent`);

// Sets a form control as typing or choosing would, with the events the page listens to.
async function setValue(page, selector, value) {
  await page.evaluate(`(() => {
    const control = document.querySelector(${JSON.stringify(selector)});
    control.value = ${JSON.stringify(value)};
    control.dispatchEvent(new Event('input', {bubbles: true}));
    control.dispatchEvent(new Event('change', {bubbles: true}));
  })()`);
}

async function openPicture(page, path) {
  await page.chooseFiles('#file', [path]);
  await page.waitFor(`['ready', 'failed'].includes(document.body.dataset.state)`, {what: `${basename(path)} read`});
}

async function paintAndWait(page, {keyboard = false, timeoutMs = 120000} = {}) {
  if (keyboard) await page.press('Enter', {code: 'Enter', keyCode: 13, modifiers: 2});
  else await page.click('#paint');
  await page.waitFor(`['painted', 'failed'].includes(document.body.dataset.state)`, {timeoutMs, what: 'the painting'});
  expect(await state(page) === 'painted', `nothing painted: ${await text(page, '#status')}`);
}

// Downloads the result through the page's button: the file's bytes.
async function download(page, browser) {
  const folder = mkdtempSync(join(scratch, 'download-'));
  await browser.send('Browser.setDownloadBehavior', {behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true});
  const begun = browser.event('Browser.downloadWillBegin');
  await page.click('#download');
  const {guid, suggestedFilename} = await begun;
  await browser.event('Browser.downloadProgress', {accept: (p) => p.guid === guid && p.state !== 'inProgress', timeoutMs: 60000});
  return {name: suggestedFilename, bytes: readFileSync(join(folder, guid))};
}

// Downloads the page's result and runs the page's command line with morvalen-host in a folder
// holding the picture: the two must have the same pixels, and not those of the picture.
async function expectSameAsHost(page, browser, picture, command) {
  const downloaded = await download(page, browser);
  const name = basename(picture);
  const resultName = name.replace(/\.[^.]*$/, '-morvalen.png');
  expect(downloaded.name === resultName, `downloaded as ${downloaded.name}`);
  const folder = mkdtempSync(join(scratch, 'host-'));
  copyFileSync(picture, join(folder, name));
  const words = shellWords(command);
  expect(words[0] === 'morvalen-host', command);
  const host = runHost(words.slice(1), folder);
  expect(host.status === 0, `morvalen-host failed (${host.status}): ${host.output}`);
  const fromHost = readPng(readFileSync(join(folder, resultName)));
  const fromPage = readPng(downloaded.bytes);
  const difference = samePixels(fromPage, fromHost);
  expect(!difference, `the page's PNG and the host's differ: ${difference}`);
  expect(samePixels(fromPage, readPng(readFileSync(picture))), 'the result is the picture unpainted');
}

// ---- The checks ----

const results = {passed: 0, failed: 0};

async function check(name, body) {
  const start = Date.now();
  try {
    await body();
    results.passed += 1;
    console.log(`ok   ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
  } catch (error) {
    results.failed += 1;
    console.log(`FAIL ${name}: ${error.message}`);
  }
}

async function checks(page, browser) {
  await check('the controls come from the control table and the looks from the library', async () => {
    const radius = await page.evaluate(`(() => { const e = document.getElementById('control-edRadius');
      return [e.min, e.max, e.value]; })()`);
    expect(JSON.stringify(radius) === '["2","1000","10"]', `the seed window is ${radius}`);
    const looks = await page.evaluate(`[...document.getElementById('look').options].map((o) => o.value)`);
    expect(looks.includes('impasto') && looks.length === 10, `looks: ${looks}`);
    const rules = await page.evaluate(`document.querySelectorAll('[id^="control-listSack-"]').length`);
    expect(rules === 13, `${rules} rule items`);
  });

  await check('a photo with a look, a seed and a control paints what morvalen-host --batch paints; the divider follows the keys', async () => {
    await openPicture(page, sample);
    expect(await state(page) === 'ready', await text(page, '#status'));
    await setValue(page, '#look', 'impasto');
    await setValue(page, '#seed', '7');
    await setValue(page, '#control-trackBranchProb', '70');
    await paintAndWait(page, {keyboard: true});
    if (options.screenshot) {
      const {data} = await page.send('Page.captureScreenshot', {format: 'png'});
      writeFileSync(options.screenshot, Buffer.from(data, 'base64'));
    }
    const divider = `document.querySelector('.divider').getAttribute('aria-valuenow')`;
    await page.evaluate(`document.querySelector('.divider').focus()`);
    await page.press('Home', {keyCode: 36});
    const atHome = await page.evaluate(divider);
    await page.press('ArrowRight', {keyCode: 39});
    expect(atHome === '0' && await page.evaluate(divider) === '2', 'the divider does not follow the keys');
    const command = await text(page, '#command');
    for (const part of ['morvalen-host --batch chelsea.png -o chelsea-morvalen.png', '--preset impasto',
      '--set trackBranchProb=70', '--seed 7'])
      expect(command.includes(part), `the command line "${command}" lacks "${part}"`);
    await expectSameAsHost(page, browser, sample, command);
  });

  await check('Cancel stops a long run, the page answering meanwhile, and a new run paints', async () => {
    await setValue(page, '#look', '');
    await setValue(page, '#settings-text', 'rbtSeedJarvis=1 listSack=12 edMomentWindow=200');
    await page.click('#paint');
    await page.waitFor(`document.body.dataset.state === 'painting' && /%/.test(document.getElementById('progress-text').textContent)`,
      {what: 'progress'});
    const first = await text(page, '#progress-text');
    await page.waitFor(`document.getElementById('progress-text').textContent !== ${JSON.stringify(first)}`,
      {what: 'the progress to move on'});
    await page.click('#cancel');
    await page.waitFor(`document.body.dataset.state === 'cancelled'`, {what: 'the run to be cancelled'});
    expect(await page.evaluate(`document.getElementById('progress').hidden`), 'the progress still shows after Cancel');
    await setValue(page, '#settings-text', '');
    await paintAndWait(page);
    expect((await text(page, '#command')).includes('--seed 7'), 'the new run has another command line');
  });

  await check('a large picture with transparency paints what morvalen-host paints, alpha kept', async () => {
    // Gradients under grain, a file larger than the module's first memory: memory grows while
    // the file is handed over.
    const width = 2400, height = 1800;
    const rgba = new Uint8Array(width * height * 4);
    let grain = 12345;
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) {
        grain = (grain * 1103515245 + 12345) >>> 0;
        const g = grain >>> 26;
        rgba.set([(x * 191 / width + g) | 0, (y * 191 / height + g) | 0, (((x ^ y) & 127) + g) | 0, (x + 3 * y) % 256],
          (y * width + x) * 4);
      }
    const path = join(scratch, 'gradient.png');
    writeFileSync(path, writePng(width, height, rgba));
    await openPicture(page, path);
    expect(await state(page) === 'ready', await text(page, '#status'));
    await setValue(page, '#look', 'stained-glass');
    await setValue(page, '#seed', '11');
    await paintAndWait(page);
    await expectSameAsHost(page, browser, path, await text(page, '#command'));
  });

  await check('a file that is not a picture, and one too large, are refused with a message, the photo staying', async () => {
    // A file whose header says 8000 x 7000 pixels: refused by its size before any pixel is read.
    const huge = join(scratch, 'huge.png');
    const file = writePng(1, 1, new Uint8Array(4));
    file.writeUInt32BE(8000, 16);
    file.writeUInt32BE(7000, 20);
    file.writeUInt32BE(crc32(file.subarray(12, 29)), 29);
    writeFileSync(huge, file);
    const refusals = [[join(repository, 'README.md'), /README\.md cannot be painted: it is not a picture/],
      [huge, /huge\.png cannot be painted: 8000 x 7000 pixels \(56 megapixels\) is more than this page paints/]];
    for (const [path, message] of refusals) {
      await openPicture(page, path);
      expect(await state(page) === 'failed', `state ${await state(page)}`);
      const status = await text(page, '#status');
      expect(message.test(status), status);
      expect(!(await page.evaluate(`document.getElementById('paint').disabled`)), 'Paint is off');
    }
  });

  await check('settings the effect refuses are named, and Paint waits for them', async () => {
    await setValue(page, '#settings-text', 'edRadius=1');
    const message = await text(page, '#settings-error');
    expect(message.includes('edRadius'), `the message is "${message}"`);
    expect(await page.evaluate(`document.getElementById('paint').disabled`), 'Paint is on');
    await setValue(page, '#settings-text', '');
    expect(!(await page.evaluate(`document.getElementById('paint').disabled`)), 'Paint stays off');
  });

  await check('the page raised no error', async () => {
    expect(page.errors.length === 0, JSON.stringify(page.errors));
  });
}

// ---- Figures: time and memory at 1 MP and 12 MP ----

// The memory of chromium's processes, all of them, now: the sum of their proportional set sizes
// (shared pages divided among those that share them), in MB.
function chromiumMemory(browser) {
  const parents = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      parents.set(Number(pid), Number(/PPid:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]));
    } catch {
      // a process that ended meanwhile
    }
  }
  const ours = (pid) => pid === browser.process.pid || (pid > 1 && parents.has(pid) && ours(parents.get(pid)));
  let total = 0;
  for (const pid of parents.keys()) {
    if (!ours(pid)) continue;
    try {
      total += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // as above
    }
  }
  return total / 1024;
}

// Paints each picture five times in the page and with morvalen-host in turn, with the tool
// window's defaults and seed 1: the page's time is the effect's call in the worker, the host's
// its module's share (--timings).
async function figures(url, folder) {
  for (const name of ['photo_1mp.png', 'photo_12mp.png']) {
    const path = resolve(folder, name);
    const browser = await Chromium.launch({executable: options.chromium});
    const page = await browser.open(url);
    await page.waitFor(`document.body.dataset.state === 'idle'`, {what: 'the page to load'});
    await setValue(page, '#seed', '1');
    const before = chromiumMemory(browser);
    await openPicture(page, path);
    const inPage = [], inHost = [];
    for (let run = 0; run < 5; ++run) {
      await paintAndWait(page);
      inPage.push(Number(await page.evaluate('document.body.dataset.paintMilliseconds')));
      const host = runHost(['--batch', path, '-o', join(scratch, name), '--seed', '1', '--timings'], scratch);
      inHost.push(Number(/module ([\d.]+) ms/.exec(host.output)?.[1]));
    }
    const memory = Number(await page.evaluate('document.body.dataset.memoryBytes')) / 2 ** 20;
    await page.send('HeapProfiler.collectGarbage');
    const sorted = (times) => [...times].sort((a, b) => a - b).map((t) => t.toFixed(0)).join(', ');
    console.log(`     ${name}: page ${sorted(inPage)} ms; morvalen-host's module ${sorted(inHost)} ms; ` +
      `the worker's memory ${memory.toFixed(0)} MB; chromium's processes ${before.toFixed(0)} MB before the picture, ` +
      `${chromiumMemory(browser).toFixed(0)} MB after its paintings`);
    await browser.close();
  }
}

// ---- Start ----

const server = await serve(resolve(options.site));
let browser = null;
try {
  const url = `http://127.0.0.1:${server.address().port}/`;
  if (options.figures) {
    await figures(url, options.figures);
  } else {
    browser = await Chromium.launch({executable: options.chromium});
    const page = await browser.open(url);
    await page.waitFor(`document.body.dataset.state === 'idle'`, {what: 'the page to load'});
    await checks(page, browser);
  }
} catch (error) {
  results.failed += 1;
  console.log(`FAIL the browser test could not go on: ${error.stack}`);
} finally {
  await browser?.close();
  server.close();
  rmSync(scratch, {recursive: true, force: true});
}
if (!options.figures || results.failed > 0) console.log(`${results.passed} passed, ${results.failed} failed`);
process.exit(results.failed === 0 ? 0 : 1);
