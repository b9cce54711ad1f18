# Two builds of one commit give the same bytes, in any folder and at any
# time: the executables, the .zip and the installer. tests/windows checks it.
#
# The linker writes SOURCE_DATE_EPOCH as the executable's time stamp, where
# it would write the time of the link. The launcher sets it when it is not
# set (see source-date-epoch.sh), at each link, so that a new commit dates
# the next build without configuring again.
set(SHOWTIME_SOURCE_DATE_EPOCH ${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.sh)
foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_LAUNCHER ${SHOWTIME_SOURCE_DATE_EPOCH} ${PROJECT_SOURCE_DIR}
        ${CMAKE_${lang}_LINKER_LAUNCHER})
endforeach()

# No build folder's path in what is compiled: __FILE__ and the debug
# information name files from the top of the sources. The build folder
# comes last, as it may lie within the sources and the last match wins.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)
