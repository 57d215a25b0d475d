# What `cmake --install` puts where, and the Debian package CPack makes of it:
# both programs, the window's desktop entry and icon, the manual pages and
# the copyright file.
# Included at the end of the top CMakeLists.txt, once every target exists.
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
include(GNUInstallDirs)

set(tarnvolde_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(tarnvolde_generated_dir ${PROJECT_BINARY_DIR}/generated)

# Manual pages: the version filled in, then compressed as Debian keeps them
# (-n: no name or time stamp in the file, so a rebuild gives the same bytes).
set(tarnvolde_man_pages tarnvolde-cli.1)
if(TARGET tarnvolde)
    list(APPEND tarnvolde_man_pages tarnvolde.1)
endif()
set(tarnvolde_man_outputs "")
foreach(page ${tarnvolde_man_pages})
    set(filled ${tarnvolde_generated_dir}/man/${page})
    configure_file(${tarnvolde_packaging_dir}/${page} ${filled} @ONLY)
    add_custom_command(OUTPUT ${filled}.gz
        COMMAND gzip -9 -n -f -k ${filled}
        DEPENDS ${filled}
        COMMENT "Compressing the manual page ${page}")
    list(APPEND tarnvolde_man_outputs ${filled}.gz)
endforeach()
add_custom_target(tarnvolde_man_pages ALL DEPENDS ${tarnvolde_man_outputs})

install(TARGETS tarnvolde-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${tarnvolde_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file in Debian's machine-readable format: the copyright line
# and the licence text of LICENSE, each line of the text indented by a space
# and a blank line written as " .".
set(license_file ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${license_file})
file(READ ${license_file} license)
if(NOT license MATCHES "^Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "LICENSE does not start with a line \"Copyright (c) ...\" and a blank line")
endif()
set(TARNVOLDE_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
set(TARNVOLDE_LICENSE_TEXT "${license_text}")
configure_file(${tarnvolde_packaging_dir}/copyright ${tarnvolde_generated_dir}/copyright @ONLY)
install(FILES ${tarnvolde_generated_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The window program, its desktop entry and the hatchet icon it shows: the
# 48x48 XPM compiled into the program, installed as a PNG in the icon theme.
if(TARGET tarnvolde)
    install(TARGETS tarnvolde RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${tarnvolde_packaging_dir}/tarnvolde.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    find_program(TARNVOLDE_CONVERT convert REQUIRED
        DOC "ImageMagick's convert, which makes the desktop icon (scripts/install-deps installs it)")
    set(icon_source ${PROJECT_SOURCE_DIR}/window/hatchet_icon.xpm)
    set(icon_png ${tarnvolde_generated_dir}/tarnvolde.png)
    # -strip leaves out the time stamps, so a rebuild gives the same bytes.
    add_custom_command(OUTPUT ${icon_png}
        COMMAND ${TARNVOLDE_CONVERT} ${icon_source} -strip PNG32:${icon_png}
        DEPENDS ${icon_source}
        COMMENT "Converting the hatchet icon to PNG")
    add_custom_target(tarnvolde_icon ALL DEPENDS ${icon_png})
    install(FILES ${icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
endif()

# The Debian package: `cpack -G DEB` (or the "package" target) in the build
# folder writes tarnvolde_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnvolde)
set(CPACK_PACKAGE_VENDOR "Tarnvolde developers")
set(TARNVOLDE_PACKAGE_MAINTAINER "Tarnvolde maintainers <maintainers@tarnvolde.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TARNVOLDE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNVOLDE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "crunch a big file and cut it into part files for 8-bit floppy disks")
# The long description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Tarnvolde crunches one big file with an optimal-parse LZ cruncher whose
stream an 8-bit home computer decodes from its first byte to its last, and
cuts the crunched stream into numbered part files NAME.01, NAME.02, ...,
each small enough for one 1541 or 1581 floppy disk. Every part carries a
header with its place in the set and the original file's length and
checksum, so a set can be checked and joined again.

The package holds the window program, tarnvolde, and the command-line
front, tarnvolde-cli, which splits, crunches, decrunches, checks and joins
for build scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries' packages (libc6, the toolkit's 3.2
# runtime, ...) from what the programs link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
