/*
 * Builds ICash command frames and reads the printer's replies without touching the line. A framed
 * reply is checked by rebuilding its frame from the bytes after STX, using the same 16-bit sum
 * builder as outgoing commands. The data, or a report's text, is then cut out by fixed offsets
 * around the ETX that ends the data. Two command predicates drive the exchange: one decides
 * whether two bytes end a reply, the other whether a failed send may be repeated.
 */
#include "drivers/icash/ICashProtocolo.h"

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "drivers/comum/QuadroSoma16.h"

namespace vorn::icash {

std::string MontaQuadro(const std::string& cmd) {
  // An empty command skips the sum builder entirely.
  if (cmd.empty()) return std::string();
  return QuadroSoma16(cmd);
}

namespace {
// Index of the ETX that ends the data of a framed reply (npos when none).
size_t FimDados(const std::string& r) {
  // Layout is status (0), error (1), STX (2), two bytes (3, 4), data from 5. The search starts at
  // 5 so that bytes 3 and 4 are never taken for the ETX.
  if (r.size() < 6) return std::string::npos;
  return r.find(ctl::ETX, 5);
}
}  // namespace

Leitura LeituraNormal(const std::string& r) {
  const size_t etx = FimDados(r);
  // Both check bytes must have arrived: with the ETX at 10, at least 13 bytes.
  if (etx == std::string::npos || r.size() < etx + 3) return Leitura::Incompleta;
  if (r[2] != ctl::STX) return Leitura::ConferenciaErrada;
  // Rebuilds the frame from the two bytes and data and compares it at index 2; bytes after it are
  // ignored.
  const std::string quadro = QuadroSoma16(r.substr(3, etx - 3));
  return r.compare(2, quadro.size(), quadro) == 0 ? Leitura::Completa : Leitura::ConferenciaErrada;
}

bool RespostaTrazDados(const std::string& c) {
  // The "21" prefix test fails for shorter strings, since compare clamps the length.
  return c == "2E" || (c.size() == 5 && c.compare(0, 2, "67") == 0) || c.compare(0, 2, "21") == 0;
}

// Index size-3 is FF, followed by the status and error bytes.
bool RelatorioCompleto(const std::string& r) { return r.size() > 3 && r[r.size() - 3] == ctl::FF; }

std::string DadosNormal(const std::string& r) {
  const size_t etx = FimDados(r);
  if (etx == std::string::npos) return Trecho(r, 6, static_cast<int64_t>(r.size()) - 3);
  // With the ETX at 9, this gives the 4 bytes at indices 5 to 8.
  return r.substr(5, etx - 5);
}

std::string TextoRelatorio(const std::string& r) {
  // The whole text: the report starts at its first byte.
  if (r.size() < 3) return std::string();
  // Drops FF and the status and error bytes.
  return TrocaNulosPorEspacos(r.substr(0, r.size() - 3));
}

std::string TrocaNulosPorEspacos(const std::string& texto) {
  std::string r = texto;
  for (char& c : r)
    if (c == '\0') c = ' ';
  return r;
}

std::string DescricaoStatus(uint8_t status, const std::string& modelo) {
  switch (status) {
    // Zero is the value the exchange starts with when no status byte was read.
    case 0: return std::string();
    case '0': return "Em período de vendas";
    case '1': return "Cupom Fiscal Aberto (Cabeçalho Impresso)";
    case '2': return "Cupom Fiscal em Posição de Efetuar Venda";
    case '3': return "Cupom Fiscal Totalizando Venda";
    case '4': return "Cupom Fiscal Finalizando a Totalização (Formas de Pagamento)";
    case '5': return "Cupom Fiscal com Totalização Finalizada";
    case '6': return "Cupom Não Fiscal Aberto";
    case '7': return "Cupom Não Fiscal em Posição de Efetuar Venda";
    case '8': return "Cupom Não Fiscal Totalizando Venda";
    case '9': return "Cupom Não Fiscal Finalizando a Totalização";
    case 'A': return "Cupom Não Fiscal com Totalização Finalizada";
    case 'B': return "Emitindo Relatório Gerencial";
    case 'C': return "Em Intervenção Técnica";
    case 'D': return "Dia já Encerrado";
    case 'E': return "Obrigatório Fechar Dia";
    case 'F': return "Comprovante de Crédito/Débito Aberto";
    case 'G': return "Comprovante de Estorno Crédito/Débito Aberto";
    case 'H': return "Fora de Período de Vendas";
    // Status bytes are characters, so an unlisted one shows its numeric code, for example 'Z'
    // gives 90.
    default: return "Status retornado pelo ECF " + modelo + ": " + IntToStr(status);
  }
}

std::string DescricaoErro(uint8_t erro, const std::string& modelo) {
  switch (erro) {
    // A blank means no error; any non-empty text here makes the exchange throw.
    case ' ': return std::string();
    case '#': return "Tamanho do Comando Inválido";
    case '$': return "Comando Inválido";
    case '%': return "O Comando deve ser executado após zerar toda a memória";
    case '&': return "Não é após Redução Z";
    case '\'': return "Erro de Cupom Aberto";
    case '(': return "Dados Numéricos Inválidos";
    case ')': return "Data e Hora Inválida";
    case '*': return "Comando já executado ou proibido";
    case '+': return "Erro de Texto Inválido";
    case ',': return "Erro de Sequencia de Operação";
    case '-': return "Erro de Parametro Inválido";
    case '/': return "Necessário Programação Prévia";
    case 0x40: return "Jumper de Intervenção na Posição Errada";
    case 'C': return "Redução Z do Dia já Realizada";
    case 'D': return "Efetuar Redução Z";
    case 'O': return "Erro não Definido!";
    default: return "Erro retornado pelo ECF " + modelo + ": " + IntToStr(erro);
  }
}

bool ComandoSoLeitura(const std::string& comando) {
  // Unlike RespostaTrazDados, "10" is included and "21" is not, so the state reply is the two
  // bytes alone.
  return comando == "10" || comando == "2E" || (comando.size() == 5 && comando.compare(0, 2, "67") == 0);
}

}  // namespace vorn::icash
