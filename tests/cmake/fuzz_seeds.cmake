# The fuzz targets (fuzz/) run once over their seed corpora as tests, so a
# crash on a known input is caught by every test run. Running seeds needs no
# fuzzer: each target's entry point is built here, with this tree's compiler,
# sanitizers and library, beside a small runner (fuzz/RodaSementes.cpp) that
# hands it every seed file in turn. Only the header that splits an input into
# values comes from clang; without it the seed runs are left out with a
# warning. `make fuzz` builds the real fuzzers with clang on their own.
set(VORN_FUZZ_FONTE ${CMAKE_SOURCE_DIR}/fuzz)
if(NOT EXISTS ${VORN_FUZZ_FONTE}/RodaSementes.cpp)
  return()
endif()

file(GLOB VORN_CLANG_INCLUDES LIST_DIRECTORIES true /usr/lib/llvm-*/lib/clang/*/include)
find_path(VORN_FUZZED_DATA_PROVIDER fuzzer/FuzzedDataProvider.h PATHS ${VORN_CLANG_INCLUDES} NO_DEFAULT_PATH)
if(NOT VORN_FUZZED_DATA_PROVIDER)
  message(WARNING "fuzzer/FuzzedDataProvider.h (clang's) not found: the fuzz seed tests are not built "
                  "(Debian: clang)")
  return()
endif()
# Only that header: the rest of clang's folder holds its own builtin headers,
# which g++ must not see.
set(VORN_FUZZ_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/fuzz_include)
file(MAKE_DIRECTORY ${VORN_FUZZ_INCLUDE}/fuzzer)
configure_file(${VORN_FUZZED_DATA_PROVIDER}/fuzzer/FuzzedDataProvider.h
               ${VORN_FUZZ_INCLUDE}/fuzzer/FuzzedDataProvider.h COPYONLY)

file(GLOB VORN_FUZZ_ALVOS CONFIGURE_DEPENDS ${VORN_FUZZ_FONTE}/fuzz_*.cpp)
foreach(src ${VORN_FUZZ_ALVOS})
  get_filename_component(alvo ${src} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" corpus ${alvo})
  add_executable(sementes_${corpus} ${src} ${VORN_FUZZ_FONTE}/RodaSementes.cpp)
  target_include_directories(sementes_${corpus} SYSTEM PRIVATE ${VORN_FUZZ_INCLUDE})
  target_link_libraries(sementes_${corpus} PRIVATE vornsim)
  vorn_options(sementes_${corpus})
  add_test(NAME fuzz_sementes_${corpus}
    COMMAND sementes_${corpus} ${VORN_FUZZ_FONTE}/corpus/${corpus})
  set_tests_properties(fuzz_sementes_${corpus} PROPERTIES TIMEOUT 300 LABELS fuzz)
endforeach()
