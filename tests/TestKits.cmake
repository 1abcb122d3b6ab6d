# The test helpers that the benchmarks and the fuzz targets share with the tests, each built once
# into a library of its own. Whichever of tests/, bench/ and fuzz/ includes this first defines
# them: the benchmarks are built without the tests too (scripts/package.sh), and the fuzz build
# has neither the tests nor Qt Widgets nor GoogleTest. A kit is built only for what links it.
include_guard(GLOBAL)

# Programs run as processes of their own: any program, and Debian's ser2net.
add_library(zelmflash_processkit STATIC EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Ser2net.cpp
)
# Whether a program handles a signal: Linux shows it, elsewhere the tests that need it skip.
zelmflash_platform_file(signal_handlers ${CMAKE_CURRENT_LIST_DIR} ChildProcess)
target_sources(zelmflash_processkit PRIVATE ${signal_handlers})
target_include_directories(zelmflash_processkit PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zelmflash_processkit PUBLIC Qt6::Core)

# The port and the waits on a virtual clock, answering as the simulated Doser.
add_library(zelmflash_scripted_device STATIC EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedDevice.cpp
)
target_include_directories(zelmflash_scripted_device PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zelmflash_scripted_device PUBLIC zelmflash_firmware zelmflash_sim)
