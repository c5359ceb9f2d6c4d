#pragma once
// Pieces the receipt's state, the log writer and the document steps of the
// RFD writer share: record fields, the receipt's item and payment sections,
// and the figures an announced change is settled by. Only the writer
// includes this.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Ini.h"
#include "rfd/VornRFD.h"

namespace vorn::rfd {

// Between a record's body and its hash on a log line.
inline constexpr const char* SeparadorHash = "|$|";

// A text bound for a record field: no byte may end the record line, and the
// hash separator cannot appear inside a body (the body would be cut there).
std::string TextoRegistro(const std::string& s);
// A record text field padded (or cut) to its width.
std::string Texto(const std::string& s, int largura);
// Money in cents zero-filled to a record field (raises when it does not fit).
std::string Dinheiro(double valor, int largura, const std::string& campo);
// A printer counter from its text; 0 when it is no number.
int Contador(const std::string& texto);
int64_t PotenciaDez(int n);
// The counter the printer shows now (`agora`, as it shows it) is the one
// after `antes`: antes + 1, or 0 after all nines at the width it shows (the
// counter went round; shown without leading zeros, after all nines of three
// digits or more).
bool SeguinteNoContador(int64_t antes, const std::string& agora);

// The state-file sections of one item or payment of the receipt.
void GravaItem(TCustomIniFile& ini, size_t i, const TVornRFDItemCupom& it);
void GravaPagamento(TCustomIniFile& ini, size_t i, const TVornRFDPagamentoCupom& pg);
// The item's sent quantity and price from what the caller gave, where the
// printer did not say how it took them.
void CamposDoChamador(TVornRFDItemCupom& it);
// The item's total as the printer computed it (quantity x price to cents).
int64_t TotalBrutoCent(const TVornRFDItemCupom& it, char arredonda);

// The entries ("Section|key=value") of the sections an INI holds.
std::vector<std::string> EntradasDe(const TCustomIniFile& ini);
// The entries of one section as a change writes them.
template <class F>
std::vector<std::string> Entradas(F preenche) {
  TMemIniFile t;
  preenche(t);
  return EntradasDe(t);
}
// A figure noted with an announced change; -1 when it was not noted.
int64_t Esperado(const TVornRFDAlteracao& a, const std::string& chave);

// A payment method as the receipt's payments name it.
std::string NomeForma(const std::string& descricao);
// The printer's day total of each payment method, in cents, by name; false
// when the printer cannot give them.
bool TotaisDasFormas(TVornECFClass& drv, std::map<std::string, int64_t>& totais);

}  // namespace vorn::rfd
