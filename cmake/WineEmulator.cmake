# Running the Windows build's programs under Wine: ctest, test discovery and
# custom commands start them through a small wrapper, build-folder/wine-run,
# that gives Wine a prefix of its own in the build folder (never the user's
# ~/.wine) and finds the mingw runtime and ICU DLLs on WINEPATH.
find_program(TERVA_WINE wine REQUIRED)
find_program(TERVA_WINESERVER wineserver PATHS /usr/lib/wine REQUIRED)
get_filename_component(terva_compiler_dir ${CMAKE_CXX_COMPILER} DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE terva_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(terva_gcc_runtime_dir ${terva_libstdcxx} DIRECTORY)
set(terva_winepath "")
foreach(dir ${terva_gcc_runtime_dir} /usr/i686-w64-mingw32/lib ${TERVA_WINDOWS_PREFIX}/bin)
  string(APPEND terva_winepath "Z:${dir};")
endforeach()
set(TERVA_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
