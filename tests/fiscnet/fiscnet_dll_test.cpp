// The FiscNET driver's electronic-journal data file through an outside
// library, against a stand-in of our own (tests/fiscnetdll) that records
// every call and writes or withholds the file it is given. The printer is
// the simulated FiscNET printer on the scripted line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apoio/AmbienteExportacao.h"
#include "apoio/Falha.h"
#include "drivers/fiscnet/VornECFFiscNET.h"
#include "platform/DataHora.h"
#include "sim/fiscnet/SimFiscNET.h"

using namespace vorn;
using vorn::teste::AmbienteExportacao;

namespace {

const TDateTime Dia1 = EncodeDate(2026, 12, 1);
const TDateTime Dia14 = EncodeDate(2026, 12, 14);

std::unique_ptr<sim::SimImpressora> Impressora(const std::string& marca) {
  auto s = std::make_unique<sim::SimFiscNET>();
  if (!marca.empty()) s->Textos["Marca"] = marca;
  return s;
}

struct FiscNET : AmbienteExportacao {
  explicit FiscNET(const std::string& marca = "", bool comBiblioteca = true, bool ativar = true)
      : AmbienteExportacao(ecfFiscNET,
                           comBiblioteca ? std::vector<std::string>{"DLLG2_Gerador.so"} : std::vector<std::string>{},
                           VORN_FABRICANTE_DIR, Impressora(marca), ativar) {
    LimpaChamadas();
  }
  // The file the library was given (from the log).
  std::string ArquivoDaBiblioteca() {
    const std::vector<std::string> c = Chamadas();
    if (c.size() != 1) return "";
    const size_t a = c[0].find('|', c[0].find('|') + 1) + 1;
    return c[0].substr(a, c[0].find('|', a) - a);
  }
};

}  // namespace

TEST(FiscNETDLL, PorDatasEPorCOOComOPrimeiroDaFaixa) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&, const std::string&)> exporta;
    std::string inicio;
  };
  const Caso casos[] = {
      {"datas", [](TVornECF& e, const std::string& a) { e.ECF()->ArquivoMFD_DLL(Dia1, Dia14, a); }, "01/12/2026"},
      {"COO", [](TVornECF& e, const std::string& a) { e.ECF()->ArquivoMFD_DLL(12, 345, a); }, "12"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    FiscNET f;
    const std::string destino = f.Saida("cotepe.txt");
    caso.exporta(f.ecf, destino);
    const std::string arquivo = f.ArquivoDaBiblioteca();
    // Written in a folder of the export's own, under the requested file's name.
    EXPECT_EQ(arquivo.rfind(f.pastaTemp / "", 0), 0u) << arquivo;
    EXPECT_EQ(NomeDoArquivo(arquivo), "cotepe.txt");
    EXPECT_EQ(f.Chamadas(),
              (std::vector<std::string>{"Gera_AtoCotepe1704(COM1|EP375|" + arquivo + "|" + caso.inicio + ")"}));
    EXPECT_EQ(f.Le(destino), "COTEPE EP375 " + caso.inicio + "\r\n");
    f.EsperaPortaLiberadaNasChamadas();
    f.EsperaDriver(true);
    EXPECT_TRUE(f.TempVazio());
  }
}

TEST(FiscNETDLL, SoAsDuasMarcasPeloNomeInteiro) {
  const std::pair<std::string, bool> marcas[] = {
      {"DATAREGIS", true}, {"DataRegis ", true}, {" termoprinter", true}, {"DATA", false},
      {"REGIS", false},    {"DATAREGISX", false}, {"TERMO", false},       {"dataregis|termoprinter", false},
      {"EPSON", false},
  };
  for (const auto& [marca, aceita] : marcas) {
    SCOPED_TRACE(marca);
    FiscNET f(marca);
    if (aceita) {
      EXPECT_NO_THROW(f.ecf.ECF()->ArquivoMFD_DLL(1, 2, f.Saida("cotepe.txt")));
    } else {
      EXPECT_FALHA_SIMPLES(f.ecf.ECF()->ArquivoMFD_DLL(1, 2, f.Saida("cotepe.txt")),
                           "Interface VornECF -> " + LowerCase(Trim(marca)) + " ainda não Implementada");
      EXPECT_TRUE(f.Chamadas().empty());
    }
    f.EsperaDriver(true);
  }
}

TEST(FiscNETDLL, CodigosDeRetornoComSeusTextos) {
  const std::pair<const char*, std::string> casos[] = {
      {"-8", "-8 - Não existe redução executada na data informada."},
      {"-1", "-1 - Erro ao executar comando EmiteLeituraX."},
      {"-17", "-17 - Erro Desconhecido."},
      {"-18", "-18 - "},
      {"5", "5 - "},
  };
  for (const auto& [codigo, texto] : casos) {
    SCOPED_TRACE(codigo);
    FiscNET f;
    ::setenv("VORN_FAB_EXPORTA", codigo, 1);
    const std::string destino = f.Saida("cotepe.txt");
    GravaArquivoAtomico(destino, "anterior");
    EXPECT_FALHA_SIMPLES(f.ecf.ECF()->ArquivoMFD_DLL(Dia1, Dia14, destino),
                         "Erro ao executar Gera_AtoCotepe1704.\r\nCod.: " + texto);
    EXPECT_EQ(f.Le(destino), "anterior");
    f.EsperaDriver(true);
    EXPECT_TRUE(f.TempVazio());
  }
}

TEST(FiscNETDLL, ArquivoNaoGerado) {
  FiscNET f;
  ::setenv("VORN_FAB_EXPORTA_ARQUIVO", "0", 1);
  const std::string destino = f.Saida("cotepe.txt");
  // A file of an earlier run under the requested name is not taken for this
  // one's output.
  GravaArquivoAtomico(destino, "anterior");
  EXPECT_FALHA_SIMPLES(f.ecf.ECF()->ArquivoMFD_DLL(3, 9, destino),
                       "Erro na execução de Gera_AtoCotepe1704.\r\nArquivo: \"" + destino + "\" não gerado");
  EXPECT_EQ(f.Le(destino), "anterior");
  f.EsperaDriver(true);
}

TEST(FiscNETDLL, SemBibliotecaNaPastaDoPrograma) {
  FiscNET f("", false);
  EXPECT_FALHA_SIMPLES(f.ecf.ECF()->ArquivoMFD_DLL(1, 2, f.Saida("cotepe.txt")),
                       "Erro ao carregar a função:Gera_AtoCotepe1704 de: DLLG2_Gerador.dll");
  f.EsperaDriver(true);
}

TEST(FiscNETDLL, DriverInativoContinuaInativo) {
  // The brand is read from the printer before anything else: an inactive
  // driver cannot read it, so the export is refused and nothing changes.
  FiscNET f("", true, false);
  EXPECT_THROW(f.ecf.ECF()->ArquivoMFD_DLL(1, 2, f.Saida("cotepe.txt")), EVornECFNaoInicializado);
  EXPECT_TRUE(f.Chamadas().empty());
  f.EsperaDriver(false);
}

TEST(FiscNETDLL, COONegativoRecusado) {
  FiscNET f;
  EXPECT_FALHA_TRECHO(f.ecf.ECF()->ArquivoMFD_DLL(-1, 2, f.Saida("cotepe.txt")), EVornECFCMDInvalido, "COOInicial");
  EXPECT_TRUE(f.Chamadas().empty());
}
