# Console check of the Win32 platform backend, run under Wine:
#   platform_win32_check [LANGID|-] [COMn... [echo]]
add_executable(platform_win32_check ${CMAKE_CURRENT_LIST_DIR}/platform_win32_check.cpp)
target_link_libraries(platform_win32_check PRIVATE platform_win32)

# Beside the check program, found by the loader under its bare name
# "ykt_loader_probe.dll" when the standard search does not look there.
add_library(ykt_loader_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/../platform/platform_loader_probe.cpp)
set_target_properties(ykt_loader_probe PROPERTIES PREFIX "" OUTPUT_NAME ykt_loader_probe)
add_dependencies(platform_win32_check ykt_loader_probe)
