// NCR tables, counters, totals and readings against the simulated printer:
// the rate table with its totals, the payment-method and non-fiscal-type walks,
// programming, the totals registers, the X and Z readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "AmbienteNCR.h"

using namespace vorn;
using namespace vorn::teste;
using vorn::sim::SimNCR;

namespace {
using V = std::vector<std::string>;
}

// ---------------------------------------------------------------------------
// Rates

TEST(NCRAliquotas, LeAsAliquotasComSeusTotais) {
  AmbienteNCR a;
  a.impressora.Aliquotas.push_back({1250, true, 7});
  a.Ativa();
  a.ecf.LerTotaisAliquota();
  EXPECT_EQ(a.Recebidos(), (V{"160|1", "161|1|01", "72|1|18", "161|1|02", "72|1|7", "161|1|03", "72|1|12,5"}));
  TVornECFAliquotas* lista = a.ecf.Aliquotas();
  ASSERT_EQ(lista->Count(), 3);
  const struct {
    const char* indice;
    double aliquota, total;
  } esperado[] = {{"01", 18, 12345.67}, {"02", 7, 50}, {"03", 12.5, 0.07}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lista->Items(i)->Indice, esperado[i].indice);
    EXPECT_EQ(lista->Items(i)->Tipo(), 'T');
    EXPECT_DOUBLE_EQ(lista->Items(i)->Aliquota, esperado[i].aliquota);
    // The rate total is money in cents like every other total of the printer.
    EXPECT_DOUBLE_EQ(lista->Items(i)->Total, esperado[i].total);
  }
}

TEST(NCRAliquotas, TotalQueNaoENumeroEZero) {
  AmbienteNCR a;
  a.impressora.Comandos[72] = [](const auto&) { return SimNCR::Dados({"000000000000001800", "   12,34 ABC      "}); };
  a.Ativa();
  EXPECT_DOUBLE_EQ(a.ecf.Aliquotas()->Items(0)->Total, 0);
}

TEST(NCRAliquotas, ProgramaERelê) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.ProgramaAliquota(12.5, 'T', "09");
  a.ecf.ProgramaAliquota(5, 's');
  // The count of rates first: it settles a write whose answer is lost.
  EXPECT_EQ(a.Recebidos()[0], "160|1");
  EXPECT_EQ(a.Recebidos()[1], "100|1|12,5");
  EXPECT_EQ(a.impressora.Aliquotas.size(), 4u);
  EXPECT_EQ(a.ecf.Aliquotas()->Count(), 4);
  EXPECT_EQ(a.ecf.Aliquotas()->Items(2)->Indice, "03");
  const V r = a.Recebidos();
  EXPECT_NE(std::find(r.begin(), r.end(), "100|0|5"), r.end());
  a.Esquece();
  EXPECT_THROW(a.ecf.ProgramaAliquota(100, 'T'), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.ProgramaAliquota(-1, 'T'), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

// ---------------------------------------------------------------------------
// Payment methods

TEST(NCRFormas, PercorreALista) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.LerTotaisFormaPagamento();
  EXPECT_EQ(a.Recebidos(), (V{"167", "168", "169", "166|01", "169", "166|02", "169", "166|03", "74|01", "74|02",
                             "74|03"}));
  TVornECFFormasPagamento* f = a.ecf.FormasPagamento();
  ASSERT_EQ(f->Count(), 3);
  EXPECT_EQ(f->Items(0)->Indice, "01");
  EXPECT_EQ(f->Items(0)->Descricao, "DINHEIRO");  // the blanks of the 15-character field go
  EXPECT_FALSE(f->Items(0)->PermiteVinculado);
  EXPECT_TRUE(f->Items(1)->PermiteVinculado);
  EXPECT_DOUBLE_EQ(f->Items(0)->Total, 2500);
  EXPECT_DOUBLE_EQ(f->Items(1)->Total, 999);
  EXPECT_EQ(a.ecf.AchaFPGDescricao("cartao", true)->Indice, "02");
}

TEST(NCRFormas, ReleituraComecaDoInicio) {
  AmbienteNCR a;
  a.Ativa();
  a.NCR()->LerFormasPagamento();
  a.NCR()->LerFormasPagamento();
  EXPECT_EQ(a.ecf.FormasPagamento()->Count(), 3);
  EXPECT_EQ(a.ecf.FormasPagamento()->Items(0)->Indice, "01");
}

TEST(NCRFormas, EntradaSemCodigoDescartaALista) {
  AmbienteNCR a;
  a.impressora.Formas[1].Codigo = "  ";
  a.Ativa();
  EXPECT_THROW(a.NCR()->LerFormasPagamento(), EVornECFSemResposta);
  a.Esquece();
  EXPECT_THROW(a.ecf.FormasPagamento(), EVornECFSemResposta);  // no list left: read again
  EXPECT_EQ(a.Recebidos().front(), "167");
  // A refused command half way leaves no list either: the part read is not
  // the printer's table, and programming from it would take slot 02 (in use)
  // for a free one and replace that method. The next use reads it again.
  AmbienteNCR b;
  bool recusa = true;
  b.impressora.Comandos[169] = [&b, &recusa](const auto&) {
    if (recusa && b.impressora.CursorFormas == 1) return SimNCR::Erro(17, 11);
    return SimNCR::Dados({b.impressora.Formas[b.impressora.CursorFormas++].Codigo});
  };
  b.Ativa();
  EXPECT_THROW(b.NCR()->LerFormasPagamento(), EVornECFSemResposta);
  recusa = false;
  std::string descricao = "PIX";
  b.ecf.ProgramaFormaPagamento(descricao, false, "0");
  EXPECT_EQ(b.Recebidos().back(), "109|04|0|PIX");
  ASSERT_EQ(b.ecf.FormasPagamento()->Count(), 4);
  EXPECT_EQ(b.ecf.FormasPagamento()->Items(1)->Descricao, "CARTAO");
}

// The same for the rates and the non-fiscal types: a read refused half way
// keeps no part of the table as the whole.
TEST(NCRTabelas, LeituraRecusadaNoMeioNaoFicaComoTabela) {
  struct Caso {
    int comando;  // refused the second time it is sent
    std::function<void(TVornECF&)> le;
    std::function<int(TVornECF&)> conta;
  };
  const Caso casos[] = {
      {161, [](TVornECF& e) { e.LerAliquotas(); }, [](TVornECF& e) { return e.Aliquotas()->Count(); }},
      {165, [](TVornECF& e) { e.LerComprovantesNaoFiscais(); },
       [](TVornECF& e) { return e.ComprovantesNaoFiscais()->Count(); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.comando);
    AmbienteNCR a;
    a.Ativa();
    const int inteira = c.conta(a.ecf);
    ASSERT_GT(inteira, 1);
    const SimNCR::Tratador original = a.impressora.Comandos.at(c.comando);
    int vezes = 0;
    a.impressora.Comandos[c.comando] = [&](const auto& p) {
      if (++vezes == 2) return SimNCR::Erro(17, 11);
      return original(p);
    };
    EXPECT_THROW(c.le(a.ecf), EVornECFSemResposta);
    EXPECT_EQ(c.conta(a.ecf), inteira);  // read again whole
  }
}

TEST(NCRFormas, ProgramaNoPrimeiroLugarLivre) {
  AmbienteNCR a;
  a.impressora.Formas = {{"02", "A", false, 0}, {"03", "B", false, 0}, {"04", "C", false, 0}, {"05", "D", false, 0}};
  a.Ativa();
  std::string descricao = "VALE ALIMENTACAO REFEICAO";
  a.ecf.ProgramaFormaPagamento(descricao, true, "0");
  EXPECT_EQ(a.Recebidos().back(), "109|06|1|VALE ALIMENTACA");
  EXPECT_EQ(descricao, "VALE ALIMENTACA");  // what the printer keeps
  EXPECT_EQ(a.ecf.FormasPagamento()->Count(), 5);
  EXPECT_EQ(a.ecf.AchaFPGIndice("06")->Descricao, "VALE ALIMENTACA");
  a.Esquece();
  descricao = "PIX";
  a.ecf.ProgramaFormaPagamento(descricao, false, "12");
  // The table is read before the method goes (it settles a lost answer);
  // the method goes once.
  const V r = a.Recebidos();
  EXPECT_EQ(r.back(), "109|12|0|PIX");
  EXPECT_EQ(std::count(r.begin(), r.end(), "109|12|0|PIX"), 1);
}

TEST(NCRFormas, SemLugarNaoEnviaNada) {
  AmbienteNCR a;
  a.impressora.Formas.clear();
  for (int i = 2; i <= 20; ++i) a.impressora.Formas.push_back({(i < 10 ? "0" : "") + std::to_string(i), "F", false, 0});
  a.Ativa();
  a.ecf.FormasPagamento();
  a.Esquece();
  std::string d = "OUTRA";
  FalhaCom<Exception>([&] { a.ecf.ProgramaFormaPagamento(d, false, "99"); },
                      "Não há espaço para programar novas Formas de Pagamento");
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

TEST(NCRComprovantes, PercorreAListaEOsTotais) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.LerTotaisComprovanteNaoFiscal();
  EXPECT_EQ(a.Recebidos(), (V{"163", "164", "165", "162|01", "165", "162|02", "76|01", "76|02"}));
  TVornECFComprovantesNaoFiscais* c = a.ecf.ComprovantesNaoFiscais();
  ASSERT_EQ(c->Count(), 2);
  EXPECT_EQ(c->Items(1)->Indice, "02");
  EXPECT_EQ(c->Items(1)->Descricao, "SUPRIMENTO");
  EXPECT_EQ(c->Items(0)->Contador, 2);
  EXPECT_DOUBLE_EQ(c->Items(0)->Total, 30);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoFiscal(), 130);
}

// A totals read the printer refuses is no day without non-fiscal receipts.
TEST(NCRComprovantes, TotalRecusadoChegaAoChamador) {
  AmbienteNCR a;
  a.Ativa();
  a.impressora.Comandos[76] = [](const auto&) { return SimNCR::Erro(23, 2); };
  EXPECT_THROW(a.ecf.TotalNaoFiscal(), EVornECFSemResposta);
}

TEST(NCRComprovantes, ProgramaNoPrimeiroLugarLivreERelê) {
  AmbienteNCR a;
  a.Ativa();
  std::string d = "RECEBIMENTO\\X";
  a.ecf.ProgramaComprovanteNaoFiscal(d, "", "");
  const V r = a.Recebidos();
  ASSERT_GE(r.size(), 1u);
  EXPECT_EQ(r[r.size() - 9], "104|03|RECEBIMENTO/X");
  EXPECT_EQ(a.ecf.ComprovantesNaoFiscais()->Count(), 3);
}

// ---------------------------------------------------------------------------
// Totals

TEST(NCRTotais, RegistradoresDeTotais) {
  AmbienteNCR a;
  a.impressora.Registros = {{"01", 100}, {"02", 250}, {"03", 399}, {"07", 1}, {"08", 99999999}, {"09", 1234}};
  a.impressora.VendaLiquida = 1600000;
  a.Ativa();
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 15000);
  EXPECT_DOUBLE_EQ(a.ecf.TotalIsencao(), 1);
  EXPECT_DOUBLE_EQ(a.ecf.TotalSubstituicaoTributaria(), 2.5);
  EXPECT_DOUBLE_EQ(a.ecf.TotalNaoTributado(), 3.99);
  EXPECT_DOUBLE_EQ(a.ecf.TotalDescontos(), 0.01);
  EXPECT_DOUBLE_EQ(a.ecf.TotalAcrescimos(), 999999.99);
  EXPECT_DOUBLE_EQ(a.ecf.TotalCancelamentos(), 12.34);
  EXPECT_DOUBLE_EQ(a.ecf.VendaBruta(), 1000);  // |15000 - 16000|
  EXPECT_EQ(a.Recebidos(), (V{"69|10", "69|01", "69|02", "69|03", "69|07", "69|08", "69|09", "71|10", "69|10"}));
}

TEST(NCRTotais, SubtotalETotalPagoEmRepousoSaoZero) {
  AmbienteNCR a;
  a.Ativa();
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 0);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 0);
  EXPECT_EQ(a.Recebidos(), (V{"70|95", "70|98"}));
  a.ecf.Aliquotas();
  a.ecf.FormasPagamento();
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "X", "01", 2, 5.5);
  a.ecf.SubtotalizaCupom();
  a.ecf.EfetuaPagamento("01", 4);
  EXPECT_DOUBLE_EQ(a.ecf.Subtotal(), 11);
  EXPECT_DOUBLE_EQ(a.ecf.TotalPago(), 4);
  // Any other refusal is reported.
  a.impressora.Comandos[70] = [](const auto&) { return SimNCR::Erro(23, 2); };
  EXPECT_THROW(a.ecf.Subtotal(), EVornECFSemResposta);
  EXPECT_THROW(a.ecf.TotalPago(), EVornECFSemResposta);
}

TEST(NCRTotais, CampoQueNaoENumeroEZero) {
  AmbienteNCR a;
  a.impressora.Comandos[69] = [](const auto&) { return SimNCR::Dados({"12345X"}); };
  a.Ativa();
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 0);
  a.impressora.Comandos[69] = [](const auto&) { return SimNCR::Dados({"            123456"}); };
  EXPECT_DOUBLE_EQ(a.ecf.GrandeTotal(), 1234.56);
}

// ---------------------------------------------------------------------------
// Readings

TEST(NCRLeituras, LeituraXAbreODiaQuandoOEstadoPede) {
  AmbienteNCR a;
  a.impressora.EstadoDia = "1";
  a.impressora.DataMovimento = "000000";
  a.impressora.DataUltimaZ = "131226";
  a.impressora.Hora = "080000";
  a.Ativa();  // the component reads the state: estRequerX
  EXPECT_EQ(a.NCR()->Estado(), estRequerX);
  a.Esquece();
  a.ecf.LeituraX();
  EXPECT_EQ(a.Recebidos().front(), "18");
  EXPECT_EQ(a.impressora.EstadoDia, "2");
  a.Esquece();
  a.ecf.Estado();
  a.ecf.LeituraX();
  EXPECT_EQ(a.Recebidos(), (V{"65", "64", "19"}));
}

TEST(NCRLeituras, ReducaoZEsperaAImpressao) {
  AmbienteNCR a;
  a.Ativa();
  a.NCR()->SetTempoInicioMsg(4);
  a.impressora.AtrasoLeituraMs = 5000;  // beyond the time-out of 3: the command's 4 + 2 hold it
  a.ecf.ReducaoZ(EncodeDate(2026, 12, 14));
  // The Z counter first: it settles a reduction whose answer is lost.
  EXPECT_EQ(a.Recebidos()[0], "220|03");
  EXPECT_EQ(a.Recebidos()[1], "17|0|0");
  EXPECT_EQ(a.impressora.ReducoesZ, 1);
  EXPECT_EQ(a.ecf.NumCRZ(), "100042");
  // No new day yet: the movement day is the one the Z closed.
  EXPECT_EQ(a.ecf.DataMovimento(), EncodeDate(2026, 12, 14));
}
