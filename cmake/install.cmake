# Installing (cmake --install <build dir> --prefix P) and the Debian package (cpack -G DEB, run
# in the build directory). The program finds its font in P/share/tolvar, beside P/bin.
include(GNUInstallDirs)

install(TARGETS tolvar tolvar-sheet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tolvar-cut RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TOLVAR_FONT_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvar)
# One manual page a line, by name.
install(FILES man/tolvar.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/tolvar-sheet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/tolvar-cut.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME tolvar)
set(CPACK_PACKAGE_VENDOR "The Tolvar developers")
set(CPACK_PACKAGE_CONTACT "The Tolvar developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sprite grabber for VGA Mode X pictures")
set(CPACK_PACKAGE_DESCRIPTION "Tolvar shows a 256-colour picture (GIF87a, PCX, IFF PBM or PIX) \
in one of nine modelled VGA Mode X screen modes and saves the areas you pick as planar sprite \
files for Mode X programs; tolvar-sheet lays those sprite files out as indexed PNG pictures.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The runtime libraries (SDL2's and libpng's among them) as dpkg-shlibdeps finds them in the
# binaries; without dpkg-dev, the ones the programs link against by name.
find_program(TOLVAR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TOLVAR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libpng16-16, libstdc++6, libgcc-s1, libc6")
endif()
include(CPack)
