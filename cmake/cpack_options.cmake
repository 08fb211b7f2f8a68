# Read by cpack when it runs: the time stamps (SOURCE_DATE_EPOCH), and Debian's
# DEB_BUILD_OPTIONS, whose nostrip keeps the program's symbols.
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
if(" $ENV{DEB_BUILD_OPTIONS} " MATCHES "[ ,]nostrip[ ,]")
  set(CPACK_STRIP_FILES OFF)
endif()
