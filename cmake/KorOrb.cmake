# Helpers shared by the folders' CMakeLists.txt files.

# Adds every .cpp of the calling folder to the library's objects and installs the folder's public headers.
# Every header is public (installed, its classes and functions marked KOR_ORB_API) except those named
# after INTERNAL: the library's own plumbing, neither installed nor exported.
#   kor_library_folder([INTERNAL <header>...])
function(kor_library_folder)
  cmake_parse_arguments(PARSE_ARGV 0 _arg "" "" "INTERNAL")
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_sources)
    target_sources(KorOrbSystemObjects PRIVATE ${_sources})
  endif()
  foreach(_internal IN LISTS _arg_INTERNAL)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_internal})
      message(FATAL_ERROR "kor_library_folder: no internal header ${_internal} in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(REMOVE_ITEM _headers ${CMAKE_CURRENT_SOURCE_DIR}/${_internal})
  endforeach()
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(_headers)
    install(FILES ${_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KorOrbSystem/${_rel})
  endif()
endfunction()

# Where the library finds, at run time, the files installed with it: relative to the folder of the module
# that holds its code, so that an installed tree moved to another prefix keeps working
# (platform/sysbase0/KorLibraryLocation.h).
function(kor_install_layout_definitions target)
  file(RELATIVE_PATH _data ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_DATADIR}/KorOrbSystem)
  target_compile_definitions(${target} PRIVATE
    KOR_DATA_FROM_LIBRARY_DIR="${_data}"
    KOR_INSTALLED_CATALOG_DIR="${CMAKE_INSTALL_FULL_DATADIR}/KorOrbSystem"
    KOR_LIBRARY_FILE_PREFIX="libKorOrbSystem.so"
    KOR_COMPANION_MODULE="libKorOrbVaultSites.so.${PROJECT_VERSION_MAJOR}")
endfunction()

# Link options of the shipped shared libraries: every symbol resolved at link time (a library that needs
# an unexported symbol of the core fails to build, not to load; not with the sanitizers, whose runtime the
# program brings), and calls of a library's own exported functions bound inside it (-Bsymbolic-functions:
# the loader looks up fewer symbols at each start, about 5% of `orb cp` of a small file; nothing here
# relies on replacing a library function from outside, and data keeps its one copy).
function(kor_shared_library_link_options target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  if(NOT KOR_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# One test program per test folder: every <unit>_test.cpp of the folder, linked with the shared test
# support, GoogleTest and the library's objects (internal classes included: one copy of the library in
# the program), each test registered with CTest.
#
# A test that needs the library as it ships, the shared libKorOrbSystem.so (it loads a module that links
# the library, names the module of the library's code, or uses only what the library exports), is named
# <unit>_shared_test.cpp: those of the folder make a second program, <name>_shared, linked with the
# shared library, which sees exported symbols only.
#   kor_test_folder(<name> [<library>...])               extra libraries for the objects' program
#   kor_test_folder(<name> [<library>...] SHARED <library>...)   extra libraries of the shared program
function(kor_test_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "" "SHARED")
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB _shared_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_shared_test.cpp)
  if(_shared_tests)
    list(REMOVE_ITEM _tests ${_shared_tests})
  endif()
  if(_tests)
    add_executable(${name} ${_tests})
    target_link_libraries(${name} PRIVATE KorOrbTestSupport GTest::gmock_main KorOrbSystemObjects
                          ${_arg_UNPARSED_ARGUMENTS})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "KOR_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endif()
  if(_shared_tests)
    add_executable(${name}_shared ${_shared_tests})
    target_link_libraries(${name}_shared PRIVATE KorOrbTestSupport GTest::gmock_main KorOrbSystem
                          ${_arg_SHARED})
    gtest_discover_tests(${name}_shared DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "KOR_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endif()
endfunction()
