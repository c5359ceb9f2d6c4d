#pragma once
// A number read from a reply by a driver whose replies can arrive late, cut
// or meant for another frame (ICash, Yanco).
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "core/VornECFRegistros.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"

namespace vorn {

// Sends the reading (`envia`), takes characters `inicio`..`inicio+tamanho-1`
// of its reply (the whole reply, trimmed, when `tamanho` is 0) as a number
// of zero or more. A reading changes nothing: a reply that does not hold one
// is read again, up to three times in all, each new try told to `registra`.
// A component that refuses the call (inactive, busy) refuses it at once, and
// so does a line that did not even take the frame (`handshakeFalhou`): the
// exchange has already retried it and put it to the person.
inline int64_t LeNumeroComTentativas(const std::function<std::string()>& envia, int inicio, int tamanho,
                                     const std::string& campo, const std::string& modelo,
                                     const std::function<bool()>& handshakeFalhou,
                                     const std::function<void(const std::string&)>& registra) {
  constexpr int Tentativas = 3;
  for (int vez = 1;; ++vez) {
    try {
      const std::string resposta = envia();
      const std::string texto = tamanho > 0 ? Copy(resposta, inicio, tamanho) : Trim(resposta);
      int64_t v = 0;
      if (texto.empty() || (tamanho > 0 && static_cast<int>(texto.size()) != tamanho) || !TryStrToInt(texto, v) ||
          v < 0)
        throw EVornECFSemResposta(campo + " ilegível na resposta da Impressora " + modelo + ": " +
                                  TextoCampo(texto));
      return v;
    } catch (const EVornECFNaoInicializado&) {
      throw;
    } catch (const EVornECFOcupado&) {
      throw;
    } catch (const std::exception&) {
      if (vez >= Tentativas || handshakeFalhou()) throw;
      registra(modelo + ": " + campo + " ilegível, lido de novo");
    }
  }
}

}  // namespace vorn
