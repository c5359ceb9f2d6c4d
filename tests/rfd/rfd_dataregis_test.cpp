// The registry on a printer that opens the fiscal receipt at its first item
// (the simulated DataRegis): the receipt is recorded under the COO and CCF
// the printer gave it, across a restart in the middle of the sale.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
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
  sim::SimDataRegis impressora;
  std::unique_ptr<TVornECF> ecf;
  std::unique_ptr<TVornRFD> rfd;

  explicit BancadaDataRegisRFD(const std::string& versao = "05") : impressora(versao) {
    FormatSettings().DecimalSeparator = ',';
    DefinePastaPrograma(pasta / ".");
    bancada.Conecta("COM1", &impressora);
    // The serial folder: the 03 and 04 forms have a serial of their own.
    const std::string dir =
        pasta / (versao == "03" || versao == "04" ? std::string("RFD/123456") : std::string("RFD/DR12345"));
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
    rfd->SetSH_CNPJ("11.222.333/0001-81");
    rfd->SetSH_RazaoSocial("SOFTWARE HOUSE LTDA");
    rfd->SetSH_NomeAplicativo("CAIXA");
    rfd->SetSH_VersaoAplicativo("2.0");
    rfd->OnCalcEAD = [](const std::string&, std::string& ead) { ead = "0123456789ABCDEF"; };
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
  // The day file of a movement day (yyyymmdd) and its records of one type.
  std::vector<std::string> RegistrosDoDia(TDateTime dia, const std::string& tipo) {
    std::vector<std::string> r;
    for (const std::string& l : LinhasDeTexto(teste::Le(rfd->NomeArquivoRFD(dia))))
      if (l.compare(0, 3, tipo) == 0) r.push_back(l);
    return r;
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

namespace {
void DrVenda(TVornECF& ecf, double preco) {
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 1, preco);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", preco);
  ecf.FechaCupom();
}
}  // namespace

// A cancel before the first item: the printer holds no receipt and cancels
// the last one it printed. The day file says the same: that sale cancelled,
// under its COO, and no receipt that never existed.
TEST(RFDDataRegis, CancelamentoAntesDoPrimeiroItemEhODaVendaAnterior) {
  BancadaDataRegisRFD b;
  DrVenda(*b.ecf, 10.00);
  const int cooVenda = b.impressora.COO;
  const int64_t canAntes = b.impressora.LivrosDaImpressora().CancelamentosCent;
  b.ecf->AbreCupom();
  b.ecf->CancelaCupom();
  ASSERT_EQ(b.impressora.LivrosDaImpressora().CancelamentosCent, canAntes + 1000);
  b.rfd->Cupom().FinalizaCupom();
  const auto e14 = b.Log("e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(e14[0].substr(6, 6), InteiroComZeros(cooVenda, 6));
  EXPECT_EQ(e14[0].substr(62, 14), "00000000001000");
  EXPECT_EQ(e14[0][76], 'S');
  EXPECT_FALSE(teste::Existe(b.rfd->DirLog() + "/cupom.ini"));
}

// The program stops after the printer sold the first item and before the
// writer noted it: the restart finds the item in the printer; the receipt is
// recorded once, whole, under its own COO.
TEST(RFDDataRegis, ParadaAposOPrimeiroItemNaoPerdeOItem) {
  BancadaDataRegisRFD b;
  DrVenda(*b.ecf, 3.00);
  b.ecf->AbreCupom();
  b.rfd->Anuncia([&] { b.rfd->VendeItem("1", "ARROZ", 1, 10.00, "UN", 0, "01"); });
  b.ecf->ECF()->VendeItem("1", "ARROZ", "01", 1, 10.00, 0, "UN", "%", "D");
  b.Reinicia();
  b.ecf->VendeItem("2", "FEIJAO", "01", 1, 5.00);
  b.ecf->SubtotalizaCupom();
  b.ecf->EfetuaPagamento("01", 15.00);
  b.ecf->FechaCupom();
  const int coo = b.impressora.COO;
  b.rfd->Cupom().FinalizaCupom();
  const auto e14 = b.Log("e14.txt");
  ASSERT_EQ(e14.size(), 2u);
  EXPECT_EQ(e14[1].substr(6, 6), InteiroComZeros(coo, 6));
  EXPECT_EQ(e14[1].substr(62, 14), "00000000001500");
  for (const auto& l : e14) EXPECT_NE(l.substr(62, 14), "00000000000000") << l;
  const auto e15 = b.Log("e15.txt");
  ASSERT_EQ(e15.size(), 3u);
  EXPECT_EQ(e15[1].substr(0, 6), InteiroComZeros(coo, 6));
  EXPECT_EQ(e15[1].substr(163, 14), "00000000001000");
  EXPECT_EQ(e15[2].substr(163, 14), "00000000000500");
}

namespace {
bool DrTermina(const std::string& s, const std::string& fim) {
  return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

// Ends with no hook left behind, whatever the test did.
struct DrSemGanchos {
  ~DrSemGanchos() {
    DefineAposPassoDeArquivo(nullptr);
    rfd::DefineFalhaInjetada(nullptr);
  }
};
}  // namespace

// The program stops after the printer sold an item and before its record
// reached the journal: the restart settles the announced item, which must
// hold the fields as sent and the total by the rule the printer used for
// that item (a two-decimal price truncated, a three-decimal one rounded),
// though the printer answers that it rounds.
TEST(RFDDataRegis, ItemAcertadoNaVoltaComARegraDoSeuTotal) {
  struct Caso {
    double qtd, preco;
    const char* precoCampo;  // the unit price field of the record
    const char* total;
    char regra;
  };
  const Caso casos[] = {
      {0.333, 10.99, "00001099", "00000000000365", 'T'},  // 3,65967
      {3, 1.016, "00001016", "00000000000305", 'A'},      // 3,048
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.total);
    DrSemGanchos ganchos;
    BancadaDataRegisRFD b;
    b.ecf->AbreCupom();
    b.ecf->VendeItem("1", "ARROZ", "01", 1, 1.00);
    bool anunciado = false, parado = false;
    DefineAposPassoDeArquivo([&](const std::string& passo, const std::string& arquivo) {
      if (passo == "anexado" && DrTermina(arquivo, "cupom.jnl")) anunciado = true;
    });
    rfd::DefineFalhaInjetada([&](const std::string& passo) {
      if (anunciado && !parado && passo == "registro") {
        parado = true;
        throw std::runtime_error("parada");
      }
    });
    EXPECT_ANY_THROW(b.ecf->VendeItem("2", "PARAFUSO", "01", c.qtd, c.preco));
    DefineAposPassoDeArquivo(nullptr);
    rfd::DefineFalhaInjetada(nullptr);
    ASSERT_TRUE(parado);

    b.Reinicia();
    EXPECT_FALSE(b.rfd->Cupom().Pendente());
    const int64_t subtotal = b.impressora.LivrosDaImpressora().SubtotalCent;
    b.ecf->SubtotalizaCupom();
    b.ecf->EfetuaPagamento("01", static_cast<double>(subtotal) / 100);
    b.ecf->FechaCupom();
    b.rfd->Cupom().FinalizaCupom();

    const auto e15 = b.Log("e15.txt");
    ASSERT_EQ(e15.size(), 2u);
    EXPECT_EQ(e15[1].substr(139, 8), c.precoCampo);
    EXPECT_EQ(e15[1].substr(163, 14), c.total);
    EXPECT_EQ(e15[1][218], c.regra);
    const auto e14 = b.Log("e14.txt");
    ASSERT_EQ(e14.size(), 1u);
    EXPECT_EQ(StrToInt(e14[0].substr(62, 14)), subtotal);
    EXPECT_EQ(StrToInt(e14[0].substr(62, 14)), 100 + StrToInt(c.total));
  }
}

// The 03 form gives no CRO and no CCF: the writer starts, with the CRO of
// VornRFD.ini, and records the CCF field as its layout reads a counter the
// printer does not keep.
TEST(RFDDataRegis, FormaSemCROUsaOCRODoINI) {
  BancadaDataRegisRFD b("03");
  ASSERT_TRUE(b.rfd->Ativo());
  EXPECT_EQ(b.rfd->CROAtual(), 2);
  DrVenda(*b.ecf, 4.00);
  const int coo = b.impressora.COO;
  b.rfd->Cupom().FinalizaCupom();
  const auto e14 = b.Log("e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(e14[0].substr(0, 20), "000000" + InteiroComZeros(coo, 6) + "20261214");
}

// The printer rounds the total of a three-decimal price and truncates that
// of a two-decimal one: each item is recorded with its own total and rule.
TEST(RFDDataRegis, CadaItemComARegraDoSeuTotal) {
  BancadaDataRegisRFD b;
  EXPECT_TRUE(b.ecf->Arredonda());
  b.ecf->AbreCupom();
  b.ecf->VendeItem("1", "PARAFUSO", "01", 3, 1.016);   // 3,048: 3,05
  b.ecf->VendeItem("2", "ARRUELA", "01", 1.5, 0.33);   // 0,495: 0,49
  b.ecf->SubtotalizaCupom();
  b.ecf->EfetuaPagamento("01", 3.54);
  b.ecf->FechaCupom();
  b.rfd->Cupom().FinalizaCupom();
  const auto e15 = b.Log("e15.txt");
  ASSERT_EQ(e15.size(), 2u);
  EXPECT_EQ(e15[0].substr(163, 14), "00000000000305");
  EXPECT_EQ(e15[0][218], 'A');
  EXPECT_EQ(e15[1].substr(163, 14), "00000000000049");
  EXPECT_EQ(e15[1][218], 'T');
  EXPECT_EQ(b.Log("e14.txt")[0].substr(62, 14), "00000000000354");
}

// A receipt kept apart without its COO and CCF makes its day wait; the day's
// records are set apart and the next day goes on. Once the user completes
// the receipt, it is recorded in the day it belongs to: that day's file is
// signed with it, and the next day's logs never see it.
TEST(RFDDataRegis, CupomSemIdentidadeCompletadoVaiParaOSeuDia) {
  BancadaDataRegisRFD b;
  // The day's totals start at zero, as a day the printer begins.
  b.impressora.NovoDia();
  const TDateTime dia1 = b.rfd->DiaMov();
  ASSERT_EQ(DataParaAMD(dia1), "20261214");
  DrVenda(*b.ecf, 4.00);
  b.rfd->Cupom().FinalizaCupom();
  // A receipt sold while the writer was not told of its opening: its close
  // finds none open here, and the printer's counters then may be another
  // receipt's, so it is kept without them.
  TVornECFClass& drv = *b.ecf->ECF();
  drv.VendeItem("3", "SAL", "01", 1, 2.50, 0, "UN", "%", "D");
  drv.SubtotalizaCupom(0, "");
  drv.EfetuaPagamento("01", 2.50, "", false);
  const int cooSemIdentidade = b.impressora.COO;
  const int ccfSemIdentidade = b.impressora.CCF;
  b.ecf->FechaCupom();
  b.ecf->ReducaoZ();
  ASSERT_FALSE(teste::Existe(b.rfd->NomeArquivoRFD(dia1)));
  EXPECT_NE(b.rfd->Pendencia().find("sem COO/CCF"), std::string::npos) << b.rfd->Pendencia();
  const std::string separado = b.rfd->DirLog() + "/dias/20261214";
  ASSERT_TRUE(teste::Existe(separado + "/e14.txt"));

  // The next day: a sale recorded in its own logs.
  b.impressora.Data = "15/12/26";
  b.Reinicia();
  ASSERT_EQ(DataParaAMD(b.rfd->DiaMov()), "20261215");
  DrVenda(*b.ecf, 6.00);
  const int cooDia2 = b.impressora.COO;

  // The user completes the receipt kept apart, from the printed one.
  const std::string arq = b.rfd->DirLog() + "/sem_identidade/000001.ini";
  ASSERT_TRUE(teste::Existe(arq));
  {
    TIniFile ini(arq);
    EXPECT_EQ(ini.ReadString("Cupom", "DiaMovimento", ""), "20261214");
    ini.WriteInteger("Cupom", "COO", cooSemIdentidade);
    ini.WriteInteger("Cupom", "CCF", ccfSemIdentidade);
    ini.DeleteKey("Cupom", "SemIdentidade");
    ini.UpdateFile();
  }
  b.Reinicia();
  ASSERT_TRUE(teste::Existe(b.rfd->NomeArquivoRFD(dia1))) << b.rfd->Pendencia();
  std::vector<int> coos;
  for (const std::string& l : b.RegistrosDoDia(dia1, "E14")) coos.push_back(static_cast<int>(StrToInt(teste::CampoTxt(l, 7, 6))));
  ASSERT_EQ(coos.size(), 2u);
  EXPECT_EQ(coos[1], cooSemIdentidade);
  // The next day's logs hold its own receipt only.
  b.rfd->Cupom().FinalizaCupom();
  const auto e14 = b.Log("e14.txt");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(StrToInt(e14[0].substr(6, 6)), cooDia2);
}

namespace {
// The reply to the next command beginning with `prefixo` is lost on the
// line (the printer carries it out).
void DrPerdeRespostaDe(sim::Bancada& bancada, const std::string& prefixo) {
  sim::LinhaScript* linha = bancada.Linha("COM1");
  auto feito = std::make_shared<bool>(false);
  linha->AntesDeEnviar = [=](const std::string& bytes) {
    if (*feito || bytes.size() < 5 || static_cast<uint8_t>(bytes[0]) != 0xFE) return;
    const std::string cmd = bytes.substr(2, 1) + bytes.substr(4, bytes.size() - 5);
    if (cmd.compare(0, prefixo.size(), prefixo) != 0) return;
    *feito = true;
    linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
    linha->FalhaNaOperacao = linha->Respostas + 1;
  };
}
}  // namespace

// The COO read after the first item loses its reply: it is asked again at
// once, and the receipt carries the printer's COO and CCF from that step on,
// whatever the steps after it manage to read.
TEST(RFDDataRegis, IdentidadeLidaDeNovoQuandoALeituraFalha) {
  for (const char* prefixo : {"d", "o"}) {
    SCOPED_TRACE(prefixo);
    BancadaDataRegisRFD b;
    b.ecf->AbreCupom();
    DrPerdeRespostaDe(b.bancada, prefixo);
    b.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
    EXPECT_EQ(b.rfd->Cupom().SemIdentidade, "");
    EXPECT_EQ(b.rfd->Cupom().COO, b.impressora.COO);
    EXPECT_EQ(b.rfd->Cupom().CCF, b.impressora.CCF);
  }
}

// The first item never reaches the printer: the sale fails with no receipt
// open there. The receipt the writer noted at the opening never existed: the
// next sale drops it, and the day is signed with the printer's receipts, not
// left waiting for a COO and CCF no printer gave.
TEST(RFDDataRegis, CupomQueOECFNuncaAbriuNaoSeguraODia) {
  BancadaDataRegisRFD b;
  b.impressora.NovoDia();
  const TDateTime dia = b.rfd->DiaMov();
  b.ecf->AbreCupom();
  sim::LinhaScript* linha = b.bancada.Linha("COM1");
  sim::SimDataRegis* imp = &b.impressora;
  auto feito = std::make_shared<bool>(false);
  linha->AntesDeEnviar = [=](const std::string& bytes) {
    // The item's frame (letter 'A'): the printer refuses the frame itself.
    if (*feito || bytes.size() < 5 || static_cast<uint8_t>(bytes[0]) != 0xFE || bytes[2] != 'A') return;
    *feito = true;
    imp->NakProximos = 1;
  };
  const int ccfAntes = b.impressora.CCF;
  EXPECT_THROW(b.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00), std::exception);
  linha->AntesDeEnviar = nullptr;
  ASSERT_EQ(b.impressora.CCF, ccfAntes);
  ASSERT_EQ(b.impressora.LivrosDaImpressora().Aberto, sim::Livros::Nenhum);
  DrVenda(*b.ecf, 5.00);
  const int coo = b.impressora.COO;
  b.ecf->ReducaoZ();
  EXPECT_EQ(b.rfd->Pendencia(), "");
  ASSERT_TRUE(teste::Existe(b.rfd->NomeArquivoRFD(dia))) << b.rfd->Pendencia();
  const auto e14 = b.RegistrosDoDia(dia, "E14");
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(StrToInt(teste::CampoTxt(e14[0], 7, 6)), coo);
  EXPECT_FALSE(teste::Existe(b.rfd->DirLog() + "/sem_identidade"));
}

namespace {
// The reply to the next frame carrying `texto` (an item's description, a
// payment's amount) is lost on the line: the printer carries it out.
void DrPerdeRespostaCom(sim::Bancada& bancada, const std::string& texto) {
  sim::LinhaScript* linha = bancada.Linha("COM1");
  auto feito = std::make_shared<bool>(false);
  linha->AntesDeEnviar = [=](const std::string& bytes) {
    if (*feito || bytes.find(texto) == std::string::npos) return;
    *feito = true;
    linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
    linha->FalhaNaOperacao = linha->Respostas + 1;
  };
}

int64_t DrSomaCampo(const std::vector<std::string>& registros, int pos, int largura) {
  int64_t r = 0;
  for (const auto& l : registros) r += teste::CampoNum(l, pos, largura);
  return r;
}
}  // namespace

// The first item's reply is lost (the printer booked it and holds the
// receipt open under a new COO), then the application cancels: the receipt
// the printer cancels is that one. The writer settles the announced item
// before the cancel, so the signed day holds it, cancelled, under its COO,
// and as many receipts as the printer counted.
TEST(RFDDataRegis, CancelamentoComPrimeiroItemAnunciadoEhODoCupomAberto) {
  for (const char* versao : {"03", "04", "05", "06"}) {
    SCOPED_TRACE(versao);
    BancadaDataRegisRFD b(versao);
    b.impressora.NovoDia();
    const TDateTime dia = b.rfd->DiaMov();
    const int ccfInicio = b.impressora.CCF;
    DrVenda(*b.ecf, 5.00);
    b.ecf->AbreCupom();
    DrPerdeRespostaCom(b.bancada, "ARROZ");
    // The driver may settle the item by the printer's subtotal or leave it
    // unknown: either way the printer holds it.
    try {
      b.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
    } catch (const std::exception&) {
    }
    b.bancada.Linha("COM1")->AntesDeEnviar = nullptr;
    ASSERT_EQ(b.impressora.LivrosDaImpressora().Aberto, sim::Livros::CupomFiscal);
    const int coo = b.impressora.COO;
    EXPECT_NO_THROW(b.ecf->CancelaCupom());
    const sim::Livros antesZ = b.impressora.LivrosDaImpressora();
    ASSERT_EQ(antesZ.CuponsCancelados, 1);
    b.ecf->ReducaoZ();
    if (std::string(versao) == "03" || std::string(versao) == "04") {
      // These forms give no non-fiscal totals: the day waits for the one the
      // user takes from the printed Z (none was issued: 0).
      EXPECT_NE(b.rfd->Pendencia().find("faltam: TotalNaoFiscal"), std::string::npos) << b.rfd->Pendencia();
      TIniFile(b.rfd->ArquivoRZ()).WriteString("Totalizadores", "TotalNaoFiscal", FloatToStr(0));
      b.ecf->Desativar();
      b.ecf->Ativar();
    }
    EXPECT_EQ(b.rfd->Pendencia(), "");
    const auto e14 = b.RegistrosDoDia(dia, "E14");
    if (antesZ.CCF >= 0) {
      EXPECT_EQ(static_cast<int>(e14.size()), antesZ.CCF - ccfInicio);
    }
    ASSERT_EQ(e14.size(), 2u);
    EXPECT_EQ(teste::CampoNum(e14[1], 7, 6), coo);
    EXPECT_EQ(teste::CampoTxt(e14[1], 77, 1), "S");
    const auto e15 = b.RegistrosDoDia(dia, "E15");
    ASSERT_EQ(e15.size(), 2u);
    EXPECT_EQ(teste::CampoNum(e15[1], 1, 6), coo);
    EXPECT_EQ(teste::CampoNum(e15[1], 164, 14), 1000);
  }
}

// The printer takes a payment and the driver fails after it (its own state
// file cannot be written): an error that is not a lost reply, yet the
// payment was made. The writer settles it from what the printer shows, so
// the day's payments are the printer's cash.
TEST(RFDDataRegis, PagamentoFeitoComErroDoDriverNaoEhEsquecido) {
  DrSemGanchos ganchos;
  BancadaDataRegisRFD b;
  b.impressora.NovoDia();
  const TDateTime dia = b.rfd->DiaMov();
  b.ecf->AbreCupom();
  b.ecf->VendeItem("1", "ARROZ", "01", 1, 30.00);
  b.ecf->SubtotalizaCupom();
  b.ecf->EfetuaPagamento("01", 10.00);
  bool armado = true, falhou = false;
  DefineAposPassoDeArquivo([&](const std::string& passo, const std::string& arquivo) {
    if (armado && passo == "temporario" && arquivo.find("VornECFDataRegis") != std::string::npos) {
      armado = false;
      falhou = true;
      throw Exception("disco cheio");
    }
  });
  // The printer took the payment: the call ends as done (the state file is
  // written whole at the next step), and the writer records it.
  EXPECT_NO_THROW(b.ecf->EfetuaPagamento("01", 10.00));
  DefineAposPassoDeArquivo(nullptr);
  ASSERT_TRUE(falhou);
  b.ecf->EfetuaPagamento("01", 10.00);
  b.ecf->FechaCupom();
  const sim::Livros antesZ = b.impressora.LivrosDaImpressora();
  int64_t caixa = 0;
  for (const auto& [forma, v] : antesZ.PagamentosCent) caixa += v;
  ASSERT_EQ(caixa, 3000);
  b.ecf->ReducaoZ();
  EXPECT_EQ(b.rfd->Pendencia(), "");
  const auto e21 = b.RegistrosDoDia(dia, "E21");
  EXPECT_EQ(e21.size(), 3u);
  EXPECT_EQ(DrSomaCampo(e21, 34, 13), caixa);
}

// The one-call non-fiscal receipt goes through the component: the writer
// records it (E16 "CN" under the COO the printer gave it at its item) and
// its payment (E21), on every form.
TEST(RFDDataRegis, ComprovanteNaoFiscalEmUmaChamadaRegistrado) {
  for (const char* v : {"03", "05"}) {
    SCOPED_TRACE(v);
    BancadaDataRegisRFD b(v);
    const int cooAntes = b.impressora.COO;
    b.ecf->EmiteComprovanteNaoFiscal("90", 4.57, "01");
    const int coo = b.impressora.COO;
    ASSERT_NE(coo, cooAntes);
    const auto e16 = b.Log("e16.txt");
    ASSERT_EQ(e16.size(), 1u);
    EXPECT_EQ(e16[0].substr(0, 6), InteiroComZeros(coo, 6));
    EXPECT_EQ(e16[0].substr(28, 2), "CN");
    const auto e21 = b.Log("e21.txt");
    ASSERT_EQ(e21.size(), 1u);
    EXPECT_EQ(e21[0].substr(0, 6), InteiroComZeros(coo, 6));
    EXPECT_NE(e21[0].find("0000000000457"), std::string::npos) << e21[0];
  }
}

// The program stops after announcing the payment of a non-fiscal receipt:
// before the printer was told (the receipt is still open: no payment is
// recorded, and the one that finishes it later is, once), or after the
// printer took it, which on this printer ends the receipt (the restart finds
// it closed under the same COO: the payment is recorded, once).
TEST(RFDDataRegis, ParadaNoPagamentoNaoFiscalRegistraOQueOECFFez) {
  for (const char* v : {"03", "05"})
    for (const bool enviado : {true, false}) {
      SCOPED_TRACE(std::string(v) + (enviado ? " enviado" : " não enviado"));
      BancadaDataRegisRFD b(v);
      // The printer's own type 90, which the 03 form lists in no table.
      b.ecf->ECF()->AbreNaoFiscal();
      b.ecf->ECF()->RegistraItemNaoFiscal("90", 4.57);
      b.ecf->ECF()->SubtotalizaNaoFiscal();
      const int coo = b.impressora.COO;
      b.rfd->Anuncia([&] { b.rfd->EfetuaPagamento("DINHEIRO", 4.57); });
      if (enviado) b.ecf->ECF()->EfetuaPagamentoNaoFiscal("00", 4.57);
      b.Reinicia();
      EXPECT_FALSE(teste::Existe(b.rfd->DirLog() + "/cupom.jnl"));
      if (!enviado) {
        EXPECT_TRUE(b.Log("e21.txt").empty());
        ASSERT_EQ(b.ecf->Estado(), estNaoFiscal);
        b.ecf->EfetuaPagamentoNaoFiscal("00", 4.57);
      }
      ASSERT_EQ(b.impressora.COO, coo);
      ASSERT_EQ(b.impressora.LivrosDaImpressora().Aberto, sim::Livros::Nenhum);
      const auto e21 = b.Log("e21.txt");
      ASSERT_EQ(e21.size(), 1u);
      EXPECT_EQ(e21[0].substr(0, 6), InteiroComZeros(coo, 6));
      EXPECT_EQ(e21[0].substr(33, 14), "0000000000457N") << e21[0];
    }
}

// On this printer the movement day is its clock. A Z made after midnight
// reduces the day the sales were made on: the day file of that day carries
// the Z (E12, E13 and the E16 "RZ") with its receipts, and the new day has
// no file of that Z.
TEST(RFDDataRegis, ReducaoDepoisDaMeiaNoiteFicaComODiaQueReduz) {
  BancadaDataRegisRFD b;
  b.impressora.NovoDia();
  const TDateTime dia = b.rfd->DiaMov();
  DrVenda(*b.ecf, 7.00);
  // Past midnight: the printer's clock and the computer's.
  b.impressora.Data = "15/12/26";
  b.impressora.Hora = 0;
  b.impressora.Minuto = 30;
  b.bancada.Relogio().Dorme(15 * 3600 * 1000);
  ASSERT_GT(Date(), dia);
  b.ecf->ReducaoZ();
  EXPECT_EQ(b.rfd->Pendencia(), "");
  ASSERT_TRUE(teste::Existe(b.rfd->NomeArquivoRFD(dia)));
  EXPECT_EQ(b.RegistrosDoDia(dia, "E12").size(), 1u);
  EXPECT_FALSE(b.RegistrosDoDia(dia, "E13").empty());
  EXPECT_EQ(b.RegistrosDoDia(dia, "E14").size(), 1u);
  bool rz = false;
  for (const auto& l : b.RegistrosDoDia(dia, "E16")) rz = rz || teste::CampoTxt(l, 29, 2) == "RZ";
  EXPECT_TRUE(rz);
  EXPECT_FALSE(teste::Existe(b.rfd->NomeArquivoRFD(dia + 1)));
}
