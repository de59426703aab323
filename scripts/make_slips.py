#!/usr/bin/env python3
"""Makes typing slips in correct modern Chinese prose, for measuring the built-in checker on general text.

Usage: make_slips.py [--seed N] [--limit N] > slips.tsv

The prose comes from Debian packages installed on this machine, read where they are: the Chinese manual pages
(manpages-zh, /usr/share/man/zh_CN) and programs' Chinese translations (/usr/share/locale/zh_CN/LC_MESSAGES/*.mo,
read with msgunfmt). The text itself is never committed: it is made again at measuring time.

The prose is cut into sentences; those of mostly Chinese characters are kept, once each. Every sentence gets one
kind, in turn, with a fixed seed:
  sound  one character replaced by one that sounds alike (the CSC sound sets and the common same-reading
         characters of data/checker/typo_confusion.tsv);
  shape  one character replaced by one that looks alike (the CSC shape sets of the same table);
  missing one character left out;
  extra  one character typed twice, or a character of the text slipped in;
  clean  left as it is.
Output: kind<TAB>as written<TAB>correct<TAB>part, where part is "held" for a fifth of the sentences (by a hash of
the sentence, so the same sentence is always in the same part) and "tune" for the others.
"""
import argparse
import glob
import gzip
import hashlib
import os
import random
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONFUSION = os.path.join(HERE, "..", "data", "checker", "typo_confusion.tsv")


def han(c):
    return 0x4E00 <= ord(c) <= 0x9FFF


def man_text(path):
    opener = gzip.open if path.endswith(".gz") else open
    try:
        with opener(path, "rt", encoding="utf-8", errors="strict") as f:
            lines = f.read().splitlines()
    except (UnicodeDecodeError, OSError):
        return []
    out = []
    for line in lines:
        if line.startswith((".", "'")):
            continue
        line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line)
        line = re.sub(r"\\\(..|\\\[[^]]*\]|\\[-&e|^ ]", "", line)
        out.append(line)
    return out


def mo_text(path):
    try:
        po = subprocess.run(["msgunfmt", path], capture_output=True, text=True, check=True).stdout
    except (subprocess.CalledProcessError, OSError, UnicodeDecodeError):
        return []
    out, current, in_str = [], [], False
    for line in po.splitlines():
        if line.startswith("msgstr"):
            in_str = True
            current = [line.split(" ", 1)[1] if " " in line else '""']
        elif line.startswith('"') and in_str:
            current.append(line)
        else:
            if in_str and current:
                out.append("".join(s.strip()[1:-1] for s in current).replace("\\n", "\n"))
            in_str, current = False, []
    if in_str and current:
        out.append("".join(s.strip()[1:-1] for s in current).replace("\\n", "\n"))
    return out


def sentences(texts):
    seen = set()
    for text in texts:
        for s in re.split(r"(?<=[。！？；])|\n", text):
            s = s.strip()
            if not s.endswith(("。", "！", "？", "；")):
                continue
            hans = sum(1 for c in s if han(c))
            if hans < 10 or hans < 0.8 * len(s) or any(c in s for c in "%\\\t"):
                continue
            if s not in seen:
                seen.add(s)
                yield s


def confusion():
    sound, shape = {}, {}
    with open(CONFUSION, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            c = fields[0]
            sound[c] = [x for x in fields[1] + (fields[3] if len(fields) > 3 else "") if han(x) and x != c]
            shape[c] = [x for x in fields[2] if han(x) and x != c]
    return sound, shape


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=31)
    parser.add_argument("--limit", type=int, default=6000)
    args = parser.parse_args()
    texts = []
    for path in sorted(glob.glob("/usr/share/man/zh_CN/man*/*")):
        texts.extend(man_text(path))
    for path in sorted(glob.glob("/usr/share/locale/zh_CN/LC_MESSAGES/*.mo")):
        texts.extend(mo_text(path))
    found = sorted(sentences(texts))
    rng = random.Random(args.seed)
    rng.shuffle(found)
    found = found[: args.limit]
    sound, shape = confusion()
    pool = [c for s in found for c in s if han(c)]
    # Only characters the prose itself uses: the sets also hold rare and traditional ones.
    common = set(pool)
    sound = {c: [x for x in xs if x in common] for c, xs in sound.items()}
    shape = {c: [x for x in xs if x in common] for c, xs in shape.items()}
    kinds = ["sound", "shape", "missing", "extra", "clean"]
    out = sys.stdout
    made = 0
    for n, s in enumerate(found):
        kind = kinds[n % len(kinds)]
        places = [i for i, c in enumerate(s) if han(c) and 0 < i < len(s) - 1]
        wrong = None
        for _ in range(20):
            if kind == "clean":
                wrong = s
                break
            i = rng.choice(places)
            c = s[i]
            if kind in ("sound", "shape"):
                options = (sound if kind == "sound" else shape).get(c, [])
                if options:
                    wrong = s[:i] + rng.choice(options) + s[i + 1:]
                    break
            elif kind == "missing":
                if han(s[i - 1]) and han(s[i + 1]):
                    wrong = s[:i] + s[i + 1:]
                    break
            else:
                slipped = c if rng.random() < 0.5 else rng.choice(pool)
                wrong = s[:i] + slipped + s[i:]
                break
        if wrong is None:
            continue
        part = "held" if int(hashlib.sha1(s.encode()).hexdigest(), 16) % 5 == 0 else "tune"
        out.write(f"{kind}\t{wrong}\t{s}\t{part}\n")
        made += 1
    print(f"make_slips: {len(found)} sentences, {made} lines", file=sys.stderr)


if __name__ == "__main__":
    main()
