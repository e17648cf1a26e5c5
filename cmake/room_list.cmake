# The rooms of src/, each above those it links (cmake/rooms.cmake says what a room is). The
# program's build makes them all; the fuzzers' build and the corpus replay make the ones they
# fuzz, named by tolvar_define_rooms(ROOM...).
macro(tolvar_room_if_wanted name)
  if(NOT tolvar_wanted_rooms OR "${name}" IN_LIST tolvar_wanted_rooms)
    tolvar_room(${name} ${ARGN})
  endif()
endmacro()

function(tolvar_define_rooms)
  set(tolvar_wanted_rooms ${ARGN})
  # The rooms, each above those it links. The modelled PC is at the bottom: its adapter, video BIOS,
  # keyboard, console and mouse driver reach the host only through the services the host attaches
  # (platform/pc/host_services.h). The host sits on it: it feeds it keys, the mouse and frames. The
  # SDL window is a room of its own, the only one that links SDL.
  tolvar_room_if_wanted(messages messages INTERFACE)
  tolvar_room_if_wanted(pc platform/pc SOURCES ${TOLVAR_GENERATED_SOURCES})
  tolvar_room_if_wanted(host platform/host DEPS pc messages)
  tolvar_room_if_wanted(window platform/host/sdl DEPS host pc messages PRIVATE_LIBS SDL2::SDL2)
  # The Mode X display layer, on the adapter.
  tolvar_room_if_wanted(modex modex DEPS pc)
  # The picture readers: a function from a file to a picture or its failure, printing nothing.
  tolvar_room_if_wanted(readers loaders DEPS host messages PRIVATE_LIBS PNG::PNG)
  # The sprite files: the planar format, its limits and the grabber's numbering.
  tolvar_room_if_wanted(sprite sprite)
  # Colours matched to a palette, row by row as a reader decodes them.
  tolvar_room_if_wanted(palette palette DEPS readers)
  # What tolvar-sheet and tolvar-cut both need.
  tolvar_room_if_wanted(companion companion DEPS readers palette sprite host messages)
  # The grabber's load-and-show step: the pipeline, the mode menu, the fonts, the picture drawn.
  tolvar_room_if_wanted(pipeline loaders/pipeline DEPS readers modex host pc messages)
  # The grabber.
  tolvar_room_if_wanted(grabber app DEPS pipeline sprite modex host pc messages)
  tolvar_room_if_wanted(sheet sheet DEPS companion sprite readers host pc messages PRIVATE_LIBS PNG::PNG libdeflate::libdeflate nlohmann_json::nlohmann_json)
  tolvar_room_if_wanted(cut cut DEPS companion palette sprite readers host messages PRIVATE_LIBS nlohmann_json::nlohmann_json)
  tolvar_room_if_wanted(palette_tool palette_tool DEPS companion palette readers host messages)
endfunction()
