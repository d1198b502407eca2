"""The preview page of `ofxhost serve` in headless Chromium.

    preview_test.py CASE --ofxhost EXE --bundles DIR --out DIR [--crash-bundle B] [--zoo-bundle B]

CASE is one of: controls, latency, overlay, crash, token, types, presets.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import SET_AND_WAIT_JS, Browser, Server, check, fail, run  # noqa: E402

# The diagnostic effect's "Inject Constant" mode writes (inject_r, inject_g,
# inject_b, inject_a) as a premultiplied pixel; the page shows it over the
# checkerboard: channel + (1 - a) * grey, grey 0.4 in the top-left square
# (8 x 8 pixels) and 0.6 in the next one.
MODE_INJECT = 2
DARK, LIGHT = 0.4, 0.6


def over_checker(rgba, grey):
    a = min(max(rgba[3], 0.0), 1.0)
    return [int(min(max(c + (1 - a) * grey, 0.0), 1.0) * 255 + 0.5) for c in rgba[:3]] + [255]


def near(pixel, expected):
    """Within one step of 8 bits (float sums of the composite may round
    either way at a half)."""
    return pixel is not None and len(pixel) == 4 and all(abs(a - b) <= 1 for a, b in zip(pixel, expected))


def diagnostic_server(args, *extra, env=None):
    bundle = os.path.join(args.bundles, "alpha_diagnostic_v0_3.ofx.bundle")
    return Server(args.ofxhost, bundle, "--input", "Source=chart", "--size", "960x540", *extra, env=env)


def set_and_wait(browser, name, value, pixel, expected, timeout_ms=20000):
    result = browser.js_async(SET_AND_WAIT_JS, name, value, pixel[0], pixel[1], expected, timeout_ms)
    check(result["ms"] >= 0,
          f"after {name} = {value} the pixel {pixel} never became {expected}: shown {result.get('pixel')}, "
          f"status {result.get('status')!r}")
    return result


def case_controls(args):
    """The diagnostic effect's controls by page and group; "mode" and a
    slider re-render with the expected pixels; the screenshot."""
    with diagnostic_server(args) as server, Browser() as browser:
        browser.open(server)
        layout = browser.js("""
            const out = {};
            for (const page of document.querySelectorAll('#params section.page')) {
              out[page.dataset.page] = {};
              for (const group of page.querySelectorAll('fieldset.group')) {
                out[page.dataset.page][group.querySelector('legend').textContent] =
                  [...group.querySelectorAll('.param')].map((p) => p.dataset.param + ':' + p.dataset.type);
              }
            }
            return out;""")
        check(layout.get("Main", {}).get("Mode") == ["mode:choice"], f"page Main, group Mode: {layout}")
        check(layout["Main"].get("Inject Constants") ==
              [f"inject_{c}:double" for c in "rgba"], f"page Main, group Inject Constants: {layout}")

        mode = browser.js("""
            const s = document.querySelector('[data-param="mode"] select');
            return {options: [...s.options].map((o) => o.textContent), value: s.value,
                    title: s.closest('.param').title};""")
        check(mode["options"][:3] == ["Probe Input 1 RGB", "Probe Input 2 RGB", "Inject Constant"]
              and len(mode["options"]) == 7, f"mode's options: {mode['options']}")
        check(mode["value"] == "0" and mode["title"].startswith("Probe-in1/2 RGB"), f"mode's value and hint: {mode}")
        slider = browser.js("""
            const r = document.querySelector('[data-param="inject_r"] input[type=range]');
            const n = document.querySelector('[data-param="inject_r"] input[type=number]');
            return [r.min, r.max, r.step, r.value, n.value];""")
        check([float(v) for v in slider] == [0.0, 1.0, 0.001, 0.5, 0.5], f"inject_r's slider and field: {slider}")
        check(browser.text("status") == "ready", "status is not ready")
        check(browser.text("render-time").endswith(" ms"),
              "no render time shown")

        defaults = [0.5, 0.0, 0.0, 0.5]
        before = browser.js("return ofxPreview.probe(0, 0)")
        expected = over_checker(defaults, DARK)
        check(not near(before, expected), f"the chart's corner already looks like the injected constant: {before}")
        set_and_wait(browser, "mode", MODE_INJECT, (0, 0), expected)
        check(near(browser.js("return ofxPreview.probe(8, 0)"), over_checker(defaults, LIGHT)),
              f"the next checker square does not show the constant over the light grey: {browser.js('return ofxPreview.probe(8, 0)')}")

        # A slider edit, and the number field follows.
        set_and_wait(browser, "inject_g", 0.75, (0, 0), over_checker([0.5, 0.75, 0.0, 0.5], DARK))
        field = browser.js("return document.querySelector('[data-param=\"inject_g\"] input[type=number]').value")
        check(float(field) == 0.75, f"inject_g's number field shows {field}")
        status, session = server.request("/api/session")
        secret = [p["name"] for p in session["params"] if p["secret"]]
        check("factory_preset_list" in secret, f"the secret parameters: {secret}")
        shown = browser.js("return [...document.querySelectorAll('#params .param')].map((p) => p.dataset.param)")
        check(not set(secret) & set(shown), f"secret parameters are shown: {set(secret) & set(shown)}")
        values = {p["name"]: p["value"] for p in session["params"]}
        check(values["mode"] == MODE_INJECT and values["inject_g"] == 0.75, f"the server has {values}")

        # The timeline spans the default frame range; Play steps through it
        # and Pause stops it.
        timeline = browser.js("const t = document.getElementById('time'); return [t.min, t.max, t.value];")
        check(timeline == ["0", "99", "0"], f"the time slider: {timeline}")
        serial = browser.js("document.getElementById('play').click(); return ofxPreview.frameSerial")
        browser.wait(lambda d: d.execute_script("return Number(document.getElementById('time').value)") >= 3
                     and d.execute_script("return ofxPreview.frameSerial") >= serial + 3, "Play did not step the time")
        browser.js("document.getElementById('play').click()")
        stopped = browser.js("return document.getElementById('time').value")
        time.sleep(0.5)
        check(browser.js("return document.getElementById('time').value") == stopped, "Pause did not stop the time")
        check(browser.text("frame-number") == f"{stopped} / 99",
              "the frame number does not follow the time")
        browser.js("const t = document.getElementById('time'); t.value = '0'; t.dispatchEvent(new Event('input'));")

        # The picture for the docs: the chart through "Probe Input 1 RGB".
        set_and_wait(browser, "inject_g", 0.0, (0, 0), over_checker(defaults, DARK))
        browser.js("const s = document.querySelector('[data-param=\"mode\"] select');"
                   "s.value = '0'; s.dispatchEvent(new Event('change'));")
        browser.wait(lambda d: d.execute_script("return ofxPreview.probe(0, 0)") == before, "mode 0 never came back")
        os.makedirs(args.out, exist_ok=True)
        shot = os.path.join(args.out, "preview.png")
        browser.driver.save_screenshot(shot)
        print(f"screenshot: {shot}")


def case_latency(args):
    """From a parameter change to its frame on screen, at 960 x 540."""
    changes = 21
    with diagnostic_server(args, "--param", f"mode={MODE_INJECT}") as server, Browser() as browser:
        browser.open(server)
        times, renders = [], []
        for i in range(changes):
            r = 0.2 if i % 2 else 0.8
            result = set_and_wait(browser, "inject_r", r, (0, 0), over_checker([r, 0.0, 0.0, 0.5], DARK))
            times.append(result["ms"])
            renders.append(result["renderMs"])
            time.sleep(0.05)
        median = statistics.median(times)
        print(f"change to frame on screen, 960x540, median of {changes}: {median:.1f} ms "
              f"(min {min(times):.1f}, max {max(times):.1f}; render action median "
              f"{statistics.median(r for r in renders if r is not None):.1f} ms)")
        # The goal is 100 ms; the machine is shared, so only a figure far
        # beyond it fails.
        check(median < 1000, f"median {median:.1f} ms")


def case_overlay(args):
    """Dragging the point handle of a test effect with overlays moves its
    parameter by the pen's travel."""
    bundle = os.path.join(args.bundles, "overlay_types.ofx.bundle")
    width, height = 960, 540
    with Server(args.ofxhost, bundle, "--input", "Source=chart", "--size", f"{width}x{height}") as server, \
            Browser() as browser:
        from selenium.webdriver.common.action_chains import ActionChains

        browser.open(server)
        start = browser.js("return ofxPreview.generation >= 0 && "
                           "[...document.querySelectorAll('[data-param=\"pt\"] input[type=number]')]"
                           ".map((i) => Number(i.value))")
        check(start == [0.2, 0.8], f"pt starts at {start}")
        # The handle, in image pixels from the top-left.
        hx, hy = 0.2 * width, (1 - 0.8) * height
        browser.wait(lambda d: d.execute_script(
            "const c = document.getElementById('overlay').getContext('2d');"
            "const d = c.getImageData(arguments[0] - 12, arguments[1] - 12, 25, 25).data;"
            "for (let i = 3; i < d.length; i += 4) if (d[i]) return true; return false;", hx, hy),
            "nothing of the point's overlay is drawn at the point")

        canvas = browser.driver.find_element("id", "overlay")
        rect = browser.js("const r = arguments[0].getBoundingClientRect(); return [r.width, r.height];", canvas)
        scale = rect[0] / width  # screen pixels per image pixel

        def offset(x, y):  # image pixel -> offset from the element's centre, whole screen pixels
            return round(x * scale - rect[0] / 2), round(y * scale - rect[1] / 2)

        grab = offset(hx, hy)
        steps = [(grab[0] + 10 * k, grab[1] + 6 * k) for k in range(1, 11)]
        chain = ActionChains(browser.driver, duration=20).move_to_element_with_offset(canvas, *grab).click_and_hold()
        for step in steps:
            chain.move_to_element_with_offset(canvas, *step)
        chain.release().perform()

        # The point follows the pen: 100 screen pixels right and 60 down.
        def pen_uv(off):
            x = (off[0] + rect[0] / 2) / scale
            y = (off[1] + rect[1] / 2) / scale
            return [x / width, 1 - y / height]

        expected = pen_uv(steps[-1])
        moved = [expected[0] - 0.2, expected[1] - 0.8]
        check(abs(moved[0] - 100 / scale / width) < 0.01 and abs(moved[1] + 60 / scale / height) < 0.01,
              f"the pen's travel in uv is {moved}")

        def close(value):
            return value is not None and all(abs(a - b) < 2.0 / width for a, b in zip(value, expected))

        def server_pt():
            status, session = server.request("/api/session")
            return next(p for p in session["params"] if p["name"] == "pt")

        browser.wait(lambda d: close(server_pt()["value"]), f"pt never reached {expected} (it is {server_pt()})")
        # The fields show the value to the parameter's digits.
        record = server_pt()
        step = 0.5 * 10 ** -record["digits"] + 1e-9
        browser.wait(lambda d: all(abs(a - b) <= step for a, b in zip(d.execute_script(
            "return [...document.querySelectorAll('[data-param=\"pt\"] input[type=number]')]"
            ".map((i) => Number(i.value))"), record["value"])), "the page's pt fields did not follow the drag")
        print(f"pt dragged from (0.2, 0.8) to {record['value']} (pen at {expected})")


def case_crash(args):
    """A plug-in that crashes on render: the page shows the error, the
    plug-in is restarted (once: the page does not render the same crash
    again by itself), and the next change renders again."""
    if not args.crash_bundle:
        fail("no --crash-bundle")
    with Server(args.ofxhost, args.crash_bundle, "--size", "64x64") as server, Browser() as browser:
        browser.open(server)
        generation = browser.js("return ofxPreview.generation")
        options = browser.js("return [...document.querySelectorAll('[data-param=\"fault\"] option')]"
                             ".map((o) => o.textContent)")
        check(options[:2] == ["None", "Crash"], f"the crashing plug-in's fault options: {options}")

        def choose(value):
            browser.js("const s = document.querySelector('[data-param=\"fault\"] select');"
                       "s.value = arguments[0]; s.dispatchEvent(new Event('change'));", str(value))

        # The raw plug-in fills its output with "level", opaque.
        set_and_wait(browser, "level", 0.25, (10, 10), [64, 64, 64, 255])
        choose(1)
        browser.wait(lambda d: browser.text("status") == "error",
                     "the status never showed the error")
        shown = browser.text("frame-error")
        error = browser.js("return [...document.querySelectorAll('#messages .message[data-kind=\"error\"]')]"
                           ".map((m) => m.textContent).join('\\n')")
        check("crashed" in shown and "crashed" in error, f"the page does not say the plug-in crashed: {shown!r} {error!r}")
        browser.wait(lambda d: d.execute_script("return ofxPreview.generation") > generation,
                     "the page never saw the restarted plug-in")
        time.sleep(1.5)  # a poll or two: the restarted plug-in must not be rendered into the same crash
        status, session = server.request("/api/session")
        check(session["generation"] == generation + 1, f"the plug-in was restarted {session['generation'] - generation} times")

        serial = browser.js("return ofxPreview.frameSerial")
        choose(0)
        browser.wait(lambda d: d.execute_script("return ofxPreview.frameSerial") > serial
                     and browser.text("status") == "ready",
                     "the next change did not render again")
        check(browser.js("return document.getElementById('frame-error').hidden"), "the frame error is still shown")
        # The restarted plug-in kept "level", and the rebuilt controls show it.
        check(browser.js("return ofxPreview.probe(10, 10)") == [64, 64, 64, 255],
              f"the frame after the restart: {browser.js('return ofxPreview.probe(10, 10)')}")
        level = browser.js("return document.querySelector('[data-param=\"level\"] input[type=number]').value")
        check(float(level) == 0.25, f"level after the restart shows {level}")

        # A render that fails (without crashing): the error and the plug-in's
        # message are shown, and the page goes on.
        choose(3)
        browser.wait(lambda d: browser.text("status") == "error",
                     "the failed render was not shown as an error")
        browser.wait(lambda d: "asked to fail" in browser.text("messages"),
                     "the plug-in's message about the failure is not shown")
        serial = browser.js("return ofxPreview.frameSerial")
        choose(0)
        browser.wait(lambda d: d.execute_script("return ofxPreview.frameSerial") > serial, "no frame after the failure")
        check(browser.js("return ofxPreview.generation") == generation + 1, "a failed render restarted the plug-in")

        # The server gone: the page says so and an edit fails without hanging.
        server.stop()
        browser.wait(lambda d: browser.text("worker") == "plug-in failed", "the page did not notice the server is gone")
        choose(0)
        browser.wait(lambda d: "cannot be reached" in browser.text("messages"), "the failed edit is not shown")


def case_types(args):
    """A control for every parameter type (the support layer's zoo plug-in),
    edits through each reaching the plug-in, and the values the plug-in sets
    in answer shown."""
    if not args.zoo_bundle:
        fail("no --zoo-bundle")
    with Server(args.ofxhost, args.zoo_bundle) as server, Browser() as browser:
        browser.open(server)
        controls = browser.js("""
            const out = {};
            for (const p of document.querySelectorAll('#params .param')) {
              const q = (sel) => [...p.querySelectorAll(sel)];
              out[p.dataset.param] = {
                type: p.dataset.type,
                range: q('input[type=range]').map((r) => [Number(r.min), Number(r.max), Number(r.step)]),
                number: q('input[type=number]').map((n) => Number(n.value)),
                checkbox: q('input[type=checkbox]').map((c) => c.checked),
                select: q('select').map((s) => [s.value, ...[...s.options].map((o) => o.textContent)]),
                text: q('input[type=text], textarea').map((t) => t.value),
                color: q('input[type=color]').map((c) => c.value),
                button: q('button').map((b) => b.textContent),
              };
            }
            return out;""")
        expected = {
            "d": ("double", {"range": [[0, 5, 0.1]], "number": [1.5]}),
            "i": ("integer", {"range": [[0, 100, 1]], "number": [7]}),
            "b": ("boolean", {"checkbox": [True]}),
            "c": ("choice", {"select": [["2", "alpha", "beta", "gamma"]]}),
            "s": ("string", {"text": ["hello"]}),
            "report": ("string", {}),
            "rgb": ("rgb", {"number": [0.1, 0.2, 0.3], "color": ["#1a334d"]}),
            "rgba": ("rgba", {"number": [0.4, 0.5, 0.6, 0.7], "color": ["#668099"]}),
            "d3": ("double3d", {"number": [1, 2, 3]}),
            "check": ("pushbutton", {"button": ["Check"]}),
            "curve": ("parametric", {}),
        }
        empty = {"range": [], "number": [], "checkbox": [], "select": [], "text": [], "color": [], "button": []}
        for name, (kind, want) in expected.items():
            got = controls.get(name)
            check(got is not None and got["type"] == kind, f"{name}: {got}")
            for field, value in {**empty, **want}.items():
                if field == "range" and "range" not in want and kind in ("rgb", "rgba", "double3d"):
                    check(len(got["range"]) == len(want["number"]), f"{name}: one slider per dimension: {got}")
                    continue
                check(got[field] == value, f"{name}.{field}: {got[field]}, expected {value}")
        check(browser.js("const g = document.querySelector('fieldset.group[data-group=\"grp\"]');"
                         "return g && g.classList.contains('closed') && g.querySelector('legend').textContent")
              == "Group", "the closed group 'Group' is not shown folded")

        # Edits through the controls, then the plug-in's report of what it
        # reads (and its own edit of "i") comes back into the page.
        browser.js("""
            const fire = (el, kind, set) => { set(el); el.dispatchEvent(new Event(kind, {bubbles: true})); };
            const q = (name, sel) => document.querySelector(`[data-param="${name}"] ${sel}`);
            fire(q('b', 'input'), 'change', (e) => (e.checked = false));
            fire(q('c', 'select'), 'change', (e) => (e.value = '1'));
            fire(q('s', 'input'), 'change', (e) => (e.value = 'world'));
            fire(q('d3', '.dim-row:nth-of-type(3) input[type=number]'), 'change', (e) => (e.value = '4.5'));
            fire(q('rgb', 'input[type=color]'), 'input', (e) => (e.value = '#ff0000'));
            q('check', 'button').click();""")
        browser.wait(lambda d: "s=world" in browser.text("params"), "the plug-in's report never reached the page")
        report = browser.js("return document.querySelector('[data-param=\"report\"] .readonly').textContent")
        for part in ("b=0", "c=1/3/beta", "s=world", "rgb=1,0,0", "d3=1,2,4.5"):
            check(part in report, f"the plug-in did not read {part}: {report}")
        browser.wait(lambda d: d.execute_script(
            "return document.querySelector('[data-param=\"i\"] input[type=number]').value") == "8",
            "the plug-in's own edit of i (7 + 1) is not shown")

        # Keys on the focused frame reach the interact: F1 is its report's.
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys

        ActionChains(browser.driver).click(browser.driver.find_element("id", "overlay")).send_keys(Keys.F1).perform()
        browser.wait(lambda d: d.execute_script(
            "return document.querySelector('[data-param=\"report\"] .readonly').textContent") == "key F1",
            "F1 on the frame did not reach the interact")


def case_presets(args):
    """The framework's preset controls, being parameters, work from the page:
    a preset saved under a name turns up in the list (the plug-in changes the
    choice's options in answer), and choosing it brings its values back."""
    with tempfile.TemporaryDirectory() as home, \
            diagnostic_server(args, env={"HOME": home}) as server, Browser() as browser:
        browser.open(server)

        def options():
            return browser.js("return [...document.querySelectorAll('[data-param=\"preset_list\"] option')]"
                              ".map((o) => o.textContent)")

        check("Mine" not in options(), f"a preset before any was saved: {options()}")
        browser.js("""
            const q = (name, sel) => document.querySelector(`[data-param="${name}"] ${sel}`);
            const name = q('preset_name', 'input');
            name.value = 'Mine';
            name.dispatchEvent(new Event('change'));
            q('save_preset', 'button').click();""")
        browser.wait(lambda d: "Mine" in options(), "the saved preset is not in the list")
        # Saved with "Probe Input 1 RGB": the chart's black corner comes back.
        set_and_wait(browser, "mode", MODE_INJECT, (0, 0), over_checker([0.5, 0.0, 0.0, 0.5], DARK))
        set_and_wait(browser, "preset_list", options().index("Mine"), (0, 0), [0, 0, 0, 255])
        check(browser.js("return document.querySelector('[data-param=\"mode\"] select').value") == "0",
              "the preset's mode is not shown")


def case_token(args):
    """Requests without the token, with a wrong one, or from another origin
    or host are refused; the page itself has the token."""
    with diagnostic_server(args) as server:
        port = server.base.rsplit(":", 1)[1]
        cases = [
            ("/api/session", {}, False, 403),
            ("/api/session", {"X-Preview-Token": "0" * 32}, False, 403),
            ("/?token=" + "f" * 32, {}, False, 403),
            ("/preview.js", {}, False, 403),
            ("/api/session", {"Origin": "http://evil.example"}, True, 403),
            ("/api/session", {"Host": "evil.example:" + port}, True, 403),
            ("/api/session", {"Origin": server.base}, True, 200),
            ("/api/frame?time=0", {}, True, 200),
        ]
        for path, headers, token, want in cases:
            status, body = server.request(path, headers=headers, token=token)
            check(status == want, f"{path} with {headers} (token {token}): {status}, expected {want}")
            if want == 403:
                check(isinstance(body, dict) and body.get("error"), f"{path}: no JSON error in the refusal")
        status, body = server.request("/api/param", method="POST", body={"name": "mode", "value": 2}, token=False)
        check(status == 403, f"a parameter edit without the token: {status}")
        status, session = server.request("/api/session")
        check(next(p["value"] for p in session["params"] if p["name"] == "mode") == 0,
              "the refused edit changed mode")
        # A page with the token in its address works end to end.
        with Browser() as browser:
            browser.open(server)
            refused = browser.js_async("const r = await fetch('/api/session'); return r.status;")
            check(refused == 403, f"the page's fetch without the header got {refused}")


CASES = {"controls": case_controls, "latency": case_latency, "overlay": case_overlay, "crash": case_crash,
         "token": case_token, "types": case_types, "presets": case_presets}

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--ofxhost", required=True)
    parser.add_argument("--bundles", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--crash-bundle")
    parser.add_argument("--zoo-bundle")
    args = parser.parse_args()
    run(lambda: CASES[args.case](args))
