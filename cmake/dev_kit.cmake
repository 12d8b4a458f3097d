# The developer kit's Debian package, trellune-dev-kit: the command
# trellune-dev and the sandbox harness it runs, for the installed shell. Its
# files belong to the install component "dev_kit", left out of the default
# install, so the shell's own package and `cmake --install` never hold them.
# The target `trellune_dev_kit_deb` (part of `packages`) makes
#   ${CMAKE_BINARY_DIR}/packages/trellune-dev-kit_<version>_all.deb

set(TRELLUNE_DEV_KIT_PACKAGE trellune-dev-kit)
set(TRELLUNE_DEV_KIT_FILES __init__.py devkit.py launch.py relay.py sandbox.py site.py user_input.py xdnd.py xwindow.py
                           live-reload.js)
list(TRANSFORM TRELLUNE_DEV_KIT_FILES PREPEND ${CMAKE_SOURCE_DIR}/tools/sandbox/)
install(FILES ${TRELLUNE_DEV_KIT_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/${TRELLUNE_DEV_KIT_PACKAGE}/sandbox
        COMPONENT dev_kit EXCLUDE_FROM_ALL)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/trellune-dev DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT dev_kit EXCLUDE_FROM_ALL)

# What the kit runs: the shell of the same version, the harness's Python and
# X window lookup, the namespaces and their network, the throw-away CA, the
# private bus, the private X server and its screenshot, WebKitWebDriver.
set(TRELLUNE_DEV_KIT_DEPENDS
    "${TRELLUNE_EXECUTABLE} (= ${PROJECT_VERSION}), python3, python3-xlib, util-linux, mount, iproute2, openssl, ca-certificates, dbus, xvfb, x11-utils, imagemagick, webkit2gtk-driver")
set(_kit_stage ${CMAKE_BINARY_DIR}/dev-kit-stage)
set(_kit_deb ${CMAKE_BINARY_DIR}/packages/${TRELLUNE_DEV_KIT_PACKAGE}_${PROJECT_VERSION}_all.deb)
file(GENERATE OUTPUT ${TRELLUNE_PACKAGING_DIR}/dev-kit-control CONTENT "\
Package: ${TRELLUNE_DEV_KIT_PACKAGE}
Version: ${PROJECT_VERSION}
Architecture: all
Section: devel
Priority: optional
Maintainer: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}
Homepage: ${TRELLUNE_HOSTED_URL}
Depends: ${TRELLUNE_DEV_KIT_DEPENDS}
Description: developer kit for the hosted application in the Trellune shell
 trellune-dev opens the installed Trellune shell at its hosted address on the
 developer's own build folder or dev server, with WebDriver for end-to-end
 tests, inside private namespaces made as the developer's own user.
")
add_custom_target(trellune_dev_kit_deb
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_kit_stage}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component dev_kit --prefix ${_kit_stage}/usr
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kit_stage}/DEBIAN ${CMAKE_BINARY_DIR}/packages
  COMMAND ${CMAKE_COMMAND} -E copy ${TRELLUNE_PACKAGING_DIR}/dev-kit-control ${_kit_stage}/DEBIAN/control
  COMMAND dpkg-deb --root-owner-group -Zxz --build ${_kit_stage} ${_kit_deb}
  COMMENT "Building ${_kit_deb}"
  VERBATIM)
add_dependencies(packages trellune_dev_kit_deb)
