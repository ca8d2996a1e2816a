# The LayerOrder test: no include points up the layers. The layers are the
# folders of the README's folder table, bottom first; a file may include
# headers of its own folder and of the folders above it in the table, never
# of one below. tests/, bench/ and fuzz/ may include anything. A file in a
# folder the table does not name fails too, so a new folder first takes its
# place in the table.
#
#     cmake -DSOURCE_DIR=... -P layer_order.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/tracked_sources.cmake)

set(free_folders tests bench fuzz)

# The table's folders in order: the rows "| `folder/` | ..." of the section
# "## Folders".
file(STRINGS ${SOURCE_DIR}/README.md readme)
set(folders)
set(in_section FALSE)
foreach(line IN LISTS readme)
  if(line MATCHES "^## ")
    if(line STREQUAL "## Folders")
      set(in_section TRUE)
    else()
      set(in_section FALSE)
    endif()
  elseif(in_section AND line MATCHES "^\\| `([a-z0-9_/]+)/` \\|")
    list(APPEND folders ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT folders)
  message(FATAL_ERROR "README.md has no folder table under \"## Folders\"")
endif()

# The place in the table of the folder that holds `path` (the longest folder
# that is a prefix, so scene/picture/ before scene/), or -1.
function(layer_of variable path)
  set(best -1)
  set(best_length 0)
  set(index 0)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best ${index})
      set(best_length ${length})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${variable} ${best} PARENT_SCOPE)
endfunction()

tracked_sources(files ${SOURCE_DIR})
set(faults)
foreach(file IN LISTS files)
  layer_of(from ${file})
  if(from EQUAL -1)
    list(APPEND faults "${file} is in no folder of the README's folder table")
    continue()
  endif()
  list(GET folders ${from} from_folder)
  if(from_folder IN_LIST free_folders)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    layer_of(to ${header})
    # Headers from no folder of the table are the system's or the
    # libraries'.
    if(to GREATER from)
      list(GET folders ${to} to_folder)
      list(APPEND faults
        "${file} includes ${header}: ${to_folder}/ comes after ${from_folder}/ in the layers")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes that point up the layers (README.md, Folders, bottom first):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include down the layers of: ${folders}")
