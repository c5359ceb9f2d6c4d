# Stand-ins for the Daruma, Sweda, Epson and FiscNET export libraries, under
# the makers' base names; a second Daruma32.so (incompleta/) lacks the
# mirror's entry point.
vorn_programa_de_teste(programa daruma/daruma_dll_test.cpp)
set(VORN_DARUMADLL_SRC ${CMAKE_CURRENT_SOURCE_DIR}/darumadll/DarumaDllTeste.cpp)
vorn_biblioteca_fabricante(${programa} Daruma32 ${VORN_DARUMADLL_SRC})
vorn_biblioteca_fabricante(${programa} Daruma32 ${VORN_DARUMADLL_SRC} PASTA incompleta
                           DEFINICOES DARUMADLL_SEM_DOWNLOAD)
vorn_programa_de_teste(programa sweda/sweda_dll_test.cpp)
set(VORN_SWEDADLL_SRC ${CMAKE_CURRENT_SOURCE_DIR}/swedadll/SwedaDllTeste.cpp)
vorn_biblioteca_fabricante(${programa} CONVECF ${VORN_SWEDADLL_SRC})
vorn_biblioteca_fabricante(${programa} Swmfd ${VORN_SWEDADLL_SRC} DEFINICOES SWEDADLL_AUXILIAR)
vorn_programa_de_teste(programa epson/epson_dll_test.cpp)
vorn_biblioteca_fabricante(${programa} InterfaceEpson ${CMAKE_CURRENT_SOURCE_DIR}/epsondll/EpsonDllTeste.cpp)
vorn_programa_de_teste(programa fiscnet/fiscnet_dll_test.cpp)
vorn_biblioteca_fabricante(${programa} DLLG2_Gerador ${CMAKE_CURRENT_SOURCE_DIR}/fiscnetdll/FiscNETDllTeste.cpp)
