// Urano registers, tables and totals against the simulated printer.
#include <gtest/gtest.h>

#include "urano/UranoTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

// A clock register that is no date or time (damaged, short, another
// register's) is refused as the library's error naming the field, with the
// ERRO block of its command in the log, never a conversion error.
TEST(UranoIdentidade, DataHoraDanificadaERecusada) {
  // Every refused field's message starts with this prefix, in the exception and in the log's ERRO
  // block alike.
  const std::string prefixo = "Resposta inválida da Impressora Urano: ";
  const struct {
    std::string data, hora, mensagem;
  } casos[] = {
      {"ab/12/26", "10:00:00", "data não é uma data (ab/12/26)"},
      {"31/02/26", "10:00:00", "data não é uma data (31/02/26)"},
      {"", "10:00:00", "data não é uma data ()"},
      {"14/12/26", "25:00:00", "hora não é uma hora (25:00:00)"},
      {"14/12/26", "10:0", "hora não é uma hora (10:0)"},
      {"14/12/26", "UR0000012345", "hora não é uma hora (UR000001)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.data + " " + c.hora);
    // Each case builds a fresh environment, so one case's log cannot satisfy the next.
    AmbienteUrano a(true, true);
    a.impressora.Data = c.data;
    a.impressora.Hora = c.hora;
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.DataHora(); }, prefixo + c.mensagem);
    std::string log;
    LeArquivo(a.log, log);
    EXPECT_NE(log.find("----------------- ERRO -----------------\r\n" + prefixo + c.mensagem), std::string::npos);
    // With good values back, the same component reads the clock again. No bad value stays behind,
    // and the two-digit year "26" gives 2026.
    a.impressora.Data = "14/12/26";
    a.impressora.Hora = "10:00:00";
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", a.ecf.DataHora()), "14/12/2026 10:00:00");
  }
}

TEST(UranoIdentidade, Registros) {
  AmbienteUrano a;
  EXPECT_EQ(a.ecf.NumSerie(), "UR0000012345");
  EXPECT_EQ(a.ecf.NumECF(), "0003");
  EXPECT_EQ(a.ecf.NumCRO(), "0002");
  EXPECT_EQ(a.ecf.NumCRZ(), "0030");
  EXPECT_EQ(a.ecf.NumCupom(), "000500");
  EXPECT_EQ(a.ecf.NumGNF(), "000010");
  EXPECT_EQ(a.ecf.NumCOOInicioDia(), "000480");
  EXPECT_EQ(a.ecf.CNPJ(), "12.345.678/0001-95");
  EXPECT_EQ(a.ecf.IE(), "123.456.789.110");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", a.ecf.DataHora()), "14/12/2026 10:00:00");
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 20000.00);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 123.45);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0);
  // Only commands sent from here on are counted. NumECF, NumCRO and NumVersao answer from values
  // already held and send nothing, while NumSerie is read again each time.
  a.Limpa();
  a.ecf.NumECF();
  a.ecf.NumCRO();
  a.ecf.NumVersao();
  EXPECT_TRUE(a.Cmds().empty());
  a.ecf.NumSerie();
  EXPECT_EQ(a.Cmds(), std::vector<std::string>{"2425XXXXX"});
}

TEST(UranoTotais, DoDia) {
  AmbienteUrano a;
  // The simulator keeps totals in cents, and the driver gives them in units: 150 becomes 1.50 and
  // 999 becomes 9.99.
  a.impressora.DescontoCent = 150;
  a.impressora.AcrescimoCent = 25;
  a.impressora.CanceladoCent = 999;
  a.impressora.IsentoCent = 1000;
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 1.50);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 0.25);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 9.99);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 10.00);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributado(), 0);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributaria(), 0);
}

TEST(UranoTabelas, AliquotasComISS) {
  AmbienteUrano a;
  a.impressora.TotaisTaxa[0] = 1234;
  a.impressora.TotaisTaxa[1] = 500;
  a.impressora.TotaisTaxa[2] = 77;
  // Reading the totals also builds the rate list. Index "02" carries 'S', the ISS mark, and the
  // rest carry 'T'.
  a.ecf.LerTotaisAliquota();
  auto* l = a.ecf.ECF()->Aliquotas();
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->Items(0)->Indice, "00");
  EXPECT_DOUBLE_EQ(l->Items(0)->Aliquota, 18.00);
  EXPECT_EQ(l->Items(0)->Tipo(), 'T');
  EXPECT_DOUBLE_EQ(l->Items(1)->Aliquota, 12.00);
  EXPECT_EQ(l->Items(2)->Indice, "02");
  EXPECT_DOUBLE_EQ(l->Items(2)->Aliquota, 5.00);
  EXPECT_EQ(l->Items(2)->Tipo(), 'S');
  EXPECT_DOUBLE_EQ(l->Items(0)->Total, 12.34);
  EXPECT_DOUBLE_EQ(l->Items(1)->Total, 5.00);
  const std::vector<std::string> esperado = {"2434XXXXX", "2435XXXXX", "2436XXXXX", "2437XXXXX", "2438XXXXX",
                                             "2439XXXXX", "2440XXXXX", "2406XXXXX", "2407XXXXX", "2408XXXXX"};
  // Cmds pins the exact ten reads and their order, so a change in the read sequence fails here.
  EXPECT_EQ(a.Cmds(), esperado);
}

// A free rate (01) and a free payment method (01) between used ones: every
// later entry keeps the total of its own register.
TEST(UranoTabelas, TotaisNoProprioRegistroComVagaNoMeio) {
  AmbienteUrano a;
  // Registers 01, 03, 05 and 06 are empty and give no rate, so the list has 00, 02 and 04. Item 1
  // has index "02", and its total comes from register 2 (234567 becomes 2345.67), never from the
  // unused 999999.
  a.impressora.Taxas = {"18,00", "", "05,S00", "", "12,00", "", ""};
  a.impressora.TotaisTaxa = {123456, 999999, 234567, 888888, 345678, 777777, 666666};
  // Payment method 01 is empty, so "Cheque" at 02 is the second form, with 445566 becoming
  // 4455.66.
  a.impressora.Formas[1] = "";
  a.impressora.Formas[2] = "Cheque";
  a.impressora.TotaisForma = {112233, 998877, 445566, 5, 6, 7, 8, 9, 10, 11};
  a.ecf.LerTotaisAliquota();
  auto* l = a.ecf.ECF()->Aliquotas();
  ASSERT_EQ(l->Count(), 3);
  EXPECT_EQ(l->Items(1)->Indice, "02");
  EXPECT_DOUBLE_EQ(l->Items(0)->Total, 1234.56);
  EXPECT_DOUBLE_EQ(l->Items(1)->Total, 2345.67);
  EXPECT_DOUBLE_EQ(l->Items(2)->Total, 3456.78);
  a.ecf.LerTotaisFormaPagamento();
  auto* f = a.ecf.ECF()->FormasPagamento();
  ASSERT_EQ(f->Count(), 2);
  EXPECT_EQ(f->Items(1)->Indice, "02");
  EXPECT_DOUBLE_EQ(f->Items(0)->Total, 1122.33);
  EXPECT_DOUBLE_EQ(f->Items(1)->Total, 4455.66);
}

TEST(UranoTabelas, DuasAliquotasEOutrasZero) {
  AmbienteUrano a;
  // A rate of "0,00" counts as unused, just like an empty register.
  a.impressora.Taxas = {"18,00", "12,00", "0,00", "", "", "", ""};
  a.ecf.LerAliquotas();
  EXPECT_EQ(a.ecf.ECF()->Aliquotas()->Count(), 2);
}

TEST(UranoTabelas, AchaAliquota) {
  AmbienteUrano a;
  const std::tuple<std::string, std::string, bool> casos[] = {
      {"F", "16", false}, {"I", "17", false}, {"N", "18", false}, {"T1", "01", true}, {"T02", "02", true},
  };
  for (const auto& [e, codigo, achada] : casos) {
    std::string al = e;
    TVornECFAliquota* r = a.ecf.ECF()->AchaAliquota(al);
    // AchaAliquota rewrites its argument in place to the code it resolved.
    EXPECT_EQ(al, codigo) << e;
    EXPECT_EQ(r != nullptr, achada) << e;
  }
}

TEST(UranoTabelas, FormasEComprovantes) {
  AmbienteUrano a;
  // 4200 cents on method 01 reads as 42.00. Dinheiro is method 00.
  a.impressora.TotaisForma[1] = 4200;
  a.ecf.LerTotaisFormaPagamento();
  auto* f = a.ecf.ECF()->FormasPagamento();
  ASSERT_EQ(f->Count(), 2);
  EXPECT_EQ(f->Items(0)->Descricao, "Dinheiro");
  EXPECT_EQ(f->Items(1)->Indice, "01");
  EXPECT_DOUBLE_EQ(f->Items(1)->Total, 42.00);
  EXPECT_EQ(a.Cmds().front(), "2442XXXXX");
  a.Limpa();
  a.ecf.LerComprovantesNaoFiscais();
  auto* c = a.ecf.ECF()->ComprovantesNaoFiscais();
  ASSERT_EQ(c->Count(), 2);
  EXPECT_EQ(c->Items(1)->Indice, "01");
  EXPECT_EQ(c->Items(1)->Descricao, "Suprimento");
  // Reading the non-fiscal receipts takes fifteen commands, the last of them "2476XXXXX".
  EXPECT_EQ(a.Cmds().size(), 15u);
  EXPECT_EQ(a.Cmds().back(), "2476XXXXX");
}

TEST(UranoTabelas, FalhaDeixaListaAusente) {
  AmbienteUrano a;
  a.impressora.Silencioso = true;
  // With the printer silent, the read raises and leaves no form list.
  EXPECT_THROW(a.ecf.ECF()->LerFormasPagamento(), EVornECFSemResposta);
  a.impressora.Silencioso = false;
  a.Limpa();
  // The failed read left no empty list behind: the lookup reads from the printer again, which is
  // why commands were sent.
  EXPECT_NE(a.ecf.AchaFPGIndice("00"), nullptr);
  EXPECT_FALSE(a.Cmds().empty());
}

}  // namespace
