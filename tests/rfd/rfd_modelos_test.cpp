// Which models the RFD writer follows: never the emulation driver, a journal
// printer only when told to, a Schalter printer without its CNPJ and IE, and
// never a printer that cannot tell its movement day.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/VornECF.h"
#include "platform/Ini.h"
#include "rfd/VornRFD.h"
#include "apoio/Falha.h"
#include "platform/Sistema.h"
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
    if (falhaLeituras) throw EVornECFSemResposta("sem resposta");
    return "12345678000195";
  }
  std::string IE() override {
    ++identificacaoLida;
    if (falhaLeituras) throw EVornECFSemResposta("sem resposta");
    return "123456";
  }
  std::string NumCRO() override {
    if (falhaLeituras) throw EVornECFSemResposta("sem resposta");
    return "2";
  }
  // The registration numbers and the CRO cannot be read.
  bool falhaLeituras = false;
  // A reduction: its counters and the day's gross sales (the totals lists
  // are readings this printer does not have).
  int crz = 5, coo = 100;
  double vendaBruta = 12.34;
  std::string NumCRZ() override { return IntToStr(crz); }
  std::string NumCupom() override { return IntToStr(coo); }
  double VendaBruta() override { return vendaBruta; }
  void ReducaoZ(TDateTime) override {
    ++crz;
    ++coo;
    vendaBruta = 0;
  }
  TDateTime DataMovimento() override { return dataMovimento; }
  // 0: a printer that cannot tell its movement day.
  TDateTime dataMovimento = EncodeDate(2026, 12, 14);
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

// SwedaSTX and Daruma FS-345 below firmware 345 give no movement day (0): the
// writer would file every day as 30/12/1899 and see a new day at every
// activation. The activation is refused, saying why, before anything is
// written; a printer whose day reads 0 once a day was known is refused too.
TEST(RFDModelos, ImpressoraSemDataDoMovimentoERecusada) {
  BancadaModelos b(ecfSwedaSTX);
  b.ecf->Ativar();
  ASSERT_TRUE(b.rfd.Ativo());
  b.ecf->Desativar();
  ASSERT_NE(b.driver, nullptr);
  b.driver->dataMovimento = 0;
  const std::string msg = "VornRFD não pode registrar este ECF (" + b.ecf->DescricaoModelo() +
                          "): ele não informa a data do movimento. Desligue o VornRFD (TVornECF.RFD) para este modelo";
  teste::FalhaCom<Exception>([&] { b.ecf->Ativar(); }, msg);
  EXPECT_FALSE(b.ecf->Ativo());
  EXPECT_FALSE(b.rfd.Ativo());
  TIniFile ini(b.pasta / "RFD/SC0001/VornRFD.ini");
  EXPECT_EQ(ini.ReadString("ECF", "DiaMov", "?"), "20261214");

  // A new printer: nothing written for it.
  BancadaModelos c(ecfDaruma);
  c.driver->dataMovimento = 0;
  teste::FalhaCom<Exception>([&] { c.ecf->Ativar(); }, msg);
  EXPECT_FALSE(std::filesystem::exists(c.pasta / "RFD/SC0001/VornRFD.ini"));
  EXPECT_FALSE(std::filesystem::exists(c.pasta / "RFD/SC0001/189912"));
}

// Figures the writer can go on without: a failed read leaves them unset (the
// configuration check names them), never refuses the activation, and never
// stands as a read 0.
TEST(RFDModelos, LeiturasQueFalhamNaAtivacaoFicamNaoDefinidas) {
  BancadaModelos b(ecfDaruma);
  b.driver->falhaLeituras = true;
  b.ecf->Ativar();
  ASSERT_TRUE(b.rfd.Ativo());
  EXPECT_EQ(b.rfd.CNPJ(), "");
  EXPECT_EQ(b.rfd.CROAtual(), 0);
  b.rfd.SetSH_CNPJ("11222333000181");
  b.rfd.SetSH_RazaoSocial("SOFTWARE HOUSE LTDA");
  b.rfd.SetSH_NomeAplicativo("CAIXA");
  b.rfd.SetSH_VersaoAplicativo("2.0");
  try {
    b.rfd.VerificaConfiguracao();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("CRO Atual do ECF, não definido"), std::string::npos);
  }
  // Later, with the settings file written, the file's CRO stays.
  b.ecf->Desativar();
  TIniFile(b.pasta / "RFD/SC0001/VornRFD.ini").WriteString("ECF", "CROAtual", "3");
  b.ecf->Ativar();
  EXPECT_EQ(b.rfd.CROAtual(), 3);
}

// A printer family without a reading of the rate or non-fiscal totals: no
// rate is signed that was not read, and the day's non-fiscal total (OPNF) is
// never signed as 0: the day waits, naming it, until the user completes it
// from the printed Z; then the file carries every figure read.
TEST(RFDModelos, TotalNaoFiscalQueAFamiliaNaoLeEsperaPeloUsuario) {
  BancadaModelos b(ecfUrano);
  b.ecf->Ativar();
  b.ecf->Desativar();
  TIniFile ini(b.pasta / "RFD/SC0001/VornRFD.ini");
  ini.WriteString("ECF", "RFDID", "SC1");
  ini.WriteString("CONTRIBUINTE", "Nome", "MERCADO EXEMPLO LTDA");
  ini.WriteString("CONTRIBUINTE", "Endereco", "RUA DAS FLORES, 10");
  ini.WriteString("CONTRIBUINTE", "NumUsuario", "1");
  ini.WriteString("CONTRIBUINTE", "DataHoraCadastro", "20260101080000");
  ini.WriteString("CONTRIBUINTE", "CROCadastro", "1");
  b.rfd.SetSH_CNPJ("11222333000181");
  b.rfd.SetSH_RazaoSocial("SOFTWARE HOUSE LTDA");
  b.rfd.SetSH_NomeAplicativo("CAIXA");
  b.rfd.SetSH_VersaoAplicativo("2.0");
  b.rfd.OnCalcEAD = [](const std::string&, std::string& ead) { ead = "0123456789ABCDEF"; };
  b.ecf->Ativar();
  b.rfd.Documento("CN");
  b.ecf->ReducaoZ();
  EXPECT_NE(b.rfd.Pendencia().find("faltam: TotalNaoFiscal"), std::string::npos) << b.rfd.Pendencia();
  EXPECT_FALSE(std::filesystem::exists(b.rfd.ArquivoRFD()));
  // A figure no E13 can hold (13 digits) keeps the day waiting, named.
  TIniFile(b.rfd.ArquivoRZ()).WriteString("Totalizadores", "TotalNaoFiscal", FloatToStr(1e11));
  b.ecf->Desativar();
  b.ecf->Ativar();
  EXPECT_NE(b.rfd.Pendencia().find("campo OPNF"), std::string::npos) << b.rfd.Pendencia();
  EXPECT_FALSE(std::filesystem::exists(b.rfd.ArquivoRFD()));
  // The user takes it from the printed Z; the next activation signs the day.
  TIniFile(b.rfd.ArquivoRZ()).WriteString("Totalizadores", "TotalNaoFiscal", FloatToStr(12.34));
  b.ecf->Desativar();
  b.ecf->Ativar();
  EXPECT_EQ(b.rfd.Pendencia(), "");
  std::string texto;
  ASSERT_TRUE(LeArquivo(b.rfd.ArquivoRFD(), texto)) << b.rfd.Pendencia();
  std::string e12;
  int e13 = 0;
  for (const auto& l : LinhasDeTexto(texto)) {
    if (l.rfind("E12", 0) == 0) e12 = l;
    if (l.rfind("E13", 0) == 0) ++e13;
  }
  ASSERT_FALSE(e12.empty());
  EXPECT_EQ(e12.substr(46, 6), "000006");   // CRZ after the reduction
  EXPECT_EQ(e12.substr(52, 6), "000101");   // its COO
  EXPECT_EQ(e12.substr(58, 6), "000002");   // CRO
  EXPECT_EQ(e12.substr(86, 14), "00000000001234");  // gross sales read before it
  EXPECT_EQ(e13, 7);  // F1 I1 N1 AT DT Can-T OPNF; no rate is known
  EXPECT_NE(texto.find("OPNF   0000000001234"), std::string::npos);
}
