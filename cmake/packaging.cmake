# Installation and packages.
#
# `cmake --install` puts the executable, the desktop entry, the hicolor icons
# and the AppStream metadata under the prefix. The target `packages` makes,
# in ${CMAKE_BINARY_DIR}/packages:
#   trellune_<version>_<arch>.deb   (CPack; dependencies from dpkg-shlibdeps)
#   Trellune.AppDir/                (runs through its AppRun, on the system's WebKitGTK)
#   Trellune-<version>-<arch>.AppImage, when appimagetool is installed
# Each package's executable records its format ("deb", "appimage") in its
# package format marker (tools/set_package_format).

include(GNUInstallDirs)

# The identifier names the desktop entry, the icons and the metadata; it is
# read from the header that holds it, so it is written once.
file(STRINGS ${CMAKE_SOURCE_DIR}/config/identifiers.hpp _trellune_ids REGEX "k(Identifier|HostedUrl) = ")
foreach(_line IN LISTS _trellune_ids)
  if(_line MATCHES "kIdentifier = \"([^\"]+)\"")
    set(TRELLUNE_IDENTIFIER ${CMAKE_MATCH_1})
  elseif(_line MATCHES "kHostedUrl = \"([^\"]+)\"")
    set(TRELLUNE_HOSTED_URL ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT TRELLUNE_IDENTIFIER OR NOT TRELLUNE_HOSTED_URL)
  message(FATAL_ERROR "config/identifiers.hpp: kIdentifier or kHostedUrl not found")
endif()
set(TRELLUNE_EXECUTABLE trellune)
set(TRELLUNE_RELEASE_DATE 2026-12-14)

set(TRELLUNE_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(TRELLUNE_DESKTOP_ENTRY ${TRELLUNE_PACKAGING_DIR}/${TRELLUNE_IDENTIFIER}.desktop)
set(TRELLUNE_METAINFO ${TRELLUNE_PACKAGING_DIR}/${TRELLUNE_IDENTIFIER}.metainfo.xml)
configure_file(packaging/desktop-entry.desktop.in ${TRELLUNE_DESKTOP_ENTRY} @ONLY)
configure_file(packaging/metainfo.xml.in ${TRELLUNE_METAINFO} @ONLY)
configure_file(packaging/AppRun.in ${TRELLUNE_PACKAGING_DIR}/AppRun @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)

# Icons: every size rendered from the artwork that the window icon comes
# from, installed under the identifier (what the desktop entry names) and
# under the executable's name (a notification's default icon name).
find_program(TRELLUNE_RSVG_CONVERT rsvg-convert REQUIRED)
set(TRELLUNE_ICON_ARTWORK ${CMAKE_SOURCE_DIR}/assets/icons/icon.svg)
set(TRELLUNE_ICON_SIZES 32 48 64 128 256)
set(_trellune_icon_files)
foreach(size IN LISTS TRELLUNE_ICON_SIZES)
  set(_png ${TRELLUNE_PACKAGING_DIR}/icons/${size}x${size}.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${TRELLUNE_RSVG_CONVERT} --width ${size} --height ${size} ${TRELLUNE_ICON_ARTWORK} -o ${_png}
    DEPENDS ${TRELLUNE_ICON_ARTWORK}
    COMMENT "Rendering the ${size} x ${size} application icon"
    VERBATIM)
  list(APPEND _trellune_icon_files ${_png})
  foreach(name IN ITEMS ${TRELLUNE_IDENTIFIER} ${TRELLUNE_EXECUTABLE})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${name}.png)
  endforeach()
endforeach()
file(MAKE_DIRECTORY ${TRELLUNE_PACKAGING_DIR}/icons)
add_custom_target(trellune_icons ALL DEPENDS ${_trellune_icon_files})
foreach(name IN ITEMS ${TRELLUNE_IDENTIFIER} ${TRELLUNE_EXECUTABLE})
  install(FILES ${TRELLUNE_ICON_ARTWORK} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${name}.svg)
endforeach()

install(FILES ${TRELLUNE_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TRELLUNE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

add_executable(trellune_set_package_format tools/set_package_format.cpp)
target_link_libraries(trellune_set_package_format PRIVATE trellune_config)
target_include_directories(trellune_set_package_format PRIVATE ${CMAKE_SOURCE_DIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TRELLUNE_EXECUTABLE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Trellune")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trellune in a window of its own, with desktop notifications")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Trellune desktop opens the Trellune web application in a native window of its own.\n"
       "Notifications from Trellune appear as desktop notifications, and logins and stored\n"
       "data stay on this computer between sessions.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Trellune desktop developers <desktop@webapps.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TRELLUNE_HOSTED_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The icons need the theme they belong to; the rest comes from the libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
set(CPACK_PRE_BUILD_SCRIPTS ${TRELLUNE_PACKAGING_DIR}/record_package_format.cmake)
file(GENERATE OUTPUT ${TRELLUNE_PACKAGING_DIR}/record_package_format.cmake CONTENT "\
# Run by CPack on the staged files, before it builds the package: the staged
# executable records the package format.
set(tool \"$<TARGET_FILE:trellune_set_package_format>\")
if(CPACK_GENERATOR STREQUAL \"DEB\")
  set(format deb)
elseif(CPACK_GENERATOR STREQUAL \"RPM\")
  set(format rpm)
else()
  message(FATAL_ERROR \"no package format for the generator \${CPACK_GENERATOR}\")
endif()
file(GLOB_RECURSE executables \"\${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/${TRELLUNE_EXECUTABLE}\")
list(LENGTH executables count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR \"expected one staged executable, found: \${executables}\")
endif()
execute_process(COMMAND \${tool} \${executables} \${format} COMMAND_ERROR_IS_FATAL ANY)
message(STATUS \"recorded package format \${format} in \${executables}\")
")
include(CPack)

# The AppDir, and the AppImage where the tool for it is installed.
set(TRELLUNE_APPDIR ${CPACK_PACKAGE_DIRECTORY}/Trellune.AppDir)
add_custom_target(trellune_appdir
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TRELLUNE_APPDIR}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${TRELLUNE_APPDIR}/usr --strip
  COMMAND trellune_set_package_format ${TRELLUNE_APPDIR}/usr/bin/${TRELLUNE_EXECUTABLE} appimage
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TRELLUNE_APPDIR}/usr/lib
  COMMAND ${CMAKE_COMMAND} -E copy ${TRELLUNE_PACKAGING_DIR}/AppRun ${TRELLUNE_APPDIR}/AppRun
  COMMAND ${CMAKE_COMMAND} -E copy ${TRELLUNE_PACKAGING_DIR}/icons/256x256.png
          ${TRELLUNE_APPDIR}/${TRELLUNE_IDENTIFIER}.png
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${TRELLUNE_IDENTIFIER}.png ${TRELLUNE_APPDIR}/.DirIcon
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${TRELLUNE_DESKTOP_ENTRY} -DTARGET=${TRELLUNE_APPDIR}/${TRELLUNE_IDENTIFIER}.desktop
          -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/appdir_entry.cmake
  DEPENDS trellune trellune_icons trellune_set_package_format
  COMMENT "Assembling ${TRELLUNE_APPDIR}"
  VERBATIM)

find_program(TRELLUNE_APPIMAGETOOL appimagetool)
set(_trellune_appimage_step)
if(TRELLUNE_APPIMAGETOOL)
  set(_trellune_appimage_step COMMAND ${CMAKE_SOURCE_DIR}/packaging/make_appimage.sh ${TRELLUNE_APPDIR})
endif()
add_custom_target(packages
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  ${_trellune_appimage_step}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Building the Debian package and the AppDir in ${CPACK_PACKAGE_DIRECTORY}"
  VERBATIM)
# The AppDir needs everything the Debian package needs: the executable, the
# icons and the format tool.
add_dependencies(packages trellune_appdir)

# The developer kit's own package, beside the shell's.
include(cmake/dev_kit.cmake)
