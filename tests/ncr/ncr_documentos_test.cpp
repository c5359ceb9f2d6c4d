// NCR documents through the component against the simulated printer: a whole
// fiscal receipt with its command log, items with their tax and discount
// forms, closing with consumer and observation, cancellations, non-fiscal
// receipts, management reports, linked receipts, paper, drawer, cheque and
// CMC-7, and the field checks that refuse a value before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AmbienteNCR.h"

using namespace vorn;
using namespace vorn::teste;
using vorn::sim::SimNCR;

namespace {
using V = std::vector<std::string>;
}  // namespace

// ---------------------------------------------------------------------------
// A whole fiscal receipt

TEST(NCRCupom, CupomInteiroComOLogLinhaALinha) {
  // Each test builds its own AmbienteNCR, so the simulated printer's records, state and tables
  // start fresh.
  AmbienteNCR a;
  const std::string log = ArquivoTemporario("ncr_cupom_log.txt");
  // The log is named before Ativa, so every command sent through the component is written to it.
  a.ecf.SetArqLOG(log);
  a.Ativa();
  a.ecf.Aliquotas();  // the tables are read before the receipt
  a.ecf.FormasPagamento();
  // Esquece clears the simulator's records and ApagaArquivo deletes the log. After both, log block
  // i and Quadros[i] begin at the same command and the loop below can pair them by index.
  a.Esquece();
  ApagaArquivo(log);

  a.ecf.AbreCupom();
  // Worked example: 2 × 21.90 = 43.80 is sent as 43,8. Position 01 of the rate table gives type 1
  // at 18,00. This item is 4380 cents of the total.
  a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "01", 2, 21.90);
  // Worked example: 3 × 0.333 = 0.999 is truncated to 0,99. The 10 with "%" and "D" is a 10%
  // discount, 0.099 rounded to 0,1. It goes as its own command 31 after a reading, so the item
  // nets 89 cents.
  a.ecf.VendeItem("7891000200200", "FEIJAO", "2", 3, 0.333, 10, "KG", "%", "D");
  // Rate F is sent as type 3 at 0,00. The 0.25 with "$" and "A" is an amount added, sent as
  // command 33. The item is 250 + 25 = 275 cents.
  a.ecf.VendeItem("123", "AGUA", "F", 1, 2.5, 0.25, "UN", "$", "A");
  // A negative amount is a subtotal discount. It is sent as command 38 with the sign dropped
  // (1,5), and only then does 36 close the subtotal.
  a.ecf.SubtotalizaCupom(-1.5);
  // The frame carries the 50 handed over, not the change against the 45.94 total.
  a.ecf.EfetuaPagamento("01", 50);
  // The observation fits in one line, so command 233 goes with its second line empty (the trailing
  // bar) before 22 closes.
  a.ecf.FechaCupom("OBRIGADO PELA PREFERENCIA");

  // Each booking goes with the reading that would settle it were its answer
  // lost (the COO, the subtotal, the amount paid), where the driver does
  // not know it already (the item count it does).
  EXPECT_EQ(a.Recebidos(),
            (V{"220|02",
               "21|4",
               "30|7891000100103|ARROZ TIPO 1 5KG|2||21,9|43,8|1|18,00",
               "30|7891000200200|FEIJAO|3|KG|0,333|0,99|1|7,00",
               "70|95",
               "31|0|0,1",
               "30|123|AGUA|1|UN|2,5|2,5|3|0,00",
               "70|95",
               "33|0|0,25",
               "70|95",
               "38|1,5",
               "36",
               "70|98",
               "42|01|1|50|",
               "233|OBRIGADO PELA PREFERENCIA|",
               "22"}));
  // 15 is the document state the simulator holds once the receipt is closed. RestauraEstadoLivre
  // also leads back to it at the end of this file.
  EXPECT_EQ(a.impressora.EstadoDocumento, "15");
  // Worked example in cents: 4380 + 89 + 275 − 150 = 4594, the receipt's 45.94.
  EXPECT_EQ(a.impressora.UltimoTotal, 4380 + 89 + 275 - 150);
  EXPECT_EQ(a.ecf.Estado(), estLivre);

  // Every command block of the log: its frame as sent and the reply as read.
  const std::vector<BlocoLog> blocos = BlocosDoLog(log);
  // Each frame the printer received must have exactly one block in the log, including the state
  // reads sent after the close.
  ASSERT_EQ(blocos.size(), a.impressora.Quadros.size());  // the receipt, then the state read (65, 64)
  // There is one expected log header per frame of the receipt, 16 in all. An empty header marks a
  // frame the driver sent on its own, such as a reading, with no operation name written to the
  // log.
  const V operacoes = {"AbreCupom", "", "VendeItem(", "VendeItem(", "", "", "VendeItem(", "", "",
                       "SubtotalizaCupom(", "", "", "EfetuaPagamento(", "", "FechaCupom(", ""};
  // The state reads beyond the 16 named operations are checked only for their bytes, not their
  // header.
  for (size_t i = 0; i < a.impressora.Quadros.size(); ++i) {
    SCOPED_TRACE("command " + std::to_string(i + 1));
    if (i < operacoes.size()) {
      // Only the prefix is compared, because the header of a call with arguments goes on past the
      // opening parenthesis.
      EXPECT_EQ(blocos[i].cabecalho.substr(0, operacoes[i].size()), operacoes[i]);
      if (operacoes[i].empty()) {
        // A reading must leave the header wholly empty, not merely start with the empty prefix.
        EXPECT_EQ(blocos[i].cabecalho, "");
      }
    }
    // TraduzLog turns the raw frame into the log's text form, so the log must hold the exact bytes
    // sent and read.
    EXPECT_EQ(blocos[i].tx, sim::TraduzLog(a.impressora.Quadros[i]));
    EXPECT_EQ(blocos[i].rx, sim::TraduzLog(a.impressora.Respostas[i]));
  }
  // The opening frame, byte for byte: SOH, its number, 21, length 2, "4\", sum.
  const uint8_t seq = static_cast<uint8_t>(a.impressora.Quadros[1][1]);
  // The last byte is the low byte of the sum of everything after SOH. For example, with sequence
  // 100: 100 + 21 + 2 + 0x34 + 0x5C = 267, and 267 & 0xFF = 11. The backslash closes the
  // parameter, which is why text backslashes become '/' elsewhere.
  EXPECT_EQ(a.impressora.Quadros[1], Bytes({0x01, seq, 21, 2, '4', '\\', (seq + 21 + 2 + '4' + '\\') & 0xFF}));
  ApagaArquivo(log);
}

// The rate text is read either as a table position (01, 2) or as a letter. The letter is matched
// in either case, as F and f give the same type. Other forms fall to type 2 at 0,00.
TEST(NCRCupom, AliquotaPorPosicaoOuPorTipo) {
  struct Caso {
    std::string aliquota;
    std::string tipo, percentual;
  };
  const std::vector<Caso> casos = {
      {"01", "1", "18,00"}, {"2", "1", "7,00"}, {"F", "3", "0,00"}, {"f", "3", "0,00"},
      {"N", "4", "0,00"},   {"I", "2", "0,00"}, {"", "2", "0,00"},  {"T18", "2", "0,00"},
  };
  // Each case gets its own environment, so one case's item never reaches the next case's
  // Parametros.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.aliquota);
    AmbienteNCR a;
    a.Ativa();
    a.ecf.Aliquotas();
    a.ecf.AbreCupom();
    // Forgetting after AbreCupom leaves command 30 as the only recorded parameters. In it, field 6
    // is the type and field 7 the percentage, after code, description, quantity, unit, unit price
    // and total.
    a.Esquece();
    a.ecf.VendeItem("1", "X", c.aliquota, 1, 1);
    ASSERT_EQ(a.impressora.Parametros.size(), 1u);
    EXPECT_EQ(a.impressora.Parametros[0][6], c.tipo);
    EXPECT_EQ(a.impressora.Parametros[0][7], c.percentual);
  }
}

// The read table has two rates, so positions 0, 3 and 99 are refused with the range named in the
// message.
TEST(NCRCupom, AliquotaForaDaTabelaNaoEnviaNada) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.Aliquotas();
  a.Esquece();
  for (const char* aliquota : {"0", "3", "99"}) {
    SCOPED_TRACE(aliquota);
    FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", aliquota, 1, 1); },
                                  std::string("Valor inválido para o campo Alíquota: ") + aliquota +
                                      " (posição de 1 a 2 da tabela de alíquotas)");
  }
  // The refusal comes before any frame is built, so nothing was sent after Esquece.
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

TEST(NCRCupom, TotalDoItemTruncadoEDescontoPercentualArredondado) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.Esquece();
  // Worked example: 3 × 0.333 = 0.999 is truncated to 0,99, while 10% of it, 0.099, is rounded to
  // 0,1.
  a.ecf.VendeItem("1", "X", "01", 3, 0.333, 10);
  a.ecf.VendeItem("1", "X", "01", 1, 0.29);        // 0.29 x 100 is 28.999...: still 29 cents
  // Worked example: 1.5 × 1.99 = 2.985 is truncated to 2,98. The 5 added is sent as 33. A reading
  // precedes only the items that carry a discount or surcharge, so the plain 0.29 item has none.
  a.ecf.VendeItem("1", "X", "01", 1.5, 1.99, 5, "", "$", "A");
  EXPECT_EQ(a.Recebidos(), (V{"30|1|X|3||0,333|0,99|1|18,00", "70|95", "31|0|0,1", "30|1|X|1||0,29|0,29|1|18,00",
                             "30|1|X|1,5||1,99|2,98|1|18,00", "70|95", "33|0|5"}));
}

TEST(NCRCupom, ValoresQueNaoCabemSaoRecusadosAntesDeEnviar) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.Esquece();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The driver is called through a.NCR() directly. Each call must throw during its own checks,
  // because the closing assertion demands that no frame left.
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", 0, 1), EVornECFCMDInvalido);
  // A positive quantity this small is refused as well as zero and negatives.
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", 0.0001, 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", -1, 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", nan, 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", 1, -1), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", 1, inf), EVornECFCMDInvalido);
  // A finite but very large unit price is refused like infinity.
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", 1, 1e15), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", 1, 1, inf), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->VendeItem("1", "X", "01", 1, 1, nan), EVornECFCMDInvalido);
  // A full description leaves the block too long for its length byte.
  FalhaCom<EVornECFCMDInvalido>([&] { a.NCR()->VendeItem("7891000100103", std::string(300, 'D'), "01", 1, 1); },
                                "Comando 30 muito longo para a Impressora NCR: parâmetros com 263 bytes (máximo 255)");
  // Payment codes must be exactly two plain characters: a backslash, three characters and an empty
  // code are all refused.
  EXPECT_THROW(a.NCR()->EfetuaPagamento("1\\", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->EfetuaPagamento("001", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->EfetuaPagamento("", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->EfetuaPagamento("01", -5), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->SubtotalizaCupom(nan), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->CancelaItemVendido(-1), EVornECFCMDInvalido);
  // A control byte in a non-fiscal code is refused, while in a description it would be replaced
  // (see TextoNaoDeslocaOsCampos).
  EXPECT_THROW(a.NCR()->RegistraItemNaoFiscal("1\x01", 1), EVornECFCMDInvalido);
  EXPECT_THROW(a.NCR()->PulaLinhas(-3), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

TEST(NCRCupom, TextoNaoDeslocaOsCampos) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.Esquece();
  // Backslashes in code, description and unit become '/'. Each of \x01, \r and \n becomes one
  // space, so three spaces stand between FEIJAO and X.
  a.ecf.VendeItem("78\\91", "ARROZ\\FEIJAO\x01\r\nX", "01", 1, 1, 0, "K\\G");
  ASSERT_EQ(a.impressora.Parametros.size(), 1u);
  EXPECT_EQ(a.impressora.Parametros[0], (V{"78/91", "ARROZ/FEIJAO   X", "1", "K/G", "1", "1", "1", "18,00"}));
  a.ecf.SubtotalizaCupom();
  // The payment's free text gets the same backslash replacement as the item fields.
  a.ecf.EfetuaPagamento("01", 1, "TROCO\\0");
  EXPECT_EQ(a.impressora.Parametros.back(), (V{"01", "1", "1", "TROCO/0"}));
}

TEST(NCRCupom, ObservacaoEmDuasLinhasDe42) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 1);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 1);
  a.Esquece();
  std::string obs;
  // The 100 letters cycle A to Z, so any misplaced cut shows as a wrong letter.
  for (int i = 0; i < 100; ++i) obs += static_cast<char>('A' + i % 26);
  a.NCR()->FechaCupom(obs);
  // The observation is cut into two lines of 42, 84 characters in all. Characters 84 to 99 are
  // dropped.
  EXPECT_EQ(a.Recebidos(), (V{"233|" + obs.substr(0, 42) + "|" + obs.substr(42, 42), "22"}));
}

TEST(NCRCupom, ConsumidorEnviadoUmaSoVez) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 10);
  a.ecf.SubtotalizaCupom();
  std::string endereco;
  for (int i = 0; i < 90; ++i) endereco += static_cast<char>('a' + i % 26);
  a.ecf.FormasPagamento();
  // The name is longer than the 30 characters that reach the printer, and the 90-character address
  // is longer than the two lines sent.
  a.ecf.AtribuiConsumidor("123.456.789-09", "JOSE DA SILVA SAURO DE OLIVEIRA E SOUZA", endereco);
  a.Esquece();
  // Not paid: the close fails after the consumer block was printed.
  EXPECT_THROW(a.NCR()->FechaCupom(""), EVornECFSemResposta);
  a.ecf.EfetuaPagamento("01", 10);
  a.NCR()->FechaCupom("");
  // The name is cut at 30 characters ("...OLIVEIR"), and the address is split 40 + 39, so 79 of
  // its 90 characters are sent. The second close sends no new 207, only the payment's reading and
  // 42, then 22.
  EXPECT_EQ(a.Recebidos(), (V{"207|123.456.789-09|JOSE DA SILVA SAURO DE OLIVEIR|" + endereco.substr(0, 40) + "|" +
                                   endereco.substr(40, 39),
                               "22", "70|98", "42|01|1|10|", "22"}));
  // Enviado is what keeps the consumer block from being sent a second time.
  EXPECT_TRUE(a.NCR()->Consumidor()->Enviado);
}

TEST(NCRCupom, CancelamentosDeCupomEDeItem) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 10);
  a.ecf.VendeItem("2", "Y", "01", 1, 5);
  a.ecf.FormasPagamento();
  a.Esquece();
  // Cancelling item 2 leaves 10 to pay, so the payment of 10 below pays the receipt in full.
  a.ecf.CancelaItemVendido(2);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("02", 10);  // a card: the printer keeps a credit receipt for it
  a.ecf.CancelaCupom();
  // Paid in full: the card's credit receipt is reversed and the receipt
  // closed before its cancel.
  EXPECT_EQ(a.Recebidos(), (V{"70|95", "35|2", "36", "70|98", "42|02|1|10|", "68", "64", "70|98", "70|95", "224",
                             "225|1", "211|01|1|0", "22", "220|02", "37"}));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  a.Esquece();
  // With nothing open, the cancel stops after the 68 read and throws without any further command.
  FalhaCom<Exception>([&] { a.ecf.CancelaCupom(); }, "Não existe documento para ser cancelado.");
  EXPECT_EQ(a.Recebidos(), (V{"68"}));
}

TEST(NCRCupom, CancelaCupomSemCartaoVaiDiretoAoCancelamento) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 10);
  a.Esquece();
  a.ecf.CancelaCupom();
  // Open and not paid in full: cancelled as it stands, no payment searched.
  EXPECT_EQ(a.Recebidos(), (V{"68", "64", "70|98", "70|95", "220|02", "37"}));
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt

TEST(NCRNaoFiscal, ComprovanteEmUmaChamada) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.ComprovantesNaoFiscais();
  a.ecf.FormasPagamento();
  a.Esquece();
  // One call opens the receipt (21|07), books the item of 150 under register 02, subtotals, pays
  // with form 01, and closes with the observation in 233.
  a.ecf.EmiteComprovanteNaoFiscal("02", 150, "01", "TROCO INICIAL");
  EXPECT_EQ(a.Recebidos(), (V{"220|02", "21|07", "70|95", "201|02||150", "36", "70|98", "42|01|1|150|",
                             "233|TROCO INICIAL|", "22"}));
  // The simulator's entry at index 1 counts 2 after this single receipt.
  EXPECT_EQ(a.impressora.CNFs[1].Contador, 2);
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(NCRNaoFiscal, FalhaNoItemCancela) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.ComprovantesNaoFiscais();
  // Command 201 is replaced to answer with error 18/12. The exception must carry that pair in its
  // three-digit form.
  a.impressora.Comandos[201] = [](const auto&) { return SimNCR::Erro(18, 12); };
  a.Esquece();
  FalhaContendo<EVornECFSemResposta>([&] { a.ecf.EmiteComprovanteNaoFiscal("02", 150, "01", ""); }, "018/012");
  // The printer's state (65, 64, 220) is read before the cancel: it shows the
  // receipt open.
  EXPECT_EQ(a.Recebidos(), (V{"220|02", "21|07", "70|95", "201|02||150", "65", "64", "220|02", "68", "64", "70|98",
                             "70|95", "224", "220|02", "37"}));
}

// Command 36 is made to fail with 13/3. The call goes on to pay and close without throwing, and
// with an empty observation no 233 is sent.
TEST(NCRNaoFiscal, FalhaNoSubtotalENoPagamentoEIgnorada) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.ComprovantesNaoFiscais();
  a.ecf.FormasPagamento();
  a.impressora.Comandos[36] = [](const auto&) { return SimNCR::Erro(13, 3); };
  a.Esquece();
  a.ecf.EmiteComprovanteNaoFiscal("01", 20, "01", "");
  EXPECT_EQ(a.Recebidos(), (V{"220|02", "21|07", "70|95", "201|01||20", "36", "70|98", "42|01|1|20|", "22"}));
}

TEST(NCRNaoFiscal, DocumentoDoConsumidorNaAbertura) {
  AmbienteNCR a;
  a.Ativa();
  // The document's surrounding spaces are dropped before it is stored.
  a.NCR()->AbreNaoFiscal(" 12345678909 ");
  EXPECT_EQ(a.NCR()->Consumidor()->Documento, "12345678909");
  a.NCR()->RegistraItemNaoFiscal("01", 5);
  a.NCR()->SubtotalizaNaoFiscal(2.5);
  a.NCR()->EfetuaPagamentoNaoFiscal("01", 7.5);
  a.NCR()->FechaNaoFiscal("", 7);
  const V recebidos = a.Recebidos();
  ASSERT_GE(recebidos.size(), 2u);
  // The consumer block goes just before the close, with empty name and address fields.
  EXPECT_EQ(recebidos[recebidos.size() - 2], "207|12345678909|||");
  EXPECT_EQ(recebidos.back(), "22");
}

// ---------------------------------------------------------------------------
// Reports and linked receipts

TEST(NCRRelatorio, RelatorioGerencialQuebradoNasColunas) {
  AmbienteNCR a;
  // The 40 set here is what the report lines are cut at.
  a.impressora.Colunas = "40";
  a.Ativa();
  a.ecf.AbreRelatorioGerencial(3);
  a.ecf.LinhaRelatorioGerencial(std::string(50, 'x') + "\nFIM\\1");
  a.ecf.FechaRelatorio();
  // The 50 x's split into 40 + 10. The newline starts a new 204 line, and the backslash in FIM\1
  // becomes '/'.
  EXPECT_EQ(a.Recebidos(), (V{"220|02", "28|1", "204|" + std::string(40, 'x'), "204|" + std::string(10, 'x'), "204|FIM/1", "22"}));
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  // Closing with nothing open: the printer's "idle" refusal is no failure.
  a.Esquece();
  // The close is still sent, and the printer's refusal while idle is swallowed.
  a.ecf.FechaRelatorio();
  EXPECT_EQ(a.Recebidos(), (V{"22"}));
  // Any other refusal of 22, here error 23/2, still throws.
  a.impressora.Comandos[22] = [](const auto&) { return SimNCR::Erro(23, 2); };
  EXPECT_THROW(a.ecf.FechaRelatorio(), EVornECFSemResposta);
}

TEST(NCRRelatorio, CupomVinculadoAoPagamentoComCartao) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 30);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 10);
  a.ecf.EfetuaPagamento("02", 20);
  a.ecf.FechaCupom();
  a.Esquece();
  // The driver reads the receipt's payments (225|1, 225|2) until it finds one made with form 02.
  // It then opens the linked receipt with 210 for it.
  a.ecf.AbreCupomVinculado("000121", "02", "", 20);
  a.ecf.LinhaCupomVinculado("VIA DO CLIENTE");
  a.ecf.FechaRelatorio();
  EXPECT_EQ(a.Recebidos(), (V{"224", "225|1", "225|2", "220|02", "210|02|1|0", "204|VIA DO CLIENTE", "22"}));

  a.Esquece();
  // Form 03 was not used, so both payments are read, none matches, and the call throws before
  // sending 220 or 210.
  FalhaCom<Exception>([&] { a.ecf.AbreCupomVinculado("", "03", "", 1); },
                      "Não registrado nenhum pagamento para comprovante vinculado.");
  EXPECT_EQ(a.Recebidos(), (V{"224", "225|1", "225|2"}));
}

// ---------------------------------------------------------------------------
// Paper, drawer, cheque, CMC-7, recovery

TEST(NCRDiversos, AvancoGavetaELeiturasDaMemoria) {
  AmbienteNCR a;
  a.Ativa();
  a.NCR()->SetLinhasEntreCupons(5);
  // A count of 0 sends the 5 set by SetLinhasEntreCupons; any other count is sent as given.
  a.ecf.PulaLinhas(0);
  a.ecf.PulaLinhas(2);
  a.ecf.AbreGaveta();
  // A read by dates sends both days as six digits (day, month, two-digit year). The flag picks the
  // command: 23 when true, 25 when false.
  a.ecf.LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14), true);
  a.ecf.LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14), false);
  // A read by number range sends the pair as given: 24 when true, 26 when false.
  a.ecf.LeituraMemoriaFiscal(3, 41, true);
  a.ecf.LeituraMemoriaFiscal(3, 41, false);
  EXPECT_EQ(a.Recebidos(), (V{"205|5", "205|2", "206", "23|011226|141226", "25|011226|141226", "24|3|41",
                             "26|3|41"}));
  a.Esquece();
  // An out-of-range start date, a NaN date and a negative number are each refused before a frame.
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(EncodeDate(1999, 12, 1), EncodeDate(2026, 12, 14)), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(std::numeric_limits<double>::quiet_NaN(), EncodeDate(2026, 12, 14)),
               EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(-1, 41), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

TEST(NCRDiversos, ChequeECMC7SoQuandoAImpressoraTem) {
  AmbienteNCR a;
  a.Ativa();
  // Without the simulator's Cheque and CMC7 flags both calls are refused and nothing is sent.
  EXPECT_THROW(a.ecf.ImprimeCheque("001", 10, "FULANO", "CIDADE", EncodeDate(2026, 12, 14)), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.LeituraCMC7(), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty());

  AmbienteNCR b;
  b.impressora.Cheque = true;
  b.impressora.CMC7 = true;
  b.Ativa();
  // The payee is cut from 45 to 40 characters and the city from 35 to 30. The value goes as 1234,5
  // with the decimal comma.
  b.ecf.ImprimeCheque("001", 1234.5, std::string(45, 'F'), std::string(35, 'C'), EncodeDate(2026, 12, 14), "OBS");
  EXPECT_EQ(b.ecf.LeituraCMC7(), "<34191234<0010000095>123456789012:");
  EXPECT_EQ(b.Recebidos(), (V{"232|1234,5|" + std::string(40, 'F') + "|" + std::string(30, 'C') + "|OBS", "216|0|"}));
}

TEST(NCRDiversos, RestauraEstadoLivre) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.Aliquotas();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 10);
  // With the receipt open after one item, the recovery returns the component to estLivre.
  a.ecf.RestauraEstadoLivre();
  EXPECT_EQ(a.ecf.Estado(), estLivre);

  // A document the base recovery cannot close: command 20 frees the printer.
  a.impressora.EstadoDocumento = "33";
  a.Esquece();
  a.ecf.RestauraEstadoLivre();
  const V r = a.Recebidos();
  // Only the presence of command 20 is checked, not where it falls among the reads around it.
  EXPECT_NE(std::find(r.begin(), r.end(), "20"), r.end());
  EXPECT_EQ(a.impressora.EstadoDocumento, "15");
}
