# The Debian package (scripts/package: cpack in build/ -> build/lanque_VERSION_ARCH.deb), made from the
# install rules with the prefix /usr.
set(LANQUE_PACKAGE_MAINTAINER "lanque maintainers <maintainers@lanque.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE package_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT package_architecture)
  set(package_architecture amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanque)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME lanque_${PROJECT_VERSION}_${package_architecture}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${package_architecture})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LANQUE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link come from dpkg-shlibdeps; the ODBC drivers (the SQLite files, the shared
# PostgreSQL server), Qt's window-system plugins and Qt's own translations are loaded at run time, so no
# link names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqliteodbc, odbc-postgresql, libodbcinst2")
if(LANQUE_BUILD_GUI)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins, qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
endif()
# The summary and the long description: an English paragraph, then the same in Chinese.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Chinese article rewriting and keyword collection tool")
file(READ ${PROJECT_SOURCE_DIR}/dist/debian/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
include(CPack)
