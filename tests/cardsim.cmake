# The simulated reader through the dcrf32 library, as the card libraries see
# it; included from tests/CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(cardsim_test ${CMAKE_CURRENT_LIST_DIR}/cardsim_test.cpp)
# des_core recomputes on the host what the cards compute; the library keeps
# its own copy inside.
target_link_libraries(cardsim_test PRIVATE dcrf32 des_core GTest::gtest_main)
gtest_discover_tests(cardsim_test)
