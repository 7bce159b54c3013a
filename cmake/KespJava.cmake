# SPDX-License-Identifier: Apache-2.0
# The JVMs of a configure and a build keep no performance data: a JVM
# writes it under /tmp/hsperfdata_USER, which every run would leave behind.
# The configure's (finding Java runs java -version) take the option from the
# environment; the build's javac and jar, through kesp_add_jar, on their
# command lines (-J), as the tests give it to java.
set(KESP_JVM_NO_PERF_DATA -XX:-UsePerfData)
set(ENV{JAVA_TOOL_OPTIONS} "${KESP_JVM_NO_PERF_DATA} $ENV{JAVA_TOOL_OPTIONS}")

# add_jar(...) of UseJava, its javac and its jar run without performance
# data; the variables changed here stay in the function's scope.
function(kesp_add_jar)
  include(UseJava)
  list(APPEND CMAKE_JAVA_COMPILE_FLAGS -J${KESP_JVM_NO_PERF_DATA})
  set(Java_JAR_EXECUTABLE ${Java_JAR_EXECUTABLE} -J${KESP_JVM_NO_PERF_DATA})
  add_jar(${ARGN})
endfunction()
