// The port search: models and ports tried, the settings kept and restored,
// the C key, the refusals, and what a search over absent ports costs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "platform/Relogio.h"
#include "sim/bematech/SimBematech.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

// A printer that never answers: the line exists, nothing more.
class SimMudo : public sim::SimImpressora {
public:
  void Recebe(const std::string&) override {}
};

struct Tentativa {
  TVornECFModelo modelo;
  std::string porta;
  int timeOut;
  bool reTentar;
};

// Where the simulated printer is, and what was tried.
struct Cenario {
  TVornECFModelo modelo = ecfNenhum;  // the model that answers
  std::string porta;                  // on this port
  std::optional<TVornECFModelo> naoConstroi;  // a driver that fails to build
  std::vector<Tentativa> tentativas;
};

// A driver whose probe succeeds only for the scenario's model and port.
class DriverBusca : public TVornECFClass {
public:
  DriverBusca(TVornECF* dono, TVornECFModelo modelo, Cenario& c) : TVornECFClass(dono), modelo_(modelo), c_(c) {
    fpModeloStr = "Modelo " + NomeModelo(modelo);
  }
  void Ativar() override {
    if (Ativo()) return;
    c_.tentativas.push_back({modelo_, Device()->Porta(), Device()->TimeOut(), ReTentar()});
    TVornECFClass::Ativar();  // opens the port: an absent one fails here
    if (modelo_ != c_.modelo || Device()->Porta() != c_.porta) {
      Desativar();
      throw EVornECFNaoInicializado("Erro inicializando a impressora " + ModeloStr());
    }
  }

private:
  TVornECFModelo modelo_;
  Cenario& c_;
};

class Busca : public ::testing::Test {
protected:
  void SetUp() override {
    bancada = std::make_unique<sim::Bancada>();  // before the component: it makes the serial objects
    DefineFabricaDriver([this](TVornECFModelo m, TVornECF* dono) -> std::unique_ptr<TVornECFClass> {
      if (m == ecfNenhum) return nullptr;
      if (cenario.naoConstroi && *cenario.naoConstroi == m) throw Exception("driver indisponível");
      return std::make_unique<DriverBusca>(dono, m, cenario);
    });
    ecf = std::make_unique<TVornECF>();
    ecf->SetOnMsgAguarde([this](const std::string& m) {
      if (m.empty()) return;
      mensagens.push_back(m);
      if (aoMostrar) aoMostrar(m);
    });
  }
  void TearDown() override {
    ecf.reset();
    DefineFabricaDriver(nullptr);
    bancada.reset();
  }

  void Impressora(TVornECFModelo modelo, const std::string& porta) {
    cenario.modelo = modelo;
    cenario.porta = porta;
    bancada->Conecta(porta, &mudo);
  }

  std::vector<std::string> PortasTentadas(TVornECFModelo m) const {
    std::vector<std::string> r;
    for (const auto& t : cenario.tentativas)
      if (t.modelo == m) r.push_back(t.porta);
    return r;
  }

  static std::vector<std::string> Portas(int ate) {
    std::vector<std::string> r;
    for (int n = 1; n <= ate; ++n) r.push_back("COM" + std::to_string(n));
    return r;
  }

  SimMudo mudo;
  Cenario cenario;
  std::unique_ptr<sim::Bancada> bancada;
  std::unique_ptr<TVornECF> ecf;
  std::vector<std::string> mensagens;
  std::function<void(const std::string&)> aoMostrar;
};

TEST_F(Busca, SemModeloNemPortaNadaMuda) {
  ecf->SetModelo(ecfDaruma);
  ecf->SetPorta("COM3");
  ecf->SetTimeOut(7);
  ecf->SetReTentar(true);
  EXPECT_FALSE(ecf->AcharECF(false, false, 3));
  EXPECT_EQ(ecf->Modelo(), ecfDaruma);
  EXPECT_EQ(ecf->Porta(), "COM3");
  EXPECT_EQ(ecf->TimeOut(), 7);
  EXPECT_TRUE(ecf->ReTentar());
  EXPECT_TRUE(cenario.tentativas.empty());
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(Busca, PortaDefinidaEhAUnicaTentada) {
  Impressora(ecfDaruma, "COM4");  // elsewhere: never reached
  ecf->SetPorta("COM2");
  EXPECT_FALSE(ecf->AcharECF(true, false, 3));

  ASSERT_EQ(cenario.tentativas.size(), static_cast<size_t>(ecfSwedaSTX - ecfBematech + 1));
  int m = ecfBematech;
  for (const auto& t : cenario.tentativas) {
    EXPECT_EQ(t.modelo, m++);  // every model in order, the emulation never
    EXPECT_EQ(t.porta, "COM2");
    EXPECT_EQ(t.timeOut, 3);
    EXPECT_FALSE(t.reTentar);
  }
  EXPECT_EQ(ecf->Modelo(), ecfNenhum);
  EXPECT_EQ(ecf->Porta(), "COM2");
  EXPECT_FALSE(ecf->Ativo());
}

TEST_F(Busca, AchaOTerceiroModeloNaCOM4) {
  Impressora(ecfDaruma, "COM4");
  ecf->SetPorta("COM5");
  ecf->SetTimeOut(7);
  ecf->SetReTentar(true);
  ecf->SetExibeMensagem(true);

  EXPECT_TRUE(ecf->AcharECF(true, true, 3));

  EXPECT_EQ(ecf->Modelo(), ecfDaruma);
  EXPECT_EQ(ecf->Porta(), "COM4");
  EXPECT_FALSE(ecf->Ativo());
  EXPECT_EQ(ecf->TimeOut(), 7);
  EXPECT_TRUE(ecf->ReTentar());

  EXPECT_EQ(PortasTentadas(ecfBematech), Portas(6));
  EXPECT_EQ(PortasTentadas(ecfSweda), Portas(6));
  EXPECT_EQ(PortasTentadas(ecfDaruma), Portas(4));
  EXPECT_EQ(cenario.tentativas.size(), 16u);
  EXPECT_EQ(cenario.tentativas.back().timeOut, 3);
  EXPECT_FALSE(cenario.tentativas.back().reTentar);

  ASSERT_FALSE(mensagens.empty());
  EXPECT_EQ(mensagens.front(), "Procurando por ECF: Modelo ecfBematech na porta: COM1  Pressione <C> para cancelar");
  EXPECT_EQ(mensagens.back(), "Procurando por ECF: Modelo ecfDaruma na porta: COM4  Pressione <C> para cancelar");

  // What the search selected opens with a plain activation.
  ecf->Ativar();
  EXPECT_TRUE(ecf->Ativo());
  EXPECT_EQ(ecf->Porta(), "COM4");
}

TEST_F(Busca, MensagemSemAvisoDeCancelamento) {
  ecf->SetExibeMensagem(false);
  ecf->SetBloqueiaMouseTeclado(false);
  ecf->SetModelo(ecfBematech);
  ecf->SetPorta("COM1");
  EXPECT_FALSE(ecf->AcharPorta(3));
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0], "Procurando por ECF: Modelo ecfBematech na porta: COM1 ");
}

TEST_F(Busca, ModeloQueNaoConstroiEhPulado) {
  Impressora(ecfDaruma, "COM4");
  cenario.naoConstroi = ecfSweda;
  EXPECT_TRUE(ecf->AcharECF(true, true, 3));
  EXPECT_EQ(ecf->Modelo(), ecfDaruma);
  EXPECT_TRUE(PortasTentadas(ecfSweda).empty());
  EXPECT_EQ(cenario.tentativas.size(), 10u);
}

TEST_F(Busca, TeclaCNaSegundaPortaDoPrimeiroModeloEncerraTudo) {
  Impressora(ecfDaruma, "COM4");
  ecf->SetPorta("Procurar");  // as the test window asks for every port
  ecf->SetTimeOut(7);
  aoMostrar = [this](const std::string& m) {
    if (ecf->Modelo() == ecfBematech && m.find("na porta: COM2 ") != std::string::npos) {
      char tecla = 'c';  // either case
      ecf->ECF()->FormMsgKeyPress(tecla);
    }
  };

  EXPECT_FALSE(ecf->AcharECF(true, false, 3));

  ASSERT_EQ(cenario.tentativas.size(), 1u);  // COM1 only: COM2 was cancelled before its probe
  EXPECT_EQ(cenario.tentativas[0].porta, "COM1");
  EXPECT_EQ(ecf->Modelo(), ecfNenhum);
  EXPECT_EQ(ecf->Porta(), "Procurar");
  EXPECT_EQ(ecf->TimeOut(), 7);
  EXPECT_FALSE(ecf->Ativo());
  EXPECT_EQ(mensagens.size(), 2u);
}

TEST_F(Busca, OutraTeclaNaoCancela) {
  Impressora(ecfBematech, "COM3");
  aoMostrar = [this](const std::string&) {
    char tecla = 'x';
    ecf->ECF()->FormMsgKeyPress(tecla);
  };
  EXPECT_TRUE(ecf->AcharECF(true, true, 3));
  EXPECT_EQ(ecf->Modelo(), ecfBematech);
  EXPECT_EQ(ecf->Porta(), "COM3");
}

TEST_F(Busca, BuscaDentroDaBuscaResponde_False) {
  Impressora(ecfBematech, "COM2");
  std::vector<bool> internas;
  aoMostrar = [&](const std::string&) {
    internas.push_back(ecf->AcharECF(true, true, 3));
    internas.push_back(ecf->AcharPorta(3));
  };
  EXPECT_TRUE(ecf->AcharECF(true, true, 3));
  EXPECT_EQ(internas, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(ecf->Porta(), "COM2");
}

TEST_F(Busca, AtivarComPortaVaziaNaEmulacaoRecusa) {
  ecf->SetModelo(ecfNaoFiscal);
  const std::string esperado =
      Fmt("Modelo: %s não consegue efetuar busca automática de Porta\r\n"
          "Favor definir a Porta Ex: (COM1, LPT1, /dev/lp0, etc)",
          ecf->ECF()->DescricaoModelo());
  for (const char* porta : {"", "procurar", "PROCURAR", "Procurar"}) {
    ecf->SetPorta(porta);
    try {
      ecf->Ativar();
      ADD_FAILURE() << "sem erro para a porta '" << porta << "'";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), esperado) << porta;
    }
    EXPECT_FALSE(ecf->Ativo());
  }
  EXPECT_TRUE(cenario.tentativas.empty());
}

TEST_F(Busca, AcharPortaSemModeloRecusa) {
  try {
    ecf->AcharPorta(3);
    ADD_FAILURE() << "sem erro";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Modelo não definido");
  }
}

TEST_F(Busca, AtivarComProcurarAchaAPorta) {
  Impressora(ecfSchalter, "COM6");
  ecf->SetModelo(ecfSchalter);
  ecf->SetTimeOut(9);
  ecf->SetPorta("Procurar");
  ecf->Ativar();
  EXPECT_TRUE(ecf->Ativo());
  EXPECT_EQ(ecf->Porta(), "COM6");
  EXPECT_EQ(ecf->TimeOut(), 9);
  EXPECT_TRUE(ecf->ReTentar());
  EXPECT_EQ(PortasTentadas(ecfSchalter), Portas(6));
}

TEST_F(Busca, ComponenteAtivoTerminaInativoSemModelo) {
  // The emulation model is active (it is never among the models searched).
  Impressora(ecfNaoFiscal, "COM4");
  ecf->SetModelo(ecfNaoFiscal);
  ecf->SetPorta("COM4");
  ecf->Ativar();
  ASSERT_TRUE(ecf->Ativo());

  // Every model change is refused while active: no model is tried.
  EXPECT_FALSE(ecf->AcharECF(true, false, 3));
  EXPECT_FALSE(ecf->Ativo());
  EXPECT_EQ(ecf->Modelo(), ecfNenhum);
  EXPECT_EQ(cenario.tentativas.size(), 1u);  // the activation above
}

TEST_F(Busca, ComponenteAtivoProcuraDeNovoOProprioModelo) {
  // Selecting the model already in use is no change, so that one model is
  // searched again (on its port), after the models before it were refused.
  Impressora(ecfDaruma, "COM4");
  ecf->SetModelo(ecfDaruma);
  ecf->SetPorta("COM4");
  ecf->Ativar();
  ASSERT_TRUE(ecf->Ativo());

  EXPECT_TRUE(ecf->AcharECF(true, false, 3));
  EXPECT_FALSE(ecf->Ativo());
  EXPECT_EQ(ecf->Modelo(), ecfDaruma);
  EXPECT_EQ(PortasTentadas(ecfDaruma), (std::vector<std::string>{"COM4", "COM4"}));
  EXPECT_EQ(cenario.tentativas.size(), 2u);
}

TEST_F(Busca, ComponenteAtivoRecusaATrocaDePorta) {
  // Searching the ports of an active component first sets the port, which the
  // open device refuses: nothing else happens.
  Impressora(ecfBematech, "COM4");
  ecf->SetModelo(ecfBematech);
  ecf->SetPorta("COM4");
  ecf->Ativar();
  try {
    ecf->AcharECF(true, true, 3);
    ADD_FAILURE() << "sem erro";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Não é possível mudar a Porta com o Dispositivo Ativo");
  }
  EXPECT_TRUE(ecf->Ativo());
  EXPECT_EQ(ecf->Modelo(), ecfBematech);
}

// ---- a Bematech printer behind a mapped COM name (real termios, real time) ----

// COM1..COM6 name devices that do not exist (so a port without a printer fails
// at once, whatever the machine has); the variables are put back at the end.
class ComsAusentes {
public:
  ComsAusentes() {
    for (int n = 1; n <= 6; ++n) {
      const std::string var = "VORN_COM" + std::to_string(n);
      const char* v = std::getenv(var.c_str());
      antes_.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
      setenv(var.c_str(), ("/nonexistent/vorn-busca-pty" + std::to_string(n)).c_str(), 1);
    }
  }
  ~ComsAusentes() {
    for (const auto& [var, v] : antes_) {
      if (v)
        setenv(var.c_str(), v->c_str(), 1);
      else
        unsetenv(var.c_str());
    }
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> antes_;
};

TEST(BuscaPty, BematechNaCOM4EhAchadaComModeloEPortaQueResponderam) {
  ComsAusentes coms;  // before the printer: its own mapping is undone first
  sim::SimBematech impressora;
  impressora.ConfiguraNovaGeracaoTermica();
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(4);
  {
    TVornECF ecf;
    ecf.SetPorta("COM1");
    ecf.SetTimeOut(7);
    ecf.SetReTentar(true);
    EXPECT_TRUE(ecf.AcharECF(true, true, 3));
    EXPECT_EQ(ecf.Modelo(), ecfBematech);
    EXPECT_EQ(ecf.Porta(), "COM4");
    EXPECT_FALSE(ecf.Ativo());
    EXPECT_FALSE(ecf.Device()->Ativo());
    EXPECT_EQ(ecf.TimeOut(), 7);
    EXPECT_TRUE(ecf.ReTentar());
  }
  pty.reset();  // the printer's thread ends here; its records are ours to read
  EXPECT_FALSE(impressora.ComandosRecebidos.empty());  // it was the printer that answered
}

TEST(BuscaPty, PortaDefinidaSemProcurarNaoChegaAImpressoraDeOutraPorta) {
  ComsAusentes coms;
  sim::SimBematech impressora;
  impressora.ConfiguraNovaGeracaoTermica();
  auto pty = std::make_unique<sim::SimPty>(&impressora);
  pty->MapeiaCOM(4);
  {
    TVornECF ecf;
    ecf.SetPorta("COM2");
    ecf.SetTimeOut(5);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(ecf.AcharECF(true, false, 3));
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(segundos, 10.0);  // an absent port fails at once for every model
    EXPECT_EQ(ecf.Modelo(), ecfNenhum);
    EXPECT_EQ(ecf.Porta(), "COM2");
    EXPECT_EQ(ecf.TimeOut(), 5);
    EXPECT_FALSE(ecf.Ativo());
  }
  pty.reset();
  EXPECT_TRUE(impressora.Quadros.empty());  // COM4 was never opened
}

// ---- what a search over absent ports costs ----

TEST(BuscaCusto, TodosOsModelosEmSeisPortasAusentesTempoSimulado) {
  sim::Bancada bancada;  // no printer registered: every port is absent
  TVornECF ecf;
  const int64_t inicio = bancada.Relogio().AgoraMs();
  EXPECT_FALSE(ecf.AcharECF(true, true, 3));
  // Each model pauses 200 ms after its last port; an absent port costs nothing.
  EXPECT_EQ(bancada.Relogio().AgoraMs() - inicio, 200 * (ecfSwedaSTX - ecfBematech + 1));
  EXPECT_EQ(ecf.Modelo(), ecfNenhum);
}

TEST(BuscaCusto, TodosOsModelosEmSeisPortasAusentesTempoReal) {
  // Real termios, real clock: COM1..COM6 name devices that do not exist.
  std::vector<std::pair<std::string, std::optional<std::string>>> anteriores;
  for (int n = 1; n <= 6; ++n) {
    const std::string var = "VORN_COM" + std::to_string(n);
    const char* v = std::getenv(var.c_str());
    anteriores.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
    setenv(var.c_str(), ("/nonexistent/vorn-busca-tty" + std::to_string(n)).c_str(), 1);
  }

  bool achou = true;
  const auto t0 = std::chrono::steady_clock::now();
  {
    TVornECF ecf;
    achou = ecf.AcharECF(true, true, 3);
  }
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  for (const auto& [var, v] : anteriores) {
    if (v)
      setenv(var.c_str(), v->c_str(), 1);
    else
      unsetenv(var.c_str());
  }

  EXPECT_FALSE(achou);
  std::cout << "[ busca    ] 14 modelos x 6 portas ausentes: " << segundos << " s" << std::endl;
  RecordProperty("segundos", std::to_string(segundos));
  EXPECT_LT(segundos, 10.0);
}

}  // namespace
