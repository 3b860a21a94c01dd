# The program's .deb: `cpack -G DEB` in a build folder (scripts/package makes a release build with
# the settings of cmake/product.cmake and checks the result). The build-time configuration travels
# inside the executables; the package carries no configuration file and no secret.
include(GNUInstallDirs)

install(TARGETS velatto velatto-backend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velatto.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${VELATTO_ICON_DIR}/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(velatto_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velatto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velatto")
set(CPACK_PACKAGE_CONTACT "Velatto <suporte@velatto.com.br>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "counter sales for parks and attractions")
# The extended description; CPack indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The counter-sales program of the Velatto service: park staff sell admission
tickets, combos, add-ons, lodging and camping at the ticket counter. The
program keeps itself current from the Velatto update site. The package also
carries velatto-backend, the local stand-in for the hosted service used for
demonstrations and tests.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries alone do not tell: the web engine's helper process and the platform plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-qpa-plugins")
# pkexec asks for the administrator when an update is installed; the demo backend needs PostgreSQL.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-15, minisign")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package of this build, checked like a release one (dpkg-deb, the files it must carry,
# lintian). Label "package".
find_program(LINTIAN_PROGRAM lintian)
if(LINTIAN_PROGRAM)
  add_test(NAME package_deb
           COMMAND bash -c "rm -rf package-check && cpack -G DEB -B package-check >/dev/null && ${PROJECT_SOURCE_DIR}/scripts/check-package package-check/velatto_*.deb"
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(package_deb PROPERTIES LABELS package TIMEOUT 900)
endif()
