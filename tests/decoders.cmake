# Record line decoder tests; included from tests/CMakeLists.txt.
add_executable(decoders_test ${CMAKE_CURRENT_LIST_DIR}/decoders_test.cpp)
target_link_libraries(decoders_test PRIVATE bridge_core GTest::gtest_main)
gtest_discover_tests(decoders_test)
