# Run by CPack on the staged files before it packs them: drops the compiler's notes (.comment,
# .note) that CMake's plain strip leaves in the programs, as Debian's own package builds do.
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*)
execute_process(
    COMMAND ${CPACK_ZELMFLASH_STRIP} --remove-section=.comment --remove-section=.note ${programs}
    COMMAND_ERROR_IS_FATAL ANY)
