# SPDX-License-Identifier: Apache-2.0
# How libkesp.so is compiled and linked. The ELF checks build an empty shared
# object with the same settings as a baseline, so this lives in one place.
include(CheckLinkerFlag)

# Sanitizer runtimes are linked into executables only, which leaves a
# sanitized shared object with undefined symbols by design.
set(_kesp_no_undefined "")
if(NOT KESP_SANITIZE)
  check_linker_flag(CXX "LINKER:--no-undefined" KESP_HAVE_NO_UNDEFINED)
  if(KESP_HAVE_NO_UNDEFINED)
    set(_kesp_no_undefined "LINKER:--no-undefined")
  endif()
endif()

# What an Android app needs of a shared object it loads and Play accepts:
# relocations read-only after load, every segment aligned for 16 KiB pages,
# and a build ID to match crash reports against symbols: SHA-1, the 20 bytes
# the NDK and the platform use (plain --build-id would give lld's 8 bytes,
# overriding the NDK's own choice).
set(_kesp_load_flags "")
foreach(flag "LINKER:-z,relro" "LINKER:-z,now" "LINKER:-z,max-page-size=16384" "LINKER:--build-id=sha1")
  string(MAKE_C_IDENTIFIER "KESP_HAVE_${flag}" _kesp_have)
  check_linker_flag(CXX "${flag}" ${_kesp_have})
  if(${_kesp_have})
    list(APPEND _kesp_load_flags "${flag}")
  endif()
endforeach()

# The sources' atomics inline on arm64: compilers call out to helpers that
# choose between LSE and exclusive loads and stores at run time, and whose
# start-up code (a constructor reading the auxiliary vector) would be the
# library's own. Exclusive loads and stores are lock-free on every arm64 core.
include(CheckCXXCompilerFlag)
set(_kesp_atomics_flags "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  check_cxx_compiler_flag(-mno-outline-atomics KESP_HAVE_NO_OUTLINE_ATOMICS)
  if(KESP_HAVE_NO_OUTLINE_ATOMICS)
    set(_kesp_atomics_flags -mno-outline-atomics)
  endif()
endif()

# How the library's own code is compiled, for libkesp.so and for the core
# it is made of: no exceptions or RTTI (the library uses the language, not
# its runtime), hidden by default, position-independent so that the core can
# go into a shared object.
function(kesp_library_code target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti ${_kesp_atomics_flags}>)
endfunction()

function(kesp_shared_object target)
  kesp_library_code(${target})
  set_target_properties(${target} PROPERTIES
    # Linking with the C driver keeps the C++ runtime out of the needed list.
    LINKER_LANGUAGE C)
  target_link_options(${target} PRIVATE
    "LINKER:--as-needed"
    ${_kesp_no_undefined}
    ${_kesp_load_flags}
    "LINKER:-z,noexecstack")
endfunction()

# A program that ships beside the libraries (kesp-probe) is loaded the same
# way: the same load settings, so 16 KiB pages and a SHA-1 build ID too.
function(kesp_program target)
  target_link_options(${target} PRIVATE ${_kesp_load_flags} "LINKER:-z,noexecstack")
endfunction()

# The packer's arguments that come from the build, for the packaging test
# and the kesp-aar target alike: the rules, the description, the archive
# time, javadoc, the headers, the Java sources and their class path. (Needs the Java entry point, and Java_JAVADOC_EXECUTABLE,
# which find_package(Java COMPONENTS Development) finds.)
function(kesp_packer_args out)
  get_target_property(headers kesp PUBLIC_HEADER)
  get_target_property(java_sources kesp_java_classes KESP_JAVA_SOURCES)
  set(args --rules $<TARGET_PROPERTY:kesp_java_classes,KESP_RULES>
    --description ${PROJECT_DESCRIPTION} --date ${KESP_ARCHIVE_DATE} --javadoc ${Java_JAVADOC_EXECUTABLE})
  foreach(header IN LISTS headers)
    list(APPEND args --header ${header})
  endforeach()
  # The companion library's Prefab module has a header of its own.
  get_target_property(read_headers kesp_read PUBLIC_HEADER)
  foreach(header IN LISTS read_headers)
    list(APPEND args --header kesp_read=${header})
  endforeach()
  foreach(source IN LISTS java_sources)
    list(APPEND args --java-source ${source})
  endforeach()
  get_target_property(classpath kesp_java_classes KESP_JAVA_CLASSPATH)
  if(classpath)
    string(REPLACE ";" ":" classpath "${classpath}")
    list(APPEND args --java-classpath ${classpath})
  endif()
  set(${out} ${args} PARENT_SCOPE)
endfunction()
