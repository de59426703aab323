# Windows only: the product's icon and version in each program (what Explorer shows, 文件版本 and 产品名称 among
# it). The icon is made at build time from data/org.chengwenxia.Chengwenxia.svg (rsvg-convert draws each size,
# ImageMagick packs them); the resource script is compiled by the toolchain's windres.
enable_language(RC)
find_program(CWX_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(CWX_IMAGEMAGICK_CONVERT convert REQUIRED)

set(CWX_RC_ICON ${CMAKE_BINARY_DIR}/windows-resources/chengwenxia.ico)
set(cwx_icon_svg ${PROJECT_SOURCE_DIR}/data/${CHENGWENXIA_APP_ID}.svg)
set(cwx_icon_pngs "")
set(cwx_icon_steps "")
foreach(size 16 24 32 48 64 256)
    set(png ${CMAKE_BINARY_DIR}/windows-resources/icon-${size}.png)
    list(APPEND cwx_icon_pngs ${png})
    list(APPEND cwx_icon_steps COMMAND ${CWX_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${cwx_icon_svg})
endforeach()
add_custom_command(OUTPUT ${CWX_RC_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows-resources
    ${cwx_icon_steps}
    COMMAND ${CWX_IMAGEMAGICK_CONVERT} ${cwx_icon_pngs} ${CWX_RC_ICON}
    DEPENDS ${cwx_icon_svg}
    COMMENT "Making the programs' icon"
    VERBATIM)
add_custom_target(cwx_windows_icon DEPENDS ${CWX_RC_ICON})

string(REPLACE "." "," CWX_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

# Gives program `target` (its file named `name`.exe) the icon and a version block saying what it is.
function(cwx_windows_resources target name description)
    set(CWX_RC_NAME ${name})
    set(CWX_RC_DESCRIPTION ${description})
    set(rc ${CMAKE_BINARY_DIR}/windows-resources/${name}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${CWX_RC_ICON})
    add_dependencies(${target} cwx_windows_icon)
endfunction()
