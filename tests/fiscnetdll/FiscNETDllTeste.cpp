// Stand-in for the FiscNET data-file library ("DLLG2_Gerador.so"): writes the
// file it is given. Key: EXPORTA (0 is success).
#include "../fabdll/FabricanteTeste.h"

using namespace fabteste;

FABDLL_EXPORTA int Gera_AtoCotepe1704(const char* porta, const char* modelo, const char* arquivo,
                                      const char* dataOuCOO) {
  Registra("Gera_AtoCotepe1704", Junta({Arg(porta), Arg(modelo), Arg(arquivo), Arg(dataOuCOO)}));
  if (GravaSaida("EXPORTA") && arquivo) Grava(arquivo, "COTEPE " + Arg(modelo) + " " + Arg(dataOuCOO) + "\r\n");
  return Resultado("EXPORTA", 0);
}
