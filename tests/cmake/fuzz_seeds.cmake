# The fuzz targets (fuzz/) run once over their seed corpora as tests, so a
# crash on a known input is caught by every test run. The targets are built
# with clang into <build>/fuzz as a project of their own while this tree
# builds; without clang and its libFuzzer runtime they are left out with a
# warning.
include(ExternalProject)

set(VORN_FUZZ_FONTE ${CMAKE_SOURCE_DIR}/fuzz)
if(NOT EXISTS ${VORN_FUZZ_FONTE}/CMakeLists.txt)
  return()
endif()

find_program(VORN_CLANGXX NAMES clang++ clang++-14)
if(VORN_CLANGXX AND NOT DEFINED VORN_LIBFUZZER_OK)
  # libFuzzer comes with clang's runtime package: try linking a target.
  set(sonda ${CMAKE_CURRENT_BINARY_DIR}/sonda_libfuzzer)
  file(WRITE ${sonda}.cpp
    "#include <cstdint>\n#include <cstddef>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${VORN_CLANGXX} -fsanitize=fuzzer,address,undefined ${sonda}.cpp -o ${sonda}
    RESULT_VARIABLE resultado OUTPUT_QUIET ERROR_QUIET)
  # Only success is remembered: a runtime installed later is found next time.
  if(resultado EQUAL 0)
    set(VORN_LIBFUZZER_OK ON CACHE INTERNAL "clang links libFuzzer targets")
  endif()
endif()
if(NOT VORN_CLANGXX OR NOT VORN_LIBFUZZER_OK)
  message(WARNING "clang with libFuzzer not found: the fuzz seed tests are not built "
                  "(Debian: clang and libclang-rt-14-dev)")
  return()
endif()

set(VORN_FUZZ_BINARIOS ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(vornfuzz
  SOURCE_DIR ${VORN_FUZZ_FONTE}
  BINARY_DIR ${VORN_FUZZ_BINARIOS}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VORN_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  INSTALL_COMMAND ""
  # The fuzz project tracks its own sources: building it again is cheap when
  # nothing changed, and it must follow every change of the library.
  BUILD_ALWAYS ON)

file(GLOB VORN_FUZZ_ALVOS CONFIGURE_DEPENDS ${VORN_FUZZ_FONTE}/fuzz_*.cpp)
foreach(src ${VORN_FUZZ_ALVOS})
  get_filename_component(alvo ${src} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" corpus ${alvo})
  add_test(NAME fuzz_sementes_${corpus}
    COMMAND ${CMAKE_COMMAND} -DALVO=${VORN_FUZZ_BINARIOS}/${alvo} -DCORPUS=${VORN_FUZZ_FONTE}/corpus/${corpus}
            -P ${VORN_FUZZ_FONTE}/RodaSementes.cmake)
  set_tests_properties(fuzz_sementes_${corpus} PROPERTIES TIMEOUT 300 LABELS fuzz)
endforeach()
