#!/usr/bin/env python3
"""Writes typo_confusion.tsv, the typo finder's confusion table, from the public CSC confusion sets and Unihan.

Usage: make_typo_confusion.py CSC_DIR UNIHAN_READINGS UNIHAN_VARIANTS > data/checker/typo_confusion.tsv

CSC_DIR holds sound_confusion.json and shape_confusion.json (character -> characters that sound alike / look
alike; from the ECSpell data, MIT). UNIHAN_READINGS is Unihan_Readings.txt or its .bz2 (Debian unicode-data,
/usr/share/unicode; Unicode License v3): its kHanyuPinlu field gives the readings of the 3,800 commonest
characters with how often each reading occurs, and two of those characters sharing a reading (tones aside, each
reading used at least one time in twenty) sound alike. UNIHAN_VARIANTS is Unihan_Variants.txt(.bz2) from the same
package: a traditional character and its simplified form are one character in two scripts, never a typo for each
other, and are left out.

One line per character: the character, the characters that sound like it by the CSC sets, those that look like
it, and those that share a reading by Unihan only, separated by tabs; only CJK characters of the basic plane and
its extension A are kept, since the finder's word tables hold no others.
"""
import bz2
import json
import os
import re
import sys
import unicodedata


def han(c):
    return len(c) == 1 and (0x3400 <= ord(c) <= 0x4DBF or 0x4E00 <= ord(c) <= 0x9FFF)


def toneless(reading):
    letters = unicodedata.normalize("NFD", reading)
    return "".join(ch for ch in letters if unicodedata.category(ch) != "Mn").replace("ü", "v")


def common_readings(path):
    """Character -> its readings without tones, by kHanyuPinlu ("yī(32747) yí(12)")."""
    opener = bz2.open if path.endswith(".bz2") else open
    readings = {}
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3 or fields[1] != "kHanyuPinlu":
                continue
            c = chr(int(fields[0][2:], 16))
            counts = [(r, int(n)) for r, n in re.findall(r"([^\s(]+)\((\d+)\)", fields[2])]
            total = sum(n for _, n in counts)
            kept = {toneless(r) for r, n in counts if n * 20 >= total and n > 0}
            if han(c) and kept:
                readings[c] = kept
    if len(readings) < 3000:
        sys.exit(path + ": only %d characters with kHanyuPinlu readings" % len(readings))
    return readings


def script_variants(path):
    """The pairs of a character and its simplified or traditional form, both ways."""
    opener = bz2.open if path.endswith(".bz2") else open
    pairs = set()
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3 and fields[1] in ("kSimplifiedVariant", "kTraditionalVariant"):
                c = chr(int(fields[0][2:], 16))
                for v in fields[2].split():
                    other = chr(int(v.split("<")[0][2:], 16))
                    pairs.add((c, other))
                    pairs.add((other, c))
    if len(pairs) < 1000:
        sys.exit(path + ": only %d simplified and traditional pairs" % len(pairs))
    return pairs


def main():
    folder, unihan, unihan_variants = sys.argv[1], sys.argv[2], sys.argv[3]
    variants = script_variants(unihan_variants)
    sets = []
    for name in ("sound_confusion.json", "shape_confusion.json"):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            sets.append(json.load(f))
    sound, shape = sets
    readings = common_readings(unihan)
    by_reading = {}
    for c, rs in readings.items():
        for r in rs:
            by_reading.setdefault(r, set()).add(c)
    print("# 错字候选表（内置检查的同音字、形近字查找用）：字<Tab>音同或音近的字<Tab>形近的字<Tab>读音相同的常用字")
    print("# 由 make_typo_confusion.py 从 ECSpell 公开数据的 sound_confusion.json、shape_confusion.json（MIT）")
    print("# 和 Unihan 的 kHanyuPinlu 读音（Debian unicode-data，Unicode License v3）生成")
    for c in sorted(set(sound) | set(shape) | set(readings)):
        if not han(c):
            continue
        alike = [sorted({x for x in s.get(c, []) if han(x) and x != c and (c, x) not in variants})
                 for s in (sound, shape)]
        listed = set(alike[0]) | set(alike[1])
        same = sorted(x for x in {x for r in readings.get(c, ()) for x in by_reading[r]} - listed - {c}
                      if (c, x) not in variants)
        if alike[0] or alike[1] or same:
            print(c + "\t" + "".join(alike[0]) + "\t" + "".join(alike[1]) + "\t" + "".join(same))


if __name__ == "__main__":
    main()
