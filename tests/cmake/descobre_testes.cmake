# How a test program's cases are dealt to CTest tests: every case in exactly
# one of them, on a made-up program's list.
add_test(NAME descobre_testes_reparte
  COMMAND ${CMAKE_COMMAND} -DSCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/cmake/funcoes/descobre_testes.cmake
          -DRODA=$<TARGET_FILE:vorn_roda_grupo>
          -DPASTA=${CMAKE_CURRENT_BINARY_DIR}/descobre_testes_reparte
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/verifica/descobre_testes_verifica.cmake)
set_tests_properties(descobre_testes_reparte PROPERTIES TIMEOUT 60)

# What CTest's summary says of a group of cases run through the runner
# (vorn_roda_grupo): a skip shows, a case that did not report fails the
# group (a made-up program, run by CTest itself).
add_test(NAME roda_grupo_veredito
  COMMAND ${CMAKE_COMMAND} -DSCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/cmake/funcoes/descobre_testes.cmake
          -DRODA=$<TARGET_FILE:vorn_roda_grupo>
          -DFALSO=${CMAKE_CURRENT_SOURCE_DIR}/cmake/verifica/programa_falso.cmake
          -DPASTA=${CMAKE_CURRENT_BINARY_DIR}/roda_grupo_veredito
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/verifica/roda_grupo_verifica.cmake)
set_tests_properties(roda_grupo_veredito PROPERTIES TIMEOUT 120)
