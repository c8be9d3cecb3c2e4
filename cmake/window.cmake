# The desktop window presenter (SDL2), built as a plugin that the program loads with
# dlopen when the window is asked for (src/platform/window/window_plugin_loader.h), so that the
# program itself links no desktop library and installs without them:
#   dq_window           the window's code, a static library (the window's unit tests link it)
#   dq2270-window.so    the plugin: that code behind one C entry point, next to the program
#                       in the build tree, in DQ_WINDOW_PLUGIN_DIR when installed
# Without SDL2 no plugin is built, and the program says that the window is not installed.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(DQ_WINDOW_PLUGIN_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/dq2270)
else()
  set(DQ_WINDOW_PLUGIN_DIR lib/dq2270)
endif()
# The program finds the installed plugin relative to its own directory, so that the
# packages' prefix (/usr) need not be the one configured.
file(RELATIVE_PATH dq_plugin_from_bin /${CMAKE_INSTALL_BINDIR} /${DQ_WINDOW_PLUGIN_DIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/platform/window/window_plugin_loader.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS DQ_WINDOW_PLUGIN_NAME="dq2270-window.so"
                      DQ_WINDOW_PLUGIN_FROM_BIN="${dq_plugin_from_bin}"
                      DQ_VERSION="${PROJECT_VERSION}")

pkg_check_modules(SDL2 IMPORTED_TARGET sdl2)
if(SDL2_FOUND)
  add_library(dq_window STATIC
    src/platform/window/window_frame.cpp
    src/platform/window/window_keys.cpp
    src/platform/window/window_presenter.cpp
    src/platform/window/window_shell.cpp
    src/platform/window/window_tone.cpp)
  target_link_libraries(dq_window PUBLIC dq_platform PkgConfig::SDL2 Threads::Threads)
  target_compile_definitions(dq_window PUBLIC DQ_HAVE_WINDOW)

  # The plugin carries its own copy of the platform code it uses and exports only its
  # entry point.
  add_library(dq2270-window MODULE src/platform/window/window_plugin_entry.cpp)
  target_link_libraries(dq2270-window PRIVATE dq_window)
  target_compile_definitions(dq2270-window PRIVATE DQ_VERSION="${PROJECT_VERSION}")
  set(dq_plugin_exports ${CMAKE_CURRENT_BINARY_DIR}/dq2270-window.map)
  file(WRITE ${dq_plugin_exports} "{ global: dq2270_window_plugin; local: *; };\n")
  target_link_options(dq2270-window PRIVATE "LINKER:--version-script=${dq_plugin_exports}")
  if(NOT DQ_SANITIZE AND NOT DQ_FUZZ)
    # Every symbol resolved in the plugin itself or its libraries (the sanitizers' runtime
    # is in the program, so not there).
    target_link_options(dq2270-window PRIVATE LINKER:--no-undefined)
  endif()
  set_property(TARGET dq2270-window APPEND PROPERTY LINK_DEPENDS ${dq_plugin_exports})
  set_target_properties(dq2270-window PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
else()
  message(STATUS "SDL2 not found: the desktop window (dq2270-window.so) is not built")
endif()

# The window's unit tests (tests/platform/window/window_*_test.cpp, apart from the plugin
# loader's, which loads the plugin itself) are made into programs by
# tests/CMakeLists.txt like every other test; once that has run, they get the window
# library too. Without SDL2 they build without it and skip.
function(dq_window_link_tests)
  if(NOT DQ_TESTS OR NOT SDL2_FOUND)
    return()
  endif()
  file(GLOB window_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform/window/window_*_test.cpp)
  list(FILTER window_tests EXCLUDE REGEX "window_plugin_loader_test\\.cpp$")
  foreach(src IN LISTS window_tests)
    get_filename_component(name ${src} NAME_WE)
    if(TARGET ${name})
      target_link_libraries(${name} PRIVATE dq_window)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL dq_window_link_tests)

# The plugin loader's test loads the plugin of this build, and a library without its entry
# point (the linux-gpib stand-in).
function(dq_window_plugin_test)
  if(NOT TARGET window_plugin_loader_test OR NOT TARGET dq2270-window)
    return()
  endif()
  add_dependencies(window_plugin_loader_test dq2270-window gpib_stand_in)
  target_compile_definitions(window_plugin_loader_test PRIVATE
    DQ_WINDOW_PLUGIN_BUILT="$<TARGET_FILE:dq2270-window>"
    DQ_OTHER_LIBRARY="$<TARGET_FILE:gpib_stand_in>"
    DQ_VERSION="${PROJECT_VERSION}")
endfunction()
cmake_language(DEFER CALL dq_window_plugin_test)
