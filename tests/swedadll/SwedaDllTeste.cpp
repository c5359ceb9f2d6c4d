// Stand-in for the Sweda export library ("CONVECF.so") and, built with
// SWEDADLL_AUXILIAR, for its companion ("Swmfd.so", no entry points of its
// own). The exports write the file they are given. Keys: ABRE, EXPORTA.
#include "../fabdll/FabricanteTeste.h"

#if !defined(SWEDADLL_AUXILIAR)

using namespace fabteste;

FABDLL_EXPORTA int ECF_AbrePortaSerial() {
  Registra("ECF_AbrePortaSerial", "");
  return Resultado("ABRE", 1);
}

FABDLL_EXPORTA int ECF_FechaPortaSerial() {
  Registra("ECF_FechaPortaSerial", "");
  return 1;
}

FABDLL_EXPORTA int ECF_DownloadMFD(const char* arquivo, const char* tipo, const char* inicio, const char* fim,
                                   const char* reservado) {
  Registra("ECF_DownloadMFD", Junta({Arg(arquivo), Arg(tipo), Arg(inicio), Arg(fim), Arg(reservado)}));
  if (GravaSaida("EXPORTA") && arquivo) Grava(arquivo, "ESPELHO " + Arg(inicio) + " " + Arg(fim) + "\r\n");
  return Resultado("EXPORTA", 1);
}

FABDLL_EXPORTA int ECF_ReproduzirMemoriaFiscalMFD(const char* tipo, const char* inicio, const char* fim,
                                                  const char* arquivo, const char* reservado) {
  Registra("ECF_ReproduzirMemoriaFiscalMFD", Junta({Arg(tipo), Arg(inicio), Arg(fim), Arg(arquivo), Arg(reservado)}));
  if (GravaSaida("EXPORTA") && arquivo) Grava(arquivo, "COTEPE " + Arg(inicio) + " " + Arg(fim) + "\r\n");
  return Resultado("EXPORTA", 1);
}

#endif
