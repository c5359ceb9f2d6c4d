// The DataRegis printer's books against what the driver reads, records and
// tells: a status answer damaged after a command the printer took is asked
// again (the item is not reported as failed, and a refusal still shows), the
// quiet-line tracker belongs to one reading, the item as sent is the item
// booked (two-decimal prices truncated, three-decimal ones rounded), the
// printer holds no receipt until the first item, and a whole day adds up
// in the registers the driver reads before the Z.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "dataregis/FixtureDataRegis.h"
#include "sim/DiaInteiro.h"

namespace vorn::teste {
namespace {

const char* const VariantesLivros[] = {"03", "04", "05", "06"};

// The printer took the item; the answer to the poll that tells so comes
// damaged. The item is not reported as failed (an application would sell it
// again): the printer is asked once more.
TEST(DataRegisConsulta, StatusDefeituosoDepoisDoItemPerguntaDeNovo) {
  for (const char* v : VariantesLivros) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    amb.impressora.CorrompeStatusDepoisDe = 0;
    const int polls = amb.impressora.Polls;
    amb.ecf().VendeItem("1", "ARROZ", "00", 1, 10.25);
    EXPECT_EQ(amb.impressora.CorrompeStatusDepoisDe, -1);
    EXPECT_GE(amb.impressora.Polls - polls, 2);
    ASSERT_EQ(amb.impressora.Itens.size(), 1u);
    EXPECT_EQ(amb.ecf().NumUltimoItem(), 1);
    // A later item (no print wait) the same.
    amb.impressora.CorrompeStatusDepoisDe = 0;
    amb.ecf().VendeItem("2", "FEIJAO", "00", 1, 8.49);
    EXPECT_EQ(amb.impressora.Itens.size(), 2u);
    EXPECT_EQ(amb.ecf().NumUltimoItem(), 2);
  }
}

// Asked again, the printer tells the refusal it gave: a damaged answer does
// not turn a refused item into a sold one.
TEST(DataRegisConsulta, RecusaContinuaRecusaDepoisDeNovaConsulta) {
  AmbienteDataRegis amb("03");
  amb.impressora.Erros["A"] = 'V';
  amb.impressora.CorrompeStatusDepoisDe = 0;
  EXPECT_FALHA(amb.ecf().VendeItem("1", "ARROZ", "00", 1, 10.25), EVornECFSemResposta,
               "Erro retornado pela Impressora: DataRegis\n\nValor Total do Item Acima do Permitido");
  EXPECT_TRUE(amb.impressora.Itens.empty());
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
}

// Answers that stay damaged are not asked about for ever: after a few the
// status is given up, and the item's outcome is read from the printer's
// subtotal instead (it booked the item: the item counts, sent once).
TEST(DataRegisConsulta, StatusSempreDefeituosoDesiste) {
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "ARROZ", "00", 1, 10.25);
  amb.impressora.StatusDefeituosos = 100;
  const int polls = amb.impressora.Polls;
  EXPECT_NO_THROW(amb.ecf().VendeItem("2", "FEIJAO", "00", 1, 8.49));
  EXPECT_EQ(amb.impressora.Polls - polls, 4);
  EXPECT_EQ(amb.impressora.Itens.size(), 2u);
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 2);
}

// The same with the subtotal unreadable too: the outcome is unknown, and
// the caller is told so; the item is not sent again.
TEST(DataRegisConsulta, StatusESubtotalIlegiveisDizemResultadoDesconhecido) {
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "ARROZ", "00", 1, 10.25);
  amb.impressora.StatusDefeituosos = 100;
  amb.impressora.Respostas["C"] = "S00000?";
  EXPECT_THROW(amb.ecf().VendeItem("2", "FEIJAO", "00", 1, 8.49), EVornECFResultadoDesconhecido);
  EXPECT_EQ(amb.impressora.Itens.size(), 2u);
  EXPECT_EQ(std::count_if(amb.impressora.Comandos.begin(), amb.impressora.Comandos.end(),
                          [](const std::string& c) { return c.rfind("A000002", 0) == 0; }),
            1);
}

// The subtotal reader answers the printer's figure or raises: a reply it
// cannot read (digits spoiled, cut short, a letter that is neither balance
// due nor change) is no subtotal, and a 0 in its place would be booked.
TEST(DataRegisConsulta, SubtotalIlegivelNaoEhZero) {
  for (const char* v : {"03", "05"}) {
    AmbienteDataRegis amb(v);
    amb.ecf().VendeItem("1", "ARROZ", "00", 1, 10.25);
    EXPECT_DOUBLE_EQ(amb.ecf().Subtotal(), 10.25) << v;
    for (const char* resposta : {"S00000?", "S0000000000102?", "X00000000001025", ""}) {
      SCOPED_TRACE(std::string(v) + " \"" + resposta + "\"");
      amb.impressora.Respostas["C"] = resposta;
      EXPECT_THROW(amb.ecf().Subtotal(), EVornECFSemResposta);
    }
    amb.impressora.Respostas.erase("C");
    EXPECT_DOUBLE_EQ(amb.ecf().Subtotal(), 10.25) << v;
  }
}

// The polls asked again belong to one command: one whose damaged answers
// used them all up does not leave the next command without them, or an item
// the printer took would be reported as failed and sold again.
TEST(DataRegisConsulta, NovasConsultasSaoDeCadaComando) {
  AmbienteDataRegis amb("04");
  amb.ecf().VendeItem("1", "ARROZ", "00", 1, 10.25);
  amb.impressora.StatusDefeituosos = 100;
  // Its status unreadable, the item is settled by the printer's subtotal.
  EXPECT_NO_THROW(amb.ecf().VendeItem("2", "FEIJAO", "00", 1, 8.49));
  amb.impressora.StatusDefeituosos = 0;
  const size_t itens = amb.impressora.Itens.size();
  amb.impressora.CorrompeStatusDepoisDe = 0;
  EXPECT_NO_THROW(amb.ecf().VendeItem("3", "MILHO", "00", 1, 2.35));
  EXPECT_EQ(amb.impressora.CorrompeStatusDepoisDe, -1);
  EXPECT_EQ(amb.impressora.Itens.size(), itens + 1);
}

// The tracker of a quiet line belongs to one reading. Left from the last
// one, a damaged reply the same length as that one's would be judged at
// once, before its last byte arrived; that byte would then begin the next
// command's reply and spoil it.
TEST(DataRegisConsulta, QuietudeEhDeCadaLeitura) {
  AmbienteDataRegis amb("03");
  // A damaged reply of 21 data bytes, whole: 30 bytes with BS CR, header,
  // check byte and SUB CR; judged once the line falls quiet.
  amb.impressora.CorrompeProximoCheck = true;
  EXPECT_THROW(amb.ecf().NumCupom(), EVornECFSemResposta);
  // Now one of 22 data bytes whose last CR comes 200 ms after the rest: the
  // first 30 bytes end with the damaged block's SUB.
  amb.impressora.Respostas["d"] = "14/12/26 10:00 0001012";
  amb.impressora.CorrompeProximoCheck = true;
  amb.impressora.TamanhoPedaco = 30;
  amb.impressora.PausaPedacoMs = 200;
  EXPECT_THROW(amb.ecf().NumCupom(), EVornECFSemResposta);
  // The next reply comes late: a byte of the last one still on its way
  // would reach the driver before it.
  amb.impressora.TamanhoPedaco = 0;
  amb.impressora.PausaPedacoMs = 0;
  amb.impressora.AtrasoMs = 250;
  EXPECT_EQ(amb.ecf().Estado(), estLivre);
  EXPECT_EQ(amb.ecf().NumCupom(), "000100");
}

// The item the registry records is the one the printer booked: a price
// that fits two decimals goes with two and its total is truncated; a
// three-decimal price goes with three and its total is rounded.
TEST(DataRegisItem, RegistroDoItemComoEnviado) {
  struct Caso {
    double qtd, preco, desconto;
    int64_t qtdEnviada, precoEnviado;
    int casasPreco;
    int64_t total, ajuste;
  };
  const Caso casos[] = {
      {1.2301, 99.99, 0, 1230, 9999, 2, 12298, 0},     // truncated
      {0.333, 4.35, 10, 333, 435, 2, 144, -14},        // 1.44855: truncated; 10 % of 1.44
      {3, 1.016, 0, 3000, 1016, 3, 305, 0},            // 3.048: rounded
      {2, 2.675, 0, 2000, 2675, 3, 535, 0},
  };
  for (const char* v : {"03", "05"}) {
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(v) + " " + std::to_string(c.qtd) + " x " + std::to_string(c.preco));
      AmbienteDataRegis amb(v);
      EXPECT_TRUE(amb.ecf().Arredonda());
      amb.ecf().VendeItem("1", "ITEM", "00", c.qtd, c.preco, c.desconto, "UN", "%", "D");
      const TVornECFItemEnviado& e = amb.ecf().ECF()->ItemEnviado();
      ASSERT_TRUE(e.Valido);
      EXPECT_EQ(e.Qtd, c.qtdEnviada);
      EXPECT_EQ(e.CasasQtd, 3);
      EXPECT_EQ(e.Preco, c.precoEnviado);
      EXPECT_EQ(e.CasasPreco, c.casasPreco);
      EXPECT_EQ(e.TotalCent, c.total);
      EXPECT_EQ(e.TotalCent, amb.impressora.ItensVendidos.back().TotalCent);
      EXPECT_EQ(e.TemDescontoAcrescimo, c.ajuste != 0);
      EXPECT_EQ(e.DescontoAcrescimoCent, c.ajuste);
      EXPECT_EQ(amb.impressora.LivrosDaImpressora().SubtotalCent, c.total + c.ajuste);
    }
  }
}

// The printer opens the receipt with its first item: before it, what the
// printer holds is no receipt, and the COO it shows is the last document's.
TEST(DataRegisSituacao, CupomSoExisteDepoisDoPrimeiroItem) {
  for (const char* v : {"03", "05"}) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    const std::string coo = Trim(amb.ecf().NumCupom());
    amb.ecf().AbreCupom();
    TVornECFSituacao s = amb.ecf().ECF()->SituacaoDocumento();
    EXPECT_EQ(s.Estado, estLivre);
    EXPECT_EQ(s.COO, coo);
    EXPECT_EQ(amb.impressora.LivrosDaImpressora().Aberto, sim::Livros::Nenhum);
    amb.ecf().VendeItem("1", "ARROZ", "00", 2, 10.25);
    s = amb.ecf().ECF()->SituacaoDocumento();
    EXPECT_EQ(s.Estado, estVenda);
    EXPECT_EQ(StrToInt(s.COO), StrToInt(coo) + 1);
    EXPECT_DOUBLE_EQ(s.Subtotal, 20.50);
    EXPECT_DOUBLE_EQ(s.TotalPago, 0);
    // A poll that cannot be read is no state at all.
    amb.impressora.Silencioso = true;
    EXPECT_THROW(amb.ecf().ECF()->SituacaoDocumento(), EVornECFSemResposta);
  }
}

TEST(DataRegisLivros, ItemCanceladoSaiDoSubtotalEDaAliquota) {
  for (const char* v : VariantesLivros) {
    SCOPED_TRACE(v);
    AmbienteDataRegis amb(v);
    const sim::Livros antes = amb.impressora.LivrosDaImpressora();
    amb.ecf().AbreCupom();
    amb.ecf().VendeItem("1", "ARROZ", "00", 1, 12.25);
    amb.ecf().VendeItem("2", "FEIJAO", "00", 1, 26.75);
    amb.ecf().VendeItem("3", "SAL", "00", 1, 6.75);
    amb.ecf().CancelaItemVendido(3);
    const sim::Livros l = amb.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.SubtotalCent, 3900);
    EXPECT_EQ(l.ItensCancelados, 1);
    EXPECT_DOUBLE_EQ(amb.ecf().Subtotal(), 39.00);
    EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 4575);
    EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 675);
    EXPECT_EQ(l.Totalizadores.at("01T1825") - antes.Totalizadores.at("01T1825"), 3900);
  }
}

// A cancelled receipt's payments leave their methods' totals, as its rates
// and its value leave the day: the open receipt the driver pays off with
// method "00" before "F" (money that never came in), and the last receipt,
// closed and paid with another method, cancelled afterwards. Read through
// the driver, as the payment table the writer settles payments by.
TEST(DataRegisLivros, CancelamentoTiraOsPagamentosDasFormas) {
  for (const char* v : VariantesLivros) {
    for (const bool fechado : {false, true}) {
      SCOPED_TRACE(std::string(v) + (fechado ? " fechado" : " aberto"));
      AmbienteDataRegis amb(v);
      TVornECF& ecf = amb.ecf();
      ecf.LerTotaisFormaPagamento();
      std::vector<double> antes;
      for (int i = 0; i < ecf.FormasPagamento()->Count(); ++i) antes.push_back(ecf.FormasPagamento()->Items(i)->Total);
      ASSERT_GE(antes.size(), 2u);
      const sim::Livros livrosAntes = amb.impressora.LivrosDaImpressora();
      ecf.AbreCupom();
      ecf.VendeItem("1", "ARROZ", "00", 1, 12.25);
      if (fechado) {
        ecf.SubtotalizaCupom();
        ecf.EfetuaPagamento("01", 12.25);
        ecf.FechaCupom("");
      }
      ecf.CancelaCupom();
      const sim::Livros l = amb.impressora.LivrosDaImpressora();
      EXPECT_EQ(l.CuponsCancelados, livrosAntes.CuponsCancelados + 1);
      EXPECT_EQ(l.PagamentosCent, livrosAntes.PagamentosCent);
      ecf.LerTotaisFormaPagamento();
      ASSERT_EQ(static_cast<size_t>(ecf.FormasPagamento()->Count()), antes.size());
      for (size_t i = 0; i < antes.size(); ++i)
        EXPECT_DOUBLE_EQ(ecf.FormasPagamento()->Items(static_cast<int>(i))->Total, antes[i]) << i;
    }
  }
}

TEST(DataRegisLivros, DiaInteiroEmCadaVariante) {
  int conjuntos = 0;
  for (const sim::ConjuntoDia& c : sim::ConjuntosDia())
    if (c.Familia == "dataregis") ++conjuntos;
  EXPECT_EQ(conjuntos, 4);
  // Every form (the whole-day table runs the 03 without the RFD writer).
  for (const char* v : VariantesLivros) {
    SCOPED_TRACE(v);
    struct {
      std::string Aliquota = "00", Pagamento1 = "00", Pagamento2 = "01";
    } c;
    AmbienteDataRegis amb(v);
    auto& s = amb.impressora;
    const sim::Livros inicio = s.LivrosDaImpressora();
    TVornECF& ecf = amb.ecf();
    ecf.AbreCupom();
    ecf.VendeItem("1", "ARROZ", c.Aliquota, 2, 10.25);
    ecf.VendeItem("2", "FEIJAO", c.Aliquota, 1, 8.49, 0.49, "UN", "$", "D");
    ecf.VendeItem("3", "SAL", c.Aliquota, 3, 1.35);
    ecf.VendeItem("4", "OLEO", c.Aliquota, 1, 7.15);
    ecf.CancelaItemVendido(3);
    ecf.SubtotalizaCupom(-1.25);
    ecf.EfetuaPagamento(c.Pagamento1, 20.00);
    ecf.EfetuaPagamento(c.Pagamento2, 20.00);
    ecf.FechaCupom("");
    const sim::Livros dia = s.LivrosDaImpressora();
    // The item discount is a percentage the printer takes of the item:
    // 0.49 of 8.49 is 5.77 %, 0.49.
    const int64_t itens = 2050 + 849 - 49 + 715;
    EXPECT_EQ(dia.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(dia.SubtotalCent, itens - 125);
    EXPECT_EQ(dia.PagoCent, 4000);
    EXPECT_EQ(dia.VendaBrutaCent - inicio.VendaBrutaCent, 2050 + 849 + 405 + 715);
    EXPECT_EQ(dia.GrandeTotalCent - inicio.GrandeTotalCent, 2050 + 849 + 405 + 715);
    EXPECT_EQ(dia.DescontosCent - inicio.DescontosCent, 49 + 125);
    EXPECT_EQ(dia.CancelamentosCent - inicio.CancelamentosCent, 405);
    EXPECT_EQ(dia.Totalizadores.at("01T1825") - inicio.Totalizadores.at("01T1825"), itens - 125);
    EXPECT_DOUBLE_EQ(ecf.VendaBruta(), dia.VendaBrutaCent / 100.0);
    EXPECT_DOUBLE_EQ(ecf.TotalDescontos(), dia.DescontosCent / 100.0);
    EXPECT_DOUBLE_EQ(ecf.TotalCancelamentos(), dia.CancelamentosCent / 100.0);
    ecf.LerTotaisAliquota();
    EXPECT_DOUBLE_EQ(ecf.Aliquotas()->Items(0)->Total, dia.Totalizadores.at("01T1825") / 100.0);

    ecf.ReducaoZ(0);
    ASSERT_EQ(s.Reducoes.size(), 1u);
    EXPECT_EQ(s.Reducoes[0].Totalizadores, dia.Totalizadores);
    const sim::Livros novo = s.LivrosDaImpressora();
    EXPECT_EQ(novo.CRZ, dia.CRZ + 1);
    EXPECT_EQ(novo.VendaBrutaCent, 0);
    EXPECT_EQ(novo.Totalizadores.at("01T1825"), 0);
    EXPECT_EQ(novo.GrandeTotalCent, dia.GrandeTotalCent);
    EXPECT_EQ(StrToInt(Trim(ecf.NumCRZ())), novo.CRZ);
  }
}

// A total the printer's reply does not hold as a number is no figure at
// all: the read raises (a 0 in its place would go into the day's records).
TEST(DataRegisLivros, TotalIlegivelNaoViraZero) {
  {
    AmbienteDataRegis amb("03");
    std::string g = std::string(87, '.') + "000005" + "000090" + std::string(18, '.') + "0000000003456789" +
                    std::string(16, '.') + "0000000001234X" + std::string(14 * 3, '0');
    amb.impressora.Respostas["gSN"] = g;
    EXPECT_THROW(amb.ecf().VendaBruta(), EVornECFSemResposta);
    amb.impressora.Respostas["gSN"] = g;
    EXPECT_DOUBLE_EQ(amb.ecf().GrandeTotal(), 34567.89);
    amb.impressora.Respostas["gSN"] = std::string(100, '.');
    EXPECT_THROW(amb.ecf().TotalDescontos(), EVornECFSemResposta);
    // A rate total the "GSN" reading does not hold.
    amb.impressora.Respostas["GSN"] = std::string(229, ' ') + "T1825  12345";
    EXPECT_THROW(amb.ecf().LerTotaisAliquota(), EVornECFSemResposta);
  }
  AmbienteDataRegis amb("05");
  amb.impressora.Respostas["V"] = std::string(32, '.') + std::string(16, ' ');
  EXPECT_THROW(amb.ecf().VendaBruta(), EVornECFSemResposta);
}

}  // namespace
}  // namespace vorn::teste
