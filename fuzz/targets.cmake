# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and the corpus replay
# that runs among the tests (fuzz/replay.cmake): for each, the program's sources it is built from
# besides the harness, relative to src/, and the harness's own helpers.
set(TOLVAR_FUZZ_TARGETS delzw gif pcx iff pix pipeline png)
set(TOLVAR_FUZZ_SOURCES_delzw loaders/gifdcd.cpp)
set(TOLVAR_FUZZ_SOURCES_gif loaders/gifdcd.cpp)
set(TOLVAR_FUZZ_SOURCES_pcx loaders/pcx.cpp platform/host/names.cpp)
set(TOLVAR_FUZZ_SOURCES_iff loaders/iff.cpp)
set(TOLVAR_FUZZ_SOURCES_pix loaders/pix.cpp)
set(TOLVAR_FUZZ_SOURCES_pipeline loaders/pipeline.cpp platform/host/files.cpp platform/host/names.cpp loaders/pcx.cpp
    loaders/iff.cpp loaders/pix.cpp loaders/gifdcd.cpp)
set(TOLVAR_FUZZ_SOURCES_png loaders/png.cpp platform/host/files.cpp)
# Libraries a target links besides the harness.
set(TOLVAR_FUZZ_LIBS_png PNG::PNG)
set(TOLVAR_FUZZ_HELPERS_pcx palette.cpp)
set(TOLVAR_FUZZ_HELPERS_iff palette.cpp)
set(TOLVAR_FUZZ_HELPERS_pix palette.cpp)
set(TOLVAR_FUZZ_HELPERS_pipeline display_stubs.cpp)
# Calls the harness tracks (what an ending reader leaves open or allocated) or counts (the writes
# to a sink).
set(TOLVAR_FUZZ_WRAPS -Wl,--wrap=fopen,--wrap=fdopen,--wrap=fclose,--wrap=write
    -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free)
