# The Debian package, build/tovra-journal_<version>_amd64.deb: `make package`
# (CPack's DEB generator). The app in /usr/bin, its desktop entry and icons in
# the places desktops look, and dependencies computed from the binary by
# dpkg-shlibdeps, so apt pulls in GTK and WebKitGTK by itself.
# Included from the top CMakeLists.txt for Linux builds.
include(GNUInstallDirs)
# Folders get the usual modes whatever the builder's umask (002 is common).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tovra-journal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/tovra-journal.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${TOVRA_ICON_SIZES})
  install(FILES resources/icons/tovra-journal-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tovra-journal.png)
endforeach()
install(FILES resources/tovra-journal.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The copyright file, with the fonts' licence text as Debian lays it out
# (each line indented by one space, an empty line written as " .").
set(TOVRA_DEB_DOC ${CMAKE_BINARY_DIR}/debian-doc)
file(READ ${CMAKE_SOURCE_DIR}/node_modules/vazirmatn/OFL.txt OFL_TEXT)
string(REGEX REPLACE "\r" "" OFL_TEXT "${OFL_TEXT}")
string(REGEX REPLACE "\n+$" "" OFL_TEXT "${OFL_TEXT}")
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" OFL_TEXT "${OFL_TEXT}")
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" OFL_TEXT "${OFL_TEXT}")
string(REGEX REPLACE "\n" "\n " OFL_TEXT " ${OFL_TEXT}")
configure_file(resources/debian/copyright.in ${TOVRA_DEB_DOC}/copyright @ONLY)
# A native package's changelog, compressed without a time stamp.
configure_file(resources/debian/changelog.in ${TOVRA_DEB_DOC}/changelog @ONLY)
add_custom_command(
  OUTPUT ${TOVRA_DEB_DOC}/changelog.gz
  COMMAND gzip -9nkf ${TOVRA_DEB_DOC}/changelog
  DEPENDS ${TOVRA_DEB_DOC}/changelog
  VERBATIM)
# The manual page, compressed the same way.
add_custom_command(
  OUTPUT ${TOVRA_DEB_DOC}/tovra-journal.1.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/resources/debian/tovra-journal.1 > ${TOVRA_DEB_DOC}/tovra-journal.1.gz
  DEPENDS resources/debian/tovra-journal.1)
add_custom_target(debian-doc ALL DEPENDS ${TOVRA_DEB_DOC}/changelog.gz ${TOVRA_DEB_DOC}/tovra-journal.1.gz)
install(FILES ${TOVRA_DEB_DOC}/copyright ${TOVRA_DEB_DOC}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tovra-journal)
install(FILES ${TOVRA_DEB_DOC}/tovra-journal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovra-journal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "tovra journal <team@tovra-journal.github.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trading journal around the US economic news calendar")
# The long description; CPack puts the synopsis above it and indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A desktop trading journal with a Persian, right-to-left interface. It shows\none month at a time with each day's Persian date and US-dollar news events,\nkeeps one entry per day (result, P&L, net, notes and screenshots), shows the\nbalance and a month summary, and counts down to the next high-importance\nevent in local time.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tovra-journal.github.io/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Links open in the desktop's browser through xdg-open, which no library pulls in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Only the app: the tests and tools of the build are never installed.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
