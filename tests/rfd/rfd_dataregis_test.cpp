// The registry on a printer that opens the fiscal receipt at its first item
// (the simulated DataRegis): the receipt is recorded under the COO and CCF
// the printer gave it, across a restart in the middle of the sale.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "rfd/AmbienteRFD.h"
#include "sim/Simulacao.h"
#include "sim/dataregis/SimDataRegis.h"

using namespace vorn;

namespace {

struct BancadaDataRegisRFD {
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimDataRegis impressora{"05"};
  std::unique_ptr<TVornECF> ecf;
  std::unique_ptr<TVornRFD> rfd;

  BancadaDataRegisRFD() {
    FormatSettings().DecimalSeparator = ',';
    DefinePastaPrograma(pasta / ".");
    bancada.Conecta("COM1", &impressora);
    const std::string dir = pasta / "RFD/DR12345";
    std::filesystem::create_directories(dir);
    GravaArquivoAtomico(dir + "/VornRFD.ini",
                        "[ECF]\r\nDiaMov=20261214\r\nCROAtual=2\r\nRFDID=DT5\r\n"
                        "[CONTRIBUINTE]\r\nNome=MERCADO EXEMPLO LTDA\r\nCNPJ=12345678000195\r\n"
                        "IE=123456789110\r\nEndereco=RUA DAS FLORES, 10\r\nNumUsuario=1\r\n"
                        "DataHoraCadastro=20260101080000\r\nCROCadastro=1\r\nGTCadastro=0\r\n");
    Inicia();
  }
  ~BancadaDataRegisRFD() {
    try {
      if (ecf) ecf->Desativar();
    } catch (...) {
    }
    ecf.reset();
    rfd.reset();
    DefinePastaPrograma("");
  }
  void Inicia() {
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfDataRegis);
    ecf->SetPorta("COM1");
    ecf->SetReTentar(false);
    ecf->SetTimeOut(3);
    ecf->SetOnMsgPoucoPapel([](void*) {});
    rfd = std::make_unique<TVornRFD>();
    rfd->SetDirRFD(pasta / "RFD");
    rfd->SetECF(ecf.get());
    ecf->Ativar();
  }
  void Reinicia() {
    ecf->Desativar();
    rfd.reset();
    ecf.reset();
    Inicia();
  }
  std::vector<std::string> Log(const std::string& nome) {
    return teste::Corpos(teste::Le(rfd->DirLog() + "/" + nome));
  }
};

}  // namespace

TEST(RFDDataRegis, CupomRegistradoComOCOOQueAImpressoraLheDeu) {
  for (const bool reinicia : {false, true}) {
    SCOPED_TRACE(reinicia ? "restart in the middle of the sale" : "no restart");
    BancadaDataRegisRFD b;
    // The driver says the printer opens the receipt at its first item.
    EXPECT_TRUE(b.ecf->ECF()->AbreCupomNoPrimeiroItem());
    const int cooAntes = b.impressora.COO;
    b.ecf->AbreCupom();
    b.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
    b.ecf->VendeItem("2", "FEIJAO", "01", 1, 5.00);
    const int coo = b.impressora.COO;
    const int ccf = b.impressora.CCF;
    ASSERT_NE(coo, cooAntes);
    if (reinicia) b.Reinicia();
    b.ecf->SubtotalizaCupom();
    b.ecf->EfetuaPagamento("01", 15.00);
    b.ecf->FechaCupom();
    b.rfd->Cupom().FinalizaCupom();

    const auto e14 = b.Log("e14.txt");
    ASSERT_EQ(e14.size(), 1u);
    EXPECT_EQ(e14[0].substr(0, 12), InteiroComZeros(ccf, 6) + InteiroComZeros(coo, 6));
    EXPECT_EQ(e14[0].substr(62, 14), "00000000001500");
    const auto e15 = b.Log("e15.txt");
    ASSERT_EQ(e15.size(), 2u);
    for (const auto& l : e15) EXPECT_EQ(l.substr(0, 12), InteiroComZeros(coo, 6) + InteiroComZeros(ccf, 6));
    const auto e21 = b.Log("e21.txt");
    ASSERT_EQ(e21.size(), 1u);
    EXPECT_EQ(e21[0].substr(0, 12), InteiroComZeros(coo, 6) + InteiroComZeros(ccf, 6));
  }
}
