# KestrelT.dll under Wine: its tables and a site program that loads it.
if(TARGET KestrelT AND TARGET trf32)
  # The client finds KestrelT.dll's exports by name at run time; it links
  # dcrf32 for the simulator's control functions only.
  add_executable(kestrel_t_client ${CMAKE_CURRENT_LIST_DIR}/kestrel_t_client.cpp)
  target_link_libraries(kestrel_t_client PRIVATE dcrf32)
  add_dependencies(kestrel_t_client KestrelT trf32)
  add_test(NAME wine_kestrel_t
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_kestrel_t.sh ${CMAKE_BINARY_DIR}/bin
            ${CMAKE_SOURCE_DIR}/cardmgmt_t/kestrel_t.def ${CMAKE_CURRENT_LIST_DIR}/kestrel_t_imports.txt)
  set_tests_properties(wine_kestrel_t PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
    ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
endif()
