# The stand-in linux-gpib library for the linux-gpib backend's test: built as libgpib.so.0
# in a directory of its own, which the test finds through LD_LIBRARY_PATH.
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
