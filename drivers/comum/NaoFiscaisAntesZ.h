#pragma once
// The day's non-fiscal totals read just before a Z, for the Z data of that
// reduction (Bematech, FiscNET): their record of the last Z holds the totals
// of fewer non-fiscal types than the printer books, while the day's
// non-fiscal total covers every one of them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/VornZ.h"

namespace vorn {

class TNaoFiscaisAntesZ {
public:
  enum class TSituacao {
    Nenhuma,  // no reading for this record (a program started after its Z)
    Lidos,    // the whole list, read just before this record's Z
    NaoLidos  // the reading before the Z failed: the figure waits
  };

  // Reads the list with its totals and the COO the printer showed then, each
  // reading taken again when the line spoils it. A failure (other than a
  // component that refuses the call) does not hold the Z back: it leaves the
  // figure of that Z as not read, told to `registra`.
  void Le(const std::function<std::vector<TVornZNaoFiscal>()>& totais, const std::function<int64_t()>& coo,
          const std::function<void(const std::string&)>& registra);
  // The Z was shown not made: the figures read belong to no reduction.
  void Esquece();
  // What the record whose COO field is `cooRegistro` takes: the list read
  // before its Z (the Z prints with the COO one above the one read then).
  TSituacao Para(const std::string& cooRegistro) const;
  const std::vector<TVornZNaoFiscal>& Lista() const { return fsLista; }
  // Fills the non-fiscal section of the Z data of that record: the list read
  // before its Z, or (the reading failed) an empty list marked incomplete,
  // so the day waits. False when there is no reading for it: the caller
  // takes what the record itself holds.
  bool Preenche(const std::string& cooRegistro, TVornDadosReducaoZ& d) const;

private:
  TSituacao fsSituacao = TSituacao::Nenhuma;
  std::vector<TVornZNaoFiscal> fsLista;
  int64_t fsCOO = -1;
};

}  // namespace vorn
