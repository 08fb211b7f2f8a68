# The pseudo-terminal session, its emulated screen and the usual road through the program, as
# the library rugandor_pty_session: shared by the end-to-end tests and the benchmarks'
# whole-program figures. Included by either; needs libvterm (PkgConfig::VTERM).
set(RUGANDOR_PTY_SESSION_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pty_harness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/emulated_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/road.cpp)
if(NOT TARGET rugandor_pty_session)
  add_library(rugandor_pty_session STATIC ${RUGANDOR_PTY_SESSION_SOURCES})
  target_include_directories(rugandor_pty_session PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(rugandor_pty_session PUBLIC PkgConfig::VTERM util PRIVATE rugandor_warnings)
  target_compile_definitions(rugandor_pty_session PUBLIC RUGANDOR_BINARY="$<TARGET_FILE:rugandor>")
  add_dependencies(rugandor_pty_session rugandor)
endif()
