/*
 * Builds each exception's UTF-8 text once at construction, and turns any exception back into
 * Windows-1252 text.
 */
#include "platform/Excecoes.h"

#include "platform/Texto.h"

namespace vorn {

Exception::Exception(std::string mensagem)
    : mensagem_(std::move(mensagem)), utf8_(Cp1252ParaUtf8(mensagem_)) {}

std::string MensagemDe(const std::exception& e) {
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return Utf8ParaCp1252(e.what());
}

}  // namespace vorn
