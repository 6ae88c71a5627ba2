# corvane_add_update_info(<program>): every build of the program leaves an
# UpdateInfo.ini in the program's folder whose [VER] Ver is the project version,
# the same digits as the version record. The client reads its version there (for
# About, its crash text and the connect request), as an installed one reads the
# file the installer or the last update wrote.
#
# A file that this build did not write is left as it is: a user's or an
# update's. One that it wrote itself follows the project version; the copy of
# what it last wrote lies beside the build's files, not in the program folder.
set(CORVANE_WRITE_UPDATE_INFO ${CMAKE_CURRENT_LIST_DIR}/WriteUpdateInfo.cmake)
# The version text written there, which tests of a fresh build expect.
corvane_version_parts(corvane_version_parts_list)
list(JOIN corvane_version_parts_list "." CORVANE_PROGRAM_VERSION)

function(corvane_add_update_info program)
  add_custom_target(${program}_update_info ALL
    COMMAND ${CMAKE_COMMAND} -DINI=$<TARGET_FILE_DIR:${program}>/UpdateInfo.ini
      -DWRITTEN=${CMAKE_CURRENT_BINARY_DIR}/${program}_UpdateInfo.written -DVERSION=${CORVANE_PROGRAM_VERSION}
      -P ${CORVANE_WRITE_UPDATE_INFO}
    COMMENT "UpdateInfo.ini of ${program}'s folder"
    VERBATIM)
  add_dependencies(${program} ${program}_update_info)
endfunction()
