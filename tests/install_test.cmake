# cmake --install into a scratch prefix: the programs, the desktop entry, the icon and the AppStream
# metainfo land in the standard places, and the desktop tools accept them.
set(prefix ${WORK}/install-test)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} RESULT_VARIABLE code OUTPUT_QUIET
                ERROR_VARIABLE err)
if(NOT code EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(id org.chengwenxia.Chengwenxia)
set(workbench org.chengwenxia.Workbench)
foreach(f bin/chengwenxia bin/chengwenxia-cli bin/chengwenxia-workbench share/applications/${id}.desktop
        share/applications/${workbench}.desktop
        share/icons/hicolor/scalable/apps/${id}.svg share/metainfo/${id}.metainfo.xml
        share/metainfo/${workbench}.metainfo.xml share/doc/chengwenxia/copyright
        share/man/man1/chengwenxia.1.gz share/man/man1/chengwenxia-workbench.1.gz share/man/man1/chengwenxia-cli.1.gz)
    if(NOT EXISTS ${prefix}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()

function(check)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0)
        message(FATAL_ERROR "${ARGN}: exit ${code}\n${out}${err}")
    endif()
endfunction()
# The validators come from desktop-file-utils and appstream (make test installs them); a plain build on a machine
# without them checks the layout and says what it left out.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
set(skipped "")
if(DESKTOP_FILE_VALIDATE)
    check(${DESKTOP_FILE_VALIDATE} ${prefix}/share/applications/${id}.desktop)
    check(${DESKTOP_FILE_VALIDATE} ${prefix}/share/applications/${workbench}.desktop)
else()
    list(APPEND skipped "desktop-file-validate")
endif()
if(APPSTREAMCLI)
    check(${APPSTREAMCLI} validate --no-net --explain ${prefix}/share/metainfo/${id}.metainfo.xml)
    check(${APPSTREAMCLI} validate --no-net --explain ${prefix}/share/metainfo/${workbench}.metainfo.xml)
else()
    list(APPEND skipped "appstreamcli")
endif()

# The entry starts the installed program and shows the installed icon.
file(READ ${prefix}/share/applications/${id}.desktop entry)
if(NOT entry MATCHES "\nExec=chengwenxia\n" OR NOT entry MATCHES "\nIcon=${id}\n" OR NOT entry MATCHES "Categories=Office;")
    message(FATAL_ERROR "desktop entry does not start chengwenxia with its icon in Office:\n${entry}")
endif()
# The workbench's entry sits beside it, takes the files it is opened with and shows the same icon.
file(READ ${prefix}/share/applications/${workbench}.desktop entry)
if(NOT entry MATCHES "\nExec=chengwenxia-workbench %F\n" OR NOT entry MATCHES "\nIcon=${id}\n"
   OR NOT entry MATCHES "Categories=Office;" OR NOT entry MATCHES "\nName=澄文匣工作台\n")
    message(FATAL_ERROR "desktop entry does not start chengwenxia-workbench with the icon in Office:\n${entry}")
endif()
check(${prefix}/bin/chengwenxia-cli --version)
# The workbench answers --version and --help without a display and ends.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                ${prefix}/bin/chengwenxia-workbench --version RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 20)
if(NOT code EQUAL 0 OR NOT out MATCHES "^chengwenxia-workbench .* [0-9]+\\.[0-9]+")
    message(FATAL_ERROR "chengwenxia-workbench --version: exit ${code}\n${out}${err}")
endif()

# The workbench's AppStream entry shows its screenshot and says what it checks without the network.
file(READ ${prefix}/share/metainfo/${workbench}.metainfo.xml meta)
if(NOT meta MATCHES "<screenshot type=\"default\">" OR NOT meta MATCHES "<launchable type=\"desktop-id\">${workbench}.desktop<"
   OR NOT meta MATCHES "不联网" OR NOT meta MATCHES "needs no network")
    message(FATAL_ERROR "workbench metainfo lacks its screenshot, its launcher or what it checks offline:\n${meta}")
endif()

# The copyright file is machine-readable and names every source of the data the programs carry, with its
# licence's text.
file(READ ${prefix}/share/doc/chengwenxia/copyright copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    message(FATAL_ERROR "copyright is not in the machine-readable format")
endif()
foreach(needed "jieba" "ECSpell" "Unihan" "libime" "\nLicense: Expat\n Permission is hereby granted"
        "\nLicense: Unicode-3.0\n UNICODE LICENSE V3|\nLicense: Unicode-3.0\n COPYRIGHT AND PERMISSION NOTICE"
        "\nLicense: LGPL-2.1\\+\n")
    if(NOT copyright MATCHES "${needed}")
        message(FATAL_ERROR "copyright lacks ${needed}")
    endif()
endforeach()
# Every license a Files paragraph names has its own paragraph with the text.
string(REGEX MATCHALL "\nFiles: [^\n]*\n(Copyright: [^\n]*\n( [^\n]*\n)*)?License: [^\n]*" files_paragraphs "${copyright}")
foreach(p IN LISTS files_paragraphs)
    string(REGEX REPLACE ".*License: " "" names "${p}")
    string(REPLACE " and " ";" names "${names}")
    foreach(name IN LISTS names)
        string(REPLACE "+" "\\+" pattern "${name}")
        if(NOT copyright MATCHES "\n\nLicense: ${pattern}\n ")
            message(FATAL_ERROR "copyright: no text for the licence ${name}")
        endif()
    endforeach()
endforeach()

# The manual pages are gzipped roff that man renders without errors.
find_program(MAN man)
foreach(page chengwenxia chengwenxia-workbench chengwenxia-cli)
    set(gz ${prefix}/share/man/man1/${page}.1.gz)
    check(gzip -t ${gz})
    if(MAN)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=100 ${MAN} -l ${gz}
                        RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT code EQUAL 0 OR NOT out MATCHES "NAME" OR err MATCHES "error")
            message(FATAL_ERROR "man ${page}: exit ${code}\n${err}")
        endif()
    endif()
endforeach()
if(NOT MAN)
    list(APPEND skipped "man")
endif()
file(REMOVE_RECURSE ${prefix})
if(skipped)
    message("validation skipped: ${skipped} not installed")
endif()
