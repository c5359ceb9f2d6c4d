// Registers, identity, sensors and tables of the classic Sweda driver. The
// counters and totals are read with "27" + a letter or digit (reply ".+C"),
// the tables and owner records with "29" + a letter or digit (reply ".+T"),
// the printer's status with "28". A reply that does not begin as expected
// answers the neutral value.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/sweda/VornECFSweda.h"
#include "platform/Relogio.h"

namespace vorn {

using namespace sweda;

namespace {

// A text for a table entry: no byte may end the frame.
std::string Texto(const std::string& s) { return TextoQuadro(s); }

// The k-th (1-based) piece of `largura` characters of a text.
std::string Entrada(const std::string& texto, int k, int largura) {
  return Copy(texto, static_cast<int64_t>(k - 1) * largura + 1, largura);
}

}  // namespace

// ---------------------------------------------------------------------------
// Register reads

std::string TVornECFSweda::LeCadeia(std::initializer_list<Faixa> faixas, const std::string& prefixo,
                                    bool& completa) {
  std::string texto;
  completa = true;
  for (const Faixa& f : faixas) {
    const std::string r = LeRegistrador(f.registrador);
    if (Copy(r, 1, static_cast<int64_t>(prefixo.size())) != prefixo) {
      completa = false;
      break;
    }
    // A short reply still keeps the positions of the registers after it.
    texto += CompletaDireita(Trecho(r, f.de, f.ate), f.ate - f.de + 1);
  }
  return texto;
}

void TVornECFSweda::ExigeTabelaInteira(bool completa, const std::string& tabela) {
  if (!completa)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\nA tabela de " + tabela +
                              " não pôde ser lida por inteiro");
}

std::string TVornECFSweda::RegistradorExigido(const std::string& registrador, const std::string& prefixo) {
  const std::string r = Registrador(registrador, prefixo);
  if (r.empty())
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Resposta inválida ao ler o registrador " + registrador);
  return r;
}

double TVornECFSweda::DinheiroExigido(const std::string& campo, const std::string& registrador) {
  return sweda::DinheiroExigido(campo, registrador, fpModeloStr);
}

double TVornECFSweda::TotalRegistro(const std::string& registrador, int de, int ate) {
  return DinheiroExigido(Trecho(RegistradorExigido(registrador, ".+C"), de, ate), registrador);
}

std::string TVornECFSweda::ContadorMFD(int de, int ate, int digitos, const std::string& registrador, int rde,
                                       int rate) {
  const bool mfd = fpMFD;
  const std::string reg = mfd ? "27H" : registrador;
  const int a = mfd ? de : rde;
  const int b = mfd ? ate : rate;
  if (reg.empty()) return std::string();
  // The register may be busy right after a document: asked up to three times.
  // A counter that never came, or came spoiled, raises: a stand-in would be
  // signed as the printer's.
  for (int tentativa = 1;; ++tentativa) {
    if (tentativa > 1) Sleep(100);
    std::string r;
    try {
      r = LeRegistrador(reg);
    } catch (const EVornECFSemResposta&) {
      if (tentativa >= 3) throw;
      continue;
    }
    if (Copy(r, 1, 3) == ".+C")
      return InteiroComZeros(DigitosDaResposta(Trecho(r, a, b), "Contador do registrador " + reg, fpModeloStr),
                             digitos);
    if (tentativa >= 3)
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                                "Resposta inválida ao ler o registrador " + reg);
  }
}

// ---------------------------------------------------------------------------
// Counters

std::string TVornECFSweda::NumCupom() { return ContadorMFD(73, 78, 6, "271", 14, 17); }
std::string TVornECFSweda::NumCCF() { return ContadorMFD(61, 66, 6, "271", 121, 124); }
std::string TVornECFSweda::NumGNF() { return ContadorMFD(49, 54, 6, "271", 117, 120); }
std::string TVornECFSweda::NumGRG() { return ContadorMFD(55, 60, 6, "", 0, 0); }
std::string TVornECFSweda::NumCDC() { return ContadorMFD(79, 82, 4, "", 0, 0); }

std::string TVornECFSweda::NumECF() {
  if (fsNumECFCache.empty()) {
    // Characters 4-6 of every register reply carry the printer's number.
    const std::string r = RegistradorExigido("27F", ".+C");
    fsNumECFCache = InteiroComZeros(DigitosDaResposta(Trecho(r, 4, 6), "NumECF", fpModeloStr), 4);
  }
  return fsNumECFCache;
}

std::string TVornECFSweda::NumCRO() {
  if (fsNumCROCache.empty()) {
    const bool novo = fsSubModeloSweda > SubA;
    const std::string r = RegistradorExigido(novo ? "27G" : "279", ".+C");
    fsNumCROCache = InteiroComZeros(
        DigitosDaResposta(novo ? Trecho(r, 16, 19) : Trecho(r, 116, 119), "NumCRO", fpModeloStr), 4);
  }
  return fsNumCROCache;
}

std::string TVornECFSweda::NumSerie() {
  const int sub = fsSubModeloSweda;
  std::string serie;
  if (sub == SubST) {
    // The 20-character fabrication number; the firmware version follows it
    // from character 28.
    serie = Trim(Trecho(RegistradorExigido("27H", ".+C"), 8, 27));
  } else if (sub >= SubB) {
    serie = Trim(Trecho(RegistradorExigido("273", ".+C"), 13, 21));
  } else {
    serie = Trim(Trecho(RegistradorExigido("272", ".+C"), 8, 18));
  }
  return IdentidadeExigida(serie, "NumSerie", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -./");
}

std::string TVornECFSweda::NumCRZ() {
  const std::string campo = Trecho(RegistradorExigido("271", ".+C"), 41, 44);
  DigitosDaResposta(campo, "NumCRZ", fpModeloStr);
  return campo;
}

std::string TVornECFSweda::IdentidadeExigida(const std::string& valor, const std::string& nome,
                                             const std::string& permitidos) {
  // A byte the printer never writes in this field is the line's damage: the
  // field is refused, never handed on as the printer's.
  if (valor.find_first_not_of(permitidos) != std::string::npos)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" + nome +
                              " ilegível na resposta: " + TextoCampo(valor));
  return valor;
}

std::string TVornECFSweda::NumCOOInicioDia() {
  const int sub = fsSubModeloSweda;
  if (sub == SubA) return Trecho(Registrador("271", ".+C"), 14, 17);
  if (sub >= SubB && sub <= SubD) return Trecho(Registrador("27G", ".+C"), 8, 11);
  return Trecho(Registrador("27H", ".+C"), 49, 54);
}

int TVornECFSweda::NumUltimoItem() {
  // On sub-models A and the unidentified the status letter sits where the
  // item number would be: that layout has no item number.
  if (fsSubModeloSweda <= SubA) return 0;
  return UltimoItemDaResposta(LeRegistrador("28"), 7, 9, fpModeloStr);
}

bool TVornECFSweda::TemNumUltimoItem() { return fsSubModeloSweda > SubA; }

// ---------------------------------------------------------------------------
// Owner and header

bool TVornECFSweda::UltimoProprietario(std::string& registro, char& letra) {
  bool achou = false;
  // Every record is read: one that did not come could be the last owner's.
  for (char l = 'H'; l <= 'L'; ++l) {
    const std::string r = RegistradorExigido(std::string("29") + l, ".+T");
    if (Trim(Trecho(r, 8, 29)).empty()) continue;
    registro = r;
    letra = l;
    achou = true;
  }
  return achou;
}

namespace {
// What the owner records hold: the CNPJ as digits with its punctuation; the
// state and city registrations as letters and digits ("ISENTO" included)
// with theirs.
constexpr const char* CaracteresCNPJ = "0123456789./- ";
constexpr const char* CaracteresInscricao =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789./- ";
}  // namespace

std::string TVornECFSweda::CNPJ() {
  std::string r;
  char l = ' ';
  if (!UltimoProprietario(r, l)) return std::string();
  return IdentidadeExigida(Trim(Trecho(r, 8, 29)), "CNPJ", CaracteresCNPJ);
}

std::string TVornECFSweda::IE() {
  std::string r;
  char l = ' ';
  if (!UltimoProprietario(r, l)) return std::string();
  return IdentidadeExigida(Trim(Trecho(r, 30, 50)), "IE", CaracteresInscricao);
}

std::string TVornECFSweda::IM() {
  std::string r;
  char l = ' ';
  if (!UltimoProprietario(r, l)) return std::string();
  return IdentidadeExigida(Trim(Trecho(r, 51, 66)), "IM", CaracteresInscricao);
}

std::string TVornECFSweda::NumUsuario() {
  std::string r;
  char l = ' ';
  if (!UltimoProprietario(r, l)) return std::string();
  return InteiroComZeros(l - 'H' + 1, 4);
}

std::string TVornECFSweda::Cliche() {
  const std::string r1 = Registrador("291", ".+T");
  const std::string r2 = Registrador("292", ".+T");
  const std::string r3 = Registrador("293", ".+T");
  return Trecho(r1, 12, 51) + "\r\n" + Trecho(r1, 53, 92) + "\r\n" + Trecho(r2, 9, 48) + "\r\n" +
         Trecho(r2, 50, 89) + "\r\n" + Trecho(r3, 9, 48);
}

// ---------------------------------------------------------------------------
// Clock and status

TDateTime TVornECFSweda::DataHora() {
  const Status s = LeStatus28();
  if (!s.Valido) return 0;
  return DataDDMMYY(Copy(s.DataHora, 1, 6), Copy(s.DataHora, 7, 4));
}

TDateTime TVornECFSweda::DataHoraSwBasico() {
  const std::string r = Registrador("29H", ".+T");
  if (r.empty() || CharEm(r, 7) != 'H') return 0;
  const std::string campo = fpMFD ? Trecho(r, 71, 80) : Trecho(r, 67, 76);
  return DataDDMMYY(Copy(campo, 1, 6), Copy(campo, 7, 4));
}

TDateTime TVornECFSweda::DataMovimento() {
  // The movement day the printer shows, or an error: today's date in its
  // place would file the day's records under another day.
  const std::string r = RegistradorExigido("271", ".+C");
  const TDateTime dia = DataDDMMYY(Trecho(r, 8, 13), "");
  if (dia == 0)
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Data do movimento inválida: " + Trecho(r, 8, 13));
  return dia;
}

double TVornECFSweda::Subtotal() {
  const std::string r = LeRegistrador("28");
  const int p = Pos("!", r);
  if (p == 0 || Copy(r, 1, 2) != ".+")
    throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr + "\r\n\r\n" +
                              "Resposta inválida ao ler o registrador 28");
  return DinheiroExigido(Trecho(r, p - 24, p - 13), "28");
}

double TVornECFSweda::TotalPago() {
  if (fsTotalPagoAcumulado >= 0) return fsTotalPagoAcumulado;
  const Status s = LeStatus28();
  if (!s.Valido || s.Letra != 'P') return 0;
  const double pago = RoundTo2(RoundTo2(s.Subtotal) - RoundTo2(s.Restante));
  return std::max(0.0, pago);
}

bool TVornECFSweda::HorarioVerao() {
  const Status s = LeStatus28();
  return s.Valido && s.HorarioVerao;
}

// ---------------------------------------------------------------------------
// Totals

double TVornECFSweda::GrandeTotal() { return TotalRegistro("271", 20, 36); }
double TVornECFSweda::VendaBruta() { return TotalRegistro("271", 45, 56); }
double TVornECFSweda::TotalAcrescimos() { return TotalRegistro("27F", 12, 23); }
double TVornECFSweda::TotalAcrescimosISSQN() { return TotalRegistro("27F", 44, 55); }

double TVornECFSweda::TotalCancelamentos() {
  const std::string r = RegistradorExigido("271", ".+C");
  return RoundTo2(DinheiroExigido(Trecho(r, 61, 72), "271") + DinheiroExigido(Trecho(r, 77, 88), "271"));
}

double TVornECFSweda::TotalCancelamentosISSQN() { return TotalRegistro("272", 28, 39); }
double TVornECFSweda::TotalDescontos() { return TotalRegistro("271", 93, 104); }
double TVornECFSweda::TotalDescontosISSQN() { return TotalRegistro("272", 44, 55); }
double TVornECFSweda::TotalIsencao() { return std::max(0.0, TotalRegistro("273", 22, 33)); }
double TVornECFSweda::TotalIsencaoISSQN() { return TotalRegistro("27J", 80, 91); }
double TVornECFSweda::TotalNaoTributado() { return std::max(0.0, TotalRegistro("273", 34, 45)); }
double TVornECFSweda::TotalNaoTributadoISSQN() { return TotalRegistro("27J", 44, 55); }
double TVornECFSweda::TotalSubstituicaoTributaria() { return std::max(0.0, TotalRegistro("273", 46, 57)); }
double TVornECFSweda::TotalSubstituicaoTributariaISSQN() { return TotalRegistro("27J", 8, 19); }

// ---------------------------------------------------------------------------
// Sensors

bool TVornECFSweda::SensorGaveta() {
  return Copy(LeRegistrador(fsLetraModeloSweda == 'B' ? "22" : "43"), 1, 6) == ".+G000";
}

bool TVornECFSweda::SensorPoucoPapel() { return CharEm(LeRegistrador("23"), 6) == '5'; }

bool TVornECFSweda::SensorCheque() { return CharEm(LeRegistrador("23"), 5) == '0'; }

bool TVornECFSweda::Arredonda() { return fsArredonda; }

// ---------------------------------------------------------------------------
// Rates

void TVornECFSweda::LerAliquotas() {
  TVornECFClass::LerAliquotas();
  try {
    const bool novo = fsSubModeloSweda > SubA;
    bool completa = false;
    const std::string texto = novo ? LeCadeia({{"293", 49, 76}, {"294", 8, 56}, {"295", 8, 35}}, ".+T", completa)
                                   : LeCadeia({{"293", 49, 112}, {"294", 8, 119}, {"295", 8, 71}}, ".+T", completa);
    // A rate missing from a half-read table would refuse every sale on it.
    ExigeTabelaInteira(completa, "Aliquotas");
    const int largura = novo ? 7 : 16;
    for (int k = 1; k <= 15; ++k) {
      const std::string e = Entrada(texto, k, largura);
      const char tipo = CharEm(e, 1);
      int64_t posicao = 0;
      if (!TryStrToInt(Copy(e, 2, 2), posicao) || posicao <= 0 || (tipo != 'T' && tipo != 'S')) continue;
      int64_t taxa = 0;
      if (!TryStrToInt(Trim(novo ? Copy(e, 4, 4) : Copy(e, 9, 4)), taxa)) taxa = 0;
      auto a = std::make_unique<TVornECFAliquota>();
      a->Indice = Copy(e, 1, 3);
      a->Aliquota = static_cast<double>(taxa) / 100.0;
      if (tipo == 'S') a->SetTipo('S');
      fpAliquotas->Add(std::move(a));
    }
  } catch (...) {
    fpAliquotas.reset();
    throw;
  }
}

void TVornECFSweda::LerTotaisAliquota() {
  if (!fpAliquotas) LerAliquotas();
  if (fsSubModeloSweda <= SubA) return;
  std::string texto;
  for (const Faixa& f : {Faixa{"273", 94, 108}, Faixa{"274", 8, 112}, Faixa{"275", 8, 112}}) {
    const std::string r = Registrador(f.registrador, ".+C");
    texto += CompletaDireita(Trecho(r, f.de, f.ate), f.ate - f.de + 1);
  }
  // Each rate takes the total of its own position (the digits of its code),
  // so a free slot before it does not hand it its neighbour's total.
  for (const auto& a : *fpAliquotas) {
    int64_t posicao = 0;
    if (!TryStrToInt(Copy(a->Indice, 2, 2), posicao) || posicao < 1 || posicao > 15) continue;
    a->Total = Dinheiro(Copy(Entrada(texto, static_cast<int>(posicao), 15), 4, 12));
  }
}

TVornECFAliquota* TVornECFSweda::AchaAliquota(std::string& aliquota) {
  std::string a = UpperCase(Trim(aliquota));
  if (Copy(a, 1, 2) == "TT" || Copy(a, 1, 2) == "SS") a = Trim(CopyDe(a, 2));
  const std::string dois = Copy(a, 1, 2);
  if (dois == "SF" || dois == "SN" || dois == "SI") {
    aliquota = dois == "SF" ? "FS1" : (dois == "SN" ? "NS1" : "IS1");
    return nullptr;
  }
  const char primeiro = CharEm(a, 1);
  if (primeiro == 'F' || primeiro == 'I' || primeiro == 'N') {
    aliquota = std::string(1, primeiro) + "  ";
    return nullptr;
  }
  if (primeiro == 'S' || primeiro == 'T') {
    aliquota = std::string("T") + primeiro + CompletaDireita(Copy(a, 2, 2), 2);
    return TVornECFClass::AchaAliquota(aliquota);
  }
  aliquota = a;
  return TVornECFClass::AchaAliquota(aliquota);
}

void TVornECFSweda::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  const std::string taxa = CampoNumerico(aliquota, 100, 4, "Aliquota");
  LerAliquotas();
  auto livre = [this](int p) {
    const std::string n = InteiroComZeros(p, 2);
    return !AchaAliquotaIndice("T" + n) && !AchaAliquotaIndice("S" + n);
  };
  const int pos = PosicaoNovaAliquota(posicao, livre);
  if (pos > 15) throw Exception("Não há espaço para programar novas Aliquotas");
  const char t = (tipo == 'S' || tipo == 's') ? 'S' : 'T';
  const std::string indice = std::string(1, t) + InteiroComZeros(pos, 2);
  const std::string cmd = "33" + indice + taxa;
  // The rate goes to fiscal memory: after a failed exchange the rate table
  // read again tells whether the printer wrote it.
  const bool jaListada = AchaAliquotaIndice(indice) != nullptr;
  bool relida = false;
  EnviaLancamento(
      "ProgramaAliquota", [&] { return EnviaComando(cmd); },
      [this, indice, jaListada, taxa, &relida]() -> TApura {
        return [this, indice, jaListada, taxa, &relida] {
          TLeituraApuracao r;
          if (jaListada) {
            r.Leitura = "Aliquota " + indice + " já programada antes";
            return r;
          }
          LerAliquotas();
          relida = true;
          const TVornECFAliquota* a = AchaAliquotaIndice(indice);
          r.Leitura = "Aliquota " + indice + (a ? " lida: " + FloatToStr(a->Aliquota) : std::string(" ausente"));
          if (!a)
            r.Resultado = TApuracao::NaoFeito;
          else if (std::llround(a->Aliquota * 100) == StrToInt(taxa))
            r.Resultado = TApuracao::Feito;
          return r;
        };
      });
  if (relida) return;  // the list is the printer's, read back
  auto nova = std::make_unique<TVornECFAliquota>();
  nova->Indice = std::string(1, t) + InteiroComZeros(pos, 2);
  nova->Aliquota = aliquota;
  nova->SetTipo(t);
  fpAliquotas->Add(std::move(nova));
}

// ---------------------------------------------------------------------------
// Payment methods

std::string TVornECFSweda::TextoTabelaFormas(bool& completa) {
  const int sub = fsSubModeloSweda;
  if (sub >= SubD)
    return LeCadeia({{"295", 36, 83}, {"296", 8, 119}, {"29Q", 8, 103}, {"29R", 8, 71}}, ".+T", completa);

  // Older layouts: three descriptions in "295" and seven in "296", each
  // register with the permission flags after its descriptions.
  completa = false;
  std::string texto;
  auto flag = [](const std::string& r, int p) {
    const char c = CharEm(r, p);
    return c == 0 ? 'S' : c;
  };
  const std::string r5 = LeRegistrador("295");
  if (Copy(r5, 1, 3) != ".+T") return texto;
  const int f = sub <= SubA ? 72 : 36;
  for (int i = 0; i < 3; ++i)
    texto += std::string(1, flag(r5, f + 45 + i)) + CompletaDireita(Copy(r5, f + 15 * i, 15), 15);
  const std::string r6 = LeRegistrador("296");
  if (Copy(r6, 1, 3) != ".+T") return texto;
  for (int i = 0; i < 7; ++i)
    texto += std::string(1, flag(r6, 113 + i)) + CompletaDireita(Copy(r6, 8 + 15 * i, 15), 15);
  completa = true;
  return texto;
}

void TVornECFSweda::LerFormasPagamento() {
  bool completa = false;
  const std::string texto = TextoTabelaFormas(completa);
  if (!completa) {
    // Neither a half-read table nor the one the printer may have replaced
    // since: the next use reads it again.
    fpFormasPagamento.reset();
    ExigeTabelaInteira(completa, "Formas de Pagamento");
  }
  TVornECFClass::LerFormasPagamento();
  for (int k = 1; k <= 20; ++k) {
    const std::string e = Entrada(texto, k, 16);
    const std::string descricao = TrimRight(Copy(e, 2, 15));
    if (descricao.empty()) break;
    auto fpg = std::make_unique<TVornECFFormaPagamento>();
    fpg->Indice = InteiroComZeros(k, 2);
    fpg->Descricao = descricao;
    fpg->PermiteVinculado = CharEm(e, 1) != 'N';
    fpFormasPagamento->Add(std::move(fpg));
  }
}

void TVornECFSweda::LerTotaisFormaPagamento() {
  if (fsSubModeloSweda <= SubA) return;
  if (!fpFormasPagamento) LerFormasPagamento();
  // Every register is required and every total a number: a total left at 0
  // for a register that did not come would be signed as the day's.
  std::string texto;
  std::vector<Faixa> faixas = {{"276", 8, 119}, {"277", 8, 55}};
  for (const Faixa& f : faixas) {
    const std::string r = RegistradorExigido(f.registrador, ".+C");
    texto += CompletaDireita(Trecho(r, f.de, f.ate), f.ate - f.de + 1);
  }
  if (fsSubModeloSweda == SubST) {
    // Ten more totals, 12 digits each, without the counter in front.
    const std::string r = RegistradorExigido("27L", ".+C");
    for (int i = 0; i < 10; ++i) texto += "0000" + CompletaDireita(Copy(r, 8 + 12 * i, 12), 12);
  }
  std::vector<double> totais;
  for (int a = 1; a <= fpFormasPagamento->Count(); ++a)
    totais.push_back(DinheiroExigido(Copy(Entrada(texto, a, 16), 5, 12), "276/277"));
  int a = 0;
  for (const auto& fpg : *fpFormasPagamento) fpg->Total = totais[static_cast<size_t>(a++)];
}

void TVornECFSweda::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                           const std::string& posicao) {
  const int sub = fsSubModeloSweda;
  if (sub < SubD) permiteVinculado = true;
  const std::string nova =
      (sub >= SubC ? std::string(permiteVinculado ? "S" : "N") : std::string()) + CompletaDireita(Texto(descricao), 15);

  std::string tabela;
  if (sub == SubST) {
    tabela = nova;
  } else {
    // The printer replaces its whole table: it is rebuilt from a fresh read,
    // and only a complete one, so no existing method is lost.
    bool completa = false;
    TextoTabelaFormas(completa);
    if (!completa)
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr +
                                "\r\n\r\nA tabela de Formas de Pagamento não pôde ser lida por inteiro; nada foi "
                                "programado");
    LerFormasPagamento();
    std::vector<std::string> entradas;
    for (const auto& fpg : *fpFormasPagamento)
      entradas.push_back((sub >= SubC ? std::string(fpg->PermiteVinculado ? "S" : "N") : std::string()) +
                         CompletaDireita(fpg->Descricao, 15));
    const int64_t p = StrToIntDef(Trim(posicao), 0);
    if (p >= 1 && p <= 10 && p <= static_cast<int64_t>(entradas.size()))
      entradas.insert(entradas.begin() + (p - 1), nova);
    else
      entradas.push_back(nova);
    for (const std::string& e : entradas) tabela += e;
    const size_t limite = sub >= SubC ? 160 : 150;
    if (tabela.size() > limite) throw Exception("Não há espaço para programar novas Formas de Pagamento");
  }
  // The table goes to fiscal memory: after a failed exchange it is read back.
  const std::string procurada = Trim(Texto(descricao));
  EnviaLancamento(
      "ProgramaFormaPagamento", [&] { return EnviaComando("39" + tabela); },
      [this, procurada] {
        return ApuraTabela("Forma de Pagamento " + procurada, [this, procurada](bool le) {
          if (le || !fpFormasPagamento) LerFormasPagamento();
          int n = 0;
          for (const auto& fpg : *fpFormasPagamento) n += Trim(fpg->Descricao) == procurada ? 1 : 0;
          return n;
        });
      });
  LerFormasPagamento();
}

// ---------------------------------------------------------------------------
// Management report types

void TVornECFSweda::LerRelatoriosGerenciais() {
  TVornECFClass::LerRelatoriosGerenciais();
  if (!fpMFD) return;
  try {
    bool completa = false;
    const std::string descricoes =
        LeCadeia({{"29M", 8, 127}, {"29N", 8, 127}, {"29O", 8, 127}, {"29P", 8, 97}}, ".+T", completa);
    ExigeTabelaInteira(completa, "Relatórios Gerenciais");
    const std::string r27K = Registrador("27K", ".+C");
    ExigeTabelaInteira(!r27K.empty(), "Relatórios Gerenciais");
    const std::string contadores = Trecho(r27K, 8, 127);
    for (int i = 1; i <= 30; ++i) {
      const std::string bruto = Entrada(descricoes, i, 15);
      const std::string descricao = Trim(bruto);
      // A free slot is filled with the byte 255.
      if (descricao.empty() || static_cast<unsigned char>(CharEm(bruto, 2)) == 255) continue;
      auto rg = std::make_unique<TVornECFRelatorioGerencial>();
      rg->Indice = InteiroComZeros(i, 2);
      rg->Descricao = descricao;
      rg->Contador = static_cast<int>(StrToIntDef(Trim(Entrada(contadores, i, 4)), 0));
      fpRelatoriosGerenciais->Add(std::move(rg));
    }
  } catch (...) {
    fpRelatoriosGerenciais.reset();
    throw;
  }
}

void TVornECFSweda::ProgramaRelatorioGerencial(std::string& descricao, const std::string& posicao) {
  LerRelatoriosGerenciais();
  descricao = Trim(descricao);
  if (!fpMFD) throw Exception("Impressoras sem MFD não suportam Programação de Relatórios Gerenciais");
  for (const auto& rg : *fpRelatoriosGerenciais)
    if (rg->Descricao == descricao) throw Exception("Relatório Gerencial (" + descricao + ") já existe.");
  int64_t pos = StrToIntDef(posicao, 0);
  if (pos < 2 || pos > 30) {
    pos = 2;
    while (pos <= 30 && AchaRGIndice(InteiroComZeros(pos, 2))) ++pos;
  }
  if (pos > 30) throw Exception("Não há espaço para programar novos RGs");
  const std::string procurada = Trim(Texto(descricao));
  EnviaLancamento(
      "ProgramaRelatorioGerencial", [&] { return EnviaComando("32" + CompletaDireita(Texto(descricao), 15)); },
      [this, procurada] {
        return ApuraTabela("Relatório Gerencial " + procurada, [this, procurada](bool le) {
          if (le || !fpRelatoriosGerenciais) LerRelatoriosGerenciais();
          int n = 0;
          for (const auto& rg : *fpRelatoriosGerenciais) n += Trim(rg->Descricao) == procurada ? 1 : 0;
          return n;
        });
      });
  LerRelatoriosGerenciais();
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

std::string TVornECFSweda::TextoTabelaCNF(bool& completa) {
  if (fsSubModeloSweda > SubA)
    return LeCadeia({{"297", 8, 127},
                     {"298", 8, 127},
                     {"299", 8, 127},
                     {"29A", 8, 127},
                     {"29B", 8, 127},
                     {"29C", 8, 127},
                     {"29D", 8, 67}},
                    ".+T", completa);
  return LeCadeia({{"297", 8, 127}, {"298", 8, 127}, {"299", 8, 67}}, ".+T", completa);
}

void TVornECFSweda::LerComprovantesNaoFiscais() {
  bool completa = false;
  const std::string texto = TextoTabelaCNF(completa);
  if (!completa) return;
  TVornECFClass::LerComprovantesNaoFiscais();
  // The first two slots are the printer's own ("A " and "B "); the types
  // the user programs follow as 01, 02, ...
  const int entradas = static_cast<int>(texto.size()) / 15;
  for (int i = 1; i <= entradas; ++i) {
    const std::string descricao = Trim(Entrada(texto, i, 15));
    if (descricao.empty()) continue;
    auto cnf = std::make_unique<TVornECFComprovanteNaoFiscal>();
    cnf->Indice = i == 1 ? "A " : (i == 2 ? "B " : InteiroComZeros(i - 2, 2));
    cnf->Descricao = descricao;
    fpComprovantesNaoFiscais->Add(std::move(cnf));
  }
}

void TVornECFSweda::LerTotaisComprovanteNaoFiscal() {
  // The oldest layout keeps no non-fiscal totals: a 0 would be signed as a
  // day without supplies, withdrawals or non-fiscal receipts.
  if (fsSubModeloSweda <= SubA)
    throw EVornECFErro("Impressora " + fpModeloStr + " não informa os totais dos Comprovantes Não Fiscais");
  if (!fpComprovantesNaoFiscais) LerComprovantesNaoFiscais();
  ExigeTabelaInteira(fpComprovantesNaoFiscais != nullptr, "Comprovantes Não Fiscais");
  // One entry per slot of the types table, in its order: the printer's own
  // slots "A " (supply) and "B " (withdrawal) first, at characters 56-87 of
  // "277", then 01, 02, ... Every register is required: the day's
  // non-fiscal total is the sum of all of them, never of those that came.
  std::string texto;
  std::vector<Faixa> faixas = {{"277", 56, 119}, {"278", 8, 119}, {"279", 8, 119}, {"27A", 8, 119},
                               {"27B", 8, 119},  {"27C", 8, 119}, {"27D", 8, 119}, {"27E", 8, 103}};
  for (const Faixa& f : faixas) {
    const std::string r = RegistradorExigido(f.registrador, ".+C");
    texto += CompletaDireita(Trecho(r, f.de, f.ate), f.ate - f.de + 1);
  }
  // Each type takes the total of its own slot, so a free slot before it
  // does not hand it its neighbour's total. Read whole before any is set.
  struct Lido {
    TVornECFComprovanteNaoFiscal* cnf;
    int contador;
    double total;
  };
  std::vector<Lido> lidos;
  for (const auto& cnf : *fpComprovantesNaoFiscais) {
    int slot = 0;
    int64_t n = 0;
    if (cnf->Indice == "A ")
      slot = 1;
    else if (cnf->Indice == "B ")
      slot = 2;
    else if (TryStrToInt(cnf->Indice, n) && n >= 1 && n <= 50)
      slot = static_cast<int>(n) + 2;
    else
      continue;
    const std::string e = Entrada(texto, slot, 16);
    const int contador = static_cast<int>(DigitosDaResposta(Copy(e, 1, 4), "Contador não fiscal", fpModeloStr));
    lidos.push_back({cnf.get(), contador, DinheiroExigido(Copy(e, 5, 12), "277-27E")});
  }
  for (const Lido& l : lidos) {
    l.cnf->Contador = l.contador;
    l.cnf->Total = l.total;
  }
}

void TVornECFSweda::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                 const std::string& posicao) {
  std::string t = Trim(tipo).empty() ? "+" : tipo;
  if (t != "&" && t != "+" && t != "-")
    throw Exception(
        "Os Tipos válidos para Sweda são:\r\n&  Criaçao de um novo Grupo (Titulo)\r\n+  Entrada de Recursos\r\n-  "
        "Saida de Recursos\r\n\r\nDentro de um Grupo (titulo) deve ter\r\napenas legendas de mesmo sinal");
  const std::string nova = CompletaDireita(t + Texto(descricao), 15);

  std::string tabela;
  if (fsSubModeloSweda == SubST) {
    tabela = nova;
  } else {
    // The printer replaces its whole table: it is rebuilt from a fresh and
    // complete read, so no existing type is lost.
    bool completa = false;
    TextoTabelaCNF(completa);
    if (completa) LerComprovantesNaoFiscais();
    if (!completa || !fpComprovantesNaoFiscais)
      throw EVornECFSemResposta("Erro retornado pela Impressora: " + fpModeloStr +
                                "\r\n\r\nA tabela de Comprovantes não Fiscais não pôde ser lida por inteiro; nada "
                                "foi programado");
    std::vector<std::string> entradas;
    for (const auto& cnf : *fpComprovantesNaoFiscais)
      if (cnf->Indice != "A " && cnf->Indice != "B ") entradas.push_back(CompletaDireita(cnf->Descricao, 15));
    const int64_t p = StrToIntDef(Trim(posicao), 0);
    if (p >= 1 && p <= 50 && p <= static_cast<int64_t>(entradas.size()))
      entradas.insert(entradas.begin() + (p - 1), nova);
    else
      entradas.push_back(nova);
    for (const std::string& e : entradas) tabela += e;
  }
  if (tabela.size() > 750) throw Exception("Não há espaço para programar novos Comprovantes não Fiscais");
  const std::string procurada = Trim(nova);
  EnviaLancamento(
      "ProgramaComprovanteNaoFiscal", [&] { return EnviaComando("38N" + tabela); },
      [this, procurada] {
        return ApuraTabela("Comprovante Não Fiscal " + procurada, [this, procurada](bool le) {
          // A chain of reads that broke leaves no list: the reading fails.
          if (le || !fpComprovantesNaoFiscais) {
            fpComprovantesNaoFiscais.reset();
            LerComprovantesNaoFiscais();
          }
          ExigeTabelaInteira(fpComprovantesNaoFiscais != nullptr, "Comprovantes Não Fiscais");
          int n = 0;
          for (const auto& cnf : *fpComprovantesNaoFiscais) n += Trim(cnf->Descricao) == procurada ? 1 : 0;
          return n;
        });
      });
  LerComprovantesNaoFiscais();
}

TVornECFComprovanteNaoFiscal* TVornECFSweda::AchaCNFDescricao(const std::string& descricao, bool buscaExata) {
  TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais();
  if (!lista) return nullptr;
  const std::string chave = AnsiUpperCase(Trim(descricao));
  const int64_t n = static_cast<int64_t>(chave.size());
  for (const auto& cnf : *lista) {
    const std::string d = AnsiUpperCase(cnf->Descricao);
    for (int inicio = 1; inicio <= 2; ++inicio) {
      // The second character lets the sign in front of the description be
      // skipped.
      const bool confere = buscaExata ? CopyDe(d, inicio) == chave : Copy(d, inicio, n) == chave;
      if (confere) return cnf.get();
    }
  }
  return nullptr;
}

}  // namespace vorn
