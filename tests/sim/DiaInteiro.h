#pragma once
// The command sets a whole day is run on: one entry per family and per
// command set or firmware form that books differently (REGISTRA_CONJUNTO_DIA
// in a file of the family's simulator folder). The whole-day table test runs
// each with the RFD writer on (a receipt of items on the first rate, an item
// discount, an item surcharge, an item cancelled, a subtotal discount, two
// payment methods with change, the close; then a receipt with a surcharge on
// its subtotal, a receipt closed and then cancelled, a non-fiscal receipt in
// one call, a supply and a withdrawal of cash; the Z) and compares the signed
// day file with the
// simulator's books (SimImpressora::LivrosDaImpressora); vornimpressora
// serves each by name ("vornimpressora daruma fs345").
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

struct ConjuntoDia {
  std::string Familia;    // the family's folder name ("daruma")
  std::string Variante;   // the command set or firmware form ("fs345"; empty: the family's default)
  TVornECFModelo Modelo;
  // A printer on this set, ready for a day: tables programmed, paper in, no
  // document open, the day's books at a distinct non-zero start.
  std::function<std::unique_ptr<SimImpressora>()> CriaImpressora;
  // Component settings beyond model and port (optional).
  std::function<void(TVornECF&)> Prepara;
  // The first rate as an item names it, and two payment methods.
  std::string Aliquota = "01";
  std::string Pagamento1 = "01";
  std::string Pagamento2 = "02";
  // A step the printer cannot run is left out, with why (empty: it runs).
  std::string SemDescontoItem;
  std::string SemAcrescimoItem;
  std::string SemCancelamentoItem;
  std::string SemDescontoSubtotal;
  std::string SemDoisPagamentos;
  std::string SemAcrescimoSubtotal;
  std::string SemCancelamentoCupom;
  std::string SemNaoFiscal;
  std::string SemSuprimento;
  // The non-fiscal type of the one-call non-fiscal receipt (empty: the first
  // numbered type the driver's table gives).
  std::string TipoNaoFiscal;
  // The driver cannot read the day's non-fiscal totals, with why (empty: it
  // can). Only told in the test output: the day file's OPNF is compared with
  // the printer's books on every set, since a day signed without its
  // non-fiscal total is a wrong day file (a driver that still signs it so is
  // in the table's known faults).
  std::string SemTotalNaoFiscal;
  // The set runs without the RFD writer, with why (empty: the writer runs):
  // the writer refuses the printer at activation (saying why) or the
  // component gives it none; there is no day file to compare, only the
  // simulator's books.
  std::string SemRFD;
  // The writer runs but the day file waits, with why (empty: it is built):
  // the printer cannot give figures the day's Z records need. The receipt's
  // records (E14, E15, E21) are checked where the waiting day keeps them,
  // and the writer must say the day waits.
  std::string SemArquivoDia;
  // The day cannot run on the set through the component at all, with why
  // (empty: it runs): only what the writer does at activation is checked.
  std::string SemDia;
  // The name the table and vornimpressora know it by: "familia" or
  // "familia variante".
  std::string Nome() const { return Variante.empty() ? Familia : Familia + " " + Variante; }
};

// A set on a new simulator of type S, made ready for the day by `prepara`
// (none: the simulator as it starts), with its first rate and two payment
// methods.
template <class S>
ConjuntoDia ConjuntoDeSimulador(std::string familia, std::string variante, TVornECFModelo modelo,
                                std::function<void(S&)> prepara, std::string aliquota, std::string pagamento1,
                                std::string pagamento2) {
  ConjuntoDia c;
  c.Familia = std::move(familia);
  c.Variante = std::move(variante);
  c.Modelo = modelo;
  c.CriaImpressora = [prepara = std::move(prepara)] {
    auto s = std::make_unique<S>();
    if (prepara) prepara(*s);
    return std::unique_ptr<SimImpressora>(std::move(s));
  };
  c.Aliquota = std::move(aliquota);
  c.Pagamento1 = std::move(pagamento1);
  c.Pagamento2 = std::move(pagamento2);
  return c;
}

bool RegistraConjuntoDia(ConjuntoDia conjunto);
// Every registered set, in the order of TVornECFModelo, then by name.
std::vector<ConjuntoDia> ConjuntosDia();
// The set of that name (nullptr when none).
const ConjuntoDia* ConjuntoDiaDeNome(const std::string& nome);

}  // namespace vorn::sim

#define VORN_SIM_CONCAT_DIA2(a, b) a##b
#define VORN_SIM_CONCAT_DIA(a, b) VORN_SIM_CONCAT_DIA2(a, b)
#define REGISTRA_CONJUNTO_DIA(...) \
  static const bool VORN_SIM_CONCAT_DIA(conjuntoDia_, __LINE__) = ::vorn::sim::RegistraConjuntoDia(__VA_ARGS__)
