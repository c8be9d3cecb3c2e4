# The 8x14 PC-character font as a C++ table (kFont8x14, declared in platform/font8x14.h).
# Until the generator from the Debian console font is wired in, a blank fallback table is used.
set(DQ_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font8x14_data.cpp)
configure_file(${CMAKE_SOURCE_DIR}/src/platform/font8x14_fallback.cpp.in ${DQ_FONT_SOURCE} COPYONLY)
