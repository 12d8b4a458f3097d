# Fuzz targets (tests/fuzz): one per parser. With TRELLUNE_FUZZ (clang) each
# is a libFuzzer program with AddressSanitizer and UndefinedBehaviorSanitizer
# (tools/fuzz.sh runs them); otherwise each is linked with a replay driver.
# Either way the corpus in the tree runs as a test (label "fuzz").
# target:library it needs
set(TRELLUNE_FUZZ_TARGETS
  scheme_request:trellune_bridge posted_message:trellune_bridge url:trellune_access
  local_asset:trellune_assets reply:trellune_bridge semver:trellune_config z85:trellune_bridge
  notification_record:trellune_notify menu_options:trellune_modules download_name:trellune_storage
  event_name:trellune_bridge)

foreach(entry ${TRELLUNE_FUZZ_TARGETS})
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 target)
  list(GET parts 1 library)
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/${target}/corpus)
  if(TRELLUNE_FUZZ)
    add_executable(fuzz_${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_${target}.cpp)
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    set(replay_args -runs=0 ${corpus})
  else()
    add_executable(fuzz_${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_${target}.cpp
                                  ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    set(replay_args ${corpus})
    add_dependencies(unit_tests fuzz_${target})
  endif()
  target_link_libraries(fuzz_${target} PRIVATE ${library})
  add_test(NAME fuzz_corpus_${target} COMMAND fuzz_${target} ${replay_args})
  set_tests_properties(fuzz_corpus_${target} PROPERTIES LABELS fuzz)
endforeach()
