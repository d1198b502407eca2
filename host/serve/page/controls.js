// The parameter controls of the preview page: one row per parameter, with
// the inputs its type asks for, and the fieldsets of groups.
"use strict";

const ofxPreviewControls = (function () {
  const NUMERIC = {
    double: 1, double2d: 2, double3d: 3, integer: 1, integer2d: 2, integer3d: 3, rgb: 3, rgba: 4,
  };

  function asArray(v, n) {
    if (Array.isArray(v)) return v;
    return n === 1 && v !== undefined && v !== null ? [v] : [];
  }

  const finite = (v) => typeof v === "number" && Number.isFinite(v) && Math.abs(v) < 1e12;

  // The slider's range for dimension i: the display range within the hard
  // range, else the hard range, else something around the value (spatial
  // values span the frame). Limits beyond 1e12 count as none.
  function sliderRange(record, i, value, frameSize) {
    const at = (v) => {
      const x = asArray(v, 1)[i];
      return finite(x) ? x : undefined;
    };
    const hardLo = at(record.min), hardHi = at(record.max);
    let lo = at(record.displayMin) ?? hardLo;
    let hi = at(record.displayMax) ?? hardHi;
    if (lo !== undefined && hardLo !== undefined) lo = Math.max(lo, hardLo);
    if (hi !== undefined && hardHi !== undefined) hi = Math.min(hi, hardHi);
    if (lo === undefined || hi === undefined || !(hi > lo)) {
      const kind = record.doubleType || "";
      const span = /^(X|Y)/.test(kind) ? (kind.startsWith("Y") || (kind.startsWith("XY") && i === 1) ? frameSize[1] : frameSize[0])
        : /^normalised/.test(kind) ? 1 : Math.max(1, Math.abs(value) * 2);
      if (lo === undefined) lo = Math.min(0, value);
      if (hi === undefined || !(hi > lo)) hi = Math.max(lo + span, value);
    }
    return [lo, hi];
  }

  // The slider's step: the increment, unless it is too coarse for the range
  // (hosts default it to 1 whatever the range, colours included).
  function sliderStep(record, lo, hi) {
    if (record.type.startsWith("integer")) return 1;
    const fine = (hi - lo) / 1000;
    const increment = finite(record.increment) && record.increment > 0 ? record.increment : fine;
    return increment <= (hi - lo) / 20 ? increment : fine;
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
  function numericControl(record, container, edit, frameSize) {
    const n = NUMERIC[record.type];
    const integer = record.type.startsWith("integer");
    const colour = record.type === "rgb" || record.type === "rgba";
    let current = asArray(record.value, n).slice();
    const labels = asArray(record.dimensionLabels, 1);
    const defaultLabels = colour ? ["r", "g", "b", "a"] : ["x", "y", "z"];
    const inputs = [];
    let picker = null;

    const send = () => edit(n === 1 ? current[0] : current.slice());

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
      const [lo, hi] = colour ? [0, 1] : sliderRange(record, i, Number(current[i]) || 0, frameSize);
      const slider = makeElement("input", {
        type: "range", min: String(lo), max: String(hi), step: String(sliderStep(record, lo, hi)),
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

  function choiceControl(record, container, edit) {
    const select = makeElement("select");
    (record.options || []).forEach((label, i) => select.appendChild(makeElement("option", { value: String(i), textContent: label })));
    select.addEventListener("change", () => edit(Number(select.value)));
    container.appendChild(select);
    return { set: (v) => (select.value = String(v)), inputs: [select] };
  }

  function booleanControl(record, container, edit) {
    const box = makeElement("input", { type: "checkbox" });
    box.addEventListener("change", () => edit(box.checked));
    container.appendChild(box);
    return { set: (v) => (box.checked = !!v), inputs: [box] };
  }

  function stringControl(record, container, edit) {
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
    input.addEventListener("change", () => edit(input.value));
    container.appendChild(input);
    return {
      set: (v) => {
        if (document.activeElement !== input) input.value = v == null ? "" : String(v);
      },
      inputs: [input],
    };
  }

  function buttonControl(record, row, edit) {
    const button = makeElement("button", { type: "button", textContent: record.label || record.name });
    button.addEventListener("click", () => edit(null));
    row.appendChild(button);
    return { set() {}, inputs: [button] };
  }

  function readOnlyControl(record, container) {
    const text = makeElement("span", { className: "readonly" });
    container.appendChild(text);
    const show = (v) => (text.textContent = record.type === "custom" && typeof v === "string" ? v : `(${record.type}, not editable here)`);
    return { set: show, inputs: [] };
  }

  // A parameter's row: its label and controls. edit(value) sends a new
  // value; set(value) shows one; inputs are what enabling switches.
  function build(record, edit, frameSize) {
    const row = makeElement("div", { className: "param" });
    row.dataset.param = record.name;
    row.dataset.type = record.type;
    // The tooltip: the hint, then the name scripts and --param use.
    row.title = record.hint ? `${record.hint}\n\n${record.name}` : record.name;
    row.classList.toggle("has-hint", !!record.hint);
    const id = `param-${record.name}`;
    let control;
    if (record.type === "pushbutton") {
      control = buttonControl(record, row, edit);
    } else {
      row.appendChild(makeElement("label", { htmlFor: id, textContent: record.label || record.name }));
      const container = makeElement("div", { className: "controls" });
      row.appendChild(container);
      if (NUMERIC[record.type]) control = numericControl(record, container, edit, frameSize);
      else if (record.type === "boolean") control = booleanControl(record, container, edit);
      else if (record.type === "choice") control = choiceControl(record, container, edit);
      else if (record.type === "string") control = stringControl(record, container, edit);
      else control = readOnlyControl(record, container);
      if (control.inputs[0]) control.inputs[0].id = id;
    }
    control.row = row;
    control.set(record.value);
    return control;
  }

  function group(record, children) {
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

  return { build, group, element: makeElement };
})();
