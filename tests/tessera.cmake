# Tessera against the simulated reader: the portable operations and the exports.
if(TARGET tessera_exports)
  add_executable(tessera_test ${CMAKE_CURRENT_LIST_DIR}/tessera_test.cpp)
  target_link_libraries(tessera_test PRIVATE tessera_exports des_core GTest::gtest_main)
  gtest_discover_tests(tessera_test)
endif()

# The card operations end to end; the simulator's C++ interface shows the
# card's state without commands.
if(TARGET tessera_exports)
  add_executable(tessera_ops_test ${CMAKE_CURRENT_LIST_DIR}/tessera_ops_test.cpp)
  target_link_libraries(tessera_ops_test PRIVATE tessera_exports des_core GTest::gtest_main)
  gtest_discover_tests(tessera_ops_test)
endif()

# The PSAM operations after every other operation, each pair on a fresh
# simulated reader.
if(TARGET tessera_exports)
  add_executable(tessera_call_order_test ${CMAKE_CURRENT_LIST_DIR}/tessera_call_order_test.cpp)
  target_link_libraries(tessera_call_order_test PRIVATE tessera_exports GTest::gtest_main)
  gtest_discover_tests(tessera_call_order_test)
endif()

# Every APDU builder against the layouts written out by hand.
if(TARGET tessera_core)
  add_executable(apdu_builders_test ${CMAKE_CURRENT_LIST_DIR}/apdu_builders_test.cpp)
  target_link_libraries(apdu_builders_test PRIVATE tessera_core GTest::gtest_main)
  gtest_discover_tests(apdu_builders_test)
endif()
