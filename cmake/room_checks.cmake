# The walls between the rooms, held by two checks among the tests:
#
# - Each room links with only the rooms below it: a program made of all of the room's objects
#   (not only those a program would pull in) and nothing but what the room links. A call upward
#   or sideways is an undefined reference, and the build stops there.
# - An include of a header of a room that is not below it fails to compile: for each room, a
#   one-line source including one header of every room it does not link, compiled in the room's
#   include context, must fail with the header not found, while the same with the room's own
#   header compiles (tests/rooms/probes.cmake builds them all and tells which did what).
function(tolvar_room_checks)
  get_property(rooms GLOBAL PROPERTY tolvar_rooms)
  set(probe_dir ${PROJECT_BINARY_DIR}/room-probes)
  file(MAKE_DIRECTORY ${probe_dir})
  set(main ${probe_dir}/main.cpp)
  file(WRITE ${main} "int main() { return 0; }\n")
  set(probes)
  set(expected)
  foreach(room IN LISTS rooms)
    get_target_property(kind tolvar_${room} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    add_executable(room_alone_${room} ${main})
    target_link_libraries(room_alone_${room} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tolvar_${room}>")
    add_test(NAME Rooms.${room}LinksWithOnlyTheRoomsBelowIt COMMAND room_alone_${room})

    tolvar_rooms_below(below ${room})
    foreach(other IN LISTS rooms)
      set(header "")
      file(GLOB candidates ${PROJECT_BINARY_DIR}/rooms/${other}/*/*.h ${PROJECT_BINARY_DIR}/rooms/${other}/*/*/*.h
           ${PROJECT_BINARY_DIR}/rooms/${other}/*/*/*/*.h)
      if(NOT candidates)
        continue()  # a room that publishes no header (the window: host.h declares what it gives)
      endif()
      list(SORT candidates)
      list(GET candidates 0 first)
      file(RELATIVE_PATH header ${PROJECT_BINARY_DIR}/rooms/${other} ${first})
      if(other STREQUAL room)
        set(outcome builds)
      elseif(other IN_LIST below)
        continue()
      else()
        set(outcome refused)
      endif()
      set(name room_probe_${room}_sees_${other})
      file(WRITE ${probe_dir}/${name}.cpp "#include \"${header}\"\n")
      add_library(${name} OBJECT EXCLUDE_FROM_ALL ${probe_dir}/${name}.cpp)
      target_link_libraries(${name} PRIVATE tolvar_${room})
      list(APPEND probes ${name})
      list(APPEND expected "${name}=${outcome}=${header}")
    endforeach()
  endforeach()
  add_custom_target(room_probes)
  add_dependencies(room_probes ${probes})
  add_test(NAME Rooms.AnIncludeOfARoomNotBelowFailsToCompile
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DGENERATOR=${CMAKE_GENERATOR}
                   "-DEXPECTED=${expected}" -P ${PROJECT_SOURCE_DIR}/tests/rooms/probes.cmake)
  set_tests_properties(Rooms.AnIncludeOfARoomNotBelowFailsToCompile PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
endfunction()

# Every room that `room` links, directly or through another.
function(tolvar_rooms_below out room)
  set(found)
  set(queue ${room})
  while(queue)
    list(POP_FRONT queue current)
    get_property(deps GLOBAL PROPERTY tolvar_room_deps_${current})
    foreach(dep IN LISTS deps)
      if(NOT dep IN_LIST found)
        list(APPEND found ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
