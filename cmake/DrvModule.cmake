# drv_module(<name> [ONLY file ...] [EXCLUDE file ...] [SUBDIRS folder ...] [DEPS lib ...])
# One static library per subsystem, made of every .cpp of its folder and of
# its SUBDIRS (minus EXCLUDE), or of the ONLY files when a folder holds two
# libraries (the dialog framework and the views in ui/). DEPS names what the
# library needs, and the libraries depend one way, from the bottom up:
#   drv_base       text helpers (scripts/TextUtil), portable
#   drv_env        paths, platform facts, texts, SPOOLOPS
#   drv_scripts    uninstall scripts and the removal plan
#   drv_dlg        the dialog framework (ui/Dlg, DlgHelpers, Dpi, TextFormat)
#   drv_inventory  printer inventory, spooler control, the loading dialog
#   drv_removal    the removal view and its executors
#   drv_ui         the main window and its views
# drv_check_modules(), called once every folder is read, stops the configure
# when the DEPS of the libraries form a cycle, and a library that calls up
# without declaring it fails to link (no library is repeated on a link line).
function(drv_module name)
  cmake_parse_arguments(M "" "" "ONLY;EXCLUDE;SUBDIRS;DEPS" ${ARGN})
  if(M_ONLY)
    set(srcs "")
    foreach(f IN LISTS M_ONLY)
      list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(d IN LISTS M_SUBDIRS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  foreach(x IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY DRV_MODULES ${name})
  set_property(GLOBAL PROPERTY DRV_MODULE_DEPS_${name} ${M_DEPS})
endfunction()

# Walks the DEPS of one module depth first; <path> holds the modules on the
# way down, so meeting one of them again is a cycle.
function(drv_visit_module name path)
  get_property(done GLOBAL PROPERTY DRV_MODULE_DONE_${name})
  if(done)
    return()
  endif()
  if(name IN_LIST path)
    list(APPEND path ${name})
    list(JOIN path " -> " shown)
    message(FATAL_ERROR "The drv_* libraries depend on each other in a cycle: ${shown}")
  endif()
  list(APPEND path ${name})
  get_property(deps GLOBAL PROPERTY DRV_MODULE_DEPS_${name})
  get_property(modules GLOBAL PROPERTY DRV_MODULES)
  foreach(dep IN LISTS deps)
    if(dep IN_LIST modules)
      drv_visit_module(${dep} "${path}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY DRV_MODULE_DONE_${name} TRUE)
endfunction()

# drv_check_modules(): fails the configure on a cycle among the DEPS that
# drv_module calls declared.
function(drv_check_modules)
  get_property(modules GLOBAL PROPERTY DRV_MODULES)
  foreach(m IN LISTS modules)
    drv_visit_module(${m} "")
  endforeach()
endfunction()
