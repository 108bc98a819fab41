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

# Under Wine every CTest entry runs through tools/lib/test_prefix.sh, on a
# copy of the template prefix and of the bin folder of its own, so that
# CTest can run the entries side by side (tools/test.sh passes -j).
set(DRV_TEST_TEMPLATE ${CMAKE_BINARY_DIR}/test-prefix)
set(DRV_TEST_RUNS ${CMAKE_BINARY_DIR}/test-runs)

# drv_gtest_entry(<entry> <program> [TIMEOUT seconds] [COST n] [ARGS ...])
# Registers a CTest entry that runs the test program <program>.exe with the
# given arguments (a --gtest_filter, say, to run one part of a long program).
function(drv_gtest_entry entry program)
  cmake_parse_arguments(E "" "TIMEOUT;COST" "ARGS" ${ARGN})
  if(NOT E_TIMEOUT)
    set(E_TIMEOUT 600)
  endif()
  if(CMAKE_CROSSCOMPILING AND WINE_PROGRAM)
    add_test(NAME ${entry}
             COMMAND bash ${PROJECT_SOURCE_DIR}/tools/lib/test_prefix.sh ${DRV_TEST_TEMPLATE} ${DRV_BIN_DIR}
                     ${DRV_TEST_RUNS} ${entry} $<TARGET_FILE_NAME:${program}> --gtest_color=no ${E_ARGS}
             WORKING_DIRECTORY ${DRV_BIN_DIR})
  else()
    add_test(NAME ${entry} COMMAND ${program} --gtest_color=no ${E_ARGS} WORKING_DIRECTORY ${DRV_BIN_DIR})
  endif()
  # An entry whose filter selects no test fails instead of passing empty.
  set_tests_properties(${entry} PROPERTIES TIMEOUT ${E_TIMEOUT} FAIL_REGULAR_EXPRESSION "PASSED  ] 0 tests")
  if(E_COST)
    set_tests_properties(${entry} PROPERTIES COST ${E_COST})
  endif()
endfunction()

# drv_add_gtest(<name> SOURCES ... [LIBS ...] [TIMEOUT seconds] [COST n] [OWN_MAIN] [NO_ENTRY])
# Builds <name>.exe from the sources with GoogleTest (and its main unless
# OWN_MAIN) and registers it as one CTest entry (unless NO_ENTRY: the caller
# registers its parts with drv_gtest_entry). COST makes CTest start a long
# program early when it has no timings of an earlier run.
function(drv_add_gtest name)
  cmake_parse_arguments(T "OWN_MAIN;NO_ENTRY" "TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
  drv_enable_gtest()
  add_executable(${name} ${T_SOURCES})
  if(T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gtest)
  endif()
  if(NOT T_NO_ENTRY)
    drv_gtest_entry(${name} ${name} TIMEOUT "${T_TIMEOUT}" COST "${T_COST}")
  endif()
endfunction()

# drv_spoolops_fault(<target> FOLDER <bin sub-folder> SOURCES ... REPLACES <function> ...)
# Builds a SPOOLOPS.dll in bin/<folder> whose listed functions are the ones
# of the given sources: SpoolOps.cpp compiles each of them as Real_<function>,
# and the sources define So_<function> (refusing or failing as a case needs,
# calling Real_<function> otherwise). A program placed beside it with
# drv_beside_spoolops_fault loads it instead of the product's.
function(drv_spoolops_fault target)
  cmake_parse_arguments(F "" "FOLDER" "SOURCES;REPLACES" ${ARGN})
  if(NOT F_FOLDER OR NOT F_SOURCES OR NOT F_REPLACES)
    message(FATAL_ERROR "drv_spoolops_fault(${target}): FOLDER, SOURCES and REPLACES are needed")
  endif()
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/env/spoolops/SpoolOps.cpp ${F_SOURCES}
              ${PROJECT_SOURCE_DIR}/env/spoolops/SPOOLOPS.def)
  # A fault may read the spooler's state as the tests do (tests/support).
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set(renames "")
  foreach(function IN LISTS F_REPLACES)
    list(APPEND renames So_${function}=Real_${function})
  endforeach()
  target_compile_definitions(${target} PRIVATE ${renames})
  target_link_libraries(${target} PRIVATE winspool advapi32)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME SPOOLOPS
                        RUNTIME_OUTPUT_DIRECTORY ${DRV_BIN_DIR}/${F_FOLDER} ARCHIVE_OUTPUT_NAME ${target})
endfunction()

# drv_beside_spoolops_fault(<program> <fault target>)
# Copies <program>.exe, once built, into the folder of the fault library, so
# that the copy started there loads that SPOOLOPS.dll. The folder is read
# from the fault target when the build is generated, so the two may be
# defined in any folder and in any order.
function(drv_beside_spoolops_fault program fault)
  add_custom_command(TARGET ${program} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${fault}>
                     COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> $<TARGET_FILE_DIR:${fault}>/)
  add_dependencies(${program} ${fault})
endfunction()
