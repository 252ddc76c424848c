# SPDX-License-Identifier: GPL-2.0-or-later
# Renders a Markdown file as a stand-alone HTML page. cmark-gfm writes only the body; the page's
# head (language, character set, title, style sheet) is added here, with a table of contents made
# from the body's second-level headings and, when asked, a link to the same page in another
# language. Pictures the Markdown takes from PICTURES (a folder beside its own, referred to as
# ../<folder name>/<file>) are copied beside the page and referred to there; a picture that is not
# there is left out of the page, so a page can name a picture before it exists.
#   cmake -DCMARK=<cmark-gfm> -DINPUT=<page.md> -DOUTPUT=<page.html> -DLANG=<ja|en>
#         -DTITLE=<title> [-DTOC_LABEL=<text>] [-DPICTURES=<folder>]
#         [-DOTHER=<other.html> -DOTHER_LANG=<en|ja> -DOTHER_LABEL=<text>] -P html_page.cmake
cmake_minimum_required(VERSION 3.25)  # the policies of the build that runs it

foreach(required CMARK INPUT OUTPUT LANG TITLE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "html_page.cmake needs -D${required}=")
  endif()
endforeach()

# The tables need the GitHub table extension. Raw HTML is left out: the Markdown shows none.
execute_process(
  COMMAND ${CMARK} --extension table --to html ${INPUT}
  OUTPUT_VARIABLE body
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark-gfm failed on ${INPUT}")
endif()
# What cmark-gfm puts in place of the Markdown's own comments says nothing to a reader.
string(REPLACE "<!-- raw HTML omitted -->\n" "" body "${body}")

# cmark-gfm keeps the Markdown's line breaks inside a paragraph, and a browser shows each as a
# space: right between English words, wrong inside a Japanese sentence, which has none. On a
# Japanese page a break between two characters outside ASCII is dropped, except inside <pre>,
# where every line is a line of its own.
if(LANG STREQUAL "ja")
  set(joined "")
  set(rest "${body}")
  while(TRUE)
    string(FIND "${rest}" "<pre" open)
    if(open EQUAL -1)
      string(REGEX REPLACE "([^\n -~])\n([^\n -~])" "\\1\\2" prose "${rest}")
      string(APPEND joined "${prose}")
      break()
    endif()
    string(SUBSTRING "${rest}" 0 ${open} prose)
    string(REGEX REPLACE "([^\n -~])\n([^\n -~])" "\\1\\2" prose "${prose}")
    string(SUBSTRING "${rest}" ${open} -1 rest)
    string(FIND "${rest}" "</pre>" close)
    if(close EQUAL -1)
      set(close 0)
    endif()
    math(EXPR close "${close} + 6")
    string(SUBSTRING "${rest}" 0 ${close} preformatted)
    string(SUBSTRING "${rest}" ${close} -1 rest)
    string(APPEND joined "${prose}${preformatted}")
  endwhile()
  set(body "${joined}")
endif()

get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})

if(DEFINED PICTURES)
  get_filename_component(pictures_name ${PICTURES} NAME)
  string(REGEX MATCHALL "<img src=\"\\.\\./${pictures_name}/[^\"]+\"[^>]*>" images "${body}")
  foreach(image IN LISTS images)
    string(REGEX REPLACE "^<img src=\"\\.\\./${pictures_name}/([^\"]+)\".*" "\\1" file "${image}")
    if(EXISTS ${PICTURES}/${file})
      file(COPY ${PICTURES}/${file} DESTINATION ${output_dir})
      string(REPLACE "src=\"../${pictures_name}/${file}\"" "src=\"${file}\"" local "${image}")
      string(REPLACE "${image}" "${local}" body "${body}")
    else()
      string(REPLACE "<p>${image}</p>\n" "" body "${body}")
      string(REPLACE "${image}" "" body "${body}")
    endif()
  endforeach()
endif()

# Table of contents: every <h2> gets an id, and a list of links to them goes below the <h1>.
set(toc "")
set(rest "${body}")
set(done "")
set(number 0)
while(TRUE)
  string(FIND "${rest}" "<h2>" open)
  if(open EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${open} before)
  string(SUBSTRING "${rest}" ${open} -1 rest)
  string(FIND "${rest}" "</h2>" close)
  math(EXPR text_length "${close} - 4")
  string(SUBSTRING "${rest}" 4 ${text_length} heading)
  math(EXPR after "${close} + 5")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  math(EXPR number "${number} + 1")
  string(APPEND done "${before}<h2 id=\"s${number}\">${heading}</h2>")
  string(APPEND toc "<li><a href=\"#s${number}\">${heading}</a></li>\n")
endwhile()
string(APPEND done "${rest}")
set(body "${done}")
if(NOT toc STREQUAL "")
  if(NOT DEFINED TOC_LABEL)
    set(TOC_LABEL "Contents")
  endif()
  set(toc "<nav class=\"toc\"><p>${TOC_LABEL}</p>\n<ol>\n${toc}</ol></nav>\n")
  string(FIND "${body}" "</h1>\n" h1_end)
  if(h1_end EQUAL -1)
    set(body "${toc}${body}")
  else()
    math(EXPR h1_end "${h1_end} + 6")
    string(SUBSTRING "${body}" 0 ${h1_end} head_part)
    string(SUBSTRING "${body}" ${h1_end} -1 tail_part)
    set(body "${head_part}${toc}${tail_part}")
  endif()
endif()

set(other_link "")
if(DEFINED OTHER)
  set(other_link
      "<p class=\"lang\"><a href=\"${OTHER}\" hreflang=\"${OTHER_LANG}\">${OTHER_LABEL}</a></p>\n")
endif()

file(WRITE ${OUTPUT}.tmp
  "<!DOCTYPE html>\n<html lang=\"${LANG}\">\n<head>\n<meta charset=\"utf-8\">\n"
  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
  "<title>${TITLE}</title>\n"
  "<style>\n"
  "body{max-width:52em;margin:2em auto;padding:0 1em;font-family:sans-serif;line-height:1.6;"
  "color:#222;background:#fff}\n"
  "h1,h2,h3{line-height:1.25}h2{border-bottom:1px solid #ddd;padding-bottom:.2em;margin-top:2em}\n"
  "code{background:#f2f2f2;padding:0 .2em;border-radius:3px}"
  "pre{background:#f4f4f4;padding:.6em;overflow:auto}pre code{padding:0;background:none}\n"
  "table{border-collapse:collapse;margin:.8em 0;display:block;overflow-x:auto}"
  "td,th{border:1px solid #ccc;padding:.25em .5em;vertical-align:top}th{background:#f4f4f4}\n"
  "img{max-width:100%;height:auto}.lang{text-align:right;margin:0}"
  ".toc{background:#f8f8f8;border:1px solid #e4e4e4;padding:.2em 1em}.toc p{margin:.5em 0 0}\n"
  "</style>\n"
  "</head>\n<body>\n${other_link}${body}</body>\n</html>\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
