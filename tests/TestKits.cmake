# The test helpers that the benchmarks and the fuzz targets share with the tests, each built once
# into a library of its own. Whichever of tests/, bench/ and fuzz/ includes this first defines
# them: the benchmarks are built without the tests too (scripts/package.sh), and the fuzz build
# has neither the tests nor Qt Widgets nor GoogleTest. A kit is built only for what links it.
include_guard(GLOBAL)

# Programs run as processes of their own. Free of Qt: a benchmark that measures the peak memory
# of the programs it starts must not carry a library of its own into them.
add_library(zelmflash_processkit STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp)
# Whether a program handles a signal: Linux shows it, elsewhere the tests that need it skip.
zelmflash_platform_file(signal_handlers ${CMAKE_CURRENT_LIST_DIR} ChildProcess)
target_sources(zelmflash_processkit PRIVATE ${signal_handlers})
target_include_directories(zelmflash_processkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# Debian's ser2net, run with a configuration of its own.
add_library(zelmflash_ser2netkit STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/Ser2net.cpp)
target_link_libraries(zelmflash_ser2netkit PUBLIC zelmflash_processkit Qt6::Core)

# The status memo as plain lines, for an upload without a window.
add_library(zelmflash_memokit STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/PlainMemo.cpp)
target_include_directories(zelmflash_memokit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zelmflash_memokit PUBLIC zelmflash_firmware)

# The port and the waits on a virtual clock, answering as the simulated Doser.
add_library(zelmflash_scripted_device STATIC EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedDevice.cpp
)
target_include_directories(zelmflash_scripted_device PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zelmflash_scripted_device PUBLIC zelmflash_memokit zelmflash_sim)
