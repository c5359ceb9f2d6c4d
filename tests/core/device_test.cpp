// The device link: port names and kinds, line-setting ranges, opening and
// closing a serial line or a file, chunked sending and the on-line test, in
// simulated time over the scripted line.
#include <gtest/gtest.h>

#include "apoio/Falha.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/VornDevice.h"
#include "platform/Serial.h"
#include "apoio/PastaTemporaria.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

using sim::PastaTemporaria;

// A printer that only records what reaches it, and when.
class SimRegistra : public sim::SimImpressora {
public:
  // Stamps each write with the simulated time in milliseconds, or -1 when no channel is attached.
  void Recebe(const std::string& bytes) override {
    Recebidos.emplace_back(Canal() ? Canal()->AgoraMs() : -1, bytes);
  }
  // Pairs of arrival time and bytes, in order of arrival.
  std::vector<std::pair<int64_t, std::string>> Recebidos;
};

// Reads the file in binary mode, so the \r\n pairs compare exactly.
std::string LeTudo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each test gets its own bench (simulated clock and scripted ports) before
// the device is made, so the device's serial object is a scripted line.
class DeviceTest : public ::testing::Test {
protected:
  sim::Bancada bancada;
  SimRegistra impressora;
  PastaTemporaria pasta;
  TVornDevice dev{nullptr};

  // Only COM1 has a printer, so any other serial name, such as COM9, opens onto nothing.
  void SetUp() override { bancada.Conecta("COM1", &impressora); }
  sim::LinhaScript* Linha() { return bancada.Linha("COM1"); }
  int64_t Agora() { return bancada.Relogio().AgoraMs(); }
};

// ---- names and kinds ----

TEST_F(DeviceTest, NomesDePortaGuardamACaixaDoTipo) {
  // Serial and printer names are stored in upper case. File names and device paths are kept
  // exactly as given.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"com3", "COM3"},           {"lpt1", "LPT1"},          {"Com1", "COM1"},
      {"cupom.txt", "cupom.txt"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"impressora.prn", "impressora.prn"},
  };
  for (const auto& [dado, guardado] : casos) {
    dev.SetPorta(dado);
    EXPECT_EQ(dev.Porta(), guardado) << dado;
  }
}

TEST_F(DeviceTest, TiposDePorta) {
  struct Caso {
    std::string porta;
    bool serial, txt;
  };
  const std::vector<Caso> casos = {
      {"COM1", true, false},      {"/dev/ttyS0", true, false}, {"\\\\.\\COM12", true, false},
      {"LPT1", false, false},     {"cupom.TxT", false, true},  {"/tmp/x.txt", false, true},
      {"saida.prn", false, false}, {"txt", false, false},
  };
  for (const auto& c : casos) {
    dev.SetPorta(c.porta);
    EXPECT_EQ(dev.PortaSerial(), c.serial) << c.porta;
    EXPECT_EQ(dev.PortaArquivoTXT(), c.txt) << c.porta;
  }
}

TEST_F(DeviceTest, PortaNaoMudaComDispositivoAtivo) {
  const std::string arq = pasta / "cupom.txt";
  dev.SetPorta(arq);
  // Opening a file port makes the device active, which locks the port name.
  dev.AbrePorta();
  EXPECT_FALHA(dev.SetPorta("COM2"), Exception, "Não é possível mudar a Porta com o Dispositivo Ativo");
  EXPECT_EQ(dev.Porta(), arq);
  // Setting the name already in use is not a change, so it is accepted while the device is open.
  dev.SetPorta(arq);  // the same name is no change
  dev.FechaPorta();
  dev.SetPorta("COM2");
  EXPECT_EQ(dev.Porta(), "COM2");
}

TEST_F(DeviceTest, ValoresIniciais) {
  // Defaults: no port, a 3-second time-out, 9600 baud 8N1 with no flow control, and the serial
  // object raising exceptions.
  EXPECT_EQ(dev.Porta(), "");
  EXPECT_EQ(dev.TimeOut(), 3);
  EXPECT_EQ(dev.Baud(), 9600);
  EXPECT_EQ(dev.Data(), 8);
  EXPECT_EQ(dev.Parity(), pNone);
  EXPECT_EQ(dev.Stop(), s1);
  EXPECT_EQ(dev.HandShake(), hsNenhum);
  EXPECT_FALSE(dev.HardFlow());
  EXPECT_FALSE(dev.SoftFlow());
  EXPECT_EQ(dev.MaxBandwidth(), 0);
  EXPECT_EQ(dev.SendBytesCount(), 0);
  EXPECT_EQ(dev.SendBytesInterval(), 0);
  EXPECT_FALSE(dev.Ativo());
  EXPECT_TRUE(dev.Serial().LevantaExcecao());
}

// ---- line settings ----

TEST_F(DeviceTest, FaixaDoBaud) {
  // Accepts 50 to 4000000 inclusive. Values outside that range throw this message and keep the
  // previous 19200.
  const std::string msg = "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600";
  for (int v : {50, 4000000, 115200}) {
    dev.SetBaud(v);
    EXPECT_EQ(dev.Baud(), v);
  }
  dev.SetBaud(19200);
  for (int v : {49, 4000001, 0, -9600}) {
    try {
      dev.SetBaud(v);
      ADD_FAILURE() << v << " aceito";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), msg) << v;
    }
    EXPECT_EQ(dev.Baud(), 19200);
  }
}

TEST_F(DeviceTest, FaixaDosBitsDeDados) {
  // Accepts 5 to 8. Rejected values keep the 7 left by the loop.
  const std::string msg = "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8";
  for (int v : {5, 8, 7}) {
    dev.SetData(v);
    EXPECT_EQ(dev.Data(), v);
  }
  for (int v : {4, 9}) {
    try {
      dev.SetData(v);
      ADD_FAILURE() << v << " aceito";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), msg);
    }
    EXPECT_EQ(dev.Data(), 7);
  }
}

TEST_F(DeviceTest, TimeOutMinimoUm) {
  // Time-outs below 1 second become 1.
  dev.SetTimeOut(0);
  EXPECT_EQ(dev.TimeOut(), 1);
  dev.SetTimeOut(-5);
  EXPECT_EQ(dev.TimeOut(), 1);
  dev.SetPorta("COM1");
  dev.SetTimeOut(7);
  // The serial object gets the time-out in milliseconds: 7 seconds becomes 7000.
  EXPECT_EQ(dev.Serial().TempoLimiteBloqueio(), 7000);
}

TEST_F(DeviceTest, ControleDeFluxoEHandShake) {
  struct Passo {
    const char* nome;
    void (*acao)(TVornDevice&);
    TVornHandShake hs;
    bool hard, soft;
  };
  // The steps run in order, each starting from the state the step before left. Clearing HardFlow
  // or SoftFlow returns to no handshake only when that flag's own mode is active; under another
  // mode the mode is kept.
  const std::vector<Passo> passos = {
      {"HardFlow True", [](TVornDevice& d) { d.SetHardFlow(true); }, hsRTS_CTS, true, false},
      {"SoftFlow True", [](TVornDevice& d) { d.SetSoftFlow(true); }, hsXON_XOFF, false, true},
      {"HardFlow False sob XON", [](TVornDevice& d) { d.SetHardFlow(false); }, hsXON_XOFF, false, true},
      {"SoftFlow False", [](TVornDevice& d) { d.SetSoftFlow(false); }, hsNenhum, false, false},
      {"DTR/DSR", [](TVornDevice& d) { d.SetHandShake(hsDTR_DSR); }, hsDTR_DSR, false, false},
      {"HardFlow False sob DTR", [](TVornDevice& d) { d.SetHardFlow(false); }, hsDTR_DSR, false, false},
      {"SoftFlow False sob DTR", [](TVornDevice& d) { d.SetSoftFlow(false); }, hsDTR_DSR, false, false},
      {"RTS/CTS", [](TVornDevice& d) { d.SetHandShake(hsRTS_CTS); }, hsRTS_CTS, true, false},
      {"HardFlow False sob RTS", [](TVornDevice& d) { d.SetHardFlow(false); }, hsNenhum, false, false},
  };
  for (const auto& p : passos) {
    p.acao(dev);
    EXPECT_EQ(dev.HandShake(), p.hs) << p.nome;
    EXPECT_EQ(dev.HardFlow(), p.hard) << p.nome;
    EXPECT_EQ(dev.SoftFlow(), p.soft) << p.nome;
  }
}

TEST_F(DeviceTest, ParidadeEParada) {
  for (auto p : {pOdd, pEven, pMark, pSpace, pNone}) {
    dev.SetParity(p);
    EXPECT_EQ(dev.Parity(), p);
  }
  for (auto s : {s2, s1eMeio, s1}) {
    dev.SetStop(s);
    EXPECT_EQ(dev.Stop(), s);
  }
}

// Reopens nothing. The fields go back to defaults while the already-open line keeps its
// configuration.
TEST_F(DeviceTest, RestauraPadroesSoMudaOsCampos) {
  dev.SetPorta("COM1");
  dev.SetBaud(115200);
  dev.SetData(7);
  dev.SetParity(pEven);
  dev.SetStop(s2);
  dev.SetHandShake(hsRTS_CTS);
  dev.AbrePorta();
  ASSERT_NE(Linha(), nullptr);
  EXPECT_EQ(Linha()->Configuracao.Baud, 115200);

  dev.RestauraPadroes();
  EXPECT_EQ(dev.Baud(), 9600);
  EXPECT_EQ(dev.Data(), 8);
  EXPECT_EQ(dev.Parity(), pNone);
  EXPECT_EQ(dev.Stop(), s1);
  EXPECT_EQ(dev.HandShake(), hsNenhum);
  EXPECT_FALSE(dev.HardFlow());
  EXPECT_FALSE(dev.SoftFlow());
  // The open line keeps its configuration until the next setter runs.
  EXPECT_EQ(Linha()->Configuracao.Baud, 115200);
  // Any setter pushes the whole configuration to the open line, so a change to the data bits also
  // brings the restored 9600 baud and no parity.
  dev.SetData(7);
  EXPECT_EQ(Linha()->Configuracao.Baud, 9600);
  EXPECT_EQ(Linha()->Configuracao.Data, 7);
  EXPECT_EQ(Linha()->Configuracao.Parity, 'N');
}

// Both settings are forwarded to the serial object and read back through it.
TEST_F(DeviceTest, MaxBandwidthEOnStatusSaoDoObjetoSerial) {
  dev.SetMaxBandwidth(960);
  EXPECT_EQ(dev.MaxBandwidth(), 960);
  EXPECT_EQ(dev.Serial().MaxBandwidth(), 960);
  int chamadas = 0;
  dev.SetOnStatus([&](SerialPort*, RazaoStatus, const std::string&) { ++chamadas; });
  EXPECT_TRUE(static_cast<bool>(dev.Serial().OnStatus()));
  EXPECT_TRUE(static_cast<bool>(dev.OnStatus()));
}

// ---- serial port ----

TEST_F(DeviceTest, AbreSerialAplicaConfiguracaoELimpa) {
  dev.SetPorta("COM1");
  dev.SetTimeOut(5);
  dev.SetBaud(38400);
  dev.SetData(7);
  dev.SetParity(pEven);
  dev.SetStop(s2);
  dev.SetHandShake(hsRTS_CTS);
  // Opening applies every field to the line: 38400 baud 7E2, RTS/CTS, the time-out in
  // milliseconds, and RTS raised last.
  dev.AbrePorta();
  ASSERT_TRUE(dev.Ativo());
  auto* linha = Linha();
  ASSERT_NE(linha, nullptr);
  EXPECT_TRUE(linha->Aberta());
  EXPECT_EQ(linha->NomeAberto, "COM1");
  EXPECT_EQ(linha->Configuracao.Baud, 38400);
  EXPECT_EQ(linha->Configuracao.Data, 7);
  EXPECT_EQ(linha->Configuracao.Parity, 'E');
  EXPECT_EQ(linha->Configuracao.Stop, 2);
  EXPECT_TRUE(linha->Configuracao.HardFlow);
  EXPECT_FALSE(linha->Configuracao.SoftFlow);
  EXPECT_EQ(linha->TempoLimiteBloqueio(), 5000);
  ASSERT_FALSE(linha->HistoricoRTS.empty());
  EXPECT_TRUE(linha->HistoricoRTS.back());

  // On an open line each change applies at once; DTR/DSR raises DTR.
  dev.SetBaud(4800);
  EXPECT_EQ(linha->Configuracao.Baud, 4800);
  dev.SetHandShake(hsDTR_DSR);
  ASSERT_FALSE(linha->HistoricoDTR.empty());
  EXPECT_TRUE(linha->HistoricoDTR.back());
  // Switching to DTR/DSR turns hardware flow control off on the line.
  EXPECT_FALSE(linha->Configuracao.HardFlow);

  dev.AbrePorta();  // already active: nothing
  dev.FechaPorta();
  EXPECT_FALSE(dev.Ativo());
  EXPECT_FALSE(linha->Aberta());
}

TEST_F(DeviceTest, FalhaAoAbrirSerialDeixaFechado) {
  // Nothing is connected at COM9, so opening it throws.
  dev.SetPorta("COM9");  // nothing connected there
  EXPECT_THROW(dev.AbrePorta(), Exception);
  EXPECT_FALSE(dev.Ativo());
  EXPECT_FALSE(dev.Serial().Aberta());
  // The device stays closed, and the serial object still raises exceptions after the failure.
  EXPECT_TRUE(dev.Serial().LevantaExcecao());
}

TEST_F(DeviceTest, PortaVaziaNaoAbre) {
  EXPECT_FALHA(dev.AbrePorta(), Exception, "Porta não definida");
  EXPECT_FALSE(dev.Ativo());
}

// Chunks of 3 bytes with 10 ms pauses. "ABCDEFG" arrives as ABC at t0, DEF at t0+10 and G at
// t0+20, and the pause after the last chunk brings the clock to t0+30.
TEST_F(DeviceTest, EnvioEmPedacosComPausas) {
  dev.SetPorta("COM1");
  dev.AbrePorta();
  dev.SetSendBytesCount(3);
  dev.SetSendBytesInterval(10);
  const int64_t t0 = Agora();
  dev.EnviaTexto("ABCDEFG");
  ASSERT_EQ(impressora.Recebidos.size(), 3u);
  EXPECT_EQ(impressora.Recebidos[0], std::make_pair(t0, std::string("ABC")));
  EXPECT_EQ(impressora.Recebidos[1], std::make_pair(t0 + 10, std::string("DEF")));
  EXPECT_EQ(impressora.Recebidos[2], std::make_pair(t0 + 20, std::string("G")));
  EXPECT_EQ(Agora(), t0 + 30);
  EXPECT_EQ(Linha()->Escrito, "ABCDEFG");
}

// With no chunk size set, the text goes out in a single write and no simulated time passes. The
// embedded zero byte arrives intact, so the text is sent by its length.
TEST_F(DeviceTest, EnvioInteiroSemPedacos) {
  dev.SetPorta("COM1");
  dev.AbrePorta();
  const int64_t t0 = Agora();
  dev.EnviaTexto(std::string("\x1B\x00\x02Z", 4));
  ASSERT_EQ(impressora.Recebidos.size(), 1u);
  EXPECT_EQ(impressora.Recebidos[0].second, std::string("\x1B\x00\x02Z", 4));
  EXPECT_EQ(Agora(), t0);
}

// ---- file ports ----

TEST_F(DeviceTest, ArquivoTextoEsvaziadoNaAtivacaoEAcrescidoDepois) {
  const auto arq = pasta / "CUPOM.txt";
  {
    std::ofstream f(arq);
    f << "resto de ontem";
  }
  dev.SetPorta(arq);
  dev.AbrePorta();
  EXPECT_EQ(LeTudo(arq), "");
  dev.EnviaTexto("linha 1\r\n");
  dev.EnviaTexto("linha 2\r\n");
  EXPECT_EQ(LeTudo(arq), "linha 1\r\nlinha 2\r\n");
  dev.FechaPorta();
  dev.AbrePorta();
  EXPECT_EQ(LeTudo(arq), "");
  dev.EnviaTexto("nova");
  EXPECT_EQ(LeTudo(arq), "nova");
}

// A file port that is not a .txt file is rewritten on every send, so only the last text remains.
TEST_F(DeviceTest, ArquivoComumReescritoACadaEnvio) {
  const auto arq = pasta / "impressora.prn";
  dev.SetPorta(arq);
  dev.AbrePorta();
  dev.EnviaTexto("primeiro");
  dev.EnviaTexto("segundo");
  EXPECT_EQ(LeTudo(arq), "segundo");
}

// File ports are chunked the same way: three 10 ms pauses for seven bytes in chunks of 3.
TEST_F(DeviceTest, ArquivoEmPedacosComPausas) {
  const auto arq = pasta / "pedacos.txt";
  dev.SetPorta(arq);
  dev.AbrePorta();
  dev.SetSendBytesCount(3);
  dev.SetSendBytesInterval(10);
  const int64_t t0 = Agora();
  dev.EnviaTexto("ABCDEFG");
  EXPECT_EQ(LeTudo(arq), "ABCDEFG");
  EXPECT_EQ(Agora(), t0 + 30);
}

TEST_F(DeviceTest, ArquivoQueNaoAbreNomeiaAPorta) {
  const std::string arq = pasta / "nao_existe/cupom.txt";
  dev.SetPorta(arq);
  try {
    dev.AbrePorta();
    FAIL();
  } catch (const Exception& e) {
    // rfind with a start position of 0 is a prefix check: the message must begin with the error
    // text, the path and " \r\n ".
    EXPECT_EQ(e.Message().rfind("Erro abrindo: " + arq + " \r\n ", 0), 0u) << e.Message();
  }
  EXPECT_FALSE(dev.Ativo());
}

// ---- on-line test ----

TEST_F(DeviceTest, AguardaProntoSemSerialOuFechada) {
  dev.SetPorta(pasta / "x.txt");
  // A port that is not serial reports ready at once.
  EXPECT_TRUE(dev.AguardaPronto(5));  // not a serial port: at once
  dev.SetPorta("COM1");
  dev.SetHandShake(hsRTS_CTS);
  const int64_t t0 = Agora();
  // A serial port that is not open reports not ready at once, with no simulated time spent.
  EXPECT_FALSE(dev.AguardaPronto(5));  // not open: at once
  EXPECT_EQ(Agora(), t0);
}

// Under XON/XOFF the modem lines are not checked, so the device is ready at once even with CTS and
// DSR low.
TEST_F(DeviceTest, AguardaProntoXonXoffNaHora) {
  dev.SetPorta("COM1");
  dev.SetHandShake(hsXON_XOFF);
  dev.AbrePorta();
  Linha()->DefineCTS(false);
  Linha()->DefineDSR(false);
  const int64_t t0 = Agora();
  EXPECT_TRUE(dev.AguardaPronto(3));
  EXPECT_EQ(Agora(), t0);
}

TEST_F(DeviceTest, AguardaProntoCTSBaixoEsperaOTempoTodo) {
  dev.SetPorta("COM1");
  dev.SetHandShake(hsRTS_CTS);
  dev.AbrePorta();
  Linha()->DefineCTS(false);
  // With CTS low the whole period is waited out. A period of 0 seconds still waits 1 second, and
  // up to 20 ms of overrun is allowed.
  for (int segundos : {0, 1, 3}) {
    const int64_t t0 = Agora();
    EXPECT_FALSE(dev.AguardaPronto(segundos));
    const int64_t esperou = Agora() - t0;
    const int64_t minimo = std::max(segundos, 1) * 1000;
    EXPECT_GE(esperou, minimo) << segundos;
    EXPECT_LE(esperou, minimo + 20) << segundos;
  }
}

// Under DTR/DSR a low DSR means not ready after the full 2 seconds, even with CTS high.
TEST_F(DeviceTest, AguardaProntoDSRBaixoEsperaOTempoTodo) {
  dev.SetPorta("COM1");
  dev.SetHandShake(hsDTR_DSR);
  dev.AbrePorta();
  Linha()->DefineDSR(false);
  Linha()->DefineCTS(true);
  const int64_t t0 = Agora();
  EXPECT_FALSE(dev.AguardaPronto(2));
  EXPECT_GE(Agora() - t0, 2000);
}

TEST_F(DeviceTest, AguardaProntoQuandoCTSSobe) {
  dev.SetPorta("COM1");
  dev.SetHandShake(hsRTS_CTS);
  dev.AbrePorta();
  auto* linha = Linha();
  linha->DefineCTS(false);
  const int64_t t0 = Agora();
  // The simulated clock raises CTS 300 ms later. The wait ends between 300 and 320 ms, well before
  // the 3 seconds run out.
  bancada.Relogio().Agenda(t0 + 300, [linha] { linha->DefineCTS(true); });
  EXPECT_TRUE(dev.AguardaPronto(3));
  EXPECT_GE(Agora() - t0, 300);
  EXPECT_LT(Agora() - t0, 320);
}

}  // namespace
