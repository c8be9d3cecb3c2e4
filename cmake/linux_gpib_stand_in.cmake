# The stand-in linux-gpib libraries, each built as libgpib.so.0 in a directory of its own,
# which a test finds through LD_LIBRARY_PATH. The first records calls and plays back
# scripted status words for the linux-gpib backend's unit test.
set(DQ_GPIB_STAND_IN_DIR ${CMAKE_BINARY_DIR}/tests/gpib_stand_in)
add_library(gpib_stand_in SHARED ${CMAKE_SOURCE_DIR}/tests/gpib/stand_in/libgpib_stand_in.cpp)
set_target_properties(gpib_stand_in PROPERTIES
  OUTPUT_NAME gpib
  SOVERSION 0
  LIBRARY_OUTPUT_DIRECTORY ${DQ_GPIB_STAND_IN_DIR})

if(TARGET linux_gpib_driver_test)
  add_dependencies(linux_gpib_driver_test gpib_stand_in)
  target_compile_definitions(linux_gpib_driver_test PRIVATE
    DQ_GPIB_STAND_IN_DIR="${DQ_GPIB_STAND_IN_DIR}")
  # The test cases are discovered when the test is built; this script runs after the
  # discovered list is loaded and adds the library path to each of them.
  set(stand_in_env_script ${CMAKE_CURRENT_BINARY_DIR}/linux_gpib_stand_in_env.cmake)
  file(WRITE ${stand_in_env_script}
    "if(DEFINED linux_gpib_driver_test_TESTS)\n"
    "  set_tests_properties(\${linux_gpib_driver_test_TESTS} PROPERTIES\n"
    "    ENVIRONMENT_MODIFICATION \"LD_LIBRARY_PATH=path_list_prepend:${DQ_GPIB_STAND_IN_DIR}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${stand_in_env_script})
endif()

# The stand-in with the simulated DQ2270 on its bus, for the whole-program tests of the
# linux-gpib backend: another libgpib.so.0, in a directory of its own. The simulator is
# compiled into it (position-independent, its symbols hidden), so that only the library's
# C functions and status variables are exported and the program loads it exactly as it loads the real one.
set(DQ_GPIB_SIM_STAND_IN_DIR ${CMAKE_BINARY_DIR}/tests/gpib_sim_stand_in)
dq_folder_sources(gpib_sim_stand_in_sim_src sim)
add_library(gpib_sim_stand_in SHARED
  ${CMAKE_SOURCE_DIR}/tests/gpib/stand_in/libgpib_sim_stand_in.cpp ${gpib_sim_stand_in_sim_src}
  # The few platform sources the simulator uses that are not headers alone: its waits
  # end on the program's stop, so its cancellation comes along.
  ${CMAKE_SOURCE_DIR}/src/platform/files/file_descriptor.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/signals/cancellation.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/signals/signal_handlers.cpp)
target_include_directories(gpib_sim_stand_in PRIVATE
  ${CMAKE_BINARY_DIR}/include/sim ${CMAKE_BINARY_DIR}/include/gpib ${CMAKE_BINARY_DIR}/include/platform)
target_link_libraries(gpib_sim_stand_in PRIVATE Threads::Threads)
# Like the real library's version script: the ib* functions, the Thread* status functions
# and the status variables, nothing else.
set(gpib_sim_stand_in_exports ${CMAKE_CURRENT_BINARY_DIR}/gpib_sim_stand_in.map)
file(WRITE ${gpib_sim_stand_in_exports} "{ global: ib*; Thread*; local: *; };\n")
target_link_options(gpib_sim_stand_in PRIVATE "LINKER:--version-script=${gpib_sim_stand_in_exports}")
set_property(TARGET gpib_sim_stand_in APPEND PROPERTY LINK_DEPENDS ${gpib_sim_stand_in_exports})
set_target_properties(gpib_sim_stand_in PROPERTIES
  OUTPUT_NAME gpib
  SOVERSION 0
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${DQ_GPIB_SIM_STAND_IN_DIR})

# The whole-program tests that run the program on it: the linux-gpib test and the fault
# campaign, where it is the third backend.
foreach(e2e_test IN ITEMS e2e_linux_gpib_test e2e_fault_campaign_test)
  if(TEST ${e2e_test})
    set_property(TEST ${e2e_test} APPEND PROPERTY ENVIRONMENT
      "DQ_GPIB_SIM_STAND_IN_DIR=${DQ_GPIB_SIM_STAND_IN_DIR}")
  endif()
endforeach()
