# Vivify.dll over DesAlgo.dll under Wine: the activation code of a fixed
# input with the default key and with VIVIFY_ACTIVATION_KEY set (Wine hands
# the variable to the Windows process).
add_executable(vivify_check ${CMAKE_CURRENT_LIST_DIR}/vivify_check.cpp)
target_link_libraries(vivify_check PRIVATE Vivify)

# Expected codes: two-key triple-DES ECB of 0123456789ABCDEF under the key's
# 16 ASCII bytes, computed with OpenSSL.
add_test(NAME wine_vivify
  COMMAND bash -c [[
source "$1" && wine_start || exit 1
env -u VIVIFY_ACTIVATION_KEY wine "$2" FDB69BACF9E8C821 &&
  VIVIFY_ACTIVATION_KEY=Wine-Check-Key-1 wine "$2" F40A11D565847979
rc=$?
wine_stop
exit $rc
]] wine_vivify ${CMAKE_CURRENT_LIST_DIR}/wine_env.sh $<TARGET_FILE:vivify_check>)
set_tests_properties(wine_vivify PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
  ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
