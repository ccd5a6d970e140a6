# POSIX platform backend: serial ports over pseudo-terminals, recorder
# discovery on a fake sysfs tree, locale mapping and dynamic loading.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(platform_posix_test ${CMAKE_CURRENT_LIST_DIR}/platform_posix_test.cpp)
target_link_libraries(platform_posix_test PRIVATE platform_posix GTest::gtest_main)
gtest_discover_tests(platform_posix_test)
