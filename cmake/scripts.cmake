# Page scripts with the identifiers substituted, embedded into trellune_bridge.
#
# embed_scripts reads scripts/*.js and the page API files (scripts/page_api/),
# writes the values of config/identifiers.hpp into their placeholders and the
# declared command keys into '@@module|command@@' (the build stops on an
# unknown or malformed one, naming file and line) and emits
# page_scripts_embedded.{hpp,cpp}. It also writes each finished script, as a
# page runs it, into scripts-check/. When node is available those copies get a
# syntax check on every build, and when Debian's JavaScript parser and scope
# analyser are installed too (node-acorn, node-eslint-scope),
# tools/check_scripts.js reads the sources: the build stops on a name used but
# neither declared nor imported, on a bad import or export line of a page API
# file, and on a placeholder outside a string literal, naming file and line.

add_executable(trellune_embed_scripts tools/embed_scripts.cpp)
target_include_directories(trellune_embed_scripts PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(trellune_embed_scripts PRIVATE nlohmann_json::nlohmann_json)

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
# The same finished texts as a CommonJS module, for the testing module of the
# page API package (cmake/page_api_package.cmake).
set(TRELLUNE_PAGE_API_PACKAGE_DIR ${CMAKE_BINARY_DIR}/page-api)
set(TRELLUNE_PAGE_SCRIPTS_MODULE ${TRELLUNE_PAGE_API_PACKAGE_DIR}/page-scripts.js)
file(MAKE_DIRECTORY ${TRELLUNE_PAGE_API_PACKAGE_DIR})

set(TRELLUNE_SCRIPTS_CHECK_FILES ${TRELLUNE_SCRIPTS_CHECK_DIR}/core_api.js)
foreach(script ${TRELLUNE_SCRIPT_FILES})
  get_filename_component(script_name ${script} NAME)
  list(APPEND TRELLUNE_SCRIPTS_CHECK_FILES ${TRELLUNE_SCRIPTS_CHECK_DIR}/${script_name})
endforeach()

add_custom_command(
  OUTPUT ${TRELLUNE_SCRIPTS_HEADER} ${TRELLUNE_SCRIPTS_SOURCE} ${TRELLUNE_SCRIPTS_CHECK_FILES}
         ${TRELLUNE_PAGE_SCRIPTS_MODULE}
  COMMAND trellune_embed_scripts ${TRELLUNE_SCRIPTS_HEADER} ${TRELLUNE_SCRIPTS_SOURCE}
          ${TRELLUNE_SCRIPTS_CHECK_DIR} --commands ${TRELLUNE_DECLARED_KEYS} --js ${TRELLUNE_PAGE_SCRIPTS_MODULE}
          --bundle core_api.js ${TRELLUNE_PAGE_API_COUNT} ${TRELLUNE_PAGE_API_FILES}
          ${TRELLUNE_SCRIPT_FILES}
  DEPENDS trellune_embed_scripts ${TRELLUNE_SCRIPT_FILES} ${TRELLUNE_PAGE_API_FILES}
          ${CMAKE_SOURCE_DIR}/config/identifiers.hpp ${TRELLUNE_DECLARED_KEYS}
  COMMENT "Embedding the page scripts"
  VERBATIM)

target_sources(trellune_bridge PRIVATE ${TRELLUNE_SCRIPTS_HEADER} ${TRELLUNE_SCRIPTS_SOURCE})

find_program(TRELLUNE_NODE node)
# Where Debian installs the node libraries; the name check needs two of them.
set(TRELLUNE_NODE_PATH /usr/share/nodejs)
set(TRELLUNE_SCRIPT_NAMES_CHECK OFF)
if(TRELLUNE_NODE AND EXISTS ${TRELLUNE_NODE_PATH}/acorn AND EXISTS ${TRELLUNE_NODE_PATH}/eslint-scope)
  set(TRELLUNE_SCRIPT_NAMES_CHECK ON)
elseif(TRELLUNE_NODE)
  message(STATUS "Page script name check off: node-acorn or node-eslint-scope is not installed")
endif()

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
  set(TRELLUNE_SCRIPTS_CHECK_STAMPS ${TRELLUNE_SCRIPTS_CHECK_STAMP})
  if(TRELLUNE_SCRIPT_NAMES_CHECK)
    set(TRELLUNE_SCRIPT_NAMES_STAMP ${TRELLUNE_SCRIPTS_CHECK_DIR}/names.stamp)
    add_custom_command(
      OUTPUT ${TRELLUNE_SCRIPT_NAMES_STAMP}
      COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${TRELLUNE_NODE_PATH}
              ${TRELLUNE_NODE} ${CMAKE_SOURCE_DIR}/tools/check_scripts.js
              --bundle core_api.js ${TRELLUNE_PAGE_API_COUNT} ${TRELLUNE_PAGE_API_FILES} ${TRELLUNE_SCRIPT_FILES}
      COMMAND ${CMAKE_COMMAND} -E touch ${TRELLUNE_SCRIPT_NAMES_STAMP}
      DEPENDS ${CMAKE_SOURCE_DIR}/tools/check_scripts.js ${TRELLUNE_SCRIPT_FILES} ${TRELLUNE_PAGE_API_FILES}
      COMMENT "Checking the names and placeholders of the page scripts"
      VERBATIM)
    list(APPEND TRELLUNE_SCRIPTS_CHECK_STAMPS ${TRELLUNE_SCRIPT_NAMES_STAMP})
  endif()
  add_custom_target(trellune_scripts_check DEPENDS ${TRELLUNE_SCRIPTS_CHECK_STAMPS})
  add_dependencies(trellune_bridge trellune_scripts_check)
endif()
