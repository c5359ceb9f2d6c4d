// Sweda registers, identity and tables against the simulated printer: the
// counters of each register layout, the owner records, the header, dates,
// totals, sensors, and the rate, payment-method, report-type and non-fiscal
// tables read and programmed from a fresh, complete read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/DataHora.h"
#include "platform/Sistema.h"
#include "sweda/AmbienteSweda.h"

using namespace vorn;
using vorn::teste::AmbienteSweda;
using vorn::teste::Falha;
using vorn::teste::P;
using Cmds = std::vector<std::string>;

namespace {


// Each letter and version selects a different register layout in the simulated printer, and every
// reader must give the same counters from each. The serial number's length follows the layout: 11
// characters on A, 9 on C and F, 20 on ST. GRG and CDC exist only on ST and read as empty
// elsewhere.
TEST(SwedaRegistros, ContadoresPorLayout) {
  struct Caso {
    char letra;
    const char* versao;
    const char *cupom, *ccf, *gnf, *grg, *cdc, *cro, *serie, *cooDia;
  };
  const Caso casos[] = {
      {'A', "0.3", "000120", "000080", "000030", "", "", "0003", "SW031300000", "0120"},
      {'C', "1.2", "000120", "000080", "000030", "", "", "0003", "SW0313000", "0100"},
      {'F', "1.0", "000120", "000080", "000030", "", "", "0003", "SW0313000", "0100"},
      // ST: 27H; the day's first COO reads the same field as GNF.
      {'H', "1.0", "000120", "000080", "000030", "000005", "0002", "0003", "SW031300000000012345", "000030"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + c.versao);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    EXPECT_EQ(a.ecf.NumCupom(), c.cupom);
    EXPECT_EQ(a.ecf.NumCCF(), c.ccf);
    EXPECT_EQ(a.ecf.NumGNF(), c.gnf);
    EXPECT_EQ(a.ecf.NumGRG(), c.grg);
    EXPECT_EQ(a.ecf.NumCDC(), c.cdc);
    EXPECT_EQ(a.ecf.NumCRO(), c.cro);
    EXPECT_EQ(a.ecf.NumSerie(), c.serie);
    EXPECT_EQ(a.ecf.NumCOOInicioDia(), c.cooDia);
    // The printer's "001" style number is returned left-filled to four digits.
    EXPECT_EQ(a.ecf.NumECF(), "0001");
    EXPECT_EQ(a.ecf.NumCRZ(), "0042");
  }
}

TEST(SwedaRegistros, NumECFENumCROLidosUmaVezPorAtivacao) {
  AmbienteSweda a('H');
  a.Ativa();
  a.Marca();
  a.ecf.NumECF();
  a.ecf.NumCRO();
  a.ecf.NumECF();
  a.ecf.NumCRO();
  // Four calls after activation send only one "27F" and one "27G", so both values are kept from
  // the first read until deactivation.
  EXPECT_EQ(a.Desde(), (Cmds{"27F", "27G"}));
  // Deactivating drops the kept values, so after the next activation the changed number "007" is
  // read again and comes back as "0007".
  a.ecf.Desativar();
  a.impressora.NumECF = "007";
  a.Ativa();
  EXPECT_EQ(a.ecf.NumECF(), "0007");
}

// An error reply is sent again, three times in all, before EVornECFSemResposta.
TEST(SwedaRegistros, ContadorTentaTresVezes) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.impressora.Registros["271"] = ".-0001OCUPADO}";
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.NumCupom(); }).empty());
  // A reply that never reads as the register is no counter: no stand-in.
  a.impressora.Registros["271"] = ".+X}";
  a.Marca();
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.NumCupom(); }).empty());
  // A success reply that is not a register reply is retried the same way: three "271" sent after
  // the mark.
  EXPECT_EQ(a.Desde(), (Cmds{"271", "271", "271"}));
}

TEST(SwedaRegistros, UltimoItemSoNosLayoutsQueOTem) {
  AmbienteSweda a('H');
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "T01", 1, 1);
  a.ecf.VendeItem("2", "B", "T01", 1, 1);
  // On ST the item count is read from status "28"; two items sold give 2.
  EXPECT_EQ(a.ecf.NumUltimoItem(), 2);
  // A field that is no number: the library's error naming it.
  a.impressora.RespostasFixas["28"] = ".+0001X2AVENDAS  01}";
  // The error names the model with its sub-model suffix, then the unreadable field as it came.
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.NumUltimoItem(); }),
            "Erro retornado pela Impressora: Sweda ST100 (ST)\r\n\r\nN\xFAmero do \xFAltimo item ileg\xEDvel na "
            "resposta: X2A");

  EXPECT_TRUE(a.Drv().TemNumUltimoItem());

  // The 7000-III layout has no item count, and says so: its 0 is the base's
  // stand-in, which nothing may settle an item on.
  AmbienteSweda b('A', "0.3");
  // On 7000-III the count is answered without sending any command.
  b.Ativa();
  b.Marca();
  EXPECT_FALSE(b.Drv().TemNumUltimoItem());
  EXPECT_EQ(b.ecf.NumUltimoItem(), 0);
  EXPECT_TRUE(b.Desde().empty());
}

TEST(SwedaRegistros, ProprietarioERegistrosVazios) {
  AmbienteSweda a('H');
  a.impressora.Proprietarios[1] = {"98.765.432/0001-10", "IE DOIS", "IM DOIS"};
  a.Ativa();
  EXPECT_EQ(a.ecf.CNPJ(), "98.765.432/0001-10");
  EXPECT_EQ(a.ecf.IE(), "IE DOIS");
  EXPECT_EQ(a.ecf.IM(), "IM DOIS");
  // With a second owner record filled (index 1), the identity comes from it and the user number is
  // its position, "0002".
  EXPECT_EQ(a.ecf.NumUsuario(), "0002");

  // When record 0 is empty, the readers return empty texts instead of raising.
  AmbienteSweda b('H');
  b.impressora.Proprietarios[0] = {};
  b.Ativa();
  EXPECT_EQ(b.ecf.CNPJ(), "");
  EXPECT_EQ(b.ecf.NumUsuario(), "");
}

TEST(SwedaRegistros, ClicheDatasETotais) {
  AmbienteSweda a('H');
  a.Ativa();
  // Each header line is padded to 40 columns by P and joined with CR LF, with none after the last.
  EXPECT_EQ(a.ecf.Cliche(), P("LOJA DE TESTE LTDA", 40) + "\r\n" + P("RUA DAS FLORES, 100", 40) + "\r\n" +
                                P("CENTRO - SAO PAULO - SP", 40) + "\r\n" + P("CNPJ 12.345.678/0001-95", 40) + "\r\n" +
                                P("IE 123.456.789.110", 40));
  EXPECT_DOUBLE_EQ(a.ecf.DataHora(), EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
  EXPECT_DOUBLE_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 14));
  EXPECT_DOUBLE_EQ(a.ecf.DataHoraSwBasico(), EncodeDate(2025, 1, 1) + EncodeTime(8, 0, 0, 0));
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 12345.67);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 456.78);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 1.50);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 2.30);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 0.40);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 7.00);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributado(), 8.00);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributaria(), 9.00);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentosISSQN(), 0.11);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontosISSQN(), 0.12);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimosISSQN(), 0.13);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencaoISSQN(), 0.14);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributadoISSQN(), 0.15);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributariaISSQN(), 0.16);
  EXPECT_FALSE(a.ecf.HorarioVerao());
  // The flag is read from the printer on each call: changing it in the simulated printer changes
  // the very next answer.
  a.impressora.HorarioVerao = true;
  EXPECT_TRUE(a.ecf.HorarioVerao());

  // A reply that is not the register asked, or a field that is no number,
  // is no figure at all: the read raises (0 or today's date in its place
  // would go into the day's records).
  a.impressora.Registros["271"] = ".+0001}";
  EXPECT_THROW(a.ecf.GrandeTotal(), EVornECFSemResposta);
  EXPECT_THROW(a.ecf.TotalCancelamentos(), EVornECFSemResposta);
  EXPECT_THROW(a.ecf.DataMovimento(), EVornECFSemResposta);
  // The register kind is right but the field holds letters where a date and totals belong, so each
  // read raises.
  a.impressora.Registros["271"] = ".+C0011" + std::string(6, '9') + std::string(120, 'X') + "}";
  EXPECT_THROW(a.ecf.DataMovimento(), EVornECFSemResposta);
  EXPECT_THROW(a.ecf.VendaBruta(), EVornECFSemResposta);
  // A negative exempt total reads as none.
  a.impressora.Registros["273"] = ".+C001" "3" + std::string(14, ' ') + "-00000000100}";
  // After the kind character come 14 blanks, then the 12-character exempt total in cents: a
  // negative one gives 0, while a letter inside it raises.
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 0);
  a.impressora.Registros["273"] = ".+C001" "3" + std::string(14, ' ') + "0000000A0100}";
  EXPECT_THROW(a.ecf.TotalIsencao(), EVornECFSemResposta);
}

TEST(SwedaRegistros, SensoresEAMensagemDoStatus) {
  AmbienteSweda a('H');
  a.Ativa();
  EXPECT_FALSE(a.ecf.SensorPoucoPapel());
  EXPECT_FALSE(a.ecf.SensorCheque());
  EXPECT_FALSE(a.ecf.SensorGaveta());
  a.impressora.PoucoPapel = true;
  a.impressora.ChequePosicionado = true;
  a.impressora.GavetaAberta = true;
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
  EXPECT_TRUE(a.ecf.SensorCheque());
  EXPECT_TRUE(a.ecf.SensorGaveta());
  // Paper out reads as paper low on the status query, not as a failure.
  a.impressora.PoucoPapel = false;
  a.impressora.FimPapel = true;
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
  a.Marca();
  // The environment is built as C, but the simulated printer then reports letter B version 1.1.
  // For that identity the drawer query sends only "22".
  AmbienteSweda b('C', "1.1");
  b.impressora.Configura('B', "1.1");
  b.Ativa();
  b.Marca();
  b.ecf.SensorGaveta();
  EXPECT_EQ(b.Desde(), Cmds{"22"});
}

TEST(SwedaRegistros, TotalPagoPeloStatus) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10);
  // The payment-method table is read before paying so that the mark and command log below only
  // hold the payment itself.
  a.ecf.FormasPagamento();
  a.ecf.EfetuaPagamento("01", 3.33);
  // The paid total comes from the status after a partial payment, while the subtotal stays at the
  // items' 10.00.
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 3.33);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 10);
}

// Both layouts read the rates through the chain "293", "294", "295". The simulated printer starts
// with three rates, T01 at 18.00 among them. The X entry is skipped, so 4 remain with S07 last.
TEST(SwedaAliquotas, LeituraPorLayout) {
  for (char letra : {'A', 'H'}) {
    SCOPED_TRACE(letra);
    AmbienteSweda a(letra, letra == 'A' ? "0.3" : "1.0");
    a.impressora.Aliquotas.push_back({'S', 7, 500, 0});
    a.impressora.Aliquotas.push_back({'X', 8, 900, 0});  // no T or S: not a rate
    a.Ativa();
    a.Marca();
    TVornECFAliquotas* l = a.ecf.Aliquotas();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(a.Desde(), (Cmds{"293", "294", "295"}));
    ASSERT_EQ(l->Count(), 4);
    EXPECT_EQ(l->Items(0)->Indice, "T01");
    // Rates are stored in hundredths: 500 reads as 5.00.
    EXPECT_DOUBLE_EQ(l->Items(0)->Aliquota, 18.00);
    EXPECT_EQ(l->Items(3)->Indice, "S07");
    EXPECT_DOUBLE_EQ(l->Items(3)->Aliquota, 5.00);
    EXPECT_EQ(l->Items(3)->Tipo(), 'S');
  }
}

TEST(SwedaAliquotas, CadeiaQuebradaParaNoMeio) {
  AmbienteSweda a('H');
  a.impressora.Registros["294"] = ".-0001}";
  a.Ativa();
  // An error reply inside the chain makes the whole read fail.
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.LerAliquotas(); }).empty());
  // A reply of another kind breaks the chain: what "293" gave is not the
  // printer's table, so nothing is kept and the next use reads it again.
  a.impressora.Registros["294"] = ".+X}";
  a.Marca();
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.LerAliquotas(); }),
            "Erro retornado pela Impressora: Sweda ST100 (ST)\r\n\r\nA tabela de Aliquotas n\xE3o p\xF4" "de ser lida "
            "por inteiro");
  // The chain stops at the reply that broke it: "295" is never asked.
  EXPECT_EQ(a.Desde(), (Cmds{"293", "294"}));
  a.impressora.Registros.clear();
  // Nothing from the failed read was kept, so this use reads the full chain again and finds the
  // three rates.
  ASSERT_NE(a.ecf.Aliquotas(), nullptr);
  EXPECT_EQ(a.ecf.Aliquotas()->Count(), 3);
}

// The same for the payment methods and the report types: a chain broken by
// a reply of another kind fails the read and leaves no list behind.
TEST(SwedaTabelas, CadeiaQuebradaNaoFicaComoTabela) {
  struct Caso {
    const char* registrador;
    const char* tabela;
    bool explicita;
    std::function<void(TVornECF&)> le;
  };
  // "296" and "29N" are asked by the explicit reads, and "29R" and "27K" by the first use on ST.
  // Each one returns a success reply that is no register, and each must fail with the table's name
  // in the message.
  const Caso casos[] = {
      {"296", "Formas de Pagamento", true, [](TVornECF& e) { e.LerFormasPagamento(); }},
      {"29R", "Formas de Pagamento", false, [](TVornECF& e) { e.FormasPagamento(); }},
      {"29N", "Relat\xF3rios Gerenciais", true, [](TVornECF& e) { e.LerRelatoriosGerenciais(); }},
      {"27K", "Relat\xF3rios Gerenciais", false, [](TVornECF& e) { e.RelatoriosGerenciais(); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.registrador);
    AmbienteSweda a('H');
    a.Ativa();
    // Lists read before: an explicit read replaces them, a use reads them
    // only when absent.
    if (c.explicita) {
      a.ecf.FormasPagamento();
      a.ecf.RelatoriosGerenciais();
    }
    // Only the register under test is spoiled; the other tables still read normally.
    a.impressora.Registros[c.registrador] = ".+0001}";
    EXPECT_EQ(Falha<EVornECFSemResposta>([&] { c.le(a.ecf); }),
              std::string("Erro retornado pela Impressora: Sweda ST100 (ST)\r\n\r\nA tabela de ") + c.tabela +
                  " n\xE3o p\xF4" "de ser lida por inteiro");
    a.impressora.Registros.clear();
    ASSERT_NE(a.ecf.FormasPagamento(), nullptr);
    // After clearing, three payment methods and two report types come back, so a failed explicit
    // read did not leave its partial or earlier list in place.
    EXPECT_EQ(a.ecf.FormasPagamento()->Count(), 3);
    ASSERT_NE(a.ecf.RelatoriosGerenciais(), nullptr);
    EXPECT_EQ(a.ecf.RelatoriosGerenciais()->Count(), 2);
  }
}

// Each rate shows the total of its own position: a free slot between used
// ones (position 2 here) must not hand the next rate its neighbour's total.
TEST(SwedaAliquotas, TotaisNaPropriaPosicaoComVagaNoMeio) {
  // Both layouts must take each total from its rate's own position. Slots 1, 3, 9 and 15 leave
  // gaps between the used rates.
  for (char letra : {'C', 'H'}) {
    SCOPED_TRACE(letra);
    AmbienteSweda a(letra);
    // Totals that fill their 12 digits, first and last non-zero: a total
    // read one character off shows.
    a.impressora.Aliquotas = {{'T', 1, 1825, 123456789011}, {'S', 3, 715, 234567890121},
                              {'T', 9, 1275, 345678901231}, {'S', 15, 525, 456789012341}};
    a.Ativa();
    a.ecf.LerTotaisAliquota();
    TVornECFAliquotas* l = a.ecf.Aliquotas();
    ASSERT_EQ(l->Count(), 4);
    // A 12-digit cent total such as 123456789011 reads as 1234567890.11; a one-character shift
    // would change both end digits.
    const struct {
      const char* indice;
      double total;
    } esperados[] = {{"T01", 1234567890.11}, {"S03", 2345678901.21}, {"T09", 3456789012.31},
                     {"S15", 4567890123.41}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(l->Items(k)->Indice, esperados[k].indice);
      EXPECT_DOUBLE_EQ(l->Items(k)->Total, esperados[k].total) << esperados[k].indice;
    }
  }
}

TEST(SwedaAliquotas, AchaAliquotaPorCodigo) {
  AmbienteSweda a('H');
  a.Ativa();
  struct Caso {
    const char* entrada;
    const char* saida;
    bool acha;
  };
  for (const Caso& c : {Caso{"SF", "FS1", false}, Caso{"SN", "NS1", false}, Caso{"SI", "IS1", false},
                        Caso{"F", "F  ", false}, Caso{"i", "I  ", false}, Caso{"N1", "N  ", false},
                        Caso{"T01", "T01", true}, Caso{"TT01", "T01", true}, Caso{"S03", "S03", true},
                        Caso{"SS03", "S03", true}, Caso{"18", "T01", true}}) {
    SCOPED_TRACE(c.entrada);
    std::string aliquota = c.entrada;
    TVornECFAliquota* r = a.Drv().AchaAliquota(aliquota);
    EXPECT_EQ(r != nullptr, c.acha);
    EXPECT_EQ(aliquota, c.saida);
  }
  std::string x = "T09";
  // A taxed code that is not in the table raises instead of returning null.
  EXPECT_FALSE(Falha<EVornECFCMDInvalido>([&] { a.Drv().AchaAliquota(x); }).empty());
}

TEST(SwedaAliquotas, ProgramaNaPrimeiraPosicaoLivre) {
  AmbienteSweda a('H');
  a.impressora.Aliquotas = {{'T', 1, 1800, 0}, {'S', 2, 500, 0}};
  a.Ativa();
  a.Marca();
  a.ecf.ProgramaAliquota(12, 'T', "0");
  // T01 and S02 are taken, so 12% goes to the first free slot, 03. The command is "33", the type,
  // two digits of slot and four of hundredths: "33T031200".
  EXPECT_EQ(a.AcoesDesde(), Cmds{"33T031200"});
  EXPECT_NE(a.ecf.AchaAliquotaIndice("T03"), nullptr);
  a.ecf.ProgramaAliquota(7.5, 's', "09");
  // A lower-case type is upper-cased, and the slot asked for ("09") is used; 7.5 is sent as
  // "0750".
  EXPECT_EQ(a.AcoesDesde().back(), "33S090750");

  AmbienteSweda cheio('H');
  cheio.impressora.Aliquotas.clear();
  for (int i = 1; i <= 15; ++i) cheio.impressora.Aliquotas.push_back({'T', i, 100 * i, 0});
  cheio.Ativa();
  cheio.Marca();
  // With all 15 slots used, the request is refused before any command goes out.
  EXPECT_EQ(Falha<Exception>([&] { cheio.ecf.ProgramaAliquota(3, 'T', ""); }),
            "N\xE3o h\xE1 espa\xE7o para programar novas Aliquotas");
  // A rate of 100 is rejected as an invalid command, and nothing is sent either.
  EXPECT_FALSE(Falha<EVornECFCMDInvalido>([&] { cheio.ecf.ProgramaAliquota(100, 'T', "1"); }).empty());
  EXPECT_TRUE(cheio.AcoesDesde().empty());
}

TEST(SwedaFormas, LeituraPorLayout) {
  struct Caso {
    char letra;
    const char* versao;
    Cmds registros;
    bool flags;
  };
  const Caso casos[] = {{'A', "0.3", {"295", "296"}, true},
                        {'C', "1.2", {"295", "296"}, true},
                        {'F', "1.0", {"295", "296", "29Q", "29R"}, true},
                        {'H', "1.0", {"295", "296", "29Q", "29R"}, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.letra);
    AmbienteSweda a(c.letra, c.versao);
    // Six methods are added to the simulated printer's three; the even-numbered ones allow a
    // linked receipt.
    for (int i = 4; i <= 9; ++i) a.impressora.Formas.push_back({"FORMA " + std::to_string(i), i % 2 == 0});
    a.impressora.Formas[1].TotalCent = 4321;
    a.Ativa();
    a.Marca();
    TVornECFFormasPagamento* l = a.ecf.FormasPagamento();
    // Layouts A and C hold ten methods in "295" and "296"; F and ST also read "29Q" and "29R".
    EXPECT_EQ(a.Desde(), c.registros);
    ASSERT_EQ(l->Count(), 9);
    EXPECT_EQ(l->Items(0)->Indice, "01");
    EXPECT_EQ(l->Items(0)->Descricao, "DINHEIRO");
    EXPECT_FALSE(l->Items(0)->PermiteVinculado);
    EXPECT_TRUE(l->Items(1)->PermiteVinculado);
    EXPECT_EQ(l->Items(8)->Descricao, "FORMA 9");
    EXPECT_FALSE(l->Items(8)->PermiteVinculado);
    a.ecf.LerTotaisFormaPagamento();
    // The total of 4321 cents reads as 43.21. Layout A shows 0 for it.
    EXPECT_DOUBLE_EQ(l->Items(1)->Total, c.letra == 'A' ? 0 : 43.21);
  }
}

// The ST keeps twenty methods: the totals of methods 11 to 20 come from
// "27L", twelve digits each.
TEST(SwedaFormas, TotaisDasVinteFormasNoST) {
  AmbienteSweda a('H');
  a.impressora.Formas.clear();
  // Method i holds 100000*i + 1234*i + 56 cents: method 1 is 101290, or 1012.90. Every one of the
  // 20 has different digits, so a wrong slot in "27L" shows.
  for (int i = 1; i <= 20; ++i)
    a.impressora.Formas.push_back({"FORMA " + std::to_string(i), true, 100000 * i + 1234 * i + 56});
  a.Ativa();
  a.ecf.LerTotaisFormaPagamento();
  TVornECFFormasPagamento* l = a.ecf.FormasPagamento();
  ASSERT_EQ(l->Count(), 20);
  for (int i = 1; i <= 20; ++i)
    EXPECT_DOUBLE_EQ(l->Items(i - 1)->Total, (100000 * i + 1234 * i + 56) / 100.0) << i;
}

TEST(SwedaFormas, ProgramaComATabelaInteira) {
  struct Caso {
    char letra;
    const char* versao;
    std::string tabela;
  };
  // Older layouts send the whole table with "39": A as 15-column descriptions only, C and F with a
  // linked-receipt flag before each. The new method sits at the requested slot 2. ST sends only
  // the new method with its flag.
  const Caso casos[] = {
      {'A', "0.3", P("DINHEIRO", 15) + P("VALE", 15) + P("CHEQUE", 15) + P("CARTAO", 15)},
      {'C', "1.2", "N" + P("DINHEIRO", 15) + "S" + P("VALE", 15) + "S" + P("CHEQUE", 15) + "S" + P("CARTAO", 15)},
      {'F', "1.0", "N" + P("DINHEIRO", 15) + "N" + P("VALE", 15) + "S" + P("CHEQUE", 15) + "S" + P("CARTAO", 15)},
      {'H', "1.0", "N" + P("VALE", 15)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.letra);
    AmbienteSweda a(c.letra, c.versao);
    a.Ativa();
    a.Marca();
    std::string d = "VALE";
    a.ecf.ProgramaFormaPagamento(d, false, "2");
    EXPECT_EQ(a.AcoesDesde(), Cmds{"39" + c.tabela});
    EXPECT_NE(a.ecf.AchaFPGDescricao("VALE", true), nullptr);
    // Existing methods kept.
    EXPECT_NE(a.ecf.AchaFPGDescricao("CARTAO", true), nullptr);
  }
}

TEST(SwedaFormas, LeituraIncompletaNaoProgramaNada) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.FormasPagamento();  // a list from an earlier read
  // An error reply to "296" fails the read before any programming.
  a.impressora.Registros["296"] = ".-0001OCUPADA}";
  a.Marca();
  std::string d = "VALE";
  EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.ProgramaFormaPagamento(d, true, ""); }).empty());
  // A success reply that is no register fails too, and the message says nothing was programmed.
  a.impressora.Registros["296"] = ".+0001}";
  EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.ProgramaFormaPagamento(d, true, ""); }).find("nada foi programado"),
            std::string::npos);
  // No "39" command went out in either case, though a list from an earlier read was still in
  // memory.
  EXPECT_TRUE(a.AcoesDesde().empty());
}

// A table reply spoiled on the way (its first byte: the protocol has no
// check byte) fails the read with the exchange's error and its ERRO block;
// nothing of it is kept, so the payment that needed the table goes through
// once the line is whole again, sent once.
TEST(SwedaFormas, RespostaEstragadaNaoFicaComoTabela) {
  AmbienteSweda a('H');
  // The process id in the name keeps parallel runs from sharing one log; the file is deleted
  // before and after.
  const std::string log = ::testing::TempDir() + "sweda_formas_estragada_" + std::to_string(::getpid()) + ".txt";
  ApagaArquivo(log);
  a.ecf.SetArqLOG(log);
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10.00);
  a.ecf.SubtotalizaCupom();
  // Only the first byte of the next reply is spoiled, turning "." into "?".
  a.impressora.CorrompeProximoCheck = true;  // the reply to "295"
  a.Marca();
  const std::string erro = Falha<EVornECFSemResposta>([&] { a.ecf.EfetuaPagamento("01", 10.00); });
  EXPECT_NE(erro.find("Resposta desconhecida da impressora: ?+T001"), std::string::npos) << erro;
  // The payment command is never sent: the table read fails first, so the printer books nothing.
  EXPECT_EQ(a.Desde(), Cmds{"295"});
  std::string conteudo;
  LeArquivo(log, conteudo);
  // The log holds the same text as the exception, inside the ERRO block.
  EXPECT_NE(conteudo.find("----------------- ERRO -----------------\r\n" + erro + "\r\n"), std::string::npos);
  EXPECT_EQ(a.ecf.Estado(), estPagamento);

  // Once the line is whole, the same call reads the table again and pays.
  a.ecf.EfetuaPagamento("01", 10.00);
  a.ecf.FechaCupom();
  // Method 01 starts at 112233 cents and grows by exactly 1000, so the payment went through once.
  EXPECT_EQ(a.impressora.Formas[0].TotalCent, 112233 + 1000);
  EXPECT_EQ(a.ecf.AchaFPGIndice("03")->Descricao, "CARTAO");
  ApagaArquivo(log);
}

TEST(SwedaFormas, SemEspaco) {
  AmbienteSweda a('C', "1.2");
  a.impressora.Formas.clear();
  // The C layout holds ten methods; with all ten used, the eleventh is refused before sending.
  for (int i = 1; i <= 10; ++i) a.impressora.Formas.push_back({"F" + std::to_string(i), true});
  a.Ativa();
  a.Marca();
  std::string d = "NOVA";
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.ProgramaFormaPagamento(d, true, ""); }),
            "N\xE3o h\xE1 espa\xE7o para programar novas Formas de Pagamento");
  EXPECT_TRUE(a.AcoesDesde().empty());
}

TEST(SwedaRelatoriosGerenciais, LeituraEProgramacao) {
  AmbienteSweda a('H');
  // The report type in slot 5 is listed as "05": indices follow the printer's slots, not the list
  // order.
  a.impressora.RGs[4] = "QUINTO";
  a.Ativa();
  TVornECFRelatoriosGerenciais* l = a.ecf.RelatoriosGerenciais();
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->Items(0)->Indice, "01");
  EXPECT_EQ(l->Items(0)->Descricao, "GERAL");
  EXPECT_EQ(l->Items(0)->Contador, 7);
  EXPECT_EQ(l->Items(1)->Indice, "02");
  EXPECT_EQ(l->Items(1)->Descricao, "FECHAMENTO");
  EXPECT_EQ(l->Items(2)->Indice, "05");

  a.Marca();
  // The description is trimmed in place and sent padded to 15 columns after "32".
  std::string d = "  SANGRIAS  ";
  a.ecf.ProgramaRelatorioGerencial(d, "");
  EXPECT_EQ(d, "SANGRIAS");
  EXPECT_EQ(a.AcoesDesde(), Cmds{"32" + P("SANGRIAS", 15)});
  EXPECT_NE(a.ecf.AchaRGDescricao("SANGRIAS", true), nullptr);
  std::string dup = "GERAL";
  // A description that already exists is refused.
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.ProgramaRelatorioGerencial(dup, ""); }),
            "Relat\xF3rio Gerencial (GERAL) j\xE1 existe.");

  AmbienteSweda b('C', "1.2");
  b.Ativa();
  // Without MFD the layout has no report types and refuses to program them.
  EXPECT_EQ(b.ecf.RelatoriosGerenciais()->Count(), 0);
  std::string x = "X";
  EXPECT_EQ(Falha<Exception>([&] { b.ecf.ProgramaRelatorioGerencial(x, ""); }),
            "Impressoras sem MFD n\xE3o suportam Programa\xE7\xE3o de Relat\xF3rios Gerenciais");
}

TEST(SwedaRelatoriosGerenciais, TabelaCheia) {
  AmbienteSweda a('H');
  // All 30 slots in use: the request is refused and nothing is sent.
  for (int i = 0; i < 30; ++i) a.impressora.RGs[static_cast<size_t>(i)] = "RG " + std::to_string(i + 1);
  a.Ativa();
  a.Marca();
  std::string d = "NOVO";
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.ProgramaRelatorioGerencial(d, ""); }),
            "N\xE3o h\xE1 espa\xE7o para programar novos RGs");
  EXPECT_TRUE(a.AcoesDesde().empty());
}

TEST(SwedaNaoFiscais, LeituraComAsVagasDaImpressora) {
  for (char letra : {'A', 'H'}) {
    SCOPED_TRACE(letra);
    AmbienteSweda a(letra, letra == 'A' ? "0.3" : "1.0");
    // Slots 1 and 2 are the supply "A " and withdrawal "B ", so slot 20 is listed as index "18"
    // and slot 52 as "50".
    a.impressora.CNF[19] = "+DECIMO OITAVO";  // slot 20: the last of the small layout
    if (letra == 'H') a.impressora.CNF[51] = "+CINQUENTA";
    a.impressora.TotaisCNF[1] = 1234;
    a.impressora.ContadoresCNF[1] = 3;
    a.Ativa();
    a.Marca();
    TVornECFComprovantesNaoFiscais* l = a.ecf.ComprovantesNaoFiscais();
    // The small layout ends at "299"; ST reads on through "29D" for its wider table.
    const Cmds lidos = letra == 'A' ? Cmds{"297", "298", "299"}
                                    : Cmds{"297", "298", "299", "29A", "29B", "29C", "29D"};
    EXPECT_EQ(a.Desde(), lidos);
    ASSERT_EQ(l->Count(), letra == 'A' ? 6 : 7);
    EXPECT_EQ(l->Items(0)->Indice, "A ");
    EXPECT_EQ(l->Items(0)->Descricao, "+SUPRIMENTO");
    EXPECT_EQ(l->Items(1)->Indice, "B ");
    EXPECT_EQ(l->Items(2)->Indice, "01");
    EXPECT_EQ(l->Items(5)->Indice, "18");
    if (letra == 'H') {
      EXPECT_EQ(l->Items(6)->Indice, "50");
    }
    if (letra == 'A') {
      // That layout keeps no totals: refused, never a day of zeros.
      EXPECT_FALSE(Falha<EVornECFErro>([&] { a.ecf.LerTotaisComprovanteNaoFiscal(); }).empty());
      continue;
    }
    // Type 02 was booked 3 times for 1234 cents, shown as 12.34.
    a.ecf.LerTotaisComprovanteNaoFiscal();
    EXPECT_EQ(l->Items(3)->Contador, 3);
    EXPECT_DOUBLE_EQ(l->Items(3)->Total, 12.34);
  }
}

// The day's non-fiscal total is every slot the printer books: its own supply
// ("A ") and withdrawal ("B ") slots too, read from "277" ahead of type 01.
TEST(SwedaNaoFiscais, TotaisCobremSuprimentoESangria) {
  for (auto [letra, versao] : {std::pair{'C', "1.0"}, {'C', "1.1"}, {'C', "1.2"}, {'F', "1.2"}, {'H', "1.2"}}) {
    SCOPED_TRACE(std::string(1, letra) + versao);
    AmbienteSweda a(letra, versao);
    a.Ativa();
    // The supply books into slot "A " and the "B " receipt into slot "B ", which is why these are
    // checked in TotaisABCent.
    a.ecf.Suprimento("", "SUPRIMENTO", 37.77, "DINHEIRO");
    a.ecf.EmiteComprovanteNaoFiscal("B ", 12.13, "01", "");
    a.ecf.EmiteComprovanteNaoFiscal("02", 4.57, "01", "");
    EXPECT_EQ(a.impressora.TotaisABCent[0], 3777);
    EXPECT_EQ(a.impressora.TotaisABCent[1], 1213);
    a.Marca();
    EXPECT_DOUBLE_EQ(a.ecf.TotalNaoFiscal(), 37.77 + 12.13 + 4.57);
    // The sum needs all eight registers from "277" to "27E"; "277" holds the "A " and "B " slots
    // ahead of type 01.
    EXPECT_EQ(a.Desde(), (Cmds{"277", "278", "279", "27A", "27B", "27C", "27D", "27E"}));
    TVornECFComprovantesNaoFiscais* l = a.ecf.ComprovantesNaoFiscais();
    EXPECT_EQ(l->Items(0)->Contador, 1);
    EXPECT_DOUBLE_EQ(l->Items(0)->Total, 37.77);
    EXPECT_DOUBLE_EQ(l->Items(1)->Total, 12.13);
    EXPECT_DOUBLE_EQ(l->Items(3)->Total, 4.57);

    // A digit of the supply slot spoiled on the line: no partial sum.
    std::string r = a.impressora.Registrador("277");
    // 1-based, the counter is 56 to 59 and the total starts at 60; index 69 is the total's
    // eleventh digit.
    r[55 + 4 + 10] = '?';  // characters 56-59 the counter, then the total
    a.impressora.Registros["277"] = r;
    EXPECT_FALSE(Falha<EVornECFSemResposta>([&] { a.ecf.TotalNaoFiscal(); }).empty());
  }
}

TEST(SwedaNaoFiscais, CadeiaQuebradaDeixaALista) {
  AmbienteSweda a('H');
  a.impressora.Registros["29B"] = ".+0001}";
  a.Ativa();
  // A broken chain at activation leaves no list, and a lookup then returns null instead of
  // raising.
  EXPECT_EQ(a.ecf.ComprovantesNaoFiscais(), nullptr);
  EXPECT_EQ(a.ecf.AchaCNFDescricao("SANGRIA", false), nullptr);
  a.impressora.Registros.clear();
  ASSERT_NE(a.ecf.ComprovantesNaoFiscais(), nullptr);
  a.impressora.Registros["29B"] = ".+0001}";
  // With a list already read, a later explicit read broken the same way keeps the existing five
  // entries.
  a.ecf.LerComprovantesNaoFiscais();
  EXPECT_EQ(a.ecf.ComprovantesNaoFiscais()->Count(), 5);
}

TEST(SwedaNaoFiscais, AchaPelaDescricaoComOuSemSinal) {
  AmbienteSweda a('H');
  a.Ativa();
  EXPECT_EQ(a.ecf.AchaCNFDescricao("sangria", true)->Indice, "B ");
  EXPECT_EQ(a.ecf.AchaCNFDescricao("-SANGRIA", true)->Indice, "B ");
  // With false, a part of the description is enough. With true, the whole description must match,
  // ignoring case and the leading sign.
  EXPECT_EQ(a.ecf.AchaCNFDescricao("CONTA", false)->Indice, "02");
  EXPECT_EQ(a.ecf.AchaCNFDescricao("CONTA", true), nullptr);
}

TEST(SwedaNaoFiscais, Programacao) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.Marca();
  std::string d = "ALUGUEL";
  a.ecf.ProgramaComprovanteNaoFiscal(d, "", "2");
  // The C layout sends its whole table after "38N", each entry in 15 columns and the group title
  // first. The new entry takes slot 2 with the default "+" sign.
  EXPECT_EQ(a.AcoesDesde(), Cmds{"38N" + P("&RECEBIMENTOS", 15) + P("+ALUGUEL", 15) + P("+CONTA DE LUZ", 15) +
                                 P("+CONTA DE AGUA", 15)});
  EXPECT_EQ(a.ecf.AchaCNFDescricao("ALUGUEL", true)->Indice, "02");

  AmbienteSweda st('H');
  st.Ativa();
  st.Marca();
  std::string s = "RETIRADA";
  st.ecf.ProgramaComprovanteNaoFiscal(s, "-", "");
  // ST sends only the new entry with the sign asked for.
  EXPECT_EQ(st.AcoesDesde(), Cmds{"38N" + P("-RETIRADA", 15)});

  // Only "&", "+" and "-" are accepted as signs.
  EXPECT_EQ(Falha<Exception>([&] { st.ecf.ProgramaComprovanteNaoFiscal(s, "*", ""); }),
            "Os Tipos v\xE1lidos para Sweda s\xE3o:\r\n&  Cria\xE7" "ao de um novo Grupo (Titulo)\r\n+  Entrada de "
            "Recursos\r\n-  Saida de Recursos\r\n\r\nDentro de um Grupo (titulo) deve ter\r\napenas legendas de mesmo "
            "sinal");
}

TEST(SwedaNaoFiscais, TabelaCheiaRecusadaAntesDeEnviar) {
  AmbienteSweda a('C', "1.2");
  // Slots 3 to 52 plus the printer's own two fill the table, so the next type is refused before
  // sending.
  for (size_t i = 2; i < 52; ++i) a.impressora.CNF[i] = "+TIPO " + std::to_string(i);
  a.Ativa();
  a.Marca();
  std::string d = "MAIS UM";
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.ProgramaComprovanteNaoFiscal(d, "+", ""); }),
            "N\xE3o h\xE1 espa\xE7o para programar novos Comprovantes n\xE3o Fiscais");
  EXPECT_TRUE(a.AcoesDesde().empty());
}

TEST(SwedaNaoFiscais, LeituraIncompletaNaoProgramaNada) {
  AmbienteSweda a('C', "1.2");
  a.Ativa();
  a.ecf.ComprovantesNaoFiscais();
  // A success reply that is no register in the middle of the chain fails the read, and nothing is
  // programmed.
  a.impressora.Registros["299"] = ".+0001}";
  a.Marca();
  std::string d = "NOVO";
  EXPECT_NE(Falha<EVornECFSemResposta>([&] { a.ecf.ProgramaComprovanteNaoFiscal(d, "+", ""); })
                .find("nada foi programado"),
            std::string::npos);
  EXPECT_TRUE(a.AcoesDesde().empty());
}

}  // namespace

// A reader whose field came with a byte the printer never writes there (a
// digit the line spoiled) raises: never a 0, an empty text or another number
// that the RFD writer would sign as the printer's.
TEST(SwedaRegistros, CampoEstragadoLevanta) {
  struct CampoEstragado {
    const char* leitor;
    const char* registro;
    // Positions are 1-based and fall inside the field each reader takes, so the spoiled byte
    // always lands in data the reader must check.
    size_t posicao;  // 1-based, inside the field the reader takes
    std::function<void(TVornECF&)> le;
  };
  for (const char letra : {'C', 'H'}) {
    // ST keeps the serial number, GNF and COO in "27H", so both the register and the position
    // change with the layout.
    const bool st = letra == 'H';
    const std::vector<CampoEstragado> casos = {
        {"NumECF", "27F", 5, [](TVornECF& e) { e.NumECF(); }},
        {"NumCRO", "27G", 17, [](TVornECF& e) { e.NumCRO(); }},
        {"NumCRZ", "271", 42, [](TVornECF& e) { e.NumCRZ(); }},
        {"NumSerie", st ? "27H" : "273", st ? 10u : 14u, [](TVornECF& e) { e.NumSerie(); }},
        {"CNPJ", "29H", 9, [](TVornECF& e) { e.CNPJ(); }},
        {"IE", "29H", 31, [](TVornECF& e) { e.IE(); }},
        {"NumGNF", st ? "27H" : "271", st ? 53u : 119u, [](TVornECF& e) { e.NumGNF(); }},
        {"NumCupom", st ? "27H" : "271", st ? 77u : 16u, [](TVornECF& e) { e.NumCupom(); }},
        {"LerTotaisFormaPagamento", "276", 20, [](TVornECF& e) { e.LerTotaisFormaPagamento(); }},
        {"Subtotal", "28", 40, [](TVornECF& e) { e.Subtotal(); }},
        {"NumUltimoItem", "28", 8, [](TVornECF& e) { e.NumUltimoItem(); }},
    };
    for (const CampoEstragado& c : casos) {
      SCOPED_TRACE(std::string(1, letra) + " " + c.leitor);
      AmbienteSweda a(letra, "1.2");
      a.Ativa();
      // The payment table is read first so that the totals read fails only on the spoiled field.
      a.ecf.FormasPagamento();
      const std::string reg = c.registro;
      // Status "28" is spoiled through a fixed reply, registers through the register map.
      std::string r = reg == "28" ? a.impressora.Status28() : a.impressora.Registrador(reg);
      ASSERT_GT(r.size(), c.posicao);
      // The position is 1-based, hence the minus one; the ASSERT above keeps it inside the reply.
      r[c.posicao - 1] = '?';
      if (reg == "28")
        a.impressora.RespostasFixas["28"] = r;
      else
        a.impressora.Registros[reg] = r;
      EXPECT_THROW(c.le(a.ecf), EVornECFSemResposta);
    }
  }
}
