# The release this tree builds, from the newest entry of res/changelog (in
# Debian's changelog format): its version must be the project's, and its
# date is the release date of the metadata and the manual page. The date is
# also what packages are dated by where neither SOURCE_DATE_EPOCH nor a
# commit gives one (a tree unpacked from an archive), as Debian's own builds
# do.
file(STRINGS ${PROJECT_SOURCE_DIR}/res/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^showtime \\(([^)]+)\\) ")
    message(FATAL_ERROR "res/changelog: the first line names no version: ${changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "res/changelog: its newest entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
list(FILTER changelog_lines INCLUDE REGEX "^ -- ")
list(GET changelog_lines 0 changelog_trailer)
if(NOT changelog_trailer MATCHES "^ -- [^>]+>  (.+)$")
    message(FATAL_ERROR "res/changelog: the newest entry's trailer has no date: ${changelog_trailer}")
endif()
set(changelog_date "${CMAKE_MATCH_1}")
foreach(format IN ITEMS F s)
    execute_process(COMMAND date -u -d "${changelog_date}" +%${format}
                    OUTPUT_VARIABLE converted OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "res/changelog: the date of its newest entry cannot be read: ${changelog_date}")
    endif()
    set(changelog_${format} ${converted})
endforeach()
set(SHOWTIME_RELEASE_DATE ${changelog_F})
set(SHOWTIME_RELEASE_EPOCH ${changelog_s})
