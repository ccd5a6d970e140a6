# Tessera against the simulated reader: the portable operations and the exports.
if(TARGET tessera_exports)
  add_executable(tessera_test ${CMAKE_CURRENT_LIST_DIR}/tessera_test.cpp)
  target_link_libraries(tessera_test PRIVATE tessera_exports des_core GTest::gtest_main)
  gtest_discover_tests(tessera_test)
endif()
