# Writes the package's changelog in the form Debian's tools read: one entry for this version,
# its items taken from this version's section of NEWS.md, dated SOURCE_DATE_EPOCH (the whole
# NEWS.md is shipped beside it). Run as cmake -P with RUGANDOR_SOURCE_DIR, NEWS, VERSION,
# MAINTAINER, OUTPUT and GZIP.
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)

# Each item of the section, wrapped again to at most 79 columns ("  * " and then "    ").
function(wrap_item text)
  string(REGEX REPLACE " +" ";" words "${text}")
  set(line "  *")
  foreach(word IN LISTS words)
    # Measured as it will stand, its semicolons and brackets given back.
    string(REGEX REPLACE "@(semicolon|open|close)@" "." plain "${line} ${word}")
    string(LENGTH "${plain}" length)
    if(length GREATER 79 AND NOT line MATCHES "^ *\\*?$")
      string(APPEND items "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  set(items "${items}${line}\n" PARENT_SCOPE)
endfunction()

string(REPLACE "." "\\." version_pattern "${VERSION}")

# The text goes through CMake lists: its semicolons and brackets are set aside until the end.
file(READ "${NEWS}" news)
string(REPLACE ";" "@semicolon@" news "${news}")
string(REPLACE "[" "@open@" news "${news}")
string(REPLACE "]" "@close@" news "${news}")
string(REPLACE "\n" ";" news_lines "${news}")
set(items "")
set(item "")
set(in_section FALSE)
foreach(line IN LISTS news_lines)
  if(line MATCHES "^## ")
    set(in_section FALSE)
    # "## 1.2.0 - 2027-01-01", or "## 1.2.0" before the release is dated.
    if(line STREQUAL "## ${VERSION}" OR line MATCHES "^## ${version_pattern} - ")
      set(in_section TRUE)
    endif()
  elseif(in_section AND line MATCHES "^- (.*)")
    if(NOT item STREQUAL "")
      wrap_item("${item}")
    endif()
    set(item "${CMAKE_MATCH_1}")
  elseif(in_section AND line MATCHES "^ +(.*)")
    string(APPEND item " ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT item STREQUAL "")
  wrap_item("${item}")
endif()
if(items STREQUAL "")
  message(WARNING "NEWS.md has no section '## ${VERSION} - YYYY-MM-DD'")
  set(items "  * Version ${VERSION}.\n")
endif()

string(REPLACE "@semicolon@" ";" items "${items}")
string(REPLACE "@open@" "[" items "${items}")
string(REPLACE "@close@" "]" items "${items}")

# string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${OUTPUT}.tmp"
  "rugandor (${VERSION}) unstable; urgency=medium\n\n${items}\n -- ${MAINTAINER}  ${date}\n")
execute_process(COMMAND "${GZIP}" -9 -n -c "${OUTPUT}.tmp" OUTPUT_FILE "${OUTPUT}.gz"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}.tmp")
endif()
file(REMOVE "${OUTPUT}.tmp")
