# Run by CPack on the staged files before it packs them: drops the compiler's notes (.comment,
# .note) that CMake's plain strip leaves in the programs, as Debian's own package builds do.
# Each package's files are staged in a folder of its own, named for its component.
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*)
if(NOT programs)
    message(FATAL_ERROR "no programs staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
execute_process(
    COMMAND ${CPACK_ZELMFLASH_STRIP} --remove-section=.comment --remove-section=.note ${programs}
    COMMAND_ERROR_IS_FATAL ANY)
