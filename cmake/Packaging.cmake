# make package: a Debian package whose dependencies dpkg-shlibdeps reads off the installed binaries.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "chengwenxia")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "澄文匣开发者 <chengwenxia@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Proofread Chinese Word documents with an online correction service")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "澄文匣 cuts the checkable paragraphs of a Chinese .docx document into sentences,
sends them one at a time to an online text-correction service and writes every
sentence with errors into a Word report. Includes the window program chengwenxia,
the workbench chengwenxia-workbench (many documents, a built-in checker that needs
no account, the findings in a table, reviewed copies with tracked changes) and the
command-line companion chengwenxia-cli.")
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its display plugins at run time, so no link shows the window program needs them; without
# qt6-qpa-plugins (only recommended by Qt's own packages) it cannot open a window at all.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own texts (the standard dialogs' buttons) in the user's language: loaded at run time, so no link shows it.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-translations-l10n")
# The workbench's .xlsx export links libxlsxwriter (found by dpkg-shlibdeps); LibreOffice, when there, turns
# .doc, .wps, .rtf and .odt documents into .docx for checking.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-writer")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
