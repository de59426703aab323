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
        share/icons/hicolor/scalable/apps/${id}.svg share/metainfo/${id}.metainfo.xml)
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
file(REMOVE_RECURSE ${prefix})
if(skipped)
    message("validation skipped: ${skipped} not installed")
endif()
