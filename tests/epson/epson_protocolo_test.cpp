// The Epson protocol: the command object's frames, escaping and sequence, the
// reply object's checks, the search for a whole frame, every return code with
// its text, and the exchange over the scripted line: handshake, busy frames,
// frames of another sequence, refused frames, replies in pieces or in another
// valid form, printer errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VornMensagens.h"
#include "drivers/comum/Controle.h"
#include "drivers/epson/EpsonProtocolo.h"
#include "epson/EpsonTeste.h"

using namespace vorn;
using vorn::sim::SimEpson;
using vorn::teste::AmbienteEpson;
using vorn::teste::FalhaComTrecho;

namespace {

// Builds a byte string from integer byte values. Each value is cast to char, so 0x80 and above
// keep their bit pattern. For example, B({0x02, 0x80, 0x03}) is the three bytes of the busy frame
// checked further down.
std::string B(std::initializer_list<int> l) {
  std::string s;
  for (int b : l) s += static_cast<char>(b);
  return s;
}

// FS as a one-byte string, so frames can be built with + next to B(...) pieces and ctl::ETX, as in
// the malformed replies below.
const std::string FS(1, ctl::FS);

// A reply frame with the given data fields: status words and return code.
std::string Resposta(uint8_t seq, uint16_t retorno, const std::vector<std::string>& campos = {}) {
  // Printer status is fixed at 0 and fiscal status at 0xC000. The tests that use this helper vary
  // only the sequence, the return code and the data fields.
  return SimEpson::QuadroResposta(seq, 0, 0xC000, retorno, campos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Command object

TEST(EpsonComando, SequenciaComecaEm82EVoltaA81DepoisDeFF) {
  // The first SetComando gives 0x82. The test then counts up to 0xFF and checks the wrap, which
  // lands on 0x81 and never on 0x80, the sequence byte of the busy frame.
  TVornECFEpsonComando c;
  c.SetComando("0001");
  EXPECT_EQ(c.Sequencia(), 0x82);
  // 0xFF - 0x82 = 125 more commands: 0x82 + 125 = 0xFF.
  for (int i = 0; i < 0xFF - 0x82; ++i) c.SetComando("0001");
  EXPECT_EQ(c.Sequencia(), 0xFF);
  c.SetComando("0001");
  EXPECT_EQ(c.Sequencia(), 0x81);
}

// Code text becomes two bytes. Hex pairs are parsed case-insensitively and surrounding spaces are
// trimmed. A control byte is escaped with ESC, so "0203" gives four bytes. A two-character text
// such as "AB" goes through as its own two bytes.
TEST(EpsonComando, CodigosEExtensoes) {
  struct Caso {
    const char* texto;
    std::string bytes;
  };
  const std::vector<Caso> casos = {
      // 02h is a control byte: it goes behind an ESC wherever it stands.
      {"0802", B({0x08, 0x1B, 0x02})},
      {"0E1A", B({0x0E, 0x1B, 0x1A})},
      {"0a0a", B({0x0A, 0x0A})},
      {"0203", B({0x1B, 0x02, 0x1B, 0x03})},
      {"AB", "AB"},
      {" 0A0A ", B({0x0A, 0x0A})},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    TVornECFEpsonComando cmd;
    cmd.SetComando(c.texto);
    EXPECT_EQ(cmd.CodigoComando(), c.bytes);
    // Until SetExtensao is called, the extension is two zero bytes. The printer's command keys
    // show this as "/0000".
    EXPECT_EQ(cmd.Extensao(), std::string(2, '\0'));
    // The same text given as an extension must come out with the same bytes and the same escaping
    // as a command code.
    cmd.SetExtensao(c.texto);
    EXPECT_EQ(cmd.Extensao(), c.bytes);
  }
}

// Texts of 3, 0 or 5 characters, or with a non-hex digit, are refused. A refused SetComando still
// moves the sequence on by one, wrapping 0xFF to 0x81. The check after SetExtensao expects the
// same value, so a refused extension leaves the sequence alone.
TEST(EpsonComando, CodigoDeTamanhoErradoERecusadoEAvancaASequencia) {
  TVornECFEpsonComando c;
  for (const char* t : {"080", "", "08020", "0G02"}) {
    SCOPED_TRACE(t);
    const uint8_t antes = c.Sequencia();
    FalhaComTrecho<Exception>([&] { c.SetComando(t); }, "Comando Epson deve ter 4 Caracteres em Hexadecimal", true);
    EXPECT_EQ(c.Sequencia(), antes == 0xFF ? 0x81 : antes + 1);
    FalhaComTrecho<Exception>([&] { c.SetExtensao(t); }, "Extensao de Comando Epson deve ter 4 Caracteres em Hexadecimal",
                        true);
    EXPECT_EQ(c.Sequencia(), antes == 0xFF ? 0x81 : antes + 1);
  }
}

// A frame is STX, sequence, escaped code, FS, escaped extension, one FS-led field per parameter,
// ETX. After that come four upper-case hex digits of the byte sum, with the ESC bytes included in
// the sum.
TEST(EpsonComando, QuadrosDeReferencia) {
  // 02 82 08 1B 02 1C 00 00 03: sum 0xC8, "00C8".
  TVornECFEpsonComando c;
  c.SetComando("0802");
  EXPECT_EQ(c.MontaPacote(), B({0x02, 0x82, 0x08, 0x1B, 0x02, 0x1C, 0x00, 0x00, 0x03}) + "00C8");

  // A field with FS and ETX: each goes behind an ESC, and the ESC counts in
  // the sum. 02 83 0A 1B 02 1C 00 01 1C 41 1B 1C 42 1B 03 1C (empty) 03
  c.SetComando("0A02");
  c.SetExtensao("0001");
  c.AddParam(std::string("A") + ctl::FS + "B" + ctl::ETX);
  // An empty parameter still adds its leading FS. That is why the body ends 1C 03 rather than
  // going straight from the first field to ETX.
  c.AddParam("");
  const std::string corpo =
      B({0x02, 0x83, 0x0A, 0x1B, 0x02, 0x1C, 0x00, 0x01, 0x1C, 0x41, 0x1B, 0x1C, 0x42, 0x1B, 0x03, 0x1C, 0x03});
  int soma = 0;
  for (unsigned char ch : corpo) soma += ch;
  // Checks the hand-written body first. 476 = 0x1DC, so a typo in the expected bytes fails here
  // instead of showing up as a frame mismatch.
  ASSERT_EQ(soma, 0x1DC);
  EXPECT_EQ(c.MontaPacote(), corpo + "01DC");
  // Params keeps the two fields as given, unescaped. The empty one counts too.
  EXPECT_EQ(c.Params().size(), 2u);

  // A long field of FFh bytes: the sum passes FFFFh and only its low 16 bits
  // are written. 300 * 255 = 76500; plus 02 84 00 01 1C 00 00 1C 03 = 0xC2
  // -> 76694 = 0x12B96 -> "2B96".
  c.SetComando("0001");
  // SetComando has just cleared the earlier fields, so the frame holds only this one. 0xFF is not
  // a control byte and goes without an ESC.
  c.AddParam(std::string(300, '\xFF'));
  const std::string q = c.MontaPacote();
  EXPECT_EQ(q.substr(q.size() - 4), "2B96");
  // CalculaChecksum over everything up to and including ETX gives the same four digits as the
  // frame.
  EXPECT_EQ(epson::CalculaChecksum(q.substr(0, q.size() - 4)), "2B96");
}

// A new SetComando resets the command. Fields, extension and the per-command timeout are cleared,
// so a wait set for one command never carries over to the next.
TEST(EpsonComando, NovoComandoLimpaCamposExtensaoETempo) {
  TVornECFEpsonComando c;
  c.SetComando("0A02");
  c.SetExtensao("0004");
  c.AddParam("X");
  c.SetTimeOutComando(30);
  c.SetComando("0001");
  EXPECT_TRUE(c.Params().empty());
  EXPECT_EQ(c.Extensao(), std::string(2, '\0'));
  EXPECT_EQ(c.TimeOutComando(), 0);
}

// All 256 byte values, escaped and then unescaped, must round-trip to the same string.
TEST(EpsonEscape, EscapaERemove) {
  std::string todos;
  for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
  const std::string e = epson::EscapaEpson(todos);
  // 02, 03 and 1A..1F: eight bytes behind an ESC.
  EXPECT_EQ(e.size(), 256u + 8u);
  EXPECT_EQ(epson::RemoveEscapes(e), todos);
  // ESC itself (1B) is one of the escaped bytes, so it doubles. 0x20 is not escaped.
  EXPECT_EQ(epson::EscapaEpson(B({0x01, 0x1B, 0x20})), B({0x01, 0x1B, 0x1B, 0x20}));
  // RemoveEscapes drops each ESC and keeps the byte after it. Here the first ESC yields a literal
  // 1B and 41 stays. The final lone ESC has nothing after it and disappears.
  EXPECT_EQ(epson::RemoveEscapes(B({0x1B, 0x1B, 0x41, 0x1B})), B({0x1B, 0x41}));
}

// ---------------------------------------------------------------------------
// Reply object

TEST(EpsonResposta, CamposStatusERetorno) {
  TVornECFEpsonResposta r;
  // The QuadroResposta arguments are sequence, printer status, fiscal status, return code and data
  // fields. The return code is read back as four upper-case hex digits and looked up for its text.
  r.SetResposta(SimEpson::QuadroResposta(0x85, 0x0203, 0xC001, 0x0A15, {"abc", "", "x"}));
  EXPECT_EQ(r.Sequencia(), 0x85);
  EXPECT_EQ(r.StatusImpressora(), 0x0203);
  EXPECT_EQ(r.StatusFiscal(), 0xC001);
  EXPECT_EQ(r.CodRetorno(), "0A15");
  EXPECT_EQ(r.Params(), (std::vector<std::string>{"abc", "", "x"}));
  EXPECT_EQ(r.DescricaoErro(), "Cancelamento de CDC necessária.");
}

TEST(EpsonResposta, QuatroCamposDeixamParamsVazio) {
  TVornECFEpsonResposta r;
  // A reply with no data fields is still a whole reply. Params is empty, and return code 0 has no
  // description.
  r.SetResposta(Resposta(0x82, 0));
  EXPECT_TRUE(r.Params().empty());
  EXPECT_EQ(r.DescricaoErro(), "");
}

// The sim escapes each FS inside the data. The parser splits only on unescaped FS, so "A FS FS B"
// stays one field and does not become three.
TEST(EpsonResposta, CampoComDoisFSEscapadosEUmSoCampo) {
  const std::string campo = std::string("A") + ctl::FS + ctl::FS + "B";
  TVornECFEpsonResposta r;
  r.SetResposta(Resposta(0x82, 0, {campo}));
  ASSERT_EQ(r.Params().size(), 1u);
  EXPECT_EQ(r.Params()[0], campo);
}

TEST(EpsonResposta, QuadrosMalFormadosSaoRecusados) {
  const std::string bom = Resposta(0x82, 0, {"1"});
  std::string checkErrado = bom;
  // Flips the last check digit between '0' and '1'. The digit always changes, whatever it was.
  checkErrado.back() = checkErrado.back() == '0' ? '1' : '0';
  // Three fields only.
  std::string tres = std::string{ctl::STX, static_cast<char>(0x82)} + B({0, 0}) + FS + B({0xC0, 0}) + FS + B({0, 0}) +
                     ctl::ETX;
  // The check digits are correct, so the only fault left in this frame is that it has just status,
  // status and return code.
  tres += epson::CalculaChecksum(tres);
  // An empty status field, and one of five bytes.
  std::string vazio = std::string{ctl::STX, static_cast<char>(0x82)} + FS + B({0xC0, 0}) + FS + FS + B({0, 0}) + ctl::ETX;
  vazio += epson::CalculaChecksum(vazio);
  std::string longo = std::string{ctl::STX, static_cast<char>(0x82)} + B({0, 0}) + FS + B({1, 1, 1, 1, 1}) + FS + FS +
                      B({0, 0}) + ctl::ETX;
  longo += epson::CalculaChecksum(longo);
  struct Caso {
    const char* nome;
    std::string quadro;
    const char* mensagem;
  };
  // Each frame breaks one rule. The expected message shows which check has to catch it: STX, ETX,
  // check digits, field count, printer status size or fiscal status size.
  const std::vector<Caso> casos = {
      {"sem STX", bom.substr(1), "Resposta inválida. Não inicia com STX (02)"},
      {"sem ETX", bom.substr(0, bom.size() - 1), "Resposta inválida. Não finaliza com ETX (03)"},
      {"check errado", checkErrado, "Resposta inválida. CheckSum da Resposta não está correto."},
      {"tres campos", tres, "Resposta Incompleta"},
      {"status vazio", vazio, "Resposta Inválida. Erro ao calcular Status da Impressora\r\n"},
      {"status longo", longo, "Resposta Inválida. Erro ao calcular Status Fiscal\r\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TVornECFEpsonResposta r;
    FalhaComTrecho<Exception>([&] { r.SetResposta(c.quadro); }, c.mensagem);
  }
}

TEST(EpsonResposta, CheckEmMinusculasEOMesmoNumero) {
  std::string q = Resposta(0x82, 0, {"7"});
  // Lower-cases only the four check digits. Digits A–F become a–f and must be read as the same
  // number.
  for (size_t i = q.size() - 4; i < q.size(); ++i) q[i] = static_cast<char>(std::tolower(q[i]));
  TVornECFEpsonResposta r;
  r.SetResposta(q);
  EXPECT_EQ(r.Params(), (std::vector<std::string>{"7"}));
}

// ---------------------------------------------------------------------------
// Finding a whole frame

TEST(EpsonQuadro, ExtraiQuadroComRuidoEscapesEPedacos) {
  const std::string resposta = Resposta(0x82, 0, {std::string("x") + ctl::ETX + "y"});
  // Noise before the frame is dropped; an ETX behind an ESC does not end it.
  std::string buffer = "lixo" + resposta.substr(0, 10);
  std::string quadro;
  EXPECT_FALSE(epson::ExtraiQuadro(buffer, quadro));
  EXPECT_EQ(buffer, resposta.substr(0, 10));
  // The rest of the frame arrives together with "resto". The ETX inside the field is escaped, so
  // the frame ends only at the real ETX and its four check digits.
  buffer += resposta.substr(10) + "resto";
  ASSERT_TRUE(epson::ExtraiQuadro(buffer, quadro));
  EXPECT_EQ(quadro, resposta);
  EXPECT_EQ(buffer, "resto");
  // "resto" holds no STX, so it is discarded. The buffer is left empty rather than kept as a false
  // start.
  EXPECT_FALSE(epson::ExtraiQuadro(buffer, quadro));
  EXPECT_TRUE(buffer.empty());

  // A frame cut short by a new STX: the new one is read.
  buffer = resposta.substr(0, 8) + resposta;
  ASSERT_TRUE(epson::ExtraiQuadro(buffer, quadro));
  EXPECT_EQ(quadro, resposta);

  // ETX seen but the check digits not all there yet.
  buffer = resposta.substr(0, resposta.size() - 2);
  EXPECT_FALSE(epson::ExtraiQuadro(buffer, quadro));
  EXPECT_EQ(buffer, resposta.substr(0, resposta.size() - 2));

  // The busy frame comes first and is returned alone: STX, 0x80, ETX. Its sum is 02 + 80 + 03 =
  // 0x85, giving "0085".
  buffer = epson::QuadroOcupado() + resposta;
  ASSERT_TRUE(epson::ExtraiQuadro(buffer, quadro));
  EXPECT_EQ(quadro, B({0x02, 0x80, 0x03}) + "0085");
}

// ---------------------------------------------------------------------------
// Return codes

TEST(EpsonRetorno, CadaCodigoComSeuTexto) {
  struct Caso {
    const char* codigo;
    const char* texto;
  };
  const std::vector<Caso> casos = {
    {"0001", "Erro interno."},
    {"0002", "Erro de iniciação do equipamento."},
    {"0003", "Erro de processo interno."},
    {"0101", "Comando inválido para estado atual."},
    {"0102", "Comando inválido para documento atual."},
    {"0106", "Comando aceito apenas fora de intervenção."},
    {"0107", "Comando aceito apenas dentro de intervenção."},
    {"0108", "Comando inválido durante processo de scan."},
    {"0109", "Exceço de intervenções."},
    {"0201", "Comando com Frame inválido."},
    {"0202", "Comando inválido."},
    {"0203", "Campos em excesso."},
    {"0204", "Campos em falta."},
    {"0205", "Campo não opcional."},
    {"0206", "Campo alfanumérico inválido."},
    {"0207", "Campo alfabético inválido."},
    {"0208", "Campo numérico inválido."},
    {"0209", "Campo binário inválido."},
    {"020A", "Campo imprimível inválido."},
    {"020B", "Campo hexadecimal inválido."},
    {"020C", "Campo data inválido."},
    {"020D", "Campo hora inválido."},
    {"020E", "Campos com atributos de impressão inválido."},
    {"020F", "Campo booleano inválido."},
    {"0210", "Campo com tamanho inválido."},
    {"0211", "Extensão de comando inválida."},
    {"0212", "Código de barras não permitido."},
    {"0213", "Atributos de impressão não permitidos."},
    {"0214", "Atributos de impressão inválidos."},
    {"0215", "Código de barras incorretamente definido."},
    {"0216", "Comando inválido para a porta selecionada."},
    {"0301", "Erro de hardware."},
    {"0302", "Impressora não está pronta."},
    {"0303", "Erro de Impressão."},
    {"0304", "Falta de papel."},
    {"0305", "Pouco papel disponível."},
    {"0306", "Erro em carga ou expulsão do papel."},
    {"0307", "Característica não suportada pela impressora."},
    {"0308", "Erro de display."},
    {"0309", "Sequência de scan inválida."},
    {"030A", "Número de área de recorte inválido."},
    {"030B", "Scanner não preparado."},
    {"030C", "Qualidade de logotipo não suportado pela impressora."},
    {"030E", "Erro de leitura de microcódigo."},
    {"0401", "Número de série inválido."},
    {"0402", "Requer dados de fiscalização já configurados."},
    {"0501", "Data / Hora não configurada."},
    {"0502", "Data inválida."},
    {"0503", "Data em intervalo inválido."},
    {"0504", "Nome operador inválido."},
    {"0505", "Número de caixa inválido."},
    {"0508", "Dados de Cabeçalho ou rodapé inválidos."},
    {"0509", "Excesso de fiscalização."},
    {"050C", "Número máximo de meios de pagamento já definidos."},
    {"050D", "Meio de pagamento já definido."},
    {"050E", "Meio de pagamento inválido."},
    {"050F", "Descrição do meio de pagamento inválido."},
    {"0510", "Valor máximo de desconto inválido."},
    {"0513", "Logotipo do usuário inválido."},
    {"0514", "Seqüência de logotipo inválido."},
    {"0515", "Configuração de display inválida."},
    {"0516", "Dados do MICR inválidos."},
    {"0517", "Campo de endereço inválido."},
    {"0518", "Nome da loja não definido."},
    {"0519", "Dados fiscais não definidos."},
    {"051A", "Número seqüencial do ECF inválido."},
    {"051B", "Simbologia do GT inválida, devem ser todos diferentes."},
    {"051C", "Número de CNPJ inválido."},
    {"051D", "Senha de fiscalização inválida."},
    {"051E", "Último documento deve ser uma redução Z."},
    {"051F", "Símbolo da moeda igual ao atualmente cadastrado."},
    {"0520", "Identificação da alíquota não cadastrada."},
    {"0521", "Alíquota não cadastrada."},
    {"0601", "Memória de Fita-detalhe esgotada."},
    {"0605", "Número de série invalido para a Memória de Fita-detalhe."},
    {"0606", "Memória de Fita-detalhe não iniciada."},
    {"0607", "Memória de Fita-detalhe não pode estar iniciada."},
    {"0608", "Número de série da Memória de Fita-detalhe não confere."},
    {"0609", "Erro Interno na Memória de Fita-detalhe."},
    {"0701", "Valor inválido para o número do registro."},
    {"0702", "Valor inválido para o número do item."},
    {"0703", "Intervalo inválido para a leitura da MFD."},
    {"0704", "Número de usuário inválido para MFD."},
    {"0801", "Comando inválido com jornada fiscal fechada."},
    {"0802", "Comando inválido com jornada fiscal aberta."},
    {"0803", "Memória Fiscal esgotada."},
    {"0804", "Jornada fiscal deve ser fechada."},
    {"0805", "Não há meios de pagamento definidos."},
    {"0806", "Excesso de meios de pagamento utilizados na jornada fiscal."},
    {"0807", "Jornada fiscal sem movimento de vendas."},
    {"0808", "Intervalo de jornada fiscal inválido."},
    {"0809", "Existem mais dados para serem lidos."},
    {"080A", "Não existem mais dados para serem lidos."},
    {"080B", "Não pode abrir jornada fiscal."},
    {"080C", "Não pode fechar jornada fiscal."},
    {"080D", "Limite máximo do período fiscal atingido."},
    {"080E", "Limite máximo do período fiscal não atingido."},
    {"080F", "Abertura da jornada fiscal não permitida."},
    {"0901", "Valor muito grande."},
    {"0902", "Valor muito pequeno."},
    {"0903", "Itens em excesso."},
    {"0904", "Alíquotas em excesso."},
    {"0905", "Desconto ou acréscimos em excesso."},
    {"0906", "Meios de pagamento em excesso."},
    {"0907", "Item não encontrado."},
    {"0908", "Meio de pagamento não encontrado."},
    {"0909", "Total nulo."},
    {"090C", "Tipo de pagamento não definido."},
    {"090F", "Alíquota não encontrada."},
    {"0910", "Alíquota inválida."},
    {"0911", "Excesso de meios de pagamento com CDC."},
    {"0912", "Meio de pagamento com CDC já emitido."},
    {"0913", "Meio de pagamento com CDC ainda não emitido."},
    {"0914", "Leitura da Memória Fiscal – intervalo CRZ inválido."},
    {"0915", "Leitura da Memória Fiscal – intervalo de data inválido."},
    {"0A01", "Operação não permitida após desconto / acréscimo."},
    {"0A02", "Operação não permitida após registro de pagamentos.s"},
    {"0A03", "Tipo de item inválido."},
    {"0A04", "Linha de descrição em branco."},
    {"0A05", "Quantidade muito pequena."},
    {"0A06", "Quantidade muito grande."},
    {"0A07", "Total do item com valor muito alto."},
    {"0A08", "Operação não permitida antes do registro de pagamentos."},
    {"0A09", "Registro de pagamento incompleto."},
    {"0A0A", "Registro de pagamento finalizado."},
    {"0A0B", "Valor pago inválido."},
    {"0A0C", "Valor de desconto ou acréscimo não permitido."},
    {"0A0E", "Valor não pode ser zero."},
    {"0A0F", "Operação não permitida antes do registro de itens."},
    {"0A11", "Cancelamento de desconto e acréscimo somente para item atual."},
    {"0A12", "Não foi possível cancelar último Cupom Fiscal."},
    {"0A13", "Último Cupom Fiscal não encontrado."},
    {"0A14", "Último Comprovante Não-Fiscal não encontrado."},
    {"0A15", "Cancelamento de CDC necessária."},
    {"0A16", "Número de item em Cupom Fiscal inválido."},
    {"0A17", "Operação somente permitida após subtotalização."},
    {"0A18", "Operação somente permitida durante a venda de itens."},
    {"0A19", "Operação não permitida em item com desconto ou acréscimo."},
    {"0A1A", "Dígitos de quantidade inválidos."},
    {"0A1B", "Dígitos de valor unitário inválido."},
    {"0A1C", "Não há desconto ou acréscimo a cancelar."},
    {"0A1D", "Não há item para cancelar."},
    {"0A1E", "Desconto ou acréscimo somente no item atual."},
    {"0A1F", "Desconto ou acréscimo já efetuado."},
    {"0A20", "Desconto ou acréscimo nulo não permitido."},
    {"0A21", "Valor unitário inválido."},
    {"0A22", "Quantidade inválida."},
    {"0A23", "Código de item inválido."},
    {"0A24", "Descrição inválida."},
    {"0A25", "Operação de desconto ou acréscimo não permitida."},
    {"0A26", "Mensagem promocional já impressa."},
    {"0A27", "Mensagem promocional não pode ser impressa."},
    {"0A28", "Dados do consumidor já impresso."},
    {"0A29", "Dados do consumidor somente no fim do documento."},
    {"0A2A", "Dados do consumidor somente no inicio do documento."},
    {"0A2B", "Comando Inválido para o item."},
    {"0E01", "Número de linhas em documento excedido."},
    {"0E02", "Número do relatório inválido."},
    {"0E03", "Operação não permitida após registro de itens."},
    {"0E04", "Registro de valor nulo não permitido."},
    {"0E05", "Não há desconto a cancelar."},
    {"0E06", "Não há acréscimo a cancelar."},
    {"0E07", "Operação somente permitida após subtotalização."},
    {"0E08", "Operação somente permitida durante registro de itens."},
    {"0E09", "Operação não-fiscal inválida."},
    {"0E0A", "Último comprovante Não-Fiscal não encontrado."},
    {"0E0B", "Meio de pagamento não encontrado."},
    {"0E0C", "Não foi possível imprimir nova via."},
    {"0E0D", "Não foi possível realizar reimpressão."},
    {"0E0E", "Não foi possível imprimir nova parcela."},
    {"0E0F", "Não há mais parcelas a imprimir."},
    {"0E10", "Registro de item Não-Fiscal inválido."},
    {"0E11", "Desconto ou acréscimo já efetuado."},
    {"0E12", "Valor de desconto ou acréscimo inválido."},
    {"0E13", "Não foi possível cancelar o item."},
    {"0E14", "Itens em excesso."},
    {"0E15", "Operação Não-Fiscal não cadastrada."},
    {"0E16", "Excesso de relatórios / operações não-fiscais cadastradas."},
    {"0E17", "Relatório não encontrado."},
    {"0E18", "Comando não permitido."},
    {"0E19", "Comando não permitido em operações não-fiscais para movimento de monetário."},
    {"0E1A", "Comando permitido apenas em operações não-fiscais para movimento de monetário."},
    {"0E1B", "Número de parcelas inválido para a emissão de CCD"},
    {"0E1C", "Operação não fiscal já cadastrada."},
    {"0E1D", "Relatório gerencial já cadastrado."},
    {"0E1E", "Relatório Gerencial Inválido."},
    {"1201", "Configuração de cheque não registrada."},
    {"1202", "Configuração de cheque não encontrada."},
    {"1203", "Valor do cheque já impresso."},
    {"1204", "Nominal ao cheque já impresso."},
    {"1205", "Linhas adicionais no cheque já impresso."},
    {"1206", "Autenticação já impressa."},
    {"1207", "Número máximo de autenticações já impresso."},
    {"FFFF", "Erro desconhecido."},
  };
  // The list's count is checked against the driver's table count. A code added to or dropped from
  // the table shows up here even if every listed code still maps.
  ASSERT_EQ(casos.size(), 194u);
  ASSERT_EQ(epson::TotalCodigosRetorno(), 194);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    EXPECT_EQ(epson::MensagemRetorno(c.codigo), c.texto);
    // Builds a reply with this code's value. CodRetorno must print it back the same way: "0A15"
    // becomes 0x0A15 and then "0A15" again.
    const auto valor = static_cast<uint16_t>(std::stoul(c.codigo, nullptr, 16));
    TVornECFEpsonResposta r;
    r.SetResposta(Resposta(0x82, valor));
    EXPECT_EQ(r.CodRetorno(), c.codigo);
    EXPECT_EQ(r.DescricaoErro(), c.texto);
  }
  // The Windows-1252 bytes themselves: "ç" E7, "õ" F5, "–" 96.
  EXPECT_EQ(epson::MensagemRetorno("0109"), "Exce\xE7o de interven\xE7\xF5""es.");
  EXPECT_EQ(epson::MensagemRetorno("0914"), "Leitura da Mem\xF3ria Fiscal \x96 intervalo CRZ inv\xE1lido.");
}

TEST(EpsonRetorno, ZeroESucessoENaoListadoEErro) {
  // "0000" means success and has no text. Unlisted, empty, short and non-hex codes all get "Erro
  // desconhecido.". Lower-case hex is looked up as upper-case.
  EXPECT_EQ(epson::MensagemRetorno("0000"), "");
  for (const char* c : {"0103", "0004", "7777", "", "12", "zz00"}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(epson::MensagemRetorno(c), "Erro desconhecido.");
  }
  EXPECT_EQ(epson::MensagemRetorno("0a15"), "Cancelamento de CDC necessária.");
}

// ---------------------------------------------------------------------------
// The exchange over the line

TEST(EpsonTroca, PrimeiroQuadroTemSequencia82) {
  AmbienteEpson a;
  // Activation opens with command 0905, extension 0000 and no fields. It takes sequence 0x82, the
  // first value of a new command object.
  a.ecf.Ativar();
  ASSERT_FALSE(a.impressora.Pedidos.empty());
  EXPECT_EQ(a.impressora.Pedidos[0].Sequencia, 0x82);
  EXPECT_EQ(a.impressora.Quadros[0], SimEpson::QuadroComando(0x82, "0905", "0000", {}));
  // Every reply was acknowledged.
  EXPECT_EQ(a.impressora.AcksRecebidos, static_cast<int>(a.impressora.Pedidos.size()));
  // The line: 38400 baud, DTR raised for every frame.
  EXPECT_EQ(a.Linha().Configuracao.Baud, 38400);
  ASSERT_FALSE(a.Linha().HistoricoDTR.empty());
  EXPECT_TRUE(a.Linha().HistoricoDTR.back());
}

// Silence and a NAK each raise their own message. The operator is asked once. The question's text
// is that message followed by the cabling advice, and the question is tagged LerACK.
TEST(EpsonTroca, FalhasDoHandshake) {
  struct Caso {
    const char* nome;
    std::function<void(SimEpson&)> prepara;
    const char* mensagem;
  };
  const std::vector<Caso> casos = {
      {"silencio", [](SimEpson& s) { s.Silencioso = true; }, "Impressora Epson não responde (ACK = 0)"},
      {"NAK", [](SimEpson& s) { s.NakProximos = 1; }, "Impressora Epson não reconheceu o Comando\r\n (NACK)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    AmbienteEpson a;
    a.Ativa();
    c.prepara(a.impressora);
    FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.NumSerie(); }, c.mensagem, true);
    ASSERT_EQ(a.perguntas.size(), 1u);
    EXPECT_EQ(a.perguntas[0].first, std::string(c.mensagem) + "\r\n\r\n" + MsgVerificaCabos);
    EXPECT_EQ(a.perguntas[0].second, "LerACK");
  }
}

TEST(EpsonTroca, ByteEstranhoNoLugarDoACK) {
  AmbienteEpson a;
  // A device on COM2 that answers 'X' where the handshake byte belongs.
  struct Eco : sim::SimImpressora {
    void Recebe(const std::string&) override { Responde("X"); }
  } eco;
  a.bancada.Conecta("COM2", &eco);
  a.ecf.SetPorta("COM2");
  FalhaComTrecho<EVornECFNaoInicializado>([&] { a.ecf.Ativar(); },
                                    "Erro inicializando a impressora Epson\r\nErro. Resposta da Impressora Epson "
                                    "inválida\r\n (ACK = 88)",
                                    true);
  EXPECT_FALSE(a.ecf.Ativo());
  EXPECT_FALSE(a.ecf.Device()->Ativo());
  EXPECT_EQ(a.perguntas.size(), 1u);
}

TEST(EpsonTroca, RetentarReenviaOMesmoQuadro) {
  AmbienteEpson a;
  a.Ativa();
  // Two NAKs in a row, and the operator answers yes each time. The identical frame, same sequence
  // included, goes three times. The printer records a single command.
  a.impressora.NakProximos = 2;
  a.respostaPergunta = true;
  EXPECT_EQ(a.ecf.NumSerie(), a.impressora.NumSerie);
  ASSERT_EQ(a.impressora.Quadros.size(), 3u);
  EXPECT_EQ(a.impressora.Quadros[0], a.impressora.Quadros[1]);
  EXPECT_EQ(a.impressora.Quadros[1], a.impressora.Quadros[2]);
  EXPECT_EQ(a.perguntas.size(), 2u);
  EXPECT_EQ(a.impressora.Pedidos.size(), 1u);
}

// A booking whose ACK was lost is never sent again on a guess (nothing in
// the protocol has the printer take a repeated frame for the one it did):
// the item count settles it. Taken: the call returns, the item once, no
// question. Not taken: the operator is asked, and Yes sends it as a new
// frame with a new sequence, once.
TEST(EpsonTroca, ACKPerdidoApuradoPelaImpressora) {
  // Covers all four cases: item taken or not taken, and the operator answering yes or no.
  for (const bool tomado : {true, false}) {
    for (const bool sim : {true, false}) {
      SCOPED_TRACE(std::string(tomado ? "tomado" : "não tomado") + (sim ? ", sim" : ", não"));
      AmbienteEpson a;
      a.Ativa();
      a.ecf.AbreCupom();
      a.respostaPergunta = sim;
      sim::LinhaScript& linha = a.Linha();
      bool primeiro = true;
      linha.AntesDeEnviar = [&](const std::string& bytes) {
        // Only frames are looked at. ACK/NAK bytes and other short writes, or anything not
        // starting with STX, pass untouched.
        if (bytes.size() < 4 || bytes[0] != '\x02') return;
        // The item's code, 0A02, its second byte behind an ESC.
        const bool item = bytes.substr(2, 3) == std::string("\x0A\x1B\x02");
        if (item && primeiro) {
          primeiro = false;
          if (tomado) {
            // The printer takes it; the host's read of the ACK fails.
            linha.FalhaNaOperacao = linha.Operacoes + 1;
            linha.Falha = sim::LinhaScript::TipoFalha::TimeOutLeitura;
          } else {
            a.impressora.Silencioso = true;  // the frame never reaches it
          }
        } else {
          // Every frame after the first item finds the printer listening again. That includes the
          // item-count query and any resend.
          a.impressora.Silencioso = false;
        }
      };
      a.Esquece();
      bool falhou = false;
      try {
        a.ecf.VendeItem("1", "ITEM", "T01", 1, 1.00);
      } catch (const EVornECFSemResposta& e) {
        falhou = true;
        // If the call fails, it fails as a plain lost reply. It never fails as the result-unknown
        // kind.
        EXPECT_EQ(dynamic_cast<const EVornECFResultadoDesconhecido*>(&e), nullptr) << e.Message();
      }
      linha.AntesDeEnviar = nullptr;
      // No frame reached the printer twice, so the item was never booked from a repeat.
      EXPECT_EQ(a.impressora.Repeticoes, 0);
      std::vector<uint8_t> sequencias;
      // Collects the sequence of each item command the printer actually took.
      for (const SimEpson::Pedido& p : a.impressora.Pedidos)
        if (p.Chave() == "0A02/0000") sequencias.push_back(p.Sequencia);
      if (tomado) {
        EXPECT_FALSE(falhou);
        EXPECT_TRUE(a.perguntas.empty());
        EXPECT_EQ(a.impressora.Itens.size(), 1u);
        EXPECT_EQ(sequencias.size(), 1u);
      } else {
        ASSERT_EQ(a.perguntas.size(), 1u);
        EXPECT_EQ(a.perguntas[0].second, "LerACK");
        EXPECT_EQ(falhou, !sim);
        EXPECT_EQ(a.impressora.Itens.size(), sim ? 1u : 0u);
        // The frame that never arrived is not among the printer's commands;
        // the one sent again carries a sequence of its own.
        ASSERT_EQ(sequencias.size(), sim ? 1u : 0u);
        ASSERT_GE(a.impressora.Quadros.size(), 2u);
        if (sim) {
          // The resent item must not reuse the sequence byte of the first frame the printer saw.
          EXPECT_NE(static_cast<uint8_t>(a.impressora.Quadros[0][1]), sequencias[0]);
        }
      }
    }
  }
}

TEST(EpsonTroca, QuadroOcupadoRenovaOPrazo) {
  AmbienteEpson a;
  a.Ativa();
  // A one-second timeout. Only busy frames renewing the deadline let the 0402 reply arrive.
  a.ecf.SetTimeOut(1);
  // Busy frames for a second and a half keep a one-second exchange alive.
  a.impressora.Comandos["0402"] = [&a](const SimEpson::Pedido&) {
    SimEpson::Resposta r;
    r.Campos = {a.impressora.NumSerie, "", "", "", "", "v"};
    r.Ocupados = 15;
    return r;
  };
  EXPECT_EQ(a.ecf.NumSerie(), a.impressora.NumSerie);
}

TEST(EpsonTroca, OcupadoERespostaNoMesmoBloco) {
  AmbienteEpson a;
  a.Ativa();
  a.ecf.SetTimeOut(4);
  // Uses the command object's current sequence so the hand-made reply counts as the answer to it.
  const uint8_t seq = a.Epson().ObjetoComando().Sequencia();
  const std::string resposta = Resposta(seq, 0, {"ok"});
  std::string buffer = epson::QuadroOcupado() + resposta;
  TDateTime limite = 0;
  const int acks = a.impressora.AcksRecebidos;
  // The busy frame goes and the deadline starts over; the reply waits for the
  // next check.
  EXPECT_FALSE(a.Epson().VerificaFimLeitura(buffer, limite));
  EXPECT_EQ(buffer, resposta);
  EXPECT_EQ(limite, IncSecond(Now(), 4));
  EXPECT_TRUE(a.Epson().VerificaFimLeitura(buffer, limite));
  // The reply is parsed into the reply object but stays in the buffer after the check.
  EXPECT_EQ(buffer, resposta);
  EXPECT_EQ(a.Epson().ObjetoResposta().Params(), (std::vector<std::string>{"ok"}));
  // Only the reply was acknowledged.
  a.bancada.Relogio().AvancaAte(a.Agora() + 10);
  EXPECT_EQ(a.impressora.AcksRecebidos - acks, 1);
}

TEST(EpsonTroca, QuadroDeOutraSequenciaEConfirmadoEDesprezado) {
  AmbienteEpson a;
  const std::string log = a.Log();
  a.Ativa();
  const int acks = a.impressora.AcksRecebidos;
  // The sim first sends a frame with the next sequence. The host logs it as discarded,
  // acknowledges it and keeps reading until the real reply comes.
  a.impressora.QuadroEstranhoProximo = true;
  EXPECT_EQ(a.ecf.NumSerie(), a.impressora.NumSerie);
  const uint8_t seq = a.Epson().ObjetoComando().Sequencia();
  std::string conteudo;
  LeArquivo(log, conteudo);
  EXPECT_NE(conteudo.find("Sequencia de Resposta (" + std::to_string(seq + 1) + ")diferente da enviada (" +
                          std::to_string(seq) + "). Bloco Desprezado: [STX]"),
            std::string::npos);
  // Both frames acknowledged.
  EXPECT_EQ(a.impressora.AcksRecebidos - acks, 2);
}

TEST(EpsonTroca, CheckErradoRecebeNAKEAImpressoraReenvia) {
  AmbienteEpson a;
  const std::string log = a.Log();
  a.Ativa();
  // One reply arrives with bad check digits. The host answers NAK, the sim sends it again and the
  // call succeeds with exactly one NAK.
  a.impressora.CorrompeProximoCheck = true;
  EXPECT_EQ(a.ecf.NumSerie(), a.impressora.NumSerie);
  EXPECT_EQ(a.impressora.NaksRecebidos, 1);
  std::string conteudo;
  LeArquivo(log, conteudo);
  // The log writes bytes above 127 by their number.
  EXPECT_NE(conteudo.find(sim::TraduzLog("Pacote Inválido, NACK enviado: ") + "[STX]"), std::string::npos);
}

TEST(EpsonTroca, RespostasInvalidasSemFimTemLimite) {
  AmbienteEpson a;
  a.Ativa();
  // Every copy of the reply spoiled: the host gives up after five NAKs
  // instead of reading for ever.
  a.impressora.CorrompeSempre = true;
  // The NAK count must stop at exactly five.
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.NumSerie(); }, "Impressora Epson enviou 5 respostas inválidas", true);
  EXPECT_EQ(a.impressora.NaksRecebidos, 5);
}

TEST(EpsonTroca, RespostaEmPedacosComRuidoECheckMinusculo) {
  AmbienteEpson a;
  a.Ativa();
  // The reply comes in 3-byte pieces 20 ms apart, with lower-case check digits. Two NAK bytes and
  // letters come before it, and none of this may fail the call.
  a.impressora.TamanhoPedaco = 3;
  a.impressora.PausaPedacoMs = 20;
  a.impressora.ChecksumMinusculo = true;
  a.impressora.RuidoAntes = "\x15\x15zz";
  EXPECT_EQ(a.ecf.NumSerie(), a.impressora.NumSerie);
}

TEST(EpsonTroca, ErroDaImpressora) {
  struct Caso {
    uint16_t codigo;
    std::string mensagem;
  };
  // The error text is "Erro: " followed by the four hex digits and the table text. Codes missing
  // from the table, here 0103, use "Erro desconhecido.".
  const std::vector<Caso> casos = {
      {0xFFFF, "Erro retornado pela Impressora: Epson\n\nErro: FFFF - Erro desconhecido."},
      {0x0103, "Erro retornado pela Impressora: Epson\n\nErro: 0103 - Erro desconhecido."},
      {0x0A15, "Erro retornado pela Impressora: Epson\n\nErro: 0A15 - Cancelamento de CDC necessária."},
  };
  for (const Caso& c : casos) {
    AmbienteEpson a;
    a.Ativa();
    // Queues one error return for the next 0402 the sim receives.
    a.impressora.Erros["0402"].push_back(c.codigo);
    FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.NumSerie(); }, c.mensagem, true);
  }
}

TEST(EpsonTroca, ComandoDoUsuarioSemSeparadorVaiComExtensao0000) {
  AmbienteEpson a;
  a.Ativa();
  // A code with no FS goes with extension 0000.
  a.ecf.EnviaComando("0802");
  ASSERT_EQ(a.impressora.Pedidos.size(), 1u);
  EXPECT_EQ(a.impressora.Pedidos[0].Chave(), "0802/0000");
  // With FS separators the text is code, extension, then fields. The trailing FS leaves a last
  // empty field, so the fields are "JOAO" and "".
  a.ecf.EnviaComando("0550" + FS + "0000" + FS + "JOAO" + FS);
  ASSERT_EQ(a.impressora.Pedidos.size(), 2u);
  EXPECT_EQ(a.impressora.Pedidos[1].Campos, (std::vector<std::string>{"JOAO", ""}));
  EXPECT_EQ(a.impressora.Operador, "JOAO");
}

TEST(EpsonTroca, TempoDoComandoValeSoParaEle) {
  AmbienteEpson a;
  a.Ativa();
  // TimeOut is 3 s. The 8 s wait passes for the reading but the 5 s wait on 0402 fails, so the
  // longer wait belonged to the reading command alone. TimeOut reads 3 after both calls.
  a.ecf.SetTimeOut(3);
  a.Epson().SetTempoInicioMsg(10);  // the component caps it at TimeOut
  // The reading answers after 8 s of silence: within TempoInicioMsg + 2.
  a.impressora.Comandos["0802/0000"] = [](const SimEpson::Pedido&) {
    SimEpson::Resposta r;
    r.AtrasoMs = 8000;
    return r;
  };
  a.ecf.LeituraX();
  EXPECT_EQ(a.ecf.TimeOut(), 3);
  a.impressora.Comandos["0402"] = [](const SimEpson::Pedido&) {
    SimEpson::Resposta r;
    r.AtrasoMs = 5000;
    return r;
  };
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.NumSerie(); }, "não está respondendo");
  EXPECT_EQ(a.ecf.TimeOut(), 3);
}

TEST(EpsonTroca, LinhasDoModem) {
  AmbienteEpson a;
  a.Ativa();
  // CTS low: RTS is dropped with the frame.
  a.impressora.DefineCTS(false);
  EXPECT_EQ(a.ecf.NumSerie(), a.impressora.NumSerie);
  ASSERT_FALSE(a.Linha().HistoricoRTS.empty());
  EXPECT_FALSE(a.Linha().HistoricoRTS.back());
  a.impressora.DefineCTS(true);
  // DSR low: the printer is not on line and nothing is sent.
  a.Esquece();
  // DSR low: the call fails before any frame is written. Once DSR is raised again, the same call
  // works.
  a.impressora.DefineDSR(false);
  FalhaComTrecho<EVornECFSemResposta>([&] { a.ecf.NumSerie(); }, "Impressora Epson MFD não está em linha", true);
  EXPECT_TRUE(a.impressora.Quadros.empty());
  a.impressora.DefineDSR(true);
  EXPECT_EQ(a.ecf.NumSerie(), a.impressora.NumSerie);
}
