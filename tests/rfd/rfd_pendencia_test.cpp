// The day file waits, and the shop goes on: incomplete user data, a record of
// the reduction or counters that could not be read, and the application's
// Z data of another reduction never stop the printer's work nor put a figure
// in a signed file that the printer did not give for that day.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rfd/AmbienteRFD.h"
#include "sim/epson/SimEpson.h"
#include "sim/swedastx/SimSwedaSTX.h"

using namespace vorn;
using teste::AmbienteRFD;

namespace {

std::map<std::string, std::vector<std::string>> PendRegistros(const std::string& arquivo) {
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& l : LinhasDeTexto(teste::Le(arquivo)))
    if (!l.empty()) r[l.substr(0, 3)].push_back(l);
  return r;
}

// The E13 totals of a day file by their code.
std::map<std::string, int64_t> PendTotais(const std::vector<std::string>& e13) {
  std::map<std::string, int64_t> z;
  for (const auto& l : e13) z[Trim(teste::CampoTxt(l, 7, 7))] = teste::CampoNum(l, 14, 13);
  return z;
}

void PendVenda(TVornECF& ecf, const std::string& aliquota, double preco) {
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", aliquota, 1, preco);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", preco);
  ecf.FechaCupom();
}

// The printer's next movement day: the reduction locked the day it closed.
void PendNovoDia(AmbienteRFD& a) {
  a.impressora.DataHora = "151226080000";
  a.impressora.DataMovimento = "151226";
  a.impressora.FlagsFiscais &= static_cast<uint8_t>(~sim::SimBematech::F17Bloqueada);
}

// What the user completes in VornRFD.ini, over what the first activation wrote.
void PendCompletaIni(const std::string& arq) {
  TIniFile ini(arq);
  ini.WriteString("ECF", "RFDID", "BE6");
  ini.WriteString("CONTRIBUINTE", "Nome", "MERCADO EXEMPLO LTDA");
  ini.WriteString("CONTRIBUINTE", "Endereco", "RUA DAS FLORES, 10");
  ini.WriteString("CONTRIBUINTE", "NumUsuario", "1");
  ini.WriteString("CONTRIBUINTE", "DataHoraCadastro", "20260101080000");
  ini.WriteString("CONTRIBUINTE", "CROCadastro", "1");
}

// A Bematech command that gets no answer until the handler is put back.
struct PendMudo {
  sim::SimBematech& imp;
  std::string chave;
  sim::SimBematech::Tratador original;
  PendMudo(sim::SimBematech& i, const std::string& c) : imp(i), chave(c), original(i.Comandos[c]) {
    imp.Comandos[chave] = [](const std::string&) {
      sim::SimBematech::Resposta r;
      r.Mudo = true;
      return r;
    };
  }
  void Volta() { imp.Comandos[chave] = original; }
  ~PendMudo() { Volta(); }
};

}  // namespace

// VornRFD.ini as the first activation leaves it: the printer's Z is done and
// reported done, the next activation and the next day's sales go on, and the
// day file is built, with that day's records only, once the data is complete.
TEST(RFDPendencia, DadosDoUsuarioIncompletosNaoParamALoja) {
  AmbienteRFD a;
  a.Ativa();
  PendVenda(*a.ecf, "01", 10.00);
  const int cooDia1 = a.docs.COO;
  a.ecf->ReducaoZ();  // returns: the printer made it
  EXPECT_EQ(a.tabelas.CRZ, 1);
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
  // Named with the maker and model code the user completes.
  const std::string arquivo1 = a.DirECF() + "/202612/BE623456.ECQ";
  const std::string pendencia = a.rfd->Pendencia();
  EXPECT_EQ(pendencia.rfind("Arquivo do dia 14/12/2026 aguardando: Arquivo \"VornRFD.ini\" não configurado corretamente", 0), 0u)
      << pendencia;
  // The closed day's records are kept apart from what comes next.
  const std::string separado = a.DirLog() + "/dias/20261214";
  for (const char* log : {"e14.txt", "e15.txt", "e16.txt", "e21.txt"}) {
    EXPECT_TRUE(teste::Existe(separado + "/" + log)) << log;
    EXPECT_FALSE(teste::Existe(a.Log(log))) << log;
  }

  // A restart is not refused, nor is the next day's first one.
  a.Reinicia();
  EXPECT_TRUE(a.rfd->Ativo());
  EXPECT_EQ(a.rfd->Pendencia(), pendencia);
  PendNovoDia(a);
  a.Reinicia();
  ASSERT_TRUE(a.rfd->Ativo());
  EXPECT_EQ(a.rfd->DiaMov(), EncodeDate(2026, 12, 15));

  // The next day's receipt is recorded with the printer's counters.
  a.ecf->AbreCupom();
  EXPECT_EQ(a.rfd->Cupom().COO, a.docs.COO);
  EXPECT_EQ(a.rfd->Cupom().CCF, a.docs.CCF);
  EXPECT_NE(a.rfd->Cupom().DataEmissao, 0);
  a.ecf->VendeItem("2", "FEIJAO", "02", 1, 7.00);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 7.00);
  a.ecf->FechaCupom();
  const int cooDia2 = a.docs.COO;

  // The user completes the data; the next activation builds the waiting day.
  a.ecf->Desativar();
  PendCompletaIni(a.DirECF() + "/VornRFD.ini");
  a.CriaComponentes();
  a.Ativa();
  EXPECT_EQ(a.rfd->Pendencia(), "");
  EXPECT_FALSE(teste::Existe(separado));
  ASSERT_TRUE(teste::Existe(arquivo1)) << a.rfd->Pendencia();
  auto r = PendRegistros(arquivo1);
  ASSERT_EQ(r["E12"].size(), 1u);
  EXPECT_EQ(teste::CampoTxt(r["E12"][0], 1, 6), "000001");
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 41, 14), 1000);
  ASSERT_EQ(r["E14"].size(), 1u);
  EXPECT_EQ(teste::CampoNum(r["E14"][0], 7, 6), cooDia1);
  EXPECT_EQ(r["E16"].size(), 1u);  // the reduction
  // The second day's receipt waits for its own day.
  a.rfd->Cupom().FinalizaCupom();
  const auto e14 = teste::Log(a, "e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(StrToInt(e14[0].substr(6, 6)), cooDia2);
}

// Left on overnight with the data incomplete: the next day's first receipt
// finds the day change, which sets the closed day apart and goes on; the
// receipt is recorded with the printer's counters and date.
TEST(RFDPendencia, LigadoDeUmDiaParaOOutroComDadosIncompletos) {
  AmbienteRFD a;
  a.Ativa();
  PendVenda(*a.ecf, "01", 10.00);
  a.ecf->ReducaoZ();
  ASSERT_NE(a.rfd->Pendencia(), "");
  a.bancada.Relogio().AvancaAte(a.bancada.Relogio().AgoraMs() + 24LL * 3600 * 1000);
  PendNovoDia(a);
  a.ecf->AbreCupom();
  EXPECT_EQ(a.rfd->DiaMov(), EncodeDate(2026, 12, 15));
  a.ecf->VendeItem("2", "FEIJAO", "02", 1, 7.00);
  TMemIniFile cupom(LinhasDeTexto(teste::Le(a.Log("cupom.ini"))));
  EXPECT_EQ(cupom.ReadInteger("Cupom", "COO", 0), a.docs.COO);
  EXPECT_EQ(cupom.ReadInteger("Cupom", "CCF", 0), a.docs.CCF);
  EXPECT_EQ(cupom.ReadString("Cupom", "DataEmissao", ""), "20261215");
  ASSERT_EQ(a.rfd->Cupom().ListaItens.size(), 1u);
  // The closed day waits apart, with none of the new day's records.
  EXPECT_TRUE(teste::Existe(a.DirLog() + "/dias/20261214/e14.txt"));
  EXPECT_EQ(teste::Corpos(teste::Le(a.DirLog() + "/dias/20261214/e14.txt")).size(), 1u);
}

// The application's Z data read before the reduction is the record of the
// previous one: it is refused, says what to do, and the component's own
// notice then records the day's figures.
TEST(RFDPendencia, DadosZDaAplicacaoAntesDaReducaoSaoRecusados) {
  teste::Ativo a;
  PendVenda(*a.ecf, "01", 10.00);
  a.ecf->ReducaoZ();
  PendNovoDia(a);
  a.Reinicia();
  ASSERT_EQ(a.rfd->DiaMov(), EncodeDate(2026, 12, 15));
  PendVenda(*a.ecf, "01", 77.00);

  const std::string antes = a.ecf->DadosUltimaReducaoZ();
  const std::string e16 = teste::Le(a.Log("e16.txt"));
  teste::FalhaCom<Exception>(
      [&] { a.rfd->ReducaoZ(antes); },
      "Dados da Redução Z recusados: são da Redução Z de 14/12/26, não do dia 15/12/2026. Faça a redução por "
      "TVornECF.ReducaoZ, que já a registra com os dados dela, ou chame TVornRFD.ReducaoZ depois da redução, com os "
      "dados lidos depois dela (DadosUltimaReducaoZ).");
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRZ()));
  EXPECT_EQ(teste::Le(a.Log("e16.txt")), e16);
  EXPECT_EQ(a.tabelas.CRZ, 1);

  a.ecf->ReducaoZ();
  auto r = PendRegistros(a.rfd->ArquivoRFD());
  ASSERT_EQ(r["E12"].size(), 1u);
  EXPECT_EQ(teste::CampoTxt(r["E12"][0], 1, 6), "000002");
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 41, 14), 7700);
  EXPECT_EQ(PendTotais(r["E13"])["01T1800"], 7700);
  // Told afterwards with the same text, the writer keeps the day as built.
  const std::string dia = teste::Le(a.rfd->ArquivoRFD());
  a.rfd->ReducaoZ(antes);
  EXPECT_EQ(teste::Le(a.rfd->ArquivoRFD()), dia);
  // The record of this reduction, read after it, is the day's own.
  a.rfd->ReducaoZ(a.ecf->DadosUltimaReducaoZ());
  EXPECT_EQ(teste::Le(a.rfd->ArquivoRFD()), dia);
}

TEST(RFDPendencia, PrimeiraReducaoPelaAplicacaoAntesDaImpressoraERecusada) {
  teste::Ativo a;
  PendVenda(*a.ecf, "01", 10.00);
  const std::string antes = a.ecf->DadosUltimaReducaoZ();
  EXPECT_THROW(a.rfd->ReducaoZ(antes), Exception);
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRZ()));
  a.ecf->ReducaoZ();
  auto r = PendRegistros(a.rfd->ArquivoRFD());
  ASSERT_EQ(r["E12"].size(), 1u);
  EXPECT_EQ(teste::CampoTxt(r["E12"][0], 1, 6), "000001");
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 41, 14), 1000);
}

// E12 carries the restart counter (not the reduction counter) and E02 the
// printer's grand total: distinct figures, so that neither can stand in for
// the other.
TEST(RFDPendencia, E12LevaOCROEE02OGrandeTotalDaImpressora) {
  teste::Ativo a;
  a.ecf->Desativar();
  a.tabelas.CRZ = 40;
  a.tabelas.CRO = 7;
  a.docs.GrandeTotal = 123456789;
  a.ecf->Ativar();
  PendVenda(*a.ecf, "01", 10.00);
  a.ecf->ReducaoZ();
  auto r = PendRegistros(a.rfd->ArquivoRFD());
  ASSERT_EQ(r["E12"].size(), 1u);
  ASSERT_EQ(r["E02"].size(), 1u);
  EXPECT_EQ(teste::CampoTxt(r["E12"][0], 1, 6), "000041");
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 7, 6), a.docs.COO);
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 13, 6), 7);
  // E02: type 3, serial 20, letter 1, model 20, CNPJ 14, IE 14, name 40,
  // address 120, registration 14, CRO 6, then the grand total in 18.
  EXPECT_EQ(StrToInt(r["E02"][0].substr(252, 18)), 123456789 + 1000);
}

// The record of the reduction cannot be read right after it: the day waits,
// the reduction is not reported failed, and the record is read at the next
// activation (it is still the printer's last one).
TEST(RFDPendencia, RegistroDaReducaoIlegivelEsperaELidoDepois) {
  teste::Ativo a;
  PendVenda(*a.ecf, "01", 10.00);
  {
    // The record is read only after the reduction: the reduction goes on.
    PendMudo mudo(a.impressora, ">7");
    a.ecf->ReducaoZ();
  }
  EXPECT_EQ(a.tabelas.CRZ, 1);
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
  EXPECT_NE(a.rfd->Pendencia().find("DadosUltimaReducaoZ"), std::string::npos) << a.rfd->Pendencia();
  a.Reinicia();
  // The program started afterwards reads the record, but not the day's
  // non-fiscal total: the record holds types 1 to 9 only, not supply and
  // withdrawal. The day waits for that figure alone; the user completes it
  // from the printed Z (none that day).
  EXPECT_NE(a.rfd->Pendencia().find("(faltam: TotalNaoFiscal)"), std::string::npos) << a.rfd->Pendencia();
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
  TIniFile(a.rfd->ArquivoRZ()).WriteString("Totalizadores", "TotalNaoFiscal", "0");
  a.Reinicia();
  EXPECT_EQ(a.rfd->Pendencia(), "");
  auto r = PendRegistros(a.rfd->ArquivoRFD());
  ASSERT_EQ(r["E12"].size(), 1u);
  EXPECT_EQ(teste::CampoTxt(r["E12"][0], 1, 6), "000001");
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 41, 14), 1000);
  EXPECT_EQ(r["E01"][0].substr(3 + 20 + 1 + 7 + 20 + 20 + 10 + 14 + 3 + 14 + 3, 6), "000001");
}

namespace {

// The printer's non-fiscal counter (information 7) unanswered from the end
// of the next reduction on, until Volta.
struct PendGNFMudoAposZ {
  sim::SimBematech& imp;
  sim::SimBematech::Tratador z, info;
  bool mudo = false;
  PendGNFMudoAposZ(sim::SimBematech& i) : imp(i), z(i.Comandos["\x05"]), info(i.Comandos["#"]) {
    imp.Comandos["\x05"] = [this](const std::string& cmd) {
      auto r = z(cmd);
      mudo = true;
      return r;
    };
    imp.Comandos["#"] = [this](const std::string& cmd) {
      if (mudo && cmd.size() > 1 && cmd[1] == 7) {
        sim::SimBematech::Resposta r;
        r.Mudo = true;
        return r;
      }
      return info(cmd);
    };
  }
  void Volta() {
    imp.Comandos["\x05"] = z;
    imp.Comandos["#"] = info;
  }
  ~PendGNFMudoAposZ() { Volta(); }
};

}  // namespace

// The reduction's own record cannot read the printer's counters right after
// it (the last receipt, finished only then, cannot either): the reduction is
// not reported failed, the day waits and says why, and the records are
// written with the counters the printer shows once it can be read, while it
// still shows the reduction's state.
TEST(RFDPendencia, RegistroE16DaReducaoIlegivelEsperaELidoDepois) {
  for (const bool cupomPendente : {false, true}) {
    SCOPED_TRACE(cupomPendente ? "the last receipt finished at the Z" : "the last receipt finished before");
    teste::Ativo a;
    a.docs.GNF = 47;
    PendVenda(*a.ecf, "01", 10.00);
    if (!cupomPendente) a.rfd->Cupom().FinalizaCupom();
    const int gnf = a.docs.GNF;
    {
      PendGNFMudoAposZ mudo(a.impressora);
      a.ecf->ReducaoZ();  // returns: the printer made it
    }
    EXPECT_EQ(a.tabelas.CRZ, 1);
    const int cooZ = a.docs.COO;
    EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
    const std::string pendencia = a.rfd->Pendencia();
    EXPECT_EQ(pendencia.rfind("Arquivo do dia 14/12/2026 aguardando: ", 0), 0u) << pendencia;
    if (!cupomPendente) {
      EXPECT_NE(pendencia.find("registro da Redução Z (E16) aguardando os contadores do ECF"), std::string::npos)
          << pendencia;
    }

    a.Reinicia();
    EXPECT_EQ(a.rfd->Pendencia(), "");
    auto r = PendRegistros(a.rfd->ArquivoRFD());
    ASSERT_EQ(r["E16"].size(), 1u);
    // COO, GNF, GRG, CDC, CRZ, type, date and time of the reduction.
    EXPECT_EQ(teste::CampoNum(r["E16"][0], 1, 6), cooZ);
    EXPECT_EQ(teste::CampoNum(r["E16"][0], 7, 6), gnf);
    EXPECT_EQ(teste::CampoTxt(r["E16"][0], 13, 10), "0000000000");
    EXPECT_EQ(teste::CampoTxt(r["E16"][0], 23, 8), "000001RZ");
    EXPECT_EQ(teste::CampoTxt(r["E16"][0], 31, 8), "20261214");
    ASSERT_EQ(r["E12"].size(), 1u);
    EXPECT_EQ(teste::CampoNum(r["E12"][0], 41, 14), 1000);
    ASSERT_EQ(r["E14"].size(), 1u);
    ASSERT_EQ(r["E21"].size(), 1u);
    // The receipt's payment carries the printer's non-fiscal counter.
    EXPECT_EQ(teste::CampoNum(r["E21"][0], 13, 6), gnf);
  }
}

// Once the printer has moved past the reduction, its counters are no longer
// the reduction's: the record keeps waiting and says so.
TEST(RFDPendencia, RegistroE16DaReducaoNaoTomaContadoresDeDepois) {
  teste::Ativo a;
  PendVenda(*a.ecf, "01", 10.00);
  a.rfd->Cupom().FinalizaCupom();
  {
    PendGNFMudoAposZ mudo(a.impressora);
    a.ecf->ReducaoZ();
  }
  ++a.docs.COO;  // a document printed since
  a.Reinicia();
  const std::string pendencia = a.rfd->Pendencia();
  EXPECT_NE(pendencia.find("o ECF já não mostra o estado da Redução Z 1"), std::string::npos) << pendencia;
  EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
  EXPECT_TRUE(teste::Existe(a.DirLog() + "/dias/20261214/e14.txt"));
}

namespace {

// An Epson printer (no record of its reduction) with the RFD writer on.
struct PendEpson {
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimEpson impressora;
  std::unique_ptr<TVornECF> ecf;
  std::unique_ptr<TVornRFD> rfd;
  std::string dirECF;

  PendEpson() {
    impressora.Operador = "";
    bancada.Conecta("COM1", &impressora);
    dirECF = pasta / "RFD/00000012.345";
    std::filesystem::create_directories(dirECF);
    GravaArquivoAtomico(pasta / "RFD/rfdid.ini", "[Marcas]\r\nEP=EPSON\r\n\r\n[Modelos]\r\nEP1=TM-T81 FBII\r\n");
    GravaArquivoAtomico(dirECF + "/VornRFD.ini",
                        "[ECF]\r\nDiaMov=20261214\r\nCROAtual=1\r\nRFDID=EP1\r\n"
                        "[CONTRIBUINTE]\r\nNome=MERCADO EXEMPLO LTDA\r\nCNPJ=12345678000195\r\n"
                        "IE=123456789110\r\nEndereco=RUA DAS FLORES, 10\r\nNumUsuario=1\r\n"
                        "DataHoraCadastro=20260101080000\r\nCROCadastro=1\r\nGTCadastro=0\r\n");
    Cria();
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
    ecf->Ativar();
  }
  void Reinicia() {
    ecf->Desativar();
    Cria();
  }
  // The day sold 27.99 with a 1.00 discount.
  void Dia() {
    ecf->AbreCupom();
    ecf->VendeItem("1", "ARROZ", "T01", 2, 10.50);
    ecf->VendeItem("2", "FEIJAO", "T02", 1, 7.99);
    ecf->SubtotalizaCupom(-1.00);
    ecf->EfetuaPagamento("1", 27.99);
    ecf->FechaCupom();
  }
  // Makes the next n requests of a command fail.
  void Falha(const std::string& comando, int n) {
    for (int i = 0; i < n; ++i) impressora.Erros[comando].push_back(0x0202);
  }
  // After the printer's Z, the next n requests of a command fail.
  void FalhaAposReducao(const std::string& comando, int n) {
    auto original = impressora.Comandos["0801"];
    impressora.Comandos["0801"] = [this, original, comando, n](const sim::SimEpson::Pedido& p) {
      auto r = original(p);
      Falha(comando, n);
      return r;
    };
  }
};

}  // namespace

// The day's totals cannot be read before the reduction: the reduction goes
// through, nothing is signed with a total the printer did not give, and the
// day waits for the figures (read from the printed reduction by the user).
TEST(RFDPendencia, TotaisIlegiveisAntesDaReducaoNaoViramZero) {
  PendEpson e;
  e.Dia();
  const int crz = e.impressora.CRZ;
  e.Falha("0906", 40);
  e.ecf->ReducaoZ();
  e.impressora.Erros["0906"].clear();
  EXPECT_EQ(e.impressora.CRZ, crz + 1);
  const std::string arquivo = e.rfd->ArquivoRFD();
  EXPECT_FALSE(teste::Existe(arquivo));
  const std::string pendencia = e.rfd->Pendencia();
  EXPECT_NE(pendencia.find("VendaBruta"), std::string::npos) << pendencia;
  EXPECT_NE(pendencia.find("TotalDescontos"), std::string::npos) << pendencia;
  const std::string rz = e.rfd->ArquivoRZ();
  EXPECT_EQ(TIniFile(rz).ReadString("Totalizadores", "VendaBruta", "<ausente>"), "<ausente>");
  e.Reinicia();
  EXPECT_FALSE(teste::Existe(arquivo));
  EXPECT_NE(e.rfd->Pendencia().find("VendaBruta"), std::string::npos) << e.rfd->Pendencia();

  // The user copies the figures from the printed reduction.
  {
    TIniFile ini(rz);
    for (const char* k : {"TotalSubstituicaoTributaria", "TotalNaoTributado", "TotalIsencao"})
      ini.WriteString("OutrasICMS", k, "0");
    ini.WriteString("Totalizadores", "TotalDescontos", "1");
    ini.WriteString("Totalizadores", "TotalCancelamentos", "0");
    ini.WriteString("Totalizadores", "TotalAcrescimos", "0");
    ini.WriteString("Totalizadores", "TotalNaoFiscal", "0");
    ini.WriteString("Totalizadores", "VendaBruta", "28,99");
    ini.WriteString("Totalizadores", "GrandeTotal", "12374,66");
    ini.WriteString("Aliquotas", "01T1800", "21");
    ini.WriteString("Aliquotas", "02T1200", "7,99");
    ini.WriteString("VornRFD", "NaoLidos", "");
  }
  e.Reinicia();
  EXPECT_EQ(e.rfd->Pendencia(), "");
  auto r = PendRegistros(arquivo);
  ASSERT_EQ(r["E12"].size(), 1u);
  EXPECT_EQ(teste::CampoNum(r["E12"][0], 41, 14), 2899);
  EXPECT_EQ(PendTotais(r["E13"])["DT"], 100);
}

// The counters cannot be read right after the reduction (nor the record of
// the reduction made from them): the reduction stands and is reported done,
// the day's figures saved before it are kept, the day waits, and the next
// activation reads the counters while the printer still shows the state the
// reduction left. Also when the reduction took its counter round (9999 to 0).
TEST(RFDPendencia, ContadoresIlegiveisAposAReducaoSaoLidosNaAtivacao) {
  for (const bool volta : {false, true}) {
    SCOPED_TRACE(volta ? "the reduction counter goes round" : "the reduction counter moves by one");
    PendEpson e;
    e.Dia();
    if (volta) e.impressora.CRZ = 9999;
    const int crz = e.impressora.CRZ;
    const int cro = e.impressora.CRO;
    const int64_t gt = e.impressora.GT;
    // The counters, and the reduction's own record that needs them, fail.
    e.FalhaAposReducao("0907", 40);
    EXPECT_NO_THROW(e.ecf->ReducaoZ());
    EXPECT_EQ(e.impressora.CRZ, (crz + 1) % 10000);
    const std::string arquivo = e.rfd->ArquivoRFD();
    EXPECT_FALSE(teste::Existe(arquivo));
    EXPECT_NE(e.rfd->Pendencia(), "");
    // The day's figures, saved before the reduction was sent, wait in the
    // day's Z data for the counters.
    EXPECT_TRUE(teste::Existe(e.rfd->ArquivoRZ()));
    EXPECT_NE(teste::Le(e.rfd->ArquivoRZ()).find("CRZAntes"), std::string::npos);

    e.impressora.Erros["0907"].clear();
    e.Reinicia();
    EXPECT_EQ(e.rfd->Pendencia(), "");
    ASSERT_TRUE(teste::Existe(arquivo));
    auto r = PendRegistros(arquivo);
    ASSERT_EQ(r["E12"].size(), 1u);
    EXPECT_EQ(teste::CampoNum(r["E12"][0], 1, 6), (crz + 1) % 10000);
    EXPECT_EQ(teste::CampoNum(r["E12"][0], 7, 6), e.impressora.COO);
    EXPECT_EQ(teste::CampoNum(r["E12"][0], 13, 6), cro);
    EXPECT_EQ(teste::CampoNum(r["E12"][0], 41, 14), 2899);
    EXPECT_EQ(PendTotais(r["E13"])["DT"], 100);
    EXPECT_EQ(StrToInt(r["E02"][0].substr(252, 18)), gt);
    EXPECT_EQ(r["E01"][0].substr(3 + 20 + 1 + 7 + 20 + 20 + 10 + 14 + 3 + 14 + 3, 6),
              InteiroComZeros((crz + 1) % 10000, 6));
  }
}

// The simulated SwedaSTX printer (it gives no movement day): with a writer
// linked, the activation is refused, saying why, and no day file dated 1899
// or settings file is written.
TEST(RFDPendencia, SwedaSTXSemDataDoMovimentoERecusada) {
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimSwedaSTX impressora;
  bancada.Conecta("COM1", &impressora);
  TVornECF ecf;
  ecf.SetModelo(ecfSwedaSTX);
  ecf.SetPorta("COM1");
  ecf.SetReTentar(false);
  ecf.SetOnMsgPoucoPapel([](void*) {});
  TVornRFD rfd;
  rfd.SetDirRFD(pasta / "RFD");
  rfd.SetIgnoraEcfMfd(false);
  ecf.SetRFD(&rfd);
  try {
    ecf.Ativar();
    ADD_FAILURE() << "activated";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("ele não informa a data do movimento"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(ecf.Ativo());
  EXPECT_FALSE(rfd.Ativo());
  std::error_code ec;
  for (const auto& f : std::filesystem::recursive_directory_iterator(pasta / "RFD", ec)) {
    EXPECT_NE(f.path().filename().string(), "VornRFD.ini");
    EXPECT_NE(f.path().filename().string(), "189912");
  }
  // Without the writer, the printer works as before.
  ecf.SetRFD(nullptr);
  ecf.Ativar();
  EXPECT_TRUE(ecf.Ativo());
}
