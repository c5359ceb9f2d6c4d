# A shared library for the tests of loading a library function by name.
add_library(vornutil_bibteste SHARED ${CMAKE_CURRENT_SOURCE_DIR}/util_biblioteca/VornBibTeste.cpp)
vorn_options(vornutil_bibteste)
vorn_programa_de_teste(programa core/util_arquivo_test.cpp)
if(programa)
  add_dependencies(${programa} vornutil_bibteste)
  target_compile_definitions(${programa} PRIVATE VORN_BIB_TESTE="$<TARGET_FILE:vornutil_bibteste>")
endif()
