# SPDX-License-Identifier: Apache-2.0
# Writes a jar again with `jar --date`, its entries in name order, every one
# with the same time and no manifest, so that a build of the same sources
# gives the same bytes whenever and wherever it runs (add_jar stamps each
# entry with the time of the build).
# Usage: cmake -DJAR_TOOL=jar [-DJAR_OPTIONS=-J...] -DBUILT=built.jar -DOUT=classes.jar
#   -DDATE=ISO-8601 -P KespJar.cmake
foreach(variable JAR_TOOL BUILT OUT DATE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "KespJar.cmake: ${variable} is not set")
  endif()
endforeach()
set(_stage "${OUT}.stage")
file(REMOVE_RECURSE "${_stage}")
file(MAKE_DIRECTORY "${_stage}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${BUILT}" WORKING_DIRECTORY "${_stage}"
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE _entries RELATIVE "${_stage}" "${_stage}/*")
list(REMOVE_ITEM _entries META-INF/MANIFEST.MF)
list(SORT _entries)
set(_arguments "")
foreach(entry IN LISTS _entries)
  list(APPEND _arguments -C "${_stage}" "${entry}")
endforeach()
file(REMOVE "${OUT}.new")
execute_process(COMMAND "${JAR_TOOL}" ${JAR_OPTIONS} --create --no-manifest "--date=${DATE}" --file "${OUT}.new" ${_arguments}
  COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${OUT}.new" "${OUT}")
file(REMOVE_RECURSE "${_stage}")
