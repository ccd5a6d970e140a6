# The card libraries under Wine: a client bound to Tessera.dll by ordinal.
if(TARGET Tessera AND TARGET dcrf32)
  set(TESSERA_ORDINALS_LIB ${CMAKE_CURRENT_BINARY_DIR}/libtessera_ordinals.a)
  add_custom_command(
    OUTPUT ${TESSERA_ORDINALS_LIB}
    COMMAND i686-w64-mingw32-dlltool -d ${CMAKE_CURRENT_LIST_DIR}/tessera_ordinals.def -l ${TESSERA_ORDINALS_LIB}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tessera_ordinals.def)
  add_custom_target(tessera_ordinals DEPENDS ${TESSERA_ORDINALS_LIB})

  add_executable(tessera_by_ordinal ${CMAKE_CURRENT_LIST_DIR}/tessera_by_ordinal.cpp)
  add_dependencies(tessera_by_ordinal tessera_ordinals Tessera)
  target_link_libraries(tessera_by_ordinal PRIVATE ${TESSERA_ORDINALS_LIB} dcrf32)

  add_test(NAME wine_cards
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_cards.sh ${CMAKE_BINARY_DIR}/bin
            ${CMAKE_SOURCE_DIR}/cardcore/tessera.def)
  set_tests_properties(wine_cards PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
    ENVIRONMENT "WINE_TEST_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix")
endif()
