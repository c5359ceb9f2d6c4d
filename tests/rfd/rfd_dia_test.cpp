// A whole day through TVornECF and the simulated Bematech printer: receipts
// with items, discounts and surcharges, a cancelled item, a receipt cancelled
// open and one cancelled after closing, a non-fiscal receipt, then the Z
// reduction. The records of the day file add up to the Z totals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;


TEST(RFDDia, RegistrosSomamOsTotaisDaReducaoZ) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  TVornECF& ecf = *a.ecf;

  // 1: four items, one cancelled; a subtotal discount; two payments.
  ecf.AtribuiConsumidor("123.456.789-09", "FULANO DE TAL");
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 2, 10.50);
  ecf.VendeItem("2", "FEIJAO", "02", 1.5, 7.99, 0.50, "KG", "$", "D");
  ecf.VendeItem("3", "CERVEJA", "FF", 1, 5.00, 0.25, "UN", "$", "A");
  ecf.VendeItem("4", "LEITE", "II", 3, 1.00);
  ecf.CancelaItemVendido(4);
  ecf.SubtotalizaCupom(-1.00);
  ecf.EfetuaPagamento("01", 20.00);
  ecf.EfetuaPagamento("02", 16.73);
  ecf.FechaCupom();

  // 2: a percentage discount on an item, a subtotal surcharge.
  ecf.AbreCupom();
  ecf.VendeItem("5", "CAFE", "01", 1, 20.00, 10, "", "%", "D");
  ecf.VendeItem("6", "PAO", "NN", 2, 2.50);
  ecf.SubtotalizaCupom(0.50);
  ecf.EfetuaPagamento("01", 23.50);
  ecf.FechaCupom();

  // 3: cancelled while open.
  ecf.AbreCupom();
  ecf.VendeItem("7", "SERVICO", "03", 1, 4.00);
  ecf.VendeItem("8", "BALA", "01", 1, 1.00);
  ecf.CancelaCupom();

  // A non-fiscal receipt.
  ecf.AbreNaoFiscal();
  ecf.RegistraItemNaoFiscal("01", 10.00);
  ecf.SubtotalizaNaoFiscal();
  ecf.EfetuaPagamentoNaoFiscal("01", 10.00);
  ecf.FechaNaoFiscal();

  // 4: closed, then cancelled.
  ecf.AbreCupom();
  ecf.VendeItem("9", "AGUA", "01", 1, 3.00);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", 3.00);
  ecf.FechaCupom();
  ecf.CancelaCupom();

  ecf.ReducaoZ();

  const std::string arquivo = a.rfd->ArquivoRFD();
  ASSERT_TRUE(teste::Existe(arquivo));
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& l : LinhasDeTexto(teste::Le(arquivo)))
    if (!l.empty()) r[l.substr(0, 3)].push_back(l);
  ASSERT_EQ(r["E14"].size(), 4u);
  ASSERT_EQ(r["E15"].size(), 9u);
  ASSERT_EQ(r["E12"].size(), 1u);

  // The Z totals.
  std::map<std::string, int64_t> z;
  for (const auto& l : r["E13"]) z[Trim(teste::CampoTxt(l, 7, 7))] = teste::CampoNum(l, 14, 13);
  const int64_t vendaBruta = teste::CampoNum(r["E12"][0], 41, 14);

  // The receipts, by COO: cancelled or not, and their subtotal adjustments.
  struct Cupom {
    bool cancelado = false;
    int64_t desconto = 0, acrescimo = 0, liquido = 0, itens = 0, pago = 0;
  };
  std::map<int64_t, Cupom> cupons;
  for (const auto& l : r["E14"]) {
    Cupom& c = cupons[teste::CampoNum(l, 7, 6)];
    c.cancelado = teste::CampoTxt(l, 77, 1) == "S";
    c.desconto = teste::CampoNum(l, 35, 13);
    c.acrescimo = teste::CampoNum(l, 49, 13);
    c.liquido = teste::CampoNum(l, 63, 14);
  }
  // The printer keeps an item's discount and surcharge booked when the item
  // or its receipt is cancelled; a cancelled item's value goes to the day's
  // cancellations.
  std::map<std::string, int64_t> porAliquota;
  int64_t descontosItens = 0, acrescimosItens = 0, itensCancelados = 0;
  for (const auto& l : r["E15"]) {
    Cupom& c = cupons.at(teste::CampoNum(l, 1, 6));
    descontosItens += teste::CampoNum(l, 148, 8);
    acrescimosItens += teste::CampoNum(l, 156, 8);
    // A whole cancelled item keeps its total; a part cancelled is given
    // apart.
    const int64_t total = teste::CampoNum(l, 164, 14);
    if (teste::CampoTxt(l, 185, 1) == "S") {
      if (!c.cancelado) itensCancelados += total;
      continue;
    }
    const int64_t parteCancelada = teste::CampoNum(l, 193, 13);
    if (!c.cancelado) itensCancelados += parteCancelada;
    c.itens += total - parteCancelada;
    if (c.cancelado) continue;
    porAliquota[Trim(teste::CampoTxt(l, 178, 7))] += total - parteCancelada;
  }
  int64_t pagoNaoFiscal = 0;
  for (const auto& l : r["E21"]) {
    auto it = cupons.find(teste::CampoNum(l, 1, 6));
    if (it == cupons.end())
      pagoNaoFiscal += teste::CampoNum(l, 34, 13);
    else
      it->second.pago += teste::CampoNum(l, 34, 13);
  }

  int64_t descontosCupom = 0, acrescimosCupom = 0, cancelado = itensCancelados, liquido = 0, pago = 0;
  for (const auto& [coo, c] : cupons) {
    descontosCupom += c.desconto;
    acrescimosCupom += c.acrescimo;
    if (c.cancelado) {
      cancelado += c.itens - c.desconto + c.acrescimo;
      continue;
    }
    liquido += c.liquido;
    pago += c.pago;
    // Each receipt's net total is its items with its subtotal adjustment.
    EXPECT_EQ(c.liquido, c.itens - c.desconto + c.acrescimo) << coo;
  }

  // The printer books each rate net of its share of the receipt's subtotal
  // discount or surcharge, which the item records do not carry: a rate's
  // total lies between its items' sum and that sum with every subtotal
  // adjustment of the day, and the rates together hold the receipts' net.
  for (const auto& [codigo, aliquota] : std::map<std::string, std::string>{
           {"01T1800", "01"}, {"02T1200", "02"}, {"03S0500", "03"}, {"F1", "FF"}, {"I1", "II"}, {"N1", "NN"}}) {
    EXPECT_GE(z[codigo], porAliquota[aliquota] - descontosCupom) << codigo;
    EXPECT_LE(z[codigo], porAliquota[aliquota] + acrescimosCupom) << codigo;
  }
  EXPECT_EQ(z["DT"], descontosItens + descontosCupom);
  EXPECT_EQ(z["AT"], acrescimosItens + acrescimosCupom);
  EXPECT_EQ(z["Can-T"], cancelado);
  EXPECT_EQ(z["OPNF"], pagoNaoFiscal);
  EXPECT_EQ(pago, liquido);
  int64_t somaAliquotas = 0;
  for (const auto& [codigo, valor] : z)
    if (!codigo.empty() && codigo[0] >= '0' && codigo[0] <= '9') somaAliquotas += valor;
  EXPECT_EQ(vendaBruta, somaAliquotas + z["F1"] + z["I1"] + z["N1"] + z["DT"] + z["Can-T"]);
  EXPECT_EQ(liquido, somaAliquotas + z["F1"] + z["I1"] + z["N1"]);

  // The figures themselves, so that a sum of zeros cannot pass. Each
  // receipt's subtotal adjustment is shared among its rates in proportion to
  // their value, cut to the cent, the last rate taking what is left:
  // receipt 1 (21,00 + 11,48 + 5,25, less 1,00): rate 01 loses
  // 1,00 x 21,00 / 37,73 = 0,55, rate 02 0,30, FF the remaining 0,15;
  // receipt 2 (18,00 + 5,00, plus 0,50): rate 01 gains 0,50 x 18,00 / 23,00
  // = 0,39, NN the remaining 0,11.
  EXPECT_EQ(z["01T1800"], 2100 - 55 + 1800 + 39);
  EXPECT_EQ(z["02T1200"], 1148 - 30);
  EXPECT_EQ(z["F1"], 525 - 15);
  EXPECT_EQ(z["N1"], 500 + 11);
  EXPECT_EQ(z["I1"], 0);
  EXPECT_EQ(z["DT"], 50 + 200 + 100);
  EXPECT_EQ(z["AT"], 25 + 50);
  // The cancelled item, the receipt cancelled open, the one cancelled closed.
  EXPECT_EQ(z["Can-T"], 300 + 500 + 300);
  EXPECT_EQ(z["OPNF"], 1000);
  // Everything sold, before the items' own discounts and with every
  // surcharge: 21,00 + 11,98 + 5,25 + 3,00 + 20,00 + 5,00 + 0,50 + 4,00 +
  // 1,00 + 3,00.
  EXPECT_EQ(vendaBruta, 2100 + 1198 + 525 + 300 + 2000 + 500 + 50 + 400 + 100 + 300);

  // The documents of the day, in order: non-fiscal opened, then the reduction.
  std::vector<std::string> tipos;
  for (const auto& l : r["E16"]) tipos.push_back(teste::CampoTxt(l, 29, 2));
  EXPECT_EQ(tipos, (std::vector<std::string>{"CN", "RZ"}));
  EXPECT_EQ(LinhasDeTexto(teste::Le(arquivo)).back().substr(0, 3), "EAD");
}
