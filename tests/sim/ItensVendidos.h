#pragma once
// The command sets on which each simulated family sells an item, for the
// test that sells awkward quantities and prices (tests/core/
// valores_item_test.cpp) against every one of them. A family registers one
// entry per command set its driver detects (REGISTRA_CONJUNTO_ITENS in a file
// of its simulator folder), with a way to read what the simulator booked for
// the last item: the quantity and unit price it decoded from the command,
// with their decimals, and the item total it computed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "sim/Simulacao.h"

namespace vorn::sim {

struct ItemRegistrado {
  int64_t Qtd = 0;       // quantity with CasasQtd decimals
  int CasasQtd = 0;
  int64_t Preco = 0;     // unit price with CasasPreco decimals
  int CasasPreco = 0;
  int64_t TotalCent = 0; // the item total the printer booked, in cents
  // How the printer took this item's total to cents when the form of the
  // command decides it: 1 rounded, 0 truncated, -1 as the set says.
  int Arredondou = -1;
};

struct ConjuntoItens {
  std::string Nome;       // "daruma FS345 firmware 345"
  TVornECFModelo Modelo;
  // A printer on this command set, ready for a receipt.
  std::function<std::unique_ptr<SimImpressora>()> CriaImpressora;
  // Component settings beyond model and port (optional).
  std::function<void(TVornECF&)> Prepara;
  // The rate code an item names on this set.
  std::string Aliquota;
  // The printer rounds the item total (else it truncates it to cents).
  bool Arredonda = false;
  // The set carries whole quantities only: any other is refused with the
  // field named "Quantidade".
  bool SoQuantidadesInteiras = false;
  // The last item the simulator booked (nullopt: none).
  std::function<std::optional<ItemRegistrado>(SimImpressora&)> UltimoItem;
};

bool RegistraConjuntoItens(ConjuntoItens conjunto);

// The usual entry: a simulator class S that keeps `ItensVendidos`, made by
// `cria`.
template <class S>
ConjuntoItens ConjuntoDe(const std::string& nome, TVornECFModelo modelo, std::function<std::unique_ptr<S>()> cria,
                         const std::string& aliquota, bool arredonda) {
  ConjuntoItens c;
  c.Nome = nome;
  c.Modelo = modelo;
  c.CriaImpressora = [cria] { return std::unique_ptr<SimImpressora>(cria()); };
  c.Aliquota = aliquota;
  c.Arredonda = arredonda;
  c.UltimoItem = [](SimImpressora& s) -> std::optional<ItemRegistrado> {
    auto& impressora = static_cast<S&>(s);
    if (impressora.ItensVendidos.empty()) return std::nullopt;
    return impressora.ItensVendidos.back();
  };
  return c;
}

// For simulators: the item total in cents of a decoded quantity and price,
// exact, rounded (halves to the even neighbour, as money sent to a printer
// is rounded) or truncated.
int64_t CentavosDoItem(const ItemRegistrado& item, bool arredonda);
// For simulators: n / d (n at least 0, d above 0) rounded to a whole number,
// halves to the even neighbour.
int64_t DivideArredondando(int64_t n, int64_t d);
// For simulators: a field of digits with an optional comma ("0001,5") as a
// whole number and its decimals; false when it holds anything else.
bool LeDecimal(const std::string& campo, int casasSemVirgula, int64_t& valor, int& casas);
std::vector<ConjuntoItens> ConjuntosItens();

}  // namespace vorn::sim

#define REGISTRA_CONJUNTO_ITENS(...) \
  static const bool VORN_SIM_CONCAT_ITENS(conjuntoItens_, __LINE__) = ::vorn::sim::RegistraConjuntoItens(__VA_ARGS__)
#define VORN_SIM_CONCAT_ITENS2(a, b) a##b
#define VORN_SIM_CONCAT_ITENS(a, b) VORN_SIM_CONCAT_ITENS2(a, b)
