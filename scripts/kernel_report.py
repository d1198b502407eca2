#!/usr/bin/env python3
"""Resources of every CUDA kernel as nvcc compiles it.

For each kernel source the real-CUDA build compiles (read from its
compile_commands.json), compiles the device code for each architecture with
ptxas's resource report and prints one row per kernel and architecture:
registers, spill stores and loads, stack frame (with the frames of the
device functions the kernel calls), shared and constant memory. Exits 1 when
a kernel or a device function spills registers (or a compile fails), 0
otherwise.

    scripts/kernel_report.py [--build DIR] [--arch sm_75,sm_86,sm_90] [--markdown]
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ENTRY = re.compile(r"Compiling entry function '([^']+)' for '(sm_\d+)'")
PROPERTIES = re.compile(r"Function properties for (\S+)")
FRAME = re.compile(r"(\d+) bytes stack frame, (\d+) bytes spill stores, (\d+) bytes spill loads")
USED = re.compile(r"Used (\d+) registers")
CUMULATIVE = re.compile(r"(\d+) bytes cumulative stack size")
SMEM = re.compile(r"(\d+) bytes smem")
CMEM = re.compile(r"(\d+) bytes cmem\[(\d+)\]")


def device_command(command, arch, out):
    """The build's compile command, turned into a device-only compile for one
    architecture with ptxas's report."""
    args = shlex.split(command)
    kept = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-c"):
            skip = a == "-o"
            continue
        if a.startswith("--generate-code") or a.startswith("-gencode") or a.startswith("-arch") or a == "-g":
            continue
        kept.append(a)
    # The compiler launcher (ccache) is not wanted for a report.
    while kept and os.path.basename(kept[0]) != "nvcc":
        kept.pop(0)
    return kept + ["-cubin", "-arch=" + arch, "-Xptxas", "-v", "-o", out]


def demangle(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
        return dict(zip(names, out.splitlines()))
    except (OSError, subprocess.CalledProcessError):
        return {n: n for n in names}


def short(name):
    """A kernel's name without its parameter list."""
    return name.split("(")[0]


def parse(text, file, arch):
    """The kernels of one compile's ptxas report, and the device functions in
    it that spill.

    ptxas prints an entry's properties after its name, then those of the
    device functions it calls (which say nothing of the entry). A kernel's
    stack is its cumulative stack size: the frames of the functions it calls
    are reserved for each of its threads too."""
    rows, current, described, callees = [], None, None, []
    for line in text.splitlines():
        m = ENTRY.search(line)
        if m:
            current = {"kernel": m.group(1), "arch": m.group(2), "file": file, "regs": 0, "spill_st": 0,
                       "spill_ld": 0, "stack": 0, "smem": 0, "cmem": None}
            rows.append(current)
            continue
        m = PROPERTIES.search(line)
        if m:
            described = m.group(1)
            continue
        m = FRAME.search(line)
        if m:
            stack, stores, loads = map(int, m.groups())
            if current is not None and described == current["kernel"]:
                current["stack"], current["spill_st"], current["spill_ld"] = stack, stores, loads
            elif stores or loads:
                callees.append({"function": described, "arch": arch, "spill_st": stores, "spill_ld": loads})
            continue
        if current is None:
            continue
        m = USED.search(line)
        if m:
            current["regs"] = int(m.group(1))
            s = SMEM.search(line)
            current["smem"] = int(s.group(1)) if s else 0
            c = CUMULATIVE.search(line)
            if c:
                current["stack"] = max(current["stack"], int(c.group(1)))
            banks = [int(c.group(1)) for c in CMEM.finditer(line)]
            # Newer architectures keep parameters elsewhere and report no bank.
            current["cmem"] = sum(banks) if banks else None
    return rows, callees


def report(entry, arch):
    with tempfile.TemporaryDirectory() as tmp:
        cmd = device_command(entry["command"], arch, os.path.join(tmp, "k.cubin"))
        run = subprocess.run(cmd, cwd=entry["directory"], capture_output=True, text=True)
    rows, callees = parse(run.stderr, entry["file"], arch)
    return run.returncode, run.stderr if run.returncode else "", rows, callees


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-cuda")
    parser.add_argument("--arch", default="sm_75,sm_86,sm_90")
    parser.add_argument("--markdown", action="store_true", help="a Markdown table")
    opts = parser.parse_args()

    path = os.path.join(opts.build, "compile_commands.json")
    try:
        with open(path) as f:
            commands = json.load(f)
    except OSError as e:
        sys.exit(f"kernel_report: {e} (configure the real-CUDA build with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)")
    # One compile per kernel source and file name (a file built into several
    # bundles compiles the same way in each).
    sources = {}
    for c in commands:
        if c["file"].endswith(".cu"):
            define = re.search(r"-DKERNEL_FILE_BASE=(\S+)", c["command"])
            sources.setdefault((c["file"], define.group(1) if define else ""), c)
    jobs = [(s, a) for s in sources.values() for a in opts.arch.split(",")]
    rows, callees, failed = [], [], False
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for code, errors, found, spilling in pool.map(lambda j: report(*j), jobs):
            if code:
                failed = True
                sys.stderr.write(errors)
            rows.extend(found)
            callees.extend(spilling)

    names = demangle(sorted({r["kernel"] for r in rows} | {c["function"] for c in callees}))
    root = os.path.commonpath([r["file"] for r in rows]) if rows else ""
    rows.sort(key=lambda r: (r["file"], short(names[r["kernel"]]), r["arch"]))
    header = ["kernel", "file", "arch", "registers", "spill stores", "spill loads", "stack frame", "shared", "constant"]
    table = [[short(names[r["kernel"]]), os.path.relpath(r["file"], root), r["arch"], str(r["regs"]),
              str(r["spill_st"]), str(r["spill_ld"]), str(r["stack"]), str(r["smem"]),
              "-" if r["cmem"] is None else str(r["cmem"])] for r in rows]
    if opts.markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for t in table:
            print("| " + " | ".join(t) + " |")
    else:
        widths = [max(len(x) for x in col) for col in zip(header, *table)]
        for t in [header] + table:
            print("  ".join(x.ljust(w) for x, w in zip(t, widths)).rstrip())

    spills = [r for r in rows if r["spill_st"] or r["spill_ld"]]
    frames = [r for r in rows if r["stack"]]
    for r in spills:
        print(f"kernel_report: {short(names[r['kernel']])} spills on {r['arch']} "
              f"({r['spill_st']} bytes stored, {r['spill_ld']} loaded)", file=sys.stderr)
    # A device function that spills does so in every kernel that calls it.
    for c in callees:
        print(f"kernel_report: device function {short(names[c['function']])} spills on {c['arch']} "
              f"({c['spill_st']} bytes stored, {c['spill_ld']} loaded)", file=sys.stderr)
    for r in frames:
        print(f"kernel_report: note: {short(names[r['kernel']])} has a {r['stack']}-byte stack frame on {r['arch']}",
              file=sys.stderr)
    if not rows:
        print("kernel_report: no kernel found", file=sys.stderr)
    return 1 if failed or spills or callees or not rows else 0


if __name__ == "__main__":
    sys.exit(main())
