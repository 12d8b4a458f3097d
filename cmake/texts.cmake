# The shell's own texts in other languages: the catalogues of po/ (gettext's
# PO form, the source of the translations) compiled into a table linked into
# trellune_base, so nothing is read from disk at run time. The generator also
# checks that every text the sources give to tr("...") has a translation in
# every catalogue, neither empty nor fuzzy; when one lacks it the build
# stops and names it.

add_executable(trellune_compile_texts tools/compile_texts.cpp)
target_include_directories(trellune_compile_texts PRIVATE ${CMAKE_SOURCE_DIR})

file(GLOB TRELLUNE_TEXT_CATALOGUES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
list(SORT TRELLUNE_TEXT_CATALOGUES)
set(TRELLUNE_TEXT_CATALOGUE_ARGS)
foreach(catalogue ${TRELLUNE_TEXT_CATALOGUES})
  get_filename_component(language ${catalogue} NAME_WE)
  list(APPEND TRELLUNE_TEXT_CATALOGUE_ARGS ${language}=${catalogue})
endforeach()

# The sources of the shell's folders (not tests, tools or benchmarks).
file(GLOB TRELLUNE_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*/*.cpp ${CMAKE_SOURCE_DIR}/*/*.hpp)
list(FILTER TRELLUNE_TEXT_SOURCES EXCLUDE REGEX "/(tests|tools|bench|build[^/]*)/[^/]*$")
list(SORT TRELLUNE_TEXT_SOURCES)

set(TRELLUNE_TEXTS_SOURCE ${TRELLUNE_GENERATED_DIR}/text_catalogues.cpp)
add_custom_command(
  OUTPUT ${TRELLUNE_TEXTS_SOURCE}
  COMMAND trellune_compile_texts ${TRELLUNE_TEXTS_SOURCE} ${TRELLUNE_TEXT_CATALOGUE_ARGS} -- ${TRELLUNE_TEXT_SOURCES}
  DEPENDS trellune_compile_texts ${TRELLUNE_TEXT_CATALOGUES} ${TRELLUNE_TEXT_SOURCES}
  COMMENT "Compiling the text catalogues and checking the texts used"
  VERBATIM)

target_sources(trellune_base PRIVATE ${TRELLUNE_TEXTS_SOURCE})
