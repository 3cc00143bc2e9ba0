# What `cmake --install` puts where (the Debian package of cmake/Package.cmake is made from the
# same rules). The programs find their files from where they lie, by the rule of
# src/platform/folders/InstallLayout.h; the paths here follow that rule:
#   <prefix>/bin                        DuvaUtil, DVUServer, BrvSyncScheduler, duvamsg
#   <prefix>/lib/duvanel                the shared objects, Sweepro and RegisterVersion (run by the package)
#   <prefix>/share/duvanel              UIStrings/ENG.ini, Help/ENG.html
#   <prefix>/share/applications         the client's and the server's menu entries
#   <prefix>/share/icons/hicolor        their icons
#   <sysconf>/xdg/autostart             the scheduler's login entry
#   <sysconf>/BRIMVALE/registry.db      the machine-wide registry (written at install, not shipped)
# where <sysconf> is /etc for the prefix /usr, else <prefix>/etc. The entries name the programs by
# their installed paths, so the prefix is chosen when configuring (-DCMAKE_INSTALL_PREFIX).
#
# Installing builds nothing: build `duva_deliverables` first (scripts/package.sh does), so that a
# package never waits for the tests to build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(DUVA_INSTALL_BINDIR bin)
set(DUVA_INSTALL_HELPERDIR lib/duvanel)
set(DUVA_INSTALL_DATADIR share/duvanel)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(DUVA_INSTALL_SYSCONFDIR /etc)
else()
  set(DUVA_INSTALL_SYSCONFDIR ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(DUVA_BINDIR ${CMAKE_INSTALL_PREFIX}/${DUVA_INSTALL_BINDIR})
set(DUVA_HELPERDIR ${CMAKE_INSTALL_PREFIX}/${DUVA_INSTALL_HELPERDIR})
set(DUVA_MACHINEDIR ${DUVA_INSTALL_SYSCONFDIR}/BRIMVALE)
set(DUVA_AUTOSTARTDIR ${DUVA_INSTALL_SYSCONFDIR}/xdg/autostart)

set(duva_programs DuvaUtil DVUServer BrvSyncScheduler duvamsg)
set(duva_helpers Sweepro RegisterVersion)
set(duva_libraries DuvaCommon Dorvik Mevro DuvaMsgStore)

# The build tree keeps everything in bin with $ORIGIN as run path; installed, the programs look
# in the private library folder and what lies there looks beside itself.
set_target_properties(${duva_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/../${DUVA_INSTALL_HELPERDIR}")
set_target_properties(${duva_helpers} ${duva_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${duva_programs} RUNTIME DESTINATION ${DUVA_INSTALL_BINDIR})
install(TARGETS ${duva_helpers} RUNTIME DESTINATION ${DUVA_INSTALL_HELPERDIR})
install(TARGETS ${duva_libraries} LIBRARY DESTINATION ${DUVA_INSTALL_HELPERDIR})

# The English UI-string file as the program would write it (UTF-16LE): an installed data folder
# is not the user's to write.
install(FILES ${DUVA_ENGLISH_UI_FILE} DESTINATION ${DUVA_INSTALL_DATADIR}/UIStrings)
install(FILES ${CMAKE_SOURCE_DIR}/src/ui/help/ENG.html DESTINATION ${DUVA_INSTALL_DATADIR}/Help)

# The programs' icons at the theme's sizes, drawn by the skin painter.
set(duva_icon_dir ${CMAKE_BINARY_DIR}/packaging/icons)
add_custom_command(
  OUTPUT ${duva_icon_dir}/stamp
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0
          $<TARGET_FILE:DuvaPaintSkins> --program-icons ${duva_icon_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${duva_icon_dir}/stamp
  DEPENDS DuvaPaintSkins
  COMMENT "Drawing the programs' icons")
add_custom_target(duva_program_icons DEPENDS ${duva_icon_dir}/stamp)
install(DIRECTORY ${duva_icon_dir}/hicolor DESTINATION share/icons)

# Menu entries and the login entry, by the freedesktop.org desktop-entry and autostart rules.
set(duva_entries_dir ${CMAKE_BINARY_DIR}/packaging/entries)
foreach(entry duvautil dvuserver brvsyncscheduler)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${entry}.desktop.in ${duva_entries_dir}/${entry}.desktop @ONLY)
endforeach()
install(FILES ${duva_entries_dir}/duvautil.desktop ${duva_entries_dir}/dvuserver.desktop DESTINATION share/applications)
install(FILES ${duva_entries_dir}/brvsyncscheduler.desktop DESTINATION ${DUVA_AUTOSTARTDIR})

# Everything the rules above take from the build.
add_custom_target(duva_deliverables)
add_dependencies(duva_deliverables ${duva_programs} ${duva_helpers} ${duva_libraries} duva_program_icons)
