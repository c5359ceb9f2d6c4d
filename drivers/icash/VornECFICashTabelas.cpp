// Rates, payment methods and non-fiscal types of the ICash driver, each
// entry a register "67nnn".
#include <cmath>
#include <memory>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/icash/VornECFICash.h"

namespace vorn {

namespace {
// Turns a register field in cents into a value: unparsable text or a non-finite result gives 0,
// and the rest is divided by 100 and rounded to two places, so "0000000012345" gives 123.45.
double ValorCentesimos(const std::string& texto) {
  const double v = StrToFloatDef(Trim(texto), 0);
  return std::isfinite(v) ? RoundTo2(v / 100.0) : 0;
}
}  // namespace

// Reads the 17 rate positions from registers 67019 to 67035 (18 + n, three digits) after the base
// class's own reading.
void TVornECFICash::LerAliquotas() {
  TVornECFClass::LerAliquotas();
  try {
    for (int n = 1; n <= 17; ++n) {
      const std::string r = EnviaComando("67" + InteiroComZeros(18 + n, 3));
      const char tipo = CharEm(r, 1);
      // Positions of a type other than 'T' or 'S' are left out, so the list can have gaps; the
      // index keeps the position number, e.g. "T03".
      if (tipo != 'T' && tipo != 'S') continue;
      auto a = std::make_unique<TVornECFAliquota>();
      a->Indice = std::string(1, tipo) + InteiroComZeros(n, 2);
      a->Aliquota = TextoParaRealPadrao(Copy(r, 2, 5), 0);
      a->SetTipo(tipo);
      a->Total = ValorCentesimos(Copy(r, 8, 13));
      fpAliquotas->Add(std::move(a));
    }
  } catch (...) {
    // On any failure the whole table is dropped before the error goes on, so no half-read list
    // stays in use; the other two readers do the same.
    fpAliquotas.reset();
    throw;
  }
}

// Rewrites the requested rate in place: "TT05" loses its first 'T' and, like "T5", comes back as
// "TT05"; 'S' codes become "TS" plus two digits.
TVornECFAliquota* TVornECFICash::AchaAliquota(std::string& aliquota) {
  if (Copy(aliquota, 1, 2) == "TT") aliquota = CopyDe(aliquota, 2);
  switch (CharEm(aliquota, 1)) {
    // These codes need no table entry: "F" becomes "F1" padded on the right to seven characters,
    // and no rate is returned.
    case 'F': case 'I': case 'N':
      aliquota = CompletaDireita(std::string(1, CharEm(aliquota, 1)) + "1", 7);
      return nullptr;
    case 'S': aliquota = "TS" + ZerosEsquerda(Copy(aliquota, 2, 2), 2); break;
    case 'T': aliquota = "TT" + ZerosEsquerda(Copy(aliquota, 2, 2), 2); break;
    default: break;
  }
  TVornECFAliquota* achada = TVornECFClass::AchaAliquota(aliquota);
  if (achada) {
    // The code the printer takes: kind, rate with two decimals and a comma, "%".
    const int64_t centesimos = std::llround(achada->Aliquota * 100);
    // Rounding to whole cents first matters: a stored 7.4999999 gives 750 and so "T07,50%", not
    // "T07,49%".
    aliquota = std::string(1, achada->Tipo()) + InteiroComZeros(centesimos / 100, 2) + "," +
               InteiroComZeros(centesimos % 100, 2) + "%";
  }
  return achada;
}

// Throws whatever the arguments.
void TVornECFICash::ProgramaAliquota(double, char, const std::string&) {
  throw Exception("ECF " + fpModeloStr + " só permite programação de Aliquotas" + " em Estado de Intervenção técnica.");
}

// Reads the 10 payment positions from registers 67065 to 67074; a blank description marks an
// unused position, which is skipped.
void TVornECFICash::LerFormasPagamento() {
  TVornECFClass::LerFormasPagamento();
  try {
    for (int n = 1; n <= 10; ++n) {
      const std::string r = EnviaComando("67" + InteiroComZeros(64 + n, 3));
      const std::string descricao = Trim(Copy(r, 16, 15));
      if (descricao.empty()) continue;
      auto f = std::make_unique<TVornECFFormaPagamento>();
      f->Indice = InteiroComZeros(n, 2);
      f->Descricao = descricao;
      f->Total = ValorCentesimos(Copy(r, 1, 14));
      f->PermiteVinculado = CharEm(r, 31) == '1';
      fpFormasPagamento->Add(std::move(f));
    }
  } catch (...) {
    fpFormasPagamento.reset();
    throw;
  }
}

// Reads the 20 non-fiscal positions from registers 67045 to 67064; the counter is 0 when its field
// is not a number.
void TVornECFICash::LerComprovantesNaoFiscais() {
  TVornECFClass::LerComprovantesNaoFiscais();
  try {
    for (int n = 1; n <= 20; ++n) {
      const std::string r = EnviaComando("67" + InteiroComZeros(44 + n, 3));
      const std::string descricao = Trim(Copy(r, 19, 15));
      if (descricao.empty()) continue;
      auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
      c->Indice = InteiroComZeros(n, 2);
      c->Descricao = descricao;
      c->Total = ValorCentesimos(Copy(r, 1, 13));
      c->Contador = static_cast<int>(StrToIntDef(Trim(Copy(r, 15, 4)), 0));
      fpComprovantesNaoFiscais->Add(std::move(c));
    }
  } catch (...) {
    fpComprovantesNaoFiscais.reset();
    throw;
  }
}

// Example: with entries "01", "02" and "04" in a table of 10 the result is "03"; a null list
// counts as empty and gives "01".
template <class Lista>
std::string TVornECFICash::PosicaoLivre(const Lista* lista, int n, const std::string& tabela) {
  // The first position no entry holds: with a gap in the table, "one past the
  // count" would be a taken position and programming would overwrite it.
  for (int p = 1; p <= n; ++p) {
    const std::string indice = InteiroComZeros(p, 2);
    bool ocupada = false;
    for (int i = 0; lista && i < lista->Count(); ++i) ocupada = ocupada || (*lista)[i]->Indice == indice;
    if (!ocupada) return indice;
  }
  throw EVornECFCMDInvalido("Não há posição livre na tabela de " + tabela + " da Impressora " + fpModeloStr);
}

void TVornECFICash::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) {
  std::string pos;
  // The table is read again first, so the free position comes from what the printer holds now, not
  // from an older list.
  if (posicao.empty()) {
    LerFormasPagamento();
    pos = PosicaoLivre(fpFormasPagamento.get(), 10, "Formas de Pagamento");
  } else {
    pos = CodigoNumerico(posicao, 2, "Posicao");
  }
  const std::string texto = CompletaDireita(TextoCampo(descricao), 15);
  // The table lives in the fiscal memory: a lost reply is settled by the
  // position itself, which shows the method once it is programmed.
  const std::string registrador = "67" + InteiroComZeros(64 + StrToInt(pos), 3);
  EnviaLancamento("0A" + pos + texto + (permiteVinculado ? "1" : "0"), 0, "ProgramaFormaPagamento",
                  [this, registrador, texto, permiteVinculado] {
                    const std::string r = EnviaComando(registrador);
                    TLeituraApuracao l;
                    l.Leitura = "Forma de Pagamento \"" + Trim(Copy(r, 16, 15)) + "\"";
                    const bool feito = Trim(Copy(r, 16, 15)) == Trim(texto) && (CharEm(r, 31) == '1') == permiteVinculado;
                    l.Resultado = feito ? TApuracao::Feito : TApuracao::NaoFeito;
                    return l;
                  });
  // Read again so the list shows the method just programmed.
  LerFormasPagamento();
}

void TVornECFICash::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                 const std::string& posicao) {
  std::string pos;
  if (posicao.empty()) {
    LerComprovantesNaoFiscais();
    pos = PosicaoLivre(fpComprovantesNaoFiscais.get(), 20, "Comprovantes Não Fiscais");
  } else {
    pos = CodigoNumerico(posicao, 2, "Posicao");
  }
  // An empty type or "+" sends '1'; any other text sends '2'.
  const bool entrada = tipo.empty() || tipo == "+";
  const std::string texto = CompletaDireita(TextoCampo(descricao), 15);
  // As for the payment methods: the position shows the type once it is
  // programmed.
  const std::string registrador = "67" + InteiroComZeros(44 + StrToInt(pos), 3);
  EnviaLancamento("09" + pos + (entrada ? "1" : "2") + texto, 0, "ProgramaComprovanteNaoFiscal",
                  [this, registrador, texto] {
                    const std::string r = EnviaComando(registrador);
                    TLeituraApuracao l;
                    l.Leitura = "Comprovante Não Fiscal \"" + Trim(Copy(r, 19, 15)) + "\"";
                    // Only the description is compared here.
                    l.Resultado = Trim(Copy(r, 19, 15)) == Trim(texto) ? TApuracao::Feito : TApuracao::NaoFeito;
                    return l;
                  });
}

}  // namespace vorn
