# KestrelT against the simulated reader's trf32 face; included from
# tests/CMakeLists.txt.
if(TARGET kestrel_t_exports)
  # The exports in-process; dcrf32 for the simulator's control functions and
  # its C++ interface. KestrelT finds libtrf32.so beside the test.
  add_executable(kestrel_t_test ${CMAKE_CURRENT_LIST_DIR}/kestrel_t_test.cpp)
  target_link_libraries(kestrel_t_test PRIVATE kestrel_t_exports dcrf32 GTest::gtest_main)
  target_compile_definitions(kestrel_t_test PRIVATE YKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(kestrel_t_test trf32)
  gtest_discover_tests(kestrel_t_test)

  # libKestrelT.so exports the names of the checked-in list and nothing else,
  # and leaves no dc_* name for the dynamic linker to bind.
  add_test(NAME kestrel_t_exports_native
    COMMAND bash -c "diff <(nm -D --defined-only \"$1\" | awk '{print $3}' | sort) \
                          <(awk '$1 ~ /=/ {split($1, n, \"=\"); print n[1]}' \"$2\" | sort) && \
                     ! nm -D --undefined-only \"$1\" | grep -w 'dc_[a-z_]*'"
            _ $<TARGET_FILE:KestrelT> ${CMAKE_SOURCE_DIR}/cardmgmt_t/kestrel_t.def)
endif()

# KestrelT's C++ functions and Kestrel's exports in one program: each
# library's reader calls reach its own library, on one simulated reader.
if(TARGET kestrel_t_core AND TARGET kestrel_exports)
  add_executable(kestrel_t_with_kestrel_test ${CMAKE_CURRENT_LIST_DIR}/kestrel_t_with_kestrel_test.cpp)
  target_link_libraries(kestrel_t_with_kestrel_test PRIVATE kestrel_t_core kestrel_exports GTest::gtest_main)
  add_dependencies(kestrel_t_with_kestrel_test trf32)
  gtest_discover_tests(kestrel_t_with_kestrel_test)
endif()
