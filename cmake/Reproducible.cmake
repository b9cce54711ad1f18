# Two builds of one commit give the same bytes, in whatever folder and at
# whatever time each is made (docs/packaging.md, docs/windows.md).
#
# No folder's path in what is compiled: debugging information and __FILE__
# name files relative to the sources. A build folder inside the sources,
# as the scripts make them, is named by its place there.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${PROJECT_BINARY_DIR} binary_in_source)
if(NOT binary_in_source)
    add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()

# The date packages, and on Windows executables, are stamped with:
# SOURCE_DATE_EPOCH, else the commit's, else the newest changelog entry's
# (cmake/source-date-epoch.sh). cpack reads it before it packages.
set(SHOWTIME_SOURCE_DATE_EPOCH ${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.sh ${PROJECT_SOURCE_DIR}
    ${SHOWTIME_RELEASE_EPOCH})
configure_file(${CMAKE_CURRENT_LIST_DIR}/SourceDate.cmake.in SourceDate.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/SourceDate.cmake)
