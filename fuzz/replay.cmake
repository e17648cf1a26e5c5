# The fuzz corpus in fuzz/corpus/NAME replayed among the tests through each fuzz target's entry
# point, without libFuzzer: a reader that crashes, leaks or breaks a harness check on one of the
# files fails the test. With the sanitizers where the compiler has them: the rooms the targets
# link are made again for them, as tolvar_replay_*, compiled with the sanitizers.
include(CheckCXXSourceCompiles)
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

set(CMAKE_REQUIRED_FLAGS "-fsanitize=address,undefined")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=address,undefined")
check_cxx_source_compiles("int main() { return 0; }" TOLVAR_REPLAY_SANITIZERS)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
set(replay_sanitize "")
if(TOLVAR_REPLAY_SANITIZERS)
  set(replay_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()

set(fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
function(tolvar_replay_rooms)
  set(TOLVAR_ROOM_PREFIX tolvar_replay_)
  set(TOLVAR_ROOM_OPTIONS ${replay_sanitize})
  set(TOLVAR_ROOM_TWINS OFF)
  set(TOLVAR_ROOM_VIEWS ${PROJECT_BINARY_DIR}/replay-rooms)
  tolvar_define_rooms(${TOLVAR_FUZZ_ROOM_LIST})
endfunction()
tolvar_replay_rooms()
foreach(name ${TOLVAR_FUZZ_TARGETS})
  list(TRANSFORM TOLVAR_FUZZ_HELPERS_${name} PREPEND ${fuzz_dir}/ OUTPUT_VARIABLE helpers)
  list(TRANSFORM TOLVAR_FUZZ_ROOMS_${name} PREPEND tolvar_replay_ OUTPUT_VARIABLE rooms)
  add_executable(replay_${name} ${fuzz_dir}/replay_main.cpp ${fuzz_dir}/harness.cpp ${fuzz_dir}/${name}_fuzz.cpp
                 ${helpers})
  target_link_libraries(replay_${name} PRIVATE tolvar_replay_readers)
  target_include_directories(replay_${name} PRIVATE ${PROJECT_BINARY_DIR}/replay-rooms/readers-own)
  target_link_libraries(replay_${name} PRIVATE ${rooms})
  target_compile_options(replay_${name} PRIVATE ${replay_sanitize})
  target_link_options(replay_${name} PRIVATE ${replay_sanitize} ${TOLVAR_FUZZ_WRAPS})
  add_test(NAME FuzzCorpus.${name} COMMAND replay_${name} ${fuzz_dir}/corpus/${name})
  set_tests_properties(FuzzCorpus.${name} PROPERTIES TIMEOUT 120)
endforeach()

# The corpus is what make_seeds writes, file for file and byte for byte: the file writers it is
# built from serve the tests too, and a change made there for a test must not alter the corpus
# unnoticed.
add_executable(make_seeds ${fuzz_dir}/make_seeds.cpp ${fuzz_dir}/../tests/support/formats.cpp)
target_include_directories(make_seeds PRIVATE ${fuzz_dir}/../tests)
target_link_libraries(make_seeds PRIVATE PNG::PNG)
add_test(NAME FuzzCorpus.seeds COMMAND ${CMAKE_COMMAND} -DMAKE_SEEDS=$<TARGET_FILE:make_seeds>
         -DCORPUS=${fuzz_dir}/corpus -DOUT=${CMAKE_CURRENT_BINARY_DIR}/seeds -P ${fuzz_dir}/seeds_check.cmake)
