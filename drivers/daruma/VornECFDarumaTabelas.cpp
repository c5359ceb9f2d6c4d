// Daruma read side and settings: clock and identity, counters and totals, the
// tables of tax rates, payment methods, management reports and non-fiscal
// receipt types, the Z-report data, readings and printer settings. On the
// electronic-journal set nearly every figure is a numbered register; on the
// FS345 and FS2000 sets it is cut out of a status reply at a fixed position.
#include <cctype>
#include <cmath>
#include <exception>

#include "core/VornUtil.h"
#include "core/VornZ.h"
#include "drivers/comum/Campos.h"
#include "drivers/comum/Controle.h"
#include "drivers/daruma/VornECFDaruma.h"
#include "platform/AoSair.h"

namespace vorn {

using daruma::Conjunto;
using daruma::Numero;
using daruma::SEP;
using ctl::ESC;
using ctl::FS;

namespace {

std::string CmdEsc(char byte) { return std::string(1, ESC) + byte; }
std::string CmdF(char byte) { return std::string(1, FS) + 'F' + byte; }
std::string CmdC(char byte) { return std::string(1, FS) + 'C' + byte; }

// Whether a reply begins with ':' (and, when given, ESC and the command byte).
bool Comeca(const std::string& r, char byte = 0) {
  // Positions count from 1, as with Copy, CharEm and Trecho throughout this file. Without a byte,
  // only the first character is checked. With one, characters 1 to 3 must be ':', ESC and that
  // byte.
  if (byte == 0) return CharEm(r, 1) == ':';
  return Copy(r, 1, 3) == std::string(1, ':') + ESC + byte;
}

// An entry of a table is unused when blank or when its second character is
// the separator the printer fills free slots with.
bool EntradaLivre(const std::string& entrada) { return Trim(entrada).empty() || CharEm(entrada, 2) == SEP; }

// Gives the date as six digits, day, month and two-digit year, so 5 March 2024 gives 050324.
std::string DDMMYY(TDateTime d, const char* campo) { return FormatDateTime("ddmmyy", CampoData(d, campo)); }

// Whole days between two dates given in either order, with the fraction dropped: 1 March 08:00 to
// 3 March 07:00 is 1.958 days and gives 1.
int DiasEntre(TDateTime a, TDateTime b) { return static_cast<int>(Trunc(std::fabs(b - a))); }

// The printer's slot (from 1) an entry stands for, so that every total is
// read from its own slot and a free slot before an entry never hands it its
// neighbour's figure; 0 when the index names no slot.
// Numbered tables: the index is the slot number.
int SlotNumero(const std::string& indice, int maximo) {
  // Any text that is not a whole number from 1 to maximo gives 0. With maximo 16, "03" gives 3,
  // while "TA" and "17" give 0.
  const int64_t n = StrToIntDef(Trim(indice), 0);
  return n >= 1 && n <= maximo ? static_cast<int>(n) : 0;
}
// Lettered tables: "A" (or "TA" for a rate) is slot 1, "B" slot 2, ...
int SlotLetra(const std::string& indice, int maximo) {
  // Only the last character counts, upper-cased, so "TB" and "b" both give 2. An empty text or a
  // last character that is no letter gives 0. So does a letter past maximo, such as Q when maximo
  // is 16.
  const unsigned char ultimo = indice.empty() ? 0 : static_cast<unsigned char>(indice.back());
  const char c = static_cast<char>(std::toupper(ultimo));
  const int n = c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0;
  return n <= maximo ? n : 0;
}
// FS2000 payment methods: 01 to 16 are slots 1 to 16, 51 to 66 slots 17 to 32.
int SlotFormaFS2000(const std::string& indice) {
  const int64_t n = StrToIntDef(Trim(indice), 0);
  if (n >= 1 && n <= 16) return static_cast<int>(n);
  // For example, 51 gives 17 and 66 gives 32, the slots after the first sixteen, while 17 to 50
  // give 0.
  if (n >= 51 && n <= 66) return static_cast<int>(n - 34);
  return 0;
}

// The table position a caller asked for, or -1 when it names none: an empty
// text or one that is not a number takes the first free position. A letter
// must not count as position 0, the slot of the first entry, which it would
// then overwrite.
int64_t NumeroDoTexto(const std::string& digitos) { return Numero(digitos); }

int64_t PosicaoPedida(const std::string& posicao) {
  const std::string t = Trim(posicao);
  // Text longer than 18 characters is refused before Numero sees it, so any accepted value fits in
  // int64_t. " 7 " gives 7, while "A" and "" give -1, which makes the callers search for a free
  // slot.
  if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return -1;
  return Numero(t);
}

}  // namespace

// ---------------------------------------------------------------------------
// Clock and identity

TDateTime TVornECFDaruma::DataDeTexto(const std::string& texto, bool anoQuatro, bool comHora,
                                      const std::string& nome) {
  const char sep = FormatSettings().DateSeparator;
  const int tamAno = anoQuatro ? 4 : 2;
  // A date the line spoiled is no date of the printer's.
  const std::string digitos = Copy(texto, 1, 4 + tamAno + (comHora ? 6 : 0));
  // The length needed is day and month (4), plus the year (2 or 4), plus hhnnss (6) when comHora
  // is set. A two-digit year with time needs 12 digits; a four-digit year without time needs 8. A
  // shorter text, or one with a non-digit, ends in RespostaInvalida.
  if (digitos.size() != static_cast<size_t>(4 + tamAno + (comHora ? 6 : 0)) ||
      digitos.find_first_not_of("0123456789") != std::string::npos)
    RespostaInvalida(nome);
  const std::string data = Copy(texto, 1, 2) + sep + Copy(texto, 3, 2) + sep + Copy(texto, 5, tamAno);
  TDateTime r = 0;
  // A well-formed but impossible date, such as 310224, fails the conversion and is reported the
  // same way as a malformed one.
  try {
    r = StrToDateTimeFmt(data, anoQuatro ? "dd/mm/yyyy" : "dd/mm/yy");
  } catch (const EConvertError&) {
    RespostaInvalida(nome);
  }
  // The time follows the year, so h is 7 for a two-digit year and 9 for a four-digit one. The
  // digits were checked above, so StrToInt only sees digits, and a value out of range, such as
  // hour 25, is refused.
  if (comHora) {
    const int h = 5 + tamAno;
    const int hora = static_cast<int>(StrToInt(Copy(texto, h, 2)));
    const int minuto = static_cast<int>(StrToInt(Copy(texto, h + 2, 2)));
    const int segundo = static_cast<int>(StrToInt(Copy(texto, h + 4, 2)));
    if (hora > 23 || minuto > 59 || segundo > 59) RespostaInvalida(nome);
    // The time of day is added to the date's whole-day value to give one TDateTime.
    r += EncodeTime(hora, minuto, segundo, 0);
  }
  return r;
}

TDateTime TVornECFDaruma::DataHora() {
  // On MFD, info 66 holds the date with a four-digit year and the time. On the FS sets, the twelve
  // characters before the reply's final character hold ddmmyyhhnnss.
  if (ConjuntoComandos() == Conjunto::MFD) return DataDeTexto(RetornaInfoECF("66"), true, true, "DataHora");
  const std::string r = EnviaComando(CmdEsc('\xE6'));
  const int64_t n = static_cast<int64_t>(r.size());
  return DataDeTexto(Trecho(r, n - 12, n - 1), false, true, "DataHora");
}

TDateTime TVornECFDaruma::DataHoraSwBasico() {
  // Same layout as DataHora, read from info 85 on MFD and from the ESC 0xDD reply on the FS sets.
  if (ConjuntoComandos() == Conjunto::MFD) return DataDeTexto(RetornaInfoECF("85"), true, true, "DataHoraSwBasico");
  const std::string r = EnviaComando(CmdEsc('\xDD'));
  const int64_t n = static_cast<int64_t>(r.size());
  return DataDeTexto(Trecho(r, n - 12, n - 1), false, true, "DataHoraSwBasico");
}

TDateTime TVornECFDaruma::DataMovimento() {
  switch (ConjuntoComandos()) {
    // Info 70 holds the date alone, with a four-digit year.
    case Conjunto::MFD: return DataDeTexto(RetornaInfoECF("70"), true, false, "DataMovimento");
    case Conjunto::FS345: {
      // Firmware up to 344 has no movement date to give: the zero date, and
      // TemDataMovimento says so.
      if (FirmwareFS345() <= 344) return 0;
      // A reply that is not the date, or a date that does not convert, is a
      // failed read: today would be a day the printer never said.
      const std::string r = ExigeResposta(EnviaComando(CmdEsc('\xFA')), "DataMovimento");
      // Characters 2 to 7 of the ESC 0xFA reply hold ddmmyy.
      return DataDeTexto(Trecho(r, 2, 7), false, false, "DataMovimento");
    }
    case Conjunto::FS2000: break;
  }
  // The FS2000 set has no command that gives it: today, and TemDataMovimento
  // says the printer cannot tell.
  return Date();
}

// Tells callers whether DataMovimento gives the printer's own date. It is false where
// DataMovimento falls back to today (FS2000) or to zero (FS345 up to firmware 344).
bool TVornECFDaruma::TemDataMovimento() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return true;
    case Conjunto::FS345: return FirmwareFS345Def() > 344;
    case Conjunto::FS2000: return false;
  }
  return false;
}

// Fills the state, COO, last item, subtotal and amount paid for the command set in use. Any field
// a set cannot read is left untouched in the returned value.
TVornECFSituacao TVornECFDaruma::SituacaoDocumento() {
  TVornECFSituacao s;
  switch (ConjuntoComandos()) {
    case Conjunto::MFD:
      // Every figure is a register the printer keeps.
      s.Estado = Estado();
      s.COO = RegistroDigitos("26", "NumCupom");
      s.UltimoItem = static_cast<int>(RegistroNumerico("58", "NumUltimoItem"));
      s.Subtotal = RegistroValor("47", "Subtotal");
      s.TotalPago = RegistroValor("48", "TotalPago");
      break;
    case Conjunto::FS345:
    case Conjunto::FS2000: {
      // Estado answers "paying" from memory on these sets: the printer is
      // asked with that memory set aside. A receipt in progress (fiscal, or
      // the non-fiscal one its item opened) reads as open.
      const bool emPagamento = fsEmPagamento;
      {
        // AoSair restores the saved flag even when Estado throws, so reading the state can never
        // leave the payment memory cleared.
        AoSair restaura([&] { fsEmPagamento = emPagamento; });
        fsEmPagamento = false;
        s.Estado = Estado();
      }
      const bool fs345 = ConjuntoComandos() == Conjunto::FS345;
      const std::string r = fs345 ? LeEF("SituacaoDocumento") : LeEB("SituacaoDocumento");
      if (fs345) {
        // FS345: the COO is at 9..14 of the EF reply and is stepped back one when character 8 is
        // '2', the same rule NumCupom applies.
        int64_t coo = NumeroLido(Trecho(r, 9, 14), "NumCupom");
        if (CharEm(r, 8) == '2') coo = ContadorAdiante(coo, -1, 6);
        s.COO = InteiroComZeros(coo, 6);
        // Only firmware from 345 on has the subtotal field; older firmware leaves Subtotal as it
        // was.
        if (FirmwareFS345Def() >= 345) s.Subtotal = ValorLido(Trecho(r, 29, 42), "Subtotal");
      } else {
        // FS2000: in the EB reply, the COO is at 8..13, the last item at 14..16 and the subtotal
        // at 29..40.
        s.COO = InteiroComZeros(NumeroLido(Trecho(r, 8, 13), "NumCupom"), 6);
        s.UltimoItem = static_cast<int>(NumeroLido(Trecho(r, 14, 16), "NumUltimoItem"));
        s.Subtotal = ValorLido(Trecho(r, 29, 40), "Subtotal");
      }
      // The payment stage saved before the read is laid over a selling state. A non-fiscal receipt
      // opened by an item then turns either selling or paying into estNaoFiscal.
      if (emPagamento && s.Estado == estVenda) s.Estado = estPagamento;
      if (fsNaoFiscalAbertoPeloItem && (s.Estado == estVenda || s.Estado == estPagamento)) s.Estado = estNaoFiscal;
      break;
    }
  }
  return s;
}

std::string TVornECFDaruma::NumECF() {
  // The first non-empty read is kept in fsNumECFCache and returned by later calls without asking
  // the printer again.
  if (!fsNumECFCache.empty()) return fsNumECFCache;
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: fsNumECFCache = RegistroDigitos("107", "NumECF"); break;
    case Conjunto::FS345: fsNumECFCache = DigitosLidos(Trecho(LeEF("NumECF"), 4, 7), "NumECF"); break;
    case Conjunto::FS2000:
      // FS2000 shares the ESC 0xE9 reply with NumSerie: the ECF number is at 29..32 and the serial
      // at 17..24.
      fsNumECFCache =
          DigitosLidos(Trecho(ExigeResposta(EnviaComando(CmdEsc('\xE9')), "NumECF"), 29, 32), "NumECF");
      break;
  }
  return fsNumECFCache;
}

std::string TVornECFDaruma::NumSerie() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return IdentidadeLida(RetornaInfoECF("78"), "NumSerie");
    case Conjunto::FS345: {
      const std::string r = EnviaComando(CmdEsc('\xEC'));
      // The FS345 reply must begin with ":V". The serial that follows runs 8 characters on
      // firmware above 344 and 6 otherwise, and a blank serial is refused.
      if (Copy(r, 1, 2) != ":V") RespostaInvalida("NumSerie");
      const std::string serie = Copy(r, 3, FirmwareFS345Def() > 344 ? 8 : 6);
      if (Trim(serie).empty()) RespostaInvalida("NumSerie");
      return IdentidadeLida(serie, "NumSerie");
    }
    case Conjunto::FS2000:
      return IdentidadeLida(Trecho(ExigeResposta(EnviaComando(CmdEsc('\xE9')), "NumSerie"), 17, 24), "NumSerie");
  }
  return std::string();
}

std::string TVornECFDaruma::SubModeloECF() {
  return ConjuntoComandos() == Conjunto::MFD ? Trim(RetornaInfoECF("81")) : std::string();
}

// PAF and SubModeloECF are read only on MFD; the other sets give an empty text.
std::string TVornECFDaruma::PAF() { return ConjuntoComandos() == Conjunto::MFD ? RetornaInfoECF("131") : std::string(); }

namespace {
// CNPJ, IE and IM share the FS345 owner reply.
std::string CampoProprietario(TVornECFDaruma& d, int de, int ate) {
  // Sends ESC 0xFB "00" and cuts positions de..ate from the reply. IM uses it with 1..70 and
  // checks the ':' start itself.
  return Trecho(d.EnviaComando(std::string(1, ESC) + "\xFB" + "00"), de, ate);
}
}  // namespace

std::string TVornECFDaruma::CNPJ() {
  if (ConjuntoComandos() == Conjunto::MFD) return Trim(IdentidadeLida(RetornaInfoECF("90"), "CNPJ"));
  // Only FS345 firmware above 344 has the owner reply: CNPJ at 7..24, IE at 30..44 and IM at
  // 56..70. Older firmware and FS2000 give an empty text.
  if (ConjuntoComandos() == Conjunto::FS345 && FirmwareFS345() > 344) {
    const std::string r = ExigeResposta(EnviaComando(CmdEsc('\xFB') + "00"), "CNPJ");
    return IdentidadeLida(Trecho(r, 7, 24), "CNPJ");
  }
  return std::string();
}

std::string TVornECFDaruma::IE() {
  if (ConjuntoComandos() == Conjunto::MFD) return Trim(IdentidadeLida(RetornaInfoECF("91"), "IE"));
  if (ConjuntoComandos() == Conjunto::FS345 && FirmwareFS345() > 344) {
    const std::string r = ExigeResposta(EnviaComando(CmdEsc('\xFB') + "00"), "IE");
    return IdentidadeLida(Trecho(r, 30, 44), "IE");
  }
  return std::string();
}

std::string TVornECFDaruma::IM() {
  // MFD: the IM is characters 6 to 25 of info 92, taken without trimming.
  if (ConjuntoComandos() == Conjunto::MFD) return Trecho(RetornaInfoECF("92"), 6, 25);
  if (ConjuntoComandos() == Conjunto::FS345 && FirmwareFS345() > 344) {
    const std::string r = CampoProprietario(*this, 1, 70);
    return Comeca(r) ? Trecho(r, 56, 70) : std::string();
  }
  return std::string();
}

std::string TVornECFDaruma::Cliche() {
  if (ConjuntoComandos() == Conjunto::MFD) return Trim(RetornaInfoECF("132"));
  if (ConjuntoComandos() == Conjunto::FS345 && FirmwareFS345() > 344) {
    const std::string r = EnviaComando(CmdEsc('\xE8'));
    // The header text runs 2..145 of the ESC 0xE8 reply. A reply that does not begin with ':'
    // gives an empty text rather than an error.
    if (Comeca(r)) return Trecho(r, 2, 145);
  }
  return std::string();
}

std::string TVornECFDaruma::NumUsuario() {
  if (ConjuntoComandos() == Conjunto::MFD) return Trim(RetornaInfoECF("94"));
  if (ConjuntoComandos() == Conjunto::FS345 && FirmwareFS345() > 344) {
    const std::string r = EnviaComando(CmdEsc('\xFB'));
    // Returns the two characters after the ':' of the bare ESC 0xFB reply; CampoProprietario sends
    // the same byte followed by "00" to get the owner data.
    if (Comeca(r)) return Trecho(r, 2, 3);
  }
  return std::string();
}

// ---------------------------------------------------------------------------
// Counters

std::string TVornECFDaruma::LeContadoresFS345() {
  // The counters reply is kept in fsContadoresFS345 and shared by NumGNF, NumCRO, NumCRZ,
  // NumCOOInicioDia and the FS345 payment totals. LerTotaisFormaPagamento, LeituraX,
  // LeituraXSerial and ReducaoZ clear it, so the next read asks the printer again.
  if (fsContadoresFS345.empty()) {
    // A reply that is not the counters is a failed read: an empty cache
    // would give every counter cut from it as empty.
    fsContadoresFS345 = ExigeResposta(EnviaComando(CmdEsc('\xF4')), "Contadores", '\xF4');
  }
  return fsContadoresFS345;
}

std::string TVornECFDaruma::NumCupom() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroDigitos("26", "NumCupom");
    case Conjunto::FS345: {
      const std::string r = LeEF("NumCupom");
      int64_t coo = NumeroLido(Trecho(r, 9, 14), "NumCupom");
      // '2' at [8]: the COO already counts the receipt being opened (the
      // one before 000000 is 999999).
      if (CharEm(r, 8) == '2') coo = ContadorAdiante(coo, -1, 6);
      return InteiroComZeros(coo, 6);
    }
    case Conjunto::FS2000: {
      // FS2000 returns the COO kept from the last receipt opened when there is one; otherwise it
      // reads 8..13 of the EB reply.
      if (!fsUltimoCOO.empty()) return DigitosLidos(fsUltimoCOO, "NumCupom");
      return InteiroComZeros(NumeroLido(Trecho(LeEB("NumCupom"), 8, 13), "NumCupom"), 6);
    }
  }
  return std::string();
}

std::string TVornECFDaruma::NumCCF() {
  // Outside MFD the printer is not asked; an empty fsUltimoCOO is returned as it is, without
  // DigitosLidos.
  if (ConjuntoComandos() == Conjunto::MFD) return RegistroDigitos("30", "NumCCF");
  // The COO of the last receipt opened, as its reply gave it.
  if (fsUltimoCOO.empty()) return fsUltimoCOO;
  return DigitosLidos(fsUltimoCOO, "NumCCF");
}

std::string TVornECFDaruma::NumGNF() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroDigitos("28", "NumGNF");
    // The GNF is at 16..21 of the cached FS345 counters; FS2000 reads it at 19..24 of a fresh ESC
    // 0xED reply.
    case Conjunto::FS345: return DigitosLidos(Trecho(LeContadoresFS345(), 16, 21), "NumGNF");
    case Conjunto::FS2000:
      return DigitosLidos(Trecho(ExigeResposta(EnviaComando(CmdEsc('\xED')), "NumGNF"), 19, 24), "NumGNF");
  }
  return std::string();
}

std::string TVornECFDaruma::NumGRG() {
  // Only MFD keeps the GRG and CDC counters; the FS sets answer the text "0".
  return ConjuntoComandos() == Conjunto::MFD ? RegistroDigitos("33", "NumGRG") : "0";
}

std::string TVornECFDaruma::NumCDC() {
  return ConjuntoComandos() == Conjunto::MFD ? RegistroDigitos("45", "NumCDC") : "0";
}

std::string TVornECFDaruma::NumCRO() {
  // Cached like NumECF once read non-empty. FS345 reads 38..41 of the counters and FS2000 reads
  // 49..54 of ESC 0xED.
  if (!fsNumCROCache.empty()) return fsNumCROCache;
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: fsNumCROCache = RegistroDigitos("23", "NumCRO"); break;
    case Conjunto::FS345: fsNumCROCache = DigitosLidos(Trecho(LeContadoresFS345(), 38, 41), "NumCRO"); break;
    case Conjunto::FS2000:
      fsNumCROCache =
          DigitosLidos(Trecho(ExigeResposta(EnviaComando(CmdEsc('\xED')), "NumCRO"), 49, 54), "NumCRO");
      break;
  }
  return fsNumCROCache;
}

std::string TVornECFDaruma::NumCRZ() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroDigitos("24", "NumCRZ");
    // FS345 reads 42..45 of the cached counters. FS2000 reads 55..60 of ESC 0xED, asked anew on
    // each call.
    case Conjunto::FS345: return DigitosLidos(Trecho(LeContadoresFS345(), 42, 45), "NumCRZ");
    case Conjunto::FS2000:
      return DigitosLidos(Trecho(ExigeResposta(EnviaComando(CmdEsc('\xED')), "NumCRZ"), 55, 60), "NumCRZ");
  }
  return std::string();
}

std::string TVornECFDaruma::NumCOOInicioDia() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: {
      // The register holds the reduction's own COO: the day begins at the
      // next number, which after 999999 is 000000.
      const std::string r = RegistroDigitos("27", "NumCOOInicioDia");
      // Keeps the register's own width, at least 6. "000123" gives "000124", and "999999" gives
      // "000000" because the step wraps within six digits.
      const int largura = std::max<int>(static_cast<int>(r.size()), 6);
      return InteiroComZeros(ContadorAdiante(NumeroLido(r, "NumCOOInicioDia"), 1, largura), largura);
    }
    // The FS sets report the day's first COO directly: FS345 at 4..9 of the counters, FS2000 at
    // 7..12 of ESC 0xED.
    case Conjunto::FS345: return DigitosLidos(Trecho(LeContadoresFS345(), 4, 9), "NumCOOInicioDia");
    case Conjunto::FS2000:
      return DigitosLidos(Trecho(ExigeResposta(EnviaComando(CmdEsc('\xED')), "NumCOOInicioDia"), 7, 12),
                          "NumCOOInicioDia");
  }
  return std::string();
}

int TVornECFDaruma::NumUltimoItem() {
  switch (ConjuntoComandos()) {
    // The RFD writer settles a lost item by this number: a reply it cannot
    // read is no item count of 0.
    case Conjunto::MFD: return static_cast<int>(RegistroNumerico("58", "NumUltimoItem"));
    // FS345 gives 0 here; TemNumUltimoItem lets callers tell this apart from a real count.
    case Conjunto::FS345: return 0;
    case Conjunto::FS2000: return static_cast<int>(NumeroLido(Trecho(LeEB("NumUltimoItem"), 14, 16), "NumUltimoItem"));
  }
  return 0;
}

// The FS345 set has no reading of the item count.
bool TVornECFDaruma::TemNumUltimoItem() { return ConjuntoComandos() != Conjunto::FS345; }

// ---------------------------------------------------------------------------
// Totals

double TVornECFDaruma::Subtotal() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroValor("47", "Subtotal");
    case Conjunto::FS345: {
      const std::string r = LeEF("Subtotal");
      // Below firmware 345, the subtotal sits at 31..51 of the EF reply; later firmware puts it at
      // 29..42. FS2000 reads 29..40 of EB.
      return FirmwareFS345() < 345 ? ValorLido(Trecho(r, 31, 51), "Subtotal") : ValorLido(Trecho(r, 29, 42), "Subtotal");
    }
    case Conjunto::FS2000: return ValorLido(Trecho(LeEB("Subtotal"), 29, 40), "Subtotal");
  }
  return 0;
}

double TVornECFDaruma::TotalPago() {
  if (ConjuntoComandos() == Conjunto::MFD) return RegistroValor("48", "TotalPago");
  // Outside MFD the amount paid is derived. It is zero while fsSaldoAPagar is 0; otherwise it is
  // the subtotal less that balance, so 50.00 less 20.00 gives 30.00.
  if (fsSaldoAPagar == 0) return 0;
  return RoundTo2(Subtotal() - fsSaldoAPagar);
}

double TVornECFDaruma::GrandeTotal() {
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: return RegistroValor("1", "GrandeTotal");
    case Conjunto::FS345: return ValorLido(Trecho(LeEF("GrandeTotal"), 43, 60), "GrandeTotal");
    case Conjunto::FS2000: return ValorLido(Trecho(LeEB("GrandeTotal"), 41, 58), "GrandeTotal");
  }
  return 0;
}

double TVornECFDaruma::VendaBruta() {
  switch (ConjuntoComandos()) {
    // Gross sale is the grand total less a second figure. That figure is MFD register 2, FS345
    // 4..21 of ESC 0xF0, or FS2000 7..24 of ESC 0xEC. For example, 1500.00 less 1200.00 gives
    // 300.00.
    case Conjunto::MFD: return RoundTo2(GrandeTotal() - RegistroValor("2", "VendaBruta"));
    case Conjunto::FS345: {
      // GrandeTotal is read before the second command is sent, so the two figures come from two
      // separate replies.
      const double gt = GrandeTotal();
      const std::string r = ExigeResposta(EnviaComando(CmdEsc('\xF0')), "VendaBruta", '\xF0');
      return RoundTo2(gt - ValorLido(Trecho(r, 4, 21), "VendaBruta"));
    }
    case Conjunto::FS2000: {
      const double gt = GrandeTotal();
      const std::string r = ExigeResposta(EnviaComando(CmdEsc('\xEC')), "VendaBruta");
      return RoundTo2(gt - ValorLido(Trecho(r, 7, 24), "VendaBruta"));
    }
  }
  return 0;
}

std::string TVornECFDaruma::TotaisFS345() {
  // Empty for FS2000 and for FS345 up to firmware 344. Every FS total below reads an empty reply
  // as 0, so those sets report zero totals rather than failing.
  if (ConjuntoComandos() != Conjunto::FS345 || FirmwareFS345() <= 344) return std::string();
  return ExigeResposta(EnviaComando(CmdEsc('\xF0')), "Totais");
}

// MFD info 3 holds the rate totals in 13-character fields (see LerTotaisAliquota). The special
// totals are cut from fixed ranges of it, such as 209..221.
double TVornECFDaruma::ValorRegistro3(int de, int ate, const std::string& nome) {
  return ValorLido(Trecho(RetornaInfoECF("3"), de, ate), nome);
}



double TVornECFDaruma::TotalDescontos() {
  if (ConjuntoComandos() == Conjunto::MFD) return RegistroValor("11", "TotalDescontos");
  const std::string r = TotaisFS345();
  // Fields of the ESC 0xF0 reply, 14 characters each: discounts 22..35, cancellations 36..49,
  // exemption 50..63, non-taxed 64..77, substitution 78..91 and surcharges 316..329.
  return r.empty() ? 0 : ValorLido(Trecho(r, 22, 35), "TotalDescontos");
}

double TVornECFDaruma::TotalCancelamentos() {
  if (ConjuntoComandos() == Conjunto::MFD) return RegistroValor("13", "TotalCancelamentos");
  const std::string r = TotaisFS345();
  return r.empty() ? 0 : ValorLido(Trecho(r, 36, 49), "TotalCancelamentos");
}

double TVornECFDaruma::TotalAcrescimos() {
  if (ConjuntoComandos() == Conjunto::MFD) return RegistroValor("12", "TotalAcrescimos");
  const std::string r = TotaisFS345();
  return r.empty() ? 0 : ValorLido(Trecho(r, 316, 329), "TotalAcrescimos");
}

double TVornECFDaruma::TotalSubstituicaoTributaria() {
  if (ConjuntoComandos() == Conjunto::MFD) return ValorRegistro3(209, 221, "TotalSubstituicaoTributaria");
  const std::string r = TotaisFS345();
  return r.empty() ? 0 : ValorLido(Trecho(r, 78, 91), "TotalSubstituicaoTributaria");
}

double TVornECFDaruma::TotalIsencao() {
  if (ConjuntoComandos() == Conjunto::MFD) return ValorRegistro3(235, 247, "TotalIsencao");
  const std::string r = TotaisFS345();
  return r.empty() ? 0 : ValorLido(Trecho(r, 50, 63), "TotalIsencao");
}

double TVornECFDaruma::TotalNaoTributado() {
  if (ConjuntoComandos() == Conjunto::MFD) return ValorRegistro3(261, 273, "TotalNaoTributado");
  const std::string r = TotaisFS345();
  return r.empty() ? 0 : ValorLido(Trecho(r, 64, 77), "TotalNaoTributado");
}

double TVornECFDaruma::TotalDescontosISSQN() {
  // The ISSQN totals exist only on MFD; the FS sets give 0.
  return ConjuntoComandos() == Conjunto::MFD ? RegistroValor("14", "TotalDescontosISSQN") : 0;
}
double TVornECFDaruma::TotalAcrescimosISSQN() {
  return ConjuntoComandos() == Conjunto::MFD ? RegistroValor("15", "TotalAcrescimosISSQN") : 0;
}
double TVornECFDaruma::TotalCancelamentosISSQN() {
  return ConjuntoComandos() == Conjunto::MFD ? RegistroValor("16", "TotalCancelamentosISSQN") : 0;
}
double TVornECFDaruma::TotalSubstituicaoTributariaISSQN() {
  return ConjuntoComandos() == Conjunto::MFD ? ValorRegistro3(286, 298, "TotalSubstituicaoTributariaISSQN") : 0;
}
double TVornECFDaruma::TotalIsencaoISSQN() {
  return ConjuntoComandos() == Conjunto::MFD ? ValorRegistro3(312, 324, "TotalIsencaoISSQN") : 0;
}
double TVornECFDaruma::TotalNaoTributadoISSQN() {
  return ConjuntoComandos() == Conjunto::MFD ? ValorRegistro3(338, 350, "TotalNaoTributadoISSQN") : 0;
}

double TVornECFDaruma::TotalNaoFiscal() {
  // A read the printer refuses reaches the caller: a zero would pass for a
  // day without withdrawals or supplies.
  LerTotaisComprovanteNaoFiscal();
  // Entries of fpComprovantesNaoFiscais count when not linked, and those of fsCNFVinculados when
  // linked. LerFormasPagamento sets the flags so that every entry it builds counts. A null list
  // adds nothing.
  double total = 0;
  if (fpComprovantesNaoFiscais)
    for (const auto& c : *fpComprovantesNaoFiscais)
      if (c && !c->PermiteVinculado) total += c->Total;
  if (fsCNFVinculados)
    for (const auto& c : *fsCNFVinculados)
      if (c && c->PermiteVinculado) total += c->Total;
  return RoundTo2(total);
}

// ---------------------------------------------------------------------------
// Tax rates

void TVornECFDaruma::LerAliquotas() {
  auto lista = std::make_unique<TVornECFAliquotas>();
  // The member is cleared before the read, so a failure leaves no list rather than a stale one.
  // The new list is installed only at the end.
  fpAliquotas.reset();
  if (ConjuntoComandos() == Conjunto::MFD) {
    const std::string v = RetornaInfoECF("125");
    // Info 125 holds 16 entries of 5 characters: a type digit ('0' gives type T, anything else S),
    // then the rate. Free slots are skipped but keep their numbers, so slot 3 is still Indice "03"
    // when slot 2 is free.
    for (int i = 0; i < 16; ++i) {
      const std::string entrada = Copy(v, 5 * i + 1, 5);
      if (EntradaLivre(entrada)) continue;
      const std::string t = Trim(entrada);
      auto a = std::make_unique<TVornECFAliquota>();
      // The rate's code is its slot: the printer sells and totals on it.
      a->Indice = InteiroComZeros(i + 1, 2);
      a->Aliquota = ValorLido(Trecho(t, 2, 5), "LerAliquotas");
      a->SetTipo(t[0] == '0' ? 'T' : 'S');
      lista->Add(std::move(a));
    }
  } else {
    const bool fs345 = ConjuntoComandos() == Conjunto::FS345;
    const std::string r = ExigeResposta(EnviaComando(CmdEsc('\xE7')), "LerAliquotas");
    // The FS reply body starts at its third character. The trailing 3 (FS345) or 5 (FS2000)
    // characters are not rate entries and are cut off; a body no longer than that gives no rates.
    std::string corpo = CopyDe(r, 3);
    const size_t corte = fs345 ? 3 : 5;
    corpo = corpo.size() > corte ? corpo.substr(0, corpo.size() - corte) : std::string();
    while (!corpo.empty()) {
      // Entries are 5 characters long. A lower-case first letter marks type S, and the Indice is
      // "T" plus that letter upper-cased, so 'b' gives "TB" of type S. FS345 reads the rate from
      // 2..5, FS2000 from 1..4.
      const std::string entrada = Copy(corpo, 1, 5);
      corpo = CopyDe(corpo, 6);
      const char primeiro = entrada[0];
      auto a = std::make_unique<TVornECFAliquota>();
      a->Aliquota = ValorLido(fs345 ? Trecho(entrada, 2, 5) : Trecho(entrada, 1, 4), "LerAliquotas");
      a->Indice = "T" + UpperCase(std::string(1, primeiro));
      a->SetTipo(primeiro >= 'a' && primeiro <= 'z' ? 'S' : 'T');
      lista->Add(std::move(a));
    }
  }
  fpAliquotas = std::move(lista);
}

void TVornECFDaruma::LerTotaisAliquota() {
  // Reads the rate list first, so the totals always land on entries just read.
  LerAliquotas();
  if (ConjuntoComandos() == Conjunto::MFD) {
    const std::string v = RetornaInfoECF("3");
    // MFD: slot k's total is the 13 characters from 13(k-1)+1 of info 3, so Indice "03" reads
    // 27..39.
    for (const auto& a : *fpAliquotas)
      if (const int k = SlotNumero(a->Indice, 16))
        a->Total = ValorLido(Copy(v, 13 * (k - 1) + 1, 13), "LerTotaisAliquota");
    return;
  }
  // FS345 firmware above 344 only: slot k's total is at 92+14(k-1), so "TB" reads 106..119.
  // Otherwise no total is set.
  const std::string r = TotaisFS345();
  if (r.empty()) return;
  for (const auto& a : *fpAliquotas)
    if (const int k = SlotLetra(a->Indice, 16))
      a->Total = ValorLido(Copy(r, 92 + 14 * (k - 1), 14), "LerTotaisAliquota");
}

TVornECFAliquota* TVornECFDaruma::AchaAliquota(std::string& aliquota) {
  const bool mfd = ConjuntoComandos() == Conjunto::MFD;
  std::string a = aliquota;
  // A doubled leading T is cut to one, so "TT05" becomes "T05".
  if (Copy(a, 1, 2) == "TT") a.erase(0, 1);
  std::string codigo;
  const char primeiro = CharEm(a, 1);
  if (a == "SF")
    codigo = "23";
  else if (a == "SN")
    codigo = "27";
  else if (a == "SI")
    codigo = "25";
  else if (primeiro == 'F')
    codigo = mfd ? "17" : "F ";
  else if (primeiro == 'I')
    codigo = mfd ? "19" : "I ";
  else if (primeiro == 'N')
    codigo = mfd ? "21" : "N ";
  else if (primeiro == 'T' && EhLetra(CharEm(a, 2)))
    a = "T" + Copy(a, 1, 2);
  else if (primeiro == 'T')
    a = "T" + ZerosEsquerda(Copy(a, 2, 2), 2);
  // A mapped code goes back through the argument with no entry found. Otherwise the argument is
  // replaced by the normalised text that was looked up.
  if (!codigo.empty()) {
    aliquota = codigo;
    return nullptr;
  }
  TVornECFAliquota* achada = TVornECFClass::AchaAliquota(a);
  aliquota = a;
  return achada;
}

void TVornECFDaruma::ProgramaAliquota(double aliquota, char tipo, const std::string& posicao) {
  const Conjunto conjunto = ConjuntoComandos();
  if (conjunto == Conjunto::FS2000) throw Exception("ProgramaAliquota ainda não implemenado na FS2000");
  // Only 'S', in either case, selects a service rate; any other type is sent with no type field.
  const char t = static_cast<char>(std::toupper(static_cast<unsigned char>(tipo)));
  const std::string campoTipo = t == 'S' ? "S" : "";
  // CampoNumerico scales the rate by 100 into a 4-character field. NumeroDoTexto reads that same
  // field back for counting equal rates.
  const std::string campoValor = CampoNumerico(aliquota, 100, 4, "Aliquota");
  if (conjunto == Conjunto::MFD) {
    // MFD checks a fresh list for the same rate and type, and for room among 16 slots, accepting a
    // requested slot in 1..16. The slot only decides whether the write goes ahead; the command
    // sent carries none.
    LerAliquotas();
    if (AchaAliquotaValor(t, aliquota))
      throw Exception("Aliquota (" + FormatFloat("###,##0.00", aliquota) + ") já existe.");
    int64_t n = PosicaoPedida(posicao);
    if (n < 1 || n > 16) {
      n = 1;
      while (n <= 16 && AchaAliquotaIndice(InteiroComZeros(n, 2))) ++n;
    }
    if (n > 16) throw Exception("Não há espaço para programar novas Aliquotas !");
  }
  // A write to fiscal memory whose reply is lost is settled by the rate
  // list read back: one more entry of that rate and type.
  const char tipoLista = t == 'S' ? 'S' : 'T';
  const int64_t centesimos = NumeroDoTexto(campoValor);
  const auto conta = [this, tipoLista, centesimos] {
    return ContaAliquotasIguais(tipoLista, centesimos);
  };
  // Sent as ESC 0xDC. On a lost reply, ApuraFigura expects the count of equal rates to have grown
  // by 1. The list is read again afterwards either way.
  EnviaLancamento(CmdEsc('\xDC') + campoTipo + campoValor, 0, false, "ProgramaAliquota",
                  [&] { return ApuraFigura("Aliquotas", conta, 1); });
  LerAliquotas();
}

// A write to one of the printer's tables whose reply is lost is settled by
// the table read back: one more entry of that description. The count before
// comes from the list the operation has just read.
TVornECFClass::TApura TVornECFDaruma::ApuraTabela(TabelaProgramavel tabela, const std::string& descricao) {
  // Descriptions are compared trimmed and upper-cased, so "Cartao " matches "CARTAO".
  const std::string procurada = UpperCase(Trim(descricao));
  const auto conta = [this, tabela, procurada] {
    auto contaEm = [&procurada](const auto* lista) {
      int64_t n = 0;
      if (lista)
        for (const auto& e : *lista)
          if (UpperCase(Trim(e->Descricao)) == procurada) ++n;
      return n;
    };
    switch (tabela) {
      case TabelaProgramavel::Pagamento: return contaEm(fpFormasPagamento.get());
      case TabelaProgramavel::NaoFiscal: return contaEm(fpComprovantesNaoFiscais.get());
      case TabelaProgramavel::Vinculado: return contaEm(fsCNFVinculados.get());
      case TabelaProgramavel::Relatorio: return contaEm(fpRelatoriosGerenciais.get());
    }
    return int64_t{0};
  };
  // The count before the write comes from the lists already held, with no printer read. le rereads
  // the reports table, or otherwise the payment read that also fills both non-fiscal lists, and
  // counts again.
  const int64_t antes = conta();
  const auto le = [this, tabela, conta] {
    if (tabela == TabelaProgramavel::Relatorio)
      LerRelatoriosGerenciais();
    else
      LerFormasPagamento();
    return conta();
  };
  // ApuraFiguraConhecida compares the fresh count with antes and expects exactly one more.
  return ApuraFiguraConhecida("Tabela", le, 1, antes);
}

// ---------------------------------------------------------------------------
// Payment methods and non-fiscal types

void TVornECFDaruma::LerFormasPagamento() {
  auto fpgs = std::make_unique<TVornECFFormasPagamento>();
  auto cnfs = std::make_unique<TVornECFComprovantesNaoFiscais>();
  auto vinculados = std::make_unique<TVornECFComprovantesNaoFiscais>();
  // All three members are cleared before the reads and filled only at the end. An error therefore
  // leaves them null, and LerTotaisFormaPagamento reads them again.
  fpFormasPagamento.reset();
  fpComprovantesNaoFiscais.reset();
  fsCNFVinculados.reset();

  auto novaFPG = [&](const std::string& indice, const std::string& descricao, bool vinculado) {
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = indice;
    f->Descricao = descricao;
    f->PermiteVinculado = vinculado;
    fpgs->Add(std::move(f));
  };
  auto novoCNF = [](TVornECFComprovantesNaoFiscais& lista, const std::string& indice, const std::string& descricao,
                    bool vinculado) {
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = indice;
    c->Descricao = descricao;
    c->PermiteVinculado = vinculado;
    lista.Add(std::move(c));
  };

  switch (ConjuntoComandos()) {
    case Conjunto::FS2000: {
      // FS2000: ESC 0xEA gives payments at 721..1424, as 32 entries of 22 characters, and
      // non-fiscal types at 33..384, as 16 entries. The linked list stays empty on this set.
      const std::string r = EnviaComando(CmdEsc('\xEA'));
      const std::string pagamentos = Trecho(r, 721, 1424);
      for (int i = 1; i <= 32; ++i) {
        const std::string e = Copy(pagamentos, 22 * (i - 1) + 1, 22);
        const std::string d = Trim(Trecho(e, 2, 18));
        if (d.empty() || CharEm(e, 2) == SEP) continue;
        // A 'V' as the first character allows a linked receipt. The Indice is 01..16 for the first
        // sixteen entries and 51..66 for the rest, so entry 17 becomes "51".
        novaFPG(InteiroComZeros(i <= 16 ? i : i + 34, 2), d, CharEm(e, 1) == 'V');
      }
      const std::string naoFiscais = Trecho(r, 33, 384);
      for (int i = 1; i <= 16; ++i) {
        const std::string e = Copy(naoFiscais, 22 * (i - 1) + 1, 22);
        if (EntradaLivre(e)) continue;
        // Non-fiscal types are named by letter, from "A" for entry 1 to "P" for entry 16.
        novoCNF(*cnfs, std::string(1, static_cast<char>('A' + i - 1)), Trim(e), false);
      }
      break;
    }
    case Conjunto::MFD: {
      const std::string pagamentos = RetornaInfoECF("126");
      const std::string naoFiscais = RetornaInfoECF("127");
      // MFD: infos 126 and 127 hold 20 entries of 15 characters each, and the Indice is the
      // two-digit slot. Slot 1 is never marked as allowing a linked receipt.
      for (int i = 1; i <= 20; ++i) {
        const std::string e = Copy(pagamentos, 15 * (i - 1) + 1, 15);
        if (!EntradaLivre(e)) novaFPG(InteiroComZeros(i, 2), Trim(e), i != 1);
        const std::string c = Copy(naoFiscais, 15 * (i - 1) + 1, 15);
        if (!EntradaLivre(c)) novoCNF(*cnfs, InteiroComZeros(i, 2), Trim(c), false);
      }
      break;
    }
    case Conjunto::FS345: {
      // FS345: one ESC 0xEE reply carries all three tables for letters A to P. Payments are 18
      // characters each from 710, non-fiscal types 22 each from 22, and linked types 21 each from
      // 374.
      const std::string r = EnviaComando(CmdEsc('\xEE'));
      for (int i = 1; i <= 16; ++i) {
        const std::string letra(1, static_cast<char>('A' + i - 1));
        const std::string p = Copy(r, 710 + 18 * (i - 1), 18);
        const std::string dp = Trim(Trecho(p, 2, 18));
        // A payment still holding the default name "PAGAMENTO TIPO" plus its own letter is left
        // out of the list.
        if (!dp.empty() && CharEm(p, 2) != SEP && UpperCase(dp) != "PAGAMENTO TIPO " + letra)
          novaFPG(letra, dp, CharEm(p, 1) == 'V');
        const std::string c = Copy(r, 22 + 22 * (i - 1), 22);
        const std::string dc = Trim(Trecho(c, 2, 22));
        if (!Trim(c).empty() && CharEm(dc, 2) != SEP) novoCNF(*cnfs, letra, dc, false);
        const std::string v = Copy(r, 374 + 21 * (i - 1), 21);
        if (!EntradaLivre(v)) novoCNF(*vinculados, letra, Trim(v), true);
      }
      break;
    }
  }
  fpFormasPagamento = std::move(fpgs);
  fpComprovantesNaoFiscais = std::move(cnfs);
  fsCNFVinculados = std::move(vinculados);
}

void TVornECFDaruma::LerComprovantesNaoFiscais() { LerFormasPagamento(); }

void TVornECFDaruma::LerTotaisFormaPagamento() {
  // The lists are read only when one is missing, so the totals land on the lists already held.
  if (!fpFormasPagamento || !fpComprovantesNaoFiscais || !fsCNFVinculados) LerFormasPagamento();
  // The counters cache is dropped so the FS345 totals below come from a fresh reply.
  fsContadoresFS345.clear();
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: {
      // MFD sends one FS R 0xC9 query per slot, followed by the two-digit slot: 009 gives a
      // payment total, 010 a non-fiscal total and 011 its counter. For example, payment 03 sends
      // ...00903 and reads 6..18 of the reply.
      const std::string r9 = std::string(1, FS) + "R\xC9";
      for (const auto& f : *fpFormasPagamento) {
        const int p = SlotNumero(f->Indice, 20);
        if (p) f->Total = ValorLido(Trecho(EnviaComando(r9 + "009" + InteiroComZeros(p, 2)), 6, 18), "TotalFormaPagamento");
      }
      for (const auto& c : *fpComprovantesNaoFiscais) {
        const int p = SlotNumero(c->Indice, 20);
        if (!p) continue;
        c->Total = ValorLido(Trecho(EnviaComando(r9 + "010" + InteiroComZeros(p, 2)), 6, 18), "TotalNaoFiscal");
        c->Contador = static_cast<int>(
            NumeroLido(Trecho(EnviaComando(r9 + "011" + InteiroComZeros(p, 2)), 6, 9), "ContadorNaoFiscal"));
      }
      break;
    }
    case Conjunto::FS2000: {
      // FS2000: payment slot k is the 14 characters from 163+14(k-1) of ESC 0xED, so "51" (slot
      // 17) reads from 387.
      const std::string r = ExigeResposta(EnviaComando(CmdEsc('\xED')), "TotalFormaPagamento");
      for (const auto& f : *fpFormasPagamento)
        if (const int k = SlotFormaFS2000(f->Indice))
          f->Total = ValorLido(Copy(r, 163 + 14 * (k - 1), 14), "TotalFormaPagamento");
      break;
    }
    case Conjunto::FS345: {
      // FS345 firmware up to 344 sets no totals here.
      if (FirmwareFS345() <= 344) break;
      const std::string r = LeContadoresFS345();
      // Payments take 14 characters per letter from position 50 of the reply, so "C" reads 78..91.
      const std::string pagamentos = Trecho(r, 50, 273);
      for (const auto& f : *fpFormasPagamento)
        if (const int k = SlotLetra(f->Indice, 16))
          f->Total = ValorLido(Copy(pagamentos, 14 * (k - 1) + 1, 14), "TotalFormaPagamento");
      auto totais = [this](const std::string& bloco, TVornECFComprovantesNaoFiscais& lista) {
        for (const auto& c : lista) {
          const int k = SlotLetra(c->Indice, 16);
          if (!k) continue;
          // Each non-fiscal entry is 18 characters: a 14-character total, then a 4-character
          // counter, in the slot given by the letter. The plain block starts at 288 and the linked
          // block at 618.
          const std::string e = Copy(bloco, 18 * (k - 1) + 1, 18);
          c->Total = ValorLido(Copy(e, 1, 14), "TotalNaoFiscal");
          c->Contador = static_cast<int>(NumeroLido(Copy(e, 15, 4), "ContadorNaoFiscal"));
        }
      };
      totais(Trecho(r, 288, 511), *fpComprovantesNaoFiscais);
      totais(Trecho(r, 618, 841), *fsCNFVinculados);
      break;
    }
  }
}

// Non-fiscal totals come from the same pass that reads the payment totals.
void TVornECFDaruma::LerTotaisComprovanteNaoFiscal() { LerTotaisFormaPagamento(); }

// Uses the same query 010 as the MFD non-fiscal totals, but returns the field's digits as a whole
// number through NumeroLido. The method below does the same with query 009 for a payment slot.
int64_t TVornECFDaruma::LeTotalNaoFiscalCent(int slot) {
  const std::string r = EnviaComando(std::string(1, FS) + "R\xC9" + "010" + InteiroComZeros(slot, 2));
  return NumeroLido(Trecho(r, 6, 18), "TotalNaoFiscal");
}

int64_t TVornECFDaruma::LeTotalFormaPagamentoCent(int slot) {
  const std::string r = EnviaComando(std::string(1, FS) + "R\xC9" + "009" + InteiroComZeros(slot, 2));
  return NumeroLido(Trecho(r, 6, 18), "TotalFormaPagamento");
}

void TVornECFDaruma::ProgramaFormaPagamento(std::string& descricao, bool permiteVinculado, const std::string& posicao) {
  LerFormasPagamento();
  // The list is read fresh, and a description already in it, compared trimmed, is refused before
  // any set check.
  if (AchaFPGDescricao(Trim(descricao), true)) throw Exception("Forma de Pagamento já cadastrada");
  const Conjunto conjunto = ConjuntoComandos();
  if (conjunto == Conjunto::FS2000) throw Exception("ProgramaFormaPagamento ainda não implemenado na FS2000");
  // limpa is the description after TextoLivre. The caller's descricao is overwritten with limpa
  // padded to 15 characters on MFD or 17 on the FS sets.
  const std::string limpa = daruma::TextoLivre(descricao);
  const int64_t pedida = PosicaoPedida(posicao);
  if (conjunto == Conjunto::MFD) {
    descricao = CompletaDireita(limpa, 15);
    int64_t n = pedida;
    // MFD: a requested slot in 2..15 is taken as it is; otherwise the first free slot from 2 up,
    // so slot 1 is never chosen here. When all slots up to 20 are taken, it throws.
    if (n < 2 || n > 15) {
      n = 2;
      while (n <= 20 && AchaFPGIndice(InteiroComZeros(n, 2))) ++n;
    }
    if (n > 20) throw Exception("Não há espaço para programar novas Formas de Pagamento");
    EnviaLancamento(CmdC('\xCB') + InteiroComZeros(n, 2) + descricao, 0, false, "ProgramaFormaPagamento",
                    [&] { return ApuraTabela(TabelaProgramavel::Pagamento, limpa); });
    LerFormasPagamento();
    return;
  }
  descricao = CompletaDireita(limpa, 17);
  int64_t n = pedida;
  // FS sets: a position in 0..15 names a letter from A to P, so "2" gives C; otherwise the first
  // free letter from A is used.
  if (n < 0 || n > 15) {
    n = 0;
    while (n <= 15 && AchaFPGIndice(std::string(1, static_cast<char>('A' + n)))) ++n;
  }
  if (n > 15) throw Exception("Não há espaço para programar novas Formas de Pagamento");
  const std::string letra(1, static_cast<char>('A' + n));
  // Sends ESC 0xDA "PG", then 'V' when linked receipts are allowed or 'X' otherwise, then the
  // letter and the padded description.
  EnviaLancamento(CmdEsc('\xDA') + "PG" + (permiteVinculado ? "V" : "X") + letra + descricao, 0, false,
                  "ProgramaFormaPagamento", [&] { return ApuraTabela(TabelaProgramavel::Pagamento, limpa); });
  // A write settled by reading the table back left the list read again,
  // with the new method in it.
  if (!fpFormasPagamento) LerFormasPagamento();
  // When the list read back lacks the letter, the new method is added locally so that later
  // lookups find it.
  if (!AchaFPGIndice(letra)) {
    auto f = std::make_unique<TVornECFFormaPagamento>();
    f->Indice = letra;
    f->Descricao = descricao;
    f->PermiteVinculado = permiteVinculado;
    fpFormasPagamento->Add(std::move(f));
  }
  // A method that allows linked receipts also gets a linked non-fiscal type of the same
  // description, unless one exists. The copy d keeps that call from rewriting descricao.
  if (permiteVinculado && !AchaCNFDescricaoLocal(descricao)) {
    std::string d = descricao;
    ProgramaComprovanteNaoFiscal(d, "V", "");
  }
}

void TVornECFDaruma::ProgramaComprovanteNaoFiscal(std::string& descricao, const std::string& tipo,
                                                  const std::string& posicao) {
  LerComprovantesNaoFiscais();
  // The caller's descricao is replaced by its cleaned form; on the FS sets it is also padded to 21
  // characters below.
  descricao = Trim(daruma::TextoLivre(descricao));
  const Conjunto conjunto = ConjuntoComandos();
  if (conjunto == Conjunto::FS2000) throw Exception("ProgramaComprovanteNaoFiscal ainda não implemenado na FS2000");
  const std::string jaExiste = "Comprovante não fiscal (" + descricao + ") já existe.";
  if (conjunto == Conjunto::MFD) {
    if (AchaCNFDescricao(descricao, true)) throw Exception(jaExiste);
    int64_t n = PosicaoPedida(posicao);
    // MFD: a requested slot in 3..20 is taken as it is; otherwise the first free slot from 3, so
    // slots 1 and 2 are never chosen here.
    if (n < 3 || n > 20) {
      n = 3;
      while (n <= 20 && AchaCNFIndice(InteiroComZeros(n, 2))) ++n;
    }
    if (n > 20) throw Exception("Não há espaço para programar novas CNFs");
    EnviaLancamento(CmdC('\xCC') + InteiroComZeros(n, 2) + CompletaDireita(descricao, 15), 0, false,
                    "ProgramaComprovanteNaoFiscal", [&] { return ApuraTabela(TabelaProgramavel::NaoFiscal, descricao); });
  } else {
    descricao = CompletaDireita(descricao, 21);
    // The type defaults to V. Only a single character among V, + and - is accepted, in either
    // case.
    std::string t = UpperCase(tipo);
    if (t.empty()) t = "V";
    if (t.size() != 1 || std::string("V+-").find(t[0]) == std::string::npos)
      throw Exception(
          "Os Tipos válidos para Daruma são:\r\nV  Comprovante Vinculado\r\n+  Entrada de Recursos\r\n-  Saida de "
          "Recursos");
    // A linked type is checked against the local linked list, any other type through
    // AchaCNFDescricao. A lost reply is settled on the matching list.
    const bool existe = t == "V" ? AchaCNFDescricaoLocal(descricao) != nullptr : AchaCNFDescricao(descricao, true) != nullptr;
    if (existe) throw Exception("Comprovante não fiscal (" + descricao + ") já existe.");
    EnviaLancamento(CmdEsc('\xE2') + t + descricao, 0, false, "ProgramaComprovanteNaoFiscal", [&] {
      return ApuraTabela(t == "V" ? TabelaProgramavel::Vinculado : TabelaProgramavel::NaoFiscal, descricao);
    });
  }
  LerComprovantesNaoFiscais();
}

// ---------------------------------------------------------------------------
// Management-report types

void TVornECFDaruma::LerRelatoriosGerenciais() {
  // The list is cleared first, so the FS sets, which throw, and a failed read leave no list at
  // all.
  fpRelatoriosGerenciais.reset();
  if (ConjuntoComandos() == Conjunto::FS2000)
    throw Exception("ProgramaRelatorioGerencial ainda não implemenado na FS2000");
  if (ConjuntoComandos() == Conjunto::FS345) throw Exception("ECF FS345 não suporta RelatorioGerencial");
  auto lista = std::make_unique<TVornECFRelatoriosGerenciais>();
  const std::string descricoes = RetornaInfoECF("128");
  const std::string contadores = RetornaInfoECF("44");
  // Info 128 holds 20 descriptions of 15 characters, and info 44 holds 20 counters of 4 digits,
  // paired by slot. Slot 2 reads 16..30 and 5..8.
  for (int i = 1; i <= 20; ++i) {
    const std::string e = Copy(descricoes, 15 * (i - 1) + 1, 15);
    if (EntradaLivre(e)) continue;
    auto rg = std::make_unique<TVornECFRelatorioGerencial>();
    rg->Indice = InteiroComZeros(i, 2);
    rg->Descricao = Trim(e);
    rg->Contador = static_cast<int>(Numero(Copy(contadores, 4 * (i - 1) + 1, 4)));
    lista->Add(std::move(rg));
  }
  fpRelatoriosGerenciais = std::move(lista);
}

void TVornECFDaruma::ProgramaRelatorioGerencial(std::string& descricao, const std::string& posicao) {
  LerRelatoriosGerenciais();
  descricao = Trim(daruma::TextoLivre(descricao));
  if (AchaRGDescricao(descricao, true)) throw Exception("Relatório Gerencial (" + descricao + ") já existe.");
  int64_t n = PosicaoPedida(posicao);
  // A requested slot in 2..20 is taken as it is; otherwise the first free slot from 2, so slot 1
  // is never chosen here.
  if (n < 2 || n > 20) {
    n = 2;
    while (n <= 20 && AchaRGIndice(InteiroComZeros(n, 2))) ++n;
  }
  if (n > 20) throw Exception("Não há espaço para programar novos RGs");
  EnviaLancamento(CmdC('\xCD') + InteiroComZeros(n, 2) + CompletaDireita(descricao, 15), 0, false,
                  "ProgramaRelatorioGerencial", [&] { return ApuraTabela(TabelaProgramavel::Relatorio, descricao); });
  LerRelatoriosGerenciais();
}

// ---------------------------------------------------------------------------
// Z-report data

std::string TVornECFDaruma::DadosUltimaReducaoZ() {
  // Only MFD has this record; the FS sets give an empty text.
  if (ConjuntoComandos() != Conjunto::MFD) return std::string();
  // A failed read of the record is passed on: an empty text would let the
  // day file go without the reduction's figures.
  const std::string R = RetornaInfoECF("140");
  // Every figure of the record is checked: a field the line spoiled is no
  // figure of the reduction.
  auto valor = [this, &R](int de) { return ValorLido(Copy(R, de, 14), "DadosUltimaReducaoZ"); };

  // valor reads a 14-character money field of info 140 from the given start. Every figure below
  // sits at a fixed position of that record.
  TVornDadosReducaoZ z;
  // Characters 1..4 (day and month) and 7..8 are joined into ddmmyy, so "15032024" gives "150324".
  z.DataMovimento = DataDeTexto(Trecho(R, 1, 4) + Trecho(R, 7, 8), false, false, "DadosUltimaReducaoZ");
  // The identity read with it: one the line spoiled fails the text, rather
  // than leave the record without the printer's serial number.
  z.NumSerie = NumSerie();
  z.NumLoja = NumLoja();
  z.NumECF = NumECF();
  // The counters sit at fixed ends of the record: CRO at 923..926, CRZ at 927..930 and COO at
  // 935..940.
  z.NumCOO = DigitosLidos(Trecho(R, 935, 940), "DadosUltimaReducaoZ");
  z.NumCRZ = DigitosLidos(Trecho(R, 927, 930), "DadosUltimaReducaoZ");
  z.NumCRO = DigitosLidos(Trecho(R, 923, 926), "DadosUltimaReducaoZ");

  // The rate and non-fiscal lists are read as the record is: a list that
  // cannot be read fails the whole text, rather than leave the day's totals
  // out of it.
  {
    // Rate slot k's total is the field at 129+14(k-1), so "02" reads from 143. An Indice that is
    // no slot number is left out.
    if (TVornECFAliquotas* lista = Aliquotas()) {
      std::vector<TVornZAliquota> aliquotas;
      for (const auto& a : *lista) {
        const int k = SlotNumero(a->Indice, 16);
        if (!k) continue;
        TVornZAliquota za;
        za.Indice = a->Indice;
        za.Tipo = a->Tipo();
        za.Aliquota = a->Aliquota;
        za.Total = valor(129 + 14 * (k - 1));
        aliquotas.push_back(za);
      }
      z.Aliquotas = aliquotas;
    }
  }
  // Each of these totals is the sum of two adjacent 14-character fields: substitution at 353 and
  // 367, exemption at 381 and 395, non-taxed at 409 and 423.
  z.TotalSubstituicaoTributaria = RoundTo2(valor(353) + valor(367));
  z.TotalNaoTributado = RoundTo2(valor(409) + valor(423));
  z.TotalIsencao = RoundTo2(valor(381) + valor(395));
  if (TVornECFComprovantesNaoFiscais* lista = ComprovantesNaoFiscais()) {
    std::vector<TVornZNaoFiscal> naoFiscais;
    for (const auto& c : *lista) {
      // Non-fiscal slot k's total is at 521+14(k-1), for slots up to 20.
      const int k = SlotNumero(c->Indice, 20);
      if (!k) continue;
      TVornZNaoFiscal n;
      n.Indice = c->Indice;
      n.Descricao = c->Descricao;
      n.Total = valor(521 + 14 * (k - 1));
      naoFiscais.push_back(n);
    }
    z.NaoFiscais = naoFiscais;
  }
  // Six money fields from 45 on: discounts (two), cancellations (two),
  // surcharges (two). Each goes to its own key, so the gross sale built from
  // them counts no field twice.
  z.TotalDescontos = RoundTo2(valor(45) + valor(59));
  z.TotalCancelamentos = RoundTo2(valor(73) + valor(87));
  z.TotalAcrescimos = RoundTo2(valor(101) + valor(115));
  // The grand total is the 18 characters at 9..26.
  z.GrandeTotal = ValorLido(Trecho(R, 9, 26), "DadosUltimaReducaoZ");
  return TextoReducaoZ(z);
}

// ---------------------------------------------------------------------------
// Readings

void TVornECFDaruma::LeituraSerial(const std::string& cmd, int timeOut, TLinhas& linhas) {
  // fsRespostaLonga is set before the send. The printer's formatting codes are then removed from
  // the reply, and the text is split into lines that replace linhas.
  fsRespostaLonga = true;
  const std::string r = EnviaComandoTimeOut(cmd, timeOut);
  linhas = LinhasDeTexto(ApagaTextos(r, daruma::CodigosFormatacao()));
}

void TVornECFDaruma::LeituraX() {
  // Dropping the FS345 counters cache makes the next counter read ask the printer again.
  fsContadoresFS345.clear();
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: EnviaImprimindo(CmdF('\xEB') + "0"); break;
    case Conjunto::FS345: EnviaImprimindo(CmdEsc('\xCF'), 40); break;
    case Conjunto::FS2000: EnviaImprimindo(CmdEsc('\xFA'), 40); break;
  }
}

void TVornECFDaruma::LeituraXSerial(TLinhas& linhas) {
  fsContadoresFS345.clear();
  linhas.clear();
  // Only MFD returns a reading over the line; on the FS sets linhas stays empty.
  if (ConjuntoComandos() == Conjunto::MFD) LeituraSerial(CmdF('\xEB') + "1", 10, linhas);
}

void TVornECFDaruma::ReducaoZ(TDateTime dataHora) {
  // A zero date means now. The moment is sent as ddmmyyhhnnss, so 15 March 2024 10:30:00 gives
  // 150324103000.
  if (dataHora == 0) dataHora = Now();
  const std::string quando = FormatDateTime("ddmmyyhhnnss", CampoData(dataHora, "DataHora"));
  fsContadoresFS345.clear();
  // The reduction moves its counter.
  const auto leCRZ = [this] {
    const auto le = [this] { return LeCRZ(); };
    return ApuraFigura("NumCRZ", le, 1, LarguraDesconhecida);
  };
  switch (ConjuntoComandos()) {
    case Conjunto::MFD:
      for (int tentativa = 1;; ++tentativa) {
        try {
          // The timeout is 15 on MFD, against 180 on the FS sets. Each pass of the loop returns or
          // throws, so control never reaches the FS345 case.
          EnviaLancamento(CmdF('\xEA') + quando, 15, true, "ReducaoZ", leCRZ);
          return;
        } catch (const EVornECFResultadoDesconhecido&) {
          throw;
        } catch (const EVornECFSemResposta&) {
          // Extended code 78: a document is still open. Cancel it and reduce
          // again, once.
          if (!fsRecusado || fsCodigoErroEstendido != 78 || tentativa > 1) throw;
        }
        // Reached only after a first refusal with code 78. The second pass of the loop follows,
        // and if it fails, the error is thrown.
        CancelaCupom();
      }
    case Conjunto::FS345: EnviaLancamento(CmdEsc('\xD0') + quando, 180, true, "ReducaoZ", leCRZ); break;
    case Conjunto::FS2000: EnviaLancamento(CmdEsc('\xFC') + quando, 180, true, "ReducaoZ", leCRZ); break;
  }
}

void TVornECFDaruma::LeituraMemoriaFiscal(TDateTime dataInicial, TDateTime dataFinal, bool simplificada) {
  const std::string faixa = DDMMYY(dataInicial, "DataInicial") + DDMMYY(dataFinal, "DataFinal");
  // The timeout grows with the range, 2 per day plus 20, so 30 days gives 80.
  const int timeOut = DiasEntre(dataInicial, dataFinal) * 2 + 20;
  switch (ConjuntoComandos()) {
    // MFD sends '2' when simplificada is set and '3' otherwise. The FS sets send 'X' or 'x' in the
    // same way.
    case Conjunto::MFD: EnviaImprimindo(CmdF('\xE9') + (simplificada ? "2" : "3") + faixa, timeOut); break;
    case Conjunto::FS345: EnviaImprimindo(CmdEsc('\xD1') + (simplificada ? "X" : "x") + faixa, timeOut); break;
    case Conjunto::FS2000: EnviaImprimindo(CmdEsc('\xFB') + (simplificada ? "X" : "x") + faixa, timeOut); break;
  }
}

void TVornECFDaruma::LeituraMemoriaFiscal(int reducaoInicial, int reducaoFinal, bool simplificada) {
  const std::string faixa =
      CampoInteiro(reducaoInicial, 6, "ReducaoInicial") + CampoInteiro(reducaoFinal, 6, "ReducaoFinal");
  // The timeout is 2 per reduction plus 20, so reductions 10 to 25 give 50. A reversed range
  // counts as 0 and gives 20.
  const int timeOut = std::max(reducaoFinal - reducaoInicial, 0) * 2 + 20;
  switch (ConjuntoComandos()) {
    case Conjunto::MFD: EnviaImprimindo(CmdF('\xE9') + (simplificada ? "2" : "3") + faixa, timeOut); break;
    case Conjunto::FS345: EnviaImprimindo(CmdEsc('\xD1') + (simplificada ? "X" : "x") + faixa, timeOut); break;
    case Conjunto::FS2000: EnviaImprimindo(CmdEsc('\xFB') + (simplificada ? "X" : "x") + faixa, timeOut); break;
  }
}

void TVornECFDaruma::LeituraMemoriaFiscalSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                                bool simplificada) {
  const std::string faixa = DDMMYY(dataInicial, "DataInicial") + DDMMYY(dataFinal, "DataFinal");
  const int timeOut = DiasEntre(dataInicial, dataFinal) * 2 + 20;
  // MFD sends '0' or '1'. Every other set, FS2000 included, is sent ESC 0xD1 with 'S' or 's'.
  if (ConjuntoComandos() == Conjunto::MFD)
    LeituraSerial(CmdF('\xE9') + (simplificada ? "0" : "1") + faixa, timeOut, linhas);
  else
    LeituraSerial(CmdEsc('\xD1') + (simplificada ? "S" : "s") + faixa, timeOut, linhas);
}

void TVornECFDaruma::LeituraMemoriaFiscalSerial(int reducaoInicial, int reducaoFinal, TLinhas& linhas,
                                                bool simplificada) {
  const std::string faixa =
      CampoInteiro(reducaoInicial, 6, "ReducaoInicial") + CampoInteiro(reducaoFinal, 6, "ReducaoFinal");
  const int timeOut = std::max(reducaoFinal - reducaoInicial, 0) * 2 + 20;
  if (ConjuntoComandos() == Conjunto::MFD)
    LeituraSerial(CmdF('\xE9') + (simplificada ? "0" : "1") + faixa, timeOut, linhas);
  else
    LeituraSerial(CmdEsc('\xD1') + (simplificada ? "S" : "s") + faixa, timeOut, linhas);
}

void TVornECFDaruma::LeituraMFDSerial(TDateTime dataInicial, TDateTime dataFinal, TLinhas& linhas,
                                      TVornECFTiposDocumento documentos) {
  // Sends FS R 0xC9 query 024 with the date range, mode "11" and the document mask. The timeout is
  // 30 per day plus 20, so 2 days gives 80.
  const std::string cmd = std::string(1, FS) + "R\xC9" + "024" + DDMMYY(dataInicial, "DataInicial") +
                          DDMMYY(dataFinal, "DataFinal") + "11" + daruma::MascaraLeituraMFD(documentos);
  LeituraSerial(cmd, DiasEntre(dataInicial, dataFinal) * 30 + 20, linhas);
}

void TVornECFDaruma::LeituraMFDSerial(int cooInicial, int cooFinal, TLinhas& linhas,
                                      TVornECFTiposDocumento documentos) {
  // The same query with a COO range and mode "12". The timeout is 5 per COO plus 20, so COOs 100
  // to 200 give 520.
  const std::string cmd = std::string(1, FS) + "R\xC9" + "024" + CampoInteiro(cooInicial, 6, "COOInicial") +
                          CampoInteiro(cooFinal, 6, "COOFinal") + "12" + daruma::MascaraLeituraMFD(documentos);
  LeituraSerial(cmd, std::max(cooFinal - cooInicial, 0) * 5 + 20, linhas);
}

// ---------------------------------------------------------------------------
// Printer settings

bool TVornECFDaruma::HorarioVerao() {
  switch (ConjuntoComandos()) {
    // MFD is true when info 108 equals "1". FS345 checks character 7 and FS2000 character 9 of ESC
    // 0xE5 for '1'.
    case Conjunto::MFD: return RetornaInfoECF("108") == "1";
    case Conjunto::FS345: return CharEm(EnviaComando(CmdEsc('\xE5')), 7) == '1';
    case Conjunto::FS2000: return CharEm(EnviaComando(CmdEsc('\xE5')), 9) == '1';
  }
  return false;
}

bool TVornECFDaruma::Arredonda() {
  if (ConjuntoComandos() != Conjunto::FS345) return false;
  // ' ' marks an unread value. The first call reads character 6 of ESC 0xE5 and keeps 'S' or 'N'.
  // Other sets answer false without any read.
  if (fsArredondaCache == ' ') fsArredondaCache = CharEm(EnviaComando(CmdEsc('\xE5')), 6) == '1' ? 'S' : 'N';
  return fsArredondaCache == 'S';
}

// Reads the current flag, then writes its opposite.
void TVornECFDaruma::MudaHorarioVerao() { MudaHorarioVerao(!HorarioVerao()); }

void TVornECFDaruma::MudaHorarioVerao(bool eHorarioVerao) {
  // The ESC 0xE4 field is 40 characters of 'X' except the one being set: daylight saving at the
  // sixth, rounding at the fifth and needle force at the fourteenth.
  EnviaComando(CmdEsc('\xE4') + "XXXXX" + (eHorarioVerao ? "1" : "0") + std::string(34, 'X'));
}

void TVornECFDaruma::MudaArredondamento(bool arredondar) {
  EnviaComando(CmdEsc('\xE4') + "XXXX" + (arredondar ? "1" : "0") + std::string(35, 'X'));
  // The cached rounding flag is reset so that Arredonda reads the printer again.
  fsArredondaCache = ' ';
}

void TVornECFDaruma::ImpactoAgulhas(int nivelForca) {
  if (ConjuntoComandos() == Conjunto::MFD) return;
  // A level below 3 sends '0' and anything else sends '2'. MFD sends nothing.
  EnviaComando(CmdEsc('\xE4') + std::string(13, 'X') + (nivelForca < 3 ? "0" : "2") + std::string(26, 'X'));
}

void TVornECFDaruma::IdentificaOperador(const std::string& nome) {
  // The name is cleaned and padded to 20 characters. MFD sends it with FS C 0xD1, the FS sets with
  // ESC 0xDA "O".
  const std::string campo = CompletaDireita(daruma::TextoLivre(nome), 20);
  if (ConjuntoComandos() == Conjunto::MFD)
    EnviaComando(CmdC('\xD1') + campo);
  else
    EnviaComando(CmdEsc('\xDA') + "O" + campo);
}

void TVornECFDaruma::IdentificaPAF(const std::string& linha1, const std::string& linha2) {
  if (ConjuntoComandos() != Conjunto::MFD) return;
  // Two lines, each cleaned and padded to 42 characters.
  EnviaComando(CmdC('\xD6') + CompletaDireita(daruma::TextoLivre(linha1), 42) +
               CompletaDireita(daruma::TextoLivre(linha2), 42));
}

bool TVornECFDaruma::DecodificaTexto(char operacao, const std::string& texto, std::string& resposta) {
  if (ConjuntoComandos() != Conjunto::MFD) throw Exception("A Impressora não suporta este comando ! ");
  // A version text that is not a number counts as 0 and is refused. Models 3 and 5 are allowed
  // above 10400, and models 6 to 8 from 10001.
  const int64_t firmware = StrToIntDef(fsVersaoDaruma, 0);
  const bool permitido = ((fsIndiceModelo == 3 || fsIndiceModelo == 5) && firmware > 10400) ||
                         (fsIndiceModelo >= 6 && fsIndiceModelo <= 8 && firmware >= 10001);
  if (!permitido) throw Exception("Versão do Firmeware da Impressora não suporta este comando ! ");
  // The text is closed by the separator. The answer runs from the reply's tenth character to three
  // before its end.
  const std::string r = EnviaComandoTimeOut(CmdF('\xF4') + operacao + daruma::TextoLivre(texto) + SEP, 10);
  resposta = Trecho(r, 10, static_cast<int64_t>(r.size()) - 3);
  // For 'V' the result is false only when the answer is exactly "0"; every other operation returns
  // true.
  if (operacao == 'V') return resposta != "0";
  return true;
}

}  // namespace vorn
