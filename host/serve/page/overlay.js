// The overlay of the preview page: draws an interact's draw-suite calls on
// a canvas, and turns keyboard events into the key symbols interacts get.
"use strict";

const ofxPreviewOverlay = (function () {
  const STIPPLES = [[], [2, 3], [8, 4], [8, 3, 2, 3], [1, 3, 6, 3]];

  function cssColour(rgba) {
    const c = Array.isArray(rgba) ? rgba : [1, 1, 1, 1];
    const byte = (v) => Math.round(Math.min(Math.max(Number(v) || 0, 0), 1) * 255);
    const alpha = c.length > 3 ? Math.min(Math.max(Number(c[3]) || 0, 0), 1) : 1;
    return `rgba(${byte(c[0])}, ${byte(c[1])}, ${byte(c[2])}, ${alpha})`;
  }

  // The calls are in canonical coordinates, y up, origin at the image's
  // bottom-left (render scale 1).
  // px: image pixels per screen pixel, so that line widths, dashes and text
  // keep their screen size when the frame is shown smaller than 1:1.
  function draw(canvas, calls, px) {
    const ctx = canvas.getContext("2d");
    const height = canvas.height;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, height);
    ctx.setTransform(1, 0, 0, -1, 0, height);
    let dash = [];
    for (const call of calls) {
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

  return { draw, keysym };
})();
