// Urano tables: tax rates (registers 34-40), payment methods (42-51) and
// non-fiscal types (62-76), with their totals.
#include <memory>

#include "core/VornUtil.h"
#include "drivers/urano/VornECFUrano.h"

namespace vorn {

void TVornECFUrano::LerAliquotas() {
  fpAliquotas.reset();
  auto lista = std::make_unique<TVornECFAliquotas>();
  for (int n = 0; n <= 6; ++n) {
    const urano::Taxa t = urano::TaxaDoRegistro(LeRegistrador(InteiroComZeros(34 + n, 2)));
    if (!(t.Valor > 0)) continue;
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = InteiroComZeros(n, 2);
    a->Aliquota = t.Valor;
    if (t.ISS) a->SetTipo('S');
    lista->Add(std::move(a));
  }
  fpAliquotas = std::move(lista);
}

void TVornECFUrano::LerTotaisAliquota() {
  if (!fpAliquotas) LerAliquotas();
  // Each rate takes the register of its own index (registers 06 to 12 for
  // rates 00 to 06), so a free rate before it does not hand it its
  // neighbour's total.
  for (const auto& a : *fpAliquotas) {
    const int64_t n = StrToIntDef(a->Indice, -1);
    if (n < 0 || n > 6) continue;
    a->Total = LeRegistradorNumerico(InteiroComZeros(6 + n, 2));
  }
}

TVornECFAliquota* TVornECFUrano::AchaAliquota(std::string& aliquota) {
  const std::string a = UpperCase(TrimLeft(aliquota));
  switch (CharEm(a, 1)) {
    case 'F': aliquota = "16"; return nullptr;
    case 'I': aliquota = "17"; return nullptr;
    case 'N': aliquota = "18"; return nullptr;
    case 'T': aliquota = "T" + CompletaEsquerda(Copy(a, 2, 2), 2, '0'); break;
    default: break;
  }
  return TVornECFClass::AchaAliquota(aliquota);
}

namespace {

// Registers de..de+quantos-1: the description in characters 1-22, trimmed.
template <class Lista, class Item, class Le>
std::unique_ptr<Lista> LeDescricoes(int de, int quantos, Le&& le) {
  auto lista = std::make_unique<Lista>();
  for (int n = 0; n < quantos; ++n) {
    const std::string descricao = Trim(Copy(le(InteiroComZeros(de + n, 2)), 1, 22));
    if (descricao.empty()) continue;
    auto item = std::make_unique<Item>();
    item->Indice = InteiroComZeros(n, 2);
    item->Descricao = descricao;
    lista->Add(std::move(item));
  }
  return lista;
}

}  // namespace

void TVornECFUrano::LerFormasPagamento() {
  // A failed read leaves the list absent: it is read again on next use.
  fpFormasPagamento.reset();
  fpFormasPagamento = LeDescricoes<TVornECFFormasPagamento, TVornECFFormaPagamento>(
      42, 10, [this](const std::string& r) { return LeRegistrador(r); });
}

void TVornECFUrano::LerTotaisFormaPagamento() {
  if (!fpFormasPagamento) LerFormasPagamento();
  // As the rates: registers 52 to 61 hold the totals of methods 00 to 09.
  for (const auto& f : *fpFormasPagamento) {
    const int64_t n = StrToIntDef(f->Indice, -1);
    if (n < 0 || n > 9) continue;
    f->Total = LeRegistradorNumerico(InteiroComZeros(52 + n, 2));
  }
}

void TVornECFUrano::LerComprovantesNaoFiscais() {
  fpComprovantesNaoFiscais.reset();
  fpComprovantesNaoFiscais = LeDescricoes<TVornECFComprovantesNaoFiscais, TVornECFComprovanteNaoFiscal>(
      62, 15, [this](const std::string& r) { return LeRegistrador(r); });
}

void TVornECFUrano::LerTotaisComprovanteNaoFiscal() {
  // The list is read for its descriptions; its totals are not the printer's.
  LerComprovantesNaoFiscais();
  throw EVornECFErro("Impressora " + fpModeloStr + " não informa os totais dos Comprovantes Não Fiscais");
}

void TVornECFUrano::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                           const std::string& posicao) {
  (void)descricao;
  (void)permiteVinculado;
  (void)posicao;
}

void TVornECFUrano::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                 const std::string& posicao) {
  (void)descricao;
  (void)tipo;
  (void)posicao;
}

}  // namespace vorn
