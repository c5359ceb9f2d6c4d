// The component's operations: the log text each one leaves for the command
// log, the cleaning of their arguments, the payment checks, the closing
// message and the consumer at the close, the rounding of the getters, and the
// two-way link with the RFD writer.
#include <gtest/gtest.h>

#include "apoio/Falha.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/VornECF.h"
#include "core/VornECFClass.h"
#include "platform/Texto.h"
#include "rfd/VornRFD.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

// One record per operation the component forwarded to the driver: log holds the OperacaoLog() text
// at the moment of the call, and args hold the arguments as text, with doubles through FloatToStr,
// so they use the comma decimal set in SetUp.
struct Chamada {
  std::string nome;      // the driver operation
  std::string log;       // the log text it found set
  std::vector<std::string> args;
};

// A driver that records every operation the component forwards, with the log
// text it found, and holds tables filled in code.
class DriverOps : public TVornECFClass {
public:
  // DescricaoModelo on the component reads this name back as "Teste".
  explicit DriverOps(TVornECF* dono) : TVornECFClass(dono) { fpModeloStr = "Teste"; }

  // Kept in call order. Tests either clear it or search it from the end with Ultima.
  std::vector<Chamada> chamadas;
  // The values GrandeTotal, Subtotal and TotalPago hand to the component, so the component's
  // rounding of them can be checked.
  double grandeTotal = 0;
  double subtotal = 0;
  double totalPago = 0;
  TVornECFEstado estado = estLivre;
  // When R records an operation with this name, it throws EVornECFSemResposta after recording it.
  // While the name is empty, no operation matches, so nothing throws.
  std::string falhaEm;  // the operation that raises
  // Runs inside EfetuaPagamento after the call is recorded. It is used to read the payment table
  // again in the middle of a payment.
  std::function<void()> aoPagar;
  // Runs inside FechaRelatorio. It is used to move estado so the component sees the printer's
  // state change during the close.
  std::function<void()> aoFecharRelatorio;

  // Walks from the newest record back and returns the latest one with this name, or nullptr. The
  // pointer points into chamadas, so any later push_back can invalidate it.
  const Chamada* Ultima(const std::string& nome) const {
    for (auto it = chamadas.rbegin(); it != chamadas.rend(); ++it)
      if (it->nome == nome) return &*it;
    return nullptr;
  }
  int Conta(const std::string& nome) const {
    int n = 0;
    // The bool comparison adds 1 for each record whose name matches.
    for (const auto& c : chamadas) n += c.nome == nome;
    return n;
  }

  // ---- tables ----
  void LerFormasPagamento() override {
    // The base read runs first, then the three methods are added. Calling this again, as aoPagar
    // does, builds the table anew. 02 CHEQUE is the only method that refuses a linked receipt.
    TVornECFClass::LerFormasPagamento();
    Fpg("01", "DINHEIRO", true);
    Fpg("02", "CHEQUE", false);
    Fpg("03", "CARTAO", true);
  }
  void LerComprovantesNaoFiscais() override {
    // Only type 01 exists, so lookups of 02 or 77 find nothing.
    TVornECFClass::LerComprovantesNaoFiscais();
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = "01";
    c->Descricao = "SANGRIA";
    fpComprovantesNaoFiscais->Add(std::move(c));
  }
  void LerAliquotas() override {
    // A single rate, index 01 at 18.
    TVornECFClass::LerAliquotas();
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = "01";
    a->Aliquota = 18;
    fpAliquotas->Add(std::move(a));
  }

  // ---- getters ----
  double GrandeTotal() override { return grandeTotal; }
  double Subtotal() override { return subtotal; }
  double TotalPago() override { return totalPago; }
  TVornECFEstado Estado() override { return estado; }

  // ---- lookups the component forwards ----
  TVornECFFormaPagamento* AchaFPGIndice(const std::string& i) override {
    // Each lookup is recorded and then answered by the base search, so both the forwarding and the
    // real result show up. AchaFPGIndice also appears during payments, which is why the
    // whole-receipt test filters it out.
    R("AchaFPGIndice", {i});
    return TVornECFClass::AchaFPGIndice(i);
  }
  TVornECFComprovanteNaoFiscal* AchaCNFIndice(const std::string& i) override {
    R("AchaCNFIndice", {i});
    return TVornECFClass::AchaCNFIndice(i);
  }
  TVornECFFormaPagamento* AchaFPGDescricao(const std::string& d, bool e) override {
    R("AchaFPGDescricao", {d});
    return TVornECFClass::AchaFPGDescricao(d, e);
  }

  // ---- operations ----
  void EfetuaPagamento(const std::string& c, double v, const std::string& o, bool) override {
    // The last parameter, the linked-receipt flag, is not recorded. Only code, value and
    // observation are kept.
    R("EfetuaPagamento", {c, FloatToStr(v), o});
    if (aoPagar) aoPagar();
  }
  void EfetuaPagamentoNaoFiscal(const std::string& c, double v, const std::string& o, bool) override {
    R("EfetuaPagamentoNaoFiscal", {c, FloatToStr(v), o});
  }
  void FechaCupom(const std::string& o, int) override { R("FechaCupom", {o}); }
  void AbreNaoFiscal(const std::string& x) override { R("AbreNaoFiscal", {x}); }
  void RegistraItemNaoFiscal(const std::string& c, double v, const std::string& o) override {
    R("RegistraItemNaoFiscal", {c, FloatToStr(v), o});
  }
  void SubtotalizaNaoFiscal(double v, const std::string& m) override {
    R("SubtotalizaNaoFiscal", {FloatToStr(v), m});
  }
  void FechaNaoFiscal(const std::string& o, int) override { R("FechaNaoFiscal", {o}); }
  void CancelaNaoFiscal() override { R("CancelaNaoFiscal", {}); }
  void FechaRelatorio() override {
    R("FechaRelatorio", {});
    if (aoFecharRelatorio) aoFecharRelatorio();
  }
  void PulaLinhas(int n) override { R("PulaLinhas", {IntToStr(n)}); }
  void CortaPapel(bool) override { R("CortaPapel", {}); }
  void LinhaRelatorioGerencial(const std::string& l, int) override { R("LinhaRelatorioGerencial", {l}); }
  void AbreCupomVinculado(const std::string& a, const std::string& b, const std::string& c, double v) override {
    R("AbreCupomVinculado", {a, b, c, FloatToStr(v)});
  }
  void LinhaCupomVinculado(const std::string& l) override { R("LinhaCupomVinculado", {l}); }
  void IdentificaOperador(const std::string& n) override { R("IdentificaOperador", {n}); }
  void AbreCupom() override { R("AbreCupom", {}); }
  void VendeItem(const std::string& c, const std::string& d, const std::string& a, double q, double v, double dv,
                 const std::string& u, const std::string&, const std::string&) override {
    R("VendeItem", {c, d, a, FloatToStr(q), FloatToStr(v), FloatToStr(dv), u});
  }
  void SubtotalizaCupom(double v, const std::string& m) override { R("SubtotalizaCupom", {FloatToStr(v), m}); }
  void CancelaCupom() override { R("CancelaCupom", {}); }
  void CancelaItemVendido(int n) override { R("CancelaItemVendido", {IntToStr(n)}); }
  void CancelaItemVendidoParcial(int n, double q) override {
    R("CancelaItemVendidoParcial", {IntToStr(n), FloatToStr(q)});
  }
  void EstornaPagamento(const std::string& a, const std::string& b, double v, const std::string& o) override {
    R("EstornaPagamento", {a, b, FloatToStr(v), o});
  }
  void LeituraX() override { R("LeituraX", {}); }
  // The date argument is ignored.
  void ReducaoZ(TDateTime) override { R("ReducaoZ", {}); }
  void AbreRelatorioGerencial(int i) override { R("AbreRelatorioGerencial", {IntToStr(i)}); }
  void AbreGaveta() override { R("AbreGaveta", {}); }
  // The driver records the flag as "1"/"0". The component's own log text shows true as "-1".
  void MudaHorarioVerao(bool b) override { R("MudaHorarioVerao", {b ? "1" : "0"}); }
  void ProgramaAliquota(double a, char t, const std::string& p) override {
    R("ProgramaAliquota", {FloatToStr(a), std::string(1, t), p});
  }
  void LeituraMemoriaFiscal(int a, int b, bool) override { R("LeituraMemoriaFiscal", {IntToStr(a), IntToStr(b)}); }
  void RestauraEstadoLivre(bool) override { R("RestauraEstadoLivre", {}); }
  void EmiteComprovanteNaoFiscal(const std::string& c, double v, const std::string& f, const std::string& o,
                                 int) override {
    R("EmiteComprovanteNaoFiscal", {c, FloatToStr(v), f, o});
  }

  // Activation needs no port or printer here. It only marks the driver active and free, while
  // Desativar clears only the active flag.
  void Ativar() override {
    fpAtivo = true;
    fpEstado = estLivre;
  }
  void Desativar() override { fpAtivo = false; }

private:
  // The record is pushed before any throw, so a failing operation still counts in Conta and can be
  // found by Ultima.
  void R(const std::string& nome, std::vector<std::string> args) {
    chamadas.push_back({nome, OperacaoLog(), std::move(args)});
    if (nome == falhaEm) throw EVornECFSemResposta("falha simulada em " + nome);
  }
  // Builds one payment-method entry and hands ownership to the driver's table.
  void Fpg(const std::string& i, const std::string& d, bool vinculado) {
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = i;
    f->Descricao = d;
    f->PermiteVinculado = vinculado;
    fpFormasPagamento->Add(std::move(f));
  }
};

class Operacoes : public ::testing::Test {
protected:
  void SetUp() override {
    // The current format settings are saved first, so TearDown can restore them after the comma
    // decimal and dot thousands used by every expected number here.
    formato = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    // The factory answers only ecfBematech. It keeps a non-owning pointer in driver and returns
    // ownership to its caller, so driver is usable only while ecf lives.
    DefineFabricaDriver([this](TVornECFModelo m, TVornECF* dono) -> std::unique_ptr<TVornECFClass> {
      if (m != ecfBematech) return nullptr;
      auto d = std::make_unique<DriverOps>(dono);
      driver = d.get();
      return d;
    });
    ecf = std::make_unique<TVornECF>();
    // Choosing the model is what makes the factory build DriverOps, so driver is set from here on.
    ecf->SetModelo(ecfBematech);
  }
  void TearDown() override {
    // The component, and with it the driver, goes first. After that the factory is cleared and the
    // format settings restored, so no later test sees this driver or the comma separator.
    ecf.reset();
    DefineFabricaDriver(nullptr);
    FormatSettings() = formato;
  }

  TFormatSettings formato;
  DriverOps* driver = nullptr;
  std::unique_ptr<TVornECF> ecf;
};

// ---- log texts ----

TEST_F(Operacoes, TextoDeLogDeCadaOperacao) {
  // One entry point, the driver operation that must record, and the exact log text expected.
  struct Caso {
    const char* operacao;  // the driver operation that must see the text
    std::function<void(TVornECF&)> chama;
    std::string log;
  };
  // The expected texts show these patterns. true appears as -1 and false as 0. Omitted defaults
  // also appear: 0 for AchaFPGDescricao and LeituraMemoriaFiscal, and "% , D" at the end of
  // VendeItem. The pipe in a message becomes a line break. PulaLinhas keeps a trailing space, and
  // IdentificaOperador has no spaces inside its parentheses. For example, 10.5 prints as "10,5".
  const Caso casos[] = {
      {"EfetuaPagamento", [](TVornECF& e) { e.EfetuaPagamento("01", 10.5, "obs", true); },
       "EfetuaPagamento( 01 , 10,5 , obs, -1 )"},
      {"EfetuaPagamentoNaoFiscal", [](TVornECF& e) { e.EfetuaPagamentoNaoFiscal("03", 2, "", false); },
       "EfetuaPagamentoNaoFiscal( 03 , 2 , , 0 )"},
      {"FechaCupom", [](TVornECF& e) { e.FechaCupom("Volte sempre", 7); }, "FechaCupom( Volte sempre )"},
      {"AbreNaoFiscal", [](TVornECF& e) { e.AbreNaoFiscal("12345678909"); }, "AbreNaoFiscal( 12345678909 )"},
      {"RegistraItemNaoFiscal", [](TVornECF& e) { e.RegistraItemNaoFiscal("01", 1.25, "x"); },
       "RegistraItemNaoFiscal( 01 , 1,25 , x )"},
      {"SubtotalizaNaoFiscal", [](TVornECF& e) { e.SubtotalizaNaoFiscal(-1.5, "msg"); },
       "SubtotalizaNaoFiscal( -1,5 , msg )"},
      {"FechaNaoFiscal", [](TVornECF& e) { e.FechaNaoFiscal("fim"); }, "FechaNaoFiscal( fim )"},
      {"CancelaNaoFiscal", [](TVornECF& e) { e.CancelaNaoFiscal(); }, "CancelaNaoFiscal"},
      {"FechaRelatorio", [](TVornECF& e) { e.FechaRelatorio(); }, "FechaRelatorio"},
      {"PulaLinhas", [](TVornECF& e) { e.PulaLinhas(3); }, "PulaLinhas( 3 ) "},
      {"CortaPapel", [](TVornECF& e) { e.CortaPapel(true); }, "CortaPapel"},
      {"LinhaRelatorioGerencial", [](TVornECF& e) { e.LinhaRelatorioGerencial("abc", 2); },
       "LinhaRelatorioGerencial( abc )"},
      {"AbreCupomVinculado", [](TVornECF& e) { e.AbreCupomVinculado("000123", "01", "02", 5); },
       "AbreCupomVinculado( 000123 , 01 , 02 , 5 )"},
      {"LinhaCupomVinculado", [](TVornECF& e) { e.LinhaCupomVinculado("l"); }, "LinhaCupomVinculado( l )"},
      {"AchaFPGIndice", [](TVornECF& e) { e.AchaFPGIndice("03"); }, "AchaFPGIndice( 03 )"},
      {"AchaCNFIndice", [](TVornECF& e) { e.AchaCNFIndice("01"); }, "AchaCNFIndice( 01 )"},
      {"IdentificaOperador", [](TVornECF& e) { e.IdentificaOperador("Ana Paula"); }, "IdentificaOperador(Ana Paula)"},
      // Further entry points, in the same style.
      {"AbreCupom", [](TVornECF& e) { e.AbreCupom(); }, "AbreCupom"},
      {"VendeItem", [](TVornECF& e) { e.VendeItem("789", "CAFE", "18", 1.5, 3.333, 0, "KG"); },
       "VendeItem( 789 , CAFE , 18 , 1,5 , 3,333 , 0 , KG , % , D )"},
      {"SubtotalizaCupom", [](TVornECF& e) { e.SubtotalizaCupom(-0.5, "A|B"); }, "SubtotalizaCupom( -0,5 , A\nB )"},
      {"EstornaPagamento", [](TVornECF& e) { e.EstornaPagamento("01", "03", 4.2, "x"); },
       "EstornaPagamento( 01 , 03 , 4,2 , x )"},
      {"CancelaCupom", [](TVornECF& e) { e.CancelaCupom(); }, "CancelaCupom"},
      {"CancelaItemVendido", [](TVornECF& e) { e.CancelaItemVendido(2); }, "CancelaItemVendido( 2 )"},
      {"CancelaItemVendidoParcial", [](TVornECF& e) { e.CancelaItemVendidoParcial(2, 0.5); },
       "CancelaItemVendidoParcial( 2 , 0,5 )"},
      {"EmiteComprovanteNaoFiscal", [](TVornECF& e) { e.EmiteComprovanteNaoFiscal("01", 50, "01", "o"); },
       "EmiteComprovanteNaoFiscal( 01 , 50 , 01 , o )"},
      {"AbreRelatorioGerencial", [](TVornECF& e) { e.AbreRelatorioGerencial(1); }, "AbreRelatorioGerencial( 1 )"},
      {"LeituraX", [](TVornECF& e) { e.LeituraX(); }, "LeituraX"},
      {"ReducaoZ", [](TVornECF& e) { e.ReducaoZ(); }, "ReducaoZ"},
      {"LeituraMemoriaFiscal", [](TVornECF& e) { e.LeituraMemoriaFiscal(1, 20); },
       "LeituraMemoriaFiscal( 1 , 20 , 0 )"},
      {"AbreGaveta", [](TVornECF& e) { e.AbreGaveta(); }, "AbreGaveta"},
      {"MudaHorarioVerao", [](TVornECF& e) { e.MudaHorarioVerao(true); }, "MudaHorarioVerao( -1 )"},
      {"ProgramaAliquota", [](TVornECF& e) { e.ProgramaAliquota(17.5, 'S', "05"); },
       "ProgramaAliquota( 17,5 , S , 05 )"},
      {"AchaFPGDescricao", [](TVornECF& e) { e.AchaFPGDescricao("din"); }, "AchaFPGDescricao( din , 0 )"},
      {"RestauraEstadoLivre", [](TVornECF& e) { e.RestauraEstadoLivre(true); }, "RestauraEstadoLivre( -1 )"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.operacao);
    // Records are cleared and the previous command and answer are seeded with "antes". Empty
    // values after the call then prove that setting the operation text wiped them.
    driver->chamadas.clear();
    driver->SetComandoEnviado("antes");
    driver->SetRespostaComando("antes");
    c.chama(*ecf);
    const Chamada* ch = driver->Ultima(c.operacao);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->log, c.log);
    // The previous exchange is forgotten with every new operation text.
    EXPECT_EQ(driver->ComandoEnviado(), "");
    EXPECT_EQ(driver->RespostaComando(), "");
  }
}

// Each of these getters sets the operation text to its own name and clears the last command sent.
TEST_F(Operacoes, GettersRegistramOProprioNome) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&)> chama;
  };
  const Caso casos[] = {
      {"NumCupom", [](TVornECF& e) { e.NumCupom(); }},
      {"NumECF", [](TVornECF& e) { e.NumECF(); }},
      {"NumCRO", [](TVornECF& e) { e.NumCRO(); }},
      {"NumCCF", [](TVornECF& e) { e.NumCCF(); }},
      {"NumGNF", [](TVornECF& e) { e.NumGNF(); }},
      {"NumGRG", [](TVornECF& e) { e.NumGRG(); }},
      {"NumCDC", [](TVornECF& e) { e.NumCDC(); }},
      {"NumSerie", [](TVornECF& e) { e.NumSerie(); }},
      {"NumVersao", [](TVornECF& e) { e.NumVersao(); }},
      {"NumCRZ", [](TVornECF& e) { e.NumCRZ(); }},
      {"CNPJ", [](TVornECF& e) { e.CNPJ(); }},
      {"IE", [](TVornECF& e) { e.IE(); }},
      {"SubModeloECF", [](TVornECF& e) { e.SubModeloECF(); }},
      {"Estado", [](TVornECF& e) { e.Estado(); }},
      {"Arredonda", [](TVornECF& e) { e.Arredonda(); }},
      {"DataMovimento", [](TVornECF& e) { e.DataMovimento(); }},
      {"NumUltimoItem", [](TVornECF& e) { e.NumUltimoItem(); }},
      {"GrandeTotal", [](TVornECF& e) { e.GrandeTotal(); }},
      {"Subtotal", [](TVornECF& e) { e.Subtotal(); }},
      {"TotalPago", [](TVornECF& e) { e.TotalPago(); }},
      {"VendaBruta", [](TVornECF& e) { e.VendaBruta(); }},
      {"NumLoja", [](TVornECF& e) { e.NumLoja(); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The text is reset to empty first, so a getter that leaves it untouched fails the check.
    driver->SetOperacaoLog("");
    driver->SetComandoEnviado("x");
    c.chama(*ecf);
    EXPECT_EQ(driver->OperacaoLog(), c.nome);
    EXPECT_EQ(driver->ComandoEnviado(), "");
  }
}

TEST_F(Operacoes, GettersQueNaoRegistram) {
  // Seeded with "anterior". After these reads the text must still be "anterior", which shows none
  // of them sets it. Consumidor and CodBarras return the driver's own objects.
  driver->SetOperacaoLog("anterior");
  EXPECT_EQ(ecf->DescricaoModelo(), "Teste");
  EXPECT_FALSE(ecf->MFD());
  EXPECT_EQ(ecf->RFDID(), "");
  EXPECT_EQ(ecf->Consumidor(), driver->Consumidor());
  EXPECT_EQ(ecf->CodBarras(), driver->CodBarras());
  EXPECT_EQ(driver->OperacaoLog(), "anterior");
}

TEST_F(Operacoes, ValoresArredondadosADuasCasas) {
  struct Caso {
    double doDriver, lido;
  } casos[] = {{10.004, 10}, {10.006, 10.01}, {0, 0}, {-3.333, -3.33}, {123456.789, 123456.79}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.doDriver);
    driver->grandeTotal = driver->subtotal = driver->totalPago = c.doDriver;
    EXPECT_DOUBLE_EQ(ecf->GrandeTotal(), c.lido);
    EXPECT_DOUBLE_EQ(ecf->Subtotal(), c.lido);
    EXPECT_DOUBLE_EQ(ecf->TotalPago(), c.lido);
  }
}

// ---- payments ----

TEST_F(Operacoes, PagamentoComFormaInexistenteNadaEnvia) {
  // An unknown method fails before anything reaches the driver. For the non-fiscal payment only
  // the exception type is checked.
  EXPECT_FALHA_SIMPLES(ecf->EfetuaPagamento("99", 10), "Forma de Pagamento: 99 inválida");
  EXPECT_EQ(driver->Conta("EfetuaPagamento"), 0);
  EXPECT_THROW(ecf->EfetuaPagamentoNaoFiscal("99", 10), Exception);
  EXPECT_EQ(driver->Conta("EfetuaPagamentoNaoFiscal"), 0);
}

TEST_F(Operacoes, PagamentoQueNaoPermiteVinculado) {
  // Method 02 refuses a linked receipt. The component checks this itself, so the driver receives
  // no call.
  EXPECT_FALHA(ecf->EfetuaPagamento("02", 10, "", true), Exception, "Forma de Pagamento: 02 \nnão permite Cupom Vinculado");
  EXPECT_EQ(driver->Conta("EfetuaPagamento"), 0);
  // Without the linked receipt the same method pays.
  ecf->EfetuaPagamento("02", 10, "", false);
  EXPECT_EQ(driver->Conta("EfetuaPagamento"), 1);
}

TEST_F(Operacoes, ObservacaoDoPagamentoEmUmaLinha) {
  // In the observation, CR and LF are removed without adding a space, the accent is folded and
  // trailing spaces are trimmed. The value 1.236 goes out rounded as "1,24".
  ecf->EfetuaPagamento("01", 1.236, "linha um\r\nlinha dois\nação   ");
  const Chamada* c = driver->Ultima("EfetuaPagamento");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->args[2], "linha umlinha doisacao");
  EXPECT_EQ(c->args[1], "1,24");
}

TEST_F(Operacoes, DescricaoDoPagamentoSobreviveALeituraDaTabela) {
  // The driver reads the table again inside the payment: the mirror must not
  // use the entry that read freed.
  std::vector<std::string> blocos;
  ecf->OnBobinaAdicionaLinhas = [&](const std::string& l, const std::string&) { blocos.push_back(l); };
  // The table is built again while the payment is still running, so the described entry the mirror
  // holds must still give "CARTAO".
  driver->aoPagar = [this] { driver->LerFormasPagamento(); };
  ecf->EfetuaPagamento("03", 10);
  ASSERT_FALSE(blocos.empty());
  EXPECT_NE(blocos.front().find("CARTAO"), std::string::npos);
}

TEST_F(Operacoes, DinheiroArredondadoComEmpateParaOPar) {
  // Halves of a cent go to the even cent, decided on the decimal value the
  // caller wrote (1.005 is a tie, not 1.00499... as stored).
  struct Caso {
    double valor;
    std::string enviado;
  } casos[] = {{1.005, "1"}, {1.015, "1,02"}, {0.125, "0,12"}, {0.135, "0,14"}, {2.675, "2,68"}, {-0.125, "-0,12"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    ecf->EfetuaPagamento("01", c.valor);
    EXPECT_EQ(driver->Ultima("EfetuaPagamento")->args[1], c.enviado);
    ecf->EfetuaPagamentoNaoFiscal("01", c.valor);
    EXPECT_EQ(driver->Ultima("EfetuaPagamentoNaoFiscal")->args[1], c.enviado);
    ecf->RegistraItemNaoFiscal("01", c.valor);
    EXPECT_EQ(driver->Ultima("RegistraItemNaoFiscal")->args[1], c.enviado);
    ecf->SubtotalizaNaoFiscal(c.valor);
    EXPECT_EQ(driver->Ultima("SubtotalizaNaoFiscal")->args[0], c.enviado);
    ecf->AbreCupomVinculado("1", "01", "", c.valor);
    EXPECT_EQ(driver->Ultima("AbreCupomVinculado")->args[3], c.enviado);
  }
}

// ---- closing message and consumer ----

TEST_F(Operacoes, MensagemDoSubtotalFechaOCupomEDepoisEsquecida) {
  // A message given at the non-fiscal subtotal is still used by the fiscal close, with the pipe
  // turned into a line break. It is spent by that close, so the second close sends nothing.
  ecf->SubtotalizaNaoFiscal(0, "A|B");
  ecf->FechaCupom();
  EXPECT_EQ(driver->Ultima("FechaCupom")->args[0], "A\nB");
  ecf->FechaCupom();
  EXPECT_EQ(driver->Ultima("FechaCupom")->args[0], "");
}

TEST_F(Operacoes, SubtotalRecusadoNaoMudaAMensagem) {
  ecf->SubtotalizaNaoFiscal(0, "primeira");
  // The failing subtotal is recorded but throws. The earlier message must survive and reach
  // FechaNaoFiscal.
  driver->falhaEm = "SubtotalizaNaoFiscal";
  EXPECT_THROW(ecf->SubtotalizaNaoFiscal(0, "segunda"), EVornECFSemResposta);
  driver->falhaEm.clear();
  ecf->FechaNaoFiscal();
  EXPECT_EQ(driver->Ultima("FechaNaoFiscal")->args[0], "primeira");
}

TEST_F(Operacoes, ConsumidorPendenteEntraNoFechamento) {
  // The document's outer spaces are trimmed. At the close the consumer is appended as two lines
  // after the message. The barcode does not enter the text, yet all three are cleared once the
  // close succeeds.
  ecf->AtribuiConsumidor(" 123.456.789-09 ", "Maria Joao", "");
  ecf->AtribuiCodBarras(2, "7891234567895");
  ecf->FechaCupom("Obrigado");
  EXPECT_EQ(driver->Ultima("FechaCupom")->args[0], "Obrigado\nCPF/CNPJ consumidor: 123.456.789-09\nNome: Maria Joao");
  EXPECT_TRUE(ecf->Consumidor()->Documento.empty());
  EXPECT_TRUE(ecf->Consumidor()->Nome.empty());
  EXPECT_FALSE(ecf->CodBarras()->TemCodigo());
}

TEST_F(Operacoes, ConsumidorJaEnviadoNaoSeRepete) {
  ecf->AtribuiConsumidor("123", "Ana", "Rua A");
  // A consumer marked as already sent is left out of the closing text.
  ecf->Consumidor()->Enviado = true;
  ecf->FechaCupom("Fim");
  EXPECT_EQ(driver->Ultima("FechaCupom")->args[0], "Fim");
}

TEST_F(Operacoes, FechamentoRecusadoGuardaMensagemEConsumidor) {
  ecf->SubtotalizaNaoFiscal(0, "msg");
  ecf->AtribuiConsumidor("123", "Ana", "");
  // A refused close must keep both the message and the consumer, so the retry sends the same full
  // text.
  driver->falhaEm = "FechaCupom";
  EXPECT_THROW(ecf->FechaCupom(), EVornECFSemResposta);
  EXPECT_EQ(ecf->Consumidor()->Documento, "123");
  driver->falhaEm.clear();
  ecf->FechaCupom();
  EXPECT_EQ(driver->Ultima("FechaCupom")->args[0], "msg\nCPF/CNPJ consumidor: 123\nNome: Ana");
}

TEST_F(Operacoes, FechamentoLimpaTextoEQuebras) {
  // In the closing text, CRLF becomes a single LF, the pipe becomes LF and the accent is folded.
  ecf->FechaCupom("Volte\r\nsempre|Promoção");
  EXPECT_EQ(driver->Ultima("FechaCupom")->args[0], "Volte\nsempre\nPromocao");
}

TEST_F(Operacoes, CancelamentoEsqueceOCupom) {
  // Cancelling the receipt drops both the message from SubtotalizaCupom and the pending consumer.
  ecf->SubtotalizaCupom(0, "msg");
  ecf->AtribuiConsumidor("123", "Ana", "");
  ecf->CancelaCupom();
  EXPECT_TRUE(ecf->Consumidor()->Documento.empty());
  ecf->FechaCupom();
  EXPECT_EQ(driver->Ultima("FechaCupom")->args[0], "");
}

TEST_F(Operacoes, CancelamentoNaoFiscalEsqueceMensagemEConsumidor) {
  ecf->SubtotalizaNaoFiscal(0, "troco doado");
  ecf->AtribuiConsumidor("123", "Ana", "");
  // While the printer refuses the cancel, the consumer stays pending. Only a cancel that succeeds
  // clears it, together with the message.
  driver->falhaEm = "CancelaNaoFiscal";
  EXPECT_THROW(ecf->CancelaNaoFiscal(), EVornECFSemResposta);
  EXPECT_EQ(ecf->Consumidor()->Documento, "123");  // the printer still holds the receipt
  driver->falhaEm.clear();
  ecf->CancelaNaoFiscal();
  EXPECT_TRUE(ecf->Consumidor()->Documento.empty());
  ecf->FechaCupom();
  EXPECT_EQ(driver->Ultima("FechaCupom")->args[0], "");
}

TEST_F(Operacoes, ItemNaoFiscalComTipoInexistente) {
  // An unknown non-fiscal type is rejected before the driver is called.
  EXPECT_FALHA(ecf->RegistraItemNaoFiscal("77", 5), Exception, "Comprovante não fiscal: 77 inválido");
  EXPECT_EQ(driver->Conta("RegistraItemNaoFiscal"), 0);
  // Line breaks of an item's observation are kept.
  ecf->RegistraItemNaoFiscal("01", 5, "a\r\nb  ");
  // Unlike payment and closing texts, an item's observation keeps its CRLF. Only the trailing
  // spaces are trimmed.
  EXPECT_EQ(driver->Ultima("RegistraItemNaoFiscal")->args[2], "a\r\nb");
}

TEST_F(Operacoes, OperadorIdentificado) {
  // The component keeps the operator name and also forwards it unchanged.
  ecf->IdentificaOperador("Carlos");
  EXPECT_EQ(ecf->Operador(), "Carlos");
  EXPECT_EQ(driver->Ultima("IdentificaOperador")->args[0], "Carlos");
}

TEST_F(Operacoes, AchaDevolveAsEntradasDoDriver) {
  // Lookups return the driver's own entries, and nullptr for an index the tables lack.
  TVornECFFormaPagamento* f = ecf->AchaFPGIndice("02");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Descricao, "CHEQUE");
  EXPECT_EQ(ecf->AchaFPGIndice("09"), nullptr);
  EXPECT_EQ(ecf->AchaCNFIndice("01")->Descricao, "SANGRIA");
  EXPECT_EQ(ecf->AchaCNFIndice("02"), nullptr);
}

// ---- a whole receipt and a report through the component ----

TEST_F(Operacoes, CupomInteiroERelatorio) {
  std::vector<std::string> operacoes;
  ecf->OnBobinaAdicionaLinhas = [&](const std::string&, const std::string& op) { operacoes.push_back(op); };
  // The totals the driver reports while the receipt runs.
  driver->subtotal = 9.5;
  driver->totalPago = 10;
  ecf->AbreCupom();
  ecf->VendeItem("1", "ARROZ", "18", 1, 5);
  ecf->VendeItem("2", "FEIJAO", "T01", 1, 5);
  ecf->SubtotalizaCupom(-0.5);
  ecf->EfetuaPagamento("01", 10);
  ecf->FechaCupom("Obrigado");
  ecf->AbreRelatorioGerencial();
  // The two lines go to the driver as one LinhaRelatorioGerencial call, each line ending in CRLF,
  // and are followed by FechaRelatorio.
  ecf->RelatorioGerencial({"linha 1", "linha 2"});

  std::vector<std::string> nomes;
  // Payment lookups are left out, so only the operations themselves are compared.
  for (const auto& c : driver->chamadas)
    if (c.nome != "AchaFPGIndice") nomes.push_back(c.nome);
  const std::vector<std::string> esperado = {"AbreCupom", "VendeItem", "VendeItem", "SubtotalizaCupom",
                                             "EfetuaPagamento", "FechaCupom", "AbreRelatorioGerencial",
                                             "LinhaRelatorioGerencial", "FechaRelatorio"};
  EXPECT_EQ(nomes, esperado);
  EXPECT_EQ(driver->Ultima("SubtotalizaCupom")->args[0], "-0,5");
  EXPECT_EQ(driver->Ultima("LinhaRelatorioGerencial")->args[0], "linha 1\r\nlinha 2\r\n");

  // Mirror blocks are named by the lowercased operation, and one operation can emit several
  // blocks. The cupom subtotal appears as "subtotalizanaofiscal". Only the start is compared,
  // since the report adds further blocks.
  const std::vector<std::string> mirror = {"abrecupom",       "abrecupom",       "vendeitem",
                                           "vendeitem",       "subtotalizanaofiscal", "subtotalizanaofiscal",
                                           "subtotalizanaofiscal", "efetuapagamento", "efetuapagamento",
                                           "efetuapagamento", "fechacupom"};
  ASSERT_GE(operacoes.size(), mirror.size());
  EXPECT_EQ(std::vector<std::string>(operacoes.begin(), operacoes.begin() + mirror.size()), mirror);
}

TEST_F(Operacoes, LinhaDoItemNoEspelho) {
  TLinhas params = MemoParamsPadrao();
  // The default parameters are kept, only switched to text mode, so the line shows the default
  // mask.
  for (auto& s : params)
    if (s == "HTML=1") s = "HTML=0";
  ecf->SetMemoParams(params);
  std::vector<std::string> blocos;
  ecf->OnBobinaAdicionaLinhas = [&](const std::string& l, const std::string&) { blocos.push_back(l); };
  // The handler is set before the parameters are loaded, so any block emitted while loading would
  // also be captured.
  ecf->CarregaMemoParams();
  ecf->VendeItem("789", "CAFE TORRADO", "18", 2, 7.5, 0, "UN");
  ASSERT_EQ(blocos.size(), 1u);
  // The default mask, field by field.
  const std::string esperado =
      "001 789           CAFE TORRADO                     2,000 UN x 7,500         18             15,00";
  EXPECT_EQ(blocos[0], esperado);
}

// What each operation adds to the mirror, in text mode on a narrow layout.
TEST_F(Operacoes, PassosDoEspelhoDasOperacoes) {
  // A 20-column text layout with a one-line header "CAB" and footer "ROD", so wrapping and framing
  // are easy to read.
  ecf->SetMemoParams({"[Formato]", "HTML=0", "Colunas=20", "[Cabecalho]", "LIN000=CAB", "[Rodape]", "LIN000=ROD"});
  ecf->CarregaMemoParams();
  std::vector<std::pair<std::string, std::string>> blocos;  // operation, block
  ecf->OnBobinaAdicionaLinhas = [&](const std::string& l, const std::string& op) { blocos.emplace_back(op, l); };
  using Blocos = std::vector<std::pair<std::string, std::string>>;
  const std::string a45(45, 'a');
  struct Caso {
    const char* nome;
    std::function<void(TVornECF&)> chama;
    Blocos esperado;
  };
  // PulaLinhas(3) gives three empty lines, joined by two CRLF, and zero gives no block. 45
  // characters wrap as 20 + 20 + 5. The receipt and report titles are padded to the 20 columns.
  // CortaPapel and CancelaNaoFiscal emit nothing.
  const Caso casos[] = {
      {"PulaLinhas", [](TVornECF& e) { e.PulaLinhas(3); }, {{"pulalinhas", "\r\n\r\n"}}},
      {"PulaLinhas zero", [](TVornECF& e) { e.PulaLinhas(0); }, {}},
      // Wrapped to the width, with no limit of lines.
      {"LinhaRelatorioGerencial", [&](TVornECF& e) { e.LinhaRelatorioGerencial(a45); },
       {{"linharelatoriogerencial", std::string(20, 'a') + "\r\n" + std::string(20, 'a') + "\r\n" + "aaaaa"}}},
      {"LinhaCupomVinculado", [&](TVornECF& e) { e.LinhaCupomVinculado(a45); },
       {{"linhacupomvinculado", std::string(20, 'a') + "\r\n" + std::string(20, 'a') + "\r\n" + "aaaaa"}}},
      {"AbreCupomVinculado", [](TVornECF& e) { e.AbreCupomVinculado("000123", "01", "", 5); },
       {{"abrecupomvinculado", "CAB"}, {"abrecupomvinculado", "  CUPOM VINCULADO   "}}},
      {"AbreRelatorioGerencial", [](TVornECF& e) { e.AbreRelatorioGerencial(1); },
       {{"abrerelatoriogerencial", "CAB"}, {"abrerelatoriogerencial", "RELATORIO GERENCIAL "}}},
      // The closing text keeps at most 8 lines, then a line end and the footer.
      {"FechaCupom", [](TVornECF& e) { e.FechaCupom("1|2|3|4|5|6|7|8|9|10"); },
       {{"fechacupom", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n\r\nROD"}}},
      {"FechaNaoFiscal", [](TVornECF& e) { e.FechaNaoFiscal("1|2|3|4|5|6|7|8|9"); },
       {{"fechanaofiscal", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n\r\nROD"}}},
      {"CortaPapel", [](TVornECF& e) { e.CortaPapel(); }, {}},
      {"CancelaNaoFiscal", [](TVornECF& e) { e.CancelaNaoFiscal(); }, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    blocos.clear();
    c.chama(*ecf);
    EXPECT_EQ(blocos, c.esperado);
  }

  // The report's footer only when closing it changed the printer's state.
  SCOPED_TRACE("FechaRelatorio");
  // The state stays estRelatorio through the first close, so no footer is emitted. Once the hook
  // sets estLivre during the close, the footer "ROD" follows.
  driver->estado = estRelatorio;
  blocos.clear();
  ecf->FechaRelatorio();
  EXPECT_TRUE(blocos.empty());
  driver->aoFecharRelatorio = [this] { driver->estado = estLivre; };
  ecf->FechaRelatorio();
  EXPECT_EQ(blocos, (Blocos{{"fecharelatorio", "ROD"}}));
  EXPECT_EQ(driver->Ultima("FechaRelatorio")->log, "FechaRelatorio");
}

// ---- RFD link ----

TEST_F(Operacoes, LigacaoComORFDNosDoisSentidos) {
  TVornRFD rfd;
  // Setting the writer on the component also sets the component on the writer. Setting nullptr
  // unlinks both sides.
  ecf->SetRFD(&rfd);
  EXPECT_EQ(rfd.ECF(), ecf.get());
  EXPECT_FALSE(ecf->RFDAtivo());  // not active until it is activated

  ecf->SetRFD(nullptr);
  EXPECT_EQ(rfd.ECF(), nullptr);

  rfd.SetECF(ecf.get());
  EXPECT_EQ(ecf->RFD(), &rfd);

  // Moving the writer to another component unlinks the first.
  TVornECF outro;
  // Linking the writer to outro drops it from ecf, so a writer is never held by two components.
  rfd.SetECF(&outro);
  EXPECT_EQ(ecf->RFD(), nullptr);
  EXPECT_EQ(outro.RFD(), &rfd);
  rfd.SetECF(nullptr);
  EXPECT_EQ(outro.RFD(), nullptr);
}

TEST_F(Operacoes, RFDNaoMudaComComponenteAtivo) {
  TVornRFD rfd;
  // The port is set before Ativar, which puts the component in the active state the refusal needs.
  ecf->SetPorta("COM1");
  ecf->Ativar();
  ASSERT_TRUE(ecf->Ativo());
  EXPECT_FALHA(ecf->SetRFD(&rfd), Exception, "Não é possível mudar VornECF.RFD com o componente ativo");
  // From the writer's side nothing is half linked either.
  EXPECT_THROW(rfd.SetECF(ecf.get()), Exception);
  EXPECT_EQ(rfd.ECF(), nullptr);
  EXPECT_EQ(ecf->RFD(), nullptr);
  ecf->Desativar();
  // Once the component is inactive, the same call links normally.
  ecf->SetRFD(&rfd);
  EXPECT_EQ(rfd.ECF(), ecf.get());
}

TEST_F(Operacoes, MesmoRFDNaoMudaNada) {
  TVornRFD rfd;
  ecf->SetRFD(&rfd);
  // Setting the same writer again, from either side, leaves the link as it was.
  ecf->SetRFD(&rfd);
  rfd.SetECF(ecf.get());
  EXPECT_EQ(ecf->RFD(), &rfd);
  EXPECT_EQ(rfd.ECF(), ecf.get());
}

TEST_F(Operacoes, RFDLiberadoEEsquecido) {
  auto rfd = std::make_unique<TVornRFD>();
  ecf->SetRFD(rfd.get());
  // Freeing the writer clears the component's pointer to it. The inner block checks the reverse:
  // freeing a component clears the writer's pointer.
  rfd.reset();
  EXPECT_EQ(ecf->RFD(), nullptr);
  EXPECT_FALSE(ecf->RFDAtivo());

  // And the other way round: a freed component is forgotten by the writer.
  TVornRFD rfd2;
  {
    TVornECF outro;
    outro.SetRFD(&rfd2);
  }
  EXPECT_EQ(rfd2.ECF(), nullptr);
}

TEST_F(Operacoes, MemoLiberadoEEsquecido) {
  auto memo = std::make_unique<TMemo>();
  ecf->SetMemoBobina(memo.get());
  // Once the memo is freed the component holds no pointer to it, and later mirror output has
  // nowhere to go.
  memo.reset();
  EXPECT_EQ(ecf->MemoBobina(), nullptr);
  ecf->LinhaRelatorioGerencial("depois");  // no mirror left to write to
}

TEST_F(Operacoes, RFDSoAceitaTVornECF) {
  TVornRFD rfd;
  TVornRFD outro;
  // SetECF accepts a pointer of a wider type. Anything that is not a TVornECF is refused, and the
  // writer stays unlinked.
  EXPECT_FALHA(rfd.SetECF(&outro), Exception, "VornRFD.ECF deve ser do tipo TVornECF");
  EXPECT_EQ(rfd.ECF(), nullptr);
}

TEST_F(Operacoes, RFDInativoNaoEhAvisado) {
  TVornRFD rfd;
  ecf->SetRFD(&rfd);
  // None of these reaches the writer while it is not active.
  ecf->AbreNaoFiscal();
  ecf->EfetuaPagamentoNaoFiscal("01", 1);
  ecf->CancelaNaoFiscal();
  ecf->AbreCupomVinculado("1", "01", "", 1);
  ecf->FechaCupom();
  EXPECT_FALSE(rfd.Ativo());
  EXPECT_FALHA(rfd.VerificaConfiguracao(), Exception, "VornRFD não está Ativo");
}

// ---- the same through the Bematech driver and its simulated printer ----

TEST(OperacoesBematech, CupomInteiroERelatorioPeloComponente) {
  // A simulated bench whose printer, document store and tables are connected at COM1, so the real
  // Bematech driver talks to it over that port.
  sim::Bancada bancada;
  sim::SimBematech impressora;
  sim::SimBematechDocumentos docs{impressora};
  sim::SimBematechTabelas tabelas{impressora, docs};
  impressora.ConfiguraNovaGeracaoTermica();
  bancada.Conecta("COM1", &impressora);

  TVornECF ecf;
  ecf.SetModelo(ecfBematech);
  ecf.SetPorta("COM1");
  // No retries and a 3-second timeout, so a failing exchange does not stall the test.
  ecf.SetReTentar(false);
  ecf.SetTimeOut(3);
  // The log name carries the process id, so parallel runs do not share a file. It is removed
  // before use and again at the end.
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("operacoes_log_" + std::to_string(::getpid()) + ".txt");
  std::filesystem::remove(log);
  ecf.SetArqLOG(log.string());
  ecf.Ativar();
  ASSERT_TRUE(ecf.Ativo());
  // The payment methods as the printer holds them.
  TVornECFFormasPagamento* fpg = ecf.FormasPagamento();
  ASSERT_NE(fpg, nullptr);
  // The component's table is replaced with the simulated printer's methods, so codes and
  // linked-receipt flags match what the printer accepts.
  fpg->Clear();
  for (const auto& f : docs.FormasPagamento) {
    auto e = std::make_unique<TVornECFFormaPagamento>();
    e->Indice = f.Codigo;
    e->Descricao = f.Descricao;
    e->PermiteVinculado = f.PermiteVinculado;
    fpg->Add(std::move(e));
  }
  std::vector<std::string> espelho;
  ecf.OnBobinaAdicionaLinhas = [&](const std::string&, const std::string& op) { espelho.push_back(op); };

  ecf.AbreCupom();
  ecf.VendeItem("1", "ARROZ", "01", 1, 5.00);
  ecf.VendeItem("2", "FEIJAO", "01", 2, 3.50);
  ecf.SubtotalizaCupom(-1);
  ecf.EfetuaPagamento("01", 20);
  ecf.FechaCupom("Obrigado");

  ASSERT_FALSE(docs.Cupons.empty());
  const auto& cupom = docs.Cupons.back();
  EXPECT_TRUE(cupom.Fechado);
  EXPECT_FALSE(cupom.NaoFiscal);
  ASSERT_EQ(cupom.Itens.size(), 2u);
  // Amounts are in cents. 5.00 + 2 × 3.50 = 12.00 gives 1200, the -1 adjustment gives -100, and
  // the 20 payment gives 2000.
  EXPECT_EQ(cupom.Subtotal(), 1200);
  EXPECT_EQ(cupom.DescontoAcrescimo, -100);
  ASSERT_EQ(cupom.Pagamentos.size(), 1u);
  EXPECT_EQ(cupom.Pagamentos[0].Codigo, "01");
  EXPECT_EQ(cupom.Pagamentos[0].Valor, 2000);
  EXPECT_NE(cupom.Observacao.find("Obrigado"), std::string::npos);
  EXPECT_EQ(ecf.Estado(), estLivre);

  ecf.AbreRelatorioGerencial();
  ecf.RelatorioGerencial({"linha 1", "linha 2"});
  ASSERT_FALSE(docs.Relatorios.empty());
  EXPECT_NE(docs.Relatorios.back().find("linha 1"), std::string::npos);
  EXPECT_NE(docs.Relatorios.back().find("linha 2"), std::string::npos);
  EXPECT_EQ(ecf.Estado(), estLivre);

  // The mirror followed every step.
  for (const char* op : {"abrecupom", "vendeitem", "efetuapagamento", "fechacupom", "abrerelatoriogerencial",
                         "linharelatoriogerencial", "fecharelatorio"})
    EXPECT_NE(std::find(espelho.begin(), espelho.end(), op), espelho.end()) << op;
  ecf.Desativar();

  // The operation texts head their command blocks in the log.
  std::ifstream f(log);
  const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Each operation text is written to the log with a leading space and a CRLF ending. CR and LF
  // inside it appear as [CR][LF]. The empty unit leaves two spaces in VendeItem, and the report
  // index defaults to 0.
  for (const char* linha : {" AbreCupom\r\n", " VendeItem( 2 , FEIJAO , 01 , 2 , 3,5 , 0 ,  , % , D )\r\n",
                            " SubtotalizaCupom( -1 ,  )\r\n", " EfetuaPagamento( 01 , 20 , , 0 )\r\n",
                            " FechaCupom( Obrigado )\r\n", " AbreRelatorioGerencial( 0 )\r\n",
                            " LinhaRelatorioGerencial( linha 1[CR][LF]linha 2[CR][LF] )\r\n"})
    EXPECT_NE(texto.find(linha), std::string::npos) << linha;
  f.close();
  std::filesystem::remove(log);
}

}  // namespace
