# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts where (GNUInstallDirs), the desktop integration files, their
# checks, and the Debian package `make package` makes with CPack.

# The desktop file and the AppStream data are named by this reverse-DNS id. Vellumix has no
# domain of its own yet: org.example is a placeholder reserved for such use. Changing it later
# renames both files, and desktops then treat the program as a new one.
set(VELLUMIX_APP_ID "org.example.Vellumix" CACHE STRING "Reverse-DNS id of the desktop program")

set(vellumix_datadir ${CMAKE_INSTALL_DATADIR}/vellumix)
# The man pages name where the sample and the guide are installed.
set(VELLUMIX_FULL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR})
set(vellumix_data_out ${CMAKE_CURRENT_BINARY_DIR}/data)

install(TARGETS vellumix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The catalogues of the program's texts (cmake/translations.cmake), where gettext and the
# programs look for them: share/locale/<language>/LC_MESSAGES/vellumix.mo.
foreach(lang IN LISTS vellumix_catalogue_languages)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/locale/${lang}/LC_MESSAGES/vellumix.mo
          DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
endforeach()
install(FILES data/bash-completion/vellumix-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
configure_file(data/man/vellumix-cli.1.in ${vellumix_data_out}/man/vellumix-cli.1 @ONLY)
install(FILES ${vellumix_data_out}/man/vellumix-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(VELLUMIX_BUILD_GUI)
  set_property(SOURCE src/shell/shell_setup.cpp APPEND PROPERTY
               COMPILE_DEFINITIONS VELLUMIX_APP_ID="${VELLUMIX_APP_ID}")
  install(TARGETS vellumix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/bash-completion/vellumix
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  configure_file(data/man/vellumix.1.in ${vellumix_data_out}/man/vellumix.1 @ONLY)
  install(FILES ${vellumix_data_out}/man/vellumix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES data/vellumix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          RENAME ${VELLUMIX_APP_ID}.desktop)
  # AppStream tools expect the file to be named by the id it carries. Its newest release
  # should be this version.
  file(STRINGS data/vellumix.metainfo.xml.in newest_release REGEX "<release " LIMIT_COUNT 1)
  if(NOT newest_release MATCHES "version=\"${PROJECT_VERSION}\"")
    message(AUTHOR_WARNING "data/vellumix.metainfo.xml.in has no <release> entry for "
                           "${PROJECT_VERSION} at the top of its list")
  endif()
  configure_file(data/vellumix.metainfo.xml.in
                 ${vellumix_data_out}/${VELLUMIX_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${vellumix_data_out}/${VELLUMIX_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES data/vellumix-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME vellumix.xml)

  set(icon_sources ${PROJECT_SOURCE_DIR}/src/shell/resources)
  foreach(size 32 48 128 256)
    install(FILES ${icon_sources}/vellumix-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vellumix.png)
  endforeach()
  install(FILES ${icon_sources}/vellumix.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The sample project, installed to be copied to a writable folder and built there: its album goes
# into album/ beside it. make demo builds such a copy in the build folder's demo/.
install(FILES examples/sample.prj examples/index.tpl.htm examples/image.tpl.htm
        DESTINATION ${vellumix_datadir}/sample)
install(DIRECTORY examples/photos DESTINATION ${vellumix_datadir}/sample)
install(DIRECTORY themes/ DESTINATION ${vellumix_datadir}/themes)

if(VELLUMIX_BUILD_TESTS)
  # The checkers are Debian packages that scripts/install-deps.sh installs; a build without
  # them leaves their tests out rather than failing.
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  find_program(APPSTREAMCLI appstreamcli)
  find_program(GROFF groff)
  find_program(UPDATE_MIME_DATABASE update-mime-database)
  if(GROFF)
    set(man_pages ${vellumix_data_out}/man/vellumix-cli.1)
    if(VELLUMIX_BUILD_GUI)
      list(APPEND man_pages ${vellumix_data_out}/man/vellumix.1)
    endif()
    add_test(NAME ManPagesLint
             COMMAND ${PROJECT_SOURCE_DIR}/tests/install/man_lint.sh ${GROFF} ${man_pages})
  endif()
  if(VELLUMIX_BUILD_GUI)
    if(DESKTOP_FILE_VALIDATE)
      add_test(NAME DesktopFileValid
               COMMAND ${DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/data/vellumix.desktop)
      # desktop-file-validate reports hints on its output but fails only on errors.
      set_tests_properties(DesktopFileValid PROPERTIES FAIL_REGULAR_EXPRESSION "warning|hint")
    endif()
    if(APPSTREAMCLI)
      # --strict: warnings and infos fail too, not only errors.
      add_test(NAME MetainfoValid COMMAND ${APPSTREAMCLI} validate --no-net --strict --explain
               ${vellumix_data_out}/${VELLUMIX_APP_ID}.metainfo.xml)
    endif()
    if(UPDATE_MIME_DATABASE)
      # What Qt programs (through QMimeDatabase) make of .prj files with the rule installed.
      add_executable(mime_probe tests/install/mime_probe.cpp)
      target_link_libraries(mime_probe PRIVATE vellumix_options Qt6::Core)
      add_test(NAME MimeRule COMMAND ${PROJECT_SOURCE_DIR}/tests/install/mime_test.sh
               ${UPDATE_MIME_DATABASE} ${PROJECT_SOURCE_DIR}/data/vellumix-mime.xml
               $<TARGET_FILE:mime_probe> ${PROJECT_SOURCE_DIR}/examples/sample.prj)
    endif()
  endif()
endif()

# The Debian package: make package runs CPack in a build folder of its own, configured for /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vellumix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a folder of JPEG photos into a web album")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vellumix builds a browsable HTML album from a folder of JPEG photographs and four page\n"
    "templates written by the user: systematically named copies of the photos, a JPEG\n"
    "thumbnail for each, one page per photo with links to its neighbours, and an index page\n"
    "with a table of thumbnails. Re-runs write only what changed; the photos themselves are\n"
    "never modified.\n"
    "\n"
    "The package holds the desktop program (with a Japanese user interface) and vellumix-cli\n"
    "for scripts, with three themes a new album starts from and a sample project in\n"
    "/usr/share/vellumix/sample.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vellumix developers <developers@vellumix.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends computed by dpkg-shlibdeps
# The window's Japanese text needs a Japanese font; the editor and browser are found through
# xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/package)
include(CPack)
