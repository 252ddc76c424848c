# SPDX-License-Identifier: GPL-2.0-or-later
# Renders README.md as a stand-alone HTML page: the local guide the program opens from its about
# menu. cmark-gfm writes only the body, so the page's head (with its character set, since the
# README holds Japanese) is added here. The README's tables need the GitHub table extension.
#   cmake -DCMARK=<cmark-gfm> -DINPUT=<README.md> -DOUTPUT=<readme.html> -P readme_page.cmake
execute_process(
  COMMAND ${CMARK} --extension table --to html ${INPUT}
  OUTPUT_VARIABLE body
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark failed on ${INPUT}")
endif()
file(WRITE ${OUTPUT}.tmp
  "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
  "<title>Vellumix</title>\n"
  "<style>body{max-width:50em;margin:2em auto;padding:0 1em;font-family:sans-serif;"
  "line-height:1.5}pre{background:#f4f4f4;padding:.5em;overflow:auto}"
  "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em}</style>\n"
  "</head>\n<body>\n${body}</body>\n</html>\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
