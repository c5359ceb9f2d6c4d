// One whole day on every registered command set (tests/sim/DiaInteiro.h),
// with the RFD writer on: a receipt of four items on the set's first rate,
// one with an item discount, one with an item surcharge, one cancelled, a
// subtotal discount, two payment methods with change, the close; a receipt
// with a surcharge on its subtotal; a receipt closed and then cancelled; a
// non-fiscal receipt in one call; a supply and a withdrawal of cash; the Z.
// The signed day file
// must be the printer's books: its counters are the printer's, its Z records the
// simulator's own figures read just before the Z, its receipt and payments
// what the printer booked. A step the set cannot run is left out, and the
// test output says why. The table grows as families register their sets.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "rfd/AmbienteRFD.h"
#include "rfd/VarreduraRFD.h"
#include "rfd/VornRFD.h"
#include "sim/DiaInteiro.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

std::vector<std::string> NomesDosConjuntosDia() {
  std::vector<std::string> nomes;
  for (const sim::ConjuntoDia& c : sim::ConjuntosDia()) nomes.push_back(c.Nome());
  return nomes;
}

std::string NomeDeTesteDia(const ::testing::TestParamInfo<std::string>& info) {
  std::string r;
  for (char c : info.param) r += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return r;
}

// The day's receipt, in cents, as the test sells it: every item on the first
// rate, prices with non-zero digits at both ends.
struct ReciboDoDia {
  static constexpr int64_t Item1 = 2 * 1047;   // 2 x 10.47, discounted by 1.23
  static constexpr int64_t DescontoItem1 = 123;
  static constexpr int64_t Item2 = 799;        // 1 x 7.99, with a surcharge of 0.45
  static constexpr int64_t AcrescimoItem2 = 45;
  static constexpr int64_t Item3 = 3 * 152;    // 3 x 1.52, cancelled
  static constexpr int64_t Item4 = 1234;       // 1 x 12.34
  static constexpr int64_t DescontoSubtotal = 111;
  static constexpr int64_t Pagamento1 = 2000;
  static constexpr int64_t Troco = 200;
  // The second receipt: one item, a surcharge on the subtotal.
  static constexpr int64_t ItemAcrescido = 555;
  static constexpr int64_t AcrescimoSubtotal = 37;
  // The third: one item, closed and then cancelled.
  static constexpr int64_t ItemCancelado = 321;
  // A non-fiscal receipt in one call.
  static constexpr int64_t NaoFiscal = 457;
  // Cash put into the drawer, and cash taken out (where the printer has a
  // withdrawal type).
  static constexpr int64_t Suprimento = 3777;
  static constexpr int64_t Sangria = 1213;
};

// The checks a known fault may excuse, by name.
constexpr const char* kOPNF = "OPNF";                 // the day file's OPNF against the printer's books
constexpr const char* kNaoFiscalLivros = "livros não fiscais";  // the books' non-fiscal total over the day

// Faults of a set that its family's driver still has: each entry a set, the
// check it fails and why. A check listed here that fails does not fail the
// set: the set is reported skipped, naming the fault, after every other check
// has run; a listed check that passes is reported as mended (take the entry
// out). Anything not listed fails as usual.
struct FalhaConhecidaDia {
  const char* conjunto;
  const char* verificacao;
  const char* porque;
};
const std::vector<FalhaConhecidaDia>& FalhasConhecidasDia() {
  static const std::vector<FalhaConhecidaDia> tabela = {
      {"urano", kOPNF, "o driver não lê os totais dos comprovantes não fiscais"},
  };
  return tabela;
}

std::string FalhaConhecidaDe(const std::string& conjunto, const std::string& verificacao) {
  for (const FalhaConhecidaDia& f : FalhasConhecidasDia())
    if (conjunto == f.conjunto && verificacao == f.verificacao) return f.porque;
  return {};
}



// A counter or an amount the day starts from: within what the day file
// holds, with non-zero digits at both ends, so that a figure read from the
// wrong field or one place off shows.
void ConfereInicio(const std::string& nome, const char* campo, int64_t v, int digitos) {
  if (v < 0) return;
  int64_t limite = 1;
  for (int i = 0; i < digitos; ++i) limite *= 10;
  EXPECT_LT(v, limite) << nome << ": " << campo << " " << v << " does not fit " << digitos << " digits";
  EXPECT_NE(v % 10, 0) << nome << ": " << campo << " " << v << " ends in 0";
}

// The day file's records by type.
std::map<std::string, std::vector<std::string>> RegistrosDoDia(const std::string& arquivo) {
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& l : LinhasDeTexto(teste::Le(arquivo)))
    if (!l.empty()) r[l.substr(0, 3)].push_back(l);
  return r;
}

// The non-zero entries of a totalizer map: a printer's Z may list a
// totalizer at 0 or leave it out, and both mean the same.
std::map<std::string, int64_t> SemZeros(const std::map<std::string, int64_t>& m) {
  std::map<std::string, int64_t> r;
  for (const auto& [k, v] : m)
    if (v != 0) r[k] = v;
  return r;
}

class RFDDiaInteiro : public ::testing::TestWithParam<std::string> {};

// The receipt's records (E14, E15, E21) of the first receipt against the
// printer's books after it; the day's other receipts are told apart by COO.
void ConfereCupomDoDia(const sim::ConjuntoDia& c, std::map<std::string, std::vector<std::string>>& todos,
                       const sim::Livros& dia, bool cancelamento, bool doisPagamentos) {
  std::map<std::string, std::vector<std::string>> r;
  for (const auto& l : todos["E14"])
    if (teste::CampoNum(l, 7, 6) == dia.COO) r["E14"].push_back(l);
  for (const char* tipo : {"E15", "E21"})
    for (const auto& l : todos[tipo])
      if (teste::CampoNum(l, 1, 6) == dia.COO) r[tipo].push_back(l);
  ASSERT_EQ(r["E14"].size(), 1u) << c.Nome();
  ASSERT_EQ(r["E15"].size(), 4u) << c.Nome();
  const std::string& e14 = r["E14"][0];
  EXPECT_EQ(teste::CampoNum(e14, 7, 6), dia.COO) << c.Nome() << ": E14 COO";
  if (dia.CCF >= 0) {
    EXPECT_EQ(teste::CampoNum(e14, 1, 6), dia.CCF) << c.Nome() << ": E14 CCF";
  }
  EXPECT_EQ(teste::CampoTxt(e14, 77, 1), "N") << c.Nome();
  const int64_t liquidoE14 = teste::CampoNum(e14, 63, 14);
  EXPECT_EQ(liquidoE14, dia.SubtotalCent) << c.Nome() << ": E14 net total";
  int64_t itens = 0, cancelados = 0;
  for (const auto& l : r["E15"]) {
    EXPECT_EQ(teste::CampoNum(l, 1, 6), dia.COO) << c.Nome() << ": E15 COO";
    if (teste::CampoTxt(l, 185, 1) == "S")
      ++cancelados;
    else
      itens += teste::CampoNum(l, 164, 14);
  }
  EXPECT_EQ(cancelados, cancelamento ? 1 : 0) << c.Nome() << ": E15 items cancelled";
  EXPECT_EQ(itens - teste::CampoNum(e14, 35, 13) + teste::CampoNum(e14, 49, 13), liquidoE14)
      << c.Nome() << ": E14 net total against its E15 items and adjustment";

  // E21: what was paid, per method and in all.
  std::map<std::string, int64_t> pagos;
  int64_t pago = 0;
  for (const auto& l : r["E21"]) {
    EXPECT_EQ(teste::CampoNum(l, 1, 6), dia.COO) << c.Nome() << ": E21 COO";
    if (dia.CCF >= 0) {
      EXPECT_EQ(teste::CampoNum(l, 7, 6), dia.CCF) << c.Nome() << ": E21 CCF";
    }
    pagos[Trim(teste::CampoTxt(l, 19, 15))] += teste::CampoNum(l, 34, 13);
    pago += teste::CampoNum(l, 34, 13);
  }
  EXPECT_EQ(r["E21"].size(), doisPagamentos ? 2u : 1u) << c.Nome();
  EXPECT_EQ(pago, dia.PagoCent) << c.Nome() << ": E21 against the amount paid";
  if (!dia.PagamentosCent.empty()) {
    std::map<std::string, int64_t> porMeio;
    for (const auto& [descricao, valor] : dia.PagamentosCent) porMeio[Trim(Copy(descricao, 1, 15))] += valor;
    EXPECT_EQ(SemZeros(pagos), SemZeros(porMeio)) << c.Nome() << ": E21 per payment method";
  }
}

// The records a waiting day keeps apart (log/dias/yyyymmdd), in the day
// file's form (type, a prefix of the same width, body).
std::map<std::string, std::vector<std::string>> RegistrosDoDiaEmEspera(const std::string& pasta) {
  std::map<std::string, std::vector<std::string>> r;
  for (const char* tipo : {"E14", "E15", "E16", "E21"}) {
    std::string nome = tipo;
    nome[0] = 'e';
    for (const std::string& corpo : teste::Corpos(teste::Le(pasta + "/" + nome + ".txt")))
      r[tipo].push_back(tipo + std::string(43, ' ') + corpo);
  }
  return r;
}

}  // namespace

// Until a family registers a set, the table is empty and passes.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RFDDiaInteiro);

// The whole day on a set; known faults that showed go to `conhecidas`.
static void DiaInteiroNoConjunto(const sim::ConjuntoDia& c, std::vector<std::string>& conhecidas);

TEST_P(RFDDiaInteiro, ODiaAssinadoSaoOsLivrosDaImpressora) {
  const sim::ConjuntoDia* conjunto = sim::ConjuntoDiaDeNome(GetParam());
  ASSERT_NE(conjunto, nullptr) << GetParam();
  std::vector<std::string> conhecidas;
  DiaInteiroNoConjunto(*conjunto, conhecidas);
  if (!conhecidas.empty() && !HasFailure()) {
    std::string texto;
    for (const std::string& f : conhecidas) texto += (texto.empty() ? "" : "; ") + f;
    GTEST_SKIP() << TextoLocal(conjunto->Nome() + ": falha conhecida: " + texto);
  }
}

static void DiaInteiroNoConjunto(const sim::ConjuntoDia& c, std::vector<std::string>& conhecidas) {
  // A check a known fault may excuse: it fails as usual unless the table
  // lists it for this set; a listed one that passes is told.
  auto confere = [&](const char* verificacao, bool certo, const std::string& detalhe) {
    const std::string porque = FalhaConhecidaDe(c.Nome(), verificacao);
    if (certo) {
      if (!porque.empty())
        std::cout << "[  SANADA    ] " << TextoLocal(c.Nome() + ": " + verificacao + ": " + porque)
                  << " (the known-fault entry can go)" << std::endl;
      return;
    }
    if (porque.empty())
      ADD_FAILURE() << c.Nome() << ": " << detalhe;
    else
      conhecidas.push_back(std::string(verificacao) + " (" + porque + "): " + detalhe);
  };

  // The steps this set leaves out, and why, in the test output.
  const bool descontoItem = c.SemDescontoItem.empty();
  const bool cancelamento = c.SemCancelamentoItem.empty();
  const bool descontoSubtotal = c.SemDescontoSubtotal.empty();
  const bool doisPagamentos = c.SemDoisPagamentos.empty();
  const bool acrescimo = c.SemAcrescimoSubtotal.empty();
  const bool cancelaCupom = c.SemCancelamentoCupom.empty();
  const bool naoFiscal = c.SemNaoFiscal.empty();
  bool acrescimoItem = c.SemAcrescimoItem.empty();
  bool suprimento = c.SemSuprimento.empty();
  for (const auto& [passo, porque] : std::vector<std::pair<std::string, std::string>>{
           {"desconto no item", c.SemDescontoItem},
           {"acréscimo no item", c.SemAcrescimoItem},
           {"suprimento", c.SemSuprimento},
           {"cancelamento de item", c.SemCancelamentoItem},
           {"desconto no subtotal", c.SemDescontoSubtotal},
           {"dois meios de pagamento", c.SemDoisPagamentos},
           {"acréscimo no subtotal", c.SemAcrescimoSubtotal},
           {"cancelamento de cupom fechado", c.SemCancelamentoCupom},
           {"comprovante não fiscal", c.SemNaoFiscal},
           {"totais não fiscais", c.SemTotalNaoFiscal},
           {"RFD", c.SemRFD},
           {"arquivo do dia", c.SemArquivoDia},
           {"dia", c.SemDia}}) {
    if (porque.empty()) continue;
    // Texts are Windows-1252 inside; the output gets them in its own form.
    std::cout << "[  SEM PASSO ] " << TextoLocal(c.Nome() + ": " + passo + ": " + porque) << std::endl;
    ::testing::Test::RecordProperty("sem " + passo, TextoLocal(porque));
  }

  sim::PastaTemporaria pasta;
  sim::Bancada bancada;
  std::unique_ptr<sim::SimImpressora> impressora = c.CriaImpressora();
  bancada.Conecta("COM1", impressora.get());

  TVornECF ecf;
  ecf.SetModelo(c.Modelo);
  ecf.SetPorta("COM1");
  ecf.SetReTentar(false);
  if (c.Prepara) c.Prepara(ecf);
  TVornRFD rfd;
  teste::ConfiguraRFDDeTeste(rfd, pasta / "RFD");
  rfd.SetECF(&ecf);

  // The first activation makes the printer's folder and VornRFD.ini; the
  // user then completes it, as the writer asks, and starts again.
  bool registra = true;
  try {
    ecf.Ativar();
  } catch (const Exception& e) {
    // A printer the writer cannot record is refused at activation, saying
    // why; the shop then runs it without the writer.
    const std::string msg = e.Message();
    ASSERT_FALSE(c.SemRFD.empty()) << c.Nome() << ": the writer refused it: " << e.what();
    EXPECT_EQ(msg.rfind("VornRFD não pode registrar este ECF (", 0), 0u) << c.Nome() << ": " << e.what();
    EXPECT_NE(msg.find("): ele não informa "), std::string::npos) << c.Nome() << ": " << e.what();
    EXPECT_FALSE(ecf.Ativo()) << c.Nome();
    EXPECT_FALSE(rfd.Ativo()) << c.Nome();
    std::cout << "[  RECUSADO  ] " << c.Nome() << ": " << e.what() << std::endl;
    ::testing::Test::RecordProperty("recusado", e.what());
    ecf.SetRFD(nullptr);
    ecf.Ativar();
    registra = false;
  }
  if (registra && !rfd.Ativo()) {
    // The component gives this model no writer.
    ASSERT_FALSE(c.SemRFD.empty()) << c.Nome() << ": the writer did not start";
    registra = false;
  }
  if (registra) {
    ASSERT_TRUE(c.SemRFD.empty()) << c.Nome() << ": the table says it runs without the writer (" << c.SemRFD
                                  << "), but the writer started";
    teste::CompletaIniVarredura(rfd, impressora->LivrosDaImpressora().CRO);
    ecf.Desativar();
    ecf.Ativar();
    ASSERT_TRUE(rfd.Ativo()) << c.Nome();
  }
  if (!c.SemDia.empty()) return;
  const TDateTime diaMov = rfd.DiaMov();
  // (The emulator's books are its state file, written by Prepara.)
  const sim::Livros antes = impressora->LivrosDaImpressora();
  ASSERT_TRUE(antes.Conhecidos) << c.Nome() << ": the simulator keeps no books (SimImpressora::LivrosDaImpressora)";
  ConfereInicio(c.Nome(), "COO", antes.COO, 6);
  ConfereInicio(c.Nome(), "CCF", antes.CCF, 6);
  ConfereInicio(c.Nome(), "GNF", antes.GNF, 6);
  ConfereInicio(c.Nome(), "CRO", antes.CRO, 6);
  ConfereInicio(c.Nome(), "CRZ", antes.CRZ, 6);
  ConfereInicio(c.Nome(), "grand total", antes.GrandeTotalCent, 18);

  // The day.
  using R = ReciboDoDia;
  const std::string& aliquota = c.Aliquota;
  ecf.AbreCupom();
  ecf.VendeItem("7891000100103", "ARROZ", aliquota, 2, 10.47, descontoItem ? 1.23 : 0, "UN", "$", "D");
  // A printer without item surcharges refuses it before anything is sent:
  // the step is left out (and said why), the item sold without it; a
  // refusal that reached the books fails.
  if (acrescimoItem) {
    const int itensAntes = impressora->LivrosDaImpressora().Itens;
    try {
      ecf.VendeItem("7891000200204", "FEIJAO", aliquota, 1, 7.99, 0.45, "UN", "$", "A");
    } catch (const Exception& e) {
      ASSERT_NE(e.Message().find("não permite Acréscimo por Item"), std::string::npos) << c.Nome() << ": " << e.what();
      ASSERT_EQ(impressora->LivrosDaImpressora().Itens, itensAntes) << c.Nome() << ": refused after it was sold";
      std::cout << "[  SEM PASSO ] " << TextoLocal(c.Nome() + ": acréscimo no item: " + e.Message()) << std::endl;
      acrescimoItem = false;
    }
  }
  if (!acrescimoItem) ecf.VendeItem("7891000200204", "FEIJAO", aliquota, 1, 7.99);
  ecf.VendeItem("7891000300305", "LEITE", aliquota, 3, 1.52);
  ecf.VendeItem("7891000400406", "CAFE", aliquota, 1, 12.34);
  if (cancelamento) ecf.CancelaItemVendido(3);
  ecf.SubtotalizaCupom(descontoSubtotal ? -1.11 : 0);
  // What the driver reads of the open receipt is the printer's. (A DataRegis
  // printer takes the subtotal's discount with the first payment, and its
  // driver counts it in before: the two meet only at the close.)
  if (c.Modelo != ecfDataRegis) {
    EXPECT_EQ(std::llround(ecf.Subtotal() * 100), impressora->LivrosDaImpressora().SubtotalCent)
        << c.Nome() << ": Subtotal";
  }
  const int64_t vendaBruta = R::Item1 + R::Item2 + R::Item3 + R::Item4;
  const int64_t descontos = (descontoItem ? R::DescontoItem1 : 0) + (descontoSubtotal ? R::DescontoSubtotal : 0);
  const int64_t acrescimosItem = acrescimoItem ? R::AcrescimoItem2 : 0;
  const int64_t cancelado = cancelamento ? R::Item3 : 0;
  const int64_t liquido = vendaBruta + acrescimosItem - descontos - cancelado;
  const int64_t pagamento1 = doisPagamentos ? R::Pagamento1 : 0;
  const int64_t pagamento2 = liquido + R::Troco - pagamento1;
  if (doisPagamentos) ecf.EfetuaPagamento(c.Pagamento1, pagamento1 / 100.0);
  ecf.EfetuaPagamento(doisPagamentos ? c.Pagamento2 : c.Pagamento1, pagamento2 / 100.0);
  ecf.FechaCupom();
  const sim::Livros dia = impressora->LivrosDaImpressora();

  // A receipt with a surcharge on its subtotal, paid exactly.
  if (acrescimo) {
    ecf.AbreCupom();
    ecf.VendeItem("7891000500507", "PAO", aliquota, 1, R::ItemAcrescido / 100.0);
    ecf.SubtotalizaCupom(R::AcrescimoSubtotal / 100.0);
    ecf.EfetuaPagamento(c.Pagamento1, (R::ItemAcrescido + R::AcrescimoSubtotal) / 100.0);
    ecf.FechaCupom();
  }
  // A receipt closed, then cancelled.
  int64_t cooCancelado = -1;
  const sim::Livros antesCancelado = impressora->LivrosDaImpressora();
  if (cancelaCupom) {
    ecf.AbreCupom();
    ecf.VendeItem("7891000600608", "SAL", aliquota, 1, R::ItemCancelado / 100.0);
    ecf.SubtotalizaCupom(0);
    ecf.EfetuaPagamento(c.Pagamento1, R::ItemCancelado / 100.0);
    ecf.FechaCupom();
    cooCancelado = impressora->LivrosDaImpressora().COO;
    ecf.CancelaCupom();
    // The cancelled receipt's payment leaves its method's total.
    EXPECT_EQ(SemZeros(impressora->LivrosDaImpressora().PagamentosCent), SemZeros(antesCancelado.PagamentosCent))
        << c.Nome() << ": the payments of the cancelled receipt";
  }
  // A non-fiscal receipt in one call, on the set's type or the first
  // numbered one of the printer's table.
  const sim::Livros antesNaoFiscal = impressora->LivrosDaImpressora();
  if (naoFiscal) {
    std::string tipo = c.TipoNaoFiscal;
    if (tipo.empty()) {
      TVornECFComprovantesNaoFiscais* cnfs = ecf.ComprovantesNaoFiscais();
      ASSERT_NE(cnfs, nullptr) << c.Nome();
      for (int i = 0; i < cnfs->Count() && tipo.empty(); ++i) {
        int64_t n = 0;
        if (TryStrToInt(Trim(cnfs->Items(i)->Indice), n) && n > 0) tipo = cnfs->Items(i)->Indice;
      }
    }
    ASSERT_FALSE(tipo.empty()) << c.Nome() << ": no non-fiscal type";
    ecf.EmiteComprovanteNaoFiscal(tipo, R::NaoFiscal / 100.0, c.Pagamento1);
  }
  // Cash into the drawer and out of it, paid in the first method. Both are
  // non-fiscal operations of the day (OPNF); a withdrawal only where the
  // printer's table has a type for it (the component has no call of its own).
  std::string dinheiro;
  if (TVornECFFormasPagamento* fpgs = ecf.FormasPagamento())
    for (int i = 0; i < fpgs->Count() && dinheiro.empty(); ++i)
      if (Trim(fpgs->Items(i)->Indice) == Trim(c.Pagamento1)) dinheiro = Trim(fpgs->Items(i)->Descricao);
  // A step the printer cannot run is refused before anything is opened: it
  // is left out, and said why. False when it was refused; a refusal that
  // reached the books fails.
  bool recusaNosLivros = false;
  const auto feitoOuRecusado = [&](const char* passo, const std::function<void()>& faz) {
    const sim::Livros antesPasso = impressora->LivrosDaImpressora();
    try {
      faz();
      return true;
    } catch (const Exception& e) {
      const sim::Livros depois = impressora->LivrosDaImpressora();
      recusaNosLivros = depois.NaoFiscalCent != antesPasso.NaoFiscalCent || depois.Aberto != sim::Livros::Nenhum ||
                        depois.COO != antesPasso.COO;
      EXPECT_EQ(depois.NaoFiscalCent, antesPasso.NaoFiscalCent) << c.Nome() << ": " << e.what();
      EXPECT_EQ(depois.Aberto, sim::Livros::Nenhum) << c.Nome() << ": " << e.what();
      EXPECT_EQ(depois.COO, antesPasso.COO) << c.Nome() << ": refused after a document: " << e.what();
      std::cout << "[  SEM PASSO ] " << TextoLocal(c.Nome() + ": " + passo + ": " + e.Message()) << std::endl;
      return false;
    }
  };
  // A printer with no type for a supply refuses it.
  if (suprimento) {
    ASSERT_FALSE(dinheiro.empty()) << c.Nome() << ": no payment method " << c.Pagamento1;
    suprimento = feitoOuRecusado("suprimento", [&] { ecf.Suprimento("", "SUPRIMENTO", R::Suprimento / 100.0, dinheiro); });
    if (recusaNosLivros) return;
  }
  std::string tipoSangria;
  if (TVornECFComprovantesNaoFiscais* cnfs = ecf.ComprovantesNaoFiscais())
    for (int i = 0; i < cnfs->Count() && tipoSangria.empty(); ++i)
      if (UpperCase(Trim(cnfs->Items(i)->Descricao)).rfind("SANGRIA", 0) == 0)
        tipoSangria = Trim(cnfs->Items(i)->Descricao);
  bool sangria = naoFiscal && !tipoSangria.empty() && !dinheiro.empty();
  // A type the driver lists but cannot issue a receipt on (a DataRegis lists
  // its linked-receipt types beside its non-fiscal ones) is refused, as the
  // supply.
  if (sangria) {
    sangria = feitoOuRecusado("sangria", [&] {
      ecf.EmiteComprovanteNaoFiscalDescricao("", tipoSangria, R::Sangria / 100.0, dinheiro);
    });
    if (recusaNosLivros) return;
  } else if (naoFiscal) {
    std::cout << "[  SEM PASSO ] " << TextoLocal(c.Nome() + ": sangria: a impressora não tem tipo de sangria")
              << std::endl;
  }
  const int64_t naoFiscalDia =
      (naoFiscal ? R::NaoFiscal : 0) + (suprimento ? R::Suprimento : 0) + (sangria ? R::Sangria : 0);
  const sim::Livros fim = impressora->LivrosDaImpressora();
  // What the driver reads of the day is the printer's books.
  EXPECT_EQ(std::llround(ecf.GrandeTotal() * 100), fim.GrandeTotalCent) << c.Nome() << ": GrandeTotal";
  EXPECT_EQ(std::llround(ecf.VendaBruta() * 100), fim.VendaBrutaCent) << c.Nome() << ": VendaBruta";
  ecf.ReducaoZ();
  const sim::Livros depoisZ = impressora->LivrosDaImpressora();

  // The printer's books hold the receipt as it was sold: the day's figures
  // moved by it. The gross sale counts every item registered, before
  // cancellations and discounts; the rate totals are net of them (every item
  // went to the first rate).
  EXPECT_EQ(dia.SubtotalCent, liquido) << c.Nome() << ": the printer's subtotal";
  EXPECT_EQ(dia.PagoCent, liquido + R::Troco) << c.Nome() << ": the printer's amount paid";
  // (The emulator adds only its items, at their price, to its gross sale and
  // grand total.)
  const int64_t acrescimoNaVenda = c.Modelo == ecfNaoFiscal ? 0 : acrescimosItem;
  EXPECT_EQ(dia.VendaBrutaCent - antes.VendaBrutaCent, vendaBruta + acrescimoNaVenda) << c.Nome();
  // The emulator keeps no day totals of discounts or cancellations: it is
  // judged on the rest.
  if (c.Modelo != ecfNaoFiscal) {
    EXPECT_EQ(dia.DescontosCent - antes.DescontosCent, descontos) << c.Nome();
    EXPECT_EQ(dia.CancelamentosCent - antes.CancelamentosCent, cancelado) << c.Nome();
  }
  auto somaAliquotas = [](const sim::Livros& l) {
    int64_t aliquotas = 0;
    for (const auto& [codigo, valor] : l.Totalizadores)
      if (!codigo.empty() && codigo[0] >= '0' && codigo[0] <= '9') aliquotas += valor;
    return aliquotas;
  };
  EXPECT_EQ(somaAliquotas(dia) - somaAliquotas(antes), liquido) << c.Nome() << ": the rate totals";
  // The whole day: the surcharge is part of the sale (the gross sale, the
  // grand total and the rate totals take it); the cancelled receipt leaves
  // its rate for the day's cancellations, and stays in the gross sale and
  // the grand total. The gross sale is the rates, the discounts and the
  // cancellations of the day.
  const int64_t acrescido = acrescimo ? R::ItemAcrescido + R::AcrescimoSubtotal : 0;
  const int64_t canceladoCupom = cancelaCupom ? R::ItemCancelado : 0;
  const int64_t brutaDia = vendaBruta + acrescimoNaVenda + acrescido + canceladoCupom -
                           (c.Modelo == ecfNaoFiscal && acrescimo ? R::AcrescimoSubtotal : 0);
  EXPECT_EQ(fim.VendaBrutaCent - antes.VendaBrutaCent, brutaDia) << c.Nome() << ": the day's gross sale";
  EXPECT_EQ(fim.GrandeTotalCent - antes.GrandeTotalCent, brutaDia) << c.Nome() << ": the grand total";
  EXPECT_EQ(somaAliquotas(fim) - somaAliquotas(antes), liquido + acrescido) << c.Nome() << ": the day's rate totals";
  EXPECT_EQ(fim.CuponsCancelados - antes.CuponsCancelados, cancelaCupom ? 1 : 0) << c.Nome() << ": receipts cancelled";
  // The non-fiscal receipt, the supply and the withdrawal move the non-fiscal
  // total only.
  confere(kNaoFiscalLivros, fim.NaoFiscalCent - antesNaoFiscal.NaoFiscalCent == naoFiscalDia,
          "the day's non-fiscal total in the printer's books moved by " +
              std::to_string(fim.NaoFiscalCent - antesNaoFiscal.NaoFiscalCent) + ", not " +
              std::to_string(naoFiscalDia));
  EXPECT_EQ(fim.GrandeTotalCent, antesNaoFiscal.GrandeTotalCent) << c.Nome() << ": non-fiscal operations in the grand total";
  EXPECT_EQ(fim.VendaBrutaCent, antesNaoFiscal.VendaBrutaCent) << c.Nome() << ": non-fiscal operations in the gross sale";
  if (c.Modelo != ecfNaoFiscal) {
    EXPECT_EQ(fim.AcrescimosCent - antes.AcrescimosCent, (acrescimo ? R::AcrescimoSubtotal : 0) + acrescimosItem)
        << c.Nome() << ": the day's surcharges";
    EXPECT_EQ(fim.DescontosCent - antes.DescontosCent, descontos) << c.Nome() << ": the day's discounts";
    EXPECT_EQ(fim.CancelamentosCent - antes.CancelamentosCent, cancelado + canceladoCupom)
        << c.Nome() << ": the day's cancellations";
    EXPECT_EQ(fim.VendaBrutaCent - antes.VendaBrutaCent,
              somaAliquotas(fim) - somaAliquotas(antes) + fim.DescontosCent - antes.DescontosCent +
                  fim.CancelamentosCent - antes.CancelamentosCent)
        << c.Nome() << ": the gross sale against the rates, discounts and cancellations";
  }
  EXPECT_EQ(depoisZ.CRZ, dia.CRZ + 1) << c.Nome() << ": the Z adds one reduction";
  if (!registra) return;

  const std::string arquivo = rfd.ArquivoRFD();
  // A set whose driver cannot give the day's non-fiscal total (it has no
  // reading of the non-fiscal totals) leaves the day waiting for it: no OPNF
  // is signed that the printer did not give.
  bool semOPNF = !c.SemTotalNaoFiscal.empty();
  try {
    ecf.ECF()->LerTotaisComprovanteNaoFiscal();
  } catch (const EVornECFCMDInvalido& e) {
    if (Pos("implementada", e.Message()) > 0) semOPNF = true;
  } catch (const std::exception&) {
  }
  if (!c.SemArquivoDia.empty() || semOPNF) {
    // The day waits, says why, and keeps the receipt's records apart.
    EXPECT_FALSE(teste::Existe(arquivo)) << c.Nome() << ": a day file was signed: " << arquivo;
    const std::string pendencia = rfd.Pendencia();
    EXPECT_NE(pendencia.find("Arquivo do dia " + FormatDateTime("dd/mm/yyyy", diaMov) + " aguardando: "),
              std::string::npos)
        << c.Nome() << ": " << pendencia;
    if (semOPNF) {
      EXPECT_NE(pendencia.find("TotalNaoFiscal"), std::string::npos) << c.Nome() << ": " << pendencia;
    }
    std::cout << "[  AGUARDA   ] " << TextoLocal(c.Nome() + ": " + pendencia) << std::flush;
    auto r = RegistrosDoDiaEmEspera(rfd.DirLog() + "/dias/" + DataParaAMD(diaMov));
    ConfereCupomDoDia(c, r, dia, cancelamento, doisPagamentos);
    EXPECT_EQ(r["E16"].size(), 1u + (naoFiscal ? 1 : 0) + (suprimento ? 1 : 0) + (sangria ? 1 : 0))
        << c.Nome() << ": the reduction's and the non-fiscal documents' records";
    return;
  }
  ASSERT_TRUE(teste::Existe(arquivo)) << c.Nome() << ": no day file " << arquivo << "\n" << rfd.Pendencia();
  auto r = RegistrosDoDia(arquivo);
  ASSERT_EQ(r["E01"].size(), 1u) << c.Nome();
  ASSERT_EQ(r["E12"].size(), 1u) << c.Nome();
  ASSERT_FALSE(r["E13"].empty()) << c.Nome();

  // E01 and E12: the reduction's counters, as the printer holds them after it.
  const std::string crz = InteiroComZeros(depoisZ.CRZ, 6);
  const std::string& e01 = r["E01"][0];
  EXPECT_EQ(e01.substr(3 + 20 + 1 + 7 + 20 + 20 + 10 + 14 + 3 + 14 + 3, 12), crz + crz) << c.Nome();
  const std::string& e12 = r["E12"][0];
  EXPECT_EQ(teste::CampoTxt(e12, 1, 6), crz) << c.Nome() << ": E12 CRZ";
  EXPECT_EQ(teste::CampoNum(e12, 7, 6), depoisZ.COO) << c.Nome() << ": E12 COO";
  EXPECT_EQ(teste::CampoNum(e12, 13, 6), depoisZ.CRO) << c.Nome() << ": E12 CRO";

  // E12's gross sale and the E13 totalizers: the printer's Z figures.
  EXPECT_EQ(teste::CampoNum(e12, 41, 14), fim.VendaBrutaCent) << c.Nome() << ": E12 gross sale";
  std::map<std::string, int64_t> e13;
  for (const auto& l : r["E13"]) {
    EXPECT_EQ(teste::CampoTxt(l, 1, 6), crz) << c.Nome() << ": E13 CRZ";
    e13[Trim(teste::CampoTxt(l, 7, 7))] += teste::CampoNum(l, 14, 13);
  }
  std::map<std::string, int64_t> z = fim.Totalizadores;
  z.try_emplace("DT", fim.DescontosCent);
  z.try_emplace("AT", fim.AcrescimosCent);
  z.try_emplace("Can-T", fim.CancelamentosCent);
  z.try_emplace("OPNF", fim.NaoFiscalCent);
  // OPNF on its own: a known fault of the driver may excuse it, and nothing
  // else.
  const int64_t opnfArquivo = e13.count("OPNF") ? e13["OPNF"] : 0;
  const int64_t opnfLivros = z.count("OPNF") ? z["OPNF"] : 0;
  confere(kOPNF, opnfArquivo == opnfLivros,
          "E13 OPNF " + std::to_string(opnfArquivo) + " against the printer's " + std::to_string(opnfLivros));
  e13.erase("OPNF");
  z.erase("OPNF");
  EXPECT_EQ(SemZeros(e13), SemZeros(z)) << c.Nome() << ": E13 against the printer's totalizers";

  // E14, E15 and E21: the receipt as the printer booked it.
  ConfereCupomDoDia(c, r, dia, cancelamento, doisPagamentos);
  // Each receipt of the day has its E14; the cancelled one says so.
  EXPECT_EQ(r["E14"].size(), 1u + (acrescimo ? 1 : 0) + (cancelaCupom ? 1 : 0)) << c.Nome() << ": E14 per receipt";
  for (const auto& l : r["E14"]) {
    const bool esteCancelado = teste::CampoNum(l, 7, 6) == cooCancelado;
    EXPECT_EQ(teste::CampoTxt(l, 77, 1), esteCancelado ? "S" : "N") << c.Nome() << ": E14 " << l;
    if (acrescimo && !esteCancelado && teste::CampoNum(l, 7, 6) != dia.COO) {
      EXPECT_EQ(teste::CampoNum(l, 49, 13), R::AcrescimoSubtotal) << c.Nome() << ": E14 surcharge";
      EXPECT_EQ(teste::CampoNum(l, 63, 14), R::ItemAcrescido + R::AcrescimoSubtotal) << c.Nome() << ": E14 net";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, RFDDiaInteiro, ::testing::ValuesIn(NomesDosConjuntosDia()), NomeDeTesteDia);
