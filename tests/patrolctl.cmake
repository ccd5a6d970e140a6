# The patrol control's YKT methods, on a scripted bridge and end to end over
# bridge::Tgate and the simulated 1107; included from tests/CMakeLists.txt.
add_executable(patrolctl_test ${CMAKE_CURRENT_LIST_DIR}/patrolctl_test.cpp)
target_link_libraries(patrolctl_test PRIVATE patrolctl_tgate recorder_sim GTest::gtest_main)
gtest_discover_tests(patrolctl_test)
