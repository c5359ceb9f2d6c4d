// The Epson driver's journal mirror and data file through the maker's library,
// against a stand-in of our own (tests/epsondll) that records every call and
// writes or withholds its output under the prefix it is given. The printer is
// the simulated Epson on the scripted line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apoio/AmbienteExportacao.h"
#include "apoio/Falha.h"
#include "drivers/epson/VornECFEpson.h"
#include "platform/DataHora.h"

using namespace vorn;
using vorn::teste::AmbienteExportacao;

namespace {

// The two ends of the date range, written day, month, four-digit year in the library call.
const TDateTime Dia1 = EncodeDate(2026, 12, 1);
const TDateTime Dia14 = EncodeDate(2026, 12, 14);

struct Epson : AmbienteExportacao {
  // comBiblioteca decides whether the library file is offered to the driver, ativar whether the
  // component is activated at start.
  explicit Epson(bool comBiblioteca = true, bool ativar = true)
      : AmbienteExportacao(ecfEpson, comBiblioteca ? std::vector<std::string>{"InterfaceEpson.so"}
                                                   : std::vector<std::string>{},
                           VORN_FABRICANTE_DIR, nullptr, ativar) {
    // Clears what activation recorded, so each test counts only the export's own library calls.
    LimpaChamadas();
  }
  // The expected port-opening call, built from the baud rate the device is set to.
  std::string Abertura() { return "EPSON_Serial_Abrir_Porta(" + std::to_string(ecf.Device()->Baud()) + "|1)"; }
  // The prefix the library was given (from the log), and the call with @ in
  // its place.
  std::string Prefixo(std::string& chamada) {
    // The prefix is the last "|" field without the closing ")": "F(a|b|/t/Vorn)" gives "/t/Vorn"
    // and leaves "F(a|b|@)" in the call.
    const size_t i = chamada.rfind('|');
    const std::string p = chamada.substr(i + 1, chamada.size() - i - 2);
    chamada.replace(i + 1, p.size(), "@");
    return p;
  }
};

using Exporta = std::function<void(TVornECF&, const std::string&)>;

// One export: the call that triggers it, the library call it must make, the suffix of the file the
// library writes, and whether the range is by COO.
struct Caso {
  const char* nome;
  Exporta exporta;
  std::string chamada;  // @ for the prefix
  std::string sufixo;
  bool porCOO;
};

// In the library call the third field is 0 for a date range and 2 for a COO range, the fourth is
// the document mask (65535 for all), and the fifth is 0 for the mirror (_ESP) and 3 for the data
// file (_CTP).
const std::vector<Caso>& Casos() {
  static const std::vector<Caso> c = {
      {"EspelhoPorDatas", [](TVornECF& e, const std::string& a) { e.ECF()->EspelhoMFD_DLL(Dia1, Dia14, a); },
       "EPSON_Obter_Dados_MF_MFD(01122026|14122026|0|65535|0|0|@)", "_ESP.txt", false},
      {"EspelhoPorCOO", [](TVornECF& e, const std::string& a) { e.ECF()->EspelhoMFD_DLL(1, 25, a); },
       "EPSON_Obter_Dados_MF_MFD(1|25|2|65535|0|0|@)", "_ESP.txt", true},
      {"ArquivoPorDatas", [](TVornECF& e, const std::string& a) { e.ECF()->ArquivoMFD_DLL(Dia1, Dia14, a); },
       "EPSON_Obter_Dados_MF_MFD(01122026|14122026|0|65535|3|0|@)", "_CTP.txt", false},
      {"ArquivoPorCOO", [](TVornECF& e, const std::string& a) { e.ECF()->ArquivoMFD_DLL(1, 25, a); },
       "EPSON_Obter_Dados_MF_MFD(1|25|2|65535|3|0|@)", "_CTP.txt", true},
  };
  return c;
}

}  // namespace

TEST(EpsonDLL, MascaraDeDocumentos) {
  struct M {
    TVornECFTiposDocumento documentos;
    uint16_t mascara;
  };
  // No kinds or tdTodosDocumentos alone give 0xFFFF; tdTodosDocumentos beside a specific kind is
  // ignored ({tdDoc00, tdTodosDocumentos} gives 2); the eight known kinds fill bits 0 to 7 in any
  // order (255); tdDoc02 and tdDoc12 give 129, bit 0 plus bit 7.
  const M casos[] = {
      {{}, 0xFFFF},
      {{tdTodosDocumentos}, 0xFFFF},
      {{tdDoc00, tdTodosDocumentos}, 2},
      {{tdDoc02, tdDoc00, tdDoc17, tdDoc01, tdDoc16, tdDoc06, tdDoc11, tdDoc12}, 255},
      {{tdDoc02, tdDoc12}, 129},
      {{tdDoc03}, 0},  // a kind the library does not know is left out
  };
  for (const M& m : casos) EXPECT_EQ(MascaraDocumentosEpson(m.documentos), m.mascara) << m.documentos.Bits();
}

TEST(EpsonDLL, CadaExportacaoChamaABibliotecaEEntregaOArquivo) {
  for (const Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nome);
    Epson e;
    const std::string destino = e.Saida("mfd.txt");
    caso.exporta(e.ecf, destino);
    std::vector<std::string> chamadas = e.Chamadas();
    // Exactly three library calls: open the port, export, close the port.
    ASSERT_EQ(chamadas.size(), 3u);
    const std::string prefixo = e.Prefixo(chamadas[1]);
    // A folder of the export's own, not the requested file's.
    EXPECT_EQ(prefixo.rfind(e.pastaTemp / "", 0), 0u) << prefixo;
    EXPECT_EQ(NomeDoArquivo(prefixo), "Vorn");
    EXPECT_EQ(chamadas, (std::vector<std::string>{e.Abertura(), caso.chamada, "EPSON_Serial_Fechar_Porta()"}));
    // The requested file holds the library's output.
    EXPECT_EQ(e.Le(destino).rfind("EPSON ", 0), 0u);
    // Afterwards the port is released, the driver is active again and the temporary folder is
    // empty.
    e.EsperaPortaLiberadaNasChamadas();
    e.EsperaDriver(true);
    EXPECT_TRUE(e.TempVazio());
  }
}

TEST(EpsonDLL, DocumentosChegamComoMascara) {
  Epson e;
  e.ecf.ECF()->EspelhoMFD_DLL(1, 25, e.Saida("mfd.txt"), {tdDoc02, tdDoc12, tdTodosDocumentos});
  ASSERT_EQ(e.Chamadas().size(), 3u);
  // The three document kinds reach the library as mask 129, with tdTodosDocumentos dropped.
  EXPECT_EQ(e.Chamadas()[1].rfind("EPSON_Obter_Dados_MF_MFD(1|25|2|129|0|0|", 0), 0u) << e.Chamadas()[1];
}

TEST(EpsonDLL, FalhasDevolvemAPorta) {
  for (const Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nome);
    {
      Epson e;
      ::setenv("VORN_FAB_EXPORTA", "-12", 1);
      EXPECT_FALHA_SIMPLES(caso.exporta(e.ecf, e.Saida("mfd.txt")),
                           "Erro ao executar EPSON_Obter_Dados_MF_MFD.\r\nCod.: -12");
      EXPECT_EQ(e.Chamadas().back(), "EPSON_Serial_Fechar_Porta()");
      EXPECT_FALSE(ArquivoExiste(e.Saida("mfd.txt")));
      e.EsperaDriver(true);
      EXPECT_TRUE(e.TempVazio());
    }
    {
      // A user's file under the library's output name in the target's folder
      // is neither taken for the output nor touched.
      Epson e;
      // A user's file in the target folder with the library's output name must not be taken for
      // the output.
      GravaArquivoAtomico(e.Saida("Vorn" + caso.sufixo), "do usuario");
      ::setenv("VORN_FAB_EXPORTA_ARQUIVO", "0", 1);
      std::string mensagem;
      try {
        caso.exporta(e.ecf, e.Saida("mfd.txt"));
      } catch (const Exception& x) {
        mensagem = x.Message();
      }
      std::vector<std::string> chamadas = e.Chamadas();
      ASSERT_EQ(chamadas.size(), 3u);
      const std::string saida = e.Prefixo(chamadas[1]) + caso.sufixo;
      // For a COO range the message quotes the missing file's name; for dates it does not.
      const std::string nome = caso.porCOO ? "\"" + saida + "\"" : saida;
      EXPECT_EQ(mensagem, "Erro na execução de EPSON_Obter_Dados_MF_MFD.\r\nArquivo: " + nome + " não gerado");
      EXPECT_EQ(e.Le(e.Saida("Vorn" + caso.sufixo)), "do usuario");
      EXPECT_FALSE(ArquivoExiste(e.Saida("mfd.txt")));
      e.EsperaDriver(true);
      EXPECT_TRUE(e.TempVazio());
    }
  }
}

TEST(EpsonDLL, FalhaAoAbrirAPorta) {
  Epson e;
  ::setenv("VORN_FAB_ABRE", "5", 1);
  // The open call is logged with "|" between its arguments, but the message writes them with ", ".
  const std::string baud = std::to_string(e.ecf.Device()->Baud());
  EXPECT_FALHA_SIMPLES(e.ecf.ECF()->ArquivoMFD_DLL(Dia1, Dia14, e.Saida("mfd.txt")),
                       "Erro: 5 ao abrir a Porta com:\r\nEPSON_Serial_Abrir_Porta(" + baud + ", 1)");
  // A failed open is still followed by a close call, and no export is attempted.
  EXPECT_EQ(e.Chamadas(), (std::vector<std::string>{e.Abertura(), "EPSON_Serial_Fechar_Porta()"}));
  e.EsperaDriver(true);
}

TEST(EpsonDLL, FalhaAoCopiarNomeiaOsDoisArquivos) {
  Epson e;
  // A destination whose folder does not exist makes the final copy fail after the library has
  // written its output.
  const std::string destino = e.Saida("nao/existe/mfd.txt");
  std::string mensagem;
  try {
    e.ecf.ECF()->EspelhoMFD_DLL(Dia1, Dia14, destino);
  } catch (const Exception& x) {
    mensagem = x.Message();
  }
  std::vector<std::string> chamadas = e.Chamadas();
  ASSERT_EQ(chamadas.size(), 3u);
  const std::string saida = e.Prefixo(chamadas[1]) + "_ESP.txt";
  // The message names both the library's output and the requested destination.
  EXPECT_EQ(mensagem, "Erro ao copiar: \r\n" + saida + "\r\npara\r\n" + destino);
  e.EsperaDriver(true);
  EXPECT_TRUE(e.TempVazio());
}

TEST(EpsonDLL, SemBibliotecaNadaAcontece) {
  Epson e(false);
  // Without the library file, loading the export function fails and no library call is recorded.
  EXPECT_FALHA_SIMPLES(e.ecf.ECF()->EspelhoMFD_DLL(1, 2, e.Saida("mfd.txt")),
                       "Erro ao carregar a função:EPSON_Obter_Dados_MF_MFD de: InterfaceEpson.dll");
  EXPECT_TRUE(e.observacoes.empty());
  e.EsperaDriver(true);
}

TEST(EpsonDLL, DriverInativoContinuaInativo) {
  Epson e(true, false);
  // With the component inactive the export still runs and writes the file, and the driver is left
  // inactive.
  e.ecf.ECF()->ArquivoMFD_DLL(1, 25, e.Saida("mfd.txt"));
  EXPECT_TRUE(ArquivoExiste(e.Saida("mfd.txt")));
  e.EsperaDriver(false);
}
