# The CTest tests of a test program.
#
# Every test process pays the sanitizers' start-up and the loading of the
# shared library and simulators (about a third of a second of processor
# time): one process per test case spent more on starting than on testing.
# So a few suites run in one process (--gtest_filter=A.*:B.*, the CTest test
# named A+B), the long ones each alone. The cases of a
# parameterized suite (Prefix/Suite.Case/Param: each a whole family or
# setting, often slow) run a few to a process, so that they spread over the
# cores without each paying a start of its own: the cases that share the
# parameter's leading letters (the family, mostly), up to a count per suite
# (VORN_CASOS_POR_PROCESSO). The list is taken from the program after each
# build.
#
#   vorn_descobre_testes(<test program> [PROPRIEDADES <property> <value>...])
#
# Script mode (run after the build; RODA is the runner each test goes
# through, vorn_roda_grupo):
#   cmake -DEXE=<program> -DSAIDA=<file> -DRODA=<runner> -DPROPRIEDADES=<list> -P descobre_testes.cmake
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(VORN_DESCOBRE_TESTES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  # The runner of every CTest test (tests/cmake/roda/roda_grupo.cpp). It
  # starts a few hundred times a run beside the test programs, so it is
  # built plain: none of the tree's sanitizers or options, which would make
  # each start cost more than the small job it does, and linked statically,
  # which halves the page faults of its start (the loader's work on the C++
  # runtime).
  if(NOT TARGET vorn_roda_grupo)
    add_executable(vorn_roda_grupo ${CMAKE_CURRENT_LIST_DIR}/../roda/roda_grupo.cpp)
    set_property(TARGET vorn_roda_grupo PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra)
    set_property(TARGET vorn_roda_grupo PROPERTY LINK_OPTIONS -static)
  endif()
  function(vorn_descobre_testes alvo)
    cmake_parse_arguments(ARG "" "" "PROPRIEDADES" ${ARGN})
    set(saida ${CMAKE_CURRENT_BINARY_DIR}/${alvo}_suites.cmake)
    string(REPLACE ";" "|" propriedades "${ARG_PROPRIEDADES}")
    add_custom_command(TARGET ${alvo} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${alvo}> -DSAIDA=${saida}
              -DRODA=$<TARGET_FILE:vorn_roda_grupo>
              "-DPROPRIEDADES=${propriedades}" -P ${VORN_DESCOBRE_TESTES_SCRIPT}
      BYPRODUCTS ${saida}
      VERBATIM)
    # The listed tests name the runner: it is there before the listing.
    add_dependencies(${alvo} vorn_roda_grupo)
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
if(NOT RODA)
  message(FATAL_ERROR "descobre_testes.cmake: -DRODA=<vorn_roda_grupo> not given")
endif()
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
  "^RFDParadaReal$" 60
  "^Registro/FalhasFamilias[.].*/(epson|dataregis|ncr|fiscnet|icash|swedastx)_" 40
  "^Registro/NaoFiscalFamilias[.]" 30
  "^Registro/FalhasFamilias[.]" 8
  "^Registro/RFDDiaInteiro[.]" 6
  "^Registro/DiaFamiliasLivros[.]" 10
  "^Registro/FalhasFamiliasLivros[.].*/dataregis" 4
  "^Registro/FalhasFamiliasLivros[.]" 3
  "^Conjuntos/LeitoresFamilias[.].*/dataregis" 10
  "^(Limites|Fistor|FalhasRecibo|DataRegisEstado)$" 15
  "FimAFim$" 10
  "/" 2)
# Suites whose few cases each run long: one process per case, as a
# parameterized suite's, so that they spread over the cores.
set(VORN_SUITES_POR_CASO "(^|/)RFDParada$")
# Cases of a parameterized suite run in one process (the CTest name of a
# case, the count; the first pattern that matches, else the default): the
# long cases alone, the short ones by the dozen: a process's start and end
# (the sanitizers' set-up, their leak scan) cost thousands of page faults, the
# dearest thing a test run does on a virtual machine, and a group of a few
# seconds still spreads over the cores.
set(VORN_CASOS_POR_PROCESSO
  "(^|/)RFDParada[.]" 1
  "^Registro/FalhasFamilias[.]" 1
  "^Conjuntos/LeitoresFamilias[.]" 2)
set(VORN_CASOS_POR_PROCESSO_PADRAO 16)
# Suites without parameters run a few to a process as well (consecutive
# ones, up to this many), but for the long ones, which run alone.
# (The check of the runner sets it to 1, to see each suite alone.)
if(NOT DEFINED SUITES_POR_PROCESSO)
  set(SUITES_POR_PROCESSO 12)
endif()
set(VORN_SUITES_POR_PROCESSO ${SUITES_POR_PROCESSO})
set(VORN_SUITES_SOZINHAS "^(DataRegisEstado|FalhasRecibo|Limites|Fistor|ImpressoraSimulada|RFDFalhas|RFDParadaReal|.*FimAFim)$")
# Tests that run in real time through processes of their own (the program
# killed over a pseudo-terminal): on a machine loaded with other builds they
# take several times as long, and a time limit sized for an idle machine
# would stop a run that was still passing (pattern, seconds; replaces the
# program's own limit).
set(VORN_TEMPOS_LIMITE "^RFDParadaReal$" 900)
# AddressSanitizer's settings for the tests that run thousands of whole
# documents in one process, or fork a child per case (pattern, options added
# to ASAN_OPTIONS). Each freed block waits in the sanitizer's quarantine: such
# a test then takes nearly every block from memory never touched before (in a
# forked child, a page of the parent's copied each time), a page fault and a
# cache miss each, and runs at less than half its speed. Without the
# quarantine it reuses what it freed (a use after free is still caught when
# the block was not handed out again), and the allocation's own frame is
# enough to find a fault it reports.
set(VORN_SANITIZADOR
  "^(Conjuntos/RFDVarredura|Registro/DiaFamiliasLivros)[.]" "malloc_context_size=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0")

# The value of the first pattern of a (pattern value...) table that matches
# `nome`, or "" when none does.
function(valor_da_tabela tabela nome var)
  set(r "")
  list(LENGTH ${tabela} n)
  set(i 0)
  while(i LESS n AND r STREQUAL "")
    list(GET ${tabela} ${i} padrao)
    math(EXPR j "${i} + 1")
    if("${nome}" MATCHES "${padrao}")
      list(GET ${tabela} ${j} r)
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  set(${var} "${r}" PARENT_SCOPE)
endfunction()

# One CTest test: `nome` runs the cases of `filtro`, the full names in
# `lista`; `unidades` suites or cases, each costing what the first one's
# name says. It runs through the runner (RODA: program, filter, cases,
# report), which fails it when a case of `lista` did not report and prints
# the line below when one was skipped and none failed: CTest then shows the
# whole test as skipped, so a skip is seen in the summary. (The case list
# goes on the command line: the longest, a few thousand bytes, is far from
# the system's limit of 128 KiB for one argument.)
get_filename_component(pasta_relatorios ${SAIDA} DIRECTORY)
get_filename_component(nome_saida ${SAIDA} NAME_WE)
set(pasta_relatorios ${pasta_relatorios}/${nome_saida}_relatorios)
file(MAKE_DIRECTORY ${pasta_relatorios})
macro(acrescenta nome filtro lista unidades primeiro)
  string(REPLACE ";" ":" nomes_casos "${${lista}}")
  string(MD5 arquivo_relatorio "${nome}")
  string(APPEND conteudo "add_test([==[${nome}]==] [==[${RODA}]==] [==[${EXE}]==] "
                         "[==[${filtro}]==] [==[${nomes_casos}]==] "
                         "[==[${pasta_relatorios}/${arquivo_relatorio}.json]==])\n")
  string(APPEND conteudo "set_tests_properties([==[${nome}]==] PROPERTIES WORKING_DIRECTORY [==[${pasta}]==]")
  valor_da_tabela(VORN_CUSTOS "${primeiro}" custo)
  if(NOT custo STREQUAL "")
    math(EXPR custo "${custo} * ${unidades}")
    string(APPEND conteudo " COST ${custo}")
  endif()
  string(APPEND conteudo " SKIP_REGULAR_EXPRESSION [==[vorn-grupo: casos pulados]==]")
  foreach(p IN LISTS PROPRIEDADES)
    string(APPEND conteudo " [==[${p}]==]")
  endforeach()
  valor_da_tabela(VORN_TEMPOS_LIMITE "${primeiro}" limite)
  if(NOT limite STREQUAL "")
    string(APPEND conteudo " TIMEOUT ${limite}")
  endif()
  valor_da_tabela(VORN_SANITIZADOR "${primeiro}" opcoes_asan)
  if(NOT opcoes_asan STREQUAL "")
    string(APPEND conteudo " ENVIRONMENT_MODIFICATION [==[ASAN_OPTIONS=string_append:::${opcoes_asan}]==]")
  endif()
  string(APPEND conteudo ")\n")
endmacro()

set(suite "")
set(casos "")
set(separa OFF)
set(por_caso OFF)
# The suites waiting for a process of their own.
set(pendentes "")
# (Each pending suite's cases are in casos_pendentes_<suite>.)
macro(fecha_pendentes)
  if(pendentes)
    string(REPLACE ";" "+" nome_pendentes "${pendentes}")
    list(TRANSFORM pendentes APPEND ".*" OUTPUT_VARIABLE filtro_pendentes)
    string(REPLACE ";" ":" filtro_pendentes "${filtro_pendentes}")
    set(casos_grupo "")
    foreach(s IN LISTS pendentes)
      list(APPEND casos_grupo ${casos_pendentes_${s}})
    endforeach()
    list(LENGTH pendentes n_pendentes)
    list(GET pendentes 0 primeira)
    acrescenta("${nome_pendentes}" "${filtro_pendentes}" casos_grupo ${n_pendentes} "${primeira}")
    set(pendentes "")
  endif()
endmacro()

macro(fecha_suite)
  if(NOT suite STREQUAL "" AND NOT separa AND casos)
    list(TRANSFORM casos PREPEND "${suite}." OUTPUT_VARIABLE casos_suite)
    if(suite MATCHES "${VORN_SUITES_SOZINHAS}")
      acrescenta("${suite}" "${suite}.*" casos_suite 1 "${suite}")
    else()
      set(casos_pendentes_${suite} ${casos_suite})
      list(APPEND pendentes "${suite}")
      list(LENGTH pendentes n_pendentes)
      if(n_pendentes GREATER_EQUAL VORN_SUITES_POR_PROCESSO)
        fecha_pendentes()
      endif()
    endif()
  elseif(NOT suite STREQUAL "")
    # The cases in groups: consecutive cases of one test whose parameters
    # share their first word, up to the suite's count.
    set(ngrupos 0)
    set(chave_atual "")
    foreach(caso IN LISTS casos)
      string(REGEX REPLACE "^([^/]*/[A-Za-z]*).*$" "\\1" chave "${caso}")
      if(por_caso)
        set(maximo 1)
      else()
        valor_da_tabela(VORN_CASOS_POR_PROCESSO "${suite}.${caso}" maximo)
        if(maximo STREQUAL "")
          set(maximo ${VORN_CASOS_POR_PROCESSO_PADRAO})
        endif()
      endif()
      set(novo ON)
      if(ngrupos GREATER 0 AND chave STREQUAL chave_atual)
        list(LENGTH grupo_${ngrupos} ja)
        if(ja LESS maximo)
          set(novo OFF)
        endif()
      endif()
      if(novo)
        math(EXPR ngrupos "${ngrupos} + 1")
        set(grupo_${ngrupos} "")
        set(chave_${ngrupos} "${chave}")
        set(chave_atual "${chave}")
      endif()
      list(APPEND grupo_${ngrupos} "${suite}.${caso}")
    endforeach()
    # A group is named by its key, numbered when the key has several.
    foreach(g RANGE 1 ${ngrupos})
      if(ngrupos EQUAL 0)
        break()
      endif()
      list(LENGTH grupo_${g} n)
      list(GET grupo_${g} 0 primeiro)
      if(n EQUAL 1)
        acrescenta("${primeiro}" "${primeiro}" grupo_${g} 1 "${primeiro}")
        continue()
      endif()
      set(mesma 0)
      set(ordem 0)
      foreach(h RANGE 1 ${ngrupos})
        if(chave_${h} STREQUAL chave_${g})
          math(EXPR mesma "${mesma} + 1")
          if(h LESS_EQUAL g)
            set(ordem ${mesma})
          endif()
        endif()
      endforeach()
      string(REGEX REPLACE "/$" "" nome "${suite}.${chave_${g}}")
      if(mesma GREATER 1)
        string(APPEND nome "_${ordem}de${mesma}")
      endif()
      string(REPLACE ";" ":" filtro "${grupo_${g}}")
      acrescenta("${nome}" "${filtro}" grupo_${g} ${n} "${primeiro}")
    endforeach()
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
    set(por_caso OFF)
    if(suite MATCHES "/")
      set(separa ON)
    endif()
    foreach(padrao IN LISTS VORN_SUITES_POR_CASO)
      if(suite MATCHES "${padrao}")
        set(separa ON)
        set(por_caso ON)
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
fecha_pendentes()

file(WRITE ${SAIDA} "${conteudo}")
