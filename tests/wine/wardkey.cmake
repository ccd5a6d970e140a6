# Wardkey.dll under Wine: registration, a patrol page's script against the
# simulated 1107 on COM7, and a small ActiveX container.
if(TARGET Wardkey)
  set(WARDKEY_GEN ${CMAKE_BINARY_DIR}/patrolctl/com)
  add_executable(wardkey_container ${CMAKE_CURRENT_LIST_DIR}/wardkey_container.cpp)
  # ITgate for the stand-in bridge: the header and IIDs generated beside the control.
  target_include_directories(wardkey_container PRIVATE ${WARDKEY_GEN})
  target_sources(wardkey_container PRIVATE ${WARDKEY_GEN}/tourgate_i.c)
  add_dependencies(wardkey_container Wardkey)
  target_link_libraries(wardkey_container PRIVATE ole32 oleaut32 uuid user32 gdi32 advapi32)

  add_test(NAME wine_wardkey
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_wardkey.sh $<TARGET_FILE:Wardkey> $<TARGET_FILE:Tourgate>
            ${NATIVE_TGATE} $<TARGET_FILE:wardkey_container>)
  set_tests_properties(wine_wardkey PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
    ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
endif()
