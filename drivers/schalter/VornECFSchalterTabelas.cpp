// Schalter identity, counters and totals (status, E0, E4 and E5 reads and the
// cached register block), the rate, payment-method and non-fiscal tables,
// and the readings.
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/VornMensagens.h"
#include "core/VornUtil.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "drivers/schalter/SchalterProtocolo.h"
#include "drivers/schalter/VornECFSchalter.h"
#include "platform/Interface.h"

namespace vorn {

using ctl::ESC;
using schalter::ValorTexto;

namespace {

const std::string ComandoStatus = std::string("\xDF") + "  ";
const std::string ComandoE0 = std::string("\xE0") + "  ";
const std::string ComandoE4 = std::string("\xE4") + "  ";

// Attempts of the COO read before its error is the caller's.
constexpr int TentativasNumCupom = 3;

std::string Dois(int i) { return InteiroComZeros(i, 2); }

// The integer value of a position argument, or -1 when it is none.
int PosicaoInformada(const std::string& posicao, int maior) {
  int64_t v = 0;
  if (!TryStrToInt(Trim(posicao), v) || v < 0 || v > maior) return -1;
  return static_cast<int>(v);
}

bool EhDados(const std::string& r) { return r.size() > 1 && r[0] == ESC; }

// A read answered by a lone status byte (0x00: no error, nothing more) holds
// none of the figures asked for: its positions would read as a total of zero
// or a date that is no date, which the printer never reported.
const std::string& ExigeDados(const std::string& r, const std::string& leitura, const std::string& modelo) {
  if (!EhDados(r))
    throw EVornECFSemResposta("Resposta sem dados da impressora " + modelo + ": " + leitura + " (" + EscapaHexa(r) +
                              ")");
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cached reads

std::string TVornECFSchalter::LeDadosLeituraX() {
  if (!fsDadosLeituraX.empty()) return fsDadosLeituraX;
  const std::string r = EnviaComandoTamanho(std::string("\x12") + " ", schalter::TamRegistros, 5);
  // A lone status byte is no register block: nothing worth keeping.
  if (EhDados(r)) fsDadosLeituraX = r;
  return r;
}

std::string TVornECFSchalter::LeTabelaE5() {
  if (!fsTabelaE5.empty()) return fsTabelaE5;
  const int n = static_cast<uint8_t>(CharEm(LeStatus(), 4));
  const std::string r =
      EnviaComandoTamanho("\xE5" + CampoInteiro(n, 2, "Tabela do estabelecimento"), schalter::TamE5, 60);
  if (EhDados(r)) fsTabelaE5 = r;
  return r;
}

// ---------------------------------------------------------------------------
// Identity, counters and totals

TDateTime TVornECFSchalter::DataHora() {
  const std::string r = ExigeDados(LeE0(), "data e hora", fpModeloStr);
  const char sep = FormatSettings().DateSeparator;
  const std::string data = Trecho(r, 23, 24) + sep + Trecho(r, 26, 27) + sep + Trecho(r, 29, 30);
  TDateTime resultado = 0;
  try {
    resultado = StrToDateTimeFmt(data, "dd/mm/yy");
  } catch (const EConvertError&) {
    throw EVornECFSemResposta("Data inválida na resposta da impressora " + fpModeloStr + ": " +
                              EscapaHexa(Trecho(r, 23, 30)));
  }
  TDateTime hora = 0;
  if (!TryEncodeTime(static_cast<int>(StrToIntDef(Trecho(r, 17, 18), -1)),
                     static_cast<int>(StrToIntDef(Trecho(r, 19, 20), -1)),
                     static_cast<int>(StrToIntDef(Trecho(r, 21, 22), -1)), 0, hora))
    throw EVornECFSemResposta("Hora inválida na resposta da impressora " + fpModeloStr + ": " + Trecho(r, 17, 22));
  return resultado + hora;
}

std::string TVornECFSchalter::NumCupom() {
  for (int tentativa = 1;; ++tentativa) {
    try {
      const std::string r = LeE0();
      int64_t coo = 0;
      if (!TryStrToInt(Trecho(r, 9, 14), coo))
        throw EVornECFSemResposta("COO inválido na resposta da impressora " + fpModeloStr + ": " + Trecho(r, 9, 14));
      // Document kind "2" counts the receipt being opened: until it sells,
      // the last one printed is the one before (999999 before 000000, the
      // six-digit counter gone round).
      if (CharEm(r, 8) == '2' && Estado() != estVenda) coo = coo == 0 ? 999999 : std::max<int64_t>(0, coo - 1);
      return InteiroComZeros(coo, 6);
    } catch (const EVornECFSemResposta&) {
      if (tentativa >= TentativasNumCupom) throw;
    }
  }
}

std::string TVornECFSchalter::NumECF() {
  if (Trim(fsNumECFCache).empty()) fsNumECFCache = Trecho(LeE0(), 4, 7);
  return fsNumECFCache;
}

std::string TVornECFSchalter::NumSerie() { return Trim(Trecho(EnviaComandoTamanho(ComandoE4, schalter::TamE4), 36, 45)); }

double TVornECFSchalter::Subtotal() { return ValorTexto(Trecho(ExigeDados(LeE0(), "subtotal", fpModeloStr), 31, 51)); }
double TVornECFSchalter::TotalPago() { return fsTotalPagoAcumulado; }
double TVornECFSchalter::GrandeTotal() {
  return ValorTexto(Trecho(ExigeDados(LeE0(), "grande total", fpModeloStr), 55, 72));
}

std::string TVornECFSchalter::NumLoja() { return Trim(Trecho(LeTabelaE5(), 151, 154)); }
std::string TVornECFSchalter::CNPJ() { return Trim(Trecho(LeTabelaE5(), 161, 178)); }
std::string TVornECFSchalter::IE() { return Trim(Trecho(LeTabelaE5(), 180, 194)); }

std::string TVornECFSchalter::NumCRO() { return Trecho(ExigeDados(LeDadosLeituraX(), "CRO", fpModeloStr), 16, 19); }

std::string TVornECFSchalter::NumCRZ() {
  // A failed read is passed on: "0000" would be signed as the reduction
  // counter and seen as a day change. Only a block that holds no counter
  // (a printer without the register) answers "0000".
  const std::string bloco = ExigeDados(LeDadosLeituraX(), "CRZ", fpModeloStr);
  int64_t z = 0;
  // The block counts the reduction to come, in four digits: it shows 0000
  // once the 9999th is made, the counter's last number.
  if (TryStrToInt(Trecho(bloco, 4, 7), z) && z >= 0 && z <= 9999) return InteiroComZeros((z + 9999) % 10000, 4);
  return "0000";
}

TDateTime TVornECFSchalter::DataMovimento() {
  // A failed read is passed on: the clock's date in its place would be
  // taken for the movement day, and a day never reduced seen as closed.
  const std::string r = ExigeDados(LeDadosLeituraX(), "data do movimento", fpModeloStr);
  // The printer writes "dd/mm/yy" with its own slashes; the pattern's
  // slash stands for the local separator.
  const char sep = FormatSettings().DateSeparator;
  const std::string data = Trecho(r, 8, 9) + sep + Trecho(r, 11, 12) + sep + Trecho(r, 14, 15);
  try {
    return TextoParaDataHora(data, "dd/mm/yy");
  } catch (const std::exception&) {
    throw EVornECFSemResposta("Data do movimento inválida na resposta da impressora " + fpModeloStr + ": " +
                              EscapaHexa(Trecho(r, 8, 15)));
  }
}

std::string TVornECFSchalter::NumCOOInicioDia() {
  return Trecho(ExigeDados(LeDadosLeituraX(), "COO do início do dia", fpModeloStr), 20, 25);
}

double TVornECFSchalter::TotalRegistros(int de, int ate, const std::string& total) {
  return ValorTexto(Trecho(ExigeDados(LeDadosLeituraX(), total, fpModeloStr), de, ate));
}

double TVornECFSchalter::VendaBruta() { return TotalRegistros(101, 121, "venda bruta"); }
double TVornECFSchalter::TotalAcrescimos() { return TotalRegistros(80, 100, "total de acréscimos"); }
double TVornECFSchalter::TotalDescontos() { return TotalRegistros(59, 79, "total de descontos"); }
double TVornECFSchalter::TotalCancelamentos() { return TotalRegistros(38, 58, "total de cancelamentos"); }
double TVornECFSchalter::TotalSubstituicaoTributaria() {
  return TotalRegistros(122, 139, "total de substituição tributária");
}
double TVornECFSchalter::TotalIsencao() { return TotalRegistros(140, 157, "total de isenção"); }
double TVornECFSchalter::TotalNaoTributado() { return TotalRegistros(158, 175, "total não tributado"); }

int TVornECFSchalter::NumUltimoItem() {
  if (Estado() != estVenda) return 0;
  const std::string r = EnviaComandoTamanho(std::string("\xE8") + "  ", schalter::TamUltimoItem);
  return static_cast<int>(StrToIntDef(Trecho(r, 6, 8), 0));
}

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFSchalter::LerAliquotas() {
  TVornECFClass::LerAliquotas();
  try {
    for (int i = 0; i <= 15; ++i) {
      const std::string r = EnviaComandoTamanho("\xE1" + Dois(i), schalter::TamAliquota);
      const double valor = TextoParaRealPadrao(Trecho(r, 5, 9), 0);
      if (!(valor > 0)) continue;
      auto a = std::make_unique<TVornECFAliquota>();
      a->Indice = Dois(i);
      a->Aliquota = valor;
      a->Total = ValorTexto(Trecho(r, 11, 26));
      if (CharEm(r, 4) == 'S') a->SetTipo('S');
      fpAliquotas->Add(std::move(a));
    }
  } catch (...) {
    fpAliquotas.reset();
    throw;
  }
}

void TVornECFSchalter::LerTotaisAliquota() { LerAliquotas(); }

TVornECFAliquota* TVornECFSchalter::AchaAliquota(std::string& aliquota) {
  const char c = CharEm(aliquota, 1);
  if (c == 'F' || c == 'I' || c == 'N') {
    // The fixed categories moved to other indexes on firmware 3.
    const int base = VersaoFirmware() < 3 ? 12 : 16;
    aliquota = IntToStr(base + (c == 'F' ? 0 : c == 'I' ? 1 : 2));
    return nullptr;
  }
  if (c == 'T') aliquota = "T" + ZerosEsquerda(Trecho(aliquota, 2, 3), 2);
  return TVornECFClass::AchaAliquota(aliquota);
}

void TVornECFSchalter::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  const std::string valor = CampoNumerico(aliquota, 100, 4, "Alíquota");
  TVornECFAliquotas* lista = Aliquotas();
  int pos = PosicaoInformada(posicao, 15);
  if (pos < 0) {
    pos = 0;
    while (pos <= 15 && AchaAliquotaIndice(Dois(pos))) ++pos;
  }
  if (pos > 15) throw Exception("Não há espaço para programar novas Aliquotas");
  const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(tipo))) == 'S' ? 'S' : 'T';
  // A write to fiscal memory whose reply is lost is settled by reading its
  // slot back: the rate there now, or what it held.
  const std::string slot = "\xE1" + Dois(pos);
  const auto leSlot = [this, slot] {
    const std::string r = EnviaComandoTamanho(slot, schalter::TamAliquota);
    if (r.size() < 2 || r[0] != ESC) throw EVornECFSemResposta("Resposta inválida da impressora " + fpModeloStr);
    return r;
  };
  EnviaLancamento("\x22" + Dois(pos) + std::string(1, t) + valor, 0, false, "ProgramaAliquota", [&]() -> TApura {
    const std::string antes = Trecho(leSlot(), 4, 9);
    return [leSlot, antes, t, aliquota] {
      std::string depois;
      LeFiguraComTentativas([&] {
        depois = Trecho(leSlot(), 4, 9);
        return int64_t{0};
      });
      TLeituraApuracao r;
      r.Leitura = "Aliquota '" + antes + "' -> '" + depois + "'";
      const double lida = TextoParaRealPadrao(Copy(depois, 2, 5), -1);
      if (depois == antes)
        r.Resultado = TApuracao::NaoFeito;
      else if (std::fabs(lida - aliquota) < 0.001 && (CharEm(depois, 1) == 'S') == (t == 'S'))
        r.Resultado = TApuracao::Feito;
      return r;
    };
  });
  auto a = std::make_unique<TVornECFAliquota>();
  a->Indice = Dois(pos);
  a->Aliquota = aliquota;
  a->SetTipo(t);
  if (lista) lista->Add(std::move(a));
}

// A table write whose reply is lost is settled by reading its slot back:
// programmed with the description sent (done), as it was (not done), or
// anything else (unknown). What the slot held before is the list's just
// read (`antes`: its description, empty for a free slot), or read now
// when the driver holds no list.
TVornECFClass::TApura TVornECFSchalter::ApuraEntradaTabela(const std::string& leitura, int tamanho, int de, int ate,
                                                           const std::string& descricao, bool conhecido,
                                                           const std::string& antes) {
  const auto le = [this, leitura, tamanho, de, ate] {
    const std::string r = EnviaComandoTamanho(leitura, tamanho);
    if (r.size() < 2 || r[0] != ESC) throw EVornECFSemResposta("Resposta inválida da impressora " + fpModeloStr);
    // The slot's description, empty when it is not programmed.
    return CharEm(r, 4) == 'S' ? Trim(Trecho(r, de, ate)) : std::string();
  };
  const std::string antesLido = conhecido ? Trim(antes) : le();
  const std::string procurada = Trim(descricao);
  return [le, antesLido, procurada] {
    std::string depois;
    LeFiguraComTentativas([&] {
      depois = le();
      return int64_t{0};
    });
    TLeituraApuracao r;
    r.Leitura = "Tabela '" + antesLido + "' -> '" + depois + "'";
    // A slot that already held it holds what was asked either way.
    if (!depois.empty() && depois == procurada)
      r.Resultado = TApuracao::Feito;
    else if (depois == antesLido)
      r.Resultado = TApuracao::NaoFeito;
    return r;
  };
}

// ---------------------------------------------------------------------------
// Payment methods

void TVornECFSchalter::LerFormasPagamento() {
  TVornECFClass::LerFormasPagamento();
  const double versao = VersaoFirmware();
  // An unreadable version stands for the old generation's commands (kept
  // for this call only, never cached), not for its table: "cash only" in
  // place of the printer's table would lose every other method's total.
  if (fsVersaoCache.empty()) {
    fpFormasPagamento.reset();
    throw EVornECFSemResposta("Versão do firmware não lida da impressora " + fpModeloStr +
                              ": tabela de formas de pagamento não lida");
  }
  if (versao <= 3) {
    // The old generation has cash only and no table to read.
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = "00";
    f->Descricao = "Dinheiro";
    f->PermiteVinculado = false;
    fpFormasPagamento->Add(std::move(f));
    return;
  }
  try {
    for (int i = 0; i <= 19; ++i) {
      const std::string r = EnviaComandoTamanho("\xE2" + Dois(i), schalter::TamFormaPagto);
      const std::string descricao = Trim(Trecho(r, 6, 25));
      if (CharEm(r, 4) != 'S' || descricao.empty()) continue;
      auto f = std::make_unique<TVornECFFormaPagamento>();
      f->Indice = Dois(i);
      f->Descricao = descricao;
      f->PermiteVinculado = CharEm(r, 5) == 'S';
      f->Total = ValorTexto(Trecho(r, 27, 46));
      fpFormasPagamento->Add(std::move(f));
    }
  } catch (...) {
    fpFormasPagamento.reset();
    throw;
  }
}

void TVornECFSchalter::LerTotaisFormaPagamento() { LerFormasPagamento(); }

void TVornECFSchalter::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado,
                                              const std::string& posicao) {
  descricao = CompletaDireita(Copy(TextoCampo(descricao), 1, 20), 20);
  TVornECFFormasPagamento* lista = FormasPagamento();
  int pos = PosicaoInformada(posicao, 19);
  if (pos < 0) {
    pos = 0;
    while (pos <= 19 && AchaFPGIndice(Dois(pos))) ++pos;
  }
  if (pos > 19) throw Exception("Não há espaço para programar novas Formas de Pagamento");
  const TVornECFFormaPagamento* anterior = lista ? AchaFPGIndice(Dois(pos)) : nullptr;
  EnviaLancamento("$" + Dois(pos) + descricao, 0, false, "ProgramaFormaPagamento", [&] {
    return ApuraEntradaTabela("\xE2" + Dois(pos), schalter::TamFormaPagto, 6, 25, descricao, lista != nullptr,
                              anterior ? anterior->Descricao : std::string());
  });
  TVornECFFormaPagamento* entrada = nullptr;
  if (lista) {
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = Dois(pos);
    // As a read of the table would give it: without the blanks of the field.
    f->Descricao = Trim(descricao);
    entrada = f.get();
    lista->Add(std::move(f));
  }
  if (permiteVinculado) {
    std::string d = descricao;
    ProgramaComprovanteNaoFiscal(d, "V" + Dois(pos), "");
  }
  if (entrada) entrada->PermiteVinculado = permiteVinculado;
}

// ---------------------------------------------------------------------------
// Non-fiscal receipt types

void TVornECFSchalter::LerComprovantesNaoFiscais() {
  TVornECFClass::LerComprovantesNaoFiscais();
  try {
    for (int i = 0; i <= 19; ++i) {
      const std::string r = EnviaComandoTamanho("\xE3" + Dois(i), schalter::TamCNF);
      const std::string descricao = Trim(Trecho(r, 5, 24));
      if (CharEm(r, 4) != 'S' || descricao.empty()) continue;
      auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
      c->Indice = Dois(i);
      c->Descricao = descricao;
      c->PermiteVinculado = CharEm(r, 30) == 'S';
      c->FormaPagamento = Trecho(r, 31, 32);
      c->Contador = static_cast<int>(StrToIntDef(Trecho(r, 34, 39), 0));
      c->Total = ValorTexto(Trecho(r, 48, 65));
      fpComprovantesNaoFiscais->Add(std::move(c));
    }
  } catch (...) {
    fpComprovantesNaoFiscais.reset();
    throw;
  }
}

void TVornECFSchalter::LerTotaisComprovanteNaoFiscal() { LerComprovantesNaoFiscais(); }

void TVornECFSchalter::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipoArg,
                                                    const std::string& posicao) {
  const std::string& m = fpModeloStr;
  std::string tipo = UpperCase(tipoArg);
  descricao = CompletaDireita(Copy(TextoCampo(descricao), 1, 20), 20);

  // A Tipo of letters (D, A, C, P) only sets the type's flags and binds no
  // payment method; a number, or a "V" followed by one, names the method a
  // linked receipt is bound to.
  int64_t a = -1;
  if (tipo.empty()) {
    tipo = "DAC";
  } else if (!TryStrToInt(tipo, a)) {
    a = -1;
    const int v = Pos("V", tipo);
    if (v != 0 && !TryStrToInt(Copy(tipo, v + 1, 2), a))
      throw Exception("A impressora " + m + " necessita como \r\nparâmetro o Indice de uma Forma de Pagamento para "
                      "permitir \r\no Vinculado.\r\n\r\nExperimente passar para o parametro Tipo \r\no valor \"V01\" "
                      "onde 01 é o indice da Forma de Pagamento a \r\nser usada para o Vinculo.");
  }
  // The index goes into a two-character field.
  if (a < -1 || a > 99) RecusaCampo("Forma de Pagamento", IntToStr(a), "de 00 a 99");

  std::string descricaoFPG;
  if (a >= 0) {
    tipo = "V";
    if (a != 99) {
      TVornECFFormaPagamento* fpg = AchaFPGIndice(Dois(static_cast<int>(a)));
      if (!fpg) throw Exception("Forma de Pagamento: " + Dois(static_cast<int>(a)) + " não encontrada.");
      descricaoFPG = fpg->Descricao;
    }
  }
  std::string flags;
  for (char letra : std::string("DACPV")) flags += (tipo.find(letra) != std::string::npos) ? 'S' : 'N';

  TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais();
  int pos = PosicaoInformada(posicao, 19);
  if (pos < 0) {
    pos = 0;
    while (pos <= 19 && AchaCNFIndice(Dois(pos))) ++pos;
  }
  if (pos > 19) throw Exception("Não há espaço para programar novos Comprovantes não Fiscais");

  if (a > 0 && a != 99) {
    const std::string pergunta =
        "Atenção. Você irá criar um vinculo entre:\r\nForma de Pagamento: " + descricaoFPG + " e o \r\n" +
        "Comprovante não Fiscal: " + descricao + "\r\n\r\n" +
        "Dessa maneira, toda vez que a Forma de Pagamento for utilizada, será OBRIGATÓRIA a emissao de um "
        "Comprovante Não Fiscal Vinculado. (Consulte o manual da " +
        m + ")\r\n\r\nContinua com a operação ?";
    // Headless, the answer is No: binding a payment to a linked receipt is
    // never done without a person agreeing.
    if (!Interface().Confirma(pergunta)) throw Exception("Programaçao de Comprovante não Fiscal cancelada");
  }

  const std::string indiceFPG = a < 0 ? "-1" : Dois(static_cast<int>(a));
  const TVornECFComprovanteNaoFiscal* anterior = lista ? AchaCNFIndice(Dois(pos)) : nullptr;
  EnviaLancamento("#" + Dois(pos) + descricao + Brancos(20) + flags + indiceFPG, 0, false,
                  "ProgramaComprovanteNaoFiscal", [&] {
                    return ApuraEntradaTabela("\xE3" + Dois(pos), schalter::TamCNF, 5, 24, descricao,
                                              lista != nullptr, anterior ? anterior->Descricao : std::string());
                  });
  if (lista) {
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = Dois(pos);
    c->Descricao = Trim(descricao);
    c->PermiteVinculado = flags[4] == 'S';
    c->FormaPagamento = indiceFPG;
    lista->Add(std::move(c));
  }
}

// ---------------------------------------------------------------------------
// Readings

void TVornECFSchalter::LeituraX() {
  EnviaImpressao("\x14" + Op(), 35);
  PulaLinhas(0);
}

void TVornECFSchalter::LeituraXSerial(TLinhas& linhas) {
  linhas.clear();
  linhas = LinhasDeTexto(LeDadosLeituraX());
}

void TVornECFSchalter::ReducaoZ(TDateTime /*dataHora*/) {
  // The reduction moves its counter.
  EnviaLancamento("\x13" + Op(), 45, true, "ReducaoZ", [this] {
    const auto le = [this] { return LeContadorZ(); };
    return ApuraFigura("CRZ", le, 1, -1, LarguraDesconhecida);
  });
  Arremata("ReducaoZ", [this] { PulaLinhas(0); });
  LimpaCacheRegistros();
  // The reduction stands whatever becomes of the pending linked receipts it
  // cancels: the next reduction or recovery finds one still pending.
  Arremata("ReducaoZ", [this] { CancelaVinculadosPendentes(); });
}

namespace {

std::string CamposReducoes(int inicial, int final) {
  return std::string(12, '0') + CampoInteiro(inicial, 4, "Redução Inicial") + CampoInteiro(final, 4, "Redução Final");
}

std::string CamposDatas(TDateTime inicial, TDateTime final) {
  return FormatDateTime("ddmmyy", CampoData(inicial, "Data Inicial")) +
         FormatDateTime("ddmmyy", CampoData(final, "Data Final")) + std::string(8, '0');
}

// Seconds a reading of so many reductions or days may take (never less than
// the fixed part: a range given backwards must not shorten the wait).
int TempoLeitura(int64_t quantos, int fixo) {
  return static_cast<int>(std::clamp<int64_t>(quantos, 0, 100000) + fixo);
}

int64_t DiasEntre(TDateTime a, TDateTime b) { return static_cast<int64_t>(std::floor(b) - std::floor(a)); }

// The reading as lines: EOT ends the text; LF ends each line.
TLinhas TextoLeitura(const std::string& resposta) {
  std::string texto = resposta;
  const size_t eot = texto.find(ctl::EOT);
  if (eot != std::string::npos) texto.resize(eot);
  if (texto.size() == 1 && texto[0] == '\0') texto.clear();
  return LinhasDeTexto(StringReplaceAll(texto, "\n", "\r\n"));
}

}  // namespace

void TVornECFSchalter::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool /*simplificada*/) {
  const std::string campos = CamposReducoes(reducaoInicial, reducaoFinal);
  EnviaImpressao(std::string("\x15\x02") + campos, TempoLeitura(int64_t{reducaoFinal} - reducaoInicial, 40));
}

void TVornECFSchalter::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool /*simplificada*/) {
  const std::string campos = CamposDatas(dataInicial, dataFinal);
  EnviaImpressao(std::string("\x15\x01") + campos, TempoLeitura(DiasEntre(dataInicial, dataFinal), 40));
}

void TVornECFSchalter::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                                  bool /*simplificada*/) {
  const std::string campos = CamposReducoes(reducaoInicial, reducaoFinal);
  linhas.clear();
  const std::string r = EnviaComandoTamanho(std::string("\x15\x04") + campos, schalter::TamAteEOT,
                                            TempoLeitura(int64_t{reducaoFinal} - reducaoInicial, 60));
  linhas = TextoLeitura(r);
}

void TVornECFSchalter::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                                  bool /*simplificada*/) {
  const std::string campos = CamposDatas(dataInicial, dataFinal);
  linhas.clear();
  const std::string r = EnviaComandoTamanho(std::string("\x15\x03") + campos, schalter::TamAteEOT,
                                            TempoLeitura(DiasEntre(dataInicial, dataFinal), 60));
  linhas = TextoLeitura(r);
}

}  // namespace vorn
