# Install rules and packages: a Debian package on Linux, a zip on Windows.
#   cmake --install build --prefix /some/root
#   cpack --config build/CPackConfig.cmake -B build/packages

include(GNUInstallDirs)

# Debian names documentation folders after the package, in lower case.
set(TOVREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tovrel)

set(TOVREL_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

if(WIN32)
  # The zip holds the program and its README (with its picture) at its root.
  install(TARGETS tovrel RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot.png DESTINATION docs)
else()
  install(TARGETS tovrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${TOVREL_DATA_DIR}/tovrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TOVREL_DATA_DIR}/tovrel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${TOVREL_ICON_PNG32} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
          RENAME tovrel.png)
  install(FILES ${TOVREL_ICON_PNG48} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
          RENAME tovrel.png)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TOVREL_DOC_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot.png DESTINATION ${TOVREL_DOC_DIR}/docs)
endif()

set(CPACK_PACKAGE_NAME tovrel)
set(CPACK_PACKAGE_VENDOR "Tovrel developers")
set(CPACK_PACKAGE_CONTACT "Tovrel developers <tovrel@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines short enough for package managers to show.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tovrel counts how often it has been loaded and on how many different days."
  "Each start reads the counter file resetw.dat in the current directory and"
  "shows today's date and both counts in a small window for two seconds; then"
  "it saves the counts and ends by itself. Started from the desktop menu, it"
  "keeps its counts in the home directory.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME tovrel-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
