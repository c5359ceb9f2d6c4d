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
  std::map<std::string, int64_t> porAliquota;
  int64_t descontosItens = 0, acrescimosItens = 0;
  for (const auto& l : r["E15"]) {
    if (teste::CampoTxt(l, 185, 1) == "S") continue;  // cancelled item
    Cupom& c = cupons.at(teste::CampoNum(l, 1, 6));
    const int64_t total = teste::CampoNum(l, 164, 14);
    c.itens += total;
    if (c.cancelado) continue;
    porAliquota[Trim(teste::CampoTxt(l, 178, 7))] += total;
    descontosItens += teste::CampoNum(l, 148, 8);
    acrescimosItens += teste::CampoNum(l, 156, 8);
  }
  int64_t pagoNaoFiscal = 0;
  for (const auto& l : r["E21"]) {
    auto it = cupons.find(teste::CampoNum(l, 1, 6));
    if (it == cupons.end())
      pagoNaoFiscal += teste::CampoNum(l, 34, 13);
    else
      it->second.pago += teste::CampoNum(l, 34, 13);
  }

  int64_t descontosCupom = 0, acrescimosCupom = 0, cancelado = 0, liquido = 0, pago = 0;
  for (const auto& [coo, c] : cupons) {
    if (c.cancelado) {
      cancelado += c.itens - c.desconto + c.acrescimo;
      continue;
    }
    descontosCupom += c.desconto;
    acrescimosCupom += c.acrescimo;
    liquido += c.liquido;
    pago += c.pago;
    // Each receipt's net total is its items with its subtotal adjustment.
    EXPECT_EQ(c.liquido, c.itens - c.desconto + c.acrescimo) << coo;
  }

  EXPECT_EQ(z["01T1800"], porAliquota["01"]);
  EXPECT_EQ(z["02T1200"], porAliquota["02"]);
  EXPECT_EQ(z["03S0500"], porAliquota["03"]);
  EXPECT_EQ(z["F1"], porAliquota["FF"]);
  EXPECT_EQ(z["I1"], porAliquota["II"]);
  EXPECT_EQ(z["N1"], porAliquota["NN"]);
  EXPECT_EQ(z["DT"], descontosItens + descontosCupom);
  EXPECT_EQ(z["AT"], acrescimosItens + acrescimosCupom);
  EXPECT_EQ(z["Can-T"], cancelado);
  EXPECT_EQ(z["OPNF"], pagoNaoFiscal);
  EXPECT_EQ(pago, liquido);
  int64_t somaAliquotas = 0;
  for (const auto& [codigo, valor] : z)
    if (!codigo.empty() && codigo[0] >= '0' && codigo[0] <= '9') somaAliquotas += valor;
  EXPECT_EQ(vendaBruta, somaAliquotas + z["F1"] + z["I1"] + z["N1"] + z["DT"] + z["Can-T"]);
  EXPECT_EQ(liquido, somaAliquotas + z["F1"] + z["I1"] + z["N1"] - descontosCupom + acrescimosCupom);

  // The figures themselves, so that a sum of zeros cannot pass.
  EXPECT_EQ(z["01T1800"], 2100 + 1800);
  EXPECT_EQ(z["DT"], 50 + 200 + 100);
  EXPECT_EQ(z["AT"], 25 + 50);
  EXPECT_EQ(z["Can-T"], 500 + 300);
  EXPECT_EQ(z["OPNF"], 1000);

  // The documents of the day, in order: non-fiscal opened, then the reduction.
  std::vector<std::string> tipos;
  for (const auto& l : r["E16"]) tipos.push_back(teste::CampoTxt(l, 29, 2));
  EXPECT_EQ(tipos, (std::vector<std::string>{"CN", "RZ"}));
  EXPECT_EQ(LinhasDeTexto(teste::Le(arquivo)).back().substr(0, 3), "EAD");
}
