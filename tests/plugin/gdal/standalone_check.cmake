# Builds the GDAL plug-in on its own against an installed layer library, as
# an outside plug-in is built, installs it beside the library and lets the
# installed agentfile tool find it in the installed plug-in directory.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# Only the plug-in built below may be found.
file(GLOB_RECURSE installed_plugins ${prefix}/*/terva/plugins/*)
if(installed_plugins)
  file(REMOVE ${installed_plugins})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/plugins/gdal -B ${WORK_DIR}/plugin -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_INSTALL_PREFIX=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/plugin)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/plugin)
file(GLOB_RECURSE installed_plugins ${prefix}/*/terva/plugins/terva-gdal*)
if(NOT installed_plugins)
  message(FATAL_ERROR "the plug-in was not installed into ${prefix}/<libdir>/terva/plugins")
endif()
if(EXISTS ${prefix}/bin/agentfile)
  run(${prefix}/bin/agentfile map ${SOURCE_DIR}/examples/town.agent)
  if(NOT last_output MATCHES "roads +vector +6 ")
    message(FATAL_ERROR "unexpected output: ${last_output}")
  endif()
endif()
