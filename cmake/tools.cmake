# Build-time tools.

# The generator of the bundled sample picture. Building it is cheap; running it is not part of
# the build: assets/sample.pix is checked in, and regenerated only on request with
#     cmake --build <build dir> --target sample_pix
add_executable(make_sample tools/make_sample.cpp)
add_custom_target(sample_pix
  COMMAND make_sample ${PROJECT_SOURCE_DIR}/assets/sample.pix
  DEPENDS make_sample
  COMMENT "Regenerating assets/sample.pix"
  VERBATIM)
