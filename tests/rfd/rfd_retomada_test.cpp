// What a restart settles after a stop between the printer's part of an
// operation and its record, each against what the printer shows: an item
// with the figures the printer booked (not the caller's), the cancellation of
// a finished receipt only when the printer made it, a payment announced on a
// receipt the printer closed only when it took it, a non-fiscal payment never
// forgotten because a just-activated driver counts nothing yet, and a Z whose
// record stopped half-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "rfd/AmbienteRFD.h"
#include "rfd/DiaSeguinteRFD.h"
#include "rfd/VarreduraRFD.h"
#include "sim/Simulacao.h"
#include "sim/daruma/SimDaruma.h"
#include "sim/epson/SimEpson.h"

using namespace vorn;

namespace {

bool RtTermina(const std::string& s, const std::string& fim) {
  return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

// Ends with no hook left behind, whatever the test did.
struct RtSemGanchos {
  ~RtSemGanchos() {
    DefineAposPassoDeArquivo(nullptr);
    rfd::DefineFalhaInjetada(nullptr);
  }
};


// The Z, with the program stopped (an exception out of the file step) at the
// first file step `para` picks; whether it stopped.
bool RtReducaoZParada(TVornECF& ecf, const std::function<bool(const std::string&, const std::string&)>& para) {
  bool parado = false;
  DefineAposPassoDeArquivo([&](const std::string& passo, const std::string& arquivo) {
    if (!parado && para(passo, arquivo)) {
      parado = true;
      throw std::runtime_error("parada");
    }
  });
  try {
    ecf.ReducaoZ();
  } catch (const std::exception&) {
  }
  DefineAposPassoDeArquivo(nullptr);
  return parado;
}

// The program started again on the same folder and printer, and activated.
struct RtPrograma : teste::ProgramaReiniciado {
  RtPrograma(const teste::ConjuntoVarredura& c, const std::string& dirRFD) : ProgramaReiniciado(c, dirRFD) {
    ecf.Ativar();
  }
};

const teste::ConjuntoVarredura& RtConjunto(const std::string& nome) {
  if (const teste::ConjuntoVarredura* c = teste::ConjuntoVarreduraDeNome(nome)) return *c;
  throw std::runtime_error("no set " + nome);
}

// A set with the writer on and a non-fiscal receipt of 10.00 open, its item
// sold and subtotalled: where the tests of an announced non-fiscal payment
// start.
struct RtNaoFiscalSubtotalizado {
  teste::PastaProgramaVarreduraRFD programa;  // before the environment: it sets the folder
  const teste::ConjuntoVarredura& c;
  teste::AmbienteVarreduraRFD amb;
  teste::AmbienteLivros& a;
  std::string forma;  // the description of the set's payment method

  explicit RtNaoFiscalSubtotalizado(const std::string& conjunto)
      : c(RtConjunto(conjunto)), amb(c, ""), a(amb.a) {}

  // Opens the receipt; fails when the writer does not record the set or it
  // has no non-fiscal type.
  ::testing::AssertionResult Abre() {
    if (!amb.aceito) return ::testing::AssertionFailure() << TextoLocal(amb.recusa);
    if (a.cnf.empty()) return ::testing::AssertionFailure() << c.Nome << " has no non-fiscal type";
    forma = a.ecf.AchaFPGIndice(c.Pagamento)->Descricao;
    a.ecf.AbreNaoFiscal();
    a.ecf.RegistraItemNaoFiscal(a.cnf, 10.00);
    a.ecf.SubtotalizaNaoFiscal();
    return ::testing::AssertionSuccess();
  }
};
}  // namespace

// Daruma journal printer with two price decimals: 2 x 2.675 goes as 2.68 each,
// 5.36. The program stops after the printer sold it and before the record
// noted the sale: the restart settles the announced item, which must carry
// the printer's figures.
TEST(RFDRetomada, ItemAcertadoNaVoltaTemOsValoresQueAImpressoraRegistrou) {
  RtSemGanchos ganchos;
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimDaruma impressora;
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().DateSeparator = '/';
  impressora.ConfiguraMFD();
  bancada.Conecta("COM1", &impressora);
  TVornECF ecf;
  ecf.SetModelo(ecfDaruma);
  ecf.SetPorta("COM1");
  ecf.SetReTentar(false);
  ecf.SetTimeOut(3);
  TVornRFD rfd;
  rfd.SetDirRFD(pasta / "RFD");
  rfd.SetIgnoraEcfMfd(false);
  ecf.SetRFD(&rfd);
  ecf.Ativar();
  ASSERT_EQ(ecf.DecimaisPreco(), 2);

  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 1, 1.00);
  // The item's announcement reaches the journal; its record after the
  // printer does not.
  bool anunciado = false, parado = false;
  DefineAposPassoDeArquivo([&](const std::string& passo, const std::string& arquivo) {
    if (passo == "anexado" && RtTermina(arquivo, "cupom.jnl")) anunciado = true;
  });
  rfd::DefineFalhaInjetada([&](const std::string& passo) {
    if (anunciado && !parado && passo == "registro") {
      parado = true;
      throw std::runtime_error("parada");
    }
  });
  EXPECT_ANY_THROW(ecf.VendeItem("2", "FEIJAO", "01", 2, 2.675));
  DefineAposPassoDeArquivo(nullptr);
  rfd::DefineFalhaInjetada(nullptr);
  ASSERT_TRUE(parado);

  ecf.Desativar();
  ecf.Ativar();
  EXPECT_FALSE(rfd.Cupom().Pendente());
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("01", 6.36);
  ecf.FechaCupom();
  const sim::Livros livros = impressora.LivrosDaImpressora();
  rfd.Cupom().FinalizaCupom();

  const auto e15 = teste::Corpos(teste::Le(rfd.DirLog() + "/e15.txt"));
  ASSERT_EQ(e15.size(), 2u);
  EXPECT_EQ(e15[1].substr(139, 8), "00000268");         // the price as sent
  EXPECT_EQ(e15[1].substr(163, 14), "00000000000536");  // the printer's total
  EXPECT_EQ(e15[1].substr(220, 1), "2");                // two price decimals
  const auto e14 = teste::Corpos(teste::Le(rfd.DirLog() + "/e14.txt"));
  ASSERT_EQ(e14.size(), 1u);
  EXPECT_EQ(e14[0].substr(62, 14), "00000000000636");
  if (livros.Conhecidos) {
    EXPECT_EQ(StrToInt(e14[0].substr(62, 14)), livros.SubtotalCent);
  }
}

namespace {

// A receipt sold, paid and closed (its records written when `registrado`),
// then its cancel announced to the writer, and carried out by the printer
// when `feito`: the receipt's COO.
int AnunciaCancelamentoDoCupomFechado(teste::Ativo& a, bool registrado, bool feito) {
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 10.00);
  a.ecf->FechaCupom();
  if (registrado) a.rfd->Cupom().FinalizaCupom();
  const int coo = static_cast<int>(StrToInt(a.ecf->NumCupom()));
  a.rfd->Anuncia([&] { a.rfd->CancelaCupom(coo); });
  if (feito) a.ecf->ECF()->CancelaCupom();
  return coo;
}

// An old-generation Bematech, active, with a non-fiscal receipt of 7.50
// subtotalled and its payment announced to the writer (not yet sent): the
// COO before the payment.
int AnunciaPagamentoNaoFiscalDaBematechAntiga(teste::AmbienteRFD& a, int coo = -1) {
  a.impressora.ConfiguraGeracao(false);
  a.impressora.NumSerie = "470800000123456";
  a.ConfiguraIni();
  if (coo >= 0) a.docs.COO = coo;
  a.Ativa();
  a.ecf->AbreNaoFiscal();
  a.ecf->RegistraItemNaoFiscal("01", 7.50);
  a.ecf->SubtotalizaNaoFiscal();
  const int antes = a.docs.COO;
  a.rfd->Anuncia([&] { a.rfd->EfetuaPagamento("Dinheiro", 7.50); });
  return antes;
}

}  // namespace

// The cancellation of a receipt already finished, announced, then the stop:
// the restart marks it cancelled only when the printer's day total of
// cancellations moved.
TEST(RFDRetomada, CancelamentoDoCupomFechadoSoQuandoAImpressoraCancelou) {
  for (const bool registrado : {true, false})
  for (const bool feito : {true, false}) {
    SCOPED_TRACE(std::string(registrado ? "its records already written" : "its records still to write") + ", " +
                 (feito ? "the printer cancelled it" : "the printer was never told"));
    teste::Ativo a;
    const int coo = AnunciaCancelamentoDoCupomFechado(a, registrado, feito);
    a.Reinicia();
    EXPECT_FALSE(a.rfd->Cupom().Pendente());
    a.rfd->Cupom().FinalizaCupom();
    EXPECT_FALSE(a.rfd->Cupom().AvulsoPendente());
    const auto e14 = teste::Log(a, "e14.txt");
    ASSERT_EQ(e14.size(), 1u);
    EXPECT_EQ(e14[0].substr(6, 6), InteiroComZeros(coo, 6));
    EXPECT_EQ(e14[0][76], feito ? 'S' : 'N');
  }
}

// A payment announced on a receipt already paid in full, and the printer
// closed the receipt without it: the printer shows nothing that tells the
// payment made or not, so the receipt waits for the user, naming it, and
// is recorded once the user has checked the printed receipt.
TEST(RFDRetomada, PagamentoAnunciadoNumCupomJaPagoQueAImpressoraFechouSemEle) {
  teste::Ativo a;
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 10.00);
  const int coo = a.docs.COO;
  a.rfd->Anuncia([&] { a.rfd->EfetuaPagamento("DINHEIRO", 2.00); });
  a.ecf->ECF()->FechaCupom();
  a.Reinicia();
  a.rfd->Cupom().FinalizaCupom();
  EXPECT_TRUE(teste::Log(a, "e21.txt").empty());
  // Set apart, naming the payment; the printed receipt has no such payment:
  // the user removes the mark.
  int completados = 0;
  for (const auto& e : std::filesystem::directory_iterator(JuntaCaminho(a.rfd->DirLog(), "sem_identidade"))) {
    TIniFile ini(e.path().string());
    EXPECT_EQ(ini.ReadInteger("Cupom", "COO", 0), coo);
    const std::string inconcluso = ini.ReadString("Cupom", "Inconcluso", "");
    EXPECT_EQ(inconcluso.rfind("pagamento (", 0), 0u) << inconcluso;
    EXPECT_NE(inconcluso.find("Descricao=DINHEIRO"), std::string::npos) << inconcluso;
    ini.DeleteKey("Cupom", "Inconcluso");
    ++completados;
  }
  ASSERT_EQ(completados, 1);
  a.Reinicia();
  a.rfd->Cupom().FinalizaCupom();
  const auto e21 = teste::Log(a, "e21.txt");
  ASSERT_EQ(e21.size(), 1u);
  EXPECT_EQ(e21[0].substr(33, 13), "0000000001000");
}

// A non-fiscal payment the printer took just before the stop, on a driver
// that counts the amount paid in memory (0 right after its activation): that
// 0 says nothing, and the payment stays announced, never forgotten.
TEST(RFDRetomada, PagamentoNaoFiscalNaoEEsquecidoPeloZeroDeUmDriverRecemAtivado) {
  teste::Ativo a;
  a.ecf->AbreNaoFiscal();
  a.ecf->RegistraItemNaoFiscal("01", 10.00);
  a.ecf->SubtotalizaNaoFiscal();
  a.rfd->Anuncia([&] { a.rfd->EfetuaPagamento("DINHEIRO", 10.00); });
  a.ecf->ECF()->EfetuaPagamentoNaoFiscal("01", 10.00);
  a.Reinicia();
  ASSERT_DOUBLE_EQ(a.ecf->ECF()->TotalPago(), 0);  // what the driver counts, just activated
  EXPECT_TRUE(a.rfd->Cupom().AvulsoPendente());
  EXPECT_FALSE(teste::Existe(a.Log("e21.txt")));
}

// A Z the printer made whose record stopped half-way, at each step of it: the
// next activation, on the same day, completes the record and builds the day
// file, with the reduction's E12 and one E16 "RZ".
TEST(RFDRetomada, ReducaoZInterrompidaECompletadaNaAtivacao) {
  struct Caso {
    const char* passo;
    const char* arquivo;
  };
  for (const Caso c : {Caso{"anexado", "e16.txt"}, Caso{"renomeado", ".ini"}}) {
    SCOPED_TRACE(std::string(c.passo) + " " + c.arquivo);
    RtSemGanchos ganchos;
    teste::Ativo a;
    a.ecf->AbreCupom();
    a.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
    a.ecf->SubtotalizaCupom();
    a.ecf->EfetuaPagamento("01", 10.00);
    a.ecf->FechaCupom();
    ASSERT_TRUE(RtReducaoZParada(*a.ecf, [&](const std::string& passo, const std::string& arquivo) {
      const bool rz = NomeDoArquivo(arquivo).rfind("rz", 0) == 0;
      return passo == c.passo && RtTermina(arquivo, c.arquivo) && (std::string(c.arquivo) != ".ini" || rz);
    }));
    ASSERT_EQ(a.tabelas.CRZ, 1);
    a.Reinicia();
    if (std::string(c.passo) == "anexado") {
      // Stopped before its Z data were kept: the program started afterwards
      // reads the record, which lacks supply and withdrawal, so the day
      // waits for its non-fiscal total; the user completes it from the
      // printed Z (none that day).
      EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
      EXPECT_NE(a.rfd->Pendencia().find("(faltam: TotalNaoFiscal)"), std::string::npos) << a.rfd->Pendencia();
      TIniFile(a.rfd->ArquivoRZ()).WriteString("Totalizadores", "TotalNaoFiscal", "0");
      a.Reinicia();
    }
    ASSERT_TRUE(teste::Existe(a.rfd->ArquivoRFD()));
    int e12 = 0, rz = 0;
    for (const auto& l : LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD()))) {
      if (l.rfind("E12", 0) == 0) ++e12;
      if (l.rfind("E16", 0) == 0 && teste::CampoTxt(l, 29, 2) == "RZ") ++rz;
    }
    EXPECT_EQ(e12, 1);
    EXPECT_EQ(rz, 1);
  }
}

// A printer without a record of its reduction whose COO could not be read
// right after it: the day waits for the reduction's COO. A document since
// moved the COO on: that COO is not the reduction's, and is never taken for
// it.
TEST(RFDRetomada, COODaReducaoNaoETomadoDepoisDeOutroDocumento) {
  RtSemGanchos ganchos;
  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  sim::SimEpson impressora;
  impressora.Operador = "";
  bancada.Conecta("COM1", &impressora);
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
  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "T01", 1, 10.00);
  ecf.SubtotalizaCupom();
  ecf.EfetuaPagamento("1", 10.00);
  ecf.FechaCupom();
  rfd.Cupom().FinalizaCupom();

  // The reduction's counters are read after it; the COO read fails.
  const int cooAntes = impressora.COO;
  auto contadores = impressora.Comandos["0907"];
  ASSERT_TRUE(static_cast<bool>(contadores));
  impressora.Comandos["0907"] = [&, contadores](const sim::SimEpson::Pedido& p) {
    if (impressora.COO == cooAntes + 1) return sim::SimEpson::Resposta{};  // an empty answer
    return contadores(p);
  };
  ecf.ReducaoZ();
  impressora.Comandos["0907"] = contadores;
  ASSERT_EQ(impressora.COO, cooAntes + 1);
  const std::string arquivo = rfd.ArquivoRFD();
  EXPECT_FALSE(teste::Existe(arquivo));
  EXPECT_NE(rfd.Pendencia().find("NumCOO"), std::string::npos) << rfd.Pendencia();

  // A document moves the COO on; the day is tried again.
  ecf.LeituraX();
  ASSERT_GT(impressora.COO, cooAntes + 1);
  ecf.Desativar();
  ecf.Ativar();
  EXPECT_FALSE(teste::Existe(arquivo));
  EXPECT_NE(rfd.Pendencia().find("NumCOO"), std::string::npos) << rfd.Pendencia();
}

// Bematech: a supply of 37.77 and a non-fiscal receipt of 4.57, then a Z that
// stopped before its data were kept. The program started afterwards reads
// the reduction's record, which holds non-fiscal types 1 to 9 only (4.57):
// the day waits, naming the non-fiscal total, and never signs that part of
// it. Completed by the user from the printed Z, it signs the printer's 42.34.
TEST(RFDRetomada, ReducaoZInterrompidaNaoAssinaTotalNaoFiscalParcial) {
  RtSemGanchos ganchos;
  teste::Ativo a;
  a.ecf->EmiteComprovanteNaoFiscal("SU", 37.77, "01");
  a.ecf->EmiteComprovanteNaoFiscal("01", 4.57, "01");
  ASSERT_EQ(a.impressora.LivrosDaImpressora().NaoFiscalCent, 4234);
  const std::string arquivoRFD = a.rfd->ArquivoRFD();
  const std::string arquivoRZ = a.rfd->ArquivoRZ();
  ASSERT_TRUE(RtReducaoZParada(*a.ecf, [](const std::string& passo, const std::string& arquivo) {
    return passo == "anexado" && RtTermina(arquivo, "e16.txt");
  }));
  ASSERT_EQ(a.tabelas.CRZ, 1);
  ASSERT_FALSE(teste::Existe(arquivoRZ));

  a.Reinicia();
  EXPECT_FALSE(teste::Existe(arquivoRFD));
  const std::string pendencia = a.rfd->Pendencia();
  EXPECT_NE(pendencia.find("faltam: TotalNaoFiscal"), std::string::npos) << pendencia;
  ASSERT_TRUE(teste::Existe(arquivoRZ)) << pendencia;
  EXPECT_EQ(teste::Le(arquivoRZ).find("TotalNaoFiscal"), std::string::npos) << teste::Le(arquivoRZ);

  // The user takes it from the printed Z; the next activation signs the day.
  TIniFile(arquivoRZ).WriteString("Totalizadores", "TotalNaoFiscal", FloatToStr(42.34));
  a.Reinicia();
  ASSERT_TRUE(teste::Existe(arquivoRFD)) << a.rfd->Pendencia();
  const std::string texto = teste::Le(arquivoRFD);
  EXPECT_NE(texto.find("OPNF   0000000004234"), std::string::npos) << texto;
}

// A non-fiscal receipt's payment announced, then the stop before its record,
// on printers that show neither the amount paid nor, once the receipt is
// closed, anything of its payments (Schalter of both firmware forms): the
// restarted program finds the receipt open and cannot tell; it ends it, and
// what the printer shows then settles the payment. Closed, the day's
// non-fiscal total moved by the receipt (a receipt is closed only paid in
// full): the payment is recorded once, under the receipt's COO. Cancelled
// (only an unpaid one can be): nothing is recorded. When another receipt
// closed behind the writer's back moves that total too, nothing settles it:
// the payment stays announced and the day waits, naming it.
TEST(RFDRetomada, PagamentoNaoFiscalParadoAntesDoRegistroSeAcertaPeloTotalDoDia) {
  struct Caso {
    const char* conjunto;
    bool pago;
    bool outroPorFora;
  };
  for (const Caso& k : {Caso{"schalter", true, false}, Caso{"schalter", false, false},
                        Caso{"schalter 2.04", true, false}, Caso{"schalter 2.04", false, false},
                        Caso{"schalter 2.04", true, true}}) {
    SCOPED_TRACE(std::string(k.conjunto) + (k.pago ? ", paid" : ", not paid") +
                 (k.outroPorFora ? ", another receipt closed behind the writer" : ""));
    RtNaoFiscalSubtotalizado f(k.conjunto);
    ASSERT_TRUE(f.Abre());
    const teste::ConjuntoVarredura& c = f.c;
    teste::AmbienteVarreduraRFD& amb = f.amb;
    teste::AmbienteLivros& a = f.a;
    const std::string& forma = f.forma;
    const int coo = static_cast<int>(a.Livros().COO);
    amb.rfd.Anuncia([&] { amb.rfd.EfetuaPagamento(forma, 10.00); });
    if (k.pago) a.ecf.ECF()->EfetuaPagamentoNaoFiscal(c.Pagamento, 10.00);

    const std::string dirRFD = amb.pasta / "RFD";
    const std::string dirLog = amb.rfd.DirLog(), e21 = dirLog + "/e21.txt";
    const size_t antes = teste::Corpos(teste::Le(e21)).size();
    a.ecf.Desativar();
    a.ecf.SetRFD(nullptr);
    RtPrograma p(c, dirRFD);
    EXPECT_TRUE(p.rfd.Cupom().AvulsoPendente()) << "the receipt is still open: the printer cannot tell yet";
    try {
      p.ecf.CancelaNaoFiscal();  // a paid one cannot be cancelled: it is closed
    } catch (const std::exception&) {
    }
    ASSERT_EQ(a.Livros().Aberto, sim::Livros::Nenhum);
    if (k.outroPorFora) {
      p.ecf.ECF()->AbreNaoFiscal();
      p.ecf.ECF()->RegistraItemNaoFiscal(a.cnf, 5.00);
      p.ecf.ECF()->EfetuaPagamentoNaoFiscal(c.Pagamento, 5.00);
      p.ecf.ECF()->FechaNaoFiscal();
    }
    // What the next document, or the Z, settles first.
    p.rfd.ResolveAnunciados();
    EXPECT_EQ(p.rfd.Cupom().AvulsoPendente(), k.outroPorFora);
    EXPECT_EQ(teste::Existe(dirLog + "/cupom.jnl"), k.outroPorFora);
    const std::vector<std::string> linhas = teste::Corpos(teste::Le(e21));
    ASSERT_EQ(linhas.size(), antes + (k.pago && !k.outroPorFora ? 1 : 0));
    if (k.pago && !k.outroPorFora) {
      EXPECT_EQ(linhas.back().substr(0, 6), InteiroComZeros(coo, 6));
      EXPECT_EQ(linhas.back().substr(33, 14), "0000000001000N");
    }
    // The day is signed only once nothing of it waits for the printer.
    p.ecf.ReducaoZ();
    const std::string pendencia = p.rfd.Pendencia();
    if (!k.outroPorFora) {
      EXPECT_EQ(pendencia, "");
      continue;
    }
    EXPECT_NE(pendencia.find("pagamento fora de cupom fiscal sem confirmação do ECF"), std::string::npos)
        << TextoLocal(pendencia);
    EXPECT_NE(pendencia.find("0000000001000N"), std::string::npos) << TextoLocal(pendencia);
  }
}

// Old Bematech takes a non-fiscal receipt whole with its payment, under a COO
// of its own: the payment's announcement goes before the printer sees
// anything. Stopped after it, the restart settles it by the COO: moved by
// the receipt, the payment and the receipt's opening are recorded under that
// COO; the printer free at the same COO never took it, and nothing is
// recorded.
TEST(RFDRetomada, NaoFiscalDaBematechAntigaParadoNoPagamentoSeAcertaPeloCOO) {
  struct Caso {
    bool impresso;
    int coo;  // the COO when the payment is announced (-1: as the printer starts)
    int depois;  // the receipt's COO once printed (-1: the one after)
  };
  // At 999999 the receipt printed takes 000000: the COO went round.
  for (const auto& [impresso, cooInicial, depois] :
       {Caso{true, -1, -1}, Caso{false, -1, -1}, Caso{true, 999999, 0}, Caso{false, 999999, 0}}) {
    SCOPED_TRACE(std::string(impresso ? "printed" : "never sent") + (cooInicial >= 0 ? ", at COO 999999" : ""));
    teste::AmbienteRFD a;
    const int antes = AnunciaPagamentoNaoFiscalDaBematechAntiga(a, cooInicial);
    if (impresso) a.ecf->ECF()->EfetuaPagamentoNaoFiscal("01", 7.50);
    ASSERT_EQ(a.docs.COO, !impresso ? antes : depois >= 0 ? depois : antes + 1);
    a.Reinicia();
    EXPECT_FALSE(a.rfd->Cupom().AvulsoPendente()) << teste::Le(a.Log("cupom.jnl"));
    EXPECT_FALSE(teste::Existe(a.Log("cupom.jnl")));
    const std::string coo = InteiroComZeros(a.docs.COO, 6);
    std::vector<std::string> cn;
    for (const std::string& l : teste::Log(a, "e16.txt"))
      if (Copy(l, 29, 2) == "CN") cn.push_back(l);
    const auto e21 = teste::Log(a, "e21.txt");
    if (!impresso) {
      EXPECT_TRUE(cn.empty());
      EXPECT_TRUE(e21.empty());
      continue;
    }
    ASSERT_EQ(cn.size(), 1u);
    EXPECT_EQ(Copy(cn[0], 1, 6), coo) << cn[0];
    ASSERT_EQ(e21.size(), 1u);
    EXPECT_EQ(Copy(e21[0], 1, 6), coo) << e21[0];
    EXPECT_EQ(Copy(e21[0], 34, 14), "0000000000750N") << e21[0];
  }
}

// A non-fiscal receipt paid in two steps on a printer that shows no amount
// paid (Schalter): the first payment's reply is lost after the printer took
// it, and nothing the printer shows settles it when the second one comes.
// The first is kept, never replaced by the second: the day is signed with
// both payments, or waits naming the first one.
TEST(RFDRetomada, PagamentoNaoFiscalSemAcertoNaoESubstituidoPeloSeguinte) {
  RtNaoFiscalSubtotalizado f("schalter");
  ASSERT_TRUE(f.Abre());
  const teste::ConjuntoVarredura& c = f.c;
  teste::AmbienteVarreduraRFD& amb = f.amb;
  teste::AmbienteLivros& a = f.a;
  const std::string& forma = f.forma;
  const std::string coo = InteiroComZeros(a.Livros().COO, 6);
  amb.rfd.Anuncia([&] { amb.rfd.EfetuaPagamento(forma, 4.00); });
  a.ecf.ECF()->EfetuaPagamentoNaoFiscal(c.Pagamento, 4.00);  // its reply lost
  a.ecf.EfetuaPagamentoNaoFiscal(c.Pagamento, 6.00);
  a.ecf.FechaNaoFiscal();
  ASSERT_EQ(a.Livros().Aberto, sim::Livros::Nenhum);
  const std::string dirRFD = amb.pasta / "RFD";
  a.ecf.ReducaoZ();
  const std::string pendencia = amb.rfd.Pendencia();
  std::vector<std::string> e21;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dirRFD))
    if (e.is_regular_file() && e.path().parent_path().filename().string().size() == 6)
      for (const std::string& l : LinhasDeTexto(teste::Le(e.path().string())))
        if (l.rfind("E21", 0) == 0 && l.compare(3 + 43, 6, coo) == 0) e21.push_back(l.substr(3 + 43));
  if (pendencia.empty()) {
    ASSERT_EQ(e21.size(), 2u);
    EXPECT_EQ(e21[0].substr(33, 14), "0000000000400N");
    EXPECT_EQ(e21[1].substr(33, 14), "0000000000600N");
  } else {
    EXPECT_TRUE(e21.empty()) << "the day was signed without a payment the printer took";
    EXPECT_NE(pendencia.find("pagamento fora de cupom fiscal sem confirmação do ECF"), std::string::npos)
        << TextoLocal(pendencia);
    EXPECT_NE(pendencia.find("0000000000400N"), std::string::npos) << TextoLocal(pendencia);
  }
}

// The cancel of a closed receipt, announced, then the printer cannot show
// its day's cancellations: neither the program going on nor a restart signs
// the day with the receipt cancelled or not on a guess. Until the Z the day
// waits, naming the receipt's COO; the record of the day's Z, which holds the
// day's cancellations, then settles it.
TEST(RFDRetomada, CancelamentoSemAcertoDoCupomFechadoDeixaODiaAguardandoAteAReducaoZ) {
  struct Caso {
    bool registrado, feito, reinicia;
  };
  for (const auto& [registrado, feito, reinicia] :
       {Caso{false, true, false}, Caso{false, false, true}, Caso{true, true, true}}) {
    SCOPED_TRACE(std::string(registrado ? "its records already written" : "its records still to write") + ", " +
                 (feito ? "the printer cancelled it" : "the printer was never told") +
                 (reinicia ? ", restarted" : ", the program goes on"));
    teste::Ativo a;
    const int coo = AnunciaCancelamentoDoCupomFechado(a, registrado, feito);
    a.impressora.InformacoesInexistentes.insert(4);  // the day's cancellations
    if (reinicia) a.Reinicia();
    try {
      a.rfd->GeraArquivoRFD();
      ADD_FAILURE() << "the day was signed before the printer told whether it cancelled COO " << coo;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(TextoLocal("cancelamento do cupom COO " + IntToStr(coo) + " sem confirmação do ECF")),
                std::string::npos)
          << e.what();
    }
    a.ecf->ReducaoZ();
    ASSERT_TRUE(teste::Existe(a.rfd->ArquivoRFD())) << TextoLocal(a.rfd->Pendencia());
    std::vector<std::string> e14;
    for (const std::string& l : LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD())))
      if (l.rfind("E14", 0) == 0 && teste::CampoNum(l, 7, 6) == coo) e14.push_back(l);
    ASSERT_EQ(e14.size(), 1u);
    EXPECT_EQ(teste::CampoTxt(e14[0], 77, 1), feito ? "S" : "N");
  }
}

// Old Bematech takes a non-fiscal receipt whole at its payment, under the
// next COO. A payment announced that nothing settles (another document moved
// the COO since) keeps the day waiting; the text names that next COO, never
// an E21 line under the COO of the document before.
TEST(RFDRetomada, PendenciaDoPagamentoDaBematechAntigaNomeiaOCOODoComprovante) {
  teste::AmbienteRFD a;
  const int antes = AnunciaPagamentoNaoFiscalDaBematechAntiga(a);
  a.ecf->ECF()->EfetuaPagamentoNaoFiscal("01", 7.50);
  ASSERT_EQ(a.docs.COO, antes + 1);
  a.ecf->ECF()->LeituraX();
  a.ecf->ReducaoZ();
  const std::string pendencia = a.rfd->Pendencia();
  EXPECT_NE(pendencia.find("COO " + IntToStr(antes + 1)), std::string::npos) << TextoLocal(pendencia);
  EXPECT_EQ(pendencia.find("E21 \"" + InteiroComZeros(antes, 6)), std::string::npos) << TextoLocal(pendencia);
  EXPECT_NE(pendencia.find("0000000000750N"), std::string::npos) << TextoLocal(pendencia);
}

// Two items announced in a row while the printer cannot show its receipt
// (its flags unreadable), both sold: the first is never replaced by the
// second as if it had not been. Once the printer answers again, the day is
// signed with the three items the printer sold, or waits naming the receipt.
TEST(RFDRetomada, ItemSemAcertoNaoESubstituidoPeloSeguinte) {
  teste::Ativo a;
  a.ecf->AbreCupom();
  a.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
  const int coo = a.docs.COO;
  a.impressora.InformacoesInexistentes.insert(17);  // the receipt's flags
  a.rfd->Anuncia([&] { a.rfd->VendeItem("2", "FEIJAO", 1, 5.00, "UN", 0, "01"); });
  a.ecf->ECF()->VendeItem("2", "FEIJAO", "01", 1, 5.00);
  a.rfd->Anuncia([&] { a.rfd->VendeItem("3", "CAFE", 1, 3.00, "UN", 0, "01"); });
  a.ecf->ECF()->VendeItem("3", "CAFE", "01", 1, 3.00);
  a.impressora.InformacoesInexistentes.erase(17);
  a.ecf->SubtotalizaCupom();
  a.ecf->EfetuaPagamento("01", 18.00);
  a.ecf->FechaCupom();
  a.ecf->ReducaoZ();
  const std::string pendencia = a.rfd->Pendencia();
  if (pendencia.empty()) {
    int itens = 0;
    for (const std::string& l : LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD())))
      if (l.rfind("E15", 0) == 0 && teste::CampoNum(l, 1, 6) == coo) ++itens;
    EXPECT_EQ(itens, 3);
  } else {
    EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
    EXPECT_NE(pendencia.find("cupom COO " + IntToStr(coo) + " com alteração sem confirmação do ECF"),
              std::string::npos)
        << TextoLocal(pendencia);
  }
}

// The same for a payment followed by another payment, and an item followed
// by the receipt's cancel: the change the printer could not settle is not
// taken as never made because another was announced after it (the day was
// signed with 6.00 of 10.00 paid, or the cancelled receipt without the item
// the printer cancelled with it).
TEST(RFDRetomada, AlteracaoSemAcertoNaoESubstituidaPelaSeguinte) {
  struct Caso {
    const char* nome;
    bool pagamento;  // the receipt subtotalled first
    std::function<void(teste::Ativo&)> primeira, segunda;
    const char* registro;  // the day's record that holds both, when the day is signed
    int linhas;
  };
  const Caso casos[] = {
      {"a payment, then another", true,
       [](teste::Ativo& a) {
         a.rfd->Anuncia([&] { a.rfd->EfetuaPagamento("DINHEIRO", 4.00); });
         a.ecf->ECF()->EfetuaPagamento("01", 4.00);
       },
       [](teste::Ativo& a) {
         a.rfd->Anuncia([&] { a.rfd->EfetuaPagamento("DINHEIRO", 6.00); });
         a.ecf->ECF()->EfetuaPagamento("01", 6.00);
       },
       "E21", 2},
      {"an item, then the receipt's cancel", false,
       [](teste::Ativo& a) {
         a.rfd->Anuncia([&] { a.rfd->VendeItem("2", "FEIJAO", 1, 5.00, "UN", 0, "01"); });
         a.ecf->ECF()->VendeItem("2", "FEIJAO", "01", 1, 5.00);
       },
       [](teste::Ativo& a) {
         a.rfd->Anuncia([&] { a.rfd->CancelaCupom(a.docs.COO); });
         a.impressora.InformacoesInexistentes.erase(17);  // the driver reads them to cancel
         a.ecf->ECF()->CancelaCupom();
       },
       "E15", 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::Ativo a;
    a.ecf->AbreCupom();
    a.ecf->VendeItem("1", "ARROZ", "01", 1, 10.00);
    if (c.pagamento) a.ecf->SubtotalizaCupom();
    const int coo = a.docs.COO;
    a.impressora.InformacoesInexistentes.insert(17);  // the receipt's flags
    c.primeira(a);
    c.segunda(a);
    a.impressora.InformacoesInexistentes.erase(17);
    if (a.ecf->Estado() != estLivre) a.ecf->FechaCupom();
    a.ecf->ReducaoZ();
    const std::string pendencia = a.rfd->Pendencia();
    if (pendencia.empty()) {
      int linhas = 0;
      for (const std::string& l : LinhasDeTexto(teste::Le(a.rfd->ArquivoRFD())))
        if (l.rfind(c.registro, 0) == 0 && teste::CampoNum(l, 1, 6) == coo) ++linhas;
      EXPECT_EQ(linhas, c.linhas);
    } else {
      EXPECT_FALSE(teste::Existe(a.rfd->ArquivoRFD()));
      EXPECT_NE(pendencia.find("cupom COO " + IntToStr(coo) + " com alteração sem confirmação do ECF"),
                std::string::npos)
          << TextoLocal(pendencia);
    }
  }
}
