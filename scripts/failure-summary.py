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
ENTRY = re.compile(r"^\d+/\d+ Testing: (\S+)")
OK = re.compile(r"^\[ ( {6}OK| SKIPPED) \] ")
ENTRY_RESULT = re.compile(r"^Test (Passed|Pass Reason|Failed|Timeout|Skipped)")
ENTRY_END = re.compile(r"^<end of output>")
MAX_LINES = 6
MAX_TESTS = 12


def summarise(lines):
    """Returns [(test, [messages])] for each failing test, in the log's order. A test that ends
    its process (a sanitizer's report) has no failed line: its messages count at the entry's end."""
    failures = []
    current, blocks = None, []
    entry = None
    unfinished = None

    def close(failed):
        nonlocal current, blocks
        if current and (failed or blocks):
            failures.append((current, [" ".join(b)[:300] for b in blocks]))
        current, blocks = None, []

    for line in lines:
        line = line.rstrip("\n")
        m = ENTRY.match(line)
        if m:
            close(bool(blocks))
            entry = m.group(1)
            continue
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
            # A test left open when its program ended is named if the entry failed (a timeout).
            unfinished = None if blocks else current
            close(bool(blocks))
            continue
        m = ENTRY_RESULT.match(line)
        if unfinished and m:
            if m.group(1) in ("Failed", "Timeout"):
                failures.append((unfinished, ["still running when its program ended: " + line]))
            unfinished = None
            continue
        if current is None:
            # A leak report comes after the last test of its program.
            if not (entry and PROBLEM.search(line)):
                continue
            current = entry + " (after its tests)"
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
