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

# The CSV example plug-in (examples/plugin-csv), built against the installed
# copy with terva_add_plugin and installed into the prefix's plug-in folder,
# where the installed agentfile finds it: the plug-in author's whole path.
# A cross build runs the tool through the emulator.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/plugin-csv -B ${WORK_DIR}/plugin-csv
    -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} ${cross})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/plugin-csv)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/plugin-csv --prefix ${prefix})
set(agentfile ${EMULATOR} ${prefix}/bin/agentfile${SUFFIX})

# Runs the installed agentfile with ARGN; its exit status and its output
# without carriage returns in result, out and err.
function(agentfile)
  execute_process(COMMAND ${agentfile} ${ARGN}
                  RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  string(REPLACE "\r" "" stdout "${stdout}")
  string(REPLACE "\r" "" stderr "${stderr}")
  set(result ${code} PARENT_SCOPE)
  set(out "${stdout}" PARENT_SCOPE)
  set(err "${stderr}" PARENT_SCOPE)
endfunction()

set(agent ${SOURCE_DIR}/examples/plugin-csv/places.agent)
agentfile(map ${agent})
if(NOT result EQUAL 0
   OR NOT out MATCHES "coordinate system: EPSG:4326"
   OR NOT out MATCHES "places +vector +4 +\\(0,-1\\) +10.5,19.5,15.5,24 +name text, population integer, height decimal"
   OR NOT err MATCHES "108959: layer \"places\": [^\n]*line 5: \"many\" is no integer; left out"
   OR NOT err MATCHES "108959: layer \"places\": [^\n]*line 6: 3 fields, 5 columns; left out")
  message(FATAL_ERROR "agentfile map of the CSV example (${result}):\n${out}\n${err}")
endif()
# Harbour (10.5,20.25), Hill (12,24) and Ferry (11,19.5) lie in the window;
# Mill (15.5,21) does not.
agentfile(query ${agent} --cover 10,19,13,25 -q --attribute name --attribute population
          --attribute height)
string(REGEX REPLACE " +" " " rows "${out}")
if(NOT result EQUAL 0 OR NOT err STREQUAL ""
   OR NOT rows MATCHES "2 places Harbour 1200 3.5\n3 places Hill 300 145.25\n5 places Ferry 80 0.5\n3 objects")
  message(FATAL_ERROR "agentfile query of the CSV example (${result}):\n${out}\n${err}")
endif()
# A file without a "y" column fails the map with the kit's code for data
# that cannot be read, the plug-in's detail naming the file.
file(WRITE ${WORK_DIR}/broken/flat.csv "x,name\n1,a\n")
file(WRITE ${WORK_DIR}/broken/flat.agent
     "Version:1.0\nformat:csv\nrootdir:.\n\nLayerName:flat\n\tdirectory:.\n\t\tFile:flat.csv\n")
agentfile(map ${WORK_DIR}/broken/flat.agent)
if(result EQUAL 0 OR NOT err MATCHES "108959[^\n]*flat.csv: no \"x\" and \"y\" columns")
  message(FATAL_ERROR "agentfile map of a CSV without y (${result}):\n${out}\n${err}")
endif()
