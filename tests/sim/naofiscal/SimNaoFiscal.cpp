/*
 * Reads the emulation driver's books back out of its INI state file, and hands out fresh folders
 * for such files. LivrosDaImpressora finds the file (ArquivoEstado, or the program folder's
 * "VornECF001.INI"), reads the counters and the open document from "Variaveis", then walks each
 * family of numbered sections until the first one without a Descricao. Money keys are stored as
 * decimal reais and turned into cents. Rates become totalizer codes, and the non-fiscal types are
 * summed into OPNF.
 */
#include "sim/naofiscal/SimNaoFiscal.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "apoio/PastaTemporaria.h"
#include "core/VornECFRegistros.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"

namespace vorn::sim {

namespace {

int64_t CentavosIni(const TIniFile& ini, const std::string& secao, const std::string& chave) {
  // Rounding the value times 100 keeps a stored 1.53 that reads back as 1.52999… at 153 cents
  // rather than 152.
  return std::llround(ini.ReadFloat(secao, chave, 0) * 100.0);
}

std::string SecaoNumerada(const std::string& nome, int i, int digitos) {
  char b[16];
  // "%0*d" pads the index to the given width, so ("Aliquota", 4, 2) gives "Aliquota04" and
  // ("Item_Cupom", 7, 3) gives "Item_Cupom007".
  std::snprintf(b, sizeof b, "%0*d", digitos, i);
  return nome + b;
}

}  // namespace

std::string NovaPastaEstadoNaoFiscal() {
  // The folders are kept in a static list, so each one stays on disk for the rest of the program
  // while later calls get new ones.
  static std::vector<std::unique_ptr<PastaTemporaria>> pastas;
  pastas.push_back(std::make_unique<PastaTemporaria>());
  return PastaDoArquivo(*pastas.back() / "VornECF001.INI");
}

Livros SimNaoFiscal::LivrosDaImpressora() const {
  const std::string arquivo =
      ArquivoEstado.empty() ? JuntaCaminho(PastaPrograma(), "VornECF001.INI") : ArquivoEstado;
  Livros l;
  // If no state file exists yet (a driver that has never run), the books come back with Conhecidos
  // left false.
  if (!ArquivoExiste(arquivo)) return l;
  const TIniFile ini(arquivo);
  l.Conhecidos = true;
  const std::string v = "Variaveis";
  l.COO = ini.ReadInteger(v, "NumCupom", 0);
  l.CCF = ini.ReadInteger(v, "NumCCF", 0);
  l.GNF = ini.ReadInteger(v, "NumGNF", 0);
  l.CRO = ini.ReadInteger(v, "CRO", 1);
  l.CRZ = ini.ReadInteger(v, "ReducoesZ", 0);
  switch (static_cast<TVornECFEstado>(ini.ReadInteger(v, "Estado", estLivre))) {
    case estVenda:
    case estPagamento: l.Aberto = Livros::CupomFiscal; break;
    case estNaoFiscal: l.Aberto = Livros::NaoFiscal; break;
    case estRelatorio: l.Aberto = Livros::Relatorio; break;
    default: l.Aberto = Livros::Nenhum; break;
  }
  for (int i = 0;; ++i) {
    const std::string secao = SecaoNumerada("Item_Cupom", i, 3);
    // "*FIM*" is the default that marks a missing section, so the first gap in the numbering ends
    // the count.
    if (ini.ReadString(secao, "Descricao", "*FIM*") == "*FIM*") break;
    ++l.Itens;
    // An item whose quantity reads 0 is counted as cancelled.
    if (ini.ReadFloat(secao, "Qtd", 0) == 0) ++l.ItensCancelados;
  }
  l.SubtotalCent = CentavosIni(ini, v, "SubTotal");
  l.PagoCent = CentavosIni(ini, v, "TotalPago");
  l.GrandeTotalCent = CentavosIni(ini, v, "GrandeTotal");
  l.VendaBrutaCent = CentavosIni(ini, v, "VendaBruta");
  l.CuponsCancelados = static_cast<int>(ini.ReadInteger(v, "CuponsCancelados", 0));
  // Rates by the day file's code: the substitution, not-taxed and exempt
  // totals by their own codes, the others by position, kind and percent.
  for (int i = 0;; ++i) {
    const std::string secao = SecaoNumerada("Aliquota", i, 2);
    const std::string descricao = ini.ReadString(secao, "Descricao", "*FIM*");
    if (descricao == "*FIM*") break;
    const int64_t total = CentavosIni(ini, secao, "TotalDia");
    // The three special totals are keyed by their first letter plus "1": "FF" becomes "F1", "NN"
    // becomes "N1", "II" becomes "I1".
    if (descricao == "FF" || descricao == "NN" || descricao == "II") {
      l.Totalizadores[std::string(1, descricao[0]) + "1"] = total;
      continue;
    }
    char cod[16];
    // The code is the 1-based position, T or S for ICMS or ISS, and the percent times 100 in four
    // digits. Section Aliquota03 at 18 % without ISS gives "04T1800".
    std::snprintf(cod, sizeof cod, "%02d%c%04lld", i + 1, ini.ReadBool(secao, "ISS", false) ? 'S' : 'T',
                  static_cast<long long>(std::llround(ini.ReadFloat(secao, "Aliquota", 0) * 100.0)));
    l.Totalizadores[cod] = total;
  }
  for (int i = 0;; ++i) {
    const std::string secao = SecaoNumerada("Forma_Pagamento", i, 2);
    const std::string descricao = ini.ReadString(secao, "Descricao", "*FIM*");
    if (descricao == "*FIM*") break;
    // Payment methods with a zero total are left out of the map.
    if (const int64_t total = CentavosIni(ini, secao, "TotalDia"); total != 0) l.PagamentosCent[descricao] = total;
  }
  for (int i = 0;; ++i) {
    const std::string secao = SecaoNumerada("Comprovante_nao_Fiscal", i, 2);
    if (ini.ReadString(secao, "Descricao", "*FIM*") == "*FIM*") break;
    l.NaoFiscalCent += CentavosIni(ini, secao, "TotalDia");
  }
  l.Totalizadores["OPNF"] = l.NaoFiscalCent;
  return l;
}

}  // namespace vorn::sim
