#!/usr/bin/python3
"""Drives the workbench through AT-SPI by accessible names: a document with a misspelling is added, the
built-in checker (preselected without an account) checks it after 开始检测, the document list says 完成, the
finding is in 检测结果, 状态 sums the check up, the document's own report opens with its heading and the
reviewed copy is on disk. A second start hands its document to the window and ends; 导出 writes the findings
into a workbook named in the (Chinese) file dialog.
Usage: atspi_drive.py WORKBENCH WORK_DIR"""

import os
import subprocess
import sys
import time
import zipfile

import pyatspi

workbench, work = sys.argv[1], sys.argv[2]
reports = os.path.join(work, "分析结果")
os.makedirs(os.path.join(work, "config", "chengwenxia"), exist_ok=True)
with open(os.path.join(work, "config", "chengwenxia", "workbench.ini"), "w", encoding="utf-8") as f:
    f.write("[check]\nreport_folder=%s\n" % reports)

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def write_docx(document, paragraphs):
    with zipfile.ZipFile(document, "w") as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
                   'wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
                   'officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>%s'
                   '</w:body></w:document>' % (W, "".join("<w:p><w:r><w:t>%s</w:t></w:r></w:p>" % p for p in paragraphs)))


document = os.path.join(work, "通知.docx")
write_docx(document, ["我们要再接再励，争取更大的胜利和新的成绩。", "今天我们讨论了项目的进度安排和下一步的工作。"])
second = os.path.join(work, "第二份 通知.docx")
write_docx(second, ["大家一定要再接再励，把工作做好。"])


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def wait_for(what, find, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def find_app():
    apps = all_apps()
    return apps[0] if apps else None


def by_name(root, name, role=None):
    def match(node):
        return node is not None and node.name == name and (role is None or node.getRole() == role)
    return pyatspi.utils.findDescendant(root, match)


def all_apps():
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        for k in range(app.childCount):
            w = app.getChildAtIndex(k)
            if w is not None and w.name == "澄文匣工作台":
                found.append(app)
    return found


def cell_text(table, row, column):
    cell = table.queryTable().getAccessibleAt(row, column)
    return cell.name if cell is not None else ""


# Under a Chinese locale, so that Qt's own dialogs speak Chinese too.
chinese = dict(os.environ, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8", LANGUAGE="zh_CN")
program = subprocess.Popen([workbench, document], env=chinese)
started = [1]


def find_running_app():
    # A display that is not taking connections yet under a loaded machine ends the program at once: start it
    # again, twice at most, rather than wait the whole minute for a window that cannot come.
    global program
    if program.poll() is not None and started[0] < 3:
        time.sleep(1)
        program = subprocess.Popen([workbench, document], env=chinese)
        started[0] += 1
    return find_app()


try:
    app = wait_for("the window on the AT-SPI bus", find_running_app)
    for name, role in [("添加文件", pyatspi.ROLE_PUSH_BUTTON), ("添加文件夹", pyatspi.ROLE_PUSH_BUTTON),
                       ("开始检测", pyatspi.ROLE_PUSH_BUTTON), ("停止", pyatspi.ROLE_PUSH_BUTTON),
                       ("设置", pyatspi.ROLE_PUSH_BUTTON), ("打开报告", pyatspi.ROLE_PUSH_BUTTON),
                       ("打开校对稿", pyatspi.ROLE_PUSH_BUTTON), ("检测方式", pyatspi.ROLE_COMBO_BOX),
                       ("中文分号分句", pyatspi.ROLE_CHECK_BOX), ("生成校对稿", pyatspi.ROLE_CHECK_BOX),
                       ("重新检测全部", pyatspi.ROLE_CHECK_BOX), ("文档列表", pyatspi.ROLE_TABLE), ("检测结果", pyatspi.ROLE_TABLE)]:
        if by_name(app, name, role) is None:
            fail("no control named %s" % name)

    documents = by_name(app, "文档列表", pyatspi.ROLE_TABLE)
    wait_for("the document in 文档列表", lambda: documents.queryTable().nRows >= 1)
    if cell_text(documents, 0, 0) != "通知.docx" or cell_text(documents, 0, 1) != "等待":
        fail("document list shows %r %r" % (cell_text(documents, 0, 0), cell_text(documents, 0, 1)))

    start = by_name(app, "开始检测", pyatspi.ROLE_PUSH_BUTTON)
    start.queryAction().doAction(0)
    wait_for("完成 in 文档列表", lambda: cell_text(documents, 0, 1).startswith("完成"))

    # The time left says the check is over, and says it to a screen reader too.
    time_left = by_name(app, "剩余时间")
    if time_left is None:
        fail("no control named 剩余时间")
    wait_for("检测结束 told as 剩余时间's description", lambda: time_left.description == "检测结束")

    findings = by_name(app, "检测结果", pyatspi.ROLE_TABLE)
    wait_for("a finding in 检测结果", lambda: findings.queryTable().nRows >= 1)
    sentence, suggestion, source = (cell_text(findings, 0, c) for c in range(3))
    if "再接再励" not in sentence or "厉" not in suggestion or not source.startswith("内置检查"):
        fail("finding shows %r %r %r" % (sentence, suggestion, source))

    status = by_name(app, "状态", pyatspi.ROLE_TEXT)
    if status is None:
        fail("no control named 状态")
    summary = wait_for("the summary in 状态",
                       lambda: (lambda t: t if "本次检测了 1 份文档" in t else None)(
                           status.queryText().getText(0, -1)))
    if "发现 1 处错误" not in summary:
        fail("状态 says %r" % summary)

    report = os.path.join(reports, "通知_检测报告.docx")
    if not os.path.exists(report):
        fail("no report of its own at " + report)
    with zipfile.ZipFile(report) as z:
        body = z.read("word/document.xml").decode("utf-8")
    for text in ("文档：通知.docx", "检测方式：内置检查", "错误写法"):
        if text not in body:
            fail("the report lacks %r" % text)
    if body.index("文档：通知.docx") > body.index("错误写法"):
        fail("the report's heading does not come first")

    copy = os.path.join(reports, "通知_校对.docx")
    if not os.path.exists(copy):
        fail("no reviewed copy at " + copy)

    # A second start, as 打开方式 in a file manager does: the running window takes the document, the start ends.
    later = subprocess.run([workbench, second], timeout=60, capture_output=True, env=chinese)
    if later.returncode != 0:
        fail("the second start ended with %d: %r" % (later.returncode, later.stderr))
    wait_for("the second document in 文档列表", lambda: documents.queryTable().nRows >= 2)
    if cell_text(documents, 1, 0) != "第二份 通知.docx":
        fail("second row shows %r" % cell_text(documents, 1, 0))
    if len(all_apps()) != 1:
        fail("%d workbench windows on the bus" % len(all_apps()))
    start.queryAction().doAction(0)
    wait_for("完成 for the second document", lambda: cell_text(documents, 1, 1).startswith("完成"))

    # 导出 through the file dialog, whose own texts are Chinese.
    by_name(app, "导出", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
    dialog = wait_for("the export dialog", lambda: by_name(app, "导出检测结果"))

    def name_field():
        def editable(node):
            return (node is not None and node.getRole() == pyatspi.ROLE_TEXT and
                    node.getState().contains(pyatspi.STATE_EDITABLE) and "文件名" in (node.name or ""))
        return pyatspi.utils.findDescendant(dialog, editable)
    field = wait_for("the file name field named in Chinese", name_field)
    table = os.path.join(work, "检测结果.xlsx")
    field.queryEditableText().setTextContents(table)

    def save_button():
        return pyatspi.utils.findDescendant(
            dialog, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and (n.name or "").startswith("保存"))
    wait_for("the 保存 button", save_button).queryAction().doAction(0)
    wait_for("the workbook", lambda: os.path.exists(table))
    time.sleep(0.5)
    with zipfile.ZipFile(table) as z:
        strings = z.read("xl/sharedStrings.xml").decode("utf-8")
    for needed in ["文档", "错误写法", "通知.docx", "第二份 通知.docx", "再接再励"]:
        if needed not in strings:
            fail("the workbook lacks %r" % needed)
    print("workbench driven by accessible names: 完成, finding %r → %r (%s), summary %r, report %s, reviewed copy %s; "
          "a second start handed its document over; exported %s"
          % (sentence, suggestion, source, summary.replace("\n", " / "), report, copy, table))
finally:
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
