# The Windows Installer package of the deliverables, ykt-<version>-x86.msi
# beside the zip: built by wixl and msibuild (Debian's wixl and msitools) from
# cmake/msi/ykt.wxs with the files of dist/ and the agent's sample page.
# Needs the dist target (cmake/WindowsDist.cmake) first.

# The sample page and its module, installed into web\ under the program's folder.
set(YKT_AGENT_WEB_DIR ${CMAKE_SOURCE_DIR}/agent/web)
# The bridge's built-in request gap (bridge/startup.cpp), which the package
# writes as the setting's default; the Wine test checks that they agree.
set(YKT_REQUEST_GAP_DEFAULT 0)
set(YKT_MSI ${CMAKE_BINARY_DIR}/ykt-${PROJECT_VERSION}-x86.msi)

find_program(YKT_WIXL wixl)
find_program(YKT_MSIBUILD msibuild)
find_program(YKT_MSIINFO msiinfo)
set(msi_parts_missing)
foreach(part YKT_WIXL YKT_MSIBUILD YKT_MSIINFO)
  if(NOT ${part})
    list(APPEND msi_parts_missing ${part})
  endif()
endforeach()
foreach(target Tourgate Wardkey Tessera Kestrel KestrelT Vivify sqlite3 ykt-agent ykt-agentw)
  if(NOT TARGET ${target})
    list(APPEND msi_parts_missing ${target})
  endif()
endforeach()

if(msi_parts_missing)
  # The deliverables test (tests/wine/dist_test.sh) fails without the package.
  message(WARNING "No ${YKT_MSI}: missing ${msi_parts_missing} "
                  "(the Debian packages wixl and msitools; sqlite3.dll and ykt-agent.exe need "
                  "YKT_SQLITE_AMALGAMATION and YKT_HTTPLIB_SINGLE_HEADER, as scripts/test.sh gives them)")
else()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/msi/inputs.cmake.in ${CMAKE_BINARY_DIR}/msi/inputs.cmake @ONLY)
  add_custom_target(msi ALL
    COMMAND ${CMAKE_COMMAND} -DINPUTS=${CMAKE_BINARY_DIR}/msi/inputs.cmake -DVERSION=${PROJECT_VERSION}
            -DOUTPUT=${YKT_MSI} -P ${CMAKE_SOURCE_DIR}/cmake/msi/MakeMsi.cmake
    COMMENT "Windows Installer package ${YKT_MSI}"
    VERBATIM)
  add_dependencies(msi dist)
endif()
