# vmk_add_fuzz_target(NAME SOURCES ... LIBRARIES ... CORPUS folder
#                     SECONDS n TIMEOUT n [EXTRA_SEED file])
#
# A libFuzzer program and its CTest run. The run works on a copy of the
# seeds, so that what it finds stays in the build tree and the source tree is
# never written; crash files go beside the copy (a target may clear its own
# scratch folders). EXTRA_SEED adds a built file (a stub, say) to the copy
# when it exists.
function(vmk_add_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "CORPUS;SECONDS;TIMEOUT;EXTRA_SEED" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${FUZZ_SOURCES})
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  set(run_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(extra "")
  if(FUZZ_EXTRA_SEED)
    set(extra "{ cp \"$3\" \"$0/\" 2>/dev/null || true; } && ")
  endif()
  add_test(NAME ${name}_${FUZZ_SECONDS}s
    COMMAND sh -c "rm -rf \"$0\" && cp -R \"$1\" \"$0\" && ${extra}exec \"$2\" -max_total_time=${FUZZ_SECONDS} -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=\"$0/../\" \"$0\""
            ${run_dir} ${CMAKE_CURRENT_SOURCE_DIR}/${FUZZ_CORPUS} $<TARGET_FILE:${name}>
            ${FUZZ_EXTRA_SEED})
  set_tests_properties(${name}_${FUZZ_SECONDS}s PROPERTIES TIMEOUT ${FUZZ_TIMEOUT} LABELS fuzz
                       ENVIRONMENT "${VMK_TEST_ENV}")
endfunction()
