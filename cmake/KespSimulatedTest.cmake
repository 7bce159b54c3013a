# SPDX-License-Identifier: Apache-2.0
# kesp_add_simulated_test: a ctest test that runs a program on a simulated
# device (kesp-simulate, the imported target kesp::simulate), the driver's
# entries holding fixed readings or changing as a scenario or a recording
# says. The installed package's config gives it (find_package(kesp)), as
# this build's own tests use it:
#
#   kesp_add_simulated_test(NAME name COMMAND program [arg...]
#     [SCENARIO name | REPLAY file] [SPEED x]
#     [SENSOR millidegrees | NO_SENSOR | UNOPENABLE_SENSOR]
#     [LIMIT millidegrees | NO_LIMIT | UNOPENABLE_LIMIT]
#     [PLATFORM_API level [PLATFORM_HEADROOM h] [PLATFORM_STATUS s]
#      [PLATFORM_NOT_READY n] [PLATFORM_NO_SKIN] [PLATFORM_CALLS file]]
#     [ZONE type=value...]
#     [TIMEOUT seconds] [WORKING_DIRECTORY dir] [SHARE dir...]
#     [LABELS label...] [PROPERTIES name value...])
#
# COMMAND      the program and its arguments; a target's name stands for its
#              file (and, in a cross build, runs under the emulator)
# SCENARIO     one of the scenarios installed with the package, by its name
#              (heat-soak, throttle-recover, limit-drop, sensor-loss)
# REPLAY       a recording of kesp-probe's (its CSV or its trace) or a scenario
#              of your own, to replay
# SPEED        the replay's speed (kesp-simulate --speed; default 1)
# SENSOR       without a replay: the temperature the sensor's entry holds
#              (negative ones too, the driver's "unavailable")
# LIMIT        without a replay: the limit the limit's entry holds, after the
#              simulated device's four other thresholds
# NO_SENSOR, UNOPENABLE_SENSOR, NO_LIMIT, UNOPENABLE_LIMIT  without a
#              replay: that entry missing, or there but refusing to be opened
# PLATFORM_API the platform's thermal API of that level (23, 28, 29, 30, 31,
#              35): a stand-in libandroid.so, a test fixture installed with
#              kesp-simulate, on the program's library path
# PLATFORM_HEADROOM, PLATFORM_STATUS, PLATFORM_NOT_READY, PLATFORM_NO_SKIN,
# PLATFORM_CALLS  what the platform answers: kesp-simulate's --platform-*
#              options of those names (docs/simulated-device.md)
# ZONE         thermal zones in /sys/class/thermal, each TYPE=VALUE
# TIMEOUT      the test's TIMEOUT property: it ends the program and all it
#              started
# WORKING_DIRECTORY  where the program starts (default: the current binary
#              directory, as for add_test); shared with the device
# SHARE        further host directories the program needs (data it reads,
#              libraries it loads by name as it runs)
# LABELS       the test's LABELS property
# PROPERTIES   further test properties, as set_tests_properties takes them
#
# A REPLAY file must be there when the app is configured, or be the output
# of a custom command of the calling directory.
#
#   kesp_simulated_command(var [the device's options above] [SHARE dir...])
#
# sets var to the kesp-simulate command line that runs a program on such a
# device, ending in "--": a test executable's CROSSCOMPILING_EMULATOR, so
# that gtest_discover_tests() lists and runs each of its tests there
# (docs/simulated-device.md, "Discovered tests"). It shares the current binary
# directory, where the tests start.
#
# The program's own directory and those its libraries load from are shared
# by kesp-simulate itself; a test needs no --share for them.
#
# Set by the includer: _kesp_simulate_scenarios (the scenarios' directory)
# and _kesp_simulate_thresholds (the limit entry's four thresholds).
set_property(GLOBAL PROPERTY KESP_SIMULATE_SCENARIOS "${_kesp_simulate_scenarios}")
set_property(GLOBAL PROPERTY KESP_SIMULATE_THRESHOLDS "${_kesp_simulate_thresholds}")

# The device's options, as both functions take them: set in the caller's
# scope, as the functions may be called from a directory that did not
# include this file.
macro(_kesp_device_keywords)
  set(_kesp_entry_states NO_SENSOR UNOPENABLE_SENSOR NO_LIMIT UNOPENABLE_LIMIT)
  set(_kesp_platform_values PLATFORM_HEADROOM PLATFORM_STATUS PLATFORM_NOT_READY PLATFORM_CALLS)
  set(_kesp_device_flags ${_kesp_entry_states} PLATFORM_NO_SKIN)
  set(_kesp_device_values SCENARIO REPLAY SPEED SENSOR LIMIT PLATFORM_API ${_kesp_platform_values})
  set(_kesp_device_lists SHARE ZONE)
endmacro()

function(kesp_add_simulated_test)
  _kesp_device_keywords()
  cmake_parse_arguments(PARSE_ARGV 0 arg "${_kesp_device_flags}"
    "NAME;TIMEOUT;WORKING_DIRECTORY;${_kesp_device_values}"
    "COMMAND;LABELS;PROPERTIES;${_kesp_device_lists}")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kesp_add_simulated_test: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "kesp_add_simulated_test: NAME and COMMAND are needed")
  endif()
  _kesp_device_options("kesp_add_simulated_test(${arg_NAME})")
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
  if(arg_LABELS)
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${arg_NAME} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()

function(kesp_simulated_command var)
  _kesp_device_keywords()
  cmake_parse_arguments(PARSE_ARGV 1 arg "${_kesp_device_flags}" "${_kesp_device_values}"
    "${_kesp_device_lists}")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kesp_simulated_command: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  _kesp_device_options("kesp_simulated_command(${var})")
  foreach(directory ${CMAKE_CURRENT_BINARY_DIR} ${arg_SHARE})
    get_filename_component(directory ${directory} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND options --share ${directory})
  endforeach()
  # The installed program's path; this build's own, as its file.
  get_target_property(imported kesp::simulate IMPORTED)
  if(imported)
    get_target_property(simulate kesp::simulate LOCATION)
  else()
    set(simulate $<TARGET_FILE:kesp::simulate>)
  endif()
  set(${var} ${simulate} ${options} -- PARENT_SCOPE)
endfunction()

# The device's options of the caller's arg_ variables in `options`, each
# checked; `who` names the call in an error.
macro(_kesp_device_options who)
  set(entry_states ${_kesp_entry_states})
  set(platform_values ${_kesp_platform_values})
  set(_kesp_who "${who}")
  if(DEFINED arg_SCENARIO AND DEFINED arg_REPLAY)
    message(FATAL_ERROR "${_kesp_who}: SCENARIO or REPLAY, not both")
  endif()
  set(entries_given OFF)
  foreach(state ${entry_states})
    if(arg_${state})
      set(entries_given ON)
    endif()
  endforeach()
  if((DEFINED arg_SCENARIO OR DEFINED arg_REPLAY) AND
      (DEFINED arg_SENSOR OR DEFINED arg_LIMIT OR entries_given))
    message(FATAL_ERROR "${_kesp_who}: a replay gives both entries: "
      "no SENSOR, LIMIT, NO_SENSOR, UNOPENABLE_SENSOR, NO_LIMIT or UNOPENABLE_LIMIT")
  endif()
  foreach(entry SENSOR LIMIT)
    set(states 0)
    foreach(given ${entry} NO_${entry} UNOPENABLE_${entry})
      if(arg_${given} OR (given STREQUAL entry AND DEFINED arg_${entry}))
        math(EXPR states "${states} + 1")
      endif()
    endforeach()
    if(states GREATER 1)
      message(FATAL_ERROR "${_kesp_who}: one of ${entry}, NO_${entry} "
        "and UNOPENABLE_${entry}")
    endif()
  endforeach()
  foreach(value ${platform_values} PLATFORM_NO_SKIN)
    # An option's variable is always defined, FALSE when it is not given.
    if(NOT DEFINED arg_PLATFORM_API AND DEFINED arg_${value} AND NOT arg_${value} STREQUAL "FALSE")
      message(FATAL_ERROR "${_kesp_who}: ${value} needs PLATFORM_API")
    endif()
  endforeach()
  if(DEFINED arg_SPEED AND NOT (DEFINED arg_SCENARIO OR DEFINED arg_REPLAY))
    message(FATAL_ERROR "${_kesp_who}: SPEED needs SCENARIO or REPLAY")
  endif()
  foreach(value SENSOR LIMIT)
    if(DEFINED arg_${value} AND NOT arg_${value} MATCHES "^-?[0-9]+$")
      message(FATAL_ERROR
        "${_kesp_who}: ${value} is in millidegrees: ${arg_${value}}")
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
        "${_kesp_who}: no scenario ${arg_SCENARIO} (there are: ${known})")
    endif()
  endif()
  if(DEFINED arg_REPLAY)
    get_filename_component(arg_REPLAY ${arg_REPLAY} ABSOLUTE)
    # One a build step writes (a custom command's output) is there once built.
    get_source_file_property(built ${arg_REPLAY} GENERATED)
    if(NOT built AND (NOT EXISTS ${arg_REPLAY} OR IS_DIRECTORY ${arg_REPLAY}))
      message(FATAL_ERROR "${_kesp_who}: no recording ${arg_REPLAY} to replay")
    endif()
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
  foreach(state ${entry_states})
    if(arg_${state})
      string(TOLOWER "--${state}" option)
      string(REPLACE "_" "-" option "${option}")
      string(REPLACE "-limit" "-thermlmt" option "${option}")
      list(APPEND options ${option})
    endif()
  endforeach()
  # The platform's values go as given: kesp-simulate, which owns what each
  # may be, refuses one it cannot use in one line when the test runs.
  if(DEFINED arg_PLATFORM_API)
    list(APPEND options --platform-api ${arg_PLATFORM_API})
  endif()
  foreach(value ${platform_values})
    if(DEFINED arg_${value})
      string(TOLOWER "--${value}" option)
      string(REPLACE "_" "-" option "${option}")
      if(value STREQUAL "PLATFORM_CALLS")
        get_filename_component(arg_${value} ${arg_${value}} ABSOLUTE
          BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
      endif()
      list(APPEND options ${option} ${arg_${value}})
    endif()
  endforeach()
  if(arg_PLATFORM_NO_SKIN)
    list(APPEND options --platform-no-skin)
  endif()
  foreach(zone ${arg_ZONE})
    list(APPEND options --zone ${zone})
  endforeach()
endmacro()
