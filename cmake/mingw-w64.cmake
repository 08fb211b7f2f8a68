# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix flavour of its
# compiler, whose threads the test framework takes): `make windows` and the wine check.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RUGANDOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RUGANDOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RUGANDOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RUGANDOR_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RUGANDOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
