// Stand-in for the Epson export library ("InterfaceEpson.so"): the data call
// writes the prefix it is given followed by "_ESP.txt" (mirror) or "_CTP.txt"
// (data file). Keys: ABRE, EXPORTA (0 is success).
#include <cstdint>

#include "../fabdll/FabricanteTeste.h"

using namespace fabteste;

FABDLL_EXPORTA int32_t EPSON_Serial_Abrir_Porta(int32_t baud, int32_t porta) {
  Registra("EPSON_Serial_Abrir_Porta", Junta({std::to_string(baud), std::to_string(porta)}));
  return Resultado("ABRE", 0);
}

FABDLL_EXPORTA int32_t EPSON_Serial_Fechar_Porta() {
  Registra("EPSON_Serial_Fechar_Porta", "");
  return 0;
}

FABDLL_EXPORTA int32_t EPSON_Serial_Obter_Estado_Com() {
  Registra("EPSON_Serial_Obter_Estado_Com", "");
  return 0;
}

FABDLL_EXPORTA int32_t EPSON_Obter_Dados_MF_MFD(const char* inicio, const char* fim, int32_t tipoFaixa,
                                                int32_t mascara, int32_t tipoSaida, int32_t reservado,
                                                const char* prefixo) {
  Registra("EPSON_Obter_Dados_MF_MFD",
           Junta({Arg(inicio), Arg(fim), std::to_string(tipoFaixa), std::to_string(mascara), std::to_string(tipoSaida),
                  std::to_string(reservado), Arg(prefixo)}));
  if (GravaSaida("EXPORTA") && prefixo)
    Grava(Arg(prefixo) + (tipoSaida == 3 ? "_CTP.txt" : "_ESP.txt"),
          "EPSON " + Arg(inicio) + " " + Arg(fim) + " " + std::to_string(tipoSaida) + "\r\n");
  return Resultado("EXPORTA", 0);
}
