// A FiscNET booking step whose exchange fails after the frame left: the
// printer's books settle it. Every step (opening, item, item discount,
// subtotal discount, payment, close, cancels, the non-fiscal receipt's
// steps, the Z, a rate) with its reply lost after the printer did it (the
// call returns and the step is booked once), with no reply because the
// printer did not do it (the failure passes on, nothing booked, nothing sent
// again), with the printer unreadable after the loss (the outcome unknown,
// nothing more sent), and with its reply damaged on the line. The readers
// never answer a figure the line spoiled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fiscnet/FiscNETTeste.h"

using namespace vorn;
using vorn::sim::SimFiscNET;
using vorn::teste::AmbienteFiscNET;

namespace {

// What a test counts in the books to see whether the step was booked.
struct PassoFiscNET {
  const char* nome;
  const char* comando;  // the command that books it
  std::function<void(AmbienteFiscNET&)> prepara;
  std::function<void(TVornECF&)> chama;
  std::function<int64_t(const SimFiscNET&)> figura;  // moves once per booking
};

int64_t Cent(const SimFiscNET& s, const char* nome) {
  auto it = s.Moedas.find(nome);
  return it == s.Moedas.end() ? 0 : std::llround(it->second * 100.0);
}

int64_t Inteiro(const SimFiscNET& s, const char* nome) { return std::stoll(s.Inteiros.at(nome)); }

void CupomAberto(AmbienteFiscNET& a) {
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "0", 2, 10.00);
}

void CupomPago(AmbienteFiscNET& a) {
  CupomAberto(a);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("-2", 20.00);
}

const std::vector<PassoFiscNET>& Passos() {
  static const std::vector<PassoFiscNET> passos = {
      {"abertura", "AbreCupomFiscal", [](AmbienteFiscNET&) {}, [](TVornECF& e) { e.AbreCupom(); },
       [](const SimFiscNET& s) { return s.Coo(); }},
      {"item", "VendeItem", [](AmbienteFiscNET& a) { a.ecf.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("2", "OUTRO", "0", 1, 3.33); },
       [](const SimFiscNET& s) { return static_cast<int64_t>(s.ItensDoc.size()); }},
      {"desconto do item", "AcresceItemFiscal", [](AmbienteFiscNET& a) { a.ecf.AbreCupom(); },
       [](TVornECF& e) { e.VendeItem("2", "OUTRO", "0", 1, 3.33, 10, "UN", "%", "D"); },
       [](const SimFiscNET& s) { return Cent(s, "TotalDiaDescontos"); }},
      {"desconto do subtotal", "AcresceSubtotal", CupomAberto, [](TVornECF& e) { e.SubtotalizaCupom(-1.25); },
       [](const SimFiscNET& s) { return Cent(s, "TotalDiaDescontos"); }},
      {"pagamento", "PagaCupom",
       [](AmbienteFiscNET& a) {
         CupomAberto(a);
         a.ecf.SubtotalizaCupom();
       },
       [](TVornECF& e) { e.EfetuaPagamento("-2", 5.00); }, [](const SimFiscNET& s) { return Cent(s, "TotalDiaDinheiro"); }},
      {"fechamento", "EncerraDocumento", CupomPago, [](TVornECF& e) { e.FechaCupom(); },
       [](const SimFiscNET& s) { return s.EstadoFiscal == 1 ? int64_t{1} : int64_t{0}; }},
      {"cancelamento do aberto", "CancelaCupom", CupomAberto, [](TVornECF& e) { e.CancelaCupom(); },
       [](const SimFiscNET& s) { return static_cast<int64_t>(s.CuponsCancelados); }},
      {"cancelamento do último", "CancelaCupom",
       [](AmbienteFiscNET& a) {
         CupomPago(a);
         a.ecf.FechaCupom();
       },
       [](TVornECF& e) { e.CancelaCupom(); }, [](const SimFiscNET& s) { return static_cast<int64_t>(s.CuponsCancelados); }},
      {"cancelamento de item", "CancelaItemFiscal", CupomAberto, [](TVornECF& e) { e.CancelaItemVendido(1); },
       [](const SimFiscNET& s) { return Cent(s, "TotalDiaCancelamentosIcms"); }},
      {"abertura não fiscal", "AbreCupomNaoFiscal", [](AmbienteFiscNET&) {}, [](TVornECF& e) { e.AbreNaoFiscal(); },
       [](const SimFiscNET& s) { return Inteiro(s, "GNF"); }},
      {"item não fiscal", "EmiteItemNaoFiscal", [](AmbienteFiscNET& a) { a.ecf.AbreNaoFiscal(); },
       [](TVornECF& e) { e.RegistraItemNaoFiscal("1", 7.50); },
       [](const SimFiscNET& s) { return Cent(s, "TotalDiaNaoFiscal[01]"); }},
      {"pagamento não fiscal", "PagaCupom",
       [](AmbienteFiscNET& a) {
         a.ecf.AbreNaoFiscal();
         a.ecf.RegistraItemNaoFiscal("1", 7.50);
       },
       [](TVornECF& e) { e.EfetuaPagamentoNaoFiscal("-2", 7.50); },
       [](const SimFiscNET& s) { return Cent(s, "TotalDiaDinheiro"); }},
      {"abertura do relatório", "AbreGerencial", [](AmbienteFiscNET&) {},
       [](TVornECF& e) { e.AbreRelatorioGerencial(1); }, [](const SimFiscNET& s) { return Inteiro(s, "GRG"); }},
      {"abertura do vinculado", "AbreCreditoDebito", [](AmbienteFiscNET& a) { a.ecf.LerFormasPagamento(); },
       [](TVornECF& e) { e.AbreCupomVinculado("", "0", "", 5.00); },
       [](const SimFiscNET& s) { return Inteiro(s, "CDC"); }},
      {"fechamento do relatório", "EncerraDocumento", [](AmbienteFiscNET& a) { a.ecf.AbreRelatorioGerencial(1); },
       [](TVornECF& e) { e.FechaRelatorio(); },
       [](const SimFiscNET& s) { return s.EstadoFiscal == 1 ? int64_t{1} : int64_t{0}; }},
      {"redução Z", "EmiteReducaoZ", [](AmbienteFiscNET&) {}, [](TVornECF& e) { e.ReducaoZ(0); },
       [](const SimFiscNET& s) { return Inteiro(s, "CRZ"); }},
      {"alíquota", "DefineAliquota", [](AmbienteFiscNET&) {},
       [](TVornECF& e) { e.ECF()->ProgramaAliquota(7, 'T', ""); },
       [](const SimFiscNET& s) { return static_cast<int64_t>(s.Aliquotas.size()); }},
      {"forma de pagamento", "DefineMeioPagamento", [](AmbienteFiscNET&) {},
       [](TVornECF& e) {
         std::string d = "Vale";
         e.ECF()->ProgramaFormaPagamento(d, false, "");
       },
       [](const SimFiscNET& s) { return static_cast<int64_t>(s.Meios.size()); }},
      {"comprovante não fiscal", "DefineNaoFiscal", [](AmbienteFiscNET&) {},
       [](TVornECF& e) {
         std::string d = "Conta";
         e.ECF()->ProgramaComprovanteNaoFiscal(d, "", "");
       },
       [](const SimFiscNET& s) { return static_cast<int64_t>(s.NaoFiscais.size()); }},
      {"relatório gerencial 0", "DefineGerencial", [](AmbienteFiscNET&) {},
       [](TVornECF& e) { e.AbreRelatorioGerencial(0); },
       [](const SimFiscNET& s) { return static_cast<int64_t>(s.Gerenciais.count(0)); }},
  };
  return passos;
}

enum class Desfecho { Feito, NaoFeito, Ilegivel, Danificado };

const char* Nome(Desfecho d) {
  switch (d) {
    case Desfecho::Feito: return "feito, resposta perdida";
    case Desfecho::NaoFeito: return "não feito, sem resposta";
    case Desfecho::Ilegivel: return "impressora ilegível depois da perda";
    case Desfecho::Danificado: return "feito, resposta danificada";
  }
  return "";
}

// The booking command of the step answered as `d` says, once.
void Intercepta(AmbienteFiscNET& a, const PassoFiscNET& p, Desfecho d) {
  auto original = a.impressora.Tratadores.at(p.comando);
  auto vez = std::make_shared<bool>(false);
  a.impressora.Tratadores[p.comando] = [&a, original, d, vez](const SimFiscNET::Pedido& pedido) {
    if (*vez) return original(pedido);
    *vez = true;
    SimFiscNET::Resposta r;
    if (d != Desfecho::NaoFeito) r = original(pedido);
    if (d == Desfecho::Danificado) {
      a.impressora.CorrompeProximoCheck = true;
      return r;
    }
    if (d == Desfecho::Ilegivel) a.impressora.Silencioso = true;
    r.Mudo = true;
    return r;
  };
}

bool TemLinha(const std::vector<std::string>& log, const std::string& trecho) {
  for (const std::string& l : log)
    if (l.find(trecho) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(FiscNETLancamentos, CadaPassoTerminaNaRespostaDaImpressora) {
  for (const PassoFiscNET& p : Passos()) {
    for (Desfecho d : {Desfecho::Feito, Desfecho::NaoFeito, Desfecho::Ilegivel, Desfecho::Danificado}) {
      SCOPED_TRACE(std::string(p.nome) + ": " + Nome(d));
      // The log (written to disk at every exchange) for one step: it keeps
      // the failure and the reading that settled it.
      const bool comLog = std::string(p.nome) == "item";
      AmbienteFiscNET a(true, comLog);
      p.prepara(a);
      const int64_t antes = p.figura(a.impressora);
      Intercepta(a, p, d);
      a.Limpa();
      std::string tipo;
      try {
        p.chama(a.ecf);
        tipo = "ok";
      } catch (const EVornECFResultadoDesconhecido&) {
        tipo = "desconhecido";
      } catch (const std::exception&) {
        tipo = "falha";
      }
      const std::vector<std::string> comandos = a.Comandos();
      const size_t envios = static_cast<size_t>(std::count(comandos.begin(), comandos.end(), p.comando));
      const int64_t depois = p.figura(a.impressora);
      const std::vector<std::string> log = comLog ? a.LinhasLog() : std::vector<std::string>{};
      switch (d) {
        case Desfecho::Feito:
        case Desfecho::Danificado:
          EXPECT_EQ(tipo, "ok");
          EXPECT_NE(depois, antes);
          EXPECT_EQ(envios, 1u);
          EXPECT_TRUE(!comLog || TemLinha(log, "executado pela impressora"));
          break;
        case Desfecho::NaoFeito:
          EXPECT_EQ(tipo, "falha");
          EXPECT_EQ(depois, antes);
          EXPECT_EQ(envios, 1u);
          EXPECT_TRUE(!comLog || TemLinha(log, "não executado pela impressora"));
          break;
        case Desfecho::Ilegivel:
          EXPECT_EQ(tipo, "desconhecido");
          EXPECT_NE(depois, antes);
          EXPECT_EQ(envios, 1u);
          EXPECT_TRUE(!comLog || TemLinha(log, "de resultado desconhecido"));
          break;
      }
    }
  }
}

// A step that takes a COO of its own from 999999 leaves the printer at 0:
// done, though the driver is not told the counter's width.
TEST(FiscNETLancamentos, COOQueDaAVoltaMostraOPassoFeito) {
  for (const char* nome : {"abertura", "abertura não fiscal", "abertura do relatório"}) {
    SCOPED_TRACE(nome);
    const auto p = std::find_if(Passos().begin(), Passos().end(),
                                [nome](const PassoFiscNET& x) { return std::string(x.nome) == nome; });
    ASSERT_NE(p, Passos().end());
    AmbienteFiscNET a(true, true);
    p->prepara(a);
    a.impressora.Inteiros["COO"] = "999999";
    Intercepta(a, *p, Desfecho::Feito);
    a.Limpa();
    EXPECT_NO_THROW(p->chama(a.ecf));
    EXPECT_EQ(a.impressora.Coo(), 0);
    const std::vector<std::string> comandos = a.Comandos();
    EXPECT_EQ(std::count(comandos.begin(), comandos.end(), p->comando), 1);
    EXPECT_TRUE(TemLinha(a.LinhasLog(), "COO 999999 -> 0"));
    EXPECT_TRUE(TemLinha(a.LinhasLog(), "executado pela impressora"));
  }
}

// The printer's own refusal is its answer: nothing is read to settle it.
TEST(FiscNETLancamentos, RecusaDaImpressoraNaoEApurada) {
  AmbienteFiscNET a(true, true);
  a.ecf.AbreCupom();
  a.impressora.Falha("VendeItem", SimFiscNET::CodAliquotaNaoCarregada, "ErroCMDAliquotaNaoCarregada");
  a.Limpa();
  EXPECT_THROW(a.ecf.VendeItem("1", "ITEM", "0", 1, 1.00), EVornECFSemResposta);
  EXPECT_EQ(a.Comandos(), std::vector<std::string>{"VendeItem"});
  EXPECT_TRUE(a.impressora.ItensDoc.empty());
}

// The first item of a receipt needs no reading before it (the opening left
// none), and each next one counts from the one before.
TEST(FiscNETLancamentos, ItensContadosSemLeituraAntes) {
  AmbienteFiscNET a;
  a.ecf.AbreCupom();
  a.Limpa();
  a.ecf.VendeItem("1", "A", "0", 1, 1.00);
  a.ecf.VendeItem("2", "B", "0", 1, 2.00);
  const std::vector<std::string> c = a.Comandos();
  EXPECT_EQ(std::count(c.begin(), c.end(), "LeInteiro"), 1);  // the printer's rounding rule, once
  EXPECT_EQ(std::count(c.begin(), c.end(), "VendeItem"), 2);
  // The second item's reply lost after the printer sold it: settled by the
  // item count, 2 -> 3.
  auto original = a.impressora.Tratadores.at("VendeItem");
  a.impressora.Tratadores["VendeItem"] = [original](const SimFiscNET::Pedido& p) {
    SimFiscNET::Resposta r = original(p);
    r.Mudo = true;
    return r;
  };
  EXPECT_NO_THROW(a.ecf.VendeItem("3", "C", "0", 1, 3.00));
  EXPECT_EQ(a.impressora.ItensDoc.size(), 3u);
}

// ---------------------------------------------------------------------------
// Readers

// A reader whose reply arrives with one digit spoiled: it answers what the
// printer holds (it read again) or raises; never the spoiled figure.
TEST(FiscNETLeitores, DigitoDanificadoNuncaViraOutraFigura) {
  struct Leitor {
    const char* nome;
    std::function<std::string(TVornECF&)> le;
  };
  auto valor = [](double v) { return FloatToStr(v); };
  const std::vector<Leitor> leitores = {
      {"CNPJ", [](TVornECF& e) { return e.CNPJ(); }},
      {"IE", [](TVornECF& e) { return e.IE(); }},
      {"NumSerie", [](TVornECF& e) { return e.NumSerie(); }},
      {"NumECF", [](TVornECF& e) { return e.NumECF(); }},
      {"NumGNF", [](TVornECF& e) { return e.NumGNF(); }},
      {"NumGRG", [](TVornECF& e) { return e.NumGRG(); }},
      {"NumCupom", [](TVornECF& e) { return e.NumCupom(); }},
      {"NumCRZ", [](TVornECF& e) { return e.NumCRZ(); }},
      {"NumUltimoItem", [](TVornECF& e) { return IntToStr(e.NumUltimoItem()); }},
      {"Estado", [](TVornECF& e) { return IntToStr(static_cast<int>(e.Estado())); }},
      {"DataMovimento", [](TVornECF& e) { return FormatDateTime("dd/mm/yyyy", e.DataMovimento()); }},
      {"GrandeTotal", [valor](TVornECF& e) { return valor(e.GrandeTotal()); }},
      {"VendaBruta", [valor](TVornECF& e) { return valor(e.VendaBruta()); }},
      {"TotalCancelamentos", [valor](TVornECF& e) { return valor(e.TotalCancelamentos()); }},
      {"Subtotal", [valor](TVornECF& e) { return valor(e.Subtotal()); }},
      {"TotalPago", [valor](TVornECF& e) { return valor(e.TotalPago()); }},
      {"LerTotaisAliquota",
       [valor](TVornECF& e) {
         e.LerTotaisAliquota();
         std::string r;
         for (int i = 0; i < e.ECF()->Aliquotas()->Count(); ++i) r += valor(e.ECF()->Aliquotas()->Items(i)->Total) + ";";
         return r;
       }},
      {"LerTotaisFormaPagamento",
       [valor](TVornECF& e) {
         e.LerTotaisFormaPagamento();
         std::string r;
         for (int i = 0; i < e.ECF()->FormasPagamento()->Count(); ++i)
           r += valor(e.ECF()->FormasPagamento()->Items(i)->Total) + ";";
         return r;
       }},
      {"DadosUltimaReducaoZ", [](TVornECF& e) { return e.DadosUltimaReducaoZ(); }},
  };
  for (const Leitor& l : leitores) {
    AmbienteFiscNET a;
    a.impressora.DiaComMovimento();
    a.impressora.Moedas["TotalDocLiquido"] = 1234.56;
    a.impressora.Moedas["TotalDocValorPago"] = 78.9;
    a.impressora.Inteiros["ContadorDocUltimoItemVendido"] = "37";
    a.ecf.LerTotaisAliquota();
    a.ecf.LerTotaisFormaPagamento();
    const std::string limpo = l.le(a.ecf);
    sim::LinhaScript* linha = a.Linha();
    // Each digit of the reader's first reply, in turn.
    for (int digito = 1; digito <= 200; ++digito) {
      SCOPED_TRACE(std::string(l.nome) + ", dígito " + std::to_string(digito));
      // The printer's number is kept once read: each read a new activation.
      if (std::string(l.nome) == "NumECF") {
        a.ecf.Desativar();
        a.ecf.Ativar();
        linha = a.Linha();
      }
      linha->DanificaNaResposta = linha->Respostas + 1;
      linha->DanificaDigito = digito;
      linha->Danificou = false;
      std::string obtido;
      bool levantou = false;
      try {
        obtido = l.le(a.ecf);
      } catch (const EVornECFErro&) {
        levantou = true;
      }
      linha->DanificaNaResposta = 0;
      if (!linha->Danificou) break;
      if (!levantou) {
        EXPECT_EQ(obtido, limpo);
      }
    }
  }
}

// What the driver tells before an item goes is what the printer books: the
// item's total by its rounding mode and the discount or surcharge in the
// cents it takes (a percentage of that total).
TEST(FiscNETLancamentos, ItemEDescontoPrevistosComoAImpressoraRegistra) {
  struct Caso {
    const char* arredondamento;
    double qtd, preco, desconto;
    const char* tipo;
    const char* sinal;
  };
  for (const Caso& c : {Caso{"0", 0.333, 4.35, 7, "%", "D"}, Caso{"1", 0.333, 4.35, 7, "%", "D"},
                        Caso{"0", 3, 1.015, 0.5, "$", "A"}, Caso{"1", 2.5, 3.33, 12.5, "%", "A"}}) {
    SCOPED_TRACE(std::string(c.arredondamento) + ": " + std::to_string(c.qtd) + " x " + std::to_string(c.preco));
    AmbienteFiscNET a;
    a.impressora.Inteiros["Arredondamento"] = c.arredondamento;
    a.ecf.AbreCupom();
    TVornECFItemEnviado previsto;
    ASSERT_TRUE(a.Drv()->PreveItemEnviado(c.qtd, c.preco, previsto));
    int64_t ajuste = 0;
    ASSERT_TRUE(a.Drv()->PreveDescontoAcrescimoEnviado(previsto, c.qtd, c.preco, c.desconto, c.tipo, c.sinal, ajuste));
    a.ecf.VendeItem("1", "ITEM", "0", c.qtd, c.preco, c.desconto, "UN", c.tipo, c.sinal);
    ASSERT_EQ(a.impressora.ItensDoc.size(), 1u);
    EXPECT_EQ(previsto.TotalCent, a.impressora.ItensDoc[0].TotalCent);
    EXPECT_EQ(ajuste, a.impressora.ItensDoc[0].AjusteCent);
    EXPECT_EQ(a.Drv()->ItemEnviado().TotalCent, previsto.TotalCent);
    EXPECT_EQ(a.Drv()->ItemEnviado().DescontoAcrescimoCent, ajuste);
  }
}
