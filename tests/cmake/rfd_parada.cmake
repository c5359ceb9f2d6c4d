# The program-stop test of the RFD writer runs each of its shards as a CTest
# test of its own (a parameterized suite: one test per case). They are the
# longest tests of the run: CTest is told so, to start them first, so that
# they do not end the run alone.
vorn_programa_de_teste(vorn_rfd_parada rfd/rfd_parada_test.cpp)
if(vorn_rfd_parada)
  # The number of shards, as the test source deals them.
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/rfd/rfd_parada_test.cpp vorn_rfd_fatias REGEX "^constexpr int Fatias = [0-9]+;")
  string(REGEX MATCH "[0-9]+" vorn_rfd_fatias "${vorn_rfd_fatias}")
  set(vorn_rfd_parada_custo ${CMAKE_CURRENT_BINARY_DIR}/rfd_parada_custo.cmake)
  # Only once the program listed its tests (a program that was not built
  # shows as one failing test instead).
  set(conteudo "if(EXISTS [==[${CMAKE_CURRENT_BINARY_DIR}/${vorn_rfd_parada}_suites.cmake]==])\n")
  foreach(retomada Cancela Conclui)
    foreach(fatia RANGE 1 ${vorn_rfd_fatias})
      string(APPEND conteudo
        "  set_tests_properties([==[Paradas/RFDParada.MortoEmCadaPassoDoEscritor/${retomada}_${fatia}de${vorn_rfd_fatias}]==] "
        "PROPERTIES COST 10000)\n")
    endforeach()
  endforeach()
  string(APPEND conteudo "endif()\n")
  file(WRITE ${vorn_rfd_parada_custo} "${conteudo}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${vorn_rfd_parada_custo})
endif()
