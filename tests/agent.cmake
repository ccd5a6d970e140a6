# The local agent: request handling in-process, and over a loopback socket
# (refusals, parallel downloads); included from tests/CMakeLists.txt.
if(TARGET agent_http)
  add_executable(agent_test ${CMAKE_CURRENT_LIST_DIR}/agent_test.cpp)
  target_link_libraries(agent_test PRIVATE agent_sim GTest::gtest_main)
  target_compile_definitions(agent_test PRIVATE YKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(agent_test)

  add_executable(agent_socket_test ${CMAKE_CURRENT_LIST_DIR}/agent_socket_test.cpp)
  target_link_libraries(agent_socket_test PRIVATE agent_http agent_sim GTest::gtest_main)
  target_compile_definitions(agent_socket_test PRIVATE YKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(agent_socket_test)
endif()

# The page's view: headless Chromium runs a page from another loopback port
# that downloads records through web/ykt-agent.js; compared with tgate.
if(TARGET ykt-agent)
  add_test(NAME agent_browser
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/agent_browser_test.py $<TARGET_FILE:ykt-agent> $<TARGET_FILE:tgate>
            ${CMAKE_SOURCE_DIR})
endif()

# The systemd user unit verifies, naming the program.
if(TARGET ykt-agent)
  add_test(NAME agent_unit
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/agent_unit_test.sh ${CMAKE_BINARY_DIR}/bin/ykt-agent.service
            $<TARGET_FILE:ykt-agent>)
  set_tests_properties(agent_unit PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The page module's types and package: the declarations are the agent's
# tables, tsc checks them, npm pack gives a package a page project installs.
# TypeScript is an npm package that scripts/test.sh fetches (YKT_TYPESCRIPT
# names its folder); without it the test is skipped.
set(YKT_TYPESCRIPT "" CACHE PATH "TypeScript's npm package, unpacked (its bin/tsc checks the page module's types)")
if(TARGET ykt-agent)
  add_test(NAME agent_web_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/agent_web_test.sh $<TARGET_FILE:ykt-agent> $<TARGET_FILE:tgate>
            ${CMAKE_SOURCE_DIR} "${YKT_TYPESCRIPT}")
  set_tests_properties(agent_web_package PROPERTIES SKIP_RETURN_CODE 77)
endif()
