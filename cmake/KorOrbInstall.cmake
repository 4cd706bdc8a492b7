# Install rules, the CMake package and the pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS KorOrbSystem EXPORT KorOrbSystemTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT KorOrbSystemTargets NAMESPACE KorOrbSystem::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorOrbSystem)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/sysbase0/catalog/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/KorOrbSystem)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KorOrbSystemConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KorOrbSystemConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorOrbSystem)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KorOrbSystemConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KorOrbSystemConfig.cmake ${CMAKE_BINARY_DIR}/KorOrbSystemConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorOrbSystem)

configure_file(${CMAKE_SOURCE_DIR}/cmake/KorOrbSystem.pc.in ${CMAKE_BINARY_DIR}/KorOrbSystem.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/KorOrbSystem.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
