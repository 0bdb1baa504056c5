// Debian's chromium, headless, driven over the DevTools protocol through a pipe
// (--remote-debugging-pipe: messages are JSON texts ended by a zero byte, written to its fd 3 and
// read from its fd 4), so that no WebSocket library or npm package is needed.
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

// The flags this machine's closed network needs: no background connections, no first-run work.
const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--disable-default-apps',
  '--disable-extensions', '--mute-audio',
];

export class Chromium {
  // Starts chromium with a fresh profile; its pages are `width` x `height`.
  static async launch({executable = '/usr/bin/chromium', width = 1280, height = 800} = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'morvalen-chromium-'));
    const process = spawn(executable, [...FLAGS, `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
      '--remote-debugging-pipe', 'about:blank'], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const browser = new Chromium(process, profile);
    browser.width = width;
    browser.height = height;
    await browser.send('Browser.getVersion');
    return browser;
  }

  constructor(process, profile) {
    this.process = process;
    this.profile = profile;
    this.next = 1;
    this.waiting = new Map();
    this.listeners = new Set();
    this.stderr = '';
    this.exited = false;
    process.stderr.on('data', (data) => { this.stderr = (this.stderr + data).slice(-4000); });
    process.on('exit', () => {
      this.exited = true;
      for (const {reject} of this.waiting.values()) reject(new Error(`chromium exited:\n${this.stderr}`));
      this.waiting.clear();
    });
    let pending = Buffer.alloc(0);
    process.stdio[4].on('data', (data) => {
      pending = Buffer.concat([pending, data]);
      for (let end; (end = pending.indexOf(0)) >= 0;) {
        const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
        pending = pending.subarray(end + 1);
        this.receive(message);
      }
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const call = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (message.error) call?.reject(new Error(`${call.method}: ${message.error.message}`));
      else call?.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  // A command; in a page's session when `sessionId` is given.
  send(method, params = {}, sessionId = undefined) {
    if (this.exited) return Promise.reject(new Error(`chromium exited:\n${this.stderr}`));
    const id = this.next++;
    this.process.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, {resolve, reject, method}));
  }

  // The first event of `method` (in `sessionId`, when given) that `accept` takes.
  event(method, {sessionId, accept = () => true, timeoutMs = 30000} = {}) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners.delete(listener);
        reject(new Error(`no ${method} in ${timeoutMs} ms`));
      }, timeoutMs);
      const listener = (message) => {
        if (message.method !== method || (sessionId && message.sessionId !== sessionId) || !accept(message.params)) return;
        clearTimeout(timer);
        this.listeners.delete(listener);
        resolve(message.params);
      };
      this.listeners.add(listener);
    });
  }

  // Opens `url` in a new tab: its session.
  async open(url) {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId);
    await page.send('Emulation.setDeviceMetricsOverride', {width: this.width, height: this.height, deviceScaleFactor: 1, mobile: false});
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    const loaded = this.event('Page.loadEventFired', {sessionId});
    await page.send('Page.navigate', {url});
    await loaded;
    return page;
  }

  // Ends chromium, and removes its profile once it has gone.
  async close() {
    if (!this.exited) {
      const gone = new Promise((done) => this.process.once('exit', done));
      this.process.kill();
      await gone;
    }
    rmSync(this.profile, {recursive: true, force: true, maxRetries: 5});
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.errors = [];
    browser.listeners.add((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.exceptionThrown') this.errors.push(message.params.exceptionDetails);
      if (message.method === 'Runtime.consoleAPICalled' && message.params.type === 'error')
        this.errors.push(message.params.args.map((a) => a.value ?? a.description).join(' '));
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  // The value of an expression in the page (awaited when it is a promise).
  async evaluate(expression) {
    const {result, exceptionDetails} = await this.send('Runtime.evaluate',
      {expression, returnByValue: true, awaitPromise: true});
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Waits until `expression` is true in the page; its last value otherwise, in the error.
  async waitFor(expression, {timeoutMs = 30000, what = expression} = {}) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > end) throw new Error(`waited ${timeoutMs} ms for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  async click(selector) {
    await this.evaluate(`document.querySelector(${JSON.stringify(selector)}).click()`);
  }

  // A key pressed and let go, with modifiers (1 Alt, 2 Ctrl, 4 Meta, 8 Shift).
  async press(key, {code = key, keyCode = 0, modifiers = 0} = {}) {
    const common = {key, code, modifiers, windowsVirtualKeyCode: keyCode};
    await this.send('Input.dispatchKeyEvent', {type: 'keyDown', ...common});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', ...common});
  }

  // Hands files to a file input, as a person choosing them would.
  async chooseFiles(selector, files) {
    const {root} = await this.send('DOM.getDocument');
    const {nodeId} = await this.send('DOM.querySelector', {nodeId: root.nodeId, selector});
    await this.send('DOM.setFileInputFiles', {nodeId, files});
  }
}
