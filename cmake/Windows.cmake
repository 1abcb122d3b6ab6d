# What the Windows build needs beyond the toolchain file: the host's header-only libraries,
# seen through a folder of their own so that no Linux header reaches the cross-compiler, and
# the program's manifest and version resource.
set(ZELMFLASH_WINDOWS_HEADERS "" CACHE PATH
    "A folder holding CLI/ and nlohmann/ (links to the host's header-only libraries)")
if(NOT ZELMFLASH_WINDOWS_HEADERS)
    message(FATAL_ERROR "Set ZELMFLASH_WINDOWS_HEADERS (scripts/windows.sh does)")
endif()
foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
    add_library(${target} INTERFACE IMPORTED)
    target_include_directories(${target} INTERFACE ${ZELMFLASH_WINDOWS_HEADERS})
endforeach()

# Wide-character Win32 calls throughout; the C library and the narrow calls take UTF-8 through
# the manifest's active code page.
# The thread-safe localtime_r and gmtime_r of POSIX, which mingw-w64 offers on request.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

enable_language(RC)
set(ZELMFLASH_MANIFEST ${PROJECT_BINARY_DIR}/zelmflash.manifest) # with the project's version
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zelmflash.manifest.in ${ZELMFLASH_MANIFEST}
    @ONLY)

# Gives a Windows program its manifest (UTF-8, Windows 10), its version information and, with
# ICON FILE.ico, the icon Explorer shows for it.
function(zelmflash_windows_resources target description)
    cmake_parse_arguments(PARSE_ARGV 2 resource "" "ICON" "")
    set(ZELMFLASH_PROGRAM ${target})
    set(ZELMFLASH_DESCRIPTION ${description})
    set(ZELMFLASH_ICON "")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    if(resource_ICON)
        set(ZELMFLASH_ICON "1 ICON \"${resource_ICON}\"")
        set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${resource_ICON})
        target_sources(${target} PRIVATE ${resource_ICON}) # made before the resources
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
