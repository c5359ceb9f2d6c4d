// The Mecaf protocol: frames, replies, codes, error texts, status bytes and
// the state they give, byte by byte; then the exchange, activation and state
// through the component against the simulated printer.
#include <gtest/gtest.h>

#include "mecaf/MecafTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

const std::string STXs(1, '\x02'), ETXs(1, '\x03'), ESCs(1, '\x1B');

// MontaPacote frames a command as STX, ESC, '$', the command, then ETX, with no check byte
// appended. For example, "150" becomes seven bytes.
TEST(MecafProtocolo, QuadroSemCheck) {
  EXPECT_EQ(mecaf::MontaPacote("150"), STXs + ESCs + "$150" + ETXs);
  EXPECT_EQ(mecaf::MontaPacote("34M47"), STXs + ESCs + "$34M47" + ETXs);
}

// A reply counts as complete only once its ETX has arrived. Corpo strips the STX and ETX framing,
// so a lone ETX leaves an empty body.
TEST(MecafProtocolo, RespostaCompletaSoComETX) {
  EXPECT_FALSE(mecaf::RespostaCompleta(""));
  EXPECT_FALSE(mecaf::RespostaCompleta(STXs + "+150000"));
  EXPECT_TRUE(mecaf::RespostaCompleta(STXs + "+150000" + ETXs));
  EXPECT_EQ(mecaf::Corpo(STXs + "+150000" + ETXs), "+150000");
  EXPECT_EQ(mecaf::Corpo(ETXs), "");
}

// AnalisaResposta takes the sign from the first byte and the code from the three digits after the
// echoed command. In "+150001" with command "150", '+' means accepted and the code is 1, and that
// accepted code 1 is the only case here that sets PoucoPapel. For the register reads "32" and
// "34M41", the same digits are data, so the code stays 0. A sign other than '+' or '-', or an
// empty body, gives Invalido.
TEST(MecafProtocolo, AnaliseDaResposta) {
  struct Caso {
    std::string corpo, cmd;
    mecaf::Sinal sinal;
    int codigo;
    bool papel;
  } casos[] = {
      {"+150000", "150", mecaf::Sinal::Aceito, 0, false},
      {"+150001", "150", mecaf::Sinal::Aceito, 1, true},
      {"-150002", "150", mecaf::Sinal::Recusado, 2, false},
      {"-34M008", "34M41", mecaf::Sinal::Recusado, 8, false},
      // A read's data begin where a code would stand: "01" there is data.
      {"+3200010000000", "32", mecaf::Sinal::Aceito, 0, false},
      {"+34M4001234", "34M41", mecaf::Sinal::Aceito, 0, false},
      {"-1500xx", "150", mecaf::Sinal::Recusado, 0, false},
      {"*150000", "150", mecaf::Sinal::Invalido, 0, false},
      {"", "150", mecaf::Sinal::Invalido, 0, false},
  };
  for (const Caso& c : casos) {
    // Each body is analysed against the command it answers, because where the code starts depends
    // on the length of that command.
    const mecaf::Analise a = mecaf::AnalisaResposta(c.corpo, c.cmd);
    EXPECT_EQ(a.Resultado, c.sinal) << c.corpo;
    EXPECT_EQ(a.Codigo, c.codigo) << c.corpo;
    EXPECT_EQ(a.PoucoPapel, c.papel) << c.corpo;
  }
}

// MensagemErro gives the text kept for each known code. Codes missing from its table (0, 8, 51, 99
// here) fall back to "Erro retornado pelo ECF: " followed by the number.
TEST(MecafProtocolo, TabelaDeErros) {
  const std::pair<int, std::string> tabela[] = {
      {1, "Cabe\xE7" "alho cont\xE9m caracteres inv\xE1lidos"},
      {2, "Comando inexistente"},
      {3, "Valor n\xE3o num\xE9rico em campo num\xE9rico"},
      {4, "Caracteres inv\xE1lidos no Comando"},
      {5, "Campo deve iniciar com \x60@\xB4, \x60&\xB4 ou \x60%\xB4"},
      {6, "Campo deve iniciar com \x60$\xB4, \x60#\xB4 ou \x60?\xB4"},
      {7, "O intervalo \xE9 inconsistente"},
      {9, "A palavra TOTAL n\xE3o \xE9 aceita"},
      {10, "A sintaxe do comando est\xE1 errada"},
      {11, "Excedeu o n\xBA m\xE1ximo de linhas permitidas pelo comando"},
      {12, "O terminador enviado n\xE3o est\xE1 obedecendo o protocolo de comunica\xE7\xE3o"},
      {13, "O checksum enviado est\xE1 incorreto"},
      {14, "A situa\xE7\xE3o tribut\xE1ria deve iniciar com \x60T\xB4, \x60" "F\xB4,\x60I\xB4 ou \xB4N\xB4"},
      {16, "Data Inv\xE1lida"},
      {17, "Hora Inv\xE1lida"},
      {18, "Aliquota n\xE3o programada ou fora do Intervalo"},
      {20, "Comando s\xF3 aceito em Interven\xE7\xE3o Fiscal"},
      {21, "Comando s\xF3 aceito em Modo Normal"},
      {22, "Necess\xE1rio abrir cupom"},
      {23, "Comando n\xE3o aceito durante Cupom Fiscal"},
      {26, "O rel\xF3gio j\xE1 est\xE1 em hor\xE1rio de ver\xE3o"},
      {27, "O rel\xF3gio n\xE3o est\xE1 em hor\xE1rio de ver\xE3o"},
      {28, "Necess\xE1rio realizar Redu\xE7\xE3o Z"},
      {29, "Fechamento di\xE1rio (Redu\xE7\xE3o Z) j\xE1 realizada"},
      {31, "Item inexistente ou j\xE1 cancelado"},
      {32, "Cupom anterior n\xE3o pode ser cancelado"},
      {33, "Detectado falta de papel"},
      {37, "Necess\xE1rio realizar interven\xE7\xE3o fiscal"},
      {38, "Mem\xF3ria fiscal n\xE3o permite mais realizar vendas. S\xF3 \xE9 poss\xEDvel efetuar Leitura X ou da "
           "Mem.Fiscal."},
      {39, "OCORREU ALGUM PROBLEMA NA MEMORIA FISCAL. Ser\xE1 necess\xE1rio realizar uma Interven\xE7\xE3o "
           "T\xE9" "cnica S\xF3 \xE9 poss\xEDvel efetuar Leitura X ou da Mem.Fiscal."},
      {40, "Necess\xE1rio programar a Data do Rel\xF3gio"},
      {41, "N\xFAmero m\xE1ximo de itens por cupom ultrapassado"},
      {44, "Impressora em Estado de impress\xE3o de cheque"},
      {46, "Necess\xE1rio inserir o cheque"},
      {47, "Necess\xE1rio inserir nova bobina"},
      {48, "Necess\xE1rio executar uma Leitura X"},
      {49, "Detectado algum problema na Impressora. Papel encravado, sobretens\xE3o, etc..."},
      {50, "Cupom j\xE1 foi totalizado"},
      {53, "Ocorreu erro de grava\xE7\xE3o na mem\xF3ria fiscal"},
      {58, "Falta completar valor do pagamento"},
      {61, "Troco n\xE3o realizado"},
      {63, "Impressora n\xE3o est\xE1 respondendo"},
      {0, "Erro retornado pelo ECF: 0"},
      {8, "Erro retornado pelo ECF: 8"},
      {51, "Erro retornado pelo ECF: 51"},
      {99, "Erro retornado pelo ECF: 99"},
  };
  // Both sides go through Cp1252ParaUtf8, so a mismatch prints as readable text, and the streamed
  // code names the failing entry.
  for (const auto& [codigo, texto] : tabela)
    EXPECT_EQ(Cp1252ParaUtf8(mecaf::MensagemErro(codigo)), Cp1252ParaUtf8(texto)) << codigo;
}

// ByteHexa reads the two hex digits starting at the 1-based position given, so position 6 of
// "+3200A1" is the 'A'. Upper and lower case give the same byte.
TEST(MecafProtocolo, BytesHexadecimais) {
  EXPECT_EQ(mecaf::ByteHexa("+3200A1", 6), 0xA1);
  EXPECT_EQ(mecaf::ByteHexa("+3200a1", 6), 0xA1);
  // A damaged or short pair is never another number.
  EXPECT_EQ(mecaf::ByteHexa("+3200G1", 6), -1);
  // "+32005" has only one character from position 6 onward, so the pair is short and the answer is
  // -1 rather than 5.
  EXPECT_EQ(mecaf::ByteHexa("+32005", 6), -1);
  EXPECT_EQ(mecaf::ByteHexa("+3200 1", 6), -1);
  // ByteHexaDef returns its third argument in place of -1 when the pair is not hexadecimal.
  EXPECT_EQ(mecaf::ByteHexaDef("+3200ZZ", 6, 0), 0);
}

// DataRegistro83 accepts the date after "+34M8" either as dd/mm/yy or as ddmmyy, and always
// returns ddmmyy. Trailing blanks are ignored, and non-digits give an empty string.
TEST(MecafProtocolo, DataDoRegistro83NasDuasFormas) {
  EXPECT_EQ(mecaf::DataRegistro83("+34M814/12/26"), "141226");
  EXPECT_EQ(mecaf::DataRegistro83("+34M8141226"), "141226");
  EXPECT_EQ(mecaf::DataRegistro83("+34M8141226  "), "141226");
  EXPECT_EQ(mecaf::DataRegistro83("+34M8ab/cd/ef"), "");
}

// EstadoDoStatus turns status bytes A, B and C, plus whether a Z was done today, into a state.
// Each row below is checked as given. A 0x04 gives Bloqueada only when zHoje is set, and Livre
// otherwise. With A 0x01, C 0x02, 0x10 or 0x20 gives Pagamento, while C 0x01 gives Venda. With all
// three bytes zero, the mode value the callback returns picks Relatorio (0x04) or Livre (0x40).
TEST(MecafProtocolo, EstadoDosBytesDeStatus) {
  struct Caso {
    int A, B, C;
    bool zHoje;
    int modo;
    TVornECFEstado estado;
  } casos[] = {
      {0x21, 0x80, 0x02, true, 0, estRequerZ},
      {0x00, 0x80, 0x00, false, 0, estRequerX},
      {0x04, 0x00, 0x00, true, 0, estBloqueada},
      {0x04, 0x00, 0x00, false, 0, estLivre},
      {0x01, 0x00, 0x02, false, 0, estPagamento},
      {0x01, 0x00, 0x10, false, 0, estPagamento},
      {0x01, 0x00, 0x20, false, 0, estPagamento},
      {0x01, 0x00, 0x01, false, 0, estVenda},
      {0x00, 0x00, 0x00, false, 0x04, estRelatorio},
      {0x00, 0x00, 0x00, false, 0x40, estLivre},
  };
  for (const Caso& c : casos) {
    bool leu = false;
    // The callback answers with the case's mode value, so the rows with zero status bytes can
    // choose between report and free.
    const TVornECFEstado e = mecaf::EstadoDoStatus(c.A, c.B, c.C, c.zHoje, [&] {
      leu = true;
      return c.modo;
    });
    EXPECT_EQ(e, c.estado) << std::hex << c.A << " " << c.B << " " << c.C;
  }
}

// A damaged digit is no number: never a figure of 0.
TEST(MecafProtocolo, ValorEmCentavos) {
  // NumeroCampo reads the digits from 1-based position 6, just after "+34M9", and returns whether
  // they form a number. The value is written to v only when it succeeds.
  const struct {
    std::string corpo;
    bool numero;
    int64_t valor;
  } casos[] = {
      {"+34M9000000000012345", true, 12345},
      {"+34M9000000000000000", true, 0},
      {"+34M9000000000000x45", false, 0},
      {"+34M90000000000-1234", false, 0},
      {"+34M9", false, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corpo);
    // v starts at -1 so that a success which fails to write the value is not mistaken for a
    // correct 0.
    int64_t v = -1;
    EXPECT_EQ(mecaf::NumeroCampo(c.corpo, 6, 20, v), c.numero);
    if (c.numero) {
      EXPECT_EQ(v, c.valor);
    }
  }
}

// ---- through the component ----

TEST(MecafTroca, QuadrosDaAtivacaoEVersao) {
  // The false argument leaves the component inactive, so Ativar here sends the first frame,
  // "34M47". Version "V110.05" then makes it the old model, with 40 columns.
  AmbienteMecaf a(ModeloMecaf::Antigo, false);
  a.ecf.Ativar();
  ASSERT_TRUE(a.ecf.Ativo());
  ASSERT_FALSE(a.impressora.Quadros.empty());
  EXPECT_EQ(a.impressora.Quadros[0], STXs + ESCs + "$34M47" + ETXs);
  EXPECT_EQ(a.ecf.NumVersao(), "V110.05");
  EXPECT_FALSE(a.M()->ModeloMecafNovo());
  EXPECT_EQ(a.ecf.ECF()->Colunas(), 40);
  EXPECT_EQ(a.ecf.ECF()->DescricaoModelo(), "Mecaf");
}

TEST(MecafTroca, ModeloNovoCom48Colunas) {
  // Both a "V2" and a "V3" version make the new model, which reports 48 columns.
  for (const char* versao : {"V201.02", "V301.00"}) {
    AmbienteMecaf a(ModeloMecaf::Antigo, false);
    a.impressora.Versao = versao;
    a.ecf.Ativar();
    EXPECT_TRUE(a.M()->ModeloMecafNovo()) << versao;
    EXPECT_EQ(a.ecf.ECF()->Colunas(), 48) << versao;
  }
}

TEST(MecafTroca, ImpressoraMudaFalhaEDesativa) {
  AmbienteMecaf a(ModeloMecaf::Antigo, false);
  // With no reply at all, Ativar throws the no-answer error and the component stays inactive.
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.ecf.Ativar(), EVornECFSemResposta);
  EXPECT_FALSE(a.ecf.Ativo());
}

TEST(MecafTroca, PortaQueNaoESerial) {
  AmbienteMecaf a(ModeloMecaf::Antigo, false);
  // A port name that is not "COM" fails activation with the message naming the serial ports
  // required.
  a.ecf.SetPorta("LPT1");
  FalhaCom<Exception>([&] { a.ecf.Ativar(); },
                      "A impressora: Mecaf requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
}

TEST(MecafTroca, RecusaLevantaComTextoDoCodigo) {
  AmbienteMecaf a;
  // ErroProximo makes the next reply a refusal with that code. The message joins the printer name
  // with the code's text, and code 8 has no text of its own, so it uses the fallback.
  a.impressora.ErroProximo = 2;
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.LeituraX(); },
                                "Erro retornado pela Impressora: Mecaf\n\nComando inexistente");
  a.impressora.ErroProximo = 8;
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.LeituraX(); },
                                "Erro retornado pela Impressora: Mecaf\n\nErro retornado pelo ECF: 8");
}

TEST(MecafTroca, PoucoPapelSoAvisa) {
  AmbienteMecaf a;
  int avisos = 0;
  // A low-paper flag on an accepted reply only fires the callback, here exactly once, and the
  // command still succeeds.
  a.ecf.SetOnMsgPoucoPapel([&](void*) { ++avisos; });
  a.impressora.PoucoPapel = true;
  EXPECT_NO_THROW(a.ecf.LeituraX());
  EXPECT_EQ(avisos, 1);
}

TEST(MecafTroca, ValorDeRegistroQueComecaPor01NaoEAvisoDePapel) {
  AmbienteMecaf a;
  int avisos = 0;
  a.ecf.SetOnMsgPoucoPapel([&](void*) { ++avisos; });
  // COO 12345 makes the register reply begin "+34M41012345", so "01" stands where other commands
  // carry a code. Reading it as the low-paper code would fire the callback, and the count must
  // stay 0.
  a.impressora.COO = 12345;  // register 41: "012345"
  a.impressora.Documento = 1;
  a.impressora.Subtotalizado = true;  // status A = 0x01, C = 0x02
  EXPECT_EQ(a.ecf.NumCupom(), "012345");
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  EXPECT_EQ(avisos, 0);
}

// A reply that begins with neither '+' nor '-' proves nothing was done.
class SimRespostaEstranha : public sim::SimMecaf {
public:
  // While this is false, every frame reaches the normal simulator, so activation goes through
  // unchanged.
  bool Estranha = false;
  void Recebe(const std::string& bytes) override {
    if (!Estranha) return SimMecaf::Recebe(bytes);
    // The framing is correct and only the sign is foreign, so the refusal can come only from the
    // sign check.
    Responde(std::string("\x02") + "?150000" + "\x03");
  }
};

// Built by hand, without AmbienteMecaf, so the simulator subclass can be connected to "COM1". The
// strange reply is switched on only after Ativar has succeeded.
TEST(MecafTroca, RespostaSemSinalEErro) {
  sim::Bancada bancada;
  SimRespostaEstranha impressora;
  bancada.Conecta("COM1", &impressora);
  TVornECF ecf;
  ecf.SetModelo(ecfMecaf);
  ecf.SetPorta("COM1");
  ecf.SetReTentar(false);
  ecf.Ativar();
  impressora.Estranha = true;
  EXPECT_THROW(ecf.LeituraX(), EVornECFSemResposta);
}

TEST(MecafTroca, RespostaEmPedacosEComAtraso) {
  AmbienteMecaf a;
  // The reply arrives in 3-byte pieces, 50 ms apart, after a 200 ms delay. The read still
  // completes because completion waits for ETX, not for the first chunk.
  a.impressora.TamanhoPedaco = 3;
  a.impressora.PausaPedacoMs = 50;
  a.impressora.AtrasoMs = 200;
  EXPECT_EQ(a.ecf.NumSerie(), "MC00012345");
}

TEST(MecafTroca, SilencioECheckCorrompidoEsgotamOTempo) {
  AmbienteMecaf a;
  // The corrupted check affects only the next reply. The call fails and the following read
  // answers, so nothing of the bad reply carries over.
  a.impressora.CorrompeProximoCheck = true;
  EXPECT_THROW(a.ecf.NumSerie(), EVornECFSemResposta);
  EXPECT_EQ(a.ecf.NumSerie(), "MC00012345");
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.ecf.NumSerie(), EVornECFSemResposta);
}

TEST(MecafTroca, NakNaoRepete) {
  AmbienteMecaf a;
  // A single NAK fails the call, and exactly one command is recorded, so the command is not sent a
  // second time.
  a.impressora.NakProximos = 1;
  EXPECT_THROW(a.ecf.LeituraX(), EVornECFSemResposta);
  EXPECT_EQ(a.Cmds().size(), 1u);
}

TEST(MecafEstado, EstadosDoSimulador) {
  AmbienteMecaf a;
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  // With both flags set, RequerZ wins over RequerX.
  a.impressora.RequerZ = true;
  a.impressora.RequerX = true;
  EXPECT_EQ(a.ecf.Estado(), estRequerZ);
  a.impressora.RequerZ = false;
  EXPECT_EQ(a.ecf.Estado(), estRequerX);
  a.impressora.RequerX = false;
  a.impressora.ZHoje = true;
  // ZHoje blocks only while the movement date is today, whether given as dd/mm/yy or ddmmyy. An
  // old date returns to free.
  a.impressora.DataMovimento = FormatDateTime("dd/mm/yy", Date());
  EXPECT_EQ(a.ecf.Estado(), estBloqueada);
  a.impressora.DataMovimento = FormatDateTime("ddmmyy", Date());
  EXPECT_EQ(a.ecf.Estado(), estBloqueada);
  a.impressora.DataMovimento = "01/01/20";
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  a.impressora.Documento = 4;
  EXPECT_EQ(a.ecf.Estado(), estRelatorio);
  a.impressora.Documento = 1;
  EXPECT_EQ(a.ecf.Estado(), estVenda);
}

TEST(MecafEstado, SensoresEFlags) {
  AmbienteMecaf a;
  EXPECT_FALSE(a.ecf.SensorGaveta());
  a.impressora.Gaveta = true;
  a.impressora.Cheque = true;
  a.impressora.HorarioVerao = true;
  EXPECT_TRUE(a.ecf.SensorGaveta());
  EXPECT_TRUE(a.ecf.SensorCheque());
  EXPECT_TRUE(a.ecf.HorarioVerao());
  a.impressora.PoucoPapel = true;
  EXPECT_TRUE(a.ecf.SensorPoucoPapel());
  // Limpa clears the command record. Reading Arredonda again with nothing sent shows its value
  // comes from what was read before.
  EXPECT_FALSE(a.ecf.Arredonda());
  a.Limpa();
  EXPECT_FALSE(a.ecf.Arredonda());  // cached
  EXPECT_TRUE(a.Cmds().empty());
}

// A frame whose ETX is spoiled on the way out is never answered: the call
// fails as "no answer", and the printer, having dropped the broken frame when
// the next one began, answers the next status in step.
TEST(MecafRecuperacao, TerminadorPerdidoNaoDesalinhaOProximoComando) {
  AmbienteMecaf a;
  sim::LinhaScript* linha = a.bancada.Linha("COM1");
  ASSERT_NE(linha, nullptr);
  // The line's operation count is reset so that operation 1 is the write of the NumSerie frame.
  // That frame's ETX is spoiled, so the printer never answers it.
  linha->Operacoes = 0;
  linha->FalhaNaOperacao = 1;  // the write of the register read below
  linha->Falha = sim::LinhaScript::TipoFalha::ByteCorrompido;
  EXPECT_THROW(a.ecf.NumSerie(), EVornECFSemResposta);
  linha->FalhaNaOperacao = 0;
  a.impressora.Documento = 1;
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  // The printer dropped exactly one broken frame, and the only command it carried out was the
  // status "32". That proves the spoiled frame was not joined to the next one.
  ASSERT_EQ(a.impressora.Abandonados.size(), 1u);
  EXPECT_EQ(a.impressora.Comandos, std::vector<std::string>({"32"}));
  EXPECT_EQ(a.ecf.NumSerie(), "MC00012345");
}

// A reply later than the time-out is no answer to the next command: it is
// dropped with the line's buffers before the next frame goes out.
TEST(MecafRecuperacao, RespostaAtrasadaDescartadaAntesDoProximoComando) {
  AmbienteMecaf a;
  // 3500 ms is past the 3 s time-out, so NumSerie fails and its reply is still on the way.
  a.impressora.AtrasoMs = 3500;  // beyond the 3 s time-out
  EXPECT_THROW(a.ecf.NumSerie(), EVornECFSemResposta);
  a.impressora.AtrasoMs = 0;
  // The bench clock moves 1 s, so the late reply has landed. The status read must still give Venda
  // rather than the stale register reply.
  a.bancada.Relogio().Dorme(1000);  // the late reply is in by now
  a.impressora.Documento = 1;
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  EXPECT_EQ(a.ecf.NumSerie(), "MC00012345");
}

// A status reply that is damaged, short or another command's is refused as
// the library's error naming the byte, with the ERRO block of the command in
// the log; nothing of it is read as a state, and the next status answers.
TEST(MecafRecuperacao, StatusDanificadoERecusadoComBlocoErro) {
  // The prefix is shared by every case. The rest names the byte that failed and quotes the raw
  // characters found there, with control bytes escaped as \x.. .
  const std::string prefixo = "Resposta inválida da Impressora Mecaf: ";
  const struct {
    std::string corpo, mensagem;
  } casos[] = {
      {"+3200  00000000", "byte de estado A não é hexadecimal (  )"},
      {"+32", "byte de estado A não é hexadecimal ()"},
      {"+320000", "byte dos sensores não é hexadecimal ()"},
      {"+34M5Dinheiro        ", "byte de estado A não é hexadecimal (Di)"},
      {"+32000000000G00", "byte de estado B não é hexadecimal (0G)"},
      {"+320000000000\x01" "0", "byte de estado C não é hexadecimal (\\x010)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corpo);
    // The third argument gives the environment the log file read below, where the ERRO block with
    // the same text must appear.
    AmbienteMecaf a(ModeloMecaf::Antigo, true, true);
    a.impressora.CorpoProximo = c.corpo;
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.Estado(); }, prefixo + c.mensagem);
    std::string log;
    LeArquivo(a.log, log);
    EXPECT_NE(log.find("----------------- ERRO -----------------\r\n" + prefixo + c.mensagem), std::string::npos);
    EXPECT_EQ(a.ecf.Estado(), estLivre);
    // A damaged sensor byte makes SensorGaveta throw. The next call reads a clean status and
    // answers false.
    a.impressora.CorpoProximo = "+32000000GG0000";
    EXPECT_THROW(a.ecf.SensorGaveta(), EVornECFSemResposta);
    EXPECT_FALSE(a.ecf.SensorGaveta());
  }
}

TEST(MecafEstado, InativoNaoPergunta) {
  // An inactive component reports NaoInicializada without sending anything.
  AmbienteMecaf a(ModeloMecaf::Antigo, false);
  EXPECT_EQ(a.ecf.Estado(), estNaoInicializada);
  EXPECT_TRUE(a.Cmds().empty());
}

}  // namespace
