// A Daruma booking step whose exchange fails ends in what the printer's books
// show: done (the call returns, the log keeps the failure and the reading
// that settled it), not done (the failure goes on), unreadable
// (EVornECFResultadoDesconhecido). Never sent a second time on a guess.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apoio/Falha.h"
#include "DarumaTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

// The frame whose command begins with `prefixo` (without check byte or CR).
bool EhAlvo(const std::string& bytes, const std::string& prefixo) { return bytes.rfind(prefixo, 0) == 0; }

// The printer carries the next `prefixo` frame out and its reply is lost;
// with `muda`, it answers nothing afterwards either.
void PerdeResposta(AmbienteDaruma& a, const std::string& prefixo, bool muda) {
  sim::LinhaScript* l = a.bancada.Linha("COM1");
  auto estado = std::make_shared<int>(0);
  sim::SimDaruma* s = &a.impressora;
  l->AntesDeEnviar = [s, prefixo, muda, estado](const std::string& bytes) {
    if (*estado == 0 && EhAlvo(bytes, prefixo)) {
      *estado = 1;
      s->Silencioso = true;
    } else if (*estado == 1 && !muda) {
      *estado = 2;
      s->Silencioso = false;
    }
  };
}

bool LogTem(const TLinhas& linhas, const std::string& trecho) {
  for (const std::string& l : linhas)
    if (l.find(trecho) != std::string::npos) return true;
  return false;
}

int Vezes(const std::vector<std::string>& cmds, const std::string& prefixo) {
  int n = 0;
  for (const std::string& c : cmds)
    if (c.rfind(prefixo, 0) == 0) ++n;
  return n;
}

struct PassoDaruma {
  const char* nome;
  Modelo m;
  std::string prefixo;  // the booking command
  std::function<void(TVornECF&)> prepara;
  std::function<void(TVornECF&)> passo;
  // What the books show once the step was done, against before.
  std::function<bool(const sim::SimDaruma&, const sim::Livros& antes, const sim::Livros& depois)> feito;
  bool temLeitura = true;  // false: no reading of the printer shows the step
};

std::string Aliq(Modelo m) { return m == Modelo::FS600 ? "01" : "TA"; }
std::string Pag(Modelo m) { return m == Modelo::FS345 || m == Modelo::FS315 ? "A" : "01"; }

std::vector<PassoDaruma> Passos() {
  std::vector<PassoDaruma> r;
  const struct {
    Modelo m;
    std::string abre, item, subtotal, pagamento, fecha, cancela, cancelaItem, z;
  } conjuntos[] = {
      {Modelo::FS600, F("\xC8"), F("\xC9"), F("\xCE"), F("\xD1"), F("\xD2"), F("\xD3"), F("\xCB"), F("\xEA")},
      {Modelo::FS345, E("\xC8"), E("\xE1"), E("\xF1"), E("\xF2"), E("\xF3"), E("\xCE"), E("\xCD"), E("\xD0")},
      {Modelo::FS2000, E("\xC8"), E("\xCA"), E("\xCE"), E("\xCF"), E("\xD1"), E("\xD3"), E("\xCC"), E("\xFC")},
  };
  for (const auto& c : conjuntos) {
    const Modelo m = c.m;
    auto abreComItem = [m](TVornECF& e) {
      e.AbreCupom();
      e.VendeItem("1", "ARROZ", Aliq(m), 2, 5.00);
    };
    r.push_back({"AbreCupom", m, c.abre, [](TVornECF&) {}, [](TVornECF& e) { e.AbreCupom(); },
                 [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                   return d.COO == a.COO + 1 && s.Documento == 1;
                 }});
    r.push_back({"VendeItem", m, c.item, [](TVornECF& e) { e.AbreCupom(); },
                 [m](TVornECF& e) { e.VendeItem("1", "ARROZ", Aliq(m), 2, 5.00, 10, "UN", "%", "D"); },
                 [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                   return s.Itens == 1 && s.SubtotalCent == 900;
                 }});
    r.push_back({"SubtotalizaCupom", m, c.subtotal, abreComItem, [](TVornECF& e) { e.SubtotalizaCupom(-1.00); },
                 [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) { return s.SubtotalCent == 900; }});
    r.push_back({"EfetuaPagamento", m, c.pagamento, abreComItem,
                 [m](TVornECF& e) { e.EfetuaPagamento(Pag(m), 4.00); },
                 [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) { return s.PagoCent == 400; },
                 m == Modelo::FS600});
    r.push_back({"FechaCupom", m, c.fecha,
                 [m, abreComItem](TVornECF& e) {
                   abreComItem(e);
                   e.SubtotalizaCupom(0);
                   e.EfetuaPagamento(Pag(m), 10.00);
                 },
                 [](TVornECF& e) { e.FechaCupom("OBRIGADO"); },
                 [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) { return s.Documento == 0; }});
    r.push_back({"CancelaCupom", m, c.cancela, abreComItem, [](TVornECF& e) { e.CancelaCupom(); },
                 [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                   return s.Documento == 0 && d.CuponsCancelados == a.CuponsCancelados + 1;
                 }});
    r.push_back({"CancelaItemVendido", m, c.cancelaItem, abreComItem, [](TVornECF& e) { e.CancelaItemVendido(1); },
                 [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                   return s.SubtotalCent == 0 && d.CancelamentosCent == a.CancelamentosCent + 1000;
                 }});
    r.push_back({"ReducaoZ", m, c.z, [](TVornECF&) {}, [](TVornECF& e) { e.ReducaoZ(0); },
                 [](const sim::SimDaruma&, const sim::Livros& a, const sim::Livros& d) { return d.CRZ == a.CRZ + 1; }});
    if (m == Modelo::FS2000) continue;  // the FS2000 programs no rate
    r.push_back({"ProgramaAliquota", m, E("\xDC"), [](TVornECF&) {},
                 [](TVornECF& e) { e.ProgramaAliquota(7.00, 'T', ""); },
                 [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                   for (const auto& a : s.Aliquotas)
                     if (a.Centesimos == 700 && !a.ISS) return true;
                   return false;
                 }});
  }
  // The journal set's undoing steps move the subtotal, the reversal of a
  // payment the day's total of the method paid with.
  const Modelo mfd = Modelo::FS600;
  auto itemComDesconto = [](TVornECF& e) {
    e.AbreCupom();
    e.VendeItem("1", "ARROZ", "01", 2, 5.00, 10, "UN", "%", "D");
  };
  r.push_back({"CancelaDescontoAcrescimoItem", mfd, F("\xCD"), itemComDesconto,
               [](TVornECF& e) { e.ECF()->CancelaDescontoAcrescimoItem(1); },
               [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) { return s.SubtotalCent == 1000; }});
  r.push_back({"CancelaDescontoAcrescimoSubTotal", mfd, F("\xD0"),
               [](TVornECF& e) {
                 e.AbreCupom();
                 e.VendeItem("1", "ARROZ", "01", 2, 5.00);
                 e.SubtotalizaCupom(-1.00);
               },
               [](TVornECF& e) { e.ECF()->CancelaDescontoAcrescimoSubTotal('D'); },
               [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) { return s.SubtotalCent == 1000; }});
  auto totalForma = [](const sim::SimDaruma& s, const std::string& indice) {
    for (const auto& f : s.Formas)
      if (f.Indice == indice) return f.TotalCent;
    return int64_t{-1};
  };
  r.push_back({"EstornaPagamento", mfd, F("\xE4"),
               [](TVornECF& e) {
                 e.AbreCupom();
                 e.VendeItem("1", "ARROZ", "01", 2, 5.00);
                 e.SubtotalizaCupom(0);
                 e.EfetuaPagamento("01", 10.00);
               },
               [](TVornECF& e) { e.ECF()->EstornaPagamento("01", "02", 4.00, ""); },
               [totalForma](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                 return totalForma(s, "02") == 1789 + 400;
               }});
  // Writes to the printer's tables are read back.
  auto temDescricao = [](const std::vector<sim::SimDaruma::Forma>& lista, const std::string& d) {
    for (const auto& f : lista)
      if (f.Descricao == d) return true;
    return false;
  };
  r.push_back({"ProgramaFormaPagamento", mfd, FSs + "C\xCB",
               [](TVornECF&) {},
               [](TVornECF& e) {
                 std::string d = "PIX";
                 e.ECF()->ProgramaFormaPagamento(d, false, "");
               },
               [temDescricao](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                 return temDescricao(s.Formas, "PIX");
               }});
  r.push_back({"ProgramaComprovanteNaoFiscal", mfd, FSs + "C\xCC", [](TVornECF&) {},
               [](TVornECF& e) {
                 std::string d = "TROCO";
                 e.ECF()->ProgramaComprovanteNaoFiscal(d, "", "");
               },
               [temDescricao](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                 return temDescricao(s.NaoFiscais, "TROCO");
               }});
  r.push_back({"ProgramaRelatorioGerencial", mfd, FSs + "C\xCD", [](TVornECF&) {},
               [](TVornECF& e) {
                 std::string d = "ESTOQUE";
                 e.ECF()->ProgramaRelatorioGerencial(d, "");
               },
               [temDescricao](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                 return temDescricao(s.Relatorios, "ESTOQUE");
               }});
  r.push_back({"ProgramaFormaPagamento", Modelo::FS345, E("\xDA"), [](TVornECF&) {},
               [](TVornECF& e) {
                 std::string d = "PIX";
                 e.ECF()->ProgramaFormaPagamento(d, false, "");
               },
               [temDescricao](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                 return temDescricao(s.Formas, "PIX");
               }});
  r.push_back({"ProgramaComprovanteNaoFiscal", Modelo::FS345, E("\xE2"), [](TVornECF&) {},
               [](TVornECF& e) {
                 std::string d = "TROCO";
                 e.ECF()->ProgramaComprovanteNaoFiscal(d, "V", "");
               },
               [temDescricao](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                 return temDescricao(s.Vinculados, "TROCO");
               }});
  // The journal set's non-fiscal receipt, step by step: its opening takes a
  // COO, its item and payment move the day totals of the type and the
  // method, its close leaves the printer free.
  auto naoFiscalComItem = [](TVornECF& e) {
    e.AbreNaoFiscal();
    e.RegistraItemNaoFiscal("02", 50);
  };
  r.push_back({"AbreNaoFiscal", mfd, F("\xDB"), [](TVornECF&) {}, [](TVornECF& e) { e.AbreNaoFiscal(); },
               [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                 return d.COO == a.COO + 1 && s.Documento == 2;
               }});
  r.push_back({"RegistraItemNaoFiscal", mfd, F("\xDC"), [](TVornECF& e) { e.AbreNaoFiscal(); },
               [](TVornECF& e) { e.RegistraItemNaoFiscal("02", 50); },
               [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) { return s.NaoFiscalCent == 5000; }});
  r.push_back({"EfetuaPagamentoNaoFiscal", mfd, F("\xE1"),
               [naoFiscalComItem](TVornECF& e) {
                 naoFiscalComItem(e);
                 e.SubtotalizaNaoFiscal(0);
               },
               [](TVornECF& e) { e.EfetuaPagamentoNaoFiscal("01", 50); },
               [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
                 return s.NaoFiscalPagoCent == 5000;
               }});
  r.push_back({"FechaNaoFiscal", mfd, F("\xE2"),
               [naoFiscalComItem](TVornECF& e) {
                 naoFiscalComItem(e);
                 e.SubtotalizaNaoFiscal(0);
                 e.EfetuaPagamentoNaoFiscal("01", 50);
               },
               [](TVornECF& e) { e.FechaNaoFiscal(""); },
               [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                 return s.Documento == 0 && d.GNF == a.GNF + 1;
               }});
  // The FS345 and FS2000 sets' non-fiscal item opens the receipt under a COO
  // of its own.
  for (Modelo m : {Modelo::FS345, Modelo::FS2000})
    r.push_back({"RegistraItemNaoFiscal", m, E("\xD9") + "A" + "0000000000000" + "000000000500", [](TVornECF&) {},
                 [](TVornECF& e) { e.RegistraItemNaoFiscal("A", 5.00); },
                 [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                   return d.COO == a.COO + 1 && s.Documento == 2 && s.NaoFiscalCent == 500;
                 }});
  // A management report and a linked voucher open under a COO of their own.
  const struct {
    Modelo m;
    std::string relatorio, vinculado, pagamento;
  } aberturas[] = {{Modelo::FS600, F("\xE6"), F("\xD4"), "B"},
                   {Modelo::FS345, E("\xD3"), E("\xDB"), "B"},
                   {Modelo::FS2000, E("\xD6"), E("\xD5"), "01"}};
  for (const auto& c : aberturas) {
    r.push_back({"AbreRelatorioGerencial", c.m, c.relatorio, [](TVornECF&) {},
                 [](TVornECF& e) { e.AbreRelatorioGerencial(); },
                 [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                   return d.COO == a.COO + 1 && s.Documento == 4;
                 }});
    r.push_back({"AbreCupomVinculado", c.m, c.vinculado, [](TVornECF&) {},
                 [pagamento = c.pagamento](TVornECF& e) { e.AbreCupomVinculado("123", pagamento, "", 12.5); },
                 [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                   return d.COO == a.COO + 1 && s.Documento == 3;
                 }});
  }
  // The journal set's non-fiscal cancel: of the open receipt (the printer
  // left free), and of the last one (under a COO of its own).
  r.push_back({"CancelaNaoFiscal aberto", Modelo::FS600, F("\xE5"), [](TVornECF& e) { e.AbreNaoFiscal(); },
               [](TVornECF& e) { e.CancelaNaoFiscal(); },
               [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
                 return s.Documento == 0 && d.NaoFiscaisCancelados == a.NaoFiscaisCancelados + 1;
               }});
  r.push_back({"CancelaNaoFiscal do último", Modelo::FS600, F("\xE5"),
               [](TVornECF& e) { e.EmiteComprovanteNaoFiscal("02", 50, "01", "", 0); },
               [](TVornECF& e) { e.CancelaNaoFiscal(); },
               [](const sim::SimDaruma&, const sim::Livros& a, const sim::Livros& d) {
                 return d.COO == a.COO + 1 && d.NaoFiscaisCancelados == a.NaoFiscaisCancelados + 1;
               }});
  // A supply is one command of the journal set, under a COO of its own.
  r.push_back({"Suprimento", Modelo::FS600, F("\xEC"), [](TVornECF&) {},
               [](TVornECF& e) { e.ECF()->Suprimento("", "SUPRIMENTO", 10.00, "DINHEIRO"); },
               [](const sim::SimDaruma&, const sim::Livros& a, const sim::Livros& d) { return d.COO == a.COO + 1; }});
  return r;
}

std::string Nome(const PassoDaruma& p) { return std::string(NomeModeloTeste(p.m)) + " " + p.nome; }

}  // namespace

// Done: the call returns, the step booked once, the log says what settled it.
TEST(DarumaLancamentos, RespostaPerdidaDePassoFeitoTerminaNormalmente) {
  for (const PassoDaruma& p : Passos()) {
    if (!p.temLeitura) continue;
    SCOPED_TRACE(Nome(p));
    AmbienteDaruma a(p.m, true, true);
    p.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    PerdeResposta(a, p.prefixo, false);
    EXPECT_NO_THROW(p.passo(a.ecf));
    EXPECT_TRUE(p.feito(a.impressora, antes, a.impressora.LivrosDaImpressora()));
    EXPECT_EQ(Vezes(a.Cmds(), p.prefixo), 1) << Legivel(a.Cmds());
    const TLinhas log = a.LinhasLog();
    EXPECT_TRUE(LogTem(log, "------ ERRO ------"));
    EXPECT_TRUE(LogTem(log, "executado pela impressora"));
  }
}

// The printer cannot be read after the lost reply (or keeps no reading of
// the step): the outcome is unknown, and the step is not sent again.
TEST(DarumaLancamentos, ImpressoraIlegivelDaResultadoDesconhecido) {
  for (const PassoDaruma& p : Passos()) {
    SCOPED_TRACE(Nome(p));
    AmbienteDaruma a(p.m, true, true);
    p.prepara(a.ecf);
    a.Limpa();
    PerdeResposta(a, p.prefixo, p.temLeitura);
    EXPECT_THROW(p.passo(a.ecf), EVornECFResultadoDesconhecido);
    EXPECT_EQ(Vezes(a.Cmds(), p.prefixo), 1) << Legivel(a.Cmds());
    EXPECT_TRUE(LogTem(a.LinhasLog(), "de resultado desconhecido"));
  }
}

// The frame spoiled on its way (the printer drops it): the reading shows the
// step not done, the failure goes on as it came, the books are unchanged.
TEST(DarumaLancamentos, PassoNaoFeitoPassaAFalhaAdiante) {
  for (const PassoDaruma& p : Passos()) {
    if (!p.temLeitura) continue;
    SCOPED_TRACE(Nome(p));
    // The operation that writes the step, from a clean run.
    int operacao = 0;
    {
      AmbienteDaruma a(p.m);
      p.prepara(a.ecf);
      sim::LinhaScript* l = a.bancada.Linha("COM1");
      l->Operacoes = 0;
      l->AntesDeEnviar = [&](const std::string& b) {
        if (operacao == 0 && EhAlvo(b, p.prefixo)) operacao = l->Operacoes;
      };
      p.passo(a.ecf);
      l->AntesDeEnviar = nullptr;
    }
    ASSERT_GT(operacao, 0);
    AmbienteDaruma a(p.m, true, true);
    p.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    sim::LinhaScript* l = a.bancada.Linha("COM1");
    l->Operacoes = 0;
    l->Falha = sim::LinhaScript::TipoFalha::ByteCorrompido;
    l->FalhaNaOperacao = operacao;
    EXPECT_PASSO_NAO_FEITO(p.passo(a.ecf), "");
    l->FalhaNaOperacao = 0;
    EXPECT_FALSE(p.feito(a.impressora, antes, a.impressora.LivrosDaImpressora()));
    EXPECT_EQ(a.impressora.LivrosDaImpressora().COO, antes.COO);
    EXPECT_TRUE(LogTem(a.LinhasLog(), "não executado pela impressora"));
  }
}

// A "before" reading the line spoils is read again before the step goes.
TEST(DarumaLancamentos, LeituraAntesQueFalhaELidaDeNovo) {
  for (Modelo m : {Modelo::FS600, Modelo::FS345, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m, true, true);
    sim::LinhaScript* l = a.bancada.Linha("COM1");
    // The first reply (the COO before the opening) loses a digit of the COO
    // (of the error code on the journal set).
    l->DanificaNaResposta = l->Respostas + 1;
    l->DanificaDigito = m == Modelo::FS600 ? 2 : 6;
    const int coo = a.impressora.COO;
    a.ecf.AbreCupom();
    EXPECT_TRUE(l->Danificou);
    EXPECT_EQ(a.impressora.COO, coo + 1);
    EXPECT_EQ(a.impressora.Documento, 1);
    EXPECT_TRUE(LogTem(a.LinhasLog(), "lido de novo"));
  }
}

// The reduction's counter read before it goes is not what the driver answers
// after it: the Z capture reads the new one.
TEST(DarumaLancamentos, ContadorDaReducaoLidoAntesNaoFicaGuardado) {
  for (Modelo m : {Modelo::FS600, Modelo::FS345, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    const int crz = a.impressora.CRZ;
    a.ecf.ReducaoZ(0);
    EXPECT_EQ(StrToInt(a.ecf.NumCRZ()), crz + 1);
  }
}

// The receipt cancelled, the reading that closes a report it may have left
// open goes unanswered: the cancel stands, so the call returns (an error
// would invite a second cancel) and the log keeps the failure.
TEST(DarumaLancamentos, FalhaAposCancelamentoFeitoNaoOFazFalhar) {
  const struct {
    Modelo m;
    std::string cancela, leitura;  // the cancel, and the reading of the document open
  } casos[] = {{Modelo::FS600, F("\xD3"), FSs + "R\xC8" + "056"},
               {Modelo::FS345, E("\xCE"), E("\xEF")},
               {Modelo::FS2000, E("\xD3"), E("\xEB")}};
  for (const auto& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m, true, true);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", Aliq(c.m), 2, 5.00);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    // The reading after the cancel goes unanswered.
    sim::LinhaScript* l = a.bancada.Linha("COM1");
    sim::SimDaruma* s = &a.impressora;
    auto estado = std::make_shared<int>(0);
    l->AntesDeEnviar = [s, c, estado](const std::string& bytes) {
      if (*estado == 0 && EhAlvo(bytes, c.cancela)) {
        *estado = 1;
      } else if (*estado == 1 && EhAlvo(bytes, c.leitura)) {
        *estado = 2;
        s->Silencioso = true;
      } else if (*estado == 2) {
        *estado = 3;
        s->Silencioso = false;
      }
    };
    EXPECT_NO_THROW(a.ecf.CancelaCupom());
    EXPECT_GE(*estado, 2);
    s->Silencioso = false;
    EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, antes.CuponsCancelados + 1);
    EXPECT_EQ(Vezes(a.Cmds(), c.cancela), 1);
    EXPECT_TRUE(LogTem(a.LinhasLog(), "cupom cancelado; FechaRelatorio falhou"));
  }
}

// A receipt whose steps the printer answered reads no state before the
// subtotal and the close: the opening, the items and the subtotal left it
// known. After a step settled by the books, and after a command of another
// kind sent in between (the drawer opened), the next step reads it again.
TEST(DarumaLancamentos, PassosRespondidosNaoLeemOEstadoAntes) {
  struct CasoEstado {
    Modelo m;
    std::string subtotal;  // the subtotal command
    std::string fecha;     // the close command
    bool liquidaSubtotal;  // a lost subtotal reply is settled by the state
  };
  const CasoEstado casos[] = {
      {Modelo::FS600, F("\xCE"), F("\xD2"), true},
      {Modelo::FS2000, E("\xCE"), E("\xD1"), true},
      {Modelo::FS345, E("\xF1"), E("\xF3"), false},
  };
  enum class Antes { Nada, SubtotalPerdido, Gaveta };
  for (const CasoEstado& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    for (Antes antes : {Antes::Nada, Antes::SubtotalPerdido, Antes::Gaveta}) {
      if (antes == Antes::SubtotalPerdido && !c.liquidaSubtotal) continue;
      if (antes == Antes::Gaveta && c.m != Modelo::FS600) continue;
      SCOPED_TRACE(static_cast<int>(antes));
      AmbienteDaruma a(c.m);
      a.ecf.AbreCupom();
      a.ecf.VendeItem("7891000200200", "FEIJAO", Aliq(c.m), 1, 4.35);
      a.Limpa();
      if (antes == Antes::SubtotalPerdido) PerdeResposta(a, c.subtotal, false);
      a.ecf.SubtotalizaCupom();
      a.bancada.Linha("COM1")->AntesDeEnviar = nullptr;
      EXPECT_EQ(Vezes(a.Cmds(), c.subtotal), 1) << Legivel(a.Cmds());
      // The subtotal goes first: nothing is read before it.
      ASSERT_FALSE(a.Cmds().empty());
      EXPECT_EQ(a.Cmds().front().rfind(c.subtotal, 0), 0u) << Legivel(a.Cmds());
      a.ecf.EfetuaPagamento(Pag(c.m), 10.00);
      if (antes == Antes::Gaveta) a.ecf.AbreGaveta();
      a.Limpa();
      a.ecf.FechaCupom("");
      ASSERT_FALSE(a.Cmds().empty());
      // Clean: the close is the first frame; otherwise the state is read
      // before it.
      EXPECT_EQ(a.Cmds().front().rfind(c.fecha, 0) == 0, antes == Antes::Nada) << Legivel(a.Cmds());
      EXPECT_EQ(Vezes(a.Cmds(), c.fecha), 1) << Legivel(a.Cmds());
      EXPECT_EQ(a.ecf.Estado(), estLivre);
    }
  }
}

namespace {

// A receipt sold, paid and closed: the last document, which a cancel reaches.
void CupomFechado(TVornECF& e, Modelo m) {
  e.AbreCupom();
  e.VendeItem("1", "ARROZ", Aliq(m), 2, 5.00);
  e.SubtotalizaCupom(0);
  e.EfetuaPagamento(Pag(m), 10.00);
  e.FechaCupom("");
}

}  // namespace

// A counter at its last number goes round to 0 with the step (the COO in six
// digits on every set; the reduction counter in four on the journal and
// FS345 sets, six on the FS2000): a lost reply to that step is settled as
// done, the step booked once, and the log keeps the reading.
TEST(DarumaLancamentos, RespostaPerdidaNaVoltaDoContador) {
  enum Contador { COO, CRZ };
  struct Caso {
    Modelo m;
    const char* nome;
    std::string prefixo;
    std::function<void(TVornECF&, Modelo)> prepara;
    std::function<void(TVornECF&)> passo;
    Contador contador;
    int ultimo;  // the counter's last number
    int recuo;   // the counter starts this far below it: the set-up moves it there
    std::function<bool(const sim::SimDaruma&, const sim::Livros& antes, const sim::Livros& depois)> feito;
  };
  const auto nada = [](TVornECF&, Modelo) {};
  const auto abriu = [](int documento) {
    return [documento](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
      return s.Documento == documento;
    };
  };
  const auto cancelou = [](const sim::SimDaruma& s, const sim::Livros& a, const sim::Livros& d) {
    return s.Documento == 0 && d.CuponsCancelados == a.CuponsCancelados + 1;
  };
  const auto reduziu = [](const sim::SimDaruma& s, const sim::Livros&, const sim::Livros&) {
    // The Z record (the journal set's register 140) carries the new number.
    return s.Set != sim::SimDaruma::Conjunto::MFD || s.RegistroZ.substr(926, 4) == "0000";
  };
  const auto abreCupom = [](TVornECF& e) { e.AbreCupom(); };
  const auto relatorio = [](TVornECF& e) { e.AbreRelatorioGerencial(); };
  const auto cancela = [](TVornECF& e) { e.CancelaCupom(); };
  const auto reducao = [](TVornECF& e) { e.ReducaoZ(0); };
  const auto naoFiscalESC = [](TVornECF& e) { e.RegistraItemNaoFiscal("A", 5.00); };
  const std::string itemNaoFiscalESC = E("\xD9") + "A" + "0000000000000" + "000000000500";
  const std::vector<Caso> casos = {
      {Modelo::FS600, "AbreCupom", F("\xC8"), nada, abreCupom, COO, 999999, 0, abriu(1)},
      {Modelo::FS600, "AbreNaoFiscal", F("\xDB"), nada, [](TVornECF& e) { e.AbreNaoFiscal(); }, COO, 999999, 0,
       abriu(2)},
      {Modelo::FS600, "AbreRelatorioGerencial", F("\xE6"), nada, relatorio, COO, 999999, 0, abriu(4)},
      {Modelo::FS600, "CancelaCupom do último", F("\xD3"), CupomFechado, cancela, COO, 999999, 1, cancelou},
      {Modelo::FS600, "ReducaoZ", F("\xEA"), nada, reducao, CRZ, 9999, 0, reduziu},
      {Modelo::FS345, "AbreCupom", E("\xC8"), nada, abreCupom, COO, 999999, 0, abriu(1)},
      {Modelo::FS345, "RegistraItemNaoFiscal", itemNaoFiscalESC, nada, naoFiscalESC, COO, 999999, 0, abriu(2)},
      {Modelo::FS345, "AbreRelatorioGerencial", E("\xD3"), nada, relatorio, COO, 999999, 0, abriu(4)},
      {Modelo::FS345, "CancelaCupom do último", E("\xCE"), CupomFechado, cancela, COO, 999999, 1, cancelou},
      {Modelo::FS345, "ReducaoZ", E("\xD0"), nada, reducao, CRZ, 9999, 0, reduziu},
      {Modelo::FS2000, "AbreCupom", E("\xC8"), nada, abreCupom, COO, 999999, 0, abriu(1)},
      {Modelo::FS2000, "RegistraItemNaoFiscal", itemNaoFiscalESC, nada, naoFiscalESC, COO, 999999, 0, abriu(2)},
      {Modelo::FS2000, "AbreRelatorioGerencial", E("\xD6"), nada, relatorio, COO, 999999, 0, abriu(4)},
      {Modelo::FS2000, "CancelaCupom do último", E("\xD3"), CupomFechado, cancela, COO, 999999, 1, cancelou},
      {Modelo::FS2000, "ReducaoZ", E("\xFC"), nada, reducao, CRZ, 999999, 0, reduziu},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(NomeModeloTeste(c.m)) + " " + c.nome);
    AmbienteDaruma a(c.m, true, true);
    (c.contador == COO ? a.impressora.COO : a.impressora.CRZ) = c.ultimo - c.recuo;
    c.prepara(a.ecf, c.m);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    PerdeResposta(a, c.prefixo, false);
    EXPECT_NO_THROW(c.passo(a.ecf));
    const sim::Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(c.contador == COO ? depois.COO : depois.CRZ, 0);
    EXPECT_TRUE(c.feito(a.impressora, antes, depois));
    EXPECT_EQ(Vezes(a.Cmds(), c.prefixo), 1) << Legivel(a.Cmds());
    const TLinhas log = a.LinhasLog();
    EXPECT_TRUE(LogTem(log, (c.contador == COO ? "NumCupom " : "NumCRZ ") + std::to_string(c.ultimo) + " -> 0"));
    EXPECT_TRUE(LogTem(log, "executado pela impressora"));
  }
}
