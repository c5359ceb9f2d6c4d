// A booking step of the NCR printer whose answer was lost: the printer's
// books settle it. Done, the call returns as if the answer had come (the
// frame went once); not done, the failure goes on, and only then may the
// operator's "Yes" send it again; unreadable, the outcome is unknown. An
// item's discount follows its item; a subtotal's adjustment is booked once;
// a part-paid receipt can always be cancelled; the movement day after a Z.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "ncr/AmbienteNCR.h"

using namespace vorn;
using vorn::teste::AmbienteNCR;

namespace {

// The answer of the next frame of `comando` is lost (`resposta` 1: its
// acknowledgement; 2: its data frame).
void PerdeRespostaNCR(AmbienteNCR& a, int comando, int resposta = 2) {
  sim::LinhaScript* linha = a.Linha();
  linha->AntesDeEnviar = [linha, comando, resposta](const std::string& bytes) {
    if (bytes.size() >= 4 && bytes[0] == '\x01' && static_cast<uint8_t>(bytes[2]) == comando) {
      linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
      linha->FalhaNaOperacao = linha->Respostas + resposta;
      linha->AntesDeEnviar = nullptr;
    }
  };
}

int VezesNCR(const std::vector<int>& cmds, int c) { return static_cast<int>(std::count(cmds.begin(), cmds.end(), c)); }

void AbreComItemNCR(AmbienteNCR& a) {
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "1", 2, 10.25);
}

void PagaTudoNCR(AmbienteNCR& a) {
  AbreComItemNCR(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 20.50);
}

// A receipt paid by card and closed: the one a linked receipt goes with.
void FechadoNoCartaoNCR(AmbienteNCR& a) {
  AbreComItemNCR(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("02", 20.50);
  a.ecf.FechaCupom("");
}

struct CasoNCR {
  const char* nome;
  int comando;
  std::function<void(AmbienteNCR&)> prepara;
  std::function<void(AmbienteNCR&)> passo;
  std::function<int64_t(const sim::SimNCR&)> figura;
  int64_t passoFigura;
};

const std::vector<CasoNCR>& CasosNCR() {
  static const std::vector<CasoNCR> casos = {
      {"AbreCupom", 21, [](AmbienteNCR&) {}, [](AmbienteNCR& a) { a.ecf.AbreCupom(); },
       [](const sim::SimNCR& s) { return static_cast<int64_t>(s.COO); }, 1},
      {"VendeItem", 30, [](AmbienteNCR& a) { a.ecf.AbreCupom(); },
       [](AmbienteNCR& a) { a.ecf.VendeItem("1", "ARROZ", "1", 2, 10.25); },
       [](const sim::SimNCR& s) { return s.Subtotal(); }, 2050},
      {"CancelaItemVendido", 35, AbreComItemNCR, [](AmbienteNCR& a) { a.ecf.CancelaItemVendido(1); },
       [](const sim::SimNCR& s) { return s.Subtotal(); }, -2050},
      {"Desconto no subtotal", 38, AbreComItemNCR, [](AmbienteNCR& a) { a.ecf.SubtotalizaCupom(-1.25); },
       [](const sim::SimNCR& s) { return s.Subtotal(); }, -125},
      {"Acréscimo no subtotal", 40, AbreComItemNCR, [](AmbienteNCR& a) { a.ecf.SubtotalizaCupom(0.75); },
       [](const sim::SimNCR& s) { return s.Subtotal(); }, 75},
      {"Subtotal", 36, AbreComItemNCR, [](AmbienteNCR& a) { a.ecf.SubtotalizaCupom(); },
       [](const sim::SimNCR& s) { return static_cast<int64_t>(s.Fase >= "04"); }, 1},
      {"EfetuaPagamento", 42,
       [](AmbienteNCR& a) {
         AbreComItemNCR(a);
         a.ecf.SubtotalizaCupom();
       },
       [](AmbienteNCR& a) { a.ecf.EfetuaPagamento("01", 15); }, [](const sim::SimNCR& s) { return s.Pago(); },
       1500},
      {"FechaCupom", 22, PagaTudoNCR, [](AmbienteNCR& a) { a.ecf.FechaCupom(""); },
       [](const sim::SimNCR& s) { return static_cast<int64_t>(s.EstadoDocumento == "15"); }, 1},
      {"CancelaCupom", 37, AbreComItemNCR, [](AmbienteNCR& a) { a.ecf.CancelaCupom(); },
       [](const sim::SimNCR& s) { return static_cast<int64_t>(s.COO); }, 1},
      {"AbreRelatorioGerencial", 28, [](AmbienteNCR&) {}, [](AmbienteNCR& a) { a.ecf.AbreRelatorioGerencial(); },
       [](const sim::SimNCR& s) { return static_cast<int64_t>(s.COO); }, 1},
      {"AbreCupomVinculado", 210, FechadoNoCartaoNCR,
       [](AmbienteNCR& a) { a.ecf.AbreCupomVinculado("", "02", "", 20.50); },
       [](const sim::SimNCR& s) { return static_cast<int64_t>(s.COO); }, 1},
      {"ReducaoZ", 17, [](AmbienteNCR&) {}, [](AmbienteNCR& a) { a.ecf.ReducaoZ(0); },
       [](const sim::SimNCR& s) { return static_cast<int64_t>(s.CRZ); }, 1},
      // Table writes to fiscal memory, read back.
      {"ProgramaFormaPagamento", 109, [](AmbienteNCR&) {},
       [](AmbienteNCR& a) {
         std::string d = "PIX";
         a.ecf.ProgramaFormaPagamento(d, false, "12");
       },
       [](const sim::SimNCR& s) {
         return static_cast<int64_t>(std::count_if(s.Formas.begin(), s.Formas.end(), [](const sim::SimNCR::Forma& f) {
           return f.Codigo == "12" && f.Descricao == "PIX";
         }));
       },
       1},
      {"ProgramaComprovanteNaoFiscal", 104, [](AmbienteNCR&) {},
       [](AmbienteNCR& a) {
         std::string d = "TROCO";
         a.ecf.ProgramaComprovanteNaoFiscal(d, "", "");
       },
       [](const sim::SimNCR& s) { return static_cast<int64_t>(s.CNFs.size()); }, 1},
  };
  return casos;
}

// The printer carried the step out and only its answer was lost.
TEST(NCRLancamento, RespostaPerdidaDeUmPassoFeito) {
  for (const CasoNCR& c : CasosNCR()) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    a.Ativa();
    c.prepara(a);
    const int64_t antes = c.figura(a.impressora);
    a.Esquece();
    PerdeRespostaNCR(a, c.comando);
    EXPECT_NO_THROW(c.passo(a));
    EXPECT_EQ(VezesNCR(a.impressora.ComandosRecebidos, c.comando), 1);
    EXPECT_EQ(c.figura(a.impressora), antes + c.passoFigura);
  }
}

// The COO and the Z counter are six digits: the step that moves one past
// 999999 leaves it at 000000, the next number. A lost reply to that step is
// settled as done, the step went once, and the driver reads the counter the
// books hold.
TEST(NCRLancamento, RespostaPerdidaNaVoltaDoContador) {
  struct Caso {
    const char* nome;
    int comando;
    std::function<void(AmbienteNCR&)> prepara;
    std::function<void(AmbienteNCR&)> passo;
    bool crz;  // settled by the Z counter, else by the COO
  };
  const std::vector<Caso> casos = {
      {"AbreCupom", 21, [](AmbienteNCR&) {}, [](AmbienteNCR& a) { a.ecf.AbreCupom(); }, false},
      {"AbreNaoFiscal", 21, [](AmbienteNCR&) {}, [](AmbienteNCR& a) { a.ecf.AbreNaoFiscal(); }, false},
      {"CancelaCupom", 37, AbreComItemNCR, [](AmbienteNCR& a) { a.ecf.CancelaCupom(); }, false},
      {"AbreRelatorioGerencial", 28, [](AmbienteNCR&) {}, [](AmbienteNCR& a) { a.ecf.AbreRelatorioGerencial(); },
       false},
      {"AbreCupomVinculado", 210, FechadoNoCartaoNCR,
       [](AmbienteNCR& a) { a.ecf.AbreCupomVinculado("", "02", "", 20.50); }, false},
      {"ReducaoZ", 17, [](AmbienteNCR&) {}, [](AmbienteNCR& a) { a.ecf.ReducaoZ(0); }, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    const std::string log = teste::ArquivoTemporario("ncr_volta_log.txt");
    a.ecf.SetArqLOG(log);
    a.Ativa();
    c.prepara(a);
    (c.crz ? a.impressora.CRZ : a.impressora.COO) = 999999;
    a.Esquece();
    PerdeRespostaNCR(a, c.comando);
    EXPECT_NO_THROW(c.passo(a));
    EXPECT_EQ(VezesNCR(a.impressora.ComandosRecebidos, c.comando), 1);
    const sim::Livros livros = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(c.crz ? livros.CRZ : livros.COO, 0);
    EXPECT_EQ(c.crz ? a.ecf.NumCRZ() : a.ecf.NumCupom(), "000000");
    std::string texto;
    LeArquivo(log, texto);
    EXPECT_NE(texto.find(c.crz ? "CRZ 999999 -> 0)" : "COO 999999 -> 0)"), std::string::npos) << texto;
    EXPECT_NE(texto.find("apenas a resposta se perdeu"), std::string::npos);
  }
}

// The printer refused the step and the refusal was lost: nothing moved, and
// the failure reaches the caller as it was.
TEST(NCRLancamento, RecusaPerdidaNaoFeita) {
  for (const CasoNCR& c : CasosNCR()) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    a.Ativa();
    c.prepara(a);
    const int64_t antes = c.figura(a.impressora);
    auto original = a.impressora.Comandos[c.comando];
    bool recusou = false;
    a.impressora.Comandos[c.comando] = [&recusou, original](const std::vector<std::string>& p) {
      if (recusou) return original(p);
      recusou = true;
      return sim::SimNCR::Erro(12, 3);
    };
    PerdeRespostaNCR(a, c.comando);
    EXPECT_PASSO_NAO_FEITO(c.passo(a), "");
    EXPECT_EQ(c.figura(a.impressora), antes);
  }
}

// The printer carried the step out, its answer was lost, and then it
// answers nothing: the outcome is unknown, and the frame is not sent again.
TEST(NCRLancamento, ImpressoraMudaResultadoDesconhecido) {
  for (const CasoNCR& c : CasosNCR()) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    a.Ativa();
    c.prepara(a);
    a.Esquece();
    a.respostasSim = 5;
    const int comando = c.comando;
    sim::LinhaScript* linha = a.Linha();
    bool visto = false;
    linha->AntesDeEnviar = [&a, &visto, linha, comando](const std::string& bytes) {
      if (!visto && bytes.size() >= 4 && bytes[0] == '\x01' && static_cast<uint8_t>(bytes[2]) == comando) {
        visto = true;
        linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
        linha->FalhaNaOperacao = linha->Respostas + 2;
      } else if (visto) {
        a.impressora.Silencioso = true;
      }
    };
    EXPECT_THROW(c.passo(a), EVornECFResultadoDesconhecido);
    EXPECT_EQ(VezesNCR(a.impressora.ComandosRecebidos, c.comando), 1);
    EXPECT_EQ(a.impressora.Repeticoes, 0);
  }
}

// A lost acknowledgement: the printer is read before the operator is asked.
// It took the frame: nothing goes again and nothing is asked. It did not:
// the question comes, and "Yes" sends a new frame, booked once.
TEST(NCRLancamento, AckPerdidoLidoAntesDaPergunta) {
  for (const bool tomou : {true, false}) {
    SCOPED_TRACE(tomou ? "tomou o quadro" : "não tomou o quadro");
    AmbienteNCR a;
    a.Ativa();
    a.ecf.AbreCupom();
    a.Esquece();
    a.respostasSim = 1;
    if (tomou)
      PerdeRespostaNCR(a, 30, 1);
    else
      a.Linha()->AntesDeEnviar = [&a](const std::string& bytes) {
        if (bytes.size() >= 4 && bytes[0] == '\x01' && static_cast<uint8_t>(bytes[2]) == 30) {
          a.impressora.RespostaQuadro = 0;
          a.Linha()->AntesDeEnviar = nullptr;
        }
      };
    EXPECT_NO_THROW(a.ecf.VendeItem("1", "ARROZ", "1", 2, 10.25));
    EXPECT_EQ(VezesNCR(a.impressora.ComandosRecebidos, 30), 1);
    EXPECT_EQ(a.impressora.Repeticoes, 0);
    EXPECT_EQ(a.impressora.Subtotal(), 2050);
    ASSERT_EQ(a.perguntas.size(), tomou ? 0u : 1u);
    if (!tomou) {
      EXPECT_EQ(a.perguntas[0].second, "LerACK");
    }
  }
}

// An item whose answer was lost, with its discount: the item is settled,
// its discount goes as asked, at the printer's cent (a percentage of the
// truncated total: 0.333 x 10.99 = 3.65, 25 % = 0.91).
TEST(NCRLancamento, DescontoDoItemSegueOItem) {
  for (const int perdido : {30, 31}) {
    SCOPED_TRACE(perdido);
    AmbienteNCR a;
    a.Ativa();
    a.ecf.AbreCupom();
    a.Esquece();
    PerdeRespostaNCR(a, perdido);
    EXPECT_NO_THROW(a.ecf.VendeItem("1", "ITEM", "1", 0.333, 10.99, 25, "UN", "%", "D"));
    EXPECT_EQ(VezesNCR(a.impressora.ComandosRecebidos, 30), 1);
    EXPECT_EQ(VezesNCR(a.impressora.ComandosRecebidos, 31), 1);
    EXPECT_EQ(a.impressora.Subtotal(), 365 - 91);
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    EXPECT_EQ(e.TotalCent, 365);
    EXPECT_EQ(e.DescontoAcrescimoCent, -91);
  }
}

// A receipt part-paid by card, still open, is cancelled as it stands; the
// printer is free for the next sale.
TEST(NCRLancamento, CupomParcialmentePagoComCartaoCancelado) {
  AmbienteNCR a;
  a.Ativa();
  AbreComItemNCR(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("02", 5);
  const int cancelados = a.impressora.CuponsCancelados;
  EXPECT_NO_THROW(a.ecf.CancelaCupom());
  EXPECT_EQ(a.impressora.EstadoDocumento, "15");
  EXPECT_EQ(a.impressora.CuponsCancelados, cancelados + 1);
  EXPECT_NO_THROW(AbreComItemNCR(a));
}

// A reading whose acknowledgement or reply the line loses is read again:
// the register answers, and nothing is asked.
TEST(NCRLancamento, LeituraPerdidaLidaDeNovo) {
  for (const int resposta : {1, 2}) {
    SCOPED_TRACE(resposta);
    AmbienteNCR a;
    a.Ativa();
    PerdeRespostaNCR(a, 220, resposta);
    EXPECT_EQ(a.ecf.NumCupom(), "123457");
    EXPECT_EQ(VezesNCR(a.impressora.ComandosRecebidos, 220), 2);
    EXPECT_TRUE(a.perguntas.empty());
  }
}

// Between a Z and the next day's first document the printer reports no
// movement day: the driver answers the day the Z closed.
TEST(NCRLancamento, DataMovimentoAposAZ) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.ReducaoZ(0);
  ASSERT_EQ(a.impressora.DataMovimento, "000000");
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 14));
  a.impressora.DataUltimaZ = "000000";
  EXPECT_EQ(a.ecf.DataMovimento(), 0);
}

}  // namespace
