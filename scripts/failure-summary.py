#!/usr/bin/env python3
"""Prints, from a ctest log, each failed test's name with the first lines of what it reported.

A program run whole is one ctest entry: its failing tests are named only deep inside its output,
where a log cut to its tail never reaches. ks_ctest prints this after a failed run, so the tail
names them.
"""
import re
import sys

RUN = re.compile(r"^\[ RUN      \] (\S+)")
FAILED = re.compile(r"^\[  FAILED  \] (\S+) \(")
# gtest's assertion header or a sanitizer's report.
PROBLEM = re.compile(r"(: Failure$|ERROR: \w+Sanitizer|runtime error:)")
OK = re.compile(r"^\[       OK \] ")
ENTRY_END = re.compile(r"^<end of output>")
MAX_LINES = 6
MAX_TESTS = 12


def summarise(lines):
    """Returns [(test, [messages])] for each failing test, in the log's order. A test that ends
    its process (a sanitizer's report) has no failed line: its messages count at the entry's end."""
    failures = []
    current, blocks = None, []

    def close(failed):
        nonlocal current, blocks
        if current and (failed or blocks):
            failures.append((current, [" ".join(b)[:300] for b in blocks]))
        current, blocks = None, []

    for line in lines:
        line = line.rstrip("\n")
        m = RUN.match(line)
        if m:
            close(bool(blocks))
            current = m.group(1)
            continue
        m = FAILED.match(line)
        if m and current == m.group(1):
            close(True)
            continue
        if OK.match(line):
            current, blocks = None, []
            continue
        if ENTRY_END.match(line):
            close(bool(blocks))
            continue
        if current is None:
            continue
        if PROBLEM.search(line):
            blocks.append([line.strip()])
        elif blocks and len(blocks[-1]) < 3 and line.strip():
            blocks[-1].append(line.strip())
    close(bool(blocks))
    return failures


def main():
    path = sys.argv[1]
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            failures = summarise(log)
    except OSError:
        return
    if not failures:
        return
    print("\nFailing tests, from the log:")
    for name, messages in failures[:MAX_TESTS]:
        print(f"  {name}")
        for message in messages[:MAX_LINES]:
            print(f"    {message}")
    if len(failures) > MAX_TESTS:
        print(f"  and {len(failures) - MAX_TESTS} more")


if __name__ == "__main__":
    main()
