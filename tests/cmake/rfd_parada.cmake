# The program-stop test of the RFD writer runs each of its shards as a CTest
# test of its own (a parameterized suite: one test per family and shard, and
# the real kill over a pseudo-terminal). They are among the longest tests of
# the run: CTest is told so, to start them first, so that they do not end the
# run alone.
vorn_programa_de_teste(vorn_rfd_parada rfd/rfd_parada_test.cpp)
if(vorn_rfd_parada)
  # The families and their shards, as the test source lists them (one
  # {"Name", "set", shards, sample}, line each).
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/rfd/rfd_parada_test.cpp vorn_rfd_familias
       REGEX "^    \\{\"[A-Za-z]+\", \"[^\"]*\", [0-9]+, [0-9]+\\},$")
  # Each stop forks the test process, and each allocation in a child adds its
  # stack to AddressSanitizer's table of stacks, a copy-on-write page of the
  # parent's each time: with the allocation's own frame only (still reported
  # with every error) the stops cost half as much. And each freed block waits
  # in AddressSanitizer's quarantine: a stop's process, short-lived and busy
  # allocating, then takes every block from pages never touched before (a
  # fault each); without the quarantine it reuses what it freed, at a third
  # less of the stops' cost (a use after free is still caught when the block
  # was not handed out again). And the loader binds every function the test
  # calls once, when the test starts, instead of in each stop's process, where
  # each first call of a function the parent had not called wrote the
  # copy-on-write page of its table.
  set(vorn_rfd_parada_custo ${CMAKE_CURRENT_BINARY_DIR}/rfd_parada_custo.cmake)
  # Only once the program listed its tests (a program that was not built
  # shows as one failing test instead).
  set(conteudo "if(EXISTS [==[${CMAKE_CURRENT_BINARY_DIR}/${vorn_rfd_parada}_suites.cmake]==])\n")
  foreach(linha ${vorn_rfd_familias})
    string(REGEX REPLACE "^    \\{\"([A-Za-z]+)\", \"[^\"]*\", ([0-9]+), [0-9]+\\},$" "\\1;\\2" par "${linha}")
    list(GET par 0 familia)
    list(GET par 1 fatias)
    foreach(fatia RANGE 1 ${fatias})
      string(APPEND conteudo
        "  set_tests_properties([==[Paradas/RFDParada.MortoEmCadaPassoDoEscritor/${familia}_${fatia}de${fatias}]==] "
        "PROPERTIES COST 5000 ENVIRONMENT_MODIFICATION [==[ASAN_OPTIONS=string_append:::malloc_context_size=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0;LD_BIND_NOW=set:1]==])\n")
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
