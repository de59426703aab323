#!/usr/bin/env python3
"""Validate the offline checker's word lists, and optionally scan text for false alarms.

Usage:
    check_data.py [--data DIR] [TEXT_DIR]

Without TEXT_DIR the three data files are validated and any problem is printed;
the exit status is 1 when a problem was found.

With TEXT_DIR every *.txt file directly inside it is read as UTF-8 and each
occurrence of a dictionary wrong form, and each doubled slip character not
covered by a valid reduplication, is printed as
    file:line:column: kind: match    …context…
Run it over correct text to find entries that would raise false alarms.
The exit status is 2 when anything was found (1 still means the data is broken).

Only the standard library is used.
"""

import argparse
import os
import sys
import unicodedata

MISSPELLINGS = "common_misspellings.tsv"
SLIP_CHARS = "doubled_slip_characters.txt"
REDUPLICATIONS = "valid_reduplications.txt"


class Problems:
    def __init__(self):
        self.items = []

    def add(self, where, message):
        self.items.append(f"{where}: {message}")

    def __bool__(self):
        return bool(self.items)


def read_lines(path, problems):
    """Return [(line_number, text)] of a UTF-8 file, skipping blank and # lines."""
    name = os.path.basename(path)
    try:
        raw = open(path, "rb").read()
    except OSError as err:
        problems.add(name, f"cannot read: {err}")
        return []
    if raw.startswith(b"\xef\xbb\xbf"):
        problems.add(name, "starts with a byte order mark")
        raw = raw[3:]
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as err:
        problems.add(name, f"not valid UTF-8: {err}")
        return []
    if "\r" in text:
        problems.add(name, "contains carriage returns (use LF line endings)")
    if text and not text.endswith("\n"):
        problems.add(name, "last line has no newline")
    out = []
    for number, line in enumerate(text.split("\n"), 1):
        line = line.rstrip("\r")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        out.append((number, line))
    return out


def is_han(ch):
    return unicodedata.name(ch, "").startswith("CJK UNIFIED IDEOGRAPH")


def has_doubled_char(s):
    return any(a == b for a, b in zip(s, s[1:]))


def uncovered_doublings(text, slip_chars, exemptions):
    """Yield (index, run) for runs of a doubled slip character not inside an exemption."""
    covered = set()
    for ex in exemptions:
        start = text.find(ex)
        while start != -1:
            for i in range(start, start + len(ex) - 1):
                if text[i] == text[i + 1]:
                    covered.add(i)
            start = text.find(ex, start + 1)
    i = 0
    n = len(text)
    while i < n - 1:
        ch = text[i]
        if ch in slip_chars and text[i + 1] == ch:
            j = i
            while j + 1 < n and text[j + 1] == ch:
                j += 1
            if not all(k in covered for k in range(i, j)):
                yield i, text[i : j + 1]
            i = j + 1
        else:
            i += 1


def load(data_dir, problems):
    # --- misspellings -------------------------------------------------------
    entries = []  # (line, wrong, right, flagged, clean)
    seen = {}
    for number, line in read_lines(os.path.join(data_dir, MISSPELLINGS), problems):
        where = f"{MISSPELLINGS}:{number}"
        fields = line.split("\t")
        if len(fields) != 4:
            problems.add(where, f"expected 4 tab-separated fields, found {len(fields)}")
            continue
        fields = [f.strip() for f in fields]
        wrong, right, flagged, clean = fields
        if not all(fields):
            problems.add(where, "empty field")
            continue
        if any(" " in f or "\u3000" in f for f in (wrong, right)):
            problems.add(where, "wrong or right form contains a space")
        if len(wrong) < 2:
            problems.add(where, f"wrong form {wrong!r} is shorter than two characters")
        if not all(is_han(c) for c in wrong):
            problems.add(where, f"wrong form {wrong!r} contains a non-Han character")
        if wrong == right:
            problems.add(where, "wrong and right forms are the same")
        if wrong in seen:
            problems.add(where, f"duplicate wrong form {wrong!r} (first on line {seen[wrong]})")
            continue
        seen[wrong] = number
        count = flagged.count(wrong)
        if count != 1:
            problems.add(where, f"wrong form {wrong!r} occurs {count} times in the flagged sentence")
        if right not in clean and not (set(right) & set(clean)):
            problems.add(where, f"clean sentence shares nothing with the right form {right!r}")
        if flagged == clean:
            problems.add(where, "flagged and clean sentences are identical")
        entries.append((number, wrong, right, flagged, clean))

    # --- slip characters ----------------------------------------------------
    slip_chars = []
    for number, line in read_lines(os.path.join(data_dir, SLIP_CHARS), problems):
        where = f"{SLIP_CHARS}:{number}"
        ch = line.strip()
        if len(ch) != 1:
            problems.add(where, f"expected one character, found {ch!r}")
            continue
        if not is_han(ch):
            problems.add(where, f"{ch!r} is not a Han character")
        if ch in slip_chars:
            problems.add(where, f"duplicate character {ch!r}")
            continue
        slip_chars.append(ch)

    # --- valid reduplications -----------------------------------------------
    exemptions = []
    ex_seen = {}
    for number, line in read_lines(os.path.join(data_dir, REDUPLICATIONS), problems):
        where = f"{REDUPLICATIONS}:{number}"
        item = line.strip()
        if item in ex_seen:
            problems.add(where, f"duplicate {item!r} (first on line {ex_seen[item]})")
            continue
        ex_seen[item] = number
        if not all(is_han(c) for c in item):
            problems.add(where, f"{item!r} contains a non-Han character")
        if not has_doubled_char(item):
            problems.add(where, f"{item!r} contains no doubled character")
        exemptions.append((number, item))

    return entries, slip_chars, exemptions


def cross_check(entries, slip_chars, exemptions, problems):
    ex_items = [e for _, e in exemptions]
    slip = set(slip_chars)
    for n3, item in exemptions:
        if len(item) == 2 and item[0] == item[1] and item[0] in slip:
            problems.add(f"{REDUPLICATIONS}:{n3}", f"{item!r} alone would exempt every doubling of a slip character")
    wrongs = [(n, w) for n, w, _, _, _ in entries]
    for n, wrong in wrongs:
        for n2, _, right2, flagged2, clean2 in entries:
            if wrong in right2:
                problems.add(f"{MISSPELLINGS}:{n}", f"wrong form {wrong!r} is inside the right form on line {n2}")
            if wrong in clean2:
                problems.add(f"{MISSPELLINGS}:{n}", f"wrong form {wrong!r} is inside the clean sentence on line {n2}")
            if n2 != n and wrong in flagged2:
                problems.add(f"{MISSPELLINGS}:{n}", f"wrong form {wrong!r} is also inside the flagged sentence on line {n2}")
        for n3, item in exemptions:
            if wrong in item:
                problems.add(f"{MISSPELLINGS}:{n}", f"wrong form {wrong!r} is inside valid reduplication {item!r} ({REDUPLICATIONS}:{n3})")
    for n, _, right, flagged, clean in entries:
        for text, what in ((right, "right form"), (flagged, "flagged sentence"), (clean, "clean sentence")):
            for _, run in uncovered_doublings(text, slip, ex_items):
                problems.add(f"{MISSPELLINGS}:{n}", f"{what} contains the doubled slip {run!r}")


def scan(text_dir, entries, slip_chars, exemptions):
    slip = set(slip_chars)
    ex_items = [e for _, e in exemptions]
    wrongs = sorted({w for _, w, _, _, _ in entries}, key=len, reverse=True)
    right_of = {w: r for _, w, r, _, _ in entries}
    hits = 0
    names = sorted(f for f in os.listdir(text_dir) if f.endswith(".txt"))
    for name in names:
        path = os.path.join(text_dir, name)
        with open(path, encoding="utf-8", errors="replace") as fh:
            for number, line in enumerate(fh, 1):
                line = line.rstrip("\n")
                found = []
                for wrong in wrongs:
                    start = line.find(wrong)
                    while start != -1:
                        found.append((start, "misspelling", f"{wrong} -> {right_of[wrong]}", len(wrong)))
                        start = line.find(wrong, start + 1)
                for start, run in uncovered_doublings(line, slip, ex_items):
                    found.append((start, "doubled", run, len(run)))
                for start, kind, match, length in sorted(found):
                    lo = max(0, start - 12)
                    hi = min(len(line), start + length + 12)
                    print(f"{name}:{number}:{start + 1}: {kind}: {match}    …{line[lo:hi]}…")
                    hits += 1
    print(f"{hits} hit(s) in {len(names)} file(s)", file=sys.stderr)
    return hits


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--data", default=here, help="directory holding the data files (default: this script's directory)")
    parser.add_argument("text_dir", nargs="?", help="directory of .txt files to scan for false alarms")
    args = parser.parse_args()

    problems = Problems()
    entries, slip_chars, exemptions = load(args.data, problems)
    cross_check(entries, slip_chars, exemptions, problems)
    for item in problems.items:
        print(item)
    print(
        f"{len(entries)} misspellings, {len(slip_chars)} slip characters, "
        f"{len(exemptions)} valid reduplications; {len(problems.items)} problem(s)",
        file=sys.stderr,
    )
    status = 1 if problems else 0
    if args.text_dir:
        if not os.path.isdir(args.text_dir):
            print(f"{args.text_dir}: not a directory", file=sys.stderr)
            return 1
        if scan(args.text_dir, entries, slip_chars, exemptions) and status == 0:
            status = 2
    return status


if __name__ == "__main__":
    sys.exit(main())
