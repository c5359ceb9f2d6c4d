// A receipt on every family's printer and every command set of the
// whole-day table (tests/sim/DiaInteiro.h), with the printer's bytes at the
// pace of a 9600-baud line and of a slow one, in simulated time
// (tests/sim/RitmoDaLinha.h paces a pseudo-terminal the same way). A real
// printer hands its answer over one byte time after another, so a read that
// returns at the first byte often gets one byte. A driver that gathers an
// answer in a fixed number of reads, instead of for a time, then finds every
// answer short and reports a printer that answered every poll as silent,
// after the printer booked the item. The printer's books must hold exactly
// what was sold, and the driver must agree with them.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/VornECF.h"
#include "sim/DiaInteiro.h"
#include "sim/Familias.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

// The usual rate of these printers, and a slow line, where a short answer
// takes longer than a read slice to arrive.
constexpr int VelocidadesDoRitmo[] = {9600, 1200};
// Each family's own printer (the one of the every-model test) runs under
// this prefix, beside the sets of the whole-day table.
const std::string PrefixoFamiliaRitmo = "familia ";

using ParamRitmo = std::pair<std::string, int>;  // the case's name and the line's rate

std::vector<ParamRitmo> CasosDoRitmo() {
  std::vector<std::string> nomes;
  for (const sim::ConjuntoDia& c : sim::ConjuntosDia()) nomes.push_back(c.Nome());
  for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas()) nomes.push_back(PrefixoFamiliaRitmo + f.Nome);
  std::vector<ParamRitmo> r;
  for (int baud : VelocidadesDoRitmo)
    for (const std::string& n : nomes) r.emplace_back(n, baud);
  return r;
}

std::string NomeDoCasoRitmo(const ::testing::TestParamInfo<ParamRitmo>& info) {
  std::string r;
  for (char c : info.param.first) r += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return r + "_" + std::to_string(info.param.second);
}

// What a case needs: the printer, the component's settings, the rate and the
// payment method in the set's own form.
struct CasoRitmo {
  std::string Nome;
  TVornECFModelo Modelo = ecfNenhum;
  std::function<std::unique_ptr<sim::SimImpressora>()> CriaImpressora;
  std::function<void(TVornECF&)> Prepara;
  std::string Aliquota = "01";
  std::string Pagamento = "01";
  // The payment goes straight to the driver: the printer keeps no payment
  // table the component could check the method against.
  bool PagamentoPeloDriver = false;
};

bool MontaCasoRitmo(const std::string& nome, CasoRitmo& caso) {
  caso.Nome = nome;
  if (nome.rfind(PrefixoFamiliaRitmo, 0) == 0) {
    for (const sim::FamiliaSimulada& f : sim::FamiliasSimuladas()) {
      if (PrefixoFamiliaRitmo + f.Nome != nome) continue;
      caso.Modelo = f.Modelo;
      caso.CriaImpressora = f.CriaImpressora;
      caso.Prepara = f.Prepara;
      caso.Aliquota = f.Bench.Aliquota;
      caso.Pagamento = f.Bench.Pagamento;
      caso.PagamentoPeloDriver = f.Bench.PagamentoPeloDriver;
      return true;
    }
    return false;
  }
  const sim::ConjuntoDia* c = sim::ConjuntoDiaDeNome(nome);
  if (c == nullptr) return false;
  caso.Modelo = c->Modelo;
  caso.CriaImpressora = c->CriaImpressora;
  caso.Prepara = c->Prepara;
  caso.Aliquota = c->Aliquota;
  caso.Pagamento = c->Pagamento1;
  const sim::FamiliaSimulada* f = sim::FamiliaDoModelo(c->Modelo);
  caso.PagamentoPeloDriver = f != nullptr && f->Bench.PagamentoPeloDriver;
  return true;
}

class ReciboNoRitmoDaLinha : public ::testing::TestWithParam<ParamRitmo> {};

TEST_P(ReciboNoRitmoDaLinha, OsLivrosGuardamOQueFoiVendido) {
  CasoRitmo c;
  const int baud = GetParam().second;
  ASSERT_TRUE(MontaCasoRitmo(GetParam().first, c)) << GetParam().first;

  sim::Bancada bancada;
  std::unique_ptr<sim::SimImpressora> impressora = c.CriaImpressora();
  impressora->Baud = baud;
  bancada.Conecta("COM1", impressora.get());

  TVornECF ecf;
  ecf.SetModelo(c.Modelo);
  ecf.SetPorta("COM1");
  ecf.SetReTentar(false);
  if (c.Prepara) c.Prepara(ecf);
  ecf.Device()->SetBaud(baud);
  ecf.Ativar();
  const sim::Livros antes = impressora->LivrosDaImpressora();
  ASSERT_TRUE(antes.Conhecidos) << c.Nome << ": the simulator keeps no books";

  // 2 x 10.47 + 1 x 7.99, paid with 30.00.
  constexpr int64_t item1 = 2 * 1047, item2 = 799, pago = 3000;
  try {
    ecf.AbreCupom();
    ecf.VendeItem("7891000100103", "ARROZ", c.Aliquota, 2, 10.47);
    ecf.VendeItem("7891000200204", "FEIJAO", c.Aliquota, 1, 7.99);
    ecf.SubtotalizaCupom();
    if (c.PagamentoPeloDriver)
      ecf.ECF()->EfetuaPagamento(c.Pagamento, pago / 100.0);
    else
      ecf.EfetuaPagamento(c.Pagamento, pago / 100.0);
    ecf.FechaCupom();
  } catch (const std::exception& e) {
    const sim::Livros l = impressora->LivrosDaImpressora();
    FAIL() << c.Nome << " at " << baud << ": " << e.what() << " (the printer holds " << l.Itens << " items, subtotal "
           << l.SubtotalCent << ", paid " << l.PagoCent << ")";
  }
  const sim::Livros depois = impressora->LivrosDaImpressora();
  SCOPED_TRACE(c.Nome + " at " + std::to_string(baud));
  EXPECT_EQ(depois.Aberto, sim::Livros::Nenhum) << c.Nome << ": the receipt is still open at the printer";
  EXPECT_EQ(depois.Itens, 2) << c.Nome << ": items booked";
  EXPECT_EQ(depois.ItensCancelados, 0) << c.Nome;
  EXPECT_EQ(depois.SubtotalCent, item1 + item2) << c.Nome << ": the printer's subtotal";
  EXPECT_EQ(depois.PagoCent, pago) << c.Nome << ": the printer's amount paid";
  EXPECT_EQ(depois.VendaBrutaCent - antes.VendaBrutaCent, item1 + item2) << c.Nome << ": the day's gross sale";
  if (antes.COO >= 0) {
    EXPECT_EQ(depois.COO, antes.COO + 1) << c.Nome << ": one receipt";
  }
  EXPECT_EQ(ecf.Estado(), estLivre) << c.Nome;
  ecf.Desativar();
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, ReciboNoRitmoDaLinha, ::testing::ValuesIn(CasosDoRitmo()), NomeDoCasoRitmo);

}  // namespace
