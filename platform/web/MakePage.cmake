# Writes the page: the HTML template with the host script and the module
# (gzip'd and then base64, so that the page needs no second request and
# runs from file://; the page inflates it with the browser's own
# DecompressionStream) put in its place, the host without its comments. Written beside the target and renamed, so that a failed
# step leaves no half-written page.
#   cmake -DTEMPLATE=index.html -DHOST=host.js -DWASM=voran.wasm -DOUT=page.html -P MakePage.cmake
foreach(var TEMPLATE HOST WASM OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "MakePage.cmake: -D${var}=... is missing")
  endif()
endforeach()
find_program(BASE64 base64 REQUIRED)
find_program(GZIP gzip REQUIRED)
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND ${GZIP} -9 -n -c "${WASM}" OUTPUT_FILE "${OUT}.wasm.gz" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "MakePage.cmake: gzip failed on ${WASM}")
endif()
execute_process(COMMAND ${BASE64} -w0 "${OUT}.wasm.gz" OUTPUT_VARIABLE wasm_base64 RESULT_VARIABLE rc)
file(REMOVE "${OUT}.wasm.gz")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "MakePage.cmake: base64 failed on ${WASM}")
endif()
file(READ "${TEMPLATE}" page)
file(READ "${HOST}" host)
# The host's comments and indentation are for its readers, not the
# download: lines that are only a comment go, and so do leading blanks.
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" host "\n${host}")
string(REGEX REPLACE "\n[ \t]+" "\n" host "${host}")
string(REPLACE "@VORAN_HOST_JS@" "${host}" page "${page}")
string(REPLACE "@VORAN_WASM_BASE64@" "${wasm_base64}" page "${page}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
