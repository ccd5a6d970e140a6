# POSIX platform backend: serial ports over pseudo-terminals, recorder
# discovery and the USB device list on fake sysfs trees, locale mapping and
# dynamic loading.
find_package(GTest REQUIRED)
include(GoogleTest)

# Lands in bin/ beside the test program, where the loader must find it by the
# Windows name "ykt_loader_probe.dll" (-> libykt_loader_probe.so).
add_library(ykt_loader_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/platform_loader_probe.cpp)
set_target_properties(ykt_loader_probe PROPERTIES OUTPUT_NAME ykt_loader_probe)

add_executable(platform_posix_test ${CMAKE_CURRENT_LIST_DIR}/platform_posix_test.cpp)
target_link_libraries(platform_posix_test PRIVATE platform_posix GTest::gtest_main)
add_dependencies(platform_posix_test ykt_loader_probe)
gtest_discover_tests(platform_posix_test)
