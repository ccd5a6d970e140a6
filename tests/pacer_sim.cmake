# The PX device library stand-in, loaded by path as the bridge loads it;
# included from tests/CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(pacer_sim_test ${CMAKE_CURRENT_LIST_DIR}/pacer_sim_test.cpp)
target_link_libraries(pacer_sim_test PRIVATE GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(pacer_sim_test PRIVATE
  PACER_SIM_PATH="$<TARGET_FILE:Pacerlib>"
  PACER_SIM_SAMPLE="${CMAKE_SOURCE_DIR}/sim/pacer/samples/records.txt")
add_dependencies(pacer_sim_test Pacerlib)
gtest_discover_tests(pacer_sim_test)
