// The morning after, on every command set the writer records: a day with a
// sale ends in its Z, the program closes and starts again after the Z, the
// printer's calendar turns to the next morning, the program starts once more
// and sells the new day's first receipt, and that day ends in its Z too.
// Each day's file must be signed and be the printer's books: the first day's
// records only under the first day, the second day's only under the second,
// nothing left waiting.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECF.h"
#include "platform/Sistema.h"
#include "rfd/DiaSeguinteRFD.h"
#include "rfd/VarreduraRFD.h"

using namespace vorn;

namespace {

// Faults the morning after shows that are not mended yet (in drivers or in
// the writer that other work mends), by set, with what they are: reported
// skipped with the reason; once one no longer shows, the test fails until it
// leaves this table.
const std::map<std::string, std::string>& FaltasEmAbertoDiaSeguinte() {
  static const std::map<std::string, std::string> t = {};
  return t;
}

// The component and its writer as a program that starts again makes them, on
// the same folder and port.
struct ProgramaDiaSeguinte : teste::ProgramaReiniciado {
  const teste::ConjuntoVarredura& c;
  ProgramaDiaSeguinte(const teste::ConjuntoVarredura& conjunto, const std::string& dirRFD)
      : ProgramaReiniciado(conjunto, dirRFD), c(conjunto) {
    ecf.SetArqLOG("");
  }
  // One receipt, paid exactly what the printer asks.
  void Vende(teste::AmbienteLivros& a, double preco) {
    ecf.AbreCupom();
    ecf.VendeItem("7891000400403", "ACUCAR 1KG", c.Aliquota, 2, preco);
    ecf.SubtotalizaCupom(0);
    const sim::Livros l = a.Livros();
    const double falta = static_cast<double>(l.SubtotalCent - l.PagoCent) / 100;
    if (c.Familia.Bench.PagamentoPeloDriver)
      ecf.ECF()->EfetuaPagamento(c.Pagamento, falta);
    else
      ecf.EfetuaPagamento(c.Pagamento, falta);
    ecf.FechaCupom("");
  }
};

// The day's books as the day alone moved them: the counts and totals of the
// day before the Z taken off (a printer may keep them past its Z).
sim::Livros SoODia(sim::Livros l, const sim::Livros& aposZAnterior) {
  l.CuponsCancelados -= aposZAnterior.CuponsCancelados;
  for (auto& [k, v] : l.Totalizadores) {
    auto it = aposZAnterior.Totalizadores.find(k);
    if (it != aposZAnterior.Totalizadores.end()) v -= it->second;
  }
  return l;
}

class RFDDiaSeguinte : public ::testing::TestWithParam<std::string> {};

// The verdicts of the two days (empty: both hold); `naoVarrido` says why the
// set was not run.
std::vector<std::string> RodaDiaSeguinte(const teste::ConjuntoVarredura& c, std::string& naoVarrido) {
  std::vector<std::string> v;
  teste::PastaProgramaVarreduraRFD programa;
  teste::AmbienteVarreduraRFD amb(c, "");
  teste::AmbienteLivros& a = amb.a;
  naoVarrido = amb.NaoVarrido(c.Nome);
  if (!naoVarrido.empty()) return v;
  const std::string dirRFD = amb.pasta / "RFD";
  const sim::Livros inicio = a.Livros();
  const std::string dia1 = DataParaAMD(amb.rfd.DiaMov());
  const std::string arquivo1 = amb.rfd.NomeArquivoRFD(amb.rfd.DiaMov());

  // The first day: one more sale and the Z; the program closes.
  sim::Livros antesZ1, aposZ1;
  try {
    a.ecf.Desativar();
    a.ecf.SetRFD(nullptr);
    ProgramaDiaSeguinte p(c, dirRFD);
    p.ecf.Ativar();
    p.Vende(a, 3.10);
    antesZ1 = a.Livros();
    p.ecf.ReducaoZ();
    aposZ1 = a.Livros();
  } catch (const std::exception& e) {
    return {"o primeiro dia falhou: " + TextoLocal(e.what())};
  }
  // Started again after the Z, on the same day.
  try {
    ProgramaDiaSeguinte p(c, dirRFD);
    p.ecf.Ativar();
  } catch (const std::exception& e) {
    v.push_back("a ativação depois da Z falhou: " + TextoLocal(e.what()));
  }
  // The next morning: the first receipt of the day, and its Z.
  a.bancada.Relogio().AvancaAte(a.bancada.Relogio().AgoraMs() + 22LL * 3600 * 1000);
  teste::ViraParaODiaSeguinte(*a.impressora);
  std::string arquivo2, dia2, pendencia;
  sim::Livros antesZ2;
  try {
    ProgramaDiaSeguinte p(c, dirRFD);
    p.ecf.Ativar();
    try {
      p.Vende(a, 4.20);
    } catch (const EVornECFSemResposta&) {
      // A printer that opens its day only with a reading refuses the sale:
      // the operator makes the X reading and sells again.
      if (a.Livros().Aberto == sim::Livros::CupomFiscal) p.ecf.CancelaCupom();
      p.ecf.LeituraX();
      p.Vende(a, 4.20);
    }
    dia2 = DataParaAMD(p.rfd.DiaMov());
    arquivo2 = p.rfd.NomeArquivoRFD(p.rfd.DiaMov());
    antesZ2 = a.Livros();
    p.ecf.ReducaoZ();
    pendencia = p.rfd.Pendencia();
  } catch (const std::exception& e) {
    v.push_back("o dia seguinte falhou: " + TextoLocal(e.what()));
    return v;
  }

  auto julga = [&](const std::string& nome, const std::string& arquivo, const sim::Livros& antesZ, int64_t ccf,
                   int64_t coo, const std::string& dia) {
    if (!teste::Existe(arquivo)) {
      // A day that waits for what the printer cannot give says why.
      if (Trim(pendencia).empty()) v.push_back(nome + ": o arquivo " + arquivo + " não foi gerado, e nada diz por quê");
      return;
    }
    for (const std::string& j : teste::JulgaDiaRFD(teste::CorposDoDia(arquivo), antesZ, ccf, coo, dia,
                                                   !c.Familia.Bench.PagamentoPeloDriver))
      v.push_back(nome + ": " + j);
  };
  julga("primeiro dia", arquivo1, antesZ1, inicio.CCF >= 0 ? inicio.CCF - 1 : -1, 0, dia1);
  if (dia2 <= dia1) v.push_back("o segundo dia do VornRFD é " + dia2 + ", depois de " + dia1);
  julga("dia seguinte", arquivo2, SoODia(antesZ2, aposZ1), aposZ1.CCF, aposZ1.COO, dia2);
  return v;
}

std::string NomeCasoDiaSeguinte(const ::testing::TestParamInfo<std::string>& info) {
  std::string r;
  for (char ch : info.param) r += (std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
  return r;
}

}  // namespace

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RFDDiaSeguinte);

TEST_P(RFDDiaSeguinte, ReinicioAposAZEPrimeiroCupomDoDiaSeguinte) {
  teste::PastasTemporariasEmMemoria();
  const teste::ConjuntoVarredura* conjunto = teste::ConjuntoVarreduraDeNome(GetParam());
  ASSERT_NE(conjunto, nullptr) << GetParam();
  std::string naoVarrido;
  const std::vector<std::string> v = RodaDiaSeguinte(*conjunto, naoVarrido);
  if (!naoVarrido.empty()) GTEST_SKIP() << TextoLocal(naoVarrido);
  auto aberta = FaltasEmAbertoDiaSeguinte().find(GetParam());
  if (aberta != FaltasEmAbertoDiaSeguinte().end()) {
    ASSERT_FALSE(v.empty()) << GetParam() << ": não mostra mais a falha; retire-o de FaltasEmAbertoDiaSeguinte";
    std::string vereditos;
    for (const std::string& j : v) vereditos += "\n  " + TextoLocal(j);
    GTEST_SKIP() << "falha conhecida, " << TextoLocal(GetParam() + ": " + aberta->second) << vereditos;
  }
  for (const std::string& j : v) ADD_FAILURE() << GetParam() << ": " << TextoLocal(j);
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, RFDDiaSeguinte, ::testing::ValuesIn(teste::NomesConjuntosVarredura()), NomeCasoDiaSeguinte);
