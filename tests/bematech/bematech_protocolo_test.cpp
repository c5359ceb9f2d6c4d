// The Bematech protocol: frames, handshake, status decoding, read completion,
// end of printing, activation of both generations, state, identity getters,
// sensors and information variables, against the simulated printer over the
// scripted line in simulated time.
#include <gtest/gtest.h>
#include <unistd.h>

#include "apoio/Textos.h"
#include "apoio/Falha.h"

#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornMensagens.h"
#include "drivers/bematech/VornECFBematech.h"
#include "platform/DataHora.h"
#include "platform/Sistema.h"
#include "sim/bematech/SimBematech.h"
#include "sim/Simulacao.h"

using namespace vorn;
using vorn::sim::SimBematech;

namespace {

using vorn::teste::Bytes;

// A printer on COM1 of a simulated bench, and a component set to drive it.
// The bench comes first: the component's device takes its serial object from
// the maker the bench installs.
struct AmbienteProtocolo {
  sim::Bancada bancada;
  SimBematech impressora;
  TVornECF ecf;
  // Each retry question the component raises is recorded as (message, situation), so tests can
  // count the questions and check that the situation is "LerACK".
  std::vector<std::pair<std::string, std::string>> perguntas;  // message, situation
  // Written back through the callback's bool reference. It stays false unless a test sets it, so
  // by default every retry question is answered with "give up".
  bool respostaPergunta = false;
  // Counts the paper-low notices. Tests compare it against how many commands reported the
  // paper-low bit.
  int avisosPoucoPapel = 0;

  AmbienteProtocolo() {
    // The printer is connected to COM1 before the model and port are chosen, so the port already
    // has a simulated device behind it when Ativar opens it.
    bancada.Conecta("COM1", &impressora);
    ecf.SetModelo(ecfBematech);
    ecf.SetPorta("COM1");
    // The callback reports the question and hands back the preset answer, so a test fixes in
    // advance whether the engine retries.
    ecf.SetOnMsgRetentar([this](const std::string& m, const std::string& s, bool& r) {
      perguntas.emplace_back(m, s);
      r = respostaPergunta;
    });
    ecf.SetOnMsgPoucoPapel([this](void*) { ++avisosPoucoPapel; });
  }
  // dynamic_cast yields null when the engine behind the component is not the Bematech one. The
  // tests dereference the result directly, which relies on SetModelo(ecfBematech) having created
  // that engine even before activation.
  TVornECFBematech* Bema() { return dynamic_cast<TVornECFBematech*>(ecf.ECF()); }
  int64_t Agora() { return bancada.Relogio().AgoraMs(); }
  // Sends one command with the given reply length straight through the engine.
  std::string Comando(const std::string& cmd, int tamanho) {
    // Expected length 0 means the reply is only the status pair, a positive value means that many
    // data bytes followed by the pair, and -1 means a variable reading that ends in ETX.
    Bema()->SetTamanhoRespostaEsperado(tamanho);
    return Bema()->EnviaComando(cmd);
  }
};

// Reads a log file whole so tests can search it for the handshake lines the engine wrote.
std::string LeArquivoTexto(const std::string& caminho) {
  std::string conteudo;
  LeArquivo(caminho, conteudo);
  return conteudo;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame

TEST(BematechPacote, QuadrosDeReferencia) {
  // Each case pairs a command with the exact frame expected. The frame is STX, the length low and
  // high bytes (ESC + command + 2 check bytes), ESC, the command, then the low and high check
  // bytes of the sum of ESC and the command bytes. For the status case: length 1 + 1 + 2 = 4, sum
  // 27 + 0x13 = 46 = 0x2E.
  struct Caso {
    const char* nome;
    std::string cmd;
    std::string quadro;
  };
  const std::string longo300(300, 'A');
  const std::string cheio300(300, '\xFF');
  // 1 + 253 + 2 = 256, so the low length byte wraps to 0x00 and the high byte becomes 0x01.
  const std::string n256(253, '\x01');  // ESC + 253 bytes + 2 check bytes = 256
  std::vector<Caso> casos = {
      {"status", "\x13", Bytes({0x02, 0x04, 0x00, 0x1B, 0x13, 0x2E, 0x00})},
      // 27 + 255 + 255 = 537 = 0x0219: the overflow goes into CSH
      {"soma acima de 255", "\xFF\xFF", Bytes({0x02, 0x05, 0x00, 0x1B, 0xFF, 0xFF, 0x19, 0x02})},
      // 303 bytes: NBL 0x2F, NBH 0x01; sum 27 + 300 * 65 = 19527 = 0x4C47
      {"300 bytes", longo300, Bytes({0x02, 0x2F, 0x01, 0x1B}) + longo300 + Bytes({0x47, 0x4C})},
      // sum 27 + 253 = 280 = 0x0118; length exactly 256
      {"256 bytes", n256, Bytes({0x02, 0x00, 0x01, 0x1B}) + n256 + Bytes({0x18, 0x01})},
      // sum 27 + 300 * 255 = 76527: CSH is (S div 256) mod 256 = 0x2A, CSL 0xEF
      {"soma acima de 65535", cheio300, Bytes({0x02, 0x2F, 0x01, 0x1B}) + cheio300 + Bytes({0xEF, 0x2A})},
      {"vazio", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(TVornECFBematech::MontaPacote(c.cmd), c.quadro);
    // The empty command yields an empty frame from the engine. The simulator's builder is only
    // compared for non-empty commands.
    if (!c.cmd.empty()) {
      // The simulator builds its frames independently, so driver and simulator must agree byte for
      // byte on every case.
      EXPECT_EQ(SimBematech::Quadro(c.cmd), c.quadro);
    }
  }
}

TEST(BematechPacote, ComandoMaiorQueOCampoDeTamanhoERecusado) {
  // The length field holds 16 bits. 65534 bytes plus ESC and the two check bytes is 65537, which
  // does not fit and is refused. 65532 + 3 = 65535 fits, and the frame then adds STX, NBL, NBH,
  // ESC, CSL and CSH: six bytes.
  EXPECT_THROW(TVornECFBematech::MontaPacote(std::string(65534, 'A')), EVornECFCMDInvalido);
  EXPECT_EQ(TVornECFBematech::MontaPacote(std::string(65532, 'A')).size(), 65532u + 6u);
}

// ---------------------------------------------------------------------------
// Status texts

TEST(BematechStatus, CadaBitDaSeuTexto) {
  struct Caso {
    int st1, st2;
    const char* texto;
  };
  // One bit per case, so each text is checked in isolation against the exact message.
  const std::vector<Caso> casos = {
      {0x01, 0, "Número de parâmetros de CMD inválido"},
      {0x02, 0, "Cupom aberto"},
      {0x04, 0, "Comando inexistente"},
      {0x08, 0, "Primeiro dado de CMD não foi ESC (27d)"},
      {0x10, 0, "Impressora em erro"},
      {0x20, 0, "Erro no relógio"},
      {0x80, 0, "Fim de papel"},
      {0, 0x01, "Comando não executado"},
      {0, 0x02, "CGC/IE do proprietário não programados"},
      {0, 0x04, "Cancelamento não permitido"},
      {0, 0x08, "Capacidade de alíquotas programáveis lotada"},
      {0, 0x10, "Alíquota não programada"},
      {0, 0x20, "Erro na Memória RAM CMOS não volátil"},
      {0, 0x40, "Memória fiscal lotada"},
      {0, 0x80, "Tipo de parâmetro de CMD inválido"},
  };
  AmbienteProtocolo a;
  // Activated once; every case runs in the same session, reusing the open line.
  a.ecf.Ativar();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // Both extra status bytes are overwritten on each iteration, so bits from one case never carry
    // into the next.
    a.impressora.St1Extra = static_cast<uint8_t>(c.st1);
    a.impressora.St2Extra = static_cast<uint8_t>(c.st2);
    try {
      a.Bema()->RetornaInfoECF("14");
      ADD_FAILURE() << "no error raised";
    } catch (const EVornECFSemResposta& e) {
      // The message is a fixed header, a blank line, then each bit's text followed by CRLF.
      EXPECT_EQ(e.Message(), std::string("Erro retornado pela Impressora: Bematech\r\n\r\n") + c.texto + "\r\n");
    }
    // ST1 and ST2 keep the pair from the failed command even though it raised.
    EXPECT_EQ(a.Bema()->ST1(), c.st1);
    EXPECT_EQ(a.Bema()->ST2(), c.st2);
  }
  // No case sets the paper-low bit 0x40, so no notice may appear.
  EXPECT_EQ(a.avisosPoucoPapel, 0);
}

TEST(BematechStatus, OrdemDosTextosAlternaST1EST2PorBit) {
  // 0x11 sets ST1 bits 0 and 4 and 0x01 sets ST2 bit 0. Texts come out bit by bit, ST1 then ST2
  // for each bit: ST1 bit 0, ST2 bit 0, then ST1 bit 4.
  EXPECT_EQ(TVornECFBematech::DescricaoErro(0x11, 0x01, false),
            "Número de parâmetros de CMD inválido\r\nComando não executado\r\nImpressora em erro\r\n");
  // With the last argument true, a pair holding only the open-receipt and paper-low bits gives no
  // text at all.
  EXPECT_EQ(TVornECFBematech::DescricaoErro(0x42, 0, true), "");
  // Without the flag, the same pair names both bits, 0x02 first and 0x40 second.
  EXPECT_EQ(TVornECFBematech::DescricaoErro(0x42, 0, false), "Cupom aberto\r\nPouco papel\r\n");
}

TEST(BematechStatus, ComandoDeStatusComCupomAbertoEPoucoPapelNaoLevantaNemAvisa) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  a.impressora.FlagsFiscais = SimBematech::F17Venda;  // receipt open: bit 1 in the status reply
  a.impressora.PoucoPapel = true;
  // 0x13 is the status command and replies with the status pair only, hence length 0.
  EXPECT_NO_THROW(a.Comando("\x13", 0));
  // 0x42 is 0x02 (receipt open) plus 0x40 (paper low). For the status command both are reported in
  // ST1 without raising or notifying.
  EXPECT_EQ(a.Bema()->ST1(), 0x42);
  EXPECT_EQ(a.avisosPoucoPapel, 0);
}

TEST(BematechStatus, CupomAbertoEmOutroComandoLevanta) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  a.impressora.St1Extra = 0x02;
  // For any command other than status, the open-receipt bit is an error like the others.
  EXPECT_FALHA(a.Bema()->NumECF(), EVornECFSemResposta, "Erro retornado pela Impressora: Bematech\r\n\r\nCupom aberto\r\n");
}

TEST(BematechStatus, PoucoPapelSozinhoEAviso) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  a.impressora.PoucoPapel = true;
  // Paper low alone lets the command succeed with its data. It produces exactly one notice and
  // sets the sensor.
  EXPECT_EQ(a.Bema()->RetornaInfoECF("14"), "0001");
  EXPECT_EQ(a.avisosPoucoPapel, 1);
  EXPECT_TRUE(a.Bema()->SensorPoucoPapel());
  // With another error the notice is given and the error raised without it.
  a.impressora.St2Extra = 0x01;
  // Advancing 31000 ms moves the second notice beyond the interval named by the existing comment
  // after the first one, so it is counted again.
  a.bancada.Relogio().AvancaAte(a.Agora() + 31000);  // past MsgPoucoPapel
  // The raised message holds only the ST2 text; paper low goes out as a notice instead.
  EXPECT_FALHA(a.Bema()->RetornaInfoECF("14"), EVornECFSemResposta, "Erro retornado pela Impressora: Bematech\r\n\r\nComando não executado\r\n");
  EXPECT_EQ(a.avisosPoucoPapel, 2);
  a.impressora.PoucoPapel = false;
  a.impressora.St2Extra = 0;
  a.Bema()->RetornaInfoECF("14");
  // The sensor follows the latest status pair, so a clean reply clears it.
  EXPECT_FALSE(a.Bema()->SensorPoucoPapel());
}

// ---------------------------------------------------------------------------
// Handshake

TEST(BematechHandshake, DoisNAKsSoRegistramNoLog) {
  AmbienteProtocolo a;
  // The name carries the process id and sits under the test temp dir, so parallel runs do not
  // share a log. It is deleted before and after the test.
  const std::string log = ::testing::TempDir() + "bematech_handshake_log_" + std::to_string(::getpid()) + ".txt";
  ApagaArquivo(log);
  a.ecf.SetArqLOG(log);
  a.ecf.Ativar();
  // Activation has already sent frames, so counts are taken relative to this point.
  const size_t antes = a.impressora.Quadros.size();
  a.impressora.NakProximos = 2;
  EXPECT_EQ(a.Bema()->RetornaInfoECF("14"), "0001");
  EXPECT_TRUE(a.perguntas.empty());
  // Two refused frames plus the accepted one: exactly three frames for the one command.
  ASSERT_EQ(a.impressora.Quadros.size(), antes + 3);
  // Two silent retries, 100 ms apart.
  EXPECT_EQ(a.impressora.InstantesQuadros[antes + 1] - a.impressora.InstantesQuadros[antes], 100);
  EXPECT_EQ(a.impressora.InstantesQuadros[antes + 2] - a.impressora.InstantesQuadros[antes + 1], 100);
  const TLinhas linhas = LinhasDeTexto(LeArquivoTexto(log));
  int falha1 = 0, falha2 = 0;
  for (const auto& l : linhas) {
    // 21 is the ASCII NAK byte. Each silent failure is logged once with its running count.
    if (l == "Bematech EnviaComando_ECF: ACK = 21 Falha: 1") ++falha1;
    if (l == "Bematech EnviaComando_ECF: ACK = 21 Falha: 2") ++falha2;
  }
  EXPECT_EQ(falha1, 1);
  EXPECT_EQ(falha2, 1);
  ApagaArquivo(log);
}

TEST(BematechHandshake, TerceiraFalhaPerguntaLerACK) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  // Three refusals in a row: the first two are retried silently, the third raises the "LerACK"
  // question, and the "yes" answer sends the frame a fourth time.
  a.impressora.NakProximos = 3;
  a.respostaPergunta = true;
  EXPECT_EQ(a.Bema()->RetornaInfoECF("14"), "0001");
  ASSERT_EQ(a.perguntas.size(), 1u);
  EXPECT_EQ(a.perguntas[0].second, "LerACK");
  // The question text is the failure text, a blank line, then MsgVerificaCabos.
  EXPECT_EQ(a.perguntas[0].first,
            std::string("Impressora Bematech não reconheceu o Comando\r\n (ACK = 21)\r\n\r\n") +
                "Se o problema persistir, verifique os cabos, ou\r\n"
                "experimente desligar a impressora durante 5 seg,\r\n"
                "liga-la novamente, e repetir a operação...");
  EXPECT_EQ(std::string(MsgVerificaCabos),
            "Se o problema persistir, verifique os cabos, ou\r\n"
            "experimente desligar a impressora durante 5 seg,\r\n"
            "liga-la novamente, e repetir a operação...");
}

TEST(BematechHandshake, RespostaNaoARepeticaoLevantaAFalhaDoHandshake) {
  struct Caso {
    const char* nome;
    int nak;
    bool silencioso;
    bool corrompe;
    std::string mensagem;
  };
  const std::vector<Caso> casos = {
      {"NAK", 100, false, false, "Impressora Bematech não reconheceu o Comando\r\n (ACK = 21)"},
      {"silencio", 0, true, false, "Impressora Bematech não responde (ACK = 0)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteProtocolo a;
    a.ecf.Ativar();
    a.impressora.NakProximos = c.nak;
    a.impressora.Silencioso = c.silencioso;
    const size_t quadrosAntes = a.impressora.Quadros.size();
    const int64_t t0 = a.Agora();
    try {
      a.Bema()->RetornaInfoECF("14");
      ADD_FAILURE() << "no error raised";
    } catch (const EVornECFSemResposta& e) {
      EXPECT_EQ(e.Message(), c.mensagem);
    }
    ASSERT_EQ(a.perguntas.size(), 1u);
    EXPECT_EQ(a.perguntas[0].second, "LerACK");
    if (c.silencioso) {
      // A missing handshake is not retried unasked: one 4 s wait, then the question.
      EXPECT_EQ(a.Agora() - t0, 4000);
      // Only the original frame went out: silence is never resent without asking.
      EXPECT_EQ(a.impressora.Quadros.size(), quadrosAntes + 1);
    }
  }
}

TEST(BematechHandshake, ByteDeHandshakeCorrompidoSoETentadoDeNovoComPermissao) {
  // A garbled handshake may hide a frame the printer took: the frame goes out
  // again only when the question says so.
  for (const bool permite : {true, false}) {
    SCOPED_TRACE(permite ? "Sim" : "Nao");
    AmbienteProtocolo a;
    const std::string log = ::testing::TempDir() + "bematech_corrompido_log_" + std::to_string(::getpid()) + ".txt";
    ApagaArquivo(log);
    a.ecf.SetArqLOG(log);
    a.ecf.Ativar();
    const size_t antes = a.impressora.Quadros.size();
    // The simulator corrupts the next handshake byte; the engine logs it as ACK = 134.
    a.impressora.CorrompeProximoCheck = true;
    a.respostaPergunta = permite;
    if (permite) {
      EXPECT_EQ(a.Bema()->RetornaInfoECF("15"), "0001");
      // With permission the same frame goes out a second time and the command completes. Without
      // it, only the first frame exists and the command raises.
      EXPECT_EQ(a.impressora.Quadros.size(), antes + 2);
    } else {
      EXPECT_THROW(a.Bema()->RetornaInfoECF("15"), EVornECFSemResposta);
      EXPECT_EQ(a.impressora.Quadros.size(), antes + 1);
    }
    // The first failure is logged even though it goes straight to the question instead of a silent
    // retry.
    EXPECT_NE(LeArquivoTexto(log).find("Bematech EnviaComando_ECF: ACK = 134 Falha: 1"), std::string::npos);
    ASSERT_EQ(a.perguntas.size(), 1u);
    EXPECT_EQ(a.perguntas[0].second, "LerACK");
    ApagaArquivo(log);
  }
}

TEST(BematechHandshake, RespostaInvalidaNaPerguntaTemSeuTexto) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  // Two refusals, then a corrupted handshake: the third failure asks.
  a.impressora.NakProximos = 2;
  a.impressora.CorrompeProximoCheck = true;
  a.respostaPergunta = false;
  // The question and the exception are named after the last failure, the corrupted byte, not the
  // earlier NAKs.
  EXPECT_FALHA(a.Bema()->RetornaInfoECF("14"), EVornECFSemResposta, "Erro. Resposta da Impressora Bematech inválida\r\n (ACK = 134)");
  ASSERT_EQ(a.perguntas.size(), 1u);
  EXPECT_EQ(a.perguntas[0].first, std::string("Erro. Resposta da Impressora Bematech inválida\r\n (ACK = 134)\r\n\r\n") +
                                      MsgVerificaCabos);
  EXPECT_EQ(a.perguntas[0].second, "LerACK");
}

// ---------------------------------------------------------------------------
// Read completion

TEST(BematechLeitura, VerificaFimLeituraPorTamanho) {
  // Fixed lengths finish once tamanho + 2 bytes have arrived. A variable reading finishes either
  // on a leading status pair with an error bit, or once an ETX lies within the last four bytes of
  // the buffer.
  struct Caso {
    const char* nome;
    int tamanho;
    std::string buffer;
    bool completo;
  };
  const std::string etx = "\x03";
  const std::vector<Caso> casos = {
      {"fixo vazio", 0, "", false},
      {"fixo so um byte", 0, "\x00", false},
      {"fixo par de status", 0, Bytes({0, 0}), true},
      {"fixo dados incompletos", 3, Bytes({1, 2, 3, 0}), false},
      {"fixo dados e status", 3, Bytes({1, 2, 3, 0, 0}), true},
      {"variavel um byte", -1, Bytes({0x04}), false},
      {"variavel par de erro", -1, Bytes({0x04, 0x00}), true},
      {"variavel par de erro em ST2", -1, Bytes({0x00, 0x01}), true},
      {"variavel par limpo sem ETX", -1, Bytes({0, 0}) + "ABC", false},
      {"variavel com ETX no fim", -1, Bytes({0, 0}) + "ABC" + etx, true},
      {"variavel com ETX entre os 4 ultimos", -1, Bytes({0, 0}) + "ABC" + etx + "XYZ", true},
      {"variavel com ETX antes dos 4 ultimos", -1, Bytes({0, 0}) + "A" + etx + "BCDE", false},
      // Paper low is no error: the reading goes on to its ETX.
      {"variavel pouco papel sem ETX", -1, Bytes({0x40, 0x00}) + "LEITURA", false},
      {"variavel pouco papel com ETX", -1, Bytes({0x40, 0x00}) + "LEITURA" + etx, true},
      {"variavel pouco papel e erro", -1, Bytes({0x44, 0x00}), true},
  };
  // No activation: VerificaFimLeitura is checked on each buffer alone, with only the expected
  // length set per case.
  AmbienteProtocolo a;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    a.Bema()->SetTamanhoRespostaEsperado(c.tamanho);
    std::string buffer = c.buffer;
    TDateTime limite = 0;
    EXPECT_EQ(a.Bema()->VerificaFimLeitura(buffer, limite), c.completo);
  }
}

TEST(BematechLeitura, LeituraVariavelComPoucoPapelELidaAteOFim) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  const std::string texto = "LEITURA X\r\nTOTAL GERAL 1.234,56\r\nFIM\r\n";
  // The handler makes the simulator answer "E" with a variable reading holding the given text.
  a.impressora.Comandos["E"] = [&](const std::string&) {
    SimBematech::Resposta r;
    r.Variavel = true;
    r.Dados = texto;
    return r;
  };
  a.impressora.PoucoPapel = true;
  // Four-byte chunks 150 ms apart deliver the paper-low status pair long before the ETX, so the
  // read must not stop at the pair.
  a.impressora.TamanhoPedaco = 4;  // the status pair arrives well before the rest
  a.impressora.PausaPedacoMs = 150;
  // The returned value is the text alone, without the status pair.
  EXPECT_EQ(a.Comando("E", -1), texto);
  EXPECT_EQ(a.avisosPoucoPapel, 1);
  // The expected length goes back to 0 after the command, so the next command does not inherit -1.
  EXPECT_EQ(a.Bema()->TamanhoRespostaEsperado(), 0);
}

TEST(BematechLeitura, LeituraVariavelComErroTerminaNoParDeStatus) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  // No handler: the printer refuses with "Comando inexistente" and sends no data.
  const int64_t t0 = a.Agora();
  // The refusal carries an error bit, so the variable read ends at the pair instead of waiting for
  // an ETX.
  EXPECT_FALHA(a.Comando("E", -1), EVornECFSemResposta, "Erro retornado pela Impressora: Bematech\r\n\r\nComando inexistente\r\n");
  EXPECT_LT(a.Agora() - t0, 1000);  // not a time-out
}

TEST(BematechLeitura, RespostaFixaEmPedacosEDadosSeparadosDoStatus) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  a.impressora.TamanhoPedaco = 1;
  a.impressora.PausaPedacoMs = 30;
  // One byte every 30 ms: the fixed-length data must still be split from the trailing status pair
  // intact.
  EXPECT_EQ(a.Bema()->RetornaInfoECF("42"), "12.345.678/0001-95  ");
}

TEST(BematechLeitura, LimiteDeBloqueioEPausaSoDepoisDeUmaTrocaBemSucedida) {
  AmbienteProtocolo a;
  a.ecf.SetReTentar(false);
  a.ecf.Ativar();
  // The limit is set to 9000 here, yet reads 2000 after a command: the command sets the blocking
  // limit itself.
  a.ecf.Device()->Serial().SetTempoLimiteBloqueio(9000);

  // How long a command takes, start to end, in simulated time.
  auto duracao = [&a](const std::string& cmd, int intervalo) {
    a.ecf.SetIntervaloAposComando(intervalo);
    const int64_t t0 = a.Agora();
    try {
      a.Comando(cmd, 0);
    } catch (const EVornECFSemResposta&) {
    }
    return a.Agora() - t0;
  };
  const int64_t semPausa = duracao("\x13", 0);
  EXPECT_EQ(a.ecf.Device()->Serial().TempoLimiteBloqueio(), 2000);
  // A successful exchange is followed by exactly the configured pause: 250 ms more than with no
  // pause.
  EXPECT_EQ(duracao("\x13", 250) - semPausa, 250);
  // A command the printer refuses raises at its status pair, without the pause.
  const int64_t recusadoSemPausa = duracao("E", 0);
  // A refused command raises as soon as its status pair is read, so the pause never runs and both
  // durations match.
  EXPECT_EQ(duracao("E", 250), recusadoSemPausa);
}

// ---------------------------------------------------------------------------
// End of printing

TEST(BematechImpressao, AguardaOFimDaImpressao) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  a.impressora.Comandos["\x7E"] = [&](const std::string&) {
    // Each "\x7E" starts 5000 ms of simulated printing, during which the engine must keep polling.
    a.impressora.Imprime(5000);
    return SimBematech::Resposta{};
  };
  const size_t antes = a.impressora.Quadros.size();
  const int64_t t0 = a.Agora();
  // Asks the engine to poll status after the next command until printing ends.
  a.Bema()->SetAguardaImpressao(true);
  a.Comando("\x7E", 0);
  // At least the 5000 ms of printing, and less than 8000 ms, so the polling stops soon after
  // printing ends.
  EXPECT_GE(a.Agora() - t0, 5000);
  EXPECT_LT(a.Agora() - t0, 8000);
  // Status polls followed the command, raw.
  ASSERT_GT(a.impressora.Quadros.size(), antes + 1);
  // The last frame out is a plain status frame, the same as MontaPacote builds for "\x13".
  EXPECT_EQ(a.impressora.Quadros.back(), TVornECFBematech::MontaPacote("\x13"));
  // The flag clears itself after one wait, so later commands do not poll.
  EXPECT_FALSE(a.Bema()->AguardaImpressao());
}

TEST(BematechImpressao, SoOParDeStatusInteiroEncerraAEspera) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  a.impressora.Comandos["\x7E"] = [](const std::string&) { return SimBematech::Resposta{}; };
  // The first three polls get the handshake and only ST1: printing has not
  // ended until both status bytes come back.
  int polls = 0;
  a.impressora.Comandos["\x13"] = [&polls](const std::string&) {
    SimBematech::Resposta r;
    // The first three polls return only ST1; the fourth gives a full pair.
    r.SoPrimeiroStatus = ++polls <= 3;
    return r;
  };
  const int64_t t0 = a.Agora();
  a.Bema()->SetAguardaImpressao(true);
  a.Comando("\x7E", 0);
  // Only the fourth poll, the first full pair, ends the wait.
  EXPECT_EQ(polls, 4);
  // Each short pair costs the 2 s wait for the second byte.
  EXPECT_GE(a.Agora() - t0, 3 * 2000);
  EXPECT_FALSE(a.Bema()->AguardaImpressao());
}

TEST(BematechImpressao, CincoPollsSemHandshakeLevantam) {
  AmbienteProtocolo a;
  a.ecf.SetTimeOut(20);
  a.ecf.Ativar();
  // The printer answers the command, then ignores every status poll.
  a.impressora.Comandos["\x13"] = [](const std::string&) {
    SimBematech::Resposta r;
    // Mudo makes the simulator ignore the poll entirely, with no handshake byte.
    r.Mudo = true;
    return r;
  };
  a.impressora.Comandos["\x7E"] = [](const std::string&) { return SimBematech::Resposta{}; };
  a.Bema()->SetAguardaImpressao(true);
  EXPECT_FALHA(a.Comando("\x7E", 0), EVornECFSemResposta, "Impressora Bematech não está em linha");
  size_t polls = 0;
  for (const auto& q : a.impressora.Quadros)
    if (q == TVornECFBematech::MontaPacote("\x13")) ++polls;
  // The activation probe adds one status frame before the five polls that give up.
  EXPECT_EQ(polls, 5u + 1u);  // the probe of the activation, then five polls
}

// ---------------------------------------------------------------------------
// Activation

TEST(BematechAtivacao, NovaGeracaoTermicaComDiarioEletronico) {
  AmbienteProtocolo a;
  // The simulator is set up as a new-generation thermal printer with an electronic journal before
  // activation reads its identity.
  a.impressora.ConfiguraNovaGeracaoTermica();
  a.ecf.Ativar();
  auto* b = a.Bema();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a.ecf.Ativo());
  EXPECT_TRUE(b->Ativo());
  EXPECT_TRUE(b->ProtocoloNovo());
  EXPECT_TRUE(b->MFD());
  EXPECT_TRUE(b->ImpressoraTermica());
  EXPECT_EQ(b->DescricaoModelo(), "Bematech MFD");
  EXPECT_EQ(b->NumVersao(), "010300");
  EXPECT_EQ(b->NumSerie(), "4708100200000123456");
  // New-generation identity fields come back padded with spaces to 20 characters: 13 characters
  // plus 7 spaces here.
  EXPECT_EQ(b->SubModeloECF(), "MP-4000 TH FI       ");
  EXPECT_EQ(b->Colunas(), 48);
  EXPECT_EQ(b->NumECF(), "0001");
  EXPECT_EQ(b->NumLoja(), "0001");
  EXPECT_EQ(b->NumUsuario(), "0001");
  EXPECT_EQ(b->CNPJ(), "12.345.678/0001-95  ");
  EXPECT_EQ(b->IE(), "123.456.789.110     ");
  EXPECT_EQ(b->IM(), "9876543             ");
  // 186 bytes, the same length information 13 returns in the table test.
  EXPECT_EQ(b->Cliche().size(), 186u);
  EXPECT_EQ(b->RFDID(), "BE");
  EXPECT_EQ(a.ecf.Device()->HandShake(), hsRTS_CTS);
  EXPECT_EQ(b->ModelosCheque() != nullptr, true);
  // The version is read once per activation.
  const size_t antes = a.impressora.Quadros.size();
  b->NumVersao();
  // No frame is sent for the second read of the version.
  EXPECT_EQ(a.impressora.Quadros.size(), antes);
}

TEST(BematechAtivacao, GeracaoAntiga) {
  AmbienteProtocolo a;
  a.impressora.ConfiguraGeracaoAntiga();
  a.ecf.SetTimeOut(4);
  a.ecf.SetReTentar(true);
  a.ecf.Ativar();
  auto* b = a.Bema();
  EXPECT_TRUE(b->Ativo());
  // The old generation returns identity fields trimmed, with no padding, and has no IM.
  EXPECT_FALSE(b->ProtocoloNovo());
  EXPECT_FALSE(b->MFD());
  EXPECT_FALSE(b->ImpressoraTermica());
  EXPECT_EQ(b->DescricaoModelo(), "Bematech");
  EXPECT_EQ(b->NumVersao(), "0310");
  EXPECT_EQ(b->NumSerie(), "401052801234567");
  EXPECT_EQ(b->CNPJ(), "12.345.678/0001-95");
  EXPECT_EQ(b->IE(), "123.456.789.110");
  EXPECT_EQ(b->IM(), "");
  // The failed new-generation read ran with its own settings, restored after.
  EXPECT_EQ(a.ecf.TimeOut(), 4);
  EXPECT_TRUE(a.ecf.ReTentar());
  EXPECT_TRUE(a.perguntas.empty());
  // The version came from information 1 after information 41 failed.
  std::vector<std::string> infos;
  for (const auto& c : a.impressora.ComandosRecebidos)
    if (!c.empty() && c[0] == '#') infos.push_back(c);
  ASSERT_GE(infos.size(), 3u);
  // The first information read is 41, the new-generation version. When it fails, information 1 is
  // read, then the serial number from information 0.
  EXPECT_EQ(infos[0], std::string("#\x29"));  // 41
  EXPECT_EQ(infos[1], std::string("#\x01"));
  EXPECT_EQ(infos[2], std::string("#\x00", 2));  // serial number, information 0
}

TEST(BematechAtivacao, NovaGeracaoSemIdentidadeOuSemSerieNova) {
  {
    SCOPED_TRACE("sem informacao 60");
    AmbienteProtocolo a;
    // The simulator refuses information 60, so the model stays plain "Bematech" while the new
    // protocol is still used.
    a.impressora.InformacoesInexistentes.insert(60);
    a.ecf.Ativar();
    EXPECT_TRUE(a.Bema()->ProtocoloNovo());
    EXPECT_FALSE(a.Bema()->MFD());
    EXPECT_FALSE(a.Bema()->ImpressoraTermica());
    EXPECT_EQ(a.Bema()->DescricaoModelo(), "Bematech");
    EXPECT_TRUE(a.perguntas.empty());
  }
  {
    SCOPED_TRACE("sem informacao 40");
    AmbienteProtocolo a;
    a.impressora.InformacoesInexistentes.insert(40);
    a.ecf.Ativar();
    // Information 40 is refused, so the serial falls back to information 0 and its 15 characters.
    EXPECT_EQ(a.Bema()->NumSerie(), "470810020000012");  // information 0: 15 characters
    EXPECT_EQ(a.impressora.ComandosRecebidos.back(), std::string("#\x00", 2));
    EXPECT_TRUE(a.perguntas.empty());  // no retry question for the failed read
    // The failed read ran with retries off and asked nothing; the retry setting comes back on
    // afterwards.
    EXPECT_TRUE(a.ecf.ReTentar());
  }
  {
    SCOPED_TRACE("termica sem diario: nenhuma");
    AmbienteProtocolo a;
    // A thermal submodel without a journal: new protocol, but MFD stays false.
    a.impressora.SubModelo = "MP-2100 FI";
    a.ecf.Ativar();
    EXPECT_TRUE(a.Bema()->ProtocoloNovo());
    EXPECT_FALSE(a.Bema()->MFD());
    EXPECT_EQ(a.Bema()->SubModeloECF(), "MP-2100 FI          ");
  }
}

TEST(BematechAtivacao, NumeroDeSerie5708UsaQuarentaColunas) {
  for (const std::string serie : {"5708000000000000001", "4708000000000000001"}) {
    SCOPED_TRACE(serie);
    AmbienteProtocolo a;
    a.impressora.NumSerie = serie;
    a.ecf.Ativar();
    // A serial starting with "5708" gives 40 columns; the other gives 48.
    EXPECT_EQ(a.Bema()->Colunas(), serie.rfind("5708", 0) == 0 ? 40 : 48);
  }
}

TEST(BematechAtivacao, SondaSemRespostaDeixaTudoInativo) {
  struct Caso {
    const char* nome;
    bool silencioso;
    int nak;
  };
  // A silent printer and one that only refuses both make activation fail the same way.
  for (const Caso& c : {Caso{"silenciosa", true, 0}, Caso{"so NAK", false, 1000}}) {
    SCOPED_TRACE(c.nome);
    AmbienteProtocolo a;
    a.ecf.SetReTentar(false);
    a.impressora.Silencioso = c.silencioso;
    a.impressora.NakProximos = c.nak;
    try {
      a.ecf.Ativar();
      ADD_FAILURE() << "activated";
    } catch (const EVornECFNaoInicializado& e) {
      EXPECT_EQ(e.Message(), "Erro inicializando a impressora Bematech");
    }
    EXPECT_FALSE(a.ecf.Ativo());
    EXPECT_FALSE(a.Bema()->Ativo());
    // Even the serial device is closed again after the failed probe.
    EXPECT_FALSE(a.ecf.Device()->Ativo());
  }
}

TEST(BematechAtivacao, ReativacaoSemLinhaNaoAproveitaOHandshakeAnterior) {
  AmbienteProtocolo a;
  a.ecf.SetReTentar(false);
  a.ecf.Ativar();
  a.ecf.Desativar();
  // CTS drops before the second activation, so a handshake from the first session cannot count for
  // the new probe.
  a.impressora.DefineCTS(false);  // the printer is off line before the probe is even sent
  EXPECT_FALHA(a.ecf.Ativar(), EVornECFNaoInicializado, "Erro inicializando a impressora Bematech");
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_FALSE(a.ecf.Device()->Ativo());
}

TEST(BematechAtivacao, ImpressoraEmErroNaSondaRelataOErro) {
  AmbienteProtocolo a;
  // An error bit during the probe raises the printer's own status text instead of the
  // initialization error.
  a.impressora.St1Extra = 0x10;
  EXPECT_FALHA(a.ecf.Ativar(), EVornECFSemResposta, "Erro retornado pela Impressora: Bematech\r\n\r\nImpressora em erro\r\n");
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_FALSE(a.ecf.Device()->Ativo());
}

TEST(BematechAtivacao, PortaQueNaoESerialERecusada) {
  AmbienteProtocolo a;
  a.ecf.SetPorta("LPT1");
  // A non-serial port is refused before anything opens; the message names the model and lists
  // example ports.
  EXPECT_FALHA_SIMPLES(a.Bema()->Ativar(), "A impressora: Bematech requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");
  EXPECT_FALSE(a.ecf.Device()->Ativo());
}

TEST(BematechAtivacao, CTSBaixoDepoisDaAtivacaoNaoEstaEmLinha) {
  AmbienteProtocolo a;
  a.ecf.SetReTentar(false);
  a.ecf.Ativar();
  a.impressora.DefineCTS(false);
  // The message names the model description, here the MFD one, when CTS is low on a command.
  EXPECT_FALHA(a.Bema()->NumECF(), EVornECFSemResposta, "Impressora Bematech MFD não está em linha");
}

// ---------------------------------------------------------------------------
// State

TEST(BematechEstado, CadaRamo) {
  struct Caso {
    const char* nome;
    bool termica;
    uint8_t f17;
    uint8_t f65;
    bool semInfo65;
    std::string movimento;
    TVornECFEstado esperado;
  };
  // Precedence as the cases show: payment beats sale, and sale beats any document flag. Document
  // flags count only on thermal models. A failed information 65 read is ignored. Otherwise a
  // movement day earlier than the clock's day means a Z is required.
  const std::vector<Caso> casos = {
      {"pagamento", true, SimBematech::F17Pagamento, 0, false, "000000", estPagamento},
      {"pagamento vence venda", false, SimBematech::F17Pagamento | SimBematech::F17Venda, 0, false, "000000",
       estPagamento},
      {"venda", false, SimBematech::F17Venda, 0, false, "000000", estVenda},
      {"venda vence documento", true, SimBematech::F17Venda, SimBematech::F65NaoFiscal, false, "000000", estVenda},
      {"nao fiscal", true, 0, SimBematech::F65NaoFiscal, false, "000000", estNaoFiscal},
      {"relatorio", true, 0, SimBematech::F65Relatorio, false, "000000", estRelatorio},
      {"vinculado", true, 0, SimBematech::F65Vinculado, false, "000000", estRelatorio},
      {"documento ignorado sem termica", false, 0, SimBematech::F65NaoFiscal, false, "000000", estLivre},
      {"falha do #A ignorada", true, 0, 0, true, "000000", estLivre},
      {"bloqueada", true, SimBematech::F17Bloqueada, 0, false, "131226", estBloqueada},
      {"livre sem movimento", true, 0, 0, false, "000000", estLivre},
      {"livre no dia do movimento", false, 0, 0, false, "141226", estLivre},
      {"requer Z", true, 0, 0, false, "131226", estRequerZ},
      {"requer Z geracao antiga", false, 0, 0, false, "131226", estRequerZ},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteProtocolo a;
    a.impressora.ConfiguraGeracao(c.termica);
    a.ecf.SetReTentar(false);
    a.ecf.Ativar();
    a.impressora.FlagsFiscais = c.f17;
    a.impressora.FlagsDocumento = c.f65;
    a.impressora.DataMovimento = c.movimento;
    // The clock reads the day after movement "131226", so that movement date gives estRequerZ,
    // while "141226" gives estLivre.
    a.impressora.DataHora = "141226100000";
    if (c.semInfo65) a.impressora.InformacoesInexistentes.insert(65);
    EXPECT_EQ(a.Bema()->Estado(), c.esperado);
    EXPECT_EQ(a.ecf.Estado(), c.esperado);
  }
  AmbienteProtocolo inativo;
  // A component that was never activated reports estNaoInicializada without sending anything.
  EXPECT_EQ(inativo.Bema()->Estado(), estNaoInicializada);
}

// ---------------------------------------------------------------------------
// Information variables, identity, sensors and settings

TEST(BematechInformacoes, NumeroEComprimentoDaTabela) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  struct Caso {
    std::string registrador;
    std::string comando;
    size_t tamanho;  // of the raw reply data
  };
  const std::vector<Caso> casos = {
      {"256", std::string("#\x00", 2), 15},  // only the low byte counts
      {"13", "#\x0D", 186},
      {"32", "# ", 1925},
      {"33", "#!", 1550},
      {"17", "#\x11", 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.registrador);
    const std::string r = a.Bema()->RetornaInfoECF(c.registrador);
    EXPECT_EQ(a.impressora.ComandosRecebidos.back(), c.comando);
    // Every raw reply is the data followed by the two status bytes.
    EXPECT_EQ(a.impressora.Respostas.back().size(), c.tamanho + 2);
    EXPECT_EQ(r.size(), c.tamanho);  // raw: untrimmed
  }
  // BCD forms are decoded and trimmed; a number outside the table reads 2 BCD bytes.
  a.impressora.Informacoes[99] = SimBematech::BCD("1234");
  EXPECT_EQ(a.Bema()->RetornaInfoECF("99"), "1234");
  EXPECT_EQ(a.impressora.ComandosRecebidos.back(), "#c");
  a.impressora.Informacoes[3] = SimBematech::BCD("000000000012345678");
  EXPECT_EQ(a.Bema()->RetornaInfoECF("3"), "000000000012345678");
  a.impressora.Informacoes[9] = SimBematech::BCD("0042");
  EXPECT_EQ(a.Bema()->RetornaInfoECF("9"), "0042");
}

TEST(BematechInformacoes, DataHoraEDataMovimento) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  a.impressora.DataHora = "141226103045";
  TDateTime dh = a.Bema()->DataHora();
  // The printer's clock string is day, month, year, hour, minute, second, two digits each.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", dh), "14/12/2026 10:30:45");
  a.impressora.DataMovimento = "000000";
  // A movement of "000000" makes DataMovimento return the clock's date and time.
  EXPECT_EQ(a.Bema()->DataMovimento(), dh);
  a.impressora.DataMovimento = "131226";
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", a.Bema()->DataMovimento()), "13/12/2026 00:00:00");
  // Another date separator in the locale reads the same.
  const char sep = FormatSettings().DateSeparator;
  // EXPECT, not ASSERT, sits between the change and the restore, so the separator is put back even
  // when the check fails.
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(a.Bema()->DataHora(), dh);
  FormatSettings().DateSeparator = sep;
}

// A clock the printer answers with a day, month or hour outside its range is
// the printer's bad reply, named as such: never a conversion error escaping
// from the library.
TEST(BematechInformacoes, DataHoraForaDaFaixaERespostaInvalida) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  struct Caso {
    const char* dataHora;
    const char* movimento;
  };
  const std::vector<Caso> casos = {
      {"001226100000", "000000"},  // day 0
      {"141326100000", "000000"},  // month 13
      {"141226250000", "000000"},  // hour 25
      {"141226106000", "000000"},  // minute 60
      {"141226100000", "321226"},  // movement day 32
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.dataHora) + " " + c.movimento);
    a.impressora.DataHora = c.dataHora;
    a.impressora.DataMovimento = c.movimento;
    // DataHora is checked only when the movement is zero; the last case has a valid clock and a
    // bad movement day.
    if (std::string(c.movimento) == "000000") {
      EXPECT_FALHA_TRECHO(a.Bema()->DataHora(), EVornECFSemResposta,
                          "Resposta inválida da Impressora Bematech: DataHora não é uma data válida");
    }
    // With movement "000000", DataMovimento falls back to the bad clock, so every case raises.
    EXPECT_FALHA_TRECHO(a.Bema()->DataMovimento(), EVornECFSemResposta, "não é uma data válida");
  }
}

TEST(BematechSensores, SensoresEAjustes) {
  AmbienteProtocolo a;
  a.ecf.Ativar();
  auto* b = a.Bema();
  a.impressora.Gaveta = 0;
  EXPECT_FALSE(b->SensorGaveta());
  a.impressora.Gaveta = 1;
  EXPECT_TRUE(b->SensorGaveta());
  // As these two values show, the cheque sensor reads true when bit 0x20 is clear and false when
  // it is set.
  a.impressora.SensorCheque = 0x20;
  EXPECT_FALSE(b->SensorCheque());
  a.impressora.SensorCheque = 0xDF;
  EXPECT_TRUE(b->SensorCheque());

  a.impressora.FlagsFiscais = 0;
  EXPECT_FALSE(b->HorarioVerao());
  const size_t n0 = a.impressora.ComandosRecebidos.size();
  b->MudaHorarioVerao(false);  // already off: nothing changes
  // Only one command, the state read, is sent when the requested setting already holds.
  EXPECT_EQ(a.impressora.ComandosRecebidos.size(), n0 + 1);
  b->MudaHorarioVerao(true);
  EXPECT_EQ(a.impressora.ComandosRecebidos.back(), "\x12");
  EXPECT_TRUE(b->HorarioVerao());

  a.impressora.Arredonda = 1;
  EXPECT_TRUE(b->Arredonda());
  a.impressora.Arredonda = 0;
  // The rounding setting is read once and kept until reactivation, so the simulator's change goes
  // unseen.
  EXPECT_TRUE(b->Arredonda());  // cached until the next activation
  b->MudaArredondamento(false);
  // The rounding command is "'" followed by a 0 or 1 byte.
  EXPECT_EQ(a.impressora.ComandosRecebidos.back(), std::string("'\x00", 2));
  b->MudaArredondamento(true);
  EXPECT_EQ(a.impressora.ComandosRecebidos.back(), "'\x01");
  a.impressora.Arredonda = 0;
  a.ecf.Desativar();
  a.ecf.Ativar();
  EXPECT_FALSE(a.Bema()->Arredonda());

  a.Bema()->IdentificaPAF("LINHA 1", "LINHA 2");
  // Each PAF line is padded with spaces to 42 characters: 7 + 35.
  const std::string paf = std::string("LINHA 1") + std::string(35, ' ') + "LINHA 2" + std::string(35, ' ');
  EXPECT_EQ(a.Bema()->PAF(), paf);
  // The padded lines go out in one command after ">@", and the simulator stores them exactly.
  EXPECT_EQ(a.impressora.ComandosRecebidos.back(), ">@" + paf);
  EXPECT_EQ(a.impressora.TextoPAF, paf);
}
