# The 8x14 PC-character font as a C++ table (kFont8x14, declared in platform/font8x14.h),
# generated at build time from a 14-line console font of Debian's console-setup-linux
# package by tools/font_gen.py, so that the program needs no font file at run time.
set(DQ_FONT_FILE /usr/share/consolefonts/Uni2-VGA14.psf.gz
    CACHE FILEPATH "8x14 PSF console font with a Unicode table for the PC character set")
set(DQ_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font8x14_data.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)

find_package(Python3 COMPONENTS Interpreter QUIET)
if(EXISTS ${DQ_FONT_FILE} AND Python3_Interpreter_FOUND)
  add_custom_command(
    OUTPUT ${DQ_FONT_SOURCE}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/font_gen.py ${DQ_FONT_FILE} ${DQ_FONT_SOURCE}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/font_gen.py ${DQ_FONT_FILE}
    COMMENT "Generating the 8x14 font table from ${DQ_FONT_FILE}"
    VERBATIM)
else()
  message(WARNING "Console font ${DQ_FONT_FILE} or python3 not found (install console-setup-linux "
                  "and python3): text on the graph screen and in PNG pictures will be blank.")
  configure_file(${CMAKE_SOURCE_DIR}/src/platform/font8x14_fallback.cpp.in ${DQ_FONT_SOURCE} COPYONLY)
endif()
