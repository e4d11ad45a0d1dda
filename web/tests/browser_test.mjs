// Plays the browser build in headless Chromium, driven over the DevTools protocol:
//   1. level 1 played by a scenario to the win screen and on to level 2 (the profile kept);
//   2. the page reloaded: the profile is still there (a scenario checks it);
//   3. the game as a player sees it: a screenshot that is the game's (not blank, not one colour);
//   4. a finger on the pedal drives the car (the picture moves while it is held);
// and prints the figures for docs/performance.md (download size, first frame, frame time).
// Usage: node web/tests/browser_test.mjs   (after scripts/web build; scripts/web test does both)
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

async function main() {
  if (!fs.existsSync(path.join(webDir, "index.html"))) throw new Error("no build/web: run scripts/web build");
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
  const cleanup = async () => {
    const exited = new Promise((r) => browser.once("exit", r));
    browser.kill();
    server.kill();
    await Promise.race([exited, sleep(5000)]);
    fs.rmSync(profileDir, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    const [, wsUrl] = await waitForLine(browser.stderr, /DevTools listening on (ws:\/\/\S+)/, 90000);
    const targets = await (await fetch(wsUrl.replace("ws://", "http://").replace(/\/devtools\/browser\/.*/, "/json"))).json();
    const target = targets.find((t) => t.type === "page");
    const ws = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false });
    await new Promise((r, j) => (ws.once("open", r), ws.once("error", j)));
    const page = new Page(ws);
    await page.send("Runtime.enable");
    await page.send("Page.enable");
    await page.send("Emulation.setDeviceMetricsOverride", { width: 540, height: 960, deviceScaleFactor: 1, mobile: true });
    await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });

    const title = () => page.eval("document.title");
    const scenarioDone = 'document.title.startsWith("scenario ")';

    // 1. Level 1 to the win screen and on to level 2, keeping the profile.
    await page.open(base + "?scenario=outcome_win_next.json");
    await page.waitFor(scenarioDone, 240000, "the level 1 scenario");
    const won = await title();
    check(won === "scenario passed", "level 1 played to the win screen and level 2: " + won);

    // 2. The profile survives a reload.
    await page.send("Page.reload", { ignoreCache: true });
    await page.open(base + "?scenario=test-scenarios/profile_kept.json");
    await page.waitFor(scenarioDone, 120000, "the profile scenario");
    const kept = await title();
    check(kept === "scenario passed", "the profile survives a reload: " + kept);

    // 3. The game as a player sees it.
    const started = Date.now();
    await page.open(base + "?fresh=1");
    const firstFrame = await page.waitFor("carsmashPage.firstFrameMs", 60000, "the first game frame");
    console.log(`  first game frame ${Math.round(firstFrame)} ms after the page started loading (${Date.now() - started} ms here)`);
    // The splash and its loading bar come first; the game scene's start screen after them.
    await sleep(9000);
    const shot = await page.screenshot();
    fs.mkdirSync(path.join(root, "build", "web-test"), { recursive: true });
    fs.writeFileSync(path.join(root, "build", "web-test", "start.png"), shot);
    const still = await page.canvasPixels(54, 96);
    const colours = distinctColours(still);
    check(colours > 40, `the screenshot is the game's: ${colours} colours (build/web-test/start.png)`);

    // 4. A finger on the pedal drives the car: tap to start, then hold the pedal.
    const rect = await page.eval('(() => { const r = document.getElementById("canvas").getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
    const at = (fx, fy) => [rect[0] + rect[2] * fx, rect[1] + rect[3] * fy];
    const idleA = await page.canvasPixels(54, 96);
    await sleep(1500);
    const idleB = await page.canvasPixels(54, 96);
    const idle = meanDifference(idleA, idleB);
    const [px, py] = at(0.5, 0.82);  // the pedal, under "TAP TO START"
    await page.touch("touchStart", px, py);
    await sleep(2500);
    const driving = meanDifference(idleB, await page.canvasPixels(54, 96));
    await page.touch("touchEnd", px, py);
    fs.writeFileSync(path.join(root, "build", "web-test", "driving.png"), await page.screenshot());
    check(driving > Math.max(4, idle * 3), `a touch on the pedal drives the car (picture change ${driving.toFixed(1)} held, ${idle.toFixed(1)} idle)`);

    // Figures: the frame time over a few seconds of play, the download size.
    const frame = await page.eval(`new Promise((resolve) => {
      let n = 0; const t0 = performance.now();
      function f() { if (++n < 180) requestAnimationFrame(f); else resolve((performance.now() - t0) / n); }
      requestAnimationFrame(f);
    })`);
    let raw = 0, gz = 0;
    for (const f of ["index.html", "page.js", "page.css", "carsmash.js", "carsmash.worker.js", "carsmash.wasm", "carsmash.data"]) {
      const b = fs.readFileSync(path.join(webDir, f));
      raw += b.length;
      gz += zlib.gzipSync(b, { level: 9 }).length;
    }
    console.log(`  figures: download ${(raw / 1e6).toFixed(1)} MB, ${(gz / 1e6).toFixed(1)} MB gzip; first frame ${Math.round(firstFrame)} ms; animation frame ${frame.toFixed(1)} ms`);
    ws.close();
  } finally {
    await cleanup();
  }
  console.log(failures ? `browser tests: ${failures} failed` : "browser tests: all passed");
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error("browser tests: " + e.message);
  process.exit(1);
});
