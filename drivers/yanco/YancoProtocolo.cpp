/*
 * Builds Yanco frames and reads the replies to them. ProximaSequencia gives the counter that
 * MontaQuadro puts before the command, and QuadroSoma16 adds the rest of the frame. On the reply
 * side, RespostaCompleta decides when reading may stop and DadosResposta cuts out the data.
 * CodigoRetorno then matches the reply's header against the frame that was sent, and
 * DescricaoRetorno turns the resulting code into text.
 */
#include "drivers/yanco/YancoProtocolo.h"

#include "core/VornUtil.h"
#include "drivers/comum/Controle.h"
#include "drivers/comum/QuadroSoma16.h"

namespace vorn::yanco {

int ProximaSequencia(int atual) {
  const int proxima = atual + 1;
  // Values below 1 also restart the count: atual 9999 gives 10000 and so 1, and atual -5 gives 1.
  return (proxima > 9999 || proxima < 1) ? 1 : proxima;
}

std::string MontaQuadro(int sequencia, const std::string& cmd) {
  if (cmd.empty()) return std::string();
  // The sequence goes in as four digits, so 7 becomes "0007" before the command.
  return QuadroSoma16(InteiroComZeros(sequencia, 4) + cmd);
}

namespace {
// Index (0-based) of the ETX that ends the data, npos when none yet.
size_t FimDados(const std::string& r) {
  if (r.size() < 8) return std::string::npos;
  // The search starts at index 7, just past the seven header bytes, so a header byte equal to ETX
  // is never taken for the end of the data.
  return r.find(ctl::ETX, 7);
}
}  // namespace

bool RespostaCompleta(const std::string& resposta) {
  if (resposta.size() < 11) return false;
  const size_t etx = FimDados(resposta);
  // Two check bytes must follow the ETX: with the ETX at index 9, the reply is complete only from
  // 12 bytes on.
  return etx != std::string::npos && resposta.size() >= etx + 3;
}

std::string DadosResposta(const std::string& resposta) {
  const size_t etx = FimDados(resposta);
  // With no ETX, the data are taken with Trecho from character 8, bounded by the reply's size less
  // three.
  if (etx == std::string::npos) return Trecho(resposta, 8, static_cast<int64_t>(resposta.size()) - 3);
  // Index 7 is character 8; with the ETX at index 10, three data characters come out.
  return resposta.substr(7, etx - 7);
}

std::string CodigoRetorno(const std::string& quadro, const std::string& resposta, const std::string& dados) {
  // The first five characters are STX and the four sequence digits, so a late reply to an earlier
  // frame yields "EE".
  if (resposta.size() < 5 || Copy(resposta, 1, 5) != Copy(quadro, 1, 5)) return "EE";
  // Two characters of data are read as an error code, such as "50" for "Necessita Redução Z".
  if (dados.size() == 2) return dados;
  return "00";
}

std::string DescricaoRetorno(const std::string& codigo) {
  struct Texto {
    const char* codigo;
    const char* texto;
  };
  static const Texto tabela[] = {
      {"10", "Fim de Papel"},
      {"31", "Função não permitida após totalização"},
      {"32", "Função não permitida sem totalização"},
      {"34", "Situação tributária inválida"},
      {"35", "Campo numérico inválido"},
      {"36", "Números não permitidos neste campo"},
      {"37", "Mensagem inválida"},
      {"38", "Tamanho Máximo do Valor Inválido"},
      {"39", "Campo deve conter, no mínimo, um caractere"},
      {"40", "Função inexistente"},
      {"41", "Função não permitida sem inicio de operação Fiscal"},
      {"42", "Função não permitida sem início de operação Não Fiscal"},
      {"43", "Função não permitida durante operação Fiscal ou Não Fiscal"},
      {"44", "Função não permitida sem início do Dia"},
      {"45", "Função não permitida sem status de intervenção ou durante operação Fiscal ou Não-Fiscal"},
      {"46", "Função não permitida com status de intervenção"},
      {"47", "Função não permitida após o Início do Dia"},
      {"48", "Não são permitidos mais comentários"},
      {"49", "Não é permitido o Inicio do Dia após Redução Z"},
      {"50", "Necessita Redução Z"},
      {"51", "Hora / Data inválida"},
      {"52", "Data menor que a da Memória Fiscal"},
      {"53", "Última função não permite a execução deste comando"},
      {"54", "Cupom aberto mas não finalizado"},
      {"55", "Função não permitida sem abertura de Relatório X ou Z"},
      {"56", "É permitido apenas quatro validações"},
      {"57", "Tempo esgotado para este comando"},
      {"62", "Memória Fiscal Esgotada"},
      {"63", "Memória fiscal não disponível ou erro de leitura/gravação"},
      {"64", "Equipamento necessita Intervenção Técnica"},
      {"65", "Palavra de uso exclusivo do firmware fiscal"},
      {"67", "Leitura da Memória Fiscal chegou ao fim"},
      {"68", "Memória Fiscal não está esgotada"},
      {"69", "Impressora de cheque não está pronta"},
      {"70", "Impossível cancelar item"},
      {"71", "Excedido limite de cupons não fiscais vinculados"},
      {"EE", "Retorno da Impressora inválido."},
  };
  if (codigo == "00") return std::string();
  for (const Texto& t : tabela)
    if (codigo == t.codigo) return t.texto;
  // A code missing from the table still gets a text, so "99" gives "Erro Código (99)".
  return "Erro Código (" + codigo + ")";
}

bool ComandoSoLeitura(const std::string& cmd) {
  // The register reads are "34" plus three digits, such as "34054" for the first rate's total.
  return cmd == "25" || cmd == "2E" || cmd == "2D0" || cmd == "1FVORN" ||
         (cmd.size() == 5 && cmd.compare(0, 2, "34") == 0);
}

}  // namespace vorn::yanco
