#pragma once
// The faults the families' sweeps still find, in one table, so that a fault
// whose fix belongs to a driver's own work keeps the sweeps green while it
// waits, visibly: its case is reported as skipped with the reason while it
// still fails, and fails once it holds, so that the table only ever shrinks
// (remove the entry then).
//
// An entry names:
//  - the set, by its name ("daruma fs345"; a family's first set has the
//    family's name, "daruma", so a name never stands for all of a family's
//    sets);
//  - the sweep: "Livros" (the books sweep of a sale, a cancel or the one-call
//    non-fiscal receipt), "Leitores" (the readers' sweep);
//  - the case within it, empty for any: for "Livros" the document and the
//    fault ("Venda RespostaPerdida"), for "Leitores" the fault kind ("falha"
//    for a line fault, "dano" for a damaged digit, "limpa" for a clean read);
//  - the step, empty for any: the reader ("NumSerie");
//  - what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Texto.h"

namespace vorn::teste {

struct FalhaConhecida {
  std::string Conjunto;
  std::string Varredura;
  std::string Caso;
  std::string Passo;
  std::string Defeito;
};

// One verdict of a sweep: where (the step or reader; empty: the whole case)
// and what; a test that runs several cases at once names the verdict's own.
struct Veredicto {
  std::string Passo;
  std::string Texto;
  std::string Caso{};  // empty: the test's case
};

// THE TABLE. Keep it sorted by set, sweep, case, step.
inline const std::vector<FalhaConhecida>& FalhasConhecidas() {
  // clang-format off
  static const std::vector<FalhaConhecida> lista = {};
  // clang-format on
  return lista;
}

inline bool ConjuntoDaFalha(const std::string& entrada, const std::string& conjunto) { return entrada == conjunto; }

// Judges a case's verdicts against the table: a verdict no entry covers is a
// failure; an entry of this case none of whose verdicts showed is a failure
// too (it holds now: remove it); when every verdict is a known fault, the
// case is skipped with their reasons. Call it last in the test.
inline void JulgaComFalhasConhecidas(const std::string& conjunto, const std::string& varredura, const std::string& caso,
                                     const std::vector<Veredicto>& veredictos) {
  std::vector<const FalhaConhecida*> doCaso;
  for (const FalhaConhecida& k : FalhasConhecidas())
    if (ConjuntoDaFalha(k.Conjunto, conjunto) && k.Varredura == varredura &&
        (k.Caso.empty() || caso.empty() || k.Caso == caso))
      doCaso.push_back(&k);
  std::vector<bool> visto(doCaso.size(), false);
  std::vector<const Veredicto*> novos;
  std::vector<const Veredicto*> conhecidos;
  for (const Veredicto& v : veredictos) {
    bool coberto = false;
    for (size_t i = 0; i < doCaso.size(); ++i)
      if ((doCaso[i]->Passo.empty() || doCaso[i]->Passo == v.Passo) &&
          (doCaso[i]->Caso.empty() || doCaso[i]->Caso == (v.Caso.empty() ? caso : v.Caso))) {
        visto[i] = true;
        coberto = true;
      }
    (coberto ? conhecidos : novos).push_back(&v);
  }
  const std::string onde = conjunto + " " + varredura + (caso.empty() ? "" : " " + caso);
  // The first ones of many name the fault well enough.
  size_t mostrados = 0;
  for (const Veredicto* v : novos)
    if (++mostrados <= 100)
      ADD_FAILURE() << onde << (v->Caso.empty() ? "" : " " + v->Caso) << ": "
                    << (v->Passo.empty() ? "" : v->Passo + ": ") << v->Texto;
  if (novos.size() > 100) ADD_FAILURE() << onde << ": " << novos.size() << " veredictos";
  for (size_t i = 0; i < doCaso.size(); ++i)
    if (!visto[i])
      ADD_FAILURE() << onde << (doCaso[i]->Passo.empty() ? "" : " " + doCaso[i]->Passo)
                    << " holds now: remove it from FalhasConhecidas (" << TextoLocal(doCaso[i]->Defeito) << ")";
  if (!novos.empty() || conhecidos.empty()) return;
  std::string razoes;
  for (size_t i = 0; i < doCaso.size(); ++i)
    if (visto[i]) razoes += (razoes.empty() ? "" : "; ") + TextoLocal(doCaso[i]->Defeito);
  GTEST_SKIP() << "falhas conhecidas: " << razoes << " (" << conhecidos.size() << " veredictos; o primeiro: "
               << (conhecidos.front()->Passo.empty() ? "" : conhecidos.front()->Passo + ": ")
               << conhecidos.front()->Texto << ")";
}

}  // namespace vorn::teste
