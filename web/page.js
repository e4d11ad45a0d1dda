// The page around the game: the query parameters become the game's command line; the file
// package's download drives the loading bar; the profile lives in IndexedDB (loaded before the
// game starts, saved after each commit of the game's profile store); sound starts on the first
// touch; a hidden tab is the app in the background; failed requests and navigator.onLine are
// the route to the network; analytics lines go to the console and can be downloaded; a
// scenario's result goes to the console and the title.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const fresh = params.get("fresh") === "1";
  const headless = params.has("scenario") || params.get("headless") === "1";
  const persistDir = "/persist";
  // A fresh profile is a new folder in memory only; the kept one is the IndexedDB-backed folder.
  const dataDir = fresh ? "/tmp/fresh-" + Date.now().toString(36) : persistDir;
  const statusEl = document.getElementById("status");
  const progressEl = document.getElementById("progress");
  const loadingEl = document.getElementById("loading");
  const canvas = document.getElementById("canvas");

  const page = {
    loadStart: performance.now(),
    firstFrameMs: null,
    analytics: [],
    scenarioResult: null,
    done: false,
    commitsSeen: 0, // commits of the profile store so far
    commitsSaved: 0, // of those, how many IndexedDB holds
  };
  window.carsmashPage = page;

  // ---- the profile in IndexedDB -----------------------------------------------------------

  // The game's profile store and this page take turns with the profile's file (app/page_web.cpp):
  // a copy never lands in the middle of a transaction, and one the writer held up is made as
  // soon as it gives the file back.
  let syncing = false;
  let syncWanted = false;
  let putOff = false;
  let syncWaiters = [];

  function syncNow(done) {
    if (done) syncWaiters.push(done);
    if (fresh || !Module.FS) {
      syncWaiters.splice(0).forEach((f) => f());
      return;
    }
    if (syncing) {
      syncWanted = true;
      return;
    }
    if (!Module._carsmash_take_profile_for_copy()) {
      putOff = true;
      return;
    }
    putOff = false;
    syncing = true;
    const covering = page.commitsSeen;
    Module.FS.syncfs(false, (err) => {
      Module._carsmash_give_profile_back();
      syncing = false;
      if (!err) page.commitsSaved = Math.max(page.commitsSaved, covering);
      if (err) console.warn("profile: saving to IndexedDB failed", err);
      if (syncWanted) {
        syncWanted = false;
        syncNow();
        return;
      }
      syncWaiters.splice(0).forEach((f) => f());
    });
  }

  // The store's writer gave the file back, after a commit or a failed try. From the event loop
  // only: the page's thread may be running this while it waits for the writer (a game ending),
  // and a copy started then would hold the writer up for good.
  page.profileWritten = function (committed) {
    if (committed) page.commitsSeen++;
    setTimeout(() => {
      if (committed || putOff) syncNow();
    }, 0);
  };

  // ---- analytics ---------------------------------------------------------------------------

  let analyticsRead = 0;
  function readAnalytics() {
    let text;
    try {
      text = Module.FS.readFile(dataDir + "/analytics.jsonl", { encoding: "utf8" });
    } catch (e) {
      return;
    }
    if (text.length < analyticsRead) analyticsRead = 0;
    const added = text.slice(analyticsRead);
    const end = added.lastIndexOf("\n");
    if (end < 0) return;
    analyticsRead += end + 1;
    for (const line of added.slice(0, end).split("\n")) {
      if (!line) continue;
      page.analytics.push(line);
      console.info("analytics " + line);
    }
  }

  page.downloadAnalytics = function () {
    readAnalytics();
    const blob = new Blob([page.analytics.join("\n") + "\n"], { type: "application/x-ndjson" });
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = "analytics.jsonl";
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  };
  document.getElementById("analytics").addEventListener("click", page.downloadAnalytics);

  // ---- the device --------------------------------------------------------------------------

  // The route to the network: navigator.onLine, and what the last request found. A request that
  // got no answer at all (offline, refused, past its deadline) counts as no route until one is
  // answered; meanwhile the page asks its own server every few seconds, so the connectivity
  // guard's retry finds the network once it is back.
  let unanswered = false;
  let probing = null;
  const probeEveryMs = 3000;
  page.requestAnswered = function (answered) {
    unanswered = !answered;
    if (answered && probing) {
      clearInterval(probing);
      probing = null;
    } else if (!answered && !probing) {
      probing = setInterval(probe, probeEveryMs);
    }
  };
  function probe() {
    fetch("index.html", { method: "HEAD", cache: "no-store" }).then(
      () => page.requestAnswered(true),
      () => page.requestAnswered(false)
    );
  }
  window.addEventListener("online", () => unanswered && probe());
  page.online = () => navigator.onLine && !unanswered;

  let wakeLock = null;
  let keepAwake = false;
  page.keepAwake = function (on) {
    keepAwake = on;
    if (!on && wakeLock) {
      wakeLock.release().catch(() => {});
      wakeLock = null;
    }
    if (on && !wakeLock && navigator.wakeLock && document.visibilityState === "visible") {
      navigator.wakeLock.request("screen").then((l) => (wakeLock = l), () => {});
    }
  };

  function audioContext() {
    return Module.SDL2 && Module.SDL2.audioContext;
  }

  // SDL's audio asks for this helper, which newer toolchains provide: the sound context is
  // resumed by the first touch, click or key (unlockSound below does the same for later ones).
  window.autoResumeAudioContext = function () {};

  // Browsers start sound only from a touch, a click or a key.
  let soundUnlocked = false;
  function unlockSound() {
    const ctx = audioContext();
    if (!ctx) return;
    soundUnlocked = true;
    if (ctx.state === "suspended" && document.visibilityState === "visible") ctx.resume();
  }
  for (const type of ["touchstart", "touchend", "pointerdown", "keydown"]) {
    window.addEventListener(type, unlockSound, { capture: true, passive: true });
  }

  document.addEventListener("visibilitychange", () => {
    const ctx = audioContext();
    if (document.visibilityState === "hidden") {
      // The game loop stops with the animation frames; the sound must stop with it.
      if (ctx) ctx.suspend();
      syncNow();
    } else {
      if (ctx && soundUnlocked) ctx.resume();
      if (keepAwake) page.keepAwake(true);
    }
  });
  window.addEventListener("pagehide", () => syncNow());

  page.firstFrame = function () {
    if (page.firstFrameMs === null) {
      page.firstFrameMs = performance.now() - page.loadStart;
      console.log("page: first game frame " + Math.round(page.firstFrameMs) + " ms after the page started loading");
    }
  };

  page.gameOver = function () {
    syncNow(() => {
      page.done = true;
      console.log("page: the game ended");
    });
  };

  // ---- scenario results ---------------------------------------------------------------------

  function scanLine(text) {
    if (!params.has("scenario")) return;
    let m;
    if (/^scenario passed\b/.test(text)) {
      page.scenarioResult = page.scenarioResult || "scenario passed";
    } else if ((m = /^step (\d+) .*: FAILED: (.*)$/.exec(text))) {
      if (!page.scenarioResult) page.scenarioResult = "scenario failed: step " + m[1] + " " + m[2];
    } else if ((m = /^scenario .*: (cannot be read|not valid JSON)$/.exec(text)) || /^a scenario is /.test(text)) {
      if (!page.scenarioResult) page.scenarioResult = "scenario failed: " + text;
    }
  }

  // ---- start -------------------------------------------------------------------------------

  function setProgress(done, total) {
    progressEl.style.width = (total > 0 ? Math.min(100, (100 * done) / total) : 0).toFixed(1) + "%";
  }

  async function scenarioArgument(name) {
    if (!/[/:]/.test(name)) return "/scenarios/" + name;
    // A scenario given by address: fetched and handed to the game as a file.
    let response;
    try {
      response = await fetch(name, { cache: "no-store" });
    } catch (e) {
      page.requestAnswered(false);
      throw new Error("scenario " + name + ": no answer");
    }
    page.requestAnswered(true);
    if (!response.ok) throw new Error("scenario " + name + ": HTTP " + response.status);
    Module.FS.writeFile("/tmp/scenario.json", await response.text());
    return "/tmp/scenario.json";
  }

  async function commandLine() {
    const args = ["--data-dir", dataDir];
    // A scenario runs on the virtual clock, as on the desktop: repeatable, and as fast as it goes;
    // ?headless=1 runs the game so without a scenario (the bot, for frame figures).
    if (headless) args.push("--headless");
    if (params.has("scenario")) args.push("--scenario", await scenarioArgument(params.get("scenario")));
    if (params.has("autoplay")) {
      args.push("--autoplay");
      const n = parseInt(params.get("autoplay"), 10);
      if (n > 0) args.push("--levels", String(n));
    }
    if (params.has("careful")) args.push("--careful");
    if (params.has("remote")) args.push("--remote-config", params.get("remote"));
    if (params.has("seed")) args.push("--seed", params.get("seed"));
    if (params.get("offline") === "1") args.push("--offline");
    if (params.get("verbose") === "1") args.push("--verbose");
    return args;
  }

  function finishScenario() {
    const result = page.scenarioResult || "scenario failed: no result";
    syncNow(() => {
      console.log(result);
      document.title = result;
      page.done = true;
    });
  }

  async function start() {
    const FS = Module.FS;
    FS.mkdirTree(dataDir);
    if (!fresh) {
      FS.mount(FS.filesystems.IDBFS, {}, persistDir);
      await new Promise((resolve) =>
        FS.syncfs(true, (err) => {
          if (err) console.warn("profile: reading IndexedDB failed; starting from what is there", err);
          resolve();
        })
      );
    }
    let args;
    try {
      args = await commandLine();
    } catch (e) {
      console.log("scenario failed: " + e.message);
      document.title = "scenario failed: " + e.message;
      statusEl.textContent = e.message;
      return;
    }
    loadingEl.style.display = "none";
    canvas.focus();
    setInterval(readAnalytics, 250);
    console.log("page: carsmash " + args.join(" "));
    Module.callMain(args);
    // A headless run (a scenario) ends inside callMain; the windowed game goes on in animation
    // frames.
    if (params.has("scenario")) {
      readAnalytics();
      finishScenario();
    } else if (headless) {
      readAnalytics();
      page.gameOver();
    }
  }

  window.Module = {
    canvas: canvas,
    print(text) {
      console.log(text);
      scanLine(text);
    },
    printErr(text) {
      console.warn(text);
      scanLine(text);
    },
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
      if (m) {
        setProgress(Number(m[1]), Number(m[2]));
        statusEl.textContent = "Loading… " + Math.round((100 * Number(m[1])) / Number(m[2])) + "%";
      } else if (text) {
        statusEl.textContent = text.replace("...", "…");
      }
    },
    onRuntimeInitialized() {
      setProgress(1, 1);
      start();
    },
    onAbort(what) {
      statusEl.textContent = "The game stopped: " + what;
      loadingEl.style.display = "flex";
      if (params.has("scenario")) document.title = "scenario failed: the game stopped (" + what + ")";
    },
  };
})();
