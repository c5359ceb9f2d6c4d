#pragma once
// How the simulators share a subtotal's discount or surcharge among the
// receipt's rates: in proportion to each rate's value, the last rate taking
// what the division left, so that the shares always add up to the whole.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorn::sim {

// The share of `ajuste` for each base, in their order.
inline std::vector<int64_t> PartesDoRateio(const std::vector<int64_t>& bases, int64_t ajuste) {
  int64_t soma = 0;
  for (int64_t b : bases) soma += b;
  std::vector<int64_t> partes;
  int64_t resta = ajuste;
  for (size_t j = 0; j < bases.size(); ++j) {
    const int64_t parte = j + 1 == bases.size() || soma == 0 ? resta : ajuste * bases[j] / soma;
    resta -= parte;
    partes.push_back(parte);
  }
  return partes;
}

// Shares `ajuste` among the rates of the receipt's live items that `conta`
// accepts (rates in the order they were first sold). Each share stays with
// the first live item of its rate, so that a cancelled receipt takes it back
// off the rate with the item's net. Item: Totalizador, Liquido, Cancelado.
template <class Item, class Conta>
void RateiaNosItens(std::vector<Item>& itens, int64_t ajuste, Conta conta) {
  std::vector<std::pair<int, int64_t>> porTotalizador;
  for (const Item& i : itens) {
    if (i.Cancelado || !conta(i)) continue;
    bool achou = false;
    for (auto& p : porTotalizador)
      if (p.first == i.Totalizador) {
        p.second += i.Liquido;
        achou = true;
      }
    if (!achou) porTotalizador.emplace_back(i.Totalizador, i.Liquido);
  }
  std::vector<int64_t> bases;
  for (const auto& p : porTotalizador) bases.push_back(p.second);
  const std::vector<int64_t> partes = PartesDoRateio(bases, ajuste);
  for (size_t j = 0; j < porTotalizador.size(); ++j)
    for (Item& i : itens)
      if (!i.Cancelado && i.Totalizador == porTotalizador[j].first) {
        i.Liquido += partes[j];
        break;
      }
}

// The same over the receipt's net per rate code (rates holding nothing or
// less take no share), each share also moving the day's total of its rate
// through `lanca(codigo, centavos)`.
template <class Lanca>
void RateiaNasAliquotas(std::map<std::string, int64_t>& aliquotasCupom, int64_t centavos, Lanca&& lanca) {
  std::vector<int64_t> bases;
  for (const auto& [aliq, v] : aliquotasCupom)
    if (v > 0) bases.push_back(v);
  const std::vector<int64_t> partes = PartesDoRateio(bases, centavos);
  size_t j = 0;
  for (auto& [aliq, v] : aliquotasCupom) {
    if (v <= 0) continue;
    v += partes[j];
    lanca(aliq, partes[j]);
    ++j;
  }
}

// The share of `ajuste` each of `n` items keeps, as RateiaNosItens gives
// it: `chave(i)` names item i's rate, `liquido(i)` its net, `vivo(i)` is
// false for a cancelled item (which takes no share).
template <class FChave, class FLiquido, class FVivo>
std::vector<int64_t> PartesDosItens(size_t n, FChave chave, FLiquido liquido, FVivo vivo, int64_t ajuste) {
  struct Parte {
    int Totalizador;
    int64_t Liquido;
    bool Cancelado;
  };
  std::vector<Parte> partes;
  std::map<std::string, int> codigos;
  for (size_t i = 0; i < n; ++i) {
    const int t = codigos.emplace(chave(i), static_cast<int>(codigos.size())).first->second;
    partes.push_back({t, vivo(i) ? liquido(i) : 0, !vivo(i)});
  }
  const std::vector<Parte> antes = partes;
  RateiaNosItens(partes, ajuste, [](const Parte&) { return true; });
  std::vector<int64_t> r;
  for (size_t i = 0; i < n; ++i) r.push_back(partes[i].Liquido - antes[i].Liquido);
  return r;
}

}  // namespace vorn::sim
