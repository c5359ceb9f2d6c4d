# cmake --install puts headers, library and package in place: a tiny
# application finds them with find_package(VornECF) and links VornECF::vornecf.
add_test(NAME instalacao_find_package
  COMMAND ${CMAKE_COMMAND} -DARVORE=${CMAKE_BINARY_DIR} -DAPP=${CMAKE_CURRENT_SOURCE_DIR}/instalacao/app
          -DDESTINO=${CMAKE_CURRENT_BINARY_DIR}/instalacao -DCXX=${CMAKE_CXX_COMPILER}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/funcoes/instala_e_usa.cmake)
set_tests_properties(instalacao_find_package PROPERTIES TIMEOUT 300 COST 20)
