// A booking step whose reply is lost ends in what the printer shows: done
// (the call returns, the log keeps the failure and the reading that settled
// it), not done (the failure goes on), or unreadable
// (EVornECFResultadoDesconhecido). The printer's books show every step booked
// once; the change of a payment is settled even when the payment's reply is
// lost; the recovery item of an empty receipt's cancel reaches the records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MecafTeste.h"
#include "apoio/Falha.h"
#include "rfd/VarreduraRFD.h"

namespace vorn::teste {
namespace {

// The next frame whose command begins with `prefixo` is carried out by the
// printer, but its reply never comes; with `muda`, the printer answers
// nothing after it either (it cannot be read).
void PerdeRespostaMecaf(AmbienteMecaf& a, const std::string& prefixo, bool muda = false) {
  sim::LinhaScript* l = a.bancada.Linha("COM1");
  auto estado = std::make_shared<int>(0);  // 0 waiting, 1 silenced, 2 done
  sim::SimMecaf* impressora = &a.impressora;
  l->AntesDeEnviar = [impressora, prefixo, muda, estado](const std::string& bytes) {
    const std::string quadro = sim::SimMecaf::Quadro(prefixo);
    const bool alvo = bytes.compare(0, quadro.size() - 1, quadro, 0, quadro.size() - 1) == 0;
    if (*estado == 0 && alvo) {
      *estado = 1;
      impressora->Silencioso = true;
    } else if (*estado == 1 && !muda) {
      *estado = 2;
      impressora->Silencioso = false;
    }
  };
}

bool LogTem(const TLinhas& linhas, const std::string& trecho) {
  for (const std::string& l : linhas)
    if (l.find(trecho) != std::string::npos) return true;
  return false;
}

struct PassoMecaf {
  std::string nome;
  std::string prefixo;  // the booking command whose reply is lost
  std::function<void(TVornECF&)> prepara;
  std::function<void(TVornECF&)> passo;
  // What the printer's books must show after the step, done once.
  std::function<void(const sim::SimMecaf&, const sim::Livros& antes, const sim::Livros& depois)> confere;
};

void AbreComItem(TVornECF& e) {
  e.AbreCupom();
  e.VendeItem("1", "ARROZ", "T01", 2, 5.00);
}

std::vector<PassoMecaf> PassosMecaf() {
  return {
      {"AbreCupom", "10", [](TVornECF&) {}, [](TVornECF& e) { e.AbreCupom(); },
       [](const sim::SimMecaf& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(d.COO, a.COO + 1);
         EXPECT_EQ(s.Documento, 1);
       }},
      {"VendeItem", "11", [](TVornECF& e) { e.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("1", "ARROZ", "T01", 2, 5.00, 10, "UN", "%", "D"); },
       [](const sim::SimMecaf& s, const sim::Livros&, const sim::Livros&) {
         EXPECT_EQ(s.Itens, 1);
         EXPECT_EQ(s.SubtotalCent, 900);
       }},
      {"SubtotalizaCupom", "06", AbreComItem, [](TVornECF& e) { e.SubtotalizaCupom(-1.00); },
       [](const sim::SimMecaf& s, const sim::Livros&, const sim::Livros&) { EXPECT_EQ(s.SubtotalCent, 900); }},
      {"SubtotalizaCupomSemAjuste", "06", AbreComItem, [](TVornECF& e) { e.SubtotalizaCupom(0); },
       [](const sim::SimMecaf& s, const sim::Livros&, const sim::Livros&) { EXPECT_TRUE(s.Subtotalizado); }},
      {"EfetuaPagamento", "07", AbreComItem, [](TVornECF& e) { e.EfetuaPagamento("01", 4.00); },
       [](const sim::SimMecaf& s, const sim::Livros&, const sim::Livros&) {
         EXPECT_EQ(s.PagoCent, 400);
         EXPECT_EQ(s.TotaisTabela[1], 400);
       }},
      {"FechaCupom", "08",
       [](TVornECF& e) {
         AbreComItem(e);
         e.EfetuaPagamento("00", 10.00);
       },
       [](TVornECF& e) { e.FechaCupom("OBRIGADO"); },
       [](const sim::SimMecaf& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 0);
         EXPECT_EQ(d.GrandeTotalCent, a.GrandeTotalCent + 1000);
       }},
      {"CancelaItemVendido", "12", AbreComItem, [](TVornECF& e) { e.CancelaItemVendido(1); },
       [](const sim::SimMecaf& s, const sim::Livros&, const sim::Livros&) {
         EXPECT_EQ(s.SubtotalCent, 0);
         EXPECT_EQ(s.CanceladoCent, 1000);
       }},
      {"CancelaCupomAberto", "14", AbreComItem, [](TVornECF& e) { e.CancelaCupom(); },
       [](const sim::SimMecaf& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 0);
         EXPECT_EQ(d.CuponsCancelados, a.CuponsCancelados + 1);
         EXPECT_EQ(d.COO, a.COO);
       }},
      {"CancelaUltimoCupom", "14",
       [](TVornECF& e) {
         AbreComItem(e);
         e.EfetuaPagamento("00", 10.00);
         e.FechaCupom("");
       },
       [](TVornECF& e) { e.CancelaCupom(); },
       [](const sim::SimMecaf& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(d.CuponsCancelados, a.CuponsCancelados + 1);
         EXPECT_EQ(d.COO, a.COO + 1);
         EXPECT_EQ(s.CanceladoCent, 1000);
       }},
      {"AbreNaoFiscal", "22", [](TVornECF&) {}, [](TVornECF& e) { e.AbreNaoFiscal(); },
       [](const sim::SimMecaf& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 2);
         EXPECT_EQ(d.COO, a.COO + 1);
       }},
      {"RegistraItemNaoFiscal", "23", [](TVornECF& e) { e.AbreNaoFiscal(); },
       [](TVornECF& e) { e.RegistraItemNaoFiscal("17", 50.00); },
       [](const sim::SimMecaf& s, const sim::Livros&, const sim::Livros&) { EXPECT_EQ(s.TotaisTabela[17], 5000); }},
      {"FechaNaoFiscal", "21",
       [](TVornECF& e) {
         e.AbreNaoFiscal();
         e.RegistraItemNaoFiscal("17", 50.00);
         e.EfetuaPagamentoNaoFiscal("00", 50.00);
       },
       [](TVornECF& e) { e.FechaNaoFiscal(); },
       [](const sim::SimMecaf& s, const sim::Livros&, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 0);
         EXPECT_EQ(d.NaoFiscalCent, 5000);
       }},
      // The openings of a report and of a linked receipt take a COO.
      {"AbreRelatorioGerencial", "151", [](TVornECF&) {}, [](TVornECF& e) { e.AbreRelatorioGerencial(); },
       [](const sim::SimMecaf& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 4);
         EXPECT_EQ(d.COO, a.COO + 1);
       }},
      {"AbreCupomVinculado", "20", [](TVornECF&) {}, [](TVornECF& e) { e.AbreCupomVinculado("", "00", "", 0); },
       [](const sim::SimMecaf& s, const sim::Livros& a, const sim::Livros& d) {
         EXPECT_EQ(s.Documento, 3);
         EXPECT_EQ(d.COO, a.COO + 1);
       }},
      {"ReducaoZ", "160", [](TVornECF&) {}, [](TVornECF& e) { e.ReducaoZ(0); },
       [](const sim::SimMecaf& s, const sim::Livros&, const sim::Livros&) { EXPECT_EQ(s.CRZ, 41); }},
  };
}

// Done: the call returns, the step booked once, the log says what settled it.
TEST(MecafLancamentos, RespostaPerdidaDePassoFeitoTerminaNormalmente) {
  for (const PassoMecaf& p : PassosMecaf()) {
    SCOPED_TRACE(p.nome);
    AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
    p.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    PerdeRespostaMecaf(a, p.prefixo);
    EXPECT_NO_THROW(p.passo(a.ecf));
    p.confere(a.impressora, antes, a.impressora.LivrosDaImpressora());
    // Sent once: never again on a guess.
    int vezes = 0;
    for (const std::string& c : a.Documentos())
      if (c.rfind(p.prefixo, 0) == 0) ++vezes;
    EXPECT_EQ(vezes, 1);
    // The failure and the reading that settled it.
    const TLinhas log = a.LinhasLog();
    EXPECT_TRUE(LogTem(log, "------ ERRO ------")) << Legivel(log);
    EXPECT_TRUE(LogTem(log, "executado pela impressora")) << Legivel(log);
  }
}

// The COO (six digits) and the Z counter (four) go round: the step that
// moves one past its last number shows zero, the next number, and its lost
// reply is settled as done.
TEST(MecafLancamentos, RespostaPerdidaNaVoltaDoContador) {
  for (const PassoMecaf& p : PassosMecaf()) {
    if (p.nome != "AbreCupom" && p.nome != "ReducaoZ") continue;
    SCOPED_TRACE(p.nome);
    AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
    a.impressora.COO = 999999;
    a.impressora.CRZ = 9999;
    a.Limpa();
    PerdeRespostaMecaf(a, p.prefixo);
    EXPECT_NO_THROW(p.passo(a.ecf));
    int vezes = 0;
    for (const std::string& c : a.Documentos())
      if (c.rfind(p.prefixo, 0) == 0) ++vezes;
    EXPECT_EQ(vezes, 1);
    const TLinhas log = a.LinhasLog();
    EXPECT_TRUE(LogTem(log, p.nome == "ReducaoZ" ? "CRZ 9999 -> 0)" : "COO 999999 -> 0)")) << Legivel(log);
  }
}

// The printer cannot be read after the lost reply: the outcome is unknown,
// and the step is not sent again.
TEST(MecafLancamentos, ImpressoraIlegivelDaResultadoDesconhecido) {
  for (const PassoMecaf& p : PassosMecaf()) {
    SCOPED_TRACE(p.nome);
    AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
    p.prepara(a.ecf);
    a.Limpa();
    PerdeRespostaMecaf(a, p.prefixo, true);
    EXPECT_THROW(p.passo(a.ecf), EVornECFResultadoDesconhecido);
    int vezes = 0;
    for (const std::string& c : a.Documentos())
      if (c.rfind(p.prefixo, 0) == 0) ++vezes;
    EXPECT_EQ(vezes, 1);
    EXPECT_TRUE(LogTem(a.LinhasLog(), "de resultado desconhecido"));
  }
}

// A damaged reply in place of the step's own, the step not carried out: the
// reading shows it not done and the failure goes on as it came.
TEST(MecafLancamentos, PassoNaoFeitoPassaAFalhaAdiante) {
  for (const PassoMecaf& p : PassosMecaf()) {
    SCOPED_TRACE(p.nome);
    AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
    p.prepara(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    sim::LinhaScript* l = a.bancada.Linha("COM1");
    sim::SimMecaf* s = &a.impressora;
    const std::string quadro = sim::SimMecaf::Quadro(p.prefixo);
    l->AntesDeEnviar = [s, quadro](const std::string& bytes) {
      if (bytes.compare(0, quadro.size() - 1, quadro, 0, quadro.size() - 1) == 0) s->CorpoProximo = "?DANIFICADO";
    };
    EXPECT_PASSO_NAO_FEITO(p.passo(a.ecf), "Resposta inválida do ECF");
    const sim::Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(depois.COO, antes.COO);
    EXPECT_EQ(depois.GrandeTotalCent, antes.GrandeTotalCent);
    EXPECT_TRUE(LogTem(a.LinhasLog(), "não executado pela impressora"));
  }
}

// The cancel done, the reading of what it left open fails: the cancel
// stands and the call returns, never a failure that would have the caller
// cancel again. A reading the line lost is taken again; a printer that no
// longer answers leaves the failure in the log. Never sent twice.
TEST(MecafLancamentos, CancelamentoFeitoComLeituraSeguinteFalhaVolta) {
  for (const bool muda : {false, true}) {
    SCOPED_TRACE(muda ? "ECF mudo" : "resposta perdida");
    AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
    AbreComItem(a.ecf);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    PerdeRespostaMecaf(a, "34M84", muda);
    EXPECT_NO_THROW(a.ecf.CancelaCupom());
    EXPECT_EQ(a.impressora.Documento, 0);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().CuponsCancelados, antes.CuponsCancelados + 1);
    EXPECT_EQ(a.Documentos(), std::vector<std::string>{"14"});
    const TLinhas log = a.LinhasLog();
    EXPECT_EQ(LogTem(log, "Mecaf: cupom cancelado; FechaRelatorio falhou: "), muda) << Legivel(log);
  }
}

// The item and its discount told before the sale (for a record written
// before the printer is told) are what the printer then books: the fields
// as sent and the total by the printer's rounding, on both models.
TEST(MecafLancamentos, ItemPrevistoEOQueOECFRegistra) {
  const struct {
    const char* nome;
    ModeloMecaf modelo;
    bool arredonda;
    double qtd, preco, desconto;
    const char* tipo;
  } casos[] = {
      {"tres casas, trunca", ModeloMecaf::Antigo, false, 0.333, 10.99, 0, "$"},
      {"tres casas, arredonda", ModeloMecaf::Antigo, true, 0.333, 10.99, 0, "$"},
      {"preco com milesimos", ModeloMecaf::Antigo, false, 1.5, 2.675, 0, "$"},
      {"desconto em dinheiro", ModeloMecaf::Antigo, false, 1, 500.00, 1.23, "$"},
      {"desconto percentual", ModeloMecaf::Antigo, false, 3, 3.33, 7.5, "%"},
      {"modelo novo", ModeloMecaf::Novo, false, 0.333, 10.99, 10, "%"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteMecaf a(c.modelo);
    a.impressora.Arredonda = c.arredonda;
    a.ecf.AbreCupom();
    TVornECFItemEnviado previsto;
    ASSERT_TRUE(a.M()->PreveItemEnviado(c.qtd, c.preco, previsto));
    int64_t ajuste = 0;
    const bool temAjuste =
        a.M()->PreveDescontoAcrescimoEnviado(previsto, c.qtd, c.preco, c.desconto, c.tipo, "D", ajuste);
    EXPECT_EQ(temAjuste, c.desconto > 0);
    const int64_t subtotal = a.impressora.SubtotalCent;
    a.ecf.VendeItem("1", "QUEIJO", "T01", c.qtd, c.preco, c.desconto, "UN", c.tipo, "D");
    const TVornECFItemEnviado& enviado = a.M()->ItemEnviado();
    EXPECT_EQ(previsto.Qtd, enviado.Qtd);
    EXPECT_EQ(previsto.CasasQtd, enviado.CasasQtd);
    EXPECT_EQ(previsto.Preco, enviado.Preco);
    EXPECT_EQ(previsto.CasasPreco, enviado.CasasPreco);
    EXPECT_EQ(previsto.TotalCent, enviado.TotalCent);
    EXPECT_EQ(a.impressora.SubtotalCent - subtotal, previsto.TotalCent + ajuste);
  }
}

// A payment that gives change, its reply lost: it is settled as done, the
// zero payment in cash follows, and the receipt closes.
TEST(MecafLancamentos, TrocoComRespostaPerdidaFechaOCupom) {
  for (const std::string prefixo : {"0700000000000002000", "0700000000000000000"}) {
    SCOPED_TRACE(prefixo);
    AmbienteMecaf a;
    AbreComItem(a.ecf);
    PerdeRespostaMecaf(a, prefixo);
    EXPECT_NO_THROW(a.ecf.EfetuaPagamento("00", 20.00));
    EXPECT_EQ(a.impressora.TrocoCent, 1000);
    EXPECT_NO_THROW(a.ecf.FechaCupom(""));
    EXPECT_EQ(a.impressora.Documento, 0);
    EXPECT_NO_THROW(AbreComItem(a.ecf));
    const std::vector<std::string> esperado = {"0700000000000002000", "0700000000000000000"};
    std::vector<std::string> pagamentos;
    for (const std::string& c : a.Documentos())
      if (c.rfind("07", 0) == 0) pagamentos.push_back(c);
    EXPECT_EQ(pagamentos, esperado);
  }
}

// The balance read after a payment comes back damaged: it is read again,
// and the change is settled all the same.
TEST(MecafLancamentos, SaldoIlegivelAposPagamentoELidoDeNovo) {
  AmbienteMecaf a;
  AbreComItem(a.ecf);
  sim::SimMecaf* s = &a.impressora;
  auto feito = std::make_shared<bool>(false);
  a.bancada.Linha("COM1")->AntesDeEnviar = [s, feito](const std::string& bytes) {
    if (!*feito && bytes == sim::SimMecaf::Quadro("34M97")) {
      *feito = true;
      s->CorpoProximo = "+34M9000000000001x00";
    }
  };
  EXPECT_NO_THROW(a.ecf.EfetuaPagamento("00", 20.00));
  EXPECT_TRUE(*feito);
  EXPECT_EQ(a.impressora.TrocoCent, 1000);
  EXPECT_NO_THROW(a.ecf.FechaCupom(""));
}

// A "before" reading the line spoils is read again before the step is sent.
TEST(MecafLancamentos, LeituraAntesQueFalhaELidaDeNovo) {
  AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
  a.impressora.CorpoProximo = "+34M4X";  // the COO before the opening, damaged
  a.ecf.AbreCupom();
  EXPECT_EQ(a.impressora.Documento, 1);
  EXPECT_EQ(a.Documentos(), std::vector<std::string>{"10"});
  EXPECT_TRUE(LogTem(a.LinhasLog(), "lido de novo"));
}

// A damaged digit is never a figure: the readers the records sign raise.
TEST(MecafLancamentos, DigitoDanificadoNaoViraZero) {
  AmbienteMecaf a;
  const struct {
    std::string nome, corpo;
    std::function<void(TVornECF&)> le;
  } casos[] = {
      {"GrandeTotal", "+34M900000000000001234x678", [](TVornECF& e) { e.GrandeTotal(); }},
      {"VendaBruta", "+34M40000000000000012±45678", [](TVornECF& e) { e.VendaBruta(); }},
      {"Subtotal", "+34M9000000000000x000", [](TVornECF& e) { e.Subtotal(); }},
      {"TotalCancelamentos", "+34M3" "0000000000001x0", [](TVornECF& e) { e.TotalCancelamentos(); }},
      {"TotalDescontos", "+34M3" "00000000001 000", [](TVornECF& e) { e.TotalDescontos(); }},
      {"NumCRZ", "+34M400±41", [](TVornECF& e) { e.NumCRZ(); }},
      {"NumCupom", "+34M4001x345", [](TVornECF& e) { e.NumCupom(); }},
      {"NumCOOInicioDia", "+34M8000000001y00", [](TVornECF& e) { e.NumCOOInicioDia(); }},
      {"LerTotaisAliquota", "+34M0000000000001x000", [](TVornECF& e) { e.LerTotaisAliquota(); }},
  };
  a.ecf.LerAliquotas();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    a.impressora.CorpoProximo = c.corpo;
    EXPECT_FALHA_TRECHO(c.le(a.ecf), EVornECFSemResposta, "Resposta inválida da Impressora Mecaf");
    a.impressora.CorpoProximo.clear();
    EXPECT_NO_THROW(c.le(a.ecf));
  }
}

// The cancel of a receipt with no item sells one cent to make it
// cancellable: the records hold that item, so the day file agrees with the
// printer's cancellations and gross sale.
TEST(MecafLancamentos, ItemDeRecuperacaoDoCancelamentoChegaAosRegistros) {
  ConjuntoVarredura c;
  for (const ConjuntoVarredura& k : ConjuntosVarredura())
    if (k.Familia.Modelo == ecfMecaf) c = k;
  ASSERT_EQ(c.Familia.Modelo, ecfMecaf);
  AmbienteVarreduraRFD amb(c, ArquivoLogFalhas());
  ASSERT_TRUE(amb.aceito) << amb.recusa;
  AmbienteLivros& a = amb.a;
  const std::string dia = DataParaAMD(amb.rfd.DiaMov());
  const sim::Livros inicio = a.Livros();
  a.ecf.AbreCupom();
  a.ecf.CancelaCupom();
  const sim::Livros antesZ = a.Livros();
  EXPECT_EQ(antesZ.CancelamentosCent - inicio.CancelamentosCent, 1);
  const std::string arquivo = amb.rfd.NomeArquivoRFD(amb.rfd.DiaMov());
  a.ecf.ReducaoZ();
  ASSERT_TRUE(Existe(arquivo)) << amb.rfd.Pendencia();
  const auto corpos = CorposDoDia(arquivo);
  EXPECT_EQ(JulgaDiaRFD(corpos, antesZ, inicio.CCF >= 0 ? inicio.CCF - 1 : -1, 0, dia), std::vector<std::string>{});
  // The cancelled receipt holds the cent the printer sold and cancelled.
  bool item = false;
  for (const std::string& l : corpos.at("E15"))
    if (l.find("CUPOM SERA CANCELADO") != std::string::npos) {
      item = true;
      EXPECT_EQ(StrToIntDef(l.substr(163, 14), 0), 1) << l;
    }
  EXPECT_TRUE(item);
  int cancelados = 0;
  for (const std::string& b : corpos.at("E14"))
    if (b[76] == 'S') {
      ++cancelados;
      EXPECT_EQ(StrToIntDef(b.substr(62, 14), 0), 1) << b;
    }
  EXPECT_EQ(cancelados, 1);
}

// The Z's reply lost: the reduction is settled as done (its counter moved),
// and the day file is written at once, not at the next program start.
TEST(MecafLancamentos, ZSemRespostaGeraOArquivoDoDia) {
  ConjuntoVarredura c;
  for (const ConjuntoVarredura& k : ConjuntosVarredura())
    if (k.Familia.Modelo == ecfMecaf) c = k;
  ASSERT_EQ(c.Familia.Modelo, ecfMecaf);
  AmbienteVarreduraRFD amb(c, ArquivoLogFalhas());
  ASSERT_TRUE(amb.aceito) << amb.recusa;
  AmbienteLivros& a = amb.a;
  const std::string arquivo = amb.rfd.NomeArquivoRFD(amb.rfd.DiaMov());
  sim::SimImpressora* impressora = a.impressora.get();
  sim::LinhaScript* l = a.Linha();
  ASSERT_NE(l, nullptr);
  const std::string quadro = sim::SimMecaf::Quadro("160");
  auto estado = std::make_shared<int>(0);
  l->AntesDeEnviar = [impressora, quadro, estado](const std::string& bytes) {
    if (*estado == 0 && bytes == quadro) {
      *estado = 1;
      impressora->Silencioso = true;
    } else if (*estado == 1) {
      *estado = 2;
      impressora->Silencioso = false;
    }
  };
  const int64_t crz = a.Livros().CRZ;
  EXPECT_NO_THROW(a.ecf.ReducaoZ());
  EXPECT_EQ(a.Livros().CRZ, crz + 1);
  EXPECT_TRUE(Existe(arquivo)) << amb.rfd.Pendencia();
}

// Writes to the printer's memory settle as the bookings do: the slot read
// back holds the new rate or text (done), or what it held (not done).
TEST(MecafLancamentos, ProgramacaoSemRespostaLidaDeVolta) {
  const struct {
    std::string nome, prefixo;
    std::function<void(TVornECF&)> programa;
    std::function<bool(const sim::SimMecaf&)> feito;
  } casos[] = {
      {"ProgramaAliquota", "4603", [](TVornECF& e) { e.ProgramaAliquota(7.00, 'T', "3"); },
       [](const sim::SimMecaf& s) { return s.Aliquotas[3] == 700; }},
      {"ProgramaFormaPagamento", "2903",
       [](TVornECF& e) {
         std::string d = "Vale";
         e.ECF()->ProgramaFormaPagamento(d, false, "3");
       },
       [](const sim::SimMecaf& s) { return s.Descricoes[3] == "Vale"; }},
      {"ProgramaComprovanteNaoFiscal", "2918",
       [](TVornECF& e) {
         std::string d = "Recarga";
         e.ECF()->ProgramaComprovanteNaoFiscal(d, "", "18");
       },
       [](const sim::SimMecaf& s) { return s.Descricoes[18] == "Recarga"; }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    {
      AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
      PerdeRespostaMecaf(a, c.prefixo);
      EXPECT_NO_THROW(c.programa(a.ecf));
      EXPECT_TRUE(c.feito(a.impressora));
      EXPECT_TRUE(LogTem(a.LinhasLog(), "executado pela impressora"));
    }
    {
      AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
      sim::SimMecaf* s = &a.impressora;
      const std::string quadro = sim::SimMecaf::Quadro(c.prefixo);
      a.bancada.Linha("COM1")->AntesDeEnviar = [s, quadro](const std::string& bytes) {
        if (bytes.compare(0, quadro.size() - 1, quadro, 0, quadro.size() - 1) == 0) s->CorpoProximo = "?DANIFICADO";
      };
      EXPECT_THROW(c.programa(a.ecf), EVornECFSemResposta);
      EXPECT_FALSE(c.feito(a.impressora));
      EXPECT_TRUE(LogTem(a.LinhasLog(), "não executado pela impressora"));
    }
  }
}

// No item count in this printer's readings: the records never settle an
// item on the base's 0.
TEST(MecafLancamentos, SemLeituraDoNumeroDoItem) {
  for (ModeloMecaf m : {ModeloMecaf::Antigo, ModeloMecaf::Novo}) {
    AmbienteMecaf a(m);
    EXPECT_FALSE(a.ecf.ECF()->TemNumUltimoItem());
  }
}

}  // namespace
}  // namespace vorn::teste
