#!/usr/bin/env python3
"""scripts/failure-summary.py on ctest logs made for each way a test can fail."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "failure-summary.py"

# One whole-program entry: a passing test, a failing one, a skipped one.
WHOLE = """1/3 Testing: nogl.test_comm.0
Output:
[ RUN      ] A.passes
/work/a.cpp:3: Failure
[       OK ] A.passes (1 ms)
[ RUN      ] A.fails
/work/a.cpp:12: Failure
Value of: done
  Actual: false
Expected: true
[  FAILED  ] A.fails (5 ms)
[ RUN      ] A.skipped
[  SKIPPED ] A.skipped (0 ms)
[  FAILED  ] A.fails
<end of output>
Test time =  12 sec
Test Failed.
"""
SANITIZER = """2/3 Testing: B.crashes
[ RUN      ] B.crashes
==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1
READ of size 8 at 0x1 thread T3
<end of output>
Test Failed.
"""
LEAK = """3/3 Testing: nogl.test_comm.2
[ RUN      ] C.one
[       OK ] C.one (1 ms)
==9==ERROR: LeakSanitizer: detected memory leaks
<end of output>
Test Failed.
"""
TIMEOUT = """4/4 Testing: nogl.test_comm.3
[ RUN      ] D.hangs
<end of output>
Test time = 1800 sec
Test Failed.
"""
PASSED = """5/5 Testing: E.slow
[ RUN      ] E.slow
<end of output>
Test time = 1 sec
Test Passed.
"""


def summary(log):
    with tempfile.NamedTemporaryFile("w", suffix=".log") as file:
        file.write(log)
        file.flush()
        return subprocess.run([sys.executable, str(SCRIPT), file.name], capture_output=True, text=True,
                              check=True).stdout


class FailureSummary(unittest.TestCase):
    def test_eachWayOfFailingNamesTheTestWithWhatItReported(self):
        cases = [
            (WHOLE, "A.fails", "/work/a.cpp:12: Failure Value of: done Actual: false"),
            (SANITIZER, "B.crashes", "ERROR: AddressSanitizer: heap-use-after-free"),
            (LEAK, "nogl.test_comm.2 (after its tests)", "ERROR: LeakSanitizer"),
            (TIMEOUT, "D.hangs", "still running when its program ended: Test Failed."),
        ]
        for log, name, message in cases:
            with self.subTest(name):
                out = summary(log)
                self.assertIn("\n  " + name + "\n", out)
                self.assertIn(message, out)

    def test_passingAndSkippedTestsAreNotNamed(self):
        out = summary(WHOLE + PASSED)
        for name in ("A.passes", "A.skipped", "E.slow"):
            self.assertNotIn(name, out)
        self.assertEqual(summary(PASSED), "")


if __name__ == "__main__":
    unittest.main()
