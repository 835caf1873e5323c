# This machine's reader against musl, the small C library, where Debian's
# musl-tools is installed (scripts/packages.txt installs it): a static glibc
# was two thirds of the reader's bytes, musl's share is a tenth of it. The
# reader is built as the other machines' readers are (cmake/readers.cmake),
# by a build of its own from this source tree, here with
# cmake/toolchains/x86_64-musl.cmake, and lands as this build's quire. Where
# musl is missing, or QUIRE_MUSL_READER is off, the reader is linked against
# the static glibc as before. Only the shipped reader: a sanitized build, the
# arm64 reader and quire-bind stay with glibc.
option(QUIRE_MUSL_READER "Link this machine's static reader against musl where musl-tools is installed" ON)
set(QUIRE_MUSL_SPECS /usr/lib/x86_64-linux-musl/musl-gcc.specs)
if(QUIRE_MUSL_READER AND QUIRE_STATIC AND NOT QUIRE_SANITIZE AND NOT QUIRE_READER_ONLY AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" AND EXISTS ${QUIRE_MUSL_SPECS})
  set(quire_musl_reader ON)
else()
  set(quire_musl_reader OFF)
endif()

# The target quire: the reader of the musl build, with its link map, copied
# into this build folder.
function(quire_musl_reader_target)
  set(dir ${PROJECT_BINARY_DIR}/x86_64-musl)
  quire_reader_project(reader_musl ${dir} ${PROJECT_SOURCE_DIR}/cmake/toolchains/x86_64-musl.cmake)
  ExternalProject_Add_Step(reader_musl copy
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dir}/quire ${dir}/quire.map ${PROJECT_BINARY_DIR}
    DEPENDEES build
    ALWAYS ON)
  add_custom_target(quire ALL)
  add_dependencies(quire reader_musl)
endfunction()

# In the musl build (the toolchain sets QUIRE_MUSL): folders that hold the
# few headers and archives the reader takes from the system's own folders,
# which also hold glibc's. The headers are found after musl's; the archives
# before the compiler's libraries, where musl's libc.a is found first.
if(QUIRE_MUSL)
  set(headers ${PROJECT_BINARY_DIR}/musl-headers)
  set(QUIRE_MUSL_ARCHIVES ${PROJECT_BINARY_DIR}/musl-archives)
  file(MAKE_DIRECTORY ${headers} ${QUIRE_MUSL_ARCHIVES})
  foreach(name zstd.h zstd_errors.h zlib.h zconf.h term.h ncurses_dll.h xxhash.h linux asm asm-generic)
    unset(place)
    find_path(place ${name} NO_CACHE REQUIRED)
    file(CREATE_LINK ${place}/${name} ${headers}/${name} SYMBOLIC)
  endforeach()
  foreach(name z zstd tinfo)
    unset(archive)
    find_library(archive lib${name}.a NO_CACHE REQUIRED)
    file(CREATE_LINK ${archive} ${QUIRE_MUSL_ARCHIVES}/lib${name}.a SYMBOLIC)
  endforeach()
  include_directories(SYSTEM ${headers})
endif()

# The musl build's reader: its glibc entry points and its archives.
function(quire_musl_program target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/musl/glibc_entries.cpp)
  target_link_options(${target} PRIVATE -L${QUIRE_MUSL_ARCHIVES})
endfunction()
