/*
 * Implements the framing and reply parsing of the DataRegis serial protocol as functions that keep
 * no state of their own. A command is framed by MontaQuadro, using a sequence from
 * ProximaSequencia and a check byte from SomaCheck. The bytes read back are judged by
 * AvaliaLeitura while they arrive, and once whole they are decoded by DecodificaResposta. Both
 * walk the data blocks through LeBlocos, which uses each count byte to find the check byte. Status
 * letters and poll letters map to texts and states through fixed switches, and the cheque rows
 * live in one static vector built on the first call.
 */
#include "drivers/dataregis/DataRegisProtocolo.h"

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "platform/Texto.h"

namespace vorn::dataregis {

using ctl::ACK;
using ctl::BS;
using ctl::CR;
using ctl::EOT;
using ctl::SUB;

// Any value outside 0..249 restarts at 1: 249 gives 250, 250 gives 1, and 0 or a negative value
// gives 1. The sequence therefore never carries 0 or a value above 250.
int ProximaSequencia(int atual) {
  const int s = atual + 1;
  return (s > 250 || s < 1) ? 1 : s;
}

// The sum runs in an unsigned int and only its low byte is kept; bytes are read as unsigned char,
// so bytes above 0x7F add as 128..255. Example: 'A', 0x02, '1', '2' sums to 65+2+49+50 = 166.
uint8_t SomaCheck(const std::string& dados) {
  unsigned soma = 0;
  for (unsigned char c : dados) soma += c;
  return static_cast<uint8_t>(soma & 0xFF);
}

std::string MontaQuadro(int sequencia, const std::string& cmd) {
  // An empty command yields an empty string rather than a frame or an exception.
  if (cmd.empty()) return std::string();
  // The count travels in one byte: a longer command would be read by the
  // printer as a shorter one followed by garbage.
  if (cmd.size() - 1 > 255)
    throw EVornECFCMDInvalido("Comando excede 255 bytes de parâmetros: " + IntToStr(static_cast<int64_t>(cmd.size())));
  // The body is letter, count and parameters. It is exactly what the check byte covers, so the
  // mark and the sequence stay out of the sum. Example: "A12" gives body 'A', 0x02, '1', '2' and
  // check byte 166.
  std::string corpo;
  corpo += cmd[0];
  corpo += static_cast<char>(cmd.size() - 1);
  corpo += cmd.substr(1);
  std::string q;
  q += MarcaQuadro;
  // Only the low byte of the sequence is sent; values from ProximaSequencia stay within 1..250, so
  // the mask changes nothing for them.
  q += static_cast<char>(sequencia & 0xFF);
  q += corpo;
  q += static_cast<char>(SomaCheck(corpo));
  return q;
}

Blocos LeBlocos(const std::string& resposta) {
  Blocos r;
  const size_t tam = resposta.size();
  size_t pos = resposta.find(MarcaQuadro);
  while (pos != std::string::npos) {
    // Reset on every block, so a partial, damaged or trailing block after a sound one leaves the
    // flag false. It ends true only when a sound block ends at the last byte.
    r.NoFimDeBloco = false;
    // Mark, sequence, letter, count.
    if (pos + 4 > tam) break;
    // The count is read unsigned, so 0x80..0xFF give 128..255 rather than a negative size.
    const size_t n = static_cast<uint8_t>(resposta[pos + 3]);
    // Example: a block FE 01 'R' 03 d1 d2 d3 at pos 0 puts the check byte at 7, and at least 9
    // bytes must be in before it is judged.
    const size_t check = pos + 4 + n;
    // The check byte and the first byte of the end must be in before the
    // block can be judged.
    if (check + 2 > tam) break;
    // The sum covers letter, count and data (n+2 bytes from pos+2) and leaves the sequence byte at
    // pos+1 out, matching MontaQuadro.
    if (SomaCheck(resposta.substr(pos + 2, 2 + n)) != static_cast<uint8_t>(resposta[check])) {
      // Data of earlier sound blocks stay in Dados; nothing of this block or any later one is
      // added.
      r.Defeituoso = true;
      break;
    }
    size_t fim;
    bool ultimo = false;
    if (resposta[check + 1] == CR) {
      fim = check + 2;
    } else if (resposta[check + 1] == SUB) {
      // SUB has arrived but its CR has not: stop and wait, with no flag set.
      if (check + 3 > tam) break;
      if (resposta[check + 2] != CR) {
        r.Defeituoso = true;
        break;
      }
      fim = check + 3;
      ultimo = true;
    } else {
      r.Defeituoso = true;
      break;
    }
    // Data are added only after the check byte and the end have held, so Dados never holds part of
    // a block.
    r.Dados += resposta.substr(pos + 4, n);
    r.NoFimDeBloco = fim == tam;
    if (ultimo) {
      r.Ultimo = true;
      break;
    }
    // The search resumes after the block's end, so a 0xFE inside the data is never taken for a
    // mark, and bytes between blocks are skipped.
    pos = resposta.find(MarcaQuadro, fim);
  }
  return r;
}

// Returns the sound data only; whether the reply was whole or damaged is dropped.
std::string ExtraiResposta(const std::string& resposta) { return LeBlocos(resposta).Dados; }

Leitura AvaliaLeitura(const std::string& retorno, bool linhaQuieta) {
  // Fewer than two bytes cannot even be one of the two-byte answers.
  if (retorno.size() < 2) return Leitura::Incompleta;
  if (retorno.find(MarcaQuadro) == std::string::npos) {
    // The two-byte answers; anything longer without a block still waits
    // for the block it announced.
    if (retorno.size() > 2 || retorno[1] != CR) return Leitura::Incompleta;
    switch (retorno[0]) {
      case EOT: return Leitura::Completa;
      case ACK: return Leitura::PedeStatus;
      // BS CR alone is waited on; in DecodificaResposta, a BS reply carries its data in blocks.
      case BS: return Leitura::Incompleta;
      // Any other two-byte answer ending in CR is taken as whole, and DecodificaResposta then
      // gives it status '1'.
      default: return Leitura::Completa;
    }
  }
  const Blocos b = LeBlocos(retorno);
  // LeBlocos stops at the first damaged block or the last block, so Ultimo and Defeituoso are
  // never both set.
  if (b.Ultimo) return Leitura::CompletaEOT;
  // Example: a block whose check byte is wrong gives Incompleta while bytes still flow, and
  // Invalida once linhaQuieta is true.
  if (b.Defeituoso) return linhaQuieta ? Leitura::Invalida : Leitura::Incompleta;
  // EOT takes a whole block; none while the block is still arriving.
  return b.NoFimDeBloco ? Leitura::IncompletaEOT : Leitura::Incompleta;
}

// The first raw byte chooses the rule; letraComando is used only for BS replies.
Resposta DecodificaResposta(const std::string& bruta, char letraComando) {
  Resposta r;
  if (bruta.size() < 2) return r;
  switch (bruta[0]) {
    // EOT means done with no data: Dados stays empty and Status stays 'K'.
    case EOT:
      return r;
    case ACK: {
      // The blocks are read over the whole raw reply, ACK and CR included, since LeBlocos starts
      // at the first 0xFE.
      const Blocos b = LeBlocos(bruta);
      // The status letter is the sixth data byte (index 5); data shorter than six bytes give '2'.
      r.Dados = b.Dados;
      // A status without its last block was cut short: what came is no
      // answer.
      if (b.Defeituoso || !b.Ultimo)
        r.Status = '1';
      else
        r.Status = r.Dados.size() < 6 ? '2' : r.Dados[5];
      return r;
    }
    case BS: {
      const Blocos b = LeBlocos(bruta);
      // Data are kept even when Status becomes '1', so Status must be checked before the data are
      // used. The command letter is compared through CharEm on the raw reply, not on the decoded
      // data.
      r.Dados = b.Dados;
      // A damaged block is no answer: its data could be anything. Nor is
      // an answer whose last block never came (a block lost on the way):
      // the blocks that came hold the figures of other positions.
      if (b.Defeituoso || !b.Ultimo || CharEm(bruta, 5) != letraComando) r.Status = '1';
      return r;
    }
    default:
      // No answer the printer gives starts so: line noise or another
      // device. Taking it for success would report a sale the printer never
      // booked.
      r.Status = '1';
      return r;
  }
}

// A letter outside the table, such as 'Q', gives "Erro Código (Q)".
std::string DescricaoErro(char status) {
  switch (status) {
    case 'K': return "";
    case '1': return "Resposta do ECF inválida";
    case '2': return "Não foi possivel detectar o Erro";
    case 'A': return "Memoria Fiscal Trocada";
    case 'B': return "Buffer de impressão Cheia";
    case 'C': return "Comando Não Executado";
    case 'D': return "Desconto Acima do Permitido";
    case 'E': return "EPROM Fiscal Desconectada";
    case 'F': return "ERRO FISCAL";
    case 'G': return "Sem CNPJ;IE/CCM";
    case 'H': return "Quantidade ou´Número de Relatórios Gerenciais Inválido";
    case 'I': return "COMANDO INVÁLIDO";
    case 'J': return "Venda Sujeita ao ICMS sem Inscrição Estadual programada";
    case 'M': return "Memória Fiscal sem Logotipo";
    case 'N': return "ESTADO INVÁLIDO";
    case 'P': return "FIM DE PAPEL";
    case 'R': return "Redução Z Obrigatória";
    case 'S': return "Venda Sujeita ao ISSQN sem Inscrição Municipal Programada";
    case 'T': return "Indice do Tributo Inválido";
    case 'U': return "Unidade de Medida Inválida";
    case 'V': return "Valor Total do Item Acima do Permitido";
    case 'W': return "Falta Senha para Permitir Gravação da Senha do Primeiro Usuário";
    case 'X': return "Leitura X Obrigatória para abertura do Caixa";
    case 'Y': return "Tentativa de Redução Z com Data/Hora anterior a última redução Gravada";
    case 'Z': return "Redução Z Realizada";
    case 'a': return "Sem Número de Fabricação";
    case 'b': return "Item de Cancelamento não encontrado";
    case 'c': return "Cancelamento Acima do Limite";
    case 'd': return "Data Inválida";
    case 'e': return "Versão Incorreta do Software Básico";
    case 'f': return "Sem Cliche";
    case 'g': return "Quantidade ou Número de Comprovante Inválido";
    case 'h': return "Esgotado Número de Vias para o Vinculado";
    case 'i': return "DADOS DO COMANDO INVÁLIDO";
    case 'n': return "Número de Finalizadora Inválido";
    case 'p': return "Falha na Impressora";
    case 's': return "Desconto em Subtotal com Venda Sujeita ao ICMS/ISSQN não Permitido";
    case 't': return "Palavra TOTAL e/ou suas variantes encontrada";
    case 'v': return "Cancelamento do Cupom Totalizado em Zero";
    case 'y': return "Tentativa de Ajusta Relógio com Data/Hora anterior a última redução Gravada";
    case 'z': return "Esgotamento da Capacidade de Gravação de dados na MF";
    default: return "Erro Código (" + std::string(1, status) + ")";
  }
}

// Only eight upper-case letters map to a state; every other letter, including lower case, yields
// estDesconhecido.
TVornECFEstado EstadoDaLetra(char letra) {
  switch (letra) {
    case 'A': return estRequerX;
    case 'F': return estPagamento;
    case 'I': return estNaoFiscal;
    case 'L': return estLivre;
    case 'O': return estRequerZ;
    case 'R': return estRelatorio;
    case 'V': return estVenda;
    case 'X': return estBloqueada;
    default: return estDesconhecido;
  }
}

// The vector is a function-local static, built on the first call and living until the program
// ends. Rows keep the listed order, which is not sorted by code: 356 comes last, after 756.
const std::vector<std::string>& ModelosChequePadrao() {
  static const std::vector<std::string> linhas = {
      "001BANCO DO BRASIL S/A     02750412070010001325",
      "003BANCO DA AMAZONIA S/A   01650400060009001121",
      "004BANCO DO NORDESTE DO BRA02650500070009001122",
      "006BANCO NACIONAL DE CREDIT02650500070009001122",
      "008BANCO MERIDIONAL DO BRAS01750500070010001230",
      "022BANCO DE CREDITO REAL DE00760300050008001123",
      "027BANCO DO ESTADO DE SANTA01650401060008001026",
      "028BANCO DO ESTADO DA BAHIA02650500070010001222",
      "029BANCO DO ESTADO DO RIO D01750500090011001424",
      "031BANCO DO ESTADO DE GOIAS02650500070009001122",
      "033BANCO DO ESTADO DE SAO P01690500080010001237",
      "034BANCO DO ESTADO DO AMAZO01650400060008001021",
      "037BANCO DO ESTADO DO PARA 01650400060009001121",
      "038BANCO DO ESTADO DO PARAN02750610080011001425",
      "039BANCO DO ESTADO DO PIAUI01650410060008001021",
      "041BANCO DO ESTADO DO RIO G02760500080011001331",
      "048BANCO DO ESTADO DE MINAS01740300060009001120",
      "070BANCO REGIONAL  DE BRASI01650400060009001121",
      "104CAIXA ECONOMICA FEDERAL 01750410060009001537",
      "106BANCO CREFISUL S/A      01780500080010001227",
      "150CAIXA ECONOMICA DO ESTAD02650500070009001122",
      "151CAIXA ECONOMICA DO ESTAD01750400070009001219",
      "152CAIXA ECONOMICA DO ESTAD01650400060009001121",
      "153CAIXA ECONOMICA DO ESTAD01650500070009001122",
      "168BANCO DE MONTREAL S/A - 01650400070009001125",
      "207BANCO GERAL DO COMERCIO 01730400070010001227",
      "215BANCO AMERICA DO SUL S/A01730400060009001136",
      "219BANCO DE CREDITO DE SAO 01650400070009001125",
      "220BANCO ANTONIO DE QUEIROZ01650400060009001121",
      "230BANCO BANDEIRANTES S/A  01700400060009001228",
      "231BANCO BOAVISTA S/A      01740400060009001229",
      "237BANCO BRASILEIRO DE DESC03720600090012001534",
      "244BANCO CIDADE DE SAO PAUL01650500070009001223",
      "254PARANA BANCO S/A        01650400070010001325",
      "275BANCO REAL              01720500070009001232",
      "282BANCO BRASILEIRO COMERCI01650400060009001121",
      "291BANCO DE CREDITO NACIONA02720400070009001222",
      "294BANCO DE CREDITO REAL DO01650400070009001125",
      "302BANCO DO PROGRESSO S/A  01650400060009001121",
      "320BANCO INDUSTRIAL E COMER02650500070009001122",
      "334BANCO ECONOMICO S/A     01750400070009001128",
      "341BANCO ITAU S/A          02800512070010001334",
      "344BANCO MERCANTIL DE PERNA01650400070009001125",
      "346BANCO FRANCES E BRASILEI01760400070009001231",
      "347BANCO SUDAMERIS BRASIL S00710400070010001326",
      "353BANCO GERAL DO COMERCIO 01750300050008001132",
      "366BANCO SOGERAL S/A       02650502080010001223",
      "369BANCO DIGITAL S/A       01650500070009001122",
      "370BANCO EUROPEU           01650400060009001121",
      "372BANCO ITAMARATI S/A     01750400070010001323",
      "376BANCO CHASE MANHATAN S/A01650400070009001125",
      "388BANCO MERCANTIL DE DESCO02650500070010001222",
      "389BANCO MERCANTIL DO BRASI01650500070009001223",
      "392BANCO MERCANTIL DE SAO P02760600090011001338",
      "394BANCO DE CREDITO REAL DE00740300050008001223",
      "399BANCO BAMERINDUS DO BRAS02750510080011001425",
      "409UNIBANCO - UNIAO DE BANC02700500080011001334",
      "415BANCO NACIONAL S/A      02730502080211021323",
      "420BANCO NACIONAL DO NORTE 01650400070009001125",
      "422BANCO SAFRA             01750400060009001226",
      "424BANCO NOROESTE S/A      01750500070009001222",
      "434BANCO POPULAR DE FORTALE01650400060009001121",
      "453BANCO RURAL S/A         01650400060009001128",
      "466BANCO MITSUBISHI BRASILE01650400060009001126",
      "472LLOYDS BANK             02650500070010001222",
      "473BANCO FINANCIAL PORTUGUE01650400060009001121",
      "477CITYBANK N.A.           02760600080011001325",
      "479THE FIRST NATIONAL BANK 00750400070009001225",
      "480BANCO ROYAL DO CANADA   02650500070009001125",
      "487DEUTSCHE BANK           02650500070009001122",
      "493BANCO UNION, C.A.       01650500070009001122",
      "494BANCO DE LA REPUBLICA OR01650400070009001121",
      "495BANCO DE LA PROVINCIA DE01650400070009001121",
      "498BANCO EXTERIOR DE SPANA 01650400060008001021",
      "602BANCO PATENTE S/A       02650500070009001125",
      "605BANCO PAO DE ACUCAR S/A 01650400060008001124",
      "606BANCO GRANDE RIO S/A    01650500070009001122",
      "611BANCO PAULISTA S/A      01650400070009001125",
      "642BANCO GERAL DO COMERCIO 01740500080011001338",
      "748SICREDI                 02750410070010001325",
      "756SICOOB NORTE DO PR      02700509080011001435",
      "356BANCO REAL              02670512080511051445",
  };
  // Returned by const reference, so a caller reads the one shared table and copies nothing unless
  // it copies the vector itself.
  return linhas;
}

}  // namespace vorn::dataregis
