# The bridge benchmark's floor: a bare WebKitGTK window whose "ipc" scheme and
# message handler echo what the page sends (bench/bridge.py).
add_executable(bridge_floor ${CMAKE_SOURCE_DIR}/bench/bridge_floor.c)
target_link_libraries(bridge_floor PRIVATE PkgConfig::GUI)
# The notification benchmark's floor: a bare GDBus program sending the same
# Notify calls, one connection each (bench/notify.py).
add_executable(notify_floor ${CMAKE_SOURCE_DIR}/bench/notify_floor.c)
target_link_libraries(notify_floor PRIVATE PkgConfig::GLIB)
# The cookie soak's contender: a bare WebKitGTK window on the engine's text
# cookie store (bench/cookie_soak.py).
add_executable(cookie_text_store ${CMAKE_SOURCE_DIR}/bench/cookie_text_store.c)
target_link_libraries(cookie_text_store PRIVATE PkgConfig::GUI)
