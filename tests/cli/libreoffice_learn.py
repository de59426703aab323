#!/usr/bin/python3
"""A reviewed copy worked on in LibreOffice itself, then learned from.

Makes a document with five slips, checks it with the built-in checker into a reviewed copy, opens the copy in
LibreOffice, accepts the changes of the first two paragraphs, rejects those of the next two, leaves the last
one, saves it as Word does (.docx), and has the command line learn from it. What LibreOffice wrote must be read
as what the user did, and the next check must leave out the two turned-down findings.

Exit code 77 (skipped) when LibreOffice or its Python bridge is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

try:
    import uno
    from com.sun.star.beans import PropertyValue
except ImportError:
    print("skipped: LibreOffice's Python bridge (python3-uno) is not installed")
    sys.exit(77)

if shutil.which("soffice") is None:
    print("skipped: LibreOffice (soffice) is not installed")
    sys.exit(77)

CLI = sys.argv[1]
SENTENCES = [
    ("希望大家再接再励，争取更好的成绩。", "accept"),
    ("孩子们迫不急待地打开了礼物。", "accept"),
    ("那天早上他一股作气爬到了山顶。", "reject"),
    ("我们做研究从来不能默守成规。", "reject"),
    ("那年冬天他其实已经走头无路了。", "leave"),
]

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def write_document(path):
    body = "".join(f'<w:p><w:r><w:t>{text}</w:t></w:r></w:p>' for text, _ in SENTENCES)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
                   'officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml",
                   f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="{W}">'
                   f'<w:body>{body}</w:body></w:document>')


def run_cli(work, env, *args):
    done = subprocess.run([CLI, *args], cwd=work, env=env, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        sys.exit(f"chengwenxia-cli {' '.join(args)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout + done.stderr


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class Office:
    """A LibreOffice of its own, with a profile in the test's folder, reached through a pipe."""

    def __init__(self, work):
        self.pipe = f"cwx-learn-{os.getpid()}"
        self.process = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
             "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.join(work, "office-profile")),
             f"--accept=pipe,name={self.pipe};urp;"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 90
        while True:
            try:
                self.context = resolver.resolve(f"uno:pipe,name={self.pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    sys.exit("LibreOffice did not start")
                time.sleep(0.5)
        smgr = self.context.ServiceManager
        self.desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", self.context)
        self.dispatcher = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", self.context)

    def work_on(self, path):
        """Accepts, rejects or leaves each paragraph's changes as SENTENCES says, and saves in place."""
        url = uno.systemPathToFileUrl(path)
        doc = self.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
        if doc is None:
            sys.exit("LibreOffice could not open the reviewed copy")
        ours = [r for r in doc.Redlines if r.RedlineAuthor == "澄文匣"]
        if not ours:
            sys.exit("LibreOffice shows none of our tracked changes in the copy")
        frame = doc.CurrentController.Frame
        paragraphs = doc.Text.createEnumeration()
        index = 0
        while paragraphs.hasMoreElements():
            paragraph = paragraphs.nextElement()
            text = paragraph.String
            matching = [action for sentence, action in SENTENCES if sentence[:4] in text]
            if not matching or matching[0] == "leave":
                continue
            doc.CurrentController.select(paragraph)
            command = ".uno:AcceptTrackedChange" if matching[0] == "accept" else ".uno:RejectTrackedChange"
            self.dispatcher.executeDispatch(frame, command, "", 0, ())
            index += 1
        left = [r for r in doc.Redlines if r.RedlineAuthor == "澄文匣"]
        doc.store()
        doc.close(True)
        return len(ours), len(left), index

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()


def main():
    with tempfile.TemporaryDirectory(prefix="cwx-lo-learn-") as work:
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_CACHE_HOME=os.path.join(work, "cache"))
        document = os.path.join(work, "稿件.docx")
        write_document(document)
        said = run_cli(work, env, "check", "--engine", "local", "--review", "稿件.docx")
        if "发现 findings: 5" not in said:
            sys.exit("the built-in checker did not find the five slips:\n" + said)
        copy = os.path.join(work, "分析结果", "稿件_校对.docx")
        if not os.path.exists(copy):
            sys.exit("no reviewed copy at " + copy + ":\n" + said)

        office = Office(work)
        try:
            before, left, handled = office.work_on(copy)
        finally:
            office.close()
        print(f"LibreOffice: {before} tracked changes of ours, {handled} paragraphs handled, {left} left")
        if handled != 4 or left == 0 or left >= before:
            sys.exit("LibreOffice did not accept and reject the changes as asked")
        with zipfile.ZipFile(copy) as z:
            saved = re.sub(r"<[^>]+>", "", z.read("word/document.xml").decode("utf-8"))
        if "再接再厉" not in saved or "一股作气" not in saved:
            sys.exit("the copy LibreOffice saved does not read as expected:\n" + saved)

        said = run_cli(work, env, "learn", copy)
        print(said.strip())
        if not re.search(r"接受 2，拒绝 2，未处理 1，已改写 0", said):
            sys.exit("learning read the copy LibreOffice saved wrongly:\n" + said)

        # The turned-down findings are not reported in this document again; the others still are.
        os.remove(os.path.join(work, "分析结果", "稿件.doc.docx"))
        said = run_cli(work, env, "check", "--engine", "local", "稿件.docx")
        if "发现 findings: 3" not in said:
            sys.exit("the next check did not leave out the two turned-down findings:\n" + said)
        with zipfile.ZipFile(os.path.join(work, "分析结果", "稿件.doc.docx")) as z:
            report = re.sub(r"<[^>]+>", "", z.read("word/document.xml").decode("utf-8"))
        if "一股作气" in report or "默守成规" in report or "再接再励" not in report:
            sys.exit("the next report holds the wrong findings:\n" + report)
        print("ok")


main()
