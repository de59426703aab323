#!/usr/bin/python3
"""The peer of report_bench: python-docx opens a report, adds one entry's four paragraphs and saves it.

Usage: report_append_peer.py REPORT.docx [RUNS]. Prints the best time of RUNS (default 7) in milliseconds,
each run timed from opening to the end of saving, the interpreter's start and the import left out.
"""
import sys
import time

import docx
from docx.shared import RGBColor


def append_entry(path, n):
    report = docx.Document(path)
    report.add_paragraph("错误写法", style="Heading 1")
    sentence = report.add_paragraph()
    sentence.add_run("今天我们讨论了")
    red = sentence.add_run("项目")
    red.font.color.rgb = RGBColor(0xFF, 0x00, 0x00)
    sentence.add_run("的进度安排，第%d次补充。" % n)
    report.add_paragraph("正确写法", style="Heading 1")
    report.add_paragraph("今天我们讨论了工程的进度安排，第%d次补充。" % n)
    report.save(path)


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    best = float("inf")
    for n in range(runs):
        start = time.perf_counter()
        append_entry(path, n)
        best = min(best, time.perf_counter() - start)
    print("%.2f" % (best * 1000))


if __name__ == "__main__":
    main()
