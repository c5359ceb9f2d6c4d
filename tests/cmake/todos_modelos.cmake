# The every-model test also checks that each registered family has its seed
# replies in the fuzz corpus: it reads the source tree.
if(TARGET core_todos_modelos_test)
  target_compile_definitions(core_todos_modelos_test PRIVATE VORN_FONTE="${CMAKE_SOURCE_DIR}")
endif()
