# The desktop window presenter (SDL2). Without SDL2 the program is built without it:
# DQ_WINDOW_LIB stays empty and DQ_HAVE_WINDOW is not defined.
set(DQ_WINDOW_LIB "")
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
  set(DQ_WINDOW_LIB dq_window)
else()
  message(STATUS "SDL2 not found: dq2270 is built without its desktop window")
endif()

# The window's unit tests (tests/platform/window_*_test.cpp) are made into programs by
# tests/CMakeLists.txt like every other test; once that has run, they get the window
# library too. Without SDL2 they build without it and skip.
function(dq_window_link_tests)
  if(NOT DQ_TESTS OR NOT SDL2_FOUND)
    return()
  endif()
  file(GLOB window_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform/window_*_test.cpp)
  foreach(src IN LISTS window_tests)
    get_filename_component(name ${src} NAME_WE)
    if(TARGET ${name})
      target_link_libraries(${name} PRIVATE dq_window)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL dq_window_link_tests)
