// An item of the open receipt whose outcome the driver cannot see: its reply
// lost on the line, or the program stopped between the printer's booking and
// the state file's note of it. The printer does not tell how many items it
// holds, so the driver notes the item in its state file before the frame goes
// and settles it by the printer's subtotal: an item the printer booked is
// counted (and can be cancelled by its number), one it never got is not, and
// nothing is sent twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dataregis/FixtureDataRegis.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"

namespace vorn::teste {
namespace {

// Whether the host's bytes are the frame of an item command (letters A, a,
// v, w) of the item with this code (6 digits).
bool QuadroDoItem(const std::string& bytes, const std::string& codigo6) {
  if (bytes.size() < 12 || static_cast<uint8_t>(bytes[0]) != 0xFE) return false;
  const char letra = bytes[2];
  return (letra == 'A' || letra == 'a' || letra == 'v' || letra == 'w') && bytes.compare(4, 6, codigo6) == 0;
}

size_t ContaItensEnviados(const std::vector<std::string>& cmds, const std::string& codigo6) {
  return static_cast<size_t>(std::count_if(cmds.begin(), cmds.end(), [&](const std::string& c) {
    return c.size() > 7 && std::string("Aavw").find(c[0]) != std::string::npos && c.compare(1, 6, codigo6) == 0;
  }));
}

// The hook on the program's file steps, removed on every way out.
// The program stopped at a write of its state file: no failure the driver
// could handle (a disk error is one), so nothing of the library may catch
// it and go on.
struct ParadaDoProgramaDataRegis {};

struct GanchoArquivoDataRegis {
  ~GanchoArquivoDataRegis() { DefineAposPassoDeArquivo(nullptr); }
};

// The item's reply lost (the printer booked it) or the item refused on the
// line (the printer never took it): the subtotal settles it.
TEST(DataRegisItemIncerto, ItemSemRespostaApuradoPeloSubtotal) {
  struct Caso {
    const char* nome;
    bool impressoraRecebe;
  };
  for (const char* variante : {"03", "05"}) {
    for (const Caso caso : {Caso{"resposta perdida", true}, Caso{"quadro recusado", false}}) {
      SCOPED_TRACE(std::string(variante) + " " + caso.nome);
      AmbienteDataRegis amb(variante);
      amb.ecf().VendeItem("1", "ARROZ", "01", 2, 10.00);
      const size_t c0 = amb.impressora.Comandos.size();
      sim::LinhaScript* linha = amb.Linha();
      auto feito = std::make_shared<bool>(false);
      linha->AntesDeEnviar = [&, feito](const std::string& bytes) {
        if (*feito || !QuadroDoItem(bytes, "000002")) return;
        *feito = true;
        if (caso.impressoraRecebe) {
          linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
          linha->FalhaNaOperacao = linha->Respostas + 1;
        } else {
          amb.impressora.NakProximos = 1;
        }
      };
      bool falhou = false;
      try {
        amb.ecf().VendeItem("2", "FEIJAO", "01", 1, 5.00, 1.23, "UN", "$", "D");
      } catch (const EVornECFSemResposta&) {
        falhou = true;
      }
      linha->AntesDeEnviar = nullptr;
      EXPECT_EQ(ContaItensEnviados(amb.ComandosDesde(c0), "000002"), caso.impressoraRecebe ? 1u : 0u);
      EXPECT_EQ(falhou, !caso.impressoraRecebe);
      EXPECT_EQ(amb.impressora.Itens.size(), caso.impressoraRecebe ? 2u : 1u);
      EXPECT_EQ(amb.ecf().NumUltimoItem(), caso.impressoraRecebe ? 2 : 1);
      // The state file tells the same after a restart.
      amb.NovoComponente();
      amb.Ativa();
      EXPECT_EQ(amb.ecf().NumUltimoItem(), caso.impressoraRecebe ? 2 : 1);
    }
  }
}

// The program stopped (its state file's write cut) once the printer booked
// the item, or before the item's frame went: the restart counts the item
// exactly when the printer holds it, and cancels it by its number.
TEST(DataRegisItemIncerto, ParadaEntreOItemEOArquivoDeEstado) {
  struct Caso {
    const char* nome;
    bool depoisDoQuadro;
  };
  for (const char* variante : {"03", "05"}) {
    for (const Caso caso : {Caso{"depois do quadro", true}, Caso{"antes do quadro", false}}) {
      SCOPED_TRACE(std::string(variante) + " " + caso.nome);
      AmbienteDataRegis amb(variante);
      GanchoArquivoDataRegis gancho;
      amb.ecf().VendeItem("1", "ARROZ", "01", 2, 5.00);
      bool armado = !caso.depoisDoQuadro;
      amb.Linha()->AntesDeEnviar = [&](const std::string& bytes) {
        if (QuadroDoItem(bytes, "000002")) armado = true;
      };
      const std::string arquivo = NomeDoArquivo(amb.ArquivoEstado());
      DefineAposPassoDeArquivo([&](const std::string&, const std::string& caminho) {
        if (armado && NomeDoArquivo(caminho) == arquivo) {
          armado = false;
          throw ParadaDoProgramaDataRegis{};
        }
      });
      EXPECT_ANY_THROW(amb.ecf().VendeItem("2", "FEIJAO", "01", 1, 5.00));
      DefineAposPassoDeArquivo(nullptr);
      amb.Linha()->AntesDeEnviar = nullptr;
      const size_t naImpressora = amb.impressora.Itens.size();
      ASSERT_EQ(naImpressora, caso.depoisDoQuadro ? 2u : 1u);

      amb.NovoComponente();
      amb.Ativa();
      EXPECT_EQ(amb.ecf().NumUltimoItem(), static_cast<int>(naImpressora));
      EXPECT_DOUBLE_EQ(amb.DR()->TotalAcumulado(), caso.depoisDoQuadro ? 15.00 : 10.00);
      // The last item is the one the printer holds last.
      amb.ecf().CancelaItemVendido(static_cast<int>(naImpressora));
      EXPECT_TRUE(amb.impressora.Itens.back().Cancelado);
      EXPECT_EQ(std::count_if(amb.impressora.Itens.begin(), amb.impressora.Itens.end(),
                              [](const sim::SimDataRegis::Item& i) { return i.Cancelado; }),
                1);
    }
  }
}

// The disk refuses the state file once the printer took the step (an item,
// then a payment): the step stands, and the call ends normally (a caller,
// or the RFD writer, told it failed would take a booked step for one not
// done); the log keeps the failure. The next write puts the whole state
// back, the item the refused write left out included.
TEST(DataRegisItemIncerto, ArquivoRecusadoDepoisDoPassoNaoDesfazOPasso) {
  AmbienteDataRegis amb("05");
  GanchoArquivoDataRegis gancho;
  const std::string log = amb.pasta / "ecf.log";
  amb.ecf().SetArqLOG(log);
  amb.ecf().VendeItem("1", "ARROZ", "01", 2, 5.00);
  bool armado = false;
  amb.Linha()->AntesDeEnviar = [&](const std::string& bytes) {
    if (QuadroDoItem(bytes, "000002") || (bytes.size() > 3 && bytes[2] == 'D')) armado = true;
  };
  const std::string arquivo = NomeDoArquivo(amb.ArquivoEstado());
  DefineAposPassoDeArquivo([&](const std::string& passo, const std::string& caminho) {
    if (armado && passo == "temporario" && NomeDoArquivo(caminho) == arquivo) {
      armado = false;
      throw Exception("disco cheio");
    }
  });
  EXPECT_NO_THROW(amb.ecf().VendeItem("2", "FEIJAO", "01", 1, 3.00));
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 2);
  amb.ecf().VendeItem("3", "CAFE", "01", 1, 4.00);
  EXPECT_EQ(TIniFile(amb.ArquivoEstado()).ReadString("Itens", "001", "").substr(0, 10), "000002 002");
  EXPECT_NO_THROW(amb.ecf().EfetuaPagamento("00", 20.00));
  DefineAposPassoDeArquivo(nullptr);
  amb.Linha()->AntesDeEnviar = nullptr;
  EXPECT_EQ(amb.impressora.EstadoLetra, 'L');
  EXPECT_DOUBLE_EQ(amb.ecf().TotalPago(), 20.00);
  std::string texto;
  LeArquivo(log, texto);
  size_t falhas = 0;
  for (size_t p = texto.find("disco cheio"); p != std::string::npos; p = texto.find("disco cheio", p + 1)) ++falhas;
  EXPECT_EQ(falhas, 2u);
}

// The program stopped while a cancel was under way: the receipt is paid off
// with method "00" only so that "F" can cancel it. Stopped after that payment
// and before its "F", the printer holds the receipt sold, paid with money
// that never came in: the restart finishes the cancel. Stopped before the
// payment, the receipt is still open and the restart sends nothing.
TEST(DataRegisItemIncerto, ParadaEntreOPagamentoDoCancelamentoEOF) {
  struct Caso {
    const char* nome;
    bool depoisDoPagamento;
  };
  for (const char* variante : {"03", "05"}) {
    for (const Caso caso : {Caso{"depois do pagamento", true}, Caso{"antes do pagamento", false}}) {
      SCOPED_TRACE(std::string(variante) + " " + caso.nome);
      AmbienteDataRegis amb(variante);
      GanchoArquivoDataRegis gancho;
      amb.ecf().VendeItem("1", "ARROZ", "01", 2, 5.00);
      amb.ecf().VendeItem("2", "FEIJAO", "01", 1, 3.50);
      const int cancelados = amb.impressora.CuponsCancelados;
      const int64_t forma00 = amb.impressora.Formas[0].TotalCent;
      const int64_t coo = amb.impressora.COO;
      const std::string arquivo = NomeDoArquivo(amb.ArquivoEstado());
      const size_t c0 = amb.impressora.Comandos.size();
      bool parou = false;
      DefineAposPassoDeArquivo([&](const std::string&, const std::string& caminho) {
        if (parou || NomeDoArquivo(caminho) != arquivo) return;
        const bool pago = amb.impressora.Comandos.size() > c0 && amb.impressora.Comandos.back().rfind("D00", 0) == 0;
        if (pago == caso.depoisDoPagamento) {
          parou = true;
          throw ParadaDoProgramaDataRegis{};
        }
      });
      EXPECT_ANY_THROW(amb.ecf().CancelaCupom());
      DefineAposPassoDeArquivo(nullptr);
      ASSERT_TRUE(parou);
      ASSERT_EQ(amb.impressora.CuponsCancelados, cancelados);
      ASSERT_EQ(amb.impressora.Formas[0].TotalCent, forma00 + (caso.depoisDoPagamento ? 1350 : 0));
      const size_t c1 = amb.impressora.Comandos.size();

      amb.NovoComponente();
      amb.Ativa();
      const std::vector<std::string> depois = amb.ComandosDesde(c1);
      const bool enviouF = std::find(depois.begin(), depois.end(), "F") != depois.end();
      EXPECT_EQ(enviouF, caso.depoisDoPagamento);
      if (caso.depoisDoPagamento) {
        // Cancelled, its "00" payment gone from the printer's books, the
        // cancellation printed under a COO of its own.
        EXPECT_EQ(amb.impressora.CuponsCancelados, cancelados + 1);
        EXPECT_EQ(amb.impressora.Formas[0].TotalCent, forma00);
        EXPECT_EQ(amb.impressora.COO, coo + 1);
        EXPECT_EQ(amb.ecf().Estado(), estLivre);
      } else {
        // Still open with both items, and cancelled as any other.
        EXPECT_EQ(amb.ecf().Estado(), estVenda);
        EXPECT_EQ(amb.ecf().NumUltimoItem(), 2);
        amb.ecf().CancelaCupom();
        EXPECT_EQ(amb.impressora.CuponsCancelados, cancelados + 1);
        EXPECT_EQ(amb.impressora.Formas[0].TotalCent, forma00);
      }
      // A later restart finds nothing left to finish.
      const size_t c2 = amb.impressora.Comandos.size();
      amb.NovoComponente();
      amb.Ativa();
      const std::vector<std::string> outra = amb.ComandosDesde(c2);
      EXPECT_EQ(std::find(outra.begin(), outra.end(), "F"), outra.end());
    }
  }
}

// What the component is told before an item goes: the discount in money
// becomes hundredths of a percent of the item, and the printer books that
// percentage to the cent.
TEST(DataRegisItemIncerto, DescontoEmValorPrevistoComoAImpressoraRegistra) {
  struct Caso {
    double preco, desconto;
    const char* tipo;
    const char* sinal;
    int64_t centavos;
  };
  const Caso casos[] = {
      {500.00, 1.23, "$", "D", -125},  // 0.25% of 500.00
      {400.00, 1.23, "$", "D", -124},  // 0.31% of 400.00
      {8.99, 1.23, "$", "D", -123},    // 13.68% of 8.99
      {10.00, 5.00, "%", "A", 50},     // a percentage goes as it is
  };
  AmbienteDataRegis amb("05");
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.preco) + " " + c.tipo + std::to_string(c.desconto));
    TVornECFItemEnviado previsto;
    ASSERT_TRUE(amb.DR()->PreveItemEnviado(1, c.preco, previsto));
    int64_t centavos = 0;
    ASSERT_TRUE(amb.DR()->PreveDescontoAcrescimoEnviado(previsto, 1, c.preco, c.desconto, c.tipo, c.sinal, centavos));
    EXPECT_EQ(centavos, c.centavos);
    // The printer books the same.
    const int64_t antes = amb.impressora.LivrosDaImpressora().SubtotalCent;
    amb.ecf().VendeItem("1", "X", "01", 1, c.preco, c.desconto, "UN", c.tipo, c.sinal);
    EXPECT_EQ(amb.impressora.LivrosDaImpressora().SubtotalCent - antes, previsto.TotalCent + c.centavos);
  }
}

}  // namespace
}  // namespace vorn::teste
