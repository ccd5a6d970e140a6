# A shared library whose exports use the callee-clean calling convention
# and are named exactly as a checked-in .def file lists them.
#
#   stdcall_library(TARGET DEF_FILE EXPORTS name... SOURCES src...)
#
# Windows: NAME.dll; the .def alone decides the exports (undecorated names,
# fixed ordinals where it gives them). The linker's own import library lists
# the undecorated names, which callers' stdcall references (_name@8) do not
# match, so it is rebuilt from the decorated names with dlltool -k.
# Elsewhere: libNAME.so exporting the names given and nothing else.
function(stdcall_library target def_file)
  cmake_parse_arguments(ARG "" "" "EXPORTS;SOURCES" ${ARGN})
  if(WIN32)
    add_library(${target} SHARED ${ARG_SOURCES} ${def_file})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
    file(READ ${def_file} def_text)
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)=([A-Za-z_][A-Za-z0-9_]*@[0-9]+)" "\\2" def_text "${def_text}")
    set(import_def ${CMAKE_CURRENT_BINARY_DIR}/${target}_import.def)
    file(WRITE ${import_def} "${def_text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} -k -d ${import_def} -l $<TARGET_LINKER_FILE:${target}>
      COMMENT "Import library of ${target}.dll for stdcall callers")
  else()
    string(REPLACE ";" "; " names "${ARG_EXPORTS}")
    set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(WRITE ${version_script} "{\n  global: ${names};\n  local: *;\n};\n")
    add_library(${target} SHARED ${ARG_SOURCES})
    target_link_options(${target} PRIVATE -Wl,--version-script=${version_script})
  endif()
endfunction()
