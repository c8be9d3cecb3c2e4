# Installation and the Debian package.
#   cmake --install BUILD [--prefix DIR]   the programs, the manual page and the documents
#   cpack --config BUILD/CPackConfig.cmake -G DEB -B BUILD   BUILD/dq2270_VERSION_ARCH.deb
include(GNUInstallDirs)

install(TARGETS dq2270 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET dq2270-sim)
  install(TARGETS dq2270-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/docs/dq2270.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB dq_install_docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${dq_install_docs}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The ready-made simulator scenarios that docs/scenarios.md describes.
file(GLOB dq_install_scenarios CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/scenarios/*)
if(dq_install_scenarios)
  install(FILES ${dq_install_scenarios} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/scenarios)
endif()

# The Debian package (cpack -G DEB).
set(DQ_PACKAGE_MAINTAINER "dq2270 developers <dq2270@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME dq2270)
set(CPACK_PACKAGE_VENDOR "dq2270 developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator program for the DQ2270 transient digitizer")
set(CPACK_PACKAGE_CONTACT "${DQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DQ_PACKAGE_MAINTAINER}")
# The summary above is the package's one-line synopsis; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "dq2270 acquires single and signal-averaged 512-point waveforms from a DQ2270\n"
    "over GPIB, graphs them in a 640x350 16-colour screen with two cursors, zoom\n"
    "and voltage and time readouts, keeps the instrument's settings in numbered\n"
    "files, and edits its defaults, all from a numbered menu in an 80x25 text\n"
    "screen. It runs in a terminal (sixel, kitty or character-cell graphics) or in\n"
    "a desktop window, and talks to the instrument through a Prologix-style\n"
    "adapter, linux-gpib, or a built-in simulated DQ2270. dq2270-sim serves the\n"
    "simulated instrument behind an adapter on a TCP port or a pseudo-terminal.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # dq2270_VERSION_ARCH.deb
set(CPACK_STRIP_FILES ON)
# The window's shell (menu choice 8) runs in a terminal emulator.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xterm | x-terminal-emulator")
find_program(DQ_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DQ_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev the libraries the programs link are listed by hand.
  set(dq_depends "libc6, libstdc++6, libgcc-s1, libpng16-16, libtinfo6")
  if(DQ_WINDOW_LIB)
    string(APPEND dq_depends ", libsdl2-2.0-0")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${dq_depends}")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
