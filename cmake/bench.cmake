# The bridge benchmark's floor: a bare WebKitGTK window whose "ipc" scheme and
# message handler echo what the page sends (bench/bridge.py).
add_executable(bridge_floor ${CMAKE_SOURCE_DIR}/bench/bridge_floor.c)
target_link_libraries(bridge_floor PRIVATE PkgConfig::GUI)
