# Stand-ins for the Bematech export libraries, under the maker's base names
# (Bemafi32.so, BemaMFD.so, BemaMFD2.so); a second Bemafi32.so (semretorno/)
# lacks one entry point.
vorn_programa_de_teste(programa bematech/bematech_dll_test.cpp)
set(VORN_BEMADLL_SRC ${CMAKE_CURRENT_SOURCE_DIR}/bemadll/BemaDllTeste.cpp)
vorn_biblioteca_fabricante(${programa} Bemafi32 ${VORN_BEMADLL_SRC} DEFINICOES BEMADLL_FI)
vorn_biblioteca_fabricante(${programa} BemaMFD ${VORN_BEMADLL_SRC} DEFINICOES BEMADLL_MFD)
vorn_biblioteca_fabricante(${programa} BemaMFD2 ${VORN_BEMADLL_SRC} DEFINICOES BEMADLL_MFD2)
vorn_biblioteca_fabricante(${programa} Bemafi32 ${VORN_BEMADLL_SRC} PASTA semretorno
                           DEFINICOES BEMADLL_FI BEMADLL_SEM_RETORNO)
