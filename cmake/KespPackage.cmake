# Install rules: the header, the library, a CMake package giving kesp::kesp,
# and a pkg-config file.
include(CMakePackageConfigHelpers)

set(KESP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kesp)

install(TARGETS kesp EXPORT kespTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT kespTargets NAMESPACE kesp:: DESTINATION ${KESP_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kespConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kespConfig.cmake INSTALL_DESTINATION ${KESP_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kespConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kespConfig.cmake ${PROJECT_BINARY_DIR}/kespConfigVersion.cmake
  DESTINATION ${KESP_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/kesp.pc.in ${PROJECT_BINARY_DIR}/kesp.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kesp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
