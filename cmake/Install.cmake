# Installation of the native build (cmake --install BUILD [--prefix DIR]) and
# its Debian package (cpack -G DEB in the build folder):
#
#   bin/tgate, bin/cardtool                   the tools
#   lib/ykt/libTessera.so, libKestrel.so,     the card libraries
#           libKestrelT.so, libVivify.so
#   lib/ykt/libdcrf32.so, libtrf32.so,        the simulated reader (its two library
#           libDesAlgo.so                     faces) and our DES library, which the
#                                             card libraries use
#   lib/ykt/usbsim/                           the USB driver library stand-ins (tgate --usb)
#   lib/ykt/pacersim/                         the PX device library stand-in (tgate --sim 6001)
#   include/ykt/                              the libraries' headers and the contracts
#   share/ykt/samples/                        record files for the simulators, and an
#                                             issued card for the card simulator
#   bin/ykt-agent                             the local agent for patrol pages
#   lib/systemd/user/ykt-agent.service        its systemd user unit
#   share/ykt/web/                            ykt-agent.js, its types, package.json, a sample page
#
# The libraries live in a folder of their own so that the simulated reader
# never shadows another libdcrf32.so on the system; the tools find them
# through their run path. libKestrelT.so loads libtrf32.so at run time from
# its own folder (cardmgmt_t/trf32_binding.h says why), and libtrf32.so
# links libdcrf32.so beside it.
include(GNUInstallDirs)
set(YKT_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/ykt)

set_target_properties(tgate PROPERTIES INSTALL_RPATH "$ORIGIN/../${YKT_INSTALL_LIBDIR}")
install(TARGETS tgate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS EasyUSB CH375DLL LIBRARY DESTINATION ${YKT_INSTALL_LIBDIR}/usbsim)
install(TARGETS Pacerlib LIBRARY DESTINATION ${YKT_INSTALL_LIBDIR}/pacersim)
install(FILES ${CMAKE_SOURCE_DIR}/bridge/transport/usb_libraries.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ykt)
# The calling-convention macro usb_libraries.h and the card headers below share.
install(FILES ${CMAKE_SOURCE_DIR}/platform/stdcall.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ykt/platform)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sim/recorder/samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ykt/samples)

if(TARGET cardtool)
  set_target_properties(cardtool PROPERTIES INSTALL_RPATH "$ORIGIN/../${YKT_INSTALL_LIBDIR}")
  install(TARGETS cardtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_target_properties(Tessera Vivify PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS Tessera Vivify dcrf32 DesAlgo LIBRARY DESTINATION ${YKT_INSTALL_LIBDIR})
  install(FILES
    ${CMAKE_SOURCE_DIR}/cardcore/tessera.h
    ${CMAKE_SOURCE_DIR}/cardcore/dcrf32.h
    ${CMAKE_SOURCE_DIR}/cardcore/desalgo.h
    ${CMAKE_SOURCE_DIR}/activation/vivify.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ykt)
  if(TARGET Kestrel)
    set_target_properties(Kestrel PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS Kestrel LIBRARY DESTINATION ${YKT_INSTALL_LIBDIR})
    install(FILES ${CMAKE_SOURCE_DIR}/cardmgmt/kestrel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ykt)
  endif()
  if(TARGET KestrelT)
    set_target_properties(trf32 PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS KestrelT trf32 LIBRARY DESTINATION ${YKT_INSTALL_LIBDIR})
    install(FILES ${CMAKE_SOURCE_DIR}/cardmgmt_t/kestrel_t.h ${CMAKE_SOURCE_DIR}/cardmgmt_t/trf32.h
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ykt)
    install(FILES ${CMAKE_SOURCE_DIR}/sim/cardsim/samples/issued_user_card.state
            DESTINATION ${CMAKE_INSTALL_DATADIR}/ykt/samples)
  endif()
endif()

# The local agent, its user unit (naming the program where it is installed:
# written at install time, when the prefix of a package is known) and the
# browser module.
if(TARGET ykt-agent AND NOT WIN32)
  install(TARGETS ykt-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(CODE "
    set(YKT_AGENT_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ykt-agent\")
    configure_file(\"${CMAKE_SOURCE_DIR}/agent/ykt-agent.service.in\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/ykt-agent.service\" @ONLY)")
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/agent/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ykt/web)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ykt-middleware)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Patrol-recorder bridge and card libraries, with simulators and tools")
set(CPACK_PACKAGE_CONTACT "YKT middleware team <ykt-middleware@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# tgate maps recorder names through OpenCC (libopencc1.1 brings its
# dictionaries); ykt-agent serves HTTP with cpp-httplib.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libopencc1.1, libsqlite3-0, libcpp-httplib0.11")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
