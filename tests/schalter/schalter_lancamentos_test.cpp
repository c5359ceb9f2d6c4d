// A Schalter booking step whose exchange fails ends in what the printer's
// books show: done (the call returns, the log keeps the failure and the
// reading that settled it), not done (the failure goes on), unreadable
// (EVornECFResultadoDesconhecido). Never sent a second time on a guess.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "FixtureSchalter.h"
#include "platform/Sistema.h"
#include "apoio/PastaTemporaria.h"
#include "core/VornUtil.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

bool QuadroDe(const std::string& bytes, const std::string& prefixo) {
  return bytes.rfind(std::string("\x1B") + "f" + prefixo, 0) == 0;
}

// The printer carries the next `prefixo` frame out and its reply is lost;
// with `muda`, it answers nothing afterwards either.
void PerdeRespostaSchalter(AmbienteSchalter& a, const std::string& prefixo, bool muda) {
  auto estado = std::make_shared<int>(0);
  sim::SimSchalter* s = &a.impressora;
  a.Linha()->AntesDeEnviar = [s, prefixo, muda, estado](const std::string& bytes) {
    if (*estado == 0 && QuadroDe(bytes, prefixo)) {
      *estado = 1;
      s->Silencioso = true;
    } else if (*estado == 1 && !muda) {
      *estado = 2;
      s->Silencioso = false;
    }
  };
}

int VezesSchalter(const std::vector<std::string>& cmds, const std::string& prefixo) {
  int n = 0;
  for (const std::string& c : cmds)
    if (c.rfind(prefixo, 0) == 0) ++n;
  return n;
}

std::string LogDe(const std::string& arquivo) {
  std::string c;
  LeArquivo(arquivo, c);
  return c;
}

struct PassoSchalter {
  const char* nome;
  std::string prefixo;
  std::function<void(TVornECF&)> prepara;
  std::function<void(TVornECF&)> passo;
  std::function<bool(const sim::SimSchalter&, int cooAntes, int crzAntes)> feito;
};

void AbreComItemSchalter(TVornECF& e) {
  e.AbreCupom();
  e.VendeItem("1", "ARROZ", "01", 2, 5.00);
}

void AbreNaoFiscalSchalter(TVornECF& e) {
  e.FormasPagamento();
  e.ComprovantesNaoFiscais();
  e.AbreNaoFiscal();
}

// A receipt paid by card, closed: the linked receipt of its payment follows.
void CupomPagoEmCartaoSchalter(TVornECF& e) {
  AbreComItemSchalter(e);
  e.SubtotalizaCupom(0);
  e.EfetuaPagamento("01", 10.00);
  e.FechaCupom("");
  e.ComprovantesNaoFiscais();
}

std::vector<PassoSchalter> PassosSchalter() {
  return {
      {"AbreCupom", "\x01\x92", [](TVornECF&) {}, [](TVornECF& e) { e.AbreCupom(); },
       [](const sim::SimSchalter& s, int coo, int) { return s.COO == coo + 1 && s.Letra == 'A'; }},
      {"VendeItem", "\xD0", [](TVornECF& e) { e.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("1", "ARROZ", "01", 2, 5.00); },
       [](const sim::SimSchalter& s, int, int) { return s.Itens.size() == 1 && s.SubtotalCent == 1000; }},
      {"DescontoItem", "\xD3", [](TVornECF& e) { e.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("1", "ARROZ", "01", 2, 5.00, 1.00, "UN", "$", "D"); },
       [](const sim::SimSchalter& s, int, int) { return s.SubtotalCent == 900; }},
      {"SubtotalizaCupom", "\xD1", AbreComItemSchalter, [](TVornECF& e) { e.SubtotalizaCupom(0); },
       [](const sim::SimSchalter& s, int, int) { return s.Letra == '{'; }},
      {"DescontoSubtotal", "\xD9", AbreComItemSchalter, [](TVornECF& e) { e.SubtotalizaCupom(-1.00); },
       [](const sim::SimSchalter& s, int, int) { return s.SubtotalCent == 900; }},
      {"EfetuaPagamento", "\xD5",
       [](TVornECF& e) {
         AbreComItemSchalter(e);
         e.SubtotalizaCupom(0);
       },
       [](TVornECF& e) { e.EfetuaPagamento("01", 4.00); },
       [](const sim::SimSchalter& s, int, int) { return s.PagoCent == 400; }},
      {"FechaCupom", "\x06",
       [](TVornECF& e) {
         AbreComItemSchalter(e);
         e.SubtotalizaCupom(0);
         e.EfetuaPagamento("01", 10.00);
       },
       [](TVornECF& e) { e.FechaCupom(""); }, [](const sim::SimSchalter& s, int, int) { return s.Letra == 'R'; }},
      {"CancelaCupom", "\x07", AbreComItemSchalter, [](TVornECF& e) { e.CancelaCupom(); },
       [](const sim::SimSchalter& s, int, int) { return s.Letra == 'R' && s.LivrosDaImpressora().CuponsCancelados == 1; }},
      {"CancelaItemVendido", "\xD4", AbreComItemSchalter, [](TVornECF& e) { e.CancelaItemVendido(1); },
       [](const sim::SimSchalter& s, int, int) { return s.SubtotalCent == 0; }},
      {"ReducaoZ", "\x13", [](TVornECF&) {}, [](TVornECF& e) { e.ReducaoZ(0); },
       [](const sim::SimSchalter& s, int, int crz) { return s.CRZ == crz + 1; }},
      // A receipt paid in full is closed, then cancelled as the last one.
      {"CancelaCupom pago (fechamento)", "\x06",
       [](TVornECF& e) {
         AbreComItemSchalter(e);
         e.SubtotalizaCupom(0);
         e.EfetuaPagamento("01", 10.00);
       },
       [](TVornECF& e) { e.CancelaCupom(); },
       [](const sim::SimSchalter& s, int, int) { return s.Letra == 'R' && s.LivrosDaImpressora().CuponsCancelados == 1; }},
      {"CancelaCupom do último", "\xC7",
       [](TVornECF& e) {
         AbreComItemSchalter(e);
         e.SubtotalizaCupom(0);
         e.EfetuaPagamento("01", 10.00);
         e.FechaCupom("");
       },
       [](TVornECF& e) { e.CancelaCupom(); },
       [](const sim::SimSchalter& s, int coo, int) {
         return s.COO == coo + 1 && s.LivrosDaImpressora().CuponsCancelados == 1;
       }},
      // The non-fiscal receipt: its item, its cancel while open and unpaid,
      // its close once paid when a cancel is asked.
      {"RegistraItemNaoFiscal", "\xD6", AbreNaoFiscalSchalter,
       [](TVornECF& e) { e.RegistraItemNaoFiscal("00", 50); },
       [](const sim::SimSchalter& s, int, int) { return s.Itens.size() == 1 && s.SubtotalCent == 5000; }},
      {"CancelaNaoFiscal", "\x07",
       [](TVornECF& e) {
         AbreNaoFiscalSchalter(e);
         e.RegistraItemNaoFiscal("00", 50);
       },
       [](TVornECF& e) { e.CancelaNaoFiscal(); },
       [](const sim::SimSchalter& s, int coo, int) {
         return s.Letra == 'R' && s.COO == coo + 1 && s.LivrosDaImpressora().NaoFiscaisCancelados == 1;
       }},
      {"FechaRelatorio", "\x06", [](TVornECF& e) { e.AbreRelatorioGerencial(); },
       [](TVornECF& e) { e.FechaRelatorio(); }, [](const sim::SimSchalter& s, int, int) { return s.Letra == 'R'; }},
      {"AbreRelatorioGerencial", "\x10", [](TVornECF&) {}, [](TVornECF& e) { e.AbreRelatorioGerencial(); },
       [](const sim::SimSchalter& s, int coo, int) { return s.Letra == 'z' && s.COO == coo + 1; }},
      {"AbreCupomVinculado (abertura)", "\x01\x92", CupomPagoEmCartaoSchalter,
       [](TVornECF& e) { e.AbreCupomVinculado("1", "01", "", 10); },
       [](const sim::SimSchalter& s, int coo, int) { return s.COO == coo + 1; }},
      // The linked type's counter starts at 1.
      {"AbreCupomVinculado", "\xDE", CupomPagoEmCartaoSchalter,
       [](TVornECF& e) { e.AbreCupomVinculado("1", "01", "", 10); },
       [](const sim::SimSchalter& s, int, int) { return s.Letra == 'Z' && s.CNFs[1].Contador == 2; }},
      {"ProgramaFormaPagamento", "$", [](TVornECF& e) { e.LerFormasPagamento(); },
       [](TVornECF& e) {
         std::string d = "PIX";
         e.ECF()->ProgramaFormaPagamento(d, false, "");
       },
       [](const sim::SimSchalter& s, int, int) {
         for (const auto& f : s.Formas)
           if (f.Programada && f.Descricao.rfind("PIX ", 0) == 0) return true;
         return false;
       }},
      {"ProgramaComprovanteNaoFiscal", "#", [](TVornECF& e) { e.LerComprovantesNaoFiscais(); },
       [](TVornECF& e) {
         std::string d = "TROCO";
         e.ECF()->ProgramaComprovanteNaoFiscal(d, "", "");
       },
       [](const sim::SimSchalter& s, int, int) {
         for (const auto& n : s.CNFs)
           if (n.Programado && n.Descricao.rfind("TROCO ", 0) == 0) return true;
         return false;
       }},
      {"ProgramaAliquota", "\x22", [](TVornECF& e) { e.LerAliquotas(); },
       [](TVornECF& e) { e.ProgramaAliquota(7.00, 'T', "9"); },
       [](const sim::SimSchalter& s, int, int) { return s.Aliquotas[9].Programada && s.Aliquotas[9].Taxa == "07,00"; }},
  };
}

}  // namespace

// Done: the call returns, the step booked once, the log says what settled it.
TEST(SchalterLancamentos, RespostaPerdidaDePassoFeitoTerminaNormalmente) {
  for (const PassoSchalter& p : PassosSchalter()) {
    SCOPED_TRACE(p.nome);
    sim::PastaTemporaria pasta;
    AmbienteSchalter a;
    a.ecf.SetArqLOG(pasta / "log.txt");
    p.prepara(a.ecf);
    const int coo = a.impressora.COO, crz = a.impressora.CRZ;
    const size_t m = a.Marca();
    PerdeRespostaSchalter(a, p.prefixo, false);
    EXPECT_NO_THROW(p.passo(a.ecf));
    EXPECT_TRUE(p.feito(a.impressora, coo, crz));
    EXPECT_EQ(VezesSchalter(a.ComandosDesde(m), p.prefixo), 1);
    const std::string log = LogDe(pasta / "log.txt");
    EXPECT_NE(log.find("------ ERRO ------"), std::string::npos);
    EXPECT_NE(log.find("executado pela impressora"), std::string::npos) << log;
  }
}

// The printer cannot be read after the lost reply: the outcome is unknown.
TEST(SchalterLancamentos, ImpressoraIlegivelDaResultadoDesconhecido) {
  for (const PassoSchalter& p : PassosSchalter()) {
    SCOPED_TRACE(p.nome);
    AmbienteSchalter a;
    p.prepara(a.ecf);
    const size_t m = a.Marca();
    PerdeRespostaSchalter(a, p.prefixo, true);
    EXPECT_THROW(p.passo(a.ecf), EVornECFResultadoDesconhecido);
    EXPECT_EQ(VezesSchalter(a.ComandosDesde(m), p.prefixo), 1);
  }
}

// The frame lost on its way (the printer never takes it): the reading shows
// the step not done and the failure goes on as it came.
TEST(SchalterLancamentos, PassoNaoFeitoPassaAFalhaAdiante) {
  for (const PassoSchalter& p : PassosSchalter()) {
    SCOPED_TRACE(p.nome);
    sim::PastaTemporaria pasta;
    AmbienteSchalter a;
    a.ecf.SetArqLOG(pasta / "log.txt");
    p.prepara(a.ecf);
    const int coo = a.impressora.COO, crz = a.impressora.CRZ;
    a.impressora.QuadrosPerdidos[static_cast<uint8_t>(p.prefixo[0])] = 1;
    EXPECT_PASSO_NAO_FEITO(p.passo(a.ecf), "");
    EXPECT_FALSE(p.feito(a.impressora, coo, crz));
    EXPECT_NE(LogDe(pasta / "log.txt").find("não executado pela impressora"), std::string::npos);
  }
}

// A refusal of the printer (its status byte alone) is its answer: nothing
// is read to settle it, and the failure goes on.
TEST(SchalterLancamentos, RecusaDaImpressoraNaoEApurada) {
  sim::PastaTemporaria pasta;
  AmbienteSchalter a;
  a.ecf.SetArqLOG(pasta / "log.txt");
  a.ecf.AbreCupom();
  a.impressora.Erros[0xD0] = 70;
  EXPECT_THROW(a.ecf.VendeItem("1", "ARROZ", "01", 2, 5.00), EVornECFSemResposta);
  EXPECT_TRUE(a.impressora.Itens.empty());
  EXPECT_EQ(LogDe(pasta / "log.txt").find("executado pela impressora"), std::string::npos);
}

// The COO shows in six digits and the register block's reduction number in
// four: the step that moves one past its last number shows zero, the next
// number. A lost reply to that step is settled as done, the step went once,
// and the driver reads the counter the books hold. The block counts the
// reduction to come, so it goes round with the 9999th reduction; the one
// after it starts the counter again from 0000.
TEST(SchalterLancamentos, RespostaPerdidaNaVoltaDoContador) {
  struct Caso {
    const char* passo;   // of PassosSchalter
    bool crz;            // settled by the reduction counter, else by the COO
    int antes;           // the counter before the step
    const char* leitura;
    int depois;          // the counter the books hold after it
  };
  const std::vector<Caso> casos = {
      {"AbreCupom", false, 999999, "COO 999999 -> 0)", 0},
      {"CancelaCupom do último", false, 999999, "COO 999999 -> 0)", 0},
      {"AbreRelatorioGerencial", false, 999999, "COO 999999 -> 0)", 0},
      {"AbreCupomVinculado (abertura)", false, 999999, "COO 999999 -> 0)", 0},
      {"ReducaoZ", true, 9998, "CRZ 9999 -> 0)", 9999},
      {"ReducaoZ", true, 9999, "CRZ 0 -> 1)", 0},
  };
  const std::vector<PassoSchalter> passos = PassosSchalter();
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.passo) + " " + std::to_string(c.antes));
    const auto p = std::find_if(passos.begin(), passos.end(),
                                [&c](const PassoSchalter& x) { return std::string(x.nome) == c.passo; });
    ASSERT_NE(p, passos.end());
    sim::PastaTemporaria pasta;
    AmbienteSchalter a;
    a.ecf.SetArqLOG(pasta / "log.txt");
    p->prepara(a.ecf);
    (c.crz ? a.impressora.CRZ : a.impressora.COO) = c.antes;
    const size_t m = a.Marca();
    PerdeRespostaSchalter(a, p->prefixo, false);
    EXPECT_NO_THROW(p->passo(a.ecf));
    EXPECT_EQ(VezesSchalter(a.ComandosDesde(m), p->prefixo), 1);
    const sim::Livros livros = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(c.crz ? livros.CRZ : livros.COO, c.depois);
    if (c.crz)
      EXPECT_EQ(a.ecf.NumCRZ(), InteiroComZeros(c.depois, 4));
    else
      EXPECT_EQ(a.ecf.NumCupom(), InteiroComZeros(c.depois, 6));
    const std::string log = LogDe(pasta / "log.txt");
    EXPECT_NE(log.find(c.leitura), std::string::npos) << log;
    EXPECT_NE(log.find("apenas a resposta se perdeu"), std::string::npos);
  }
}
