# Kestrel against the simulated reader, through its exports; the
# simulator's C++ interface shows and sets the card's files without commands.
if(TARGET kestrel_exports)
  add_executable(kestrel_test ${CMAKE_CURRENT_LIST_DIR}/kestrel_test.cpp)
  target_link_libraries(kestrel_test PRIVATE kestrel_exports GTest::gtest_main)
  gtest_discover_tests(kestrel_test)

  # libKestrel.so exports the names of the checked-in list and nothing else.
  add_test(NAME kestrel_exports_native
    COMMAND bash -c "diff <(nm -D --defined-only \"$1\" | awk '{print $3}' | sort) \
                          <(awk '$1 ~ /=/ {split($1, n, \"=\"); print n[1]}' \"$2\" | sort)"
            _ $<TARGET_FILE:Kestrel> ${CMAKE_SOURCE_DIR}/cardmgmt/kestrel.def)
endif()

# Card commands against values derived outside the project: OpenSSL's DES
# computes the keys, cryptograms and MACs. Needs libssl-dev.
if(TARGET kestrel_exports)
  find_package(OpenSSL REQUIRED)
  add_executable(card_independent_test ${CMAKE_CURRENT_LIST_DIR}/card_independent_test.cpp)
  target_link_libraries(card_independent_test PRIVATE kestrel_exports OpenSSL::Crypto GTest::gtest_main)
  gtest_discover_tests(card_independent_test)
endif()
