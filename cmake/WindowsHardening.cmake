# Hardening of the Windows build, as far as mingw-w64 offers it. ASLR
# (also high-entropy on 64-bit) and DEP are the linker's defaults in
# binutils 2.40 and stay on; test_pe.py checks them.
#
# The stack protector puts a guard value between a function's buffers and
# its return address, and ends the program when a buffer overrun changed
# it. Its functions are libssp's. Given at the link too, the option makes
# the compiler driver link libssp, statically under -static, so the
# executable still imports only Windows' own DLLs.
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong)

# mingw-w64's string.h and stdio.h check the size of a known destination
# buffer in memcpy, strcpy, snprintf and the like. The checking functions
# are libssp's too, linked in above. The headers act on it only when
# optimising, and know no level beyond 2.
add_compile_definitions(_FORTIFY_SOURCE=2)
