# What `cmake --install` puts where, and the Debian package CPack makes from the same rules
# (`make package`, or `cmake --build <tree> --target package`). Under the install prefix:
#
#   bin/agemill, bin/morvane                        the programs
#   share/agemill/                                  the shipped files, as the build makes them in
#                                                   ${AGEMILL_SHARE_DIR} (tables, guide, pictures)
#   share/applications/agemill.desktop              the desktop entry
#   share/icons/hicolor/scalable/apps/agemill.svg   its icon
#   share/man/man1/agemill.1.gz, morvane.1.gz       the manual pages
#
# The programs look for the shipped files in <folder of the executable>/../share/agemill/
# (app/tract1/folders.h): the build tree has that shape, and so does an install with the usual
# bin/ and share/ folders under any prefix.

install(TARGETS agemill morvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The whole folder, so that every file a unit adds to the shipped files is installed with it.
install(DIRECTORY ${AGEMILL_SHARE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/agemill)
if(AGEMILL_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/agemill.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/agemill.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

file(RELATIVE_PATH share_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/agemill)
if(NOT share_from_bin STREQUAL "../share/agemill")
  message(WARNING "The installed programs look for their shipped files in ../share/agemill "
                  "from their own folder, but this install puts them in "
                  "${CMAKE_INSTALL_FULL_DATADIR}/agemill; set AGEMILL_SHARE to that folder "
                  "when running them.")
endif()

# The manual pages, with the project's version filled in and compressed as Debian wants them
# (gzip -n: no name or time in the file, so that the same page gives the same bytes).
find_program(AGEMILL_GZIP gzip)
foreach(page agemill.1 morvane.1)
  set(page_file ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${page_file} @ONLY)
  if(AGEMILL_GZIP)
    add_custom_command(
      OUTPUT ${page_file}.gz
      COMMAND ${AGEMILL_GZIP} -9nkf ${page_file}
      DEPENDS ${page_file}
      VERBATIM)
    list(APPEND man_pages ${page_file}.gz)
  else()
    list(APPEND man_pages ${page_file})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package. Its dependencies are what dpkg-shlibdeps finds the programs linked with
# (the C++ run-time and the Qt 6 libraries), plus Qt's platform plugins, which Qt loads at run
# time and without which the window cannot open.
set(AGEMILL_PACKAGE_MAINTAINER "Agemill developers <agemill@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME agemill)
set(CPACK_PACKAGE_VENDOR Agemill)
# All four parts of the version (CPack would otherwise make it of the first three).
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${AGEMILL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "age structure of census populations")
# Wrapped as a Debian description is (CPack starts each line with the blank it needs).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Agemill reads the nine comma-separated files of census table PCT12 (sex by"
  "single year of age), turns them into one dBASE table with a multiple-tag"
  "index, and computes single-year, age-group and gender-by-age tables for the"
  "areas chosen, with exports as CSV, RTF and HTML."
  "."
  "The package also holds morvane, the program's xBase engine as a command-line"
  "tool for DBF tables, memo files and MDX indexes.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(AGEMILL_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
