# The ClangFormat test: every tracked C++ file is as clang-format, with the
# tree's .clang-format, writes it. One clang-format call over the whole list.
#
#     cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P clang_format.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/tracked_sources.cmake)
tracked_sources(files ${SOURCE_DIR})
execute_process(
  COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-format would change the files above; run clang-format -i on them")
endif()
