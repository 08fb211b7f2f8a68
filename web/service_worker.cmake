# Writes the page's service worker from web/sw.js: its cache is named for the project's
# version and a digest of every file it keeps, so that a build that changes any of them
# replaces the cache, and one that changes none keeps it.
# Usage: cmake -DTEMPLATE=sw.js -DDIR=page-folder -DFILES=a,b,c -DVERSION=x.y.z -P service_worker.cmake
string(REPLACE "," ";" files "${FILES}")
set(digests "")
set(quoted "'./'")
foreach(file IN LISTS files)
  file(SHA256 "${DIR}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND quoted ", '${file}'")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING "${digest}" 0 12 digest)
file(READ "${TEMPLATE}" text)
string(REPLACE "@PAGE_VERSION@" "${VERSION}-${digest}" text "${text}")
string(REPLACE "@PAGE_FILES@" "${quoted}" text "${text}")
file(WRITE "${DIR}/sw.js.new" "${text}")
file(RENAME "${DIR}/sw.js.new" "${DIR}/sw.js")
