find_package(GTest REQUIRED)
include(GoogleTest)

# One executable per unit test file, so each area builds and runs on its own.
# The target "unit_tests" builds them all (and the fuzz corpus replays), for
# builds that run only the unit tests, such as the sanitizer build of CI.
add_custom_target(unit_tests)
file(GLOB TRELLUNE_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/test_*.cpp)
foreach(test_source ${TRELLUNE_UNIT_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  add_executable(${test_name} ${test_source})
  target_link_libraries(${test_name} PRIVATE trellune_logic GTest::gtest_main)
  # A test of the toolkit's pure functions (key names, no display) ends in _gtk.
  if(test_name MATCHES "_gtk$")
    target_link_libraries(${test_name} PRIVATE PkgConfig::GUI)
  endif()
  add_dependencies(unit_tests ${test_name})
  gtest_discover_tests(${test_name} DISCOVERY_MODE PRE_TEST)
endforeach()
# The worked example of docs/adding-a-command.md reads the page beside itself.
target_compile_definitions(test_example_command PRIVATE TRELLUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# End-to-end tests: the built shell in a private sandbox (tests/e2e).
include(${CMAKE_SOURCE_DIR}/cmake/e2e.cmake OPTIONAL)

# A build of the real start-up sequence with failing inputs, for the
# end-to-end tests of the start-up failures.
add_executable(startup_failure_probe ${CMAKE_SOURCE_DIR}/tests/probe/startup_failure_probe.cpp)
target_link_libraries(startup_failure_probe PRIVATE trellune_startup)

# The build's checks of the page scripts (tools/embed_scripts.cpp and
# tools/check_scripts.js): names used but not imported or declared, bad import
# lines, unknown and misplaced placeholders, each named with file and line.
add_test(NAME script_checks
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/scripts/check.sh $<TARGET_FILE:trellune_embed_scripts>
                 ${TRELLUNE_NODE} ${CMAKE_SOURCE_DIR}/tools/check_scripts.js ${CMAKE_BINARY_DIR}/script-checks
                 $<TARGET_FILE:trellune_gen_command_tables> $<TARGET_FILE:trellune_check_command_keys>)
set_tests_properties(script_checks PROPERTIES ENVIRONMENT NODE_PATH=${TRELLUNE_NODE_PATH})
# A build of "unit_tests" alone (the sanitizer build) makes the tools this test runs too.
add_dependencies(unit_tests trellune_embed_scripts trellune_gen_command_tables trellune_check_command_keys)
if(TRELLUNE_SANITIZE)
  # With the sanitizers g++ 12 takes the function objects inside std::regex
  # for uninitialised, which they are not.
  target_compile_options(trellune_check_command_keys PRIVATE -Wno-maybe-uninitialized)
endif()

# The page API declarations (types/) compiled against a usage file that
# touches every member, and wrong uses refused; TypeScript comes from the npm
# registry into the build folder on the first run.
add_test(NAME typings
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/typings/check.sh ${CMAKE_BINARY_DIR}/typings)
set_tests_properties(typings PROPERTIES TIMEOUT 600 LABELS typings)

# The page API package (build/page-api) packed into its tarball and installed
# in a fresh project: the global and the testing module typed there, and the
# testing module run on a jsdom window by node's test runner.
add_test(NAME page_api_package
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/page_api_package/check.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_BINARY_DIR}/page-api-check)
set_tests_properties(page_api_package PROPERTIES TIMEOUT 600 LABELS typings
                     ENVIRONMENT NODE_PATH=${TRELLUNE_NODE_PATH})
# A build of "unit_tests" alone (the sanitizer build) assembles the package too.
add_dependencies(unit_tests page_api_package)

# Every code block of the hosted application's guide (docs/hosted-app.md),
# run as its first line says (tests/guide): TypeScript compiled against the
# installed package, the unit test on jsdom, the kit's forms and the
# end-to-end tests through tools/dev.sh on this build's shell.
add_test(NAME hosted_app_guide
         COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/tests/guide
                 --build ${CMAKE_BINARY_DIR}
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(hosted_app_guide PROPERTIES TIMEOUT 1200 LABELS e2e
                     ENVIRONMENT "NODE_PATH=${TRELLUNE_NODE_PATH};TRELLUNE_BUILD=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")

# The HTML API reference of the same declarations, built with the
# documentation generator from the npm registry; it fails on any member
# without documentation (tools/api_reference.sh). The pages are left in
# build/api-reference/html.
add_test(NAME api_reference
         COMMAND sh ${CMAKE_SOURCE_DIR}/tools/api_reference.sh ${CMAKE_BINARY_DIR}/api-reference)
set_tests_properties(api_reference PROPERTIES TIMEOUT 600 LABELS typings)

# The packages (Debian package, AppDir) are built once as the fixture
# "packages"; the installed layout, the validators of the desktop entry and
# the metadata, the icon lookup and the recorded formats are checked on them.
add_test(NAME packages
         COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target packages)
set_tests_properties(packages PROPERTIES TIMEOUT 900 FIXTURES_SETUP packages LABELS packaging RUN_SERIAL TRUE)
add_test(NAME packaging_checks
         COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/tests/packaging
                 --build ${CMAKE_BINARY_DIR}
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(packaging_checks PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED packages LABELS packaging
                     ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
