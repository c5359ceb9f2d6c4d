// A stand-in for the printer maker's export libraries, built for the tests as
// three shared objects under the makers' base names:
//   BEMADLL_FI    "Bemafi32": the port, the journal download and its text mirror
//   BEMADLL_MFD   "BemaMFD":  type E records and the COO report (first generation)
//   BEMADLL_MFD2  "BemaMFD2": the same under the second generation's names
// BEMADLL_SEM_RETORNO leaves Bematech_FI_RetornoImpressoraMFD out.
//
// Every call appends one line to the file named by VORN_BEMADLL_LOG:
//   <library>:<function>(<arg>|<arg>|...)   a null argument is written <nulo>
// and then calls the observer a test may install (VornBemaTeste_Observador).
//
// What each call answers is set by the environment:
//   VORN_BEMADLL_ABRE        result of Bematech_FI_AbrePortaSerial (default 1);
//                            "ini": -4 until the file named by VORN_BEMADLL_INI
//                            holds a [Sistema] section with a Porta key, then 1
//   VORN_BEMADLL_DOWNLOAD    result of Bematech_FI_DownloadMFD (default 1)
//   VORN_BEMADLL_FORMATO     result of Bematech_FI_FormatoDadosMFD (default 1)
//   VORN_BEMADLL_TIPOE       result of BemaGeraRegistrosTipoE (default 1)
//   VORN_BEMADLL_TXTCOO      result of GeraTxtPorCOO / BemaGeraTxtPorCOO (default 1)
//   VORN_BEMADLL_<key>_ARQUIVO "0": the call writes no output file
//   VORN_BEMADLL_TXTCOO_MODELO a file whose content the COO report takes
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(BEMADLL_FI)
#define BEMADLL_NOME "Bemafi32"
#elif defined(BEMADLL_MFD)
#define BEMADLL_NOME "BemaMFD"
#elif defined(BEMADLL_MFD2)
#define BEMADLL_NOME "BemaMFD2"
#else
#error "which library?"
#endif

#define BEMADLL_EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

void (*observador)(const char* funcao) = nullptr;

std::string Arg(const char* s) { return s ? std::string(s) : std::string("<nulo>"); }

void Registra(const char* funcao, const std::string& argumentos) {
  if (const char* log = std::getenv("VORN_BEMADLL_LOG")) {
    if (FILE* f = std::fopen(log, "ab")) {
      const std::string linha = std::string(BEMADLL_NOME) + ":" + funcao + "(" + argumentos + ")\n";
      std::fwrite(linha.data(), 1, linha.size(), f);
      std::fclose(f);
    }
  }
  if (observador) observador(funcao);
}

int Resultado(const char* chave, int padrao) {
  const std::string nome = std::string("VORN_BEMADLL_") + chave;
  const char* v = std::getenv(nome.c_str());
  if (!v || !*v) return padrao;
  return std::atoi(v);
}

bool GravaSaida(const char* chave) {
  const std::string nome = std::string("VORN_BEMADLL_") + chave + "_ARQUIVO";
  const char* v = std::getenv(nome.c_str());
  return !(v && std::strcmp(v, "0") == 0);
}

bool LeTudo(const char* caminho, std::string& conteudo) {
  FILE* f = caminho ? std::fopen(caminho, "rb") : nullptr;
  if (!f) return false;
  char buf[4096];
  size_t n;
  conteudo.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) conteudo.append(buf, n);
  std::fclose(f);
  return true;
}

void Grava(const char* caminho, const std::string& conteudo) {
  if (!caminho) return;
  if (FILE* f = std::fopen(caminho, "wb")) {
    std::fwrite(conteudo.data(), 1, conteudo.size(), f);
    std::fclose(f);
  }
}

std::string Junta(std::initializer_list<std::string> l) {
  std::string r;
  bool primeiro = true;
  for (const std::string& s : l) {
    if (!primeiro) r += "|";
    r += s;
    primeiro = false;
  }
  return r;
}

#if defined(BEMADLL_FI)
std::string Minusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The settings a real library reads: a [Sistema] section with a Porta key.
bool TemConfiguracao() {
  std::string conteudo;
  if (!LeTudo(std::getenv("VORN_BEMADLL_INI"), conteudo)) return false;
  const std::string t = Minusculas(conteudo);
  const size_t secao = t.find("[sistema]");
  if (secao == std::string::npos) return false;
  const size_t proxima = t.find('[', secao + 1);
  const size_t porta = t.find("\nporta=", secao);
  return porta != std::string::npos && (proxima == std::string::npos || porta < proxima);
}
#endif

}  // namespace

BEMADLL_EXPORTA void VornBemaTeste_Observador(void (*f)(const char* funcao)) { observador = f; }

#if defined(BEMADLL_FI)

BEMADLL_EXPORTA int Bematech_FI_AbrePortaSerial() {
  Registra("Bematech_FI_AbrePortaSerial", "");
  const char* modo = std::getenv("VORN_BEMADLL_ABRE");
  if (modo && std::strcmp(modo, "ini") == 0) return TemConfiguracao() ? 1 : -4;
  return Resultado("ABRE", 1);
}

BEMADLL_EXPORTA int Bematech_FI_FechaPortaSerial() {
  Registra("Bematech_FI_FechaPortaSerial", "");
  return 1;
}

BEMADLL_EXPORTA int Bematech_FI_DownloadMFD(const char* arquivo, const char* tipo, const char* inicio,
                                              const char* fim, const char* usuario) {
  Registra("Bematech_FI_DownloadMFD", Junta({Arg(arquivo), Arg(tipo), Arg(inicio), Arg(fim), Arg(usuario)}));
  if (GravaSaida("DOWNLOAD")) Grava(arquivo, "MFD " + Arg(tipo) + " " + Arg(inicio) + " " + Arg(fim) + "\r\n");
  return Resultado("DOWNLOAD", 1);
}

BEMADLL_EXPORTA int Bematech_FI_FormatoDadosMFD(const char* origem, const char* destino, const char* formato,
                                                 const char* tipo, const char* inicio, const char* fim,
                                                 const char* usuario) {
  Registra("Bematech_FI_FormatoDadosMFD", Junta({Arg(origem), Arg(destino), Arg(formato), Arg(tipo), Arg(inicio),
                                                 Arg(fim), Arg(usuario)}));
  std::string mfd;
  if (GravaSaida("FORMATO") && LeTudo(origem, mfd)) Grava(destino, "ESPELHO\r\n" + mfd);
  return Resultado("FORMATO", 1);
}

BEMADLL_EXPORTA int Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD(const char* flag) {
  Registra("Bematech_FI_HabilitaDesabilitaRetornoEstendidoMFD", Arg(flag));
  return 1;
}

#if !defined(BEMADLL_SEM_RETORNO)
BEMADLL_EXPORTA int Bematech_FI_RetornoImpressoraMFD(int* ack, int* st1, int* st2, int* st3) {
  Registra("Bematech_FI_RetornoImpressoraMFD", "");
  if (ack) *ack = 6;
  if (st1) *st1 = 0;
  if (st2) *st2 = 0;
  if (st3) *st3 = 0;
  return 1;
}
#endif

#else  // BemaMFD / BemaMFD2

BEMADLL_EXPORTA int BemaGeraRegistrosTipoE(const char* origem, const char* destino, const char* inicio,
                                           const char* fim, const char* cab1, const char* cab2, const char* n1,
                                           const char* tipo, const char* a1, const char* a2, const char* a3,
                                           const char* a4, const char* a5, const char* a6, const char* a7,
                                           const char* a8, const char* a9, const char* a10, const char* a11,
                                           const char* a12, const char* a13) {
  Registra("BemaGeraRegistrosTipoE",
           Junta({Arg(origem), Arg(destino), Arg(inicio), Arg(fim), Arg(cab1), Arg(cab2), Arg(n1), Arg(tipo), Arg(a1),
                  Arg(a2), Arg(a3), Arg(a4), Arg(a5), Arg(a6), Arg(a7), Arg(a8), Arg(a9), Arg(a10), Arg(a11),
                  Arg(a12), Arg(a13)}));
  std::string mfd;
  if (GravaSaida("TIPOE") && LeTudo(origem, mfd))
    Grava(destino, "E00" + Arg(inicio) + Arg(fim) + "\r\nE01" + Arg(cab1) + "\r\nE02" + Arg(cab2) + "\r\n");
  return Resultado("TIPOE", 1);
}

static int TextoPorCOO(const char* funcao, const char* origem, const char* destino, int usuario, int cooInicial,
                       int cooFinal) {
  Registra(funcao, Junta({Arg(origem), Arg(destino), std::to_string(usuario), std::to_string(cooInicial),
                          std::to_string(cooFinal)}));
  if (GravaSaida("TXTCOO")) {
    std::string texto;
    if (!LeTudo(std::getenv("VORN_BEMADLL_TXTCOO_MODELO"), texto)) texto = "COO " + std::to_string(cooInicial) + "\r\n";
    Grava(destino, texto);
  }
  return Resultado("TXTCOO", 1);
}

#if defined(BEMADLL_MFD)
BEMADLL_EXPORTA int GeraTxtPorCOO(const char* origem, const char* destino, int usuario, int cooInicial, int cooFinal) {
  return TextoPorCOO("GeraTxtPorCOO", origem, destino, usuario, cooInicial, cooFinal);
}
#else
BEMADLL_EXPORTA int BemaGeraTxtPorCOO(const char* origem, const char* destino, int usuario, int cooInicial,
                                      int cooFinal) {
  return TextoPorCOO("BemaGeraTxtPorCOO", origem, destino, usuario, cooInicial, cooFinal);
}
#endif

#endif
