# Install rules and packages: a Debian package and an RPM on Linux, an
# installer and a zip on Windows.
#   cmake --install build --prefix /some/root
#   cpack --config build/CPackConfig.cmake -B build/packages

include(GNUInstallDirs)

# Debian names documentation folders after the package, in lower case.
set(TOVREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tovrel)

set(TOVREL_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

# The AppStream component, named after where the project lives, as software
# centres expect; its metadata file must carry the same name.
set(TOVREL_APP_ID example.c_seed_440246e7.maintainers.Tovrel)
set(TOVREL_SCREENSHOT_URL ${PROJECT_HOMEPAGE_URL}/raw/main/docs/screenshot.png)
set(TOVREL_MAINTAINER "${TOVREL_MAINTAINER_NAME} <${TOVREL_MAINTAINER_EMAIL}>")

# The long description: lines short enough for package managers to show,
# paragraphs apart by an empty line.
string(JOIN "\n" TOVREL_LONG_DESCRIPTION
  "Tovrel counts how often it has been loaded and on how many different days."
  "Each start counts one more loading, and one more day when the date has"
  "changed since the counts were saved last."
  ""
  "It shows today's date and both counts in a small frameless window in the"
  "middle of the screen, and two seconds later it saves the counts and ends"
  "by itself. A switch keeps the window open, a button sets both counts back"
  "to one, and a credits banner scrolls on request."
  ""
  "Started from the menu, it keeps its counts in its own data folder; started"
  "from a terminal, in the file resetw.dat of the current directory.")

if(WIN32)
  # The zip and the installer hold the program and its README (with its
  # picture) at their root.
  install(TARGETS tovrel RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot.png DESTINATION docs)
else()
  # AppStream wants each paragraph as one <p>.
  string(REPLACE "\n\n" "</p>\n    <p>" TOVREL_METAINFO_DESCRIPTION "${TOVREL_LONG_DESCRIPTION}")
  string(REPLACE "\n" " " TOVREL_METAINFO_DESCRIPTION "${TOVREL_METAINFO_DESCRIPTION}")
  string(REPLACE "</p> " "</p>\n" TOVREL_METAINFO_DESCRIPTION "    <p>${TOVREL_METAINFO_DESCRIPTION}</p>")
  set(TOVREL_METAINFO ${PROJECT_BINARY_DIR}/${TOVREL_APP_ID}.metainfo.xml)
  configure_file(${TOVREL_DATA_DIR}/tovrel.metainfo.xml.in ${TOVREL_METAINFO} @ONLY)

  install(TARGETS tovrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${TOVREL_DATA_DIR}/tovrel-menu DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TOVREL_DATA_DIR}/tovrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TOVREL_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${TOVREL_DATA_DIR}/tovrel.1 ${TOVREL_DATA_DIR}/tovrel-menu.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${TOVREL_ICON_PNG32} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
          RENAME tovrel.png)
  install(FILES ${TOVREL_ICON_PNG48} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
          RENAME tovrel.png)
  # Debian keeps a package's licence in the copyright file of its doc folder.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${TOVREL_DATA_DIR}/copyright DESTINATION ${TOVREL_DOC_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot.png DESTINATION ${TOVREL_DOC_DIR}/docs)
endif()

set(CPACK_PACKAGE_NAME tovrel)
set(CPACK_PACKAGE_VENDOR "${TOVREL_MAINTAINER_NAME}")
set(CPACK_PACKAGE_CONTACT "${TOVREL_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "${TOVREL_LONG_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME tovrel-${PROJECT_VERSION}-win64)
  # The installer is a script of our own (cmake/installer/NSIS.template.in):
  # CPack's own installs for all users and asks for administrator rights.
  set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/installer)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/installer/CPackPerGenerator.cmake)
  set(CPACK_NSIS_TOVREL_ICON ${TOVREL_ICON_ICO})
  set(CPACK_NSIS_TOVREL_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
else()
  set(CPACK_GENERATOR DEB RPM)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TOVREL_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # rpmbuild works out the library dependencies itself.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${TOVREL_LONG_DESCRIPTION}")
  set(CPACK_RPM_PACKAGE_URL "${PROJECT_HOMEPAGE_URL}")
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  # rpmbuild fills the Packager field from the first macro. The second keeps
  # the tree the same as the Debian package's: no links under /usr/lib/.build-id
  # for debugging symbols, which no package of ours carries.
  string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
    "%define packager ${TOVREL_MAINTAINER}"
    "%define _build_id_links none")
  # The system's packages own the shared folders; the RPM claims only its own.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION)
  foreach(dir
      ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo
      ${CMAKE_INSTALL_MANDIR} ${CMAKE_INSTALL_MANDIR}/man1
      ${CMAKE_INSTALL_DATADIR}/icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor
      ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32 ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
      ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48 ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
    list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${CPACK_PACKAGING_INSTALL_PREFIX}/${dir})
  endforeach()

  # Dates fit their labels in a face with MS Sans Serif's metrics; other
  # scripts are shaped by libraries that the program opens only when needed.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation | fonts-liberation2, libharfbuzz0b, libfribidi0")
endif()

include(CPack)
