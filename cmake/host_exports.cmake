# The host names, from the one list host/host_names.h: the C++ preprocessor
# reads it through cmake/host_exports.in in one of its modes (SOURCE,
# EXPORTED, DEF) and gives one name (or export line) a line.
set(TP_HOST_NAMES_LIST ${PROJECT_SOURCE_DIR}/host/host_names.h)
set(TP_HOST_EXPORTS_IN ${PROJECT_SOURCE_DIR}/cmake/host_exports.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${TP_HOST_NAMES_LIST} ${TP_HOST_EXPORTS_IN})

# turretpost_host_names(<SOURCE|EXPORTED|DEF> <variable>): the lines, as a list.
function(turretpost_host_names mode out)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -E -P -x c++ -I${PROJECT_SOURCE_DIR} -DTP_NAMES_${mode}
      ${TP_HOST_EXPORTS_IN}
    OUTPUT_VARIABLE _text ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "the host names of host/host_names.h could not be read: ${_err}")
  endif()
  string(REPLACE "\n" ";" _lines "${_text}")
  set(_out)
  foreach(_l IN LISTS _lines)
    string(STRIP "${_l}" _l)
    if(NOT _l STREQUAL "")
      list(APPEND _out "${_l}")
    endif()
  endforeach()
  set(${out} "${_out}" PARENT_SCOPE)
endfunction()
