// The page: a photo, a look, a seed and the main controls in; the painted photo, a PNG file and
// the morvalen-host command line that paints the same pixels out. The settings are checked here
// against the effect library (its own copy of the module, which holds no picture); decoding,
// painting and writing PNG files happen in a worker (worker.js), which Cancel ends.
/* global createMorvalen */
import {buildControlList, buildControls, fieldItem, fieldValue} from './controls.js';
import {Comparison} from './viewer.js';

const STAGES = ['Seeding', 'Infecting', 'Post processing'];
const LARGEST_SEED = 4294967295;

const $ = (id) => document.getElementById(id);
const ui = {
  file: $('file'), pictureInfo: $('picture-info'), look: $('look'), lookSummary: $('look-summary'),
  seed: $('seed'), newSeed: $('new-seed'), controls: $('controls'), text: $('settings-text'),
  controlList: $('control-list'), settingsError: $('settings-error'), paint: $('paint'), progress: $('progress'),
  progressBar: $('progress-bar'), progressText: $('progress-text'), cancel: $('cancel'), status: $('status'),
  viewer: $('viewer'), empty: $('empty'), download: $('download'), copy: $('copy-command'), command: $('command'),
  stale: $('stale'),
};

// ---- The settings ----

let M = null;         // the module, for the settings
let controls = [];    // the control table
let fields = [];      // the shown controls
let baseline = {};    // every control's value after the look alone
let current = null;   // the settings now: {look, items, itemList, readsContours, seed} or null when refused

function describe(look, items) {
  const texts = [look, items].map((text) => {
    const size = M.lengthBytesUTF8(text) + 1;
    const pointer = M._malloc(size);
    M.stringToUTF8(text, pointer, size);
    return pointer;
  });
  const answer = JSON.parse(M.UTF8ToString(M._mv_describe(...texts)));
  texts.forEach((pointer) => M._free(pointer));
  return answer;
}

// The --set items of the shown controls that differ from the look.
function fieldItems() {
  const items = [];
  for (const entry of fields) {
    const value = entry.field.get();
    if (value !== fieldValue(entry, baseline, controls)) items.push(fieldItem(entry, value));
  }
  return items;
}

function seedValue() {
  const text = ui.seed.value.trim();
  return /^\d+$/.test(text) && Number(text) <= LARGEST_SEED ? Number(text) : null;
}

// Reads the page into `current`, or says what is wrong.
function readSettings() {
  const look = ui.look.value;
  const items = [...fieldItems(), ui.text.value.trim()].filter((s) => s).join(' ');
  const answer = describe(look, items);
  const seed = seedValue();
  let problem = answer.ok ? '' : answer.error;
  if (!problem && seed === null) problem = `The seed is a whole number from 0 to ${LARGEST_SEED}.`;
  current = problem ? null
    : {look, items, itemList: answer.items, readsContours: answer.readsContours, seed};
  ui.settingsError.textContent = problem;
  ui.settingsError.hidden = !problem;
  // A shown control the settings text overrides says so.
  if (answer.ok) {
    for (const entry of fields) {
      const overridden = entry.field.get() !== fieldValue(entry, answer.values, controls);
      entry.field.node.classList.toggle('overridden', overridden);
      entry.field.node.title = overridden ? 'The settings text sets this control too, and wins.' : '';
    }
  }
  updateButtons();
}

function showLook() {
  baseline = describe(ui.look.value, '').values;
  for (const entry of fields) entry.field.set(fieldValue(entry, baseline, controls));
  const look = looks.find((l) => l.name === ui.look.value);
  ui.lookSummary.textContent = look ? look.summary : 'The tool window\'s own defaults.';
  readSettings();
}

let looks = [];

function newSeed() {
  ui.seed.value = String(crypto.getRandomValues(new Uint32Array(1))[0]);
  readSettings();
}

// ---- The worker ----

class Painter {
  constructor() {
    this.next = 1;
    this.waiting = new Map();
    this.start();
  }

  start() {
    this.worker = new Worker('worker.js');
    this.worker.onmessage = (event) => {
      const reply = event.data;
      const job = this.waiting.get(reply.id);
      if (!job) return;
      if (reply.kind === 'progress') {
        job.progress?.(reply);
        return;
      }
      this.waiting.delete(reply.id);
      if (reply.kind === 'failed') {
        if (reply.fatal) this.restart();
        job.reject(new Error(reply.message));
      } else {
        job.resolve(reply);
      }
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.failAll('the painting module could not start (is the page served over http?)');
    };
  }

  failAll(message) {
    for (const job of this.waiting.values()) job.reject(new Error(message));
    this.waiting.clear();
  }

  // Ends whatever the worker does, and starts a fresh one.
  restart() {
    this.worker.terminate();
    for (const job of this.waiting.values()) job.reject(Object.assign(new Error('cancelled'), {cancelled: true}));
    this.waiting.clear();
    this.start();
  }

  request(kind, payload, transfer = [], progress = null) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, {resolve, reject, progress});
      this.worker.postMessage({id, kind, ...payload}, transfer);
    });
  }
}

// ---- The picture and the result ----

let painter = null;
let comparison = null;
let picture = null;  // {name, width, height, rgba, alpha16, kept, decoder}
let result = null;   // {rgba, settings, itemList, readsContours, message, png}: what was painted, and how
let busy = '';       // 'decoding', 'painting', 'encoding' or ''
let latest = 0;      // the last job started: a job overtaken by a newer one leaves the page alone

function setState(state, message = '', error = false) {
  document.body.dataset.state = state;
  ui.status.textContent = message;
  ui.status.classList.toggle('error', error);
}

function updateButtons() {
  ui.paint.disabled = !picture || !current || busy === 'decoding';
  ui.download.disabled = !result || busy !== '';
  ui.copy.disabled = !result;
  const stale = result && current && JSON.stringify(snapshot()) !== JSON.stringify(result.settings);
  ui.stale.hidden = !stale;
}

function snapshot() {
  return {look: current.look, items: current.items, seed: current.seed, picture: picture?.name};
}

function imageData(rgba, width, height) {
  return new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.byteLength), width, height);
}

function megapixels(width, height) {
  return (width * height / 1e6).toFixed(width * height < 1e6 ? 2 : 1);
}

async function openFile(file) {
  if (busy === 'painting') painter.restart();
  const job = ++latest;
  busy = 'decoding';
  setState('decoding', `Reading ${file.name}…`);
  updateButtons();
  try {
    const bytes = await file.arrayBuffer();
    const decoded = await painter.request('decode', {bytes}, [bytes]);
    if (job !== latest) return;
    picture = {...decoded, name: file.name};
    result = null;
    comparison.showBefore(imageData(picture.rgba, picture.width, picture.height));
    ui.empty.hidden = true;
    ui.pictureInfo.textContent = `${file.name}: ${picture.width} × ${picture.height} pixels ` +
      `(${megapixels(picture.width, picture.height)} MP)` +
      (picture.decoder === 'browser' ? '. Decoded by the browser: only PNG files are read exactly as morvalen-host reads them.' : '');
    setState('ready', 'Ready to paint.');
    ui.command.textContent = '';
  } catch (error) {
    if (job === latest) setState('failed', `${file.name} cannot be painted: ${error.message}.`, true);
  } finally {
    if (job === latest) {
      busy = '';
      updateButtons();
    }
  }
}

async function paint() {
  if (!picture || !current || busy === 'decoding') return;
  if (busy) painter.restart();
  const job = ++latest;
  const settings = snapshot();
  const used = current;
  const run = {look: used.look, items: used.items, seed: used.seed};
  busy = 'painting';
  setState('painting', '');
  ui.progress.hidden = false;
  ui.progressBar.value = 0;
  ui.progressText.textContent = 'Starting…';
  updateButtons();
  const started = performance.now();
  const rgba = picture.rgba.slice();
  try {
    const painted = await painter.request('paint',
      {width: picture.width, height: picture.height, rgba, ...run}, [rgba.buffer], (progress) => {
        ui.progressBar.value = progress.fraction;
        const seconds = ((performance.now() - started) / 1000).toFixed(1);
        ui.progressText.textContent = `${STAGES[progress.stage]} ${Math.floor(progress.fraction * 100)} %, ${seconds} s`;
      });
    if (job !== latest) return;
    const message = `Painted in ${(painted.milliseconds / 1000).toFixed(2)} s with seed ${painted.seed}.`;
    result = {rgba: painted.rgba, settings, png: null, readsContours: used.readsContours, itemList: used.itemList,
      message};
    comparison.showAfter(imageData(painted.rgba, picture.width, picture.height));
    document.body.dataset.paintMilliseconds = painted.milliseconds.toFixed(0);
    document.body.dataset.memoryBytes = String(painted.memoryBytes);
    setState('painted', message);
    ui.command.textContent = commandLine();
  } catch (error) {
    if (job !== latest) return;
    if (error.cancelled) setState('cancelled', 'Cancelled: the picture is as it was.');
    else setState('failed', `Nothing painted: ${error.message}`, true);
  } finally {
    if (job === latest) {
      busy = '';
      ui.progress.hidden = true;
      updateButtons();
    }
  }
}

function cancel() {
  if (busy !== 'painting') return;
  painter.restart();
}

// ---- Download and the command line ----

function resultName() {
  const base = picture.name.replace(/\.[^.]*$/, '') || 'picture';
  return `${base}-morvalen.png`;
}

async function download() {
  const target = result;
  if (!target) return;
  if (!target.png) {
    if (busy) return;
    const job = ++latest;
    busy = 'encoding';
    setState('encoding', 'Writing the PNG file…');
    updateButtons();
    try {
      const rgba = target.rgba.slice();
      const alpha16 = picture.alpha16 ? picture.alpha16.slice() : null;
      const kept = picture.kept.slice();
      const transfer = [rgba.buffer, kept.buffer, ...(alpha16 ? [alpha16.buffer] : [])];
      const encoded = await painter.request('encode',
        {width: picture.width, height: picture.height, rgba, alpha16, kept}, transfer);
      target.png = new Blob([encoded.png], {type: 'image/png'});
      setState('painted', `${target.message} ${resultName()}: ${(target.png.size / 1e6).toFixed(2)} MB.`);
    } catch (error) {
      if (job === latest) setState('failed', `The PNG file could not be written: ${error.message}`, true);
    } finally {
      if (job === latest) {
        busy = '';
        updateButtons();
      }
    }
    if (job !== latest || !target.png) return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(target.png);
  link.download = resultName();
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// A word as a POSIX shell reads it back.
function shellWord(word) {
  if (/^[A-Za-z0-9_@%+=:,./-]+$/.test(word)) return word;
  return `'${word.replaceAll('\'', '\'\\\'\'')}'`;
}

// The morvalen-host line that paints the result's pixels from the same file.
function commandLine() {
  const s = result.settings;
  // A file name that starts like an option is given as a path.
  const path = (name) => (name.startsWith('-') ? `./${name}` : name);
  const words = ['morvalen-host', '--batch', path(picture.name), '-o', path(resultName())];
  if (s.look) words.push('--preset', s.look);
  for (const item of result.itemList) words.push('--set', item);
  words.push('--seed', String(s.seed));
  if (result.readsContours) words.push('--contours');
  return words.map(shellWord).join(' ');
}

async function copyCommand() {
  if (!result) return;
  const text = commandLine();
  try {
    await navigator.clipboard.writeText(text);
    setState(document.body.dataset.state, 'Command line copied.');
  } catch {
    const range = document.createRange();
    range.selectNodeContents(ui.command);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    setState(document.body.dataset.state, 'Selected: press Ctrl+C to copy.');
  }
}

// ---- Start ----

function wire() {
  ui.file.addEventListener('change', () => { if (ui.file.files[0]) openFile(ui.file.files[0]); ui.file.value = ''; });
  ui.look.addEventListener('change', showLook);
  ui.seed.addEventListener('input', readSettings);
  ui.newSeed.addEventListener('click', newSeed);
  ui.controls.addEventListener('input', readSettings);
  ui.controls.addEventListener('change', readSettings);
  ui.text.addEventListener('input', readSettings);
  ui.paint.addEventListener('click', paint);
  ui.cancel.addEventListener('click', cancel);
  ui.download.addEventListener('click', download);
  ui.copy.addEventListener('click', copyCommand);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      paint();
    } else if (event.key === 'Escape' && busy === 'painting') {
      cancel();
    }
  });
  // A photo dropped anywhere on the page.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    ui.viewer.classList.add('dropping');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) ui.viewer.classList.remove('dropping');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    ui.viewer.classList.remove('dropping');
    const file = event.dataTransfer?.files?.[0];
    if (file) openFile(file);
  });
}

async function start() {
  setState('loading', 'Loading the effect…');
  try {
    M = await createMorvalen();
  } catch (error) {
    setState('failed', `The effect could not be loaded: ${error}`, true);
    return;
  }
  controls = JSON.parse(M.UTF8ToString(M._mv_controls()));
  looks = JSON.parse(M.UTF8ToString(M._mv_looks()));
  ui.look.append(new Option('None: the tool window\'s defaults', ''));
  for (const look of looks) ui.look.append(new Option(look.name, look.name));
  fields = buildControls(controls, ui.controls);
  buildControlList(controls, ui.controlList);
  comparison = new Comparison($('stage'));
  painter = new Painter();
  wire();
  newSeed();
  showLook();
  setState('idle', 'Open or drop a photo to begin.');
}

start();
