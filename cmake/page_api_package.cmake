# The page API package as its users install it, in build/page-api: the files
# of types/ (declarations and the testing module) and page-scripts.js, the
# page scripts with the identifiers written in (cmake/scripts.cmake), which
# the testing module installs on a window. tools/pack_page_api.sh packs it.

file(GLOB TRELLUNE_TYPES_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/types/*)
set(TRELLUNE_PAGE_API_PACKAGE_FILES ${TRELLUNE_PAGE_SCRIPTS_MODULE})
foreach(source ${TRELLUNE_TYPES_FILES})
  get_filename_component(name ${source} NAME)
  set(copied ${TRELLUNE_PAGE_API_PACKAGE_DIR}/${name})
  add_custom_command(OUTPUT ${copied} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copied} DEPENDS ${source} VERBATIM)
  list(APPEND TRELLUNE_PAGE_API_PACKAGE_FILES ${copied})
endforeach()
add_custom_target(page_api_package ALL DEPENDS ${TRELLUNE_PAGE_API_PACKAGE_FILES})
# page-scripts.js is made by the rule that trellune_bridge runs; waiting for
# that target keeps the rule from running twice at once.
add_dependencies(page_api_package trellune_bridge)
