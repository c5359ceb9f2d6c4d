// Quattro counters, registers, sensors and tables against the simulated
// printer: every getter from its counter or register, the owner records, the
// status fields, and the rate, payment and non-fiscal tables with their
// totals cut at whole entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DataHora.h"
#include "quattro/AmbienteQuattro.h"

using namespace vorn;
using namespace vorn::teste;
using Lista = std::vector<std::string>;

namespace {

TEST(QuattroContadores, IdentidadeEContadores) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  EXPECT_EQ(a.ecf.NumCupom(), "000120");
  EXPECT_EQ(a.ecf.NumCRZ(), "0041");
  EXPECT_EQ(a.ecf.NumCRO(), "0002");
  EXPECT_EQ(a.ecf.NumSerie(), "QT1234");
  EXPECT_EQ(a.ecf.NumECF(), "0007");
  EXPECT_EQ(a.ecf.NumCCF(), "000080");
  EXPECT_EQ(a.ecf.NumCOOInicioDia(), "0100");
  EXPECT_EQ(a.Desde(), (Lista{"5609", "5601", "5602", "5603", "27", "271", "271"}));
  // CRO and the printer's number are read once per activation.
  a.Marca();
  EXPECT_EQ(a.ecf.NumCRO(), "0002");
  EXPECT_EQ(a.ecf.NumECF(), "0007");
  EXPECT_TRUE(a.Desde().empty());
  // A counter reply of another form holds no counter: no blanks or zero
  // stand in for it.
  a.impressora.RespostasFixas["5609"] = ".+0777}";
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.NumCupom(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nResposta inv\xE1lida ao ler o contador 09");
}

TEST(QuattroContadores, UltimoItem) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "T01", 1, 1);
  a.ecf.VendeItem("2", "B", "T01", 1, 1);
  EXPECT_EQ(a.ecf.NumUltimoItem(), 2);
  a.impressora.RespostasFixas["28"] = ".+C001}";
  EXPECT_EQ(a.ecf.NumUltimoItem(), 0);
  // A field that is no number: the library's error naming it.
  a.impressora.RespostasFixas["28"] = ".+0?12!}";
  EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.NumUltimoItem(); }),
            "Erro retornado pela Impressora: Quattro\r\n\r\nN\xFAmero do \xFAltimo item ileg\xEDvel na resposta: 0?12");
}

TEST(QuattroContadores, ProprietarioUltimoAntesDosTracos) {
  AmbienteQuattro a;
  a.Ativa();
  EXPECT_EQ(a.ecf.CNPJ(), "12.345.678/0001-95");
  EXPECT_EQ(a.ecf.IE(), "123.456.789.110");
  a.impressora.Proprietarios = {{"11.111.111/0001-11", "111"}, {"22.222.222/0001-22", "222"},
                                {"33.333.333/0001-33", "333"}};
  a.Marca();
  EXPECT_EQ(a.ecf.CNPJ(), "33.333.333/0001-33");
  EXPECT_EQ(a.Desde(), (Lista{"29A", "29B"}));
  EXPECT_EQ(a.ecf.IE(), "333");
  // Ten records, no end mark: the last of "29E".
  a.impressora.Proprietarios.clear();
  for (int i = 0; i < 10; ++i) a.impressora.Proprietarios.push_back({"CNPJ " + std::to_string(i), "IE"});
  EXPECT_EQ(a.ecf.CNPJ(), "CNPJ 9");
}

TEST(QuattroContadores, DatasDoStatusEDoRegistro) {
  AmbienteQuattro a;
  a.Ativa();
  EXPECT_EQ(a.ecf.DataHora(), EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0));
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 14));
  a.impressora.RespostasFixas["28"] = ".+0000}";
  EXPECT_EQ(a.ecf.DataHora(), 0);
  // No movement day to read: an error, not today's date (the day's records
  // would go under another day).
  a.impressora.RespostasFixas["271"] = ".+0500}";
  EXPECT_THROW(a.ecf.DataMovimento(), EVornECFSemResposta);
}

TEST(QuattroTotais, RegistrosEStatus) {
  AmbienteQuattro a;
  a.Ativa();
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 12345.67);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 456.78);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 0.40);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 1.50);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 2.30);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 7);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributado(), 8);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributaria(), 9);
  a.impressora.RespostasFixas["271"] = ".-0001ERRO:         39}";
  EXPECT_THROW(a.ecf.GrandeTotal(), EVornECFSemResposta);
  // A reply that is not the register asked is no figure at all.
  a.impressora.RespostasFixas["271"] = ".+T007}";
  EXPECT_THROW(a.ecf.GrandeTotal(), EVornECFSemResposta);
  a.impressora.RespostasFixas["28"] = ".+0000}";
  EXPECT_THROW(a.ecf.Subtotal(), EVornECFSemResposta);
}

TEST(QuattroTotais, SubtotalETotalPago) {
  AmbienteQuattro a;
  a.Ativa();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "A", "T01", 2, 21.90);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 43.80);
  a.Marca();
  EXPECT_EQ(a.ecf.TotalPago(), 0);
  EXPECT_EQ(a.Desde(), Lista{"5608"});  // not in payment: no status read
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 30);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 30);
  a.ecf.EfetuaPagamento("02", 20);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 43.80);  // never more than the subtotal
}

TEST(QuattroSensores, GavetaPapelVeraoCheque) {
  AmbienteQuattro a;
  a.Ativa();
  EXPECT_FALSE(a.ecf.SensorGaveta());
  a.ecf.AbreGaveta();
  EXPECT_TRUE(a.ecf.SensorGaveta());
  a.impressora.RespostasFixas["22"] = ".-0001ERRO:GAVETA}";
  EXPECT_THROW(a.ecf.SensorGaveta(), EVornECFSemResposta);
  EXPECT_FALSE(a.ecf.SensorPoucoPapel());
  a.impressora.PoucoPapel = true;
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
  EXPECT_FALSE(a.ecf.HorarioVerao());
  a.impressora.HorarioVerao = true;
  EXPECT_TRUE(a.ecf.HorarioVerao());
  EXPECT_TRUE(a.ecf.SensorCheque());
}

TEST(QuattroTabelas, Aliquotas) {
  AmbienteQuattro a;
  a.impressora.Aliquotas.push_back({'T', 0, 700});  // position 00: not listed
  a.impressora.Aliquotas.push_back({'X', 5, 700});  // type X: not listed
  a.impressora.Aliquotas.push_back({'S', 7, 500});
  a.Ativa();
  a.Marca();
  a.ecf.LerAliquotas();
  EXPECT_EQ(a.Desde(), (Lista{"293", "294", "295"}));
  TVornECFAliquotas& l = *a.ecf.Aliquotas();
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[0]->Indice, "T01");
  EXPECT_DOUBLE_EQ(l[0]->Aliquota, 18);
  EXPECT_EQ(l[0]->Tipo(), 'T');
  EXPECT_EQ(l[2]->Indice, "S03");
  EXPECT_EQ(l[2]->Tipo(), 'S');
  EXPECT_EQ(l[3]->Indice, "S07");
  EXPECT_DOUBLE_EQ(l[3]->Aliquota, 5);
  // A broken chain leaves the list as it was.
  a.impressora.RespostasFixas["294"] = ".+0500}";
  a.impressora.Aliquotas.clear();
  a.ecf.LerAliquotas();
  EXPECT_EQ(a.ecf.Aliquotas()->Count(), 4);
}

TEST(QuattroTabelas, AchaAliquota) {
  AmbienteQuattro a;
  a.Ativa();
  const struct {
    const char* entrada;
    const char* saida;
    bool objeto;
  } casos[] = {{"T1", "T01", true},  {"TT01", "T01", true}, {"t02", "T02", true}, {"S3", "S03", true},
               {"SS03", "S03", true}, {"F", "F  ", false},  {"II", "I  ", false}, {"N1", "N  ", false},
               {"18", "T01", true}};
  for (const auto& c : casos) {
    std::string al = c.entrada;
    TVornECFAliquota* r = a.Drv().AchaAliquota(al);
    EXPECT_EQ(al, c.saida) << c.entrada;
    EXPECT_EQ(r != nullptr, c.objeto) << c.entrada;
  }
  std::string inexistente = "T09";
  EXPECT_THROW(a.Drv().AchaAliquota(inexistente), EVornECFCMDInvalido);
}

TEST(QuattroTabelas, TotaisDasAliquotasAteAEntradaInteira) {
  AmbienteQuattro a;
  a.impressora.Aliquotas.clear();
  for (int p = 1; p <= 15; ++p) a.impressora.Aliquotas.push_back({'T', p, 100 * p, 1000 * p});
  // Payment totals share "275": none of them may pass for a rate's.
  for (auto& f : a.impressora.Formas) f.TotalCent = 999999;
  a.Ativa();
  a.Marca();
  a.ecf.LerTotaisAliquota();
  EXPECT_EQ(a.Desde(), (Lista{"293", "294", "295", "272", "273", "274", "275"}));
  const TVornECFAliquotas& l = *a.ecf.Aliquotas();
  ASSERT_EQ(l.Count(), 15);
  for (int k = 0; k < 15; ++k) EXPECT_DOUBLE_EQ(l[k]->Total, 10.0 * (k + 1)) << k;
}

// A free slot between used ones (rate position 2, payment slot 2) leaves
// every later entry on the total of its own slot.
TEST(QuattroTabelas, TotaisNaPropriaVagaComVagaLivreNoMeio) {
  AmbienteQuattro a;
  // Totals that fill their 12 digits, first and last non-zero: a total read
  // one character off shows.
  a.impressora.Aliquotas = {{'T', 1, 1825, 123456789011}, {'S', 3, 715, 234567890121},
                            {'T', 8, 1275, 345678901231}, {'T', 15, 425, 456789012341}};
  a.impressora.Formas = {{"DINHEIRO", 112233445561},
                         {"", 998877665541},
                         {"$CARTAO", 445566778891},
                         {"", 0},
                         {"VALE", 778899001121}};
  a.Ativa();
  a.ecf.LerTotaisAliquota();
  const TVornECFAliquotas& r = *a.ecf.Aliquotas();
  ASSERT_EQ(r.Count(), 4);
  EXPECT_EQ(r[1]->Indice, "S03");
  EXPECT_DOUBLE_EQ(r[0]->Total, 1234567890.11);
  EXPECT_DOUBLE_EQ(r[1]->Total, 2345678901.21);
  EXPECT_DOUBLE_EQ(r[2]->Total, 3456789012.31);
  EXPECT_DOUBLE_EQ(r[3]->Total, 4567890123.41);
  a.ecf.LerTotaisFormaPagamento();
  const TVornECFFormasPagamento& f = *a.ecf.FormasPagamento();
  ASSERT_EQ(f.Count(), 3);
  EXPECT_EQ(f[1]->Indice, "03");
  EXPECT_EQ(f[2]->Indice, "05");
  EXPECT_DOUBLE_EQ(f[0]->Total, 1122334455.61);
  EXPECT_DOUBLE_EQ(f[1]->Total, 4455667788.91);
  EXPECT_DOUBLE_EQ(f[2]->Total, 7788990011.21);
}

TEST(QuattroTabelas, FormasDePagamentoComCifrao) {
  AmbienteQuattro a;
  for (int i = 4; i <= 10; ++i) a.impressora.Formas.push_back({"FORMA " + std::to_string(i)});
  for (size_t i = 0; i < a.impressora.Formas.size(); ++i) a.impressora.Formas[i].TotalCent = 100 * (i + 1);
  a.Ativa();
  a.ecf.LerTotaisFormaPagamento();
  const TVornECFFormasPagamento& l = *a.ecf.FormasPagamento();
  ASSERT_EQ(l.Count(), 10);
  EXPECT_EQ(l[0]->Indice, "01");
  EXPECT_EQ(l[0]->Descricao, "DINHEIRO");
  EXPECT_FALSE(l[0]->PermiteVinculado);
  EXPECT_EQ(l[1]->Descricao, "$CHEQUE");
  EXPECT_TRUE(l[1]->PermiteVinculado);
  EXPECT_EQ(l[9]->Indice, "10");
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(l[i]->Total, i + 1.0) << i;
}

// A chain of reads broken by a reply of another kind (a byte spoiled on the
// way) fails naming the table and leaves no list: half a table would refuse
// every payment on the methods it lacks.
TEST(QuattroTabelas, FormasDePagamentoCadeiaQuebradaNaoFicaComoTabela) {
  struct Caso {
    const char* registrador;
    bool explicita;
  };
  for (const Caso& c : {Caso{"295", true}, Caso{"296", true}, Caso{"296", false}}) {
    SCOPED_TRACE(std::string(c.registrador) + (c.explicita ? " explicit" : " on use"));
    AmbienteQuattro a;
    a.Ativa();
    if (c.explicita) {
      ASSERT_EQ(a.ecf.FormasPagamento()->Count(), 3);
    }
    a.impressora.RespostasFixas[c.registrador] = ".+0500}";
    try {
      if (c.explicita)
        a.ecf.LerFormasPagamento();
      else
        a.ecf.FormasPagamento();
      ADD_FAILURE() << "no exception";
    } catch (const EVornECFSemResposta& e) {
      EXPECT_EQ(e.Message(), "Erro retornado pela Impressora: Quattro\r\n\r\nA tabela de Formas de Pagamento n\xE3o "
                             "p\xF4" "de ser lida por inteiro");
    }
    a.impressora.RespostasFixas.clear();
    ASSERT_NE(a.ecf.FormasPagamento(), nullptr);
    EXPECT_EQ(a.ecf.FormasPagamento()->Count(), 3);
  }
}

TEST(QuattroTabelas, ProgramaFormaDePagamento) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  std::string d = "TICKET";
  a.ecf.ProgramaFormaPagamento(d, true, "");
  EXPECT_EQ(d, "$TICKET        ");
  std::string e = "VALE}";
  a.ecf.ProgramaFormaPagamento(e, false, "");
  EXPECT_EQ(a.AcoesDesde(), (Lista{"37$TICKET        ", "37VALE           "}));
  const TVornECFFormasPagamento& l = *a.ecf.FormasPagamento();
  ASSERT_EQ(l.Count(), 5);
  EXPECT_EQ(l[3]->Descricao, "$TICKET");
  EXPECT_TRUE(l[3]->PermiteVinculado);
  EXPECT_FALSE(l[4]->PermiteVinculado);
}

TEST(QuattroTabelas, ComprovantesNaoFiscaisETotais) {
  AmbienteQuattro a;
  for (size_t i = 3; i < 20; ++i) a.impressora.CNFs[i] = {"+TIPO " + std::to_string(i + 11)};
  for (size_t i = 0; i < 20; ++i) {
    a.impressora.CNFs[i].Contador = static_cast<int>(i + 1);
    a.impressora.CNFs[i].TotalCent = 100 * static_cast<int64_t>(i + 1);
  }
  a.impressora.CNFs[5].Descricao.clear();  // a free slot (dashes)
  a.Ativa();
  a.ecf.LerTotaisComprovanteNaoFiscal();
  const TVornECFComprovantesNaoFiscais& l = *a.ecf.ComprovantesNaoFiscais();
  ASSERT_EQ(l.Count(), 19);
  EXPECT_EQ(l[0]->Indice, "11");
  EXPECT_EQ(l[0]->Descricao, "&RECEBIMENTOS");
  EXPECT_EQ(l[5]->Indice, "17");
  EXPECT_EQ(l[18]->Indice, "30");
  // Each type shows the counter and total of its own slot: the free slot 16
  // does not hand type 17 the figures of slot 16.
  for (int k = 0; k < l.Count(); ++k) {
    const int slot = static_cast<int>(StrToInt(l[k]->Indice)) - 10;
    EXPECT_EQ(l[k]->Contador, slot) << l[k]->Indice;
    EXPECT_DOUBLE_EQ(l[k]->Total, slot) << l[k]->Indice;
  }
  EXPECT_EQ(l[5]->Contador, 7);
  EXPECT_DOUBLE_EQ(l[18]->Total, 20);
}

TEST(QuattroTabelas, ComprovantesCadeiaQuebradaNuncaLida) {
  AmbienteQuattro a;
  a.Ativa();
  a.impressora.RespostasFixas["298"] = ".+0500}";
  a.Marca();
  // Nothing read is no total of none: the day's non-fiscal totals are not
  // known.
  EXPECT_THROW(a.Drv().LerTotaisComprovanteNaoFiscal(), EVornECFSemResposta);
  EXPECT_EQ(a.Desde(), (Lista{"297", "298"}));
}

TEST(QuattroTabelas, ProgramaComprovanteNaoFiscal) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  std::string d = "TAXA";
  a.ecf.ProgramaComprovanteNaoFiscal(d, "", "");
  std::string g = "GRUPO";
  a.ecf.ProgramaComprovanteNaoFiscal(g, "&", "");
  EXPECT_EQ(a.AcoesDesde(), (Lista{"38N+TAXA          ", "38N&GRUPO         "}));
  TVornECFComprovanteNaoFiscal* novo = a.ecf.AchaCNFIndice("14");
  ASSERT_NE(novo, nullptr);
  EXPECT_EQ(novo->Descricao, "+TAXA");
  std::string x = "X";
  EXPECT_EQ(Falha<Exception>([&] { a.Drv().ProgramaComprovanteNaoFiscal(x, "*", ""); }),
            "Os Tipos válidos para Quattro são:\r\n&  Criaçao de um novo Grupo (Titulo)\r\n+  Entrada de Recursos\r\n"
            "-  Saida de Recursos");
}

TEST(QuattroTabelas, ProgramaAliquotaNaPrimeiraLivre) {
  AmbienteQuattro a;
  a.Ativa();
  a.Marca();
  a.ecf.ProgramaAliquota(7, 'S', "0");
  a.ecf.ProgramaAliquota(12.5, 'T', "9");
  EXPECT_EQ(a.AcoesDesde(), (Lista{"33S040700", "33T091250"}));
  EXPECT_NE(a.ecf.AchaAliquotaIndice("S04"), nullptr);
  a.impressora.Aliquotas.clear();
  for (int p = 1; p <= 15; ++p) a.impressora.Aliquotas.push_back({'T', p, 100});
  EXPECT_EQ(Falha<Exception>([&] { a.ecf.ProgramaAliquota(1, 'T', ""); }),
            "Não há espaço para programar novas Aliquotas");
  EXPECT_THROW(a.ecf.ProgramaAliquota(100, 'T', "1"), EVornECFCMDInvalido);
}

// The free position comes from the table the printer holds now: when that
// table cannot be read whole, nothing is programmed (an empty or older list
// would offer position 1, where T01 already is, and replace that rate).
TEST(QuattroTabelas, ProgramaAliquotaSemATabelaInteiraNaoEnviaNada) {
  for (const bool lidaAntes : {false, true}) {
    SCOPED_TRACE(lidaAntes ? "list read before" : "list never read");
    AmbienteQuattro a;
    a.Ativa();
    if (lidaAntes) a.ecf.LerAliquotas();
    a.impressora.RespostasFixas["294"] = ".+0500}";
    a.Marca();
    EXPECT_EQ(Falha<EVornECFSemResposta>([&] { a.ecf.ProgramaAliquota(12, 'T', ""); }),
              "Erro retornado pela Impressora: Quattro\r\n\r\nA tabela de Aliquotas n\xE3o p\xF4" "de ser lida por "
              "inteiro; nada foi programado");
    EXPECT_EQ(a.Desde(), (Lista{"293", "294"}));
    // With the table read whole the first free position is taken.
    a.ecf.ProgramaAliquota(12, 'T', "");
    EXPECT_EQ(a.AcoesDesde(), (Lista{"33T041200"}));
  }
}

}  // namespace
