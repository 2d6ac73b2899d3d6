# Gives the Windows program `tovrel` its icon and version information, and
# makes it a GUI program. Included by app/CMakeLists.txt after the target, in
# Windows builds; resources/ must come before app/, which sets the icon's path.

set(TOVREL_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/tovrel.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tovrel.rc.in ${CMAKE_CURRENT_BINARY_DIR}/tovrel.rc @ONLY)
target_sources(tovrel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tovrel.rc)
# The icon is drawn at build time, so the resource script waits for it.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/tovrel.rc PROPERTIES OBJECT_DEPENDS "${TOVREL_ICON_ICO};${TOVREL_MANIFEST}")
add_dependencies(tovrel resources)
set_target_properties(tovrel PROPERTIES WIN32_EXECUTABLE ON)
