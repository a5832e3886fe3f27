# The Debian package, made by CPack's DEB generator from the installation
# rules: quillora_<version>_<arch>.deb. Its version is the project's.

set(QUILLORA_MAINTAINER "QUILLORA developers <quillora@users.noreply.github.com>"
    CACHE STRING "The Debian package's maintainer: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillora)
set(CPACK_PACKAGE_VENDOR LINDENWORKS)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for plain-text documents in several windows")
# Lines kept within 80 columns: the control file shows them as they are.
set(CPACK_PACKAGE_DESCRIPTION_FILE "${CMAKE_CURRENT_LIST_DIR}/description.txt")
# Installs the one component, as the install rules name it: its manifest
# is install_manifest_quillora.txt.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME};/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries it links, as dpkg-shlibdeps finds them in the program...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ...and, loaded at run time only, Qt's Russian texts for its dialogs and
# its text area's context menu.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)

include(CPack)
