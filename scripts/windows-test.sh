#!/usr/bin/env bash
# Runs the Windows build under wine, inside Xvfb, in a wine prefix of its own: the unit tests built for
# Windows, the key store and Qt's paths, then the zip's programs from a folder named "澄文匣 测试": the built-in
# checker on a shared document, a reviewed copy, a check against the test suite's fake service (run natively:
# wine shares the loopback), and a picture of each window (docs/windows-window.png, docs/windows-workbench.png);
# last the installer: installed silently, the installed command line's built-in checker finding a slip with the
# language model installed beside it, the installed workbench opening a document with a Chinese name in a
# folder with a space as 打开方式 hands it over, checked with 内置检查 into a reviewed copy, then uninstalled
# silently with the user's files kept (picture: docs/windows-installed-workbench.png).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/windows"
zip="$(ls "$build"/chengwenxia-*-windows-x64.zip 2>/dev/null | head -n1 || true)"
[ -n "$zip" ] || { echo "No Windows build: run make windows first." >&2; exit 1; }
corpus="$root/../shared/corpus/docx"
sample="$corpus/chatchat-zh-psr-guide-part1-draft-wps.docx"

work="$(mktemp -d)"
export CWX_WINEPREFIX="$work/wine"
wine_run() { "$root/scripts/wine-run.sh" "$@"; }
cleanup() {
    [ -n "${fake_pid:-}" ] && kill "$fake_pid" 2>/dev/null || true
    WINEPREFIX="$CWX_WINEPREFIX" wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { printf 'PASS  %s\n' "$*"; }
failed() { printf 'FAIL  %s\n' "$*"; failures=$((failures + 1)); }
skip() { printf 'SKIP  %s\n' "$*"; }

# A Chinese font for the windows: Noto CJK (Debian's fonts-noto-cjk) in the prefix's font folder. The zip itself
# relies on the fonts every Chinese Windows has.
wine_run cmd /c exit >/dev/null 2>&1 || true
fonts="$CWX_WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for f in /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc; do
    [ -f "$f" ] && ln -sf "$f" "$fonts/"
done

folder="$work/澄文匣 测试"
mkdir -p "$folder"
unzip -q "$zip" -d "$work/unpacked"
cp -r "$work"/unpacked/*/. "$folder/"
cd "$folder"

# 1. The unit tests built for Windows: every one of the suite's that needs no real service. Those that have no
# meaning on Windows skip, each saying why (listed after each program).
# gtest_count PASSED|SKIPPED LOG: how many tests the closing lines of a GoogleTest run count so.
gtest_count() { grep -o "$1 *\\] [0-9][0-9]* test" "$2" | tail -n1 | grep -o '[0-9][0-9]*' || echo 0; }
# unit_suite WHAT EXE [RUNNER...]: runs build/windows/tests/EXE (through RUNNER, default wine-run.sh).
unit_suite() {
    local what="$1" exe="$build/tests/$2" log="$work/${2%.exe}.log"
    shift 2
    [ $# -gt 0 ] || set -- "$root/scripts/wine-run.sh"
    if [ ! -f "$exe" ]; then
        failed "$what: $exe is not built (make windows)"
        return
    fi
    local status=0
    "$@" "$exe" >"$log" 2>&1 || status=$?
    sed -i 's/\r$//' "$log"  # lines as the Windows programs end them
    if [ "$status" -eq 0 ]; then
        pass "$what: $(gtest_count PASSED "$log") passed, $(gtest_count SKIPPED "$log") skipped"
    else
        failed "$what"; { grep -E '^\[  FAILED  \]' "$log" | sort -u | head -n 60; tail -n 5 "$log"; } || true
    fi
    local skipped
    skipped="$(awk '/^\[ RUN      \]/ { name = $4 } / Skipped$/ { getline why; print "        " name ": " why }' "$log" | sort -u)"
    if [ -n "$skipped" ]; then echo "      skipped on Windows, and why:"; echo "$skipped"; fi
}
unit_suite "unit tests" windows_tests.exe
grep -E '^(GBK two-byte|BMP characters|  first)' "$work/windows_tests.log" || true

# The key store against the Credential Manager (stores, reads, replaces a secret through the window program's
# store) and file names as the windows receive them; a window is made, so inside Xvfb.
unit_suite "key store and Qt paths" windows_qt_tests.exe xvfb-run -a "$root/scripts/wine-run.sh"
# The window's and the workbench's suites, on Qt's offscreen platform linked into them.
unit_suite "the window's suite" frontend_tests.exe
unit_suite "the workbench's suite" workbench_tests.exe

# The command line's exit codes, --version, --help and split, as the Linux suite checks them (cli_split).
if cmake -DCLI="$root/scripts/wine-run.sh;$(find "$build/src" -name chengwenxia-cli.exe | head -n1)" -DCORPUS="$corpus" -DCORPUS_FOR_CLI="Z:$corpus" \
    -DVERSION="$(sed -n 's/^project(chengwenxia VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" \
    -P "$root/tests/cli/split_test.cmake" >"$work/split_test.log" 2>&1; then
    pass "cli_split$(grep -o ': corpus part skipped' "$work/split_test.log" || true)"
else
    failed "cli_split"; cat "$work/split_test.log"
fi

# 2. The command line, from the folder with a Chinese name and a space.
cp "$sample" "$folder/项目说明 初稿.docx"
out="$(wine_run ./chengwenxia-cli.exe --version 2>&1 || true)"
[[ "$out" == *"澄文匣"* ]] && pass "cli --version: $out" || failed "cli --version: $out"
if wine_run ./chengwenxia-cli.exe split "项目说明 初稿.docx" >"$work/split.txt" 2>&1 && [ -s "$work/split.txt" ]; then
    pass "cli split: $(wc -l <"$work/split.txt") sentences"
else
    failed "cli split"; head "$work/split.txt"
fi
if wine_run ./chengwenxia-cli.exe check --engine local "项目说明 初稿.docx" >"$work/check.txt" 2>&1; then
    report="$(find "$folder/分析结果" -name "*.docx" ! -name "*_校对.docx" 2>/dev/null | head -n1 || true)"
    if [ -n "$report" ]; then pass "built-in checker: report $(basename "$report"), $(tail -n 3 "$work/check.txt" | tr '\n' ' ')"
    else pass "built-in checker: no findings ($(tail -n 2 "$work/check.txt" | tr '\n' ' '))"; fi
else
    failed "built-in checker"; cat "$work/check.txt"
fi
if wine_run ./chengwenxia-cli.exe check --engine local --review --fresh "项目说明 初稿.docx" >"$work/review.txt" 2>&1 &&
    copy="$(find "$folder" -name "*_校对.docx" | head -n1 || true)" && [ -n "$copy" ] &&
    unzip -p "$copy" word/document.xml | grep -q '<w:ins\|<w:del\|commentReference'; then
    pass "reviewed copy: $(basename "$copy"), $(grep -c '' "$work/review.txt") lines of output"
else
    failed "reviewed copy"; cat "$work/review.txt"
fi

# 3. Against the fake service, natively on 127.0.0.1.
fake="$root/build/default/tests/fake_service"
if [ ! -x "$fake" ]; then
    (cd "$root" && cmake --preset default >/dev/null && cmake --build build/default --target fake_service) >/dev/null 2>&1 || true
fi
if [ -x "$fake" ]; then
    mkfifo "$work/fake.in"
    "$fake" <"$work/fake.in" >"$work/fake.out" &
    fake_pid=$!
    exec {hold}>"$work/fake.in"  # its input stays open until the check is over
    for _ in $(seq 50); do [ -s "$work/fake.out" ] && break; sleep 0.2; done
    base="$(head -n1 "$work/fake.out")"
    if CHENGWENXIA_APP_ID=1 CHENGWENXIA_API_KEY=good-api-key CHENGWENXIA_SECRET_KEY=good-secret-key \
        wine_run ./chengwenxia-cli.exe check --engine service --interval 0 --endpoint "$base" "项目说明 初稿.docx" \
        >"$work/service.txt" 2>&1; then
        service_ok=1
    else
        service_ok=0
    fi
    exec {hold}>&-
    wait "$fake_pid" || true
    fake_pid=
    sent="$(sed -n 's/^sentences: //p' "$work/fake.out")"
    if [ "$service_ok" -eq 1 ] && [ "${sent:-0}" -gt 0 ]; then
        pass "fake service at $base: $sent sentences sent, $(tail -n 1 "$work/service.txt")"
    else
        failed "fake service ($sent sentences sent)"; cat "$work/service.txt"
    fi
else
    skip "fake service: build/default/tests/fake_service is not built (cmake --preset default first)"
fi

# 4. The windows, with Chinese text, under Xvfb; one picture each.
picture() {
    local out="$1"; shift
    xvfb-run -a -s "-screen 0 1100x760x24" bash -c '
        "$0" "$@" >/dev/null 2>&1 &
        program=$!
        sleep "${CWX_PICTURE_WAIT:-45}"
        import -window root "'"$out"'"
        kill "$program" 2>/dev/null || true
        WINEPREFIX="$CWX_WINEPREFIX" wineserver -k 2>/dev/null || true
    ' "$root/scripts/wine-run.sh" "$@"
}
# A window that has not drawn yet (a loaded machine, wine's first start) leaves the screen one colour: such a
# picture is taken again, waiting longer, and never replaces the README's.
drawn_picture() {
    local out="$1" shot="$work/shot.png" wait="${CWX_PICTURE_WAIT:-45}"
    shift
    for _ in 1 2 3; do
        rm -f "$shot"
        CWX_PICTURE_WAIT="$wait" picture "$shot" "$@" || true
        if [ -s "$shot" ] && [ "$(convert "$shot" -format %k info:)" -gt 16 ]; then
            mv "$shot" "$out"
            return 0
        fi
        wait=$((wait + 30))
    done
    return 1
}
if [ -f chengwenxia.exe ]; then
    drawn_picture "$root/docs/windows-window.png" ./chengwenxia.exe && pass "window: docs/windows-window.png" ||
        failed "window picture (the window never drew itself)"
    drawn_picture "$root/docs/windows-workbench.png" ./chengwenxia-workbench.exe "项目说明 初稿.docx" &&
        pass "workbench: docs/windows-workbench.png" || failed "workbench picture (the window never drew itself)"
else
    failed "the window programs are missing from the zip"
fi

# 5. The installer: installed silently for this user, the installed workbench handed a document the way 打开方式
# hands it over, checked with 内置检查 (the choice without an account), uninstalled silently.
setup="$(ls "$build"/chengwenxia-*-setup.exe 2>/dev/null | head -n1 || true)"
# A value of the user's registry as wine keeps it (user.reg, written when the wine server ends), UTF-8: reg.exe
# would print it in a code page. reg_value KEY [NAME] (no NAME: the key's default); reg_value KEY '*': every name.
reg_value() {
    WINEPREFIX="$CWX_WINEPREFIX" wineserver -w 2>/dev/null || true
    python3 - "$CWX_WINEPREFIX/user.reg" "$@" <<'PYTHON'
import re, sys
path, key = sys.argv[1], sys.argv[2].lower()
name = sys.argv[3] if len(sys.argv) > 3 else "@"
def text(v):
    return re.sub(r"\\x([0-9a-fA-F]{1,4})|\\(.)", lambda m: chr(int(m[1], 16)) if m[1] else m[2], v)
current = None
for line in open(path, encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    if line.startswith("["):
        current = text(line[1:line.index("]")]).lower()
        continue
    if current != key:
        continue
    m = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
    if not m:
        continue
    n = "@" if m[1] == "@" else text(m[1][1:-1])
    v = m[2]
    v = text(v[1:-1]) if v.startswith('"') else v
    if name == "*":
        print(f"{n}={v}")
    elif n.lower() == name.lower():
        print(v)
PYTHON
}
if [ -z "$setup" ]; then
    failed "installer: no build/windows/chengwenxia-*-setup.exe (make windows)"
else
    users="$CWX_WINEPREFIX/drive_c/users/$(id -un)"
    installed="$users/AppData/Local/Programs/澄文匣"
    uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\chengwenxia'
    if wine_run "$setup" /S && WINEPREFIX="$CWX_WINEPREFIX" wineserver -w && [ -f "$installed/chengwenxia-workbench.exe" ] &&
        [ -f "$installed/uninstall.exe" ] && [ -f "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/澄文匣工作台.lnk" ] &&
        [ -f "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/澄文匣.lnk" ]; then
        pass "installed with /S into $(basename "$(dirname "$installed")")/澄文匣, Start-menu entries 澄文匣 and 澄文匣工作台"
    else
        failed "silent install"; ls -la "$installed" 2>&1 | head
    fi
    listed="$(reg_value "$uninstall_key" '*')"
    if grep -qx 'DisplayName=澄文匣' <<<"$listed" && grep -q '^QuietUninstallString=.*uninstall.exe" /S$' <<<"$listed" &&
        grep -qx 'NoModify=dword:00000001' <<<"$listed" && grep -q '^DisplayVersion=' <<<"$listed"; then
        pass "listed in 应用和功能: $(grep '^DisplayName=\|^DisplayVersion=\|^Publisher=' <<<"$listed" | tr '\n' ' ')"
    else
        failed "uninstall entry"; echo "$listed"
    fi

    # The installed command line's built-in checker judges with the language model installed beside it: a slip
    # that word frequencies alone leave (进一部) is found and corrected (进一步).
    lm_dir="$work/模型 检查"
    mkdir -p "$lm_dir/d/_rels" "$lm_dir/d/word"
    printf '%s' '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>' >"$lm_dir/d/[Content_Types].xml"
    printf '%s' '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>' >"$lm_dir/d/_rels/.rels"
    printf '%s' '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>这个问题需要进一部研究。</w:t></w:r></w:p></w:body></w:document>' >"$lm_dir/d/word/document.xml"
    (cd "$lm_dir/d" && zip -qX "../研究 计划.docx" '[Content_Types].xml' _rels/.rels word/document.xml)
    if (cd "$lm_dir" && wine_run "$installed/chengwenxia-cli.exe" check --engine local "研究 计划.docx") >"$work/lm.txt" 2>&1 &&
        grep -q 'ori_frag: 部, correct_frag: 步' "$work/lm.txt" && grep -q '进一步研究' "$work/lm.txt" &&
        ! grep -q 'language model cannot be loaded' "$work/lm.txt"; then
        pass "installed built-in checker with its language model: 进一部 → 进一步"
    else
        failed "installed built-in checker with its language model"; cat "$work/lm.txt"
    fi

    # 打开方式: the command registered for .docx, run as Explorer runs it, on a document with a Chinese name in a
    # folder with a space.
    docs="$CWX_WINEPREFIX/drive_c/项目 资料"
    mkdir -p "$docs"
    cp "$corpus/chatchat-zh-psr-guide-part1-draft-wps.docx" "$docs/项目说明 初稿.docx"
    progid="$(reg_value 'Software\Classes\.docx\OpenWithProgids' '*' | grep -v '^@=' | head -n1 | cut -d= -f1)"
    command="$(reg_value "Software\\Classes\\$progid\\shell\\open\\command")"
    verb="$(reg_value "Software\\Classes\\$progid\\shell\\open" FriendlyAppName)"
    if [ -n "$progid" ] && [[ "$command" == *'chengwenxia-workbench.exe" "%1"'* ]] && [ "$verb" = "用澄文匣工作台检查" ]; then
        pass "打开方式 for .docx: $verb ($progid)"
    else
        failed "打开方式 registration: progid=$progid command=$command verb=$verb"
    fi
    program="$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$command")"
    rm -rf "$users/分析结果"
    xvfb-run -a -s "-screen 0 1100x760x24" bash -c '
        "$0" "$1" "$2" >/dev/null 2>&1 &
        for _ in $(seq 90); do
            window="$(xdotool search --name "澄文匣工作台" 2>/dev/null | head -n1)"
            [ -n "$window" ] && break
            sleep 1
        done
        sleep 5
        # 开始检查 (F5) with the engine chosen for a user without an account: 内置检查. There is no window
        # manager: the window is given the keyboard, then the key is typed.
        [ -n "$window" ] && xdotool windowfocus "$window" 2>/dev/null
        sleep 1
        xdotool key F5
        for _ in $(seq 120); do
            copy="$(find "$3" -name "*_校对.docx" 2>/dev/null | head -n1)"
            [ -n "$copy" ] && break
            sleep 1
        done
        sleep 8
        import -window root "$4"
        xdotool key ctrl+q 2>/dev/null || true
        sleep 3
        WINEPREFIX="$CWX_WINEPREFIX" wineserver -k 2>/dev/null || true
    ' "$root/scripts/wine-run.sh" "$program" 'C:\项目 资料\项目说明 初稿.docx' "$users/分析结果" "$work/installed.png" || true
    copy="$(find "$users/分析结果" -name "项目说明 初稿_校对.docx" 2>/dev/null | head -n1)"
    if [ -n "$copy" ] && unzip -p "$copy" word/document.xml | grep -q '<w:ins\|<w:del\|commentReference'; then
        pass "installed workbench, 内置检查 on C:\项目 资料\项目说明 初稿.docx: reviewed copy $(basename "$copy")"
    else
        failed "installed workbench: no reviewed copy of 项目说明 初稿.docx in $users/分析结果"; ls -la "$users/分析结果" 2>&1 | head
    fi
    if [ -s "$work/installed.png" ] && [ "$(convert "$work/installed.png" -format %k info:)" -gt 16 ]; then
        cp "$work/installed.png" "$root/docs/windows-installed-workbench.png"
        pass "picture: docs/windows-installed-workbench.png"
    else
        failed "picture of the installed workbench (the window never drew itself)"
    fi

    # Uninstalled silently: the program, its entries and registrations go; the user's files stay.
    mkdir -p "$users/AppData/Roaming/chengwenxia"
    echo "按装	安装" >"$users/AppData/Roaming/chengwenxia/typos.txt"
    wine_run "$installed/uninstall.exe" /S || true
    # The uninstaller goes on from a copy of itself in the temporary folder.
    for _ in $(seq 60); do [ -e "$installed/uninstall.exe" ] || break; sleep 1; done
    WINEPREFIX="$CWX_WINEPREFIX" wineserver -w || true
    left="$(reg_value "$uninstall_key" '*'; reg_value "Software\\Classes\\$progid" '*')"
    if [ ! -e "$installed/chengwenxia-workbench.exe" ] && [ ! -e "$installed" ] && [ -z "$left" ] &&
        [ ! -e "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/澄文匣工作台.lnk" ]; then
        pass "uninstalled with /S: program folder, Start-menu entries and registrations gone"
    else
        failed "silent uninstall"; ls -la "$installed" 2>&1 | head; echo "$left"
    fi
    if [ -f "$copy" ] && [ -f "$docs/项目说明 初稿.docx" ] && [ -f "$users/AppData/Roaming/chengwenxia/typos.txt" ] &&
        [ -n "$(find "$users/AppData/Local/chengwenxia" -name 'results.sqlite3' 2>/dev/null)" ]; then
        pass "kept after uninstalling: the reviewed copy and report, the document, the word list, the results store"
    else
        failed "user files after uninstalling"; find "$users/分析结果" "$users/AppData/Local/chengwenxia" 2>&1 | head
    fi
fi

echo
[ "$failures" -eq 0 ] && echo "Windows checks passed." || { echo "$failures Windows check(s) failed."; exit 1; }
