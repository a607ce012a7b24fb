# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (i686, posix
# threads: std::thread and std::mutex need them).
#
# TERVA_WINDOWS_PREFIX names the folder holding the libraries built for
# Windows by `scripts/setup --windows` (ICU, GoogleTest and the configuration
# of the header-only packages); everything is searched there and in the
# toolchain's own folder (and in what is given in CMAKE_FIND_ROOT_PATH),
# never in the build machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

if(NOT DEFINED TERVA_WINDOWS_PREFIX AND DEFINED ENV{TERVA_WINDOWS_PREFIX})
  set(TERVA_WINDOWS_PREFIX "$ENV{TERVA_WINDOWS_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TERVA_WINDOWS_PREFIX)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${TERVA_WINDOWS_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${TERVA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the Windows prefix's packages only, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${TERVA_WINDOWS_PREFIX}/lib/pkgconfig")
