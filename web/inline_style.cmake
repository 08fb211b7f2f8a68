# Writes the page with its stylesheet inside it: a stylesheet of its own file holds back the
# page's first paint (and, in some browsers, its scripts) until it has come.
# Usage: cmake -DPAGE=index.html -DSTYLE=page.css -DOUT=folder/index.html -P inline_style.cmake
file(READ "${PAGE}" page)
file(READ "${STYLE}" style)
set(link "<link rel=\"stylesheet\" href=\"page.css\">")
string(FIND "${page}" "${link}" at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE} has no ${link}")
endif()
string(REPLACE "${link}" "<style>\n${style}</style>" page "${page}")
file(WRITE "${OUT}.new" "${page}")
file(RENAME "${OUT}.new" "${OUT}")
