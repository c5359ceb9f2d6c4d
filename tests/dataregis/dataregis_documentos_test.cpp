// DataRegis through the component: activation on each firmware, the
// exchange (polls, EOTs, errors), receipts with the state file, the restart
// of the program during a sale, non-fiscal receipts, reports and readings.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "FixtureDataRegis.h"
#include "apoio/LogComandos.h"
#include "core/VornUtil.h"
#include "platform/Ini.h"

namespace vorn::teste {
namespace {

using sim::SimDataRegis;

// Builds an item's fields as the printer takes them: the code, number and description block forced
// to exactly 36 columns, then aliquot, quantity, price and discount joined with nothing between
// them. For example, Item("000001 001 X", "01", "001000", "000000300", "0000") is "000001 001 X"
// plus 24 blanks, then the other fields.
std::string Item(const std::string& desc, const std::string& aliq, const std::string& qtd, const std::string& preco,
                 const std::string& desconto) {
  std::string d = desc;
  // resize pads with blanks and also cuts a longer text at 36, so the fields after it always start
  // at column 37.
  d.resize(36, ' ');
  return d + aliq + qtd + preco + desconto;
}

// ---------------------------------------------------------------------------
// Activation and identity

TEST(DataRegisAtivacao, CadaFirmwareComSeuConjunto) {
  // One firmware: its variant, the probe commands expected at the very start of activation, in
  // order, and the serial number that variant reports.
  struct Caso {
    std::string variante;
    std::vector<std::string> sondas;
    std::string serie;
  } casos[] = {
      {"03", {"PS"}, "123456"},
      {"04", {"PS", "l", "PA"}, "123456"},
      {"05", {"PS", "l"}, "DR12345"},
      {"06", {"PS", "l"}, "DR12345"},
  };
  for (const Caso& c : casos) {
    AmbienteDataRegis amb(c.variante);
    ASSERT_TRUE(amb.ecf().Ativo()) << c.variante;
    // Only the first sondas.size() commands are compared. Later commands of the activation may
    // follow but are not checked here.
    const std::vector<std::string> inicio(amb.impressora.Comandos.begin(),
                                          amb.impressora.Comandos.begin() + static_cast<long>(c.sondas.size()));
    EXPECT_EQ(inicio, c.sondas) << c.variante;
    EXPECT_EQ(amb.ecf().NumVersao(), "01." + c.variante);
    EXPECT_EQ(amb.ecf().NumECF(), "007");
    EXPECT_EQ(amb.ecf().NumSerie(), c.serie);
    EXPECT_EQ(amb.ecf().Estado(), estLivre);
    // The three model checks are exclusive: 04 is neither 03 nor 05/06, and 05 and 06 share one
    // check.
    EXPECT_EQ(amb.DR()->ModeloDataRegis03(), c.variante == "03");
    EXPECT_EQ(amb.DR()->ModeloDataRegis04(), c.variante == "04");
    EXPECT_EQ(amb.DR()->ModeloDataRegis05ou06(), c.variante == "05" || c.variante == "06");
  }
}

// The first frame on the line carries sequence 1, and the 03 firmware prints 40 columns.
TEST(DataRegisAtivacao, PrimeiroQuadroTemSequenciaUmEColunas40) {
  AmbienteDataRegis amb("03");
  EXPECT_EQ(amb.impressora.Sequencias.front(), 1);
  EXPECT_EQ(amb.DR()->Colunas(), 40);
  EXPECT_EQ(amb.ecf().DescricaoModelo(), "DataRegis");
}

// Built inactive so that Ativar runs under the test. A printer that never answers makes activation
// fail with EVornECFNaoInicializado, and the component stays inactive.
TEST(DataRegisAtivacao, ImpressoraMudaFalhaEDeixaInativo) {
  AmbienteDataRegis amb("03", false);
  amb.impressora.Silencioso = true;
  FalhaCom<EVornECFNaoInicializado>([&] { amb.ecf().Ativar(); }, "Erro inicializando a impressora DataRegis");
  EXPECT_FALSE(amb.ecf().Ativo());
}

// ---------------------------------------------------------------------------
// The exchange

TEST(DataRegisTroca, ComandoAceitoPedeStatusETomaOBlocoComEOT) {
  // Each frame, a command or a poll alike, takes the next sequence number, so seq+1 is the first
  // frame after this point.
  AmbienteDataRegis amb("03");
  const size_t antes = amb.Linha()->Escrito.size();
  const int seq = amb.DR()->Sequencia();
  amb.ecf().AbreGaveta();  // EOT CR: nothing more to come
  // Opening the drawer is one frame only: no poll and no EOT follow.
  EXPECT_EQ(amb.Linha()->Escrito.substr(antes), SimDataRegis::Quadro(seq + 1, "N"));

  // The operator frame carries "O000012", the 12 of "Operador 12" in six digits. Its poll takes
  // seq+3, after the drawer's seq+1 and the operator's seq+2.
  const size_t antes2 = amb.Linha()->Escrito.size();
  amb.ecf().IdentificaOperador("Operador 12");
  // The command, the poll for its outcome, the EOT that takes the status block.
  EXPECT_EQ(amb.Linha()->Escrito.substr(antes2),
            SimDataRegis::Quadro(seq + 2, "O000012") + SimDataRegis::Quadro(seq + 3, "R") + "\x04");
}

// 7-byte blocks fed 3 bytes at a time, with the simulator waiting before it answers. The reader
// must put the blocks back together across chunk and block borders.
TEST(DataRegisTroca, RespostaEmVariosBlocosEmPedacos) {
  AmbienteDataRegis amb("05");
  amb.impressora.TamanhoBloco = 7;
  amb.impressora.TamanhoPedaco = 3;
  amb.impressora.EsperaAntes = true;
  const int eots = amb.impressora.EOTs;
  // CNPJ and IE overlap by one character in this reply.
  EXPECT_EQ(amb.ecf().CNPJ(), "12345678000190     1");
  // One EOT for every block (the answer is over 200 bytes).
  EXPECT_GE(amb.impressora.EOTs - eots, 30);
}

// Each status letter maps to its own message: 'I' gives "COMANDO INVÁLIDO" and 'Z' gives "Redução
// Z Realizada". The message follows the fixed "Erro retornado pela Impressora: DataRegis" heading.
TEST(DataRegisTroca, StatusDeErroViraExcecao) {
  AmbienteDataRegis amb("03");
  amb.impressora.Erros["O"] = 'I';
  FalhaCom<EVornECFSemResposta>([&] { amb.ecf().IdentificaOperador("5"); },
                                "Erro retornado pela Impressora: DataRegis\n\nCOMANDO INVÁLIDO");
  amb.impressora.Erros["O"] = 'Z';
  FalhaCom<EVornECFSemResposta>([&] { amb.ecf().IdentificaOperador("5"); },
                                "Erro retornado pela Impressora: DataRegis\n\nRedução Z Realizada");
}

// One reply that fits no known form is reported as an invalid answer and never taken as success.
TEST(DataRegisTroca, RespostaDesconhecidaNaoEhSucesso) {
  AmbienteDataRegis amb("03");
  amb.impressora.NakProximos = 1;
  FalhaCom<EVornECFSemResposta>([&] { amb.ecf().AbreGaveta(); },
                                "Erro retornado pela Impressora: DataRegis\n\nResposta do ECF inválida");
}

// The fixture sets a 3 s time-out. The silent exchange must give up within 5 s of the bench's
// clock instead of waiting forever.
TEST(DataRegisTroca, SilencioTerminaNoTempoLimite) {
  AmbienteDataRegis amb("03");
  amb.impressora.Silencioso = true;
  const int64_t inicio = amb.bancada.Relogio().AgoraMs();
  EXPECT_THROW(amb.ecf().AbreGaveta(), EVornECFSemResposta);
  EXPECT_LE(amb.bancada.Relogio().AgoraMs() - inicio, 5000);
}

// Both sensors follow the simulator's flags at each call, so they are read from a fresh poll each
// time and not cached.
TEST(DataRegisTroca, SensoresPeloPoll) {
  AmbienteDataRegis amb("03");
  EXPECT_FALSE(amb.DR()->SensorGaveta());
  EXPECT_FALSE(amb.DR()->SensorPoucoPapel());
  amb.impressora.GavetaAberta = true;
  amb.impressora.PoucoPapel = true;
  EXPECT_TRUE(amb.DR()->SensorGaveta());
  EXPECT_TRUE(amb.DR()->SensorPoucoPapel());
}

// ---------------------------------------------------------------------------
// Fiscal receipt

TEST(DataRegisCupom, ItensComSeusCampos) {
  // Four items, each testing one field rule. A 13-digit code stays whole, and short codes get six
  // digits. Quantity is in thousandths over 6 digits (2 becomes 002000), price in cents over 9
  // digits, and discount in hundredths of a percent over 4 digits. The value discount 1.00 on
  // 10.00 goes as 10.00%, "1000". The item passed the extra "A" goes as "w" with "A" at its end.
  AmbienteDataRegis amb("03");
  const size_t c0 = amb.impressora.Comandos.size();
  amb.ecf().AbreCupom();
  amb.ecf().VendeItem("7891000100103", "ARROZ TIPO 1 5KG", "01", 2, 21.90);
  amb.ecf().VendeItem("12", "CAFE", "02", 1.5, 1.234, 0, "UN", "%", "A");
  amb.ecf().VendeItem("7", "LEITE", "01", 1, 10.00, 1.00, "UN", "$", "D");
  amb.ecf().VendeItem("8", "MEL", "01", 999.999, 0.01, 2.5);
  EXPECT_EQ(amb.ComandosDesde(c0),
            (std::vector<std::string>{
                "A" + Item("7891000100103 001 ARROZ TIPO 1 5KG", "01", "002000", "000002190", "0000"),
                "w" + Item("000012 002 CAFE", "02", "001500", "000001234", "0000") + "A",
                "A" + Item("000007 003 LEITE", "01", "001000", "000001000", "1000"),
                "A" + Item("000008 004 MEL", "01", "999999", "000000001", "0250"),
            }));
  // Item numbers run 1..4 and follow the count of items sold.
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 4);
  // 43.80 + 1.85 (1.851 rounded) + 10.00 + 9.99 (9.99999 truncated).
  EXPECT_DOUBLE_EQ(amb.DR()->TotalAcumulado(), 43.80 + 1.85 + 10.00 + 9.99);
}

// Every call below is refused by checks in the driver. The final count checks prove no frame was
// sent and no item was numbered.
TEST(DataRegisCupom, ValoresQueNaoCabemSaoRecusadosAntesDeEnviar) {
  AmbienteDataRegis amb("03");
  const size_t c0 = amb.impressora.Comandos.size();
  FalhaCom<EVornECFCMDInvalido>([&] { amb.ecf().VendeItem("1", "X", "01", 1000, 1); },
                                "Quantidade deve ser inferior a 9999.");
  EXPECT_THROW(amb.ecf().VendeItem("1", "X", "01", 1, 10000000), EVornECFCMDInvalido);
  // An aliquot holding a CR is refused, since that byte could end a block.
  EXPECT_THROW(amb.ecf().VendeItem("1", "X", "0\r", 1, 1), EVornECFCMDInvalido);
  // A 100% discount is refused.
  EXPECT_THROW(amb.ecf().VendeItem("1", "X", "01", 1, 1, 100, "UN", "%"), EVornECFCMDInvalido);
  // A value discount on an item worth nothing: no division by zero.
  EXPECT_THROW(amb.ecf().VendeItem("1", "X", "01", 1, 0, 1, "UN", "$"), EVornECFCMDInvalido);
  // Nothing reached the printer for any of the five refusals.
  EXPECT_EQ(amb.impressora.Comandos.size(), c0);
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
}

// With the large description, the CR is turned into a blank and the code, number and description
// take 76 columns instead of 36.
TEST(DataRegisCupom, DescricaoLimpaEGrande) {
  AmbienteDataRegis amb("03");
  amb.ecf().SetDescricaoGrande(true);
  const size_t c0 = amb.impressora.Comandos.size();
  amb.ecf().VendeItem("123456", "PRODUTO\rCOM NOME LONGO DEMAIS PARA 36", "01", 1, 1);
  const std::string cmd = amb.impressora.Comandos.at(c0);
  EXPECT_EQ(cmd.substr(1, 76), CompletaDireita("123456 001 PRODUTO COM NOME LONGO DEMAIS PARA 36", 76));
  // 99 bytes: the command letter, 76 description columns, 2 for the aliquot, and 19 for quantity
  // (6), price (9) and discount (4).
  EXPECT_EQ(cmd.size(), 1u + 76 + 2 + 19);
}

// A 2.50 discount on 20.00 gives a subtotal of 17.50. The discount is not sent at subtotal time
// but rides on the first payment.
TEST(DataRegisCupom, SubtotalComDescontoVaiComOPagamento) {
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "X", "01", 1, 20.00);
  const size_t c0 = amb.impressora.Comandos.size();
  amb.ecf().SubtotalizaCupom(-2.50, "VOLTE SEMPRE");
  EXPECT_DOUBLE_EQ(amb.ecf().Subtotal(), 17.50);
  amb.ecf().EfetuaPagamento("01", 10.00, "OBS");
  // TotalPago counts the payment minus the pending adjustment: 10.00 − (−2.50) = 12.50, leaving
  // 17.50 − 12.50 = 5.00... the second payment of 7.50 is what the printer then takes to close.
  EXPECT_DOUBLE_EQ(amb.ecf().TotalPago(), 12.50);
  // A second subtotal on the same receipt is refused.
  FalhaCom<Exception>([&] { amb.ecf().SubtotalizaCupom(0); }, "SubTotalizaCupom já efetuado");
  amb.ecf().EfetuaPagamento("00", 7.50);
  // The "S" command carries six 41-byte lines: the first, flagged S, holds the message, and five
  // blank ones are flagged N.
  std::string linhas = "S" + CompletaDireita("VOLTE SEMPRE", 40);
  for (int i = 0; i < 5; ++i) linhas += "N" + std::string(40, ' ');
  // The component reads the payment methods ("f") before the first payment;
  // each payment goes after the balance ("C") it is settled against.
  EXPECT_EQ(amb.ComandosDesde(c0),
            (std::vector<std::string>{"S" + linhas, "C", "f", "C",
                                      "c01" + CompletaDireita("OBS", 18) + "00000000001000" + "00000000000250" + "D",
                                      "C", "D00" + std::string(18, ' ') + "00000000000750"}));
  EXPECT_EQ(amb.ecf().Estado(), estLivre);
  // Closing the receipt clears the paid total back to 0.
  amb.ecf().FechaCupom();
  EXPECT_DOUBLE_EQ(amb.ecf().TotalPago(), 0);
}

// On 05/06 the payment frame has no observation field: "D01" is followed straight by the 14-digit
// amount, so "IGNORADA" is dropped.
TEST(DataRegisCupom, PagamentoSemObservacaoNoOutroConjunto) {
  AmbienteDataRegis amb("05");
  amb.ecf().VendeItem("1", "X", "01", 1, 5.00, 0, "KG");
  const size_t c0 = amb.impressora.Comandos.size();
  amb.ecf().EfetuaPagamento("01", 5.00, "IGNORADA");
  // Here "L" stands where the 03 set sent "f", before the balance "C".
  EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"L", "C", "D01" "00000000000500"}));
  // The unit's index goes with the item on 05/06.
  EXPECT_EQ(amb.impressora.Comandos.at(c0 - 1).substr(1 + 36 + 2 + 19), "01");
  const size_t c1 = amb.impressora.Comandos.size();
  // A payment code that is not two digits and a negative value are both refused before anything is
  // sent.
  EXPECT_THROW(amb.DR()->EfetuaPagamento("1x", 1), EVornECFCMDInvalido);
  EXPECT_THROW(amb.DR()->EfetuaPagamento("01", -1), EVornECFCMDInvalido);
  EXPECT_EQ(amb.impressora.Comandos.size(), c1);
}

// Item numbers are 1-based and the message shows them in three digits. Both 0 and one past the
// last item are refused.
TEST(DataRegisCupom, CancelamentosDeItemEDeCupom) {
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  amb.ecf().VendeItem("2", "Y", "01", 1, 4.00);
  FalhaCom<Exception>([&] { amb.ecf().CancelaItemVendido(0); }, "Item (000) não encontrado");
  FalhaCom<Exception>([&] { amb.ecf().CancelaItemVendido(3); }, "Item (003) não encontrado");
  const size_t c0 = amb.impressora.Comandos.size();
  amb.ecf().CancelaItemVendido(1);
  // The subtotal first: what a lost reply would be settled against.
  EXPECT_EQ(amb.ComandosDesde(c0).at(0), "C");
  // The cancel frame is "b" followed by the item exactly as it was sold.
  EXPECT_EQ(amb.ComandosDesde(c0).at(1), "b" + Item("000001 001 X", "01", "001000", "000000300", "0000"));
  EXPECT_DOUBLE_EQ(amb.DR()->TotalAcumulado(), 4.00);
  // The cancelled item keeps its number: the last item number stays 2 while the total drops to
  // 4.00.
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 2);

  const size_t c1 = amb.impressora.Comandos.size();
  amb.ecf().CancelaCupom();
  // Cancelling the receipt reads the subtotal, pays all of it (4.00) so the receipt can close,
  // then sends "F".
  EXPECT_EQ(amb.ComandosDesde(c1),
            (std::vector<std::string>{"C", "d", "C", "D00" + std::string(18, ' ') + "00000000000400", "F"}));
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
  EXPECT_EQ(amb.ecf().Estado(), estLivre);
}

// With the only item cancelled, the total is zero. The receipt ends with a zero payment alone.
TEST(DataRegisCupom, CancelarCupomDeValorZeroNaoEnviaF) {
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  amb.ecf().CancelaItemVendido(1);
  const size_t c0 = amb.impressora.Comandos.size();
  amb.ecf().CancelaCupom();
  const auto cmds = amb.ComandosDesde(c0);
  EXPECT_EQ(cmds.back(), "D00" + std::string(18, ' ') + "00000000000000");
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "F"), 0);
}

// The driver passes "F" on without a check of its own, so the printer's ESTADO INVÁLIDO reaches
// the caller.
TEST(DataRegisCupom, CancelarSemCupomAbertoEhDecisaoDaImpressora) {
  AmbienteDataRegis amb("03");
  // Nothing was sold since the printer was switched on: it refuses "F" and
  // the driver does not report a cancellation.
  FalhaCom<EVornECFSemResposta>([&] { amb.ecf().CancelaCupom(); },
                                "Erro retornado pela Impressora: DataRegis\n\nESTADO INVÁLIDO");
}

// The cancellation pays the subtotal and sends "F"; a zero subtotal ends the
// receipt with its payment alone. A subtotal reply that cannot be read is no
// zero: the cancellation fails, logged, with the receipt left open and whole.
TEST(DataRegisCupom, CancelarComSubtotalIlegivelFalhaSemPagarNemZerar) {
  // Three unreadable subtotal replies: a letter inside the digits, the wrong leading letter, and a
  // reply too short. Each must stop the cancellation after "C".
  for (const std::string resposta : {"S000000000003X0", "Q00000000000300", "S0003"}) {
    SCOPED_TRACE(resposta);
    AmbienteDataRegis amb("03");
    const std::string log = amb.pasta / "ecf.log";
    amb.ecf().SetArqLOG(log);
    amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
    const size_t c0 = amb.impressora.Comandos.size();
    amb.impressora.Respostas["C"] = resposta;
    const std::string mensagem = "Resposta inválida da Impressora DataRegis: subtotal (" + resposta + ")";
    FalhaCom<EVornECFSemResposta>([&] { amb.ecf().CancelaCupom(); }, mensagem);
    // Only the subtotal was asked: no payment and no "F" followed the bad reply.
    EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"C"}));
    EXPECT_EQ(amb.ecf().NumUltimoItem(), 1);
    // The item is still in the state file under key "000".
    EXPECT_EQ(TIniFile(amb.ArquivoEstado()).ReadString("Itens", "000", ""),
              Item("000001 001 X", "01", "001000", "000000300", "0000"));
    std::string conteudo;
    LeArquivo(log, conteudo);
    // The failure is written to the log under the ERRO banner with the same message the exception
    // carries.
    EXPECT_NE(conteudo.find("----------------- ERRO -----------------\r\n" + mensagem + "\r\n"), std::string::npos);
    EXPECT_EQ(amb.ecf().Estado(), estVenda);
    // Read well, the same cancellation goes through.
    amb.ecf().CancelaCupom();
    EXPECT_EQ(amb.ecf().Estado(), estLivre);
    EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
  }
}

// The cancellation's payment refused: the receipt's pending subtotal discount
// stays, in memory and in the file, for the sale to go on.
TEST(DataRegisCupom, CancelarComPagamentoRecusadoMantemODescontoPendente) {
  // A pending 1.00 discount, then a cancellation whose payment the printer refuses with 'C'.
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "X", "01", 1, 10.00);
  amb.ecf().SubtotalizaCupom(-1.00);
  amb.impressora.Erros["D"] = 'C';
  FalhaCom<EVornECFSemResposta>([&] { amb.ecf().CancelaCupom(); },
                                "Erro retornado pela Impressora: DataRegis\n\nComando Não Executado");
  EXPECT_DOUBLE_EQ(amb.DR()->DescontoAcrescimoPendente(), -1.00);
  EXPECT_DOUBLE_EQ(TIniFile(amb.ArquivoEstado()).ReadFloat("Variaveis", "DescontoAcrescimo", 0), -1.00);
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 1);
  const size_t c0 = amb.impressora.Comandos.size();
  // The kept discount rides on the next payment: 9.00 paid with 1.00 discount ("…900" then
  // "…100"), the "c" form with its trailing "D".
  amb.ecf().EfetuaPagamento("00", 9.00);
  EXPECT_EQ(amb.ComandosDesde(c0).back(),
            "c00" + std::string(18, ' ') + "00000000000900" + "00000000000100" + "D");
}

// The printer refuses the second item. Nothing of it is recorded, since file keys are zero-based
// and "001" would be that item.
TEST(DataRegisCupom, ItemRecusadoNaoMudaOEstado) {
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  amb.impressora.Erros["A"] = 'T';
  EXPECT_THROW(amb.ecf().VendeItem("2", "Y", "09", 1, 1.00), EVornECFSemResposta);
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 1);
  TIniFile ini(amb.ArquivoEstado());
  EXPECT_FALSE(ini.ValueExists("Itens", "001"));
}

// ---------------------------------------------------------------------------
// Line faults

// A printing command whose frame cannot be written fails without leaving the
// printing wait set: the next command (a status poll) is answered at once,
// with no end-of-printing poll after it, and the receipt's state, in memory
// and in the file, is what it was.
TEST(DataRegisFalhas, FrameNaoEscritoNaoDeixaEsperaDeImpressao) {
  using Acao = std::function<void(AmbienteDataRegis&)>;
  // Shared by two cases: as the step that gets a sale going, and as the call whose frame fails.
  const Acao vende = [](AmbienteDataRegis& a) { a.DR()->VendeItem("1", "X", "01", 1, 3.00); };
  // nome labels the case; prepara sets up the receipt beforehand; chama makes the call whose frame
  // write fails; antes repeats the exchanges chama does before its frame.
  const struct Caso {
    const char* nome;
    Acao prepara, chama;
    // An exchange like those the call makes before its frame (none: the
    // frame goes first): the write that fails is the frame's.
    Acao antes = nullptr;
  } casos[] = {
      {"primeiro item", nullptr, vende},
      {"pagamento", vende, [](AmbienteDataRegis& a) { a.DR()->EfetuaPagamento("00", 3.00); },
       [](AmbienteDataRegis& a) { a.DR()->Subtotal(); }},
      {"leitura X", nullptr, [](AmbienteDataRegis& a) { a.DR()->LeituraX(); }},
      {"reducao Z", nullptr, [](AmbienteDataRegis& a) { a.DR()->ReducaoZ(); },
       [](AmbienteDataRegis& a) { a.DR()->NumCRZ(); }},
      {"relatorio", nullptr, [](AmbienteDataRegis& a) { a.DR()->AbreRelatorioGerencial(); },
       [](AmbienteDataRegis& a) { a.DR()->NumCupom(); }},
      {"cheque", nullptr,
       [](AmbienteDataRegis& a) { a.DR()->ImprimeCheque("001", 10, "FULANO", "CIDADE", EncodeDate(2026, 12, 14)); }},
  };
  // Each case gets its own printer and folder, so no fault or state carries over.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteDataRegis amb("03");
    if (c.prepara) c.prepara(amb);
    // The state, the file bytes, the items and both totals are taken before the fault to check
    // nothing moved.
    const TVornECFEstado estado = amb.ecf().Estado();
    std::string arquivo;
    LeArquivo(amb.ArquivoEstado(), arquivo);
    const std::vector<std::string> itens = amb.DR()->ItensCupom();
    const double pago = amb.DR()->TotalPagoAcumulado(), total = amb.DR()->TotalAcumulado();

    // antes is run once against the working line just to count its operations. The fault is then
    // set for the operation right after that count, so it lands on the frame and not on an earlier
    // exchange.
    int antes = 0;
    if (c.antes) {
      amb.Linha()->Operacoes = 0;
      c.antes(amb);
      antes = amb.Linha()->Operacoes;
    }
    amb.Linha()->Operacoes = 0;
    // Only writes fail, and only the FalhaNaOperacao-th operation counted from the reset of
    // Operacoes to zero.
    amb.Linha()->Falha = sim::LinhaScript::TipoFalha::Escrita;
    amb.Linha()->FalhaNaOperacao = antes + 1;
    FalhaCom<EVornECFSemResposta>([&] { c.chama(amb); }, "Erro ao enviar comandos para a Impressora DataRegis ");
    // Neither the print wait nor the reply wait may stay set after the failed frame.
    EXPECT_FALSE(amb.DR()->AguardaImpressao());
    EXPECT_FALSE(amb.DR()->AguardandoResposta());
    std::string depois;
    LeArquivo(amb.ArquivoEstado(), depois);
    EXPECT_EQ(depois, arquivo);
    EXPECT_EQ(amb.DR()->ItensCupom(), itens);
    EXPECT_DOUBLE_EQ(amb.DR()->TotalPagoAcumulado(), pago);
    EXPECT_DOUBLE_EQ(amb.DR()->TotalAcumulado(), total);

    // FalhaNaOperacao 0 switches the fault off.
    amb.Linha()->FalhaNaOperacao = 0;
    const int polls = amb.impressora.Polls;
    EXPECT_EQ(amb.ecf().Estado(), estado);
    // Exactly one poll: a leftover print wait would have added end-of-printing polls.
    EXPECT_EQ(amb.impressora.Polls - polls, 1);
  }
}

// The state file's serial number is read before the first step it records,
// never after the printer took that step: a failed read must not report as
// failed an item the printer booked, or the caller would sell it twice.
TEST(DataRegisFalhas, SerieLidaAntesDoPrimeiroPassoGravado) {
  // Inactive at start, so no state file exists yet when Ativar runs.
  AmbienteDataRegis amb("03", false);
  amb.ecf().Ativar();  // no state file yet: the serial number is not read
  const size_t c0 = amb.impressora.Comandos.size();
  // The serial number read ("PS") now fails with status 'C'.
  amb.impressora.Erros["PS"] = 'C';
  EXPECT_THROW(amb.DR()->VendeItem("1", "X", "01", 1, 3.00), EVornECFSemResposta);
  // The sale fails before its item frame: the printer booked nothing and the component numbered
  // nothing.
  EXPECT_TRUE(amb.impressora.Itens.empty());
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
  amb.DR()->VendeItem("1", "X", "01", 1, 3.00);
  EXPECT_EQ(amb.impressora.Itens.size(), 1u);
  // The failed PS, the retried PS, then the item. The serial read always goes first.
  EXPECT_EQ(amb.ComandosDesde(c0),
            (std::vector<std::string>{"PS", "PS", "A" + Item("000001 001 X", "01", "001000", "000000300", "0000")}));
  EXPECT_EQ(TIniFile(amb.ArquivoEstado()).ReadString("ECF", "NumSerie", ""), "123456");
}

// ---------------------------------------------------------------------------
// The state file and the restart

TEST(DataRegisEstado, ArquivoDeEstadoDoCupom) {
  // Item keys are zero-based in three digits ("000", "001").
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  amb.ecf().VendeItem("2", "Y", "01", 2, 4.00);
  TIniFile ini(amb.ArquivoEstado());
  EXPECT_EQ(ini.ReadString("ECF", "NumECF", ""), "007");
  EXPECT_EQ(ini.ReadString("ECF", "NumSerie", ""), "123456");
  EXPECT_EQ(ini.ReadString("Itens", "000", ""), Item("000001 001 X", "01", "001000", "000000300", "0000"));
  EXPECT_EQ(ini.ReadString("Itens", "001", ""), Item("000002 002 Y", "01", "002000", "000000400", "0000"));
  // 11.00 = 3.00 + 2 × 4.00.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Variaveis", "TotalAcumulado", -1), 11.00);
  amb.ecf().SubtotalizaCupom(1.00);
  EXPECT_DOUBLE_EQ(TIniFile(amb.ArquivoEstado()).ReadFloat("Variaveis", "DescontoAcrescimo", 0), 1.00);
  amb.ecf().EfetuaPagamento("00", 5.00);
  TIniFile depois(amb.ArquivoEstado());
  // Stored paid total is the payment minus the pending adjustment: 5.00 − 1.00 = 4.00. Once paid,
  // the Itens section is gone.
  EXPECT_DOUBLE_EQ(depois.ReadFloat("Variaveis", "TotalPago", 0), 4.00);
  EXPECT_FALSE(depois.SectionExists("Itens"));
  // No temporary file is left beside it.
  int arquivos = 0;
  // The folder holds the state file and nothing else.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(amb.ArquivoEstado()).parent_path())) {
    (void)e;
    ++arquivos;
  }
  EXPECT_EQ(arquivos, 1);
}

// The restart test drops the component mid-sale and builds a fresh one, as a new program start
// would.
TEST(DataRegisEstado, ReinicioNoMeioDaVendaRestauraItensETotal) {
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  amb.ecf().VendeItem("2", "Y", "01", 2, 4.00);
  // The program ends here, without closing anything; it starts again.
  amb.NovoComponente();
  amb.ecf().Ativar();
  // The printer still reports a sale, and the file's items and total (11.00) come back.
  EXPECT_EQ(amb.ecf().Estado(), estVenda);
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 2);
  EXPECT_DOUBLE_EQ(amb.DR()->TotalAcumulado(), 11.00);
  const size_t c0 = amb.impressora.Comandos.size();
  amb.ecf().VendeItem("3", "Z", "01", 1, 1.00);
  // Numbering goes on from the restored count: the new item is 003.
  EXPECT_EQ(amb.ComandosDesde(c0).front(), "A" + Item("000003 003 Z", "01", "001000", "000000100", "0000"));
  amb.ecf().CancelaItemVendido(2);
  // The "b" for item 2 carries its original text, and a "C" follows it as the last command.
  EXPECT_EQ(amb.impressora.Comandos.back(), "C");
  EXPECT_EQ(amb.impressora.Comandos.at(amb.impressora.Comandos.size() - 2),
            "b" + Item("000002 002 Y", "01", "002000", "000000400", "0000"));

  // Paid in part, then another restart: what was paid comes back.
  amb.ecf().SubtotalizaCupom();
  amb.ecf().EfetuaPagamento("00", 2.00);
  amb.NovoComponente();
  amb.ecf().Ativar();
  EXPECT_EQ(amb.ecf().Estado(), estPagamento);
  EXPECT_DOUBLE_EQ(amb.ecf().TotalPago(), 2.00);
  // Subtotal 4.00 = 3.00 (X) + 1.00 (Z), with Y's 8.00 cancelled. 2.00 of it is already paid.
  EXPECT_DOUBLE_EQ(amb.ecf().Subtotal(), 4.00);
  amb.ecf().EfetuaPagamento("00", 2.00);
  EXPECT_EQ(amb.ecf().Estado(), estLivre);
}

// A file whose serial (999999) is not this printer's is ignored even while the printer is in a
// sale ('V'). It is left untouched on disk.
TEST(DataRegisEstado, ArquivoDeOutraImpressoraEhIgnorado) {
  AmbienteDataRegis amb("03", false);
  {
    TIniFile ini(amb.ArquivoEstado());
    ini.WriteString("ECF", "NumECF", "007");
    ini.WriteString("ECF", "NumSerie", "999999");
    ini.WriteFloat("Variaveis", "TotalPago", 5);
    ini.WriteString("Itens", "000", "alheio");
  }
  amb.impressora.EstadoLetra = 'V';
  amb.ecf().Ativar();
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
  EXPECT_DOUBLE_EQ(amb.ecf().TotalPago(), 0);
  EXPECT_EQ(TIniFile(amb.ArquivoEstado()).ReadString("Itens", "000", ""), "alheio");
}

// The printer reports no sale ('L'): on activation the file's items are deleted and the total
// reset to 0.
TEST(DataRegisEstado, SemVendaOsItensDoArquivoSaoApagados) {
  AmbienteDataRegis amb("03");
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  amb.impressora.EstadoLetra = 'L';
  amb.NovoComponente();
  amb.ecf().Ativar();
  TIniFile ini(amb.ArquivoEstado());
  EXPECT_FALSE(ini.ValueExists("Itens", "000"));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Variaveis", "TotalAcumulado", -1), 0);
  EXPECT_EQ(amb.ecf().NumUltimoItem(), 0);
}

// A printer number with no digits ("../") yields "000" in the file name, so the file stays in the
// program folder.
TEST(DataRegisEstado, NomeDoArquivoSoComDigitosDaImpressora) {
  AmbienteDataRegis amb("03", false);
  amb.impressora.NumECF = "../";
  amb.ecf().Ativar();
  EXPECT_EQ(amb.DR()->ArquivoEstado(), amb.pasta / "./VornECFDataRegis000.ini");
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  EXPECT_TRUE(ArquivoExiste(amb.pasta / "VornECFDataRegis000.ini"));
}

// 1002 items of 0.01 each, then a restart that must restore all of them.
TEST(DataRegisEstado, MaisDeMilItensNaoSeSobrepoem) {
  AmbienteDataRegis amb("03");
  amb.ecf().SetArqLOG("");
  for (int i = 0; i < 1002; ++i) amb.DR()->VendeItem("1", "X", "01", 1, 0.01);
  amb.NovoComponente();
  amb.ecf().Ativar();
  ASSERT_EQ(amb.ecf().NumUltimoItem(), 1002);
  // Item 101 (index 100) shows its number "101" at offset 7.
  EXPECT_EQ(amb.DR()->ItensCupom()[100].substr(7, 3), "101");
  EXPECT_EQ(amb.DR()->ItensCupom()[1000].substr(7, 3), "100");  // the description's own 3 digits
  TIniFile ini(amb.ArquivoEstado());
  // Keys grow past three digits: "1000" and "1001" stand apart from "100" instead of overwriting
  // it.
  EXPECT_EQ(ini.ReadString("Itens", "100", "").substr(0, 10), "000001 101");
  EXPECT_TRUE(ini.ValueExists("Itens", "1000"));
  EXPECT_TRUE(ini.ValueExists("Itens", "1001"));
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt, reports, readings

TEST(DataRegisNaoFiscal, ComprovanteCompleto) {
  // A non-fiscal amount goes as an item: 36 underscores, the type code 91 in the aliquot place,
  // and quantity 1. Its discount field here is six digits, not four. A payment of the same 12.34
  // follows.
  AmbienteDataRegis amb("03");
  amb.ecf().LerFormasPagamento();
  const size_t c0 = amb.impressora.Comandos.size();
  amb.ecf().EmiteComprovanteNaoFiscal("91", 12.34, "01", "", 0);
  EXPECT_EQ(amb.ComandosDesde(c0),
            (std::vector<std::string>{"A" + std::string(36, '_') + "91" + "001000" + "000001234" + "000000",
                                      "D01" + std::string(18, ' ') + "00000000001234"}));
}

TEST(DataRegisNaoFiscal, CodigoForaDaFaixaEmNadaEnviado) {
  AmbienteDataRegis amb("03");
  const size_t c0 = amb.impressora.Comandos.size();
  // Codes must be numeric and within 90..99. "89" is refused by range and "9x" fails conversion,
  // and neither sends anything.
  FalhaCom<Exception>([&] { amb.DR()->RegistraItemNaoFiscal("89", 1); }, "CodCnf fora da faixa permitida de 90 a 99");
  EXPECT_THROW(amb.DR()->RegistraItemNaoFiscal("9x", 1), EConvertError);
  EXPECT_EQ(amb.impressora.Comandos.size(), c0);
  // Cancelling a non-fiscal receipt is not offered on this printer.
  FalhaCom<Exception>([&] { amb.ecf().CancelaNaoFiscal(); }, "Impressora Dataregis não possui esse recurso");
}

// The 05/06 printer books a non-fiscal amount on the type's own total: a
// type its "W" table does not list is refused, and nothing reaches the day's
// books; a listed one moves its total and the day's by the same amount.
TEST(DataRegisNaoFiscal, TipoQueAImpressoraNaoListaEhRecusado) {
  // Type 92 is refused by the 05 printer with the message shown. Neither the non-fiscal total nor
  // the COO moves.
  AmbienteDataRegis amb("05");
  const sim::Livros antes = amb.impressora.LivrosDaImpressora();
  EXPECT_FALHA_TRECHO(amb.DR()->RegistraItemNaoFiscal("92", 1.25), EVornECFSemResposta,
                      "Quantidade ou Número de Comprovante Inválido");
  EXPECT_EQ(amb.impressora.LivrosDaImpressora().NaoFiscalCent, antes.NaoFiscalCent);
  EXPECT_EQ(amb.impressora.LivrosDaImpressora().COO, antes.COO);
  amb.DR()->RegistraItemNaoFiscal("91", 1.25);
  // 1.25 moves the day's non-fiscal total by 125 cents, and the type's own entry in the "W" table
  // by the same.
  EXPECT_EQ(amb.impressora.LivrosDaImpressora().NaoFiscalCent - antes.NaoFiscalCent, 125);
  EXPECT_EQ(amb.impressora.CNFsW[1].TotalCent, 125);
}

// The same steps on each command set: X reading, report open, two lines, close, then Z.
TEST(DataRegisRelatorios, ComandosDeCadaConjunto) {
  for (const std::string v : {"03", "05"}) {
    const bool v03 = v == "03";
    AmbienteDataRegis amb(v);
    size_t c0 = amb.impressora.Comandos.size();
    amb.ecf().LeituraX();
    amb.ecf().AbreRelatorioGerencial();
    amb.ecf().LinhaRelatorioGerencial("LINHA 1\nLINHA 2");
    amb.ecf().FechaRelatorio();
    amb.ecf().ReducaoZ();
    // 03 report lines start "j"; 05 ones start "j00".
    const std::string j = v03 ? "j" : "j00";
    // The COO is read before the report opens: it settles a reply lost.
    EXPECT_EQ(amb.ComandosDesde(c0),
              (std::vector<std::string>{v03 ? "GNS" : "G", "d", j + std::string(40, ' '), j + CompletaDireita("LINHA 1", 40),
                                        j + CompletaDireita("LINHA 2", 40), "k", v03 ? "gSN" : "o", v03 ? "HN" : "H"}))
        << v;
    // No report open: only the state poll.
    c0 = amb.impressora.Comandos.size();
    amb.ecf().FechaRelatorio();
    EXPECT_TRUE(amb.ComandosDesde(c0).empty());
  }
}

// On 03 the payment code goes in the opening frame ("J01" then 38 blanks) and lines are "J" plus
// 40 columns.
TEST(DataRegisRelatorios, VinculadoPorConjunto) {
  {
    AmbienteDataRegis amb("03");
    // A payment method the printer does not list is refused before sending.
    FalhaCom<Exception>([&] { amb.ecf().AbreCupomVinculado("", "09", "", 1); },
                        "Forma de Pagamento: 09 não foi cadastrada.");
    const size_t c0 = amb.impressora.Comandos.size();
    amb.ecf().AbreCupomVinculado("", "01", "91", 1);
    amb.ecf().LinhaCupomVinculado("TEXTO");
    // The document's state is read before the linked receipt opens: it
    // settles a reply lost.
    EXPECT_EQ(amb.ComandosDesde(c0),
              (std::vector<std::string>{"d", "J01" + std::string(38, ' '), "J" + CompletaDireita("TEXTO", 40)}));
  }
  {
    // On 05 the payment methods are read first. The opening frame carries the non-fiscal code
    // ("J91" then 40 blanks), and lines are "J00" plus 40 columns.
    AmbienteDataRegis amb("05");
    amb.ecf().LerFormasPagamento();
    const size_t c0 = amb.impressora.Comandos.size();
    amb.ecf().AbreCupomVinculado("", "01", "91", 1);
    amb.ecf().LinhaCupomVinculado("TEXTO");
    EXPECT_EQ(amb.ComandosDesde(c0),
              (std::vector<std::string>{"d", "J91" + std::string(40, ' '), "J00" + CompletaDireita("TEXTO", 40)}));
  }
}

TEST(DataRegisRelatorios, LeiturasDaMemoriaFiscal) {
  AmbienteDataRegis amb("05");
  const size_t c0 = amb.impressora.Comandos.size();
  // On 05 a dated reading goes as "IN" with both dates as ddmmyy. A reading by number goes as "iN"
  // with two 4-digit numbers, and a serial dated reading as "IS".
  amb.ecf().LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10));
  amb.ecf().LeituraMemoriaFiscal(3, 7);
  TLinhas linhas;
  amb.ecf().LeituraMemoriaFiscalSerial(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 10), linhas);
  EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"IN011226101226", "iN00030007", "IS011226101226"}));
  EXPECT_EQ(linhas, (TLinhas{"MEMORIA FISCAL", "DE 011226 A 101226", "FIM"}));
  // The serial reading by number is refused on 05, and 03 has no dated reading at all.
  FalhaCom<Exception>([&] { amb.ecf().LeituraMemoriaFiscalSerial(1, 2, linhas); },
                      "Impressora fiscal não possui este recurso");
  AmbienteDataRegis a03("03");
  FalhaCom<Exception>([&] { a03.ecf().LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 2)); },
                      "Essa Impressora Fiscal não possui este recurso");
}

TEST(DataRegisRelatorios, LogDoCupomLinhaALinha) {
  AmbienteDataRegis amb("03");
  const std::string log = amb.pasta / "ecf.log";
  amb.ecf().SetArqLOG(log);
  const size_t q0 = amb.impressora.Quadros.size();
  amb.ecf().VendeItem("1", "X", "01", 1, 3.00);
  amb.ecf().EfetuaPagamento("00", 3.00);
  amb.ecf().FechaCupom();
  amb.ecf().SetArqLOG("");
  std::ifstream f(log);
  std::vector<std::string> tx;
  // Takes each line's text after "TX -> ", minus its last character.
  for (std::string l; std::getline(f, l);)
    if (l.find("TX -> ") != std::string::npos) tx.push_back(l.substr(l.find("TX -> ") + 6, l.size() - l.find("TX -> ") - 7));
  // Every frame that went through the engine is logged; the polls that ask
  // for a command's outcome go straight to the line and are not.
  std::vector<std::string> esperado;
  for (size_t i = q0; i < amb.impressora.Quadros.size(); ++i) {
    const std::string& q = amb.impressora.Quadros[i];
    // Byte 2 of a frame is its command letter, and 'R' marks an outcome poll, which the log leaves
    // out.
    if (q[2] == 'R') continue;
    esperado.push_back(sim::TraduzLog(q));
  }
  ASSERT_EQ(esperado.size(), 4u);  // the item, the payment methods, the balance, the payment
  EXPECT_EQ(tx, esperado);
}

}  // namespace
}  // namespace vorn::teste
