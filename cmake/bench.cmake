# The bridge benchmark's floor: a bare WebKitGTK window whose "ipc" scheme and
# message handler echo what the page sends (bench/bridge.py).
add_executable(bridge_floor ${CMAKE_SOURCE_DIR}/bench/bridge_floor.c)
target_link_libraries(bridge_floor PRIVATE PkgConfig::GUI)
# The notification benchmark's floor: a bare GDBus program sending the same
# Notify calls, one connection each (bench/notify.py).
add_executable(notify_floor ${CMAKE_SOURCE_DIR}/bench/notify_floor.c)
target_link_libraries(notify_floor PRIVATE PkgConfig::GLIB)
