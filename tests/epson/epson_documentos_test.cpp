// The Epson driver's documents through the component against the simulated
// printer: a whole fiscal receipt with its command log, consumer and footer
// blocks, cancellations, non-fiscal receipts, management reports, linked
// receipts, X and Z readings, fiscal-memory readings, cheques, CMC-7, paper
// and drawer, and the refusal of values that do not fit before anything goes
// out.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "epson/EpsonTeste.h"

using namespace vorn;
using vorn::sim::SimEpson;
using vorn::teste::AmbienteEpson;
using vorn::teste::BlocosDoLog;
using vorn::teste::FalhaComTrecho;
using vorn::teste::OperacaoDoBloco;

using Chaves = std::vector<std::string>;

namespace {

// An active printer with its payment and non-fiscal tables already read.
struct Pronta : AmbienteEpson {
  Pronta() {
    // A comma as decimal separator, as in the logged operations ("1,5", "2,99").
    FormatSettings().DecimalSeparator = ',';
    // Activates, reads the payment and non-fiscal tables, then clears the records, so each test
    // sees only its own commands.
    Ativa();
    ecf.FormasPagamento();
    ecf.ComprovantesNaoFiscais();
    Esquece();
  }
  const SimEpson::Pedido& Pedido(size_t i) const { return impressora.Pedidos.at(i); }
  // The n-th command (from 0) with this key.
  const SimEpson::Pedido& PedidoDe(const std::string& chave, size_t n = 0) const {
    // n counts down on each match: n = 0 returns the first command with the key, n = 1 the second;
    // when there are fewer, std::out_of_range names the key.
    for (const SimEpson::Pedido& p : impressora.Pedidos)
      if (p.Chave() == chave && n-- == 0) return p;
    throw std::out_of_range(chave);
  }
  // The frame the driver must have sent for command i, built by the printer's side.
  std::string QuadroEsperado(size_t i) const {
    const SimEpson::Pedido& p = Pedido(i);
    // The simulator's own encoder rebuilds the frame from the recorded sequence, code, extension
    // and fields, so comparing it with what was received checks the driver's framing.
    return SimEpson::QuadroComando(p.Sequencia, p.Codigo, p.Extensao, p.Campos);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Fiscal receipt

TEST(EpsonCupom, CupomInteiroComLogLinhaALinha) {
  Pronta a;
  const std::string log = a.Log();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "T01", 1.5, 2.99, 0, "KG");
  a.ecf.VendeItem("7891000200200", "FEIJAO", "T02", 1, 8.49, 0.50, "UN", "$", "D");
  a.ecf.SubtotalizaCupom(0);
  a.ecf.EfetuaPagamento("1", 20.00, "TROCO 8,04");
  a.ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");

  // Each booking after the figure it is settled by should its reply be lost:
  // the COO before the opening, the subtotal before the discount, the
  // amount paid before the payment (the items count from the opening).
  const Chaves esperado = {"0907/0000", "0A01/0000", "0A02/0000", "0A02/0000", "0A03/0000", "0A04/0004",
                           "0A0A/0000", "0A05/0000", "0A22/0000", "0A06/0001"};
  ASSERT_EQ(a.Chaves(), esperado);
  EXPECT_EQ(a.Pedido(1).Campos, (Chaves{"", ""}));
  // Quantity 1.5 goes out as "0001500", three decimals in seven digits; price 2.99 as "00000299",
  // cents in eight digits.
  EXPECT_EQ(a.Pedido(2).Campos, (Chaves{"7891000100103", "ARROZ TIPO 1 5KG", "0001500", "KG", "00000299", "T01"}));
  EXPECT_EQ(a.Pedido(3).Campos, (Chaves{"7891000200200", "FEIJAO", "0001000", "UN", "00000849", "T02"}));
  // The 0.50 item discount goes out in cents in eleven digits.
  EXPECT_EQ(a.Pedido(5).Campos, (Chaves{"00000000050"}));
  // The payment of 20.00 goes out in cents in thirteen digits.
  EXPECT_EQ(a.Pedido(7).Campos, (Chaves{"1", "0000000002000", "TROCO 8,04", ""}));
  // The footer field always carries eight lines, the unused ones empty.
  EXPECT_EQ(a.Pedido(8).Campos, (Chaves{"OBRIGADO PELA PREFERENCIA", "", "", "", "", "", "", ""}));
  for (size_t i = 0; i < esperado.size(); ++i) {
    SCOPED_TRACE(esperado[i]);
    EXPECT_EQ(a.impressora.Quadros[i], a.QuadroEsperado(i));
  }
  // The sequence runs on by one per command.
  for (size_t i = 1; i < esperado.size(); ++i) EXPECT_EQ(a.Pedido(i).Sequencia, a.Pedido(i - 1).Sequencia + 1);

  // Each log block matches a frame the printer received and the reply it sent back.
  teste::ComparaLogComImpressora(log, a.impressora);
  const auto blocos = BlocosDoLog(log);
  ASSERT_EQ(blocos.size(), esperado.size());
  EXPECT_EQ(OperacaoDoBloco(blocos[0]), "AbreCupom");
  // The first item's unset discount type and direction are logged as "%" and "D", with the comma
  // separator.
  EXPECT_EQ(OperacaoDoBloco(blocos[2]), "VendeItem( 7891000100103 , ARROZ TIPO 1 5KG , T01 , 1,5 , 2,99 , 0 , KG , % , D )");
  EXPECT_EQ(OperacaoDoBloco(blocos[5]), "");  // the discount goes with its item
  EXPECT_EQ(OperacaoDoBloco(blocos[6]), "EfetuaPagamento( 1 , 20 , TROCO 8,04, 0 )");
  EXPECT_EQ(OperacaoDoBloco(blocos[8]), "FechaCupom( OBRIGADO PELA PREFERENCIA )");
  EXPECT_EQ(a.impressora.Documento, 0);
  // The grand total moves by each item as registered: 1.5 x 2.99 taken down
  // to cents (4.48), as this printer takes item totals.
  EXPECT_EQ(a.impressora.GT, 1234567 + 448 + 849);
}

TEST(EpsonCupom, DescontosEAcrescimosDoItemEDoSubtotal) {
  // A discount or surcharge case: type, "D" or "A", the amount, the extension expected on 0A04,
  // and its field.
  struct Caso {
    const char* tipo;
    const char* da;
    double valor;
    const char* extensao;
    const char* campo;
  };
  const std::vector<Caso> casos = {
      {"%", "D", 10, "0000", "00000001000"},
      {"%", "A", 5.5, "0001", "00000000550"},
      {"$", "D", 0.5, "0004", "00000000050"},
      {"$", "A", 1.25, "0005", "00000000125"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.extensao);
    Pronta a;
    a.ecf.AbreCupom();
    // 10% goes out as "00000001000" (hundredths), 0.5 in cash as "00000000050"; percent takes
    // extensions 0000/0001 and cash 0004/0005.
    a.ecf.VendeItem("1", "ITEM", "T01", 1, 10.00, c.valor, "", c.tipo, c.da);
    // The COO, the opening, the item, the subtotal, the discount.
    ASSERT_EQ(a.impressora.Pedidos.size(), 5u);
    EXPECT_EQ(a.Pedido(4).Chave(), std::string("0A04/") + c.extensao);
    EXPECT_EQ(a.Pedido(4).Campos, (Chaves{c.campo}));
  }
  Pronta a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 10.00);
  // A negative subtotal goes out as extension 0006 with 150 cents, a positive one as 0007 with
  // 200, each after its own 0A03.
  a.ecf.SubtotalizaCupom(-1.5);
  a.ecf.SubtotalizaCupom(2);
  EXPECT_EQ(a.Chaves(),
            (Chaves{"0907/0000", "0A01/0000", "0A02/0000", "0A03/0000", "0A04/0006", "0A03/0000", "0A04/0007"}));
  EXPECT_EQ(a.PedidoDe("0A04/0006").Campos, (Chaves{"00000000150"}));
  EXPECT_EQ(a.PedidoDe("0A04/0007").Campos, (Chaves{"00000000200"}));
}

TEST(EpsonCupom, ValoresQueNaoCabemSaoRecusadosAntesDeEnviar) {
  Pronta a;
  a.ecf.AbreCupom();
  // Clears the opening's frames, so an empty frame list after each case proves that the refusal
  // came before sending.
  a.Esquece();
  struct Caso {
    const char* nome;
    std::function<void()> chamada;
    const char* campo;
  };
  const std::vector<Caso> casos = {
      {"quantidade zero", [&] { a.ecf.VendeItem("1", "X", "T01", 0, 1); }, "Quantidade"},
      {"quantidade grande", [&] { a.ecf.VendeItem("1", "X", "T01", 10000, 1); }, "Quantidade"},
      {"quantidade NaN", [&] { a.ecf.VendeItem("1", "X", "T01", NAN, 1); }, "Quantidade"},
      {"preco grande", [&] { a.ecf.VendeItem("1", "X", "T01", 1, 1000000); }, "Preço Unitário"},
      {"preco negativo", [&] { a.ecf.VendeItem("1", "X", "T01", 1, -1); }, "Preço Unitário"},
      {"aliquota longa", [&] { a.ecf.VendeItem("1", "X", "T0001", 1, 1); }, "Alíquota"},
      {"aliquota com FS", [&] { a.ecf.VendeItem("1", "X", "T\x1C", 1, 1); }, "Alíquota"},
      {"desconto grande", [&] { a.ecf.VendeItem("1", "X", "T01", 1, 1, 1e10, "", "$", "D"); }, "Desconto do Item"},
      {"subtotal", [&] { a.ecf.SubtotalizaCupom(-1e10); }, "Subtotal"},
      {"pagamento", [&] { a.Epson().EfetuaPagamento("1", 1e12); }, "Valor do Pagamento"},
      {"forma com letras", [&] { a.Epson().EfetuaPagamento("A1", 1); }, "Forma de Pagamento"},
      {"item cancelado zero", [&] { a.ecf.CancelaItemVendido(0); }, "Número do Item"},
      {"item nao fiscal", [&] { a.Epson().RegistraItemNaoFiscal("1", -5); }, "Valor do Item Não Fiscal"},
      {"leitura por data NaN", [&] { a.ecf.LeituraMemoriaFiscal(TDateTime(NAN), TDateTime(NAN)); }, "Data Inicial"},
      {"leitura por CRZ negativa", [&] { a.ecf.LeituraMemoriaFiscal(-1, 2); }, "Redução Inicial"},
      {"linhas negativas", [&] { a.ecf.PulaLinhas(-3); }, "Número de Linhas"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    FalhaComTrecho<EVornECFCMDInvalido>(c.chamada, c.campo);
    EXPECT_TRUE(a.impressora.Quadros.empty());
  }
}

TEST(EpsonCupom, TextosSemBytesDeControle) {
  Pronta a;
  a.ecf.AbreCupom();
  // The string is built with a length of 3 so the "\x03" escape does not swallow the "4" after it.
  a.Epson().VendeItem(std::string("12\x03", 3) + "4", "ARROZ\x1C" "5KG\r\n", "T01", 1, 1, 0, "K\x1BG");
  const SimEpson::Pedido& item = a.impressora.Pedidos.back();
  ASSERT_EQ(item.Chave(), "0A02/0000");
  ASSERT_EQ(item.Campos.size(), 6u);
  EXPECT_EQ(item.Campos[0], "12 4");
  // Each control byte, the CR and LF included, becomes one space: "ARROZ\x1C5KG\r\n" gives "ARROZ
  // 5KG  ".
  EXPECT_EQ(item.Campos[1], "ARROZ 5KG  ");
  EXPECT_EQ(item.Campos[3], "K G");
}

TEST(EpsonCupom, ConsumidorNaAberturaENoFechamento) {
  Pronta a;
  a.ecf.AtribuiConsumidor("123.456.789-01", "FULANO DE TAL", "RUA DAS FLORES, 100");
  a.ecf.AbreCupom();
  // A consumer assigned before the opening goes out as 0A20/0001 between the COO read and the
  // opening.
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000", "0A20/0001", "0A01/0000"}));
  EXPECT_EQ(a.PedidoDe("0A20/0001").Campos, (Chaves{"123.456.789-01", "FULANO DE TAL", "RUA DAS FLORES, 100", ""}));
  EXPECT_TRUE(a.Epson().Consumidor()->Enviado);

  // Assigned during the sale: sent at the end, its lines taken out of the footer.
  Pronta b;
  b.ecf.AbreCupom();
  b.ecf.VendeItem("1", "ITEM", "T01", 1, 1);
  b.ecf.EfetuaPagamento("1", 1);
  // The 45-character address is split into a 40-character field and a 5-character field.
  b.ecf.AtribuiConsumidor("12345678901", "MARIA", std::string(45, 'E'));
  b.Esquece();
  b.ecf.FechaCupom("VOLTE SEMPRE");
  EXPECT_EQ(b.Chaves(), (Chaves{"0A20/0002", "0A22/0000", "0A06/0001"}));
  // Assigned during the sale it goes out as 0A20/0002, before the footer at the close.
  EXPECT_EQ(b.Pedido(0).Campos, (Chaves{"12345678901", "MARIA", std::string(40, 'E'), "EEEEE"}));
  EXPECT_EQ(b.Pedido(1).Campos[0], "VOLTE SEMPRE");
  EXPECT_EQ(b.Pedido(1).Campos[1], "");
}

TEST(EpsonCupom, ConsumidorRecusadoVaiNoRodape) {
  Pronta a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 1);
  a.ecf.EfetuaPagamento("1", 1);
  a.ecf.AtribuiConsumidor("12345678901", "MARIA", "");
  // The printer refuses the consumer command with 0x0A29.
  a.impressora.Erros["0A20"].push_back(0x0A29);
  a.Esquece();
  a.ecf.FechaCupom("VOLTE SEMPRE");
  EXPECT_EQ(a.Chaves(), (Chaves{"0A20/0002", "0A22/0000", "0A06/0001"}));
  EXPECT_EQ(a.Pedido(1).Campos[0], "VOLTE SEMPRE");
  // The refusal is not passed on: the consumer's document and name become footer lines, and an
  // empty address gives no line.
  EXPECT_EQ(a.Pedido(1).Campos[1], "CPF/CNPJ consumidor: 12345678901");
  EXPECT_EQ(a.Pedido(1).Campos[2], "Nome: MARIA");
}

TEST(EpsonCupom, RodapeDeDozeLinhasLevaOito) {
  Pronta a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 1);
  a.ecf.EfetuaPagamento("1", 1);
  a.Esquece();
  std::string texto;
  // Twelve lines separated by "|".
  for (int i = 1; i <= 12; ++i) texto += "LINHA " + std::to_string(i) + "|";
  a.ecf.FechaCupom(texto);
  ASSERT_EQ(a.Pedido(0).Chave(), "0A22/0000");
  // Only the first eight lines are sent.
  ASSERT_EQ(a.Pedido(0).Campos.size(), 8u);
  EXPECT_EQ(a.Pedido(0).Campos[0], "LINHA 1");
  EXPECT_EQ(a.Pedido(0).Campos[7], "LINHA 8");
  // A text of 120 characters wraps at 50 columns.
  Pronta b;
  b.ecf.AbreCupom();
  b.ecf.VendeItem("1", "ITEM", "T01", 1, 1);
  b.ecf.EfetuaPagamento("1", 1);
  b.Esquece();
  b.Epson().FechaCupom(std::string(120, 'A'));
  // With no separators the text wraps at 50 columns: 50 + 50 + 20.
  EXPECT_EQ(b.Pedido(0).Campos, (Chaves{std::string(50, 'A'), std::string(50, 'A'), std::string(20, 'A'), "", "", "",
                                        "", ""}));
  // A blank text: no footer at all.
  Pronta c;
  c.ecf.AbreCupom();
  c.ecf.VendeItem("1", "ITEM", "T01", 1, 1);
  c.ecf.EfetuaPagamento("1", 1);
  c.Esquece();
  c.Epson().FechaCupom("   ");
  // Blank text sends no footer command at all, only the close.
  EXPECT_EQ(c.Chaves(), (Chaves{"0A06/0001"}));
}

TEST(EpsonCupom, LinhasPAFAntesDeFecharEErroIgnorado) {
  Pronta a;
  a.ecf.IdentificaPAF("PAF LINHA 1", "PAF LINHA 2");
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 1);
  a.ecf.EfetuaPagamento("1", 1);
  // The PAF lines command fails with 0x0A26; the failure is ignored and the close is still sent.
  a.impressora.Erros["0A23"].push_back(0x0A26);
  a.Esquece();
  a.ecf.FechaCupom("");
  EXPECT_EQ(a.Chaves(), (Chaves{"0A23/0000", "0A06/0001"}));
  EXPECT_EQ(a.Pedido(0).Campos, (Chaves{"PAF LINHA 1", "PAF LINHA 2"}));
  EXPECT_EQ(a.impressora.Documento, 0);
}

TEST(EpsonCupom, CancelaItemECupom) {
  Pronta a;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 1);
  a.ecf.VendeItem("2", "ITEM", "T01", 1, 2);
  a.ecf.CancelaItemVendido(2);
  a.ecf.CancelaCupom();
  // The item cancel after the subtotal it lowers; the receipt's cancel after
  // the document open it closes.
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000", "0A01/0000", "0A02/0000", "0A02/0000", "0A03/0000", "0A18/0004",
                                "0810/0000", "0A18/0008"}));
  EXPECT_EQ(a.PedidoDe("0A18/0004").Campos, (Chaves{"2"}));
  EXPECT_EQ(a.PedidoDe("0A18/0008").Campos, (Chaves{"1"}));
  EXPECT_EQ(a.impressora.Documento, 0);
  EXPECT_FALSE(a.Epson().EmPagamento());
}

TEST(EpsonCupom, CancelaComVinculadoPendente) {
  Pronta a;
  // The first cancel of the last receipt fails with 0x0A15; the second one, at the end of the
  // sequence, succeeds.
  a.impressora.Erros["0A18/0008"].push_back(0x0A15);
  a.ecf.CancelaCupom();
  // Each cancel of the last receipt after the document state and the COO.
  EXPECT_EQ(a.Chaves(), (Chaves{"0810/0000", "0907/0000", "0A18/0008", "0907/0000", "0E30/0001", "0810/0000",
                                "0E06/0001", "0810/0000", "0907/0000", "0A18/0008"}));
  // The driver opens a linked receipt (0E30/0001), closes it with 0E06 and sends the cancel again;
  // the linked receipt names a COO two below the printer's final count.
  EXPECT_EQ(a.PedidoDe("0E30/0001").Campos, (Chaves{"", "", "", std::to_string(a.impressora.COO - 2)}));
}

TEST(EpsonCupom, CancelaQueFalhaNaoPassaPorSucesso) {
  // No report open: the failure reaches the caller.
  Pronta a;
  a.impressora.Erros["0A18/0008"].push_back(0x0A12);
  // With no report open the state read shows nothing to close, and the failure reaches the caller
  // as EVornECFSemResposta.
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.CancelaCupom(); }, "Erro: 0A12 - Não foi possível cancelar último Cupom Fiscal.");
  EXPECT_EQ(a.Chaves(), (Chaves{"0810/0000", "0907/0000", "0A18/0008", "0810/0000"}));

  // A report open: it is closed and the cancel sent again.
  Pronta b;
  // A document state of 2 makes the cancel's 0x0102 lead to a 0E06 close and a second cancel.
  b.impressora.Documento = 2;
  b.impressora.Erros["0A18/0008"].push_back(0x0102);
  b.ecf.CancelaCupom();
  EXPECT_EQ(b.Chaves(), (Chaves{"0810/0000", "0A18/0008", "0810/0000", "0E06/0001", "0810/0000", "0907/0000",
                                "0A18/0008"}));

  // Closing the report fails: the cancel's own message, as a plain error.
  Pronta c;
  c.impressora.Documento = 2;
  c.impressora.Erros["0A18/0008"].push_back(0x0102);
  c.impressora.Erros["0E06/0001"].push_back(0x0001);
  // When the 0E06 close also fails, the caller gets a plain Exception carrying the cancel's 0102
  // message.
  FalhaComTrecho<Exception>([&] { c.ecf.CancelaCupom(); }, "Erro: 0102 - Comando inválido para documento atual.");
}

TEST(EpsonCupom, CachesEsvaziadosPorDocumentos) {
  Pronta a;
  // Fills the counter and totalizer caches, so the checks below show that each document command
  // empties them.
  a.ecf.NumCupom();
  a.ecf.GrandeTotal();
  a.ecf.AbreCupom();
  EXPECT_TRUE(a.Epson().CacheContadores().empty());
  EXPECT_TRUE(a.Epson().CacheTotalizadores().empty());
  a.ecf.NumCupom();
  a.ecf.VendeItem("1", "ITEM", "T01", 1, 1);
  EXPECT_TRUE(a.Epson().CacheContadores().empty());
  a.ecf.NumCupom();
  a.ecf.EfetuaPagamento("1", 1);
  EXPECT_TRUE(a.Epson().CacheContadores().empty());
  a.ecf.NumCupom();
  a.ecf.FechaCupom();
  EXPECT_TRUE(a.Epson().CacheContadores().empty());
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

TEST(EpsonNaoFiscal, ComprovanteComLog) {
  Pronta a;
  const std::string log = a.Log();
  // With a consumer document the non-fiscal receipt first sends 0A20/0001, its other three fields
  // empty.
  a.ecf.AbreNaoFiscal("12345678901");
  a.ecf.RegistraItemNaoFiscal("1", 50.00);
  a.ecf.SubtotalizaNaoFiscal(0);
  a.ecf.SubtotalizaNaoFiscal(-1);
  a.ecf.EfetuaPagamentoNaoFiscal("1", 49.00);
  a.ecf.FechaNaoFiscal("TROCO INICIAL");
  // Each booking after the figure it is settled by: the COO, the type's
  // counter, the method's total of the day (no register shows the
  // subtotal's discount).
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000", "0A20/0001", "0E01/0000", "0902/0001", "0E15/0000", "0E16/0006",
                                "0902/0000", "0E1A/0000", "0A22/0000", "0E06/0001"}));
  EXPECT_EQ(a.PedidoDe("0A20/0001").Campos, (Chaves{"12345678901", "", "", ""}));
  EXPECT_EQ(a.PedidoDe("0E01/0000").Campos, (Chaves{""}));
  EXPECT_EQ(a.PedidoDe("0902/0001").Campos, (Chaves{"1"}));
  // The item of 50.00 goes out as "00000005000".
  EXPECT_EQ(a.PedidoDe("0E15/0000").Campos, (Chaves{"1", "00000005000"}));
  // SubtotalizaNaoFiscal(0) sends nothing; -1 goes out as 0E16/0006 with 100 cents.
  EXPECT_EQ(a.PedidoDe("0E16/0006").Campos, (Chaves{"00000000100"}));
  EXPECT_EQ(a.PedidoDe("0902/0000").Campos, (Chaves{"1"}));
  // The payment of 49.00 goes out in thirteen digits, the other two fields empty.
  EXPECT_EQ(a.PedidoDe("0E1A/0000").Campos, (Chaves{"1", "0000000004900", "", ""}));
  teste::ComparaLogComImpressora(log, a.impressora);
  EXPECT_EQ(a.impressora.Documento, 0);
  a.Esquece();
  a.ecf.AbreNaoFiscal();
  a.ecf.CancelaNaoFiscal();
  // The cancel reads the state first, then sends 0E18/0008 with "1".
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000", "0E01/0000", "0810/0000", "0E18/0008"}));
  EXPECT_EQ(a.PedidoDe("0E18/0008").Campos, (Chaves{"1"}));
}

TEST(EpsonNaoFiscal, EmiteComprovanteNumaChamada) {
  Pronta a;
  a.ecf.EmiteComprovanteNaoFiscal("2", 30.00, "1", "SANGRIA DO CAIXA");
  // One call sends the whole receipt: opening, item, payment, footer and close, with their counter
  // reads before them.
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000", "0E01/0000", "0902/0001", "0E15/0000", "0902/0000", "0E1A/0000",
                                "0A22/0000", "0E06/0001"}));

  // The printer cannot print the message: closed without it, once the
  // printer's state (0810, 0907) shows the receipt still open.
  Pronta b;
  // The footer command fails with 0x0A27.
  b.impressora.Erros["0A22"].push_back(0x0A27);
  b.ecf.EmiteComprovanteNaoFiscal("2", 30.00, "1", "MENSAGEM");
  EXPECT_EQ(b.Chaves(), (Chaves{"0907/0000", "0E01/0000", "0902/0001", "0E15/0000", "0902/0000", "0E1A/0000",
                                "0A22/0000", "0810/0000", "0907/0000", "0E06/0001"}));
  EXPECT_EQ(b.impressora.Documento, 0);

  // The item refused: the printer's state shows the receipt open, so it is
  // cancelled and the failure reported.
  Pronta c;
  // The item command fails with 0x0E15.
  c.impressora.Erros["0E15"].push_back(0x0E15);
  FalhaComTrecho<EVornECFSemResposta>([&] { c.ecf.EmiteComprovanteNaoFiscal("2", 30.00, "1", ""); }, "Erro: 0E15");
  // After two state reads the receipt is cancelled with 0E18/0008, and the item's error reaches
  // the caller.
  EXPECT_EQ(c.Chaves(), (Chaves{"0907/0000", "0E01/0000", "0902/0001", "0E15/0000", "0810/0000", "0907/0000",
                                "0810/0000", "0E18/0008"}));
}

TEST(EpsonNaoFiscal, SuprimentoEFundoDeTroco) {
  Pronta a;
  a.ecf.Suprimento("", "Suprimento", 100.00, "DINHEIRO");
  // The 100.00 supply goes out as the item "1" with "00000010000".
  EXPECT_EQ(a.PedidoDe("0E15/0000").Campos, (Chaves{"1", "00000010000"}));
}

// ---------------------------------------------------------------------------
// Reports and linked receipts

TEST(EpsonRelatorio, RelatorioGerencialComLog) {
  Pronta a;
  const std::string log = a.Log();
  a.ecf.AbreRelatorioGerencial(5);
  a.ecf.LinhaRelatorioGerencial(std::string(60, 'L') + "\nFIM");
  a.ecf.FechaRelatorio();
  // The opening after the COO it moves on.
  EXPECT_EQ(a.Chaves(),
            (Chaves{"0907/0000", "0E01/0004", "0E02/0000", "0E02/0000", "0E02/0000", "0810/0000", "0E06/0001"}));
  // The report opening carries "1" as its field.
  EXPECT_EQ(a.PedidoDe("0E01/0004").Campos, (Chaves{"1"}));
  // The 60-character line wraps at 48 columns into 48 + 12, and the newline starts a third line
  // "FIM".
  EXPECT_EQ(a.impressora.LinhasImpressas, (Chaves{std::string(48, 'L'), std::string(12, 'L'), "FIM"}));
  teste::ComparaLogComImpressora(log, a.impressora);
  // Outside a report only the state is read.
  a.Esquece();
  a.ecf.FechaRelatorio();
  // Closing with no report open reads the state and sends no close.
  EXPECT_EQ(a.Chaves(), (Chaves{"0810/0000"}));
}

TEST(EpsonRelatorio, CupomVinculado) {
  Pronta a;
  a.ecf.AbreCupomVinculado("", "2", "", 50.00);
  a.ecf.LinhaCupomVinculado("COMPROVANTE DE CARTAO");
  a.ecf.FechaRelatorio();
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000", "0E30/0000", "0E02/0000", "0810/0000", "0E06/0001"}));
  // The linked receipt names method "2" and 50.00 in thirteen digits, then "1" and an empty field.
  EXPECT_EQ(a.PedidoDe("0E30/0000").Campos, (Chaves{"2", "0000000005000", "1", ""}));
  a.Esquece();
  // A payment method not in the table is refused with this exact message, and nothing is sent.
  FalhaComTrecho<Exception>([&] { a.ecf.AbreCupomVinculado("", "9", "", 1); }, "Forma de Pagamento: 9 não foi cadastrada.",
                      true);
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

// ---------------------------------------------------------------------------
// Readings

TEST(EpsonLeituras, LeituraXEReducaoZ) {
  Pronta a;
  const std::string log = a.Log();
  a.ecf.LeituraX();
  a.impressora.Situacao = "3";
  a.ecf.LeituraX();
  // Each X reading reads the state first; with Situacao "3" it sends 0805 in place of 0802.
  EXPECT_EQ(a.Chaves(), (Chaves{"0810/0000", "0802/0000", "0810/0000", "0805/0000"}));
  teste::ComparaLogComImpressora(log, a.impressora);

  a.Esquece();
  a.ecf.ReducaoZ(EncodeDate(2026, 12, 14) + EncodeTime(23, 50, 1, 0));
  // The reduction after the CRZ it moves on.
  ASSERT_EQ(a.Chaves(), (Chaves{"0907/0000", "0801/0001"}));
  // A date and time go out as "14122026" and "235001" with extension 0001.
  EXPECT_EQ(a.Pedido(1).Campos, (Chaves{"14122026", "235001"}));
  a.Esquece();
  a.ecf.ReducaoZ(0);
  // A zero TDateTime sends extension 0000 with both fields empty.
  EXPECT_EQ(a.Pedido(1).Chave(), "0801/0000");
  EXPECT_EQ(a.Pedido(1).Campos, (Chaves{"", ""}));
}

TEST(EpsonLeituras, ReducaoZRecuperaUmaVezDeCadaErro) {
  // 0107: asked again without date and time.
  Pronta a;
  // The printer refuses the reduction's date with 0107, and the reduction is sent again as
  // 0801/0000.
  a.impressora.RecusaDataReducao = true;
  a.ecf.ReducaoZ(EncodeDate(2026, 12, 14));
  EXPECT_EQ(a.Chaves(), (Chaves{"0907/0000", "0801/0001", "0907/0000", "0801/0000"}));

  // A second 0107 propagates.
  Pronta b;
  b.impressora.Erros["0801"] = {0x0107, 0x0107};
  // The retry without a date happens once; a second 0107 reaches the caller.
  FalhaComTrecho<EVornECFSemResposta>([&] { b.ecf.ReducaoZ(EncodeDate(2026, 12, 14)); }, "Erro: 0107");
  EXPECT_EQ(b.Chaves(), (Chaves{"0907/0000", "0801/0001", "0907/0000", "0801/0000"}));

  // 0102: the open receipt is cancelled first.
  Pronta c;
  c.ecf.AbreCupom();
  c.Esquece();
  c.ecf.ReducaoZ(0);
  // An open receipt makes the reduction fail with 0102; the driver reads the state, cancels the
  // receipt, reads the COO and reduces again, so the CRZ reaches 11.
  EXPECT_EQ(c.Chaves(), (Chaves{"0907/0000", "0801/0000", "0810/0000", "0A18/0008", "0907/0000", "0801/0000"}));
  EXPECT_EQ(c.impressora.CRZ, 11);

  // 0102 twice: propagates after one cancel.
  Pronta d;
  d.impressora.Erros["0801"] = {0x0102, 0x0102};
  FalhaComTrecho<EVornECFSemResposta>([&] { d.ecf.ReducaoZ(0); }, "Erro: 0102");
  // After one cancel a second 0102 reaches the caller.
  EXPECT_EQ(d.Chaves(),
            (Chaves{"0907/0000", "0801/0000", "0810/0000", "0907/0000", "0A18/0008", "0907/0000", "0801/0000"}));
}

TEST(EpsonLeituras, LeituraXSerialEmBlocos) {
  Pronta a;
  TLinhas linhas{"velha"};
  a.ecf.LeituraXSerial(linhas);
  // The old content "velha" is replaced by the printer's lines, read as a first block (0001) and a
  // continuation (0003).
  EXPECT_EQ(linhas, a.impressora.LinhasLeituraX);
  EXPECT_EQ(a.Chaves(), (Chaves{"0802/0001", "0802/0003"}));
  // A continuation that fails: the caller learns the reading is cut, and
  // keeps what came.
  a.Esquece();
  a.impressora.Erros["0802/0003"].push_back(0x0001);
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.LeituraXSerial(linhas); }, "a Leitura X ficou incompleta");
  // The lines of the first block are kept when the continuation fails.
  EXPECT_EQ(linhas, (TLinhas{"LEITURA X", "COO: 000101", "GT: 12345,67"}));
  // A printer that always has more: the reading is bounded.
  a.Esquece();
  a.Epson().SetMaxBlocosLeitura(4);
  // A reply that says there is more to every continuation.
  a.impressora.Comandos["0802/0003"] = [](const SimEpson::Pedido&) {
    SimEpson::Resposta r;
    r.Campos = {"", "S", "MAIS"};
    return r;
  };
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.LeituraXSerial(linhas); }, "não terminou");
  // With the limit at four blocks, exactly four commands go out before the error.
  EXPECT_EQ(a.Chaves().size(), 4u);
}

TEST(EpsonLeituras, MemoriaFiscal) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&, TLinhas&)> chamada;
    Chaves extensoes;
    Chaves campos;
  };
  const TDateTime d1 = EncodeDate(2026, 11, 1), d2 = EncodeDate(2026, 11, 30);
  // Extensions: by date 0001 (simplified 0003), by CRZ 0000 (simplified 0002); serial readings add
  // 8 to the first (0001 becomes 0009) and send continuations at 4 above that (000D). Ranges by
  // CRZ fill the first two fields, ranges by date the last two.
  const std::vector<Caso> casos = {
      {"datas", [&](TVornECF& e, TLinhas&) { e.LeituraMemoriaFiscal(d1, d2, false); }, {"0910/0001"},
       {"", "", "01112026", "30112026"}},
      {"datas simplificada", [&](TVornECF& e, TLinhas&) { e.LeituraMemoriaFiscal(d1, d2, true); }, {"0910/0003"},
       {"", "", "01112026", "30112026"}},
      {"reducoes", [](TVornECF& e, TLinhas&) { e.LeituraMemoriaFiscal(3, 12, false); }, {"0910/0000"},
       {"3", "12", "", ""}},
      {"reducoes simplificada", [](TVornECF& e, TLinhas&) { e.LeituraMemoriaFiscal(3, 12, true); }, {"0910/0002"},
       {"3", "12", "", ""}},
      {"serial datas", [&](TVornECF& e, TLinhas& l) { e.LeituraMemoriaFiscalSerial(d1, d2, l, false); },
       {"0910/0009", "0910/000D"}, {"", "", "01112026", "30112026"}},
      {"serial datas simplificada", [&](TVornECF& e, TLinhas& l) { e.LeituraMemoriaFiscalSerial(d1, d2, l, true); },
       {"0910/000B", "0910/000F"}, {"", "", "01112026", "30112026"}},
      {"serial reducoes", [](TVornECF& e, TLinhas& l) { e.LeituraMemoriaFiscalSerial(3, 12, l, false); },
       {"0910/0008", "0910/000C"}, {"3", "12", "", ""}},
      {"serial reducoes simplificada", [](TVornECF& e, TLinhas& l) { e.LeituraMemoriaFiscalSerial(3, 12, l, true); },
       {"0910/000A", "0910/000E"}, {"3", "12", "", ""}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Pronta a;
    TLinhas linhas;
    c.chamada(a.ecf, linhas);
    EXPECT_EQ(a.Chaves(), c.extensoes);
    for (const auto& p : a.impressora.Pedidos) {
      EXPECT_EQ(p.Campos, c.campos);
    }
    if (c.extensoes.size() > 1) {
      EXPECT_EQ(linhas, a.impressora.LinhasMemoriaFiscal);
      // A continuation that fails: the reading is reported cut.
      Pronta b;
      // Fails the continuation by its extension, taken from the second expected key.
      b.impressora.Erros["0910/" + c.extensoes[1].substr(5)].push_back(0x0001);
      FalhaComTrecho<EVornECFSemResposta>([&] { c.chamada(b.ecf, linhas); },
                                    "a Leitura da Memória Fiscal ficou incompleta");
      EXPECT_FALSE(linhas.empty());
    }
  }
}

// ---------------------------------------------------------------------------
// Drawer, paper, recovery

TEST(EpsonDiversos, GavetaPapelERecuperacao) {
  Pronta a;
  a.ecf.AbreGaveta();
  a.ecf.PulaLinhas(0);
  a.ecf.PulaLinhas(3);
  a.ecf.CortaPapel(true);
  EXPECT_EQ(a.Chaves(), (Chaves{"0707/0000", "0707/0001", "0701/0000", "0701/0000", "0702/0000"}));
  // PulaLinhas(0) sends the driver's lines between receipts, and PulaLinhas(3) sends "3".
  EXPECT_EQ(a.Pedido(2).Campos, (Chaves{std::to_string(a.Epson().LinhasEntreCupons())}));
  EXPECT_EQ(a.Pedido(3).Campos, (Chaves{"3"}));

  // A receipt open: cancelled, then the state is free.
  Pronta b;
  b.ecf.AbreCupom();
  b.Esquece();
  b.ecf.RestauraEstadoLivre();
  // With a receipt open the driver reads the state, sends 0A0A, cancels with 0A18/0008 and reads
  // the state until it is free.
  EXPECT_EQ(b.Chaves(), (Chaves{"0810/0000", "0A0A/0000", "0810/0000", "0A18/0008", "0810/0000", "0810/0000"}));
  // A state that will not go: 0210 once, its failure ignored.
  Pronta c;
  // A document state of 5 leads to one 0210; its failure is ignored.
  c.impressora.Documento = 5;
  c.impressora.Erros["0210"].push_back(0x0001);
  EXPECT_NO_THROW(c.ecf.RestauraEstadoLivre());
  EXPECT_EQ(c.Chaves().back(), "0210/0000");
}

// ---------------------------------------------------------------------------
// Cheques and CMC-7

TEST(EpsonCheque, SemChequeNadaEEnviado) {
  Pronta a;
  // No cheque station: refused (never a silent success), nothing sent.
  FalhaComTrecho<EVornECFCMDInvalido>([&] { a.ecf.ImprimeCheque("001", 10, "X", "Y", EncodeDate(2026, 12, 14)); },
                                "Rotina de Impressão de Cheques não implementada para Impressora Epson");
  // Cancelling a cheque and reading CMC-7 without the stations send nothing, the read giving an
  // empty string.
  a.ecf.CancelaImpressaoCheque();
  EXPECT_EQ(a.ecf.LeituraCMC7(), "");
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

TEST(EpsonCheque, ImprimeEmCentavosEEsperaOCheque) {
  Pronta a;
  a.impressora.TemCheque = true;
  a.ecf.Desativar();
  a.Ativa();
  // Quantity decimals do not change the cheque's value, which goes out as 1234.56 in cents in
  // thirteen digits.
  a.Epson().SetDecimaisQtd(3);
  // In the station (bit 9) and moving (bit 5), then gone.
  a.impressora.StatusSeguintes = {0x0220, 0x0220, 0x0200};
  const int64_t antes = a.Agora();
  a.ecf.ImprimeCheque("341", 1234.56, std::string(50, 'F'), "SAO PAULO", EncodeDate(2026, 12, 14), "OBS");
  EXPECT_EQ(a.Chaves(), (Chaves{"EE10/0000", "0001/0000", "0001/0000", "0001/0000"}));
  // The payee is cut from 50 to 40 characters, and the observation "OBS" lands in the fifth field.
  EXPECT_EQ(a.Pedido(0).Campos,
            (Chaves{"34", "0000000123456", std::string(40, 'F'), "SAO PAULO", "OBS", "", "14122026"}));
  // At least 600 ms of simulated time pass across the three status polls.
  EXPECT_GE(a.Agora() - antes, 600);
  a.Esquece();
  a.ecf.CancelaImpressaoCheque();
  EXPECT_EQ(a.Chaves(), (Chaves{"EE12/0000"}));
}

TEST(EpsonCheque, EsperaDoChequeTemLimite) {
  Pronta a;
  a.impressora.TemCheque = true;
  a.ecf.Desativar();
  a.Ativa();
  a.Epson().SetMaxConsultasStatus(5);
  // 0x0260 keeps the moving bit set on every poll, so the wait ends at its limit.
  a.impressora.StatusImpressora = 0x0260;
  FalhaComTrecho<EVornECFSemResposta>(
      [&] { a.ecf.ImprimeCheque("341", 1, "F", "C", EncodeDate(2026, 12, 14)); }, "cheque não terminou");
  // Seven commands in all with the poll limit at five.
  EXPECT_EQ(a.Chaves().size(), 1u + 1u + 5u);
}

TEST(EpsonCheque, LeituraCMC7) {
  Pronta a;
  a.impressora.TemCMC7 = true;
  a.ecf.Desativar();
  a.Ativa();
  // Reading (bits 9 and 10), then done (bit 4).
  a.impressora.StatusSeguintes = {0x0600, 0x0610};
  EXPECT_EQ(a.ecf.LeituraCMC7(), a.impressora.CMC7);
  // 0721 starts the read with "1", "N", "N"; the status is polled until bit 4 is set, then 0724
  // fetches the code and 0722 releases the reader.
  EXPECT_EQ(a.Chaves(), (Chaves{"0721/0000", "0001/0000", "0001/0000", "0724/0000", "0722/0000"}));
  EXPECT_EQ(a.Pedido(0).Campos, (Chaves{"1", "N", "N"}));
  // Never done: bounded, and the reader released.
  a.Esquece();
  a.Epson().SetMaxConsultasStatus(3);
  // 0x0600 never sets bit 4, so the poll ends at its limit of three, and 0722 still goes out last.
  a.impressora.StatusImpressora = 0x0600;
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.LeituraCMC7(); }, "CMC7 não terminou");
  EXPECT_EQ(a.Chaves().back(), "0722/0000");
}
