// Schalter identity, counters, totals, tables and readings against the
// simulated printer: the E0, E4, E5 and register-block reads with their
// caches, the rate, payment-method and non-fiscal tables with their
// programming (and the confirmation of a linked receipt), and the readings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "platform/AoSair.h"
#include "platform/Interface.h"
#include "schalter/FixtureSchalter.h"

using namespace vorn;
using vorn::teste::AmbienteSchalter;
using vorn::teste::FalhaCom;
using vorn::teste::Pad;
using ::testing::ElementsAre;

namespace {


// A person at the screen who answers every confirmation the same way.
struct Pessoa : InterfaceSemJanela {
  // The answer given to every confirmation; it starts as yes.
  bool resposta = true;
  // Every message asked, in order, so a test can check how many confirmations were asked and what
  // each said.
  std::vector<std::string> perguntas;
  // Records the message before answering, so a refusal is logged as well.
  bool Confirma(const std::string& m) override {
    perguntas.push_back(m);
    return resposta;
  }
};

TEST(SchalterIdentidade, LeiturasE0E4E5) {
  AmbienteSchalter a;
  EXPECT_EQ(a.ecf.NumECF(), "0007");
  EXPECT_EQ(a.ecf.NumCupom(), "000120");
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 1234567.89);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 0);
  EXPECT_EQ(a.ecf.DataHora(), EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
  // Marca returns the length of the command log, so that the commands sent after it can be
  // counted: store number, CNPJ and IE together are expected to cost exactly two commands.
  const size_t m = a.Marca();
  EXPECT_EQ(a.ecf.NumLoja(), "0003");
  EXPECT_EQ(a.ecf.CNPJ(), "12.345.678/0001-90");
  EXPECT_EQ(a.ecf.IE(), "111.222.333.444");
  // The table number comes from the status read; the table is kept.
  EXPECT_THAT(a.impressora.Comandos, ::testing::Contains(std::string("\xE5") + "02"));
  EXPECT_EQ(a.impressora.Comandos.size() - m, 2u);
  // A second NumECF is expected to send nothing, so the identity read earlier is still being
  // served from its cache.
  EXPECT_EQ(a.ecf.NumECF(), "0007");
  EXPECT_EQ(a.impressora.Comandos.size() - m, 2u);
}

// With document type '2' the number expected is the counter's less one (120 becomes 119); Letra
// 'A' gives the counter itself.
TEST(SchalterIdentidade, NumCupomDoDocumentoTipo2ForaDaVenda) {
  AmbienteSchalter a;
  a.impressora.TipoDocumento = '2';
  EXPECT_EQ(a.ecf.NumCupom(), "000119");
  a.impressora.Letra = 'A';
  EXPECT_EQ(a.ecf.NumCupom(), "000120");
  // The receipt being opened took the COO round to 000000: the one before
  // is the counter's last number.
  a.impressora.Letra = 'R';
  a.impressora.COO = 0;
  // Six digits wrap around: 0 less one becomes 999999, never -1.
  EXPECT_EQ(a.ecf.NumCupom(), "999999");
}

TEST(SchalterIdentidade, NumCupomTentaTresVezes) {
  AmbienteSchalter a;
  // The first two E0 reads fail; the third gets through, so two failures still give the number.
  a.impressora.Erros[0xE0] = 2;
  EXPECT_EQ(a.ecf.NumCupom(), "000120");
  // From here every E0 read gets the same one-byte reply, and exactly three commands are expected
  // before the error reaches the caller.
  a.impressora.RespostasFixas[0xE0] = std::string(1, '\x6B');
  const size_t m = a.Marca();
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); },
                                "Erro retornado pela Impressora: Schalter\n\nComando inexistente");
  EXPECT_EQ(a.impressora.Comandos.size() - m, 3u);
}

TEST(SchalterContadores, BlocoDeRegistrosGuardadoAteMudaremOsTotais) {
  AmbienteSchalter a;
  // The simulator books in cents, and the driver is expected to give reais: 150 gives 1.5 and
  // 123456 gives 1234.56.
  a.impressora.CanceladoCent = 150;
  a.impressora.DescontoCent = 250;
  a.impressora.AcrescimoCent = 350;
  a.impressora.BrutaCent = 123456;
  const size_t m = a.Marca();
  EXPECT_EQ(a.ecf.NumCRZ(), "0014");
  EXPECT_EQ(a.ecf.NumCRO(), "0002");
  EXPECT_EQ(a.ecf.NumCOOInicioDia(), "000100");
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 13));
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 1.5);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 2.5);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 3.5);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 1234.56);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributaria(), 10);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 20);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributado(), 30);
  // One read of the block serves them all.
  EXPECT_EQ(std::count(a.impressora.Comandos.begin() + static_cast<std::ptrdiff_t>(m), a.impressora.Comandos.end(),
                       std::string("\x12 ")),
            1);
  // A sale changes the totals, so the kept block must be dropped and read again.
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 10);
  EXPECT_TRUE(a.SC()->DadosLeituraXCache().empty());
  // The new gross figure is 1234.56 plus the item's 1 × 10.
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 1244.56);
  TLinhas linhas;
  // The serial X reading is expected to come back as a single 748-byte line.
  a.SC()->LeituraXSerial(linhas);
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0].size(), 748u);
}

TEST(SchalterContadores, DatasEmQualquerSeparadorLocal) {
  AmbienteSchalter a;
  // FormatSettings is shared global state: the dates must parse under '-' and '.', and it is set
  // back to '/' and ':' for the tests that follow.
  FormatSettings().DateSeparator = '-';
  FormatSettings().TimeSeparator = '.';
  const TDateTime movimento = a.ecf.DataMovimento();
  const TDateTime agora = a.ecf.DataHora();
  FormatSettings().DateSeparator = '/';
  FormatSettings().TimeSeparator = ':';
  EXPECT_EQ(movimento, EncodeDate(2026, 12, 13));
  EXPECT_EQ(agora, EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
}

TEST(SchalterContadores, BlocoIlegivel) {
  AmbienteSchalter a;
  // Every read of the register block from here gets a fixed one-byte reply.
  a.impressora.RespostasFixas[0x12] = std::string(1, '\x6B');
  // A failed read is no counter: "0000" would be signed and seen as a day
  // change.
  EXPECT_THROW(a.ecf.NumCRZ(), EVornECFSemResposta);
  // Nor is it a movement date: the printer's clock (14/12) in its place
  // would close a day never reduced.
  EXPECT_THROW(a.ecf.DataMovimento(), EVornECFSemResposta);
}

TEST(SchalterContadores, StatusSozinhoNaoEhTotalZero) {
  // 0x00 alone is no error, but it carries no figure: a total or a clock
  // read from it is refused, never answered as zero.
  struct Caso {
    uint8_t comando;
    const char* nome;
    std::function<void(TVornECF&)> leitura;
    const char* mensagem;
  } casos[] = {
      {0xE0, "Subtotal", [](TVornECF& e) { e.Subtotal(); }, "subtotal"},
      {0xE0, "GrandeTotal", [](TVornECF& e) { e.GrandeTotal(); }, "grande total"},
      {0xE0, "DataHora", [](TVornECF& e) { e.DataHora(); }, "data e hora"},
      {0x12, "VendaBruta", [](TVornECF& e) { e.VendaBruta(); }, "venda bruta"},
      {0x12, "TotalDescontos", [](TVornECF& e) { e.TotalDescontos(); }, "total de descontos"},
      {0x12, "TotalAcrescimos", [](TVornECF& e) { e.TotalAcrescimos(); }, "total de acréscimos"},
      {0x12, "TotalCancelamentos", [](TVornECF& e) { e.TotalCancelamentos(); }, "total de cancelamentos"},
      {0x12, "TotalSubstituicaoTributaria", [](TVornECF& e) { e.TotalSubstituicaoTributaria(); },
       "total de substituição tributária"},
      {0x12, "TotalIsencao", [](TVornECF& e) { e.TotalIsencao(); }, "total de isenção"},
      {0x12, "TotalNaoTributado", [](TVornECF& e) { e.TotalNaoTributado(); }, "total não tributado"},
  };
  // Each case gets a fresh environment, because a block kept by one 0x12 read would otherwise
  // answer the next case without sending any command.
  for (const Caso& c : casos) {
    AmbienteSchalter a;
    // The reply is just one zero byte.
    a.impressora.RespostasFixas[c.comando] = std::string(1, '\0');
    EXPECT_TRUE(vorn::teste::Falha<EVornECFSemResposta>([&] { c.leitura(a.ecf); }, "EVornECFSemResposta",
                                                        std::string("Resposta sem dados da impressora Schalter: ") +
                                                            c.mensagem + " (\\x00)",
                                                        false))
        << c.nome;
    // The lone byte is not kept as the register block either.
    EXPECT_TRUE(a.SC()->DadosLeituraXCache().empty()) << c.nome;
  }
}

TEST(SchalterIdentidade, RelogioIlegivelNomeiaAData) {
  AmbienteSchalter a;
  // The message must quote the date the printer sent, as it was sent.
  a.impressora.Data = "99/99/99";
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.DataHora(); },
                                "Data inválida na resposta da impressora Schalter: 99/99/99");
}

TEST(SchalterContadores, UltimoItemSoEmVenda) {
  AmbienteSchalter a;
  size_t m = a.Marca();
  // Outside a sale the driver is expected to answer 0 with no command at all.
  EXPECT_EQ(a.ecf.NumUltimoItem(), 0);
  EXPECT_EQ(a.ComandosDesde(m).size(), 0u);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 1, 10);
  a.ecf.VendeItem("2", "Y", "01", 1, 10);
  EXPECT_EQ(a.ecf.NumUltimoItem(), 2);
}

TEST(SchalterAliquotas, LeituraDasDezesseis) {
  AmbienteSchalter a;
  a.impressora.Aliquotas[1].TotalCent = 123456;
  const size_t m = a.Marca();
  a.SC()->LerTotaisAliquota();
  std::vector<std::string> esperado;
  // InteiroComZeros(i, 2) gives "00" to "15", so one E1 read is sent per slot in index order.
  for (int i = 0; i <= 15; ++i) esperado.push_back("\xE1" + InteiroComZeros(i, 2));
  EXPECT_EQ(a.impressora.Comandos.size() - m, 16u);
  EXPECT_EQ(std::vector<std::string>(a.impressora.Comandos.begin() + static_cast<long>(m), a.impressora.Comandos.end()),
            esperado);
  TVornECFAliquotas* l = a.ecf.Aliquotas();
  // Only the three programmed slots of the sixteen become entries.
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->Items(0)->Indice, "00");
  EXPECT_DOUBLE_EQ(l->Items(0)->Aliquota, 18);
  EXPECT_EQ(l->Items(0)->Tipo(), 'T');
  // 123456 cents in slot 1 gives 1234.56.
  EXPECT_DOUBLE_EQ(l->Items(1)->Total, 1234.56);
  EXPECT_EQ(l->Items(2)->Indice, "02");
  EXPECT_DOUBLE_EQ(l->Items(2)->Aliquota, 5);
  EXPECT_EQ(l->Items(2)->Tipo(), 'S');
}

TEST(SchalterAliquotas, FalhaDeixaAListaAusente) {
  AmbienteSchalter a;
  // Two injected failures are enough to make the rate reading throw.
  a.impressora.Erros[0xE1] = 2;
  EXPECT_THROW(a.SC()->LerAliquotas(), EVornECFSemResposta);
  // The failed read leaves no list behind; with the injected failures spent, the next access reads
  // the table again and finds three.
  EXPECT_EQ(a.SC()->Aliquotas()->Count(), 3);  // read again on the next access
}

TEST(SchalterAliquotas, Programacao) {
  AmbienteSchalter a;
  a.ecf.Aliquotas();
  size_t m = a.Marca();
  // No index is given, so the first free slot, 03, is taken; 's' is written as 'S' and 7 is
  // written as "0700", two decimals in four digits.
  a.ecf.ProgramaAliquota(7, 's');
  // An explicit index "9" is written as "09", and 25.5 becomes "2550".
  a.ecf.ProgramaAliquota(25.5, 'T', "9");
  // Each write goes after a reading of its slot (what settles a lost reply).
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre("\xE1" "03", "\x22" "03S0700", "\xE1" "09", "\x22" "09T2550"));
  ASSERT_EQ(a.ecf.Aliquotas()->Count(), 5);
  EXPECT_EQ(a.ecf.Aliquotas()->Items(3)->Indice, "03");
  EXPECT_EQ(a.ecf.Aliquotas()->Items(3)->Tipo(), 'S');
  m = a.Marca();
  // The test expects 100 to be refused as an invalid command.
  EXPECT_THROW(a.ecf.ProgramaAliquota(100, 'T'), EVornECFCMDInvalido);
  // Slots 00 to 02 existed, and 03 and 09 were programmed; these eleven calls fill 04 to 15, so
  // all sixteen are taken and the next call has no room.
  for (int i = 4; i <= 15; ++i)
    if (i != 9) a.ecf.ProgramaAliquota(1, 'T');
  FalhaCom<Exception>([&] { a.ecf.ProgramaAliquota(1, 'T'); }, "Não há espaço para programar novas Aliquotas");
}

TEST(SchalterAliquotas, CategoriasFixasPorGeracao) {
  struct Caso {
    std::string versao, entrada, saida;
  } casos[] = {{"3.00", "F", "16"}, {"3.00", "I", "17"}, {"3.00", "N", "18"},
               {"2.04", "F", "12"}, {"2.04", "I", "13"}, {"2.04", "NN", "14"}};
  for (const Caso& c : casos) {
    AmbienteSchalter a(true, c.versao);
    std::string aliq = c.entrada;
    // AchaAliquota is expected to find no entry for these letters, and to rewrite the string in
    // place to the index that firmware generation uses.
    EXPECT_EQ(a.SC()->AchaAliquota(aliq), nullptr);
    // For example "N" becomes "18" on 3.00, and "NN" becomes "14" on 2.04.
    EXPECT_EQ(aliq, c.saida) << c.versao << " " << c.entrada;
  }
  AmbienteSchalter a;
  // "T1" is taken as "T01": the base lookup finds index 01.
  std::string t = "T1";
  TVornECFAliquota* achada = a.SC()->AchaAliquota(t);
  ASSERT_NE(achada, nullptr);
  EXPECT_EQ(achada->Indice, "01");
}

TEST(SchalterFormasPagamento, GeracaoAntigaSoDinheiroSemPerguntar) {
  AmbienteSchalter a(true, "2.04");
  const size_t m = a.Marca();
  // The 2.04 table is built without any command, so Marca must not move.
  TVornECFFormasPagamento* l = a.ecf.FormasPagamento();
  ASSERT_EQ(l->Count(), 1);
  EXPECT_EQ(l->Items(0)->Indice, "00");
  EXPECT_EQ(l->Items(0)->Descricao, "Dinheiro");
  EXPECT_FALSE(l->Items(0)->PermiteVinculado);
  EXPECT_EQ(a.Marca(), m);
}

TEST(SchalterFormasPagamento, LeituraEProgramacao) {
  AmbienteSchalter a;
  a.impressora.Formas[1].TotalCent = 5000;
  TVornECFFormasPagamento* l = a.ecf.FormasPagamento();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(1)->Indice, "01");
  EXPECT_EQ(l->Items(1)->Descricao, "CARTAO");
  EXPECT_TRUE(l->Items(1)->PermiteVinculado);
  // 5000 cents gives 50.
  EXPECT_DOUBLE_EQ(l->Items(1)->Total, 50);
  const size_t m = a.Marca();
  std::string d = "CHEQUE";
  // The description is padded in place to 20 bytes and sent after "$" with the next free index,
  // 02.
  a.SC()->ProgramaFormaPagamento(d, false, "");
  EXPECT_EQ(d, Pad("CHEQUE", 20));
  EXPECT_THAT(a.ComandosDesde(m), ElementsAre("$02" + Pad("CHEQUE", 20)));
  ASSERT_EQ(a.ecf.FormasPagamento()->Count(), 3);
  // Entries hold descriptions as a read of the table gives them: trimmed.
  EXPECT_EQ(a.ecf.FormasPagamento()->Items(2)->Descricao, "CHEQUE");
  // The lookup finds the trimmed name that the table entry keeps.
  EXPECT_NE(a.SC()->AchaFPGDescricao("CHEQUE", true), nullptr);
}

TEST(SchalterFormasPagamento, ComVinculadoPerguntaAntesDeLigar) {
  AmbienteSchalter a;
  // Both tables are read before the mark, so only the programming commands are counted.
  a.ecf.FormasPagamento();
  a.ecf.ComprovantesNaoFiscais();
  Pessoa pessoa;
  // DefineInterface sets global state; AoSair puts back the headless state when the test ends,
  // even on failure.
  DefineInterface(&pessoa);
  AoSair volta([] { DefineInterface(nullptr); });
  const size_t m = a.Marca();
  std::string d = "TICKET";
  // With a linked receipt, the person is asked once; on yes, a non-fiscal receipt of the same
  // padded name is created with flags "NNNNS" and bound to index 02, the new payment method.
  a.SC()->ProgramaFormaPagamento(d, true, "");
  EXPECT_THAT(a.ComandosDesde(m),
              ElementsAre("$02" + Pad("TICKET", 20), "#02" + Pad("TICKET", 20) + std::string(20, ' ') + "NNNNS02"));
  ASSERT_EQ(pessoa.perguntas.size(), 1u);
  EXPECT_EQ(pessoa.perguntas[0],
            std::string("Atenção. Você irá criar um vinculo entre:\r\nForma de Pagamento: TICKET") +
                " e o \r\nComprovante não Fiscal: " + Pad("TICKET", 20) +
                "\r\n\r\nDessa maneira, toda vez que a Forma de Pagamento for utilizada, será OBRIGATÓRIA a emissao "
                "de um Comprovante Não Fiscal Vinculado. (Consulte o manual da Schalter)\r\n\r\nContinua com a "
                "operação ?");
  // The new payment method is expected to allow the linked receipt once the link is made.
  EXPECT_TRUE(a.ecf.FormasPagamento()->Items(2)->PermiteVinculado);
}

TEST(SchalterComprovantes, LeituraDaTabela) {
  AmbienteSchalter a;
  TVornECFComprovantesNaoFiscais* l = a.ecf.ComprovantesNaoFiscais();
  ASSERT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(0)->Descricao, "SANGRIA");
  EXPECT_FALSE(l->Items(0)->PermiteVinculado);
  // The counter and total come from the simulator's slot 0; 50 is a value in reais.
  EXPECT_EQ(l->Items(0)->Contador, 3);
  EXPECT_DOUBLE_EQ(l->Items(0)->Total, 50);
  EXPECT_EQ(l->Items(1)->Descricao, "CARTAO TEF");
  EXPECT_TRUE(l->Items(1)->PermiteVinculado);
  // The CARTAO TEF receipt is bound to payment method 01.
  EXPECT_EQ(l->Items(1)->FormaPagamento, "01");
}

TEST(SchalterComprovantes, Programacao) {
  // The flags D, A, C, P and V come from Tipo's letters; a number, or a "V"
  // with one, binds the payment method of that index.
  struct Caso {
    // sufixo is the five flag characters followed by the two-character payment index, "-1" when
    // none is bound.
    std::string tipo, sufixo;
  } casos[] = {{"", "SSSNN-1"},   {"D", "SNNNN-1"},   {"DP", "SNNSN-1"},  {"DAC", "SSSNN-1"},
               {"dacp", "SSSSN-1"}, {"P", "NNNSN-1"}, {"X", "NNNNN-1"},   {"V00", "NNNNS00"},
               {"0", "NNNNS00"},    {"v99", "NNNNS99"}, {"DV00", "NNNNS00"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE("[" + c.tipo + "]");
    // Each case starts afresh, so slot 02 is always the free one.
    AmbienteSchalter a;
    a.ecf.FormasPagamento();
    a.ecf.ComprovantesNaoFiscais();
    const size_t m = a.Marca();
    std::string d = "SUPRIMENTO";
    a.SC()->ProgramaComprovanteNaoFiscal(d, c.tipo, "");
    EXPECT_THAT(a.ComandosDesde(m), ElementsAre("#02" + Pad("SUPRIMENTO", 20) + std::string(20, ' ') + c.sufixo));
    // The simulator's slot 2 must hold exactly what the command carried.
    EXPECT_EQ(a.impressora.CNFs[2].Flags, c.sufixo.substr(0, 5));
    EXPECT_EQ(a.impressora.CNFs[2].Forma, c.sufixo.substr(5));
    EXPECT_EQ(a.ecf.ComprovantesNaoFiscais()->Count(), 3);
    EXPECT_EQ(a.ecf.ComprovantesNaoFiscais()->Items(2)->FormaPagamento, c.sufixo.substr(5));
  }
}

TEST(SchalterComprovantes, RecusasESemRespostaDaPessoa) {
  AmbienteSchalter a;
  a.ecf.FormasPagamento();
  a.ecf.ComprovantesNaoFiscais();
  const size_t quadros = a.impressora.Quadros.size();
  std::string d = "X";
  // Headless: no one says Yes.
  FalhaCom<Exception>([&] { a.SC()->ProgramaComprovanteNaoFiscal(d, "V01", ""); },
                      "Programaçao de Comprovante não Fiscal cancelada");
  // Index 05 is not in the payment table, so the driver refuses before asking anyone.
  FalhaCom<Exception>([&] { a.SC()->ProgramaComprovanteNaoFiscal(d, "V05", ""); },
                      "Forma de Pagamento: 05 não encontrada.");
  // Only a "V" whose index does not read as a number is refused.
  for (const char* tipo : {"V", "VX1", "DV", "PV-"})
    FalhaCom<Exception>([&] { a.SC()->ProgramaComprovanteNaoFiscal(d, tipo, ""); },
                        "A impressora Schalter necessita como \r\nparâmetro o Indice de uma Forma de Pagamento para "
                        "permitir \r\no Vinculado.\r\n\r\nExperimente passar para o parametro Tipo \r\no valor "
                        "\"V01\" onde 01 é o indice da Forma de Pagamento a \r\nser usada para o Vinculo.");
  // A Tipo of "123" is expected to be refused as an invalid command.
  EXPECT_THROW(a.SC()->ProgramaComprovanteNaoFiscal(d, "123", ""), EVornECFCMDInvalido);
  // None of the refusals above may send a frame to the printer.
  EXPECT_EQ(a.impressora.Quadros.size(), quadros);
  for (int i = 2; i <= 19; ++i) a.impressora.CNFs[static_cast<size_t>(i)] = {true, "C", false, "  ", 0, 0, "NNNNN"};
  // The cached table is still the old one; only the explicit read sees the filled slots, so it
  // must come before the attempt, which then finds no room.
  a.ecf.ComprovantesNaoFiscais();
  a.SC()->LerComprovantesNaoFiscais();
  FalhaCom<Exception>([&] { a.SC()->ProgramaComprovanteNaoFiscal(d, "", ""); },
                      "Não há espaço para programar novos Comprovantes não Fiscais");
}

TEST(SchalterLeituras, XZEMemoriaFiscal) {
  AmbienteSchalter a;
  const size_t m = a.Marca();
  a.ecf.LeituraX();
  // The reduction range is sent as two four-digit numbers after twelve zeros: 1 and 3 become
  // "0001" and "0003".
  a.ecf.LeituraMemoriaFiscal(1, 3);
  // Dates go as ddmmyy pairs: 1/12/2026 is "011226" and 14/12/2026 is "141226".
  a.ecf.LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14));
  EXPECT_THAT(a.ComandosDesde(m),
              ElementsAre("\x14" + std::string(8, ' '), "\xEC" "107",
                          std::string("\x15\x02") + std::string(12, '0') + "00010003",
                          std::string("\x15\x01") + "011226" "141226" + std::string(8, '0')));
  TLinhas linhas;
  // The serial reading must come back as the same lines each time.
  a.SC()->LeituraMemoriaFiscalSerial(1, 3, linhas);
  EXPECT_THAT(linhas, ElementsAre("LEITURA DA MEMORIA FISCAL", "REDUCAO 0001", "FIM"));
  linhas.clear();
  // Replies now arrive in 7-byte pieces, and the lines must still be rebuilt whole.
  a.impressora.TamanhoPedaco = 7;
  a.SC()->LeituraMemoriaFiscalSerial(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14), linhas);
  EXPECT_THAT(linhas, ElementsAre("LEITURA DA MEMORIA FISCAL", "REDUCAO 0001", "FIM"));
  // The serial reading by date uses the "\x15\x03" form.
  EXPECT_EQ(a.impressora.Comandos.back(), std::string("\x15\x03") + "011226" "141226" + std::string(8, '0'));
  const size_t quadros = a.impressora.Quadros.size();
  // A range outside what four digits hold, or a negative start, is expected to be refused before
  // any frame is sent.
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(1, 10000), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.LeituraMemoriaFiscal(-1, 3), EVornECFCMDInvalido);
  EXPECT_EQ(a.impressora.Quadros.size(), quadros);
}

}  // namespace
