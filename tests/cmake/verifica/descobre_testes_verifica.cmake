# Checks how vorn_descobre_testes deals a test program's cases to CTest
# tests: every case the program lists runs in exactly one of them (a case no
# filter names would never run, and nothing would say so), the long suites
# run alone, and the cases of a parameterized suite are grouped by family.
#
#   cmake -DSCRIPT=<descobre_testes.cmake> -DPASTA=<scratch folder> -P descobre_testes_verifica.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${PASTA})
file(MAKE_DIRECTORY ${PASTA})

# A program that lists its cases as a GoogleTest program does.
set(lista "Basico.\n  Um\n  Dois\n  DISABLED_Tres\n")
foreach(s Outra1 Outra2 Outra3 Outra4 Outra5 Outra6 Outra7)
  string(APPEND lista "${s}.\n  Caso\n")
endforeach()
string(APPEND lista "Limites.\n  Grande\n")
string(APPEND lista "Registro/Varredura.\n")
foreach(f bematech daruma)
  foreach(i RANGE 1 10)
    string(APPEND lista "  Livros/${f}_${i}  # GetParam() = ${f}\n")
  endforeach()
endforeach()
string(APPEND lista "  Livros/epson  # GetParam() = epson\n")
string(APPEND lista "Casos/Numeros.\n  Regra/0  # GetParam() = 0\n  Regra/1  # GetParam() = 1\n")
string(APPEND lista "Paradas/RFDParada.\n  Morto/A\n  Morto/B\n")
file(WRITE ${PASTA}/lista.txt "${lista}")
file(WRITE ${PASTA}/programa.sh "#!/bin/sh\ncat '${PASTA}/lista.txt'\n")
file(CHMOD ${PASTA}/programa.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

execute_process(COMMAND ${CMAKE_COMMAND} -DEXE=${PASTA}/programa.sh -DSAIDA=${PASTA}/suites.cmake
                        -DPROPRIEDADES=TIMEOUT|300 -P ${SCRIPT}
                RESULT_VARIABLE r ERROR_VARIABLE erros)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the script failed: ${erros}")
endif()
file(READ ${PASTA}/suites.cmake saida)

# Every case listed, by full name.
set(casos "")
set(suite "")
string(REPLACE "\n" ";" linhas "${lista}")
foreach(l IN LISTS linhas)
  string(REGEX REPLACE "#.*" "" l "${l}")
  string(STRIP "${l}" limpa)
  if(limpa STREQUAL "" OR limpa MATCHES "^DISABLED_")
    continue()
  endif()
  if(l MATCHES "^ ")
    list(APPEND casos "${suite}.${limpa}")
  else()
    string(REGEX REPLACE "\\.$" "" suite "${limpa}")
  endif()
endforeach()

# What each CTest test runs.
string(REGEX MATCHALL "add_test\\(\\[==\\[[^]]*\\]==\\] \\[==\\[[^]]*\\]==\\] \\[==\\[--gtest_filter=[^]]*\\]==\\]\\)" testes "${saida}")
set(vistos "")
set(nomes "")
foreach(t IN LISTS testes)
  string(REGEX REPLACE "^add_test\\(\\[==\\[([^]]*)\\]==\\].*$" "\\1" nome "${t}")
  string(REGEX REPLACE "^.*--gtest_filter=([^]]*)\\]==\\]\\)$" "\\1" filtro "${t}")
  list(APPEND nomes "${nome}")
  string(REPLACE ":" ";" padroes "${filtro}")
  foreach(p IN LISTS padroes)
    set(achou OFF)
    foreach(c IN LISTS casos)
      if(p MATCHES "^(.*)\\.\\*$")
        string(FIND "${c}" "${CMAKE_MATCH_1}." pos)
        if(pos EQUAL 0)
          list(APPEND vistos "${c}")
          set(achou ON)
        endif()
      elseif(p STREQUAL c)
        list(APPEND vistos "${c}")
        set(achou ON)
      endif()
    endforeach()
    if(NOT achou)
      message(FATAL_ERROR "${nome}: the filter ${p} runs no listed case")
    endif()
  endforeach()
endforeach()
foreach(c IN LISTS casos)
  set(n 0)
  foreach(v IN LISTS vistos)
    if(v STREQUAL c)
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "the case ${c} runs in ${n} CTest tests")
  endif()
endforeach()

# The long suite alone, the parameterized cases by family (at most eight
# to a process), the program-stop cases one each.
foreach(esperado
    "Limites"
    "Registro/Varredura.Livros/bematech_1de2" "Registro/Varredura.Livros/bematech_2de2"
    "Registro/Varredura.Livros/daruma_1de2" "Registro/Varredura.Livros/epson"
    "Casos/Numeros.Regra"
    "Paradas/RFDParada.Morto/A" "Paradas/RFDParada.Morto/B")
  if(NOT esperado IN_LIST nomes)
    message(FATAL_ERROR "no CTest test named ${esperado}: ${nomes}")
  endif()
endforeach()
list(LENGTH nomes total)
message(STATUS "${total} CTest tests, every case once")
