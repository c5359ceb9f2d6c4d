// The simulated printer's books on each command set, the Z record made from
// them, what the driver reads of what the printer holds now, and the item as
// the driver sent it.
#include "DarumaTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

struct ConjuntoLivros {
  Modelo m;
  const char* aliquota;
  const char* codigoDia;  // the first rate as the day file names it
  const char* pag1;
  const char* pag2;
};

const ConjuntoLivros ConjuntosLivros[] = {
    {Modelo::FS600, "01", "01T1800", "01", "02"},
    {Modelo::FS345, "TA", "01T1800", "A", "B"},
    {Modelo::FS2000, "TA", "01T1800", "01", "02"},
};

int64_t TotDe(const sim::Livros& l, const std::string& codigo) {
  auto it = l.Totalizadores.find(codigo);
  return it == l.Totalizadores.end() ? -1 : it->second;
}

}  // namespace

// A receipt of three items on the first rate (one with a 10 % discount, one
// cancelled), a subtotal discount, two payments with change: every figure of
// the day moves as the printer's does, and the gross sale is always the rate
// totals plus the discounts plus the cancellations.
TEST(DarumaLivros, CupomMoveOsLivrosDoDiaEmCadaConjunto) {
  for (const ConjuntoLivros& c : ConjuntosLivros) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    ASSERT_TRUE(antes.Conhecidos);
    // The day starts at distinct non-zero figures.
    EXPECT_GT(antes.VendaBrutaCent, 0);
    EXPECT_GT(TotDe(antes, c.codigoDia), 0);

    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", c.aliquota, 2, 10.00);           // 20.00
    a.ecf.VendeItem("2", "FEIJAO", c.aliquota, 1, 7.50, 10, "UN");  // 7.50, 0.75 off
    a.ecf.VendeItem("3", "OLEO", c.aliquota, 3, 5.25);             // 15.75, cancelled
    a.ecf.CancelaItemVendido(3);
    a.ecf.SubtotalizaCupom(-1.25);
    a.ecf.EfetuaPagamento(c.pag1, 20.00);
    a.ecf.EfetuaPagamento(c.pag2, 10.00);
    a.ecf.FechaCupom("OBRIGADO");

    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
    EXPECT_EQ(l.Itens, 3);
    EXPECT_EQ(l.ItensCancelados, 1);
    EXPECT_EQ(l.SubtotalCent, 2000 + 750 - 75 - 125);  // 25.50
    EXPECT_EQ(l.PagoCent, 3000);
    EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 2000 + 750 + 1575);
    EXPECT_EQ(l.GrandeTotalCent - antes.GrandeTotalCent, 2000 + 750 + 1575);
    EXPECT_EQ(l.DescontosCent - antes.DescontosCent, 75 + 125);
    EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 1575);
    EXPECT_EQ(TotDe(l, c.codigoDia) - TotDe(antes, c.codigoDia), 2550);
    EXPECT_EQ(TotDe(l, "DT"), l.DescontosCent);
    EXPECT_EQ(TotDe(l, "Can-T"), l.CancelamentosCent);
    EXPECT_EQ(l.PagamentosCent.at("DINHEIRO") - antes.PagamentosCent.at("DINHEIRO"), 2000);
    EXPECT_EQ(l.PagamentosCent.at("CARTAO") - antes.PagamentosCent.at("CARTAO"), 1000);
    int64_t soma = l.DescontosCent + l.CancelamentosCent;
    for (const auto& [codigo, v] : l.Totalizadores)
      if (codigo.size() == 7 || codigo == "F1" || codigo == "I1" || codigo == "N1") soma += v;
    EXPECT_EQ(soma, l.VendaBrutaCent);
    // What the driver reads of the day agrees.
    EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), static_cast<double>(l.GrandeTotalCent) / 100);
    EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), static_cast<double>(l.VendaBrutaCent) / 100);
    if (c.m != Modelo::FS2000) {
      EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), static_cast<double>(l.DescontosCent) / 100);
      EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), static_cast<double>(l.CancelamentosCent) / 100);
    }
  }
}

// The journal set's Z record is the day's books; then a new day starts: its
// gross sale and totals at zero, the grand total carried on, CRZ and COO on.
TEST(DarumaLivros, ReducaoZGuardaODiaEComecaOutro) {
  AmbienteDaruma a(Modelo::FS600);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 2, 10.00, 1.00, "UN", "$", "D");
  a.ecf.VendeItem("2", "SUCO", "03", 1, 4.00);
  a.ecf.SubtotalizaCupom(0.50);
  a.ecf.EfetuaPagamento("01", 30.00);
  a.ecf.FechaCupom();
  const sim::Livros dia = a.impressora.LivrosDaImpressora();
  const int crz = a.impressora.CRZ;
  a.ecf.ReducaoZ(0);

  const std::string z = a.ecf.DadosUltimaReducaoZ();
  auto linha = [&](const std::string& chave, double valor) {
    const std::string l = chave + " = " + FloatToStr(valor) + "\r\n";
    EXPECT_NE(z.find(l), std::string::npos) << l << z;
  };
  const auto& t = dia.Totalizadores;
  linha("01T1800", static_cast<double>(t.at("01T1800")) / 100);
  linha("03S0500", static_cast<double>(t.at("03S0500")) / 100);
  linha("TotalDescontos", static_cast<double>(dia.DescontosCent) / 100);
  linha("TotalCancelamentos", static_cast<double>(dia.CancelamentosCent) / 100);
  linha("TotalAcrescimos", static_cast<double>(dia.AcrescimosCent + t.at("AS")) / 100);
  linha("VendaBruta", static_cast<double>(dia.VendaBrutaCent) / 100);
  linha("GrandeTotal", static_cast<double>(dia.GrandeTotalCent) / 100);
  EXPECT_NE(z.find("NumCRZ = " + InteiroComZeros(crz + 1, 4) + "\r\n"), std::string::npos) << z;
  EXPECT_NE(z.find("NumCOO = " + InteiroComZeros(a.impressora.COO, 6) + "\r\n"), std::string::npos) << z;

  const sim::Livros novo = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(novo.CRZ, crz + 1);
  EXPECT_EQ(novo.VendaBrutaCent, 0);
  EXPECT_EQ(novo.GrandeTotalCent, dia.GrandeTotalCent);
  for (const auto& [codigo, v] : novo.Totalizadores) EXPECT_EQ(v, 0) << codigo;
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 0);
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), static_cast<double>(dia.GrandeTotalCent) / 100);
}

// The journal set's item operations after a sale: a partial cancellation,
// an item discount cancelled, a subtotal discount cancelled, a payment moved
// to another method.
TEST(DarumaLivros, OperacoesDaFitaDetalheMovemOsLivros) {
  AmbienteDaruma a(Modelo::FS600);
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 4, 2.50, 10, "UN");  // 10.00, 1.00 off
  a.ecf.VendeItem("2", "FEIJAO", "01", 3, 1.99);            // 5.97
  a.ecf.CancelaItemVendidoParcial(2, 1);                    // 1.99 back
  a.ecf.CancelaDescontoAcrescimoItem(1);                    // the 1.00 back onto the rate
  a.ecf.SubtotalizaCupom(-2.00);
  a.ecf.CancelaDescontoAcrescimoSubTotal('D');
  EXPECT_EQ(a.Cmds().back(), F("\xD0") + "0");
  sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.SubtotalCent, 1000 + 597 - 199);
  EXPECT_EQ(l.DescontosCent, antes.DescontosCent);
  EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 199);
  EXPECT_EQ(TotDe(l, "01T1800") - TotDe(antes, "01T1800"), 1398);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 13.98);

  // 'd' is sent as given; the printer names no adjustment by it and refuses.
  a.ecf.SubtotalizaCupom(0);
  EXPECT_THROW(a.ecf.CancelaDescontoAcrescimoSubTotal('d'), EVornECFSemResposta);
  EXPECT_EQ(a.Cmds().back(), F("\xD0") + "d");
  EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, 1398);

  a.ecf.EfetuaPagamento("01", 13.98);
  a.ecf.FechaCupom();
  a.ecf.EstornaPagamento("01", "02", 5.00);
  l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.PagamentosCent.at("DINHEIRO") - antes.PagamentosCent.at("DINHEIRO"), 898);
  EXPECT_EQ(l.PagamentosCent.at("CARTAO") - antes.PagamentosCent.at("CARTAO"), 500);
}

// A receipt cancelled, open or just finished, takes its net off its rate
// into the cancellations and its payments off their methods.
TEST(DarumaLivros, CupomCanceladoEstornaOsLivros) {
  for (bool fechado : {false, true}) {
    SCOPED_TRACE(fechado ? "finished" : "open");
    AmbienteDaruma a(Modelo::FS600);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", "01", 2, 10.00);
    a.ecf.SubtotalizaCupom(-1.00);
    a.ecf.EfetuaPagamento("01", 19.00);
    if (fechado) a.ecf.FechaCupom();
    a.ecf.CancelaCupom();
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    EXPECT_EQ(l.CuponsCancelados, 1);
    EXPECT_EQ(l.VendaBrutaCent - antes.VendaBrutaCent, 2000);
    EXPECT_EQ(l.DescontosCent - antes.DescontosCent, 100);
    EXPECT_EQ(l.CancelamentosCent - antes.CancelamentosCent, 1900);
    EXPECT_EQ(TotDe(l, "01T1800"), TotDe(antes, "01T1800"));
    EXPECT_EQ(l.PagamentosCent.at("DINHEIRO"), antes.PagamentosCent.at("DINHEIRO"));
  }
}

// ---- what the printer holds now ----

// The FS345 and FS2000 sets answer "paying" from the driver's memory; the
// situation is read from the printer: an open receipt, the non-fiscal one
// its item opened, and a free printer once the receipt is finished.
TEST(DarumaSituacao, LidaDaImpressoraEmCadaConjunto) {
  for (const ConjuntoLivros& c : ConjuntosLivros) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", c.aliquota, 2, 10.00);
    a.ecf.SubtotalizaCupom(0);
    TVornECFSituacao s = a.ecf.ECF()->SituacaoDocumento();
    EXPECT_TRUE(s.Estado == estVenda || s.Estado == estPagamento) << s.Estado;
    EXPECT_EQ(s.COO, InteiroComZeros(a.impressora.COO, 6));
    EXPECT_DOUBLE_EQ(s.Subtotal, 20);
    a.ecf.EfetuaPagamento(c.pag1, 20.00);
    a.ecf.FechaCupom();
    s = a.ecf.ECF()->SituacaoDocumento();
    EXPECT_EQ(s.Estado, estLivre);
    EXPECT_EQ(s.COO, InteiroComZeros(a.impressora.COO, 6));

    if (c.m != Modelo::FS600) {
      // The item opens the non-fiscal receipt; until it is paid it is open.
      a.ecf.RegistraItemNaoFiscal("A", 5.00);
      s = a.ecf.ECF()->SituacaoDocumento();
      EXPECT_NE(s.Estado, estLivre);
      a.ecf.EfetuaPagamentoNaoFiscal(c.pag1, 5.00);
      EXPECT_EQ(a.ecf.ECF()->SituacaoDocumento().Estado, estLivre);
    } else {
      a.ecf.AbreNaoFiscal();
      EXPECT_EQ(a.ecf.ECF()->SituacaoDocumento().Estado, estNaoFiscal);
    }
    // An unreadable state raises.
    a.impressora.Silencioso = true;
    EXPECT_THROW(a.ecf.ECF()->SituacaoDocumento(), EVornECFSemResposta);
  }
}

// Journal set, one-call non-fiscal receipt: a refused payment reaches the
// caller and the open receipt is cancelled, never closed unpaid.
TEST(DarumaNaoFiscal, FitaDetalhePagamentoRecusadoChegaAoChamador) {
  AmbienteDaruma a(Modelo::FS600);
  const sim::Livros antes = a.impressora.LivrosDaImpressora();
  a.impressora.AoReceber = [&](const std::string& cmd) {
    if (cmd.rfind(F("\xE1"), 0) == 0) {
      a.impressora.ErroProximos = 1;
      a.impressora.CodigoErro = 38;
    }
  };
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("01", 12.34, "01", ""), EVornECFSemResposta);
  EXPECT_EQ(std::count(a.Cmds().begin(), a.Cmds().end(), F("\xE2") + SEPs), 0);
  EXPECT_EQ(std::count(a.Cmds().begin(), a.Cmds().end(), F("\xE5")), 1);
  const sim::Livros l = a.impressora.LivrosDaImpressora();
  EXPECT_EQ(l.NaoFiscaisCancelados, 1);
  EXPECT_EQ(l.Aberto, sim::Livros::Nenhum);
  EXPECT_EQ(l.NaoFiscalCent, antes.NaoFiscalCent);
  EXPECT_EQ(l.GNF, antes.GNF);
}

// ---- readers that must not invent a figure ----

TEST(DarumaLeitores, DataMovimentoIlegivelFalhaEImpressoraSemDataDiz) {
  AmbienteDaruma a(Modelo::FS345);
  EXPECT_TRUE(a.D()->TemDataMovimento());
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", a.ecf.DataMovimento()), "14/12/2026");
  // A date the line spoiled is a failed read of the printer's, never the
  // runtime's conversion error let through.
  a.impressora.DataHora = "99XX2026100000";
  EXPECT_THROW(a.ecf.DataMovimento(), EVornECFSemResposta);
  a.impressora.DataHora = "32122026100000";
  EXPECT_THROW(a.ecf.DataMovimento(), EVornECFSemResposta);
  a.impressora.ErroProximos = 1;
  a.impressora.CodigoErro = 16;
  EXPECT_THROW(a.ecf.DataMovimento(), EVornECFSemResposta);

  // Firmware below 345 has no movement date: the zero date, and it says so.
  AmbienteDaruma b(Modelo::FS315);
  EXPECT_FALSE(b.D()->TemDataMovimento());
  EXPECT_EQ(b.ecf.DataMovimento(), 0);
  AmbienteDaruma c(Modelo::FS2000);
  EXPECT_FALSE(c.D()->TemDataMovimento());
  AmbienteDaruma d(Modelo::FS600);
  EXPECT_TRUE(d.D()->TemDataMovimento());
  d.impressora.Registros[70] = "99XX2026";
  EXPECT_THROW(d.ecf.DataMovimento(), EVornECFSemResposta);
}

// ---- the item as sent ----

// The journal set's price field has two decimals (by default): 2.675 goes as
// 2.68 and the item is booked at 5.36; the record says the same. The item
// total is truncated there (Arredonda answers false), rounded on an FS345
// that rounds.
TEST(DarumaItemEnviado, CamposComoEnviadosETotalPelaRegraDaImpressora) {
  struct Caso {
    Modelo m;
    const char* aliquota;
    double qtd, preco;
    int64_t total;
  };
  const Caso casos[] = {
      {Modelo::FS600, "01", 2, 2.675, 536},   {Modelo::FS600, "01", 3, 1.015, 306},
      {Modelo::FS600, "01", 1.5, 0.97, 145},  {Modelo::FS315, "TA", 2, 2.675, 536},
      {Modelo::FS315, "TA", 3, 1.015, 306},   {Modelo::FS2000, "TA", 1.5, 0.97, 145},
      {Modelo::FS345, "TA", 1.5, 0.97, 146},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(NomeModeloTeste(c.m)) + " " + FloatToStr(c.qtd) + " x " + FloatToStr(c.preco));
    AmbienteDaruma a(c.m);
    a.impressora.Arredonda = true;
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", c.aliquota, c.qtd, c.preco);
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.Valido);
    const sim::ItemRegistrado& i = a.impressora.ItensVendidos.back();
    EXPECT_EQ(e.Qtd * static_cast<int64_t>(std::pow(10, i.CasasQtd)), i.Qtd * static_cast<int64_t>(std::pow(10, e.CasasQtd)));
    EXPECT_EQ(e.Preco * static_cast<int64_t>(std::pow(10, i.CasasPreco)),
              i.Preco * static_cast<int64_t>(std::pow(10, e.CasasPreco)));
    EXPECT_EQ(i.TotalCent, c.total);
    EXPECT_EQ(e.TotalCent, c.total);
    EXPECT_EQ(a.ecf.Arredonda(), c.m == Modelo::FS345 || c.m == Modelo::FS315);
  }
}

// The item's adjustment as the printer books it: a percentage of the item
// total to the nearest cent, or the amount sent.
TEST(DarumaItemEnviado, DescontoComoAImpressoraRegistra) {
  struct Caso {
    Modelo m;
    const char* aliquota;
    double valor;
    const char* tipo;
    const char* da;
    int64_t cent;
  };
  const Caso casos[] = {
      {Modelo::FS600, "01", 10, "%", "D", -54},  {Modelo::FS600, "01", 1.25, "$", "A", 125},
      {Modelo::FS2000, "TA", 10, "%", "A", 54},  {Modelo::FS2000, "TA", 0.30, "$", "D", -30},
      {Modelo::FS345, "TA", 10, "%", "D", -54},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(NomeModeloTeste(c.m)) + " " + c.tipo + c.da);
    AmbienteDaruma a(c.m);
    const sim::Livros antes = a.impressora.LivrosDaImpressora();
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ITEM", c.aliquota, 2, 2.68, c.valor, "UN", c.tipo, c.da);
    const TVornECFItemEnviado& e = a.ecf.ECF()->ItemEnviado();
    ASSERT_TRUE(e.TemDescontoAcrescimo);
    EXPECT_EQ(e.DescontoAcrescimoCent, c.cent);
    EXPECT_EQ(a.impressora.LivrosDaImpressora().SubtotalCent, 536 + c.cent);
    const sim::Livros l = a.impressora.LivrosDaImpressora();
    if (c.cent < 0)
      EXPECT_EQ(l.DescontosCent - antes.DescontosCent, -c.cent);
    else
      EXPECT_EQ(l.AcrescimosCent - antes.AcrescimosCent, c.cent);
  }
}
