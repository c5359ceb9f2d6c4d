// The fiscal-printer component: defaults, settings with behaviour of their
// own, the model change carrying every driver-held setting and event, and
// activation (model check, failed probe, open receipt, operator name).
#include <gtest/gtest.h>

#include "apoio/Falha.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "drivers/VornECFModelos.h"
#include "platform/Sistema.h"
#include "apoio/PastaTemporaria.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

using sim::PastaTemporaria;

// What the driver doubles saw, kept outside them so it outlives each driver.
struct Registro {
  // Count of DriverDuble constructions. The factory builds one only for Bematech and Schalter, so
  // the tests compare this count with how many model changes went to a driver double.
  int Criados = 0;
  // Incremented after the base activation returns but before the simulated probe failure, so
  // failed probes are counted too.
  int Ativacoes = 0;
  int Desativacoes = 0;  // deactivations of an active driver
  // Counted before the FalhaEstado throw, so a failed state read still shows up here.
  int LeiturasEstado = 0;
  int LeiturasUltimoItem = 0;
  int LeiturasSubtotal = 0;
  // Every name passed to IdentificaOperador, in call order, including names whose identification
  // then fails.
  std::vector<std::string> Operadores;

  bool FalhaSonda = false;           // the probe after opening the port fails
  bool FalhaSemDesativar = false;    // ... and the driver forgets to close
  bool CupomAberto = false;          // the printer reports a receipt in sale
  bool FalhaEstado = false;          // reading the state fails
  // A countdown. For example, 1 makes the next identification record the name and throw, and every
  // later one succeed.
  int FalhasOperador = 0;            // the next n identifications fail
};

// A printer driver as the families build them: its own line settings and
// model text, a probe after the base activation, the operator command.
class DriverDuble : public TVornECFClass {
public:
  // Gives the double a line setting of its own (19200 baud, RTS/CTS), so the model-change tests
  // can tell whether a driver's line replaced the one set before.
  DriverDuble(TVornECF* dono, Registro* r) : TVornECFClass(dono), r_(r) {
    ++r_->Criados;
    fpModeloStr = "Teste";
    fpDevice->SetBaud(19200);
    fpDevice->SetHandShake(hsRTS_CTS);
  }
  // Runs the base activation first, so the port is open when the probe fails. With
  // FalhaSemDesativar the driver throws while still active, which tests whether the component
  // cleans up by itself.
  void Ativar() override {
    TVornECFClass::Ativar();
    ++r_->Ativacoes;
    if (r_->FalhaSonda) {
      if (!r_->FalhaSemDesativar) Desativar();
      throw EVornECFNaoInicializado("Erro inicializando a impressora Teste\r\nsem resposta");
    }
  }
  // Counts only when the driver is active, so a Desativar on an inactive driver leaves the count
  // alone. That lets tests prove a second deactivation does nothing.
  void Desativar() override {
    if (fpAtivo) ++r_->Desativacoes;
    TVornECFClass::Desativar();
  }
  // Returning estVenda for an open receipt is what makes activation go on to read the last item
  // and the subtotal.
  TVornECFEstado Estado() override {
    ++r_->LeiturasEstado;
    if (r_->FalhaEstado) throw EVornECFSemResposta("Impressora Teste não está respondendo");
    return r_->CupomAberto ? estVenda : estLivre;
  }
  // The fixed value is never checked; only the read count matters.
  int NumUltimoItem() override {
    ++r_->LeiturasUltimoItem;
    return 4;
  }
  double Subtotal() override {
    ++r_->LeiturasSubtotal;
    return 12.5;
  }
  // The name is recorded before the possible failure, so failed attempts appear in Operadores as
  // well.
  void IdentificaOperador(const std::string& nome) override {
    r_->Operadores.push_back(nome);
    if (r_->FalhasOperador > 0) {
      --r_->FalhasOperador;
      throw EVornECFSemResposta("Impressora Teste não está respondendo");
    }
  }

private:
  // Not owned. It points at the fixture's Registro, which outlives every driver.
  Registro* r_;
};

// A driver whose construction fails after the base reset the line.
class DriverQueNaoConstroi : public TVornECFClass {
public:
  // The throw comes from the body, after the base constructor has run. The model-change test
  // checks that the component's line and driver are left as they were anyway.
  explicit DriverQueNaoConstroi(TVornECF* dono) : TVornECFClass(dono) { throw Exception("driver indisponível"); }
};

// Bematech and Schalter make driver doubles, Mecaf fails to build; the other
// models keep the table.
class FabricaDeTeste {
public:
  // Installs the factory before the fixture's component is built. The lambda captures the Registro
  // pointer by value, so every driver it makes writes into the same record.
  explicit FabricaDeTeste(Registro* r) {
    DefineFabricaDriver([r](TVornECFModelo m, TVornECF* dono) -> std::unique_ptr<TVornECFClass> {
      if (m == ecfBematech || m == ecfSchalter) return std::make_unique<DriverDuble>(dono, r);
      if (m == ecfMecaf) return std::make_unique<DriverQueNaoConstroi>(dono);
      return nullptr;
    });
  }
  // Clears the factory with an empty function, so a later fixture starts without these doubles.
  ~FabricaDeTeste() { DefineFabricaDriver({}); }
};

// Members are built in declaration order and destroyed in reverse. The bench, the record and the
// factory therefore exist before the component and outlive it, so the component's drivers can
// still write to the record when they are destroyed.
class ComponenteTest : public ::testing::Test {
protected:
  sim::Bancada bancada;
  PastaTemporaria pasta;
  Registro reg;
  FabricaDeTeste fabrica{&reg};
  TVornECF ecf;

  // Uses a file inside the temporary folder as the port, so activation opens a file rather than a
  // scripted serial line.
  void PortaArquivo() { ecf.SetPorta(pasta / "cupom.txt"); }
};

// ---- defaults ----

TEST_F(ComponenteTest, ValoresIniciais) {
  // Every setting as a freshly built component has it, with no model chosen.
  EXPECT_EQ(ecf.Modelo(), ecfNenhum);
  EXPECT_EQ(ecf.Porta(), "COM1");
  EXPECT_TRUE(ecf.ReTentar());
  EXPECT_EQ(ecf.TimeOut(), 3);
  EXPECT_EQ(ecf.IntervaloAposComando(), 100);
  EXPECT_FALSE(ecf.DescricaoGrande());
  EXPECT_FALSE(ecf.GavetaSinalInvertido());
  EXPECT_EQ(ecf.Operador(), "");
  EXPECT_EQ(ecf.MsgAguarde(), "Aguardando a resposta da Impressora: %d segundos");
  EXPECT_EQ(ecf.MsgTrabalhando(), "Impressora está trabalhando");
  EXPECT_TRUE(ecf.ExibeMensagem());
  EXPECT_EQ(ecf.TempoInicioMsg(), 3);
  EXPECT_FALSE(ecf.ArredondaPorQtd());
  EXPECT_TRUE(ecf.BloqueiaMouseTeclado());
  EXPECT_EQ(ecf.MsgPoucoPapel(), 30);
  EXPECT_EQ(ecf.MsgRelatorio(), "Imprimindo %s  %dª Via ");
  EXPECT_EQ(ecf.PausaRelatorio(), 5);
  EXPECT_EQ(ecf.MsgPausaRelatorio(), "Destaque a %dª via, <ENTER> proxima, %d seg.");
  EXPECT_EQ(ecf.LinhasEntreCupons(), 7);
  EXPECT_EQ(ecf.MaxLinhasBuffer(), 0);
  EXPECT_EQ(ecf.FormMsgFonte(), TFonte{});
  EXPECT_EQ(ecf.FormMsgColor(), clHighlight);
  EXPECT_FALSE(ecf.OnMsgAguarde());
  EXPECT_FALSE(ecf.OnAguardandoRespostaChange());
  EXPECT_FALSE(ecf.OnMsgPoucoPapel());
  EXPECT_FALSE(ecf.OnMsgRetentar());
  EXPECT_EQ(ecf.DecimaisPreco(), 3);
  EXPECT_EQ(ecf.DecimaisQtd(), 3);
  EXPECT_EQ(ecf.MemoBobina(), nullptr);
  EXPECT_EQ(ecf.MemoParams(), MemoParamsPadrao());
  EXPECT_FALSE(ecf.OnBobinaAdicionaLinhas);
  EXPECT_EQ(ecf.RFD(), nullptr);
  EXPECT_EQ(ecf.ArqLOG(), "");
  EXPECT_FALSE(ecf.Ativo());

  // The device is a named subcomponent owned by the component and starts at 9600 baud.
  ASSERT_NE(ecf.Device(), nullptr);
  EXPECT_EQ(ecf.Device()->Name(), "VornDevice");
  EXPECT_TRUE(ecf.Device()->SubComponent());
  EXPECT_EQ(ecf.Device()->Owner(), &ecf);
  EXPECT_EQ(ecf.Device()->Baud(), 9600);
  // Even with no model there is a driver object, describing itself as undefined.
  ASSERT_NE(ecf.ECF(), nullptr);
  EXPECT_EQ(ecf.ECF()->DescricaoModelo(), "Não Definido");
  EXPECT_EQ(reg.Criados, 0);  // the first driver is the plain base
}

// ---- settings with behaviour ----

TEST_F(ComponenteTest, TempoInicioMsgLimitadoAoTimeOut) {
  // TempoInicioMsg is capped at TimeOut. With a time-out of 6, asking for 10 gives 6, while 4 is
  // kept as given.
  ecf.SetTimeOut(6);
  ecf.SetTempoInicioMsg(10);
  EXPECT_EQ(ecf.TempoInicioMsg(), 6);
  ecf.SetTempoInicioMsg(4);
  EXPECT_EQ(ecf.TempoInicioMsg(), 4);
  // Asks for 10 again, which is stored as 6. The model change then writes the time-out back before
  // TempoInicioMsg, so the value stays 6 rather than being capped against another time-out.
  ecf.SetTempoInicioMsg(10);
  ecf.SetModelo(ecfBematech);
  EXPECT_EQ(ecf.TempoInicioMsg(), 6);
  EXPECT_EQ(ecf.TimeOut(), 6);
}

// Price decimals accept 0 to 3 and quantity decimals accept 0 to 4, both limits included.
TEST_F(ComponenteTest, FaixasDasDecimais) {
  for (int v : {0, 1, 2, 3}) {
    ecf.SetDecimaisPreco(v);
    EXPECT_EQ(ecf.DecimaisPreco(), v);
  }
  for (int v : {0, 4, 2}) {
    ecf.SetDecimaisQtd(v);
    EXPECT_EQ(ecf.DecimaisQtd(), v);
  }
  // An out-of-range value throws and leaves the last accepted value, which is 3 from the loop
  // above.
  for (int v : {-1, 4}) {
    try {
      ecf.SetDecimaisPreco(v);
      ADD_FAILURE() << v;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Valor de DecimaisPreco deve estar entre 0-3");
    }
    EXPECT_EQ(ecf.DecimaisPreco(), 3);
  }
  for (int v : {-1, 5}) {
    try {
      ecf.SetDecimaisQtd(v);
      ADD_FAILURE() << v;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Valor de DecimaisQtd deve estar entre 0-4");
    }
    // Still 2, the last value accepted in the quantity loop.
    EXPECT_EQ(ecf.DecimaisQtd(), 2);
  }
}

// Serial port names are stored in upper case and kept by the device. The component reads the
// time-out back from the device: 0 becomes 1, and a value set straight on the device is visible
// through the component.
TEST_F(ComponenteTest, PortaETimeOutSaoDoDevice) {
  ecf.SetPorta("com2");
  EXPECT_EQ(ecf.Porta(), "COM2");
  EXPECT_EQ(ecf.Device()->Porta(), "COM2");
  ecf.SetTimeOut(0);
  EXPECT_EQ(ecf.TimeOut(), 1);
  ecf.Device()->SetTimeOut(12);
  EXPECT_EQ(ecf.TimeOut(), 12);
}

// The setters copy their argument, so later changes to the local font or list do not reach the
// component.
TEST_F(ComponenteTest, FonteEParametrosSaoCopiados) {
  TFonte f;
  f.Nome = "Courier";
  f.Negrito = true;
  ecf.SetFormMsgFonte(f);
  f.Nome = "Outra";
  EXPECT_EQ(ecf.FormMsgFonte().Nome, "Courier");
  EXPECT_TRUE(ecf.FormMsgFonte().Negrito);

  TLinhas p = {"[Formato]", "Colunas=40"};
  ecf.SetMemoParams(p);
  p.clear();
  EXPECT_EQ(ecf.MemoParams(), (TLinhas{"[Formato]", "Colunas=40"}));
}

// ---- model change ----

TEST_F(ComponenteTest, TrocaDeModeloGuardaCadaConfiguracaoEEvento) {
  // One counter per event handler. Each check calls the handler the getter returns and expects
  // exactly one more call, which proves the handler itself survived, not just some handler.
  int aguarde = 0, pouco = 0, retentar = 0, aguardando = 0;
  struct Item {
    const char* nome;
    std::function<void()> muda;
    std::function<bool()> confere;
  };
  // In the order of the write-back: the time-out before TempoInicioMsg.
  const std::vector<Item> itens = {
      {"ReTentar", [&] { ecf.SetReTentar(false); }, [&] { return !ecf.ReTentar(); }},
      {"TimeOut", [&] { ecf.SetTimeOut(9); }, [&] { return ecf.TimeOut() == 9; }},
      {"IntervaloAposComando", [&] { ecf.SetIntervaloAposComando(250); },
       [&] { return ecf.IntervaloAposComando() == 250; }},
      {"TempoInicioMsg", [&] { ecf.SetTempoInicioMsg(7); }, [&] { return ecf.TempoInicioMsg() == 7; }},
      {"Operador", [&] { ecf.SetOperador("Joana"); }, [&] { return ecf.Operador() == "Joana"; }},
      {"MsgAguarde", [&] { ecf.SetMsgAguarde("Espere %d s"); }, [&] { return ecf.MsgAguarde() == "Espere %d s"; }},
      {"MsgTrabalhando", [&] { ecf.SetMsgTrabalhando("Ocupada"); },
       [&] { return ecf.MsgTrabalhando() == "Ocupada"; }},
      {"MsgRelatorio", [&] { ecf.SetMsgRelatorio("Rel %s %d"); }, [&] { return ecf.MsgRelatorio() == "Rel %s %d"; }},
      {"MsgPausaRelatorio", [&] { ecf.SetMsgPausaRelatorio("Via %d, %d s"); },
       [&] { return ecf.MsgPausaRelatorio() == "Via %d, %d s"; }},
      {"PausaRelatorio", [&] { ecf.SetPausaRelatorio(2); }, [&] { return ecf.PausaRelatorio() == 2; }},
      {"LinhasEntreCupons", [&] { ecf.SetLinhasEntreCupons(3); }, [&] { return ecf.LinhasEntreCupons() == 3; }},
      {"MaxLinhasBuffer", [&] { ecf.SetMaxLinhasBuffer(4); }, [&] { return ecf.MaxLinhasBuffer() == 4; }},
      {"ArredondaPorQtd", [&] { ecf.SetArredondaPorQtd(true); }, [&] { return ecf.ArredondaPorQtd(); }},
      {"DecimaisPreco", [&] { ecf.SetDecimaisPreco(2); }, [&] { return ecf.DecimaisPreco() == 2; }},
      {"ArqLOG", [&] { ecf.SetArqLOG("vornlog.txt"); }, [&] { return ecf.ArqLOG() == "vornlog.txt"; }},
      {"DecimaisQtd", [&] { ecf.SetDecimaisQtd(4); }, [&] { return ecf.DecimaisQtd() == 4; }},
      {"ExibeMensagem", [&] { ecf.SetExibeMensagem(false); }, [&] { return !ecf.ExibeMensagem(); }},
      {"BloqueiaMouseTeclado", [&] { ecf.SetBloqueiaMouseTeclado(false); },
       [&] { return !ecf.BloqueiaMouseTeclado(); }},
      {"MsgPoucoPapel", [&] { ecf.SetMsgPoucoPapel(45); }, [&] { return ecf.MsgPoucoPapel() == 45; }},
      {"OnMsgAguarde", [&] { ecf.SetOnMsgAguarde([&](const std::string&) { ++aguarde; }); },
       [&] {
         // Captures the count first, so repeated checks across the three model changes each expect
         // exactly one new call.
         const int antes = aguarde;
         // A null handler skips the call, so a lost event fails the check instead of crashing.
         if (auto e = ecf.OnMsgAguarde()) e("x");
         return aguarde == antes + 1;
       }},
      {"OnMsgPoucoPapel", [&] { ecf.SetOnMsgPoucoPapel([&](void*) { ++pouco; }); },
       [&] {
         const int antes = pouco;
         if (auto e = ecf.OnMsgPoucoPapel()) e(nullptr);
         return pouco == antes + 1;
       }},
      {"OnMsgRetentar",
       [&] { ecf.SetOnMsgRetentar([&](const std::string&, const std::string&, bool& r) { ++retentar, r = true; }); },
       [&] {
         const int antes = retentar;
         bool r = false;
         if (auto e = ecf.OnMsgRetentar()) e("m", "LerResposta", r);
         // Also requires the by-reference retry flag to come back true, set by the surviving
         // handler.
         return retentar == antes + 1 && r;
       }},
      {"OnAguardandoRespostaChange", [&] { ecf.SetOnAguardandoRespostaChange([&](void*) { ++aguardando; }); },
       [&] {
         const int antes = aguardando;
         if (auto e = ecf.OnAguardandoRespostaChange()) e(nullptr);
         return aguardando == antes + 1;
       }},
      {"DescricaoGrande", [&] { ecf.SetDescricaoGrande(true); }, [&] { return ecf.DescricaoGrande(); }},
  };
  // Every change is applied to the default base driver, before any model is chosen.
  for (const auto& i : itens) i.muda();

  TVornECFClass* antes = ecf.ECF();
  // Moves to a factory double (Bematech), then to a driver from the table (Daruma, for which the
  // factory returns null), then back to none. Each step must build a new driver object and carry
  // over every item.
  for (TVornECFModelo m : {ecfBematech, ecfDaruma, ecfNenhum}) {
    ecf.SetModelo(m);
    ASSERT_EQ(ecf.Modelo(), m);
    EXPECT_NE(ecf.ECF(), antes);
    antes = ecf.ECF();
    for (const auto& i : itens) EXPECT_TRUE(i.confere()) << i.nome << " perdido ao mudar para " << NomeModelo(m);
  }
  // Only the move to Bematech built a DriverDuble.
  EXPECT_EQ(reg.Criados, 1);
}

// Choosing the model already in use keeps the same driver object and builds nothing.
TEST_F(ComponenteTest, MesmoModeloNaoRecriaODriver) {
  ecf.SetModelo(ecfBematech);
  TVornECFClass* d = ecf.ECF();
  ecf.SetModelo(ecfBematech);
  EXPECT_EQ(ecf.ECF(), d);
  EXPECT_EQ(reg.Criados, 1);
}

TEST_F(ComponenteTest, TrocaDeModeloDescartaALinhaDaJanela) {
  // The baud set here is later discarded by the model change.
  ecf.Device()->SetBaud(115200);  // stored with the window
  EXPECT_EQ(ecf.Device()->Baud(), 115200);
  ecf.SetModelo(ecfBematech);  // its driver sets its own line
  // The double's constructor values replace the 115200.
  EXPECT_EQ(ecf.Device()->Baud(), 19200);
  EXPECT_EQ(ecf.Device()->HandShake(), hsRTS_CTS);

  ecf.Device()->SetBaud(115200);
  ecf.SetModelo(ecfNenhum);  // no driver of its own: the plain base
  // The plain base driver gives the device defaults of 9600 baud and no handshake.
  EXPECT_EQ(ecf.Device()->Baud(), 9600);
  EXPECT_EQ(ecf.Device()->HandShake(), hsNenhum);
}

// A model change while active is refused. The model, the driver object and the active state of
// both component and driver all stay as they were.
TEST_F(ComponenteTest, TrocaDeModeloRecusadaComECFAtivo) {
  ecf.SetModelo(ecfBematech);
  PortaArquivo();
  ecf.Ativar();
  TVornECFClass* d = ecf.ECF();
  EXPECT_FALHA(ecf.SetModelo(ecfDaruma), Exception, "Não é possível mudar o Modelo com o ECF Ativo");
  EXPECT_EQ(ecf.Modelo(), ecfBematech);
  EXPECT_EQ(ecf.ECF(), d);
  EXPECT_TRUE(ecf.Ativo());
  EXPECT_TRUE(d->Ativo());
}

// The Mecaf factory throws from inside the driver constructor, and the message reaches the caller
// unchanged.
TEST_F(ComponenteTest, DriverQueNaoConstroiDeixaTudoComoEstava) {
  ecf.SetModelo(ecfBematech);
  ecf.SetOperador("Ana");
  TVornECFClass* d = ecf.ECF();
  EXPECT_FALHA(ecf.SetModelo(ecfMecaf), Exception, "driver indisponível");
  // After the failed build, the model, the driver, the operator and the previous driver's line
  // (19200, RTS/CTS) are all unchanged.
  EXPECT_EQ(ecf.Modelo(), ecfBematech);
  EXPECT_EQ(ecf.ECF(), d);
  EXPECT_EQ(ecf.Operador(), "Ana");
  EXPECT_EQ(ecf.Device()->Baud(), 19200);
  EXPECT_EQ(ecf.Device()->HandShake(), hsRTS_CTS);
  // The component goes on working.
  ecf.SetModelo(ecfDaruma);
  EXPECT_EQ(ecf.Modelo(), ecfDaruma);
  EXPECT_EQ(ecf.Operador(), "Ana");
}

// ---- activation ----

TEST_F(ComponenteTest, AtivarSemModeloNaoFazNada) {
  // Both the log and the port are files in the temporary folder. Their absence afterwards shows
  // the model check runs before anything is opened or written.
  const std::string log = pasta / "vornlog.txt";
  ecf.SetArqLOG(log);
  PortaArquivo();
  EXPECT_FALHA(ecf.Ativar(), Exception, "Modelo não definido");
  EXPECT_FALSE(ecf.Ativo());
  EXPECT_FALSE(ecf.ECF()->Ativo());
  EXPECT_FALSE(ecf.Device()->Ativo());
  EXPECT_EQ(ecf.ECF()->OperacaoLog(), "");
  EXPECT_FALSE(ArquivoExiste(log));
  EXPECT_FALSE(ArquivoExiste(ecf.Porta()));  // the file port was not even touched
}

TEST_F(ComponenteTest, AtivarEDesativar) {
  ecf.SetModelo(ecfBematech);
  PortaArquivo();
  // SetAtivo(true) activates just as Ativar does: component, driver and device all become active.
  ecf.SetAtivo(true);
  EXPECT_TRUE(ecf.Ativo());
  EXPECT_TRUE(ecf.ECF()->Ativo());
  EXPECT_TRUE(ecf.Device()->Ativo());
  EXPECT_EQ(reg.Ativacoes, 1);

  ecf.Ativar();  // active: nothing
  EXPECT_EQ(reg.Ativacoes, 1);
  // The first activation read the state once, and the second Ativar call read nothing.
  EXPECT_EQ(reg.LeiturasEstado, 1);

  ecf.SetAtivo(false);
  EXPECT_FALSE(ecf.Ativo());
  EXPECT_FALSE(ecf.ECF()->Ativo());
  EXPECT_FALSE(ecf.Device()->Ativo());
  // Exactly one counted deactivation, coming from the active driver.
  EXPECT_EQ(reg.Desativacoes, 1);
  ecf.Desativar();  // inactive: nothing
  EXPECT_EQ(reg.Desativacoes, 1);
}

// Runs both variants: a driver that closes itself on the failed probe, and one that stays active.
// In both, the component, the driver and the device must end inactive.
TEST_F(ComponenteTest, SondaQueFalhaDeixaTudoInativo) {
  ecf.SetModelo(ecfBematech);
  PortaArquivo();
  reg.FalhaSonda = true;
  for (bool esquece : {false, true}) {
    reg.FalhaSemDesativar = esquece;
    EXPECT_FALHA(ecf.Ativar(), EVornECFNaoInicializado, "Erro inicializando a impressora Teste\r\nsem resposta");
    EXPECT_FALSE(ecf.Ativo()) << esquece;
    EXPECT_FALSE(ecf.ECF()->Ativo()) << esquece;
    EXPECT_FALSE(ecf.Device()->Ativo()) << esquece;
  }
  // Neither the state read nor the operator identification happened, so both come after a
  // successful driver activation.
  EXPECT_TRUE(reg.Operadores.empty());
  EXPECT_EQ(reg.LeiturasEstado, 0);

  // Once the probe passes, the same driver activates normally.
  reg.FalhaSonda = false;
  ecf.Ativar();
  EXPECT_TRUE(ecf.Ativo());
}

// With the printer in a free state, activation reads only the state.
TEST_F(ComponenteTest, CupomAbertoNaAtivacaoLeItemESubtotal) {
  ecf.SetModelo(ecfBematech);
  PortaArquivo();
  ecf.Ativar();
  EXPECT_EQ(reg.LeiturasEstado, 1);
  EXPECT_EQ(reg.LeiturasUltimoItem, 0);
  EXPECT_EQ(reg.LeiturasSubtotal, 0);
  // Deactivates so that the next Ativar runs a full activation instead of doing nothing.
  ecf.Desativar();

  reg.CupomAberto = true;
  ecf.Ativar();
  // With a receipt in sale, the same activation also reads the last item and the subtotal, once
  // each.
  EXPECT_EQ(reg.LeiturasEstado, 2);
  EXPECT_EQ(reg.LeiturasUltimoItem, 1);
  EXPECT_EQ(reg.LeiturasSubtotal, 1);
}

// The port opens, but the failed state read makes Ativar throw and leaves the component, the
// driver and the device all inactive.
TEST_F(ComponenteTest, EstadoQueFalhaNaAtivacaoDesativa) {
  ecf.SetModelo(ecfBematech);
  PortaArquivo();
  reg.FalhaEstado = true;
  EXPECT_THROW(ecf.Ativar(), EVornECFSemResposta);
  EXPECT_FALSE(ecf.Ativo());
  EXPECT_FALSE(ecf.ECF()->Ativo());
  EXPECT_FALSE(ecf.Device()->Ativo());
}

TEST_F(ComponenteTest, OperadorEnviadoNaPrimeiraAtivacaoEQuandoMuda) {
  ecf.SetModelo(ecfBematech);
  PortaArquivo();
  // Deactivates and then activates, so each call runs a full activation.
  auto reativa = [&] {
    ecf.Desativar();
    ecf.Ativar();
  };

  ecf.Ativar();
  EXPECT_EQ(reg.Operadores, (std::vector<std::string>{""}));  // pending from construction
  reativa();
  // The name has not changed, so it is not sent again.
  EXPECT_EQ(reg.Operadores.size(), 1u);

  ecf.SetOperador("Ana");
  reativa();
  EXPECT_EQ(reg.Operadores, (std::vector<std::string>{"", "Ana"}));
  ecf.SetOperador("Ana");  // no change: not pending
  reativa();
  EXPECT_EQ(reg.Operadores.size(), 2u);

  // A failed identification is ignored and stays pending.
  ecf.SetOperador("Bia");
  // One failure: the next reactivation records the new name and throws, yet the activation still
  // completes.
  reg.FalhasOperador = 1;
  reativa();
  EXPECT_TRUE(ecf.Ativo());
  // The name is still pending after the failure, so this reactivation sends it again and succeeds.
  // The one after sends nothing, which is why the list holds two copies of the name.
  reativa();
  reativa();
  EXPECT_EQ(reg.Operadores, (std::vector<std::string>{"", "Ana", "Bia", "Bia"}));

  // A model change raises it again for a name that is set.
  ecf.Desativar();
  // Deactivates first, because model changes are refused while active. The new double gets the
  // name once more on its first activation.
  ecf.SetModelo(ecfSchalter);
  ecf.Ativar();
  EXPECT_EQ(reg.Operadores, (std::vector<std::string>{"", "Ana", "Bia", "Bia", "Bia"}));
}

TEST_F(ComponenteTest, DestruirDesativa) {
  {
    // A second component built inside this scope uses the same factory and the same record.
    TVornECF outro;
    outro.SetModelo(ecfBematech);
    outro.SetPorta(pasta / "outro.txt");
    outro.Ativar();
    EXPECT_EQ(reg.Desativacoes, 0);
  }
  // Destroying the active component deactivated its driver exactly once.
  EXPECT_EQ(reg.Desativacoes, 1);
}

TEST_F(ComponenteTest, PortaProcurarBuscaEmQualquerCaixa) {
  // A printer that ignores whatever it receives, attached at COM4, the only port connected in this
  // bench.
  struct Mudo : sim::SimImpressora {
    void Recebe(const std::string&) override {}
  } impressora;
  bancada.Conecta("COM4", &impressora);
  ecf.SetModelo(ecfBematech);
  // The search word in any letter case, and also an empty port, all make activation find COM4 and
  // store it as the port. The next iteration's SetPorta replaces it again.
  for (const char* porta : {"procurar", "PROCURAR", "Procurar", ""}) {
    ecf.SetPorta(porta);
    ecf.Ativar();
    EXPECT_TRUE(ecf.Ativo()) << porta;
    EXPECT_EQ(ecf.Porta(), "COM4") << porta;
    ecf.Desativar();
  }
}

}  // namespace
