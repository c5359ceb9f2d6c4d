// The Urano protocol: frames, completion, status characters and their texts,
// state characters, report blocks, rate registers; then the exchange,
// activation and state through the component against the simulated printer.
#include <gtest/gtest.h>

#include "urano/UranoTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {

// The one-byte ESC string: every frame MontaPacote builds starts with it, so expected frames are
// written as ESCs plus the rest.
const std::string ESCs(1, '\x1B');

TEST(UranoProtocolo, Quadro) {
  EXPECT_EQ(urano::MontaPacote("110XXXXX"), ESCs + "f110XXXXX");
  // An empty command gives an empty frame, not a bare ESC and 'f'.
  EXPECT_EQ(urano::MontaPacote(""), "");
  EXPECT_TRUE(urano::ComandoBruto("23XXXXX"));
  EXPECT_TRUE(urano::ComandoBruto("271XXXXX"));
  // Only the whole command counts. "23" without its padding is not raw, so the match is not on the
  // start of the command.
  EXPECT_FALSE(urano::ComandoBruto("2497XXXXX"));
  EXPECT_FALSE(urano::ComandoBruto("23"));
}

// The arguments are the reply so far, the number of data bytes expected after the status
// character, and whether the command is raw. With 21 expected, "!" plus 20 spaces is still short
// and "!" plus 21 is complete.
TEST(UranoProtocolo, Completa) {
  EXPECT_FALSE(urano::RespostaCompleta("", 0, false));
  EXPECT_TRUE(urano::RespostaCompleta("!", 0, false));
  EXPECT_FALSE(urano::RespostaCompleta("!" + std::string(20, ' '), 21, false));
  EXPECT_TRUE(urano::RespostaCompleta("!" + std::string(21, ' '), 21, false));
  // "W" is a success status too, so it waits for its data like "!".
  EXPECT_TRUE(urano::RespostaCompleta("W" + std::string(21, ' '), 21, false));
  // An error status carries no data.
  EXPECT_TRUE(urano::RespostaCompleta("\x38", 21, false));
  // A raw reply is one state character, complete as soon as it arrives, even with no length
  // expected.
  EXPECT_TRUE(urano::RespostaCompleta("v", 0, true));
  // A negative expected length never completes, whatever has arrived.
  EXPECT_FALSE(urano::RespostaCompleta("!abc", -1, false));
}

// The texts are CP1252 bytes. A code with no text of its own falls back to "Erro retornado pelo
// ECF: " with the code in decimal, padded to two digits: 0x05 gives "05", 0x26 gives "38" and 0x7A
// gives "122".
TEST(UranoProtocolo, TabelaDeStatus) {
  const std::pair<int, std::string> tabela[] = {
      {0x00, "Nenhuma resposta do ECF"},
      {0x22, "Cancelamento inv\xE1lido"},
      {0x23, "Abertura do Dia inv\xE1lida"},
      {0x24, "Aliquota inexistente"},
      {0x25, "Erro na grava\xE7\xE3o da Memoria Fiscal"},
      {0x27, "Erro na grava\xE7\xE3o da Memoria Fiscal"},
      {0x28, "Impressora em interven\xE7\xE3o t\xE9" "cnica"},
      {0x29, "Erro na grava\xE7\xE3o da Memoria Fiscal"},
      {0x2A, "Indice de Aliquota inv\xE1lido"},
      {0x2C, "Desconto Inv\xE1lido"},
      {0x2F, "Viola\xE7" "ao da memoria RAM"},
      {0x30, "Comando aceito apenas durante Interve\xE7\xE3o T\xE9" "cnica"},
      {0x32, "Fechamendo do dia (Redu\xE7\xE3o Z) n\xE3o realizada"},
      {0x33, "Fechamendo do dia (Redu\xE7\xE3o Z) j\xE1 realizada"},
      {0x34, "Comando fora da sequ\xEAncia"},
      {0x35, "Venda n\xE3o iniciada (Abra o Cupom)"},
      {0x36, "N\xE3o houve pagamento"},
      {0x37, "Cupom j\xE1 totalizado"},
      {0x38, "Comando inexistente"},
      {0x39, "TimeOut de transmiss\xE3o de Comando"},
      {0x3D, "Desconto Inv\xE1lido"},
      {0x3F, "Cancelamento de Cupom Inv\xE1lido"},
      {0x41, "Altera\xE7\xE3o do Hor\xE1rio de Ver\xE3o n\xE3o permitida nesse momento"},
      {0x42, "Aliquota j\xE1 programada"},
      {0x45, "Mem\xF3ria fiscal cheia"},
      {0x47, "C\xF3" "digo de Produto inv\xE1lido"},
      {0x48, "Limite do Valor Total por Item ultrapassado"},
      {0x49, "Cabe\xE7" "alho j\xE1 impresso"},
      {0x4A, "Altera\xE7\xE3o do Hor\xE1rio de Ver\xE3o, somente ap\xF3s Redu\xE7\xE3o Z"},
      {0x4B, "Altera\xE7\xE3o do Hor\xE1rio de Ver\xE3o, permitida apenas 1 vez ao dia"},
      {0x4C, "Rel\xF3gio Inconsistente"},
      {0x52, "Falta Papel para autenticar documento"},
      {0x53, "N\xE3o h\xE1 item a descontar"},
      {0x54, "Item a cancelar inexistente"},
      {0x55, "Item j\xE1 cancelado"},
      {0x58, "Acrescimo no SubTotal inv\xE1lido"},
      {0x59, "Desconto no SubTotal inv\xE1lido"},
      {0x5B, "Total do Item Vendido resulta em Zero"},
      {0x5D, "Indice de Forma de Pagamento inv\xE1lido"},
      {0x5E, "Indice de Forma de Pagamento j\xE1 programado"},
      {0x60, "Limite de autentica\xE7\xE3o alcan\xE7" "ado"},
      {0x61, "Indice de Forma de Pagamento n\xE3o programado"},
      {0x62, "Valor Unit\xE1rio inv\xE1lido"},
      {0x63, "Quantidade inv\xE1lida"},
      {0x64, "Aliquota inv\xE1lida"},
      {0x69, "Vinculado n\xE3o encontrado"},
      {0x6A, "Valor da Aliquota inv\xE1lido"},
      {0x6D, "N\xFAmero de Vinculados por cupom, excedido"},
      {0x6E, "Vinculado cheio"},
      {0x6F, "Acrescimo financeiro n\xE3o habilitado"},
      {0x26, "Erro retornado pelo ECF: 38"},
      {0x7A, "Erro retornado pelo ECF: 122"},
      {0x05, "Erro retornado pelo ECF: 05"},
  };
  for (const auto& [codigo, texto] : tabela) {
    // Code 0 stands for an empty reply, which MensagemStatus reports as no answer at all.
    const std::string resposta = codigo == 0 ? std::string() : std::string(1, static_cast<char>(codigo));
    // Both sides go through Cp1252ParaUtf8 so that a mismatch prints legibly. The code is streamed
    // to name the failing entry.
    EXPECT_EQ(Cp1252ParaUtf8(urano::MensagemStatus(resposta)), Cp1252ParaUtf8(texto)) << codigo;
  }
  // The success statuses give no message, even with data after them.
  EXPECT_EQ(urano::MensagemStatus("!"), "");
  EXPECT_EQ(urano::MensagemStatus("W123"), "");
}

// "x" and "y" both mean payment, and "}", "~" and "\x7F" all mean report. An unknown character or
// an empty reply maps to estDesconhecido rather than raising.
TEST(UranoProtocolo, Estados) {
  const std::pair<std::string, TVornECFEstado> casos[] = {
      {"2", estRequerZ},    {"v", estLivre},      {"w", estVenda},     {"x", estPagamento},
      {"y", estPagamento},  {"|", estBloqueada},  {"}", estRelatorio}, {"~", estRelatorio},
      {"\x7F", estRelatorio}, {"A", estDesconhecido}, {"", estDesconhecido},
  };
  for (const auto& [r, e] : casos) EXPECT_EQ(urano::EstadoDoCaractere(r), e) << r;
}

// Twelve lines at 48 columns: each line is padded to 48 and a block holds ten lines, 480 bytes.
// The second block holds 2 lines (96 bytes) plus 384 NULs to reach 480.
TEST(UranoProtocolo, BlocosDeRelatorio) {
  std::string texto;
  for (int i = 1; i <= 12; ++i) texto += "LINHA " + IntToStr(i) + "\n";
  const auto blocos = urano::BlocosRelatorio(texto, 48);
  ASSERT_EQ(blocos.size(), 2u);
  EXPECT_EQ(blocos[0].size(), 480u);
  EXPECT_EQ(blocos[0].substr(0, 48), CompletaDireita("LINHA 1", 48));
  EXPECT_EQ(blocos[1], CompletaDireita("LINHA 11", 48) + CompletaDireita("LINHA 12", 48) + std::string(384, '\0'));
}

// SemFimDeComando breaks any run of five X's by lowercasing its fifth, so the text cannot contain
// the "XXXXX" padding that ends a command. "TAXXXXXXI" has six and becomes "TAXXXXxXI".
TEST(UranoProtocolo, TextoNaoTermina) {
  EXPECT_EQ(urano::SemFimDeComando("TAXXXXXXI"), "TAXXXXxXI");
  // An X that ends the text is lowercased. One followed by spaces stays as it was.
  EXPECT_EQ(urano::SemFimDeComando("MAX"), "MAx");
  EXPECT_EQ(urano::SemFimDeComando("MAX  "), "MAX  ");
  // A newline inside a command's text becomes a space.
  EXPECT_EQ(urano::SemFimDeComando(std::string("A\nB")), "A B");
  // Report blocks pass their text through the same guard: ten X's leave no run of five.
  const auto blocos = urano::BlocosRelatorio(std::string(10, 'X'), 48);
  EXPECT_EQ(blocos[0].find("XXXXX"), std::string::npos);
}

TEST(UranoProtocolo, TaxaDoRegistro) {
  // The decimal separator is a process-wide setting. It must be ',' for "18,00" to read as 18.
  FormatSettings().DecimalSeparator = ',';
  EXPECT_DOUBLE_EQ(urano::TaxaDoRegistro(CompletaDireita("18,00", 21)).Valor, 18.0);
  EXPECT_FALSE(urano::TaxaDoRegistro(CompletaDireita("18,00", 21)).ISS);
  // An 'S' after the comma marks an ISS rate. "05,S00" still reads as 5.
  const urano::Taxa iss = urano::TaxaDoRegistro(CompletaDireita("05,S00", 21));
  EXPECT_DOUBLE_EQ(iss.Valor, 5.0);
  EXPECT_TRUE(iss.ISS);
  // A blank or unreadable register gives a rate of 0 instead of raising.
  EXPECT_DOUBLE_EQ(urano::TaxaDoRegistro(std::string(21, ' ')).Valor, 0);
  EXPECT_DOUBLE_EQ(urano::TaxaDoRegistro("lixo").Valor, 0);
}

// ---- through the component ----

TEST(UranoTroca, Ativacao) {
  // false leaves the component inactive, so Ativar makes the first exchange and Quadros[0] is its
  // frame.
  AmbienteUrano a(false);
  a.ecf.Ativar();
  ASSERT_TRUE(a.ecf.Ativo());
  EXPECT_EQ(a.impressora.Quadros[0], ESCs + "f2497XXXXX");
  // Version, columns and RFD id are what activation read from the printer.
  EXPECT_EQ(a.ecf.NumVersao(), "01.05");
  EXPECT_EQ(a.ecf.ECF()->Colunas(), 48);
  EXPECT_EQ(a.ecf.ECF()->RFDID(), "UR");
}

TEST(UranoTroca, AtivacaoFalha) {
  AmbienteUrano a(false);
  // A silent printer makes Ativar raise, and the component stays inactive.
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.ecf.Ativar(), EVornECFSemResposta);
  EXPECT_FALSE(a.ecf.Ativo());
  AmbienteUrano b(false);
  // A parallel port is refused with the driver's message naming serial ports.
  b.ecf.SetPorta("LPT1");
  FalhaCom<Exception>([&] { b.ecf.Ativar(); },
                      "A impressora: Urano requer\r\nPorta Serial:  (COM1, COM2, COM3, ...)");
}

TEST(UranoTroca, EsperaDe300msEErroDeStatus) {
  AmbienteUrano a;
  // The time is measured on the bench's simulated clock, so the 300 ms wait costs no real time.
  const int64_t antes = a.bancada.Relogio().AgoraMs();
  a.ecf.LeituraX();
  EXPECT_GE(a.bancada.Relogio().AgoraMs() - antes, 300);
  // ErroProximo makes the next reply carry that status byte. The failure text is the table entry
  // for it.
  a.impressora.ErroProximo = '\x38';
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.LeituraX(); },
                                "Erro retornado pela Impressora: Urano\n\nComando inexistente");
  // A register read refused by status ends at once, with the printer's reason.
  a.impressora.ErroProximo = '\x34';
  const int64_t t0 = a.bancada.Relogio().AgoraMs();
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumSerie(); },
                                "Erro retornado pela Impressora: Urano\n\nComando fora da sequ\xEAncia");
  // A refused read neither waits nor repeats: it fails within a second of simulated time.
  EXPECT_LT(a.bancada.Relogio().AgoraMs() - t0, 1000);
  // After the failure no reply length is left pending for the next exchange.
  EXPECT_EQ(a.U()->TamanhoRespostaEsperado(), 0);
}

TEST(UranoTroca, PoucoPapelSoAvisa) {
  AmbienteUrano a;
  int avisos = 0;
  // Low paper only calls the callback. The sale goes on and later reads still answer.
  a.ecf.SetOnMsgPoucoPapel([&](void*) { ++avisos; });
  a.impressora.PoucoPapel = true;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "00", 1, 1.00);
  EXPECT_EQ(avisos, 1);  // once per MsgPoucoPapel seconds
  EXPECT_EQ(a.ecf.NumSerie(), "UR0000012345");
}

TEST(UranoTroca, SensorDePapelCru) {
  AmbienteUrano a;
  // The sensor is on only for the exact reply "1". "1 " counts as off.
  const std::pair<std::string, bool> casos[] = {{"0", false}, {"1", true}, {"1 ", false}};
  for (const auto& [r, v] : casos) {
    a.impressora.RespostaPapel = r;
    EXPECT_EQ(a.ecf.SensorPoucoPapel(), v) << r;
  }
  // The paper sensor is read with "271XXXXX", one of the raw commands from the frame test.
  EXPECT_EQ(a.impressora.Comandos.back(), "271XXXXX");
}

TEST(UranoTroca, EmPedacosSilencioECorrompido) {
  AmbienteUrano a;
  // The reply arrives 4 bytes at a time, 40 ms apart, and must still be assembled whole.
  a.impressora.TamanhoPedaco = 4;
  a.impressora.PausaPedacoMs = 40;
  EXPECT_EQ(a.ecf.NumSerie(), "UR0000012345");
  a.impressora.CorrompeProximoCheck = true;
  // A damaged check fails only that read. The next one reads cleanly.
  EXPECT_THROW(a.ecf.NumSerie(), EVornECFSemResposta);
  EXPECT_EQ(a.ecf.NumSerie(), "UR0000012345");
  // One NAK from the printer is enough for LeituraX to raise.
  a.impressora.NakProximos = 1;
  EXPECT_THROW(a.ecf.LeituraX(), EVornECFSemResposta);
}

TEST(UranoEstado, EstadosEFlags) {
  AmbienteUrano a;
  EXPECT_EQ(a.ecf.Estado(), estLivre);
  // The state follows the simulator's Documento: 1 is a sale, 3 a report.
  a.impressora.Documento = 1;
  EXPECT_EQ(a.ecf.Estado(), estVenda);
  a.impressora.Documento = 3;
  EXPECT_EQ(a.ecf.Estado(), estRelatorio);
  // RequerZ outranks the open document.
  a.impressora.RequerZ = true;
  EXPECT_EQ(a.ecf.Estado(), estRequerZ);
  a.Limpa();
  EXPECT_FALSE(a.ecf.SensorGaveta());
  EXPECT_FALSE(a.ecf.HorarioVerao());
  EXPECT_FALSE(a.ecf.Arredonda());
  // Drawer sensor, summer time and rounding answer without sending any command.
  EXPECT_TRUE(a.Cmds().empty());
}

}  // namespace
