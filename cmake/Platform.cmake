# The one rule by which every folder picks its platform files, and the system libraries they
# need. A concern with a file per platform names that file for where it runs:
#
#   ConcernLinux.cpp   Linux only
#   ConcernMac.cpp     macOS only
#   ConcernPosix.cpp   every POSIX system, Linux and macOS among them
#   ConcernWin.cpp     Windows
#   ConcernOther.cpp   any system that has none of the files above for the concern
#
# Each system takes the most particular file there is: Linux its own before the POSIX one,
# macOS likewise, and the Other file only where nothing else fits.
if(WIN32)
    set(ZELMFLASH_PLATFORM_SUFFIXES Win Other)
elseif(APPLE)
    set(ZELMFLASH_PLATFORM_SUFFIXES Mac Posix Other)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(ZELMFLASH_PLATFORM_SUFFIXES Linux Posix Other)
else()
    set(ZELMFLASH_PLATFORM_SUFFIXES Posix Other)
endif()

# What the platform files link besides Qt Core, found once for every folder: Qt Serial Port
# lists the ports on POSIX systems, udev watches Linux's devices, and the POSIX wake alarm runs
# a thread of its own.
if(NOT WIN32)
    find_package(Qt6 REQUIRED COMPONENTS SerialPort)
    find_package(Threads REQUIRED)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_path(UDEV_INCLUDE_DIR libudev.h REQUIRED)
    find_library(UDEV_LIBRARY udev REQUIRED)
    add_library(zelmflash::udev UNKNOWN IMPORTED GLOBAL)
    set_target_properties(zelmflash::udev PROPERTIES
        IMPORTED_LOCATION ${UDEV_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${UDEV_INCLUDE_DIR})
endif()

# zelmflash_program_resources(TARGET DESCRIPTION [ICON FILE.ico]): what the system shows of a
# program besides its name: on Windows its manifest, version information and icon
# (cmake/Windows.cmake); nothing elsewhere.
function(zelmflash_program_resources target description)
    if(WIN32)
        zelmflash_windows_resources(${target} "${description}" ${ARGN})
    endif()
endfunction()

# zelmflash_platform_file(VARIABLE FOLDER CONCERN): the path of the file this system takes for
# CONCERN in FOLDER, or an empty VARIABLE when it has none.
function(zelmflash_platform_file variable folder concern)
    foreach(suffix IN LISTS ZELMFLASH_PLATFORM_SUFFIXES)
        if(EXISTS ${folder}/${concern}${suffix}.cpp)
            set(${variable} ${folder}/${concern}${suffix}.cpp PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${variable} "" PARENT_SCOPE)
endfunction()

# zelmflash_platform_sources(TARGET CONCERN... [OPTIONAL CONCERN...]
#                            [LIBS_Linux|LIBS_Mac|LIBS_Posix|LIBS_Win|LIBS_Other LIBRARY...])
# Adds to TARGET, from the folder of the calling CMakeLists, this system's file of each
# CONCERN (one must exist) and of each OPTIONAL one (concerns only some systems have, a Windows
# file alone, say), and links privately the libraries named for the suffix of a file taken.
function(zelmflash_platform_sources target)
    set(suffix_libraries LIBS_Linux LIBS_Mac LIBS_Posix LIBS_Win LIBS_Other)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OPTIONAL;${suffix_libraries}")
    set(suffixes_taken)
    foreach(concern IN LISTS arg_UNPARSED_ARGUMENTS arg_OPTIONAL)
        zelmflash_platform_file(file ${CMAKE_CURRENT_SOURCE_DIR} ${concern})
        if(file)
            target_sources(${target} PRIVATE ${file})
            string(REGEX MATCH "(Linux|Mac|Posix|Win|Other)\\.cpp$" suffix ${file})
            string(REPLACE ".cpp" "" suffix ${suffix})
            list(APPEND suffixes_taken ${suffix})
        elseif(NOT concern IN_LIST arg_OPTIONAL)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: no ${concern}*.cpp for this system "
                "(looked for the suffixes ${ZELMFLASH_PLATFORM_SUFFIXES})")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES suffixes_taken)
    foreach(suffix IN LISTS suffixes_taken)
        if(arg_LIBS_${suffix})
            target_link_libraries(${target} PRIVATE ${arg_LIBS_${suffix}})
        endif()
    endforeach()
endfunction()
