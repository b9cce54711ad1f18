# The executables, beside the .zip and the installer, give the same bytes
# from two builds of one commit (cmake/Reproducible.cmake does the rest);
# tests/windows checks it.
#
# The linker writes SOURCE_DATE_EPOCH as the executable's time stamp, where
# it would write the time of the link. The launcher sets it when it is not
# set (see source-date-epoch.sh), at each link.
foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_LAUNCHER ${SHOWTIME_SOURCE_DATE_EPOCH} ${CMAKE_${lang}_LINKER_LAUNCHER})
endforeach()

# A new commit changes the date, so every executable is linked again after
# one, even where no source changed; else a build folder kept across
# commits would hold executables dated by an older one.
set(SHOWTIME_SOURCE_DATE_FILE ${PROJECT_BINARY_DIR}/source-date-epoch)
add_custom_target(source_date_epoch
    COMMAND ${SHOWTIME_SOURCE_DATE_EPOCH} --update ${SHOWTIME_SOURCE_DATE_FILE}
    BYPRODUCTS ${SHOWTIME_SOURCE_DATE_FILE}
    VERBATIM)

function(_showtime_date_executables directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            add_dependencies(${target} source_date_epoch)
            set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SHOWTIME_SOURCE_DATE_FILE})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _showtime_date_executables(${subdirectory})
    endforeach()
endfunction()
# Once every target exists.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
               CALL _showtime_date_executables ${PROJECT_SOURCE_DIR})
