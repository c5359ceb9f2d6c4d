// FiscNET tables (tax rates, payment methods, non-fiscal receipt types), the
// daily and fiscal-memory readings, the electronic-journal readings and
// mirror, and the Z-report data text.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "core/VornUtil.h"
#include "core/VornZ.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/TabelaLidaDeNovo.h"
#include "drivers/fiscnet/VornECFFiscNET.h"
#include "platform/Relogio.h"

namespace vorn {

namespace {

// Positions (1-based) of the record of the last Z reduction.
constexpr int ZGrandeTotal = 3;        // 18 digits
constexpr int ZCancelamentos = 21;     // 14
constexpr int ZDescontos = 35;         // 14
constexpr int ZAliquotas = 113;        // 16 x 14
constexpr int ZQuantidadeAliquotas = 16;
constexpr int ZIsencao = 337;          // 14
constexpr int ZNaoTributado = 351;     // 14
constexpr int ZSubstituicao = 365;     // 14
constexpr int ZNaoFiscais = 379;       // 9 x 14
constexpr int ZQuantidadeNaoFiscais = 9;
constexpr int ZCOO = 569;              // 6
constexpr int ZDataMovimento = 583;    // ddmmyy
constexpr int ZAcrescimos = 589;       // 14

bool SoDigitos(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A money field of the record, in cents. A field that is not all digits (a
// short or damaged record) has no value: its line is left out rather than
// written as some other figure.
std::optional<double> CentavosZ(const std::string& r, int posicao, int digitos) {
  const std::string campo = Copy(r, posicao, digitos);
  if (static_cast<int>(campo.size()) != digitos || !SoDigitos(campo)) return std::nullopt;
  return RoundTo2(static_cast<double>(StrToInt(campo)) / 100.0);
}

// The code a table entry's reply names: the one asked for, or the reply is
// not that entry's (a digit the line spoiled would file the entry, and its
// day's total, under another code).
std::string CodigoRespondido(const std::string& valor, int codigo, const std::string& nome) {
  int64_t v = 0;
  if (!TryStrToInt(Trim(valor), v) || v != codigo)
    throw EVornECFSemResposta("Resposta do ECF inválida: " + nome + " \"" + TextoCampo(valor) + "\" em vez de " +
                              IntToStr(codigo));
  return Trim(valor);
}

// The fields of the record of the last Z that the text takes, each a run of
// digits. Anything else is a record the line spoiled (or cut short), which is
// read again rather than written with a figure left out.
void ConfereRegistroZ(const std::string& r) {
  struct Campo {
    int posicao, digitos;
  };
  static const Campo campos[] = {{ZGrandeTotal, 18},  {ZCancelamentos, 14}, {ZDescontos, 14},
                                 {ZAliquotas, 14 * ZQuantidadeAliquotas},   {ZIsencao, 14},
                                 {ZNaoTributado, 14}, {ZSubstituicao, 14},
                                 {ZNaoFiscais, 14 * ZQuantidadeNaoFiscais}, {ZCOO, 6},
                                 {ZDataMovimento, 6}, {ZAcrescimos, 14}};
  for (const Campo& c : campos) {
    const std::string campo = Copy(r, c.posicao, c.digitos);
    if (static_cast<int>(campo.size()) != c.digitos || !SoDigitos(campo))
      throw EVornECFSemResposta("Resposta do ECF inválida: DadosUltimaReducaoZ, posição " + IntToStr(c.posicao) +
                                " \"" + TextoCampo(campo) + "\"");
  }
}

// Whole days between two moments.
int Dias(TDateTime inicial, TDateTime final) {
  const double d = std::fabs(final - inicial);
  return std::isfinite(d) && d < 1e6 ? static_cast<int>(d) : 0;
}

std::string DoisDigitos(int n) { return InteiroComZeros(n, 2); }

// The codes from `de` to `ate`, in order.
std::vector<int> Codigos(int de, int ate) {
  std::vector<int> r;
  for (int c = de; c <= ate; ++c) r.push_back(c);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The scan shared by the three tables

void TVornECFFiscNET::VarreTabela(const std::string& comando, const std::string& parametro,
                                  const std::vector<int>& codigos, const std::string& codigoLivre,
                                  const std::function<void(int codigo)>& acrescenta,
                                  const std::function<void()>& descarta) {
  try {
    for (int codigo : codigos) {
      try {
        Comando(comando);
        fsComando->AddParamInteger(parametro, codigo);
        Envia();
      } catch (const EVornECFFiscNETErro& e) {
        if (e.Nome(codigoLivre)) continue;
        throw;
      }
      acrescenta(codigo);
    }
  } catch (...) {
    // A half-read table would sell on the wrong rates or pay on the wrong
    // method: no table, and the caller learns why.
    descarta();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFFiscNET::LerAliquotas() {
  TVornECFClass::LerAliquotas();
  VarreTabela(
      "LeAliquota", "CodAliquotaProgramavel", Codigos(0, 15), "ErroCMDAliquotaNaoCarregada",
      [this](int codigo) {
        auto a = std::make_unique<TVornECFAliquota>();
        a->Indice = CodigoRespondido(Valor("CodAliquotaProgramavel"), codigo, "CodAliquotaProgramavel");
        try {
          a->Aliquota = TextoParaReal(Valor("PercentualAliquota"));
        } catch (const EConvertError&) {
          throw EVornECFSemResposta("Resposta do ECF inválida: PercentualAliquota \"" + Valor("PercentualAliquota") +
                                    "\" da alíquota " + IntToStr(codigo));
        }
        const char icms =
            static_cast<char>(std::toupper(static_cast<unsigned char>(CharEm(Valor("AliquotaICMS"), 1))));
        a->SetTipo(icms == 'F' || icms == 'N' ? 'S' : 'T');
        fpAliquotas->Add(std::move(a));
      },
      [this] { fpAliquotas.reset(); });
}

void TVornECFFiscNET::LerTotaisAliquota() {
  TVornECFAliquotas* lista = Aliquotas();
  if (!lista) return;
  for (const auto& a : *lista)
    if (a) a->Total = LeMoeda("TotalDiaValorAliquota[" + Trim(a->Indice) + "]");
}

TVornECFAliquota* TVornECFFiscNET::AchaAliquota(std::string& aliquota) {
  // The special rates have codes of their own and no entry in the list.
  const std::string prefixo = Copy(aliquota, 1, 2);
  if (prefixo == "SF") { aliquota = "-11"; return nullptr; }
  if (prefixo == "SN") { aliquota = "-13"; return nullptr; }
  if (prefixo == "SI") { aliquota = "-12"; return nullptr; }
  switch (CharEm(aliquota, 1)) {
    case 'F': aliquota = "-2"; return nullptr;
    case 'I': aliquota = "-3"; return nullptr;
    case 'N': aliquota = "-4"; return nullptr;
    case 'T': {
      const std::string numero = Copy(aliquota, 2, 2);
      bool ok = !numero.empty();
      for (char c : numero) ok = ok && c >= '0' && c <= '9';
      if (!ok) throw EVornECFCMDInvalido("Aliquota Inválida: " + aliquota);
      aliquota = "T" + IntToStr(StrToInt(numero));
      break;
    }
    default: break;
  }
  return TVornECFClass::AchaAliquota(aliquota);
}

void TVornECFFiscNET::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  tipo = static_cast<char>(std::toupper(static_cast<unsigned char>(tipo)));
  if (tipo != 'S') tipo = 'T';
  TVornECFFiscNETComando::ConfereDouble("PercentualAliquota", aliquota);
  // A rate written to fiscal memory is never written twice on a guess: the
  // rates of this value and kind are counted before, and after a failure.
  auto iguais = [this, aliquota, tipo] {
    TVornECFAliquotas* lista = Aliquotas();
    if (!lista) throw EVornECFSemResposta("Não foi possível ler a tabela de alíquotas da impressora");
    int64_t n = 0;
    for (const auto& a : *lista)
      if (a && a->Tipo() == tipo && std::llround(a->Aliquota * 100.0) == std::llround(aliquota * 100.0)) ++n;
    return n;
  };
  const int64_t antes = LeAntesDoLancamento("Alíquotas", iguais);
  bool apurada = false;
  Lancamento(
      "ProgramaAliquota",
      [&] {
        Comando("DefineAliquota");
        fsComando->AddParamBool("AliquotaICMS", tipo == 'T');
        fsComando->AddParamInteger("CodAliquotaProgramavel", StrToIntDef(Trim(posicao), -1));
        fsComando->AddParamString("DescricaoAliquota",
                                  std::string(tipo == 'T' ? "ICMS: " : "ISS: ") + FloatToStr(aliquota) + "%");
        fsComando->AddParamDouble("PercentualAliquota", aliquota);
        Envia();
      },
      [&] {
        apurada = true;
        fpAliquotas.reset();
        return ComparaContador("Alíquotas de " + FloatToStr(aliquota) + "%", antes, iguais(), 1);
      });
  // Settled by reading the table again: the list already holds the rate.
  if (apurada) return;
  if (fpAliquotas) {
    auto a = std::make_unique<TVornECFAliquota>();
    a->Indice = Valor("CodAliquotaProgramavel");
    a->Aliquota = aliquota;
    a->SetTipo(tipo);
    fpAliquotas->Add(std::move(a));
  }
}

// ---------------------------------------------------------------------------
// Entries written to a table

bool TVornECFFiscNET::ProgramaNaTabela(const std::string& operacao, const std::string& tabela,
                                       const std::string& descricao, const std::function<int64_t()>& conta,
                                       const std::function<void()>& esquece, const std::function<void()>& envia) {
  // Written to the printer's memory, never twice on a guess: the entries of
  // that name are counted before, and after a failed exchange.
  const int64_t antes = LeAntesDoLancamento(tabela, conta);
  bool relida = false;
  Lancamento(operacao, envia, [&] {
    relida = true;
    esquece();
    return ComparaContador(tabela + " \"" + descricao + "\"", antes, conta(), 1);
  });
  return relida;
}

// ---------------------------------------------------------------------------
// Payment methods

void TVornECFFiscNET::LerFormasPagamento() {
  TVornECFClass::LerFormasPagamento();
  // Money (-2) first, then the programmable methods.
  std::vector<int> codigos = Codigos(0, 14);
  codigos.insert(codigos.begin(), -2);
  VarreTabela(
      "LeMeioPagamento", "CodMeioPagamentoProgram", codigos, "ErroCMDFormaPagamentoIndefinida",
      [this](int codigo) {
        auto f = std::make_unique<TVornECFFormaPagamento>();
        f->Indice = CodigoRespondido(Valor("CodMeioPagamentoProgram"), codigo, "CodMeioPagamentoProgram");
        f->Descricao = Valor("NomeMeioPagamento");
        const char v =
            static_cast<char>(std::toupper(static_cast<unsigned char>(CharEm(Valor("PermiteVinculado"), 1))));
        f->PermiteVinculado = v == 'T' || v == 'Y';
        fpFormasPagamento->Add(std::move(f));
      },
      [this] { fpFormasPagamento.reset(); });
}

void TVornECFFiscNET::LerTotaisFormaPagamento() {
  TVornECFFormasPagamento* lista = FormasPagamento();
  if (!lista) return;
  // Each method takes the total of its own code (money is -2), so a free
  // code before it does not hand it its neighbour's total.
  for (const auto& f : *lista) {
    if (!f) continue;
    int64_t codigo = 0;
    if (!TryStrToInt(Trim(f->Indice), codigo)) continue;
    if (codigo == -2)
      f->Total = LeMoeda("TotalDiaDinheiro");
    else if (codigo >= 0 && codigo <= 99)
      f->Total = LeMoeda("TotalDiaMeioPagamento[" + DoisDigitos(static_cast<int>(codigo)) + "]");
  }
}

void TVornECFFiscNET::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                             const std::string& posicao) {
  // Settled by reading the table again: the list then holds the method.
  if (ProgramaNaTabela(
          "ProgramaFormaPagamento", "Formas de Pagamento", descricao,
          [this, &descricao] { return EntradasComDescricao(FormasPagamento(), descricao, "formas de pagamento"); },
          [this] { fpFormasPagamento.reset(); },
          [&] {
            Comando("DefineMeioPagamento");
            fsComando->AddParamInteger("CodMeioPagamentoProgram", StrToIntDef(Trim(posicao), -1));
            fsComando->AddParamString("DescricaoMeioPagamento", descricao);
            fsComando->AddParamString("NomeMeioPagamento", descricao);
            fsComando->AddParamBool("PermiteVinculado", permiteVinculado);
            Envia();
          }))
    return;
  if (fpFormasPagamento) {
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = Valor("CodMeioPagamentoProgram");
    f->Descricao = descricao;
    f->PermiteVinculado = permiteVinculado;
    fpFormasPagamento->Add(std::move(f));
  }
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

void TVornECFFiscNET::LerComprovantesNaoFiscais() {
  TVornECFClass::LerComprovantesNaoFiscais();
  VarreTabela(
      "LeNaoFiscal", "CodNaoFiscal", Codigos(0, 14), "ErroCMDNaoFiscalIndefinido",
      [this](int codigo) {
        auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
        c->Indice = CodigoRespondido(Valor("CodNaoFiscal"), codigo, "CodNaoFiscal");
        c->Descricao = Valor("NomeNaoFiscal");
        fpComprovantesNaoFiscais->Add(std::move(c));
      },
      [this] { fpComprovantesNaoFiscais.reset(); });
}

void TVornECFFiscNET::LerTotaisComprovanteNaoFiscal() {
  TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais();
  if (!lista) return;
  // Each type takes the figures of its own code, free codes before it or not.
  for (const auto& c : *lista) {
    if (!c) continue;
    int64_t codigo = 0;
    if (!TryStrToInt(Trim(c->Indice), codigo) || codigo < 0 || codigo > 99) continue;
    const std::string n = DoisDigitos(static_cast<int>(codigo));
    c->Total = LeMoeda("TotalDiaNaoFiscal[" + n + "]");
    c->Contador = static_cast<int>(LeInteiro("CON[" + n + "]"));
  }
}

void TVornECFFiscNET::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                   const std::string& posicao) {
  const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(CharEm(tipo, 1))));
  // Settled by reading the table again: the list then holds the type.
  if (ProgramaNaTabela(
          "ProgramaComprovanteNaoFiscal", "Comprovantes não Fiscais", descricao,
          [this, &descricao] {
            return EntradasComDescricao(ComprovantesNaoFiscais(), descricao, "comprovantes não fiscais");
          },
          [this] { fpComprovantesNaoFiscais.reset(); },
          [&] {
            Comando("DefineNaoFiscal");
            fsComando->AddParamInteger("CodNaoFiscal", StrToIntDef(Trim(posicao), -1));
            fsComando->AddParamString("DescricaoNaoFiscal", descricao);
            fsComando->AddParamString("NomeNaoFiscal", descricao);
            fsComando->AddParamBool("TipoNaoFiscal", !(t == '-' || t == '0' || t == 'F'));
            Envia();
          }))
    return;
  if (fpComprovantesNaoFiscais) {
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = Valor("CodNaoFiscal");
    c->Descricao = descricao;
    fpComprovantesNaoFiscais->Add(std::move(c));
  }
}

// ---------------------------------------------------------------------------
// Readings

void TVornECFFiscNET::CapturaImpressao(TLinhas& linhas, int pausaMs) {
  Sleep(pausaMs);
  linhas.clear();
  std::string texto;
  for (int pedacos = 0;; ++pedacos) {
    if (pedacos >= MaximoPedacosImpressao)
      throw EVornECFSemResposta("Impressora " + fpModeloStr + " não terminou o texto da leitura após " +
                                IntToStr(MaximoPedacosImpressao) + " pedaços");
    Comando("LeImpressao");
    Envia();
    const std::string pedaco = Valor("TextoImpressao");
    if (pedaco.empty()) break;
    texto += pedaco;
    Sleep(100);
  }
  linhas = LinhasDeTexto(fiscnet::LimpaTextoImpressao(texto, fpColunas));
}

void TVornECFFiscNET::LeituraX() {
  Comando("EmiteLeituraX", 30);
  fsComando->AddParamString("Destino", "I");
  fsComando->AddParamString("Operador", fpOperador);
  Envia();
}

void TVornECFFiscNET::LeituraXSerial(TLinhas& linhas) {
  Comando("EmiteLeituraX", 10);
  fsComando->AddParamString("Destino", "S");
  fsComando->AddParamString("Operador", fpOperador);
  Envia();
  CapturaImpressao(linhas, 500);
}

void TVornECFFiscNET::ReducaoZ(TDateTime dataHora) {
  LeNaoFiscaisAntesZ();
  // The reduction moves the CRZ on by one.
  const int64_t crz = InteiroAntes("CRZ");
  auto reduz = [this, crz](bool comHora, TDateTime hora) {
    Lancamento(
        "ReducaoZ",
        [&] {
          Comando("EmiteReducaoZ", 900);
          if (comHora) fsComando->AddParamDateTime("Hora", 'H', hora);
          fsComando->AddParamString("Operador", fpOperador);
          Envia();
        },
        ApuraInteiro("CRZ", crz, 1, LarguraDesconhecida));
  };
  const bool comHora = dataHora != 0;
  try {
    try {
      reduz(comHora, dataHora);
    } catch (const EVornECFFiscNETErro& e) {
      // A printer that refuses the time it was given (8092) reduces on its
      // own clock.
      if (!comHora || e.CodRetorno() != 8092) throw;
      reduz(false, 0);
    }
  } catch (const EVornECFResultadoDesconhecido&) {
    throw;  // the reduction may stand: its figures stay ready for its record
  } catch (...) {
    fsNaoFiscaisAntesZ.Esquece();  // not made: the figures belong to no reduction
    throw;
  }
}

void TVornECFFiscNET::LeNaoFiscaisAntesZ() {
  fsNaoFiscaisAntesZ.Le(
      [this] {
        LerTotaisComprovanteNaoFiscal();
        const TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais();
        if (!lista)
          throw EVornECFSemResposta("Não foi possível ler a tabela de comprovantes não fiscais da impressora");
        std::vector<TVornZNaoFiscal> totais;
        for (const auto& c : *lista)
          if (c) totais.push_back({c->Indice, c->Descricao, c->Total});
        return totais;
      },
      [this] { return LeInteiro("COO"); },
      [this](const std::string& m) { GravaLog(fpModeloStr + ": " + m); });
}

void TVornECFFiscNET::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  Comando("EmiteLeituraMF", reducaoFinal - reducaoInicial + 30);
  fsComando->AddParamString("Destino", "I");
  fsComando->AddParamBool("LeituraSimplificada", simplificada);
  fsComando->AddParamString("Operador", fpOperador);
  fsComando->AddParamInteger("ReducaoFinal", reducaoFinal);
  fsComando->AddParamInteger("ReducaoInicial", reducaoInicial);
  Envia();
}

void TVornECFFiscNET::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  Comando("EmiteLeituraMF", Dias(dataInicial, dataFinal) + 30);
  fsComando->AddParamDateTime("DataFinal", 'D', dataFinal);
  fsComando->AddParamDateTime("DataInicial", 'D', dataInicial);
  fsComando->AddParamString("Destino", "I");
  fsComando->AddParamBool("LeituraSimplificada", simplificada);
  fsComando->AddParamString("Operador", fpOperador);
  Envia();
}

void TVornECFFiscNET::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                                 bool simplificada) {
  Comando("EmiteLeituraMF", reducaoFinal - reducaoInicial + 30);
  fsComando->AddParamString("Destino", "S");
  fsComando->AddParamBool("LeituraSimplificada", simplificada);
  fsComando->AddParamString("Operador", fpOperador);
  fsComando->AddParamInteger("ReducaoFinal", reducaoFinal);
  fsComando->AddParamInteger("ReducaoInicial", reducaoInicial);
  Envia();
  CapturaImpressao(linhas, 500);
}

void TVornECFFiscNET::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                                 bool simplificada) {
  Comando("EmiteLeituraMF", Dias(dataInicial, dataFinal) + 30);
  fsComando->AddParamDateTime("DataFinal", 'D', dataFinal);
  fsComando->AddParamDateTime("DataInicial", 'D', dataInicial);
  fsComando->AddParamString("Destino", "S");
  fsComando->AddParamBool("LeituraSimplificada", simplificada);
  fsComando->AddParamString("Operador", fpOperador);
  Envia();
  CapturaImpressao(linhas, 500);
}

void TVornECFFiscNET::LeituraMFDSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                       TVornECFTiposDocumento documentos) {
  Comando("EmiteLeituraFitaDetalhe", Dias(dataInicial, dataFinal) + 5);
  fsComando->AddParamDateTime("DataFinal", 'D', dataFinal);
  fsComando->AddParamDateTime("DataInicial", 'D', dataInicial);
  fsComando->AddParamString("Destino", "S");
  fsComando->AddParamString("TipoDocumento", fiscnet::ListaTiposDocumento(documentos));
  Envia();
  CapturaImpressao(linhas, 500);
}

void TVornECFFiscNET::LeituraMFDSerial(int cooInicial, int cooFinal, TLinhas& linhas,
                                       TVornECFTiposDocumento documentos) {
  Comando("EmiteLeituraFitaDetalhe", cooFinal - cooInicial + 5);
  fsComando->AddParamInteger("COOFinal", cooFinal);
  fsComando->AddParamInteger("COOInicial", cooInicial);
  fsComando->AddParamString("Destino", "S");
  fsComando->AddParamString("TipoDocumento", fiscnet::ListaTiposDocumento(documentos));
  Envia();
  CapturaImpressao(linhas, 400);
}

void TVornECFFiscNET::EspelhoMFD_DLL(TDateTime dataInicial, TDateTime dataFinal, const std::string& nomeArquivo,
                                     TVornECFTiposDocumento documentos) {
  (void)documentos;
  Comando("EmiteLeituraFitaDetalhe", Dias(dataInicial, dataFinal) + 5);
  fsComando->AddParamDateTime("DataFinal", 'D', dataFinal);
  fsComando->AddParamDateTime("DataInicial", 'D', dataInicial);
  fsComando->AddParamString("Destino", "S");
  Envia();
  Sleep(500);
  // Each piece goes to the file as it comes, so what was read stays there
  // when a later piece fails.
  for (int pedacos = 0;; ++pedacos) {
    if (pedacos >= MaximoPedacosImpressao)
      throw EVornECFSemResposta("Impressora " + fpModeloStr + " não terminou o texto da leitura após " +
                                IntToStr(MaximoPedacosImpressao) + " pedaços");
    Comando("LeImpressao");
    Envia();
    const std::string pedaco = Valor("TextoImpressao");
    if (pedaco.empty()) break;
    GravaLinhaArquivo(nomeArquivo, pedaco, true);
    Sleep(100);
  }
}

// ---------------------------------------------------------------------------
// Z-report data

std::string TVornECFFiscNET::DadosUltimaReducaoZ() {
  const std::string r = LeTexto("DadosUltimaReducaoZ", ConfereRegistroZ);

  // Every figure is read or the whole text fails: a day file built from a
  // record with a line left out would carry a counter or total the printer
  // never gave (CRZ 000000, a day without its rates). The caller that can wait
  // asks again later.
  auto tenta = [](auto&& parte) { parte(); };

  TVornDadosReducaoZ d;
  {
    const std::string data = Copy(r, ZDataMovimento, 6);
    TDateTime dia = 0;
    int64_t dd = 0, mm = 0, aa = 0;
    if (SoDigitos(data) && data.size() == 6 && TryStrToInt(data.substr(0, 2), dd) &&
        TryStrToInt(data.substr(2, 2), mm) && TryStrToInt(data.substr(4, 2), aa) &&
        TryEncodeDate(static_cast<int>(2000 + aa), static_cast<int>(mm), static_cast<int>(dd), dia))
      d.DataMovimento = dia;
  }
  tenta([&] { d.NumSerie = NumSerie(); });
  tenta([&] {
    const std::string loja = NumLoja();
    const std::string ecf = NumECF();
    d.NumLoja = loja;
    d.NumECF = ecf;
  });
  if (const std::string coo = Copy(r, ZCOO, 6); coo.size() == 6 && SoDigitos(coo)) d.NumCOO = coo;
  tenta([&] { d.NumCRZ = NumCRZ(); });
  tenta([&] { d.NumCRO = NumCRO(); });

  // A list that cannot be read fails the text: a sales total without its
  // rates would be a wrong figure.
  tenta([&] {
    TVornECFAliquotas* lista = Aliquotas();
    std::vector<TVornZAliquota> aliquotas;
    if (lista) {
      // Each rate takes the field of its own code (0 to 15), so a free code
      // before it does not hand it its neighbour's total.
      for (const auto& a : *lista) {
        if (!a) continue;
        int64_t k = -1;
        if (!TryStrToInt(Trim(a->Indice), k) || k < 0 || k >= ZQuantidadeAliquotas) continue;
        const std::optional<double> total = CentavosZ(r, ZAliquotas + 14 * static_cast<int>(k), 14);
        if (!total) {
          d.AliquotasIncompletas = true;
          break;
        }
        aliquotas.push_back({a->Indice, a->Tipo(), a->Aliquota, *total});
      }
    }
    if (!lista) throw EVornECFSemResposta("Não foi possível ler a tabela de alíquotas da impressora");
    d.Aliquotas = std::move(aliquotas);
  });

  {
    const auto st = CentavosZ(r, ZSubstituicao, 14);
    const auto nt = CentavosZ(r, ZNaoTributado, 14);
    const auto is = CentavosZ(r, ZIsencao, 14);
    if (st) d.TotalSubstituicaoTributaria = st;
    if (nt) d.TotalNaoTributado = nt;
    if (is) d.TotalIsencao = is;
  }

  // The record holds the totals of the non-fiscal types of codes 0 to 8
  // only. The record of the Z this driver made takes the whole list read
  // just before it; one whose reading failed leaves the list as not read, so
  // the day waits for it rather than carry part of the figure.
  if (!fsNaoFiscaisAntesZ.Preenche(Copy(r, ZCOO, 6), d)) {
    // Without that reading (a record read by a program started after the
    // Z): each type of code 0 to 8 takes the field of its own code. A type
    // of a higher code has no total in the record: its line is left out and
    // so is the day's non-fiscal total, which waits rather than carry part
    // of the figure.
    TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais();
    if (!lista)
      throw EVornECFSemResposta("Não foi possível ler a tabela de comprovantes não fiscais da impressora");
    std::vector<TVornZNaoFiscal> naoFiscais;
    for (const auto& c : *lista) {
      if (!c) continue;
      int64_t k = -1;
      if (!TryStrToInt(Trim(c->Indice), k) || k < 0 || k >= ZQuantidadeNaoFiscais) {
        d.NaoFiscaisIncompletos = true;
        continue;
      }
      const auto campo = CentavosZ(r, ZNaoFiscais + 14 * static_cast<int>(k), 14);
      if (!campo) {
        d.NaoFiscaisIncompletos = true;
        continue;
      }
      naoFiscais.push_back({c->Indice, c->Descricao, *campo});
    }
    d.NaoFiscais = std::move(naoFiscais);
  }

  d.TotalDescontos = CentavosZ(r, ZDescontos, 14);
  d.TotalCancelamentos = CentavosZ(r, ZCancelamentos, 14);
  d.TotalAcrescimos = CentavosZ(r, ZAcrescimos, 14);
  d.GrandeTotal = CentavosZ(r, ZGrandeTotal, 18);
  return TextoReducaoZ(d);
}

}  // namespace vorn
