/*
 * Binds each entry point of a maker's library once and checks names bound for it for control
 * bytes. DevolvePorta runs its handover callback from Conclui on success, or from the destructor
 * when the scope ends without it.
 */
#include "drivers/comum/BibliotecaFabricante.h"

#include <utility>

#include "core/VornUtil.h"
#include "platform/Excecoes.h"

namespace vorn {

void ObtemFuncaoBiblioteca(const std::string& biblioteca, const std::string& funcao, void*& ponteiro) {
  // A pointer already set is kept, so repeated calls do no new lookup.
  if (ponteiro) return;
  void* p = nullptr;
  if (!CarregaFuncaoDLL(biblioteca, funcao, p) || !p)
    throw Exception("Erro ao carregar a função:" + funcao + " de: " + biblioteca);
  ponteiro = p;
}

void ExigeTextoSemControle(const std::string& texto, const std::string& oQue) {
  for (unsigned char c : texto)
    if (c < 32 || c == 127) throw Exception(oQue + " inválido (caracteres de controle): " + EscapaHexa(texto));
}

DevolvePorta::DevolvePorta(std::function<void()> devolve) : devolve_(std::move(devolve)) {}

DevolvePorta::~DevolvePorta() {
  if (pendente_) {
    pendente_ = false;
    try {
      devolve_();
    } catch (...) {
      // The error that ended the library's work is the one the caller sees.
    }
  }
}

void DevolvePorta::Conclui() {
  // The flag is cleared before the call, so if the handover throws here the destructor does not
  // try it a second time.
  pendente_ = false;
  devolve_();
}

}  // namespace vorn
