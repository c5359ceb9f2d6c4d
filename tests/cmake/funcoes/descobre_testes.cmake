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
macro(acrescenta nome filtro pular)
  string(APPEND conteudo "add_test([==[${nome}]==] [==[${EXE}]==] [==[--gtest_filter=${filtro}]==])\n")
  string(APPEND conteudo "set_tests_properties([==[${nome}]==] PROPERTIES WORKING_DIRECTORY [==[${pasta}]==]")
  if(${pular})
    # Only a test of one case is skipped as a whole; a suite run with one
    # skipped case still reports its failures.
    string(APPEND conteudo " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  foreach(p IN LISTS PROPRIEDADES)
    string(APPEND conteudo " [==[${p}]==]")
  endforeach()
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
