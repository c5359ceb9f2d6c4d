// The NCR protocol: frames, reply parsing, completion, and the exchange with
// its acknowledgement, polling, busy waits, synchronisation and failures,
// against the simulated printer in simulated time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AmbienteNCR.h"
#include "core/VornMensagens.h"
#include "drivers/ncr/NCRProtocolo.h"

using namespace vorn;
using namespace vorn::teste;
using vorn::sim::SimNCR;

namespace {

// Appended to a failure message when it is put to the user as a question; the ACK and
// synchronisation cases expect it at the end of the question's text.
const std::string Cabos = std::string("\r\n\r\n") + MsgVerificaCabos;

// SetComando moves the sequence on by one, so the number is set one below the wanted value: seq 2
// gives SetSequencia(1), and SetComando then makes it 2, the number the reference frame carries.
TVornECFNCRComando ComandoNaSequencia(uint8_t seq, const std::string& codigo, std::vector<std::string> params) {
  TVornECFNCRComando c;
  c.SetSequencia(static_cast<uint8_t>(seq - 1));
  c.SetComando(codigo);
  for (auto& p : params) c.AddParam(p);
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames

TEST(NCRPacote, QuadrosDeReferencia) {
  struct Caso {
    const char* nome;
    uint8_t seq;
    std::string codigo;
    std::vector<std::string> params;
    std::string quadro;
  };
  // Each frame starts with 0x01, then the sequence, the command and the parameter-block length;
  // every parameter is followed by "\". The last byte is the low byte of the sum from the sequence
  // through the parameters, as the third case computes.
  const std::vector<Caso> casos = {
      {"63 sem parametros", 2, "63", {}, Bytes({0x01, 0x02, 0x3F, 0x00, 0x41})},
      {"220 02", 10, "220", {"02"}, Bytes({0x01, 0x0A, 0xDC, 0x03, 0x30, 0x32, 0x5C, 0xA7})},
      // an empty parameter is a lone "\": 201 (01, , 2,5)
      {"parametro vazio", 5, "201", {"01", "", "2,5"},
       Bytes({0x01, 0x05, 0xC9, 0x08, '0', '1', '\\', '\\', '2', ',', '5', '\\',
              (0x05 + 0xC9 + 0x08 + '0' + '1' + '\\' + '\\' + '2' + ',' + '5' + '\\') & 0xFF})},
  };
  // The driver's builder and the simulator's builder are checked against the same reference bytes,
  // so the simulator cannot agree with a wrong driver.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(ComandoNaSequencia(c.seq, c.codigo, c.params).MontaPacote(), c.quadro);
    EXPECT_EQ(SimNCR::QuadroComando(c.seq, std::stoi(c.codigo), c.params), c.quadro);
  }
}

// The sequence starts at 1 and each SetComando advances it; after 255 it goes to 1, never 0.
TEST(NCRPacote, SequenciaVaiDe1A255EVolta) {
  TVornECFNCRComando c;
  EXPECT_EQ(c.Sequencia(), 1);
  c.SetComando("63");
  EXPECT_EQ(c.Sequencia(), 2);
  c.SetSequencia(254);
  c.SetComando("63");
  EXPECT_EQ(c.Sequencia(), 255);
  c.SetComando("63");
  EXPECT_EQ(c.Sequencia(), 1);
  // SetComando also drops the parameters and the per-command timeout set before it, and keeps the
  // code text exactly as given.
  c.SetTimeOutComando(9);
  c.AddParam("x");
  c.SetComando(" 7");
  EXPECT_EQ(c.CodigoComando(), " 7");  // not trimmed
  EXPECT_TRUE(c.Params().empty());
  EXPECT_EQ(c.TimeOutComando(), 0);
}

// The length byte covers every parameter plus its "\": 254 letters + 1 = 255, and the frame adds 5
// bytes (start, sequence, command, length, checksum) for 260.
TEST(NCRPacote, BlocoDeParametrosAlemDoByteDeTamanhoERecusado) {
  TVornECFNCRComando c;
  c.SetComando("30");
  c.AddParam(std::string(254, 'A'));  // 254 + "\" = 255: fits
  EXPECT_EQ(c.MontaPacote().size(), 255u + 5u);
  EXPECT_EQ(static_cast<uint8_t>(c.MontaPacote()[3]), 255);
  // An empty parameter still adds its "\", taking the block to 256, which one byte cannot hold;
  // MontaPacote throws rather than wrapping.
  c.AddParam("");  // 256 bytes: the length byte would say 0
  FalhaCom<EVornECFCMDInvalido>([&] { c.MontaPacote(); },
                                "Comando 30 muito longo para a Impressora NCR: parâmetros com 256 bytes (máximo 255)");
}

// The code is checked only when the frame is built: non-digits, empty text, a value above a byte,
// a negative one and an embedded separator all throw there, not in SetComando.
TEST(NCRPacote, NumeroDeComandoInvalidoERecusado) {
  for (const char* codigo : {"abc", "", "256", "-1", "3\\"}) {
    SCOPED_TRACE(codigo);
    TVornECFNCRComando c;
    c.SetComando(codigo);
    EXPECT_THROW(c.MontaPacote(), EVornECFCMDInvalido);
  }
}

// ---------------------------------------------------------------------------
// Replies

TEST(NCRResposta, CortaOsCamposPelasLargurasDoComando) {
  struct Caso {
    int comando;
    std::string dados;
    std::vector<std::string> campos;
  };
  // Widths belong to the command: 65 splits "1000000" into 1 and 6 characters; 12 and 64 yield
  // empty fields once the data runs out; 216 has no widths and gives no fields.
  const std::vector<Caso> casos = {
      {220, "000123", {"000123"}},
      {65, "1000000", {"1", "000000"}},
      {12, "141226", {"141226", "", ""}},       // data run out: empty fields
      {64, "1504", {"15", "04", "", "", ""}},
      {216, "<123<", {}},                       // no widths: no fields
      {220, "0001239", {"000123"}},             // a longer data block: the rest is not a field
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.comando);
    TVornECFNCRResposta r;
    // Builds a data frame with sequence 7 for the case's command, so the checks below cover
    // sequence, command, fields and raw data together.
    r.SetResposta(SimNCR::QuadroDados(7, static_cast<uint8_t>(c.comando), c.dados));
    EXPECT_FALSE(r.Erro());
    EXPECT_EQ(r.Sequencia(), 7);
    EXPECT_EQ(r.ComandoResposta(), c.comando);
    EXPECT_EQ(r.Params(), c.campos);
    // Dados keeps the whole block even where Params drops the bytes beyond the widths (the 220
    // case with "0001239").
    EXPECT_EQ(r.Dados(), c.dados);
  }
}

TEST(NCRResposta, QuadroDeErroLeGrupoECodigoEIgnoraOsBytes2e3) {
  TVornECFNCRResposta r;
  // Bytes 2 and 3 of the error frame are set to arbitrary values to show that only the group and
  // the code are read.
  r.SetResposta(SimNCR::QuadroErro(12, 15, 0xAA, 0x55));
  EXPECT_TRUE(r.Erro());
  EXPECT_EQ(r.GrupoErro(), 12);
  EXPECT_EQ(r.CodigoErro(), 15);
  EXPECT_EQ(r.DescricaoErro(), "O comando enviado não pode ser executado pois o ECF está em repouso.");
  // An empty reply clears the error left by the frame before.
  r.SetResposta("");
  EXPECT_FALSE(r.Erro());
  EXPECT_EQ(r.RespostaBruta(), "");
}

TEST(NCRResposta, ChecksumErradoEPrimeiroByteInvalido) {
  TVornECFNCRResposta r;
  std::string q = SimNCR::QuadroDados(3, 220, "000123");
  // Bumping the last byte leaves the frame well-formed but with a mismatched checksum.
  q.back() = static_cast<char>(q.back() + 1);
  // The message holds the frame without its first and last byte, " | ", then the whole frame, then
  // the text.
  FalhaCom<Exception>([&] { r.SetResposta(q); },
                      q.substr(1, q.size() - 2) + " | " + q +
                          "Resposta inválida. CheckSum da Resposta não está correto.");
  // A first byte other than SOH (01) or CAN (24) is refused before anything else is read.
  FalhaCom<Exception>([&] { r.SetResposta("\x02xyzw"); },
                      "Resposta inválida. Não inicia com SOH (01) ou CAN (24) ");
  // A frame shorter than its own length: refused, never read past its end.
  EXPECT_THROW(r.SetResposta(Bytes({0x01, 0x03, 0xDC, 0x40, 0x00, 0x30})), Exception);
  EXPECT_THROW(r.SetResposta(Bytes({0x01})), Exception);
}

TEST(NCRResposta, ByteDepoisDoQuadroNaoEChecksum) {
  TVornECFNCRResposta r;
  // The checksum is taken where the length byte says the frame ends, so a trailing byte is ignored
  // and the fields still read.
  r.SetResposta(SimNCR::QuadroDados(3, 220, "000123") + "\x7F");
  EXPECT_EQ(r.Param(0), "000123");
}

TEST(NCRResposta, CompletaPelasRegras) {
  struct Caso {
    const char* nome;
    std::string retorno;
    bool completa;
  };
  const std::string dados = SimNCR::QuadroDados(1, 220, "000123");
  // Completion rules: a DC1 (busy) completes at once whatever follows, CAN needs its 5 bytes, a
  // lone NAK does not complete, and a data frame needs its checksum. With 300 data bytes the
  // length takes two bytes, so a cut at 305 is still incomplete.
  const std::vector<Caso> casos = {
      {"vazio", "", false},
      {"DC1", "\x11", true},
      {"DC1 e mais", "\x11\x01\x02", true},
      {"CAN de 4 bytes", Bytes({0x18, 0, 0, 12}), false},
      {"CAN de 5 bytes", Bytes({0x18, 0, 0, 12, 15}), true},
      {"NAK so", "\x15", false},
      {"dados sem o checksum", dados.substr(0, dados.size() - 1), false},
      {"dados inteiros", dados, true},
      {"cabecalho de 4", dados.substr(0, 4), false},
      {"tamanho de dois bytes", SimNCR::QuadroDados(1, 1, std::string(300, 'x')).substr(0, 305), false},
      {"tamanho de dois bytes inteiro", SimNCR::QuadroDados(1, 1, std::string(300, 'x')), true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(RespostaNCRCompleta(c.retorno), c.completa);
  }
}

// ---------------------------------------------------------------------------
// Exchange

TEST(NCRTroca, ComandoRecebeACKEENQAteOsDados) {
  AmbienteNCR a;
  a.Ativa();
  // Read before the call, since the command advances the sequence; the frame sent must carry seq +
  // 1.
  const uint8_t seq = a.NCR()->ObjetoComando()->Sequencia();
  EXPECT_EQ(a.ecf.NumCupom(), "123457");
  ASSERT_EQ(a.impressora.Quadros.size(), 1u);
  EXPECT_EQ(a.impressora.Quadros[0], SimNCR::QuadroComando(static_cast<uint8_t>(seq + 1), 220, {"02"}));
  // The driver's copies of the last frame sent and reply received must match what the simulator
  // saw byte for byte.
  EXPECT_EQ(a.NCR()->ComandoEnviado(), a.impressora.Quadros[0]);
  EXPECT_EQ(a.NCR()->RespostaComando(), a.impressora.Respostas[0]);
  // DTR and RTS are held low for the exchange.
  ASSERT_FALSE(a.Linha()->HistoricoDTR.empty());
  EXPECT_FALSE(a.Linha()->HistoricoDTR.back());
  EXPECT_FALSE(a.Linha()->HistoricoRTS.back());
}

// Each DC1 answered to an ENQ means "busy": the driver waits about a second and polls again. Three
// DC1s then data give four ENQs with gaps of 1000 to 1100 ms, and the command itself is sent once.
TEST(NCRTroca, TresDC1NoENQCustamTresPausasDeUmSegundo) {
  AmbienteNCR a;
  a.Ativa();
  // Five seconds covers the three one-second pauses, so the busy printer does not hit the timeout.
  a.ecf.SetTimeOut(5);
  a.impressora.DC1Enq = 3;
  a.impressora.InstantesEnq.clear();
  EXPECT_EQ(a.ecf.NumCupom(), "123457");
  ASSERT_EQ(a.impressora.InstantesEnq.size(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    const int64_t intervalo = a.impressora.InstantesEnq[i] - a.impressora.InstantesEnq[i - 1];
    EXPECT_GE(intervalo, 1000);
    EXPECT_LT(intervalo, 1100);
  }
  EXPECT_EQ(a.impressora.ComandosRecebidos.size(), 1u);  // polled, never sent again
}

// The exchange's own failures, through a raw command: the driver's register
// getters read again a reading the line spoiled.
TEST(NCRTroca, ImpressoraOcupadaAlemDoTimeOutFalha) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.SetTimeOut(3);
  // The printer stays busy far beyond the 3-second timeout; the call must fail in simulated time
  // between 3000 and 5000 ms rather than poll for ever.
  a.impressora.DC1Enq = 1000;
  const int64_t inicio = a.Agora();
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.EnviaComando("220\\02"); }, "Impressora NCR 7167/7197 MFD não está respondendo");
  const int64_t passou = a.Agora() - inicio;
  EXPECT_GE(passou, 3000);
  EXPECT_LT(passou, 5000);
}

TEST(NCRTroca, DC1NoQuadroReenviaDepoisDeUmSegundoAteOTimeOut) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.SetTimeOut(3);
  // A DC1 in place of the ACK makes the driver resend the same frame, with the same number, after
  // a second; two DC1s then an ACK give three frames and one executed command, with no question.
  a.impressora.DC1Quadros = 2;
  EXPECT_EQ(a.ecf.NumCupom(), "123457");
  ASSERT_EQ(a.impressora.Quadros.size(), 3u);
  EXPECT_EQ(a.impressora.Quadros[0], a.impressora.Quadros[2]);  // the same frame, the same number
  EXPECT_EQ(a.impressora.ComandosRecebidos.size(), 1u);
  EXPECT_TRUE(a.perguntas.empty());

  a.Esquece();
  a.impressora.DC1Quadros = 1000;
  // A DC1 that never ends fails with ACK = 17 (the DC1 byte), asks the LerACK question once and
  // executes nothing.
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); }, "Impressora " + M + " não responde (ACK = 17)");
  ASSERT_EQ(a.perguntas.size(), 1u);
  EXPECT_EQ(a.perguntas[0].second, "LerACK");
  EXPECT_TRUE(a.impressora.ComandosRecebidos.empty());
}

TEST(NCRTroca, FalhasDoACKPerguntamLerACK) {
  struct Caso {
    const char* nome;
    int byte;  // -1: silence
    std::string mensagem;
  };
  const std::vector<Caso> casos = {
      {"silencio", -1, "Impressora " + M + " não responde (ACK = 0)"},
      {"NAK", 0x15, "Impressora " + M + " não reconheceu o Comando\r\n (NAK)"},
      {"outro byte", 200, "Erro. Resposta da Impressora " + M + " inválida\r\n (ACK = 200)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    a.Ativa();
    // Picks the simulator's fault for the case: silence, one NAK, or an unexpected byte in place
    // of the ACK.
    if (c.byte < 0)
      a.impressora.Silencioso = true;
    else if (c.byte == 0x15)
      a.impressora.NakProximos = 1;
    else
      a.impressora.RespostaQuadro = c.byte;
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.EnviaComando("220\\02"); }, c.mensagem);
    ASSERT_EQ(a.perguntas.size(), 1u);
    // The question's text is the failure message plus the cable suffix, tagged LerACK.
    EXPECT_EQ(a.perguntas[0].first, c.mensagem + Cabos);
    EXPECT_EQ(a.perguntas[0].second, "LerACK");
  }
}

TEST(NCRTroca, SimNaPerguntaReenviaOQuadro) {
  AmbienteNCR a;
  a.Ativa();
  a.impressora.NakProximos = 1;
  // One "yes" to the NAK question sends the identical frame again, and the command then succeeds.
  a.respostasSim = 1;
  EXPECT_EQ(a.ecf.NumCupom(), "123457");
  ASSERT_EQ(a.impressora.Quadros.size(), 2u);
  EXPECT_EQ(a.impressora.Quadros[0], a.impressora.Quadros[1]);
  EXPECT_EQ(a.perguntas.size(), 1u);
}

TEST(NCRTroca, ErrosDepoisDoACKViramErroRetornado) {
  struct Caso {
    const char* nome;
    std::string respostaEnq;
    std::string erro;
  };
  // Faults in the ENQ reply, after the ACK, are wrapped as "Erro retornado pela Impressora" with
  // the group and code in three digits and the printer's text, which may be empty; no question is
  // asked.
  const std::vector<Caso> casos = {
      {"NAK", std::string(5, '\x15'), "Impressora " + M + " não reconheceu o Comando\r\n (NAK)"},
      {"zero", std::string(5, '\0'), "Impressora " + M + " não responde (SOH = 0)"},
      {"outro", "\x07\x07\x07\x07\x07", "Erro. Resposta da Impressora " + M + " inválida\r\n (SOH = 7)"},
      {"grupo 12 codigo 15", SimNCR::QuadroErro(12, 15),
       "Erro: 012/015 - O comando enviado não pode ser executado pois o ECF está em repouso."},
      {"par sem texto", SimNCR::QuadroErro(9, 4), "Erro: 009/004 - "},
      {"codigo 255", SimNCR::QuadroErro(9, 255), "Erro: 009/255 - Já foi realizada uma Redução Z na data corrente."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteNCR a;
    a.Ativa();
    a.impressora.RespostaEnq = c.respostaEnq;
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.EnviaComando("220\\02"); }, "Erro retornado pela Impressora: " + M + "\n\n" + c.erro);
    EXPECT_TRUE(a.perguntas.empty());
  }
}

TEST(NCRTroca, ChecksumErradoESequenciaDiferente) {
  AmbienteNCR a;
  a.Ativa();
  a.impressora.CorrompeProximoCheck = true;
  const std::string msg = FalhaContendo<EVornECFSemResposta>(
      [&] { a.ecf.EnviaComando("220\\02"); }, "Resposta inválida. CheckSum da Resposta não está correto.");
  // rfind at position 0 equal to 0 means the message starts with the wrapping prefix.
  EXPECT_EQ(msg.rfind("Erro retornado pela Impressora: " + M + "\n\n", 0), 0u);

  a.impressora.SequenciaErrada = 1;
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.EnviaComando("220\\02"); },
                                "Erro retornado pela Impressora: " + M + "\n\nSequencia de Resposta diferente da enviada");
  // After a bad checksum and a wrong sequence, the next command still succeeds, so neither failure
  // leaves the exchange out of step.
  EXPECT_EQ(a.ecf.NumCupom(), "123457");
}

TEST(NCRTroca, RespostaEmPedacosLentosEComByteExtra) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.SetTimeOut(2);
  // Three-byte pieces 1.5 s apart exceed the 2-second timeout in total, but each piece restarts
  // the deadline, so the reading succeeds.
  a.impressora.TamanhoPedaco = 3;
  a.impressora.PausaPedacoMs = 1500;  // each piece moves the deadline
  EXPECT_EQ(a.ecf.NumSerie(), "NC0107BR000000012345");
  a.impressora.TamanhoPedaco = 0;
  a.impressora.ByteExtra = true;
  EXPECT_EQ(a.ecf.NumCupom(), "123457");
  a.impressora.ByteExtra = false;
  a.impressora.Baud = 9600;
  a.impressora.AtrasoMs = 300;
  EXPECT_EQ(a.ecf.NumECF(), "001");
}

TEST(NCRTroca, TimeOutDoComandoSobeEVolta) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.SetTimeOut(3);
  // With a start time of 6 the reading waits at least 8 seconds whatever the 3-second timeout
  // says: 7 s of delay succeeds and 20 s fails, and TimeOut is 3 again after both.
  a.NCR()->SetTempoInicioMsg(6);  // a reading waits at least 6 + 2 seconds
  a.impressora.AtrasoLeituraMs = 7000;
  a.ecf.LeituraX();
  EXPECT_EQ(a.ecf.TimeOut(), 3);
  a.impressora.AtrasoLeituraMs = 20000;
  EXPECT_THROW(a.ecf.LeituraX(), EVornECFSemResposta);
  EXPECT_EQ(a.ecf.TimeOut(), 3);
}

TEST(NCRTroca, IntervaloAposComandoSoDepoisDeSucesso) {
  AmbienteNCR a;
  a.Ativa();
  a.NCR()->SetIntervaloAposComando(700);
  int64_t inicio = a.Agora();
  a.ecf.NumCupom();
  const int64_t comIntervalo = a.Agora() - inicio;
  a.NCR()->SetIntervaloAposComando(0);
  inicio = a.Agora();
  a.ecf.NumCupom();
  // The two runs differ by exactly the 700 ms interval, added only after a command that succeeded.
  EXPECT_EQ(comIntervalo - (a.Agora() - inicio), 700);
}

TEST(NCRTroca, ComandoCruEnviaSeuProprioQuadro) {
  AmbienteNCR a;
  a.Ativa();
  a.ecf.NumCupom();
  const uint8_t seq = a.NCR()->ObjetoComando()->Sequencia();
  a.Esquece();
  // Raw text is the code, then parameters after "\"; it returns an empty string, the reply stays
  // readable through ObjetoResposta, and the driver's sequence keeps counting.
  EXPECT_EQ(a.ecf.EnviaComando("220\\03"), "");
  ASSERT_EQ(a.impressora.Quadros.size(), 1u);
  EXPECT_EQ(a.impressora.Quadros[0], SimNCR::QuadroComando(static_cast<uint8_t>(seq + 1), 220, {"03"}));
  EXPECT_EQ(a.NCR()->ObjetoResposta()->Param(0), "100041");
  EXPECT_EQ(a.ecf.EnviaComando("63"), "");
  EXPECT_EQ(a.impressora.Quadros.back(), SimNCR::QuadroComando(static_cast<uint8_t>(seq + 2), 63, {}));
  // An empty text after the command was sent: nothing goes again.
  a.Esquece();
  // Empty or non-numeric raw text throws before any frame is written.
  EXPECT_THROW(a.ecf.EnviaComando(""), EVornECFCMDInvalido);
  EXPECT_THROW(a.ecf.EnviaComando("xyz"), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty());
}

// ---------------------------------------------------------------------------
// Synchronisation

TEST(NCRSincronismo, TomaONumeroDaImpressora) {
  AmbienteNCR a;
  // Synchronisation takes the printer's number: 200 makes the first command 201, 255 wraps to 1,
  // and a reply without a number leaves the host's own, so the first command is 2.
  a.impressora.SequenciaSincronismo = 200;
  a.ecf.Ativar();
  EXPECT_EQ(a.impressora.Sincronismos, 1);
  ASSERT_GE(a.impressora.Quadros.size(), 1u);
  EXPECT_EQ(a.impressora.Quadros[0], SimNCR::QuadroComando(201, 63, {}));

  AmbienteNCR b;
  b.impressora.SequenciaSincronismo = 255;
  b.ecf.Ativar();
  EXPECT_EQ(b.impressora.Quadros[0], SimNCR::QuadroComando(1, 63, {}));  // 255 wraps to 1

  AmbienteNCR c;
  c.impressora.SincronismoSemNumero = true;  // the host's number stands
  c.ecf.Ativar();
  EXPECT_EQ(c.impressora.Quadros[0], SimNCR::QuadroComando(2, 63, {}));
}

TEST(NCRSincronismo, DC1EsperaUmSegundoEOutroBytePerguntaSincronismo) {
  AmbienteNCR a;
  // Two DC1s to the synchronisation cost a second each and three attempts, with no question.
  a.impressora.DC1Sincronismo = 2;
  const int64_t inicio = a.Agora();
  a.ecf.Ativar();
  EXPECT_EQ(a.impressora.Sincronismos, 3);
  EXPECT_GE(a.Agora() - inicio, 2000);
  EXPECT_TRUE(a.perguntas.empty());

  AmbienteNCR b;
  // Any other byte asks the "Sincronismo" question; one "yes" lets activation go on, while c, with
  // no "yes", fails and stays inactive.
  b.impressora.RespostaSincronismo = 0x41;
  b.respostasSim = 1;
  b.ecf.Ativar();
  EXPECT_TRUE(b.ecf.Ativo());
  ASSERT_EQ(b.perguntas.size(), 1u);
  EXPECT_EQ(b.perguntas[0].first, "Impressora " + M + " não responde " + Cabos);
  EXPECT_EQ(b.perguntas[0].second, "Sincronismo");

  AmbienteNCR c;
  c.impressora.RespostaSincronismo = 0x41;
  FalhaCom<EVornECFNaoInicializado>([&] { c.ecf.Ativar(); },
                                    "Erro inicializando a impressora " + M + "\r\nImpressora " + M + " não responde ");
  EXPECT_FALSE(c.ecf.Ativo());
}

TEST(NCRSincronismo, OcupadaSemFimTemLimite) {
  AmbienteNCR a;
  a.ecf.SetTimeOut(3);
  // Endless busy replies are bounded: the timeout ends the handshake after at most 5 attempts and
  // one question.
  a.impressora.DC1Sincronismo = 1000;
  EXPECT_THROW(a.ecf.Ativar(), EVornECFNaoInicializado);
  ASSERT_EQ(a.perguntas.size(), 1u);
  EXPECT_EQ(a.perguntas[0].second, "Sincronismo");
  EXPECT_LE(a.impressora.Sincronismos, 5);
}

TEST(NCRSincronismo, SilencioTerminaOHandshake) {
  AmbienteNCR a;
  a.impressora.Silencioso = true;
  // Silence ends activation with no question to the user.
  EXPECT_THROW(a.ecf.Ativar(), EVornECFNaoInicializado);
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_TRUE(a.perguntas.empty());
}

// ---------------------------------------------------------------------------
// Any bytes a line can carry

TEST(NCRResposta, BytesQuaisquerNuncaDerrubam) {
  // A fixed pseudo-random walk over frames, damaged frames and noise: every
  // one is either read or refused with an exception, never read past its end.
  uint32_t x = 2463534242u;
  // Xorshift with a fixed seed, so the same 20000 inputs are produced on every run and a failure
  // can be repeated.
  auto proximo = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  // Commands with several field layouts, plus some not named in the width cases above.
  const std::vector<int> comandos = {1, 3, 12, 60, 64, 65, 72, 187, 216, 225, 226, 255};
  for (int i = 0; i < 20000; ++i) {
    std::string r;
    // Half of the inputs are data frames or error frames and half are noise; about a third of the
    // noise bytes are 0x01, so noise often starts like a frame.
    switch (proximo() % 4) {
      case 0: {  // a well-formed data frame of some command, maybe cut
        std::string dados(proximo() % 120, 'x');
        for (char& c : dados) c = static_cast<char>(proximo());
        r = SimNCR::QuadroDados(static_cast<uint8_t>(proximo()),
                                static_cast<uint8_t>(comandos[proximo() % comandos.size()]), dados);
        // Cuts the frame anywhere, keeps it whole, or adds one zero byte after its end.
        r.resize(proximo() % (r.size() + 2));
        break;
      }
      case 1:
        r = SimNCR::QuadroErro(static_cast<uint8_t>(proximo()), static_cast<uint8_t>(proximo()));
        // Error frames are cut to 0 through 6 bytes, around the 5 a CAN reply needs.
        r.resize(proximo() % 7);
        break;
      default:
        r.resize(proximo() % 12);
        for (char& c : r) c = static_cast<char>(proximo() % 3 == 0 ? 1 : proximo());
    }
    TVornECFNCRResposta resposta;
    try {
      resposta.SetResposta(r);
      for (size_t k = 0; k < resposta.Params().size(); ++k)
        EXPECT_LE(resposta.Params()[k].size(), resposta.TamanhosCampos()[k]);
      resposta.DescricaoErro();
    } catch (const Exception&) {
    }
    // Outside the try: the completion check must not throw on any of these inputs.
    RespostaNCRCompleta(r);
  }
}

TEST(NCRPacote, NumerosComVirgulaQualquerQueSejaOSeparadorLocal) {
  // The separator is restored after the loop so later tests see the same settings.
  const char anterior = FormatSettings().DecimalSeparator;
  for (char separador : {',', '.'}) {
    FormatSettings().DecimalSeparator = separador;
    // Decimal writes a comma whatever the local separator is, and drops trailing zeros and a whole
    // number's decimals; 0.1 + 0.2 still gives "0,3".
    EXPECT_EQ(ncr::Decimal(0.333, "Q"), "0,333");
    EXPECT_EQ(ncr::Decimal(3, "Q"), "3");
    EXPECT_EQ(ncr::Decimal(1234.5, "Q"), "1234,5");
    EXPECT_EQ(ncr::Decimal(0.1 + 0.2, "Q"), "0,3");
  }
  FormatSettings().DecimalSeparator = anterior;
  EXPECT_THROW(ncr::Decimal(0.000001, "Q"), EVornECFCMDInvalido);
  EXPECT_THROW(ncr::Decimal(-0.01, "Q"), EVornECFCMDInvalido);
  // Texto turns "\" into "/" and control bytes into spaces, and cuts to the given length.
  EXPECT_EQ(ncr::Texto("a\\b\x01\x7F" "c"), "a/b  c");
  EXPECT_EQ(ncr::Texto("abcdef", 3), "abc");
  // Dinheiro reads a digit string as cents: 123456 gives 1234.56; blanks and a comma give 0, and a
  // leading minus is kept.
  EXPECT_DOUBLE_EQ(ncr::Dinheiro("000000000000123456"), 1234.56);
  EXPECT_DOUBLE_EQ(ncr::Dinheiro("   "), 0);
  EXPECT_DOUBLE_EQ(ncr::Dinheiro("12,34"), 0);
  EXPECT_DOUBLE_EQ(ncr::Dinheiro("-000000000000000150"), -1.5);
}

TEST(NCRTroca, ComandoRecusadoAntesDaTrocaNaoFicaPendente) {
  AmbienteNCR a;
  a.Ativa();
  // While a command is marked as waiting, a new one is refused as busy; clearing the flag and
  // sending invalid text shows that neither refusal wrote a frame.
  a.NCR()->SetAguardandoResposta(true);  // a command still waiting
  EXPECT_THROW(a.ecf.NumCupom(), EVornECFOcupado);
  a.NCR()->SetAguardandoResposta(false);
  EXPECT_THROW(a.ecf.EnviaComando(""), EVornECFCMDInvalido);
  EXPECT_TRUE(a.impressora.Quadros.empty());
}
