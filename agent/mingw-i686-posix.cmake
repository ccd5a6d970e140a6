# The Windows cross build with mingw-w64's posix thread variant, whose C++
# library has std::thread (GCC 12's win32 variant has none): used for
# ykt-agent.exe alone (see CMakeLists.txt here).
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/mingw-i686.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
