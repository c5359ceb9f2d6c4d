// The FiscNET printer's books against what the driver reads and records: a
// receipt with an item discount, a cancelled item, a subtotal discount and
// two payments moves the receipt, the rates and the day as the printer's do;
// the Z is made from the day and starts a new one; the item is recorded as
// sent; a reply lost on the closing of the one-call non-fiscal receipt never
// undoes a receipt the printer finished; and the Z data raise on a failed read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/VornZ.h"
#include "apoio/CupomDosLivros.h"
#include "fiscnet/FiscNETTeste.h"

using namespace vorn;
using vorn::sim::Livros;
using vorn::sim::SimFiscNET;
using vorn::teste::AmbienteFiscNET;

namespace {

size_t ContaLivros(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), s));
}

// The day's books moved by one receipt, paid but not closed.
teste::CupomDosLivros VendaDoDiaLivros(AmbienteFiscNET& a) {
  return teste::VendeCupomDosLivros(a.ecf, teste::FormaCupomDosLivros::Pequeno, "0", "-2", "0", false);
}

}  // namespace

TEST(FiscNETLivros, CupomMoveOCupomAsAliquotasEODia) {
  AmbienteFiscNET a;
  a.impressora.DiaComMovimento();
  const Livros antes = a.impressora.LivrosDaImpressora();
  ASSERT_TRUE(antes.Conhecidos);
  const teste::CupomDosLivros c = VendaDoDiaLivros(a);
  // The printer's own subtotal: what the items left add to, net of their
  // discounts, the cancellation and the subtotal's discount.
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 31.50);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 35.00);
  a.ecf.FechaCupom();

  const Livros l = a.impressora.LivrosDaImpressora();
  teste::ConfereCupomNosLivros(antes, l, c, "Dinheiro", "Cartao");
  EXPECT_EQ(l.CCF, antes.CCF + 1);
  EXPECT_EQ(l.Totalizadores.at("02T1200"), antes.Totalizadores.at("02T1200"));
  // The gross sale is what the rates, the other totals, the discounts and the
  // cancellations hold, as the Z data add it up.
  int64_t soma = l.DescontosCent + l.CancelamentosCent;
  for (const char* t : {"01T1800", "02T1200", "03S0500", "F1", "I1", "N1"}) soma += l.Totalizadores.at(t);
  EXPECT_EQ(soma, l.VendaBrutaCent);

  // The driver's readers see the same books.
  teste::ConfereLeiturasDoDia(a.ecf, l);
}

TEST(FiscNETLivros, ReducaoZFeitaDosLivrosDoDiaEDiaNovo) {
  AmbienteFiscNET a;
  a.impressora.DiaComMovimento();
  VendaDoDiaLivros(a);
  a.ecf.FechaCupom();
  const Livros dia = a.impressora.LivrosDaImpressora();
  a.ecf.ReducaoZ(0);
  const TVornReducaoZLida z = LeTextoReducaoZ(a.ecf.DadosUltimaReducaoZ());
  ASSERT_GE(z.Aliquotas.size(), 3u);
  EXPECT_DOUBLE_EQ(z.Aliquotas[0].Valor, static_cast<double>(dia.Totalizadores.at("01T1800")) / 100);
  EXPECT_DOUBLE_EQ(z.Aliquotas[1].Valor, static_cast<double>(dia.Totalizadores.at("02T1200")) / 100);
  EXPECT_DOUBLE_EQ(z.TotalDescontos, static_cast<double>(dia.DescontosCent) / 100);
  EXPECT_DOUBLE_EQ(z.TotalCancelamentos, static_cast<double>(dia.CancelamentosCent) / 100);
  EXPECT_DOUBLE_EQ(z.VendaBruta, static_cast<double>(dia.VendaBrutaCent) / 100);
  EXPECT_DOUBLE_EQ(z.GrandeTotal, static_cast<double>(dia.GrandeTotalCent) / 100);
  EXPECT_EQ(z.NumCOO, "000" + std::to_string(dia.COO + 1));

  // A new day: CRZ + 1, the day's totals zero, the grand total carried on.
  const Livros novo = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(novo.CRZ, dia.CRZ + 1);
  EXPECT_EQ(novo.VendaBrutaCent, 0);
  EXPECT_EQ(novo.DescontosCent, 0);
  EXPECT_EQ(novo.CancelamentosCent, 0);
  EXPECT_EQ(novo.Totalizadores.at("01T1800"), 0);
  EXPECT_EQ(novo.GrandeTotalCent, dia.GrandeTotalCent);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 0);
}

TEST(FiscNETLivros, DadosDaReducaoZLevantamQuandoUmaLeituraFalha) {
  struct Caso {
    const char* comando;
    const char* param;
    const char* valor;
  };
  for (const Caso& c : {Caso{"LeInteiro", "NomeInteiro", "CRZ"}, Caso{"LeInteiro", "NomeInteiro", "CRO"},
                        Caso{"LeTexto", "NomeTexto", "NumeroSerieECF"}, Caso{"LeAliquota", "", ""},
                        Caso{"LeNaoFiscal", "", ""}}) {
    SCOPED_TRACE(std::string(c.comando) + " " + c.valor);
    AmbienteFiscNET a;
    a.ecf.ReducaoZ(0);
    // A program started after the Z: its data read every table.
    a.ecf.Desativar();
    a.ecf.SetModelo(ecfNenhum);
    a.ecf.SetModelo(ecfFiscNET);
    a.ecf.Ativar();
    SimFiscNET::ErroForcado e;
    e.Comando = c.comando;
    e.Codigo = 5;
    e.Nome = "ErroProtFalha";
    e.Param = c.param;
    e.ValorParam = c.valor;
    a.impressora.Erros.push_back(e);
    EXPECT_THROW(a.ecf.DadosUltimaReducaoZ(), EVornECFSemResposta);
  }
}

// The day's non-fiscal total covers every type the printer books, though the
// record of the last Z holds the totals of codes 0 to 8 only: the Z data of
// the reduction the driver made take the whole list read before it; a list
// unreadable then, or a record read by a driver that made no such reading,
// leave the total out (the day waits) rather than sign part of it.
TEST(FiscNETLivros, TotalNaoFiscalDaReducaoCobreTodosOsTipos) {
  enum class Leitura { AntesDaZ, Falhou, SemLeitura };
  for (Leitura caso : {Leitura::AntesDaZ, Leitura::Falhou, Leitura::SemLeitura}) {
    SCOPED_TRACE(static_cast<int>(caso));
    AmbienteFiscNET a;
    a.impressora.NaoFiscais[10] = "Conta";
    a.ecf.EmiteComprovanteNaoFiscal("10", 37.77, "-2", "", 0);
    a.ecf.EmiteComprovanteNaoFiscal("2", 4.57, "-2", "", 0);
    ASSERT_EQ(a.impressora.LivrosDaImpressora().NaoFiscalCent, 4234);
    if (caso == Leitura::Falhou) {
      SimFiscNET::ErroForcado e;
      e.Comando = "LeMoeda";
      e.Codigo = 5;
      e.Nome = "ErroProtFalha";
      e.Param = "NomeDadoMonetario";
      e.ValorParam = "TotalDiaNaoFiscal[10]";
      e.Vezes = 3;
      a.impressora.Erros.push_back(e);
    }
    const int64_t crz = a.impressora.LivrosDaImpressora().CRZ;
    a.ecf.ReducaoZ(0);
    ASSERT_EQ(a.impressora.LivrosDaImpressora().CRZ, crz + 1);
    if (caso == Leitura::SemLeitura) {
      // A program started after the Z: a driver of its own.
      a.ecf.Desativar();
      a.ecf.SetModelo(ecfNenhum);
      a.ecf.SetModelo(ecfFiscNET);
      a.ecf.Ativar();
    }
    const std::string z = a.ecf.DadosUltimaReducaoZ();
    if (caso != Leitura::Falhou) {
      EXPECT_NE(z.find("2 _Recebimento = 4,57\r\n"), std::string::npos) << z;
    }
    if (caso == Leitura::AntesDaZ) {
      EXPECT_NE(z.find("10_Conta = 37,77\r\n"), std::string::npos) << z;
      EXPECT_NE(z.find("TotalNaoFiscal = 42,34\r\n"), std::string::npos) << z;
    } else {
      EXPECT_EQ(z.find("_Conta"), std::string::npos) << z;
      EXPECT_EQ(z.find("TotalNaoFiscal"), std::string::npos) << z;
    }
    EXPECT_NE(z.find("VendaBruta"), std::string::npos) << z;
  }
}

TEST(FiscNETLivros, ItemRegistradoComoEnviadoPelaRegraDaImpressora) {
  struct Caso {
    const char* modo;  // the printer's rounding register
    double qtd, preco;
    int64_t total;
  };
  for (const Caso& c : {Caso{"0", 0.333, 4.35, 145}, Caso{"1", 0.333, 4.35, 144}, Caso{"2", 2, 2.675, 535},
                        Caso{"0", 1.2301, 99.99, 12300}, Caso{"1", 1.2301, 99.99, 12299}}) {
    SCOPED_TRACE(std::string("modo ") + c.modo + " " + std::to_string(c.qtd) + " x " + std::to_string(c.preco));
    AmbienteFiscNET a;
    a.impressora.Inteiros["Arredondamento"] = c.modo;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "A", "0", c.qtd, c.preco, 7, "UN", "%", "D");
    const TVornECFItemEnviado& item = a.Drv()->ItemEnviado();
    ASSERT_TRUE(item.Valido);
    EXPECT_EQ(item.CasasQtd, 4);
    EXPECT_EQ(item.CasasPreco, 4);
    EXPECT_EQ(item.TotalCent, c.total);
    ASSERT_FALSE(a.impressora.ItensVendidos.empty());
    EXPECT_EQ(item.TotalCent, a.impressora.ItensVendidos.back().TotalCent);
    // The 7 % discount as the printer booked it.
    ASSERT_TRUE(item.TemDescontoAcrescimo);
    EXPECT_EQ(item.DescontoAcrescimoCent, a.impressora.ItensDoc.back().AjusteCent);
    EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), static_cast<double>(item.TotalCent + item.DescontoAcrescimoCent) / 100);
  }
}

// The reply to the closing of the one-call non-fiscal receipt is lost or
// damaged after the printer closed it: nothing goes after the close, and the
// call returns (the receipt stands).
TEST(FiscNETLivros, RespostaDoFechamentoPerdidaNaoDesfazOComprovante) {
  for (const bool danificada : {false, true}) {
    SCOPED_TRACE(danificada ? "danificada" : "perdida");
    AmbienteFiscNET a;
    a.ecf.LerFormasPagamento();
    a.ecf.LerComprovantesNaoFiscais();
    auto original = a.impressora.Tratadores["EncerraDocumento"];
    a.impressora.Tratadores["EncerraDocumento"] = [&a, original, danificada](const SimFiscNET::Pedido& p) {
      SimFiscNET::Resposta r = original(p);
      if (r.Codigo == 0) {
        if (danificada)
          a.impressora.CorrompeProximoCheck = true;
        else
          r.Mudo = true;
      }
      return r;
    };
    const Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("1", 7.50, "-2", "OBS"));
    const Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(ContaLivros(a.Comandos(), "EncerraDocumento"), 1u);
    EXPECT_EQ(ContaLivros(a.Comandos(), "CancelaCupom"), 0u);
    EXPECT_EQ(depois.COO, antes.COO + 1);
    EXPECT_EQ(depois.CancelamentosCent, antes.CancelamentosCent);
    EXPECT_EQ(depois.NaoFiscaisCancelados, 0);
    EXPECT_EQ(depois.NaoFiscalCent - antes.NaoFiscalCent, 750);
    EXPECT_EQ(depois.Aberto, Livros::Nenhum);
  }
}

// The closing never reached the printer (its reply lost with it): the receipt
// is still open, so it is closed once more, with the caller's text; one that will
// not close is cancelled and the caller learns of the failure. The printer
// cannot be read after the loss: the receipt is left as it is and the error
// says its state is unknown.
TEST(FiscNETLivros, FechamentoNaoFeitoFechaDeNovoOuCancelaEEstadoIlegivelNaoMexe) {
  for (const int perdidos : {1, 2}) {
    SCOPED_TRACE(perdidos);
    AmbienteFiscNET a;
    a.ecf.LerFormasPagamento();
    a.ecf.LerComprovantesNaoFiscais();
    auto original = a.impressora.Tratadores["EncerraDocumento"];
    int vez = 0;
    a.impressora.Tratadores["EncerraDocumento"] = [original, perdidos, &vez](const SimFiscNET::Pedido& p) {
      if (++vez <= perdidos) {
        SimFiscNET::Resposta r;
        r.Mudo = true;
        return r;
      }
      return original(p);
    };
    a.Limpa();
    if (perdidos == 1) {
      EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("1", 7.50, "-2", "OBS"));
    } else {
      EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("1", 7.50, "-2", "OBS"), EVornECFSemResposta);
    }
    EXPECT_EQ(ContaLivros(a.Comandos(), "EncerraDocumento"), 2u);
    if (perdidos == 1) {
      EXPECT_EQ(a.impressora.Pedidos.back().Comando, "EncerraDocumento");
      EXPECT_EQ(a.impressora.Pedidos.back().Valor("TextoPromocional"), "OBS");
    }
    EXPECT_EQ(ContaLivros(a.Comandos(), "CancelaCupom"), perdidos == 1 ? 0u : 1u);
    const Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, Livros::Nenhum);
    EXPECT_EQ(l.NaoFiscaisCancelados, perdidos == 1 ? 0 : 1);
  }
  {
    AmbienteFiscNET a;
    a.ecf.LerFormasPagamento();
    a.ecf.LerComprovantesNaoFiscais();
    auto original = a.impressora.Tratadores["EncerraDocumento"];
    a.impressora.Tratadores["EncerraDocumento"] = [&a, original](const SimFiscNET::Pedido& p) {
      SimFiscNET::Resposta r = original(p);
      a.impressora.Silencioso = true;
      return r;
    };
    a.Limpa();
    try {
      a.ecf.EmiteComprovanteNaoFiscal("1", 7.50, "-2", "OBS");
      ADD_FAILURE() << "nenhuma exceção";
    } catch (const EVornECFSemResposta& e) {
      EXPECT_NE(e.Message().find("desconhecido"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ContaLivros(a.Comandos(), "EncerraDocumento"), 1u);
    EXPECT_EQ(ContaLivros(a.Comandos(), "CancelaCupom"), 0u);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().NaoFiscaisCancelados, 0);
  }
}

// The payment of the one-call non-fiscal receipt is never swallowed: a
// refused one cancels the receipt this call opened and reaches the caller
// (the receipt is not closed unpaid); one whose reply was lost is settled by
// the amount the printer holds paid: booked, the receipt closes and the call
// returns; not booked, it is cancelled and the failure passes on.
TEST(FiscNETLivros, PagamentoDoComprovanteNuncaEngolido) {
  struct Caso {
    const char* nome;
    bool recusado, feito;  // refused by the printer; booked (its reply lost)
  };
  for (const Caso& c : {Caso{"recusado", true, false}, Caso{"perdido depois de feito", false, true},
                        Caso{"perdido sem ser feito", false, false}}) {
    SCOPED_TRACE(c.nome);
    AmbienteFiscNET a;
    a.ecf.LerFormasPagamento();
    a.ecf.LerComprovantesNaoFiscais();
    if (c.recusado) {
      a.impressora.Falha("PagaCupom", 4, "ErroCMDFormaPagamentoIndefinida");
    } else {
      auto original = a.impressora.Tratadores["PagaCupom"];
      const bool feito = c.feito;
      a.impressora.Tratadores["PagaCupom"] = [original, feito](const SimFiscNET::Pedido& p) {
        SimFiscNET::Resposta r = feito ? original(p) : SimFiscNET::Resposta{};
        r.Mudo = true;
        return r;
      };
    }
    const Livros antes = a.impressora.LivrosDaImpressora();
    a.Limpa();
    bool falhou = false;
    try {
      a.ecf.EmiteComprovanteNaoFiscal("1", 7.50, "-2", "OBS");
    } catch (const EVornECFErro&) {
      falhou = true;
    }
    const Livros depois = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(falhou, !c.feito);
    EXPECT_EQ(ContaLivros(a.Comandos(), "PagaCupom"), 1u);
    EXPECT_EQ(ContaLivros(a.Comandos(), "EncerraDocumento"), c.feito ? 1u : 0u);
    EXPECT_EQ(ContaLivros(a.Comandos(), "CancelaCupom"), c.feito ? 0u : 1u);
    EXPECT_EQ(depois.Aberto, Livros::Nenhum);
    EXPECT_EQ(depois.NaoFiscaisCancelados - antes.NaoFiscaisCancelados, c.feito ? 0 : 1);
    EXPECT_EQ(depois.NaoFiscalCent - antes.NaoFiscalCent, c.feito ? 750 : 0);
  }
}

// The subtotal's discount spread over the rates, a surcharge in the gross
// sale, the grand total and the Z data.
TEST(FiscNETLivros, AjusteDoSubtotalRateadoEAcrescimoNaVendaBruta) {
  AmbienteFiscNET a;
  a.impressora.DiaComMovimento();
  const auto [rateado, l] = teste::ConfereAjusteDoSubtotalRateado(
      a.ecf, [&a] { return a.impressora.LivrosDaImpressora(); }, {"0", "01T1800"}, {"1", "02T1200"}, "-2");
  EXPECT_EQ(l.AcrescimosCent - rateado.AcrescimosCent, 100);
  // The Z data take the surcharge as the gross sale does.
  a.ecf.ReducaoZ(0);
  const TVornReducaoZLida z = LeTextoReducaoZ(a.ecf.DadosUltimaReducaoZ());
  EXPECT_DOUBLE_EQ(z.VendaBruta, static_cast<double>(l.VendaBrutaCent) / 100);
}
