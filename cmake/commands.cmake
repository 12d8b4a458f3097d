# The command declarations (config/commands/*.commands, one file per module of
# the permission catalogue): gen_command_tables writes the catalogue's tables
# into trellune_config and the declared keys that the page scripts'
# '@@module|command@@' placeholders may name (cmake/scripts.cmake). The page
# scripts, the typings and the usage file are checked against the same files
# (cmake/command_keys.cmake).

add_executable(trellune_gen_command_tables tools/gen_command_tables.cpp)
target_include_directories(trellune_gen_command_tables PRIVATE ${CMAKE_SOURCE_DIR})

file(GLOB TRELLUNE_COMMAND_DECLARATIONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/commands/*.commands)
list(SORT TRELLUNE_COMMAND_DECLARATIONS)
set(TRELLUNE_COMMAND_TABLES ${TRELLUNE_GENERATED_DIR}/command_tables.cpp)
set(TRELLUNE_DECLARED_KEYS ${TRELLUNE_GENERATED_DIR}/declared_command_keys.txt)
add_custom_command(
  OUTPUT ${TRELLUNE_COMMAND_TABLES} ${TRELLUNE_DECLARED_KEYS}
  COMMAND trellune_gen_command_tables ${TRELLUNE_COMMAND_TABLES} ${TRELLUNE_DECLARED_KEYS}
          ${TRELLUNE_COMMAND_DECLARATIONS}
  DEPENDS trellune_gen_command_tables ${TRELLUNE_COMMAND_DECLARATIONS}
  COMMENT "Generating the command tables from config/commands/"
  VERBATIM)
target_sources(trellune_config PRIVATE ${TRELLUNE_COMMAND_TABLES})
