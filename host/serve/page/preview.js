// The preview page: shows the frame `ofxhost serve` renders, the plug-in's
// parameters as controls, its overlay and its messages, and sends edits, pen
// and key events back. Everything the page asks of the server goes through
// one serial queue (edits and interact events first, then the overlay, then
// the frame), so at most one frame request is in flight and the frame asked
// for after a burst of changes is always the latest state.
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
    controls: new Map(), // name -> {set(value), enable(bool), root}
    time: 0,
    playing: false,
    overlay: false,
    frameSize: [0, 0],
    pixels: null, // the shown frame's RGBA bytes
    holdAfterCrash: false,
  };

  // ------------------------------------------------------------------- queue

  // Pending work, done one request at a time. Edits to one parameter collapse
  // into the latest value; consecutive pen motions collapse into the last.
  const queue = { events: [], overlayDirty: false, frameDirty: false, running: false };

  function queueEdit(name, value) {
    const last = queue.events[queue.events.length - 1];
    if (last && last.kind === "param" && last.name === name) last.value = value;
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
  const overlayContext = overlayCanvas.getContext("2d");
  const waiters = []; // {serial, resolve}

  function setStatus(status) {
    $("status").dataset.status = status;
    $("status").textContent = status;
  }

  function showFrameError(text) {
    const box = $("frame-error");
    box.hidden = !text;
    box.textContent = text || "";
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

  const STIPPLES = [[], [2, 3], [8, 4], [8, 3, 2, 3], [1, 3, 6, 3]];

  function cssColour(rgba) {
    const c = Array.isArray(rgba) ? rgba : [1, 1, 1, 1];
    const byte = (v) => Math.round(Math.min(Math.max(Number(v) || 0, 0), 1) * 255);
    const alpha = c.length > 3 ? Math.min(Math.max(Number(c[3]) || 0, 0), 1) : 1;
    return `rgba(${byte(c[0])}, ${byte(c[1])}, ${byte(c[2])}, ${alpha})`;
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

  // The calls are in canonical coordinates, y up, origin at the image's
  // bottom-left (render scale 1).
  function drawOverlay() {
    const ctx = overlayContext;
    const height = overlayCanvas.height;
    const px = imagePixelsPerScreenPixel();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, overlayCanvas.width, height);
    ctx.setTransform(1, 0, 0, -1, 0, height);
    let dash = [];
    for (const call of overlayCalls) {
      const name = call.call;
      if (name === "setLineStipple") {
        dash = STIPPLES[call.pattern] || [];
      } else if (name === "draw") {
        drawPrimitive(ctx, call, px, dash);
      } else if (name === "drawText") {
        drawText(ctx, call, px, height);
      }
    }
  }

  function drawPrimitive(ctx, call, px, dash) {
    const pts = (Array.isArray(call.points) ? call.points : []).filter(
      (p) => Array.isArray(p) && Number.isFinite(p[0]) && Number.isFinite(p[1]));
    const colour = cssColour(call.rgba);
    ctx.strokeStyle = colour;
    ctx.fillStyle = colour;
    ctx.lineWidth = Math.max(Number(call.lineWidth) || 1, 0.5) * px;
    ctx.setLineDash(dash.map((d) => d * px));
    ctx.beginPath();
    switch (call.primitive) {
      case "lines":
        for (let i = 0; i + 1 < pts.length; i += 2) {
          ctx.moveTo(pts[i][0], pts[i][1]);
          ctx.lineTo(pts[i + 1][0], pts[i + 1][1]);
        }
        ctx.stroke();
        break;
      case "lineStrip":
      case "lineLoop":
        pts.forEach((p, i) => (i ? ctx.lineTo(p[0], p[1]) : ctx.moveTo(p[0], p[1])));
        if (call.primitive === "lineLoop") ctx.closePath();
        ctx.stroke();
        break;
      case "rectangle":
        if (pts.length >= 2) ctx.fillRect(pts[0][0], pts[0][1], pts[1][0] - pts[0][0], pts[1][1] - pts[0][1]);
        break;
      case "polygon":
        pts.forEach((p, i) => (i ? ctx.lineTo(p[0], p[1]) : ctx.moveTo(p[0], p[1])));
        ctx.closePath();
        ctx.fill();
        break;
      case "ellipse":
        if (pts.length >= 2) {
          const cx = (pts[0][0] + pts[1][0]) / 2, cy = (pts[0][1] + pts[1][1]) / 2;
          const rx = Math.abs(pts[1][0] - pts[0][0]) / 2, ry = Math.abs(pts[1][1] - pts[0][1]) / 2;
          ctx.ellipse(cx, cy, rx, ry, 0, 0, 2 * Math.PI);
          ctx.stroke();
        }
        break;
    }
  }

  // Alignment bits: left 1, right 2 (both: centred), top 4, bottom 8,
  // baseline 16 (top and baseline: centred).
  function drawText(ctx, call, px, height) {
    const pos = call.position;
    if (!Array.isArray(pos) || !Number.isFinite(pos[0]) || !Number.isFinite(pos[1])) return;
    const align = Number(call.alignment) || 0;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.font = `${Math.round(12 * px)}px system-ui, sans-serif`;
    ctx.fillStyle = cssColour(call.rgba);
    const h = align & 3;
    ctx.textAlign = h === 3 ? "center" : h === 2 ? "right" : "left";
    const v = align & 28;
    ctx.textBaseline = v === 20 ? "middle" : v & 4 ? "top" : v & 8 ? "bottom" : "alphabetic";
    ctx.fillText(String(call.text), pos[0], height - pos[1]);
    ctx.restore();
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

  // X11 keysyms (which the OpenFX key symbols are) for keys that are not
  // characters.
  const KEYSYMS = {
    Backspace: 0xff08, Tab: 0xff09, Enter: 0xff0d, Pause: 0xff13, Escape: 0xff1b, Delete: 0xffff,
    Home: 0xff50, ArrowLeft: 0xff51, ArrowUp: 0xff52, ArrowRight: 0xff53, ArrowDown: 0xff54,
    PageUp: 0xff55, PageDown: 0xff56, End: 0xff57, Insert: 0xff63,
    Shift: 0xffe1, Control: 0xffe3, Alt: 0xffe9, Meta: 0xffe7, CapsLock: 0xffe5,
  };

  function keysym(event) {
    if (KEYSYMS[event.key] !== undefined) {
      const right = event.location === 2 && ["Shift", "Control", "Alt", "Meta"].includes(event.key);
      return KEYSYMS[event.key] + (right ? 1 : 0);
    }
    const f = /^F([1-9]|1[0-2])$/.exec(event.key);
    if (f) return 0xffbe + Number(f[1]) - 1;
    if ([...event.key].length === 1) {
      const code = event.key.codePointAt(0);
      return code < 0x100 ? code : 0x1000000 + code;
    }
    return 0;
  }

  function sendKey(action, event) {
    if (!state.overlay) return;
    const key = keysym(event);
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

  const NUMERIC = {
    double: 1, double2d: 2, double3d: 3, integer: 1, integer2d: 2, integer3d: 3, rgb: 3, rgba: 4,
  };

  function asArray(v, n) {
    if (Array.isArray(v)) return v;
    return n === 1 && v !== undefined && v !== null ? [v] : [];
  }

  const finite = (v) => typeof v === "number" && Number.isFinite(v) && Math.abs(v) < 1e12;

  // The slider's range for dimension i: the display range, else the hard
  // range, else something around the value (spatial values span the frame).
  function sliderRange(record, i, value) {
    const pick = (a, b) => {
      const x = asArray(a, 1)[i], y = asArray(b, 1)[i];
      return finite(x) ? x : finite(y) ? y : undefined;
    };
    let lo = pick(record.displayMin, record.min);
    let hi = pick(record.displayMax, record.max);
    if (lo === undefined || hi === undefined || !(hi > lo)) {
      const kind = record.doubleType || "";
      const size = state.session ? state.session.size : [1, 1];
      const span = /^(X|Y)/.test(kind) ? (kind.startsWith("Y") || (kind.startsWith("XY") && i === 1) ? size[1] : size[0])
        : /^normalised/.test(kind) ? 1 : Math.max(1, Math.abs(value) * 2);
      if (lo === undefined) lo = Math.min(0, value);
      if (hi === undefined || !(hi > lo)) hi = Math.max(lo + span, value);
    }
    return [lo, hi];
  }

  function formatNumber(record, v) {
    if (!Number.isFinite(v)) return "";
    if (record.type.startsWith("integer")) return String(Math.round(v));
    const digits = Number.isInteger(record.digits) ? Math.min(Math.max(record.digits, 0), 8) : 3;
    return String(Number(v.toFixed(digits)));
  }

  function makeElement(tag, props) {
    const el = document.createElement(tag);
    Object.assign(el, props || {});
    return el;
  }

  // A numeric parameter: a slider and a number field per dimension (a
  // colour also gets a colour picker).
  function numericControl(record, container) {
    const n = NUMERIC[record.type];
    const integer = record.type.startsWith("integer");
    const colour = record.type === "rgb" || record.type === "rgba";
    let current = asArray(record.value, n).slice();
    const labels = asArray(record.dimensionLabels, 1);
    const defaultLabels = colour ? ["r", "g", "b", "a"] : ["x", "y", "z"];
    const rows = [];
    const inputs = [];
    let picker = null;

    const send = () => queueEdit(record.name, n === 1 ? current[0] : current.slice());

    if (colour) {
      picker = makeElement("input", { type: "color", title: "Colour (0 to 1 per channel, alpha apart)" });
      picker.addEventListener("input", () => {
        const hex = picker.value;
        for (let c = 0; c < 3; ++c) current[c] = parseInt(hex.substr(1 + 2 * c, 2), 16) / 255;
        refresh(-1);
        send();
      });
      container.appendChild(picker);
    }

    for (let i = 0; i < n; ++i) {
      const row = makeElement("div", { className: "dim-row" });
      if (n > 1) row.appendChild(makeElement("span", { className: "dim-label", textContent: labels[i] || defaultLabels[i] }));
      const [lo, hi] = colour ? [0, 1] : sliderRange(record, i, Number(current[i]) || 0);
      const increment = finite(record.increment) && record.increment > 0 ? record.increment : null;
      const slider = makeElement("input", {
        type: "range", min: String(lo), max: String(hi),
        step: integer ? "1" : String(increment || (hi - lo) / 1000),
      });
      const field = makeElement("input", { type: "number", step: integer ? "1" : "any" });
      const hardMin = asArray(record.min, 1)[i], hardMax = asArray(record.max, 1)[i];
      if (finite(hardMin)) field.min = String(hardMin);
      if (finite(hardMax)) field.max = String(hardMax);
      slider.addEventListener("input", () => {
        current[i] = integer ? Math.round(Number(slider.value)) : Number(slider.value);
        refresh(i, "slider");
        send();
      });
      field.addEventListener("change", () => {
        const v = Number(field.value);
        if (field.value === "" || !Number.isFinite(v)) return refresh(i);
        current[i] = integer ? Math.round(v) : v;
        refresh(i, "field");
        send();
      });
      row.append(slider, field);
      container.appendChild(row);
      rows.push(row);
      inputs.push({ slider, field });
    }

    // Shows current in every input but the one being edited.
    function refresh(only, skip) {
      inputs.forEach(({ slider, field }, i) => {
        if (only >= 0 && only !== i) return;
        const v = Number(current[i]);
        if (skip !== "slider") slider.value = String(v);
        if (skip !== "field") field.value = formatNumber(record, v);
      });
      if (picker) {
        const hex = (v) => Math.round(Math.min(Math.max(Number(v) || 0, 0), 1) * 255).toString(16).padStart(2, "0");
        picker.value = `#${hex(current[0])}${hex(current[1])}${hex(current[2])}`;
      }
    }
    refresh(-1);

    return {
      set(value) {
        current = asArray(value, n).slice();
        refresh(-1);
      },
      inputs: [picker, ...inputs.flatMap((x) => [x.slider, x.field])].filter(Boolean),
    };
  }

  function choiceControl(record, container) {
    const select = makeElement("select");
    (record.options || []).forEach((label, i) => select.appendChild(makeElement("option", { value: String(i), textContent: label })));
    select.addEventListener("change", () => queueEdit(record.name, Number(select.value)));
    container.appendChild(select);
    return { set: (v) => (select.value = String(v)), inputs: [select] };
  }

  function booleanControl(record, container) {
    const box = makeElement("input", { type: "checkbox" });
    box.addEventListener("change", () => queueEdit(record.name, box.checked));
    container.appendChild(box);
    return { set: (v) => (box.checked = !!v), inputs: [box] };
  }

  function stringControl(record, container) {
    const mode = record.stringMode || "singleLine";
    if (mode === "label") {
      const text = makeElement("span", { className: "readonly" });
      container.appendChild(text);
      return { set: (v) => (text.textContent = v == null ? "" : String(v)), inputs: [] };
    }
    const multi = mode === "multiLine" || mode === "richText";
    const input = multi ? makeElement("textarea", { rows: 3 }) : makeElement("input", { type: "text" });
    if (mode === "filePath") input.placeholder = "file path";
    if (mode === "directoryPath") input.placeholder = "folder path";
    input.spellcheck = false;
    // Sent when the edit is done (Enter or leaving the field), not per key.
    input.addEventListener("change", () => queueEdit(record.name, input.value));
    container.appendChild(input);
    return {
      set: (v) => {
        if (document.activeElement !== input) input.value = v == null ? "" : String(v);
      },
      inputs: [input],
    };
  }

  function buttonControl(record, row) {
    const button = makeElement("button", { type: "button", textContent: record.label || record.name });
    button.addEventListener("click", () => queueEdit(record.name, null));
    row.appendChild(button);
    return { set() {}, inputs: [button] };
  }

  function readOnlyControl(record, container) {
    const text = makeElement("span", { className: "readonly" });
    container.appendChild(text);
    const show = (v) => (text.textContent = record.type === "custom" && typeof v === "string" ? v : `(${record.type}, not editable here)`);
    return { set: show, inputs: [] };
  }

  function buildParam(record) {
    const row = makeElement("div", { className: "param" });
    row.dataset.param = record.name;
    row.dataset.type = record.type;
    if (record.hint) row.title = record.hint;
    const id = `param-${record.name}`;
    let control;
    if (record.type === "pushbutton") {
      control = buttonControl(record, row);
    } else {
      row.appendChild(makeElement("label", { htmlFor: id, textContent: record.label || record.name }));
      const container = makeElement("div", { className: "controls" });
      row.appendChild(container);
      if (NUMERIC[record.type]) control = numericControl(record, container);
      else if (record.type === "boolean") control = booleanControl(record, container);
      else if (record.type === "choice") control = choiceControl(record, container);
      else if (record.type === "string") control = stringControl(record, container);
      else control = readOnlyControl(record, container);
      if (control.inputs[0]) control.inputs[0].id = id;
    }
    control.row = row;
    control.set(record.value);
    state.controls.set(record.name, control);
    setEnabled(record.name, record.enabled !== false);
    return row;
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

  // Records the server sent back: new values and enabled states. Values
  // polled with the session leave alone the control the user is holding.
  function applyParams(list, polled) {
    if (!Array.isArray(list)) return;
    for (const record of list) {
      if (!record || typeof record.name !== "string") continue;
      const known = state.params.get(record.name);
      if (!known) continue;
      const control = state.controls.get(record.name);
      if (polled) {
        const same = JSON.stringify(known.value) === JSON.stringify(record.value) &&
          known.enabled === record.enabled && known.secret === record.secret;
        if (same || (control && control.inputs.includes(document.activeElement))) continue;
      }
      Object.assign(known, record);
      if (!hasPendingEdit(record.name) && "value" in record) setControl(record.name, record.value);
      if ("enabled" in record) setEnabled(record.name, record.enabled !== false);
      if (control && "secret" in record) control.row.hidden = !!record.secret;
    }
  }

  function buildGroup(record, children) {
    const group = makeElement("fieldset", { className: "group" });
    group.dataset.group = record.name;
    if (record.hint) group.title = record.hint;
    if (record.open === false) group.classList.add("closed");
    const legend = makeElement("legend", { textContent: record.label || record.name, title: "Show or hide the group" });
    legend.addEventListener("click", () => group.classList.toggle("closed"));
    group.appendChild(legend);
    for (const child of children) group.appendChild(child);
    return group;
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
        return buildGroup(record, children);
      }
      return buildParam(record);
    };

    const addPage = (name, label, children) => {
      const section = makeElement("section", { className: "page" });
      section.dataset.page = name;
      section.appendChild(makeElement("h2", { textContent: label || name }));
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

  let pollTimer = 0;

  function pollSoon() {
    clearTimeout(pollTimer);
    pollTimer = setTimeout(poll, 200);
  }

  function showWorker(worker) {
    const el = $("worker");
    const s = (worker && worker.state) || "running";
    el.dataset.state = s;
    el.textContent = s === "running" ? "plug-in running" : s === "restarting" ? "plug-in restarting…" : "plug-in failed";
    el.title = (worker && worker.error) || "The plug-in's process";
  }

  async function poll() {
    clearTimeout(pollTimer);
    const answer = await api("GET", "/api/session");
    if (answer.ok && answer.json && Array.isArray(answer.json.params)) {
      applySession(answer.json);
    } else if (!answer.ok) {
      showWorker({ state: "failed", error: answer.error });
    }
    pollTimer = setTimeout(poll, POLL_MS);
  }

  function applySession(session) {
    const previous = state.session;
    const oldParams = state.params;
    state.session = session;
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
    const plugin = session.plugin || {};
    $("plugin-label").textContent = plugin.label || plugin.id || "Plug-in";
    $("plugin-id").textContent = plugin.id ? `${plugin.id} ${plugin.version || ""}`.trim() : "";
    document.title = `${plugin.label || plugin.id || "Plug-in"} – ofxhost preview`;
    const frames = Array.isArray(session.frames) ? session.frames : [0, 0];
    timeSlider.min = String(frames[0]);
    timeSlider.max = String(frames[1]);
    if (!previous || state.time < frames[0] || state.time > frames[1]) setTime(frames[0]);
    else setTime(state.time);
    buildParams(session);
    if (previous) restoreValues(oldParams);
    queue.overlayDirty = state.overlay;
    if (state.holdAfterCrash) {
      state.holdAfterCrash = false;
      pump();
    } else {
      requestFrame();
    }
  }

  // After the plug-in was loaded again, the values the page had go back to
  // parameters of the same name and type that came back different.
  function restoreValues(oldParams) {
    for (const [name, old] of oldParams) {
      const now = state.params.get(name);
      if (!now || now.type !== old.type || now.type === "pushbutton" || now.type === "group" || now.type === "page") continue;
      if (JSON.stringify(now.value) !== JSON.stringify(old.value)) {
        setControl(name, old.value);
        queueEdit(name, old.value);
      }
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
