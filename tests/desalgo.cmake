# DES engine, DesAlgo and Vivify, checked against OpenSSL's DES; included
# from tests/CMakeLists.txt. Needs libssl-dev.
find_package(GTest REQUIRED)
find_package(OpenSSL REQUIRED)
include(GoogleTest)

add_executable(desalgo_test ${CMAKE_CURRENT_LIST_DIR}/desalgo_test.cpp)
target_link_libraries(desalgo_test PRIVATE DesAlgo Vivify activation_key des_core GTest::gtest_main OpenSSL::Crypto)
gtest_discover_tests(desalgo_test)
