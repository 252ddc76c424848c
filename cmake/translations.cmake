# SPDX-License-Identifier: GPL-2.0-or-later
# The program's texts in other languages, with GNU gettext for every layer: the core, vellumix-cli
# and the window take their texts from one catalogue per language, made by one tool chain, so a
# text the window shows beside a build's log is translated once. The source's Japanese texts are
# the message ids; po/<language>.po holds a language (a new one is a new file there).
#
# A build extracts the marked texts into vellumix.pot in the build folder, checks each po file
# against it (msgcmp: the build fails on a text that is missing, untranslated or fuzzy), and
# compiles it to locale/<language>/LC_MESSAGES/vellumix.mo beside the programs, where a build
# tree's programs find it as an installed one finds share/locale/ (cmake/install.cmake).

find_program(XGETTEXT xgettext REQUIRED)
find_program(MSGCMP msgcmp REQUIRED)
find_program(MSGFMT msgfmt REQUIRED)

# Every file the programs are made of that can hold a marked text.
set(translated_sources)
set(translated_targets vellumix_core vellumix_preview vellumix-cli)
if(VELLUMIX_BUILD_GUI)
  list(APPEND translated_targets vellumix_shell vellumix)
endif()
foreach(target IN LISTS translated_targets)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(APPEND translated_sources ${sources})
endforeach()
list(REMOVE_DUPLICATES translated_sources)
list(TRANSFORM translated_sources PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE translated_paths)

set(vellumix_pot ${CMAKE_CURRENT_BINARY_DIR}/po/vellumix.pot)
# Tr and TrN mark the core's texts, TrQ and TrNQ the window's (they return a QString); the bare
# --keyword turns gettext's own names off, so that the catalogue's header query is no text.
add_custom_command(OUTPUT ${vellumix_pot}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/po
  COMMAND ${XGETTEXT} --from-code=UTF-8 --language=C++ --keyword --keyword=Tr --keyword=TrN:1,2
          --keyword=TrQ --keyword=TrNQ:1,2 --add-comments=TRANSLATORS: --sort-by-file
          --package-name=Vellumix --package-version=${PROJECT_VERSION}
          --directory=${PROJECT_SOURCE_DIR} --output=${vellumix_pot} ${translated_sources}
  DEPENDS ${translated_paths}
  COMMENT "Extracting the program's texts into po/vellumix.pot" VERBATIM)

file(GLOB po_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
set(vellumix_catalogues)
set(vellumix_catalogue_languages)
foreach(po IN LISTS po_files)
  get_filename_component(lang ${po} NAME_WE)
  set(mo ${CMAKE_CURRENT_BINARY_DIR}/locale/${lang}/LC_MESSAGES/vellumix.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${MSGCMP} ${po} ${vellumix_pot}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/locale/${lang}/LC_MESSAGES
    COMMAND ${MSGFMT} --check --statistics --output-file=${mo} ${po}
    DEPENDS ${po} ${vellumix_pot}
    COMMENT "Checking po/${lang}.po against the program's texts and compiling it" VERBATIM)
  list(APPEND vellumix_catalogues ${mo})
  list(APPEND vellumix_catalogue_languages ${lang})
endforeach()
add_custom_target(vellumix_translations ALL DEPENDS ${vellumix_catalogues})
foreach(target IN ITEMS vellumix-cli vellumix)
  if(TARGET ${target})
    add_dependencies(${target} vellumix_translations)
  endif()
endforeach()
