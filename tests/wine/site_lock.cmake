# The COM object's site lock under Wine: a host program gives Tourgate.Tgate
# the sites of pages; the allow-list in the registry, an intranet zone as an
# administrator maps one; ykt-agent.exe reading the same list.
add_executable(site_host ${CMAKE_CURRENT_LIST_DIR}/site_host.cpp ${CMAKE_CURRENT_LIST_DIR}/page_fakes.c)
target_include_directories(site_host PRIVATE ${CMAKE_BINARY_DIR}/bridge/com)
target_sources(site_host PRIVATE ${CMAKE_BINARY_DIR}/bridge/com/tourgate_i.c)
add_dependencies(site_host Tourgate)
target_link_libraries(site_host PRIVATE ole32 oleaut32 uuid)

set(site_lock_agent "")
if(TARGET ykt-agent)
  set(site_lock_agent $<TARGET_FILE:ykt-agent>)
endif()
add_test(NAME wine_site_lock
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_site_lock.sh $<TARGET_FILE:Tourgate> ${NATIVE_TGATE}
          $<TARGET_FILE:site_host> ${site_lock_agent})
set_tests_properties(wine_site_lock PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
  ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
