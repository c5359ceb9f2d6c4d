# Runs one CTest test of a test program: the cases of a filter in one
# process, then checks from the program's own report that every case it was
# given ran, and tells CTest about the ones skipped.
#
# GoogleTest's exit code alone says too little for a group of cases: a case
# that calls GTEST_SKIP() returns 0 like a pass, so CTest counted the group
# as passed and the skip vanished from the summary; and a case that ends the
# process early with status 0 (exit(0) in a library, a stray fork's child)
# drops every case after it without a word. So the program writes its report
# (--gtest_output=json) and this script compares it with the list of cases
# the group holds: a case that did not report fails the group, and a group
# whose cases all passed or skipped, with at least one skipped, prints the
# line that SKIP_REGULAR_EXPRESSION (vorn_descobre_testes) turns into
# "Skipped" in CTest's summary. A group with a failure never prints it, so a
# failure is never hidden by a skip beside it.
#
#   cmake -DEXE=<program> -DFILTRO=<gtest filter> -DCASOS=<Suite.Case:...>
#         -DRELATORIO=<report file> -P roda_grupo.cmake
# (It stays out of tests/cmake/funcoes, whose files tests/CMakeLists.txt
# includes: this one only runs as a script.)
cmake_policy(VERSION 3.25)

# The line CTest looks for; vorn_descobre_testes uses the same text.
set(VORN_MARCA_PULADOS "vorn-grupo: casos pulados")

file(REMOVE "${RELATORIO}")
execute_process(COMMAND "${EXE}" "--gtest_filter=${FILTRO}" "--gtest_output=json:${RELATORIO}"
                RESULT_VARIABLE resultado)

# Names are compared with every run of bytes outside printable ASCII as one
# "?": a test name holds the program's own text bytes (Windows-1252), which
# the report's JSON reader gives back as replacement characters.
string(REGEX REPLACE "[^ -~]+" "?" esperados "${CASOS}")
string(REPLACE ":" ";" esperados "${esperados}")
list(LENGTH esperados n_esperados)
if(NOT resultado STREQUAL "0")
  file(REMOVE "${RELATORIO}")
  message(FATAL_ERROR "vorn-grupo: ${EXE} ended with ${resultado}")
endif()
if(NOT EXISTS "${RELATORIO}")
  message(FATAL_ERROR "vorn-grupo: the program ended without its report: a case stopped the process early; "
                      "none of the ${n_esperados} cases is known to have run")
endif()
file(READ "${RELATORIO}" relatorio)
file(REMOVE "${RELATORIO}")

set(rodaram "")
set(pulados "")
set(falharam "")
string(JSON n_suites ERROR_VARIABLE erro LENGTH "${relatorio}" testsuites)
if(erro)
  message(FATAL_ERROR "vorn-grupo: the program's report cannot be read: ${erro}")
endif()
if(n_suites GREATER 0)
  math(EXPR ultima_suite "${n_suites} - 1")
  foreach(i RANGE ${ultima_suite})
    string(JSON suite GET "${relatorio}" testsuites ${i} name)
    string(JSON n_casos LENGTH "${relatorio}" testsuites ${i} testsuite)
    if(n_casos EQUAL 0)
      continue()
    endif()
    math(EXPR ultimo_caso "${n_casos} - 1")
    foreach(j RANGE ${ultimo_caso})
      string(JSON caso GET "${relatorio}" testsuites ${i} testsuite ${j} name)
      string(JSON situacao GET "${relatorio}" testsuites ${i} testsuite ${j} status)
      if(NOT situacao STREQUAL "RUN")
        continue()
      endif()
      string(REGEX REPLACE "[^ -~]+" "?" caso "${suite}.${caso}")
      list(APPEND rodaram "${caso}")
      string(JSON falhas ERROR_VARIABLE sem_falhas LENGTH "${relatorio}" testsuites ${i} testsuite ${j} failures)
      string(JSON final GET "${relatorio}" testsuites ${i} testsuite ${j} result)
      if(NOT sem_falhas AND falhas GREATER 0)
        list(APPEND falharam "${caso}")
      elseif(final STREQUAL "SKIPPED")
        list(APPEND pulados "${caso}")
      endif()
    endforeach()
  endforeach()
endif()

set(faltam "")
foreach(c IN LISTS esperados)
  if(NOT c IN_LIST rodaram)
    list(APPEND faltam "${c}")
  endif()
endforeach()
if(faltam)
  list(LENGTH faltam n_faltam)
  string(REPLACE ";" "\n  " faltam "${faltam}")
  message(FATAL_ERROR "vorn-grupo: ${n_faltam} of ${n_esperados} cases did not report (the process stopped "
                      "before them, or the filter missed them):\n  ${faltam}")
endif()
if(falharam)
  string(REPLACE ";" "\n  " falharam "${falharam}")
  message(FATAL_ERROR "vorn-grupo: failed:\n  ${falharam}")
endif()
if(pulados)
  list(LENGTH pulados n_pulados)
  string(REPLACE ";" "\n  " pulados "${pulados}")
  message(STATUS "${VORN_MARCA_PULADOS}: ${n_pulados} of ${n_esperados}\n  ${pulados}")
endif()
