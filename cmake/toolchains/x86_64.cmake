# A build for x86-64 Linux (Debian's amd64) with g++-x86-64-linux-gnu, from
# another machine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
