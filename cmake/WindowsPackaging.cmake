# Windows packages, built with CPack on Linux: a .zip holding showtime.exe,
# and an NSIS installer that installs it to Program Files, adds a
# Start-menu entry and registers an uninstaller.
#
#   cd build-win64 && cpack        # showtime-<version>-win64.zip and .exe
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_showtime_arch win64)
    set(_showtime_nsis_target amd64-unicode)
    set(_showtime_program_files "$PROGRAMFILES64")
else()
    set(_showtime_arch win32)
    set(_showtime_nsis_target x86-unicode)
    set(_showtime_program_files "$PROGRAMFILES")
endif()

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME showtime)
set(CPACK_PACKAGE_VENDOR Quendal)
set(CPACK_PACKAGE_CONTACT "showtime developers <showtime@quendal.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Count calls from two windows and show who called last")
set(CPACK_SYSTEM_NAME ${_showtime_arch})
set(CPACK_PACKAGE_FILE_NAME showtime-${PROJECT_VERSION}-${_showtime_arch})
set(CPACK_PACKAGE_INSTALL_DIRECTORY showtime)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY showtime)
set(CPACK_STRIP_FILES ON)
# The installer shows the licence before it installs anything.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

# The installer is built for the executable's own architecture: a 64-bit
# installer for the 64-bit program, so that it writes to the 64-bit Program
# Files and registry, and runs where only 64-bit code does.
#
# The installer stores no file times (SetDateSave off): the installed files
# get the time they are installed at, and two builds of one commit give
# the same installer.
set(CPACK_NSIS_DEFINES "Target ${_showtime_nsis_target}\n  SetDateSave off")
set(CPACK_NSIS_INSTALL_ROOT "${_showtime_program_files}")
set(CPACK_NSIS_PACKAGE_NAME showtime)
set(CPACK_NSIS_DISPLAY_NAME showtime)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/res/MAINICON.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/res/MAINICON.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME showtime.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_COMPRESSOR lzma)
# An earlier copy is removed first, without asking when run silently.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# Start menu: Programs > showtime > showtime.
set(CPACK_PACKAGE_EXECUTABLES showtime showtime)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)

include(CPack)
