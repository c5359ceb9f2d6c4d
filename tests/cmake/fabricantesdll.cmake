# Stand-ins for the Daruma, Sweda, Epson and FiscNET export libraries, under
# the makers' base names; a second Daruma32.so (incompleta/) lacks the
# mirror's entry point.
set(VORN_DARUMADLL_SRC ${CMAKE_CURRENT_SOURCE_DIR}/darumadll/DarumaDllTeste.cpp)
vorn_biblioteca_fabricante(daruma_dll_test Daruma32 ${VORN_DARUMADLL_SRC})
vorn_biblioteca_fabricante(daruma_dll_test Daruma32 ${VORN_DARUMADLL_SRC} PASTA incompleta
                           DEFINICOES DARUMADLL_SEM_DOWNLOAD)
set(VORN_SWEDADLL_SRC ${CMAKE_CURRENT_SOURCE_DIR}/swedadll/SwedaDllTeste.cpp)
vorn_biblioteca_fabricante(sweda_dll_test CONVECF ${VORN_SWEDADLL_SRC})
vorn_biblioteca_fabricante(sweda_dll_test Swmfd ${VORN_SWEDADLL_SRC} DEFINICOES SWEDADLL_AUXILIAR)
vorn_biblioteca_fabricante(epson_dll_test InterfaceEpson ${CMAKE_CURRENT_SOURCE_DIR}/epsondll/EpsonDllTeste.cpp)
vorn_biblioteca_fabricante(fiscnet_dll_test DLLG2_Gerador ${CMAKE_CURRENT_SOURCE_DIR}/fiscnetdll/FiscNETDllTeste.cpp)
