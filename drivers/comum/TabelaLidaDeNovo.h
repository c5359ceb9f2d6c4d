#pragma once
// A printer table read back to settle a write to the printer's memory whose
// exchange failed (payment methods, non-fiscal receipt types, report types;
// Epson, FiscNET): the entries that carry the description written.
#include <cstdint>
#include <string>

#include "core/VornECFRegistros.h"
#include "core/VornUtil.h"

namespace vorn {

// The entries of `lista` whose description is `descricao`, blanks around it
// and letter case aside (a printer keeps names as it files them). A table
// that could not be read raises: it never reads as one without the entry.
template <class Lista>
int64_t EntradasComDescricao(const Lista* lista, const std::string& descricao, const std::string& tabela) {
  if (!lista) throw EVornECFSemResposta("Não foi possível ler a tabela de " + tabela + " da impressora");
  const std::string procurada = UpperCase(Trim(descricao));
  int64_t n = 0;
  for (const auto& e : *lista)
    if (e && UpperCase(Trim(e->Descricao)) == procurada) ++n;
  return n;
}

}  // namespace vorn
