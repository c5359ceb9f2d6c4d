# Stand-ins for the Bematech export libraries, built under the makers' base
# names (Bemafi32.so, BemaMFD.so, BemaMFD2.so) so that the driver's loader finds
# them in the program's folder; a second Bemafi32.so lacks one entry point.
set(VORN_BEMADLL_DIR ${CMAKE_CURRENT_BINARY_DIR}/bemadll)
set(VORN_BEMADLL_SRC ${CMAKE_CURRENT_SOURCE_DIR}/bemadll/BemaDllTeste.cpp)

function(vorn_bemadll alvo nome pasta)
  add_library(${alvo} SHARED ${VORN_BEMADLL_SRC})
  vorn_options(${alvo})
  target_compile_definitions(${alvo} PRIVATE ${ARGN})
  set_target_properties(${alvo} PROPERTIES
    PREFIX "" OUTPUT_NAME ${nome} SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${pasta})
endfunction()

vorn_bemadll(vornbemadll_fi Bemafi32 ${VORN_BEMADLL_DIR} BEMADLL_FI)
vorn_bemadll(vornbemadll_mfd BemaMFD ${VORN_BEMADLL_DIR} BEMADLL_MFD)
vorn_bemadll(vornbemadll_mfd2 BemaMFD2 ${VORN_BEMADLL_DIR} BEMADLL_MFD2)
vorn_bemadll(vornbemadll_fi_semretorno Bemafi32 ${VORN_BEMADLL_DIR}/semretorno BEMADLL_FI BEMADLL_SEM_RETORNO)

if(TARGET bematech_dll_test)
  add_dependencies(bematech_dll_test vornbemadll_fi vornbemadll_mfd vornbemadll_mfd2 vornbemadll_fi_semretorno)
  target_compile_definitions(bematech_dll_test PRIVATE VORN_BEMADLL_DIR="${VORN_BEMADLL_DIR}")
endif()
