# SPDX-License-Identifier: Apache-2.0
# Install rules: the headers, the libraries, a CMake package giving
# kesp::kesp, kesp::kesp_read, kesp::probe and, where the build has Java,
# kesp::jni and the jar (kesp_JAR, kesp::jar), and a pkg-config file for
# each library.
# Beside them, where the build has it, the simulated device for an app's
# own tests: kesp-simulate (kesp::simulate), the scenarios and the function
# kesp_add_simulated_test (cmake/KespSimulatedTest.cmake).
include(CMakePackageConfigHelpers)

set(KESP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kesp)
set(KESP_SCENARIOS_DIR ${CMAKE_INSTALL_DATADIR}/kesp/scenarios)

set(_kesp_installed kesp kesp_read)
if(TARGET kesp-simulate)
  list(APPEND _kesp_installed kesp-simulate)
  file(GLOB _kesp_scenarios ${PROJECT_SOURCE_DIR}/scenarios/*.csv)
  install(FILES ${_kesp_scenarios} DESTINATION ${KESP_SCENARIOS_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/KespSimulatedTest.cmake DESTINATION ${KESP_CMAKE_DIR}
    RENAME kespSimulatedTest.cmake)
  set(KESP_PACKAGE_HAS_SIMULATE ON)
else()
  set(KESP_PACKAGE_HAS_SIMULATE OFF)
endif()
install(TARGETS ${_kesp_installed} EXPORT kespTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT kespTargets NAMESPACE kesp:: DESTINATION ${KESP_CMAKE_DIR})

# The jar's place, as bindings/java installs it.
set(KESP_JAR ${CMAKE_INSTALL_DATADIR}/java/kesp.jar)
if(TARGET kesp_jni)
  set(KESP_PACKAGE_HAS_JAVA ON)
else()
  set(KESP_PACKAGE_HAS_JAVA OFF)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kespConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kespConfig.cmake INSTALL_DESTINATION ${KESP_CMAKE_DIR}
  PATH_VARS KESP_SCENARIOS_DIR KESP_JAR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kespConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kespConfig.cmake ${PROJECT_BINARY_DIR}/kespConfigVersion.cmake
  DESTINATION ${KESP_CMAKE_DIR})

# kesp.pc finds the install tree from its own place in it, however deep the
# libdir lies (lib, lib64, lib/x86_64-linux-gnu): the way up from the
# pkgconfig directory to the prefix is worked out here, once.
file(RELATIVE_PATH KESP_PC_PREFIX_FROM_PCFILEDIR
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KESP_PC_PREFIX_FROM_PCFILEDIR "${KESP_PC_PREFIX_FROM_PCFILEDIR}")
foreach(_kesp_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_kesp_dir}}")
    set(KESP_PC_${_kesp_dir} "${CMAKE_INSTALL_${_kesp_dir}}")
  else()
    set(KESP_PC_${_kesp_dir} "\${prefix}/${CMAKE_INSTALL_${_kesp_dir}}")
  endif()
endforeach()
foreach(_kesp_pc kesp kesp_read)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${_kesp_pc}.pc.in ${PROJECT_BINARY_DIR}/${_kesp_pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${_kesp_pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
