// A booking step whose reply is lost ends in what the printer shows: done
// (the call returns, the log keeps the failure and the reading that settled
// it), not done (the failure goes on), or unreadable
// (EVornECFResultadoDesconhecido). Readers never give a damaged figure, nor
// figures the printer does not keep (the movement day, the non-fiscal total).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UranoTeste.h"
#include "apoio/Falha.h"

namespace vorn::teste {
namespace {

// The next frame whose command begins with `prefixo` is carried out by the
// printer, but its reply never comes; with `muda`, the printer answers
// nothing after it either.
void PerdeRespostaDoLancamento(AmbienteUrano& a, const std::string& prefixo, bool muda = false) {
  sim::LinhaScript* l = a.bancada.Linha("COM1");
  auto estado = std::make_shared<int>(0);
  sim::SimUrano* impressora = &a.impressora;
  l->AntesDeEnviar = [impressora, prefixo, muda, estado](const std::string& bytes) {
    const bool alvo = bytes.compare(0, 2 + prefixo.size(), "\x1B" "f" + prefixo) == 0;
    if (*estado == 0 && alvo) {
      *estado = 1;
      impressora->Silencioso = true;
    } else if (*estado == 1 && !muda) {
      *estado = 2;
      impressora->Silencioso = false;
    }
  };
}

bool NoLog(const TLinhas& linhas, const std::string& trecho) {
  for (const std::string& l : linhas)
    if (l.find(trecho) != std::string::npos) return true;
  return false;
}

struct PassoUrano {
  std::string nome;
  std::string prefixo;
  std::function<void(TVornECF&)> prepara;
  std::function<void(TVornECF&)> passo;
  std::function<void(const sim::SimUrano&, const sim::Livros& antes, const sim::Livros& depois)> confere;
};

void AbreEVende(TVornECF& e) {
  e.AbreCupom();
  e.VendeItem("1", "ARROZ", "01", 2, 5.00);
}

std::vector<PassoUrano> PassosUrano() {
  return {
      {"AbreCupom", "00X", [](TVornECF&) {}, [](TVornECF& e) { e.AbreCupom(); },
       [](const sim::SimUrano& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(d.COO, a.COO + 1);
         EXPECT_EQ(s.Documento, 1);
       }},
      {"VendeItem", "01", [](TVornECF& e) { e.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("1", "ARROZ", "01", 2, 5.00); },
       [](const sim::SimUrano& s, const sim::Livros&, const sim::Livros&) {
         EXPECT_EQ(s.Itens, 1);
         EXPECT_EQ(s.SubtotalCent, 1000);
       }},
      {"DescontoDoItem", "030", [](TVornECF& e) { e.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("1", "ARROZ", "01", 2, 5.00, 10, "UN", "%", "D"); },
       [](const sim::SimUrano& s, const sim::Livros&, const sim::Livros&) { EXPECT_EQ(s.SubtotalCent, 900); }},
      {"SubtotalizaCupom", "100", AbreEVende, [](TVornECF& e) { e.SubtotalizaCupom(-1.00); },
       [](const sim::SimUrano& s, const sim::Livros&, const sim::Livros&) { EXPECT_EQ(s.SubtotalCent, 900); }},
      {"EfetuaPagamento", "04", AbreEVende, [](TVornECF& e) { e.EfetuaPagamento("01", 4.00); },
       [](const sim::SimUrano& s, const sim::Livros&, const sim::Livros&) {
         EXPECT_EQ(s.PagoCent, 400);
         EXPECT_EQ(s.TotaisForma[1], 400);
       }},
      {"FechaCupom", "050",
       [](TVornECF& e) {
         AbreEVende(e);
         e.EfetuaPagamento("00", 10.00);
       },
       [](TVornECF& e) { e.FechaCupom(""); },
       [](const sim::SimUrano& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 0);
         EXPECT_EQ(d.GrandeTotalCent, a.GrandeTotalCent + 1000);
       }},
      {"CancelaItemVendido", "02", AbreEVende, [](TVornECF& e) { e.CancelaItemVendido(1); },
       [](const sim::SimUrano& s, const sim::Livros&, const sim::Livros&) { EXPECT_EQ(s.CanceladoCent, 1000); }},
      {"CancelaCupomAberto", "07", AbreEVende, [](TVornECF& e) { e.CancelaCupom(); },
       [](const sim::SimUrano& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 0);
         EXPECT_EQ(d.CuponsCancelados, a.CuponsCancelados + 1);
       }},
      {"CancelaNaoFiscal", "07", AbreEVende, [](TVornECF& e) { e.CancelaNaoFiscal(); },
       [](const sim::SimUrano& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 0);
         EXPECT_EQ(d.CuponsCancelados, a.CuponsCancelados + 1);
       }},
      {"CancelaUltimoCupom", "081", [](TVornECF&) {}, [](TVornECF& e) { e.CancelaCupom(); },
       [](const sim::SimUrano&, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(d.CuponsCancelados, a.CuponsCancelados + 1);
         EXPECT_EQ(d.COO, a.COO + 1);
       }},
      // The non-fiscal item: the first opens the receipt, the next one moves
      // its subtotal.
      {"RegistraItemNaoFiscal", "41", [](TVornECF&) {}, [](TVornECF& e) { e.RegistraItemNaoFiscal("01", 5.00); },
       [](const sim::SimUrano& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(d.COO, a.COO + 1);
         EXPECT_EQ(s.Documento, 4);
         EXPECT_EQ(s.SubtotalCent, 500);
       }},
      {"RegistraItemNaoFiscal seguinte", "41", [](TVornECF& e) { e.RegistraItemNaoFiscal("01", 5.00); },
       [](TVornECF& e) { e.RegistraItemNaoFiscal("01", 2.50); },
       [](const sim::SimUrano& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(d.COO, a.COO);
         EXPECT_EQ(s.SubtotalCent, 750);
       }},
      // A report and a linked receipt each take a COO of their own.
      {"RelatorioGerencial, a primeira linha", "06", [](TVornECF&) {},
       [](TVornECF& e) { e.LinhaRelatorioGerencial("LINHA"); },
       [](const sim::SimUrano& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(d.COO, a.COO + 1);
         EXPECT_EQ(s.Documento, 3);
       }},
      {"AbreCupomVinculado", "44",
       [](TVornECF& e) {
         AbreEVende(e);
         e.EfetuaPagamento("01", 10.00, "", true);
         e.FechaCupom("");
       },
       [](TVornECF& e) { e.AbreCupomVinculado("", "01", "", 10.00); },
       [](const sim::SimUrano& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(d.COO, a.COO + 1);
         EXPECT_EQ(s.Documento, 3);
       }},
      {"ReducaoZ", "111", [](TVornECF&) {}, [](TVornECF& e) { e.ReducaoZ(0); },
       [](const sim::SimUrano& s, const sim::Livros&, const sim::Livros&) { EXPECT_EQ(s.CRZ, 31); }},
  };
}

int VezesEnviado(const AmbienteUrano& a, const std::string& prefixo) {
  int n = 0;
  for (const std::string& c : a.Documentos())
    if (c.rfind(prefixo, 0) == 0) ++n;
  return n;
}

TEST(UranoLancamentos, RespostaPerdidaDePassoFeitoTerminaNormalmente) {
  for (const PassoUrano& p : PassosUrano()) {
    SCOPED_TRACE(p.nome);
    AmbienteUrano a(true, true);
    a.ecf.SetOperador("OP");
    p.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    PerdeRespostaDoLancamento(a, p.prefixo);
    EXPECT_NO_THROW(p.passo(a.ecf));
    p.confere(a.impressora, antes, a.impressora.LivrosDaImpressora());
    EXPECT_EQ(VezesEnviado(a, p.prefixo), 1);
    // The failure and the reading that settled it.
    EXPECT_TRUE(NoLog(a.LinhasLog(), "------ ERRO ------"));
    EXPECT_TRUE(NoLog(a.LinhasLog(), "executado pela impressora"));
  }
}

// A counter at its last number goes round to 0 with the step: the step is
// done, though the driver is not told the counter's width.
TEST(UranoLancamentos, ContadorQueDaAVoltaMostraOPassoFeito) {
  struct Caso {
    std::string passo;
    std::function<void(sim::SimUrano&)> poe;
    std::string leitura;
    std::function<int64_t(const sim::Livros&)> contador;
  };
  const std::vector<Caso> tabela = {
      {"AbreCupom", [](sim::SimUrano& s) { s.COO = 999999; }, "COO 999999 -> 0",
       [](const sim::Livros& l) { return l.COO; }},
      {"RelatorioGerencial, a primeira linha", [](sim::SimUrano& s) { s.COO = 999999; }, "COO 999999 -> 0",
       [](const sim::Livros& l) { return l.COO; }},
      {"ReducaoZ", [](sim::SimUrano& s) { s.CRZ = 9999; }, "CRZ 9999 -> 0", [](const sim::Livros& l) { return l.CRZ; }},
  };
  const std::vector<PassoUrano> passos = PassosUrano();
  for (const Caso& c : tabela) {
    SCOPED_TRACE(c.passo);
    const auto p = std::find_if(passos.begin(), passos.end(), [&c](const PassoUrano& x) { return x.nome == c.passo; });
    ASSERT_NE(p, passos.end());
    AmbienteUrano a(true, true);
    a.ecf.SetOperador("OP");
    p->prepara(a.ecf);
    c.poe(a.impressora);
    a.Limpa();
    PerdeRespostaDoLancamento(a, p->prefixo);
    EXPECT_NO_THROW(p->passo(a.ecf));
    EXPECT_EQ(c.contador(a.impressora.LivrosDaImpressora()), 0);
    EXPECT_EQ(VezesEnviado(a, p->prefixo), 1);
    EXPECT_TRUE(NoLog(a.LinhasLog(), c.leitura));
    EXPECT_TRUE(NoLog(a.LinhasLog(), "executado pela impressora"));
  }
}

TEST(UranoLancamentos, ImpressoraIlegivelDaResultadoDesconhecido) {
  for (const PassoUrano& p : PassosUrano()) {
    SCOPED_TRACE(p.nome);
    AmbienteUrano a(true, true);
    a.ecf.SetOperador("OP");
    p.prepara(a.ecf);
    a.Limpa();
    PerdeRespostaDoLancamento(a, p.prefixo, true);
    EXPECT_THROW(p.passo(a.ecf), EVornECFResultadoDesconhecido);
    EXPECT_EQ(VezesEnviado(a, p.prefixo), 1);
    EXPECT_TRUE(NoLog(a.LinhasLog(), "de resultado desconhecido"));
  }
}

// The cancel carried out and answered, then the printer stops answering
// while its report is looked for: the cancel stands, the call returns, and
// the log keeps the failure of what followed it. Never sent twice.
TEST(UranoLancamentos, CancelamentoFeitoComFechamentoSeguinteFalhoVolta) {
  for (const PassoUrano& p : PassosUrano()) {
    if (p.nome.rfind("Cancela", 0) != 0 || p.nome == "CancelaItemVendido") continue;
    SCOPED_TRACE(p.nome);
    AmbienteUrano a(true, true);
    a.ecf.SetOperador("OP");
    p.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    // Mute from the first frame after the cancel's.
    auto cancelou = std::make_shared<bool>(false);
    sim::SimUrano* impressora = &a.impressora;
    const std::string prefixo = p.prefixo;
    a.bancada.Linha("COM1")->AntesDeEnviar = [impressora, prefixo, cancelou](const std::string& bytes) {
      if (*cancelou) impressora->Silencioso = true;
      if (bytes.compare(0, 2 + prefixo.size(), "\x1B" "f" + prefixo) == 0) *cancelou = true;
    };
    EXPECT_NO_THROW(p.passo(a.ecf));
    EXPECT_TRUE(impressora->Silencioso);
    p.confere(a.impressora, antes, a.impressora.LivrosDaImpressora());
    EXPECT_EQ(VezesEnviado(a, p.prefixo), 1);
    EXPECT_TRUE(NoLog(a.LinhasLog(), "Urano: " +
                                         std::string(p.nome == "CancelaNaoFiscal" ? "comprovante não fiscal"
                                                                                  : "cupom") +
                                         " cancelado; FechaRelatorio falhou: "));
  }
}

// A status byte the printer does not name (one the line spoiled) on a step
// it did not carry out: the reading shows it not done, the failure goes on.
TEST(UranoLancamentos, PassoNaoFeitoPassaAFalhaAdiante) {
  for (const PassoUrano& p : PassosUrano()) {
    SCOPED_TRACE(p.nome);
    AmbienteUrano a(true, true);
    a.ecf.SetOperador("OP");
    p.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    sim::LinhaScript* l = a.bancada.Linha("COM1");
    sim::SimUrano* s = &a.impressora;
    const std::string prefixo = p.prefixo;
    l->AntesDeEnviar = [s, prefixo](const std::string& bytes) {
      if (bytes.compare(0, 2 + prefixo.size(), "\x1B" "f" + prefixo) == 0) s->ErroProximo = '\xDE';
    };
    EXPECT_FALHA_TRECHO(p.passo(a.ecf), EVornECFSemResposta, "Erro retornado pelo ECF: 222");
    const sim::Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(depois.COO, antes.COO);
    EXPECT_EQ(depois.CRZ, antes.CRZ);
    EXPECT_EQ(depois.GrandeTotalCent, antes.GrandeTotalCent);
    EXPECT_TRUE(NoLog(a.LinhasLog(), "não executado pela impressora"));
  }
}

// A "before" reading the line spoils is read again before the step is sent.
TEST(UranoLancamentos, LeituraAntesQueFalhaELidaDeNovo) {
  AmbienteUrano a(true, true);
  a.impressora.ErroProximo = '\xDE';  // the COO before the opening, spoiled
  a.ecf.AbreCupom();
  EXPECT_EQ(a.impressora.Documento, 1);
  EXPECT_EQ(a.Documentos(), std::vector<std::string>{"00XXXXX"});
  EXPECT_TRUE(NoLog(a.LinhasLog(), "lido de novo"));
}

// A refusal the printer names passes on at once: nothing is read after it.
TEST(UranoLancamentos, RecusaNomeadaNaoLeAImpressora) {
  AmbienteUrano a;
  a.ecf.AbreCupom();
  a.Limpa();
  a.impressora.ErroProximo = '\x24';  // "Aliquota inexistente"
  EXPECT_FALHA_TRECHO(a.ecf.VendeItem("1", "ARROZ", "01", 1, 5.00), EVornECFSemResposta, "Aliquota inexistente");
  EXPECT_EQ(a.Cmds().size(), 1u);
}

// A damaged digit is never a figure: the readers raise instead of 0.00, a
// negative gross sale or the garbage itself.
TEST(UranoLancamentos, DigitoDanificadoNaoViraNumero) {
  struct Caso {
    std::string nome;
    std::function<void(sim::SimUrano&)> estraga;
    std::function<void(TVornECF&)> le;
  };
  const std::vector<Caso> tabela = {
      {"GrandeTotal", [](sim::SimUrano& s) { s.GrandeTotalCent = -1; }, [](TVornECF& e) { e.GrandeTotal(); }},
      {"VendaBruta", [](sim::SimUrano& s) { s.VendaBrutaDescontoCent = -12345; }, [](TVornECF& e) { e.VendaBruta(); }},
      {"NumCupom", [](sim::SimUrano& s) { s.COO = -41; }, [](TVornECF& e) { e.NumCupom(); }},
      {"NumCRZ", [](sim::SimUrano& s) { s.CRZ = -41; }, [](TVornECF& e) { e.NumCRZ(); }},
      {"NumGNF", [](sim::SimUrano& s) { s.GNF = -4; }, [](TVornECF& e) { e.NumGNF(); }},
      {"NumCOOInicioDia", [](sim::SimUrano& s) { s.COOInicioDia = -4; }, [](TVornECF& e) { e.NumCOOInicioDia(); }},
      {"TotalCancelamentos", [](sim::SimUrano& s) { s.CanceladoCent = -5; }, [](TVornECF& e) { e.TotalCancelamentos(); }},
      {"TotalDescontos", [](sim::SimUrano& s) { s.DescontoCent = -5; }, [](TVornECF& e) { e.TotalDescontos(); }},
      {"Subtotal", [](sim::SimUrano& s) { s.SubtotalCent = -5; }, [](TVornECF& e) { e.Subtotal(); }},
      {"LerTotaisAliquota", [](sim::SimUrano& s) { s.TotaisTaxa[0] = -5; }, [](TVornECF& e) { e.LerTotaisAliquota(); }},
  };
  for (const Caso& c : tabela) {
    SCOPED_TRACE(c.nome);
    AmbienteUrano a;
    EXPECT_NO_THROW(c.le(a.ecf));
    c.estraga(a.impressora);
    EXPECT_FALHA_TRECHO(c.le(a.ecf), EVornECFSemResposta, "Resposta inválida da Impressora Urano");
  }
}

// The printer keeps neither a movement day nor the totals of its
// non-fiscal types: the driver says so, and the non-fiscal total is never
// given as 0 (the day waits for it).
TEST(UranoLancamentos, SemDataDeMovimentoNemTotalNaoFiscal) {
  AmbienteUrano a;
  EXPECT_FALSE(a.ecf.ECF()->TemDataMovimento());
  EXPECT_FALSE(a.ecf.ECF()->TemNumUltimoItem());
  a.ecf.EmiteComprovanteNaoFiscal("01", 42.34, "00", "");
  EXPECT_FALHA_TRECHO(a.ecf.ECF()->LerTotaisComprovanteNaoFiscal(), EVornECFErro,
                      "não informa os totais dos Comprovantes Não Fiscais");
  EXPECT_THROW(a.ecf.ECF()->TotalNaoFiscal(), EVornECFErro);
  // The descriptions stay readable.
  a.ecf.ECF()->LerComprovantesNaoFiscais();
  ASSERT_NE(a.ecf.ECF()->ComprovantesNaoFiscais(), nullptr);
  EXPECT_GT(a.ecf.ECF()->ComprovantesNaoFiscais()->Count(), 0);
}

}  // namespace
}  // namespace vorn::teste
