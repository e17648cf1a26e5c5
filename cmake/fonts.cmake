# The glyphs are drawn as text in assets/fonts. fontgen, a host tool built first, turns them
# into the user font file that the program reads from its working directory and into the BIOS
# glyph tables compiled into tolvar_core.
if(NOT DEFINED TOLVAR_ROOT)
  set(TOLVAR_ROOT ${PROJECT_SOURCE_DIR})
endif()
add_executable(fontgen ${TOLVAR_ROOT}/tools/fontgen.cpp)

set(TOLVAR_FONT_DRAWINGS ${TOLVAR_ROOT}/assets/fonts)

set(TOLVAR_FONT_FILE ${PROJECT_BINARY_DIR}/fixed6x8.fnt)
add_custom_command(OUTPUT ${TOLVAR_FONT_FILE}
  COMMAND fontgen fnt ${TOLVAR_FONT_DRAWINGS}/fixed6x8.txt ${TOLVAR_FONT_FILE}
  DEPENDS fontgen ${TOLVAR_FONT_DRAWINGS}/fixed6x8.txt
  COMMENT "Generating fixed6x8.fnt"
  VERBATIM)
add_custom_target(tolvar_font_file ALL DEPENDS ${TOLVAR_FONT_FILE})

set(bios_fonts_source ${PROJECT_BINARY_DIR}/generated/bios_fonts.cpp)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${bios_fonts_source}
  COMMAND fontgen bios ${bios_fonts_source}
          ${TOLVAR_FONT_DRAWINGS}/bios8x8.txt ${TOLVAR_FONT_DRAWINGS}/bios8x14.txt
  DEPENDS fontgen ${TOLVAR_FONT_DRAWINGS}/bios8x8.txt ${TOLVAR_FONT_DRAWINGS}/bios8x14.txt
  COMMENT "Generating the BIOS glyph tables"
  VERBATIM)
set(TOLVAR_GENERATED_SOURCES ${bios_fonts_source})
