# How a test program's cases are dealt to CTest tests: every case in exactly
# one of them, on a made-up program's list.
add_test(NAME descobre_testes_reparte
  COMMAND ${CMAKE_COMMAND} -DSCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/cmake/funcoes/descobre_testes.cmake
          -DPASTA=${CMAKE_CURRENT_BINARY_DIR}/descobre_testes_reparte
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/verifica/descobre_testes_verifica.cmake)
set_tests_properties(descobre_testes_reparte PROPERTIES TIMEOUT 60)
