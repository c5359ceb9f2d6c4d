// The day's non-fiscal totals read just before a Z (Bematech, FiscNET).
#include "drivers/comum/NaoFiscaisAntesZ.h"

#include <exception>

#include "core/VornECFClass.h"
#include "core/VornECFRegistros.h"
#include "core/VornUtil.h"

namespace vorn {

namespace {

// Empty text is not a COO: only a non-empty run of ASCII digits passes.
bool SoDigitosNaoFiscaisZ(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A reading changes nothing: one the line spoiled is taken again, up to
// three times in all; a component that refuses the call refuses it at once.
template <class F>
auto LeDeNovoSeEstragada(F&& le) {
  constexpr int Tentativas = 3;
  // Each try calls `le` again from the start; after the third failure that failure goes out
  // unchanged.
  for (int vez = 1;; ++vez) {
    try {
      return le();
    } catch (const EVornECFNaoInicializado&) {
      throw;
    } catch (const EVornECFOcupado&) {
      throw;
    } catch (const std::exception&) {
      if (vez >= Tentativas) throw;
    }
  }
}

}  // namespace

void TNaoFiscaisAntesZ::Le(const std::function<std::vector<TVornZNaoFiscal>()>& totais,
                           const std::function<int64_t()>& coo,
                           const std::function<void(const std::string&)>& registra) {
  // The state is set to NaoLidos before any reading, so every failure leaves NaoLidos, even a
  // component refusal that is raised again.
  fsSituacao = TSituacao::NaoLidos;
  fsLista.clear();
  fsCOO = -1;
  try {
    // Both values are read into locals first: a list read well followed by a failing COO read
    // keeps nothing.
    std::vector<TVornZNaoFiscal> lista = LeDeNovoSeEstragada(totais);
    const int64_t c = LeDeNovoSeEstragada(coo);
    fsLista = std::move(lista);
    fsCOO = c;
    fsSituacao = TSituacao::Lidos;
  } catch (const EVornECFNaoInicializado&) {
    throw;
  } catch (const EVornECFOcupado&) {
    throw;
  } catch (const std::exception& e) {
    registra(std::string("totais não fiscais ilegíveis antes da Redução Z: ") + e.what());
  }
}

void TNaoFiscaisAntesZ::Esquece() {
  fsSituacao = TSituacao::Nenhuma;
  fsLista.clear();
  fsCOO = -1;
}

TNaoFiscaisAntesZ::TSituacao TNaoFiscaisAntesZ::Para(const std::string& cooRegistro) const {
  // A failed reading applies to whichever record asks next, whatever its COO.
  if (fsSituacao == TSituacao::NaoLidos) return TSituacao::NaoLidos;
  // The record must carry the COO one above the one read: with 1234 read, a record whose COO is
  // "1235" takes the list, while "1236" or a field with a blank gets Nenhuma.
  if (fsSituacao == TSituacao::Lidos && SoDigitosNaoFiscaisZ(cooRegistro) && fsCOO >= 0 &&
      StrToInt(cooRegistro) == fsCOO + 1)
    return TSituacao::Lidos;
  return TSituacao::Nenhuma;
}

bool TNaoFiscaisAntesZ::Preenche(const std::string& cooRegistro, TVornDadosReducaoZ& d) const {
  switch (Para(cooRegistro)) {
    case TSituacao::Lidos:
      d.NaoFiscais = fsLista;
      return true;
    case TSituacao::NaoLidos:
      // An empty list marked incomplete, never the record's own figures, stands for a day whose
      // reading failed.
      d.NaoFiscais = std::vector<TVornZNaoFiscal>{};
      d.NaoFiscaisIncompletos = true;
      return true;
    case TSituacao::Nenhuma:
      break;
  }
  return false;
}

}  // namespace vorn
