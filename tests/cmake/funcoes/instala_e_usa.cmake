# Script (cmake -P): installs a build tree under a prefix, then configures,
# builds and runs the tiny application of tests/instalacao/app against it.
#   cmake -DARVORE=<build> -DAPP=<app source> -DDESTINO=<scratch> -DCXX=<compiler> -P instala_e_usa.cmake
if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()  # included by the tests' CMakeLists: nothing to define
endif()
file(REMOVE_RECURSE ${DESTINO})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${ARVORE} --prefix ${DESTINO}/prefixo
  RESULT_VARIABLE r OUTPUT_QUIET)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${r})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${APP} -B ${DESTINO}/app -DCMAKE_PREFIX_PATH=${DESTINO}/prefixo
  -DCMAKE_CXX_COMPILER=${CXX} RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the application's find_package(VornECF) failed (${r})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${DESTINO}/app RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the application did not build against the installed tree (${r})")
endif()
execute_process(COMMAND ${DESTINO}/app/app RESULT_VARIABLE r OUTPUT_VARIABLE saida)
message(STATUS "app: ${saida}")
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the application failed (${r})")
endif()
file(REMOVE_RECURSE ${DESTINO})
