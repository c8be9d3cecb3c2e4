# Installation and the two Debian packages.
#   cmake --install BUILD [--prefix DIR]   everything
#   cpack --config BUILD/CPackConfig.cmake -G DEB -B BUILD
#       BUILD/dq2270_VERSION-1_ARCH.deb          the program with the terminal display,
#                                                dq2270-sim, the manual pages, the documents
#       BUILD/dq2270-window_VERSION-1_ARCH.deb   the desktop window: the plugin that the
#                                                program loads, the desktop entry, the icon
# The files of the packages are in packaging/.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME dq2270)
set(dq_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(dq_packaged ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${dq_packaged})
find_program(DQ_GZIP gzip REQUIRED)

# Files that Debian wants compressed with gzip -9n (no name, no time stamp), made at build time.
set(dq_gzipped)
function(dq_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${DQ_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(dq_gzipped ${dq_gzipped} ${output} PARENT_SCOPE)
endfunction()

# ---- dq2270: the program, the simulator, their manual pages and the documents.
install(TARGETS dq2270 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dq2270)
if(TARGET dq2270-sim)
  install(TARGETS dq2270-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dq2270)
endif()

foreach(page dq2270 dq2270-sim)
  dq_gzip(${CMAKE_SOURCE_DIR}/docs/${page}.1 ${dq_packaged}/${page}.1.gz)
  install(FILES ${dq_packaged}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT dq2270)
endforeach()

# The maintainer is the project, at the address that README.md gives.
set(DQ_PACKAGE_MAINTAINER "dq2270 developers <dq2270@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
# The Debian changelog, with the version of this build.
set(DQ_PACKAGE_RELEASE 1)
set(DQ_PACKAGE_VERSION ${PROJECT_VERSION}-${DQ_PACKAGE_RELEASE})
configure_file(${dq_packaging}/changelog.in ${dq_packaged}/changelog.Debian @ONLY)
dq_gzip(${dq_packaged}/changelog.Debian ${dq_packaged}/changelog.Debian.gz)

# Each package has its documents directory with its copyright and changelog.
foreach(package dq2270 dq2270-window)
  install(FILES ${dq_packaging}/copyright ${dq_packaged}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package})
endforeach()
# What an installed program's user reads: every document that the manual pages and the
# README name (the source's docs/ keeps the build notes besides).
install(FILES ${dq_packaging}/README ${CMAKE_SOURCE_DIR}/docs/scenarios.md
              ${CMAKE_SOURCE_DIR}/docs/waveform-file.md ${CMAKE_SOURCE_DIR}/docs/trace.md
              ${CMAKE_SOURCE_DIR}/docs/measurements.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dq2270 COMPONENT dq2270)
# The ready-made simulator scenarios that scenarios.md describes.
file(GLOB dq_install_scenarios CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/scenarios/*)
if(dq_install_scenarios)
  install(FILES ${dq_install_scenarios}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dq2270/examples/scenarios COMPONENT dq2270)
endif()

# ---- dq2270-window: the window plugin, the desktop entry and its icon, drawn from the
# program's own graph.
if(TARGET dq2270-window)
  install(TARGETS dq2270-window LIBRARY DESTINATION ${DQ_WINDOW_PLUGIN_DIR} COMPONENT dq2270-window)
endif()
set(DQ_ICON_SIZE 64)
add_executable(dq2270-icon-gen ${CMAKE_SOURCE_DIR}/tools/icon_gen.cpp)
target_link_libraries(dq2270-icon-gen PRIVATE dq_display dq_storage)
add_custom_command(
  OUTPUT ${dq_packaged}/dq2270.png
  COMMAND dq2270-icon-gen ${dq_packaged}/dq2270.png ${DQ_ICON_SIZE}
  DEPENDS dq2270-icon-gen
  COMMENT "Drawing the desktop icon from the graph"
  VERBATIM)
install(FILES ${dq_packaging}/dq2270.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications
        COMPONENT dq2270-window)
install(FILES ${dq_packaged}/dq2270.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${DQ_ICON_SIZE}x${DQ_ICON_SIZE}/apps
        COMPONENT dq2270-window)

# lintian's overrides, each with its reason above it.
foreach(package dq2270 dq2270-window)
  if(EXISTS ${dq_packaging}/${package}.lintian-overrides)
    install(FILES ${dq_packaging}/${package}.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
            COMPONENT ${package})
  endif()
endforeach()

add_custom_target(dq_packaging_files ALL DEPENDS ${dq_gzipped} ${dq_packaged}/dq2270.png)

# ---- The Debian packages (cpack -G DEB), one per component.
set(CPACK_PACKAGE_NAME dq2270)
set(CPACK_PACKAGE_VENDOR "dq2270 developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${DQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DQ_PACKAGE_RELEASE})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dq2270 dq2270-window)
set(CPACK_DEBIAN_DQ2270_PACKAGE_NAME dq2270)
set(CPACK_DEBIAN_DQ2270-WINDOW_PACKAGE_NAME dq2270-window)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # NAME_VERSION-RELEASE_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENT_DQ2270_DESCRIPTION
    "operator program for the DQ2270 transient digitizer\n"
    "dq2270 acquires single and signal-averaged 512-point waveforms from a DQ2270\n"
    "over GPIB, graphs them in a 640x350 16-colour screen with two cursors, zoom\n"
    "and voltage and time readouts, keeps the instrument's settings in numbered\n"
    "files, and edits its defaults, all from a numbered menu in an 80x25 text\n"
    "screen. It runs in a terminal (sixel, kitty or character-cell graphics), and\n"
    "talks to the instrument through a Prologix-style adapter, linux-gpib, or a\n"
    "built-in simulated DQ2270. dq2270-sim serves the simulated instrument behind\n"
    "an adapter on a TCP port or a pseudo-terminal.\n"
    ".\n"
    "The desktop window is in the package dq2270-window.")
set(CPACK_COMPONENT_DQ2270-WINDOW_DESCRIPTION
    "desktop window for the DQ2270 operator program\n"
    "Shows dq2270 in a desktop window (X11 or Wayland, through SDL2) instead of a\n"
    "terminal: dq2270 --display window, or the desktop entry with its icon drawn\n"
    "from the program's own graph. Menu choice 8, the shell, runs in a terminal\n"
    "emulator.")
foreach(component DQ2270 DQ2270-WINDOW)
  string(REPLACE ";" "" CPACK_COMPONENT_${component}_DESCRIPTION
                 "${CPACK_COMPONENT_${component}_DESCRIPTION}")
endforeach()

set(CPACK_DEBIAN_DQ2270-WINDOW_PACKAGE_DEPENDS "dq2270 (= ${DQ_PACKAGE_VERSION})")
set(CPACK_DEBIAN_DQ2270-WINDOW_PACKAGE_SUGGESTS "xterm | x-terminal-emulator")
set(CPACK_DEBIAN_DQ2270_PACKAGE_SUGGESTS "dq2270-window")
find_program(DQ_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DQ_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev the libraries that the programs and the plugin link are listed by hand.
  set(CPACK_DEBIAN_DQ2270_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libpng16-16, libtinfo6")
  string(APPEND CPACK_DEBIAN_DQ2270-WINDOW_PACKAGE_DEPENDS
         ", libc6, libstdc++6, libgcc-s1, libpng16-16, libsdl2-2.0-0")
endif()
set(CPACK_GENERATOR DEB)
include(CPack)
