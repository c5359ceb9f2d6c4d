// A whole day on a printer that gives no record of its reduction (the Epson
// simulator): the day file still carries the reduction, its E12 and E13 built
// from the totals read before it and the counters read after it, and the
// records add up to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "rfd/AmbienteRFD.h"
#include "sim/Simulacao.h"
#include "sim/epson/SimEpson.h"

using namespace vorn;


TEST(RFDDiaSemDadosZ, ReducaoVemDosTotaisEContadores) {
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimEpson impressora;
  impressora.Operador = "";
  bancada.Conecta("COM1", &impressora);

  // The user's data, and a model line for the maker's code.
  const std::string dirECF = pasta / "RFD/00000012.345";
  std::filesystem::create_directories(dirECF);
  GravaArquivoAtomico(pasta / "RFD/rfdid.ini", "[Marcas]\r\nEP=EPSON\r\n\r\n[Modelos]\r\nEP1=TM-T81 FBII\r\n");
  GravaArquivoAtomico(dirECF + "/VornRFD.ini",
                      "[ECF]\r\nDiaMov=20261214\r\nCROAtual=1\r\nRFDID=EP1\r\n"
                      "[CONTRIBUINTE]\r\nNome=MERCADO EXEMPLO LTDA\r\nCNPJ=12345678000195\r\n"
                      "IE=123456789110\r\nEndereco=RUA DAS FLORES, 10\r\nNumUsuario=1\r\n"
                      "DataHoraCadastro=20260101080000\r\nCROCadastro=1\r\nGTCadastro=0\r\n");

  TVornECF ecf;
  ecf.SetModelo(ecfEpson);
  ecf.SetPorta("COM1");
  TVornRFD rfd;
  rfd.SetDirRFD(pasta / "RFD");
  rfd.SetIgnoraEcfMfd(false);
  rfd.SetSH_CNPJ("11222333000181");
  rfd.SetSH_RazaoSocial("SOFTWARE HOUSE LTDA");
  rfd.SetSH_NomeAplicativo("CAIXA");
  rfd.SetSH_VersaoAplicativo("2.0");
  rfd.OnCalcEAD = [](const std::string&, std::string& ead) { ead = "0123456789ABCDEF"; };
  ecf.SetRFD(&rfd);
  ecf.Ativar();
  ASSERT_TRUE(rfd.Ativo());
  ASSERT_FALSE(ecf.ECF()->TemDadosReducaoZ());

  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "T01", 2, 10.50);
  ecf.VendeItem("2", "FEIJAO", "T02", 1, 7.99);
  ecf.VendeItem("3", "SERVICO", "S01", 1, 4.00);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("1", 32.99);
  ecf.FechaCupom();

  ecf.AbreCupom();
  ecf.VendeItem("4", "CAFE", "T01", 1, 20.00);
  ecf.SubtotalizaCupom(-1.50);
  ecf.EfetuaPagamento("2", 18.50);
  ecf.FechaCupom();

  const int crzAntes = impressora.CRZ;
  ecf.ReducaoZ();

  const std::string arquivo = rfd.ArquivoRFD();
  ASSERT_TRUE(teste::Existe(arquivo));
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& l : LinhasDeTexto(teste::Le(arquivo)))
    if (!l.empty()) r[l.substr(0, 3)].push_back(l);
  ASSERT_EQ(r["E12"].size(), 1u);
  ASSERT_EQ(r["E14"].size(), 2u);
  ASSERT_EQ(r["E15"].size(), 4u);

  // E01 and E12 carry the reduction's own counter.
  const std::string crz = InteiroComZeros(crzAntes + 1, 6);
  EXPECT_EQ(r["E01"][0].substr(3 + 20 + 1 + 7 + 20 + 20 + 10 + 14 + 3 + 14 + 3, 6), crz);
  EXPECT_EQ(teste::CampoTxt(r["E12"][0], 1, 6), crz);
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 7, 6), impressora.COO);

  std::map<std::string, int64_t> z;
  for (const auto& l : r["E13"]) z[Trim(teste::CampoTxt(l, 7, 7))] = teste::CampoNum(l, 14, 13);
  std::map<std::string, int64_t> porAliquota;
  int64_t itens = 0;
  for (const auto& l : r["E15"]) {
    porAliquota[Trim(teste::CampoTxt(l, 178, 7))] += teste::CampoNum(l, 164, 14);
    itens += teste::CampoNum(l, 164, 14);
  }
  int64_t descontos = 0, liquido = 0, pago = 0;
  for (const auto& l : r["E14"]) {
    descontos += teste::CampoNum(l, 35, 13);
    liquido += teste::CampoNum(l, 63, 14);
  }
  for (const auto& l : r["E21"]) pago += teste::CampoNum(l, 34, 13);

  // The printer books the subtotal discount of the second receipt (one
  // item, on T01) on that rate.
  EXPECT_EQ(z["01T1800"], porAliquota["T01"] - descontos);
  EXPECT_EQ(z["02T1200"], porAliquota["T02"]);
  EXPECT_EQ(z["03S0500"], porAliquota["S01"]);
  EXPECT_EQ(z["DT"], descontos);
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 41, 14), itens);  // the printer's gross sales
  EXPECT_EQ(liquido, itens - descontos);
  EXPECT_EQ(pago, liquido);
  // The figures themselves, so that a sum of zeros cannot pass.
  EXPECT_EQ(z["01T1800"], 2100 + 2000 - 150);
  EXPECT_EQ(z["DT"], 150);
  EXPECT_EQ(itens, 2100 + 799 + 400 + 2000);
}
