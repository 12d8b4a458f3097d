# Page scripts with the identifiers substituted, embedded into trellune_bridge.
#
# embed_scripts reads scripts/*.js and the page API files (scripts/page_api/),
# checks the names each uses and its placeholders (the build stops on a name
# used but neither declared nor imported, or on a bad placeholder, naming file
# and line), writes the values of config/identifiers.hpp into them and emits
# page_scripts_embedded.{hpp,cpp}. It also writes each finished script, as a
# page runs it, into scripts-check/; when node is available those copies get a
# syntax check on every build.

add_executable(trellune_embed_scripts tools/embed_scripts.cpp)
target_include_directories(trellune_embed_scripts PRIVATE ${CMAKE_SOURCE_DIR})

file(GLOB TRELLUNE_SCRIPT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/*.js)
# The core page API: one file per module, joined in file-name order into
# core_api.js, each file in a block of its own that imports what it uses from
# the files before it.
file(GLOB TRELLUNE_PAGE_API_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/page_api/*.js)
list(SORT TRELLUNE_PAGE_API_FILES)
list(LENGTH TRELLUNE_PAGE_API_FILES TRELLUNE_PAGE_API_COUNT)
set(TRELLUNE_SCRIPTS_HEADER ${TRELLUNE_GENERATED_DIR}/page_scripts_embedded.hpp)
set(TRELLUNE_SCRIPTS_SOURCE ${TRELLUNE_GENERATED_DIR}/page_scripts_embedded.cpp)
set(TRELLUNE_SCRIPTS_CHECK_DIR ${TRELLUNE_GENERATED_DIR}/scripts-check)
file(MAKE_DIRECTORY ${TRELLUNE_SCRIPTS_CHECK_DIR})

set(TRELLUNE_SCRIPTS_CHECK_FILES ${TRELLUNE_SCRIPTS_CHECK_DIR}/core_api.js)
foreach(script ${TRELLUNE_SCRIPT_FILES})
  get_filename_component(script_name ${script} NAME)
  list(APPEND TRELLUNE_SCRIPTS_CHECK_FILES ${TRELLUNE_SCRIPTS_CHECK_DIR}/${script_name})
endforeach()

add_custom_command(
  OUTPUT ${TRELLUNE_SCRIPTS_HEADER} ${TRELLUNE_SCRIPTS_SOURCE} ${TRELLUNE_SCRIPTS_CHECK_FILES}
  COMMAND trellune_embed_scripts ${TRELLUNE_SCRIPTS_HEADER} ${TRELLUNE_SCRIPTS_SOURCE}
          ${TRELLUNE_SCRIPTS_CHECK_DIR}
          --bundle core_api.js ${TRELLUNE_PAGE_API_COUNT} ${TRELLUNE_PAGE_API_FILES}
          ${TRELLUNE_SCRIPT_FILES}
  DEPENDS trellune_embed_scripts ${TRELLUNE_SCRIPT_FILES} ${TRELLUNE_PAGE_API_FILES}
          ${CMAKE_SOURCE_DIR}/config/identifiers.hpp
  COMMENT "Embedding the page scripts"
  VERBATIM)

target_sources(trellune_bridge PRIVATE ${TRELLUNE_SCRIPTS_HEADER} ${TRELLUNE_SCRIPTS_SOURCE})

find_program(TRELLUNE_NODE node)
if(TRELLUNE_NODE)
  set(TRELLUNE_SCRIPTS_CHECK_STAMP ${TRELLUNE_SCRIPTS_CHECK_DIR}/checked.stamp)
  set(check_commands "")
  foreach(checked ${TRELLUNE_SCRIPTS_CHECK_FILES})
    list(APPEND check_commands COMMAND ${TRELLUNE_NODE} --check ${checked})
  endforeach()
  add_custom_command(
    OUTPUT ${TRELLUNE_SCRIPTS_CHECK_STAMP}
    ${check_commands}
    COMMAND ${CMAKE_COMMAND} -E touch ${TRELLUNE_SCRIPTS_CHECK_STAMP}
    DEPENDS ${TRELLUNE_SCRIPTS_CHECK_FILES}
    COMMENT "Checking the syntax of the page scripts"
    VERBATIM)
  add_custom_target(trellune_scripts_check DEPENDS ${TRELLUNE_SCRIPTS_CHECK_STAMP})
  add_dependencies(trellune_bridge trellune_scripts_check)
endif()
