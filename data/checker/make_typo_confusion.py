#!/usr/bin/env python3
"""Writes typo_confusion.tsv, the typo finder's confusion table, from the public CSC confusion sets.

Usage: make_typo_confusion.py CSC_DIR > data/checker/typo_confusion.tsv

CSC_DIR holds sound_confusion.json and shape_confusion.json (character -> characters that sound alike / look
alike; from the ECSpell data, MIT). One line per character: the character, the characters that sound like it,
the characters that look like it, separated by tabs; only CJK characters of the basic plane and its extension A
are kept, since the finder's word tables hold no others.
"""
import json
import os
import sys


def han(c):
    return len(c) == 1 and (0x3400 <= ord(c) <= 0x4DBF or 0x4E00 <= ord(c) <= 0x9FFF)


def main():
    folder = sys.argv[1]
    sets = []
    for name in ("sound_confusion.json", "shape_confusion.json"):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            sets.append(json.load(f))
    sound, shape = sets
    print("# 错字候选表（内置检查的同音字、形近字查找用）：字<Tab>音同或音近的字<Tab>形近的字")
    print("# 由 make_typo_confusion.py 从 ECSpell 公开数据的 sound_confusion.json、shape_confusion.json 生成（MIT）")
    for c in sorted(set(sound) | set(shape)):
        if not han(c):
            continue
        alike = [sorted({x for x in s.get(c, []) if han(x) and x != c}) for s in (sound, shape)]
        if alike[0] or alike[1]:
            print(c + "\t" + "".join(alike[0]) + "\t" + "".join(alike[1]))


if __name__ == "__main__":
    main()
