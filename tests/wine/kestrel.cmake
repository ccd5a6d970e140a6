# Kestrel.dll under Wine: its tables and a management-style client.
if(TARGET Kestrel AND TARGET dcrf32)
  add_executable(kestrel_client ${CMAKE_CURRENT_LIST_DIR}/kestrel_client.cpp)
  target_link_libraries(kestrel_client PRIVATE Kestrel dcrf32)
  add_test(NAME wine_kestrel
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_kestrel.sh ${CMAKE_BINARY_DIR}/bin
            ${CMAKE_SOURCE_DIR}/cardmgmt/kestrel.def ${CMAKE_SOURCE_DIR}/cardmgmt/tessera_imports.def)
  set_tests_properties(wine_kestrel PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
    ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
endif()
