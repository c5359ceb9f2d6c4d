// Electronic-journal exports of the Bematech driver through the maker's
// libraries, against stand-in libraries of our own (tests/bemadll) that record
// every call and write or withhold the files the test asks for. The printer is
// the simulated Bematech on the scripted line; the libraries are found in the
// program's folder, a temporary folder of each test.
#include <gtest/gtest.h>

#include "apoio/Falha.h"

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/DataHora.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "sim/bematech/SimBematech.h"
#include "sim/Simulacao.h"

using namespace vorn;
using vorn::sim::SimBematech;
namespace fs = std::filesystem;

namespace {

// Every environment variable the test libraries read, so the environment can clear them all before
// a test and again after it. None of them is left over from a previous test.
const char* const VariaveisBiblioteca[] = {
    "VORN_BEMADLL_LOG",      "VORN_BEMADLL_INI",           "VORN_BEMADLL_ABRE",
    "VORN_BEMADLL_DOWNLOAD", "VORN_BEMADLL_DOWNLOAD_ARQUIVO", "VORN_BEMADLL_FORMATO",
    "VORN_BEMADLL_FORMATO_ARQUIVO", "VORN_BEMADLL_TIPOE",  "VORN_BEMADLL_TIPOE_ARQUIVO",
    "VORN_BEMADLL_TXTCOO",   "VORN_BEMADLL_TXTCOO_ARQUIVO", "VORN_BEMADLL_TXTCOO_MODELO",
};

// What the driver and its port looked like when a library entry point ran.
struct Observacao {
  // Name of the library entry point that reported the call.
  std::string funcao;
  // Whether the driver's Ativo() held at the moment of the call.
  bool driverAtivo;
  // Whether the simulated COM1 line was open at the moment of the call.
  bool portaAberta;
};

struct AmbienteDll;
// The environment that ObservaChamada records into; it is null outside an AmbienteDll's lifetime,
// and a call reported then is dropped.
AmbienteDll* ambienteAtual = nullptr;
// Declared before AmbienteDll so its constructor can hand this address to the libraries. It has C
// linkage because the libraries call it through a plain function pointer.
extern "C" void ObservaChamada(const char* funcao);

// mkdtemp replaces the trailing XXXXX in place, so the template string itself becomes the created
// folder's path. A null return means the folder could not be made, and the test stops with an
// exception.
std::string PastaTemporaria(const char* prefixo) {
  std::string modelo = (fs::temp_directory_path() / (std::string(prefixo) + "XXXXXX")).string();
  char* p = ::mkdtemp(modelo.data());
  if (!p) throw std::runtime_error("mkdtemp");
  return modelo;
}

std::string LeTexto(const std::string& caminho) {
  std::string c;
  LeArquivo(caminho, c);
  return c;
}

void GravaTexto(const std::string& caminho, const std::string& conteudo) { GravaArquivoAtomico(caminho, conteudo); }

// Builds n argument fields that the libraries log as <nulo>. For example, Nulos(2) gives
// "|<nulo>|<nulo>", so an expected call line can spell out its trailing null arguments.
std::string Nulos(int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += "|<nulo>";
  return r;
}

// A Bematech printer on COM1 of a simulated bench, an active component set to
// drive it, the stand-in libraries copied into a temporary program folder and
// a separate output folder.
struct AmbienteDll {
  sim::Bancada bancada;
  // The simulated printer, whose fields (sub-model, cliche, user number, journal version) each
  // test sets before the export.
  SimBematech impressora;
  TVornECF ecf;
  std::string pastaPrograma;
  std::string pastaSaida;
  std::string arquivoLog;
  // Filled by ObservaChamada while the libraries run, and emptied by LimpaChamadas.
  std::vector<Observacao> observacoes;

  // semRetorno copies the Bemafi32 variant from the semretorno folder. subModelo overrides the
  // printer's sub-model. ativar false leaves the driver inactive, so a test can change the printer
  // before activation or test the inactive driver.
  explicit AmbienteDll(bool semRetorno = false, const std::string& subModelo = "", bool ativar = true) {
    // Cleared first, so a setting made by an earlier test cannot steer this one's libraries.
    for (const char* v : VariaveisBiblioteca) ::unsetenv(v);
    pastaPrograma = PastaTemporaria("vorn_bemadll_prog_");
    pastaSaida = PastaTemporaria("vorn_bemadll_saida_");
    // The driver looks for the libraries in the program folder, so they are copied into it below.
    DefinePastaPrograma(pastaPrograma);
    arquivoLog = JuntaCaminho(pastaPrograma, "chamadas.log");
    ::setenv("VORN_BEMADLL_LOG", arquivoLog.c_str(), 1);
    ::setenv("VORN_BEMADLL_INI", ArquivoIni().c_str(), 1);

    // Folder of the prebuilt test libraries, supplied at build time.
    const std::string origem = VORN_FABRICANTE_DIR;
    fs::copy_file(semRetorno ? origem + "/semretorno/Bemafi32.so" : origem + "/Bemafi32.so",
                  JuntaCaminho(pastaPrograma, "Bemafi32.so"));
    fs::copy_file(origem + "/BemaMFD.so", JuntaCaminho(pastaPrograma, "BemaMFD.so"));
    fs::copy_file(origem + "/BemaMFD2.so", JuntaCaminho(pastaPrograma, "BemaMFD2.so"));
    // The very objects the driver will load: the same path gives the same
    // loaded library, so the observer set here sees the driver's calls.
    ambienteAtual = this;
    // Each library is loaded once here only to register the observer. Its observer hook is
    // optional: a library without VornBemaTeste_Observador is simply not observed.
    for (const char* nome : {"Bemafi32.so", "BemaMFD.so", "BemaMFD2.so"}) {
      void* bib = CarregaBiblioteca(JuntaCaminho(pastaPrograma, nome));
      if (!bib) throw std::runtime_error(std::string("biblioteca de teste: ") + nome);
      auto define = reinterpret_cast<void (*)(void (*)(const char*))>(ObtemFuncao(bib, "VornBemaTeste_Observador"));
      if (define) define(&ObservaChamada);
    }

    // The driver's choice of type E library depends on the sub-model. With the configuration set
    // here and no override, the calls go to BemaMFD2.
    impressora.ConfiguraNovaGeracaoTermica();
    if (!subModelo.empty()) {
      impressora.SubModelo = subModelo;
      impressora.VersaoMFD = "";  // the sub-model field then ends where its text ends
    }
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    // Activation opens COM1 through the bench, so the line must be connected before this step.
    if (ativar) ecf.Ativar();
  }

  ~AmbienteDll() {
    // Cleared first, so a library call made during teardown finds no environment and is ignored.
    ambienteAtual = nullptr;
    // The program folder is reset before both folders are deleted, so a later test cannot resolve
    // libraries into a removed path.
    DefinePastaPrograma("");
    for (const char* v : VariaveisBiblioteca) ::unsetenv(v);
    std::error_code ec;
    fs::remove_all(pastaPrograma, ec);
    fs::remove_all(pastaSaida, ec);
  }

  // Null when the active driver is not the Bematech one.
  TVornECFBematech* Bema() { return dynamic_cast<TVornECFBematech*>(ecf.ECF()); }
  std::string Saida(const std::string& nome) { return JuntaCaminho(pastaSaida, nome); }
  std::string Base() { return JuntaCaminho(pastaSaida, "Vorn"); }
  std::string ArquivoIni() { return JuntaCaminho(pastaPrograma, "BemaFi32.ini"); }
  // False when nothing is connected on COM1 as well as when the line is closed.
  bool PortaAberta() {
    sim::LinhaScript* l = bancada.Linha("COM1");
    return l && l->Aberta();
  }
  // The calls the libraries recorded, one per line; the log starts empty.
  std::vector<std::string> Chamadas() {
    // The log holds one line per call, in call order. A log that is absent or empty yields an
    // empty list.
    TLinhas linhas = LinhasDeTexto(LeTexto(arquivoLog));
    return std::vector<std::string>(linhas.begin(), linhas.end());
  }
  // Deleting the log starts the next export from an empty call list; the observations are reset
  // together so both describe the same export.
  void LimpaChamadas() {
    ApagaArquivo(arquivoLog);
    observacoes.clear();
  }
  // The driver is back as it was: active, its port open, and the printer
  // answers.
  void EsperaDriverDeVolta() {
    EXPECT_TRUE(Bema()->Ativo());
    EXPECT_TRUE(PortaAberta());
    // A command that must reach the printer: it throws if the driver could not take the port back.
    EXPECT_NO_THROW(ecf.NumSerie());
  }
  // While a library worked, the driver had let go of the port.
  void EsperaPortaLiberadaNasChamadas() {
    // Empty observations would make the loop below prove nothing, so at least one library call
    // must have been seen.
    EXPECT_FALSE(observacoes.empty());
    for (const Observacao& o : observacoes) {
      SCOPED_TRACE(o.funcao);
      EXPECT_FALSE(o.driverAtivo);
      EXPECT_FALSE(o.portaAberta);
    }
  }
  void EsperaSemArquivosDeTrabalho() {
    // The download file, the COO report and its temporary copy must be gone from both the output
    // folder and the program folder after every export, successful or not.
    for (const char* sufixo : {".mfd", "_ESP_.txt", "_ESP_TMP.txt"}) {
      SCOPED_TRACE(sufixo);
      EXPECT_FALSE(ArquivoExiste(Base() + sufixo));
      EXPECT_FALSE(ArquivoExiste(JuntaCaminho(pastaPrograma, std::string("Vorn") + sufixo)));
    }
  }
};

// The values are read at the moment the library runs. The driver must already have deactivated and
// closed COM1 by then, which EsperaPortaLiberadaNasChamadas checks.
extern "C" void ObservaChamada(const char* funcao) {
  if (!ambienteAtual) return;
  ambienteAtual->observacoes.push_back(
      {funcao, ambienteAtual->Bema()->Ativo(), ambienteAtual->PortaAberta()});
}

const TDateTime Dia1 = EncodeDate(2026, 12, 1);
const TDateTime Dia14 = EncodeDate(2026, 12, 14);

// A COO report as the library writes it: blank lines between its lines, the
// period on the eighth line, the first document's date at characters 29-38 of
// the last line but two and the last one's at 20-29 of the last line but one.
const char* const RelatorioCOO =
    "BEMATECH MP-4000 TH FI\r\n"
    "\r\n"
    "LOJA DE TESTE LTDA\r\n"
    "CNPJ 12.345.678/0001-95\r\n"
    "\r\n"
    "ESPELHO DA MFD POR COO\r\n"
    "COO INICIAL: 000012\r\n"
    "COO FINAL:   000345\r\n"
    "PERIODO\r\n"
    "\r\n"
    "01/12/2026 A 14/12/2026\r\n"
    "--------------------\r\n"
    "DATA DO PRIMEIRO DOCUMENTO: 02/12/2026\r\n"
    "DATA DO ULTIMO DOC 13/12/2026\r\n"
    "FIM\r\n";

}  // namespace

// ---------------------------------------------------------------------------
// The four operations: calls, arguments, files and the port

TEST(BematechDLL, EspelhoPorDatas) {
  // Dates are handed to the libraries as ddmmyy. Dia1 becomes 011226 and Dia14 becomes 141226.
  // Type 1 selects a date range, and the last field is the user number, 1 by default.
  AmbienteDll a;
  const std::string saida = a.Saida("espelho.txt");
  a.ecf.EspelhoMFD_DLL(Dia1, Dia14, saida);

  // The work file is named Vorn in the output folder, not in the program folder.
  const std::string mfd = a.Base() + ".mfd";
  EXPECT_EQ(a.Chamadas(), (std::vector<std::string>{
                              "Bemafi32:Bematech_FI_AbrePortaSerial()",
                              "Bemafi32:Bematech_FI_DownloadMFD(" + mfd + "|1|011226|141226|1)",
                              "Bemafi32:Bematech_FI_FormatoDadosMFD(" + mfd + "|" + saida + "|0|1|011226|141226|1)",
                              "Bemafi32:Bematech_FI_FechaPortaSerial()",
                          }));
  // The library wrote this text from its arguments, so the content proves the type and dates
  // reached FormatoDadosMFD.
  EXPECT_EQ(LeTexto(saida), "ESPELHO\r\nMFD 1 011226 141226\r\n");
  a.EsperaSemArquivosDeTrabalho();
  a.EsperaPortaLiberadaNasChamadas();
  a.EsperaDriverDeVolta();
  // The settings file is written only when the library asks for it.
  EXPECT_FALSE(ArquivoExiste(a.ArquivoIni()));
}

TEST(BematechDLL, EspelhoPorCOOComSeisDigitos) {
  AmbienteDll a;
  // The user number 0003 reaches the library as 3. The COO limits are padded to six digits: 12
  // becomes 000012 and 345 becomes 000345, with type 2 selecting a COO range.
  a.impressora.NumUsuario = "0003";
  const std::string saida = a.Saida("espelho.txt");
  a.ecf.EspelhoMFD_DLL(12, 345, saida);

  const std::string mfd = a.Base() + ".mfd";
  EXPECT_EQ(a.Chamadas(), (std::vector<std::string>{
                              "Bemafi32:Bematech_FI_AbrePortaSerial()",
                              "Bemafi32:Bematech_FI_DownloadMFD(" + mfd + "|2|000012|000345|3)",
                              "Bemafi32:Bematech_FI_FormatoDadosMFD(" + mfd + "|" + saida + "|0|2|000012|000345|3)",
                              "Bemafi32:Bematech_FI_FechaPortaSerial()",
                          }));
  EXPECT_TRUE(ArquivoExiste(saida));
  a.EsperaSemArquivosDeTrabalho();
  a.EsperaPortaLiberadaNasChamadas();
  a.EsperaDriverDeVolta();
}

TEST(BematechDLL, EspelhoPorCOOForaDeSeisDigitosERecusado) {
  AmbienteDll a;
  // 1000000 needs seven digits and -1 is negative. Both are refused before any library is called,
  // so the log stays empty.
  EXPECT_THROW(a.ecf.EspelhoMFD_DLL(1, 1000000, a.Saida("espelho.txt")), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.EspelhoMFD_DLL(-1, 5, a.Saida("espelho.txt")), EVornECFCMDInvalido);
  EXPECT_TRUE(a.Chamadas().empty());
  a.EsperaDriverDeVolta();
}

TEST(BematechDLL, ArquivoPorDatasComCabecalhoDoCliche) {
  AmbienteDll a;
  // The cliche is 18 characters, CR LF, then 19 characters: 39 in all. The second line is sent as
  // its 19 characters plus 186 - 39 = 147 blanks.
  const std::string cliche = "LOJA DE TESTE LTDA\r\nRUA DAS FLORES, 100";
  a.impressora.Cliche = cliche;
  a.impressora.Informacoes[11] = "\xAB\xCD";  // not decimal digits: user 1
  const std::string saida = a.Saida("arquivo.txt");
  a.ecf.ArquivoMFD_DLL(Dia1, Dia14, saida);

  // The printer's cliche is a fixed field: the second line keeps its padding.
  const std::string linha2 = "RUA DAS FLORES, 100" + std::string(186 - cliche.size(), ' ');
  const std::string mfd = a.Base() + ".mfd";
  EXPECT_EQ(a.Chamadas(), (std::vector<std::string>{
                              "Bemafi32:Bematech_FI_AbrePortaSerial()",
                              "Bemafi32:Bematech_FI_DownloadMFD(" + mfd + "|1|011226|141226|1)",
                              "BemaMFD2:BemaGeraRegistrosTipoE(" + mfd + "|" + saida +
                                  "|011226|141226|LOJA DE TESTE LTDA|" + linha2 + "|<nulo>|2" + Nulos(13) + ")",
                              "Bemafi32:Bematech_FI_FechaPortaSerial()",
                          }));
  EXPECT_TRUE(ArquivoExiste(saida));
  a.EsperaSemArquivosDeTrabalho();
  a.EsperaPortaLiberadaNasChamadas();
  a.EsperaDriverDeVolta();
}

TEST(BematechDLL, ArquivoPorDatasClicheDeUmaLinhaDaSegundaVazia) {
  AmbienteDll a;
  a.impressora.Cliche = "LOJA";
  const std::string saida = a.Saida("arquivo.txt");
  a.ecf.ArquivoMFD_DLL(Dia1, Dia14, saida);
  const std::vector<std::string> c = a.Chamadas();
  ASSERT_EQ(c.size(), 4u);
  // With no CR LF the whole padded field is the first line: "LOJA" plus 186 - 4 = 182 blanks. The
  // second line is then empty, which gives the two bars in a row.
  EXPECT_NE(c[2].find("|141226|LOJA" + std::string(182, ' ') + "||<nulo>|2|"), std::string::npos) << c[2];
}

TEST(BematechDLL, ArquivoPorCOOLeAsDatasDoRelatorio) {
  AmbienteDll a;
  const std::string modelo = JuntaCaminho(a.pastaPrograma, "relatorio.txt");
  // The library copies this file as its COO report, so the driver reads the dates from known text.
  GravaTexto(modelo, RelatorioCOO);
  ::setenv("VORN_BEMADLL_TXTCOO_MODELO", modelo.c_str(), 1);
  a.impressora.Cliche = "LOJA\r\nRUA";
  const std::string saida = a.Saida("arquivo.txt");
  // The bench clock is simulated, so the waits can be measured exactly without slowing the test.
  const int64_t inicio = a.bancada.Relogio().AgoraMs();
  a.ecf.ArquivoMFD_DLL(12, 345, saida);

  const std::string mfd = a.Base() + ".mfd";
  // "LOJA\r\nRUA" is 9 characters, so the second line is "RUA" plus 177 blanks.
  const std::string linha2 = "RUA" + std::string(186 - 9, ' ');
  EXPECT_EQ(a.Chamadas(), (std::vector<std::string>{
                              "Bemafi32:Bematech_FI_AbrePortaSerial()",
                              "Bemafi32:Bematech_FI_DownloadMFD(" + mfd + "|2|12|345|1)",
                              "BemaMFD2:BemaGeraTxtPorCOO(" + mfd + "|" + a.Base() + "_ESP_.txt|1|12|345)",
                              "BemaMFD2:BemaGeraRegistrosTipoE(" + mfd + "|" + saida +
                                  "|01/12/2026|13/12/2026|LOJA|" + linha2 + "|<nulo>|2" + Nulos(13) + ")",
                              "Bemafi32:Bematech_FI_FechaPortaSerial()",
                          }));
  // Two pauses of 2 seconds before the report is read.
  EXPECT_GE(a.bancada.Relogio().AgoraMs() - inicio, 4000);
  EXPECT_TRUE(ArquivoExiste(saida));
  a.EsperaSemArquivosDeTrabalho();
  a.EsperaPortaLiberadaNasChamadas();
  a.EsperaDriverDeVolta();
}

// The sub-model picks the library of the type E records and, for the COO
// report, where the start date is read.
TEST(BematechDLL, SubModeloEscolheABiblioteca) {
  AmbienteDll a(false, "MP-6000 TH FI");
  // The sub-model must read exactly as set. An extra blank would change which library the driver
  // picks below.
  ASSERT_EQ(a.Bema()->SubModeloECF(), "MP-6000 TH FI");
  const std::string modelo = JuntaCaminho(a.pastaPrograma, "relatorio.txt");
  GravaTexto(modelo, RelatorioCOO);
  ::setenv("VORN_BEMADLL_TXTCOO_MODELO", modelo.c_str(), 1);
  const std::string saida = a.Saida("arquivo.txt");
  a.ecf.ArquivoMFD_DLL(12, 345, saida);

  const std::vector<std::string> c = a.Chamadas();
  ASSERT_EQ(c.size(), 5u);
  const std::string mfd = a.Base() + ".mfd";
  // With this sub-model the report call goes to BemaMFD's GeraTxtPorCOO rather than BemaMFD2's
  // BemaGeraTxtPorCOO.
  EXPECT_EQ(c[2], "BemaMFD:GeraTxtPorCOO(" + mfd + "|" + a.Base() + "_ESP_.txt|1|12|345)");
  // The start date here is 02/12/2026, read at characters 29-38 of the last line but two, not the
  // 01/12/2026 of the eighth line. The rest of the argument list is not compared.
  EXPECT_EQ(c[3].rfind("BemaMFD:BemaGeraRegistrosTipoE(" + mfd + "|" + saida + "|02/12/2026|13/12/2026|", 0), 0u)
      << c[3];

  a.LimpaChamadas();
  // The date export has no report, yet the same sub-model still sends the type E call to BemaMFD.
  a.ecf.ArquivoMFD_DLL(Dia1, Dia14, saida);
  const std::vector<std::string> d = a.Chamadas();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[2].rfind("BemaMFD:BemaGeraRegistrosTipoE(", 0), 0u) << d[2];
  a.EsperaDriverDeVolta();
}

// The printer's sub-model field is blank-filled and followed by the journal
// version: the library is still chosen by the sub-model's own text.
TEST(BematechDLL, SubModeloPreenchidoComBrancosEscolheABiblioteca) {
  struct Caso {
    const char* subModelo;
    const char* biblioteca;
  };
  // MP-2000 is a case of its own and is not a prefix of the others. All three cases are padded
  // with the journal version, so only the text of the sub-model can decide the library.
  const std::vector<Caso> casos = {
      {"MP-6000 TH FI", "BemaMFD:"},
      {"MP-2000", "BemaMFD:"},
      {"MP-4000 TH FI", "BemaMFD2:"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.subModelo);
    AmbienteDll a(false, c.subModelo, false);
    // Set before activation, so the driver reads the sub-model field with the version after its
    // blanks.
    a.impressora.VersaoMFD = "0103000";
    a.ecf.Ativar();
    const std::string saida = a.Saida("arquivo.txt");
    a.ecf.ArquivoMFD_DLL(Dia1, Dia14, saida);
    const std::vector<std::string> d = a.Chamadas();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[2].rfind(std::string(c.biblioteca) + "BemaGeraRegistrosTipoE(", 0), 0u) << d[2];
    a.EsperaDriverDeVolta();
  }
}

TEST(BematechDLL, PastaDeSaidaRecebeOsArquivosDeTrabalho) {
  AmbienteDll a;
  // The folder of the output file, not the environment's output folder, receives the work file.
  const std::string sub = JuntaCaminho(a.pastaSaida, "sub");
  fs::create_directory(sub);
  const std::string saida = JuntaCaminho(sub, "espelho.txt");
  a.ecf.EspelhoMFD_DLL(Dia1, Dia14, saida);
  const std::vector<std::string> c = a.Chamadas();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[1], "Bemafi32:Bematech_FI_DownloadMFD(" + sub + "/Vorn.mfd|1|011226|141226|1)");
  // The download file is removed from the subfolder once the export ends.
  EXPECT_FALSE(ArquivoExiste(sub + "/Vorn.mfd"));
}

// ---------------------------------------------------------------------------
// Binding

TEST(BematechDLL, SegundaChamadaNaoVinculaDeNovo) {
  AmbienteDll a;
  const std::string modelo = JuntaCaminho(a.pastaPrograma, "relatorio.txt");
  GravaTexto(modelo, RelatorioCOO);
  ::setenv("VORN_BEMADLL_TXTCOO_MODELO", modelo.c_str(), 1);
  // The first export binds the entry points of Bemafi32 and the mirror calls. The later type E and
  // COO calls run only after the libraries are deleted.
  a.ecf.EspelhoMFD_DLL(Dia1, Dia14, a.Saida("e1.txt"));

  // Without the libraries on disk a new binding would fail: every export
  // still works with the entry points bound by the first.
  for (const char* nome : {"Bemafi32.so", "BemaMFD.so", "BemaMFD2.so"})
    ASSERT_TRUE(ApagaArquivo(JuntaCaminho(a.pastaPrograma, nome)));
  // From here the log counts only calls made with the libraries gone from disk.
  a.LimpaChamadas();
  EXPECT_NO_THROW(a.ecf.EspelhoMFD_DLL(Dia1, Dia14, a.Saida("e2.txt")));
  EXPECT_NO_THROW(a.ecf.EspelhoMFD_DLL(1, 2, a.Saida("e3.txt")));
  EXPECT_NO_THROW(a.ecf.ArquivoMFD_DLL(Dia1, Dia14, a.Saida("a1.txt")));
  EXPECT_NO_THROW(a.ecf.ArquivoMFD_DLL(12, 345, a.Saida("a2.txt")));
  // Four calls for each mirror and for the type E export by date. The COO type E export has five,
  // because the report call comes between the download and the type E call.
  EXPECT_EQ(a.Chamadas().size(), 4u + 4u + 4u + 5u);
  a.EsperaDriverDeVolta();
}

TEST(BematechDLL, BibliotecaSemRetornoImpressoraMFDFalhaEmTodaChamada) {
  // This Bemafi32 has no Bematech_FI_RetornoImpressoraMFD, so binding fails before any library
  // function runs.
  AmbienteDll a(true);
  const std::string msg = "Erro ao carregar a função:Bematech_FI_RetornoImpressoraMFD de: Bemafi32.dll";
  // The second round shows that the failed binding is not cached as success: every call fails
  // again with the same message.
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    struct Caso {
      const char* nome;
      std::function<void()> chamada;
    };
    const std::vector<Caso> casos = {
        {"espelho por datas", [&] { a.ecf.EspelhoMFD_DLL(Dia1, Dia14, a.Saida("x.txt")); }},
        {"espelho por COO", [&] { a.ecf.EspelhoMFD_DLL(1, 2, a.Saida("x.txt")); }},
        {"arquivo por datas", [&] { a.ecf.ArquivoMFD_DLL(Dia1, Dia14, a.Saida("x.txt")); }},
        {"arquivo por COO", [&] { a.ecf.ArquivoMFD_DLL(1, 2, a.Saida("x.txt")); }},
    };
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.nome);
      try {
        c.chamada();
        ADD_FAILURE() << "sem exceção";
      } catch (const EVornECFErro& e) {
        ADD_FAILURE() << e.what();
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), msg);
      }
    }
  }
  // Nothing reached the library, and the driver never let go of its port.
  EXPECT_TRUE(a.Chamadas().empty());
  a.EsperaDriverDeVolta();
}

TEST(BematechDLL, BibliotecaAusenteDaMensagemDeVinculo) {
  AmbienteDll a;
  // Only BemaMFD2 is removed, and Bemafi32 still loads. The message names the entry point that
  // could not be found.
  ASSERT_TRUE(ApagaArquivo(JuntaCaminho(a.pastaPrograma, "BemaMFD2.so")));
  EXPECT_FALHA(a.ecf.ArquivoMFD_DLL(Dia1, Dia14, a.Saida("x.txt")), Exception, "Erro ao carregar a função:BemaGeraRegistrosTipoE de: BemaMFD2.dll");
  a.EsperaDriverDeVolta();
}

// ---------------------------------------------------------------------------
// The library's settings

TEST(BematechDLL, MenosQuatroDuasVezesGravaConfiguracaoEFalha) {
  AmbienteDll a;
  ::setenv("VORN_BEMADLL_ABRE", "-4", 1);
  const std::string saida = a.Saida("espelho.txt");
  // The library returns -4 on both tries. The driver writes the settings file between them, and
  // the second -4 ends the export.
  EXPECT_FALHA_SIMPLES(a.ecf.EspelhoMFD_DLL(Dia1, Dia14, saida), "Erro: -4 ao abrir a Porta com:\r\nBematech_FI_AbrePortaSerial()");
  // After a failed open the port is still closed once.
  EXPECT_EQ(a.Chamadas(), (std::vector<std::string>{
                              "Bemafi32:Bematech_FI_AbrePortaSerial()",
                              "Bemafi32:Bematech_FI_AbrePortaSerial()",
                              "Bemafi32:Bematech_FI_FechaPortaSerial()",
                          }));
  TIniFile ini(a.ArquivoIni());
  EXPECT_EQ(ini.ReadString("Sistema", "Porta", "?"), "COM1");
  // The folder written is the output file's folder, so the library finds its work file there.
  EXPECT_EQ(ini.ReadString("Sistema", "Path", "?"), a.pastaSaida);
  // The port and the folder are all the file holds.
  EXPECT_EQ(ini.ReadSections(), (TLinhas{"Sistema"}));
  EXPECT_EQ(ini.ReadSection("Sistema"), (TLinhas{"Porta", "Path"}));
  a.EsperaSemArquivosDeTrabalho();
  a.EsperaPortaLiberadaNasChamadas();
  a.EsperaDriverDeVolta();

  // The cheque layouts share the file's name: a file without layouts leaves
  // the built-in table in force, without complaint.
  TVornCHQModelos* cheques = a.Bema()->ModelosCheque();
  // The cheque layouts are read from the same BemaFi32.ini.
  TVornCHQModelo* m = nullptr;
  ASSERT_NO_THROW(m = cheques->AchaModeloCheque("001"));
  ASSERT_NE(m, nullptr);
  // Two entries of the built-in table for layout 001, still in force.
  EXPECT_EQ(m->Parametros[0], 51);
  EXPECT_EQ(m->Parametros[12], 12);
}

TEST(BematechDLL, MenosQuatroSeguidoDeConfiguracaoAbreEExporta) {
  AmbienteDll a;
  ::setenv("VORN_BEMADLL_ABRE", "ini", 1);
  // A layout file of the user's, which must come through the settings write.
  GravaTexto(a.ArquivoIni(), "[Formato]\r\n001=40,10,01,06,18,50,54,71,02,05,08,10,12\r\n");
  const std::string saida = a.Saida("espelho.txt");
  // With "ini" the library refuses the first open and accepts the second once the settings file
  // exists.
  a.ecf.EspelhoMFD_DLL(Dia1, Dia14, saida);

  const std::vector<std::string> c = a.Chamadas();
  // Two opens, the download, the format call and the close.
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0], "Bemafi32:Bematech_FI_AbrePortaSerial()");
  EXPECT_EQ(c[1], "Bemafi32:Bematech_FI_AbrePortaSerial()");
  EXPECT_EQ(c[4], "Bemafi32:Bematech_FI_FechaPortaSerial()");
  EXPECT_TRUE(ArquivoExiste(saida));

  TIniFile ini(a.ArquivoIni());
  EXPECT_EQ(ini.ReadString("Sistema", "Porta", "?"), "COM1");
  // The user's layout survives the settings write beside the new Porta key.
  EXPECT_EQ(ini.ReadString("Formato", "001", "?"), "40,10,01,06,18,50,54,71,02,05,08,10,12");
  TVornCHQModelo* m = nullptr;
  ASSERT_NO_THROW(m = a.Bema()->ModelosCheque()->AchaModeloCheque("001"));
  ASSERT_NE(m, nullptr);
  // The driver rereads the layouts after the write, so layout 001 now comes from the user's file.
  EXPECT_EQ(m->Parametros[0], 40);
  a.EsperaDriverDeVolta();

  // Settings in place: the next export opens at the first try.
  a.LimpaChamadas();
  a.ecf.EspelhoMFD_DLL(Dia1, Dia14, saida);
  // The settings file now exists, so the open succeeds at once and the export has the usual four
  // calls.
  EXPECT_EQ(a.Chamadas().size(), 4u);
}

TEST(BematechDLL, OutroErroDeAberturaNaoGravaConfiguracao) {
  AmbienteDll a;
  ::setenv("VORN_BEMADLL_ABRE", "0", 1);
  // Only -4 triggers the settings write and the retry. Any other code fails after one open.
  EXPECT_FALHA(a.ecf.EspelhoMFD_DLL(Dia1, Dia14, a.Saida("espelho.txt")), Exception, "Erro: 0 ao abrir a Porta com:\r\nBematech_FI_AbrePortaSerial()");
  // One open and the close.
  EXPECT_EQ(a.Chamadas().size(), 2u);
  EXPECT_FALSE(ArquivoExiste(a.ArquivoIni()));
  a.EsperaDriverDeVolta();
}

// ---------------------------------------------------------------------------
// Failures of the library calls

TEST(BematechDLL, CadaFalhaDaSuaMensagemEDevolveAPorta) {
  enum Op { EspelhoDatas, EspelhoCOO, ArquivoDatas, ArquivoCOO };
  struct Caso {
    const char* variavel;
    const char* valor;
    Op op;
    const char* inicioMensagem;  // then the file, quoted, for the "não gerado" ones
    enum { Cod, Mfd, Saida } arquivo;
    const char* fimMensagem;
  };
  // Each case sets one variable to make one library step fail, with the operation that reaches
  // that step. Cod cases report the return value; Mfd and Saida cases name the file the library
  // did not write.
  const std::vector<Caso> casos = {
      {"VORN_BEMADLL_DOWNLOAD", "0", EspelhoDatas, "Erro ao executar Bematech_FI_DownloadMFD.\r\nCod.: 0", Caso::Cod, ""},
      {"VORN_BEMADLL_DOWNLOAD", "-27", ArquivoCOO, "Erro ao executar Bematech_FI_DownloadMFD.\r\nCod.: -27", Caso::Cod, ""},
      {"VORN_BEMADLL_DOWNLOAD_ARQUIVO", "0", ArquivoDatas, "Erro na execução de Bematech_FI_DownloadMFD.\r\nArquivo: ",
       Caso::Mfd, " não gerado"},
      {"VORN_BEMADLL_FORMATO", "-1", EspelhoCOO, "Erro ao executar Bematech_FI_FormatoDadosMFD.\r\nCod.: -1", Caso::Cod,
       ""},
      {"VORN_BEMADLL_FORMATO", "0", EspelhoDatas, "Erro ao executar Bematech_FI_FormatoDadosMFD.\r\nCod.: 0", Caso::Cod,
       ""},
      {"VORN_BEMADLL_FORMATO_ARQUIVO", "0", EspelhoDatas,
       "Erro na execução de Bematech_FI_FormatoDadosMFD.\r\nArquivo: ", Caso::Saida, " não gerado"},
      {"VORN_BEMADLL_TIPOE", "2", ArquivoDatas, "Erro ao executar BemaGeraRegistrosTipoE.\r\nCod.: 2", Caso::Cod, ""},
      {"VORN_BEMADLL_TIPOE", "-1", ArquivoCOO, "Erro ao executar BemaGeraRegistrosTipoE.\r\nCod.: -1", Caso::Cod, ""},
      {"VORN_BEMADLL_TIPOE_ARQUIVO", "0", ArquivoDatas, "Erro na execução de BemaGeraRegistrosTipoE.\r\nArquivo: ",
       Caso::Saida, " não gerado"},
      {"VORN_BEMADLL_TXTCOO", "2", ArquivoCOO, "Erro ao executar GeraTxtPorCOO.\r\nCod.: 2", Caso::Cod, ""},
      {"VORN_BEMADLL_TXTCOO", "-3", ArquivoCOO, "Erro ao executar GeraTxtPorCOO.\r\nCod.: -3", Caso::Cod, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.variavel) + "=" + c.valor);
    // A fresh environment per case, so one failure's setting or files cannot reach the next case.
    AmbienteDll a;
    const std::string modelo = JuntaCaminho(a.pastaPrograma, "relatorio.txt");
    GravaTexto(modelo, RelatorioCOO);
    ::setenv("VORN_BEMADLL_TXTCOO_MODELO", modelo.c_str(), 1);
    ::setenv(c.variavel, c.valor, 1);
    const std::string saida = a.Saida("saida.txt");
    // The expected message joins the prefix, the quoted path if any, and the suffix. For example,
    // the DownloadMFD missing-file case gives "...Arquivo: \"<out>/Vorn.mfd\" não gerado".
    std::string esperado = c.inicioMensagem;
    if (c.arquivo == Caso::Mfd) esperado += "\"" + a.Base() + ".mfd\"";
    if (c.arquivo == Caso::Saida) esperado += "\"" + saida + "\"";
    esperado += c.fimMensagem;
    try {
      switch (c.op) {
        case EspelhoDatas: a.ecf.EspelhoMFD_DLL(Dia1, Dia14, saida); break;
        case EspelhoCOO: a.ecf.EspelhoMFD_DLL(12, 345, saida); break;
        case ArquivoDatas: a.ecf.ArquivoMFD_DLL(Dia1, Dia14, saida); break;
        case ArquivoCOO: a.ecf.ArquivoMFD_DLL(12, 345, saida); break;
      }
      ADD_FAILURE() << "sem exceção";
    } catch (const EVornECFErro& e) {
      ADD_FAILURE() << e.what();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), esperado);
    }
    const std::vector<std::string> chamadas = a.Chamadas();
    // Whatever step failed, the port was closed last and the work files were removed.
    ASSERT_FALSE(chamadas.empty());
    EXPECT_EQ(chamadas.back(), "Bemafi32:Bematech_FI_FechaPortaSerial()");
    a.EsperaSemArquivosDeTrabalho();
    a.EsperaPortaLiberadaNasChamadas();
    a.EsperaDriverDeVolta();
  }
}

TEST(BematechDLL, TipoEZeroEhSucesso) {
  AmbienteDll a;
  ::setenv("VORN_BEMADLL_TIPOE", "0", 1);
  // Zero is the success code of the type E call, unlike DownloadMFD and FormatoDadosMFD where zero
  // fails.
  EXPECT_NO_THROW(a.ecf.ArquivoMFD_DLL(Dia1, Dia14, a.Saida("arquivo.txt")));
  ::setenv("VORN_BEMADLL_TXTCOO", "0", 1);
  const std::string modelo = JuntaCaminho(a.pastaPrograma, "relatorio.txt");
  GravaTexto(modelo, RelatorioCOO);
  ::setenv("VORN_BEMADLL_TXTCOO_MODELO", modelo.c_str(), 1);
  // Zero from the report call is also success.
  EXPECT_NO_THROW(a.ecf.ArquivoMFD_DLL(12, 345, a.Saida("arquivo2.txt")));
}

// A report too short to hold the dates, or none at all, is a clean error.
TEST(BematechDLL, RelatorioCOOCurtoOuAusente) {
  struct Caso {
    const char* nome;
    const char* relatorio;  // nullptr: the library writes none
    const char* mensagemFim;
  };
  // Blank lines are not counted. The third report has eight lines, but only five hold text, so it
  // fails like the second.
  const std::vector<Caso> casos = {
      {"vazio", "", "incompleto: 0 linhas, mínimo 8"},
      {"cinco linhas", "a\r\nb\r\nc\r\nd\r\ne\r\n", "incompleto: 5 linhas, mínimo 8"},
      {"oito linhas contando as vazias", "a\r\n\r\nb\r\n\r\nc\r\nd\r\n\r\ne\r\n", "incompleto: 5 linhas, mínimo 8"},
      {"sem arquivo", nullptr, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDll a;
    if (c.relatorio) {
      const std::string modelo = JuntaCaminho(a.pastaPrograma, "relatorio.txt");
      GravaTexto(modelo, c.relatorio);
      ::setenv("VORN_BEMADLL_TXTCOO_MODELO", modelo.c_str(), 1);
    } else {
      ::setenv("VORN_BEMADLL_TXTCOO_ARQUIVO", "0", 1);
    }
    try {
      a.ecf.ArquivoMFD_DLL(12, 345, a.Saida("arquivo.txt"));
      ADD_FAILURE() << "sem exceção";
    } catch (const Exception& e) {
      // A short report is blamed on the _ESP_TMP file, while a missing report is blamed on
      // _ESP_.txt itself.
      if (c.mensagemFim)
        EXPECT_EQ(e.Message(), "Arquivo: \"" + a.Base() + "_ESP_TMP.txt\" " + c.mensagemFim);
      else
        EXPECT_EQ(e.Message(), "Não foi possível abrir o arquivo: \"" + a.Base() + "_ESP_.txt\"");
    }
    const std::vector<std::string> chamadas = a.Chamadas();
    // Open, download, report call and close: the type E call is never made.
    ASSERT_EQ(chamadas.size(), 4u);
    EXPECT_EQ(chamadas.back(), "Bemafi32:Bematech_FI_FechaPortaSerial()");
    a.EsperaSemArquivosDeTrabalho();
    a.EsperaDriverDeVolta();
  }
}

// Lines shorter than the date columns give what they hold, never a read past
// their end.
TEST(BematechDLL, RelatorioCOOComLinhasCurtas) {
  AmbienteDll a;
  const std::string modelo = JuntaCaminho(a.pastaPrograma, "relatorio.txt");
  // The eighth line has five characters and the last line but one ends at character 23. The dates
  // come out as "01/12" and "13/1".
  GravaTexto(modelo, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n01/12\r\n9\r\nDATA DO ULTIMO DOC 13/1\r\nX\r\n");
  ::setenv("VORN_BEMADLL_TXTCOO_MODELO", modelo.c_str(), 1);
  a.ecf.ArquivoMFD_DLL(12, 345, a.Saida("arquivo.txt"));
  const std::vector<std::string> c = a.Chamadas();
  ASSERT_EQ(c.size(), 5u);
  // The two shortened dates follow the output path directly.
  EXPECT_NE(c[3].find(a.Saida("arquivo.txt") + "|01/12|13/1|"), std::string::npos) << c[3];
}

// ---------------------------------------------------------------------------
// What the caller hands over

TEST(BematechDLL, NomeDeArquivoComControleERecusado) {
  AmbienteDll a;
  ::setenv("VORN_BEMADLL_ABRE", "-4", 1);
  // The first name carries line breaks and a layout section, the second an embedded NUL, and the
  // third a line feed as a folder name.
  for (const std::string& nome : {a.Saida("x.txt\r\n[Formato]\r\n001=1,1,1,1,1,1,1,1,1,1,1,1,1"),
                                 a.Saida("x") + std::string(1, '\0') + "y.txt", a.pastaSaida + "/\n/x.txt"}) {
    SCOPED_TRACE(EscapaHexa(nome));
    EXPECT_THROW(a.ecf.EspelhoMFD_DLL(Dia1, Dia14, nome), Exception);
    EXPECT_THROW(a.ecf.ArquivoMFD_DLL(12, 345, nome), Exception);
  }
  // With ABRE at -4, a name that reached the library would have produced open calls and a settings
  // file. The empty log and missing file show every name was refused first.
  EXPECT_TRUE(a.Chamadas().empty());
  EXPECT_FALSE(ArquivoExiste(a.ArquivoIni()));
  a.EsperaDriverDeVolta();
}

TEST(BematechDLL, NomeDeArquivoDeTrabalhoERecusado) {
  AmbienteDll a;
  // Output names equal to a work file of the same export are refused before any call.
  EXPECT_THROW(a.ecf.EspelhoMFD_DLL(Dia1, Dia14, a.Saida("Vorn.mfd")), Exception);
  EXPECT_THROW(a.ecf.ArquivoMFD_DLL(12, 345, a.Saida("Vorn_ESP_.txt")), Exception);
  EXPECT_THROW(a.ecf.ArquivoMFD_DLL(12, 345, a.Saida("Vorn_ESP_TMP.txt")), Exception);
  EXPECT_TRUE(a.Chamadas().empty());
  // A name of the COO report is free for the exports that make none.
  EXPECT_NO_THROW(a.ecf.EspelhoMFD_DLL(Dia1, Dia14, a.Saida("Vorn_ESP_.txt")));
  // The mirror export makes no COO report, so _ESP_.txt is a plain output here and stays after the
  // export.
  EXPECT_TRUE(ArquivoExiste(a.Saida("Vorn_ESP_.txt")));
}

// Left-overs of an export that never ended are not taken for this one's files.
TEST(BematechDLL, SobrasDeExportacaoAnteriorSaoApagadas) {
  AmbienteDll a;
  // Old work files are in place before the export starts.
  GravaTexto(a.Base() + ".mfd", "velho");
  GravaTexto(a.Base() + "_ESP_.txt", RelatorioCOO);
  ::setenv("VORN_BEMADLL_DOWNLOAD_ARQUIVO", "0", 1);
  // The library writes no download file. The export still fails, so the old Vorn.mfd was removed
  // rather than taken as the new download.
  EXPECT_THROW(a.ecf.EspelhoMFD_DLL(Dia1, Dia14, a.Saida("e.txt")), Exception);
  ::unsetenv("VORN_BEMADLL_DOWNLOAD_ARQUIVO");
  ::setenv("VORN_BEMADLL_TXTCOO_ARQUIVO", "0", 1);
  // A complete old report is written again, yet the driver reports it cannot open the report. So
  // the report is deleted before the library runs.
  GravaTexto(a.Base() + "_ESP_.txt", RelatorioCOO);
  EXPECT_FALHA(a.ecf.ArquivoMFD_DLL(12, 345, a.Saida("a.txt")), Exception, "Não foi possível abrir o arquivo: \"" + a.Base() + "_ESP_.txt\"");
  a.EsperaSemArquivosDeTrabalho();
}

// The driver was inactive: the user number cannot be read, nothing is handed
// over and the driver stays as it was.
TEST(BematechDLL, DriverInativoNaoChamaABiblioteca) {
  AmbienteDll a(false, "", false);
  // The driver is called directly while inactive. Reading the user number needs the printer, so it
  // fails before any library call.
  EXPECT_THROW(a.Bema()->EspelhoMFD_DLL(Dia1, Dia14, a.Saida("e.txt")), EVornECFErro);
  EXPECT_TRUE(a.Chamadas().empty());
  // The failed call leaves the driver inactive rather than activating it.
  EXPECT_FALSE(a.Bema()->Ativo());
}
