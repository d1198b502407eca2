#!/usr/bin/env python3
"""Reading ptxas's resource report (scripts/kernel_report.py): each kernel
keeps its own figures when the device functions it calls are reported after
it, and a device function that spills is caught."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import kernel_report  # noqa: E402

# As ptxas prints it: a kernel without a call, a kernel that calls a device
# function (its frame reported with the kernel, the function's own after
# it), and a function that spills.
REPORT = """\
ptxas info    : 103 bytes gmem
ptxas info    : Compiling entry function '_Z5plainPi' for 'sm_86'
ptxas info    : Function properties for _Z5plainPi
    0 bytes stack frame, 0 bytes spill stores, 0 bytes spill loads
ptxas info    : Used 8 registers, used 0 barriers, 364 bytes cmem[0]
ptxas info    : Compile time = 2.687 ms
ptxas info    : Compiling entry function '_Z7callingPi' for 'sm_86'
ptxas info    : Function properties for _Z7callingPi
    32 bytes stack frame, 0 bytes spill stores, 0 bytes spill loads
ptxas info    : Used 24 registers, used 0 barriers, 48 bytes cumulative stack size, 372 bytes cmem[0]
ptxas info    : Compile time = 3.847 ms
ptxas info    : Function properties for _Z6reportii
    0 bytes stack frame, 0 bytes spill stores, 0 bytes spill loads
ptxas info    : Function properties for _Z5heavyi
    16 bytes stack frame, 8 bytes spill stores, 4 bytes spill loads
"""


class Parse(unittest.TestCase):
    def test_each_kernel_keeps_its_figures_and_spilling_functions_are_named(self):
        rows, callees = kernel_report.parse(REPORT, "k.cu", "sm_86")
        got = {r["kernel"]: (r["regs"], r["stack"], r["spill_st"], r["spill_ld"], r["cmem"]) for r in rows}
        self.assertEqual(got, {
            "_Z5plainPi": (8, 0, 0, 0, 364),
            # The cumulative size: the called functions' frames are the
            # kernel's too; the later lines of those functions change nothing.
            "_Z7callingPi": (24, 48, 0, 0, 372),
        })
        self.assertEqual(callees, [{"function": "_Z5heavyi", "arch": "sm_86", "spill_st": 8, "spill_ld": 4}])

    def test_newer_architectures_report_no_constant_bank(self):
        rows, _ = kernel_report.parse(REPORT.replace(", 364 bytes cmem[0]", ""), "k.cu", "sm_90")
        self.assertIsNone(rows[0]["cmem"])


if __name__ == "__main__":
    unittest.main()
