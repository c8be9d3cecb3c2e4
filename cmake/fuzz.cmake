# Coverage-guided fuzzing with clang's libFuzzer (the "fuzz" preset). With DQ_FUZZ on, the
# core libraries are compiled with the fuzzer's coverage instrumentation and the address
# and undefined-behaviour sanitizers, and each fuzz/<name>_fuzz.cpp becomes a fuzzer
# program of its own, linked with the core. scripts/fuzz builds and runs them.
option(DQ_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

if(DQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DQ_FUZZ needs clang++ (libFuzzer); configure with the fuzz preset")
  endif()

  set(DQ_FUZZ_SANITIZERS address,undefined)
  # Every library of the core, instrumented for coverage; whatever links them gets the
  # sanitizer runtimes.
  foreach(lib dq_platform dq_console dq_gpib dq_sim dq_session dq_acquire dq_storage dq_display dq_app)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,${DQ_FUZZ_SANITIZERS}
                                          -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${lib} INTERFACE -fsanitize=${DQ_FUZZ_SANITIZERS})
  endforeach()

  add_custom_target(dq_fuzz)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src IN LISTS fuzzers)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,${DQ_FUZZ_SANITIZERS}
                                           -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,${DQ_FUZZ_SANITIZERS})
    target_link_libraries(${name} PRIVATE dq_app)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(dq_fuzz ${name})
  endforeach()
endif()
