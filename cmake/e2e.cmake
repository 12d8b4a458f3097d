# End-to-end tests: each tests/e2e/test_*.py file is one CTest test that runs
# pytest on the built shell inside the private sandbox of tools/sandbox. They
# need root and Debian's python3 (pytest, selenium, Xlib), Xvfb and
# WebKitWebDriver (tools/packages-test.txt). They run one at a time: each starts
# its own X server and web processes, and the machine has few cores.
set(TRELLUNE_E2E_PYTHON /usr/bin/python3)
file(GLOB TRELLUNE_E2E_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
foreach(e2e_file ${TRELLUNE_E2E_FILES})
  get_filename_component(e2e_name ${e2e_file} NAME_WE)
  # A test still running after five minutes is stuck: every thread's stack
  # is written to the output (the test goes on), so the log of a file that
  # runs into its timeout says where it was waiting.
  add_test(NAME e2e_${e2e_name}
           COMMAND ${TRELLUNE_E2E_PYTHON} -m pytest -q -p no:cacheprovider -o faulthandler_timeout=300 ${e2e_file}
                   --shell $<TARGET_FILE:trellune>
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  # The start-up failure tests look for startup_failure_probe beside the shell.
  set_tests_properties(e2e_${e2e_name} PROPERTIES
    TIMEOUT 900 RUN_SERIAL TRUE LABELS e2e
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endforeach()

# test_packages.py runs the Debian package installed into a fresh Debian 12
# system. tools/package_root.py installs it there first, outside the sandbox
# (apt needs the network), once the fixture "packages" has built it; it
# keeps the base system and the downloaded archives in the build folder for
# the next run, but installs into a fresh copy every time.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE TRELLUNE_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
add_test(NAME e2e_package_root
         COMMAND ${TRELLUNE_E2E_PYTHON} ${CMAKE_SOURCE_DIR}/tools/package_root.py
                 --deb ${CMAKE_BINARY_DIR}/packages/${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${TRELLUNE_DEB_ARCH}.deb
                 --dir ${CMAKE_BINARY_DIR}/package-root)
set_tests_properties(e2e_package_root PROPERTIES
  TIMEOUT 1800 LABELS e2e FIXTURES_SETUP package_root FIXTURES_REQUIRED packages)
if(TEST e2e_test_packages)
  set_tests_properties(e2e_test_packages PROPERTIES FIXTURES_REQUIRED "packages;package_root")
endif()
