#!/usr/bin/env python3
"""scripts/clang-check on a small CMake tree made with clang: a library whose sources are compiled in
one batch with a precompiled header, a program, and a program that the default target leaves out;
warnings are errors."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "clang-check"

PROJECT = """cmake_minimum_required(VERSION 3.20)
project(probe CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
add_compile_options(-Wall -Wextra -Werror)
add_library(probe STATIC Good.cpp Bad.cpp)
target_precompile_headers(probe PRIVATE <map> <string>)
set_target_properties(probe PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
add_executable(main Main.cpp)
target_link_libraries(main probe)
add_executable(aside EXCLUDE_FROM_ALL Aside.cpp)
"""

HOLDER = """#pragma once
class Holder {
public:
    Holder();
    int get() const;
private:
    int used = 1;
    int unused = 2;
};
"""

GOOD = """#include <map>
#include <string>
int good(const std::map<std::string, int>& names)
{
    int total = 0;
    for (const auto& [name, count] : names)
        total += [&count = count] { return count; }();
    return total;
}
"""

# A capture of a structured binding, which clang accepts only from version 16.
CAPTURE = GOOD.replace("[&count = count]", "[&count]")
# A private field never used: a warning of clang's that gcc does not give.
UNUSED_FIELD = '#include "Holder.h"\nHolder::Holder() {}\nint Holder::get() const { return used; }\n'
USED_FIELD = '#include "Holder.h"\nHolder::Holder() { unused = 0; }\nint Holder::get() const { return used; }\n'


FILES = {"CMakeLists.txt": PROJECT, "Holder.h": HOLDER, "Good.cpp": GOOD, "Bad.cpp": GOOD.replace("good", "alsoGood"),
         "Aside.cpp": CAPTURE, "Main.cpp": "int main() { return 0; }\n"}


class ClangCheck(unittest.TestCase):
    """One tree for all tests, configured once: each test starts from FILES."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.src = pathlib.Path(cls.folder.name) / "src"
        cls.tree = pathlib.Path(cls.folder.name) / "tree"
        cls.src.mkdir()
        for name, text in FILES.items():
            (cls.src / name).write_text(text)
        subprocess.run(["cmake", "-S", str(cls.src), "-B", str(cls.tree), "-G", "Ninja",
                        "-DCMAKE_CXX_COMPILER=clang++"], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def setUp(self):
        for name, text in FILES.items():
            if (self.src / name).read_text() != text:
                (self.src / name).write_text(text)
        (self.src / "Added.cpp").unlink(missing_ok=True)

    def check(self):
        result = subprocess.run([sys.executable, str(CHECK), str(self.tree), "2"], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr

    def test_eachRefusedLineIsNamedByFileAndLine(self):
        cases = [
            # (Bad.cpp, what clang says, where)
            (CAPTURE, "'count' in capture list does not name a variable", "Bad.cpp:7:"),
            (UNUSED_FIELD, "private field 'unused' is not used", "Holder.h:8:"),
        ]
        for text, said, where in cases:
            with self.subTest(said=said):
                (self.src / "Bad.cpp").write_text(text)
                code, out = self.check()
                self.assertEqual(code, 1, out)
                summary = out[out.index("clang-check: clang refuses 1 of the 2 compiles"):]
                self.assertIn(where, summary)
                self.assertIn(said, summary)
                # The program left out of the default target is not checked.
                self.assertNotIn("Aside.cpp", out)

    def test_aMendedSourceIsCheckedAgainAndAnUnchangedTreeIsNot(self):
        (self.src / "Bad.cpp").write_text(UNUSED_FIELD)
        self.assertEqual(self.check()[0], 1)
        (self.src / "Bad.cpp").write_text(USED_FIELD)
        code, out = self.check()
        self.assertEqual(code, 0, out)
        self.assertIn("clang accepts all 2 compiles", out)
        self.assertIn("checks", out)
        # Holder.h is a dependency of the batch: touched, the batch is checked again.
        (self.src / "Holder.h").write_text(HOLDER.replace("unused = 2", "unused = 3"))
        code, out = self.check()
        self.assertEqual(code, 0, out)
        self.assertEqual(out.count(" checks "), 1, out)
        code, out = self.check()
        self.assertEqual(code, 0, out)
        self.assertNotIn(" checks ", out)

    def test_aSourceAddedToTheTreeIsChecked(self):
        (self.src / "Added.cpp").write_text(CAPTURE.replace("good", "added"))
        project = PROJECT.replace("Good.cpp Bad.cpp", "Good.cpp Bad.cpp Added.cpp")
        self.assertEqual(self.check()[0], 0)
        (self.src / "CMakeLists.txt").write_text(project)
        code, out = self.check()
        self.assertEqual(code, 1, out)
        self.assertIn("Added.cpp:7:", out)


if __name__ == "__main__":
    unittest.main()
