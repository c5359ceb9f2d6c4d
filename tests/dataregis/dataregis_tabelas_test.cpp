// DataRegis identity, counters, totals, tables, daylight-saving time, the
// operator and cheques, on both command sets.
#include <gtest/gtest.h>

#include <fstream>

#include "FixtureDataRegis.h"
#include "core/VornUtil.h"
#include "platform/DataHora.h"
#include "platform/Interface.h"

namespace vorn::teste {
namespace {

// On the 03 set the counters come back six digits wide, the CRO query is refused and the CCF is
// empty, while the totals and identity still come from the simulated printer.
TEST(DataRegisIdentidade, ContadoresETotaisDe03) {
  AmbienteDataRegis amb("03");
  auto& s = amb.impressora;
  // Totals are set in cents on the simulated printer and read back in reais: 123456 becomes
  // 1234.56, and 100, 200 and 300 become 1.00, 2.00 and 3.00.
  s.VendaBrutaCent = 123456;
  s.CancCent = 100;
  s.AcrescCent = 200;
  s.DescCent = 300;
  // Snapshot of the command log, so the count check after the CRO and CCF queries proves that
  // neither query reached the printer.
  const size_t c0 = s.Comandos.size();
  // The 03 form has no CRO reading: it refuses the reader (a blank would
  // stand for the printer's figure); it keeps no CCF at all.
  EXPECT_THROW(amb.ecf().NumCRO(), EVornECFCMDInvalido);
  EXPECT_EQ(amb.ecf().NumCCF(), "");
  EXPECT_EQ(s.Comandos.size(), c0);  // no exchange on 03
  EXPECT_EQ(amb.ecf().NumCupom(), "000100");
  // The same CRZ of 5 comes back as "000005" here and as "0005" on the 06 set (see the next test).
  EXPECT_EQ(amb.ecf().NumCRZ(), "000005");
  EXPECT_EQ(amb.ecf().NumCOOInicioDia(), "000090");
  EXPECT_DOUBLE_EQ(amb.ecf().GrandeTotal(), 34567.89);
  EXPECT_DOUBLE_EQ(amb.ecf().VendaBruta(), 1234.56);
  EXPECT_DOUBLE_EQ(amb.ecf().TotalCancelamentos(), 1.00);
  EXPECT_DOUBLE_EQ(amb.ecf().TotalAcrescimos(), 2.00);
  EXPECT_DOUBLE_EQ(amb.ecf().TotalDescontos(), 3.00);
  // Compared after Trim, so any padding the driver keeps around CNPJ and IE does not count.
  EXPECT_EQ(Trim(amb.ecf().CNPJ()), "12345678000190");
  EXPECT_EQ(Trim(amb.ecf().IE()), "123456789012");
  EXPECT_EQ(amb.ecf().DataHora(), EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
  EXPECT_FALSE(amb.ecf().HorarioVerao());
  // HorarioVerao follows the printer's Verao flag from one read to the next: flipping the flag
  // between the two calls flips the answer.
  s.Verao = true;
  EXPECT_TRUE(amb.ecf().HorarioVerao());
  // The printer answers that it rounds (each item's own rule goes with its
  // total).
  EXPECT_TRUE(amb.ecf().Arredonda());
}

// On the 06 set the CRO and CCF are read from the printer ("002", "000040"), unlike 03, and the
// CRZ is four digits wide.
TEST(DataRegisIdentidade, ContadoresETotaisDoOutroConjunto) {
  AmbienteDataRegis amb("06");
  auto& s = amb.impressora;
  s.VendaBrutaCent = 5000;
  s.CancCent = 100;
  EXPECT_EQ(amb.ecf().NumCRO(), "002");
  EXPECT_EQ(amb.ecf().NumCCF(), "000040");
  EXPECT_EQ(amb.ecf().NumCRZ(), "0005");
  EXPECT_EQ(amb.ecf().NumCOOInicioDia(), "000090");
  EXPECT_EQ(amb.ecf().NumCupom(), "000100");
  EXPECT_DOUBLE_EQ(amb.ecf().GrandeTotal(), 34567.89);
  // 5000 cents read back as 50.00, the same cents-to-reais conversion as on 03.
  EXPECT_DOUBLE_EQ(amb.ecf().VendaBruta(), 50.00);
  EXPECT_DOUBLE_EQ(amb.ecf().TotalCancelamentos(), 1.00);
  s.Verao = true;
  EXPECT_TRUE(amb.ecf().HorarioVerao());
  EXPECT_EQ(amb.ecf().DataHora(), EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
}

// A date the driver cannot parse ends in EVornECFSemResposta instead of a wrong TDateTime.
TEST(DataRegisIdentidade, DataIlegivelEhErroClaro) {
  AmbienteDataRegis amb("03");
  amb.impressora.Data = "99/99/99";
  EXPECT_THROW(amb.ecf().DataHora(), EVornECFSemResposta);
}

// ---------------------------------------------------------------------------
// Tables

TEST(DataRegisTabelas, AliquotasDos03E05) {
  // Both sets must give the same six-entry table, indexed from "00", with the rates and totals set
  // on the simulated printer.
  for (const std::string v : {"03", "05"}) {
    AmbienteDataRegis amb(v);
    SCOPED_TRACE(v);
    amb.ecf().LerTotaisAliquota();
    TVornECFAliquotas* a = amb.ecf().Aliquotas();
    ASSERT_EQ(a->Count(), 6);
    EXPECT_EQ(a->Items(0)->Indice, "00");
    EXPECT_DOUBLE_EQ(a->Items(0)->Aliquota, 18.25);
    EXPECT_DOUBLE_EQ(a->Items(1)->Aliquota, 12.75);
    EXPECT_DOUBLE_EQ(a->Items(5)->Aliquota, 51.25);
    // Every rate its own total ("GSN" on the 03 and 04, the table itself on
    // the others).
    const double totais[] = {123456789012.31, 234567890123.42, 345678901234.53,
                             456789012345.64, 567890123456.75, 678912345678.96};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(a->Items(k)->Total, totais[k]) << k;
    // Entry 5 is typed 'S' and entry 2 'T'; the three special totals below are the totals of
    // entries 2, 3 and 4 (345678901234.53, 456789012345.64, 567890123456.75).
    EXPECT_EQ(a->Items(5)->Tipo(), 'S');
    EXPECT_EQ(a->Items(2)->Tipo(), 'T');
    EXPECT_DOUBLE_EQ(amb.ecf().TotalSubstituicaoTributaria(), 345678901234.53);
    EXPECT_DOUBLE_EQ(amb.ecf().TotalIsencao(), 456789012345.64);
    EXPECT_DOUBLE_EQ(amb.ecf().TotalNaoTributado(), 567890123456.75);
    // AchaAliquota takes the letter by reference and writes the found entry's index back into it,
    // so "F" becomes "02".
    std::string f = "F";
    TVornECFAliquota* achada = amb.DR()->AchaAliquota(f);
    ASSERT_NE(achada, nullptr);
    EXPECT_EQ(f, "02");
  }
}

TEST(DataRegisTabelas, LetraDesconhecidaFalhaELiberaALista) {
  AmbienteDataRegis amb("03");
  // Adds a seventh entry whose letter 'Q' the table reader does not map, so LerAliquotas throws.
  amb.impressora.Aliquotas.push_back({'Q', 100});
  EXPECT_THROW(amb.DR()->LerAliquotas(), Exception);
  // The list is gone: the next use reads the table again.
  amb.impressora.Aliquotas.pop_back();
  // Taken after the bad entry is removed, so the commands counted next are only those of the
  // re-read.
  const size_t c0 = amb.impressora.Comandos.size();
  ASSERT_NE(amb.DR()->Aliquotas(), nullptr);
  EXPECT_EQ(amb.DR()->Aliquotas()->Count(), 6);
  // A single "Q" command and six entries: the failed read left no list behind, and the next access
  // reads the whole table again.
  EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"Q"}));
}

TEST(DataRegisTabelas, ProgramaAliquota) {
  AmbienteDataRegis amb("03");
  const size_t c0 = amb.impressora.Comandos.size();
  // The 7.5 rate goes out as "0750", hundredths in four digits, between two table reads.
  amb.ecf().ProgramaAliquota(7.5, 'T');
  // The table is read before the rate goes: it settles a reply lost.
  EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"Q", "Z01T0750", "Q"}));
  // A rate of 100 is refused with EVornECFCMDInvalido.
  EXPECT_THROW(amb.DR()->ProgramaAliquota(100, 'T', ""), EVornECFCMDInvalido);
}

TEST(DataRegisTabelas, FormasDePagamento) {
  for (const std::string v : {"04", "05"}) {
    AmbienteDataRegis amb(v);
    // 2500 cents on entry 1 of the printer's table come back as a total of 25.00 on the list's
    // entry "01".
    amb.impressora.Formas[1].TotalCent = 2500;
    amb.ecf().LerTotaisFormaPagamento();
    TVornECFFormasPagamento* f = amb.ecf().FormasPagamento();
    ASSERT_EQ(f->Count(), 3) << v;
    EXPECT_EQ(f->Items(1)->Indice, "01");
    EXPECT_EQ(Trim(f->Items(1)->Descricao), "CHEQUE");
    EXPECT_DOUBLE_EQ(f->Items(1)->Total, 25.00);
    // Only the 04 set reports the first payment method as allowing linked receipts.
    EXPECT_EQ(f->Items(0)->PermiteVinculado, v == "04");

    const size_t c0 = amb.impressora.Comandos.size();
    std::string d = "CHEQUE";
    // A description already in the table is refused before sending: the command count is unchanged
    // on the next line.
    FalhaCom<Exception>([&] { amb.DR()->ProgramaFormaPagamento(d, true, ""); }, "Forma de Pagamento já cadastrada");
    EXPECT_EQ(amb.impressora.Comandos.size(), c0);
    d = "PIX";
    amb.DR()->ProgramaFormaPagamento(d, false, "");
    // The description is padded in place to 14 columns.
    EXPECT_EQ(d, CompletaDireita("PIX", 14));
    // The same programming goes out in two shapes: on 04 the padded name is followed by "/", on 05
    // it is preceded by "N" and followed by "01".
    EXPECT_EQ(amb.impressora.Comandos.back(), v == "04" ? "t01PIX           /" : "t01NPIX           01");
    // The table was read again before the method went: it settles a reply
    // lost.
    EXPECT_EQ(amb.ecf().FormasPagamento()->Count(), 4);
    // The new method takes the next index after "00" to "02".
    EXPECT_EQ(amb.ecf().FormasPagamento()->Items(3)->Indice, "03");
  }
}

TEST(DataRegisTabelas, ComprovantesNaoFiscaisEUnidades) {
  {
    // The 03 set keeps neither non-fiscal receipts nor units: both lists stay empty and no command
    // is sent to read them.
    AmbienteDataRegis amb("03");
    const size_t c0 = amb.impressora.Comandos.size();
    amb.ecf().LerComprovantesNaoFiscais();
    amb.ecf().LerUnidadesMedida();
    EXPECT_EQ(amb.ecf().ComprovantesNaoFiscais()->Count(), 0);
    EXPECT_EQ(amb.ecf().UnidadesMedida()->Count(), 0);
    EXPECT_EQ(amb.impressora.Comandos.size(), c0);
  }
  AmbienteDataRegis amb("05");
  // Entry 1 of the printer's CNFsW appears as the list's fourth entry, index "91", and its 990
  // cents read back as 9.90.
  amb.impressora.CNFsW[1].TotalCent = 990;
  amb.ecf().LerTotaisComprovanteNaoFiscal();
  TVornECFComprovantesNaoFiscais* c = amb.ecf().ComprovantesNaoFiscais();
  ASSERT_EQ(c->Count(), 4);
  EXPECT_EQ(c->Items(0)->Indice, "01");
  EXPECT_EQ(c->Items(1)->Descricao, "SUPRIMENTO");
  EXPECT_EQ(c->Items(3)->Indice, "91");
  EXPECT_EQ(c->Items(3)->Descricao, "TAXA");
  EXPECT_DOUBLE_EQ(c->Items(3)->Total, 9.90);
  std::string d = "VALE";
  // The description is padded in place to 20 columns and the list grows from 4 to 5 entries.
  amb.DR()->ProgramaComprovanteNaoFiscal(d, "", "");
  EXPECT_EQ(d, CompletaDireita("VALE", 20));
  EXPECT_EQ(amb.ecf().ComprovantesNaoFiscais()->Count(), 5);

  amb.ecf().LerUnidadesMedida();
  ASSERT_EQ(amb.ecf().UnidadesMedida()->Count(), 2);
  EXPECT_EQ(amb.ecf().UnidadesMedida()->Items(1)->Descricao, "KG");
  std::string u = "LITRO";
  // The unit name is cut in place to two characters, "LITRO" to "LI".
  amb.DR()->ProgramaUnidadeMedida(u);
  EXPECT_EQ(u, "LI");
  // "s01LI" is the second-last command: one more command follows it before the list shows three
  // units.
  EXPECT_EQ(amb.impressora.Comandos.at(amb.impressora.Comandos.size() - 2), "s01LI");
  EXPECT_EQ(amb.ecf().UnidadesMedida()->Count(), 3);
  // An item on a unit the printer does not have goes with "UN".
  amb.impressora.Unidades = {{4, "KG"}};
  // After the printer's unit table is replaced by KG alone and read again, "CX" is not in it and
  // VendeItem fails with this message.
  amb.DR()->LerUnidadesMedida();
  FalhaCom<Exception>([&] { amb.DR()->VendeItem("1", "X", "01", 1, 1, 0, "CX"); }, "Unidade de Medida não cadastrada");
}

// ---------------------------------------------------------------------------
// Daylight-saving time, operator

TEST(DataRegisHorario, LimitesDoRelogio) {
  // One clock case: the summer-time flag, the printer's hour and minute, and the command expected
  // to go out.
  struct Caso {
    bool verao;
    int hora, minuto;
    std::string enviado;  // empty: refused
  } casos[] = {
      {false, 0, 30, ""}, {false, 0, 0, "TA"}, {false, 1, 0, "TA"}, {true, 22, 59, ""}, {true, 23, 0, "TD"},
  };
  for (const Caso& c : casos) {
    AmbienteDataRegis amb("03");
    amb.impressora.Verao = c.verao;
    amb.impressora.Hora = c.hora;
    amb.impressora.Minuto = c.minuto;
    const size_t c0 = amb.impressora.Comandos.size();
    // A refusal reads the printer's state with "d" twice and sends no change command.
    if (c.enviado.empty()) {
      EXPECT_THROW(amb.ecf().MudaHorarioVerao(), Exception);
      EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"d", "d"}));
    } else {
      amb.ecf().MudaHorarioVerao();
      // Going into summer time sends "TA" at 00:00 and 01:00 outside it; leaving it sends "TD" at
      // 23:00, while 22:59 is refused.
      EXPECT_EQ(amb.ComandosDesde(c0).back(), c.enviado);
    }
  }
  AmbienteDataRegis amb("03");
  amb.impressora.Hora = 0;
  amb.impressora.Minuto = 30;
  // At 00:30 outside summer time the refusal carries this message, naming 01:00 as the hour to
  // wait for.
  FalhaCom<Exception>([&] { amb.DR()->MudaHorarioVerao(); },
                      "Não é possível mudar para o horário de verão.\rAguarde ate a hora 01:00 para poder alterar");
  const size_t c0 = amb.impressora.Comandos.size();
  // Asking for the state the printer is already in sends the one "d" read and nothing more.
  amb.DR()->MudaHorarioVerao(false);  // already so: nothing changes
  EXPECT_EQ(amb.ComandosDesde(c0), (std::vector<std::string>{"d"}));
}

TEST(DataRegisOperador, NumeroPorConjunto) {
  AmbienteDataRegis a03("03");
  // On 03 the digits of the name are taken and padded to six: "Caixa 42" goes out as "O000042".
  a03.DR()->IdentificaOperador("Caixa 42");
  EXPECT_EQ(a03.impressora.Comandos.back(), "O000042");
  // Seven digits do not fit the six of the 03 set and are refused.
  FalhaCom<Exception>([&] { a03.DR()->IdentificaOperador("1234567"); }, "Valor Inválido para o Operador");
  const size_t c0 = a03.impressora.Comandos.size();
  // A name with no digits sends nothing on 03.
  a03.DR()->IdentificaOperador("Maria");
  EXPECT_EQ(a03.impressora.Comandos.size(), c0);
  AmbienteDataRegis a05("05");
  // On 05 the same seven digits fit, padded to ten: "O0001234567".
  a05.DR()->IdentificaOperador("1234567");
  EXPECT_EQ(a05.impressora.Comandos.back(), "O0001234567");
}

// ---------------------------------------------------------------------------
// Cheques

TEST(DataRegisCheque, ModeloEmbutidoPorCodigoDoBanco) {
  AmbienteDataRegis amb("03");
  // The command is "UA", the bank's 20-character built-in layout, the value in cents in 14 digits
  // (1234.56 as "00000000123456"), payee padded to 50, city padded to 20, then the date as day,
  // month and two-digit year.
  amb.ecf().ImprimeCheque("1", 1234.56, "FULANO DE TAL", "SAO PAULO", EncodeDate(2026, 12, 14));
  EXPECT_EQ(amb.impressora.Comandos.back(), "UA" "02750412070010001325" "00000000123456" +
                                                CompletaDireita("FULANO DE TAL", 50) + CompletaDireita("SAO PAULO", 20) +
                                                "141226");
  // A bank code with no built-in layout is refused with its code in the message.
  FalhaCom<Exception>([&] { amb.DR()->ImprimeCheque("999", 1, "", "", EncodeDate(2026, 12, 14)); },
                      "Modelo de cheque do Banco: 999 não encontrado");
  // Cancelling a cheque is refused with instructions for the operator.
  FalhaCom<Exception>([&] { amb.DR()->CancelaImpressaoCheque(); },
                      "Impressora DataRegis não possui comando para cancelar a impressão de cheques. \r\n"
                      "Por favor desligue e ligue a impressora ou insira um documento.");
}

TEST(DataRegisCheque, ArquivoDeModelosDaPastaDoPrograma) {
  AmbienteDataRegis amb("03");
  {
    // Each row holds a three-digit bank code, a name field and the 20-character layout.
    std::ofstream f(amb.pasta / "prgbco.txt");
    f << "001MEU BANCO               11112222333344445555\r\n";
    f << "777OUTRO                   0000000000000000000X\r\n";
  }
  // Code "1" finds the row "001": the code is padded to three digits before the lookup.
  EXPECT_EQ(amb.DR()->AchaModeloCheque("1"), "11112222333344445555");
  // Both rows are loaded, including the one whose layout is not all digits.
  EXPECT_EQ(amb.DR()->ModelosCheque().size(), 2u);
  // A row that is no layout never reaches the printer.
  const size_t c0 = amb.impressora.Comandos.size();
  // The layout with a non-digit is refused before sending, so the command count stays the same.
  EXPECT_THROW(amb.DR()->ImprimeCheque("777", 1, "", "", EncodeDate(2026, 12, 14)), EVornECFCMDInvalido);
  EXPECT_EQ(amb.impressora.Comandos.size(), c0);
}

TEST(DataRegisCheque, ArquivoIndicadoAusenteUsaOsPadroes) {
  AmbienteDataRegis amb("03");
  // Pointing at a file that does not exist clears the file name and falls back to the 82 built-in
  // layouts.
  amb.DR()->SetArquivoModelosCheque(amb.pasta / "nao_existe.txt");
  amb.DR()->CarregaModelosCheque();
  EXPECT_EQ(amb.DR()->ArquivoModelosCheque(), "");
  EXPECT_EQ(amb.DR()->ModelosCheque().size(), 82u);
  EXPECT_EQ(amb.DR()->AchaModeloCheque("237"), "03720600090012001534");
}

}  // namespace
}  // namespace vorn::teste
