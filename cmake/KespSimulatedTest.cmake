# kesp_add_simulated_test: a ctest test that runs a program on a simulated
# device (kesp-simulate, the imported target kesp::simulate), the driver's
# entries holding fixed readings or changing as a scenario or a recording
# says. The installed package's config gives it (find_package(kesp)), as
# this build's own tests use it:
#
#   kesp_add_simulated_test(NAME name COMMAND program [arg...]
#     [SCENARIO name | REPLAY file] [SPEED x]
#     [SENSOR millidegrees] [LIMIT millidegrees]
#     [TIMEOUT seconds] [WORKING_DIRECTORY dir] [SHARE dir...])
#
# COMMAND      the program and its arguments; a target's name stands for its
#              file (and, in a cross build, runs under the emulator)
# SCENARIO     one of the scenarios installed with the package, by its name
#              (heat-soak, throttle-recover, limit-drop, sensor-loss)
# REPLAY       a recording of kesp-probe's (its CSV or its trace) or a scenario
#              of your own, to replay
# SPEED        the replay's speed (kesp-simulate --speed; default 1)
# SENSOR       without a replay: the temperature the sensor's entry holds
# LIMIT        without a replay: the limit the limit's entry holds, after the
#              simulated device's four other thresholds
# TIMEOUT      the test's TIMEOUT property: it ends the program and all it
#              started
# WORKING_DIRECTORY  where the program starts (default: the current binary
#              directory, as for add_test); shared with the device
# SHARE        further host directories the program needs (data it reads,
#              libraries it loads by name as it runs)
#
# The program's own directory and those its libraries load from are shared
# by kesp-simulate itself; a test needs no --share for them.
#
# Set by the includer: _kesp_simulate_scenarios (the scenarios' directory)
# and _kesp_simulate_thresholds (the limit entry's four thresholds).
set_property(GLOBAL PROPERTY KESP_SIMULATE_SCENARIOS "${_kesp_simulate_scenarios}")
set_property(GLOBAL PROPERTY KESP_SIMULATE_THRESHOLDS "${_kesp_simulate_thresholds}")

function(kesp_add_simulated_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
    "NAME;SCENARIO;REPLAY;SPEED;SENSOR;LIMIT;TIMEOUT;WORKING_DIRECTORY" "COMMAND;SHARE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kesp_add_simulated_test: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "kesp_add_simulated_test: NAME and COMMAND are needed")
  endif()
  if(DEFINED arg_SCENARIO AND DEFINED arg_REPLAY)
    message(FATAL_ERROR "kesp_add_simulated_test(${arg_NAME}): SCENARIO or REPLAY, not both")
  endif()
  if((DEFINED arg_SCENARIO OR DEFINED arg_REPLAY) AND (DEFINED arg_SENSOR OR DEFINED arg_LIMIT))
    message(FATAL_ERROR
      "kesp_add_simulated_test(${arg_NAME}): a replay gives both entries: no SENSOR or LIMIT")
  endif()
  if(DEFINED arg_SPEED AND NOT (DEFINED arg_SCENARIO OR DEFINED arg_REPLAY))
    message(FATAL_ERROR "kesp_add_simulated_test(${arg_NAME}): SPEED needs SCENARIO or REPLAY")
  endif()
  foreach(value SENSOR LIMIT)
    if(DEFINED arg_${value} AND NOT arg_${value} MATCHES "^[0-9]+$")
      message(FATAL_ERROR
        "kesp_add_simulated_test(${arg_NAME}): ${value} is in millidegrees: ${arg_${value}}")
    endif()
  endforeach()

  set(options)
  if(DEFINED arg_SCENARIO)
    get_property(scenarios GLOBAL PROPERTY KESP_SIMULATE_SCENARIOS)
    set(arg_REPLAY ${scenarios}/${arg_SCENARIO}.csv)
    if(NOT EXISTS ${arg_REPLAY})
      file(GLOB known RELATIVE ${scenarios} ${scenarios}/*.csv)
      list(SORT known)
      list(TRANSFORM known REPLACE "[.]csv$" "")
      list(JOIN known ", " known)
      message(FATAL_ERROR
        "kesp_add_simulated_test(${arg_NAME}): no scenario ${arg_SCENARIO} (there are: ${known})")
    endif()
  endif()
  if(DEFINED arg_REPLAY)
    get_filename_component(arg_REPLAY ${arg_REPLAY} ABSOLUTE)
    list(APPEND options --replay ${arg_REPLAY})
  endif()
  if(DEFINED arg_SPEED)
    list(APPEND options --speed ${arg_SPEED})
  endif()
  # Each entry as the driver writes it: the reading and a line break.
  string(ASCII 10 newline)
  if(DEFINED arg_SENSOR)
    list(APPEND options --sensor "${arg_SENSOR}${newline}")
  endif()
  if(DEFINED arg_LIMIT)
    get_property(thresholds GLOBAL PROPERTY KESP_SIMULATE_THRESHOLDS)
    list(APPEND options --thermlmt "${thresholds},${arg_LIMIT}${newline}")
  endif()
  if(NOT DEFINED arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_filename_component(arg_WORKING_DIRECTORY ${arg_WORKING_DIRECTORY} ABSOLUTE
    BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  foreach(directory ${arg_WORKING_DIRECTORY} ${arg_SHARE})
    get_filename_component(directory ${directory} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND options --share ${directory})
  endforeach()

  # A target stands for its file. In a cross build it runs under the
  # emulator, the program kesp-simulate then sees: its own directory is
  # shared here.
  list(POP_FRONT arg_COMMAND program)
  if(TARGET ${program})
    get_target_property(emulator ${program} CROSSCOMPILING_EMULATOR)
    if(NOT emulator)
      set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
    if(emulator)
      list(APPEND options --share $<TARGET_FILE_DIR:${program}>)
    endif()
    set(program ${emulator} $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME ${arg_NAME}
    COMMAND kesp::simulate ${options} -- ${program} ${arg_COMMAND}
    WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  if(DEFINED arg_TIMEOUT)
    set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
endfunction()
