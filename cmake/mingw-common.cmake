# What both MinGW-w64 toolchain files share; TURRETPOST_MINGW_TRIPLET names
# the target. The win32 thread model is taken when Debian offers both, so
# that no winpthread DLL is ever needed beside the programs.
set(CMAKE_SYSTEM_NAME Windows)

find_program(TURRETPOST_MINGW_CXX NAMES ${TURRETPOST_MINGW_TRIPLET}-g++-win32 ${TURRETPOST_MINGW_TRIPLET}-g++)
find_program(TURRETPOST_MINGW_CC NAMES ${TURRETPOST_MINGW_TRIPLET}-gcc-win32 ${TURRETPOST_MINGW_TRIPLET}-gcc)
if(NOT TURRETPOST_MINGW_CXX)
  message(FATAL_ERROR "${TURRETPOST_MINGW_TRIPLET}-g++ is missing (make test-windows installs it)")
endif()
set(CMAKE_CXX_COMPILER ${TURRETPOST_MINGW_CXX})
set(CMAKE_C_COMPILER ${TURRETPOST_MINGW_CC})
set(CMAKE_RC_COMPILER ${TURRETPOST_MINGW_TRIPLET}-windres)
foreach(tool objcopy objdump nm ar ranlib strip dlltool)
  string(TOUPPER ${tool} TOOL)
  find_program(CMAKE_${TOOL} ${TURRETPOST_MINGW_TRIPLET}-${tool})
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${TURRETPOST_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The header-only packages (the JSON reader, the command line's parser) are
# Debian's, of the build machine: their CMake packages are taken from Debian's
# folder rather than looked for under the MinGW root (cmake/windows.cmake
# puts their headers after MinGW's own).
set(nlohmann_json_DIR /usr/share/cmake/nlohmann_json CACHE PATH "Debian's nlohmann_json package")
set(CLI11_DIR /usr/share/cmake/CLI11 CACHE PATH "Debian's CLI11 package")

# Windows programs built here run under Wine: 64-bit ones under Debian's
# wine64, 32-bit ones under wine32's loader (/usr/lib/wine/wine, from the
# i386 architecture). Debian's /usr/bin/wine would fall back to wine64 when
# wine32 is missing, which cannot run a 32-bit program: the loader of the
# target's width is looked for in Wine's own folder first.
if(TURRETPOST_MINGW_TRIPLET MATCHES "^x86_64")
  find_program(TURRETPOST_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(TURRETPOST_WINE NAMES wine64 wine)
else()
  find_program(TURRETPOST_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
endif()
if(TURRETPOST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TURRETPOST_WINE})
endif()
