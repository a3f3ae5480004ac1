# Windows x86-64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64): builds
# turretpost.dll and KORVANTE.exe; the tests run under Wine.
set(TURRETPOST_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
