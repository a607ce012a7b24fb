# terva_add_plugin: builds a data-type plug-in of the layer library.
#
#   terva_add_plugin(NAME SOURCES source... [LIBRARIES library...])
#
# makes NAME a loadable module (no "lib" in front; NAME.so, or NAME.dll on
# Windows) linked to TERVA::layer and LIBRARIES, built with hidden symbol
# visibility so that only what carries TERVA_PLUGIN_EXPORT
# (TERVAPlugInExport.h: terva_plugin_register and its two optional
# companions) is exported, and installed into TERVA_PLUGIN_INSTALL_DIR. A
# plug-in installed into the library's own prefix is found by
# TERVAPlugInLoader::loadDefaultDirectories without further setting;
# elsewhere, name its folder in TERVA_PLUGIN_PATH.
#
# TERVA_PLUGIN_INSTALL_DIR: where plug-ins go, relative to the install
#   prefix: terva/plugins beside the library (in the folder of libraries,
#   on Windows in the folder of programs, where the DLL is).
# TERVA_PLUGIN_DIR: the folder the installed library itself searches, as an
#   absolute path (set by the package configuration only).
if(NOT DEFINED TERVA_PLUGIN_INSTALL_DIR)
  include(GNUInstallDirs)
  if(WIN32)
    set(TERVA_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_BINDIR}/terva/plugins)
  else()
    set(TERVA_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/terva/plugins)
  endif()
endif()

function(terva_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "" "SOURCES;LIBRARIES")
  if(NOT plugin_SOURCES)
    message(FATAL_ERROR "terva_add_plugin(${name}): no SOURCES")
  endif()
  add_library(${name} MODULE ${plugin_SOURCES})
  target_link_libraries(${name} PRIVATE TERVA::layer ${plugin_LIBRARIES})
  target_compile_features(${name} PRIVATE cxx_std_17)
  if(WIN32)
    set(suffix .dll)
  else()
    set(suffix .so)
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ${suffix}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # From terva/plugins beside it, the library is two folders up.
    INSTALL_RPATH "$ORIGIN/../..")
  install(TARGETS ${name} LIBRARY DESTINATION ${TERVA_PLUGIN_INSTALL_DIR}
                          RUNTIME DESTINATION ${TERVA_PLUGIN_INSTALL_DIR})
endfunction()
