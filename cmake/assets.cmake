# Window icon and embedded local assets (generated sources added to trellune_assets).
#
# Two build-time tools turn committed inputs into C++ sources: gen_icon decodes
# assets/icons/32x32.png into raw RGBA pixels (so nothing is decoded at run
# time) and embed_assets compresses the files of public/ into Brotli streams.

pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

add_executable(trellune_gen_icon tools/gen_icon.cpp)
target_link_libraries(trellune_gen_icon PRIVATE PkgConfig::GDK_PIXBUF)

add_executable(trellune_embed_assets tools/embed_assets.cpp)
target_link_libraries(trellune_embed_assets PRIVATE PkgConfig::BROTLI)
target_include_directories(trellune_gen_icon PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(trellune_embed_assets PRIVATE ${CMAKE_SOURCE_DIR})

set(TRELLUNE_WINDOW_ICON_PNG ${CMAKE_SOURCE_DIR}/assets/icons/32x32.png)
set(TRELLUNE_WINDOW_ICON_SOURCE ${TRELLUNE_GENERATED_DIR}/window_icon_data.cpp)
add_custom_command(
  OUTPUT ${TRELLUNE_WINDOW_ICON_SOURCE}
  COMMAND trellune_gen_icon ${TRELLUNE_WINDOW_ICON_PNG} ${TRELLUNE_WINDOW_ICON_SOURCE}
  DEPENDS trellune_gen_icon ${TRELLUNE_WINDOW_ICON_PNG}
  COMMENT "Generating the window icon pixels"
  VERBATIM)

set(TRELLUNE_CONTENT_DIR ${CMAKE_SOURCE_DIR}/public)
file(GLOB_RECURSE TRELLUNE_CONTENT_FILES CONFIGURE_DEPENDS ${TRELLUNE_CONTENT_DIR}/*)
set(TRELLUNE_ASSETS_SOURCE ${TRELLUNE_GENERATED_DIR}/embedded_assets_data.cpp)
add_custom_command(
  OUTPUT ${TRELLUNE_ASSETS_SOURCE}
  COMMAND trellune_embed_assets ${TRELLUNE_CONTENT_DIR} ${TRELLUNE_ASSETS_SOURCE}
  # The folder itself is listed so that removing a file also rebuilds.
  DEPENDS trellune_embed_assets ${TRELLUNE_CONTENT_DIR} ${TRELLUNE_CONTENT_FILES}
  COMMENT "Embedding the local content"
  VERBATIM)

target_sources(trellune_assets PRIVATE ${TRELLUNE_WINDOW_ICON_SOURCE} ${TRELLUNE_ASSETS_SOURCE})
