// Rates and payment methods of the Yanco driver, read from the "2E" dump.
#include <cmath>
#include <memory>

#include "core/VornUtil.h"
#include "drivers/yanco/VornECFYanco.h"

namespace vorn {

namespace {
constexpr int NumAliquotas = 13;
constexpr int NumFormas = 30;
constexpr int InicioFormas = 98;  // the first payment slot starts here in the dump
constexpr int TamanhoForma = 15;
}  // namespace

void TVornECFYanco::LerAliquotas() {
  TVornECFClass::LerAliquotas();
  const std::string dump = Copy(Dump(), 1, 80);
  for (int i = 1; i <= NumAliquotas; ++i) {
    const double valor = StrToFloatDef(Copy(dump, 5 * i - 3, 4), 0);
    const double aliquota = std::isfinite(valor) ? RoundTo2(valor / 100.0) : 0;
    if (aliquota <= 0) continue;
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = InteiroComZeros(i, 2);
    a->Aliquota = aliquota;
    a->SetTipo('T');
    fpAliquotas->Add(std::move(a));
  }
}

void TVornECFYanco::LerTotaisAliquota() {
  if (!fpAliquotas) LerAliquotas();
  // Each rate takes the total of its own position (registers 054 to 066 for
  // rates 01 to 13), so a free rate before it does not hand it its
  // neighbour's total.
  for (const auto& a : *fpAliquotas) {
    const int64_t i = StrToIntDef(a->Indice, 0);
    if (i < 1 || i > NumAliquotas) continue;
    a->Total = Dinheiro("34" + InteiroComZeros(53 + i, 3));
  }
}

TVornECFAliquota* TVornECFYanco::AchaAliquota(std::string& aliquota) {
  // The printer's codes for substitution, exemption and no tax; a T rate goes
  // by its position.
  switch (CharEm(aliquota, 1)) {
    case 'F': aliquota = "14"; return nullptr;
    case 'I': aliquota = "15"; return nullptr;
    case 'N': aliquota = "16"; return nullptr;
    case 'T': aliquota = ZerosEsquerda(Copy(aliquota, 2, 2), 2); return nullptr;
    default: return TVornECFClass::AchaAliquota(aliquota);
  }
}

void TVornECFYanco::LerFormasPagamento() {
  const std::string dump = Dump();
  TVornECFClass::LerFormasPagamento();
  for (int i = 1; i <= NumFormas; ++i) {
    const std::string descricao = Trim(Copy(dump, InicioFormas + TamanhoForma * (i - 1), TamanhoForma));
    if (descricao.empty() || descricao == "---") continue;
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = InteiroComZeros(i, 2);
    f->Descricao = descricao;
    fpFormasPagamento->Add(std::move(f));
  }
}

}  // namespace vorn
