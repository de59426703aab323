#!/usr/bin/env python3
"""Writes typo_pairs.tsv: the character substitutions seen in the tuning part of the public CSC training sentences.

Usage: make_typo_pairs.py CSC_DIR UNIHAN_VARIANTS > data/checker/typo_pairs.tsv

CSC_DIR holds law.train.tsv, med.train.tsv and odw.train.tsv ("label<TAB>as written<TAB>corrected", ECSpell data,
MIT). UNIHAN_VARIANTS is Unihan_Variants.txt or its .bz2 (Debian unicode-data; Unicode License v3): a traditional
character and its simplified form are one character in two scripts, not a slip, and are left out. Every fifth
sentence of each file (the 5th, 10th, ...) is held aside for measuring and never read here, as bench/typo_eval.cpp
holds it aside. One line per substitution: the character written, the right one, how often.
"""
import collections
import os
import sys

from make_typo_confusion import script_variants


def main():
    folder = sys.argv[1]
    variants = script_variants(sys.argv[2])
    pairs = collections.Counter()
    for domain in ("law", "med", "odw"):
        with open(os.path.join(folder, domain + ".train.tsv"), encoding="utf-8") as f:
            for number, line in enumerate(f, start=1):
                if number % 5 == 0:
                    continue
                fields = line.rstrip("\r\n").split("\t")
                if len(fields) != 3 or len(fields[1]) != len(fields[2]):
                    continue
                for wrong, right in zip(fields[1], fields[2]):
                    if (wrong != right and (wrong, right) not in variants and "\u4e00" <= wrong <= "\u9fff"
                            and "\u4e00" <= right <= "\u9fff"):
                        pairs[wrong, right] += 1
    print("# 常见误用字对（内置检查的同音字、形近字查找用）：误写的字<Tab>应写的字<Tab>次数")
    print("# 由 make_typo_pairs.py 从 ECSpell 公开训练数据（MIT）的调参部分统计；留作检验的每第五句不读")
    for (wrong, right), n in sorted(pairs.items()):
        print(wrong + "\t" + right + "\t" + str(n))


if __name__ == "__main__":
    main()
