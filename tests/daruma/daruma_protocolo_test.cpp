// Daruma protocol: frames, reply completion and extraction, error codes and
// texts, detection of the command set and the model, activation, retries, the
// end-of-printing poll, state, sensors and registers.
#include <gtest/gtest.h>

#include <iostream>

#include "daruma/DarumaTeste.h"
#include "drivers/daruma/DarumaProtocolo.h"

using namespace vorn;
using namespace vorn::teste;
namespace dr = vorn::daruma;

namespace {

// MontaPacote turns a command into the frame that goes on the line. FS commands get a check byte
// appended, and a NUL follows that byte when it reads ESC, FS or GS. The ESC command and the GS
// 0x05, 0x08 and 0xFF commands end in a CR instead, GS 0x06 ends in a check byte, and an empty
// command stays empty.
TEST(DarumaProtocolo, QuadrosComCheckXORENulAposControles) {
  struct Caso {
    // cmd is the command as the driver builds it, and quadro is the exact byte sequence expected
    // on the wire.
    std::string cmd, quadro;
  };
  const Caso casos[] = {
      {FSs + "R\xC8" "001", FSs + "R\xC8" "001\xB7"},
      {FSs + "R\xC8" "082", FSs + "R\xC8" "082\xBC"},
      // Check bytes that read ESC, FS or GS are followed by a NUL.
      {FSs + "\x07", FSs + "\x07\x1B" + std::string(1, '\0')},
      {FSs, FSs + "\x1C" + std::string(1, '\0')},
      {FSs + "\x01", FSs + "\x01\x1D" + std::string(1, '\0')},
      // GS 0x06 carries a check byte too, never a NUL.
      {GSs + "\x06", GSs + "\x06\x1B"},
      {ESCs + "\xC3", ESCs + "\xC3\r"},
      {GSs + "\x05", GSs + "\x05\r"},
      {GSs + "\x08", GSs + "\x08\r"},
      {GSs + "\xFF", GSs + "\xFF\r"},
      {"", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(sim::TraduzLog(c.cmd));
    // Both sides pass through sim::TraduzLog, so a mismatch is reported with control bytes in the
    // log's readable form rather than raw.
    EXPECT_EQ(sim::TraduzLog(dr::MontaPacote(c.cmd)), sim::TraduzLog(c.quadro));
  }
}

// RespostaCompleta tells whether the bytes read so far make a whole reply, and ExtraiResposta cuts
// the reply out. A short reply needs a ':' with a CR after it. A long reply also needs FF CR near
// the end. Extraction drops bytes before the ':', such as the leading ACK in "\x06:0000123\r", and
// gives an empty string when no CR follows a ':'.
TEST(DarumaProtocolo, ExtracaoECompletudeDaResposta) {
  struct Caso {
    // lido is the raw buffer as it arrived, and longa selects the long-reply rule.
    std::string lido;
    bool longa;
    bool completa;
    // extraida is what ExtraiResposta must return. It does not depend on longa, so an incomplete
    // long reply still extracts whole.
    std::string extraida;
  };
  const Caso casos[] = {
      {":00000\r", false, true, ":00000\r"},
      {"\x06:0000123\r", false, true, ":0000123\r"},
      {":00000", false, false, ""},            // no CR after ':'
      {"\r:0000", false, false, ""},           // CR only before ':'
      {"", false, false, ""},
      {":LINHA\r\nMAIS\r\n", true, false, ":LINHA\r\nMAIS\r\n"},  // long: not until FF CR
      {":LINHA\r\n\xFF\r", true, true, ":LINHA\r\n\xFF\r"},
      {":LINHA\xFF\r  ", true, true, ":LINHA\xFF\r  "},       // within the last 5
      {":LINHA\xFF\r12345", true, false, ":LINHA\xFF\r12345"},
  };
  // Both functions are checked on the same buffer, because the driver keeps reading until complete
  // and only then extracts.
  for (const Caso& c : casos) {
    SCOPED_TRACE(sim::TraduzLog(c.lido));
    EXPECT_EQ(dr::RespostaCompleta(c.lido, c.longa), c.completa);
    EXPECT_EQ(dr::ExtraiResposta(c.lido), c.extraida);
  }
}

// CodigosDaResposta reads Erro and Estendido from a reply, given the command that produced it and
// the command set. On the ESC sets only the "E" and "x" forms carry a code: ":16000" after an ESC
// command gives 0. For the MFD set's FS commands, five digits split as two for the error and three
// for the extended code, so ":10078" gives 10 and 78.
TEST(DarumaProtocolo, CodigosDeErroPorConjunto) {
  struct Caso {
    std::string resposta, cmd;
    dr::Conjunto conjunto;
    int erro, estendido;
  };
  // The same reply text is read differently depending on whether it answers this ESC command or
  // the FS command below, which is why the command is passed in.
  const std::string esc = ESCs + "\xC8";
  const std::string fs = FSs + "F\xC8";
  const Caso casos[] = {
      {":E08\r", esc, dr::Conjunto::FS345, 8, 0},
      {":E08\r", esc, dr::Conjunto::FS2000, 0, 0},  // code 8 is no error on the FS2000
      {":E16\r", esc, dr::Conjunto::FS2000, 16, 0},
      {":x1600\r", esc, dr::Conjunto::FS2000, 16, 0},
      {":x00\r", esc, dr::Conjunto::FS2000, 0, 0},
      {":xAB\r", esc, dr::Conjunto::FS2000, 0, 0},  // data, not a number
      {":E1x\r", esc, dr::Conjunto::FS345, 0, 0},
      {":16000\r", esc, dr::Conjunto::FS345, 0, 0},
      {":21000\r", fs, dr::Conjunto::MFD, 21, 0},
      {":10078\r", fs, dr::Conjunto::MFD, 10, 78},
      {":00000\r", fs, dr::Conjunto::MFD, 0, 0},
      {":E22\r", GSs + "\x06", dr::Conjunto::MFD, 22, 0},
  };
  // The set is traced as its integer value so that a failing case can be identified.
  for (const Caso& c : casos) {
    SCOPED_TRACE(sim::TraduzLog(c.resposta) + " " + std::to_string(static_cast<int>(c.conjunto)));
    const dr::Codigos r = dr::CodigosDaResposta(c.resposta, c.cmd, c.conjunto);
    EXPECT_EQ(r.Erro, c.erro);
    EXPECT_EQ(r.Estendido, c.estendido);
  }
}

// MensagemErro maps each known code to a fixed Portuguese text. Any other code gets the generic
// "Erro retornado pelo ECF: " with the code zero-padded to two digits: 8 becomes "08", 99 stays
// "99".
TEST(DarumaProtocolo, TextosDeErro) {
  struct Caso {
    int codigo;
    const char* texto;
  };
  const Caso casos[] = {
      {1, "Comando disponível somente em modo de Intervenção Técnica"},
      {2, "Erro gravando memória fiscal"},
      {3, "Memória fiscal esgotada"},
      {4, "Erro no relógio interno"},
      {5, "Falha mecânica"},
      {6, "Erro lendo memória fiscal"},
      {10, "Documento sendo emitido"},
      {11, "Documento não foi aberto"},
      {12, "Não existe documento a cancelar"},
      {13, "Erro nos parâmetros: Não numérico"},
      {14, "Não há memória disponível para esta operação"},
      {15, "Item a cancelar não encontrado"},
      {16, "Erro de sintaxe no comando"},
      {17, "Numeric overflow"},
      {18, "Totalizador Tributário selecionado não possui aliquota definida"},
      {19, "Memória fiscal vazia"},
      {21, "Detectado proximidade do final da bobina de papel"},
      {22, "Redução Z já foi emitida. ECF Bloqueado ate 00:00"},
      {23, "Redução Z do dia anterior ainda pendente Efetue uma Redução Z."},
      {24, "Valor de desconto ou acrescimo inválido"},
      {25, "Caracter inválido nos Parâmetros"},
      {30, "Comprovante NÃO Fiscal inválido ou não programado"},
      {38, "Forma de pagamento selecionada não é‚ válida"},
      {39, "Erro na sequência de fechamento do cupom fiscal"},
      {41, "Data inválida. Data fornecida é inferior à última gravada na Memória Fiscal"},
      {42, "Leitura X inicial ainda não foi emitida"},
      {43, "Não pode mais emitir CNF Vinculado solicitado"},
      {50, "Sem Papel"},
      {61, "Queda de energia durante a emissão do Cupom Fiscal"},
      {84, "Impressora não está respondendo"},
      {8, "Erro retornado pelo ECF: 08"},
      {35, "Erro retornado pelo ECF: 35"},
      {99, "Erro retornado pelo ECF: 99"},
  };
  // The code is streamed on failure because several texts are long and alike.
  for (const Caso& c : casos) EXPECT_EQ(dr::MensagemErro(c.codigo), c.texto) << c.codigo;
  // The bytes are Windows-1252: "é" is 0xE9, the stray "‚" of code 38 0x82.
  EXPECT_NE(dr::MensagemErro(38).find("n\xE3o \xE9\x82 v\xE1lida"), std::string::npos);
}

// BitHexa takes the hex digit at a 1-based position and tests one bit, counted from the least
// significant. At position 3 of ":0b" the digit is b (1011), so bit 1 is set and bit 2 is not. A
// non-hex digit, or a position past the end, raises EConvertError.
TEST(DarumaProtocolo, BitsHexaDoStatus) {
  EXPECT_TRUE(dr::BitHexa(":08", 3, 3));
  EXPECT_TRUE(dr::BitHexa(":0b", 3, 1));
  EXPECT_FALSE(dr::BitHexa(":0B", 3, 2));
  EXPECT_THROW(dr::BitHexa(":0G", 3, 0), EConvertError);
  EXPECT_THROW(dr::BitHexa(":0", 3, 0), EConvertError);
}

// MascaraLeituraMFD builds a 31-character selection mask. An empty set, or tdTodosDocumentos
// alone, selects everything. tdDocNN puts a '1' at 0-based position NN among the first 18, which
// are otherwise '0'. Once specific types are given, tdTodosDocumentos does not turn the whole mask
// on, and the last 13 positions stay '1'.
TEST(DarumaProtocolo, MascaraDaLeituraDaMemoriaDeFita) {
  EXPECT_EQ(dr::MascaraLeituraMFD({tdTodosDocumentos}), std::string(31, '1'));
  EXPECT_EQ(dr::MascaraLeituraMFD({}), std::string(31, '1'));
  EXPECT_EQ(dr::MascaraLeituraMFD({tdDoc00}), "1" + std::string(17, '0') + std::string(13, '1'));
  EXPECT_EQ(dr::MascaraLeituraMFD({tdDoc02, tdDoc17, tdTodosDocumentos}),
            "001" + std::string(14, '0') + "1" + std::string(13, '1'));
}

// ---- detection and activation ----

TEST(DarumaAtivacao, ModelosComFitaDetalhePeloRegistro82) {
  // Each model code answered in register 82 picks a model index and name, and the fallback code
  // "019999" gives index 12 and the bare "Daruma ".
  struct Caso {
    const char* codigo;
    int indice;
    const char* nome;
  };
  const Caso casos[] = {
      {"010053", 3, "Daruma FS-600"},    {"010054", 4, "Daruma FS-2100T"}, {"010058", 5, "Daruma FS-600 USB"},
      {"010059", 6, "Daruma FS-700L"},   {"010060", 7, "Daruma FS-700H"},  {"010061", 8, "Daruma FS-700M"},
      {"010063", 9, "Daruma FS-MACH1"},  {"010064", 10, "Daruma FS-MACH2"}, {"010062", 11, "Daruma FS-MACH3"},
      {"019999", 12, "Daruma "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    // Built inactive, so the test drives Ativar and sees every activation command.
    AmbienteDaruma a(Modelo::FS600, false);
    a.impressora.CodigoModelo = c.codigo;
    // The first digit sets the quantity decimals and the second the price decimals, as the checks
    // below show (2 and 3).
    a.impressora.Decimais = "23";
    a.ecf.Ativar();
    EXPECT_EQ(a.D()->IndiceModelo(), c.indice);
    EXPECT_EQ(a.D()->ModeloStr(), c.nome);
    EXPECT_EQ(a.D()->DescricaoModelo(), std::string(c.nome) + " MFD");
    EXPECT_EQ(a.D()->ConjuntoComandos(), dr::Conjunto::MFD);
    EXPECT_TRUE(a.D()->ImpressoraTermica());
    EXPECT_EQ(a.ecf.NumVersao(), "010500");
    EXPECT_EQ(a.D()->DecimaisQtd(), 2);
    EXPECT_EQ(a.D()->DecimaisPreco(), 3);
    // Register 82, the version, the decimals, then GS 0x08 (the component
    // then reads the state and names the operator).
    ASSERT_GE(a.Cmds().size(), 4u);
    EXPECT_EQ(a.Cmds()[0], FSs + "R\xC8" "082");
    EXPECT_EQ(a.Cmds()[1], FSs + "R\xC8" "083");
    EXPECT_EQ(a.Cmds()[2], FSs + "R\xC8" "139");
    EXPECT_EQ(a.Cmds()[3], GSs + "\x08");
    // After activation the timeout is 3 s and retrying is off, since it was never asked for.
    EXPECT_EQ(a.D()->TimeOut(), 3);
    EXPECT_FALSE(a.D()->ReTentar());
  }
}

// A printer that leaves the register 82 probe unanswered is identified by the ESC identification
// reply instead. That reply gives the version, the model index and the command set, and an unknown
// identification falls back to index 12 on the FS345 set.
TEST(DarumaAtivacao, SemRespostaAoRegistro82UsaAIdentificacaoESC) {
  struct Caso {
    const char* id;
    const char* versao;
    int indice;
    dr::Conjunto conjunto;
    const char* nome;
  };
  const Caso casos[] = {
      {":10043", "345", 1, dr::Conjunto::FS345, "Daruma FS-345"},
      {":10033", "315", 0, dr::Conjunto::FS345, "Daruma FS-315"},
      {":10004", "2000", 2, dr::Conjunto::FS2000, "Daruma FS-2000"},
      {":20077", "2007", 12, dr::Conjunto::FS345, "Daruma "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.id);
    AmbienteDaruma a(Modelo::FS345, false);
    // The FS2000 case needs the simulator to behave as that set before activation.
    if (c.conjunto == dr::Conjunto::FS2000) a.impressora.ConfiguraFS2000();
    a.impressora.Identificacao = c.id;
    const int64_t antes = a.Agora();
    // Retrying is turned on beforehand to show that the unanswered probe neither asks the retry
    // question nor clears the setting.
    a.ecf.SetReTentar(true);
    a.ecf.Ativar();
    EXPECT_EQ(a.D()->VersaoDaruma(), c.versao);
    EXPECT_EQ(a.D()->IndiceModelo(), c.indice);
    EXPECT_EQ(a.D()->ConjuntoComandos(), c.conjunto);
    EXPECT_EQ(a.D()->DescricaoModelo(), c.nome);
    EXPECT_FALSE(a.D()->MFD());
    // (The component then reads the state and names the operator.)
    ASSERT_GE(a.Cmds().size(), 2u);
    // Command 0 is the unanswered register probe, so the identification comes second.
    EXPECT_EQ(a.Cmds()[1], ESCs + "\xC3");
    // The register probe waited one second, without the retry question.
    EXPECT_GE(a.Agora() - antes, 1000);
    EXPECT_LT(a.Agora() - antes, 3000);
    EXPECT_TRUE(a.D()->ReTentar());
    EXPECT_EQ(a.D()->TimeOut(), 3);
  }
}

// A silent printer makes activation raise, leaves both the component and its device inactive, and
// still restores the 3 s timeout.
TEST(DarumaAtivacao, ImpressoraMudaFalhaEFechaAPorta) {
  AmbienteDaruma a(Modelo::FS345, false);
  a.impressora.Silencioso = true;
  EXPECT_THROW(a.ecf.Ativar(), EVornECFSemResposta);
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_FALSE(a.ecf.Device()->Ativo());
  EXPECT_EQ(a.D()->TimeOut(), 3);
}

// A non-serial port is refused with this exact message before anything is sent.
TEST(DarumaAtivacao, ExigePortaSerial) {
  AmbienteDaruma a(Modelo::FS600, false);
  a.ecf.SetPorta("LPT1");
  FalhaCom<Exception>([&] { a.ecf.Ativar(); }, "A impressora: Daruma requer\nPorta Serial:  (COM1, COM2, COM3, ...)");
}

// ---- exchange ----

TEST(DarumaTroca, ErroDaImpressoraComCodigoEstendido) {
  // The error message joins the model description, a blank line, the text for code 10 and the
  // extended code as three digits, "078". Both codes also stay readable from the driver after the
  // failure.
  AmbienteDaruma a(Modelo::FS600);
  a.impressora.ErroProximos = 1;
  a.impressora.CodigoErro = 10;
  a.impressora.CodigoEstendido = 78;
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); },
                                "Erro retornado pela Impressora: Daruma FS-600\r\n\r\nDocumento sendo emitido\r\n"
                                "Erro estendido (078)");
  EXPECT_EQ(a.D()->CodigoErro(), 10);
  EXPECT_EQ(a.D()->CodigoErroEstendido(), 78);
}

// Code 8 has no mapped text, so the FS345 set reports it generically, while the FS2000 set treats
// it as no error and the opening succeeds.
TEST(DarumaTroca, Codigo8SoEErroForaDaFS2000) {
  {
    AmbienteDaruma a(Modelo::FS345);
    // The opening itself answers code 8 (the reading before it does not).
    a.impressora.AoReceber = [&](const std::string& cmd) {
      if (cmd != E("\xC8")) return;
      a.impressora.ErroProximos = 1;
      a.impressora.CodigoErro = 8;
    };
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.AbreCupom(); },
                                  "Erro retornado pela Impressora: Daruma FS-345\r\n\r\nErro retornado pelo ECF: 08");
  }
  {
    AmbienteDaruma a(Modelo::FS2000);
    a.impressora.AoReceber = [&](const std::string& cmd) {
      if (cmd != E("\xC8")) return;
      a.impressora.ErroProximos = 1;
      a.impressora.CodigoErro = 8;
    };
    EXPECT_NO_THROW(a.ecf.AbreCupom());
  }
}

// Code 21 on the opening goes to OnMsgPoucoPapel once and does not raise.
TEST(DarumaTroca, PoucoPapelSoAvisa) {
  AmbienteDaruma a(Modelo::FS600);
  int avisos = 0;
  a.D()->OnMsgPoucoPapel = [&](void*) { ++avisos; };
  a.impressora.AoReceber = [&](const std::string& cmd) {
    if (cmd.rfind(F("\xC8"), 0) != 0) return;
    a.impressora.ErroProximos = 1;
    a.impressora.CodigoErro = 21;
  };
  EXPECT_NO_THROW(a.ecf.AbreCupom());
  EXPECT_EQ(avisos, 1);
  EXPECT_EQ(a.impressora.Documento, 0);  // the notice replaced the reply of the opening
}

// Codes 35 and 99 are resent. With ten failures armed, every attempt fails: exactly ten commands
// go out and each one logs its attempt number, code and extended code before the call raises.
TEST(DarumaTroca, Codigos35E99SaoReenviadosAteDezVezes) {
  for (int codigo : {35, 99}) {
    SCOPED_TRACE(codigo);
    AmbienteDaruma a(Modelo::FS600, true, true);
    a.impressora.ErroProximos = 10;
    a.impressora.CodigoErro = codigo;
    a.impressora.CodigoEstendido = 7;
    EXPECT_THROW(a.ecf.NumCupom(), EVornECFSemResposta);
    EXPECT_EQ(a.Cmds().size(), 10u);
    std::vector<std::string> falhas;
    for (const std::string& l : a.LinhasLog())
      if (l.rfind("Daruma:", 0) == 0) falhas.push_back(l);
    ASSERT_EQ(falhas.size(), 10u);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(falhas[static_cast<size_t>(i)], "Daruma: Falha no Envio do CMD. Tentativa: " + std::to_string(i + 1) +
                                                    " - Erro: " + std::to_string(codigo) + " - Estendido: 7");
  }
  // A later success ends the retries.
  AmbienteDaruma a(Modelo::FS600);
  // Three NAKs are also resent, and the fourth attempt is answered, which gives four commands.
  a.impressora.NakProximos = 3;
  EXPECT_EQ(a.ecf.NumCupom(), "001234");
  EXPECT_EQ(a.Cmds().size(), 4u);
}

// Code 11 is not retried: one command goes out even though five failures are armed.
TEST(DarumaTroca, OutrosErrosNaoSaoReenviados) {
  AmbienteDaruma a(Modelo::FS600);
  a.impressora.ErroProximos = 5;
  a.impressora.CodigoErro = 11;
  EXPECT_THROW(a.ecf.NumCupom(), EVornECFSemResposta);
  EXPECT_EQ(a.Cmds().size(), 1u);
}

// The reply comes in 3-byte pieces after a 500 ms delay and is still read whole, because reading
// continues until the reply is complete.
TEST(DarumaTroca, RespostaEmPedacosEAtrasada) {
  AmbienteDaruma a(Modelo::FS600);
  a.impressora.TamanhoPedaco = 3;
  a.impressora.PausaPedacoMs = 50;
  a.impressora.AtrasoMs = 500;
  EXPECT_EQ(a.ecf.NumSerie(), "DR0106BR000000012345");
  EXPECT_EQ(a.ecf.CNPJ(), "12.345.678/0001-95");
}

// A reply with a bad check byte is never accepted: the call raises only after at least the 3 s
// timeout, and no stale bytes affect the next command.
TEST(DarumaTroca, RespostaCorrompidaEsgotaOTempo) {
  AmbienteDaruma a(Modelo::FS600);
  a.impressora.CorrompeProximoCheck = true;
  const int64_t antes = a.Agora();
  EXPECT_THROW(a.ecf.NumCupom(), EVornECFSemResposta);
  EXPECT_GE(a.Agora() - antes, 3000);
  EXPECT_EQ(a.ecf.NumCupom(), "001234");  // the next command is read normally
}

// A frame spoiled on the way out (its check byte, or the CR of an ESC frame)
// is never whole at the printer: it is not carried out and not answered, the
// command fails for want of an answer, the printer drops the unfinished frame
// after the silence, and the next command is answered and carried out once.
TEST(DarumaTroca, QuadroEstragadoNaSaidaNaoPrendeALinha) {
  struct Caso {
    Modelo m;
    const char* mensagem;
  };
  for (const Caso& c : {Caso{Modelo::FS600, "Impressora Daruma FS-600 MFD não está respondendo"},
                        Caso{Modelo::FS345, "Impressora Daruma FS-345 não está respondendo"},
                        Caso{Modelo::FS2000, "Impressora Daruma FS-2000 não está respondendo"}}) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    a.ecf.AbreCupom();
    a.impressora.MsPorImpressao = 0;
    // Operacoes is reset after Limpa so that the line's operation count starts at the item's
    // frame.
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    a.Limpa();
    linha->Operacoes = 0;
    linha->FalhaNaOperacao = 1;  // the item's frame
    linha->Falha = sim::LinhaScript::TipoFalha::ByteCorrompido;
    const std::string aliquota = c.m == Modelo::FS600 ? "01" : "TA";
    FalhaCom<EVornECFSemResposta>([&] { a.ecf.VendeItem("42", "FEIJAO", aliquota, 1, 2.00); }, c.mensagem);
    // Not booked: the reading that settles the lost reply says so, and the
    // failure goes on.
    EXPECT_EQ(a.impressora.Itens, 0);
    linha->FalhaNaOperacao = 0;

    // The receipt is still in sale, and the printer has dropped exactly one unfinished frame.
    EXPECT_EQ(a.ecf.Estado(), estVenda);
    ASSERT_EQ(a.impressora.Descartados.size(), 1u);
    a.ecf.VendeItem("42", "FEIJAO", aliquota, 1, 2.00);
    EXPECT_EQ(a.impressora.Itens, 1);  // booked once
    EXPECT_EQ(a.impressora.SubtotalCent, 200);
  }
}

// With CTS down the driver sends nothing and reports the printer as not on line. Raising CTS again
// lets the next read go through normally.
TEST(DarumaTroca, ImpressoraForaDeLinhaNaoRecebeNada) {
  AmbienteDaruma a(Modelo::FS600);
  a.impressora.DefineCTS(false);
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.NumCupom(); }, "Impressora Daruma FS-600 MFD não está em linha");
  EXPECT_TRUE(a.impressora.Quadros.empty());
  a.impressora.DefineCTS(true);
  EXPECT_EQ(a.ecf.NumCupom(), "001234");
}

// A trailing LF and blank padding do not disturb reading, and the register is tried only on the
// FS600 set.
TEST(DarumaTroca, RespostaComBytesAMaisELetrasMinusculas) {
  for (Modelo m : {Modelo::FS600, Modelo::FS345}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    // Replies ended CR LF, and a field padded with blanks.
    a.impressora.SufixoResposta = "\n";
    a.impressora.Registros[578] = " 12 ";
    if (m == Modelo::FS600) {
      EXPECT_EQ(a.ecf.RetornaInfoECF("578"), "12");
    }
    EXPECT_EQ(a.ecf.NumCupom(), "001234");
    EXPECT_EQ(a.ecf.Estado(), estLivre);
    a.ecf.AbreCupom();
    EXPECT_EQ(a.ecf.Estado(), estVenda);
  }
  // Status digits in lower case.
  EXPECT_TRUE(daruma::BitHexa(":000c", 5, 3));
  EXPECT_TRUE(daruma::BitHexa(":000c", 5, 2));
}

// A printer that never finishes makes LeituraX poll until EsperaImpressaoMaximaSeg runs out and
// then raise, within ten seconds of that limit.
TEST(DarumaTroca, FimDaImpressaoTemLimite) {
  AmbienteDaruma a(Modelo::FS600);
  a.impressora.ImprimeParaSempre = true;
  const int64_t antes = a.Agora();
  EXPECT_THROW(a.ecf.LeituraX(), EVornECFSemResposta);
  const int64_t passou = a.Agora() - antes;
  EXPECT_GE(passou, TVornECFDaruma::EsperaImpressaoMaximaSeg * 1000LL);
  EXPECT_LT(passou, (TVornECFDaruma::EsperaImpressaoMaximaSeg + 10) * 1000LL);
  // The poll asked the status again and again, each time with GS 0x06.
  EXPECT_GT(a.impressora.Quadros.size(), 10u);
  EXPECT_EQ(sim::TraduzLog(a.impressora.Quadros.back()), sim::TraduzLog(dr::MontaPacote(GSs + "\x06")));
}

// Each set ends the wait with its own status command: GS 0x06 on FS600, GS 0xFF on FS345, GS 0x05
// on FS2000. AguardaImpressao is clear afterwards.
TEST(DarumaTroca, FimDaImpressaoPorConjunto) {
  for (Modelo m : {Modelo::FS600, Modelo::FS345, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    a.impressora.MsPorImpressao = 2000;
    const int64_t antes = a.Agora();
    a.ecf.LeituraX();
    EXPECT_GE(a.Agora() - antes, 2000);
    EXPECT_FALSE(a.D()->AguardaImpressao());
    const std::string status = m == Modelo::FS600 ? GSs + "\x06" : m == Modelo::FS345 ? GSs + "\xFF" : GSs + "\x05";
    EXPECT_EQ(a.Cmds().back(), status);
  }
}

// ---- state and sensors ----

TEST(DarumaEstado, PorConjunto) {
  // Simulator fields map to a state differently per set. The payment phase is Fase 3 on FS600 but
  // Fase 2 on FS2000, Fase 7 gives estDesconhecido, and documents 3 and 4 both read as a report on
  // FS600.
  struct Caso {
    Modelo m;
    std::function<void(sim::SimDaruma&)> prepara;
    TVornECFEstado esperado;
  };
  const Caso casos[] = {
      {Modelo::FS600, [](sim::SimDaruma&) {}, estLivre},
      {Modelo::FS600, [](sim::SimDaruma& s) { s.Documento = 1; s.Fase = 1; }, estVenda},
      {Modelo::FS600, [](sim::SimDaruma& s) { s.Documento = 1; s.Fase = 3; }, estPagamento},
      {Modelo::FS600, [](sim::SimDaruma& s) { s.Documento = 1; s.Fase = 7; }, estDesconhecido},
      {Modelo::FS600, [](sim::SimDaruma& s) { s.Documento = 2; }, estNaoFiscal},
      {Modelo::FS600, [](sim::SimDaruma& s) { s.Documento = 3; }, estRelatorio},
      {Modelo::FS600, [](sim::SimDaruma& s) { s.Documento = 4; }, estRelatorio},
      {Modelo::FS600, [](sim::SimDaruma& s) { s.Bloqueada = true; }, estBloqueada},
      {Modelo::FS600, [](sim::SimDaruma& s) { s.RequerZ = true; }, estRequerZ},
      {Modelo::FS345, [](sim::SimDaruma&) {}, estLivre},
      {Modelo::FS345, [](sim::SimDaruma& s) { s.Documento = 1; }, estVenda},
      {Modelo::FS345, [](sim::SimDaruma& s) { s.Documento = 4; }, estRelatorio},
      {Modelo::FS345, [](sim::SimDaruma& s) { s.Bloqueada = true; }, estBloqueada},
      {Modelo::FS345, [](sim::SimDaruma& s) { s.RequerZ = true; }, estRequerZ},
      {Modelo::FS345, [](sim::SimDaruma& s) { s.RequerX = true; }, estRequerX},
      {Modelo::FS2000, [](sim::SimDaruma&) {}, estLivre},
      {Modelo::FS2000, [](sim::SimDaruma& s) { s.Documento = 1; s.Fase = 1; }, estVenda},
      {Modelo::FS2000, [](sim::SimDaruma& s) { s.Documento = 1; s.Fase = 2; }, estPagamento},
      {Modelo::FS2000, [](sim::SimDaruma& s) { s.Documento = 4; }, estRelatorio},
      {Modelo::FS2000, [](sim::SimDaruma& s) { s.Bloqueada = true; }, estBloqueada},
      {Modelo::FS2000, [](sim::SimDaruma& s) { s.RequerX = true; }, estRequerX},
  };
  // Cases are numbered in the trace because many share a model.
  int i = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(i++) + " " + NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    c.prepara(a.impressora);
    EXPECT_EQ(a.ecf.Estado(), c.esperado);
  }
  // A component never activated answers estNaoInicializada.
  AmbienteDaruma inativo(Modelo::FS600, false);
  EXPECT_EQ(inativo.D()->Estado(), estNaoInicializada);
}

// After subtotalling on FS345, the payment state is answered without sending any command.
TEST(DarumaEstado, EmPagamentoSemPerguntar) {
  AmbienteDaruma a(Modelo::FS345);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ITEM", "TA", 1, 10);
  a.ecf.SubtotalizaCupom();
  a.Limpa();
  EXPECT_EQ(a.ecf.Estado(), estPagamento);
  EXPECT_TRUE(a.Cmds().empty());
}

// The drawer is checked on every set, while low paper is skipped on FS2000. The last command is
// the set's status request, GS 0x05 on FS2000 and GS 0xFF otherwise.
TEST(DarumaEstado, Sensores) {
  for (Modelo m : {Modelo::FS600, Modelo::FS345, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    EXPECT_FALSE(a.ecf.SensorGaveta());
    EXPECT_FALSE(a.ecf.SensorPoucoPapel());
    a.impressora.Gaveta = true;
    EXPECT_TRUE(a.ecf.SensorGaveta());
    if (m != Modelo::FS2000) {
      a.impressora.PoucoPapel = true;
      EXPECT_TRUE(a.ecf.SensorPoucoPapel());
    }
    EXPECT_EQ(a.Cmds().back(), m == Modelo::FS2000 ? GSs + "\x05" : GSs + "\xFF");
  }
}

// ---- registers ----

TEST(DarumaRegistros, FaixaEValor) {
  // Register numbers outside 1..578, or text that is not a number, are refused before anything is
  // sent. The message shows the text and its parsed value, with "x" parsing as 0.
  AmbienteDaruma a(Modelo::FS600);
  FalhaCom<Exception>([&] { a.ecf.RetornaInfoECF("0"); },
                      "Não existe nenhum Informação com o Registrador: 0(0)");
  FalhaCom<Exception>([&] { a.ecf.RetornaInfoECF("579"); },
                      "Não existe nenhum Informação com o Registrador: 579(579)");
  FalhaCom<Exception>([&] { a.ecf.RetornaInfoECF("x"); },
                      "Não existe nenhum Informação com o Registrador: x(0)");
  EXPECT_TRUE(a.Cmds().empty());
  // A NUL inside the field becomes a blank and trailing blanks are trimmed, giving "AB CD". The
  // request is FS R 0xC8 with the number in three digits.
  a.impressora.Registros[578] = std::string("AB") + '\0' + "CD  ";
  EXPECT_EQ(a.ecf.RetornaInfoECF("578"), "AB CD");
  EXPECT_EQ(a.Cmds().back(), FSs + "R\xC8" "578");

  // On the FS345 set a register read answers empty without sending anything.
  AmbienteDaruma b(Modelo::FS345);
  EXPECT_EQ(b.ecf.RetornaInfoECF("26"), "");
  EXPECT_TRUE(b.Cmds().empty());
}

}  // namespace
