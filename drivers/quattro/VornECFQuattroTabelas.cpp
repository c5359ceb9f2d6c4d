// Counters, registers, sensors and tables of the Quattro driver. Counters are
// read with "56" + a two-digit number (reply ".+" + the same two digits),
// registers with "27" + a digit or nothing (".+C"), tables and owner records
// with "29" + a digit or letter (".+T"), the status with "28". A reply that
// does not begin as expected answers the neutral value.
//
// Registers hold their entries side by side; a range is taken only up to the
// last whole entry, so a piece of one entry never passes for the next.
#include <algorithm>
#include <exception>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/quattro/VornECFQuattro.h"
#include "drivers/sweda/SwedaProtocolo.h"
#include "platform/Relogio.h"

namespace vorn {

using namespace quattro;
using sweda::Dinheiro;
using sweda::NumeroComZeros;

namespace {

// The k-th (1-based) piece of `largura` characters of a text.
std::string Entrada(const std::string& texto, int k, int largura) {
  return Copy(texto, static_cast<int64_t>(k - 1) * largura + 1, largura);
}

bool SoTracos(const std::string& s) {
  const std::string t = Trim(s);
  return !t.empty() && t.find_first_not_of('-') == std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reads

std::string TVornECFQuattro::Leitura(const std::string& cmd, const std::string& prefixo) {
  const std::string r = EnviaComando(cmd);
  return Copy(r, 1, static_cast<int64_t>(prefixo.size())) == prefixo ? r : std::string();
}

std::string TVornECFQuattro::Contador(const std::string& numero) { return Leitura("56" + numero, ".+" + numero); }

std::string TVornECFQuattro::LeCadeia(std::initializer_list<Faixa> faixas, const std::string& prefixo,
                                      bool& completa) {
  std::string texto;
  completa = true;
  for (const Faixa& f : faixas) {
    const std::string r = Leitura(f.registrador, prefixo);
    if (r.empty()) {
      completa = false;
      break;
    }
    texto += CompletaDireita(Trecho(r, f.de, f.ate), f.ate - f.de + 1);
  }
  return texto;
}

std::string TVornECFQuattro::LeTotais(std::initializer_list<Faixa> faixas) {
  std::string texto;
  for (const Faixa& f : faixas) {
    // A register that does not answer as itself raises: blanks in its place
    // would read as zero totals, signed as the day's.
    const std::string r = LeituraExigida(f.registrador, ".+C");
    texto += CompletaDireita(Trecho(r, f.de, f.ate), f.ate - f.de + 1);
  }
  return texto;
}

std::string TVornECFQuattro::LeituraExigida(const std::string& cmd, const std::string& prefixo) {
  const std::string r = Leitura(cmd, prefixo);
  if (r.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Resposta inválida ao ler o registrador " + cmd);
  return r;
}

double TVornECFQuattro::DinheiroExigido(const std::string& campo, const std::string& registrador) {
  return sweda::DinheiroExigido(campo, registrador, fpModeloStr);
}

double TVornECFQuattro::TotalRegistro(const std::string& registrador, int de, int ate) {
  return DinheiroExigido(Trecho(LeituraExigida(registrador, ".+C"), de, ate), registrador);
}

// ---------------------------------------------------------------------------
// Counters and identity

// A counter that cannot be read raises: blanks or a zero in its place would
// be signed as the printer's.
std::string TVornECFQuattro::NumCupom() { return InteiroComZeros(LeContadorNumero("09"), 6); }

std::string TVornECFQuattro::NumCRZ() { return InteiroComZeros(LeContadorNumero("01"), 4); }

std::string TVornECFQuattro::NumCRO() {
  if (fsNumCROCache.empty()) fsNumCROCache = InteiroComZeros(LeContadorNumero("02"), 4);
  return fsNumCROCache;
}

std::string TVornECFQuattro::NumSerie() {
  return Trim(IdentidadeDaResposta(Trecho(LeituraExigida("5603", ".+03"), 5, 10), "Número de série", fpModeloStr));
}

std::string TVornECFQuattro::NumECF() {
  if (fsNumECFCache.empty())
    fsNumECFCache =
        InteiroComZeros(DigitosDaResposta(Trecho(LeituraExigida("27", ".+C"), 4, 6), "Número do ECF", fpModeloStr), 4);
  return fsNumECFCache;
}

std::string TVornECFQuattro::NumCCF() {
  return InteiroComZeros(DigitosDaResposta(Trecho(LeituraExigida("271", ".+C"), 121, 124), "CCF", fpModeloStr), 6);
}

std::string TVornECFQuattro::NumCOOInicioDia() { return Trecho(Leitura("271", ".+C"), 14, 17); }

int TVornECFQuattro::NumUltimoItem() {
  // The status holds the item count while it begins ".+0"; a status of
  // another kind (a letter there) holds none, and answers 0. Any other reply
  // is a spoiled one: a 0 in its place would be taken as the printer's.
  const std::string r = EnviaComando("28");
  const char tipo = CharEm(r, 3);
  if (Copy(r, 1, 2) == ".+" && tipo >= 'A' && tipo <= 'Z') return 0;
  if (Copy(r, 1, 3) != ".+0")
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Resposta inválida ao ler o registrador 28");
  return static_cast<int>(DigitosDaResposta(Trecho(r, 3, 6), "Número do último item", fpModeloStr));
}

std::string TVornECFQuattro::UltimoProprietario(bool ie) {
  // Two records per reply: CNPJ at 8-29 and 61-82, IE at 30-50 and 83-103.
  // A field of dashes ends the records.
  // A record the printer did not answer, or a field it spoiled, raises:
  // the owner before it would pass for the current one.
  std::string ultimo;
  for (char letra = 'A'; letra <= 'E'; ++letra) {
    const std::string r = LeituraExigida(std::string("29") + letra, ".+T");
    for (int registro = 0; registro < 2; ++registro) {
      const int de = ie ? (registro == 0 ? 30 : 83) : (registro == 0 ? 8 : 61);
      const int largura = ie ? 21 : 22;
      const std::string campo = Copy(r, de, largura);
      if (SoTracos(campo)) return ultimo;
      ultimo = Trim(IdentidadeDaResposta(campo, ie ? "IE" : "CNPJ", fpModeloStr));
    }
  }
  return ultimo;
}

std::string TVornECFQuattro::CNPJ() { return UltimoProprietario(false); }
std::string TVornECFQuattro::IE() { return UltimoProprietario(true); }

TDateTime TVornECFQuattro::DataHora() {
  const std::string r = EnviaComando("28");
  const int p = Pos("!", r);
  if (p == 0) return 0;
  return sweda::DataDDMMYY(Copy(r, p + 1, 6), Copy(r, p + 7, 4));
}

TDateTime TVornECFQuattro::DataMovimento() {
  // The movement day the printer shows, or an error: today's date in its
  // place would file the day's records under another day.
  const std::string r = LeituraExigida("271", ".+C");
  const TDateTime dia = sweda::DataDDMMYY(Trecho(r, 8, 13), "");
  if (dia == 0)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Data do movimento inválida: " + Trecho(r, 8, 13));
  return dia;
}

// ---------------------------------------------------------------------------
// Totals

double TVornECFQuattro::Subtotal() {
  const std::string r = EnviaComando("28");
  if (Pos("!", r) == 0)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Resposta inválida ao ler o registrador 28");
  return DinheiroExigido(Trecho(r, 19, 30), "28");
}

double TVornECFQuattro::TotalPago() {
  if (Trecho(Contador("08"), 5, 6).find('S') == std::string::npos) return 0;
  const std::string r = EnviaComando("28");
  if (Pos("!", r) == 0) return 0;
  return std::max(0.0, RoundTo2(Dinheiro(Trecho(r, 19, 30)) - Dinheiro(Trecho(r, 100, 111))));
}

double TVornECFQuattro::GrandeTotal() { return TotalRegistro("271", 20, 36); }
double TVornECFQuattro::VendaBruta() { return TotalRegistro("271", 45, 56); }
double TVornECFQuattro::TotalAcrescimos() { return TotalRegistro("279", 76, 87); }

double TVornECFQuattro::TotalCancelamentos() {
  const std::string r = LeituraExigida("271", ".+C");
  return RoundTo2(DinheiroExigido(Trecho(r, 61, 72), "271") + DinheiroExigido(Trecho(r, 77, 88), "271"));
}

double TVornECFQuattro::TotalDescontos() { return TotalRegistro("271", 93, 104); }
double TVornECFQuattro::TotalIsencao() { return TotalRegistro("272", 19, 30); }
double TVornECFQuattro::TotalNaoTributado() { return TotalRegistro("272", 31, 42); }
double TVornECFQuattro::TotalSubstituicaoTributaria() { return TotalRegistro("272", 43, 54); }

// ---------------------------------------------------------------------------
// Sensors and settings

// The drawer reads ".+G000" when it is closed: any other answer is open.
bool TVornECFQuattro::SensorGaveta() { return Copy(EnviaComando("22"), 1, 6) != ".+G000"; }

bool TVornECFQuattro::SensorPoucoPapel() { return CharEm(EnviaComando("23"), 6) == '5'; }

// The printer has no cheque sensor.
bool TVornECFQuattro::SensorCheque() { return true; }

bool TVornECFQuattro::HorarioVerao() {
  const std::string r = EnviaComando("28");
  return Pos("!", r) != 0 && CharEm(r, 54) == 'S';
}

bool TVornECFQuattro::Arredonda() {
  if (fsLetraArredonda == ' ') {
    const std::string r = EnviaComandoTimeOut("5610", 6);
    if (Copy(r, 1, 4) == ".+10") {
      const char c = CharEm(r, 5);
      fsLetraArredonda = c == 0 ? ' ' : c;
    }
  }
  return fsLetraArredonda == 'S';
}

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFQuattro::LerAliquotas() {
  // A broken chain leaves the list the driver had.
  LeAliquotasImpressora();
}

bool TVornECFQuattro::LeAliquotasImpressora() {
  bool completa = false;
  const std::string texto = LeCadeia({{"293", 49, 112}, {"294", 8, 119}, {"295", 8, 71}}, ".+T", completa);
  if (!completa) return false;
  TVornECFClass::LerAliquotas();
  for (int k = 1; k <= 15; ++k) {
    const std::string e = Entrada(texto, k, 16);
    const char tipo = CharEm(e, 1);
    int64_t posicao = 0;
    if (!TryStrToInt(Copy(e, 2, 2), posicao) || posicao <= 0 || (tipo != 'T' && tipo != 'S')) continue;
    int64_t taxa = 0;
    if (!TryStrToInt(Trim(Copy(e, 9, 4)), taxa)) taxa = 0;
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = Copy(e, 1, 3);
    a->Aliquota = static_cast<double>(taxa) / 100.0;
    if (tipo == 'S') a->SetTipo('S');
    fpAliquotas->Add(std::move(a));
  }
  return true;
}

void TVornECFQuattro::LerTotaisAliquota() {
  if (!fpAliquotas) LerAliquotas();
  if (!fpAliquotas) return;
  // One total in "272", seven in each of "273" to "275" (15 characters each;
  // the last characters of those ranges hold no whole entry). Fifteen rates
  // end in "274": the totals of "275" belong to the payment methods.
  // A register that does not answer as itself holds no totals: a zero in
  // its place would be signed as the day's total of its rates.
  std::string texto;
  for (const Faixa& f : {Faixa{"272", 95, 109}, Faixa{"273", 8, 112}, Faixa{"274", 8, 112}, Faixa{"275", 8, 112}})
    texto += CompletaDireita(Trecho(LeituraExigida(f.registrador, ".+C"), f.de, f.ate), f.ate - f.de + 1);
  // Each rate takes the total of its own position (the digits of its code),
  // so a free slot before it does not hand it its neighbour's total.
  for (const auto& a : *fpAliquotas) {
    int64_t posicao = 0;
    if (!TryStrToInt(Copy(a->Indice, 2, 2), posicao) || posicao < 1 || posicao > 15) continue;
    a->Total = DinheiroExigido(Copy(Entrada(texto, static_cast<int>(posicao), 15), 4, 12), "27x");
  }
}

TVornECFAliquota* TVornECFQuattro::AchaAliquota(std::string& aliquota) {
  std::string a = UpperCase(Trim(aliquota));
  if (Copy(a, 1, 2) == "TT" || Copy(a, 1, 2) == "SS") a = CopyDe(a, 2);
  const char primeiro = CharEm(a, 1);
  if (primeiro == 'F' || primeiro == 'I' || primeiro == 'N') {
    aliquota = std::string(1, primeiro) + "  ";
    return nullptr;
  }
  if (primeiro == 'S' || primeiro == 'T') {
    aliquota = std::string("T") + primeiro + CompletaEsquerda(Copy(a, 2, 2), 2, '0');
    return TVornECFClass::AchaAliquota(aliquota);
  }
  aliquota = a;
  return TVornECFClass::AchaAliquota(aliquota);
}

void TVornECFQuattro::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  const std::string taxa = CampoNumerico(aliquota, 100, 4, "Aliquota");
  // The free position is chosen from the table as the printer holds it now:
  // a table that could not be read whole (or an older copy of it) would take
  // a position in use for free, and that rate would be replaced.
  if (!LeAliquotasImpressora())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr +
                              "\r\n\r\nA tabela de Aliquotas não pôde ser lida por inteiro; nada foi programado");
  auto livre = [this](int p) {
    const std::string n = InteiroComZeros(p, 2);
    return !AchaAliquotaIndice("T" + n) && !AchaAliquotaIndice("S" + n);
  };
  const int pos = sweda::PosicaoNovaAliquota(posicao, livre);
  if (pos > 15) throw Exception("Não há espaço para programar novas Aliquotas");
  const char t = (tipo == 'S' || tipo == 's') ? 'S' : 'T';
  const std::string indice = std::string(1, t) + InteiroComZeros(pos, 2);
  // Written to fiscal memory: after a lost answer the table as the printer
  // holds it says whether the rate is there.
  Lancamento(
      "ProgramaAliquota", [&] { EnviaComando(std::string("33") + indice + taxa); },
      [this, indice] {
        TLeituraApuracao r;
        if (!LeAliquotasImpressora()) return r;
        const bool programada = AchaAliquotaIndice(indice) != nullptr;
        r.Leitura = "Alíquota " + indice + (programada ? " programada" : " ausente");
        r.Resultado = programada ? TApuracao::Feito : TApuracao::NaoFeito;
        return r;
      });
  if (AchaAliquotaIndice(indice)) return;
  auto nova = std::make_unique<TVornECFAliquota>();
  nova->Indice = std::string(1, t) + InteiroComZeros(pos, 2);
  nova->Aliquota = aliquota;
  nova->SetTipo(t);
  fpAliquotas->Add(std::move(nova));
}

// ---------------------------------------------------------------------------
// Payment methods

void TVornECFQuattro::LerFormasPagamento() {
  bool completa = false;
  const std::string texto = LeCadeia({{"295", 72, 116}, {"296", 8, 112}}, ".+T", completa);
  if (!completa) {
    // Half a table would refuse every payment on the methods it lacks: no
    // list is kept, and the next use reads it again.
    fpFormasPagamento.reset();
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr +
                              "\r\n\r\nA tabela de Formas de Pagamento não pôde ser lida por inteiro");
  }
  TVornECFClass::LerFormasPagamento();
  for (int k = 1; k <= 10; ++k) {
    // The description keeps its "$": it is how the printer names a method
    // that allows a linked receipt.
    const std::string e = TrimRight(Entrada(texto, k, 15));
    if (e.empty()) continue;
    auto fpg = std::make_unique<TVornECFFormaPagamento>();
    fpg->Indice = InteiroComZeros(k, 2);
    fpg->Descricao = e;
    fpg->PermiteVinculado = CharEm(e, 1) == '$';
    fpFormasPagamento->Add(std::move(fpg));
  }
}

void TVornECFQuattro::LerTotaisFormaPagamento() {
  if (!fpFormasPagamento) LerFormasPagamento();
  // Seven totals of 16 characters in "275" (its last seven characters hold
  // no whole entry) and three in "276".
  const std::string texto = LeTotais({{"275", 8, 119}, {"276", 8, 55}});
  // Each method takes the total of its own slot, free slots before it or not.
  for (const auto& fpg : *fpFormasPagamento) {
    int64_t slot = 0;
    if (!TryStrToInt(fpg->Indice, slot) || slot < 1 || slot > 10) continue;
    fpg->Total = DinheiroExigido(Copy(Entrada(texto, static_cast<int>(slot), 16), 5, 12), "275/276");
  }
}

void TVornECFQuattro::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                             const std::string& posicao) {
  (void)posicao;
  descricao = CompletaDireita((permiteVinculado ? "$" : "") + sweda::TextoQuadro(descricao), 15);
  // Written to fiscal memory: the table read back holds one more method of
  // this description after it (a table not read whole raises).
  const std::string procurada = TrimRight(Copy(descricao, 1, 15));
  const auto iguais = [this, procurada] {
    return ContaFormasPagamentoIguais(procurada);
  };
  const int64_t antes = LeAntesDoLancamento("Formas de Pagamento", iguais);
  Lancamento(
      "ProgramaFormaPagamento", [&] { EnviaComando("37" + descricao); },
      [antes, iguais] { return ComparaContador("Formas de Pagamento", antes, LeFiguraComTentativas(iguais), 1); });
  LerFormasPagamento();
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

void TVornECFQuattro::LerComprovantesNaoFiscais() {
  bool completa = false;
  const std::string texto =
      LeCadeia({{"297", 8, 127}, {"298", 8, 127}, {"299", 8, 67}}, ".+T", completa);
  if (!completa) return;
  TVornECFClass::LerComprovantesNaoFiscais();
  for (int i = 1; i <= 20; ++i) {
    const std::string e = Entrada(texto, i, 15);
    if (Trim(e).empty() || e == std::string(15, '-')) continue;
    auto cnf = std::make_unique<TVornECFComprovanteNaoFiscal>();
    cnf->Indice = InteiroComZeros(i + 10, 2);
    cnf->Descricao = Trim(e);
    fpComprovantesNaoFiscais->Add(std::move(cnf));
  }
}

void TVornECFQuattro::LerTotaisComprovanteNaoFiscal() {
  if (!fpComprovantesNaoFiscais) LerComprovantesNaoFiscais();
  // A chain that never answered leaves no list: the day's non-fiscal totals
  // are not known, and saying nothing would let them pass as none.
  if (!fpComprovantesNaoFiscais)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr +
                              "\r\n\r\nA tabela de Comprovantes Não Fiscais não pôde ser lida");
  // Four entries of 16 characters in "276", seven in "277" and "278", three
  // in "279" (its last twelve characters hold no whole entry).
  const std::string texto =
      LeTotais({{"276", 56, 119}, {"277", 8, 119}, {"278", 8, 119}, {"279", 8, 55}});
  // Each type takes the counter and total of its own slot ("11" is the
  // first), so a free slot before it does not hand it its neighbour's.
  for (const auto& cnf : *fpComprovantesNaoFiscais) {
    int64_t slot = 0;
    if (!TryStrToInt(cnf->Indice, slot) || slot < 11 || slot > 30) continue;
    const std::string e = Entrada(texto, static_cast<int>(slot - 10), 16);
    cnf->Contador = static_cast<int>(DigitosDaResposta(Copy(e, 1, 4), "Contador do não fiscal " + cnf->Indice, fpModeloStr));
    cnf->Total = DinheiroExigido(Copy(e, 5, 12), "276-279");
  }
}

void TVornECFQuattro::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                   const std::string& posicao) {
  (void)posicao;
  const std::string t = Trim(tipo).empty() ? std::string("+") : tipo;
  if (t.size() > 1 || (t != "&" && t != "+" && t != "-"))
    throw Exception(
        "Os Tipos válidos para Quattro são:\r\n&  Criaçao de um novo Grupo (Titulo)\r\n+  Entrada de Recursos\r\n"
        "-  Saida de Recursos");
  const std::string entrada = CompletaDireita(t + sweda::TextoQuadro(descricao), 15);
  // Written to fiscal memory: the table read back holds one more type of
  // this description after it. A table not read whole is no reading.
  const std::string procurada = Trim(Copy(entrada, 1, 15));
  const auto iguais = [this, procurada] {
    // What a failed reading left of the table is no reading.
    fpComprovantesNaoFiscais.reset();
    return ContaComprovantesNaoFiscaisIguais(procurada);
  };
  const int64_t antes = LeAntesDoLancamento("Comprovantes Não Fiscais", iguais);
  Lancamento(
      "ProgramaComprovanteNaoFiscal", [&] { EnviaComando("38N" + entrada); },
      [antes, iguais] {
        return ComparaContador("Comprovantes Não Fiscais", antes, LeFiguraComTentativas(iguais), 1);
      });
  LerComprovantesNaoFiscais();
}

}  // namespace vorn
