# Windows x86 (32-bit) with Debian's MinGW-w64 (g++-mingw-w64-i686): builds
# the 32-bit turretpost.dll and KORVANTE.exe; the tests run under wine32. Doubles
# are computed in SSE2 registers as on x86-64, never in the x87 unit's
# extended precision, so that number texts match the other builds.
set(TURRETPOST_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
