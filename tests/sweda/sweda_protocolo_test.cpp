// The Sweda text protocol as pure functions: the frame, the completion test,
// the decoding of replies with every error text in its Windows-1252 bytes,
// the model identification, the status register and the captured report.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "drivers/sweda/SwedaProtocolo.h"
#include "platform/DataHora.h"
#include "platform/Texto.h"

using namespace vorn;
using namespace vorn::sweda;

namespace {

// Every link and offline error below ends with this text, so its bytes must match the driver's
// exactly, including the leading CR LF and the blank before each later CR LF.
const std::string Verifique =
    "\r\nVerifique:\r\n- A impressora est\xE1 ligada ? \r\n- A tampa est\xE1 aberta ?\r\n- Os cabos est\xE3o "
    "conectados ?";

// The frame is ESC, a dot, the command text unchanged and a closing brace, with no length or check
// byte, so "271" goes out as six bytes.
TEST(SwedaProtocolo, QuadroEscPontoComandoChave) {
  EXPECT_EQ(MontaQuadro("271"), std::string("\x1B.271}"));
  EXPECT_EQ(MontaQuadro("++"), std::string("\x1B.++}"));
  EXPECT_EQ(MontaQuadro("13N"), std::string("\x1B" ".13N}"));
}

// The table expects a reply to start with a dot and end at its brace, with only a CR LF or one
// other byte after it. "}x" passes, but "}xy" and "L1}L2" fail because the brace was not the end.
// A reply with no dot at the start is never complete, even with a brace.
TEST(SwedaProtocolo, RespostaCompleta) {
  struct Caso {
    std::string resposta;
    bool completa;
  };
  for (const Caso& c : {Caso{".+}", true}, Caso{"}", false}, Caso{"}}", false}, Caso{".+0001}\r\n", true},
                        Caso{".+0001}x", true}, Caso{".+0001", false}, Caso{".+0001}xy", false},
                        Caso{"", false}, Caso{"L1}L2", false}}) {
    SCOPED_TRACE(c.resposta);
    EXPECT_EQ(RespostaCompleta(c.resposta), c.completa);
  }
}

// Blanks and control bytes such as 0x11 before the dot are dropped, and an all-blank input gives
// an empty string rather than a failure.
TEST(SwedaProtocolo, LimpaInicioTiraBrancosEControles) {
  EXPECT_EQ(LimpaInicio("\r\n  \x11.+0001}"), ".+0001}");
  EXPECT_EQ(LimpaInicio(" \t "), "");
}

// A counter comes only from a success reply whose next four characters are digits; any data after
// those four is ignored.
TEST(SwedaProtocolo, ContadorSoDeRespostasQueOTrazem) {
  EXPECT_EQ(ContadorResposta(".+0012}"), "0012");
  EXPECT_EQ(ContadorResposta(".+0012DADOS}"), "0012");
  // Register replies carry the register kind and the printer's number there.
  EXPECT_EQ(ContadorResposta(".+C0011DADOS}"), "");
  EXPECT_EQ(ContadorResposta(".+T0013}"), "");
  EXPECT_EQ(ContadorResposta(".+}"), "");
  // Two digits are too few: a counter is exactly four digits.
  EXPECT_EQ(ContadorResposta(".+12}"), "");
  EXPECT_EQ(ContadorResposta(".-0012}"), "");
}

// Every error text of the exchange, in its exact bytes.
TEST(SwedaProtocolo, TextosDeErroDaResposta) {
  struct Caso {
    std::string resposta;
    char letra;
    std::string contador;
    std::string erro;
  };
  // Character 5 of the status after "P" chooses the message for letter H. For letter B, character
  // 6 does: ".-P012000001}" gives the time-out there. For a paper end (".-P005..."), the last four
  // digits are compared with the known counter. Equal ("0001" against "0001") means the command
  // never ran, so the error stands. "0002" means it ran, so there is no error. A reply without a P
  // status reports its text after the counter, or the whole reply without the brace when that text
  // is empty.
  const Caso casos[] = {
      {".-P002}", 'H', "0001", "Comando n\xE3o foi enviado a Impressora." + Verifique},
      {".-P006}", 'H', "0001", "N\xE3o foi recebida a resposta da Impressora." + Verifique},
      {".-P009}", 'H', "0001", Verifique},
      {".-P100000001}", 'H', "0001", "Impressora fora de linha\r\n" + Verifique},
      {".-P010000001}", 'H', "0001", "Impressora fora de linha\r\n" + Verifique},
      {".-P020000001}", 'H', "0001", "Time-out de Transmissao\r\n" + Verifique},
      {".-P216000001}", 'H', "0001", "Impressora fora de linha\r\n" + Verifique},
      {".-P006000001}", 'H', "0001", "Impressora n\xE3o est\xE1 pronta para aceitar novo comando\r\n" + Verifique},
      {".-P600000001}", 'H', "0001", "Impressora n\xE3o est\xE1 pronta para aceitar novo comando\r\n" + Verifique},
      // Letter B: character 5 means nothing.
      {".-P010000001}", 'B', "0001", ""},
      {".-P020000001}", 'B', "0001", ""},
      {".-P012000001}", 'B', "0001", "Time-out de Transmissao\r\n" + Verifique},
      // Paper end: the counter tells whether the command ran.
      {".-P005000001}", 'H', "0001", "Sem papel"},
      {".-P005000002}", 'H', "0001", ""},
      {".-P105000001}", 'H', "0001", "Sem papel" + Verifique},
      // No counter known, or none in the status: nothing proves it ran.
      {".-P005000002}", 'H', "", "Sem papel"},
      {".-P00500}", 'H', "0001", "Sem papel"},
      {".-0001CUPOM FISCAL ABERTO}", 'H', "0001", "CUPOM FISCAL ABERTO"},
      {".-0001}", 'H', "0001", ".-0001"},
      {".+0002}", 'H', "0001", ""},
      {".+C001F}", 'H', "0001", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.resposta + " letra " + c.letra);
    // The last argument false marks these as replies to ordinary commands, not to a status query.
    EXPECT_EQ(DecodificaResposta(c.resposta, c.letra, c.contador, false).Erro, c.erro);
  }
}

TEST(SwedaProtocolo, FimDePapelComContadorNovoSoAvisa) {
  // The counter in the status, "0002", differs from the known "0001", so the paper end comes after
  // the command ran and is only a warning.
  const Decodificada d = DecodificaResposta(".-P005000002}", 'H', "0001", false);
  EXPECT_EQ(d.Erro, "");
  EXPECT_TRUE(d.PoucoPapel);
  // The printer's counter moved: it is the one the next paper end compares with.
  EXPECT_EQ(d.Contador, "0002");

  // The same counter as before means the command stopped, so no warning is flagged and no new
  // counter is handed back.
  const Decodificada parou = DecodificaResposta(".-P005000001}", 'H', "0001", false);
  EXPECT_FALSE(parou.PoucoPapel);
  EXPECT_EQ(parou.Contador, "");
}

TEST(SwedaProtocolo, ConsultaDeStatusComMarcaDePapelSoAvisa) {
  // With the status-query flag set, this paper code only warns even though the counter has not
  // moved, and no counter is taken from it.
  const Decodificada d = DecodificaResposta(".-P045000001}", 'H', "0001", true);
  EXPECT_EQ(d.Erro, "");
  EXPECT_TRUE(d.PoucoPapel);
  EXPECT_EQ(d.Contador, "");
}

TEST(SwedaProtocolo, SucessoGuardaContador) {
  EXPECT_EQ(DecodificaResposta(".+0042}", 'H', "0001", false).Contador, "0042");
  // A register reply ("C" after the sign) yields no counter here either, matching
  // ContadorResposta.
  EXPECT_EQ(DecodificaResposta(".+C0011}", 'H', "0001", false).Contador, "");
}

TEST(SwedaProtocolo, NomesDosModelos) {
  const std::pair<char, const char*> nomes[] = {
      {'A', "7000-III"},          {'B', "7000-I / 9000-I"},   {'C', "7000-II / 9000-IIE"}, {'D', "7000-IE / 9000-IE"},
      {'E', "7000-IEE / 9000-II"}, {'F', "9000-IIIE"},        {'G', "ST1000"},             {'H', "ST100"},
      {'I', "ST200"},             {'J', "ST120"},             {'K', "???"},                {'1', "???"}};
  for (const auto& [letra, nome] : nomes) EXPECT_EQ(NomeModeloLetra(letra), nome) << letra;
}

TEST(SwedaProtocolo, SubModeloPelaLetraEVersao) {
  struct Caso {
    char letra;
    const char* versao;
    int sub;
    const char* sufixo;
    bool arredonda, mfd;
  };
  // The sub-model follows the letter and the version weight: C under 1.0 is A, 1.0 to 1.1 is B,
  // and 1.2 and up is C. F is D, and G and J are ST with MFD. An unreadable version weighs 0 and
  // so falls to A. A blank letter or an empty version identifies nothing. In these cases rounding
  // is on only for weights up to 10.
  const Caso casos[] = {
      {'C', "0.3", SubA, " (A)", true, false},   {'A', "0.9", SubA, " (A)", true, false},
      {'C', "1.A", SubB, " (B)", true, false},   {'C', "1.0", SubB, " (B)", true, false},
      {'C', "1.1", SubB, " (B)", false, false},  {'C', "1.2", SubC, " (C)", false, false},
      {'E', "2.0", SubC, " (C)", false, false},  {'F', "0.3", SubD, " (D)", false, false},
      {'G', "0.3", SubST, " (ST)", false, true}, {'J', "1.0", SubST, " (ST)", false, true},
      {'C', "x.y", SubA, " (A)", true, false},   {' ', "1.2", SubNenhum, "", false, false},
      {'C', "", SubNenhum, "", false, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + " " + c.versao);
    const Identificacao id = IdentificaSubModelo(c.letra, c.versao);
    EXPECT_EQ(id.SubModelo, c.sub);
    EXPECT_EQ(id.Sufixo, c.sufixo);
    EXPECT_EQ(id.Arredonda, c.arredonda);
    EXPECT_EQ(id.MFD, c.mfd);
  }
}

// The weight must not depend on the process-wide decimal separator, so both separators are tried.
// EXPECT does not abort, so the saved separator is always put back for later tests.
TEST(SwedaProtocolo, PesoDaVersaoComOSeparadorLocal) {
  const char antes = FormatSettings().DecimalSeparator;
  for (char sep : {',', '.'}) {
    FormatSettings().DecimalSeparator = sep;
    // "1.A" weighs 10 and "1.1" weighs 11, which puts 1.A below 1.1 in the sub-model thresholds.
    EXPECT_EQ(PesoVersao("1.A"), 10);
    EXPECT_EQ(PesoVersao("1.1"), 11);
    EXPECT_EQ(PesoVersao("0.3"), 3);
    EXPECT_EQ(PesoVersao("lixo"), 0);
  }
  FormatSettings().DecimalSeparator = antes;
}

// A status reply "28" for sub-models B and up: letter at 10, "!" at 60.
std::string RespostaStatus(char letra, const std::string& doc, const std::string& sub, const std::string& subtotal,
                   const std::string& restante, const std::string& naoFiscal, char x, char z) {
  // Positions are 1-based: ".+" then "0007003" fill 1 to 9, so the letter sits at 10.
  std::string r = ".+0007003" + std::string(1, letra);
  // The document name is space-filled or cut to exactly 8 characters (11 to 18), so the sub-state
  // always lands at 19 and 20.
  r += (doc + std::string(8, ' ')).substr(0, 8) + sub;
  // resize pads, and also truncates. The subtotal must be 12 characters for the later fields to
  // stay where the reader looks.
  r.resize(35, ' ');
  r += subtotal;  // 36-47
  r.resize(59, ' ');
  // The ten digits after "!" are the date and time (DDMMYYhhmm); the "S" at 71 is the summer-time
  // flag checked below.
  r += "!1412261030S";  // 60-71
  r.resize(111, ' ');
  // The remaining total is at 112 to 123 and the non-fiscal total at 124 to 135, then the two
  // single-character flags at 136 and 137.
  r += restante + naoFiscal + std::string(1, x) + std::string(1, z) + "}";
  return r;
}

TEST(SwedaProtocolo, StatusEEstado) {
  const std::string zero(12, '0');
  const std::string cem = "000000010000";
  struct Caso {
    const char* nome;
    std::string resposta;
    double pago;
    TVornECFEstado estado;
  };
  // The letter is read case-insensitively. Flag z 'S' means blocked. Both flags 'F' means a Z is
  // due, x alone 'F' means an X is due. Otherwise the document name decides. A VENDAS receipt
  // moves to payment when a paid figure is given (0 rather than -1) or when the remaining total is
  // below the subtotal (50.00 of 100.00).
  const Caso casos[] = {
      {"livre", RespostaStatus('C', "", "00", zero, zero, zero, ' ', ' '), -1, estLivre},
      {"livre minuscula", RespostaStatus('c', "", "00", zero, zero, zero, ' ', ' '), -1, estLivre},
      {"livre E", RespostaStatus('E', "", "00", zero, zero, zero, ' ', ' '), -1, estLivre},
      {"bloqueada", RespostaStatus('C', "", "00", zero, zero, zero, ' ', 'S'), -1, estBloqueada},
      {"requer Z", RespostaStatus('C', "", "00", zero, zero, zero, 'F', 'F'), -1, estRequerZ},
      {"requer X", RespostaStatus('C', "", "00", zero, zero, zero, 'F', ' '), -1, estRequerX},
      {"nao fiscal", RespostaStatus('A', "n.fiscal", "01", zero, zero, cem, ' ', ' '), -1, estNaoFiscal},
      {"relatorio", RespostaStatus('A', "N.FISCAL", "01", zero, zero, zero, ' ', ' '), -1, estRelatorio},
      {"leitura X", RespostaStatus('A', "LEIT. X", "01", zero, zero, zero, ' ', ' '), -1, estRelatorio},
      {"pagamento contado", RespostaStatus('A', "VENDAS", "01", zero, zero, zero, ' ', ' '), 0, estPagamento},
      {"pagamento pelo restante", RespostaStatus('P', "VENDAS", "02", cem, "000000005000", zero, ' ', ' '), -1,
       estPagamento},
      {"venda", RespostaStatus('A', "VENDAS", "01", cem, cem, zero, ' ', ' '), -1, estVenda},
      {"desconhecido", RespostaStatus('A', "OUTRO", "01", zero, zero, zero, ' ', ' '), -1, estDesconhecido},
      {"sem exclamacao", ".+0001}", -1, estDesconhecido},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // A paid figure of -1 stands for "not known", so every case but one relies on the status
    // alone.
    EXPECT_EQ(EstadoDoStatus(LeStatus(c.resposta, SubC), c.pago), c.estado);
  }
  const sweda::Status s = LeStatus(RespostaStatus('P', "VENDAS", "08", cem, "000000005000", zero, ' ', ' '), SubST);
  EXPECT_TRUE(s.Valido);
  // P is the 1-based position of "!", which is 60 here. Subtotal "000000010000" is in cents,
  // giving 100.00.
  EXPECT_EQ(s.P, 60);
  EXPECT_DOUBLE_EQ(s.Subtotal, 100.00);
  EXPECT_DOUBLE_EQ(s.Restante, 50.00);
  EXPECT_EQ(s.SubEstado, "08");
  EXPECT_EQ(s.DataHora, "1412261030");
  EXPECT_TRUE(s.HorarioVerao);
  // Sub-models A and unidentified: letter at 7.
  EXPECT_EQ(LeStatus(".+0001P" + std::string(60, ' ') + "!}", SubA).Letra, 'P');
  EXPECT_EQ(LeStatus(".+0001P" + std::string(60, ' ') + "!}", SubNenhum).Letra, 'P');
}

// Replies shorter than the fields still read as valid, with a zero subtotal. The reader must check
// each field against the reply's length rather than index past it.
TEST(SwedaProtocolo, StatusCurtoNaoQuebra) {
  for (const std::string& r : {std::string("!"), std::string(".+!"), std::string("!}"), std::string(30, '!')}) {
    const sweda::Status s = LeStatus(r, SubC);
    EXPECT_TRUE(s.Valido);
    EXPECT_DOUBLE_EQ(s.Subtotal, 0);
  }
}

// Amounts are whole cents with an optional minus sign and surrounding blanks: "000000012345" is
// 12345 cents, or 123.45. Any other character, or nothing at all, gives 0.
TEST(SwedaProtocolo, DinheiroEmCentavos) {
  EXPECT_DOUBLE_EQ(Dinheiro("000000012345"), 123.45);
  EXPECT_DOUBLE_EQ(Dinheiro("  12345 "), 123.45);
  EXPECT_DOUBLE_EQ(Dinheiro("-00000000100"), -1.00);
  EXPECT_DOUBLE_EQ(Dinheiro("12A45"), 0);
  EXPECT_DOUBLE_EQ(Dinheiro("$FF"), 0);
  EXPECT_DOUBLE_EQ(Dinheiro(""), 0);
  // The trimmed digits are left-filled with zeros to the width; text with no number gives all
  // zeros.
  EXPECT_EQ(NumeroComZeros("12", 6), "000012");
  EXPECT_EQ(NumeroComZeros(" 7 ", 4), "0007");
  EXPECT_EQ(NumeroComZeros("x", 4), "0000");
}

TEST(SwedaProtocolo, Datas) {
  // The two-digit year "26" reads as 2026.
  EXPECT_DOUBLE_EQ(DataDDMMYY("141226", "1030"), EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
  // An unreadable hour drops only the hour: "xx30" keeps 30 minutes on midnight.
  EXPECT_DOUBLE_EQ(DataDDMMYY("141226", "xx30"), EncodeDate(2026, 12, 14) + EncodeTime(0, 30, 0, 0));
  EXPECT_DOUBLE_EQ(DataDDMMYY("141226", ""), EncodeDate(2026, 12, 14));
  // Month 13 and a date too short to hold DDMMYY both give 0 rather than a failure.
  EXPECT_DOUBLE_EQ(DataDDMMYY("311326", ""), 0);
  EXPECT_DOUBLE_EQ(DataDDMMYY("0000", ""), 0);
}

TEST(SwedaProtocolo, LinhasDoRelatorioCapturado) {
  // The text is split at each brace. A leading ".+" with its four-digit counter is removed, and
  // the ".]" piece that closes the capture gives no line.
  const TLinhas linhas = LinhasCapturadas(".+0003PRIMEIRA}.+0004SEGUNDA}TERCEIRA}.]}QUARTA");
  ASSERT_EQ(linhas.size(), 4u);
  EXPECT_EQ(linhas[0], "PRIMEIRA");
  EXPECT_EQ(linhas[1], "SEGUNDA");
  EXPECT_EQ(linhas[2], "TERCEIRA");
  // An unended last piece keeps all its characters.
  EXPECT_EQ(linhas[3], "QUARTA");
  EXPECT_TRUE(LinhasCapturadas(".]}").empty());
}

// Whatever a printer sends, the reply path reads it without a crash and
// within the reply's own bounds.
TEST(SwedaProtocolo, QualquerRespostaELidaSemQuebrar) {
  // A fixed seed makes any failing input reproducible.
  std::mt19937 gerador(20261214);
  const std::string pedacos[] = {".+", ".-", ".-P", ".-P00", "}", "!", ".]}", "\r\n", "0", "5", "6", "C", "T"};
  for (int i = 0; i < 20000; ++i) {
    std::string r;
    // Up to 11 pieces, each a protocol token or a random byte, so fragments of real replies meet
    // arbitrary bytes.
    const int n = static_cast<int>(gerador() % 12);
    for (int k = 0; k < n; ++k) {
      if (gerador() % 2)
        r += pedacos[gerador() % (sizeof(pedacos) / sizeof(pedacos[0]))];
      else
        r += static_cast<char>(gerador() % 256);
    }
    RespostaCompleta(r);
    // Letter B and a status query every third time cover both branches of the paper-end decision.
    const Decodificada d = DecodificaResposta(LimpaInicio(r), 'B', "0001", (i % 3) == 0);
    EXPECT_LE(d.Contador.size(), 4u);
    // Every integer from SubNenhum through SubST is tried, with and without a paid figure. Results
    // are discarded: only reading without a crash is checked.
    for (int sub = SubNenhum; sub <= SubST; ++sub) EstadoDoStatus(LeStatus(r, sub), i % 2 ? -1 : 0);
    LinhasCapturadas(r);
  }
}

}  // namespace
