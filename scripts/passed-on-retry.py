#!/usr/bin/env python3
"""Lists the test cases that passed only when CTest ran them again.

    passed-on-retry.py CTEST_OUTPUT_FILE

Reads the output of `ctest --repeat until-pass:N` and prints one line per case
whose first run did not pass but a later one did, with what the earlier runs
ended in (Failed, Timeout, ...). Prints nothing when there were none.
"""
import re
import sys

# "  3/318 Test  #12: Name  # GetParam() = X ....   Passed    1.23 sec"; a
# repeated run has no "3/318", a failed one "***Failed" or "***Timeout".
RESULT = re.compile(r"^\s*(?:\d+/\d+\s+)?Test\s+#(\d+):\s+(.+?)\s+\.{2,}\s*\**(.+?)\s+[0-9.]+\s+sec\s*$")


def runs_by_case(lines):
    runs = {}
    for line in lines:
        m = RESULT.match(line)
        if m:
            name = m.group(2).split("  # GetParam()")[0]
            runs.setdefault((int(m.group(1)), name), []).append(m.group(3).strip())
    return runs


def main(argv):
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[0], encoding="utf-8", errors="replace") as f:
        runs = runs_by_case(f)
    retried = [(number, name, results) for (number, name), results in sorted(runs.items())
               if len(results) > 1 and results[-1] == "Passed"]
    if retried:
        print(f"\n{len(retried)} case(s) passed only when run again:")
        for number, name, results in retried:
            print(f"  #{number} {name}: {' then '.join(results)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
