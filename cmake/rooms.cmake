# Rooms: one static library per folder of src/, each seeing and linking only the rooms below it.
#
# A room publishes its headers in a view of its own under the build tree: a folder of symbolic
# links to the headers of its source folder, laid out as they are included ("loaders/picture.h").
# A library's include path holds its own view and, through what it links, the views of the rooms
# below it, and nothing else; an include of a higher room's header, or of a room beside it, finds
# no file. Only the headers themselves are linked, never a sub-folder, so that a room in a folder
# of another (loaders/pipeline) stays out of that room's view. A header whose name ends in
# _internal.h is the room's own: it is in a second view that only the room's sources (and the
# tests) have.
#
#   tolvar_room(NAME FOLDER [DEPS ROOM...] [LIBS TARGET...] [PRIVATE_LIBS TARGET...]
#               [SOURCES FILE...] [INTERFACE])
#
# makes tolvar_NAME from FOLDER's .cpp files (main.cpp aside: it is a program) and SOURCES,
# linking the rooms DEPS (by NAME) and the other targets LIBS (for those who link the room too)
# and PRIVATE_LIBS (for the room alone: SDL stays inside the window). A room that reaches the modelled PC
# also gets an observed twin, tolvar_NAME_observed, for the tests (TOLVAR_ROOM_TWINS): the same
# sources linked with the twins of its rooms, every object compiled with TOLVAR_OBSERVE, which the
# PC's twin gives all who link it. Without TOLVAR_ROOM_TWINS only the plain room is made.
#
# TOLVAR_ROOM_PREFIX names the libraries (tolvar_ by default) and TOLVAR_ROOM_OPTIONS are compile
# options for every room, so that the fuzzers' build makes the same rooms with its own flags.
if(NOT DEFINED TOLVAR_ROOM_PREFIX)
  set(TOLVAR_ROOM_PREFIX tolvar_)
endif()
if(NOT DEFINED TOLVAR_ROOM_SOURCE_ROOT)
  set(TOLVAR_ROOM_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)
endif()
if(NOT DEFINED TOLVAR_ROOM_VIEWS)
  set(TOLVAR_ROOM_VIEWS ${PROJECT_BINARY_DIR}/rooms)
endif()

# Makes `view`/`folder` hold links to `headers`.
function(tolvar_room_view view folder)
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view}/${folder})
  foreach(header IN LISTS ARGN)
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${view}/${folder}/${name} SYMBOLIC)
  endforeach()
endfunction()

function(tolvar_room name folder)
  cmake_parse_arguments(ROOM "INTERFACE" "" "DEPS;LIBS;PRIVATE_LIBS;SOURCES" ${ARGN})
  set(dir ${TOLVAR_ROOM_SOURCE_ROOT}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  set(public ${headers})
  set(own ${headers})
  list(FILTER public EXCLUDE REGEX "_internal\\.h$")
  list(FILTER own INCLUDE REGEX "_internal\\.h$")
  tolvar_room_view(${TOLVAR_ROOM_VIEWS}/${name} ${folder} ${public})
  tolvar_room_view(${TOLVAR_ROOM_VIEWS}/${name}-own ${folder} ${own})
  set(target ${TOLVAR_ROOM_PREFIX}${name})
  # Each set of rooms (one a prefix) listed, with what each links.
  set_property(GLOBAL APPEND PROPERTY ${TOLVAR_ROOM_PREFIX}rooms ${name})
  set_property(GLOBAL PROPERTY ${TOLVAR_ROOM_PREFIX}room_deps_${name} ${ROOM_DEPS})

  if(ROOM_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${TOLVAR_ROOM_VIEWS}/${name})
    foreach(dep IN LISTS ROOM_DEPS)
      target_link_libraries(${target} INTERFACE ${TOLVAR_ROOM_PREFIX}${dep})
    endforeach()
    return()
  endif()

  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(APPEND sources ${ROOM_SOURCES})

  # The twin is made when a room below has one (the PC's is made by hand, below).
  set(twin OFF)
  if(TOLVAR_ROOM_TWINS)
    foreach(dep IN LISTS ROOM_DEPS)
      if(TARGET ${TOLVAR_ROOM_PREFIX}${dep}_observed)
        set(twin ON)
      endif()
    endforeach()
    if(name STREQUAL "pc")
      set(twin ON)
    endif()
  endif()
  set(variants ${target})
  if(twin)
    list(APPEND variants ${target}_observed)
  endif()
  foreach(variant IN LISTS variants)
    if(variant STREQUAL target)
      add_library(${variant} STATIC ${sources})
    else()
      # Built only when a test links it.
      add_library(${variant} STATIC EXCLUDE_FROM_ALL ${sources})
    endif()
    target_include_directories(${variant} PUBLIC ${TOLVAR_ROOM_VIEWS}/${name}
                               PRIVATE ${TOLVAR_ROOM_VIEWS}/${name}-own)
    target_compile_options(${variant} PRIVATE ${TOLVAR_ROOM_OPTIONS})
    foreach(dep IN LISTS ROOM_DEPS)
      set(linked ${TOLVAR_ROOM_PREFIX}${dep})
      if(NOT variant STREQUAL target AND TARGET ${linked}_observed)
        set(linked ${linked}_observed)
      endif()
      target_link_libraries(${variant} PUBLIC ${linked})
    endforeach()
    if(ROOM_LIBS)
      target_link_libraries(${variant} PUBLIC ${ROOM_LIBS})
    endif()
    if(ROOM_PRIVATE_LIBS)
      target_link_libraries(${variant} PRIVATE ${ROOM_PRIVATE_LIBS})
    endif()
  endforeach()
  if(twin AND name STREQUAL "pc")
    target_compile_definitions(${target}_observed PUBLIC TOLVAR_OBSERVE=1)
  endif()
endfunction()

# The room's library as a program of the tests links it: its twin where it has one.
function(tolvar_room_for_tests out name)
  set(target ${TOLVAR_ROOM_PREFIX}${name})
  if(TARGET ${target}_observed)
    set(target ${target}_observed)
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()
