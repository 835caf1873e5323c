# The readers for the other machines quire-bind can bind for: the reader
# alone, configured again from this source tree by Debian's cross compiler
# for that machine (cmake/toolchains/TARGET.cmake), so that it has the same
# sources, libraries and flags as the reader this machine runs. Each lands in
# the build folder as TARGET/quire and is installed as
# libexec/quire/TARGET/quire, where quire-bind --target TARGET looks for it.
#
# Such a reader is only ever copied into readers that ship, so it is always
# the release reader, whatever this build's type. The cross build takes the
# guide's image from this build (it cannot run a quire-bind of its own) and
# none of this environment's compiler flags, which are this machine's
# compiler's.
set(QUIRE_KNOWN_TARGETS x86_64 aarch64)
set(others ${QUIRE_KNOWN_TARGETS})
list(REMOVE_ITEM others ${CMAKE_SYSTEM_PROCESSOR})
set(QUIRE_READER_TARGETS "${others}" CACHE STRING "The other machines to build a reader for")

include(ExternalProject)

# The project name: the reader built again from this source tree in dir,
# with the toolchain file given, as a release reader alone. The project's
# own switches carry over (those that make a reader, not a test).
function(quire_reader_project name dir toolchain)
  set(switches)
  get_cmake_property(cached CACHE_VARIABLES)
  foreach(variable IN LISTS cached)
    get_property(type CACHE ${variable} PROPERTY TYPE)
    if(variable MATCHES "^QUIRE_" AND type STREQUAL "BOOL"
       AND NOT variable MATCHES "^QUIRE_(TESTS|BENCH|FUZZ|SANITIZE|STATIC|READER_ONLY)$")
      list(APPEND switches -D${variable}=${${variable}})
    endif()
  endforeach()
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    CONFIGURE_COMMAND env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS
      ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
      -DCMAKE_TOOLCHAIN_FILE=${toolchain}
      -DCMAKE_BUILD_TYPE=Release
      -DQUIRE_READER_ONLY=ON -DQUIRE_STATIC=ON
      -DQUIRE_GUIDE_IMAGE=${PROJECT_BINARY_DIR}/guide/guide.img ${switches}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    DEPENDS quire_guide_image)
endfunction()

# Each other machine's reader, by Debian's cross compiler for it.
function(quire_other_readers)
  foreach(target IN LISTS QUIRE_READER_TARGETS)
    find_program(QUIRE_${target}_CXX ${target}-linux-gnu-g++)
    if(NOT QUIRE_${target}_CXX)
      message(WARNING "${target}-linux-gnu-g++ is missing (scripts/setup.sh installs it): no reader for ${target}")
      continue()
    endif()
    # That machine's libraries come from its multiarch packages (NAME:arm64).
    if(NOT IS_DIRECTORY /usr/lib/${target}-linux-gnu/pkgconfig)
      message(WARNING "no libraries for ${target} in /usr/lib/${target}-linux-gnu (scripts/setup.sh installs "
                      "them): no reader for ${target}")
      continue()
    endif()
    set(dir ${PROJECT_BINARY_DIR}/${target})
    quire_reader_project(reader_${target} ${dir} ${PROJECT_SOURCE_DIR}/cmake/toolchains/${target}.cmake)
    install(PROGRAMS ${dir}/quire DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quire/${target})
  endforeach()
endfunction()
