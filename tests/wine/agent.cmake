# ykt-agent.exe under Wine, when the Windows build makes it (see
# agent/CMakeLists.txt): it starts and answers a call.
if(TARGET ykt-agent)
  add_test(NAME wine_agent
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_agent.sh $<TARGET_FILE:ykt-agent>
            ${CMAKE_SOURCE_DIR}/sim/recorder/samples/1101.hex)
  set_tests_properties(wine_agent PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
    ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
endif()
