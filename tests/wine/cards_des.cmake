# Vivify.dll over DesAlgo.dll under Wine: the activation code of a fixed
# input with the built-in key and with VIVIFY_ACTIVATION_KEY set in the
# environment (Wine hands it to the Windows process) or in the registry.
add_executable(vivify_check ${CMAKE_CURRENT_LIST_DIR}/vivify_check.cpp)
target_link_libraries(vivify_check PRIVATE Vivify)

add_test(NAME wine_vivify
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_vivify.sh $<TARGET_FILE:vivify_check>)
set_tests_properties(wine_vivify PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
  ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
