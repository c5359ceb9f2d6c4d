# Runs one fuzz target once over every file of its seed corpus (no fuzzing):
#   cmake -DALVO=<binary> -DCORPUS=<folder> -P RodaSementes.cmake
# Fails when the folder has no seed or when any seed crashes the target.
if(NOT ALVO OR NOT CORPUS)
  message(FATAL_ERROR "usage: cmake -DALVO=<binary> -DCORPUS=<folder> -P RodaSementes.cmake")
endif()
if(NOT EXISTS "${ALVO}")
  message(FATAL_ERROR "fuzz target not built: ${ALVO}")
endif()
file(GLOB sementes LIST_DIRECTORIES false "${CORPUS}/*")
if(NOT sementes)
  message(FATAL_ERROR "no seed in ${CORPUS}")
endif()
list(SORT sementes)
execute_process(COMMAND "${ALVO}" -rss_limit_mb=2048 -timeout=60 ${sementes}
  RESULT_VARIABLE resultado)
if(NOT resultado EQUAL 0)
  message(FATAL_ERROR "${ALVO} failed on a seed of ${CORPUS} (exit ${resultado})")
endif()
list(LENGTH sementes n)
message(STATUS "${n} seeds of ${CORPUS}: no finding")
