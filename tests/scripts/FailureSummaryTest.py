#!/usr/bin/env python3
"""scripts/failure-summary.py on ctest logs made for each way a test can fail."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "failure-summary.py"


def entry(name, body, result="Failed"):
    """One test's entry in a ctest log: its output between ctest's own lines."""
    return f"1/5 Testing: {name}\nOutput:\n{body}<end of output>\nTest time =  12 sec\nTest {result}.\n"


# A program run whole: a passing test, a failing one, a skipped one.
WHOLE = entry("nogl.test_comm.0", """[ RUN      ] A.passes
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
""")
SANITIZER = entry("B.crashes", """[ RUN      ] B.crashes
==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x1
READ of size 8 at 0x1 thread T3
""")
LEAK = entry("nogl.test_comm.2", """[ RUN      ] C.one
[       OK ] C.one (1 ms)
==9==ERROR: LeakSanitizer: detected memory leaks
""")
TIMEOUT = entry("nogl.test_comm.3", "[ RUN      ] D.hangs\n")
PASSED = entry("E.slow", "[ RUN      ] E.slow\n", "Passed")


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
