# The every-model test also checks that each registered family has its seed
# replies in the fuzz corpus: it reads the source tree.
vorn_programa_de_teste(programa core/todos_modelos_test.cpp)
if(programa)
  target_compile_definitions(${programa} PRIVATE VORN_FONTE="${CMAKE_SOURCE_DIR}")
endif()
