# The benchmark programs, built only with -DTRELLUNE_BENCH=ON (bench/*.py run
# them); nothing of the default build or its tests needs them.
#
# The start-up benchmark's baseline: a bare WebKitGTK window (bench/startup.py).
add_executable(bare_webview ${CMAKE_SOURCE_DIR}/bench/bare_webview.c)
target_link_libraries(bare_webview PRIVATE PkgConfig::GUI)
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
# The events benchmark (bench/events.py): the shell with one bench-only
# channel command, never installed, and its bare WebKitGTK floor.
add_executable(bench_shell ${CMAKE_SOURCE_DIR}/bench/bench_shell.cpp)
target_link_libraries(bench_shell PRIVATE trellune_startup)
add_executable(events_floor ${CMAKE_SOURCE_DIR}/bench/events_floor.c)
target_link_libraries(events_floor PRIVATE PkgConfig::GUI)
