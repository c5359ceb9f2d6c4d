// Mecaf tables, counters, totals, readings and settings against the simulated
// printer through the component.
#include <gtest/gtest.h>

#include "mecaf/MecafTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

TEST(MecafIdentidade, RegistrosECaches) {
  AmbienteMecaf a;
  EXPECT_EQ(a.ecf.NumSerie(), "MC00012345");
  EXPECT_EQ(a.ecf.NumECF(), "0007");
  EXPECT_EQ(a.ecf.NumCRO(), "0003");
  EXPECT_EQ(a.ecf.NumCRZ(), "0040");
  EXPECT_EQ(a.ecf.NumCupom(), "001234");
  EXPECT_EQ(a.ecf.NumCOOInicioDia(), "001200");
  EXPECT_EQ(a.ecf.NumGNF(), "0020");
  EXPECT_EQ(a.ecf.CNPJ(), "12.345.678/0001-95");
  EXPECT_EQ(a.ecf.IE(), "123.456.789.110");
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 10000.00);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 5000.00);
  // After Limpa, the identity fields already read answer from memory and send nothing. NumSerie
  // and NumCupom are read again each time.
  a.Limpa();
  // Cached: no command.
  a.ecf.NumECF();
  a.ecf.NumCRO();
  a.ecf.CNPJ();
  a.ecf.IE();
  a.ecf.NumVersao();
  EXPECT_TRUE(a.Cmds().empty());
  // The order matches the calls below: serial number, then receipt number.
  const std::vector<std::string> regs = {"34M49", "34M41"};
  a.ecf.NumSerie();
  a.ecf.NumCupom();
  EXPECT_EQ(a.Cmds(), regs);
}

TEST(MecafIdentidade, DataHoraEMovimento) {
  AmbienteMecaf a;
  // The clock reply gives date and time. The movement date then follows the printer's own field,
  // which may be stored as ddmmyy.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", a.ecf.DataHora()), "14/12/2026 10:00:00");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", a.ecf.DataMovimento()), "14/12/2026");
  a.impressora.DataMovimento = "131226";
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", a.ecf.DataMovimento()), "13/12/2026");
}

// A clock or movement-date reply that is no date or time is refused as the
// library's error naming the field, never a conversion error.
TEST(MecafIdentidade, DataHoraDanificadaERecusada) {
  const std::string prefixo = "Resposta inválida da Impressora Mecaf: ";
  AmbienteMecaf a;
  const struct {
    // The movimento field picks which reader the body is sent to, and an empty message marks a
    // reply that must read cleanly.
    std::string corpo, mensagem;
    bool movimento;
  } casos[] = {
      {"+33  14/12/26 10:00:00", "", false},  // the reply as it should be
      {"+33  ab/12/26 10:00:00", "data do relógio não é uma data (ab/12/26)", false},
      {"+33  31/02/26 10:00:00", "data do relógio não é uma data (31/02/26)", false},
      {"+33  14/12/26 25:00:00", "hora do relógio não é uma hora (25:00:00)", false},
      {"+33  14/12/26 10:0", "hora do relógio não é uma hora (10:0:)", false},
      {"+33", "data do relógio não é uma data (//)", false},
      {"+34M8        ", "data do movimento não é uma data (        )", true},
      {"+34M832/12/26", "data do movimento não é uma data (32/12/26)", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corpo);
    a.impressora.CorpoProximo = c.corpo;
    // The first case shows that CorpoProximo with a well-formed body is read as the normal clock
    // reply.
    if (c.mensagem.empty()) {
      EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", a.ecf.DataHora()), "14/12/2026 10:00:00");
    } else if (c.movimento) {
      FalhaCom<EVornECFSemResposta>([&] { a.ecf.DataMovimento(); }, prefixo + c.mensagem);
    } else {
      FalhaCom<EVornECFSemResposta>([&] { a.ecf.DataHora(); }, prefixo + c.mensagem);
    }
  }
  // After the refusals, the movement date still reads cleanly, so none of the damaged bodies was
  // kept.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", a.ecf.DataMovimento()), "14/12/2026");
}

TEST(MecafTotais, TotaisDoDiaESubtotal) {
  AmbienteMecaf a;
  // The printer keeps totals in cents, and the component returns them in currency units: 150
  // becomes 1.50, and 999 becomes 9.99.
  a.impressora.DescontoCent = 150;
  a.impressora.AcrescimoCent = 20;
  a.impressora.CanceladoCent = 999;
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 1.50);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 0.20);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 9.99);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 0);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributado(), 0);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributaria(), 0);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "T01", 1, 10.00);
  // Subtotal and TotalPago come from the open receipt: 10.00 sold and 4.00 paid, so far.
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 10.00);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0.00);
  a.ecf.EfetuaPagamento("01", 4.00);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 4.00);
}

TEST(MecafTabelas, Aliquotas) {
  AmbienteMecaf a;
  a.ecf.LerAliquotas();
  // The rate list takes two commands: "34M86", then "30".
  EXPECT_EQ(a.Cmds(), (std::vector<std::string>{"34M86", "30"}));
  auto* lista = a.ecf.ECF()->Aliquotas();
  ASSERT_EQ(lista->Count(), 3);
  EXPECT_EQ(lista->Items(0)->Indice, "T01");
  EXPECT_DOUBLE_EQ(lista->Items(0)->Aliquota, 18.00);
  EXPECT_EQ(lista->Items(0)->Tipo(), 'T');
  EXPECT_EQ(lista->Items(1)->Indice, "T02");
  EXPECT_EQ(lista->Items(2)->Indice, "T09");
  EXPECT_EQ(lista->Items(2)->Tipo(), 'S');

  a.impressora.TotaisAliquota[1] = 12345;
  a.Limpa();
  a.ecf.LerTotaisAliquota();
  // One total register is read per programmed rate, and the register number follows the rate's
  // index: T01, T02 and T09 give 34M01, 34M02 and 34M09.
  EXPECT_EQ(a.Cmds(), (std::vector<std::string>{"34M01", "34M02", "34M09"}));
  // TotaisAliquota[1] = 12345 cents is read into T01 as 123.45.
  EXPECT_DOUBLE_EQ(lista->Items(0)->Total, 123.45);
}

TEST(MecafTabelas, AchaAliquota) {
  AmbienteMecaf a;
  struct Caso {
    std::string entrada, codigo;
    bool achada;
  } casos[] = {
      {"F", "F00", false}, {"I1", "I00", false}, {"NN", "N00", false}, {"T1", "T01", true},
      {"T01", "T01", true}, {"TT02", "T02", true}, {"t9", "T09", true},
  };
  for (const Caso& c : casos) {
    std::string al = c.entrada;
    TVornECFAliquota* r = a.ecf.ECF()->AchaAliquota(al);
    EXPECT_EQ(al, c.codigo) << c.entrada;
    EXPECT_EQ(r != nullptr, c.achada) << c.entrada;
  }
  std::string inexistente = "T05";
  EXPECT_THROW(a.ecf.ECF()->AchaAliquota(inexistente), EVornECFCMDInvalido);
}

TEST(MecafTabelas, ProgramaAliquota) {
  AmbienteMecaf a;
  a.ecf.ProgramaAliquota(5.00, 'S', "");
  // The rate goes in the first free slot, 03, written in hundredths as "0500". The trailing "001"
  // marks the 'S' kind.
  EXPECT_EQ(a.Cmds().back(), "4603" "0500" "001");
  auto* lista = a.ecf.ECF()->Aliquotas();
  EXPECT_EQ(lista->Items(lista->Count() - 1)->Indice, "T03");
  EXPECT_EQ(lista->Items(lista->Count() - 1)->Tipo(), 'S');
  a.ecf.ProgramaAliquota(7.00, 't', "12");
  // An explicit position "12" overrides the free slot. Lower-case 't' sends "000".
  EXPECT_EQ(a.Cmds().back(), "4612" "0700" "000");
  // 100.00 is refused before any command goes out.
  RecusadoSemEnviar(a, [&] { a.ecf.ProgramaAliquota(100.00, 'T', "4"); });
  // With slots 1 to 15 filled, there is no free slot, so the call fails with a message instead of
  // sending.
  for (int i = 1; i <= 15; ++i) a.impressora.Aliquotas[static_cast<size_t>(i)] = 100 + i;
  FalhaCom<Exception>([&] { a.ecf.ProgramaAliquota(1.00, 'T', ""); },
                      "N\xE3o h\xE1 espa\xE7o para programar novas Aliquotas");
}

TEST(MecafTabelas, FormasEComprovantes) {
  AmbienteMecaf a;
  // TotaisTabela[1] = 5000 cents becomes form "01"'s 50.00.
  a.impressora.TotaisTabela[1] = 5000;
  a.ecf.LerTotaisFormaPagamento();
  auto* f = a.ecf.ECF()->FormasPagamento();
  ASSERT_EQ(f->Count(), 3);
  EXPECT_EQ(f->Items(0)->Indice, "00");
  EXPECT_EQ(f->Items(0)->Descricao, "Dinheiro");
  EXPECT_EQ(f->Items(1)->Indice, "01");
  EXPECT_DOUBLE_EQ(f->Items(1)->Total, 50.00);
  // Forms of payment are read from sixteen registers, 34M50 through 34M65. Non-fiscal receipts use
  // the next sixteen, 34M66 through 34M81.
  ASSERT_EQ(a.Cmds().size(), 16u);
  EXPECT_EQ(a.Cmds().front(), "34M50");
  EXPECT_EQ(a.Cmds().back(), "34M65");

  a.Limpa();
  a.ecf.LerComprovantesNaoFiscais();
  auto* c = a.ecf.ECF()->ComprovantesNaoFiscais();
  ASSERT_EQ(c->Count(), 2);
  EXPECT_EQ(c->Items(0)->Indice, "16");
  EXPECT_EQ(c->Items(1)->Descricao, "Suprimento");
  EXPECT_EQ(a.Cmds().front(), "34M66");
  EXPECT_EQ(a.Cmds().back(), "34M81");

  std::string d = "Vale";
  a.ecf.ECF()->ProgramaFormaPagamento(d, true, "");
  // The description is padded in place to 16 characters and sent after the slot number, here "03",
  // the next free form.
  EXPECT_EQ(d, CompletaDireita("Vale", 16));
  EXPECT_EQ(a.Cmds().back(), "2903" + d);
  std::string n = "Recarga";
  a.ecf.ECF()->ProgramaComprovanteNaoFiscal(n, "", "");
  // A new non-fiscal receipt takes slot "18", the next after "16" and the second existing one. An
  // explicit "9" is sent as "09".
  EXPECT_EQ(a.Cmds().back(), "2918" + CompletaDireita("Recarga", 16));
  std::string p = "Outro";
  a.ecf.ECF()->ProgramaFormaPagamento(p, true, "9");
  EXPECT_EQ(a.Cmds().back(), "2909" + CompletaDireita("Outro", 16));
}

TEST(MecafTabelas, LeituraFalhaDeixaListaAusente) {
  AmbienteMecaf a;
  a.ecf.LerFormasPagamento();
  ASSERT_NE(a.ecf.ECF()->FormasPagamento(), nullptr);
  a.impressora.Silencioso = true;
  // A read that fails leaves the list absent rather than keeping the copy read just before.
  EXPECT_THROW(a.ecf.ECF()->LerFormasPagamento(), EVornECFSemResposta);
  a.impressora.Silencioso = false;
  a.Limpa();
  // Read again on next use.
  EXPECT_NE(a.ecf.AchaFPGIndice("00"), nullptr);
  EXPECT_FALSE(a.Cmds().empty());
}

// A damaged rate-type register refuses the rate read: no rate is kept with a
// kind read from a spoiled byte, and the list is read again on next use.
TEST(MecafTabelas, TiposDeAliquotaDanificadosNaoFicam) {
  AmbienteMecaf a;
  // A non-hex byte in the rate-type register fails the whole rate read. The message names the
  // field and quotes the bad pair.
  a.impressora.CorpoProximo = "+34M800Z100";
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.ECF()->LerAliquotas(); },
                                "Resposta inválida da Impressora Mecaf: tipos de alíquota (T1) não é hexadecimal (Z1)");
  a.Limpa();
  std::string t09 = "T09";
  // No rate was kept from the damaged reply, so this lookup rereads and gets T09 with kind 'S'.
  TVornECFAliquota* iss = a.ecf.ECF()->AchaAliquota(t09);
  ASSERT_NE(iss, nullptr);
  EXPECT_EQ(iss->Tipo(), 'S');
  EXPECT_FALSE(a.Cmds().empty());  // read again, not kept from the damaged reply
}

TEST(MecafLeituras, XZEMemoriaFiscal) {
  AmbienteMecaf a;
  a.ecf.LeituraX();
  a.ecf.ReducaoZ();
  a.ecf.LeituraMemoriaFiscal(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14));
  a.ecf.LeituraMemoriaFiscal(1, 40);
  // X and Z send "150" and "160". The reading by dates sends "17" followed by ddmmyy for each end,
  // and the reading by range sends "18" followed by two four-digit numbers.
  EXPECT_EQ(a.Documentos(), (std::vector<std::string>{"150", "160", "17011226141226", "1800010040"}));
  // The whole reply goes into the lines, NULs made blanks: what the printer
  // puts before the reading stays, and a reading that follows the "+" at
  // once keeps its first characters.
  TLinhas linhas{"velha"};
  a.impressora.TextoLeitura = std::string("LEITURA\nZ ") + '\0' + "1";
  // The serial reading replaces what the lines held, so "velha" is gone. The echoed "+3601" stays
  // at the front of the first line, and each NUL becomes a blank.
  a.ecf.LeituraMemoriaFiscalSerial(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14), linhas);
  EXPECT_EQ(linhas, (TLinhas{"+3601LEITURA", "Z  1"}));
  // With no echo, the text follows the '+' directly. The range form sends "37" plus the range, and
  // the first characters are kept.
  a.impressora.LeituraSemEco = true;
  a.impressora.TextoLeitura = std::string("MECAF") + '\0' + "LEITURA DA MEMORIA\nZ 0001\n";
  a.ecf.LeituraMemoriaFiscalSerial(1, 40, linhas);
  EXPECT_EQ(a.Cmds().back(), "3700010040");
  EXPECT_EQ(linhas, (TLinhas{"+MECAF LEITURA DA MEMORIA", "Z 0001"}));
  linhas = {"velha"};
  a.ecf.LeituraMemoriaFiscalSerial(EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 14), linhas);
  EXPECT_EQ(linhas, (TLinhas{"+MECAF LEITURA DA MEMORIA", "Z 0001"}));
  // A range end above four digits, or a negative one, is refused before anything is sent.
  RecusadoSemEnviar(a, [&] { a.ecf.LeituraMemoriaFiscal(1, 10000); });
  RecusadoSemEnviar(a, [&] { a.ecf.LeituraMemoriaFiscal(-1, 3); });
}

TEST(MecafAjustes, HorarioVeraoEArredondamento) {
  AmbienteMecaf a;
  a.ecf.MudaHorarioVerao();
  // The summer-time switch sends "27" followed by '+' to turn it on or '-' to turn it off.
  EXPECT_EQ(a.Cmds().back(), "27+");
  a.ecf.MudaHorarioVerao(false);
  EXPECT_EQ(a.Cmds().back(), "27-");
  a.ecf.MudaArredondamento(true);
  // Rounding sends "50" followed by 1 or 0, and Arredonda then reports the value just set.
  EXPECT_EQ(a.Cmds().back(), "501");
  EXPECT_TRUE(a.ecf.Arredonda());
  a.ecf.MudaArredondamento(false);
  EXPECT_EQ(a.Cmds().back(), "500");
}

}  // namespace
