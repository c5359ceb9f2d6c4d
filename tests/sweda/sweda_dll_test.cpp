// Electronic-journal files of the classic Sweda driver through the maker's
// library, against stand-ins of our own (tests/swedadll: the library and its
// companion) that record every call and write or withhold the file they are
// given. The printer is the simulated Sweda on the scripted line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apoio/AmbienteExportacao.h"
#include "apoio/Falha.h"
#include "drivers/sweda/VornECFSweda.h"
#include "platform/DataHora.h"

using namespace vorn;
using vorn::teste::AmbienteExportacao;

namespace {

const TDateTime Dia1 = EncodeDate(2026, 12, 1);
const TDateTime Dia14 = EncodeDate(2026, 12, 14);

struct Sweda : AmbienteExportacao {
  explicit Sweda(std::vector<std::string> bibliotecas = {"CONVECF.so", "Swmfd.so"}, bool ativar = true)
      : AmbienteExportacao(ecfSweda, bibliotecas, VORN_FABRICANTE_DIR, nullptr, ativar) {
    LimpaChamadas();
  }
};

using Exporta = std::function<void(TVornECF&, const std::string&)>;

struct Caso {
  const char* nome;
  Exporta exporta;
  // The export's call as the library logs it, with @ for the file it was given.
  std::string chamada;
  std::string conteudo;
};

const std::vector<Caso>& Casos() {
  static const std::vector<Caso> c = {
      {"EspelhoPorDatas", [](TVornECF& e, const std::string& a) { e.ECF()->EspelhoMFD_DLL(Dia1, Dia14, a); },
       "ECF_DownloadMFD(@|1|01/12/26|14/12/26|0)", "ESPELHO 01/12/26 14/12/26\r\n"},
      {"EspelhoPorCOO", [](TVornECF& e, const std::string& a) { e.ECF()->EspelhoMFD_DLL(1, 25, a); },
       "ECF_DownloadMFD(@|2|000001|000025|0)", "ESPELHO 000001 000025\r\n"},
      {"ArquivoPorDatas", [](TVornECF& e, const std::string& a) { e.ECF()->ArquivoMFD_DLL(Dia1, Dia14, a); },
       "ECF_ReproduzirMemoriaFiscalMFD(2|01/12/26|14/12/26|@|)", "COTEPE 01/12/26 14/12/26\r\n"},
      {"ArquivoPorCOO", [](TVornECF& e, const std::string& a) { e.ECF()->ArquivoMFD_DLL(1, 25, a); },
       "ECF_ReproduzirMemoriaFiscalMFD(2|0000001|0000025|@|)", "COTEPE 0000001 0000025\r\n"},
  };
  return c;
}

// The file a logged call was given, and the call with @ in its place.
std::string ArquivoDaChamada(std::string& chamada, const std::string& pastaTemp) {
  const size_t i = chamada.find(pastaTemp);
  if (i == std::string::npos) return "";
  const size_t fim = chamada.find('|', i);
  const std::string arquivo = chamada.substr(i, fim - i);
  chamada.replace(i, fim - i, "@");
  return arquivo;
}

}  // namespace

TEST(SwedaDLL, CadaExportacaoChamaABibliotecaEEntregaOArquivo) {
  for (const Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nome);
    Sweda s;
    GravaArquivoAtomico(s.pastaPrograma / "SWC.INI", "[antigo]\r\n");
    const std::string destino = s.Saida("mfd.txt");
    caso.exporta(s.ecf, destino);

    std::vector<std::string> chamadas = s.Chamadas();
    ASSERT_EQ(chamadas.size(), 3u);
    // The library writes under the requested file's name, in a folder of the
    // export's own.
    const std::string arquivo = ArquivoDaChamada(chamadas[1], s.pastaTemp / "");
    EXPECT_EQ(NomeDoArquivo(arquivo), "mfd.txt") << arquivo;
    EXPECT_EQ(chamadas, (std::vector<std::string>{"ECF_AbrePortaSerial()", caso.chamada, "ECF_FechaPortaSerial()"}));
    EXPECT_EQ(s.Le(destino), caso.conteudo);
    EXPECT_FALSE(ArquivoExiste(s.pastaPrograma / "SWC.INI"));
    s.EsperaPortaLiberadaNasChamadas();
    s.EsperaDriver(true);
    EXPECT_TRUE(s.TempVazio());
  }
}

TEST(SwedaDLL, FalhasDevolvemAPortaEPreservamOArquivoAnterior) {
  struct Falha {
    const char* variavel;
    const char* valor;
    Exporta exporta;
    std::string mensagem;  // @ for the requested file
  };
  const std::vector<Falha> falhas = {
      {"VORN_FAB_EXPORTA", "0", Casos()[0].exporta, "Erro ao executar ECF_DownloadMFD.\r\nCod.: 0"},
      {"VORN_FAB_EXPORTA", "-2", Casos()[3].exporta, "Erro ao executar ECF_ReproduzirMemoriaFiscalMFD.\r\nCod.: -2"},
      {"VORN_FAB_ABRE", "0", Casos()[1].exporta, "Erro: 0 ao abrir a Porta com:\r\nECF_AbrePortaSerial"},
      {"VORN_FAB_EXPORTA_ARQUIVO", "0", Casos()[2].exporta,
       "Erro na execução de ECF_ReproduzirMemoriaFiscalMFD.\r\nArquivo: \"@\" não gerado"},
      {"VORN_FAB_EXPORTA_ARQUIVO", "0", Casos()[1].exporta,
       "Erro na execução de ECF_DownloadMFD.\r\nArquivo: \"@\" não gerado"},
  };
  for (const Falha& f : falhas) {
    SCOPED_TRACE(f.mensagem);
    Sweda s;
    ::setenv(f.variavel, f.valor, 1);
    // The file of an earlier export under the requested name: a failed export
    // neither passes it off as its own nor destroys it.
    const std::string destino = s.Saida("mfd.txt");
    GravaArquivoAtomico(destino, "anterior");
    std::string mensagem = f.mensagem;
    if (mensagem.find('@') != std::string::npos) mensagem.replace(mensagem.find('@'), 1, destino);
    EXPECT_FALHA_SIMPLES(f.exporta(s.ecf, destino), mensagem);
    EXPECT_EQ(s.Chamadas().back(), "ECF_FechaPortaSerial()");
    EXPECT_EQ(s.Le(destino), "anterior");
    s.EsperaDriver(true);
    EXPECT_TRUE(s.TempVazio());
  }
}

TEST(SwedaDLL, SemABibliotecaAuxiliarNadaAcontece) {
  Sweda s({"CONVECF.so"});
  GravaArquivoAtomico(s.pastaPrograma / "SWC.INI", "[antigo]\r\n");
  for (const Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nome);
    EXPECT_FALHA_SIMPLES(caso.exporta(s.ecf, s.Saida("mfd.txt")), "Não foi encontrada a dll auxiliar Swmfd.dll.");
  }
  EXPECT_TRUE(s.Chamadas().empty());
  EXPECT_TRUE(ArquivoExiste(s.pastaPrograma / "SWC.INI"));
  s.EsperaDriver(true);
}

TEST(SwedaDLL, SemABibliotecaNaPastaDoPrograma) {
  Sweda s({"Swmfd.so"});
  EXPECT_FALHA_SIMPLES(s.ecf.ECF()->EspelhoMFD_DLL(1, 2, s.Saida("mfd.txt")),
                       "Erro ao carregar a função:ECF_AbrePortaSerial de: CONVECF.DLL");
  s.EsperaDriver(true);
}

TEST(SwedaDLL, DriverInativoContinuaInativo) {
  Sweda s({"CONVECF.so", "Swmfd.so"}, false);
  s.ecf.ECF()->ArquivoMFD_DLL(1, 25, s.Saida("mfd.txt"));
  EXPECT_TRUE(ArquivoExiste(s.Saida("mfd.txt")));
  s.EsperaDriver(false);
}

TEST(SwedaDLL, FaixaForaDosCampos) {
  Sweda s;
  EXPECT_FALHA_TRECHO(s.ecf.ECF()->EspelhoMFD_DLL(1, 1000000, s.Saida("m.txt")), EVornECFCMDInvalido, "COOFinal");
  EXPECT_FALHA_TRECHO(s.ecf.ECF()->ArquivoMFD_DLL(-5, 2, s.Saida("m.txt")), EVornECFCMDInvalido, "COOInicial");
  EXPECT_TRUE(s.Chamadas().empty());
}
