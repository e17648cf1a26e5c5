# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and the corpus replay
# that runs among the tests (fuzz/replay.cmake): for each, the program's sources it is built from
# besides the harness, relative to src/, and the harness's own helpers.
set(TOLVAR_FUZZ_TARGETS delzw gif pcx iff pix pipeline png)
# Every target has all the readers, since read_picture_file and the GIF reader reach the others.
set(readers loaders/picture.cpp loaders/pix.cpp loaders/pcx.cpp loaders/iff.cpp loaders/gifdcd.cpp
    platform/host/files.cpp platform/host/names.cpp)
foreach(name delzw gif pcx iff pix)
  set(TOLVAR_FUZZ_SOURCES_${name} ${readers})
endforeach()
set(TOLVAR_FUZZ_SOURCES_pipeline loaders/pipeline.cpp ${readers})
set(TOLVAR_FUZZ_HELPERS_pipeline display_stubs.cpp)
# The companions' PNG reader, which hands every other format to the readers above.
set(TOLVAR_FUZZ_SOURCES_png loaders/png.cpp ${readers})
# Libraries a target links besides the harness.
set(TOLVAR_FUZZ_LIBS_png PNG::PNG)
# Calls the harness tracks (what an ending pipeline leaves allocated) or counts (the writes to a
# sink).
set(TOLVAR_FUZZ_WRAPS -Wl,--wrap=write -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free)
