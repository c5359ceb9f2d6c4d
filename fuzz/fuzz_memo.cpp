// The receipt mirror under any layout and any text: the MemoParams layout
// (an INI text), the blocks the operations render with their tags, in text and
// HTML mode, into a memo and to the event. The printer behind the tags is a
// driver double whose counters, serial number and totals come from the input
// too (a printer may answer anything, tags included).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "ApoioFuzz.h"
#include "core/VornECF.h"
#include "platform/Texto.h"

namespace {

using namespace vorn;

struct Valores {
  std::string cupom, serie, ecf;
  double subtotal = 0, pago = 0;
};

class DriverMemo : public TVornECFClass {
public:
  DriverMemo(TVornECF* dono, const Valores& v) : TVornECFClass(dono), v_(v) {}
  std::string NumCupom() override { return v_.cupom; }
  std::string NumSerie() override { return v_.serie; }
  std::string NumECF() override { return v_.ecf; }
  double Subtotal() override { return v_.subtotal; }
  double TotalPago() override { return v_.pago; }

private:
  const Valores& v_;
};

double Numero(FuzzedDataProvider& d) {
  switch (d.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return d.ConsumeFloatingPoint<double>();
    default: return d.ConsumeIntegralInRange<int64_t>(-100000000000LL, 100000000000LL) / 100.0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider d(data, size);
  Valores v;
  v.cupom = d.ConsumeRandomLengthString(16);
  v.serie = d.ConsumeRandomLengthString(24);
  v.ecf = d.ConsumeRandomLengthString(8);
  const std::string params = d.ConsumeRandomLengthString(4096);
  const std::string bloco = d.ConsumeRandomLengthString(2048);
  const std::string titulo = d.ConsumeRandomLengthString(128);
  const std::string descricao = d.ConsumeRandomLengthString(64);
  const std::string observacao = d.ConsumeRandomLengthString(256);
  v.subtotal = Numero(d);
  v.pago = Numero(d);
  const double desconto = Numero(d);
  const double valor = Numero(d);
  const bool comMemo = d.ConsumeBool();
  const bool padrao = d.ConsumeBool();

  DefineFabricaDriver([&v](TVornECFModelo modelo, TVornECF* dono) -> std::unique_ptr<TVornECFClass> {
    if (modelo == ecfBematech) return std::make_unique<DriverMemo>(dono, v);
    return nullptr;
  });
  {
    TVornECF ecf;
    ecf.SetModelo(ecfBematech);
    TMemo memo;
    if (comMemo) ecf.SetMemoBobina(&memo);
    size_t entregue = 0;
    ecf.OnBobinaAdicionaLinhas = [&entregue](const std::string& linhas, const std::string&) {
      entregue += linhas.size();
    };
    // The input's lines after the default layout, or on their own.
    TLinhas linhas = padrao ? MemoParamsPadrao() : TLinhas{};
    for (const std::string& l : LinhasDeTexto(params)) linhas.push_back(l);
    ecf.SetMemoParams(linhas);

    try {
      ecf.CarregaMemoParams();
      (void)ecf.MemoTrocaTags(bloco);
      ecf.MemoCabecalho();
      ecf.MemoAdicionaLinhas(bloco);
      ecf.MemoTitulo(titulo);
      ecf.MemoSubTotaliza(desconto);
      ecf.MemoEfetuaPagamento(descricao, observacao, valor);
      ecf.MemoEfetuaPagamento(descricao, observacao, valor);
    } catch (const Exception&) {
    }
    ecf.SetMemoBobina(nullptr);
  }
  DefineFabricaDriver({});
  return 0;
}
