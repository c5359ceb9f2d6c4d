#pragma once
// The Z-report data text: the figures of the printer's last Z reduction as one
// INI text. Every driver that can read those figures fills a
// TVornDadosReducaoZ and hands it to TextoReducaoZ, so all of them write the
// same text; the RFD writer reads it back with LeTextoReducaoZ.
//
// Form: lines ended by CR LF; "[ECF]" first; every later section begins with an
// empty line and its header; value lines are key + " = " + value; money in the
// general number format with the local decimal separator.
#include <optional>
#include <string>
#include <vector>

#include "core/VornECFRegistros.h"
#include "platform/DataHora.h"

namespace vorn {

// One tax rate of the reduction: its printer index, kind letter (T or S),
// percentage and the day's total.
struct TVornZAliquota {
  std::string Indice;
  char Tipo = 'T';
  double Aliquota = 0;
  double Total = 0;
};

// One non-fiscal receipt type of the reduction and the day's total.
struct TVornZNaoFiscal {
  std::string Indice;
  std::string Descricao;
  double Total = 0;
};

// What a driver could read from the record of the last reduction. A value the
// driver could not produce (a failing read or conversion) stays empty and its
// line is left out; section headers are written in every case.
struct TVornDadosReducaoZ {
  // [ECF]
  std::optional<TDateTime> DataMovimento;
  std::optional<std::string> NumSerie;
  std::optional<std::string> NumLoja;
  std::optional<std::string> NumECF;
  std::optional<std::string> NumCOO;
  std::optional<std::string> NumCRZ;
  std::optional<std::string> NumCRO;
  // [Aliquotas], in list order.
  std::optional<std::vector<TVornZAliquota>> Aliquotas;
  // [OutrasICMS]
  std::optional<double> TotalSubstituicaoTributaria;
  std::optional<double> TotalNaoTributado;
  std::optional<double> TotalIsencao;
  // [NaoFiscais]
  std::optional<std::vector<TVornZNaoFiscal>> NaoFiscais;
  // A line of the list above could not be read and was left out; the sums
  // built on that list are then left out too.
  bool AliquotasIncompletas = false;
  bool NaoFiscaisIncompletos = false;
  // [Totalizadores]; TotalNaoFiscal and VendaBruta are computed from the
  // figures above and are written only when every figure they add up is known.
  std::optional<double> TotalDescontos;
  std::optional<double> TotalCancelamentos;
  std::optional<double> TotalAcrescimos;
  std::optional<double> GrandeTotal;
  // The printer's own gross sales, when it gives that figure instead of the
  // record of the reduction: written as it is, in place of the sum.
  std::optional<double> VendaBruta;
};

// The rate list's entries, with each entry's Total, in list order.
std::vector<TVornZAliquota> ZAliquotasDe(const TVornECFAliquotas& lista);
// The non-fiscal receipt type list's entries, with each entry's Total.
std::vector<TVornZNaoFiscal> ZNaoFiscaisDe(const TVornECFComprovantesNaoFiscais& lista);

// Key of a rate: index filled with blanks to 2 characters, kind letter, and
// the rate's hundredths in 4 digits (18 % of kind T at index 01: "01T1800").
std::string ChaveAliquotaZ(const TVornZAliquota& a);
// Key of a non-fiscal type: index filled with blanks to 2, "_", description.
std::string ChaveNaoFiscalZ(const TVornZNaoFiscal& n);

// The text.
std::string TextoReducaoZ(const TVornDadosReducaoZ& dados);

// ---- reading ----

struct TVornZAliquotaLida {
  std::string Chave;  // the whole key, as written
  // Characters 3 to the end of the key: the kind letter and the four rate
  // digits ("T1800").
  std::string TipoAliquota;
  double Valor = 0;
};

// The text read back as the RFD writer uses it: section and key names compared
// ignoring case, blanks around "=" removed, numbers with the local decimal
// separator (a value that is not a number reads 0).
struct TVornReducaoZLida {
  std::string DataMovimento;  // "dd/mm/yy", as written
  std::string DataHoraEmissao;
  std::string NumSerie;
  std::string NumLoja;
  std::string NumECF;
  std::string NumCOO;
  std::string NumCRZ;
  std::string NumCRO;
  std::vector<TVornZAliquotaLida> Aliquotas;  // in text order
  double TotalSubstituicaoTributaria = 0;
  double TotalNaoTributado = 0;
  double TotalIsencao = 0;
  double TotalDescontos = 0;
  double TotalCancelamentos = 0;
  double TotalAcrescimos = 0;
  double TotalNaoFiscal = 0;
  double VendaBruta = 0;
  double GrandeTotal = 0;

  // Whether the text belongs to the movement day `dia` (DataMovimento equal to
  // the day written "dd/mm/yy" with the local date separator).
  bool DoDia(TDateTime dia) const;
};

TVornReducaoZLida LeTextoReducaoZ(const std::string& texto);

}  // namespace vorn
