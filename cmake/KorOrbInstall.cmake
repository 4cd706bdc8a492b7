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
# The build tree has the installed layout too (bin/, lib/, share/KorOrbSystem/): the library and the
# programs of the build find the catalogs the way an installed copy does (platform/sysbase0/KorLibraryLocation.h).
file(GLOB _catalogs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/sysbase0/catalog/*)
foreach(_catalog IN LISTS _catalogs)
  get_filename_component(_name ${_catalog} NAME)
  configure_file(${_catalog} ${CMAKE_BINARY_DIR}/share/KorOrbSystem/${_name} COPYONLY)
endforeach()

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KorOrbSystemConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KorOrbSystemConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorOrbSystem)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KorOrbSystemConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KorOrbSystemConfig.cmake ${CMAKE_BINARY_DIR}/KorOrbSystemConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KorOrbSystem)

# pkg-config files, relocatable (paths relative to the .pc file's own folder).
file(RELATIVE_PATH KOR_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
foreach(_pc IN ITEMS KorOrbSystem KorOrbVaultSites)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${_pc}.pc.in ${CMAKE_BINARY_DIR}/${_pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${_pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
