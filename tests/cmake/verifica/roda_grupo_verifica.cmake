# Checks what CTest's summary says of a test program's groups of cases run
# through the runner (vorn_roda_grupo): a group with a skipped case shows as
# skipped, a group with a failure beside a skip fails, and a group whose
# process stopped early (status 0 or not, or a signal), whose report misses a
# case or whose report is cut short fails; a group that passed passes, also
# when its names hold Windows-1252 bytes. The program is made up
# (programa_falso.cmake); its tests are listed by descobre_testes.cmake as a
# real program's are, and run by CTest.
#
#   cmake -DSCRIPT=<descobre_testes.cmake> -DRODA=<vorn_roda_grupo>
#         -DFALSO=<programa_falso.cmake> -DPASTA=<scratch folder> -P roda_grupo_verifica.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${PASTA})
file(MAKE_DIRECTORY ${PASTA})
file(WRITE ${PASTA}/programa.sh "#!/bin/sh\nexec '${CMAKE_COMMAND}' -P '${FALSO}' \"$@\"\n")
file(CHMOD ${PASTA}/programa.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

execute_process(COMMAND ${CMAKE_COMMAND} -DEXE=${PASTA}/programa.sh -DSAIDA=${PASTA}/suites.cmake
                        -DRODA=${RODA} -DSUITES_POR_PROCESSO=1 -DPROPRIEDADES=TIMEOUT|60 -P ${SCRIPT}
                RESULT_VARIABLE r ERROR_VARIABLE erros)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the listing failed: ${erros}")
endif()
file(WRITE ${PASTA}/CTestTestfile.cmake "include([==[${PASTA}/suites.cmake]==])\n")
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${PASTA} --output-on-failure -j 4
                OUTPUT_VARIABLE saida ERROR_VARIABLE saida RESULT_VARIABLE r)

# CTest's verdict of each test, from its summary lines
# ("1/7 Test #1: Grupo ......   ***Skipped   0.05 sec").
foreach(caso
    "Grupo" "Skipped"      # a pass and a skip
    "SoPassa" "Passed"
    "PulaUm" "Skipped"     # one case, skipped
    "ComFalha" "Failed"    # a skip and a failure: the failure shows
    "Para" "Failed"        # a case ended the process with status 0
    "Some" "Failed"        # the report misses a case
    "Aborta" "Failed"      # a case ended the process with status 1
    "Morre" "Failed"       # a case ended the process by a signal
    "Quebra" "Failed"      # the report is cut short
    "Acentos" "Passed")    # names in Windows-1252, raw and escaped
  if(NOT DEFINED nome)
    set(nome "${caso}")
    continue()
  endif()
  if(NOT saida MATCHES "Test +#[0-9]+: ${nome} [.]+ *[*]*([A-Za-z]+)")
    message(FATAL_ERROR "no CTest result for ${nome}:\n${saida}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL caso)
    message(FATAL_ERROR "${nome}: CTest says ${CMAKE_MATCH_1}, expected ${caso}:\n${saida}")
  endif()
  unset(nome)
endforeach()
# Why each failed: the process stopped before its report, the cases that did
# not report (named), a signal, a status, a report that does not parse.
foreach(texto
    "vorn-grupo: the program ended without its report: a case stopped the process early; none of the 3 cases"
    "vorn-grupo: 1 of 2 cases did not report [^\n]*\n  Some[.]Passa2\n"
    "programa[.]sh ended with signal 9 "
    "programa[.]sh ended with 1\n"
    "vorn-grupo: the program's report cannot be read: ")
  if(NOT saida MATCHES "${texto}")
    message(FATAL_ERROR "CTest's output lacks \"${texto}\":\n${saida}")
  endif()
endforeach()
# And the skipped cases (CTest shows a skipped test's output when asked).
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${PASTA} -R "^Grupo$" -V
                OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
if(NOT saida MATCHES "vorn-grupo: casos pulados: 1 of 2\n[0-9: ]*  Grupo[.]Pula\n")
  message(FATAL_ERROR "the skipped case is not named:\n${saida}")
endif()
message(STATUS "every group's verdict is CTest's")
