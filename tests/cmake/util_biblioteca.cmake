# A shared library for the tests of loading a library function by name.
add_library(vornutil_bibteste SHARED ${CMAKE_CURRENT_SOURCE_DIR}/util_biblioteca/VornBibTeste.cpp)
vorn_options(vornutil_bibteste)
if(TARGET core_util_arquivo_test)
  add_dependencies(core_util_arquivo_test vornutil_bibteste)
  target_compile_definitions(core_util_arquivo_test PRIVATE VORN_BIB_TESTE="$<TARGET_FILE:vornutil_bibteste>")
endif()
