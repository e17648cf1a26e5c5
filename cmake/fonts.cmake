# Placeholder until the font generator lands: no generated sources, no font file.
set(TOLVAR_GENERATED_SOURCES "")
set(TOLVAR_FONT_FILE "${PROJECT_BINARY_DIR}/fixed6x8.fnt")
add_custom_target(tolvar_font_file)
