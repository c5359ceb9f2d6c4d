/*
 * Builds and reads the framed messages of the printer's protocol: control bytes in data are
 * escaped, a 16-bit byte sum closes each frame, and return codes map to texts. The command class
 * builds an outgoing frame: SetComando starts a new command with the next sequence number and
 * clears its fields, SetExtensao and AddParam then fill it, and MontaPacote lays it out. Incoming
 * bytes collect in a buffer, from which ExtraiQuadro cuts one whole frame at a time. SetResposta
 * on the reply class checks that frame and splits it into two status words, a return code and
 * parameters. DescricaoErro turns the return code into text through MensagemRetorno.
 */
#include "drivers/epson/EpsonProtocolo.h"

#include <algorithm>
#include <cctype>

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "platform/Excecoes.h"
#include "platform/Texto.h"

namespace vorn {

namespace epson {

namespace {

using ctl::ESC;
using ctl::ETX;
using ctl::FS;
using ctl::STX;

// By ASCII, 0x02 and 0x03 are STX and ETX, and the range 0x1A to 0x1F includes ESC and FS; each
// such byte inside data gets an ESC before it, so it cannot be read as framing.
bool PrecisaEscape(unsigned char c) { return c == 0x02 || c == 0x03 || (c >= 0x1A && c <= 0x1F); }

struct CodigoRetorno {
  uint16_t codigo;
  const char* mensagem;
};

// The printer's return codes and their texts, as the maker documents them.
const CodigoRetorno kCodigos[] = {
    {0x0001, "Erro interno."},
    {0x0002, "Erro de iniciação do equipamento."},
    {0x0003, "Erro de processo interno."},
    {0x0101, "Comando inválido para estado atual."},
    {0x0102, "Comando inválido para documento atual."},
    {0x0106, "Comando aceito apenas fora de intervenção."},
    {0x0107, "Comando aceito apenas dentro de intervenção."},
    {0x0108, "Comando inválido durante processo de scan."},
    {0x0109, "Exceço de intervenções."},
    {0x0201, "Comando com Frame inválido."},
    {0x0202, "Comando inválido."},
    {0x0203, "Campos em excesso."},
    {0x0204, "Campos em falta."},
    {0x0205, "Campo não opcional."},
    {0x0206, "Campo alfanumérico inválido."},
    {0x0207, "Campo alfabético inválido."},
    {0x0208, "Campo numérico inválido."},
    {0x0209, "Campo binário inválido."},
    {0x020A, "Campo imprimível inválido."},
    {0x020B, "Campo hexadecimal inválido."},
    {0x020C, "Campo data inválido."},
    {0x020D, "Campo hora inválido."},
    {0x020E, "Campos com atributos de impressão inválido."},
    {0x020F, "Campo booleano inválido."},
    {0x0210, "Campo com tamanho inválido."},
    {0x0211, "Extensão de comando inválida."},
    {0x0212, "Código de barras não permitido."},
    {0x0213, "Atributos de impressão não permitidos."},
    {0x0214, "Atributos de impressão inválidos."},
    {0x0215, "Código de barras incorretamente definido."},
    {0x0216, "Comando inválido para a porta selecionada."},
    {0x0301, "Erro de hardware."},
    {0x0302, "Impressora não está pronta."},
    {0x0303, "Erro de Impressão."},
    {0x0304, "Falta de papel."},
    {0x0305, "Pouco papel disponível."},
    {0x0306, "Erro em carga ou expulsão do papel."},
    {0x0307, "Característica não suportada pela impressora."},
    {0x0308, "Erro de display."},
    {0x0309, "Sequência de scan inválida."},
    {0x030A, "Número de área de recorte inválido."},
    {0x030B, "Scanner não preparado."},
    {0x030C, "Qualidade de logotipo não suportado pela impressora."},
    {0x030E, "Erro de leitura de microcódigo."},
    {0x0401, "Número de série inválido."},
    {0x0402, "Requer dados de fiscalização já configurados."},
    {0x0501, "Data / Hora não configurada."},
    {0x0502, "Data inválida."},
    {0x0503, "Data em intervalo inválido."},
    {0x0504, "Nome operador inválido."},
    {0x0505, "Número de caixa inválido."},
    {0x0508, "Dados de Cabeçalho ou rodapé inválidos."},
    {0x0509, "Excesso de fiscalização."},
    {0x050C, "Número máximo de meios de pagamento já definidos."},
    {0x050D, "Meio de pagamento já definido."},
    {0x050E, "Meio de pagamento inválido."},
    {0x050F, "Descrição do meio de pagamento inválido."},
    {0x0510, "Valor máximo de desconto inválido."},
    {0x0513, "Logotipo do usuário inválido."},
    {0x0514, "Seqüência de logotipo inválido."},
    {0x0515, "Configuração de display inválida."},
    {0x0516, "Dados do MICR inválidos."},
    {0x0517, "Campo de endereço inválido."},
    {0x0518, "Nome da loja não definido."},
    {0x0519, "Dados fiscais não definidos."},
    {0x051A, "Número seqüencial do ECF inválido."},
    {0x051B, "Simbologia do GT inválida, devem ser todos diferentes."},
    {0x051C, "Número de CNPJ inválido."},
    {0x051D, "Senha de fiscalização inválida."},
    {0x051E, "Último documento deve ser uma redução Z."},
    {0x051F, "Símbolo da moeda igual ao atualmente cadastrado."},
    {0x0520, "Identificação da alíquota não cadastrada."},
    {0x0521, "Alíquota não cadastrada."},
    {0x0601, "Memória de Fita-detalhe esgotada."},
    {0x0605, "Número de série invalido para a Memória de Fita-detalhe."},
    {0x0606, "Memória de Fita-detalhe não iniciada."},
    {0x0607, "Memória de Fita-detalhe não pode estar iniciada."},
    {0x0608, "Número de série da Memória de Fita-detalhe não confere."},
    {0x0609, "Erro Interno na Memória de Fita-detalhe."},
    {0x0701, "Valor inválido para o número do registro."},
    {0x0702, "Valor inválido para o número do item."},
    {0x0703, "Intervalo inválido para a leitura da MFD."},
    {0x0704, "Número de usuário inválido para MFD."},
    {0x0801, "Comando inválido com jornada fiscal fechada."},
    {0x0802, "Comando inválido com jornada fiscal aberta."},
    {0x0803, "Memória Fiscal esgotada."},
    {0x0804, "Jornada fiscal deve ser fechada."},
    {0x0805, "Não há meios de pagamento definidos."},
    {0x0806, "Excesso de meios de pagamento utilizados na jornada fiscal."},
    {0x0807, "Jornada fiscal sem movimento de vendas."},
    {0x0808, "Intervalo de jornada fiscal inválido."},
    {0x0809, "Existem mais dados para serem lidos."},
    {0x080A, "Não existem mais dados para serem lidos."},
    {0x080B, "Não pode abrir jornada fiscal."},
    {0x080C, "Não pode fechar jornada fiscal."},
    {0x080D, "Limite máximo do período fiscal atingido."},
    {0x080E, "Limite máximo do período fiscal não atingido."},
    {0x080F, "Abertura da jornada fiscal não permitida."},
    {0x0901, "Valor muito grande."},
    {0x0902, "Valor muito pequeno."},
    {0x0903, "Itens em excesso."},
    {0x0904, "Alíquotas em excesso."},
    {0x0905, "Desconto ou acréscimos em excesso."},
    {0x0906, "Meios de pagamento em excesso."},
    {0x0907, "Item não encontrado."},
    {0x0908, "Meio de pagamento não encontrado."},
    {0x0909, "Total nulo."},
    {0x090C, "Tipo de pagamento não definido."},
    {0x090F, "Alíquota não encontrada."},
    {0x0910, "Alíquota inválida."},
    {0x0911, "Excesso de meios de pagamento com CDC."},
    {0x0912, "Meio de pagamento com CDC já emitido."},
    {0x0913, "Meio de pagamento com CDC ainda não emitido."},
    {0x0914, "Leitura da Memória Fiscal – intervalo CRZ inválido."},
    {0x0915, "Leitura da Memória Fiscal – intervalo de data inválido."},
    {0x0A01, "Operação não permitida após desconto / acréscimo."},
    {0x0A02, "Operação não permitida após registro de pagamentos.s"},
    {0x0A03, "Tipo de item inválido."},
    {0x0A04, "Linha de descrição em branco."},
    {0x0A05, "Quantidade muito pequena."},
    {0x0A06, "Quantidade muito grande."},
    {0x0A07, "Total do item com valor muito alto."},
    {0x0A08, "Operação não permitida antes do registro de pagamentos."},
    {0x0A09, "Registro de pagamento incompleto."},
    {0x0A0A, "Registro de pagamento finalizado."},
    {0x0A0B, "Valor pago inválido."},
    {0x0A0C, "Valor de desconto ou acréscimo não permitido."},
    {0x0A0E, "Valor não pode ser zero."},
    {0x0A0F, "Operação não permitida antes do registro de itens."},
    {0x0A11, "Cancelamento de desconto e acréscimo somente para item atual."},
    {0x0A12, "Não foi possível cancelar último Cupom Fiscal."},
    {0x0A13, "Último Cupom Fiscal não encontrado."},
    {0x0A14, "Último Comprovante Não-Fiscal não encontrado."},
    {0x0A15, "Cancelamento de CDC necessária."},
    {0x0A16, "Número de item em Cupom Fiscal inválido."},
    {0x0A17, "Operação somente permitida após subtotalização."},
    {0x0A18, "Operação somente permitida durante a venda de itens."},
    {0x0A19, "Operação não permitida em item com desconto ou acréscimo."},
    {0x0A1A, "Dígitos de quantidade inválidos."},
    {0x0A1B, "Dígitos de valor unitário inválido."},
    {0x0A1C, "Não há desconto ou acréscimo a cancelar."},
    {0x0A1D, "Não há item para cancelar."},
    {0x0A1E, "Desconto ou acréscimo somente no item atual."},
    {0x0A1F, "Desconto ou acréscimo já efetuado."},
    {0x0A20, "Desconto ou acréscimo nulo não permitido."},
    {0x0A21, "Valor unitário inválido."},
    {0x0A22, "Quantidade inválida."},
    {0x0A23, "Código de item inválido."},
    {0x0A24, "Descrição inválida."},
    {0x0A25, "Operação de desconto ou acréscimo não permitida."},
    {0x0A26, "Mensagem promocional já impressa."},
    {0x0A27, "Mensagem promocional não pode ser impressa."},
    {0x0A28, "Dados do consumidor já impresso."},
    {0x0A29, "Dados do consumidor somente no fim do documento."},
    {0x0A2A, "Dados do consumidor somente no inicio do documento."},
    {0x0A2B, "Comando Inválido para o item."},
    {0x0E01, "Número de linhas em documento excedido."},
    {0x0E02, "Número do relatório inválido."},
    {0x0E03, "Operação não permitida após registro de itens."},
    {0x0E04, "Registro de valor nulo não permitido."},
    {0x0E05, "Não há desconto a cancelar."},
    {0x0E06, "Não há acréscimo a cancelar."},
    {0x0E07, "Operação somente permitida após subtotalização."},
    {0x0E08, "Operação somente permitida durante registro de itens."},
    {0x0E09, "Operação não-fiscal inválida."},
    {0x0E0A, "Último comprovante Não-Fiscal não encontrado."},
    {0x0E0B, "Meio de pagamento não encontrado."},
    {0x0E0C, "Não foi possível imprimir nova via."},
    {0x0E0D, "Não foi possível realizar reimpressão."},
    {0x0E0E, "Não foi possível imprimir nova parcela."},
    {0x0E0F, "Não há mais parcelas a imprimir."},
    {0x0E10, "Registro de item Não-Fiscal inválido."},
    {0x0E11, "Desconto ou acréscimo já efetuado."},
    {0x0E12, "Valor de desconto ou acréscimo inválido."},
    {0x0E13, "Não foi possível cancelar o item."},
    {0x0E14, "Itens em excesso."},
    {0x0E15, "Operação Não-Fiscal não cadastrada."},
    {0x0E16, "Excesso de relatórios / operações não-fiscais cadastradas."},
    {0x0E17, "Relatório não encontrado."},
    {0x0E18, "Comando não permitido."},
    {0x0E19, "Comando não permitido em operações não-fiscais para movimento de monetário."},
    {0x0E1A, "Comando permitido apenas em operações não-fiscais para movimento de monetário."},
    {0x0E1B, "Número de parcelas inválido para a emissão de CCD"},
    {0x0E1C, "Operação não fiscal já cadastrada."},
    {0x0E1D, "Relatório gerencial já cadastrado."},
    {0x0E1E, "Relatório Gerencial Inválido."},
    {0x1201, "Configuração de cheque não registrada."},
    {0x1202, "Configuração de cheque não encontrada."},
    {0x1203, "Valor do cheque já impresso."},
    {0x1204, "Nominal ao cheque já impresso."},
    {0x1205, "Linhas adicionais no cheque já impresso."},
    {0x1206, "Autenticação já impressa."},
    {0x1207, "Número máximo de autenticações já impresso."},
    {0xFFFF, "Erro desconhecido."},
};

// Entry count of kCodigos, taken from the array size so it follows any row added to the table.
constexpr int kTotalCodigos = static_cast<int>(sizeof(kCodigos) / sizeof(kCodigos[0]));

// True only for a non-empty string made entirely of hexadecimal digits, in either case.
bool HexaValido(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// Example: data holding the byte 0x03 comes out as ESC followed by 0x03; bytes outside
// PrecisaEscape pass unchanged.
std::string EscapaEpson(const std::string& dados) {
  std::string r;
  r.reserve(dados.size() + 4);
  for (char c : dados) {
    if (PrecisaEscape(static_cast<unsigned char>(c))) r += ESC;
    r += c;
  }
  return r;
}

std::string RemoveEscapes(const std::string& dados) {
  std::string r;
  r.reserve(dados.size());
  for (size_t i = 0; i < dados.size(); ++i) {
    // Each ESC is removed and the byte after it is kept as data, even when that byte is another
    // ESC: ESC ESC gives one ESC.
    if (dados[i] == ESC) {
      // A lone ESC at the very end has nothing to cover: it is dropped.
      if (++i >= dados.size()) break;
    }
    r += dados[i];
  }
  return r;
}

std::string CalculaChecksum(const std::string& dados) {
  // The SomaBytes result, masked to its low 16 bits, as 4 hexadecimal digits: a sum of 0x1234A
  // gives 234A.
  return IntToHex(static_cast<uint64_t>(SomaBytes(dados)) & 0xFFFFu, 4);
}

const std::string& QuadroOcupado() {
  // Built once on first use and handed out by reference afterwards.
  static const std::string quadro = std::string{STX, static_cast<char>(0x80), ETX} + "0085";
  return quadro;
}

// Takes one whole frame off the front of buffer, from STX through ETX and the 4 checksum
// characters, and leaves what follows for the next call.
bool ExtraiQuadro(std::string& buffer, std::string& quadro) {
  for (;;) {
    const size_t inicio = buffer.find(STX);
    if (inicio == std::string::npos) {
      // With no STX nothing in the buffer can start a frame, so every byte is dropped.
      buffer.clear();
      return false;
    }
    // Bytes before the STX are discarded, so the frame always starts at position 0.
    if (inicio > 0) buffer.erase(0, inicio);
    // Position 1 is the sequence byte, never escaped: the scan starts after it.
    size_t i = 2;
    bool recomeca = false;
    while (i < buffer.size()) {
      const char c = buffer[i];
      if (c == ESC) {
        // An ESC covers the byte after it, so an escaped STX or ETX inside data is stepped over.
        i += 2;
        continue;
      }
      if (c == STX) {
        // A bare STX opens a new frame: the one before it was cut short.
        buffer.erase(0, i);
        recomeca = true;
        break;
      }
      if (c == ETX) {
        // ETX must be followed by its 4 checksum characters; until they arrive the buffer is left
        // as it is and false asks for more bytes. ETX at index 10 gives a frame of 15 characters.
        if (buffer.size() < i + 5) return false;
        quadro = buffer.substr(0, i + 5);
        buffer.erase(0, i + 5);
        return true;
      }
      ++i;
    }
    // Reaching the end without ETX keeps the partial frame in the buffer for the next call.
    if (!recomeca) return false;
  }
}

std::string MensagemRetorno(const std::string& codRetorno) {
  // Case and surrounding spaces do not matter: 0a01 and 0A01 find the same entry.
  const std::string codigo = UpperCase(Trim(codRetorno));
  // 0000 is success and has no text.
  if (codigo == "0000") return "";
  if (codigo.size() == 4 && HexaValido(codigo)) {
    const auto valor = static_cast<uint16_t>(std::stoul(codigo, nullptr, 16));
    for (const CodigoRetorno& c : kCodigos)
      if (c.codigo == valor) return c.mensagem;
  }
  // Only 0000 means success: a code missing from the table (or a return
  // code that is no code at all) is a failure the printer reported.
  return "Erro desconhecido.";
}

int TotalCodigosRetorno() { return kTotalCodigos; }

// An index outside the table gives 0, a code no entry uses.
uint16_t CodigoRetornoN(int n) { return (n >= 0 && n < kTotalCodigos) ? kCodigos[n].codigo : 0; }

}  // namespace epson

// ---------------------------------------------------------------------------
// Command object

std::string TVornECFEpsonComando::CodigoDeTexto(const std::string& texto, const char* mensagem) {
  // Four characters are read as hexadecimal, turned into bytes by HexaParaBytes and escaped like
  // any data; any length other than 4 or 2 after trimming raises mensagem.
  const std::string t = Trim(texto);
  if (t.size() == 4) {
    if (!epson::HexaValido(t)) throw Exception(mensagem);
    return epson::EscapaEpson(HexaParaBytes(t));
  }
  // Two characters are the code bytes themselves, untrimmed.
  if (t.size() == 2 && texto.size() == 2) return texto;
  if (t.size() == 2) return Copy(texto, 1, 2);
  throw Exception(mensagem);
}

void TVornECFEpsonComando::SetComando(const std::string& codigo) {
  // Each new command takes the next sequence number; 0xFF is followed by 0x81.
  sequencia_ = (sequencia_ < 0xFF) ? static_cast<uint8_t>(sequencia_ + 1) : 0x81;
  codigo_ = CodigoDeTexto(codigo, "Comando Epson deve ter 4 Caracteres em Hexadecimal");
  // Starting a command clears the parameters and time-out and resets the extension to two zero
  // bytes, so SetExtensao and AddParam must come after SetComando.
  params_.clear();
  extensao_ = std::string(2, '\0');
  timeOut_ = 0;
}

void TVornECFEpsonComando::SetExtensao(const std::string& extensao) {
  extensao_ = CodigoDeTexto(extensao, "Extensao de Comando Epson deve ter 4 Caracteres em Hexadecimal");
}

// Parameters are escaped as they are added; MontaPacote joins them as stored.
void TVornECFEpsonComando::AddParam(const std::string& campo) { params_.push_back(epson::EscapaEpson(campo)); }

std::string TVornECFEpsonComando::MontaPacote() const {
  std::string q;
  // Layout: STX, sequence byte, command code, FS, extension, an FS before each parameter, ETX,
  // then the checksum of every byte before it. The sequence byte is written without escaping.
  q += ctl::STX;
  q += static_cast<char>(sequencia_);
  q += codigo_;
  q += ctl::FS;
  q += extensao_;
  for (const std::string& p : params_) {
    q += ctl::FS;
    q += p;
  }
  q += ctl::ETX;
  return q + epson::CalculaChecksum(q);
}

// ---------------------------------------------------------------------------
// Reply object

void TVornECFEpsonResposta::Limpa() {
  // Resets every field; an empty bruta_ marks the object as holding no reply.
  bruta_.clear();
  sequencia_ = 0;
  statusImpressora_ = 0;
  statusFiscal_ = 0;
  codRetorno_.clear();
  checksum_.clear();
  params_.clear();
}

namespace {

// A status word: its bytes as one big-endian number (one to four bytes).
int64_t LeStatus(const std::string& campo, const char* mensagem) {
  // An empty field, or one longer than 4 bytes, raises with mensagem and the reason, since 4 bytes
  // is the most the word holds.
  if (campo.empty()) throw Exception(std::string(mensagem) + "\r\nCampo vazio");
  if (campo.size() > 4)
    throw Exception(std::string(mensagem) + "\r\nCampo com " + IntToStr(static_cast<int64_t>(campo.size())) +
                    " bytes");
  int64_t v = 0;
  // Example: bytes 0x12 0x34 give 0x1234, that is 4660.
  for (char c : campo) v = (v << 8) | static_cast<uint8_t>(c);
  return v;
}

}  // namespace

void TVornECFEpsonResposta::SetResposta(const std::string& dados) {
  Limpa();
  // Empty input leaves the object cleared, with no error raised and DescricaoErro empty.
  if (dados.empty()) return;
  // bruta_ is set before the checks; if one of them then throws, codRetorno_ stays empty and
  // DescricaoErro gives Erro desconhecido.
  bruta_ = dados;
  if (dados[0] != ctl::STX) throw Exception("Resposta inválida. Não inicia com STX (02)");
  // The shortest frame is 7 characters (STX, sequence, ETX and 4 checksum digits), and ETX must
  // sit 5 characters from the end.
  if (dados.size() < 7 || dados[dados.size() - 5] != ctl::ETX)
    throw Exception("Resposta inválida. Não finaliza com ETX (03)");

  checksum_ = dados.substr(dados.size() - 4);
  // The digits are hexadecimal: a printer writing them in lower case says
  // the same number.
  if (UpperCase(checksum_) != epson::CalculaChecksum(dados.substr(0, dados.size() - 4)))
    throw Exception("Resposta inválida. CheckSum da Resposta não está correto.");

  sequencia_ = static_cast<uint8_t>(dados[1]);

  // Fields between the sequence byte and ETX; an FS behind an ESC is data.
  const std::string corpo = dados.substr(2, dados.size() - 7);
  // corpo skips STX and the sequence byte and drops ETX and the checksum, 7 characters in all.
  std::vector<std::string> campos;
  std::string atual;
  for (size_t i = 0; i < corpo.size(); ++i) {
    const char c = corpo[i];
    // ESC and the byte after it are kept together so an escaped FS does not split the field;
    // RemoveEscapes strips the ESC once the field is complete.
    if (c == ctl::ESC && i + 1 < corpo.size()) {
      atual += c;
      atual += corpo[++i];
      continue;
    }
    if (c == ctl::FS) {
      campos.push_back(epson::RemoveEscapes(atual));
      atual.clear();
      continue;
    }
    atual += c;
  }
  // The last field has no FS after it and is added here, so an empty body still yields one empty
  // field.
  campos.push_back(epson::RemoveEscapes(atual));

  // The first four fields are the printer status, the fiscal status, a field not read here and the
  // return code; fewer than four is an incomplete reply.
  if (campos.size() < 4) throw Exception("Resposta Incompleta");
  statusImpressora_ = LeStatus(campos[0], "Resposta Inválida. Erro ao calcular Status da Impressora");
  statusFiscal_ = LeStatus(campos[1], "Resposta Inválida. Erro ao calcular Status Fiscal");
  // The return code's bytes become hexadecimal text, the form MensagemRetorno looks up.
  codRetorno_ = BytesParaHexa(campos[3]);
  campos.erase(campos.begin(), campos.begin() + 4);
  // After the four fixed fields, one empty leading field is dropped, so Campo(0) is the first
  // field that follows it.
  if (!campos.empty() && campos.front().empty()) campos.erase(campos.begin());
  params_ = std::move(campos);
}

std::string TVornECFEpsonResposta::DescricaoErro() const {
  // A cleared object (no reply) carries no error.
  if (bruta_.empty()) return "";
  return epson::MensagemRetorno(codRetorno_);
}

std::string TVornECFEpsonResposta::Campo(int n) const {
  // An index outside the parameters gives an empty string, not an error.
  return (n >= 0 && n < static_cast<int>(params_.size())) ? params_[static_cast<size_t>(n)] : std::string();
}

}  // namespace vorn
