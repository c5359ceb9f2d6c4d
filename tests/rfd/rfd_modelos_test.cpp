// Which models the RFD writer follows: never the emulation driver, a journal
// printer only when told to, and a Schalter printer without its CNPJ and IE.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/VornECF.h"
#include "platform/Ini.h"
#include "rfd/VornRFD.h"
#include "apoio/PastaTemporaria.h"

using namespace vorn;

namespace {

// A printer that answers without a line.
class DriverRFD : public TVornECFClass {
public:
  DriverRFD(TVornECF* dono, bool mfd) : TVornECFClass(dono) {
    fpModeloStr = "Teste";
    fpMFD = mfd;
    fpRFDID = "SC";
  }
  int identificacaoLida = 0;
  void Ativar() override {
    fpAtivo = true;
    fpEstado = estLivre;
  }
  void Desativar() override { fpAtivo = false; }
  TVornECFEstado Estado() override { return estLivre; }
  std::string NumSerie() override { return "SC0001"; }
  std::string CNPJ() override {
    ++identificacaoLida;
    return "12345678000195";
  }
  std::string IE() override {
    ++identificacaoLida;
    return "123456";
  }
  std::string NumCRO() override { return "2"; }
  TDateTime DataMovimento() override { return EncodeDate(2026, 12, 14); }
};

struct BancadaModelos {
  sim::PastaTemporaria pasta;
  bool mfd = false;
  DriverRFD* driver = nullptr;
  std::unique_ptr<TVornECF> ecf;
  TVornRFD rfd;
  explicit BancadaModelos(TVornECFModelo modelo, bool comMFD = false) : mfd(comMFD) {
    DefineFabricaDriver([this](TVornECFModelo, TVornECF* dono) -> std::unique_ptr<TVornECFClass> {
      auto d = std::make_unique<DriverRFD>(dono, mfd);
      driver = d.get();
      return d;
    });
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(modelo);
    ecf->SetPorta("COM1");
    rfd.SetDirRFD(pasta / "RFD");
    ecf->SetRFD(&rfd);
  }
  ~BancadaModelos() {
    ecf.reset();
    DefineFabricaDriver(nullptr);
  }
};

}  // namespace

TEST(RFDModelos, SchalterNaoInformaCNPJNemIE) {
  BancadaModelos b(ecfSchalter);
  b.ecf->Ativar();
  ASSERT_TRUE(b.rfd.Ativo());
  EXPECT_EQ(b.driver->identificacaoLida, 0);
  TIniFile ini(b.pasta / "RFD/SC0001/VornRFD.ini");
  EXPECT_EQ(ini.ReadString("CONTRIBUINTE", "CNPJ", "?"), "");
  EXPECT_EQ(ini.ReadString("CONTRIBUINTE", "IE", "?"), "");
  EXPECT_EQ(ini.ReadString("ECF", "RFDID", "?"), "SC");
  EXPECT_EQ(ini.ReadString("ECF", "CROAtual", "?"), "2");
}

TEST(RFDModelos, OutroModeloInformaCNPJEIE) {
  BancadaModelos b(ecfDaruma);
  b.ecf->Ativar();
  ASSERT_TRUE(b.rfd.Ativo());
  EXPECT_EQ(b.rfd.CNPJ(), "12345678000195");
  EXPECT_EQ(b.rfd.IE(), "123456");
}

TEST(RFDModelos, EmuladorNuncaEImpressoraComMFDSoQuandoPedido) {
  {
    BancadaModelos b(ecfNaoFiscal);
    b.ecf->Ativar();
    EXPECT_TRUE(b.ecf->Ativo());
    EXPECT_FALSE(b.rfd.Ativo());
  }
  {
    BancadaModelos b(ecfDaruma, true);
    b.ecf->Ativar();
    EXPECT_FALSE(b.rfd.Ativo());
    b.ecf->Desativar();
    b.rfd.SetIgnoraEcfMfd(false);
    b.ecf->Ativar();
    EXPECT_TRUE(b.rfd.Ativo());
    b.ecf->Desativar();
    EXPECT_FALSE(b.rfd.Ativo());
  }
}
