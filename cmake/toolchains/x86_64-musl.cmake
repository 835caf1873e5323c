# The x86-64 reader against musl, the small C library (Debian's musl-tools):
# this machine's g++ with musl's C headers in place of glibc's and
# libstdc++'s own headers kept, linked through musl's specs (its start files
# and libc.a before the compiler's libraries). A static glibc was two thirds
# of the reader's bytes; musl's share is a tenth of it. The archives of
# libstdc++, zstd, zlib and terminfo are Debian's, built against glibc: the
# few glibc entry points they call come from src/musl/glibc_entries.cpp.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER g++)
# The system's libraries and headers (zstd, zlib, terminfo), which also sit
# beside glibc's: cmake/musl.cmake takes them one by one.
set(CMAKE_LIBRARY_ARCHITECTURE x86_64-linux-gnu)
set(QUIRE_MUSL ON)
set(QUIRE_MUSL_LIBRARIES /usr/lib/x86_64-linux-musl)

# The compiler's own include folders (libstdc++'s and its built-in headers)
# as it searches them, without the C library's.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null OUTPUT_QUIET ERROR_VARIABLE searched)
string(REGEX REPLACE ".*search starts here:\n(.*)End of search list.*" "\\1" searched "${searched}")
string(REPLACE "\n" ";" searched "${searched}")
set(includes "-nostdinc")
foreach(folder IN LISTS searched)
  string(STRIP "${folder}" folder)
  if(folder MATCHES "c\\+\\+|/gcc/")
    string(APPEND includes " -isystem ${folder}")
  endif()
endforeach()
set(CMAKE_CXX_FLAGS_INIT
    "${includes} -isystem /usr/include/x86_64-linux-musl -include ${CMAKE_CURRENT_LIST_DIR}/../../src/musl/glibc_config.h")
# The unwinder finds its tables through the program's PT_GNU_EH_FRAME
# header, which a static link leaves out unless asked.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-specs=${QUIRE_MUSL_LIBRARIES}/musl-gcc.specs -Wl,--eh-frame-hdr")
# A test program would link dynamically, against a glibc libstdc++.so.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
