/*
 * Turns the state and model enumerations into their identifier text, and implements the
 * out-of-line methods of the rate record, the rate list, the pending consumer and the bar-code
 * request declared in the header.
 */
#include "core/VornECFRegistros.h"

#include <cctype>
#include <iterator>

#include "core/VornUtil.h"

namespace vorn {

std::string NomeEstado(TVornECFEstado e) {
  // The entries follow the enum's declaration order, so estPagamento (ordinal 4) maps to
  // "estPagamento"; a value outside the table yields an empty string.
  static const char* const nomes[] = {"estNaoInicializada", "estDesconhecido", "estLivre",     "estVenda",
                                      "estPagamento",       "estRelatorio",    "estBloqueada", "estRequerZ",
                                      "estRequerX",         "estNaoFiscal"};
  const int i = static_cast<int>(e);
  return (i >= 0 && i < static_cast<int>(std::size(nomes))) ? nomes[i] : std::string();
}

std::string NomeModelo(TVornECFModelo m) {
  static const char* const nomes[] = {"ecfNenhum",   "ecfNaoFiscal", "ecfBematech", "ecfSweda",
                                      "ecfDaruma",   "ecfSchalter",  "ecfMecaf",    "ecfYanco",
                                      "ecfDataRegis", "ecfUrano",    "ecfICash",    "ecfQuattro",
                                      "ecfFiscNET",  "ecfEpson",     "ecfNCR",      "ecfSwedaSTX"};
  const int i = static_cast<int>(m);
  return (i >= 0 && i < static_cast<int>(std::size(nomes))) ? nomes[i] : std::string();
}

void TVornECFAliquota::SetTipo(char t) {
  // Only the check is case-insensitive: 't' passes, but the original lowercase character is what
  // gets stored.
  const char maiuscula = static_cast<char>(std::toupper(static_cast<unsigned char>(t)));
  if (maiuscula != 'T' && maiuscula != 'S')
    throw Exception("Valores válidos para TVornECFAliquota.Tipo: \"T\" - ICMS ou \"S\" - ISS");
  tipo_ = t;
}

int TVornECFAliquotas::Add(std::unique_ptr<TVornECFAliquota> item) {
  // The pointer is taken before the move, because item is empty once the base Add owns it.
  TVornECFAliquota* novo = item.get();
  const int indice = TVornLista<TVornECFAliquota>::Add(std::move(item));
  // Sequencia is the count after appending, so it starts at 1: the first rate gets 1, and the
  // 256th wraps to 0.
  if (novo) novo->Sequencia = static_cast<uint8_t>(Count() & 0xFF);
  return indice;
}

void TVornECFConsumidor::Zera() {
  Nome.clear();
  Endereco.clear();
  Documento.clear();
  Enviado = false;
}

void TVornECFConsumidor::AtribuiConsumidor(const std::string& cpfCnpj, const std::string& nome,
                                           const std::string& endereco) {
  const std::string documento = Trim(cpfCnpj);
  const std::string nomeLimpo = Trim(nome);
  const std::string enderecoLimpo = Trim(endereco);
  if (documento.empty()) throw Exception("CPF/CNPJ Não informado");
  // An address alone is refused, but a name without an address is accepted.
  if (!enderecoLimpo.empty() && nomeLimpo.empty())
    throw Exception("Para informar o Endereço é necessário informar o Nome");
  Documento = documento;
  Nome = TextoImprimivel(nomeLimpo);
  Endereco = TextoImprimivel(enderecoLimpo);
  // New data clears Enviado, so SemConsumidorPendente reports it as pending until it is marked
  // sent.
  Enviado = false;
}

bool TVornECFConsumidor::ConsumidorAtribuido() const {
  return !Documento.empty() || !Nome.empty() || !Endereco.empty();
}

bool TVornECFConsumidor::SemConsumidorPendente() const { return Enviado || !ConsumidorAtribuido(); }

void TVornECFCodBarras::Zera() {
  TipoCodigo = 0;
  Largura = 0;
  Altura = 0;
  Codigo.clear();
  ExibeCodigo = false;
}

}  // namespace vorn
