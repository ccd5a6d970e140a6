# Console check of the Win32 platform backend, run under Wine:
#   platform_win32_check [LANGID|-] [COMn... [echo]]
add_executable(platform_win32_check ${CMAKE_CURRENT_LIST_DIR}/platform_win32_check.cpp)
target_link_libraries(platform_win32_check PRIVATE platform_win32)
