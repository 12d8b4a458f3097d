# The command keys named in the page scripts and the typings, checked against
# the modules' rows and the permission catalogue on every build: the shell
# does not build while a script names a command no row or catalogue entry
# names, or while the rows and the catalogue disagree. The known keys are
# written to command_keys.txt.

add_executable(trellune_check_command_keys tools/check_command_keys.cpp)
target_link_libraries(trellune_check_command_keys PRIVATE trellune_modules trellune_notify)

file(GLOB_RECURSE TRELLUNE_KEYED_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/scripts/*.js ${CMAKE_SOURCE_DIR}/types/*.d.ts)
set(TRELLUNE_COMMAND_KEYS ${TRELLUNE_GENERATED_DIR}/command_keys.txt)
add_custom_command(
  OUTPUT ${TRELLUNE_COMMAND_KEYS}
  COMMAND trellune_check_command_keys ${TRELLUNE_COMMAND_KEYS} ${TRELLUNE_KEYED_FILES}
  DEPENDS trellune_check_command_keys ${TRELLUNE_KEYED_FILES}
  COMMENT "Checking the command keys of the page scripts and typings"
  VERBATIM)
add_custom_target(trellune_command_keys_check ALL DEPENDS ${TRELLUNE_COMMAND_KEYS})
add_dependencies(trellune trellune_command_keys_check)
