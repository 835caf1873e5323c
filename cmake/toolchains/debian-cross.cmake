# Debian's cross compiler for CMAKE_SYSTEM_PROCESSOR (set by the file that
# includes this one) with the libraries of that machine's multiarch folders
# (/usr/lib/TRIPLET, from packages such as zlib1g-dev:arm64), so that a
# build for another machine finds its libraries the way the native one does.
set(CMAKE_SYSTEM_NAME Linux)
set(triplet ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
# pkg-config reads that machine's .pc files only, never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Programs run at build time are this machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
