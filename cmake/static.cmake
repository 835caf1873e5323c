# The reader as one file: linked statically against Debian's static archives
# of a C library (musl's for x86-64 where it is installed, cmake/musl.cmake;
# glibc's otherwise), libstdc++ and ncurses's terminfo library, so that a
# bound reader (a copy of it with a manuscript appended) starts on any Linux
# of its machine. Only
# the terminfo database stays the system's: it is found by TERMINFO,
# TERMINFO_DIRS, ~/.terminfo and the usual folders. The sanitizers cannot link statically,
# so a sanitized build stays dynamic.
if(QUIRE_SANITIZE)
  set(QUIRE_STATIC_DEFAULT OFF)
else()
  set(QUIRE_STATIC_DEFAULT ON)
endif()
option(QUIRE_STATIC "Link the reader statically" ${QUIRE_STATIC_DEFAULT})

# Release builds drop unused code; the programs that ship drop their symbols.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()

# Compiles the given sources of the reader for size in a release build: the
# code that runs once (start, the loader's checks, the terminal's set-up) or
# at a person's pace (output, the menu, the places kept between runs). At
# -O3 it was half the reader's own bytes; the paths that run on every key
# stay as they are.
function(quire_small_sources)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES COMPILE_OPTIONS -Os)
  endif()
endfunction()

# Links target against the terminfo library by name, so that a static link
# takes its archive and a dynamic one its shared object.
function(quire_link_terminfo target)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TINFO REQUIRED tinfo)
  target_compile_options(${target} PRIVATE ${TINFO_CFLAGS_OTHER})
  target_include_directories(${target} PRIVATE ${TINFO_INCLUDE_DIRS})
  target_link_directories(${target} PUBLIC ${TINFO_LIBRARY_DIRS})
  target_link_libraries(${target} PRIVATE ${TINFO_STATIC_LIBRARIES})
endfunction()

# Strips target in a release build.
function(quire_stripped_program target)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
endfunction()

# Makes target a stripped static executable when QUIRE_STATIC is on. A
# release link also writes TARGET.map beside it: which archive members came
# in and why, which tests/reader_parts_test.sh reads.
function(quire_static_program target)
  if(QUIRE_STATIC)
    target_link_options(${target} PRIVATE -static)
  endif()
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-Wl,-Map=$<TARGET_FILE:${target}>.map>)
  quire_stripped_program(${target})
endfunction()
