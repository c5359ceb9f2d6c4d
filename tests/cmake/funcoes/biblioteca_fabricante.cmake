# Stand-ins for a printer maker's own libraries (the exports a driver loads by
# name, as it would load the maker's DLL), for the tests of that driver:
#
#   vorn_biblioteca_fabricante(<test program> <library base name> <source>
#                              [PASTA <subfolder>] [DEFINICOES <def>...])
#
# builds <source> as <base name>.so in a folder of the test program's own
# (<build>/tests/fabricantes/<test program>[/<subfolder>]), so that the
# driver's loader finds it where it looks: the test copies what it needs into
# the program's folder. The test program is built after the library and gets
# VORN_FABRICANTE_DIR, the folder (without the subfolder). Several libraries
# of one maker, or two versions of one (in subfolders), are several calls.
function(vorn_biblioteca_fabricante teste nome fonte)
  cmake_parse_arguments(ARG "" "PASTA" "DEFINICOES" ${ARGN})
  set(base ${CMAKE_BINARY_DIR}/tests/fabricantes/${teste})
  set(pasta ${base})
  set(alvo vornfab_${teste}_${nome})
  if(ARG_PASTA)
    set(pasta ${base}/${ARG_PASTA})
    set(alvo ${alvo}_${ARG_PASTA})
  endif()
  add_library(${alvo} SHARED ${fonte})
  vorn_options(${alvo})
  target_compile_definitions(${alvo} PRIVATE ${ARG_DEFINICOES})
  set_target_properties(${alvo} PROPERTIES
    PREFIX "" OUTPUT_NAME ${nome} SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${pasta})
  if(TARGET ${teste})
    add_dependencies(${teste} ${alvo})
    get_target_property(definidas ${teste} COMPILE_DEFINITIONS)
    if(NOT definidas MATCHES "VORN_FABRICANTE_DIR=")
      target_compile_definitions(${teste} PRIVATE VORN_FABRICANTE_DIR="${base}")
    endif()
  endif()
endfunction()
