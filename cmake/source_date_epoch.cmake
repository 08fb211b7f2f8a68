# SOURCE_DATE_EPOCH, the one time stamp of a package built from these sources: the
# environment's when set, else the release tarball's (the file source-date-epoch beside
# CMakeLists.txt, which `make dist` writes), else the time of the last commit. Included by
# cpack before it builds the package (the source folder in CPACK_RUGANDOR_SOURCE_DIR) and by
# the changelog script (in RUGANDOR_SOURCE_DIR); sets the environment variable when it can.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT RUGANDOR_SOURCE_DIR)
    set(RUGANDOR_SOURCE_DIR "${CPACK_RUGANDOR_SOURCE_DIR}")
  endif()
  set(rugandor_epoch "")
  if(EXISTS "${RUGANDOR_SOURCE_DIR}/source-date-epoch")
    file(STRINGS "${RUGANDOR_SOURCE_DIR}/source-date-epoch" rugandor_epoch LIMIT_COUNT 1)
  else()
    find_program(RUGANDOR_GIT git)
    if(RUGANDOR_GIT)
      execute_process(COMMAND "${RUGANDOR_GIT}" log -1 --format=%ct
        WORKING_DIRECTORY "${RUGANDOR_SOURCE_DIR}"
        OUTPUT_VARIABLE rugandor_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(rugandor_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${rugandor_epoch}")
  endif()
endif()
