# The SDL2 window presenter; empty until the window presenter is built.
set(DQ_WINDOW_LIB "")
