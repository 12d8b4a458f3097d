# The command declarations checked on every build, before the shell itself
# is built, against the shell's modules (src/shell_modules.cpp), the typings
# and the usage file of tests/typings/: the shell does not build while a
# declared module is in no module list, an admitted command has no row, a
# row is declared nowhere, a declared page member lacks its typing or its use
# in the usage file, or a script or typing names a command that no
# declaration or row names (cmake/commands.cmake reads the same declarations).
# The known keys are written to command_keys.txt.

add_executable(trellune_check_command_keys tools/check_command_keys.cpp)
target_link_libraries(trellune_check_command_keys PRIVATE trellune_shell_modules)

file(GLOB_RECURSE TRELLUNE_KEYED_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/*.js)
file(GLOB TRELLUNE_TYPINGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/types/*.d.ts)
set(TRELLUNE_USAGE_FILE ${CMAKE_SOURCE_DIR}/tests/typings/usage.ts)
set(TRELLUNE_COMMAND_KEYS ${TRELLUNE_GENERATED_DIR}/command_keys.txt)
add_custom_command(
  OUTPUT ${TRELLUNE_COMMAND_KEYS}
  COMMAND trellune_check_command_keys ${TRELLUNE_COMMAND_KEYS} --commands ${TRELLUNE_COMMAND_DECLARATIONS}
          --usage ${TRELLUNE_USAGE_FILE} --typings ${TRELLUNE_TYPINGS} --files ${TRELLUNE_KEYED_SCRIPTS}
  DEPENDS trellune_check_command_keys ${TRELLUNE_COMMAND_DECLARATIONS} ${TRELLUNE_USAGE_FILE} ${TRELLUNE_TYPINGS}
          ${TRELLUNE_KEYED_SCRIPTS}
  COMMENT "Checking the command declarations, the page scripts and the typings"
  VERBATIM)
add_custom_target(trellune_command_keys_check ALL DEPENDS ${TRELLUNE_COMMAND_KEYS})
add_dependencies(trellune trellune_command_keys_check)
