# The USB library stand-ins, loaded by path as the bridge loads them;
# included from tests/CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(usb_sim_test ${CMAKE_CURRENT_LIST_DIR}/usb_sim_test.cpp)
target_link_libraries(usb_sim_test PRIVATE platform_core GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(usb_sim_test PRIVATE
  USB_SIM_EASYUSB_PATH="$<TARGET_FILE:EasyUSB>"
  USB_SIM_CH375_PATH="$<TARGET_FILE:CH375DLL>")
add_dependencies(usb_sim_test EasyUSB CH375DLL)
gtest_discover_tests(usb_sim_test)
