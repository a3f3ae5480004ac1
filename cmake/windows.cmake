# The Windows build (MinGW-w64): turretpost.dll imports every host name from
# KORVANTE.exe, which exports them (win/KORVANTE.def.in). Included by
# CMakeLists.txt when WIN32.
#
# KORVANTE.exe is linked with its export file and makes its import library at
# that link. In that library the host's round is the symbol "round", the name
# of the C runtime's double round(double); it is renamed to host_round (and
# __imp_host_round), the name the plug-in's sources use, so that the plug-in
# imports "round" from KORVANTE.exe while its own round, if it ever calls one,
# stays the C runtime's.

# Exact, conforming printf in every program (MinGW's own stdio, never the
# rounding of old msvcrt).
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TP_SYMBOL_PREFIX "_")  # 32-bit x86: C names carry a leading underscore
  set(TP_WINDOWS_ARCH x86)   # the name of the packages and of the tests' checks
  set(TP_WINDOWS_ARCH_TEXT "32-bit, x86")
  set(TP_WINEARCH win32)
else()
  set(TP_SYMBOL_PREFIX "")
  set(TP_WINDOWS_ARCH x64)
  set(TP_WINDOWS_ARCH_TEXT "64-bit, x64")
  set(TP_WINEARCH win64)
endif()

# ---- Version resources ------------------------------------------------------------
# Product name, file version and description in every file a user gets, from
# the project's one version (the one `KORVANTE.exe --version` prints), through
# windres.
enable_language(RC)
function(turretpost_version_resource target file_name description filetype)
  set(TP_RC_FILE_NAME ${file_name})
  set(TP_RC_DESCRIPTION "${description} (${TP_WINDOWS_ARCH_TEXT})")
  set(TP_RC_FILETYPE ${filetype})
  get_filename_component(TP_RC_INTERNAL_NAME ${file_name} NAME_WE)
  foreach(_part MAJOR MINOR PATCH TWEAK)
    set(TP_RC_VERSION_${_part} ${PROJECT_VERSION_${_part}})
    if(NOT TP_RC_VERSION_${_part})
      set(TP_RC_VERSION_${_part} 0)
    endif()
  endforeach()
  set(_rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/win/version.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()

# The header-only packages of the build machine (the job file's JSON reader,
# the command line's parser) serve the Windows build as they stand. Their
# include folder is the machine's own /usr/include, which must never come
# before MinGW's headers: it is searched after every folder of MinGW's
# (-idirafter), so that it gives only what MinGW has not.
foreach(_t nlohmann_json::nlohmann_json CLI11::CLI11)
  get_target_property(_dirs ${_t} INTERFACE_INCLUDE_DIRECTORIES)
  list(REMOVE_DUPLICATES _dirs)
  set_target_properties(${_t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "")
  foreach(_d IN LISTS _dirs)
    set_property(TARGET ${_t} APPEND PROPERTY INTERFACE_COMPILE_OPTIONS "-idirafter${_d}")
  endforeach()
endforeach()

# ---- KORVANTE.exe's export file -------------------------------------------------
# The lines come from the one list of host names (cmake/host_exports.cmake):
# data as DATA, the host's round as "round = host_round".
turretpost_host_names(DEF _tp_def_lines)
set(KORVANTE_EXPORTS "")
foreach(_l IN LISTS _tp_def_lines)
  string(APPEND KORVANTE_EXPORTS "    ${_l}\n")
endforeach()
string(REGEX REPLACE "\n$" "" KORVANTE_EXPORTS "${KORVANTE_EXPORTS}")
set(KORVANTE_DEF ${PROJECT_BINARY_DIR}/KORVANTE.def)
configure_file(${PROJECT_SOURCE_DIR}/win/KORVANTE.def.in ${KORVANTE_DEF} @ONLY)
# The names as KORVANTE.exe exports them, for the tables' checks.
turretpost_host_names(EXPORTED _tp_export_names)
string(REPLACE ";" "\n" _tp_export_lines "${_tp_export_names}")
file(WRITE ${PROJECT_BINARY_DIR}/host_export_names.txt "${_tp_export_lines}\n")

# A host executable: named KORVANTE.exe (the module every import of the
# plug-in names), exporting the host interface, with no MinGW runtime DLL.
function(turretpost_windows_host target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME KORVANTE)
  target_link_options(${target} PRIVATE -static ${KORVANTE_DEF})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KORVANTE_DEF})
endfunction()

# ---- The test host ------------------------------------------------------------
# Its own KORVANTE.exe in a folder of its own, with a copy of the DLL beside it.
option(TURRETPOST_WINDOWS_TESTS "Build the Windows tests (run under Wine)" ON)
set(TP_TEST_HOST_DIR ${PROJECT_BINARY_DIR}/windows_host)
if(TURRETPOST_WINDOWS_TESTS)
  add_executable(turretpost_windows_host ${PROJECT_SOURCE_DIR}/tests/windows_proof/host_test.cpp)
  target_link_libraries(turretpost_windows_host PRIVATE korvante_core turretpost_warnings)
  set_target_properties(turretpost_windows_host PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${TP_TEST_HOST_DIR} ARCHIVE_OUTPUT_DIRECTORY ${TP_TEST_HOST_DIR})
  turretpost_windows_host(turretpost_windows_host)
endif()

# ---- The import library ---------------------------------------------------------
# Made at the link of KORVANTE.exe (the stand-in's command line), then given
# the plug-in's name for round.
turretpost_windows_host(korvante)
turretpost_version_resource(korvante KORVANTE.exe
  "KORVANTE: stand-in host, posts job files through turretpost.dll" VFT_APP)
set_target_properties(korvante PROPERTIES ENABLE_EXPORTS ON)
set(TP_IMPLIB_LINKED $<TARGET_LINKER_FILE:korvante>)
set(TP_IMPLIB ${PROJECT_BINARY_DIR}/libKORVANTE_imports.a)
add_custom_command(OUTPUT ${TP_IMPLIB}
  COMMAND ${CMAKE_OBJCOPY}
    --redefine-sym ${TP_SYMBOL_PREFIX}round=${TP_SYMBOL_PREFIX}host_round
    --redefine-sym __imp_${TP_SYMBOL_PREFIX}round=__imp_${TP_SYMBOL_PREFIX}host_round
    ${TP_IMPLIB_LINKED} ${TP_IMPLIB}
  DEPENDS korvante
  COMMENT "Import library of KORVANTE.exe for the plug-in (round as host_round)"
  VERBATIM)
add_custom_target(korvante_imports DEPENDS ${TP_IMPLIB})

# ---- turretpost.dll ---------------------------------------------------------------
# One export (win/turretpost.def), every host name imported from KORVANTE.exe.
# A host variable used without __declspec(dllimport) is a link error, never a
# runtime pseudo-relocation. libgcc and libstdc++ are linked in.
target_sources(turretpost PRIVATE ${PROJECT_SOURCE_DIR}/win/dll_main.cpp)
turretpost_version_resource(turretpost turretpost.dll
  "turretpost: NC post-processor plug-in for the turret punch press" VFT_DLL)
set_target_properties(turretpost PROPERTIES PREFIX "" OUTPUT_NAME turretpost)
target_link_options(turretpost PRIVATE
  ${PROJECT_SOURCE_DIR}/win/turretpost.def
  -static-libgcc -static-libstdc++
  "LINKER:--disable-auto-import" "LINKER:--disable-runtime-pseudo-reloc")
set_property(TARGET turretpost APPEND PROPERTY LINK_DEPENDS
  ${PROJECT_SOURCE_DIR}/win/turretpost.def ${TP_IMPLIB})
target_link_libraries(turretpost PRIVATE ${TP_IMPLIB})
add_dependencies(turretpost korvante_imports)

# ---- Tests, under Wine --------------------------------------------------------------
if(TURRETPOST_WINDOWS_TESTS)
  enable_testing()

  set(TP_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  set(TP_WINE_ENV "WINEPREFIX=${TP_WINEPREFIX}" "WINEDEBUG=-all"
    # A crash ends the program with its code; no debugger is started.
    "WINEDLLOVERRIDES=winedbg.exe=d")

  # Checks of the export and import tables: no Wine needed.
  add_test(NAME windows_tables
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/windows_proof/check_tables.sh
      --objdump ${CMAKE_OBJDUMP} --nm ${CMAKE_NM}
      --dll $<TARGET_FILE:turretpost>
      --exe $<TARGET_FILE:korvante>
      --imports ${TP_IMPLIB} --prefix "${TP_SYMBOL_PREFIX}"
      --host-names ${PROJECT_BINARY_DIR}/host_export_names.txt
      --objects "$<JOIN:$<TARGET_OBJECTS:turretpost>,|>")

  if(NOT TURRETPOST_WINE)
    if(TP_WINEARCH STREQUAL "win32")
      message(FATAL_ERROR "wine32 is missing: /usr/lib/wine/wine (make test-windows installs it)")
    endif()
    message(FATAL_ERROR "wine64 is missing (make test-windows installs it)")
  endif()
  # The prefix, of this build's width (a 32-bit prefix for the 32-bit build),
  # is made once, before the tests that run programs start.
  add_test(NAME windows_wine_prefix
    COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/wine-prefix.sh ${TP_WINEPREFIX} ${TURRETPOST_WINE}
      ${TP_WINEARCH})
  set_tests_properties(windows_wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)

  add_custom_command(OUTPUT ${TP_TEST_HOST_DIR}/turretpost.dll
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:turretpost> ${TP_TEST_HOST_DIR}/turretpost.dll
    DEPENDS turretpost
    VERBATIM)
  add_custom_target(windows_host_plugin ALL DEPENDS ${TP_TEST_HOST_DIR}/turretpost.dll)
  add_dependencies(windows_host_plugin turretpost_windows_host)

  add_test(NAME windows_host COMMAND turretpost_windows_host)
  set_tests_properties(windows_host PROPERTIES
    FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${TP_WINE_ENV}")

  # The version resources read back (Debian's python3-pefile), the width of
  # each file, and the version KORVANTE.exe and the Linux korvante print.
  set(TURRETPOST_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python that has pefile (python3-pefile)")
  set(TURRETPOST_LINUX_KORVANTE ${PROJECT_SOURCE_DIR}/build/default/korvante CACHE FILEPATH
    "The Linux build's korvante, whose NC programs the Windows build's must equal")
  add_test(NAME windows_version
    COMMAND ${TURRETPOST_PYTHON} ${PROJECT_SOURCE_DIR}/tests/windows_proof/check_version.py
      --version ${PROJECT_VERSION} --arch ${TP_WINDOWS_ARCH} --wine ${TURRETPOST_WINE}
      --linux ${TURRETPOST_LINUX_KORVANTE}
      $<TARGET_FILE:turretpost> $<TARGET_FILE:korvante>)
  set_tests_properties(windows_version PROPERTIES
    FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${TP_WINE_ENV}")

  # KORVANTE.exe end to end: the same bytes as the Linux build's korvante.
  set(TP_POST_JOBS sh ${PROJECT_SOURCE_DIR}/tests/windows_proof/post_jobs.sh
    --wine ${TURRETPOST_WINE} --exe $<TARGET_FILE:korvante> --linux ${TURRETPOST_LINUX_KORVANTE})
  set(TP_NUMBERS_DIR ${PROJECT_SOURCE_DIR}/tests/windows_proof)
  file(GLOB TP_EXAMPLE_JOBS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.json)
  add_test(NAME windows_examples
    COMMAND ${TP_POST_JOBS} --work ${PROJECT_BINARY_DIR}/windows_examples
      --golden ${PROJECT_SOURCE_DIR}/tests/golden ${TP_EXAMPLE_JOBS})
  # The numbers at their limits lie off the table: the warned programs are written.
  add_test(NAME windows_numbers_mm
    COMMAND ${TP_POST_JOBS} --work ${PROJECT_BINARY_DIR}/windows_numbers_mm --allow-warnings
      --word "(RECTANGLE 2.67 x 0.12)" --word "G0X0.12Y2.67M25" --word "G0X0Y0.38"
      --word "G0X100000Y-0.01" --word "G0X25.4Y1Z22.5" --word "S63" --word "G4X0.12"
      --word "G4X2.67" --word "G0X360Y12.5"
      ${TP_NUMBERS_DIR}/numbers_mm.json)
  add_test(NAME windows_numbers_inch
    COMMAND ${TP_POST_JOBS} --work ${PROJECT_BINARY_DIR}/windows_numbers_inch --allow-warnings
      --word "(SHEET - 0.005 x 3937.008 x 39.37)" --word "G0X0.005Y0.105M25"
      --word "G0X0Y0.015" --word "G0X3937.008Y0" --word "G0X1Y0.04Z22.5" --word "S63"
      --word "G4X0.125" --word "G4X2.675" --word "G0X14.173Y0.492"
      ${TP_NUMBERS_DIR}/numbers_inch.json)
  # A run that stops leaves the file that was there; the plug-in comes
  # from beside the executable only.
  add_test(NAME windows_files
    COMMAND ${TP_POST_JOBS} --work ${PROJECT_BINARY_DIR}/windows_files
      --stops ${TP_NUMBERS_DIR}/stops.json --alone ${TP_NUMBERS_DIR}/numbers_mm.json)
  # The table of bad jobs: the same faults, word for word, as the Linux build's.
  find_program(TP_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  add_test(NAME windows_bad_jobs
    COMMAND ${TP_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/bad_jobs_run.py ${PROJECT_SOURCE_DIR}
      $<TARGET_FILE:korvante> --wine ${TURRETPOST_WINE} --work ${PROJECT_BINARY_DIR}/windows_bad_jobs)
  set_tests_properties(windows_examples windows_numbers_mm windows_numbers_inch windows_files
    windows_bad_jobs
    PROPERTIES FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${TP_WINE_ENV}")
endif()
