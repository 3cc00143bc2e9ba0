# The Debian package, made by CPack from the install rules (cmake/Install.cmake):
# <build>/duvanel_<version>_<arch>.deb. scripts/package.sh builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duvanel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR BRIMVALE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps pairs of folders and mail folders in step")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "BRIMVALE <packages@brimvale.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the description's first line; CPack indents these.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Duvanel synchronises pairs of folders, on this computer or with another one
on the network, and pairs of mail folders. It is made of the client
(DuvaUtil), the folder-sharing server for other computers (DVUServer), the
scheduler that starts scheduled tasks at every login (BrvSyncScheduler), and
the mail-store tool duvamsg.")
# The libraries the programs link (Qt 6 Widgets and D-Bus, libgsf, SQLite, xcb, ...) come from
# the programs themselves; what they need without linking it is named here: the windows' font,
# and the opener of help files and folders.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

foreach(script postinst prerm postrm)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${script}.in ${CMAKE_BINARY_DIR}/packaging/control/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
# The login entry lies in /etc: the administrator's to change, kept on removal, gone on purge.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/control/conffiles "${DUVA_AUTOSTARTDIR}/brvsyncscheduler.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/packaging/control/postinst ${CMAKE_BINARY_DIR}/packaging/control/prerm
  ${CMAKE_BINARY_DIR}/packaging/control/postrm ${CMAKE_BINARY_DIR}/packaging/control/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
