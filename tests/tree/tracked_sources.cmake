# tracked_sources(VARIABLE SOURCE_DIR): the C++ and C sources and headers
# git tracks in the tree, as paths relative to its root. A tree git knows
# nothing of is an error, not an empty list that would pass every check.
function(tracked_sources variable source_dir)
  execute_process(
    COMMAND git -C ${source_dir} ls-files -- *.cpp *.h *.c
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status
    ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "can't list the tracked files of ${source_dir}: ${error}")
  endif()
  string(REPLACE "\n" ";" files "${listing}")
  list(FILTER files EXCLUDE REGEX "^$")
  if(NOT files)
    message(FATAL_ERROR "git tracks no C++ files in ${source_dir}")
  endif()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
