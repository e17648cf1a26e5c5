# Run by cpack between installing the files into its staging tree and building the .deb: what a
# Debian package carries beyond a plain install. The plain `cmake --install` is not touched: its
# manual pages stay uncompressed and its licence stays LICENSE.
#   - manual pages compressed, as man-db reads them (gzip -9n: no name, no time, same bytes each
#     time);
#   - the licence as a machine-readable copyright file, which replaces LICENSE;
#   - a changelog.gz in Debian's format;
#   - the binaries without the .comment and .note sections that strip leaves (as dh_strip does);
#   - the lintian overrides, each with its reason.
set(tree "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(source "${CPACK_TOLVAR_SOURCE_DIR}")
set(doc "${tree}/share/doc/${CPACK_PACKAGE_NAME}")

function(must_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "packaging: ${ARGN} failed (${status})")
  endif()
endfunction()

file(GLOB pages "${tree}/share/man/man*/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    must_run(gzip -9nf "${page}")
  endif()
endforeach()

file(READ "${source}/LICENSE" licence)
string(REGEX REPLACE "^.*\n(Permission )" "\\1" licence "${licence}")  # the text after the title
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
file(READ "${source}/packaging/deb/copyright.head" head)
file(WRITE "${doc}/copyright" "${head} ${licence}\n")
file(REMOVE "${doc}/LICENSE")

file(COPY_FILE "${source}/packaging/deb/changelog" "${doc}/changelog")
must_run(gzip -9nf "${doc}/changelog")

file(GLOB programs "${tree}/bin/*")
foreach(program IN LISTS programs)
  must_run("${CPACK_TOLVAR_STRIP}" --remove-section=.comment --remove-section=.note "${program}")
endforeach()

file(MAKE_DIRECTORY "${tree}/share/lintian/overrides")
file(COPY_FILE "${source}/packaging/deb/lintian-overrides" "${tree}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
