# The 8x14 PC-character font as a C++ table (kFont8x14, declared in platform/font8x14.h),
# generated at build time from a 14-line console font of Debian's console-setup-linux
# package by tools/font_gen.py, so that the program needs no font file at run time.
# Without the font the graph's labels would come out blank, so configuring stops (the
# messages begin with a blank so that CMake keeps each on one line).
set(DQ_FONT_FILE /usr/share/consolefonts/Uni2-VGA14.psf.gz
    CACHE FILEPATH "8x14 PSF console font with a Unicode table for the PC character set")
set(DQ_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font8x14_data.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)

find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT EXISTS ${DQ_FONT_FILE})
  message(FATAL_ERROR " console font ${DQ_FONT_FILE} not found: install the Debian package console-setup-linux (scripts/setup does)")
endif()
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR " python3 not found (it makes the font table): install the Debian package python3 (scripts/setup does)")
endif()
add_custom_command(
  OUTPUT ${DQ_FONT_SOURCE}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/font_gen.py ${DQ_FONT_FILE} ${DQ_FONT_SOURCE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/font_gen.py ${DQ_FONT_FILE}
  COMMENT "Generating the 8x14 font table from ${DQ_FONT_FILE}"
  VERBATIM)
