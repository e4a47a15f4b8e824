# Installing the client as a desktop program and packing it as a Debian package.
#
# `cmake --install` puts the program in bin/, its launcher entry in
# share/applications/ and its mark (SVG and PNG at the usual sizes) in the hicolor
# icon theme. Only the client is installed: the stand-in lab server, the tests and the
# benchmarks are build-tree programs.
#
# `cpack --preset release` (or `cpack -G DEB` in a build folder) makes
# zorvel_<version>_<arch>.deb. Its dependencies on shared libraries come from
# dpkg-shlibdeps, which maps every library the program links to the Debian package
# that ships it; only what the program loads at run time without linking to it is
# named here by hand.

include(GNUInstallDirs)

install(TARGETS zorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zorvel)
install(FILES ${PROJECT_SOURCE_DIR}/data/zorvel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT zorvel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT zorvel)

set(CPACK_PACKAGE_NAME zorvel)
set(CPACK_PACKAGE_VENDOR "Zorvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Zorvel dental laboratory")
set(CPACK_PACKAGE_DESCRIPTION
    "Doctors order surgical templates and upload their scans, technicians drive each order \
through design, approval, printing and dispatch, administrators run the lab's money, \
stock and users. Talks to the lab server at ${ZORVEL_BASE_URL}.")
set(CPACK_PACKAGE_CONTACT "Zorvel <support@zorvel.uz>")
set(CPACK_COMPONENTS_ALL zorvel)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # zorvel_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zorvel.uz")
# Libraries linked by the program: derived by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, never linked: Qt's window-system plugins (xcb, Wayland) and the
# credential store's service; without them the program cannot open a window or keep
# the session across restarts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
# One package, not one per component.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};zorvel;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
