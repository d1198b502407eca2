// The preview page: shows the frame `ofxhost serve` renders, the plug-in's
// parameters as controls (controls.js), its overlay (overlay.js) and its
// messages, and sends edits, pen and key events back. Everything the page
// asks of the server goes through one serial queue (edits and interact
// events first, then the overlay, then the frame), so at most one frame
// request is in flight and the frame asked for after a burst of changes is
// always the latest state.
"use strict";

(function () {
  const token = document.documentElement.dataset.token || "";
  const $ = (id) => document.getElementById(id);

  const REQUEST_TIMEOUT_MS = 60000; // longer than the server's render timeout
  const POLL_MS = 1000;
  const MAX_MESSAGES = 100;

  // ---------------------------------------------------------------- requests

  // One API call. Never throws: the answer is {ok, status, json, buffer,
  // headers, error}, with error a one-line text when ok is false.
  async function api(method, path, body, binary) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
    const init = { method, headers: { "X-Preview-Token": token }, signal: controller.signal, cache: "no-store" };
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    try {
      const response = await fetch(path, init);
      const answer = { ok: response.ok, status: response.status, headers: response.headers };
      if (response.ok && binary) {
        answer.buffer = await response.arrayBuffer();
      } else {
        const text = await response.text();
        try {
          answer.json = text ? JSON.parse(text) : {};
        } catch (e) {
          answer.json = {};
          if (response.ok) return { ok: false, status: response.status, error: "The server's answer is not JSON." };
        }
        if (!response.ok) answer.error = answer.json.error || `${response.status} ${response.statusText}`.trim();
      }
      return answer;
    } catch (e) {
      const error = e.name === "AbortError" ? "The server did not answer in time." : "The server cannot be reached.";
      return { ok: false, status: 0, error };
    } finally {
      clearTimeout(timer);
    }
  }

  // ------------------------------------------------------------------- state

  const state = {
    session: null,
    generation: -1,
    params: new Map(), // name -> record from the server
    controls: new Map(), // name -> {set(value), inputs, row}
    time: 0,
    playing: false,
    overlay: false,
    frameSize: [0, 0],
    pixels: null, // the shown frame's RGBA bytes
    holdAfterCrash: false,
    messageSerial: undefined,
  };

  // ------------------------------------------------------------------- queue

  // Pending work, done one request at a time. Edits to one parameter collapse
  // into the latest value (each press of a push button counts); consecutive
  // pen motions collapse into the last.
  const queue = { events: [], overlayDirty: false, frameDirty: false, running: false };

  function queueEdit(name, value) {
    const last = queue.events[queue.events.length - 1];
    if (last && last.kind === "param" && last.name === name && value !== null && last.value !== null) last.value = value;
    else queue.events.push({ kind: "param", name, value });
    queue.frameDirty = true;
    queue.overlayDirty = state.overlay;
    pump();
  }

  function queueInteract(kind, body) {
    const last = queue.events[queue.events.length - 1];
    if (kind === "pen" && body.action === "move" && last && last.kind === "pen" && last.body.action === "move") {
      last.body = body;
    } else {
      queue.events.push({ kind, body });
    }
    pump();
  }

  function requestFrame() {
    queue.frameDirty = true;
    queue.overlayDirty = state.overlay;
    pump();
  }

  function hasPendingEdit(name) {
    return queue.events.some((e) => e.kind === "param" && e.name === name);
  }

  async function pump() {
    if (queue.running) return;
    queue.running = true;
    try {
      for (;;) {
        try {
          if (queue.events.length) {
            await sendEvent(queue.events.shift());
          } else if (queue.overlayDirty) {
            queue.overlayDirty = false;
            await fetchOverlay();
          } else if (queue.frameDirty) {
            queue.frameDirty = false;
            await fetchFrame();
          } else {
            break;
          }
        } catch (e) {
          // A fault of the page itself: shown, and the queue goes on.
          addMessages([{ kind: "error", text: `Preview page: ${e}` }]);
          setStatus("error");
        }
      }
    } finally {
      queue.running = false;
    }
  }

  async function sendEvent(event) {
    if (event.kind === "param") {
      const answer = await api("POST", "/api/param", { name: event.name, value: event.value });
      if (!answer.ok) {
        addMessages([{ kind: "error", text: `${labelOf(event.name)}: ${answer.error}` }]);
        // Show the value the plug-in still has.
        const record = state.params.get(event.name);
        if (record && !hasPendingEdit(event.name)) setControl(event.name, record.value);
        return;
      }
      const record = state.params.get(event.name);
      if (record && event.value !== null) record.value = event.value;
      applyParams(answer.json.params);
      return;
    }
    const answer = await api("POST", `/api/${event.kind}`, event.body);
    if (!answer.ok) {
      if (event.kind !== "focus") addMessages([{ kind: "error", text: `${event.kind} event: ${answer.error}` }]);
      return;
    }
    const changed = Array.isArray(answer.json.params) && answer.json.params.length > 0;
    applyParams(answer.json.params);
    if (answer.json.redraw || changed) queue.overlayDirty = state.overlay;
    if (changed) queue.frameDirty = true;
  }

  // ------------------------------------------------------------------- frame

  const frameCanvas = $("frame");
  const frameContext = frameCanvas.getContext("2d");
  const overlayCanvas = $("overlay");
  const waiters = []; // {serial, resolve}

  function setStatus(status) {
    $("status").dataset.status = status;
    $("status").textContent = status;
  }

  function showFrameError(text) {
    const box = $("frame-error");
    box.hidden = !text;
    box.textContent = text || "";
    $("stage").classList.toggle("failed", !!text); // the last good frame, dimmed
  }

  function resizeCanvases(width, height) {
    if (frameCanvas.width === width && frameCanvas.height === height) return;
    for (const canvas of [frameCanvas, overlayCanvas]) {
      canvas.width = width;
      canvas.height = height;
    }
    $("size").textContent = `${width} × ${height}`;
    queue.overlayDirty = state.overlay;
  }

  async function fetchFrame() {
    setStatus("rendering");
    const time = state.time;
    const answer = await api("GET", `/api/frame?time=${encodeURIComponent(time)}`, undefined, true);
    if (!answer.ok) {
      setStatus("error");
      showFrameError(answer.error);
      addMessages([{ kind: "error", text: answer.error }]);
      if (answer.json && Array.isArray(answer.json.messages)) addMessages(answer.json.messages);
      // The plug-in crashed or hung and is being restarted with the same
      // values: its next load is not rendered by itself (that would crash
      // it again and again); the next change renders.
      if (answer.status === 503) {
        state.holdAfterCrash = true;
        pollSoon();
      }
      stopPlaying();
      return;
    }
    const width = parseInt(answer.headers.get("X-Width"), 10);
    const height = parseInt(answer.headers.get("X-Height"), 10);
    const bytes = new Uint8ClampedArray(answer.buffer);
    if (!(width > 0 && height > 0) || bytes.length !== width * height * 4) {
      setStatus("error");
      showFrameError("The server sent a frame of the wrong size.");
      return;
    }
    resizeCanvases(width, height);
    frameContext.putImageData(new ImageData(bytes, width, height), 0, 0);
    state.pixels = bytes;
    state.frameSize = [width, height];
    // New messages, or a plug-in loaded again: the session says which.
    const generation = answer.headers.get("X-Generation");
    const messageSerial = answer.headers.get("X-Message-Serial");
    if ((generation !== null && Number(generation) !== state.generation) ||
        (messageSerial !== null && Number(messageSerial) !== state.messageSerial)) {
      pollSoon();
    }
    const renderMs = parseFloat(answer.headers.get("X-Render-Ms"));
    $("render-time").textContent = Number.isFinite(renderMs) ? `${renderMs.toFixed(1)} ms` : "–";
    showFrameError("");
    setStatus("ready");
    requestAnimationFrame(() => {
      preview.frameSerial += 1;
      const shown = { serial: preview.frameSerial, renderMs };
      for (let i = waiters.length - 1; i >= 0; --i) {
        if (preview.frameSerial > waiters[i].serial) waiters.splice(i, 1)[0].resolve(shown);
      }
      if (state.playing) scheduleNextPlayFrame();
    });
  }

  // ----------------------------------------------------------------- overlay

  let overlayCalls = [];

  async function fetchOverlay() {
    if (!state.overlay) {
      overlayCalls = [];
      drawOverlay();
      return;
    }
    const scale = pixelScale();
    const answer = await api("GET", `/api/overlay?time=${encodeURIComponent(state.time)}&pixelScale=${scale[0]},${scale[1]}`);
    overlayCalls = answer.ok && Array.isArray(answer.json.calls) ? answer.json.calls : [];
    drawOverlay();
  }

  // Image pixels per screen pixel, so that line widths and text keep their
  // screen size when the frame is shown smaller than 1:1.
  function imagePixelsPerScreenPixel() {
    const shown = overlayCanvas.getBoundingClientRect().width;
    return shown > 0 ? overlayCanvas.width / shown : 1;
  }

  // Canonical units per screen pixel, as a viewer hands it to the interact
  // (the frame is rendered at scale 1, and may be shown smaller).
  function pixelScale() {
    const s = Math.round(imagePixelsPerScreenPixel() * 10000) / 10000;
    return [s, s];
  }

  function drawOverlay() {
    ofxPreviewOverlay.draw(overlayCanvas, overlayCalls, imagePixelsPerScreenPixel());
  }

  // ------------------------------------------------------- pen and keyboard

  // The pointer's position in canonical coordinates (y up).
  function canonical(event) {
    const rect = overlayCanvas.getBoundingClientRect();
    const x = ((event.clientX - rect.left) * overlayCanvas.width) / rect.width;
    const yTop = ((event.clientY - rect.top) * overlayCanvas.height) / rect.height;
    return { x, y: overlayCanvas.height - yTop };
  }

  let penDown = false;

  function sendPen(action, event) {
    if (!state.overlay) return;
    const p = canonical(event);
    queueInteract("pen", {
      action, x: p.x, y: p.y, pressure: action === "up" ? 0 : penDown ? 1 : 0, time: state.time, pixelScale: pixelScale(),
    });
  }

  overlayCanvas.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    overlayCanvas.focus();
    overlayCanvas.setPointerCapture(event.pointerId);
    penDown = true;
    sendPen("down", event);
    event.preventDefault();
  });
  overlayCanvas.addEventListener("pointermove", (event) => sendPen("move", event));
  const penUp = (event) => {
    if (!penDown) return;
    penDown = false;
    sendPen("up", event);
  };
  overlayCanvas.addEventListener("pointerup", penUp);
  overlayCanvas.addEventListener("pointercancel", penUp);

  function sendKey(action, event) {
    if (!state.overlay) return;
    const key = ofxPreviewOverlay.keysym(event);
    if (!key) return;
    const text = [...event.key].length === 1 ? event.key : "";
    queueInteract("key", { action, key, text, time: state.time });
    event.preventDefault();
  }

  overlayCanvas.addEventListener("keydown", (event) => sendKey(event.repeat ? "repeat" : "down", event));
  overlayCanvas.addEventListener("keyup", (event) => sendKey("up", event));
  overlayCanvas.addEventListener("focus", () => state.overlay && queueInteract("focus", { gained: true }));
  overlayCanvas.addEventListener("blur", () => state.overlay && queueInteract("focus", { gained: false }));
  // A new display size changes the pixel scale: the overlay is drawn again.
  window.addEventListener("resize", () => {
    queue.overlayDirty = state.overlay;
    pump();
  });

  // -------------------------------------------------------------------- time

  const timeSlider = $("time");
  let playTimer = 0;
  let lastPlayStep = 0;

  function setTime(time) {
    state.time = time;
    timeSlider.value = String(time);
    const frames = state.session ? state.session.frames : [0, 0];
    $("frame-number").textContent = `${time} / ${frames[1]}`;
  }

  timeSlider.addEventListener("input", () => {
    setTime(Number(timeSlider.value));
    requestFrame();
  });

  function scheduleNextPlayFrame() {
    clearTimeout(playTimer);
    const rate = (state.session && state.session.frameRate) || 24;
    const wait = Math.max(0, lastPlayStep + 1000 / rate - performance.now());
    playTimer = setTimeout(() => {
      if (!state.playing) return;
      const [first, last] = state.session.frames;
      lastPlayStep = performance.now();
      setTime(state.time >= last ? first : state.time + 1);
      requestFrame();
    }, wait);
  }

  function stopPlaying() {
    state.playing = false;
    clearTimeout(playTimer);
    $("play").textContent = "Play";
  }

  $("play").addEventListener("click", () => {
    if (state.playing) return stopPlaying();
    if (!state.session) return;
    state.playing = true;
    $("play").textContent = "Pause";
    lastPlayStep = performance.now();
    scheduleNextPlayFrame();
  });

  // ---------------------------------------------------------------- messages

  function addMessages(list) {
    if (!Array.isArray(list)) return;
    const box = $("messages");
    for (const m of list) {
      if (!m || typeof m.text !== "string" || m.persistent) continue;
      const el = document.createElement("div");
      el.className = "message";
      el.dataset.kind = m.kind || "message";
      el.textContent = m.text;
      el.title = new Date().toLocaleTimeString();
      box.appendChild(el);
    }
    while (box.querySelectorAll(".message:not(.persistent)").length > MAX_MESSAGES) {
      box.querySelector(".message:not(.persistent)").remove();
    }
    box.scrollTop = box.scrollHeight;
  }

  // The persistent message the plug-in has set (or none), first in the list.
  function setPersistent(list) {
    const box = $("messages");
    const wanted = (Array.isArray(list) ? list : []).filter((m) => m && m.persistent && typeof m.text === "string");
    box.querySelectorAll(".message.persistent").forEach((el) => el.remove());
    for (const m of wanted.reverse()) {
      const el = document.createElement("div");
      el.className = "message persistent";
      el.dataset.kind = m.kind || "message";
      el.textContent = m.text;
      el.title = "Persistent message of the plug-in";
      box.prepend(el);
    }
  }

  $("clear-messages").addEventListener("click", () =>
    $("messages").querySelectorAll(".message:not(.persistent)").forEach((el) => el.remove()));

  // -------------------------------------------------------------- parameters

  function labelOf(name) {
    const record = state.params.get(name);
    return (record && record.label) || name;
  }

  function buildParam(record) {
    const control = ofxPreviewControls.build(record, (value) => queueEdit(record.name, value),
                                             state.session ? state.session.size : [1, 1]);
    state.controls.set(record.name, control);
    setEnabled(record.name, record.enabled !== false);
    return control.row;
  }

  function setControl(name, value) {
    const control = state.controls.get(name);
    if (control) control.set(value);
  }

  function setEnabled(name, enabled) {
    const control = state.controls.get(name);
    if (!control) return;
    control.row.classList.toggle("disabled", !enabled);
    control.inputs.forEach((input) => (input.disabled = !enabled));
  }

  // What a parameter's row is built from besides its value and state: when
  // the plug-in changes it (a label, a choice's options, a range), the row is
  // built again.
  const shapeOf = (r) => JSON.stringify({ ...r, value: null, default: null, enabled: null, secret: null });

  // Records the server sent back: new values, states and shapes. Records
  // polled with the session leave alone the control the user is holding.
  function applyParams(list, polled) {
    if (!Array.isArray(list)) return;
    for (const record of list) {
      if (!record || typeof record.name !== "string") continue;
      const known = state.params.get(record.name);
      if (!known) continue;
      let control = state.controls.get(record.name);
      const reshaped = shapeOf({ ...known, ...record }) !== shapeOf(known);
      if (polled) {
        const same = !reshaped && JSON.stringify(known.value) === JSON.stringify(record.value) &&
          known.enabled === record.enabled && known.secret === record.secret;
        if (same || (control && control.inputs.includes(document.activeElement))) continue;
      }
      Object.assign(known, record);
      if (control && reshaped) {
        const old = control.row;
        old.replaceWith(buildParam(known));
        control = state.controls.get(record.name);
      }
      if (!hasPendingEdit(record.name) && "value" in record) setControl(record.name, record.value);
      if ("enabled" in record) setEnabled(record.name, record.enabled !== false);
      if (control && "secret" in record) control.row.hidden = !!record.secret;
    }
  }

  // Pages hold parameters and groups by name; groups hold the parameters
  // whose parent they are. Parameters that no page shows go to a last page.
  function buildParams(session) {
    const panel = $("params");
    panel.textContent = "";
    state.controls.clear();
    state.params = new Map(session.params.map((p) => [p.name, p]));
    const placed = new Set();
    const childrenOf = new Map();
    for (const p of session.params) {
      if (!p.parent) continue;
      if (!childrenOf.has(p.parent)) childrenOf.set(p.parent, []);
      childrenOf.get(p.parent).push(p.name);
    }

    const build = (name, depth) => {
      const record = state.params.get(name);
      if (!record || placed.has(name) || depth > 16 || record.type === "page") return null;
      placed.add(name);
      if (record.secret) return null;
      if (record.type === "group") {
        const children = (childrenOf.get(name) || []).map((c) => build(c, depth + 1)).filter(Boolean);
        return ofxPreviewControls.group(record, children);
      }
      return buildParam(record);
    };

    const addPage = (name, label, children) => {
      const section = ofxPreviewControls.element("section", { className: "page" });
      section.dataset.page = name;
      section.appendChild(ofxPreviewControls.element("h2", { textContent: label || name }));
      children.forEach((c) => c && section.appendChild(c));
      if (section.childElementCount > 1) panel.appendChild(section);
    };

    for (const page of session.pages || []) {
      addPage(page.name, page.label, (page.children || []).map((c) => build(c, 0)));
    }
    const rest = session.params.filter((p) => !placed.has(p.name) && !p.parent && p.type !== "page");
    const pageless = rest.map((p) => build(p.name, 0));
    // Children of groups that were never placed (a parent that is missing).
    const orphans = session.params.filter((p) => !placed.has(p.name) && p.type !== "page").map((p) => build(p.name, 0));
    addPage("(other)", session.pages && session.pages.length ? "Other parameters" : "Parameters",
            [...pageless, ...orphans]);
  }

  // ----------------------------------------------------------------- session

  // One session request at a time: every POLL_MS, or sooner when a frame
  // says there is news (never later than already planned).
  const poller = { timer: 0, due: 0, busy: false, again: false };

  function schedulePoll(delay) {
    const due = performance.now() + delay;
    if (poller.timer && poller.due <= due) return;
    clearTimeout(poller.timer);
    poller.due = due;
    poller.timer = setTimeout(poll, delay);
  }

  function pollSoon() {
    if (poller.busy) poller.again = true;
    else schedulePoll(100);
  }

  function showWorker(worker) {
    const el = $("worker");
    const s = (worker && worker.state) || "running";
    el.dataset.state = s;
    el.textContent = s === "running" ? "plug-in running" : s === "restarting" ? "plug-in restarting…" : "plug-in failed";
    el.title = (worker && worker.error) || "The plug-in's process";
  }

  async function poll() {
    clearTimeout(poller.timer);
    poller.timer = 0;
    poller.busy = true;
    try {
      const answer = await api("GET", "/api/session");
      if (answer.ok && answer.json && Array.isArray(answer.json.params)) {
        applySession(answer.json);
      } else if (!answer.ok) {
        showWorker({ state: "failed", error: answer.error });
      }
    } catch (e) {
      addMessages([{ kind: "error", text: `Preview page: ${e}` }]);
    } finally {
      poller.busy = false;
      schedulePoll(poller.again ? 0 : POLL_MS);
      poller.again = false;
    }
  }

  function applySession(session) {
    const previous = state.session;
    state.session = session;
    state.messageSerial = session.messageSerial;
    showWorker(session.worker);
    addMessages(session.messages);
    setPersistent(session.messages);
    if (session.generation === state.generation) {
      if (!queue.events.length) applyParams(session.params, true);
      return;
    }

    state.generation = session.generation;
    preview.generation = session.generation;
    state.overlay = !!session.overlay;
    overlayCanvas.classList.toggle("interactive", state.overlay);
    const plugin = session.plugin || {};
    $("plugin-label").textContent = plugin.label || plugin.id || "Plug-in";
    $("plugin-id").textContent = plugin.id ? `${plugin.id} ${plugin.version || ""}`.trim() : "";
    document.title = `${plugin.label || plugin.id || "Plug-in"} – ofxhost preview`;
    const frames = Array.isArray(session.frames) ? session.frames : [0, 0];
    timeSlider.min = String(frames[0]);
    timeSlider.max = String(frames[1]);
    if (!previous || state.time < frames[0] || state.time > frames[1]) setTime(frames[0]);
    else setTime(state.time);
    // The server kept the values whose names still match.
    buildParams(session);
    queue.overlayDirty = state.overlay;
    if (state.holdAfterCrash) {
      state.holdAfterCrash = false;
      pump();
    } else {
      requestFrame();
    }
  }

  // ------------------------------------------------------------------ public

  // What tests and scripts use: the serial of the frame on screen, a promise
  // for the next one, and the shown frame's pixels.
  const preview = {
    frameSerial: 0,
    generation: -1,
    whenFrame(serial) {
      return new Promise((resolve) => {
        if (preview.frameSerial > serial) resolve({ serial: preview.frameSerial, renderMs: NaN });
        else waiters.push({ serial, resolve });
      });
    },
    probe(x, y) {
      const [w, h] = state.frameSize;
      if (!state.pixels || x < 0 || y < 0 || x >= w || y >= h) return null;
      const i = (Math.floor(y) * w + Math.floor(x)) * 4;
      return Array.from(state.pixels.subarray(i, i + 4));
    },
  };
  window.ofxPreview = preview;

  setStatus("rendering");
  poll();
})();
