# Makes folder DST a copy of folder SRC: copies new and changed files, removes files
# SRC no longer has, and makes the sub-folders listed in SUBDIRS exist even when SRC
# lacks them (or is missing). Files named CMakeLists.txt or README* are not copied.
# Usage: cmake -DSRC=... -DDST=... [-DSUBDIRS=a,b] -P MirrorFolder.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SRC OR NOT DEFINED DST)
  message(FATAL_ERROR "MirrorFolder: SRC and DST are required")
endif()

set(skip_regex "(^|/)(CMakeLists\\.txt|README[^/]*)$")

file(MAKE_DIRECTORY "${DST}")
string(REPLACE "," ";" SUBDIRS "${SUBDIRS}")
foreach(sub IN LISTS SUBDIRS)
  file(MAKE_DIRECTORY "${DST}/${sub}")
endforeach()

set(wanted "")
if(IS_DIRECTORY "${SRC}")
  file(GLOB_RECURSE src_files RELATIVE "${SRC}" LIST_DIRECTORIES false "${SRC}/*")
  foreach(f IN LISTS src_files)
    if(f MATCHES "${skip_regex}")
      continue()
    endif()
    list(APPEND wanted "${f}")
    # Timestamps first; only a newer source is copied (the copy then is newer still).
    if(NOT EXISTS "${DST}/${f}" OR "${SRC}/${f}" IS_NEWER_THAN "${DST}/${f}")
      get_filename_component(dir "${DST}/${f}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(COPY_FILE "${SRC}/${f}" "${DST}/${f}" ONLY_IF_DIFFERENT)
      file(TOUCH_NOCREATE "${DST}/${f}")
    endif()
  endforeach()
endif()

file(GLOB_RECURSE dst_files RELATIVE "${DST}" LIST_DIRECTORIES false "${DST}/*")
foreach(f IN LISTS dst_files)
  if(NOT f IN_LIST wanted)
    file(REMOVE "${DST}/${f}")
  endif()
endforeach()
