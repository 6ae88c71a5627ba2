# Writes the program folder's UpdateInfo.ini (see UpdateInfo.cmake).
#   cmake -DINI=<folder>/UpdateInfo.ini -DWRITTEN=<copy of what we last wrote>
#         -DVERSION=<a.b.c.d> -P WriteUpdateInfo.cmake
foreach(name INI WRITTEN VERSION)
  if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
    message(FATAL_ERROR "WriteUpdateInfo: ${name} is not set")
  endif()
endforeach()
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "WriteUpdateInfo: \"${VERSION}\" is no version a.b.c.d")
endif()

set(content "[VER]\nVer=${VERSION}\n")
if(EXISTS "${INI}")
  file(READ "${INI}" present)
  if(present STREQUAL content)
    return()
  endif()
  set(written "")
  if(EXISTS "${WRITTEN}")
    file(READ "${WRITTEN}" written)
  endif()
  # Anything but our own last file was put there by a user or an update.
  if(written STREQUAL "" OR NOT present STREQUAL written)
    message(STATUS "WriteUpdateInfo: ${INI} was not written by this build: kept")
    return()
  endif()
endif()

# Through a temporary file, so that a client starting meanwhile reads the old
# file or the new one, never half of one.
get_filename_component(folder "${INI}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${INI}.part" "${content}")
file(RENAME "${INI}.part" "${INI}")
file(WRITE "${WRITTEN}" "${content}")
