# cmake -DMAKE_SEEDS=PROGRAM -DCORPUS=DIR -DOUT=DIR -P seeds_check.cmake: writes the seeds into
# OUT and fails unless they are the files of CORPUS, the same names and the same bytes.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${MAKE_SEEDS} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_seeds failed: ${status}")
endif()
file(GLOB_RECURSE written RELATIVE ${OUT} ${OUT}/*)
file(GLOB_RECURSE kept RELATIVE ${CORPUS} ${CORPUS}/*)
set(only_written ${written})
set(only_kept ${kept})
list(REMOVE_ITEM only_written ${kept})
list(REMOVE_ITEM only_kept ${written})
if(only_written OR only_kept)
  message(FATAL_ERROR "make_seeds writes files fuzz/corpus does not hold: ${only_written}; "
                      "fuzz/corpus holds files make_seeds does not write: ${only_kept}")
endif()
foreach(name ${kept})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name} ${CORPUS}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name}: make_seeds writes other bytes than fuzz/corpus holds")
  endif()
endforeach()
