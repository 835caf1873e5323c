# Each library's include root. The build tree holds a folder per library with
# one link in it, named after the library's source folder (roots/quire_screen/
# screen -> src/screen), and the library exports only that folder. So
# "screen/screen.h" resolves for a library that links quire_screen, and an
# include that climbs a layer or reaches sideways fails to build.
#   quire_include_root(target folder)                  the whole folder
#   quire_include_root(target folder HEADERS a.h ...)  only these headers of it,
#                                                      for a folder two libraries share
function(quire_include_root target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  set(root ${PROJECT_BINARY_DIR}/roots/${target})
  get_filename_component(name ${folder} NAME)
  file(MAKE_DIRECTORY ${root})
  if(arg_HEADERS)
    file(MAKE_DIRECTORY ${root}/${name})
    foreach(header IN LISTS arg_HEADERS)
      file(CREATE_LINK ${folder}/${header} ${root}/${name}/${header} SYMBOLIC)
    endforeach()
  else()
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
