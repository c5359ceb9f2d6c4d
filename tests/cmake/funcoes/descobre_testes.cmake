# The CTest tests of a test program, one per test suite.
#
# Every test process pays the sanitizers' start-up and the loading of the
# shared library and simulators (about half a second of processor time): one
# process per test case spent more on starting than on testing. So a suite
# runs in one process (--gtest_filter=Suite.*), and only the cases of
# parameterized suites (Prefix/Suite.Case/Param: each a whole family or
# setting, often slow) stay one process each, so that they spread over the
# cores. The list is taken from the program after each build.
#
#   vorn_descobre_testes(<test program> [PROPRIEDADES <property> <value>...])
#
# Script mode (run after the build):
#   cmake -DEXE=<program> -DSAIDA=<file> -DPROPRIEDADES=<list> -P descobre_testes.cmake
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(VORN_DESCOBRE_TESTES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  function(vorn_descobre_testes alvo)
    cmake_parse_arguments(ARG "" "" "PROPRIEDADES" ${ARGN})
    set(saida ${CMAKE_CURRENT_BINARY_DIR}/${alvo}_suites.cmake)
    string(REPLACE ";" "|" propriedades "${ARG_PROPRIEDADES}")
    add_custom_command(TARGET ${alvo} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${alvo}> -DSAIDA=${saida}
              "-DPROPRIEDADES=${propriedades}" -P ${VORN_DESCOBRE_TESTES_SCRIPT}
      BYPRODUCTS ${saida}
      VERBATIM)
    # A change of this script (the costs above all) lists the tests again.
    set_property(TARGET ${alvo} APPEND PROPERTY LINK_DEPENDS ${VORN_DESCOBRE_TESTES_SCRIPT})
    # A program that was not built (or whose list failed) shows as one
    # failing test instead of stopping CTest.
    set(inclui ${CMAKE_CURRENT_BINARY_DIR}/${alvo}_inclui.cmake)
    file(WRITE ${inclui}
      "if(EXISTS [==[${saida}]==])\n  include([==[${saida}]==])\nelse()\n"
      "  add_test([==[${alvo}_nao_construido]==] [==[${alvo}_nao_construido]==])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${inclui})
  endfunction()
  return()
endif()

cmake_policy(VERSION 3.25)
execute_process(COMMAND ${EXE} --gtest_list_tests
  RESULT_VARIABLE resultado OUTPUT_VARIABLE lista ERROR_VARIABLE erros)
if(NOT resultado EQUAL 0)
  file(REMOVE ${SAIDA})
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${resultado}):\n${lista}\n${erros}")
endif()

get_filename_component(pasta ${EXE} DIRECTORY)
set(conteudo "")
string(REPLACE "|" ";" PROPRIEDADES "${PROPRIEDADES}")

# What a test costs, in seconds of one run, by its CTest name (the first
# pattern that matches): CTest starts the costliest tests first, so that a
# long one does not start last and hold the end of the run alone. A tree
# that has run its tests once schedules by its own timings
# (Testing/Temporary/CTestCostData.txt); these figures are for a fresh one.
set(VORN_CUSTOS
  "(^|/)RFDParada[.]" 60
  "^Registro/FalhasFamilias[.].*/(epson|dataregis|ncr|fiscnet|icash|swedastx)_" 40
  "^Registro/NaoFiscalFamilias[.]" 30
  "^Registro/FalhasFamilias[.]" 8
  "^Registro/RFDDiaInteiro[.]" 6
  "^Registro/FalhasFamiliasLivros[.]" 3
  "^(Limites|Fistor|FalhasRecibo)$" 15
  "/" 2)
# Suites whose few cases each run long: one process per case, as a
# parameterized suite's, so that they spread over the cores.
set(VORN_SUITES_POR_CASO "(^|/)RFDParada$")
# Tests that run in real time through processes of their own (a stop after
# every write step, each a child program over a pseudo-terminal): on a
# machine loaded with other builds they take several times as long, and a
# time limit sized for an idle machine would stop a run that was still
# passing (pattern, seconds; replaces the program's own limit).
set(VORN_TEMPOS_LIMITE "(^|/)RFDParada[.]" 1800)

macro(acrescenta nome filtro pular)
  string(APPEND conteudo "add_test([==[${nome}]==] [==[${EXE}]==] [==[--gtest_filter=${filtro}]==])\n")
  string(APPEND conteudo "set_tests_properties([==[${nome}]==] PROPERTIES WORKING_DIRECTORY [==[${pasta}]==]")
  set(custo "")
  list(LENGTH VORN_CUSTOS ncustos)
  set(i 0)
  while(i LESS ncustos AND custo STREQUAL "")
    list(GET VORN_CUSTOS ${i} padrao)
    math(EXPR j "${i} + 1")
    list(GET VORN_CUSTOS ${j} valor)
    if("${nome}" MATCHES "${padrao}")
      set(custo ${valor})
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  if(NOT custo STREQUAL "")
    string(APPEND conteudo " COST ${custo}")
  endif()
  if(${pular})
    # Only a test of one case is skipped as a whole; a suite run with one
    # skipped case still reports its failures.
    string(APPEND conteudo " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  foreach(p IN LISTS PROPRIEDADES)
    string(APPEND conteudo " [==[${p}]==]")
  endforeach()
  list(LENGTH VORN_TEMPOS_LIMITE nlimites)
  set(i 0)
  while(i LESS nlimites)
    list(GET VORN_TEMPOS_LIMITE ${i} padrao)
    math(EXPR j "${i} + 1")
    list(GET VORN_TEMPOS_LIMITE ${j} valor)
    if("${nome}" MATCHES "${padrao}")
      string(APPEND conteudo " TIMEOUT ${valor}")
      break()
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  string(APPEND conteudo ")\n")
endmacro()

set(suite "")
set(casos "")
set(separa OFF)
macro(fecha_suite)
  if(NOT suite STREQUAL "")
    if(separa)
      foreach(caso IN LISTS casos)
        acrescenta("${suite}.${caso}" "${suite}.${caso}" ON)
      endforeach()
    elseif(casos)
      acrescenta("${suite}" "${suite}.*" OFF)
    endif()
  endif()
endmacro()

string(REPLACE ";" "\\;" lista "${lista}")
string(REPLACE "\n" ";" linhas "${lista}")
foreach(linha IN LISTS linhas)
  # Comments carry the parameter or type: "  Caso/3  # GetParam() = ..."
  string(REGEX REPLACE "#.*" "" linha "${linha}")
  string(STRIP "${linha}" limpa)
  if(limpa STREQUAL "")
    continue()
  endif()
  if(NOT linha MATCHES "^ ")
    fecha_suite()
    string(REGEX REPLACE "\\.$" "" suite "${limpa}")
    set(casos "")
    set(separa OFF)
    if(suite MATCHES "/")
      set(separa ON)
    endif()
    foreach(padrao IN LISTS VORN_SUITES_POR_CASO)
      if(suite MATCHES "${padrao}")
        set(separa ON)
      endif()
    endforeach()
  else()
    if(limpa MATCHES "^DISABLED_")
      continue()
    endif()
    list(APPEND casos "${limpa}")
    if(limpa MATCHES "/")
      set(separa ON)
    endif()
  endif()
endforeach()
fecha_suite()

file(WRITE ${SAIDA} "${conteudo}")
