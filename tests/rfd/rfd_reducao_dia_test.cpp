// Every reduction the printer makes reaches one day file, the one of the day
// it closed: a Z on a day with no documents while the program stayed on
// overnight is recorded for that day (never refused, never dropped), whether
// the printer gives a record of its reduction (Bematech) or not (Epson); and a
// reduction whose record stopped right after its E16 "RZ" line is resumed
// without a second one.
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

namespace {

void ZdVenda(TVornECF& ecf, const std::string& aliquota, const std::string& pagamento) {
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", aliquota, 2, 10.50);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento(pagamento, 21.00);
  ecf.FechaCupom();
}

// The day files under a printer's folder: for each, the CRZ of its E12 (-1
// when it has none) and the CRZ of every E16 "RZ" it holds.
struct ZdArquivo {
  int64_t crz = -1;
  std::vector<int64_t> rz;
};
std::map<std::string, ZdArquivo> ZdArquivos(const std::string& dirECF) {
  std::map<std::string, ZdArquivo> r;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dirECF)) {
    if (!e.is_regular_file() || e.path().extension() == ".ini") continue;
    if (e.path().string().find("/log/") != std::string::npos) continue;
    ZdArquivo& a = r[e.path().filename().string()];
    for (const auto& l : LinhasDeTexto(teste::Le(e.path().string()))) {
      if (l.rfind("E12", 0) == 0) a.crz = teste::CampoNum(l, 1, 6);
      if (l.rfind("E16", 0) == 0 && teste::CampoTxt(l, 29, 2) == "RZ") a.rz.push_back(teste::CampoNum(l, 23, 6));
    }
  }
  return r;
}

// The reductions the day files carry: CRZ -> how many files hold its E12,
// and checks each file's E16 "RZ" lines are its own reduction's, once.
std::map<int64_t, int> ZdReducoes(const std::string& dirECF) {
  std::map<int64_t, int> r;
  for (const auto& [nome, a] : ZdArquivos(dirECF)) {
    ++r[a.crz];
    EXPECT_EQ(a.rz, std::vector<int64_t>{a.crz}) << nome;
  }
  return r;
}

// The next morning, for the printer and the computer alike.
void ZdAmanha(sim::Bancada& bancada) {
  bancada.Relogio().AvancaAte(bancada.Relogio().AgoraMs() + 24LL * 3600 * 1000);
}

void ZdDesbloqueia(teste::AmbienteRFD& a, const std::string& ddmmyy) {
  ZdAmanha(a.bancada);
  a.impressora.DataHora = ddmmyy + "080000";
  a.impressora.FlagsFiscais &= static_cast<uint8_t>(~sim::SimBematech::F17Bloqueada);
}

// The Epson simulator (no record of its reduction) with the writer.
struct ZdEpson {
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimEpson impressora;
  std::unique_ptr<TVornECF> ecf;
  std::unique_ptr<TVornRFD> rfd;
  teste::SemFalhaInjetada semFalha;
  std::string DirECF() const { return pasta / "RFD/00000012.345"; }
  ZdEpson() {
    impressora.Operador = "";
    bancada.Conecta("COM1", &impressora);
    std::filesystem::create_directories(DirECF());
    GravaArquivoAtomico(pasta / "RFD/rfdid.ini", "[Marcas]\r\nEP=EPSON\r\n\r\n[Modelos]\r\nEP1=TM-T81 FBII\r\n");
    GravaArquivoAtomico(DirECF() + "/VornRFD.ini",
                        "[ECF]\r\nDiaMov=20261214\r\nCROAtual=1\r\nRFDID=EP1\r\n"
                        "[CONTRIBUINTE]\r\nNome=MERCADO EXEMPLO LTDA\r\nCNPJ=12345678000195\r\n"
                        "IE=123456789110\r\nEndereco=RUA DAS FLORES, 10\r\nNumUsuario=1\r\n"
                        "DataHoraCadastro=20260101080000\r\nCROCadastro=1\r\nGTCadastro=0\r\n");
    Cria();
    ecf->Ativar();
  }
  void Cria() {
    rfd.reset();
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfEpson);
    ecf->SetPorta("COM1");
    rfd = std::make_unique<TVornRFD>();
    rfd->SetDirRFD(pasta / "RFD");
    rfd->SetIgnoraEcfMfd(false);
    rfd->SetSH_CNPJ("11222333000181");
    rfd->SetSH_RazaoSocial("SOFTWARE HOUSE LTDA");
    rfd->SetSH_NomeAplicativo("CAIXA");
    rfd->SetSH_VersaoAplicativo("2.0");
    rfd->OnCalcEAD = [](const std::string&, std::string& ead) { ead = "0123456789ABCDEF"; };
    ecf->SetRFD(rfd.get());
  }
  void Reinicia() {
    ecf->Desativar();
    Cria();
    ecf->Ativar();
  }
  void NovoDia(const std::string& ddmmaaaa) {
    ZdAmanha(bancada);
    impressora.Data = ddmmaaaa;
    impressora.DataMovimento = ddmmaaaa;
  }
};

}  // namespace

TEST(RFDReducaoDia, ZSemDocumentosComOProgramaLigadoDeUmDiaParaOOutro) {
  teste::Ativo a;
  ZdVenda(*a.ecf, "01", "01");
  a.ecf->ReducaoZ();  // Z 1, day 14
  ASSERT_EQ(a.tabelas.CRZ, 1);
  ASSERT_TRUE(teste::Existe(a.rfd->ArquivoRFD()));

  // Still on the next morning: the day's Z with no document before it.
  ZdDesbloqueia(a, "151226");
  EXPECT_NO_THROW(a.ecf->ReducaoZ());  // Z 2, day 15
  EXPECT_EQ(a.tabelas.CRZ, 2);
  EXPECT_EQ(a.rfd->Pendencia(), "");
  EXPECT_EQ(a.rfd->DiaMov(), EncodeDate(2026, 12, 15));
  EXPECT_TRUE(teste::Existe(a.rfd->ArquivoRFD()));

  // Restarts, and the day after's sales and Z.
  a.Reinicia();
  ZdDesbloqueia(a, "161226");
  a.Reinicia();
  ZdVenda(*a.ecf, "01", "01");
  a.ecf->ReducaoZ();  // Z 3, day 16
  a.Reinicia();
  EXPECT_EQ(a.rfd->Pendencia(), "");
  EXPECT_EQ(ZdReducoes(a.DirECF()), (std::map<int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
}

TEST(RFDReducaoDia, ZSemDocumentosSemRegistroDaReducaoNaImpressora) {
  ZdEpson b;
  ZdVenda(*b.ecf, "T01", "1");
  const int crz1 = b.impressora.CRZ + 1;
  b.ecf->ReducaoZ();
  b.NovoDia("15122026");
  EXPECT_NO_THROW(b.ecf->ReducaoZ());
  EXPECT_EQ(b.rfd->Pendencia(), "");
  EXPECT_EQ(b.rfd->DiaMov(), EncodeDate(2026, 12, 15));
  b.Reinicia();
  b.NovoDia("16122026");
  ZdVenda(*b.ecf, "T01", "1");
  b.ecf->ReducaoZ();
  b.Reinicia();
  EXPECT_EQ(b.rfd->Pendencia(), "");
  EXPECT_EQ(ZdReducoes(b.DirECF()), (std::map<int64_t, int>{{crz1, 1}, {crz1 + 1, 1}, {crz1 + 2, 1}}));
}

// A printer that names, for a reduction with no document before it, the day
// the last reduction already closed: the reduction still stands, and the day
// says what waits instead of the writer refusing the printer's work.
TEST(RFDReducaoDia, ZQueAImpressoraDaAUmDiaJaFechadoFicaPendenteSemRecusa) {
  teste::Ativo a;
  ZdVenda(*a.ecf, "01", "01");
  a.ecf->ReducaoZ();
  ZdDesbloqueia(a, "151226");
  a.impressora.DataMovimento = "141226";
  EXPECT_NO_THROW(a.ecf->ReducaoZ());
  EXPECT_EQ(a.tabelas.CRZ, 2);
  const std::string pendencia = a.rfd->Pendencia();
  EXPECT_NE(pendencia.find("Redução Z 2 sem dia a registrar: o dia 14/12/2026 já foi fechado pela Redução Z 1"),
            std::string::npos)
      << pendencia;
  EXPECT_TRUE(teste::Existe(a.DirLog() + "/reducaoz2.ini"));
}

// The printer made the reduction and the program stopped right after the
// reduction's E16 "RZ" line reached the log (before the Z data file): the
// next activation completes the reduction's record with that one line.
TEST(RFDReducaoDia, ParadaLogoAposORegistroRZNaoOGravaDuasVezes) {
  ZdEpson b;
  ZdVenda(*b.ecf, "T01", "1");
  const int crz = b.impressora.CRZ + 1;
  bool armado = true;
  DefineAposPassoDeArquivo([&](const std::string& passo, const std::string& arquivo) {
    if (armado && passo == "anexado" && arquivo.size() > 7 && arquivo.substr(arquivo.size() - 7) == "e16.txt") {
      armado = false;
      throw std::runtime_error("parada");
    }
  });
  try {
    b.ecf->ReducaoZ();
  } catch (const std::exception&) {
  }
  DefineAposPassoDeArquivo(nullptr);
  ASSERT_FALSE(armado);
  ASSERT_EQ(b.impressora.CRZ, crz);
  b.Reinicia();
  EXPECT_EQ(b.rfd->Pendencia(), "");
  EXPECT_EQ(ZdReducoes(b.DirECF()), (std::map<int64_t, int>{{crz, 1}}));
}
