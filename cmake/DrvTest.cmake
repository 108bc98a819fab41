# Test support: GoogleTest built from the host's sources for the target, and
# one CTest entry per test program (each runs as one Wine process).

set(DRV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")

function(drv_enable_gtest)
  if(TARGET gtest)
    return()
  endif()
  if(NOT EXISTS ${DRV_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${DRV_GTEST_SOURCE_DIR} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DRV_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
endfunction()

# drv_add_gtest(<name> SOURCES ... [LIBS ...] [TIMEOUT seconds] [OWN_MAIN])
# Builds <name>.exe from the sources with GoogleTest (and its main unless
# OWN_MAIN) and registers it as one CTest entry.
function(drv_add_gtest name)
  cmake_parse_arguments(T "OWN_MAIN" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  drv_enable_gtest()
  add_executable(${name} ${T_SOURCES})
  if(T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gtest)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${DRV_BIN_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
