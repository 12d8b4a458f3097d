# The style gates of the test suite (label "style"): the tracked C and C++
# files match the committed .clang-format (tools/format.sh --check; the same
# script formats them), and clang-tidy finds nothing in the project's own
# .cpp files with the committed .clang-tidy, as this build compiles them
# (tools/check_tidy.py reads compile_commands.json, one file per core).
# Both tools are Debian 12's (version 14), in tools/packages-test.txt, and
# git lists the tracked files; with the tests on, a missing one stops the
# configuration.
find_program(TRELLUNE_CLANG_FORMAT NAMES clang-format-14 clang-format)
find_program(TRELLUNE_CLANG_TIDY NAMES clang-tidy-14 clang-tidy)
find_program(TRELLUNE_GIT git)
foreach(tool_package TRELLUNE_CLANG_FORMAT:clang-format TRELLUNE_CLANG_TIDY:clang-tidy TRELLUNE_GIT:git)
  string(REPLACE ":" ";" tool_package ${tool_package})
  list(GET tool_package 0 tool)
  list(GET tool_package 1 package)
  if(NOT ${tool})
    message(FATAL_ERROR "The style checks of the tests need ${package} (tools/packages-test.txt): "
                        "install it, or configure with -DTRELLUNE_TESTS=OFF")
  endif()
endforeach()

add_test(NAME format COMMAND ${CMAKE_SOURCE_DIR}/tools/format.sh --check)
set_tests_properties(format PROPERTIES LABELS style ENVIRONMENT CLANG_FORMAT=${TRELLUNE_CLANG_FORMAT})

add_test(NAME tidy
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/check_tidy.py ${CMAKE_BINARY_DIR}
                 --clang-tidy ${TRELLUNE_CLANG_TIDY})
set_tests_properties(tidy PROPERTIES LABELS style TIMEOUT 600 ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
