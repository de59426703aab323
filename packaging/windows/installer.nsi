; The Windows installer, made by scripts/windows-build.sh with makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.1.0 -DSTAGE=<the zip's folder> -DICON=<chengwenxia.ico> -DOUTFILE=<setup.exe>
; It installs for the current user alone, without administrator rights, into %LOCALAPPDATA%\Programs\澄文匣: the
; three programs, libime's DLL and language model (data\libime\zh_CN.lm), 说明.txt and the licences; Start-menu entries for 澄文匣 and 澄文匣工作台; 用澄文匣工作台检查 in
; the 打开方式 list of .docx files; an uninstaller in 应用和功能. The uninstaller removes what was installed and
; the registrations, nothing else: reports, settings, word lists and the results store stay. /S works for both.

; A 64-bit installer, as the programs are.
Target amd64-unicode
Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION
    !error "VERSION must be given with -D"
!endif
!ifndef STAGE
    !error "STAGE must be given with -D"
!endif
!ifndef ICON
    !error "ICON must be given with -D"
!endif
!ifndef OUTFILE
    !error "OUTFILE must be given with -D"
!endif

!define PRODUCT "澄文匣"
!define PUBLISHER "澄文匣开发者"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\chengwenxia"
!define PROGID "chengwenxia.Workbench.docx"
!define OPEN_WITH "用澄文匣工作台检查"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} 安装"
UninstallCaption "${PRODUCT} ${VERSION} 卸载"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "版权所有 © 2026 ${PUBLISHER}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\chengwenxia-workbench.exe"
!define MUI_FINISHPAGE_RUN_TEXT "启动澄文匣工作台"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Install"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}/chengwenxia.exe"
    File "${STAGE}/chengwenxia-workbench.exe"
    File "${STAGE}/chengwenxia-cli.exe"
    File "${STAGE}/libIMECore.dll"
    File "${STAGE}/说明.txt"
    ; The built-in checker's language model, where the programs look for it.
    SetOutPath "$INSTDIR\data\libime"
    File "${STAGE}/data/libime/zh_CN.lm"
    SetOutPath "$INSTDIR\licenses"
    File "${STAGE}/licenses/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; Started from the Start menu, the programs work in the user's Documents: the main window's reports
    ; (分析结果) and saved settings (info.pkl) land there, never in the program's folder.
    SetOutPath "$DOCUMENTS"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\chengwenxia.exe" "" "$INSTDIR\chengwenxia.exe" 0
    CreateShortCut "$SMPROGRAMS\${PRODUCT}工作台.lnk" "$INSTDIR\chengwenxia-workbench.exe" "" \
        "$INSTDIR\chengwenxia-workbench.exe" 0
    SetOutPath "$INSTDIR"

    ; 打开方式 for .docx, for this user: a ProgID of its own, offered beside the program that opens .docx now.
    WriteRegStr HKCU "Software\Classes\${PROGID}" "" "Word 文档"
    WriteRegStr HKCU "Software\Classes\${PROGID}" "FriendlyTypeName" "Word 文档"
    WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\chengwenxia-workbench.exe,0"
    WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open" "" "${OPEN_WITH}"
    WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open" "FriendlyAppName" "${OPEN_WITH}"
    WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\chengwenxia-workbench.exe" "%1"'
    WriteRegStr HKCU "Software\Classes\.docx\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKCU "Software\Classes\Applications\chengwenxia-workbench.exe" "FriendlyAppName" "${OPEN_WITH}"
    WriteRegStr HKCU "Software\Classes\Applications\chengwenxia-workbench.exe\SupportedTypes" ".docx" ""
    WriteRegStr HKCU "Software\Classes\Applications\chengwenxia-workbench.exe\shell\open\command" "" \
        '"$INSTDIR\chengwenxia-workbench.exe" "%1"'

    ; 应用和功能 / 程序和功能
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\chengwenxia.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    SectionGetSize 0 $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

    ; Explorer rereads the file associations.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$INSTDIR\chengwenxia.exe"
    Delete "$INSTDIR\chengwenxia-workbench.exe"
    Delete "$INSTDIR\chengwenxia-cli.exe"
    Delete "$INSTDIR\libIMECore.dll"
    Delete "$INSTDIR\说明.txt"
    Delete "$INSTDIR\data\libime\zh_CN.lm"
    RMDir "$INSTDIR\data\libime"
    RMDir "$INSTDIR\data"
    Delete "$INSTDIR\licenses\*.*"
    RMDir "$INSTDIR\licenses"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when nothing else is left in it: whatever the user put there stays.
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}工作台.lnk"

    DeleteRegValue HKCU "Software\Classes\.docx\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty HKCU "Software\Classes\.docx\OpenWithProgids"
    DeleteRegKey /ifempty HKCU "Software\Classes\.docx"
    DeleteRegKey HKCU "Software\Classes\${PROGID}"
    DeleteRegKey HKCU "Software\Classes\Applications\chengwenxia-workbench.exe"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
