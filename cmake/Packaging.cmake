# What `make install` puts where, and the Debian package made of it (scripts/package).
include(GNUInstallDirs)

install(TARGETS Tervix EtiqorR standsim tervixctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${packaging}/tervix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/tervix.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The label programs' settings for the whole PC, a commented example the administrator fills in; a
# configuration file of the package (conffiles), so an upgrade keeps what was written into it.
install(FILES ${packaging}/Etiqor.ini DESTINATION /etc/tervix)

# Debian wants manual pages and the changelog compressed, reproducibly (-n: no name, no time).
set(compressed ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${compressed})
foreach(page Tervix.1 EtiqorR.1 standsim.1 tervixctl.1)
    execute_process(COMMAND gzip -9nc ${packaging}/${page} OUTPUT_FILE ${compressed}/${page}.gz)
    install(FILES ${compressed}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
execute_process(COMMAND gzip -9nc ${packaging}/changelog OUTPUT_FILE ${compressed}/changelog.gz)
install(FILES ${compressed}/changelog.gz ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tervix)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tervix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tervix developers <tervix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator station for a gas-meter board test stand")
set(CPACK_PACKAGE_DESCRIPTION
    "Tervix watches the board test stand on a serial port, keeps the journal of\n\
programmed and tested boards, prints a label for every board that passed and\n\
gives the service engineer firmware loading and the stand's settings. The\n\
package holds the station (Tervix), the label printer (EtiqorR), a stand\n\
simulator (standsim) and the stand operations from a shell (tervixctl).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tervix")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser for the maintainer scripts; fonts with Arial's metrics and Cyrillic for the windows
# and the label; Qt's own Russian words (its dialogs), which the station loads from Qt's folder.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, fonts-liberation2, qt6-translations-l10n, libjs-chart.js")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging}/postinst ${packaging}/postrm ${packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
