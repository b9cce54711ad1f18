# The hardening Debian builds its own packages with (dpkg-buildflags with
# hardening=+all): strong stack protector, stack clash and control flow
# protection, fortified libc calls, format string checks, full RELRO and
# immediate binding. Position independence comes with Qt. Each flag is kept
# only where the compiler knows it: -fcf-protection is for x86 alone.
#
# Fortify works by the optimiser, so the unoptimised Debug build, and the
# sanitizer build whose checks would see the fortified calls twice, go
# without it.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# (Each is tried with -Wformat, without which the compiler ignores
# -Werror=format-security and says so.)
set(CMAKE_REQUIRED_FLAGS -Wformat)
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat -Werror=format-security
             -Wdate-time)
    string(MAKE_C_IDENTIFIER "SHOWTIME_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
        add_compile_options(${flag})
    endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
if(NOT SHOWTIME_SANITIZE)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
foreach(flag -z,relro -z,now)
    string(MAKE_C_IDENTIFIER "SHOWTIME_HAS_LINKER_${flag}" known)
    check_linker_flag(CXX LINKER:${flag} ${known})
    if(${known})
        add_link_options(LINKER:${flag})
    endif()
endforeach()
