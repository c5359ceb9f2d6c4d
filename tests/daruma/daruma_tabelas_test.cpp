// Daruma read side and settings on each command set: identity and clock,
// counters, totals, the tables (read, totals, programming, tax-code lookup),
// the Z-report data text byte for byte, readings and printer settings.
#include <gtest/gtest.h>

#include "daruma/DarumaTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {


// Builds a TDateTime as whole days from EncodeDate plus the time-of-day fraction from EncodeTime,
// with milliseconds fixed at zero. For example, DH(2026, 12, 14, 10) is the serial of 14/12/2026
// plus 10/24 of a day.
TDateTime DH(int a, int m, int d, int h = 0, int n = 0, int s = 0) {
  return EncodeDate(a, m, d) + EncodeTime(h, n, s, 0);
}

// ---- identity ----

TEST(DarumaIdentidade, PorConjunto) {
  {
    // On FS600 the identity fields come back without padding. The FS345 block below instead
    // expects IM padded to 15 characters and Cliche padded to 144.
    AmbienteDaruma a(Modelo::FS600);
    EXPECT_EQ(a.ecf.NumSerie(), "DR0106BR000000012345");
    EXPECT_EQ(a.ecf.NumECF(), "0001");
    EXPECT_EQ(a.ecf.CNPJ(), "12.345.678/0001-95");
    EXPECT_EQ(a.ecf.IE(), "123.456.789.110");
    EXPECT_EQ(a.ecf.IM(), "9876543");
    EXPECT_EQ(a.ecf.Cliche(), "LOJA DE TESTE LTDA");
    EXPECT_EQ(a.ecf.NumUsuario(), "01");
    EXPECT_EQ(a.ecf.SubModeloECF(), "FS600");
    EXPECT_EQ(a.ecf.PAF(), "PAF TESTE");
    EXPECT_EQ(a.ecf.NumLoja(), "001");
    EXPECT_DOUBLE_EQ(a.ecf.DataHora(), DH(2026, 12, 14, 10));
    EXPECT_DOUBLE_EQ(a.ecf.DataHoraSwBasico(), DH(2020, 1, 1, 8));
    EXPECT_DOUBLE_EQ(a.ecf.DataMovimento(), DH(2026, 12, 14));
    // NumECF is kept: the second read sends nothing.
    a.Limpa();
    a.ecf.NumECF();
    // Cmds() is empty only if no query went out, so the cached NumECF answered the second read.
    EXPECT_TRUE(a.Cmds().empty());
  }
  {
    // FS345 gives an eight-character serial and an empty SubModeloECF. It has no PAF or NumLoja
    // checks, unlike FS600.
    AmbienteDaruma a(Modelo::FS345);
    EXPECT_EQ(a.ecf.NumSerie(), "00012345");
    EXPECT_EQ(a.ecf.NumECF(), "0001");
    EXPECT_EQ(a.ecf.CNPJ(), "12.345.678/0001-95");
    EXPECT_EQ(a.ecf.IE(), "123.456.789.110");
    EXPECT_EQ(a.ecf.IM(), CompletaDireita("9876543", 15));
    EXPECT_EQ(a.ecf.Cliche(), CompletaDireita("LOJA DE TESTE LTDA", 144));
    EXPECT_EQ(a.ecf.NumUsuario(), "01");
    EXPECT_EQ(a.ecf.SubModeloECF(), "");
    EXPECT_DOUBLE_EQ(a.ecf.DataHora(), DH(2026, 12, 14, 10));
    EXPECT_DOUBLE_EQ(a.ecf.DataHoraSwBasico(), DH(2020, 1, 1, 8));
    EXPECT_DOUBLE_EQ(a.ecf.DataMovimento(), DH(2026, 12, 14));
  }
  {
    // This set has no CNPJ, cliché or movement date. Each is reported empty or zero, and none
    // raises an error.
    AmbienteDaruma a(Modelo::FS315);
    EXPECT_EQ(a.ecf.NumSerie(), "000123");  // six characters below firmware 345
    EXPECT_EQ(a.ecf.CNPJ(), "");
    EXPECT_EQ(a.ecf.Cliche(), "");
    EXPECT_DOUBLE_EQ(a.ecf.DataMovimento(), 0);
  }
  {
    // On FS2000, DataMovimento equals today's Date() instead of a date fixed by the printer. This
    // check therefore depends on the machine clock.
    AmbienteDaruma a(Modelo::FS2000);
    EXPECT_EQ(a.ecf.NumSerie(), "00067890");
    EXPECT_EQ(a.ecf.NumECF(), "0001");
    EXPECT_EQ(a.ecf.CNPJ(), "");
    EXPECT_DOUBLE_EQ(a.ecf.DataHora(), DH(2026, 12, 14, 10));
    EXPECT_DOUBLE_EQ(a.ecf.DataMovimento(), Date());
  }
}

TEST(DarumaIdentidade, RelogioIlegivelFalha) {
  AmbienteDaruma a(Modelo::FS600);
  // Both register texts below are unreadable as a clock value. One has non-digits, the other a
  // field out of range. Each must raise EVornECFSemResposta instead of returning a made-up time.
  a.impressora.Registros[66] = "99XX2026100000";
  EXPECT_THROW(a.ecf.DataHora(), EVornECFSemResposta);
  a.impressora.Registros[66] = "14122026250000";
  EXPECT_THROW(a.ecf.DataHora(), EVornECFSemResposta);
}

// ---- counters and totals ----

TEST(DarumaContadores, PorConjunto) {
  // Counters are compared as text, so their widths matter. FS2000 gives CRO and CRZ as six digits
  // where FS600 gives four. An empty ccf means the set reports no CCF.
  struct Caso {
    Modelo m;
    const char *coo, *ccf, *gnf, *grg, *cdc, *cro, *crz, *inicio;
    int ultimoItem;
  };
  const Caso casos[] = {
      {Modelo::FS600, "001234", "000100", "000020", "000005", "0002", "0003", "0040", "001201", 0},
      {Modelo::FS345, "001234", "", "000020", "0", "0", "0003", "0040", "001200", 0},
      {Modelo::FS2000, "001234", "", "000020", "0", "0", "000003", "000040", "001200", 0},
  };
  for (const Caso& c : casos) {
    // SCOPED_TRACE adds the model name to every failure message inside this loop iteration.
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    EXPECT_EQ(a.ecf.NumCupom(), c.coo);
    EXPECT_EQ(a.ecf.NumCCF(), c.ccf);
    EXPECT_EQ(a.ecf.NumGNF(), c.gnf);
    EXPECT_EQ(a.ecf.NumGRG(), c.grg);
    EXPECT_EQ(a.ecf.NumCDC(), c.cdc);
    EXPECT_EQ(a.ecf.NumCRO(), c.cro);
    EXPECT_EQ(a.ecf.NumCRZ(), c.crz);
    EXPECT_EQ(a.ecf.NumCOOInicioDia(), c.inicio);
    EXPECT_EQ(a.ecf.NumUltimoItem(), c.ultimoItem);
  }
}

TEST(DarumaContadores, COOComReciboRecemAbertoNaFS345) {
  AmbienteDaruma a(Modelo::FS345);
  // With EstadoFS345 set to '2', NumCupom reports one less than the printer's COO: 001234 gives
  // 001233.
  a.impressora.EstadoFS345 = '2';
  EXPECT_EQ(a.ecf.NumCupom(), "001233");
}

// A COO worked out from the one the printer shows goes round as the printer's
// does: the day after a reduction that took 999999 begins at 000000 (the
// journal set's register 27 holds the reduction's COO), and the FS345 receipt
// being opened at 000000 follows 999999.
TEST(DarumaContadores, COOVizinhoDaVolta) {
  {
    AmbienteDaruma a(Modelo::FS600);
    // COO 999998 plus the reduction's own document makes 999999. The day opened after it therefore
    // starts at 000000, and the first receipt is 000000 too.
    a.impressora.COO = 999998;
    a.ecf.ReducaoZ(0);
    EXPECT_EQ(a.ecf.NumCOOInicioDia(), "000000");
    a.ecf.AbreCupom();
    EXPECT_EQ(a.ecf.NumCupom(), "000000");
  }
  {
    AmbienteDaruma a(Modelo::FS345);
    a.impressora.COO = 0;
    a.impressora.EstadoFS345 = '2';
    // From COO 0, the one-less rule wraps to 999999 instead of going negative.
    EXPECT_EQ(a.ecf.NumCupom(), "999999");
    // SituacaoDocumento must give the same wrapped COO as NumCupom, so both ways of reading it
    // agree.
    EXPECT_EQ(a.D()->SituacaoDocumento().COO, "999999");
  }
}

TEST(DarumaContadores, ContadoresFS345GuardadosAteMudarTotais) {
  AmbienteDaruma a(Modelo::FS345);
  a.ecf.NumGNF();
  a.ecf.NumCRZ();
  // Two different counters were read, but the query command went out exactly once. The second read
  // came from the ContadoresFS345 cache.
  EXPECT_EQ(std::count(a.Cmds().begin(), a.Cmds().end(), E("\xF4")), 1);
  a.ecf.AbreCupom();
  // Opening a receipt changes the totals, so the cached FS345 counters are dropped and the next
  // counter read queries again.
  EXPECT_TRUE(a.D()->ContadoresFS345().empty());
}

TEST(DarumaTotais, PorConjunto) {
  for (Modelo m : {Modelo::FS600, Modelo::FS345, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    a.impressora.DescontoCent = 150;
    a.impressora.CanceladoCent = 250;
    a.ecf.AbreCupom();
    // The rate index depends on the set: "01" on FS600, the letter form "TA" on the others.
    a.ecf.VendeItem("1", "ARROZ", m == Modelo::FS600 ? "01" : "TA", 2, 10);
    // Subtotal is quantity times price: 2 × 10 = 20.
    EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 20);
    // The grand total moved by the item; the gross sale is the grand total
    // less its value at the start of the day.
    EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 10020);
    EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(),
                     static_cast<double>(a.impressora.GrandeTotalCent - a.impressora.GrandeTotalInicioDiaCent) / 100);
    // The start-of-day grand total is strictly between 0 and 1000000 cents. VendaBruta is
    // therefore a real difference and not the whole grand total.
    EXPECT_GT(a.impressora.GrandeTotalInicioDiaCent, 0);
    EXPECT_LT(a.impressora.GrandeTotalInicioDiaCent, 1000000);
    // FS2000 reports zero discounts, cancellations and surcharges, even though DescontoCent and
    // CanceladoCent are set above.
    if (m == Modelo::FS2000) {
      EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 0);
      EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 0);
      EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 0);
    } else {
      // The other sets convert cents to currency: 150 gives 1.5 and 250 gives 2.5. The 0.78
      // surcharge comes from the printer's default state, which this test does not set.
      EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 1.5);
      EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 2.5);
      EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 0.78);
    }
    EXPECT_DOUBLE_EQ(a.ecf.TotalDescontosISSQN(), 0);
  }
}

TEST(DarumaTotais, RegistroTresNaFitaDetalhe) {
  AmbienteDaruma a(Modelo::FS600);
  // Register 3 is 350 characters of zeros. Each total below is a 13-digit field in cents, placed
  // at a 1-based position.
  std::string r3(350, '0');
  // poe turns the 1-based position into a 0-based offset and overwrites the zeros in place, so the
  // length stays 350.
  auto poe = [&](int pos, const std::string& v) { r3.replace(static_cast<size_t>(pos - 1), v.size(), v); };
  poe(209, "0000000001234");
  poe(235, "0000000000050");
  poe(261, "0000000000100");
  poe(286, "0000000000001");
  poe(312, "0000000000002");
  poe(338, "0000000000003");
  a.impressora.Registros[3] = r3;
  // 0000000001234 cents reads as 12.34. The ISSQN fields at 286, 312 and 338 give 0.01, 0.02 and
  // 0.03 in the same way.
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributaria(), 12.34);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 0.5);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributado(), 1);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributariaISSQN(), 0.01);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencaoISSQN(), 0.02);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributadoISSQN(), 0.03);
}

// ---- tax rates ----

TEST(DarumaAliquotas, LeituraPorConjunto) {
  struct Esperada {
    const char* indice;
    double aliquota;
    char tipo;
  };
  struct Caso {
    Modelo m;
    std::vector<Esperada> aliquotas;
  };
  const Caso casos[] = {
      {Modelo::FS600, {{"01", 18, 'T'}, {"02", 12, 'T'}, {"03", 5, 'S'}}},
      {Modelo::FS345, {{"TA", 18, 'T'}, {"TB", 12, 'T'}, {"TC", 5, 'S'}}},
      // Entries read by their first character and [1..4], as the set has it.
      {Modelo::FS2000, {{"T0", 0, 'T'}, {"T1", 18, 'T'}, {"T1", 12, 'T'}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    // LerAliquotas fills the list that Aliquotas() returns. The list is compared entry by entry,
    // in order, with index, rate and type.
    a.D()->LerAliquotas();
    TVornECFAliquotas* lista = a.D()->Aliquotas();
    // ASSERT_EQ stops this case before the loop could index past the expected vector when the
    // counts differ.
    ASSERT_EQ(lista->Count(), static_cast<int>(c.aliquotas.size()));
    for (int i = 0; i < lista->Count(); ++i) {
      EXPECT_EQ(lista->Items(i)->Indice, c.aliquotas[static_cast<size_t>(i)].indice);
      EXPECT_DOUBLE_EQ(lista->Items(i)->Aliquota, c.aliquotas[static_cast<size_t>(i)].aliquota);
      EXPECT_EQ(lista->Items(i)->Tipo(), c.aliquotas[static_cast<size_t>(i)].tipo);
    }
  }
}

// Every total is read from the slot of its own entry: with a free slot
// between used ones, the entries after it never show a neighbour's figure.
TEST(DarumaAliquotas, TotaisNaPropriaVagaComVagaLivreNoMeio) {
  struct Caso {
    Modelo m;
    // Each entry gives the slot, a flag, the rate in hundredths and the total in cents. Slot "02"
    // (or "B") is left free between used ones.
    std::vector<sim::SimDaruma::Aliquota> aliquotas;
    std::vector<std::string> indices;
  };
  const Caso casos[] = {
      {Modelo::FS600,
       {{"01", false, 1800, 123456}, {"03", true, 700, 234567}, {"16", false, 1200, 345678}},
       {"01", "03", "16"}},
      {Modelo::FS345,
       {{"A", false, 1800, 123456}, {"c", true, 700, 234567}, {"P", false, 1200, 345678}},
       {"TA", "TC", "TP"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    a.impressora.Aliquotas = c.aliquotas;
    a.D()->LerTotaisAliquota();
    TVornECFAliquotas* l = a.D()->Aliquotas();
    ASSERT_EQ(l->Count(), 3);
    // Totals in cents map to currency: 123456 gives 1234.56, and so on. The slot index is streamed
    // with a failure so a shifted figure shows which entry took it.
    const double totais[] = {1234.56, 2345.67, 3456.78};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(l->Items(i)->Indice, c.indices[static_cast<size_t>(i)]);
      EXPECT_DOUBLE_EQ(l->Items(i)->Total, totais[i]) << l->Items(i)->Indice;
    }
  }
}

TEST(DarumaAliquotas, AchaAliquota) {
  struct Caso {
    Modelo m;
    const char* pedida;
    const char* resultado;
    bool achou;
  };
  // AchaAliquota rewrites the requested name in place. On FS600, F, I, N and the S forms map to
  // fixed slot numbers and return no rate entry. T forms are reduced to a two-digit slot. On
  // FS345, a letter gets a trailing space, is uppercased, and an extra leading T is dropped.
  const Caso casos[] = {
      {Modelo::FS600, "F", "17", false},   {Modelo::FS600, "I", "19", false},  {Modelo::FS600, "N", "21", false},
      {Modelo::FS600, "SF", "23", false},  {Modelo::FS600, "SN", "27", false}, {Modelo::FS600, "SI", "25", false},
      {Modelo::FS600, "T2", "02", true},   {Modelo::FS600, "T03", "03", true}, {Modelo::FS600, "TT01", "01", true},
      {Modelo::FS345, "F", "F ", false},   {Modelo::FS345, "I", "I ", false},  {Modelo::FS345, "N", "N ", false},
      {Modelo::FS345, "TA", "TA", true},   {Modelo::FS345, "Tb", "TB", true},  {Modelo::FS345, "TTC", "TC", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(NomeModeloTeste(c.m)) + " " + c.pedida);
    AmbienteDaruma a(c.m);
    std::string aliq = c.pedida;
    TVornECFAliquota* r = a.D()->AchaAliquota(aliq);
    EXPECT_EQ(aliq, c.resultado);
    EXPECT_EQ(r != nullptr, c.achou);
  }
  // On FS600, "T9" names slot 09, which holds no rate in the default table, so the lookup throws
  // EVornECFCMDInvalido instead of returning nullptr.
  AmbienteDaruma a(Modelo::FS600);
  std::string aliq = "T9";
  EXPECT_THROW(a.D()->AchaAliquota(aliq), EVornECFCMDInvalido);
}

TEST(DarumaAliquotas, Programacao) {
  {
    AmbienteDaruma a(Modelo::FS600);
    // An 18% T rate is already programmed, so the call fails with the duplicate message.
    FalhaCom<Exception>([&] { a.ecf.ProgramaAliquota(18, 'T'); }, "Aliquota (18,00) já existe.");
    a.Limpa();
    a.ecf.ProgramaAliquota(7, 'T');
    // The rate goes out in hundredths as four digits: 7 gives "0700".
    EXPECT_EQ(SoDocumentos(a.Cmds()).back(), E("\xDC") + "0700");
    // The printer's list read back holds it.
    EXPECT_NE(a.D()->AchaAliquotaValor('T', 7), nullptr);
    // A lowercase 's' is accepted. 2.5 becomes "0250" with an "S" prefix.
    a.ecf.ProgramaAliquota(2.5, 's');
    EXPECT_EQ(SoDocumentos(a.Cmds()).back(), E("\xDC") + "S0250");
  }
  {
    AmbienteDaruma a(Modelo::FS600);
    a.impressora.Aliquotas.clear();
    // Sixteen slots are filled with rates of 1% to 16%, so none equals 33 and the failure can only
    // come from lack of space.
    for (int i = 1; i <= 16; ++i) a.impressora.Aliquotas.push_back({(i < 10 ? "0" : "") + std::to_string(i), false, 100 * i});
    a.Limpa();
    FalhaCom<Exception>([&] { a.ecf.ProgramaAliquota(33, 'T'); }, "Não há espaço para programar novas Aliquotas !");
    // The only command sent is the read of the rate list. The space check happens before any
    // programming command goes out.
    EXPECT_EQ(Legivel(a.Cmds()), Legivel({FSs + "R\xC8" "125"}));
  }
  {
    AmbienteDaruma a(Modelo::FS2000);
    // FS2000 refuses before sending anything, as the empty command list shows.
    FalhaCom<Exception>([&] { a.ecf.ProgramaAliquota(7, 'T'); }, "ProgramaAliquota ainda não implemenado na FS2000");
    EXPECT_TRUE(a.Cmds().empty());
  }
}

// ---- payment methods, non-fiscal types, reports ----

TEST(DarumaTabelas, FormasEComprovantesPorConjunto) {
  struct Item {
    const char* indice;
    const char* descricao;
    bool vinculado;
  };
  struct Caso {
    Modelo m;
    std::vector<Item> formas, cnfs, vinculados;
  };
  const Caso casos[] = {
      {Modelo::FS600,
       {{"01", "DINHEIRO", false}, {"02", "CARTAO", true}},
       {{"01", "SANGRIA", false}, {"02", "SUPRIMENTO", false}, {"03", "RECEBIMENTO", false}},
       {}},
      {Modelo::FS345,
       {{"A", "DINHEIRO", false}, {"B", "CARTAO", true}},
       {{"A", "SANGRIA", false}, {"B", "SUPRIMENTO", false}},
       {{"A", "CARTAO", true}}},
      {Modelo::FS2000, {{"01", "DINHEIRO", false}, {"02", "CARTAO", true}}, {{"A", "SANGRIA", false}}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    a.D()->LerFormasPagamento();
    // The generic lambda checks the three list types, which share the Count and Items interface.
    // An ASSERT inside it leaves only the lambda, not the whole test.
    auto confere = [](const auto* lista, const std::vector<Item>& esperado) {
      ASSERT_NE(lista, nullptr);
      ASSERT_EQ(lista->Count(), static_cast<int>(esperado.size()));
      for (int i = 0; i < lista->Count(); ++i) {
        EXPECT_EQ(lista->Items(i)->Indice, esperado[static_cast<size_t>(i)].indice);
        EXPECT_EQ(lista->Items(i)->Descricao, esperado[static_cast<size_t>(i)].descricao);
        EXPECT_EQ(lista->Items(i)->PermiteVinculado, esperado[static_cast<size_t>(i)].vinculado);
      }
    };
    confere(a.D()->FormasPagamento(), c.formas);
    confere(a.D()->ComprovantesNaoFiscais(), c.cnfs);
    // On FS600 and FS2000 the voucher list must exist, but empty. Only FS345 fills it.
    confere(a.D()->CNFVinculados(), c.vinculados);
  }
}

TEST(DarumaTabelas, FalhaNaLeituraDeixaAsListasAusentes) {
  AmbienteDaruma a(Modelo::FS345);
  // ErroProximos = 1 with code 16 makes the next command fail once. LerFormasPagamento lets the
  // EVornECFSemResposta reach the caller.
  a.impressora.ErroProximos = 1;
  a.impressora.CodigoErro = 16;
  EXPECT_THROW(a.D()->LerFormasPagamento(), EVornECFSemResposta);
  // After the failed read, the voucher list stays unset (nullptr) instead of empty or partly
  // filled.
  EXPECT_EQ(a.D()->CNFVinculados(), nullptr);
  EXPECT_NE(a.D()->FormasPagamento(), nullptr);  // read again on use
}

// Payment methods and non-fiscal types after a free slot keep the totals of
// their own slots on every command set.
TEST(DarumaTabelas, TotaisDeFormasEComprovantesComVagaLivreNoMeio) {
  struct Caso {
    Modelo m;
    // The Forma fields are index, description, voucher flag and total in cents. Slots between the
    // used ones are left free on purpose.
    std::vector<sim::SimDaruma::Forma> formas, naoFiscais, vinculados;
  };
  const Caso casos[] = {
      {Modelo::FS600,
       {{"01", "DINHEIRO", false, 112233}, {"03", "CARTAO", true, 445566}, {"20", "VALE", true, 778899}},
       {{"01", "SANGRIA", false, 123401}, {"04", "RECEBIMENTO", false, 567802}},
       {}},
      {Modelo::FS345,
       {{"A", "DINHEIRO", false, 112233}, {"C", "CARTAO", true, 445566}, {"P", "VALE", true, 778899}},
       {{"A", "SANGRIA", false, 123401}, {"D", "RECEBIMENTO", false, 567802}},
       {{"B", "CARTAO", true, 901203}}},
      {Modelo::FS2000,
       {{"01", "DINHEIRO", false, 112233}, {"03", "CARTAO", true, 445566}, {"51", "VALE", true, 778899}},
       {{"A", "SANGRIA", false, 0}},
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    a.impressora.Formas = c.formas;
    a.impressora.NaoFiscais = c.naoFiscais;
    a.impressora.Vinculados = c.vinculados;
    a.D()->LerTotaisFormaPagamento();
    TVornECFFormasPagamento* f = a.D()->FormasPagamento();
    ASSERT_EQ(f->Count(), 3);
    // 112233 cents gives 1122.33, and likewise for the other two methods.
    EXPECT_DOUBLE_EQ(f->Items(0)->Total, 1122.33);
    EXPECT_DOUBLE_EQ(f->Items(1)->Total, 4455.66);
    EXPECT_DOUBLE_EQ(f->Items(2)->Total, 7788.99);
    if (c.m == Modelo::FS2000) continue;  // no non-fiscal totals there
    TVornECFComprovantesNaoFiscais* n = a.D()->ComprovantesNaoFiscais();
    ASSERT_EQ(n->Count(), 2);
    EXPECT_DOUBLE_EQ(n->Items(0)->Total, 1234.01);
    EXPECT_DOUBLE_EQ(n->Items(1)->Total, 5678.02);
    if (c.m == Modelo::FS345) {
      // On FS345 the counter of the second non-fiscal type is 2, even though its letter is D.
      EXPECT_EQ(n->Items(1)->Contador, 2);
      ASSERT_EQ(a.D()->CNFVinculados()->Count(), 1);
      EXPECT_DOUBLE_EQ(a.D()->CNFVinculados()->Items(0)->Total, 9012.03);
    } else {
      // On FS600 the counter follows the slot, so 04 gives 4.
      EXPECT_EQ(n->Items(1)->Contador, 4);  // the counter of slot 04
    }
  }
}

TEST(DarumaTabelas, TotaisDeFormasEComprovantes) {
  AmbienteDaruma a(Modelo::FS600);
  // Only Formas[0] and NaoFiscais[1] get totals. Every figure read below must come from those two
  // slots.
  a.impressora.Formas[0].TotalCent = 12345;
  a.impressora.NaoFiscais[1].TotalCent = 500;
  a.D()->LerTotaisFormaPagamento();
  EXPECT_DOUBLE_EQ(a.D()->FormasPagamento()->Items(0)->Total, 123.45);
  EXPECT_DOUBLE_EQ(a.D()->ComprovantesNaoFiscais()->Items(1)->Total, 5);
  EXPECT_EQ(a.D()->ComprovantesNaoFiscais()->Items(2)->Contador, 3);
  // TotalNaoFiscal is 5 here, the only non-zero non-fiscal total: 500 cents.
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoFiscal(), 5);

  AmbienteDaruma b(Modelo::FS345);
  b.impressora.Formas[1].TotalCent = 700;
  b.impressora.NaoFiscais[0].TotalCent = 100;
  b.impressora.Vinculados[0].TotalCent = 900;
  b.D()->LerTotaisFormaPagamento();
  EXPECT_DOUBLE_EQ(b.D()->FormasPagamento()->Items(1)->Total, 7);
  // The counter of the first FS345 type is 2.
  EXPECT_EQ(b.D()->ComprovantesNaoFiscais()->Items(0)->Contador, 2);
  // General types count when not linked, voucher types when linked.
  EXPECT_DOUBLE_EQ(b.ecf.TotalNaoFiscal(), 10);

  // A read the printer refuses reaches the caller instead of a zero total.
  for (Modelo m : {Modelo::FS600, Modelo::FS345}) {
    AmbienteDaruma c(m);
    c.impressora.ErroProximos = 1;
    c.impressora.CodigoErro = 16;
    EXPECT_THROW(c.ecf.TotalNaoFiscal(), EVornECFSemResposta);
  }
}

TEST(DarumaTabelas, ProgramaFormaNaFS345CriaOVinculado) {
  AmbienteDaruma a(Modelo::FS345);
  std::string d = "VALE";
  // On FS345, programming a method that allows vouchers sends two commands: the method itself and
  // a voucher type with the same name.
  a.D()->ProgramaFormaPagamento(d, true, "");
  const auto cmds = SoDocumentos(a.Cmds());
  ASSERT_EQ(cmds.size(), 2u);
  // "PGVC" carries V for this voucher method and then slot letter C. The method test below uses X
  // there. The name is padded to 17 characters.
  EXPECT_EQ(cmds[0], E("\xDA") + "PGVC" + CompletaDireita("VALE", 17));
  // The voucher type's name is padded to 21 characters.
  EXPECT_EQ(cmds[1], E("\xE2") + "V" + CompletaDireita("VALE", 21));
  // DINHEIRO is already programmed, so the second call fails before a duplicate is created.
  FalhaCom<Exception>([&] {
    std::string x = "DINHEIRO";
    a.D()->ProgramaFormaPagamento(x, false, "");
  }, "Forma de Pagamento já cadastrada");
  // On FS345, "Q" is not a valid non-fiscal type. The error lists the accepted types V, + and -.
  FalhaCom<Exception>([&] { std::string x = "X"; a.D()->ProgramaComprovanteNaoFiscal(x, "Q", ""); },
                      "Os Tipos válidos para Daruma são:\r\nV  Comprovante Vinculado\r\n+  Entrada de Recursos\r\n-  "
                      "Saida de Recursos");
}

TEST(DarumaTabelas, PosicaoDaFormaNaFS345) {
  // A position that is not a number takes the first free letter: "C" must
  // not rename the method at position 0 (DINHEIRO). A number in 0..15 names
  // its letter.
  struct Caso {
    std::string posicao;
    char letra;
  } casos[] = {{"C", 'C'}, {"", 'C'}, {" x1", 'C'}, {"5", 'F'}, {" 3 ", 'D'}, {"16", 'C'}};
  for (const Caso& c : casos) {
    SCOPED_TRACE("[" + c.posicao + "]");
    AmbienteDaruma a(Modelo::FS345);
    std::string d = "CHEQUE";
    a.D()->ProgramaFormaPagamento(d, false, c.posicao);
    EXPECT_EQ(SoDocumentos(a.Cmds()).front(), E("\xDA") + "PGX" + c.letra + CompletaDireita("CHEQUE", 17));
    // Reading the list back proves the program command left positions 0 and 1 untouched and put
    // CHEQUE at its own letter.
    a.D()->LerFormasPagamento();
    TVornECFFormasPagamento* f = a.D()->FormasPagamento();
    ASSERT_EQ(f->Count(), 3);
    EXPECT_EQ(f->Items(0)->Indice, "A");
    EXPECT_EQ(f->Items(0)->Descricao, "DINHEIRO");
    EXPECT_EQ(f->Items(1)->Descricao, "CARTAO");
    EXPECT_EQ(f->Items(2)->Indice, std::string(1, c.letra));
    EXPECT_EQ(f->Items(2)->Descricao, "CHEQUE");
  }
}

TEST(DarumaTabelas, ProgramacaoNaFitaDetalhe) {
  AmbienteDaruma a(Modelo::FS600);
  std::string f = "PIX";
  a.D()->ProgramaFormaPagamento(f, false, "");
  std::string c = "TROCO";
  a.D()->ProgramaComprovanteNaoFiscal(c, "", "");
  std::string r = "CAIXA";
  a.D()->ProgramaRelatorioGerencial(r, "");
  // FS600 takes the next free slot of each table: 03 for the method and report, 04 for the
  // non-fiscal type. Each name is padded to 15.
  const std::vector<std::string> esperado = {
      FSs + "C\xCB" + "03" + CompletaDireita("PIX", 15),
      FSs + "C\xCC" + "04" + CompletaDireita("TROCO", 15),
      FSs + "C\xCD" + "03" + CompletaDireita("CAIXA", 15),
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
  // Existing report and non-fiscal names are refused by name before anything is programmed.
  FalhaCom<Exception>([&] { std::string x = "GERAL"; a.D()->ProgramaRelatorioGerencial(x, ""); },
                      "Relatório Gerencial (GERAL) já existe.");
  FalhaCom<Exception>([&] { std::string x = "SANGRIA"; a.D()->ProgramaComprovanteNaoFiscal(x, "", ""); },
                      "Comprovante não fiscal (SANGRIA) já existe.");
  AmbienteDaruma b(Modelo::FS2000);
  FalhaCom<Exception>([&] { std::string x = "X"; b.D()->ProgramaFormaPagamento(x, false, ""); },
                      "ProgramaFormaPagamento ainda não implemenado na FS2000");
}

TEST(DarumaTabelas, RelatoriosGerenciais) {
  AmbienteDaruma a(Modelo::FS600);
  a.D()->LerRelatoriosGerenciais();
  TVornECFRelatoriosGerenciais* rg = a.D()->RelatoriosGerenciais();
  // FS600 has two default reports. The second one carries index "02", description FECHAMENTO and
  // its own counter, 7.
  ASSERT_EQ(rg->Count(), 2);
  EXPECT_EQ(rg->Items(1)->Indice, "02");
  EXPECT_EQ(rg->Items(1)->Descricao, "FECHAMENTO");
  EXPECT_EQ(rg->Items(1)->Contador, 7);

  AmbienteDaruma b(Modelo::FS345);
  // FS345 has no report table at all, so reading it fails with an error instead of giving an empty
  // list.
  FalhaCom<Exception>([&] { b.D()->LerRelatoriosGerenciais(); }, "ECF FS345 não suporta RelatorioGerencial");
  AmbienteDaruma c(Modelo::FS2000);
  FalhaCom<Exception>([&] { c.D()->LerRelatoriosGerenciais(); },
                      "ProgramaRelatorioGerencial ainda não implemenado na FS2000");
}

// ---- Z data ----

TEST(DarumaReducaoZ, DadosDaUltimaReducaoByteAByte) {
  AmbienteDaruma a(Modelo::FS600);
  // The text is compared whole. Sections come in a fixed order and lines end in CRLF. Values use a
  // decimal comma with trailing zeros dropped, so 0.30 prints as "0,3". A rate key is index, type
  // and rate in four hundredths digits, and a non-fiscal key is index_description.
  const std::string esperado =
      "[ECF]\r\n"
      "DataMovimento = 14/12/26\r\n"
      "NumSerie = DR0106BR000000012345\r\n"
      "NumLoja = 001\r\n"
      "NumECF = 0001\r\n"
      "NumCOO = 001234\r\n"
      "NumCRZ = 0040\r\n"
      "NumCRO = 0003\r\n"
      "\r\n[Aliquotas]\r\n"
      "01T1800 = 10\r\n"
      "02T1200 = 20\r\n"
      "03S0500 = 30\r\n"
      "\r\n[OutrasICMS]\r\n"
      "TotalSubstituicaoTributaria = 0,3\r\n"
      "TotalNaoTributado = 1,1\r\n"
      "TotalIsencao = 0,7\r\n"
      "\r\n[NaoFiscais]\r\n"
      "01_SANGRIA = 5\r\n"
      "02_SUPRIMENTO = 10\r\n"
      "03_RECEBIMENTO = 15\r\n"
      "\r\n[Totalizadores]\r\n"
      "TotalDescontos = 3\r\n"
      "TotalCancelamentos = 7\r\n"
      "TotalAcrescimos = 11\r\n"
      "TotalNaoFiscal = 30\r\n"
      "VendaBruta = 72,1\r\n"
      "GrandeTotal = 9912,75\r\n";  // the grand total the day began with
  // FS600 reads every field from the journal record, so any change of format or order breaks this
  // equality.
  EXPECT_EQ(a.ecf.DadosUltimaReducaoZ(), esperado);

  // A free slot (rate 02, non-fiscal 02): the entries after it take the
  // record's fields of their own slots.
  AmbienteDaruma b(Modelo::FS600);
  // Entries built without a total still have their figures taken from the record's fields for
  // slots 01 and 03.
  b.impressora.Aliquotas = {{"01", false, 1800}, {"03", true, 500}};
  b.impressora.NaoFiscais = {{"01", "SANGRIA", false, 0}, {"03", "RECEBIMENTO", false, 0}};
  const std::string z = b.ecf.DadosUltimaReducaoZ();
  // find searches for the two adjacent lines. Both must follow the heading with nothing in
  // between, so a neighbour's figure or an empty line for the free slot fails.
  EXPECT_NE(z.find("[Aliquotas]\r\n01T1800 = 10\r\n03S0500 = 30\r\n"), std::string::npos) << z;
  EXPECT_NE(z.find("[NaoFiscais]\r\n01_SANGRIA = 5\r\n03_RECEBIMENTO = 15\r\n"), std::string::npos) << z;
}

// Without the journal there is no record: an empty text, nothing asked. A
// record that cannot be read fails the call: an empty text would let the day
// file go without the reduction's figures.
TEST(DarumaReducaoZ, VaziaSemFitaDetalheFalhaSemRegistro) {
  AmbienteDaruma a(Modelo::FS345);
  EXPECT_EQ(a.ecf.DadosUltimaReducaoZ(), "");
  EXPECT_TRUE(a.Cmds().empty());
  AmbienteDaruma b(Modelo::FS600);
  b.impressora.ErroProximos = 1;
  b.impressora.CodigoErro = 16;
  EXPECT_THROW(b.ecf.DadosUltimaReducaoZ(), EVornECFSemResposta);
  // Nor may the rate list fail silently: the rates would go missing.
  AmbienteDaruma c(Modelo::FS600);
  // AoReceber runs for each command the printer gets. When the rate-list read arrives, one failure
  // is armed, so only that read is refused.
  c.impressora.AoReceber = [&](const std::string& cmd) {
    if (cmd == FSs + "R\xC8" + "125") {
      c.impressora.ErroProximos = 1;
      c.impressora.CodigoErro = 16;
    }
  };
  // The whole call must fail instead of returning a text without the [Aliquotas] figures.
  EXPECT_THROW(c.ecf.DadosUltimaReducaoZ(), EVornECFSemResposta);
}

// ---- readings ----

TEST(DarumaLeituras, LeituraXEReducaoZPorConjunto) {
  struct Caso {
    Modelo m;
    std::string x, z;
    int timeOutX, timeOutZ;
  };
  const Caso casos[] = {
      {Modelo::FS600, F("\xEB") + "0", F("\xEA"), 3, 15},
      {Modelo::FS345, E("\xCF"), E("\xD0"), 40, 180},
      {Modelo::FS2000, E("\xFA"), E("\xFC"), 40, 180},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    std::vector<int> timeOuts;
    // AoReceber is called once per command, so timeOuts runs parallel to Cmds(). Each entry is the
    // timeout in force when that command was sent.
    a.impressora.AoReceber = [&](const std::string&) { timeOuts.push_back(a.D()->TimeOut()); };
    a.ecf.LeituraX();
    a.ecf.ReducaoZ(DH(2026, 12, 14, 23, 58, 7));
    const auto cmds = SoDocumentos(a.Cmds());
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], c.x);
    // The reduction date goes out as ddmmyyhhnnss: 14/12/2026 23:58:07 gives "141226235807".
    EXPECT_EQ(cmds[1], c.z + "141226235807");
    EXPECT_EQ(timeOuts.front(), c.timeOutX);
    // The Z command's position in the full command list picks the timeout active at that moment,
    // which is 15 on FS600 and 180 on the others.
    EXPECT_EQ(timeOuts[static_cast<size_t>(std::find(a.Cmds().begin(), a.Cmds().end(), cmds[1]) - a.Cmds().begin())],
              c.timeOutZ);
    // After both readings the timeout is back to 3 on every set, so a longer value never leaks to
    // later commands.
    EXPECT_EQ(a.D()->TimeOut(), 3);
  }
}

TEST(DarumaLeituras, ReducaoZSemDataUsaOAgora) {
  AmbienteDaruma a(Modelo::FS600);
  // The expected text is taken just before the call, in the same ddmmyyhhnnss layout as the Z
  // command.
  const std::string agora = FormatDateTime("ddmmyyhhnnss", Now());
  a.ecf.ReducaoZ(0);
  EXPECT_EQ(SoDocumentos(a.Cmds()).back(), F("\xEA") + agora);
}

TEST(DarumaLeituras, ReducaoZComDocumentoAbertoCancelaEReduzUmaVez) {
  AmbienteDaruma a(Modelo::FS600);
  // With an open document, the first Z is refused. The driver then sends the cancel command in
  // between and repeats the Z once.
  a.impressora.Documento = 1;
  a.impressora.Fase = 1;
  a.ecf.ReducaoZ(DH(2026, 12, 14, 23, 0, 0));
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())),
            Legivel({F("\xEA") + "141226230000", F("\xD3"), F("\xEA") + "141226230000"}));
  // A second refusal is passed on.
  a.Limpa();
  // Code 10 with extended code 78 is the refusal that starts the cancel-and-retry path.
  a.impressora.CodigoErro = 10;
  a.impressora.CodigoEstendido = 78;
  a.impressora.AoReceber = [&](const std::string& cmd) {
    if (cmd.rfind(F("\xEA"), 0) == 0) a.impressora.ErroProximos = 1;  // every Z refused
  };
  EXPECT_THROW(a.ecf.ReducaoZ(DH(2026, 12, 14, 23, 0, 0)), EVornECFSemResposta);
  // Two Z commands with the same date were sent: the first attempt and one retry, with no third
  // try.
  EXPECT_EQ(std::count(a.Cmds().begin(), a.Cmds().end(), F("\xEA") + "141226230000"), 2);
  // Another error is not recovered.
  AmbienteDaruma b(Modelo::FS600);
  // Code 22 does not start the retry path, so only one document command appears.
  b.impressora.CodigoErro = 22;
  b.impressora.AoReceber = [&](const std::string& cmd) {
    if (cmd.rfind(F("\xEA"), 0) == 0) b.impressora.ErroProximos = 1;
  };
  EXPECT_THROW(b.ecf.ReducaoZ(DH(2026, 12, 14, 23, 0, 0)), EVornECFSemResposta);
  EXPECT_EQ(SoDocumentos(b.Cmds()).size(), 1u);
}

TEST(DarumaLeituras, MemoriaFiscal) {
  struct Caso {
    Modelo m;
    std::string porZ, porData;
  };
  const Caso casos[] = {
      {Modelo::FS600, F("\xE9") + "3" + "000001000010", F("\xE9") + "2" + "011226141226"},
      {Modelo::FS345, E("\xD1") + "x" + "000001000010", E("\xD1") + "X" + "011226141226"},
      {Modelo::FS2000, E("\xFB") + "x" + "000001000010", E("\xFB") + "X" + "011226141226"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    std::vector<int> timeOuts;
    a.impressora.AoReceber = [&](const std::string& cmd) {
      // Commands whose first byte is 0x1D are left out, so only the two reading commands are
      // timed.
      if (cmd[0] != '\x1D') timeOuts.push_back(a.D()->TimeOut());
    };
    a.ecf.LeituraMemoriaFiscal(1, 10, false);
    a.ecf.LeituraMemoriaFiscal(DH(2026, 12, 1), DH(2026, 12, 14), true);
    EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel({c.porZ, c.porData}));
    ASSERT_EQ(timeOuts.size(), 2u);
    // Both readings use the same timeouts on every set: 38 for the Z range and 46 for the dates.
    EXPECT_EQ(timeOuts[0], 38);
    EXPECT_EQ(timeOuts[1], 46);
  }
}

TEST(DarumaLeituras, LeiturasParaTexto) {
  AmbienteDaruma a(Modelo::FS600);
  // The reply holds two ESC E sequences, each with its argument byte, and two CRLF line ends.
  a.impressora.TextoRelatorio = std::string("LEITURA ") + ESCs + "E" + std::string(1, '\x01') + "NEGRITO" + ESCs + "E" +
                                std::string(1, '\0') + "\r\nLINHA 2\r\n";
  // TamanhoPedaco = 4 makes the printer answer four bytes at a time, so the driver must join the
  // pieces before splitting lines.
  a.impressora.TamanhoPedaco = 4;  // a long reply in pieces
  TLinhas linhas;
  a.ecf.LeituraMemoriaFiscalSerial(1, 10, linhas, true);
  EXPECT_EQ(SoDocumentos(a.Cmds()).back(), F("\xE9") + "0" + "000001000010");
  ASSERT_EQ(linhas.size(), 3u);
  // The ESC E sequences and their bytes are dropped, and the first line gains a leading ':'. A
  // third line holding only "\xFF" follows the text.
  EXPECT_EQ(linhas[0], ":LEITURA NEGRITO");
  EXPECT_EQ(linhas[1], "LINHA 2");
  EXPECT_EQ(linhas[2], "\xFF");

  a.Limpa();
  a.ecf.LeituraXSerial(linhas);
  EXPECT_EQ(SoDocumentos(a.Cmds()).back(), F("\xEB") + "1");
  // linhas held three lines before and holds three after, so each serial reading replaces the list
  // instead of appending to it.
  EXPECT_EQ(linhas.size(), 3u);

  a.Limpa();
  a.D()->LeituraMFDSerial(DH(2026, 12, 1), DH(2026, 12, 14), linhas);
  // With no document types given, the mask after "11" is 31 '1' characters.
  EXPECT_EQ(a.Cmds().back(), FSs + "R\xC9" + "024" + "011226141226" + "11" + std::string(31, '1'));
  a.D()->LeituraMFDSerial(5, 9, linhas, {tdDoc00});
  // A Z range gives "12" before the mask. With only tdDoc00 chosen, the mask is one '1', seventeen
  // '0', then thirteen '1'.
  EXPECT_EQ(a.Cmds().back(), FSs + "R\xC9" + "024" + "000005000009" + "12" + "1" + std::string(17, '0') +
                                 std::string(13, '1'));

  AmbienteDaruma b(Modelo::FS345);
  linhas = {"X"};
  b.ecf.LeituraXSerial(linhas);
  // On FS345, LeituraXSerial sends nothing and leaves the list empty. The "X" placed before is
  // cleared.
  EXPECT_TRUE(linhas.empty());
  EXPECT_TRUE(b.Cmds().empty());
  b.ecf.LeituraMemoriaFiscalSerial(DH(2026, 12, 1), DH(2026, 12, 2), linhas, false);
  // The date range goes out as two ddmmyy dates after the "s" flag.
  EXPECT_EQ(b.Cmds().back(), E("\xD1") + "s" + "011226021226");
  EXPECT_EQ(linhas.size(), 3u);
}

// ---- settings ----

TEST(DarumaAjustes, HorarioVeraoArredondamentoOperadorPAF) {
  {
    AmbienteDaruma a(Modelo::FS600);
    a.impressora.HorarioVerao = true;
    EXPECT_TRUE(a.ecf.HorarioVerao());
    a.Limpa();
    a.ecf.MudaHorarioVerao();
    // Settings go out as a 40-character field where 'X' leaves a position unchanged. Daylight
    // saving is the sixth character: "0" with no argument, "1" when true.
    EXPECT_EQ(a.Cmds().back(), E("\xE4") + "XXXXX" + "0" + std::string(34, 'X'));
    a.ecf.MudaHorarioVerao(true);
    EXPECT_EQ(a.Cmds().back(), E("\xE4") + "XXXXX" + "1" + std::string(34, 'X'));
    a.ecf.MudaArredondamento(true);
    // Rounding is the fifth character. Yet Arredonda still reads false on FS600 right after
    // setting it.
    EXPECT_EQ(a.Cmds().back(), E("\xE4") + "XXXX" + "1" + std::string(35, 'X'));
    EXPECT_FALSE(a.ecf.Arredonda());
    a.Limpa();
    a.ecf.ImpactoAgulhas(1);
    // On FS600, ImpactoAgulhas sends nothing.
    EXPECT_TRUE(a.Cmds().empty());
    a.ecf.IdentificaOperador("JOSE");
    EXPECT_EQ(a.Cmds().back(), FSs + "C\xD1" + CompletaDireita("JOSE", 20));
    a.ecf.IdentificaPAF("LINHA1", "LINHA2");
    // Each PAF line is padded to 42 characters, and both go in one command.
    EXPECT_EQ(a.Cmds().back(), FSs + "C\xD6" + CompletaDireita("LINHA1", 42) + CompletaDireita("LINHA2", 42));
  }
  {
    AmbienteDaruma a(Modelo::FS345);
    a.impressora.Arredonda = true;
    a.impressora.HorarioVerao = true;
    EXPECT_TRUE(a.ecf.HorarioVerao());
    EXPECT_TRUE(a.ecf.Arredonda());
    a.Limpa();
    // The second read sends nothing.
    EXPECT_TRUE(a.ecf.Arredonda());  // kept
    EXPECT_TRUE(a.Cmds().empty());
    a.ecf.MudaArredondamento(false);
    // MudaArredondamento dropped the cached value. The next read therefore queries the printer
    // again and sees the new false state.
    a.impressora.Arredonda = false;
    EXPECT_FALSE(a.ecf.Arredonda());  // read again after the change
    a.ecf.ImpactoAgulhas(2);
    // On FS345, needle impact is the fourteenth character of the same 40-character field. Level 2
    // sends "0".
    EXPECT_EQ(a.Cmds().back(), E("\xE4") + std::string(13, 'X') + "0" + std::string(26, 'X'));
    a.ecf.IdentificaOperador("JOSE");
    // On FS345, the operator name uses the same command as method programming, with an "O" prefix
    // and 20-character padding.
    EXPECT_EQ(a.Cmds().back(), E("\xDA") + "O" + CompletaDireita("JOSE", 20));
  }
  {
    AmbienteDaruma a(Modelo::FS2000);
    a.impressora.HorarioVerao = true;
    EXPECT_TRUE(a.ecf.HorarioVerao());
    // FS2000 reports no rounding, even though it does report daylight saving.
    EXPECT_FALSE(a.ecf.Arredonda());
  }
}

TEST(DarumaAjustes, ServicoDeTexto) {
  {
    AmbienteDaruma a(Modelo::FS600);
    std::string resposta;
    EXPECT_TRUE(a.D()->DecodificaTexto('V', "ABC", resposta));
    EXPECT_EQ(resposta, "TEXTO");
    // The command is the selector, then the text, then SEPs. The printer's answer "TEXTO" comes
    // back through resposta, and the call returns true.
    EXPECT_EQ(a.Cmds().back(), F("\xF4") + "VABC" + SEPs);
  }
  {
    // The false argument keeps the environment from activating at once. The model code and
    // firmware set below are therefore what Ativar reads.
    AmbienteDaruma a(Modelo::FS600, false);
    a.impressora.CodigoModelo = "010054";  // FS-2100T
    a.impressora.Firmware = "099999";
    a.ecf.Ativar();
    std::string resposta;
    // This model and firmware pair is refused before any command is sent.
    FalhaCom<Exception>([&] { a.D()->DecodificaTexto('V', "ABC", resposta); },
                        "Versão do Firmeware da Impressora não suporta este comando ! ");
  }
  {
    AmbienteDaruma a(Modelo::FS345);
    std::string resposta;
    // FS345 does not take the command at all, and its error message differs from the firmware one.
    FalhaCom<Exception>([&] { a.D()->DecodificaTexto('V', "ABC", resposta); },
                        "A Impressora não suporta este comando ! ");
  }
}

}  // namespace
