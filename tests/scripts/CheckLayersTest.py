#!/usr/bin/env python3
"""scripts/check-layers on the real sources and on small trees made for each case."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-layers"


def run(*args):
    result = subprocess.run([sys.executable, str(CHECK), *args], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckLayers(unittest.TestCase):
    def scan(self, files):
        """Writes `files` (path under src/ -> text) into a fresh tree and runs the check on it."""
        with tempfile.TemporaryDirectory() as folder:
            src = pathlib.Path(folder) / "src"
            for name, text in files.items():
                path = src / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return run(str(src))

    def test_theSourcesIncludeOnlyDownward(self):
        code, out = run()
        self.assertEqual(code, 0, out)

    def test_anUpwardIncludeIsNamedByFileAndLine(self):
        code, out = self.scan({
            "app/KsChoreon.h": "#pragma once\n",
            "core/Actions.h": "#pragma once\n",
            "comm/Port.cpp": '#include "comm/Port.h"\n#include "core/Actions.h"\n  # include "app/KsChoreon.h"\n',
            "comm/Port.h": "#pragma once\n#include <string>\n",
        })
        self.assertEqual(code, 1, out)
        self.assertIn("src/comm/Port.cpp:3: comm/ may not include app/KsChoreon.h", out)
        self.assertEqual(out.count("may not include"), 1, out)

    def test_theTableDecidesEachPair(self):
        cases = [
            # (including file, included header, allowed)
            ("comm/Port.cpp", "core/Actions.h", True),          # a lower floor
            ("images/ImageBuffer.cpp", "files/FileUtils.h", True),  # a listed pair on one floor
            ("files/FileUtils.cpp", "images/ImageBuffer.h", False),  # the same pair, the other way
            ("model/Track.cpp", "comm/Port.h", False),          # neighbours on one floor
            ("utils/Text.cpp", "fw/Log.h", True),               # the platform layer
            ("core/Actions.cpp", "gui/MainWindow.h", False),    # a floor not built yet
        ]
        for source, header, allowed in cases:
            with self.subTest(source=source, header=header):
                code, out = self.scan({source: f'#include "{header}"\n'})
                self.assertEqual(code, 0 if allowed else 1, out)
                if not allowed:
                    self.assertIn(f"src/{source}:1:", out)

    def test_aFolderWithoutAFloorFails(self):
        code, out = self.scan({"widgets/Button.cpp": "int x;\n"})
        self.assertEqual(code, 1, out)
        self.assertIn("src/widgets/Button.cpp: folder 'widgets' has no floor", out)


if __name__ == "__main__":
    unittest.main()
