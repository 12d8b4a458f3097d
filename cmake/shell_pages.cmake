# The shell's own page-stopped page (engine/page_stopped.html), compiled into
# trellune_engine. It is no file of public/: it is shown with no address of
# its own, so the local asset origin does not serve it.
set(TRELLUNE_STOPPED_PAGE ${CMAKE_SOURCE_DIR}/engine/page_stopped.html)
set(TRELLUNE_STOPPED_PAGE_SOURCE ${TRELLUNE_GENERATED_DIR}/page_stopped_html.cpp)
add_custom_command(
  OUTPUT ${TRELLUNE_STOPPED_PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TRELLUNE_STOPPED_PAGE} -DOUTPUT=${TRELLUNE_STOPPED_PAGE_SOURCE}
          -DNAME=stoppedPageHtml -DHEADER=engine/page_stopped.hpp -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  DEPENDS ${TRELLUNE_STOPPED_PAGE} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
  COMMENT "Embedding the page-stopped page"
  VERBATIM)
target_sources(trellune_engine PRIVATE ${TRELLUNE_STOPPED_PAGE_SOURCE})
