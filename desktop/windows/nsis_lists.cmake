# The file lists of the installer (quorbel.nsi), from the staging folder
# `cmake --install` filled:
#   cmake -DSTAGE=FOLDER -DOUT=FOLDER -P nsis_lists.cmake
# writes OUT/install.nsh (each folder's SetOutPath, then a File line for
# each of its files), OUT/uninstall.nsh (a Delete for each installed file,
# then an RMDir for each folder, deepest first, which removes a folder only
# once it is empty) and OUT/size.nsh (SIZE_KB, the installed size for Apps
# & features).
if(NOT STAGE OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DSTAGE=FOLDER -DOUT=FOLDER -P nsis_lists.cmake")
endif()

file(GLOB_RECURSE files RELATIVE ${STAGE} LIST_DIRECTORIES false ${STAGE}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "nothing staged in ${STAGE}")
endif()

set(install "")
set(uninstall "")
set(folders "")
set(size 0)
set(current "-")
foreach(f ${files})
  get_filename_component(folder ${f} DIRECTORY)
  string(REPLACE "/" "\\" windows_file "${f}")
  string(REPLACE "/" "\\" windows_folder "${folder}")
  if(NOT folder STREQUAL current)
    set(current ${folder})
    if(folder STREQUAL "")
      string(APPEND install "SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install "SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      # Every folder on the way, so each is removed once empty.
      set(walk ${folder})
      while(NOT walk STREQUAL "")
        list(APPEND folders ${walk})
        get_filename_component(walk ${walk} DIRECTORY)
      endwhile()
    endif()
  endif()
  string(APPEND install "File \"${STAGE}/${f}\"\n")
  string(APPEND uninstall "Delete \"$INSTDIR\\${windows_file}\"\n")
  file(SIZE ${STAGE}/${f} bytes)
  math(EXPR size "${size} + ${bytes}")
endforeach()

# Deepest first: a longer path sorts after its parent, so the reversed
# sorted list removes children before their parents.
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(d ${folders})
  string(REPLACE "/" "\\" windows_folder "${d}")
  string(APPEND uninstall "RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()

math(EXPR size_kb "(${size} + 1023) / 1024")
file(WRITE ${OUT}/install.nsh "${install}")
file(WRITE ${OUT}/uninstall.nsh "${uninstall}")
file(WRITE ${OUT}/size.nsh "!define SIZE_KB ${size_kb}\n")
