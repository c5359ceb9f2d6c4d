#include "platform/Excecoes.h"

#include "platform/Texto.h"

namespace vorn {

Exception::Exception(std::string mensagem)
    : mensagem_(std::move(mensagem)), utf8_(Cp1252ParaUtf8(mensagem_)) {}

}  // namespace vorn
