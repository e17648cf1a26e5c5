# Installing (cmake --install <build dir> --prefix P) and the Debian package (cpack -G DEB, run
# in the build directory). The program finds its font in P/share/tolvar, beside P/bin.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/hardening.cmake)

# Each program of the package that this build has, with its manual page and its bash completion.
# Settled once the whole project has been read, so that a program added after this file is
# included is installed (and hardened) all the same.
set(TOLVAR_PROGRAMS tolvar tolvar-sheet tolvar-cut tolvar-palette)
function(tolvar_install_programs)
  foreach(program IN LISTS TOLVAR_PROGRAMS)
    if(NOT TARGET ${program})
      continue()
    endif()
    tolvar_harden_program(${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(EXISTS ${PROJECT_SOURCE_DIR}/man/${program}.1)
      install(FILES man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    if(EXISTS ${PROJECT_SOURCE_DIR}/completions/${program})
      install(FILES completions/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL tolvar_install_programs)

install(FILES ${TOLVAR_FONT_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvar)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME tolvar)
set(CPACK_PACKAGE_VENDOR "The Tolvar developers")
set(CPACK_PACKAGE_CONTACT "Tolvar developers <tolvar@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sprite grabber for VGA Mode X pictures")
# The control file's long description, under the summary: lines of at most 80 columns (cpack
# indents each by one blank).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tolvar shows a 256-colour picture (GIF87a, PCX, IFF PBM or PIX) in one of nine
modelled VGA Mode X screen modes, in a window, and saves the areas picked with
a grab rectangle, moved by keys or mouse, as planar sprite files that Mode X
programs draw directly.
.
tolvar-sheet lays those sprite files out as indexed PNG pictures, in the
palette of the picture they came from.
.
tolvar-cut cuts a whole sprite sheet (an indexed PNG or any picture Tolvar
reads, up to 16384 x 16384) into the same sprite files in one command, by a
grid of cells or a list of rectangles, with a palette file, a JSON, C header
or assembler manifest and a make depfile, for game build scripts; it maps a
sheet onto a game's palette by the nearest colour (CIE76).
.
tolvar-palette makes one palette for the sheets of a game from the colours
they use, exactly where they fit and merged where they do not.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The package's own files beside the plain install's (packaging/deb/package_tree.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb/package_tree.cmake)
set(CPACK_TOLVAR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TOLVAR_STRIP ${CMAKE_STRIP})
# The runtime libraries (SDL2's and libpng's among them) as dpkg-shlibdeps finds them in the
# binaries; without dpkg-dev, the ones the programs link against by name.
find_program(TOLVAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TOLVAR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libpng16-16, libdeflate0, libstdc++6, libgcc-s1, libc6")
endif()
include(CPack)
