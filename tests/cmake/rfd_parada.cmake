# The program-stop test of the RFD writer runs each of its shards as a CTest
# test of its own (a parameterized suite: one test per family and shard, and
# the real kill over a pseudo-terminal). They are among the longest tests of
# the run: CTest is told so, to start them first, so that they do not end the
# run alone.
vorn_programa_de_teste(vorn_rfd_parada rfd/rfd_parada_test.cpp)
if(vorn_rfd_parada)
  # The families and their shards, as the test source lists them (one
  # {"Name", "set", shards}, line each).
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/rfd/rfd_parada_test.cpp vorn_rfd_familias
       REGEX "^    \\{\"[A-Za-z]+\", \"[^\"]*\", [0-9]+\\},$")
  # Each stop replays the day, allocating all the way: without
  # AddressSanitizer's quarantine the test reuses the blocks it freed instead
  # of taking each from pages never touched before (a fault each), and the
  # allocation's own frame is stack enough for any error it reports (a use
  # after free is still caught when the block was not handed out again).
  set(vorn_rfd_parada_custo ${CMAKE_CURRENT_BINARY_DIR}/rfd_parada_custo.cmake)
  # Only once the program listed its tests (a program that was not built
  # shows as one failing test instead).
  set(conteudo "if(EXISTS [==[${CMAKE_CURRENT_BINARY_DIR}/${vorn_rfd_parada}_suites.cmake]==])\n")
  foreach(linha ${vorn_rfd_familias})
    string(REGEX REPLACE "^    \\{\"([A-Za-z]+)\", \"[^\"]*\", ([0-9]+)\\},$" "\\1;\\2" par "${linha}")
    list(GET par 0 familia)
    list(GET par 1 fatias)
    foreach(fatia RANGE 1 ${fatias})
      string(APPEND conteudo
        "  set_tests_properties([==[Paradas/RFDParada.MortoEmCadaPassoDoEscritor/${familia}_${fatia}de${fatias}]==] "
        "PROPERTIES COST 5000 ENVIRONMENT_MODIFICATION [==[ASAN_OPTIONS=string_append:::malloc_context_size=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0]==])\n")
    endforeach()
  endforeach()
  # The real kill runs in real time over a pseudo-terminal: on a loaded
  # machine it takes several times as long as on an idle one.
  string(APPEND conteudo
    "  set_tests_properties([==[RFDParadaReal]==] PROPERTIES COST 5000 TIMEOUT 900)\n")
  string(APPEND conteudo "endif()\n")
  file(WRITE ${vorn_rfd_parada_custo} "${conteudo}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${vorn_rfd_parada_custo})
endif()
