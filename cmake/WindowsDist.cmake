# The Windows deliverables, and nothing else, in dist/ and in a zip beside it
# (the libraries, and ykt-agent.exe, the local agent for patrol pages, with
# ykt-agentw.exe, the same program without a console window):
# what an administrator copies to the target machines. The build folder bin/
# also holds our stand-ins of the makers' libraries (the simulated dcrf32.dll,
# DesAlgo.dll, the USB libraries in bin/usbsim/) and the test programs; none
# of those is a deliverable.
set(YKT_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(YKT_DIST_ZIP ${CMAKE_BINARY_DIR}/ykt-windows-x86-${PROJECT_VERSION}.zip)

set(dist_targets)
foreach(deliverable Tourgate Wardkey Tessera Kestrel KestrelT Vivify sqlite3 ykt-agent ykt-agentw)
  if(TARGET ${deliverable})
    list(APPEND dist_targets ${deliverable})
  endif()
endforeach()

set(dist_copies)
set(dist_names)
foreach(target ${dist_targets})
  list(APPEND dist_copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${YKT_DIST_DIR}/)
  list(APPEND dist_names $<TARGET_FILE_NAME:${target}>)
endforeach()

add_custom_target(dist ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${YKT_DIST_DIR} ${YKT_DIST_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${YKT_DIST_DIR}
  ${dist_copies}
  COMMAND ${CMAKE_COMMAND} -E chdir ${YKT_DIST_DIR} ${CMAKE_COMMAND} -E tar cf ${YKT_DIST_ZIP} --format=zip ${dist_names}
  COMMENT "Windows deliverables in dist/ and ${YKT_DIST_ZIP}"
  VERBATIM)
# ykt-agent.exe may come from a nested build (agent/CMakeLists.txt):
# an imported target, whose build is the nested project's.
foreach(target ${dist_targets})
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    add_dependencies(dist ${target})
  endif()
endforeach()
if(TARGET ykt_agent_posix)
  add_dependencies(dist ykt_agent_posix)
endif()
