# Helpers shared by the folders' CMakeLists.txt files.

# Adds every .cpp of the calling folder to the library target and records its headers for install.
function(kor_library_folder)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_sources)
    target_sources(KorOrbSystem PRIVATE ${_sources})
  endif()
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(_headers)
    install(FILES ${_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/KorOrbSystem/${_rel})
  endif()
endfunction()

# One test program per test folder: every <unit>_test.cpp of the folder, linked with the shared
# test support and GoogleTest, each test registered with CTest.
function(kor_test_folder name)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  target_link_libraries(${name} PRIVATE KorOrbTestSupport GTest::gmock_main ${ARGN})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KOR_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
