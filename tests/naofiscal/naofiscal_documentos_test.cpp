// The emulated printer's documents: every refusal with its exact text and
// nothing printed or booked, the bookings of sales, discounts, surcharges,
// payments with change, cancellations, linked and non-fiscal receipts.
#include <gtest/gtest.h>

#include <functional>

#include "NaoFiscalAmbiente.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

class NaoFiscalDocumentos : public ::testing::Test {
protected:
  void SetUp() override {
    a.ecf->Ativar();
    a.ecf->ProgramaAliquota(18, 'T');  // position 4
    std::string cartao = "CARTAO";
    a.ecf->ProgramaFormaPagamento(cartao);  // "02"
    std::string cnf = "SUPRIMENTO";
    a.ecf->ProgramaComprovanteNaoFiscal(cnf);  // "01"
  }
  // Fetches the driver afresh on each call, through the component's dynamic_cast. It dereferences
  // the result without a check, so it relies on the component still holding the non-fiscal driver
  // set up in NovoComponente.
  TVornECFNaoFiscal& D() { return *a.Driver(); }
  // What the step printed.
  std::string Imprime(const std::function<void()>& passo) {
    const size_t inicio = a.Saida().size();
    passo();
    return a.SaidaDesde(inicio);
  }
  // A complete receipt: one item in rate "01", paid exactly with one method (default "01"), then
  // closed. It leaves the printer free with a receipt as the last document, which a linked receipt
  // needs. In a fresh fixture that receipt is COO 1.
  void ReciboPago(double valor, const std::string& forma = "01") {
    a.ecf->AbreCupom();
    a.ecf->VendeItem("1", "ITEM", "01", 1, valor);
    a.ecf->SubtotalizaCupom();
    a.ecf->EfetuaPagamento(forma, valor);
    a.ecf->FechaCupom();
  }
  // Built before SetUp runs, with the default serial port, so every test starts with its own
  // temporary folder, state file and simulated printer.
  AmbienteNaoFiscal a;
};

// ---- refusals ----

struct Recusa {
  // One refusal case. The name is shown through SCOPED_TRACE. prepara drives the component into
  // the starting state. chamada then calls the driver itself, so the message compared is the one
  // the driver raises. mensagem is the exact Windows-1252 text expected.
  const char* nome;
  std::function<void(TVornECF&)> prepara;
  std::function<void(TVornECFNaoFiscal&)> chamada;
  const char* mensagem;
};

// The preparations build on each other: nothing open, a receipt open, one item of 10 in rate "01",
// subtotalled (payment state), paid exactly 10 (total reached), and closed (last document is a
// receipt).
void Nada(TVornECF&) {}
void Aberto(TVornECF& e) { e.AbreCupom(); }
void ComItem(TVornECF& e) {
  e.AbreCupom();
  e.VendeItem("1", "ITEM", "01", 1, 10);
}
void EmPagamento(TVornECF& e) {
  ComItem(e);
  e.SubtotalizaCupom();
}
void Pago(TVornECF& e) {
  EmPagamento(e);
  e.EfetuaPagamento("01", 10);
}
void Fechado(TVornECF& e) {
  Pago(e);
  e.FechaCupom();
}

// Each case checks three things: the exact message, that nothing more was printed, and that the
// state file bytes and the reported state are the same as before the call. Together these show a
// refusal has no side effects.
TEST_F(NaoFiscalDocumentos, RecusasComSeusTextosNaoImprimemNemRegistramNada) {
  // The limits in the table: a 9.99 discount on a 9.99 item is 100% and refused, and so is a
  // subtotal discount equal to the receipt (-10 on 10), while one cent less is accepted (see
  // DescontoNoSubtotalUmCentavoAbaixoDoCupom). "1" is refused although "01" works, so payment
  // codes are matched as text. Item numbers in messages are padded to three digits (0 gives
  // "000"), and the method name CARTAO appears padded to a fixed width.
  const std::vector<Recusa> casos = {
      {"venda sem cupom", Nada, [](auto& d) { d.VendeItem("1", "X", "01", 1, 1); },
       "O Estado da Impressora nao é \"VENDA\" Cupom não Aberto"},
      {"quantidade zero", Aberto, [](auto& d) { d.VendeItem("1", "X", "01", 0, 1); }, "Erro. Parâmetros inválidos."},
      {"preço negativo", Aberto, [](auto& d) { d.VendeItem("1", "X", "01", 1, -1); }, "Erro. Parâmetros inválidos."},
      {"sem descrição", Aberto, [](auto& d) { d.VendeItem("1", "", "01", 1, 1); }, "Erro. Parâmetros inválidos."},
      {"sem código", Aberto, [](auto& d) { d.VendeItem("", "X", "01", 1, 1); }, "Erro. Parâmetros inválidos."},
      {"alíquota além da tabela", Aberto, [](auto& d) { d.VendeItem("1", "X", "05", 1, 1); }, "Aliquota 05 Inválida"},
      {"alíquota zero", Aberto, [](auto& d) { d.VendeItem("1", "X", "0", 1, 1); }, "Aliquota 0 Inválida"},
      {"alíquota não numérica", Aberto, [](auto& d) { d.VendeItem("1", "X", "T18", 1, 1); }, "Aliquota T18 Inválida"},
      {"desconto de 100%", Aberto, [](auto& d) { d.VendeItem("1", "X", "01", 1, 9.99, 9.99, "", "$", "D"); },
       "DESCONTO maior do que 99,99%"},
      {"acréscimo de 150%", Aberto, [](auto& d) { d.VendeItem("1", "X", "01", 1, 10, 150, "", "%", "A"); },
       "ACRESCIMO maior do que 99,99%"},
      {"subtotal sem cupom", Nada, [](auto& d) { d.SubtotalizaCupom(); },
       "O Estado da Impressora nao é \"VENDA\" Cupom não Aberto"},
      {"subtotal sem item", Aberto, [](auto& d) { d.SubtotalizaCupom(); }, "Nenhum Item foi vendido ainda"},
      {"desconto no subtotal maior que o cupom", ComItem, [](auto& d) { d.SubtotalizaCupom(-50); },
       "DESCONTO maior do que 99,99%"},
      {"desconto no subtotal igual ao cupom", ComItem, [](auto& d) { d.SubtotalizaCupom(-10); },
       "DESCONTO maior do que 99,99%"},
      {"desconto maior que o comprovante não fiscal",
       [](TVornECF& e) {
         // A non-fiscal receipt holding 4.57; the case's discount of 4.58 is one cent more than
         // the whole receipt.
         e.AbreNaoFiscal();
         e.RegistraItemNaoFiscal("01", 4.57);
       },
       [](auto& d) { d.SubtotalizaCupom(-4.58); }, "DESCONTO maior do que 99,99%"},
      {"pagamento na venda", ComItem, [](auto& d) { d.EfetuaPagamento("01", 1); },
       "O Estado da Impressora nao é \"PAGAMENTO\""},
      {"pagamento já atingido", Pago, [](auto& d) { d.EfetuaPagamento("01", 1); },
       "Total pago já foi atingido Cupom deve ser encerrado"},
      {"forma desconhecida", EmPagamento, [](auto& d) { d.EfetuaPagamento("09", 1); },
       "Forma de Pagamento 09 Inválida"},
      {"forma pelo índice exato", EmPagamento, [](auto& d) { d.EfetuaPagamento("1", 1); },
       "Forma de Pagamento 1 Inválida"},
      {"pagamento sem valor", EmPagamento, [](auto& d) { d.EfetuaPagamento("01", 0); }, "Erro. Parâmetros inválidos."},
      {"fechar na venda", ComItem, [](auto& d) { d.FechaCupom(); },
       "O Estado da Impressora nao é \"PAGAMENTO\"Não houve SubTotal"},
      {"fechar sem pagar tudo", EmPagamento, [](auto& d) { d.FechaCupom(); }, "Total Pago é inferior ao Total do Cupom"},
      {"cancelar sem cupom", Nada, [](auto& d) { d.CancelaCupom(); }, "Último Documento não é Cupom"},
      {"cancelar item sem cupom", Nada, [](auto& d) { d.CancelaItemVendido(1); },
       "O Estado da Impressora nao é \"VENDA\""},
      {"cancelar item sem itens", Aberto, [](auto& d) { d.CancelaItemVendido(1); }, "Nenhum Item foi vendido ainda"},
      {"cancelar item 0", ComItem, [](auto& d) { d.CancelaItemVendido(0); }, "Item (000) fora da Faixa."},
      {"cancelar item 2 de 1", ComItem, [](auto& d) { d.CancelaItemVendido(2); }, "Item (002) fora da Faixa."},
      {"cancelar item cancelado",
       [](TVornECF& e) {
         // Item 1 is cancelled during preparation, so the case's second cancellation of it must be
         // refused.
         ComItem(e);
         e.CancelaItemVendido(1);
       },
       [](auto& d) { d.CancelaItemVendido(1); }, "Item (001) já foi cancelado."},
      {"Z com cupom aberto", Aberto, [](auto& d) { d.ReducaoZ(); },
       "O Estado da Impressora não é \"LIVRE\" Cancele o último Documento"},
      {"relatório com cupom aberto", Aberto, [](auto& d) { d.AbreRelatorioGerencial(); },
       "O Estado da Impressora não é \"LIVRE\""},
      {"vinculado sem COO", Fechado, [](auto& d) { d.AbreCupomVinculado(" ", "01", "", 10); }, "COO inválido"},
      {"vinculado com cupom aberto", Aberto, [](auto& d) { d.AbreCupomVinculado("1", "01", "", 10); },
       "O Estado da Impressora não é \"LIVRE\""},
      {"vinculado sem cupom anterior", Nada, [](auto& d) { d.AbreCupomVinculado("1", "01", "", 10); },
       "Ultimo Documento não é Cupom"},
      {"vinculado de forma desconhecida", Fechado, [](auto& d) { d.AbreCupomVinculado("1", "07", "", 10); },
       "Posição de Pagamento: 07 inválida"},
      {"vinculado de forma não usada", Fechado, [](auto& d) { d.AbreCupomVinculado("1", "02", "", 10); },
       "Forma de Pagamento: CARTAO               não foi utilizada no Cupom anterior"},
      {"item não fiscal sem comprovante", Nada, [](auto& d) { d.RegistraItemNaoFiscal("01", 10); },
       "Comprovante Não Fiscal não foi aberto"},
      {"item não fiscal sem valor", [](TVornECF& e) { e.AbreNaoFiscal(); },
       [](auto& d) { d.RegistraItemNaoFiscal("01", 0); }, "Erro. Parâmetros inválidos."},
      {"item não fiscal desconhecido", [](TVornECF& e) { e.AbreNaoFiscal(); },
       [](auto& d) { d.RegistraItemNaoFiscal("05", 10); }, "Comprovante Não Fiscal 05 Inválido"},
  };
  for (const Recusa& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh environment per case, not the fixture's a, because a case such as Aberto leaves a
    // receipt open, and that would change the state the next case starts from.
    AmbienteNaoFiscal b;
    b.ecf->Ativar();
    b.ecf->ProgramaAliquota(18, 'T');
    std::string cartao = "CARTAO";
    b.ecf->ProgramaFormaPagamento(cartao);
    std::string cnf = "SUPRIMENTO";
    b.ecf->ProgramaComprovanteNaoFiscal(cnf);
    // The snapshots are taken after prepara, so the output and state-file writes of the
    // preparation itself are not counted against the refused call.
    c.prepara(*b.ecf);
    const std::string impresso = b.Saida();
    std::string estado;
    LeArquivo(b.ArquivoEstado(), estado);
    const TVornECFEstado antes = b.ecf->Estado();
    // FalhaExata catches Exception by reference, so a class derived from it also passes. Any other
    // std::exception, or no exception at all, is reported as a failure.
    FalhaExata<Exception>([&] { c.chamada(*b.Driver()); }, c.mensagem);
    EXPECT_EQ(b.Saida(), impresso);
    std::string depois;
    LeArquivo(b.ArquivoEstado(), depois);
    EXPECT_EQ(depois, estado);
    EXPECT_EQ(b.ecf->Estado(), antes);
  }
}

// ---- sales ----

TEST_F(NaoFiscalDocumentos, VendaNaAliquotaTributadaSomaEmTodosOsTotais) {
  a.ecf->AbreCupom();
  // Rate "04" is the 18% rate the fixture programmed. Quantity 2 at 1.50 gives 3.00, printed as
  // two 48-column lines: number, code and description, then quantity, price, rate and total.
  const std::string impresso = Imprime([this] { a.ecf->VendeItem("7890", "PAO", "04", 2, 1.5); });
  EXPECT_EQ(LinhasCRLF(impresso),
            (TLinhas{"001 7890          PAO                           ",
                     "             2   x1,50      T18,00%        3,00"}));
  EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 3);
  EXPECT_DOUBLE_EQ(a.ecf->VendaBruta(), 3);
  // Rate positions are zero-based in the table, so "04" is index 3.
  EXPECT_DOUBLE_EQ(D().TabelaAliquotas()[3].TotalDia, 3);
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 3);
  const TMemIniFile ini = a.Estado();
  // Item sections are numbered from zero, and PosAliq stores the zero-based rate index. Numbers
  // are written with a decimal comma in their shortest form: 1.5 becomes "1,5".
  EXPECT_EQ(ini.ReadString("Item_Cupom000", "Descricao", ""), "PAO");
  EXPECT_EQ(ini.ReadString("Item_Cupom000", "Qtd", ""), "2");
  EXPECT_EQ(ini.ReadString("Item_Cupom000", "ValorUnit", ""), "1,5");
  EXPECT_EQ(ini.ReadString("Item_Cupom000", "PosAliq", ""), "3");
  EXPECT_EQ(ini.ReadString("Aliquota03", "TotalDia", ""), "3");
  EXPECT_EQ(ini.ReadString("Variaveis", "SubTotal", ""), "3");
  EXPECT_EQ(ini.ReadString("Variaveis", "GrandeTotal", ""), "3");
}

TEST_F(NaoFiscalDocumentos, QuantidadeFracionadaEPrecoComTresCasas) {
  a.ecf->AbreCupom();
  // 0.255 × 39.999 = 10.199745, printed as 10,20. The unit "KG" sits between the quantity and the
  // "x".
  const std::string impresso = Imprime([this] { a.ecf->VendeItem("1", "QUEIJO", "03", 0.255, 39.999, 0, "KG"); });
  EXPECT_EQ(LinhasCRLF(impresso)[1], "         0,255 KGx39,999      II          10,20");
}

TEST_F(NaoFiscalDocumentos, DescontoPercentualArredondaEmTresCasas) {
  a.ecf->AbreCupom();
  // 10% of 9.99 is kept as 0.999 with three places. It prints as -1,00, and the base becomes 9.99
  // - 0.999 = 8.991, rounded to 8.99. GrandeTotal keeps the gross 9.99.
  const std::string impresso = Imprime([this] { a.ecf->VendeItem("1", "ITEM", "01", 1, 9.99, 10, "", "%", "D"); });
  EXPECT_EQ(LinhasCRLF(impresso).back(), "     DESCONTO     -10,00%     R$ -1,00      8,99");
  ASSERT_EQ(D().ItensCupom().size(), 1u);
  EXPECT_DOUBLE_EQ(D().ItensCupom()[0].Desconto, -0.999);
  EXPECT_DOUBLE_EQ(D().ItensCupom()[0].BaseICMS, 8.99);
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 8.99);
  EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 9.99);
}

TEST_F(NaoFiscalDocumentos, AcrescimoNoSubtotalRepartidoPelosItens) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 60);
  a.ecf->VendeItem("2", "B", "04", 2, 20);
  // Items of 60 and 2 × 20 = 40 make 100. A surcharge of 10 is shared by weight: 60/100 × 10 = 6
  // gives 66, and 4 gives 44. The rate totals move with those bases, and the receipt enters
  // payment state.
  const std::string impresso = Imprime([this] { a.ecf->SubtotalizaCupom(10); });
  EXPECT_EQ(LinhasCRLF(impresso), (TLinhas{"SUBTOTAL   R$                             100,00",
                                           "Acrescimo  R$                              10,00",
                                           "\x0e"
                                           "TOTAL  R$         110,00"}));
  EXPECT_DOUBLE_EQ(D().ItensCupom()[0].BaseICMS, 66);
  EXPECT_DOUBLE_EQ(D().ItensCupom()[1].BaseICMS, 44);
  EXPECT_DOUBLE_EQ(D().TabelaAliquotas()[0].TotalDia, 66);
  EXPECT_DOUBLE_EQ(D().TabelaAliquotas()[3].TotalDia, 44);
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 110);
  EXPECT_EQ(a.ecf->Estado(), estPagamento);
  // Every item section was rewritten with its new base.
  EXPECT_EQ(a.Estado().ReadString("Item_Cupom001", "BaseICMS", ""), "44");
}

TEST_F(NaoFiscalDocumentos, DescontoNoSubtotal) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 50);
  // 50 less a 5 discount gives a base and subtotal of 45; the discount line prints its negative
  // sign.
  const std::string impresso = Imprime([this] { a.ecf->SubtotalizaCupom(-5); });
  EXPECT_EQ(LinhasCRLF(impresso)[1], "Desconto   R$                              -5,00");
  EXPECT_DOUBLE_EQ(D().ItensCupom()[0].BaseICMS, 45);
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 45);
}

// A discount a cent short of the whole receipt is still a sale.
TEST_F(NaoFiscalDocumentos, DescontoNoSubtotalUmCentavoAbaixoDoCupom) {
  a.ecf->AbreCupom();
  // 20.72 - 20.71 leaves 0.01, a valid receipt that can still be paid and closed.
  a.ecf->VendeItem("1", "A", "01", 1, 20.72);
  a.ecf->SubtotalizaCupom(-20.71);
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 0.01);
  a.ecf->EfetuaPagamento("01", 0.01);
  a.ecf->FechaCupom();
  EXPECT_EQ(a.ecf->Estado(), estLivre);
}

// A subtotal discount after an item discount and an item cancelled: the
// shares go to the items still sold, by their amount in the rate, and the
// rates hold the receipt's total to the cent.
TEST_F(NaoFiscalDocumentos, DescontoNoSubtotalFechaNasAliquotasAoCentavo) {
  a.ecf->AbreCupom();
  // Traced: A is 2 × 10.47 = 20.94 less 1.23, giving 19.71. B is 7.99. C is 3 × 1.52 = 4.56 in
  // "04", later cancelled. D is 12.34. That leaves 40.04, and the subtotal discount of 1.11 brings
  // it to 38.93.
  a.ecf->VendeItem("1", "A", "01", 2, 10.47, 1.23, "", "$", "D");
  a.ecf->VendeItem("2", "B", "01", 1, 7.99);
  a.ecf->VendeItem("3", "C", "04", 3, 1.52);
  a.ecf->VendeItem("4", "D", "04", 1, 12.34);
  // Cancellation numbers are one-based, so item 3 is C, which sits at ItensCupom()[2]; it keeps a
  // zero base and takes no share of the discount.
  a.ecf->CancelaItemVendido(3);
  a.ecf->SubtotalizaCupom(-1.11);
  // 19.71 + 7.99 + 12.34 - 1.11
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 38.93);
  double bases = 0;
  for (const auto& item : D().ItensCupom()) bases += item.BaseICMS;
  // Sums are rounded to two places before comparing, so shares in fractions of a cent still have
  // to add up to the receipt.
  EXPECT_DOUBLE_EQ(RoundTo2(bases), 38.93);
  EXPECT_DOUBLE_EQ(D().ItensCupom()[2].BaseICMS, 0);
  EXPECT_DOUBLE_EQ(RoundTo2(D().TabelaAliquotas()[0].TotalDia + D().TabelaAliquotas()[3].TotalDia), 38.93);
}

// ---- payments ----

TEST_F(NaoFiscalDocumentos, PagamentoComTrocoImprimeOTrocoExpandidoERegistraADevolucao) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 30);
  a.ecf->SubtotalizaCupom();
  // 50 paid by CARTAO on a receipt of 30 leaves 20 of change. It is booked as a second payment on
  // method index 0 with -20. CARTAO's day total gets +50, index 0 gets -20, and TotalPago reports
  // the 50 handed over.
  const std::string impresso = Imprime([this] { a.ecf->EfetuaPagamento("02", 50); });
  EXPECT_EQ(LinhasCRLF(impresso), (TLinhas{"CARTAO                                     50,00",
                                           "\x0e"
                                           "TROCO__R$__________20,00"}));
  ASSERT_EQ(D().PagamentosCupom().size(), 2u);
  EXPECT_EQ(D().PagamentosCupom()[0].PosFPG, 1);
  EXPECT_DOUBLE_EQ(D().PagamentosCupom()[0].ValorPago, 50);
  EXPECT_EQ(D().PagamentosCupom()[1].PosFPG, 0);
  EXPECT_DOUBLE_EQ(D().PagamentosCupom()[1].ValorPago, -20);
  EXPECT_DOUBLE_EQ(D().TabelaFormasPagamento()[1].TotalDia, 50);
  EXPECT_DOUBLE_EQ(D().TabelaFormasPagamento()[0].TotalDia, -20);
  EXPECT_DOUBLE_EQ(a.ecf->TotalPago(), 50);
  const TMemIniFile ini = a.Estado();
  // Both names use two-digit zero-based indexes: Pagamento_Cupom01 is the second payment, and
  // Forma_Pagamento01 is method "02".
  EXPECT_EQ(ini.ReadString("Pagamento_Cupom01", "ValorPago", ""), "-20");
  EXPECT_EQ(ini.ReadString("Forma_Pagamento01", "TotalDia", ""), "50");
}

TEST_F(NaoFiscalDocumentos, SegundoPagamentoQueCompletaImprimeASoma) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 30);
  a.ecf->SubtotalizaCupom();
  // A partial payment prints the method line followed by its observation text. The payment that
  // reaches the total prints its own line and then the sum of all payments.
  EXPECT_EQ(LinhasCRLF(Imprime([this] { a.ecf->EfetuaPagamento("01", 10, "PARCELA 1"); })),
            (TLinhas{"DINHEIRO                                   10,00", "PARCELA 1"}));
  EXPECT_EQ(LinhasCRLF(Imprime([this] { a.ecf->EfetuaPagamento("02", 20); })),
            (TLinhas{"CARTAO                                     20,00",
                     "S_O_M_A__R$________________________________30,00"}));
  a.ecf->FechaCupom();
  EXPECT_EQ(a.ecf->Estado(), estLivre);
}

// ---- cancellations ----

TEST_F(NaoFiscalDocumentos, CancelarCupomFechadoEmiteDocumentoComNovoCOO) {
  // 50 paid on 30, then closed, so method index 0 holds +50 - 20 = 30 and rate index 3 holds 30.
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "04", 1, 30);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 50);
  a.ecf->FechaCupom();
  // Cancelling a closed receipt prints a new document (COO 2) that names COO 1 and the operation
  // value of 30, not the 50 paid. It reverses the rate and method totals to 0 but leaves
  // GrandeTotal at 30. The printed time is the bench's starting time.
  const std::string impresso = Imprime([this] { a.ecf->CancelaCupom(); });
  const TLinhas linhas = LinhasCRLF(impresso);
  ASSERT_GE(linhas.size(), 14u);
  EXPECT_EQ(linhas[4], "14/12/2026 10:00:00                   COO:000002");
  EXPECT_EQ(linhas[5], "\x0e"
                       "*** CUPOM CANCELADO *** ");
  EXPECT_EQ(linhas[6], "COO do Cupom Cancelado:                   000001");
  EXPECT_EQ(linhas[7], "Valor da Operacao  R$:                     30,00");
  EXPECT_EQ(linhas[9], "Nome do Consumidor:");
  EXPECT_EQ(linhas[11], "Telefone do Cosumidor:");
  EXPECT_EQ(linhas[13], "------------------------------------------------");
  EXPECT_EQ(a.ecf->NumCupom(), "000002");
  EXPECT_EQ(D().CuponsCancelados(), 1);
  EXPECT_EQ(D().COOFinal(), 2);
  EXPECT_DOUBLE_EQ(D().TabelaAliquotas()[3].TotalDia, 0);
  EXPECT_DOUBLE_EQ(D().TabelaFormasPagamento()[0].TotalDia, 0);
  EXPECT_DOUBLE_EQ(a.ecf->GrandeTotal(), 30);
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  // After the cancellation the last document is the cancellation itself, so a second CancelaCupom
  // is refused.
  FalhaExata<Exception>([this] { a.ecf->CancelaCupom(); }, "Último Documento não é Cupom");
}

TEST_F(NaoFiscalDocumentos, CancelarCupomEmVendaMostraOTotal) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 12.5);
  // Cancelling a receipt still in sale prints its total and the cancel banner without a new COO.
  // It undoes the rate total and removes the item section from the state file.
  const std::string impresso = Imprime([this] { a.ecf->CancelaCupom(); });
  const TLinhas linhas = LinhasCRLF(impresso);
  ASSERT_GE(linhas.size(), 3u);
  EXPECT_EQ(linhas[0], "\x0e"
                       "TOTAL  R$          12,50");
  EXPECT_EQ(linhas[1], "\x0e"
                       "*** CUPOM CANCELADO *** ");
  EXPECT_EQ(linhas[2], "------------------------------------------------");
  EXPECT_EQ(a.ecf->NumCupom(), "000001");
  EXPECT_DOUBLE_EQ(D().TabelaAliquotas()[0].TotalDia, 0);
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_FALSE(a.Estado().SectionExists("Item_Cupom000"));
}

TEST_F(NaoFiscalDocumentos, CancelarItemDesfazOSubtotalEOTotalDaAliquota) {
  a.ecf->AbreCupom();
  // Item 1 is 2 × 5 less 1, which is 9, and item 2 is 3, so the subtotal is 12 before the
  // cancellation.
  a.ecf->VendeItem("1", "A", "04", 2, 5, 1, "", "$", "D");
  a.ecf->VendeItem("2", "B", "04", 1, 3);
  // Only one line is printed. The item stays in the list with quantity 0, both in memory and in
  // the file, while its 9 leaves the subtotal and rate 04's total, leaving 3.
  EXPECT_EQ(Imprime([this] { a.ecf->CancelaItemVendido(1); }), "CANCELADO ITEM: 001\r\n");
  EXPECT_DOUBLE_EQ(a.ecf->Subtotal(), 3);
  EXPECT_DOUBLE_EQ(D().TabelaAliquotas()[3].TotalDia, 3);
  EXPECT_DOUBLE_EQ(D().ItensCupom()[0].Qtd, 0);
  const TMemIniFile ini = a.Estado();
  EXPECT_EQ(ini.ReadString("Item_Cupom000", "Qtd", ""), "0");
  EXPECT_EQ(ini.ReadString("Variaveis", "SubTotal", ""), "3");
  EXPECT_EQ(ini.ReadString("Aliquota03", "TotalDia", ""), "3");
}

// ---- linked, non-fiscal, consumer ----

TEST_F(NaoFiscalDocumentos, CupomVinculadoDaFormaUsadaUmaVezSo) {
  ReciboPago(30, "02");
  const std::string impresso = Imprime([this] {
    // The linked receipt refers to COO 1, paid with "02" for 30. It takes COO 2 and moves the GNF
    // and CDC counters to 1. Its header, purchase value, method line and the free text follow at
    // fixed line positions.
    a.ecf->AbreCupomVinculado("1", "02", "", 30);
    a.ecf->LinhaCupomVinculado("PARCELA UNICA");
    a.ecf->FechaRelatorio();
  });
  const TLinhas linhas = LinhasCRLF(impresso);
  ASSERT_GE(linhas.size(), 14u);
  EXPECT_EQ(linhas[5], "         GNF:000001         CDC:000001          ");
  EXPECT_EQ(linhas[6], "");
  EXPECT_EQ(linhas[7], "        COMPROVANTE NAO FISCAL VINCULADO        ");
  EXPECT_EQ(linhas[8], "");
  EXPECT_EQ(linhas[9], "COO do documento de compra: 000001");
  EXPECT_EQ(linhas[10], "VALOR TOTAL DA COMPRA  R$:                 30,00");
  EXPECT_EQ(linhas[11], "CARTAO                 R$:                 30,00");
  EXPECT_EQ(linhas[12], "");
  EXPECT_EQ(linhas[13], "PARCELA UNICA");
  EXPECT_EQ(a.ecf->NumCDC(), "000001");
  EXPECT_EQ(a.ecf->NumGNF(), "000001");
  EXPECT_EQ(a.ecf->NumCupom(), "000002");
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  // Once the linked receipt is the last document, a second one for the same purchase is refused.
  FalhaExata<Exception>([this] { a.Driver()->AbreCupomVinculado("1", "02", "", 30); }, "Ultimo Documento não é Cupom");
}

TEST_F(NaoFiscalDocumentos, ComprovanteNaoFiscalCanceladoDevolveOTotalDoTipo) {
  a.ecf->AbreNaoFiscal();
  // The non-fiscal type "01" total is booked when the item is registered, and no CCF number is
  // used. Cancelling reverses the 25 and counts as a cancelled receipt.
  a.ecf->RegistraItemNaoFiscal("01", 25);
  EXPECT_DOUBLE_EQ(D().TabelaComprovantes()[0].TotalDia, 25);
  EXPECT_EQ(a.ecf->NumCCF(), "000000");
  a.ecf->CancelaNaoFiscal();
  EXPECT_DOUBLE_EQ(D().TabelaComprovantes()[0].TotalDia, 0);
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(D().CuponsCancelados(), 1);
}

TEST_F(NaoFiscalDocumentos, ConsumidorImpressoNaAberturaDoCupom) {
  // The consumer given before opening is printed in the receipt header, each line padded to 48
  // columns, and is marked as sent.
  a.ecf->AtribuiConsumidor("123.456.789-09", "JOSE DA SILVA", "RUA A, 1");
  const TLinhas linhas = LinhasCRLF(Imprime([this] { a.ecf->AbreCupom(); }));
  ASSERT_GE(linhas.size(), 10u);
  EXPECT_EQ(linhas[5], "------------------------------------------------");
  EXPECT_EQ(linhas[6], "CPF/CNPJ consumidor: 123.456.789-09             ");
  EXPECT_EQ(linhas[7], "Nome: JOSE DA SILVA                             ");
  EXPECT_EQ(linhas[8], "Endereco: RUA A, 1                              ");
  EXPECT_EQ(linhas[9], "------------------------------------------------");
  EXPECT_TRUE(a.ecf->Consumidor()->Enviado);
}

TEST_F(NaoFiscalDocumentos, TextoComBytesDeControleNaoDeslocaALinhaDoItem) {
  a.ecf->AbreCupom();
  // CR, LF and ESC in the code and description must not break the line: "A", ESC, "B", LF, "C"
  // prints as "A B C", and the item still takes exactly two CR LF lines.
  const TLinhas linhas = LinhasCRLF(Imprime([this] { a.ecf->VendeItem("1\r\n", "A\x1b" "B\nC", "01", 1, 1); }));
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0], "001 1             A B C                         ");
}

TEST_F(NaoFiscalDocumentos, ObservacaoDoFechamentoComQuebrasDeLinha) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "A", "01", 1, 1);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 1);
  // Each LF in the closing observation starts a new printed line, followed by the separator that
  // ends the receipt.
  const TLinhas linhas = LinhasCRLF(Imprime([this] { a.ecf->FechaCupom("VOLTE SEMPRE\nOBRIGADO"); }));
  ASSERT_GE(linhas.size(), 3u);
  EXPECT_EQ(linhas[0], "VOLTE SEMPRE");
  EXPECT_EQ(linhas[1], "OBRIGADO");
  EXPECT_EQ(linhas[2], "------------------------------------------------");
}

// ---- the base sequences built on these operations ----

TEST_F(NaoFiscalDocumentos, SequenciasDaBaseFuncionamSobreOEmulador) {
  a.ecf->AbreRelatorioGerencial();
  // The component's sequences open, print and close on their own, so the printer ends free. The
  // report takes GRG 1, and the non-fiscal sequence that follows takes COO 2.
  a.ecf->RelatorioGerencial({"LINHA DO RELATORIO"});
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(a.ecf->NumGRG(), "000001");
  a.ecf->EmiteComprovanteNaoFiscalDescricao("OBS", "SANGRIA", 12.5, "DINHEIRO");
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(a.ecf->NumCupom(), "000002");
  EXPECT_DOUBLE_EQ(D().TabelaComprovantes()[1].TotalDia, 12.5);
  EXPECT_DOUBLE_EQ(a.ecf->TotalNaoFiscal(), 12.5);
  // A failing step of the sequence cancels the receipt it opened.
  EXPECT_THROW(a.ecf->EmiteComprovanteNaoFiscal("09", 5, "01", ""), Exception);
  EXPECT_EQ(a.ecf->Estado(), estLivre);
  EXPECT_EQ(D().CuponsCancelados(), 1);
  const size_t inicio = a.Saida().size();
  a.ecf->AbreRelatorioGerencial();
  a.ecf->PulaLinhas(2);
  // Only the tail of the output since the report opened is checked: the last eight bytes must be
  // four CR LF pairs after PulaLinhas(2).
  EXPECT_EQ(a.SaidaDesde(inicio).substr(a.SaidaDesde(inicio).size() - 8), "\r\n\r\n\r\n\r\n");
  a.ecf->FechaRelatorio();
  EXPECT_EQ(a.ecf->Estado(), estLivre);
}

}  // namespace
