# Read by cpack as it packages (CPACK_PROJECT_CONFIG_FILE). CPack dates the
# files in the .zip with SOURCE_DATE_EPOCH where it is set, else with their
# modification times; so it is set here as the link sets it, from the
# commit when the environment has none.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(COMMAND ${CPACK_SHOWTIME_SOURCE_DATE_EPOCH} ${CPACK_SHOWTIME_SOURCE_DIR}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
