// The day file: a receipt and a Z reduction run through TVornECF against the
// simulated Bematech printer give the day file byte for byte; which records a
// day holds; the sorted totals; a hand-edited log line; the logs removed only
// once the day file is whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rfd/AmbienteRFD.h"

using namespace vorn;
using teste::AmbienteRFD;

namespace {

std::string B(const std::string& s, size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, ' '); }
std::string Z(const std::string& s, size_t n) { return std::string(n > s.size() ? n - s.size() : 0, '0') + s; }

const std::string Serie = B("4708100200000123456", 20) + " ";  // no letter at its end
const std::string Marca = B("BEMATECH", 20);
const std::string Modelo = B("MP-20 FI II ECF-IF", 20);
const std::string Prefixo = Serie + Modelo + "01";

// One receipt: a consumer, two items (one with a discount), a subtotal
// discount, one payment.
void Recibo(AmbienteRFD& a) {
  a.ecf->AtribuiConsumidor("123.456.789-09", "FULANO");
  a.ecf->AbreCupom();
  a.ecf->VendeItem("789", "ARROZ", "01", 2, 10.50);
  a.ecf->VendeItem("790", "FEIJAO", "02", 1.5, 7.99, 0.50, "KG", "$", "D");
  a.ecf->SubtotalizaCupom(-1.00);
  a.ecf->EfetuaPagamento("01", 40.00);
  a.ecf->FechaCupom("OBRIGADO");
}

}  // namespace

TEST(RFDArquivo, DiaDeUmCupomEReducaoZByteAByte) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  ASSERT_TRUE(a.rfd->Ativo());
  Recibo(a);
  // The closed receipt waits in its state file for the next document.
  EXPECT_TRUE(teste::Existe(a.Log("cupom.ini")));
  EXPECT_FALSE(teste::Existe(a.Log("e14.txt")));
  a.ecf->ReducaoZ();

  const std::string arquivo = a.DirECF() + "/202612/BE623456.ECQ";
  ASSERT_EQ(a.rfd->ArquivoRFD(), arquivo);
  ASSERT_TRUE(teste::Existe(arquivo));

  const std::string crz = "000001";
  const std::string dia = "20261214";
  const std::vector<std::string> esperado = {
      "E00" + Serie + "01" + "ECF-IF " + Marca + Modelo + "000123" + "01" + "11222333000181" + "00111222333444" +
          "00000000012345" + B("SOFTWARE HOUSE LTDA", 40) + B("CAIXA", 40) + B("2.0", 10) + B("LINHA UM", 42) +
          B("LINHA DOIS", 42),
      "E01" + Serie + "ECF-IF " + Marca + Modelo + B("010300", 10) + "20250601120000" + "001" + "12345678000195" +
          "ALT" + crz + crz + dia + dia + "01.00.00" + "PC5207 01.00.00",
      "E02" + Serie + Modelo + "12345678000195" + B("123456789110", 14) + B("MERCADO EXEMPLO LTDA", 40) +
          B("RUA DAS FLORES, 10", 120) + "20260101080000" + "000001" + Z("3298", 18) + "01",
      // Reduction: CRZ, its COO, CRO, day, when it was taken, gross sales:
      // the items before their own discount, 21,00 + 11,98 (the grand total
      // above moved by the same 32,98).
      "E12" + Prefixo + crz + "000002" + "000001" + dia + "20261214100015" + Z("3298", 14) + "N",
      // Totals, sorted: the rates (which begin with digits) first. The
      // printer books each rate net of its share of the 1,00 subtotal
      // discount, in proportion to the rate's value: 1,00 x 21,00 / 32,48
      // = 0,64 (cut) off rate 01, the remaining 0,36 off rate 02.
      "E13" + Prefixo + crz + "01T1800" + Z("2036", 13),
      "E13" + Prefixo + crz + "02T1200" + Z("1112", 13),
      "E13" + Prefixo + crz + "03S0500" + Z("0", 13),
      "E13" + Prefixo + crz + "AT     " + Z("0", 13),
      "E13" + Prefixo + crz + "Can-T  " + Z("0", 13),
      "E13" + Prefixo + crz + "DT     " + Z("150", 13),
      "E13" + Prefixo + crz + "F1     " + Z("0", 13),
      "E13" + Prefixo + crz + "I1     " + Z("0", 13),
      "E13" + Prefixo + crz + "N1     " + Z("0", 13),
      "E13" + Prefixo + crz + "OPNF   " + Z("0", 13),
      // The receipt: CCF, COO, day, subtotal 32,48, discount 1,00 "V",
      // surcharge 0 "V", net 31,48, not cancelled, order "D", consumer.
      "E14" + Prefixo + "000001" + "000001" + dia + Z("3248", 14) + Z("100", 13) + "V" + Z("0", 13) + "V" +
          Z("3148", 14) + "N" + std::string(13, '0') + "D" + B("FULANO", 40) + "00012345678909",
      // Items, quantity and price in thousandths as the printer took them:
      // 2 x 10,50 = 21,00; 1,5 x 7,99 - 0,50 = 11,48 (truncated).
      "E15" + Prefixo + "000001" + "000001" + "001" + B("789", 14) + B("ARROZ", 100) + "0002000" + "UN " +
          "00010500" + "00000000" + "00000000" + Z("2100", 14) + B("01", 7) + "N" + std::string(33, '0') + "T33",
      "E15" + Prefixo + "000001" + "000001" + "002" + B("790", 14) + B("FEIJAO", 100) + "0001500" + "KG " +
          "00007990" + "00000050" + "00000000" + Z("1148", 14) + B("02", 7) + "N" + std::string(33, '0') + "T33",
      // The reduction's own document: its COO, GNF, CRZ.
      "E16" + Prefixo + "000002" + "000000" + "000000" + "0000" + "000001" + "RZ" + "20261214100015",
      "E21" + Prefixo + "000001" + "000001" + "000000" + B("Dinheiro", 15) + Z("4000", 13) + "N" +
          std::string(13, '0'),
      "EAD0123456789ABCDEF",
  };
  std::string texto;
  for (const auto& l : esperado) texto += l + "\r\n";
  EXPECT_EQ(teste::Le(arquivo), texto);

  // Record lengths.
  const std::map<std::string, size_t> tamanhos = {{"E00", 297}, {"E01", 166}, {"E02", 272}, {"E12", 101},
                                                  {"E13", 72},  {"E14", 191}, {"E15", 267}, {"E16", 90},
                                                  {"E21", 106}};
  for (const auto& l : esperado)
    if (tamanhos.count(l.substr(0, 3))) {
      EXPECT_EQ(l.size(), tamanhos.at(l.substr(0, 3))) << l.substr(0, 3);
    }

  // The logs went with the finished file; the Z data of the day stays.
  for (const char* log : {"cupom.ini", "e14.txt", "e15.txt", "e16.txt", "e21.txt", "rfd.tmp", "gerado.ini"})
    EXPECT_FALSE(teste::Existe(a.Log(log))) << log;
  EXPECT_TRUE(teste::Existe(a.DirECF() + "/202612/rz261214.ini"));
}

TEST(RFDArquivo, DiaSemDocumentosNemReducaoNaoGeraArquivo) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  a.rfd->GeraArquivoRFD();
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
}

TEST(RFDArquivo, DiaSoComReducaoTemCabecalhoTotaisEAssinatura) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  a.ecf->ReducaoZ();
  std::string tipos;
  for (const auto& l : LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD()))) tipos += l.substr(0, 3) + " ";
  // The reduction's own document is the only logged record.
  EXPECT_EQ(tipos, "E00 E01 E02 E12 E13 E13 E13 E13 E13 E13 E13 E13 E13 E13 E16 EAD ");
}

// A line end or other control byte in a text field goes as a blank: every
// record stays one line of its own width.
TEST(RFDArquivo, TextoComQuebraDeLinhaNaoDivideORegistro) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.rfd->SetSH_Linha1("LINHA\r\nUM");
  a.rfd->SetSH_RazaoSocial("SOFTWARE\tHOUSE");
  a.Ativa();
  a.ecf->ReducaoZ();
  const TLinhas linhas = LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD()));
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0].size(), 297u);
  EXPECT_EQ(linhas[0].substr(3 + 20 + 1 + 2 + 7 + 20 + 20 + 6 + 2 + 14 * 3, 40), B("SOFTWARE HOUSE", 40));
  EXPECT_EQ(linhas[0].substr(297 - 84, 42), B("LINHA  UM", 42));
  EXPECT_EQ(linhas[1].substr(0, 3), "E01");
}

TEST(RFDArquivo, LinhaEditadaAMaoFicaComInterrogacoesNoModelo) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  a.ecf->AbreNaoFiscal();
  a.ecf->CancelaNaoFiscal();
  // Someone changes the COO of the first logged line by hand.
  std::string log = teste::Le(a.Log("e16.txt"));
  ASSERT_EQ(log.substr(0, 6), "000001");
  log[5] = '9';
  GravaArquivoAtomico(a.Log("e16.txt"), log);
  a.rfd->GeraArquivoRFD();
  const TLinhas linhas = LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD()));
  std::vector<std::string> e16;
  for (const auto& l : linhas)
    if (l.rfind("E16", 0) == 0) e16.push_back(l);
  ASSERT_EQ(e16.size(), 2u);
  // Kept in its place, with "?" in the blanks of the model.
  EXPECT_EQ(e16[0].substr(0, 3 + 43 + 6), "E16" + Serie + "MP-20?FI?II?ECF-IF??" + "01" + "000009");
  EXPECT_EQ(e16[0].substr(3 + 43 + 28, 2), "CN");
  EXPECT_EQ(e16[1].substr(0, 3 + 43), "E16" + Prefixo);
  EXPECT_EQ(e16[1].substr(3 + 43 + 28, 2), "NC");
}

TEST(RFDArquivo, DiaNaoSeRepeteEDocumentosDepoisVaoParaOProximo) {
  AmbienteRFD a;
  a.ConfiguraIni();
  a.Ativa();
  a.ecf->AbreNaoFiscal();
  a.ecf->CancelaNaoFiscal();
  a.rfd->GeraArquivoRFD();
  const std::string primeiro = teste::Le(a.rfd->ArquivoRFD());
  ASSERT_FALSE(primeiro.empty());
  EXPECT_FALSE(teste::Existe(a.Log("e16.txt")));
  // A document after the file was built is logged for the next one.
  a.ecf->AbreNaoFiscal();
  EXPECT_TRUE(teste::Existe(a.Log("e16.txt")));
  EXPECT_EQ(LinhasDeTexto(teste::Le(a.Log("e16.txt"))).size(), 1u);
  // The next day: the file of the 14th exists, so none is built again.
  a.ecf->CancelaNaoFiscal();
  a.impressora.DataMovimento = "151226";
  a.rfd->VerificaMudancaDia();
  EXPECT_EQ(teste::Le(a.DirECF() + "/202612/BE623456.ECQ"), primeiro);
  EXPECT_EQ(a.rfd->ArquivoRFD(), a.DirECF() + "/202612/BE623456.FCQ");
  EXPECT_EQ(LinhasDeTexto(teste::Le(a.Log("e16.txt"))).size(), 2u);
}
