// Stand-in for the Daruma export library ("Daruma32.so"): the settings it is
// given are kept, and the exports write their fixed-name files in the folder
// of the "Path" setting. DARUMADLL_SEM_DOWNLOAD leaves the mirror's entry
// point out. Keys: REGISTRO (every setting; REGISTRO_FALHA names the one
// setting that answers 0), ABRE, EXPORTA (the three exports).
#include <map>

#include "../fabdll/FabricanteTeste.h"

using namespace fabteste;

namespace {

std::map<std::string, std::string>& Ajustes() {
  static std::map<std::string, std::string> a;
  return a;
}

int Exporta(const char* funcao, const char* inicio, const char* fim, const char* arquivo) {
  Registra(funcao, Junta({Arg(inicio), Arg(fim)}));
  const int r = Resultado("EXPORTA", 1);
  if (GravaSaida("EXPORTA")) Grava(Ajustes()["ECF/Path"] + arquivo, std::string(funcao) + " " + Arg(inicio) + " " + Arg(fim) + "\r\n");
  return r;
}

}  // namespace

FABDLL_EXPORTA int Daruma_FI_AbrePortaSerial() {
  Registra("Daruma_FI_AbrePortaSerial", "");
  return Resultado("ABRE", 1);
}

FABDLL_EXPORTA int Daruma_FI_FechaPortaSerial() {
  Registra("Daruma_FI_FechaPortaSerial", "");
  return 1;
}

FABDLL_EXPORTA int Daruma_Registry_AlterarRegistry(const char* chave, const char* nome, const char* valor) {
  Registra("Daruma_Registry_AlterarRegistry", Junta({Arg(chave), Arg(nome), Arg(valor)}));
  const char* falha = std::getenv("VORN_FAB_REGISTRO_FALHA");
  if (falha && Arg(nome) == falha) return 0;
  Ajustes()[Arg(chave) + "/" + Arg(nome)] = Arg(valor);
  return Resultado("REGISTRO", 1);
}

#if !defined(DARUMADLL_SEM_DOWNLOAD)
FABDLL_EXPORTA int Daruma_FIMFD_DownloadDaMFD(const char* inicio, const char* fim) {
  return Exporta("Daruma_FIMFD_DownloadDaMFD", inicio, fim, "Retorno.txt");
}
#endif

FABDLL_EXPORTA int Daruma_FIMFD_GerarAtoCotepePafData(const char* inicio, const char* fim) {
  return Exporta("Daruma_FIMFD_GerarAtoCotepePafData", inicio, fim, "ATOCOTEPE_DARUMA.TXT");
}

FABDLL_EXPORTA int Daruma_FIMFD_GerarAtoCotepePafCOO(const char* inicio, const char* fim) {
  return Exporta("Daruma_FIMFD_GerarAtoCotepePafCOO", inicio, fim, "ATOCOTEPE_DARUMA.TXT");
}
