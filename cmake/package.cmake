# Release packages: what a user downloads and drops into the host. The
# plug-in, the stand-in host beside it (which takes the plug-in from its own
# folder), the example jobs, the job file's docs and a short install note, in
# one folder named after the package:
#   turretpost-VERSION-windows-x64.zip, turretpost-VERSION-windows-x86.zip
#   turretpost-VERSION-linux-x86_64.tar.gz
# `cpack --config BUILD/CPackConfig.cmake -B DIR` makes the build's package
# (`make dist` does it for the Linux and both Windows builds). Included by
# CMakeLists.txt after the targets.
if(NOT TARGET korvante)
  return()
endif()

if(WIN32)
  set(TP_PACKAGE_SYSTEM windows-${TP_WINDOWS_ARCH})
  set(CPACK_GENERATOR ZIP)
  set(_note_in ${CMAKE_CURRENT_LIST_DIR}/package/INSTALL-windows.txt.in)
  set(_newlines CRLF)  # a text file as Notepad shows it everywhere
else()
  set(TP_PACKAGE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ)
  set(_note_in ${CMAKE_CURRENT_LIST_DIR}/package/INSTALL-linux.txt.in)
  set(_newlines UNIX)
endif()
set(TP_INSTALL_NOTE ${PROJECT_BINARY_DIR}/package/INSTALL.txt)
configure_file(${_note_in} ${TP_INSTALL_NOTE} @ONLY NEWLINE_STYLE ${_newlines})

# Everything in the package belongs to the component "package"; the import
# libraries that the Windows link makes stay out of it.
install(TARGETS turretpost korvante
  RUNTIME DESTINATION . COMPONENT package
  LIBRARY DESTINATION . COMPONENT package
  ARCHIVE DESTINATION lib COMPONENT devel EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples COMPONENT package
  FILES_MATCHING PATTERN "*.json")
# The job file's docs and the JSON Schemas that the examples name for an editor.
install(FILES ${PROJECT_SOURCE_DIR}/docs/job-file.md ${PROJECT_SOURCE_DIR}/docs/job-file.schema.json
  ${PROJECT_SOURCE_DIR}/docs/machine-file.schema.json DESTINATION docs COMPONENT package)
install(FILES ${TP_INSTALL_NOTE} DESTINATION . COMPONENT package)

# Installing (and so packing) takes the build as it is: make dist builds
# first, and a package never waits for the tests to be built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_PACKAGE_NAME turretpost)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME turretpost-${PROJECT_VERSION}-${TP_PACKAGE_SYSTEM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL package)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)  # no debug information in what users get
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
