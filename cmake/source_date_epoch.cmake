# SOURCE_DATE_EPOCH, the one time stamp of a package built from these sources, from the first
# of: the environment's; the release tarball's (the file source-date-epoch beside
# CMakeLists.txt, which `make dist` writes); the time of the last commit, when the sources are
# the top of their own git checkout (never the commit of another repository the tarball was
# unpacked in); else a fatal error, rather than a time that changes from build to build.
# Included by cpack before it builds the package (the source folder in
# CPACK_RUGANDOR_SOURCE_DIR) and by the changelog script (in RUGANDOR_SOURCE_DIR); sets the
# environment variable.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT RUGANDOR_SOURCE_DIR)
    set(RUGANDOR_SOURCE_DIR "${CPACK_RUGANDOR_SOURCE_DIR}")
  endif()
  set(rugandor_epoch "")
  set(rugandor_epoch_from "")
  if(EXISTS "${RUGANDOR_SOURCE_DIR}/source-date-epoch")
    file(STRINGS "${RUGANDOR_SOURCE_DIR}/source-date-epoch" rugandor_epoch LIMIT_COUNT 1)
    set(rugandor_epoch_from "${RUGANDOR_SOURCE_DIR}/source-date-epoch")
  else()
    find_program(RUGANDOR_GIT git)
    if(RUGANDOR_GIT)
      execute_process(COMMAND "${RUGANDOR_GIT}" rev-parse --show-toplevel
        WORKING_DIRECTORY "${RUGANDOR_SOURCE_DIR}"
        OUTPUT_VARIABLE rugandor_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
        RESULT_VARIABLE rugandor_status)
      file(REAL_PATH "${RUGANDOR_SOURCE_DIR}" rugandor_source)
      if(rugandor_status EQUAL 0 AND NOT rugandor_top STREQUAL "")
        file(REAL_PATH "${rugandor_top}" rugandor_top)
      endif()
      if(rugandor_status EQUAL 0 AND rugandor_top STREQUAL rugandor_source)
        execute_process(COMMAND "${RUGANDOR_GIT}" log -1 --format=%ct
          WORKING_DIRECTORY "${RUGANDOR_SOURCE_DIR}"
          OUTPUT_VARIABLE rugandor_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(rugandor_epoch_from "the last commit of ${RUGANDOR_SOURCE_DIR}")
      endif()
    endif()
  endif()
  if(rugandor_epoch_from STREQUAL "")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set, ${RUGANDOR_SOURCE_DIR} has no file "
      "source-date-epoch and is not the top of a git checkout: set SOURCE_DATE_EPOCH to the "
      "time of these sources (seconds since 1970), or build from `make dist`'s tarball or the "
      "git checkout")
  endif()
  if(NOT rugandor_epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH from ${rugandor_epoch_from} is not a number: '${rugandor_epoch}'")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${rugandor_epoch}")
endif()
