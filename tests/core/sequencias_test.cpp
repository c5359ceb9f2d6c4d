// The driver base's generic sequences: report and linked-receipt copies in
// blocks with pauses, the one-call non-fiscal receipt, the way back to the
// free state, the check before opening a receipt, paper feed and cut, and the
// table lookups.
#include <gtest/gtest.h>

#include "apoio/Falha.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornECFClass.h"
#include "core/VornECFNaoFiscalEmCurso.h"
#include "core/VornMensagens.h"
#include "platform/DataHora.h"
#include "platform/Relogio.h"
#include "platform/Texto.h"

using namespace vorn;

namespace {

// Simulated time: Sleep advances it, nothing waits.
class RelogioTeste : public Relogio {
public:
  // The clock starts at a fixed instant and moves only when Dorme adds milliseconds, so the step
  // times recorded by tests are exact numbers of simulated milliseconds.
  TDateTime inicio = EncodeDate(2026, 12, 14) + EncodeTime(10, 0, 0, 0);
  int64_t ms = 0;
  // The elapsed milliseconds are added as a fraction of a day, scaled by UmMilissegundo, to match
  // the TDateTime arithmetic.
  TDateTime Agora() override { return inicio + static_cast<double>(ms) * UmMilissegundo; }
  void Dorme(int n) override { ms += n; }
};

// One recorded driver call holds the operation name, the joined text arguments, and the simulated
// millisecond at which the call arrived.
struct Passo {
  std::string op;
  std::string texto;
  int64_t ms;
};

// A driver whose document operations record what they are given (and when),
// whose state the test scripts, and whose tables are filled in code.
class DriverSeq : public TVornECFClass {
public:
  // fpModeloStr is "Teste", so the state messages that name the printer read "impressora Teste".
  DriverSeq(TVornECF* dono, RelogioTeste* r) : TVornECFClass(dono), relogio(r) { fpModeloStr = "Teste"; }

  RelogioTeste* relogio;
  std::vector<Passo> passos;
  // estado is the scripted printer state returned by Estado. aposOperacao may change it after each
  // accepted call to model what the printer did.
  TVornECFEstado estado = estLivre;
  // State after each operation (absent: unchanged).
  std::function<void(const std::string& op)> aposOperacao;
  // falhaEm names an operation that throws before it has any effect, as a printer that refused.
  // falhasRestantes limits the refusals and counts down only on a matching call, so the default of
  // 1000 in practice refuses every time.
  std::string falhaEm;
  int falhasRestantes = 1000;
  // The printer carries this operation out, but its reply is lost.
  std::string perdeRespostaEm;
  // The printer's state cannot be read.
  bool estadoIlegivel = false;
  // This makes LerFormasPagamento drop its list, as a printer that refused the read would.
  bool semFormasPagamento = false;

  // The document steps, without the table reads the lookups caused.
  std::vector<Passo> Documentos() const {
    // Documentos drops every operation that starts with "Ler" and every Estado poll, leaving only
    // the document steps in order.
    std::vector<Passo> r;
    for (const auto& p : passos)
      if (p.op.rfind("Ler", 0) != 0 && p.op != "Estado") r.push_back(p);
    return r;
  }
  // What was sent, without the state reads.
  std::vector<std::string> Ops() const {
    std::vector<std::string> r;
    for (const auto& p : passos)
      if (p.op != "Estado") r.push_back(p.op);
    return r;
  }
  // Everything, the state reads included.
  std::vector<std::string> OpsComEstado() const {
    std::vector<std::string> r;
    for (const auto& p : passos) r.push_back(p.op);
    return r;
  }

  // Each state read is recorded as its own step, so tests can see that a read came right before a
  // cancel. When estadoIlegivel is set, the read fails with the same error type as a lost reply.
  TVornECFEstado Estado() override {
    passos.push_back({"Estado", "", relogio->ms});
    if (estadoIlegivel) throw EVornECFSemResposta("estado ilegível");
    return estado;
  }

  // Every document operation only records itself through R. The text joins the arguments that
  // matter, so tests compare one string for each call.
  void LinhaRelatorioGerencial(const std::string& l, int) override { R("LinhaRelatorioGerencial", l); }
  void LinhaCupomVinculado(const std::string& l) override { R("LinhaCupomVinculado", l); }
  void FechaRelatorio() override { R("FechaRelatorio", ""); }
  void AbreCupomVinculado(const std::string& coo, const std::string&, const std::string&, double) override {
    R("AbreCupomVinculado", coo);
  }
  void CancelaCupom() override { R("CancelaCupom", ""); }
  void ReducaoZ(TDateTime) override { R("ReducaoZ", ""); }
  void LeituraX() override { R("LeituraX", ""); }
  void AbreNaoFiscal(const std::string& x) override { R("AbreNaoFiscal", x); }
  void RegistraItemNaoFiscal(const std::string& c, double v, const std::string&) override {
    // FloatToStr follows FormatSettings, so under the comma separator set in SetUp the value 12.5
    // is recorded as "12,5".
    R("RegistraItemNaoFiscal", c + " " + FloatToStr(v));
  }
  void SubtotalizaNaoFiscal(double v, const std::string&) override { R("SubtotalizaNaoFiscal", FloatToStr(v)); }
  void EfetuaPagamentoNaoFiscal(const std::string& c, double v, const std::string&, bool) override {
    R("EfetuaPagamentoNaoFiscal", c + " " + FloatToStr(v));
  }
  void FechaNaoFiscal(const std::string& o, int) override { R("FechaNaoFiscal", o); }
  void CancelaNaoFiscal() override { R("CancelaNaoFiscal", ""); }
  // The base read runs first, and the rows are added after it. 17.4 has no exact binary value,
  // which the rounding lookups rely on, and the 's' rate is stored in lower case.
  void LerAliquotas() override {
    TVornECFClass::LerAliquotas();
    R("LerAliquotas", "");
    Aliq("01", 18, 'T');
    Aliq("02", 18, 'S');
    Aliq("03", 7, 'T');
    Aliq("04", 17.4, 'T');
    Aliq("05", 5, 's');
  }
  void LerFormasPagamento() override {
    TVornECFClass::LerFormasPagamento();
    R("LerFormasPagamento", "");
    if (semFormasPagamento) {
      // Resetting after the base read leaves the table null, the state that lookups must handle
      // without throwing.
      fpFormasPagamento.reset();  // a printer that refused the read
      return;
    }
    Fpg("01", "DINHEIRO");
    // The trailing blanks let the exact-description lookup show that an entry's padding does not
    // count.
    Fpg("02", "CARTAO CREDITO     ");
    Fpg("03", "CARTAO");
  }
  void LerComprovantesNaoFiscais() override {
    TVornECFClass::LerComprovantesNaoFiscais();
    R("LerComprovantesNaoFiscais", "");
    Cnf("A1", "SANGRIA", "");
    // A2 is tied to payment method 01, which is what AchaCNFFormaPagamento searches on.
    Cnf("A2", "SUPRIMENTO", "01");
  }
  void LerRelatoriosGerenciais() override {
    TVornECFClass::LerRelatoriosGerenciais();
    auto r = std::make_unique<TVornECFRelatorioGerencial>();
    r->Indice = "01";
    r->Descricao = "FECHAMENTO CAIXA";
    fpRelatoriosGerenciais->Add(std::move(r));
  }
  void LerUnidadesMedida() override {
    TVornECFClass::LerUnidadesMedida();
    auto u = std::make_unique<TVornECFUnidadeMedida>();
    u->Indice = "1";
    u->Descricao = " Kg ";
    fpUnidadesMedida->Add(std::move(u));
  }

private:
  // The order inside R matters. The call is recorded first, then a refusal throws before
  // aposOperacao runs, so the state is unchanged. A lost reply throws only after aposOperacao, so
  // the printer's state has moved while the caller sees the same error type as a refusal.
  void R(const std::string& op, const std::string& texto) {
    passos.push_back({op, texto, relogio->ms});
    if (op == falhaEm && falhasRestantes-- > 0) throw EVornECFSemResposta("falha em " + op);
    if (aposOperacao) aposOperacao(op);
    if (op == perdeRespostaEm) throw EVornECFSemResposta("sem resposta em " + op);
  }
  void Aliq(const std::string& i, double v, char t) {
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = i;
    a->Aliquota = v;
    // SetTipo validates the kind, so only the accepted letters can reach the rate table.
    a->SetTipo(t);
    fpAliquotas->Add(std::move(a));
  }
  void Fpg(const std::string& i, const std::string& d) {
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = i;
    f->Descricao = d;
    fpFormasPagamento->Add(std::move(f));
  }
  void Cnf(const std::string& i, const std::string& d, const std::string& fpg) {
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = i;
    c->Descricao = d;
    c->FormaPagamento = fpg;
    fpComprovantesNaoFiscais->Add(std::move(c));
  }
};

class Sequencias : public ::testing::Test {
protected:
  // SetUp saves the global format settings, switches the decimal separator to a comma and installs
  // the simulated clock. It also installs a factory that builds a DriverSeq only for the model set
  // below and keeps a raw pointer to it, so the driver exists once SetModelo returns.
  void SetUp() override {
    formato = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    DefineRelogio(&relogio);
    DefineFabricaDriver([this](TVornECFModelo m, TVornECF* dono) -> std::unique_ptr<TVornECFClass> {
      if (m != ecfBematech) return nullptr;
      auto d = std::make_unique<DriverSeq>(dono, &relogio);
      driver = d.get();
      return d;
    });
    ecf = std::make_unique<TVornECF>();
    ecf->SetModelo(ecfBematech);
    ecf->SetOnMsgAguarde([this](const std::string& m) {
      // Empty texts are skipped, so the list holds only the messages actually shown, in order.
      if (!m.empty()) mensagens.push_back(m);
    });
  }
  // The component, and with it the driver it owns, goes first while the factory and clock are
  // still installed. The global format settings are restored last, because other tests depend on
  // them.
  void TearDown() override {
    ecf.reset();
    DefineFabricaDriver(nullptr);
    DefineRelogio(nullptr);
    FormatSettings() = formato;
  }

  TFormatSettings formato;
  RelogioTeste relogio;
  // This pointer does not own the driver; the component owns it from the factory until ecf is
  // reset.
  DriverSeq* driver = nullptr;
  std::unique_ptr<TVornECF> ecf;
  std::vector<std::string> mensagens;
};

// Returns the message text of any Exception, for comparing caught errors.
std::string Msg(const Exception& e) { return e.Message(); }

// ---- copies ----

TEST_F(Sequencias, TresViasEmBlocosComPausaSoEntreElas) {
  // With a three-line buffer the five lines go out as L1 alone, then L2 to L4, then L5. Between
  // copies come a feed of LinhasEntreCupons newlines, a cut sent as three newlines and a 5 s
  // pause, none of which follow the last copy.
  ecf->SetMaxLinhasBuffer(3);
  ecf->SetPausaRelatorio(5);
  ecf->SetLinhasEntreCupons(7);
  driver->RelatorioGerencial({"L1", "L2", "L3", "L4", "L5"}, 3, 0);

  std::vector<Passo> esperado;
  int64_t t = 0;
  for (int via = 1; via <= 3; ++via) {
    esperado.push_back({"LinhaRelatorioGerencial", "L1\r\n", t});
    esperado.push_back({"LinhaRelatorioGerencial", "L2\r\nL3\r\nL4\r\n", t});
    esperado.push_back({"LinhaRelatorioGerencial", "L5\r\n", t});
    if (via < 3) {
      esperado.push_back({"LinhaRelatorioGerencial", std::string(7, '\n'), t});  // feed
      esperado.push_back({"LinhaRelatorioGerencial", "\n\n\n", t});               // cut
      // The pause is simulated, so every step of the next copy is stamped 5000 ms later: copy 2 at
      // 5000 and copy 3 at 10000.
      t += 5000;                                                                  // the pause
    }
  }
  esperado.push_back({"FechaRelatorio", "", t});

  ASSERT_EQ(driver->passos.size(), esperado.size());
  for (size_t i = 0; i < esperado.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(driver->passos[i].op, esperado[i].op);
    EXPECT_EQ(driver->passos[i].texto, esperado[i].texto);
    EXPECT_EQ(driver->passos[i].ms, esperado[i].ms);
  }

  // Each pause shows one countdown message per second, from 5 down to 1, before the next copy's
  // banner. The final copy has no countdown and is followed by the closing message.
  const std::vector<std::string> msgs = {
      "Imprimindo Relatório Gerêncial  1ª Via ",
      "Destaque a 1ª via, <ENTER> proxima, 5 seg.", "Destaque a 1ª via, <ENTER> proxima, 4 seg.",
      "Destaque a 1ª via, <ENTER> proxima, 3 seg.", "Destaque a 1ª via, <ENTER> proxima, 2 seg.",
      "Destaque a 1ª via, <ENTER> proxima, 1 seg.",
      "Imprimindo Relatório Gerêncial  2ª Via ",
      "Destaque a 2ª via, <ENTER> proxima, 5 seg.", "Destaque a 2ª via, <ENTER> proxima, 4 seg.",
      "Destaque a 2ª via, <ENTER> proxima, 3 seg.", "Destaque a 2ª via, <ENTER> proxima, 2 seg.",
      "Destaque a 2ª via, <ENTER> proxima, 1 seg.",
      "Imprimindo Relatório Gerêncial  3ª Via ",
      "Fechando Relatório Gerencial"};
  EXPECT_EQ(mensagens, msgs);
}

// Linked-receipt lines go through LinhaCupomVinculado instead of the report line, and a buffer
// size of 0 sends every line in a single call.
TEST_F(Sequencias, CupomVinculadoUsaALinhaDoVinculado) {
  ecf->SetMaxLinhasBuffer(0);
  driver->CupomVinculado({"a", "b"}, 1);
  ASSERT_EQ(driver->passos.size(), 2u);
  EXPECT_EQ(driver->passos[0].op, "LinhaCupomVinculado");
  EXPECT_EQ(driver->passos[0].texto, "a\r\nb\r\n");  // everything in one call
  EXPECT_EQ(driver->passos[1].op, "FechaRelatorio");
  EXPECT_EQ(mensagens.front(), "Imprimindo Cupom Vinculado  1ª Via ");
  EXPECT_EQ(mensagens.back(), "Fechando Cupom Vinculado");
}

// With zero copies no line goes out, but the report is still closed.
TEST_F(Sequencias, ZeroViasSoFecha) {
  driver->RelatorioGerencial({"x"}, 0, 0);
  EXPECT_EQ(driver->Ops(), std::vector<std::string>{"FechaRelatorio"});
}

// When the template's specifiers do not fit the arguments (text first, then number), the template
// is shown unformatted instead of failing.
TEST_F(Sequencias, MensagemQueNaoCabeNosArgumentosSaiComoEsta) {
  ecf->SetMsgRelatorio("Via %d de %s");  // the arguments come as text, then number
  driver->RelatorioGerencial({"x"}, 1, 0);
  EXPECT_EQ(mensagens.front(), "Via %d de %s");
}

// The callback simulates ENTER by setting the window state to 3 once a second has passed. The 30 s
// pause then ends within the next second.
TEST_F(Sequencias, EnterEncerraAPausa) {
  ecf->SetPausaRelatorio(30);
  // ENTER in the wait window, one second into the pause.
  ecf->SetOnMsgAguarde([this](const std::string&) {
    if (relogio.ms >= 1000) driver->SetFormMsgEstado(3);
  });
  driver->PausaEntreVias(1);
  EXPECT_GE(relogio.ms, 1000);
  EXPECT_LT(relogio.ms, 2100);
  // The window runs on, without the pause's key.
  EXPECT_EQ(driver->FormMsgEstado(), 1);
  EXPECT_EQ(driver->FormMsgTeclaCancela(), 0);
}

// ReTentar is turned off while the copies print and turned back on afterwards. This holds even
// when a line throws, and the reply-reading flag of the window is restored as well.
TEST_F(Sequencias, VinculadoEmViasRestauraReTentar) {
  ecf->SetExibeMensagem(false);
  ecf->SetReTentar(true);
  bool reTentarDurante = true;
  driver->aposOperacao = [&](const std::string& op) {
    if (op == "LinhaCupomVinculado") reTentarDurante = driver->ReTentar();
  };
  driver->CupomVinculadoVias("000123", "01", "", 10, {"linha"}, 1);
  EXPECT_EQ(driver->Ops(), (std::vector<std::string>{"AbreCupomVinculado", "LinhaCupomVinculado", "FechaRelatorio"}));
  EXPECT_FALSE(reTentarDurante);
  EXPECT_TRUE(driver->ReTentar());

  // Also when printing fails.
  driver->falhaEm = "LinhaCupomVinculado";
  EXPECT_THROW(driver->CupomVinculadoVias("000124", "01", "", 10, {"linha"}, 1), EVornECFSemResposta);
  EXPECT_TRUE(driver->ReTentar());
  EXPECT_TRUE(driver->FormMsgExibeLerResposta());
}

// With the message window shown, the reply-reading messages are off while printing and on again
// after the close.
TEST_F(Sequencias, VinculadoEmViasDentroDaJanela) {
  ecf->SetExibeMensagem(true);
  ecf->SetBloqueiaMouseTeclado(false);
  bool mensagensDoLeitor = true;
  driver->aposOperacao = [&](const std::string& op) {
    if (op == "LinhaCupomVinculado") mensagensDoLeitor = driver->FormMsgExibeLerResposta();
  };
  driver->CupomVinculadoVias("000123", "01", "", 10, {"linha"}, 1);
  EXPECT_EQ(driver->Ops(), (std::vector<std::string>{"AbreCupomVinculado", "LinhaCupomVinculado", "FechaRelatorio"}));
  EXPECT_FALSE(mensagensDoLeitor);
  EXPECT_TRUE(driver->FormMsgExibeLerResposta());
}

// ---- one-call non-fiscal receipt ----

TEST_F(Sequencias, ComprovanteNaoFiscalPeloComponente) {
  // After each step that is not a table read, the text the component prepared for its log is
  // captured, proving the step passed through the component and not straight to the driver.
  std::vector<std::string> logs;
  driver->aposOperacao = [&](const std::string& op) {
    if (op.rfind("Ler", 0) != 0) logs.push_back(driver->OperacaoLog());
  };
  driver->EmiteComprovanteNaoFiscal("A1", 12.5, "01", "obs", 0);
  // The one-call receipt is open, one item for the full value, a subtotal with zero discount, a
  // payment of the same value, and a close carrying the observation.
  const std::vector<Passo> esperado = {{"AbreNaoFiscal", "", 0},
                                       {"RegistraItemNaoFiscal", "A1 12,5", 0},
                                       {"SubtotalizaNaoFiscal", "0", 0},
                                       {"EfetuaPagamentoNaoFiscal", "01 12,5", 0},
                                       {"FechaNaoFiscal", "obs", 0}};
  const std::vector<Passo> passos = driver->Documentos();
  ASSERT_EQ(passos.size(), esperado.size());
  for (size_t i = 0; i < esperado.size(); ++i) {
    EXPECT_EQ(passos[i].op, esperado[i].op);
    EXPECT_EQ(passos[i].texto, esperado[i].texto);
  }
  // Every step went through the component, so each has its log text.
  ASSERT_EQ(logs.size(), 5u);
  EXPECT_EQ(logs[0], "AbreNaoFiscal(  )");
  EXPECT_EQ(logs[1], "RegistraItemNaoFiscal( A1 , 12,5 ,  )");
  // logs[2], the subtotal, is not checked here.
  EXPECT_EQ(logs[3], "EfetuaPagamentoNaoFiscal( 01 , 12,5 , , 0 )");
  EXPECT_EQ(logs[4], "FechaNaoFiscal( obs )");
}

TEST_F(Sequencias, ComprovanteNaoFiscalCanceladoNaFalha) {
  // An unknown payment method is found only after the receipt is open, so the receipt is
  // cancelled, no payment goes out, and the validation message reaches the caller.
  EXPECT_FALHA(driver->EmiteComprovanteNaoFiscal("A1", 12.5, "99", "", 0), Exception, "Forma de Pagamento: 99 inválida");
  const std::vector<std::string> ops = driver->Ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back(), "CancelaNaoFiscal");
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "EfetuaPagamentoNaoFiscal"), 0);
}

// When the cancel fails too, the caller still gets the first error, the one about the unknown
// receipt type ZZ.
TEST_F(Sequencias, FalhaDoCancelamentoNaoEscondeAPrimeira) {
  driver->falhaEm = "CancelaNaoFiscal";
  EXPECT_FALHA(driver->EmiteComprovanteNaoFiscal("ZZ", 1, "01", "", 0), Exception, "Comprovante não fiscal: ZZ inválido");
}

// A refused opening left nothing open, so no cancel is sent that could hit a document the printer
// held before.
TEST_F(Sequencias, AberturaRecusadaNaoCancelaOutroDocumento) {
  driver->falhaEm = "AbreNaoFiscal";
  EXPECT_THROW(driver->EmiteComprovanteNaoFiscal("A1", 1, "01", "", 0), EVornECFSemResposta);
  EXPECT_EQ(driver->Ops(), std::vector<std::string>{"AbreNaoFiscal"});
}

TEST_F(Sequencias, FalhaDepoisDoFechamentoNaoCancelaOComprovante) {
  // The printer closed the receipt; only the mirror of the close fails.
  ecf->OnBobinaAdicionaLinhas = [](const std::string&, const std::string& operacao) {
    // This hook runs after the printer has closed the receipt. Its exception still reaches the
    // caller, but no cancel follows, because the receipt is already finished.
    if (operacao == "fechanaofiscal") throw Exception("espelho indisponível");
  };
  EXPECT_FALHA(driver->EmiteComprovanteNaoFiscal("A1", 12.5, "01", "", 0), Exception, "espelho indisponível");
  const std::vector<std::string> ops = driver->Ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back(), "FechaNaoFiscal");
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "CancelaNaoFiscal"), 0);

  // A close the printer refuses still cancels the receipt left open (the
  // printer is asked first, and holds it open).
  driver->passos.clear();
  // Here the close is refused. The state is read, the receipt is found still open, and it is then
  // cancelled.
  driver->falhaEm = "FechaNaoFiscal";
  driver->aposOperacao = [this](const std::string& op) {
    if (op == "AbreNaoFiscal") driver->estado = estNaoFiscal;
    if (op == "FechaNaoFiscal" || op == "CancelaNaoFiscal") driver->estado = estLivre;
  };
  EXPECT_THROW(driver->EmiteComprovanteNaoFiscal("A1", 12.5, "01", "", 0), EVornECFSemResposta);
  EXPECT_EQ(driver->Ops().back(), "CancelaNaoFiscal");
}

// A step that fails in the driver may have been carried out by the printer
// (its reply lost): the printer is asked before anything is undone, and what
// it holds decides. The printer here opens the receipt at the opening and
// frees itself at the close or the cancel.
TEST_F(Sequencias, FalhaDeResultadoIncertoPerguntaAoECFAntesDeDesfazer) {
  struct Caso {
    const char* nome;
    const char* falhaEm;       // refused: nothing done
    const char* perdeEm;       // done, reply lost
    TVornECFEstado antes;      // the printer before the call
    bool ilegivel;             // the state cannot be read after the failure
    bool cancela;              // CancelaNaoFiscal goes out
    const char* erro;          // what the caller gets ("" none)
  } casos[] = {
      {"abertura recusada", "AbreNaoFiscal", "", estLivre, false, false, "falha em AbreNaoFiscal"},
      {"abertura sem resposta, aberto", "", "AbreNaoFiscal", estLivre, false, true, "sem resposta em AbreNaoFiscal"},
      {"abertura recusada sobre um cupom fiscal", "AbreNaoFiscal", "", estVenda, false, false,
       "falha em AbreNaoFiscal"},
      {"item sem resposta, aberto", "", "RegistraItemNaoFiscal", estLivre, false, true,
       "sem resposta em RegistraItemNaoFiscal"},
      {"pagamento sem resposta, aberto", "", "EfetuaPagamentoNaoFiscal", estLivre, false, true,
       "sem resposta em EfetuaPagamentoNaoFiscal"},
      {"fechamento recusado", "FechaNaoFiscal", "", estLivre, false, true, "falha em FechaNaoFiscal"},
      {"fechamento sem resposta, terminado", "", "FechaNaoFiscal", estLivre, false, false, ""},
      {"fechamento sem resposta, estado ilegível", "", "FechaNaoFiscal", estLivre, true, false, "?"},
      {"item sem resposta, estado ilegível", "", "RegistraItemNaoFiscal", estLivre, true, false, "?"},
  };
  // Each case resets the scripted printer, and falhasRestantes is 1, so only the first matching
  // call fails. aposOperacao models the printer and, in the unreadable cases, makes every state
  // read throw from the lost reply on.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    driver->passos.clear();
    driver->estado = c.antes;
    driver->estadoIlegivel = false;
    driver->falhaEm = c.falhaEm;
    driver->perdeRespostaEm = c.perdeEm;
    driver->falhasRestantes = 1;
    std::vector<std::string> espelho;
    ecf->OnBobinaAdicionaLinhas = [&espelho](const std::string&, const std::string& op) { espelho.push_back(op); };
    driver->aposOperacao = [&](const std::string& op) {
      if (op == "AbreNaoFiscal") driver->estado = estNaoFiscal;
      if (op == "FechaNaoFiscal" || op == "CancelaNaoFiscal") driver->estado = estLivre;
      if (op == c.perdeEm && c.ilegivel) driver->estadoIlegivel = true;
    };
    std::string erro;
    try {
      driver->EmiteComprovanteNaoFiscal("A1", 12.5, "01", "obs", 0);
    } catch (const EVornECFSemResposta& e) {
      erro = Msg(e);
    }
    const std::vector<std::string> ops = driver->Ops();
    // A lost close on a printer found free is treated as done, with no cancel and no error. A lost
    // item or payment on a printer still open is cancelled once.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "CancelaNaoFiscal"), c.cancela ? 1 : 0);
    // Nothing is sent twice.
    for (const char* op : {"AbreNaoFiscal", "RegistraItemNaoFiscal", "EfetuaPagamentoNaoFiscal", "FechaNaoFiscal"})
      EXPECT_LE(std::count(ops.begin(), ops.end(), op), 1) << op;
    // The state was read before the cancel.
    const std::vector<std::string> todas = driver->OpsComEstado();
    const auto cancel = std::find(todas.begin(), todas.end(), "CancelaNaoFiscal");
    // This is checked only for lost replies, whose effect is unknown until the state has been
    // read.
    if (cancel != todas.end() && std::string(c.perdeEm).size()) {
      ASSERT_NE(cancel, todas.begin());
      EXPECT_EQ(*(cancel - 1), "Estado");
    }
    if (std::string(c.erro) == "?") {
      // When the state cannot be read after a lost reply, nothing is undone. The error is
      // MsgEstadoDocumentoDesconhecido, then CRLF, then the original message.
      EXPECT_EQ(erro, std::string(MsgEstadoDocumentoDesconhecido) + "\r\nsem resposta em " + c.perdeEm);
    } else {
      EXPECT_EQ(erro, c.erro);
    }
    // A receipt found finished still gets its close mirrored, even though the lost reply had
    // skipped that step.
    if (std::string(c.erro).empty()) {
      // Finished: the close's mirror, which its lost reply skipped, is done.
      ASSERT_FALSE(espelho.empty());
      EXPECT_EQ(espelho.back(), "fechanaofiscal");
    }
  }
}

// A receipt the payment finishes (the close sends nothing): a payment whose
// reply is lost on a printer found free is kept, and the close goes on.
TEST_F(Sequencias, PagamentoQueTerminaOComprovanteSemRespostaNaoCancela) {
  driver->perdeRespostaEm = "EfetuaPagamentoNaoFiscal";
  driver->aposOperacao = [this](const std::string& op) {
    if (op == "RegistraItemNaoFiscal") driver->estado = estNaoFiscal;
    if (op == "EfetuaPagamentoNaoFiscal") driver->estado = estLivre;
  };
  driver->LerComprovantesNaoFiscais();
  driver->LerFormasPagamento();
  // Concluido is true right after the payment, so the payment finishes this receipt. A lost reply
  // to it on a printer found free is kept, not cancelled, and the close still follows.
  TVornECFNaoFiscalEmCurso doc(*ecf, TVornECFNaoFiscalEmCurso::Item, TVornECFNaoFiscalEmCurso::Pagamento);
  doc.Passo(doc.Abertura, [&] { ecf->AbreNaoFiscal(""); });
  doc.Passo(doc.Item, [&] { ecf->RegistraItemNaoFiscal("A1", 3, ""); });
  doc.Passo(doc.Pagamento, [&] { ecf->EfetuaPagamentoNaoFiscal("01", 3, "", false); });
  EXPECT_TRUE(doc.Concluido());
  doc.Passo(doc.Fechamento, [&] { ecf->FechaNaoFiscal("", 0); });
  EXPECT_EQ(driver->Documentos().back().op, "FechaNaoFiscal");
  const std::vector<std::string> ops = driver->Ops();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "CancelaNaoFiscal"), 0);
}

// A close whose refusal the receipt survives (a message the printer cannot
// print) is closed again only when the printer still holds the receipt.
TEST_F(Sequencias, FechamentoToleradoSoRepeteComOComprovanteAberto) {
  driver->LerComprovantesNaoFiscais();
  for (bool perdida : {true, false}) {
    SCOPED_TRACE(perdida ? "resposta perdida" : "recusa");
    driver->passos.clear();
    driver->estado = estNaoFiscal;
    driver->falhasRestantes = 1;
    driver->falhaEm = perdida ? "" : "FechaNaoFiscal";
    driver->perdeRespostaEm = perdida ? "FechaNaoFiscal" : "";
    driver->aposOperacao = [this](const std::string& op) {
      if (op == "FechaNaoFiscal") driver->estado = estLivre;
    };
    TVornECFNaoFiscalEmCurso doc(*ecf);
    doc.Abriu();
    // Tenta runs the close with a predicate that tolerates any error. After a lost reply the
    // printer is free, Tenta reports the close done and FechaNaoFiscal goes out once. After a
    // refusal the receipt is still open, so a plain close follows, making two.
    if (!doc.Tenta(doc.Fechamento, [&] { ecf->FechaNaoFiscal("MENSAGEM", 0); },
                   [](const std::exception&) { return true; }))
      doc.Passo(doc.Fechamento, [&] { ecf->FechaNaoFiscal("", 0); });
    doc.Conclui();
    const std::vector<std::string> ops = driver->Ops();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "FechaNaoFiscal"), perdida ? 1 : 2);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "CancelaNaoFiscal"), 0);
  }
}

TEST_F(Sequencias, ComprovantePorDescricao) {
  // Both tables are searched by description, ignoring case and outer blanks: "suprimento" finds A2
  // and " dinheiro " finds 01. passos[1] is the item and passos[3] is the payment.
  driver->EmiteComprovanteNaoFiscalDescricao("o", "suprimento", 3, " dinheiro ");
  const std::vector<Passo> passos = driver->Documentos();
  ASSERT_GE(passos.size(), 4u);
  EXPECT_EQ(passos[1].texto, "A2 3");
  EXPECT_EQ(passos[3].texto, "01 3");

  // These searches require an exact match, so "SANGRIAS" does not find SANGRIA and "DIN" does not
  // find DINHEIRO.
  EXPECT_FALHA(driver->EmiteComprovanteNaoFiscalDescricao("", "SANGRIAS", 1, "DINHEIRO"), Exception, "Não existe nenhum Comprovante Não Fiscal cadastrado como: \"SANGRIAS\" ");
  EXPECT_FALHA(driver->Suprimento("", "SANGRIA", 1, "DIN"), Exception, "Não existe nenhuma Forma de Pagamento cadastrada como: \"DIN\" ");  // exact search only
}

// ---- back to the free state ----

TEST_F(Sequencias, RestauraEstadoLivrePorEstado) {
  struct Caso {
    TVornECFEstado estado;
    bool permiteZ;
    std::vector<std::string> ops;
  } casos[] = {
      {estVenda, false, {"CancelaCupom"}},
      {estPagamento, false, {"CancelaCupom"}},
      {estRelatorio, false, {"FechaRelatorio"}},
      {estRequerZ, true, {"ReducaoZ"}},
      {estRequerX, false, {"LeituraX"}},
      {estNaoFiscal, false, {"CancelaNaoFiscal"}},
      {estLivre, false, {}},
      // Not allowed to reduce: no Z, then the closes are tried while not free.
      {estRequerZ, false, {"FechaNaoFiscal", "CancelaNaoFiscal", "FechaRelatorio"}},
      {estDesconhecido, false, {"FechaNaoFiscal", "CancelaNaoFiscal", "FechaRelatorio"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeEstado(c.estado));
    driver->passos.clear();
    driver->estado = c.estado;
    // The action of the state frees the printer; the closes of the tail do not.
    const std::vector<std::string> liberam = {"CancelaCupom", "FechaRelatorio", "ReducaoZ", "LeituraX",
                                              "CancelaNaoFiscal"};
    // caudaSemEfeito marks the states that reach the fallback. There the non-fiscal close, the
    // cancel and the report close leave the printer busy, so all three are tried.
    const bool caudaSemEfeito = (c.estado == estRequerZ && !c.permiteZ) || c.estado == estDesconhecido;
    driver->aposOperacao = [&](const std::string& op) {
      if (!caudaSemEfeito && std::find(liberam.begin(), liberam.end(), op) != liberam.end())
        driver->estado = estLivre;
    };
    // Each state gets its own action, and a state with nothing to do sends nothing. A due
    // reduction is issued only when permiteZ allows it.
    driver->RestauraEstadoLivre(c.permiteZ);
    EXPECT_EQ(driver->Ops(), c.ops);
  }
}

TEST_F(Sequencias, RestauraEstadoLivreBloqueada) {
  // A blocked printer is refused before anything is sent.
  driver->estado = estBloqueada;
  EXPECT_FALHA(driver->RestauraEstadoLivre(true), EVornECFCMDInvalido, "Reduçao Z de hoje já emitida, ECF bloqueado até as 00:00");
  EXPECT_TRUE(driver->Ops().empty());
}

// A failed reduction is followed by a cancel and a second reduction. The second failure is
// swallowed, so RestauraEstadoLivre returns normally.
TEST_F(Sequencias, RestauraEstadoLivreReducaoZNaSegundaTentativa) {
  driver->estado = estRequerZ;
  driver->falhaEm = "ReducaoZ";
  driver->falhasRestantes = 2;  // both tries fail: the second failure is ignored
  driver->RestauraEstadoLivre(true);
  const std::vector<std::string> ops = driver->Ops();
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 3),
            (std::vector<std::string>{"ReducaoZ", "CancelaCupom", "ReducaoZ"}));
}

// A reduction whose reply is lost: the printer is asked, and a reduction it
// made is neither followed by a cancel nor made again.
TEST_F(Sequencias, RestauraEstadoLivreReducaoZSemRespostaNaoCancelaNemRepete) {
  // After a lost reply the state is read and found blocked, so the reduction counts as made: it is
  // not repeated and nothing is cancelled.
  driver->estado = estRequerZ;
  driver->perdeRespostaEm = "ReducaoZ";
  driver->aposOperacao = [this](const std::string& op) {
    if (op == "ReducaoZ") driver->estado = estBloqueada;
  };
  EXPECT_NO_THROW(driver->RestauraEstadoLivre(true));
  const std::vector<std::string> ops = driver->Ops();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "ReducaoZ"), 1);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "CancelaCupom"), 0);

  // The state cannot be read: nothing more goes out, and the caller is told.
  driver->passos.clear();
  // With the state unreadable after the lost reply, nothing more is sent, and the caller gets the
  // combined message.
  driver->estado = estRequerZ;
  driver->aposOperacao = [this](const std::string& op) {
    if (op == "ReducaoZ") driver->estadoIlegivel = true;
  };
  EXPECT_FALHA(driver->RestauraEstadoLivre(true), EVornECFSemResposta,
               std::string(MsgEstadoDocumentoDesconhecido) + "\r\nsem resposta em ReducaoZ");
  EXPECT_EQ(driver->Ops(), std::vector<std::string>{"ReducaoZ"});
}

// When the state's own first action fails, the error goes to the caller unchanged and no fallback
// step is tried.
TEST_F(Sequencias, RestauraEstadoLivreFalhaDaPrimeiraAcaoChegaAoChamador) {
  struct Caso {
    TVornECFEstado estado;
    const char* acao;
  } casos[] = {{estVenda, "CancelaCupom"}, {estRelatorio, "FechaRelatorio"}, {estRequerX, "LeituraX"},
               {estNaoFiscal, "CancelaNaoFiscal"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.acao);
    driver->passos.clear();
    driver->estado = c.estado;
    driver->falhaEm = c.acao;
    driver->falhasRestantes = 1;
    try {
      driver->RestauraEstadoLivre(true);
      ADD_FAILURE() << "devia falhar";
    } catch (const EVornECFSemResposta& e) {
      EXPECT_EQ(Msg(e), std::string("falha em ") + c.acao);
    }
    // Nothing more was tried after the failure.
    EXPECT_EQ(driver->Ops(), std::vector<std::string>{c.acao});
  }
}

TEST_F(Sequencias, RestauraEstadoLivreIgnoraFalhasDoFim) {
  // In the fallback every step is tried even when an earlier one fails, and none of those failures
  // reaches the caller.
  driver->estado = estDesconhecido;
  driver->falhaEm = "FechaNaoFiscal";
  driver->RestauraEstadoLivre(false);
  EXPECT_EQ(driver->Ops(), (std::vector<std::string>{"FechaNaoFiscal", "CancelaNaoFiscal", "FechaRelatorio"}));
}

// ---- may a receipt be opened ----

TEST_F(Sequencias, VerificaPodeAbrirCupomPorEstado) {
  // VerificaPodeAbrirCupom throws EVornECFCMDInvalido with a message chosen by state. States
  // without a message of their own get a generic one naming the model and the state, and estLivre
  // returns true.
  struct Caso {
    TVornECFEstado estado;
    std::string msg;
  } casos[] = {
      {estNaoInicializada, "Impressora nao foi Inicializada (Ativo = false)"},
      {estVenda, "Cupom Fiscal aberto"},
      {estBloqueada, "Reduçao Z de hoje já emitida, ECF bloqueado até as 00:00"},
      {estRequerZ, "Redução Z de dia anterior não emitida.\n Imprima uma Redução Z para poder vender"},
      {estRequerX, "A impressora Teste requer Leitura X todo inicio de dia.\n Imprima uma Leitura X para poder vender"},
      {estPagamento, "Estado da impressora Teste  é \r\n estPagamento (não é Livre) "},
      {estRelatorio, "Estado da impressora Teste  é \r\n estRelatorio (não é Livre) "},
      {estNaoFiscal, "Estado da impressora Teste  é \r\n estNaoFiscal (não é Livre) "},
      {estDesconhecido, "Estado da impressora Teste  é \r\n estDesconhecido (não é Livre) "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeEstado(c.estado));
    driver->estado = c.estado;
    try {
      driver->VerificaPodeAbrirCupom();
      ADD_FAILURE() << "devia recusar";
    } catch (const EVornECFCMDInvalido& e) {
      EXPECT_EQ(Msg(e), c.msg);
    }
  }
  driver->estado = estLivre;
  EXPECT_TRUE(driver->VerificaPodeAbrirCupom());
}

// ---- paper ----

TEST_F(Sequencias, AvancoECorte) {
  // PulaLinhas(0) falls back to LinhasEntreCupons, here four newlines, while PulaLinhas(2) sends
  // two. CortaPapel sends three newlines.
  ecf->SetLinhasEntreCupons(4);
  driver->PulaLinhas(0);
  driver->PulaLinhas(2);
  driver->CortaPapel(true);
  ASSERT_EQ(driver->passos.size(), 3u);
  EXPECT_EQ(driver->passos[0].texto, "\n\n\n\n");
  EXPECT_EQ(driver->passos[1].texto, "\n\n");
  EXPECT_EQ(driver->passos[2].texto, "\n\n\n");
}

TEST_F(Sequencias, RecarregaTabelasIgnoraFalhaDoFechamento) {
  driver->falhaEm = "FechaRelatorio";
  // Any open report is closed first and its failure ignored. Then the rates, payment methods and
  // non-fiscal receipts are read again, in that order.
  driver->RecarregaTabelas();
  EXPECT_EQ(driver->Ops(), (std::vector<std::string>{"FechaRelatorio", "LerAliquotas", "LerFormasPagamento",
                                                     "LerComprovantesNaoFiscais"}));
}

// ---- lookups ----

TEST_F(Sequencias, AchaAliquota) {
  struct Caso {
    std::string entrada;
    std::string indice;   // empty: none expected
    std::string texto;    // the text afterwards
  } casos[] = {
      {"18", "01", "01"},       // the first rate of 18 percent, of either kind
      {"18T", "01", "01"},
      {"18S", "02", "02"},
      {"T03", "03", "03"},
      {"t03", "03", "03"},
      {"  17,4", "04", "04"},
      {"17.40T", "04", "04"},   // 17.40 is 1739.99... hundredths in binary
      {"5S", "05", "05"},       // a kind stored in lower case
      {"F", "", "FF"},
      {"ff", "", "FF"},
      {"I", "", "II"},
      {"N", "", "NN"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    std::string a = c.entrada;
    TVornECFAliquota* r = driver->AchaAliquota(a);
    if (c.indice.empty()) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->Indice, c.indice);
    }
    EXPECT_EQ(a, c.texto);
  }
}

// When a rate is not found, the message shows the number without its kind. Text that cannot be
// parsed is shown upper-cased, and blank text counts as invalid, not as zero.
TEST_F(Sequencias, AchaAliquotaRecusa) {
  struct Caso {
    std::string entrada, msg;
  } casos[] = {
      {"25", "Aliquota não encontrada: 25"},
      {"7S", "Aliquota não encontrada: 7"},
      {"T09", "Aliquota não encontrada: 09"},
      {"abc", "Aliquota inválida: ABC"},
      {"", "Aliquota inválida: "},      // an empty text is no rate
      {"   ", "Aliquota inválida: "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    std::string a = c.entrada;
    try {
      driver->AchaAliquota(a);
      ADD_FAILURE() << "devia recusar";
    } catch (const EVornECFCMDInvalido& e) {
      EXPECT_EQ(Msg(e), c.msg);
    }
  }
}

// A trailing T or S is removed and returned. Otherwise a space is returned and the text is left as
// it was, which includes empty text.
TEST_F(Sequencias, ExtraiTipoAliquota) {
  std::string a = "18T";
  EXPECT_EQ(driver->ExtraiTipoAliquota(a), 'T');
  EXPECT_EQ(a, "18");
  EXPECT_EQ(driver->ExtraiTipoAliquota(a), ' ');
  EXPECT_EQ(a, "18");
  a.clear();
  EXPECT_EQ(driver->ExtraiTipoAliquota(a), ' ');
}

TEST_F(Sequencias, AchaAliquotaValorEIndice) {
  EXPECT_EQ(driver->AchaAliquotaValor('S', 18.004)->Indice, "02");
  EXPECT_EQ(driver->AchaAliquotaValor(' ', 17.395)->Indice, "04");  // halves go up
  EXPECT_EQ(driver->AchaAliquotaValor('T', 18.006), nullptr);
  EXPECT_EQ(driver->AchaAliquotaIndice("04")->Aliquota, 17.4);
  // Index lookup compares the whole string, so "4" does not find "04".
  EXPECT_EQ(driver->AchaAliquotaIndice("4"), nullptr);
}

TEST_F(Sequencias, AchaPorDescricao) {
  // A lookup that is not exact takes the first entry, in table order, that the key prefixes,
  // ignoring case. An exact lookup ignores case and the blanks around both texts.
  struct Caso {
    std::string descricao;
    bool exata;
    std::string indice;
  } casos[] = {
      {"DIN", false, "01"},
      {"din", false, "01"},
      {"DIN", true, ""},
      {" dinheiro ", true, "01"},
      {"CARTAO", false, "02"},          // the first entry it prefixes
      {"cartao", true, "03"},
      {"cartao credito", true, "02"},   // the entry's trailing blanks do not count
      {"", false, "01"},                // an empty key prefixes everything
      {"PIX", false, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.descricao + (c.exata ? " exata" : ""));
    TVornECFFormaPagamento* f = driver->AchaFPGDescricao(c.descricao, c.exata);
    if (c.indice.empty()) {
      EXPECT_EQ(f, nullptr);
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->Indice, c.indice);
    }
  }
  // The other tables follow the same rules. The unit "kg " matches " Kg " once both are trimmed.
  EXPECT_EQ(driver->AchaCNFDescricao("sup", false)->Indice, "A2");
  EXPECT_EQ(driver->AchaRGDescricao("fechamento caixa", true)->Indice, "01");
  EXPECT_EQ(driver->AchaUMDDescricao("kg ")->Indice, "1");
}

// Index lookups are exact and case-sensitive. AchaCNFFormaPagamento returns the receipt type tied
// to a payment method, or null when none is.
TEST_F(Sequencias, AchaPorIndice) {
  EXPECT_EQ(driver->AchaFPGIndice("03")->Descricao, "CARTAO");
  EXPECT_EQ(driver->AchaFPGIndice("3"), nullptr);
  EXPECT_EQ(driver->AchaCNFIndice("A1")->Descricao, "SANGRIA");
  EXPECT_EQ(driver->AchaCNFIndice("a1"), nullptr);  // case matters
  EXPECT_EQ(driver->AchaCNFFormaPagamento("01")->Indice, "A2");
  EXPECT_EQ(driver->AchaCNFFormaPagamento("02"), nullptr);
  EXPECT_EQ(driver->AchaRGIndice("01")->Descricao, "FECHAMENTO CAIXA");
  EXPECT_EQ(driver->AchaUMDIndice("1")->Indice, "1");
}

TEST_F(Sequencias, TabelaQueOLeitorNaoCriou) {
  // A table the reader left null makes both lookups return null instead of failing.
  driver->semFormasPagamento = true;
  EXPECT_EQ(driver->AchaFPGIndice("01"), nullptr);
  EXPECT_EQ(driver->AchaFPGDescricao("DINHEIRO", true), nullptr);
}

TEST_F(Sequencias, TabelaLidaUmaVezSo) {
  // The first lookup reads the table. Later lookups, of either kind, use the loaded rows without
  // reading it again.
  driver->AchaFPGIndice("01");
  driver->AchaFPGDescricao("x", false);
  const auto ops = driver->Ops();
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "LerFormasPagamento"), 1);
}

}  // namespace
