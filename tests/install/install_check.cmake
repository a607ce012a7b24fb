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
# A cross build (TOOLCHAIN given) builds the consumer with the same
# toolchain and runs it through the emulator, with the installed DLLs beside
# it, where Windows looks first.
set(cross)
if(TOOLCHAIN)
  set(cross -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DTERVA_WINDOWS_PREFIX=${WINDOWS_PREFIX}
            -DCMAKE_FIND_ROOT_PATH=${prefix})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/consumer -B ${WORK_DIR}/consumer
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} ${cross})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
if(TOOLCHAIN)
  file(GLOB dlls ${prefix}/bin/*.dll)
  file(COPY ${dlls} DESTINATION ${WORK_DIR}/consumer)
  set(SUFFIX .exe)
endif()
run(${EMULATOR} ${WORK_DIR}/consumer/consumer${SUFFIX} ${SOURCE_DIR}/examples/city.agent)
if(NOT last_output MATCHES "format = gdal")
  message(FATAL_ERROR "unexpected output: ${last_output}")
endif()
if(EXISTS ${WORK_DIR}/consumer/render_consumer)
  run(${WORK_DIR}/consumer/render_consumer ${SOURCE_DIR}/examples/town.agent)
  if(NOT last_output MATCHES "png = [1-9][0-9]* bytes")
    message(FATAL_ERROR "unexpected output: ${last_output}")
  endif()
endif()
