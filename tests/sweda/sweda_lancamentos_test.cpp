// A booking step whose exchange failed after its frame left: the printer's
// books settle it. Done (its reply lost or spoiled): the call returns, the
// step booked once, the log keeps the failure and the reading. Not done (the
// printer never took it): the failure passes on and nothing goes again.
// Unreadable (the printer answers nothing more): the outcome is unknown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AmbienteSweda.h"
#include "core/VornUtil.h"
#include "platform/Sistema.h"

namespace vorn::teste {
namespace {

using Cmds = std::vector<std::string>;

// A step of a receipt: what runs before it, the step itself, and the
// printer's figure it moves (read from the simulator's books).
struct PassoLancamento {
  const char* nome;
  const char* prefixo;  // the step's command
  std::function<void(AmbienteSweda&)> antes;
  std::function<void(AmbienteSweda&)> passo;
  std::function<int64_t(AmbienteSweda&)> figura;
  int64_t movimento;  // how far the step moves the figure
};

void VendeUm(AmbienteSweda& a) {
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35);
}

const std::vector<PassoLancamento>& PassosLancamento() {
  static const std::vector<PassoLancamento> passos = {
      {"abertura", "17", [](AmbienteSweda&) {}, [](AmbienteSweda& a) { a.ecf.AbreCupom(); },
       [](AmbienteSweda& a) -> int64_t { return a.impressora.COO; }, 1},
      {"item", "01", [](AmbienteSweda& a) { a.ecf.AbreCupom(); },
       [](AmbienteSweda& a) { a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35); },
       [](AmbienteSweda& a) { return a.impressora.SubtotalCent; }, 870},
      {"desconto do item", "02", [](AmbienteSweda& a) { a.ecf.AbreCupom(); },
       [](AmbienteSweda& a) { a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35, 0.70, "", "$"); },
       [](AmbienteSweda& a) { return a.impressora.DescontosCent; }, 70},
      {"cancelamento de item", "04", VendeUm, [](AmbienteSweda& a) { a.ecf.CancelaItemVendido(1); },
       [](AmbienteSweda& a) { return a.impressora.SubtotalCent; }, -870},
      {"acréscimo no subtotal", "115", VendeUm, [](AmbienteSweda& a) { a.ecf.SubtotalizaCupom(0.30); },
       [](AmbienteSweda& a) { return a.impressora.SubtotalCent; }, 30},
      {"desconto no subtotal", "03", VendeUm, [](AmbienteSweda& a) { a.ecf.SubtotalizaCupom(-0.30); },
       [](AmbienteSweda& a) { return a.impressora.SubtotalCent; }, -30},
      {"pagamento", "1001",
       [](AmbienteSweda& a) {
         VendeUm(a);
         a.ecf.SubtotalizaCupom();
       },
       [](AmbienteSweda& a) { a.ecf.ECF()->EfetuaPagamento("01", 10.00); },
       [](AmbienteSweda& a) { return a.impressora.Formas[0].TotalCent; }, 1000},
      {"fechamento", "12",
       [](AmbienteSweda& a) {
         VendeUm(a);
         a.ecf.SubtotalizaCupom();
         a.ecf.ECF()->EfetuaPagamento("01", 10.00);
       },
       [](AmbienteSweda& a) { a.ecf.ECF()->FechaCupom(""); },
       [](AmbienteSweda& a) -> int64_t { return a.impressora.LetraStatus == 'C' ? 1 : 0; }, 1},
      {"abertura não fiscal", "19", [](AmbienteSweda&) {},
       [](AmbienteSweda& a) { a.ecf.ECF()->RegistraItemNaoFiscal("02", 5.00); },
       [](AmbienteSweda& a) -> int64_t { return a.impressora.COO; }, 1},
      {"item não fiscal", "07", [](AmbienteSweda&) {},
       [](AmbienteSweda& a) { a.ecf.ECF()->RegistraItemNaoFiscal("02", 5.00); },
       [](AmbienteSweda& a) { return a.impressora.NaoFiscalDiaCent; }, 500},
      {"redução Z", "14", [](AmbienteSweda&) {}, [](AmbienteSweda& a) { a.ecf.ECF()->ReducaoZ(0); },
       [](AmbienteSweda& a) -> int64_t { return a.impressora.CRZ; }, 1},
      {"relatório gerencial", "13S", [](AmbienteSweda&) {},
       [](AmbienteSweda& a) { a.ecf.ECF()->AbreRelatorioGerencial(0); },
       [](AmbienteSweda& a) -> int64_t { return a.impressora.GRG; }, 1},
      {"cupom vinculado", "1900",
       [](AmbienteSweda& a) {
         VendeUm(a);
         a.ecf.SubtotalizaCupom();
         a.ecf.EfetuaPagamento("02", 10.00);
         a.ecf.FechaCupom();
       },
       [](AmbienteSweda& a) { a.ecf.ECF()->AbreCupomVinculado("", "02", "", 0); },
       [](AmbienteSweda& a) -> int64_t { return a.impressora.COO; }, 1},
  };
  return passos;
}

enum class Desfecho { Feito, NaoFeito, Ilegivel, RespostaEstragada };

// The printer stops answering (and, for a step not done, stops taking
// frames) from the step's frame on: until the next frame after it when
// `ate` says so, else for good.
void CalaNoPasso(AmbienteSweda& a, const std::string& prefixo, bool ate) {
  auto estado = std::make_shared<int>(0);
  a.Linha()->AntesDeEnviar = [&a, prefixo, ate, estado](const std::string& bytes) {
    if (bytes.size() < 3 || bytes[0] != '\x1b') return;
    if (*estado == 0 && bytes.compare(2, prefixo.size(), prefixo) == 0) {
      *estado = 1;
      a.impressora.Silencioso = true;
    } else if (*estado == 1 && ate) {
      *estado = 2;
      a.impressora.Silencioso = false;
    }
  };
}

int Conta(const Cmds& cmds, const std::string& prefixo) {
  int n = 0;
  for (const std::string& c : cmds)
    if (c.compare(0, prefixo.size(), prefixo) == 0) ++n;
  return n;
}

TEST(SwedaLancamentos, PassoComFalhaLidoNosLivros) {
  struct SubModeloLancamento {
    char letra;
    const char* versao;
  };
  const SubModeloLancamento subModelos[] = {{'C', "1.2"}, {'H', "1.2"}};
  const Desfecho desfechos[] = {Desfecho::Feito, Desfecho::NaoFeito, Desfecho::Ilegivel,
                                Desfecho::RespostaEstragada};
  for (const SubModeloLancamento& sm : subModelos) {
    for (const PassoLancamento& p : PassosLancamento()) {
      for (Desfecho d : desfechos) {
        SCOPED_TRACE(std::string(1, sm.letra) + " " + p.nome + " " + std::to_string(static_cast<int>(d)));
        AmbienteSweda a(sm.letra, sm.versao);
        a.Ativa();
        p.antes(a);
        const int64_t antes = p.figura(a);
        const std::string prefixo = p.prefixo;
        switch (d) {
          case Desfecho::Feito: a.impressora.RespostasPerdidas[prefixo] = 1; break;
          case Desfecho::NaoFeito: CalaNoPasso(a, prefixo, true); break;
          case Desfecho::Ilegivel:
            a.impressora.RespostasPerdidas[prefixo] = 1;
            a.Linha()->AntesDeEnviar = [&a, prefixo](const std::string& bytes) {
              // Every reading after the step goes unanswered.
              if (bytes.size() > 2 && bytes.compare(2, prefixo.size(), prefixo) != 0 &&
                  !a.impressora.RespostasPerdidas.count(prefixo))
                a.impressora.Silencioso = true;
            };
            break;
          case Desfecho::RespostaEstragada:
            a.Linha()->AntesDeEnviar = [&a, prefixo](const std::string& bytes) {
              if (bytes.size() > 2 && bytes.compare(2, prefixo.size(), prefixo) == 0)
                a.impressora.CorrompeProximoCheck = true;
            };
            break;
        }
        a.Marca();
        int resultado = 0;  // 0 returned, 1 the failure, 2 outcome unknown
        std::string mensagem;
        try {
          p.passo(a);
        } catch (const EVornECFResultadoDesconhecido& e) {
          resultado = 2;
          mensagem = e.Message();
        } catch (const EVornECFSemResposta& e) {
          resultado = 1;
          mensagem = e.Message();
        }
        a.Linha()->AntesDeEnviar = nullptr;
        a.impressora.Silencioso = false;
        const bool feito = d != Desfecho::NaoFeito;
        EXPECT_EQ(resultado, d == Desfecho::NaoFeito ? 1 : (d == Desfecho::Ilegivel ? 2 : 0)) << mensagem;
        // Booked once, or not at all; the frame went once.
        EXPECT_EQ(p.figura(a) - antes, feito ? p.movimento : 0);
        EXPECT_EQ(Conta(a.Desde(), prefixo), 1);
      }
    }
  }
}

// The sub-model without an item count settles an item by its subtotal.
TEST(SwedaLancamentos, ItemSemContadorLidoPeloSubtotal) {
  for (bool executa : {true, false}) {
    SCOPED_TRACE(executa);
    AmbienteSweda a('A', "0.3");
    a.Ativa();
    a.ecf.AbreCupom();
    if (executa)
      a.impressora.RespostasPerdidas["01"] = 1;
    else
      CalaNoPasso(a, "01", true);
    a.Marca();
    if (executa) {
      EXPECT_NO_THROW(a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35));
    } else {
      EXPECT_THROW(a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35), EVornECFSemResposta);
    }
    a.Linha()->AntesDeEnviar = nullptr;
    EXPECT_EQ(a.impressora.SubtotalCent, executa ? 870 : 0);
    EXPECT_EQ(Conta(a.Desde(), "01"), 1);
  }
}

// A receipt whose steps the printer answers reads nothing before them: the
// figures a failure would be settled by are carried over from the last
// answered step (the COO after the close, the item count and subtotal after
// the first item's reading). After a step that failed, and after a receipt
// cancelled, the next step reads again.
TEST(SwedaLancamentos, PassosRespondidosNaoLeemAntes) {
  struct SubModeloLido {
    char letra;
    const char* versao;
  };
  for (const SubModeloLido sm : {SubModeloLido{'A', "0.3"}, SubModeloLido{'C', "1.2"}, SubModeloLido{'H', "1.2"}}) {
    SCOPED_TRACE(std::string(1, sm.letra));
    AmbienteSweda a(sm.letra, sm.versao);
    a.Ativa();
    const auto vende = [&a](int n) {
      for (int i = 0; i < n; ++i) a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 1, 1.00 + i / 100.0);
    };
    a.ecf.AbreCupom();
    vende(1);
    a.Marca();
    vende(3);
    // The three items alone, no reading among them.
    EXPECT_EQ(a.Desde().size(), 3u);
    EXPECT_EQ(Conta(a.Desde(), "01"), 3);
    if (sm.letra == 'H') {
      // The subtotal, the payment and the close go one after the other.
      a.Marca();
      a.ecf.SubtotalizaCupom();
      a.ecf.ECF()->EfetuaPagamento("01", 10.00);
      a.ecf.ECF()->FechaCupom("");
      const Cmds c = a.Desde();
      ASSERT_GE(c.size(), 3u);
      EXPECT_EQ(c[0], "10");
      EXPECT_EQ(c[1], "1001000000001000");
      EXPECT_EQ(c[2].substr(0, 2), "12");
      // The next receipt opens on the COO the close left.
      a.Marca();
      a.ecf.AbreCupom();
      EXPECT_EQ(a.Desde().at(0).substr(0, 2), "17");
      vende(1);
    }
    // An item whose reply is lost: settled done by the printer's books.
    a.impressora.RespostasPerdidas["01"] = 1;
    EXPECT_NO_THROW(vende(1));
    a.Marca();
    vende(1);
    // The next item reads the status before its frame.
    ASSERT_GE(a.Desde().size(), 2u);
    EXPECT_EQ(a.Desde()[0], "28");
    EXPECT_EQ(a.Desde()[1].substr(0, 2), "01");
    // A receipt cancelled leaves nothing known: the next opening reads the COO.
    a.ecf.CancelaCupom();
    a.Marca();
    a.ecf.AbreCupom();
    EXPECT_NE(a.Desde().at(0).substr(0, 2), "17");
    EXPECT_EQ(Conta(a.Desde(), "17"), 1);
  }
}

// A settling reading the line spoils (a digit of the subtotal) is taken
// again, never read as another figure.
TEST(SwedaLancamentos, LeituraEstragadaLidaDeNovo) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  VendeUm(a);
  a.impressora.RespostasPerdidas["115"] = 1;
  sim::LinhaScript* l = a.Linha();
  bool depois = false;
  l->AntesDeEnviar = [&](const std::string& bytes) {
    if (bytes.compare(2, 3, "115") == 0) {
      depois = true;
    } else if (depois && bytes == "\x1b.28}") {
      depois = false;
      // The first reading after the step: a digit of its subtotal damaged
      // (the reply's counter takes digits 1-4, the item count 5-7, the
      // sub-state 8-9).
      l->DanificaNaResposta = l->Respostas + 1;
      l->DanificaDigito = 8 + 10;
      l->DigitoDanificado = '?';
    }
  };
  a.Marca();
  EXPECT_NO_THROW(a.ecf.SubtotalizaCupom(0.30));
  l->AntesDeEnviar = nullptr;
  EXPECT_TRUE(l->Danificou);
  EXPECT_EQ(a.impressora.SubtotalCent, 900);
  EXPECT_EQ(Conta(a.Desde(), "115"), 1);
  // After the surcharge, spoiled, again; then before the subtotal's "10"
  // (the figures the item left known went with the failure).
  EXPECT_EQ(Conta(a.Desde(), "28"), 3);
}

// The control line the printer never raises: the frame never leaves, the
// failure is the link's own and no reading is made for it.
TEST(SwedaLancamentos, SemHandshakeNadaSaiNemSeLe) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.AbreCupom();
  a.impressora.DefineDSR(false);
  a.Marca();
  EXPECT_THROW(a.ecf.VendeItem("7891000200200", "FEIJAO", "T01", 2, 4.35), EVornECFErro);
  a.impressora.DefineDSR(true);
  EXPECT_EQ(Conta(a.Desde(), "01"), 0);
  EXPECT_EQ(a.impressora.SubtotalCent, 0);
}

// A rate written to fiscal memory: the table read back settles it.
TEST(SwedaLancamentos, AliquotaProgramadaLidaNaTabela) {
  for (Desfecho d : {Desfecho::Feito, Desfecho::NaoFeito, Desfecho::Ilegivel}) {
    SCOPED_TRACE(static_cast<int>(d));
    AmbienteSweda a('C', "1.2");
    a.Ativa();
    if (d == Desfecho::NaoFeito) {
      CalaNoPasso(a, "33", true);
    } else {
      a.impressora.RespostasPerdidas["33"] = 1;
      // The table read back after the step goes unanswered.
      if (d == Desfecho::Ilegivel)
        a.Linha()->AntesDeEnviar = [&a](const std::string& b) {
          if (!a.impressora.RespostasPerdidas.count("33") && b.compare(2, 2, "29") == 0) a.impressora.Silencioso = true;
        };
    }
    a.Marca();
    int resultado = 0;
    try {
      a.ecf.ProgramaAliquota(7, 'T', "");
    } catch (const EVornECFResultadoDesconhecido&) {
      resultado = 2;
    } catch (const EVornECFSemResposta&) {
      resultado = 1;
    }
    a.Linha()->AntesDeEnviar = nullptr;
    a.impressora.Silencioso = false;
    EXPECT_EQ(resultado, d == Desfecho::Feito ? 0 : (d == Desfecho::NaoFeito ? 1 : 2));
    EXPECT_EQ(a.AcoesDesde(), Cmds{"33T040700"});
    EXPECT_EQ(a.impressora.Aliquotas.size(), d == Desfecho::NaoFeito ? 3u : 4u);
    if (d == Desfecho::Feito) {
      ASSERT_NE(a.ecf.ECF()->AchaAliquotaIndice("T04"), nullptr);
      EXPECT_DOUBLE_EQ(a.ecf.ECF()->AchaAliquotaIndice("T04")->Aliquota, 7);
    }
  }
}

// The other tables the printer keeps in its memory: read back after a
// failed exchange, one more entry with the new description settles it.
TEST(SwedaLancamentos, TabelasProgramadasLidasDeVolta) {
  struct TabelaProgramada {
    const char* nome;
    const char* prefixo;
    std::function<void(AmbienteSweda&)> programa;
    std::function<size_t(AmbienteSweda&)> entradas;
  };
  const TabelaProgramada tabelas[] = {
      {"formas", "39",
       [](AmbienteSweda& a) {
         std::string d = "PIX";
         a.ecf.ProgramaFormaPagamento(d, true, "");
       },
       [](AmbienteSweda& a) { return a.impressora.Formas.size(); }},
      {"não fiscais", "38N",
       [](AmbienteSweda& a) {
         std::string d = "ALUGUEL";
         a.ecf.ProgramaComprovanteNaoFiscal(d, "+", "");
       },
       [](AmbienteSweda& a) {
         return static_cast<size_t>(std::count_if(a.impressora.CNF.begin(), a.impressora.CNF.end(),
                                                  [](const std::string& c) { return !c.empty(); }));
       }},
      {"relatórios", "32",
       [](AmbienteSweda& a) {
         std::string d = "VENDAS DIA";
         a.ecf.ProgramaRelatorioGerencial(d, "");
       },
       [](AmbienteSweda& a) {
         return static_cast<size_t>(std::count_if(a.impressora.RGs.begin(), a.impressora.RGs.end(),
                                                  [](const std::string& c) { return !c.empty(); }));
       }},
  };
  for (const TabelaProgramada& t : tabelas) {
    for (const bool feito : {true, false}) {
      SCOPED_TRACE(std::string(t.nome) + (feito ? " feito" : " não feito"));
      AmbienteSweda a('H');
      a.Ativa();
      const size_t antes = t.entradas(a);
      if (feito)
        a.impressora.RespostasPerdidas[t.prefixo] = 1;
      else
        CalaNoPasso(a, t.prefixo, true);
      a.Marca();
      if (feito) {
        EXPECT_NO_THROW(t.programa(a));
      } else {
        EXPECT_THROW(t.programa(a), EVornECFSemResposta);
      }
      a.Linha()->AntesDeEnviar = nullptr;
      a.impressora.Silencioso = false;
      EXPECT_EQ(Conta(a.AcoesDesde(), t.prefixo), 1);
      EXPECT_EQ(t.entradas(a), antes + (feito ? 1 : 0));
    }
  }
}

// A receipt in payment the printer refuses to cancel as it stands is paid,
// closed and cancelled: a lost answer on any of those steps is settled by
// the books, and each goes once. The subtotal read after the refusal, lost,
// is read again before the payment goes.
TEST(SwedaLancamentos, CancelamentoPorPagamentoComRespostaPerdida) {
  for (const std::string perdido : {"1001", "12", "05", "28"}) {
    SCOPED_TRACE(perdido);
    AmbienteSweda a('C', "1.2");
    a.Ativa();
    VendeUm(a);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("01", 5);
    a.impressora.Recusas["05"] = {"0008", "CANCELAMENTO NAO PERMITIDO", 1};
    const int coo = a.impressora.COO;
    int cancelamentos = 0;
    bool perdeu = false;
    a.Linha()->AntesDeEnviar = [&](const std::string& b) {
      if (b.compare(2, 2, "05") == 0) ++cancelamentos;
      // The cancel's first frame is refused: only the one after the close
      // loses its answer; the status read lost is the first after the
      // refusal.
      bool perde = !perdeu && b.compare(2, perdido.size(), perdido) == 0;
      if (perdido == "05") perde = perde && a.impressora.LetraStatus == 'C';
      if (perdido == "28") perde = perde && cancelamentos == 1;
      if (perde) {
        perdeu = true;
        a.impressora.RespostasPerdidas[perdido] = 1;
      }
    };
    a.Marca();
    EXPECT_NO_THROW(a.ecf.CancelaCupom());
    a.Linha()->AntesDeEnviar = nullptr;
    EXPECT_TRUE(perdeu);
    EXPECT_EQ(a.AcoesDesde(), (Cmds{"05", "1001000000000870", "12NN", "05"}));
    EXPECT_EQ(a.impressora.COO, coo + 1);
    EXPECT_EQ(a.impressora.CuponsCancelados, 1);
    EXPECT_EQ(a.impressora.LetraStatus, 'C');
  }
}

// The open receipt cancelled, then the status reading of the tidy-up after
// it goes unanswered (once, or for good): the cancel stands and the call
// returns, since a failure would invite a second cancel, which takes the
// receipt before. Nothing goes again.
TEST(SwedaLancamentos, CancelamentoFeitoComLeituraSeguintePerdida) {
  for (char letra : {'C', 'H'}) {
    for (bool paraSempre : {false, true}) {
      SCOPED_TRACE(std::string(1, letra) + (paraSempre ? " calada" : " uma resposta perdida"));
      AmbienteSweda a(letra, "1.2");
      a.Ativa();
      VendeUm(a);
      const int coo = a.impressora.COO;
      bool cancelou = false, perdeu = false;
      a.Linha()->AntesDeEnviar = [&](const std::string& b) {
        if (b.compare(2, 2, "05") == 0) {
          cancelou = true;
        } else if (cancelou && !perdeu && b == "\x1b.28}") {
          perdeu = true;
          if (paraSempre)
            a.impressora.Silencioso = true;
          else
            a.impressora.RespostasPerdidas["28"] = 1;
        }
      };
      a.Marca();
      EXPECT_NO_THROW(a.ecf.CancelaCupom());
      a.Linha()->AntesDeEnviar = nullptr;
      a.impressora.Silencioso = false;
      EXPECT_TRUE(perdeu);
      EXPECT_EQ(a.AcoesDesde(), (Cmds{"05"}));
      EXPECT_EQ(a.impressora.COO, coo);
      EXPECT_EQ(a.impressora.CuponsCancelados, 1);
      EXPECT_EQ(a.ecf.Estado(), estLivre);
    }
  }
}

// The item and its discount announced before the sale are the figures the
// printer books: the total by its own rounding or truncation, a percentage
// turned into cents of that total.
TEST(SwedaLancamentos, ItemPrevistoComoAImpressoraLanca) {
  struct ItemPrevistoSweda {
    char letra;
    const char* versao;
    double qtd, preco, desconto;
    const char* tipo;
    int64_t total, ajuste;
  };
  const ItemPrevistoSweda casos[] = {
      {'C', "1.0", 3, 0.333, 10, "%", 100, -10},  // B 1.0 rounds 0,999 up
      {'C', "1.2", 3, 0.333, 10, "%", 99, -10},   // C truncates it
      {'H', "1.2", 2, 4.35, 0.70, "$", 870, -70},
  };
  for (const ItemPrevistoSweda& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + c.versao);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    TVornECFItemEnviado previsto;
    ASSERT_TRUE(a.Drv().PreveItemEnviado(c.qtd, c.preco, previsto));
    EXPECT_EQ(previsto.TotalCent, c.total);
    int64_t ajuste = 0;
    ASSERT_TRUE(a.Drv().PreveDescontoAcrescimoEnviado(previsto, c.qtd, c.preco, c.desconto, c.tipo, "D", ajuste));
    EXPECT_EQ(ajuste, c.ajuste);
    // What the printer then books.
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "X", "T01", c.qtd, c.preco, c.desconto, "", c.tipo);
    EXPECT_EQ(a.impressora.SubtotalCent, c.total + c.ajuste);
  }
}

// A counter at its last number goes round to 0 with the step: the COO after
// 9999 on the printers that keep it in four digits, after 999999 on the ST;
// the reduction counter after 9999 on both. A lost reply to that step is
// settled as done, the step booked once, and the log keeps the reading. The
// receipt opened as the COO went round is cancelled by the same reading: the
// COO the driver knows since the opening is the printer's, 0, not one past
// the last number.
TEST(SwedaLancamentos, RespostaPerdidaNaVoltaDoContador) {
  struct ModeloVolta {
    char letra;
    int ultimoCOO;
  };
  const ModeloVolta modelos[] = {{'C', 9999}, {'H', 999999}};
  struct CasoVolta {
    const char* nome;
    const char* prefixo;
    int recuo;  // the counter starts this far below its last number: the set-up moves it there
    std::function<void(AmbienteSweda&)> prepara;
    std::function<void(AmbienteSweda&)> passo;
    bool crz;  // the reduction counter, else the COO
    std::function<int64_t(AmbienteSweda&)> figura;  // what the step books
    int64_t movimento;
    std::function<std::string(int ultimo)> leitura;  // in the log
  };
  auto recibo = [](AmbienteSweda& a) {
    VendeUm(a);
    a.ecf.SubtotalizaCupom();
    a.ecf.ECF()->EfetuaPagamento("01", 10.00);
    a.ecf.ECF()->FechaCupom("");
  };
  auto nada = [](AmbienteSweda&) {};
  auto cancelados = [](AmbienteSweda& a) -> int64_t { return a.impressora.CuponsCancelados; };
  auto volta = [](const char* campo) {
    return [campo](int ultimo) { return std::string(campo) + " " + std::to_string(ultimo) + " -> 0"; };
  };
  const std::vector<CasoVolta> casos = {
      {"abertura", "17", 0, nada, [](AmbienteSweda& a) { a.ecf.AbreCupom(); }, false,
       [](AmbienteSweda& a) -> int64_t { return a.impressora.Documento == "VENDAS" ? 1 : 0; }, 1, volta("NumCupom")},
      {"abertura não fiscal", "19", 0, nada,
       [](AmbienteSweda& a) { a.ecf.ECF()->RegistraItemNaoFiscal("02", 5.00); }, false,
       [](AmbienteSweda& a) { return a.impressora.NaoFiscalDiaCent; }, 500, volta("NumCupom")},
      {"relatório gerencial", "13S", 0, nada,
       [](AmbienteSweda& a) { a.ecf.ECF()->AbreRelatorioGerencial(0); }, false,
       [](AmbienteSweda& a) -> int64_t { return a.impressora.GRG; }, 1, volta("NumCupom")},
      {"cancelamento do último cupom", "05", 1, recibo, [](AmbienteSweda& a) { a.ecf.CancelaCupom(); }, false,
       cancelados, 1, volta("NumCupom")},
      {"cancelamento do cupom aberto na volta", "05", 0, VendeUm,
       [](AmbienteSweda& a) { a.ecf.CancelaCupom(); }, false, cancelados, 1,
       [](int) { return std::string("NumCupom 0 -> 0"); }},
      {"redução Z", "14", 0, nada, [](AmbienteSweda& a) { a.ecf.ECF()->ReducaoZ(0); }, true,
       [](AmbienteSweda& a) -> int64_t { return static_cast<int64_t>(a.impressora.Reducoes.size()); }, 1,
       volta("NumCRZ")},
  };
  const std::string log = ::testing::TempDir() + "sweda_volta_do_contador.log";
  for (const ModeloVolta& m : modelos) {
    for (const CasoVolta& c : casos) {
      SCOPED_TRACE(std::string(1, m.letra) + " " + c.nome);
      AmbienteSweda a(m.letra, "1.2");
      int& contador = c.crz ? a.impressora.CRZ : a.impressora.COO;
      const int ultimo = c.crz ? 9999 : m.ultimoCOO;
      contador = ultimo - c.recuo;
      ApagaArquivo(log);
      a.ecf.SetArqLOG(log);
      a.Ativa();
      c.prepara(a);
      const int64_t antes = c.figura(a);
      a.impressora.RespostasPerdidas[c.prefixo] = 1;
      a.Marca();
      EXPECT_NO_THROW(c.passo(a));
      EXPECT_EQ(c.figura(a) - antes, c.movimento);
      EXPECT_EQ(contador, 0);
      EXPECT_EQ(Conta(a.Desde(), c.prefixo), 1);
      std::string texto;
      LeArquivo(log, texto);
      const std::string leitura = c.leitura(ultimo);
      EXPECT_NE(texto.find(leitura), std::string::npos) << leitura;
      EXPECT_NE(texto.find("executado pela impressora"), std::string::npos);
    }
  }
  ApagaArquivo(log);
}

}  // namespace
}  // namespace vorn::teste
