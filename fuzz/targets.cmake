# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and the corpus replay
# that runs among the tests (fuzz/replay.cmake): the rooms of src/ each one links besides its
# harness, and the harness's own helpers.
set(TOLVAR_FUZZ_TARGETS delzw gif pcx iff pix pipeline png)
# The readers are one room: read_picture_file and the GIF reader reach each other's formats.
foreach(name delzw gif pcx iff pix)
  set(TOLVAR_FUZZ_ROOMS_${name} readers)
endforeach()
# The PNG reader's truecolour rows go through the exact match of the palette step.
set(TOLVAR_FUZZ_ROOMS_png readers palette)
# The pipeline between stubs of what it calls around the readers (the display, the console).
set(TOLVAR_FUZZ_ROOMS_pipeline pipeline)
set(TOLVAR_FUZZ_HELPERS_pipeline display_stubs.cpp)
# Every room the targets reach.
set(TOLVAR_FUZZ_ROOM_LIST messages pc host modex readers palette pipeline)
# Calls the harness tracks (what an ending pipeline leaves allocated) or counts (the writes to a
# sink).
set(TOLVAR_FUZZ_WRAPS -Wl,--wrap=write -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free)
