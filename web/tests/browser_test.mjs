// Plays the browser build in headless Chromium, driven over the DevTools protocol:
//   1. level 1 played by a scenario to the win screen and on to level 2 (the profile kept);
//   2. the page reloaded: the profile is still there (a scenario checks it);
//   3. the game as a player sees it on a phone (device pixel ratio 2): a screenshot that is the
//      game's (not blank, not one colour);
//   4. a tap on the start control, then a finger held on the throttle pedal drives the car (the
//      picture moves while it is held, more than while the car waits);
//   5. sound switched off in the settings and the tab killed (no unload, no hidden tab): the
//      next tab still has sound off, saved when the profile store committed it;
//   6. requests that get no answer (the remote configuration, the page's own server) bring up
//      the offline panel with navigator.onLine still true; RETRY, once they are answered again,
//      takes it away;
//   7. the bot plays level 1 headless (the virtual clock), for the game's own frame time;
// and prints the figures for docs/performance.md (download size, first frame, frame times).
// Usage: node web/tests/browser_test.mjs [--repeat N] [--only 1,2,...]   (after scripts/web
// build; scripts/web test does both; 2 needs 1). CARSMASH_WEB_VERBOSE=1 prints the page's console.
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const WebSocket = require("ws");
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const webDir = path.join(root, "build", "web");

let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures++;
}

function findChromium() {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch (e) {}
  }
  throw new Error("no chromium on PATH (scripts/install-deps --web installs it)");
}

function waitForLine(stream, re, ms) {
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("timed out waiting for " + re)), ms);
    stream.on("data", (d) => {
      text += d.toString();
      const m = re.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A DevTools connection to one page.
class Page {
  constructor(ws) {
    this.ws = ws;
    this.id = 0;
    this.pending = new Map();
    this.console = [];
    ws.on("message", (m) => {
      const msg = JSON.parse(m.toString());
      if (msg.id && this.pending.has(msg.id)) {
        const { resolve, reject } = this.pending.get(msg.id);
        this.pending.delete(msg.id);
        if (msg.error) reject(new Error(msg.error.message));
        else resolve(msg.result);
      } else if (msg.method === "Runtime.consoleAPICalled") {
        const text = msg.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || "")).join(" ");
        this.console.push(text);
        if (process.env.CARSMASH_WEB_VERBOSE) console.log("  console: " + text);
      } else if (msg.method === "Runtime.exceptionThrown") {
        const text = msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text;
        this.console.push("exception: " + text);
        console.log("  page exception: " + text);
      }
    });
  }
  send(method, params = {}) {
    const id = ++this.id;
    this.ws.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
  async eval(expression) {
    const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.text);
    return r.result.value;
  }
  async open(url) {
    this.console = [];
    await this.send("Page.navigate", { url });
  }
  close() {
    this.ws.close();
  }
  // A connection to a page target, or with `browser` to the browser itself.
  static async connect(wsUrl, browser = false) {
    const ws = new WebSocket(wsUrl, { perMessageDeflate: false });
    await new Promise((r, j) => (ws.once("open", r), ws.once("error", j)));
    const page = new Page(ws);
    if (!browser) {
      await page.send("Runtime.enable");
      await page.send("Page.enable");
    }
    return page;
  }
  async waitFor(expression, ms, what) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      try {
        const v = await this.eval(expression);
        if (v) return v;
      } catch (e) {}
      await sleep(200);
    }
    throw new Error("timed out: " + what);
  }
  async screenshot() {
    const r = await this.send("Page.captureScreenshot", { format: "png" });
    return Buffer.from(r.data, "base64");
  }
  // What the page shows, from a screenshot decoded in the page (a WebGL canvas cannot be read
  // back after its frame), as RGBA scaled to w x h.
  async canvasPixels(w, h) {
    const png = (await this.screenshot()).toString("base64");
    return this.eval(`(async () => {
      const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64,${png}")).blob());
      const o = new OffscreenCanvas(${w}, ${h});
      const g = o.getContext("2d");
      g.drawImage(bitmap, 0, 0, ${w}, ${h});
      return Array.from(g.getImageData(0, 0, ${w}, ${h}).data);
    })()`);
  }
  async touch(type, x, y) {
    const points = type === "touchEnd" ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
    await this.send("Input.dispatchTouchEvent", { type, touchPoints: points });
  }
  async tap(x, y) {
    await this.touch("touchStart", x, y);
    await sleep(120);
    await this.touch("touchEnd", x, y);
  }
  // Where a point given as fractions of the canvas is on the page.
  async canvasPoint(fx, fy) {
    const r = await this.eval('(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
    return [r[0] + r[2] * fx, r[1] + r[3] * fy];
  }
  async waitForConsole(re, ms, what) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      const line = this.console.find((l) => re.test(l));
      if (line) return line;
      await sleep(200);
    }
    throw new Error("timed out: " + what);
  }
}

function distinctColours(pixels) {
  const set = new Set();
  for (let i = 0; i < pixels.length; i += 4) set.add((pixels[i] >> 3) << 10 | (pixels[i + 1] >> 3) << 5 | (pixels[i + 2] >> 3));
  return set.size;
}

function meanDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i += 4) sum += Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
  return sum / (a.length / 4) / 3;
}

// The mean colour of the 3 x 3 pixels around a point given as fractions of a picture `w` wide.
function patchColour(pixels, w, fx, fy) {
  const h = pixels.length / 4 / w;
  const cx = Math.round(fx * (w - 1)), cy = Math.round(fy * (h - 1));
  const sum = [0, 0, 0];
  for (let y = cy - 1; y <= cy + 1; y++)
    for (let x = cx - 1; x <= cx + 1; x++)
      for (let c = 0; c < 3; c++) sum[c] += pixels[(y * w + x) * 4 + c];
  return sum.map((v) => v / 9);
}

// The browser and the server for one run of the tests.
async function startBrowser() {
  const server = spawn("python3", [path.join(root, "web", "serve.py"), "--port", "0", "--quiet", "--dir", webDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const [, base] = await waitForLine(server.stdout, /on (http:\/\/127\.0\.0\.1:\d+\/)/, 10000);
  const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), "carsmash-chromium-"));
  const flags = [
    "--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--enable-webgl",
    "--ignore-gpu-blocklist", "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--mute-audio",
    "--autoplay-policy=no-user-gesture-required", "--window-size=540,960",
    "--remote-debugging-port=0", `--user-data-dir=${profileDir}`, "about:blank",
  ];
  if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");
  const browser = spawn(findChromium(), flags, { stdio: ["ignore", "ignore", "pipe"] });
  const exited = new Promise((r) => browser.once("exit", r));
  let devtools = null;
  const stop = async () => {
    if (devtools) {
      try {
        const b = await Page.connect(devtools, true);
        b.send("Browser.close").catch(() => {});
        await Promise.race([exited, sleep(5000)]);
        b.close();
      } catch (e) {}
    }
    browser.kill();
    server.kill();
    await Promise.race([exited, sleep(5000)]);
    // Chromium's helpers may still be letting go of the folder: a leftover temporary folder is no
    // failure of the game.
    try {
      fs.rmSync(profileDir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (e) {
      console.log("  (left " + profileDir + ": " + e.message + ")");
    }
  };
  try {
    [, devtools] = await waitForLine(browser.stderr, /DevTools listening on (ws:\/\/\S+)/, 90000);
  } catch (e) {
    await stop();
    throw e;
  }
  const http = devtools.replace("ws://", "http://").replace(/\/devtools\/browser\/.*/, "");
  // A DevTools connection to a page of its own (the last one, when `fresh` is false).
  const newPage = async () => {
    const created = await (await fetch(http + "/json/new?about:blank", { method: "PUT" })).json();
    const page = await Page.connect(created.webSocketDebuggerUrl);
    page.targetId = created.id;
    await phone(page, 1);
    return page;
  };
  const closePage = (page) => fetch(http + "/json/close/" + page.targetId).catch(() => {});
  return { base, devtools, newPage, closePage, stop };
}

// A portrait phone screen of 540 x 960 CSS pixels at `ratio` device pixels each, with touch.
async function phone(page, ratio) {
  await page.send("Emulation.setDeviceMetricsOverride", { width: 540, height: 960, deviceScaleFactor: ratio, mobile: true });
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
}

const scenarioDone = 'document.title.startsWith("scenario ")';

async function runScenario(page, url, ms, what) {
  await page.open(url);
  await page.waitFor(scenarioDone, ms, what);
  return page.eval("document.title");
}

const onlyAt = process.argv.indexOf("--only");
const only = onlyAt > 0 ? new Set(process.argv[onlyAt + 1].split(",").map(Number)) : null;
const wanted = (n) => !only || only.has(n);

async function testsOnce(run, figures) {
  const { base } = run;
  let page = await run.newPage();

  // 1. Level 1 to the win screen and on to level 2, keeping the profile.
  if (wanted(1)) {
    const won = await runScenario(page, base + "?scenario=outcome_win_next.json", 240000, "the level 1 scenario");
    check(won === "scenario passed", "level 1 played to the win screen and level 2: " + won);
  }

  // 2. The profile survives a reload.
  if (wanted(2)) {
    await page.send("Page.reload", { ignoreCache: true });
    const kept = await runScenario(page, base + "?scenario=test-scenarios/profile_kept.json", 120000, "the profile scenario");
    check(kept === "scenario passed", "the profile survives a reload: " + kept);
  }

  // 3. The game as a player sees it on a phone.
  if (wanted(3) || wanted(4)) {
    await phone(page, 2);
    const started = Date.now();
    await page.open(base + "?fresh=1");
    const firstFrame = await page.waitFor("carsmashPage.firstFrameMs", 60000, "the first game frame");
    figures.firstFrame.push(firstFrame);
    console.log(`  first game frame ${Math.round(firstFrame)} ms after the page started loading (${Date.now() - started} ms here)`);
    // The splash and its loading bar come first; the game scene's start screen after them.
    await page.waitForConsole(/GD_LVL_Start_1\b/, 30000, "level 1 to start");
    await sleep(3000);
    const shot = await page.screenshot();
    fs.writeFileSync(path.join(root, "build", "web-test", "start.png"), shot);
    const still = await page.canvasPixels(54, 96);
    const colours = distinctColours(still);
    check(colours > 40, `the screenshot is the game's: ${colours} colours (build/web-test/start.png)`);

    // 4. Tap to start, then hold the throttle pedal (bottom right) with a finger.
    await page.tap(...(await page.canvasPoint(0.5, 0.6)));
    await sleep(1500);
    const idleA = await page.canvasPixels(54, 96);
    await sleep(1500);
    const idleB = await page.canvasPixels(54, 96);
    const idle = meanDifference(idleA, idleB);
    const pedal = await page.canvasPoint(0.815, 0.86);
    await page.touch("touchStart", ...pedal);
    await sleep(2500);
    const held = await page.canvasPixels(54, 96);
    const driving = meanDifference(idleB, held);
    fs.writeFileSync(path.join(root, "build", "web-test", "driving.png"), await page.screenshot());
    await page.touch("touchEnd", ...pedal);
    check(driving > Math.max(4, idle * 3), `a finger on the pedal drives the car (picture change ${driving.toFixed(1)} held, ${idle.toFixed(1)} waiting)`);
    // The frame time over a few seconds of play.
    figures.frame.push(await page.eval(`new Promise((resolve) => {
      let n = 0; const t0 = performance.now();
      function f() { if (++n < 120) requestAnimationFrame(f); else resolve((performance.now() - t0) / n); }
      requestAnimationFrame(f);
    })`));
  }

  // 5. Sound switched off in the settings, then the tab killed: the next tab has sound off.
  if (wanted(5)) {
    await phone(page, 1);
    await page.open("about:blank");
    await page.send("Storage.clearDataForOrigin", { origin: base.replace(/\/$/, ""), storageTypes: "indexeddb" });
    await page.open(base);
    await page.waitForConsole(/GD_LVL_Start_1\b/, 60000, "level 1 to start");
    await sleep(1000);
    await page.tap(...(await page.canvasPoint(0.083, 0.083)));  // the settings button, top left, before the start
    // The panel is up once its blue sound switch shows, right of its caption.
    let panel = false;
    for (let i = 0; i < 40 && !panel; i++) {
      await sleep(300);
      const [r, g, b] = patchColour(await page.canvasPixels(54, 96), 54, 0.62, 0.432);
      panel = b > r + 60 && b > g + 20;
    }
    const before = await page.eval("carsmashPage.commitsSeen");
    await page.tap(...(await page.canvasPoint(0.5, 0.432)));  // the sound switch
    // Killed once the switch's commit is in IndexedDB, however slow the machine is today.
    const committed = await page.waitFor(`carsmashPage.commitsSeen > ${before} && carsmashPage.commitsSeen`, 20000, "the sound switch's commit").catch(() => 0);
    if (committed) await page.waitFor(`carsmashPage.commitsSaved >= ${committed}`, 20000, "the commit saved to IndexedDB").catch(() => {});
    fs.writeFileSync(path.join(root, "build", "web-test", "settings.png"), await page.screenshot());
    // The crashed page never answers.
    await Promise.race([page.send("Page.crash").catch(() => {}), sleep(2000)]);
    page.close();
    await run.closePage(page);
    page = await run.newPage();
    const saved = await runScenario(page, base + "?scenario=test-scenarios/sound_off_kept.json", 120000, "the profile after a killed tab");
    check(saved === "scenario passed", "a killed tab keeps the sound switched off (build/web-test/settings.png): " + saved);
  }

  // 6. Unanswered requests are no route to the network; RETRY brings the game back once they are answered.
  if (wanted(6)) {
    await page.send("Fetch.enable", { patterns: [{ urlPattern: "*/index.html*" }] });
    let failing = true;
    const paused = (msg) => {
      if (msg.method !== "Fetch.requestPaused") return;
      const { requestId } = msg.params;
      if (failing) page.send("Fetch.failRequest", { requestId, errorReason: "InternetDisconnected" }).catch(() => {});
      else page.send("Fetch.continueRequest", { requestId }).catch(() => {});
    };
    page.ws.on("message", (m) => paused(JSON.parse(m.toString())));
    await page.open(base + "?fresh=1&remote=" + encodeURIComponent("http://127.0.0.1:9/config.json"));
    await page.waitFor("carsmashPage.firstFrameMs", 60000, "the first game frame");
    const online = await page.eval("navigator.onLine");
    // The guard looks 5 s after it starts; its panel's RETRY button is green, left of its caption.
    const retryShown = async () => {
      const [r, g, b] = patchColour(await page.canvasPixels(54, 96), 54, 0.3, 0.615);
      return g > r + 60 && g > b + 60;
    };
    let shown = false;
    for (let i = 0; i < 40 && !shown; i++) {
      await sleep(500);
      shown = await retryShown();
  }
  fs.writeFileSync(path.join(root, "build", "web-test", "offline.png"), await page.screenshot());
  check(online && shown, `unanswered requests bring up the offline panel with navigator.onLine ${online} (build/web-test/offline.png)`);
  failing = false;
  await page.waitFor("carsmashPage.online()", 15000, "the page to find its server again").catch(() => {});
  await page.tap(...(await page.canvasPoint(0.5, 0.615)));
  for (let i = 0; i < 20 && shown; i++) {
    await sleep(300);
    shown = await retryShown();
  }
  check(!shown, "RETRY with requests answered again takes the panel away");
  await page.send("Fetch.disable");
  }

  // 7. A figure, not a check: the bot plays level 1 on the virtual clock, and the game prints its
  // own frame time (as `carsmash --headless --autoplay --levels 1 --fresh` does on the desktop).
  if (wanted(7)) {
    await page.open(base + "?headless=1&autoplay=1&fresh=1");
    const line = await page.waitForConsole(/^frames: /, 180000, "the headless level 1");
    console.log("  headless level 1 in the browser: " + line);
  }
  page.close();
  await run.closePage(page);
}

async function main() {
  if (!fs.existsSync(path.join(webDir, "index.html"))) throw new Error("no build/web: run scripts/web build");
  const repeatAt = process.argv.indexOf("--repeat");
  const repeat = repeatAt > 0 ? Math.max(1, parseInt(process.argv[repeatAt + 1], 10) || 1) : 1;
  const figures = { firstFrame: [], frame: [] };
  fs.mkdirSync(path.join(root, "build", "web-test"), { recursive: true });
  let failedRuns = 0;
  for (let i = 1; i <= repeat; i++) {
    if (repeat > 1) console.log(`run ${i} of ${repeat}`);
    const before = failures;
    const run = await startBrowser();
    try {
      await testsOnce(run, figures);
    } catch (e) {
      check(false, e.message);
    } finally {
      await run.stop();
    }
    if (failures > before) failedRuns++;
  }
  let raw = 0, gz = 0;
  for (const f of ["index.html", "page.js", "page.css", "carsmash.js", "carsmash.worker.js", "carsmash.wasm", "carsmash.data"]) {
    const b = fs.readFileSync(path.join(webDir, f));
    raw += b.length;
    gz += zlib.gzipSync(b, { level: 9 }).length;
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const said = [`download ${(raw / 1e6).toFixed(1)} MB, ${(gz / 1e6).toFixed(1)} MB gzip`];
  if (figures.firstFrame.length) said.push(`first frame ${Math.round(median(figures.firstFrame))} ms`);
  if (figures.frame.length) said.push(`animation frame ${median(figures.frame).toFixed(1)} ms at ratio 2`);
  console.log("  figures: " + said.join("; "));
  if (repeat > 1) console.log(`browser tests: ${repeat - failedRuns} of ${repeat} runs passed`);
  console.log(failures ? `browser tests: ${failures} failed` : "browser tests: all passed");
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error("browser tests: " + e.message);
  process.exit(1);
});
