/*
 * Runs the printer's side of the Bematech framed protocol. Recebe keeps partial input in entrada_
 * across calls and cuts out each STX, length, body, check frame. It applies the test faults and
 * checks the sum, then hands the command after ESC to Executa. Executa dispatches through Comandos
 * by a two-byte key, then a one-byte key. It turns the handler's Resposta into the handshake plus
 * status and data, records it in Respostas and sends it through Responde. Information queries are
 * answered first from Informacoes overrides, then from identity state, then with filler of the
 * table's length.
 */
#include "sim/bematech/SimBematech.h"

#include <algorithm>

#include "drivers/comum/Controle.h"

namespace vorn::sim {

namespace {

using ctl::ACK;
using ctl::ESC;
using ctl::ETX;
using ctl::NAK;
using ctl::STX;

// Cuts or pads with spaces to exactly n bytes: "ABC" with n 5 gives "ABC  ", and with n 2 gives
// "AB".
std::string Completa(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, ' ');
  return r;
}

}  // namespace

SimBematech::SimBematech() {
  // While the channel's clock is before ImprimindoAteMs, only the handshake goes back. Without a
  // channel, the status pair is always sent.
  Comandos["\x13"] = [this](const std::string&) {
    Resposta r;
    if (FlagsFiscais & (F17Venda | F17Pagamento)) r.St1 |= 0x02;  // receipt open
    if (Canal() && ImprimindoAteMs > Canal()->AgoraMs()) r.SoHandshake = true;
    return r;
  };
  // A bare "#" with no number byte asks for information 0.
  Comandos["#"] = [this](const std::string& cmd) {
    return Informacao(cmd.size() > 1 ? static_cast<uint8_t>(cmd[1]) : 0);
  };
  Comandos["\x17"] = [this](const std::string&) {
    Resposta r;
    r.Dados = std::string(1, static_cast<char>(Gaveta));
    return r;
  };
  // Each call flips the summer-time bit, so two calls leave it as it was.
  Comandos["\x12"] = [this](const std::string&) {
    FlagsFiscais ^= F17HorarioVerao;
    return Resposta{};
  };
  // A missing argument byte sets Arredonda to 0.
  Comandos["'"] = [this](const std::string& cmd) {
    Arredonda = cmd.size() > 1 ? static_cast<uint8_t>(cmd[1]) : 0;
    return Resposta{};
  };
  // A two-byte key, so Executa picks it over any handler registered under ">" alone.
  Comandos[">0"] = [this](const std::string&) {
    Resposta r;
    r.Dados = std::string(1, static_cast<char>(SensorCheque));
    return r;
  };
  // Keeps every byte after the two command bytes, whatever their count.
  Comandos[">@"] = [this](const std::string& cmd) {
    TextoPAF = cmd.substr(2);
    return Resposta{};
  };
}

// Clearing InformacoesInexistentes drops entries added earlier, so call a preset before marking
// unknown information.
void SimBematech::ConfiguraNovaGeracaoTermica() {
  NovaGeracao = true;
  Versao = "010300";
  NumSerie = "4708100200000123456";
  SubModelo = "MP-4000 TH FI";
  InformacoesInexistentes.clear();
}

void SimBematech::ConfiguraGeracaoAntiga() {
  NovaGeracao = false;
  Versao = "0310";
  NumSerie = "401052801234567";
  SubModelo = "MP-20 FI II";
  InformacoesInexistentes.clear();
}

// Keeping the later end means a short print cannot cut an ongoing one short: at clock 1000 with
// the end at 1500, Imprime(200) leaves it at 1500.
void SimBematech::Imprime(int ms) {
  if (!Canal()) return;
  ImprimindoAteMs = std::max(ImprimindoAteMs, Canal()->AgoraMs() + ms);
}

void SimBematech::DefineCTS(bool nivel) {
  if (Canal()) Canal()->DefineCTS(nivel);
}

uint8_t SimBematech::St1Base() const {
  uint8_t st1 = St1Extra;
  if (PoucoPapel) st1 |= 0x40;
  if (FimPapel) st1 |= 0x80;
  return st1;
}

// A non-digit packs as 0. For example, "123" becomes "0123" and then the bytes 0x01 0x23.
std::string SimBematech::BCD(const std::string& digitos) {
  std::string d = digitos;
  if (d.size() % 2) d.insert(d.begin(), '0');
  std::string r;
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    const int alto = (d[i] >= '0' && d[i] <= '9') ? d[i] - '0' : 0;
    const int baixo = (d[i + 1] >= '0' && d[i + 1] <= '9') ? d[i + 1] - '0' : 0;
    r += static_cast<char>((alto << 4) | baixo);
  }
  return r;
}

// The length n counts ESC, the command and the two check bytes. The check is the byte sum of ESC
// plus the command, low byte first. A one-byte command gives n = 4, so the frame is 7 bytes.
std::string SimBematech::Quadro(const std::string& cmd) {
  const std::string corpo = std::string(1, ESC) + cmd;
  const size_t n = corpo.size() + 2;
  unsigned soma = 0;
  for (unsigned char c : corpo) soma += c;
  std::string q;
  q += STX;
  q += static_cast<char>(n & 0xFF);
  q += static_cast<char>((n >> 8) & 0xFF);
  q += corpo;
  q += static_cast<char>(soma & 0xFF);
  q += static_cast<char>((soma >> 8) & 0xFF);
  return q;
}

// Any number not listed expects 2 bytes.
int SimBematech::TamanhoInformacao(int n) {
  switch (n) {
    case 0: return 15;
    case 2: return 33;
    case 3: case 68: return 9;
    case 4: case 5: case 22: case 30: case 66: return 7;
    case 6: case 7: case 27: case 31: case 41: case 54: case 55: case 56: case 67: return 3;
    case 13: return 186;
    case 16: case 29: case 70: return 2;
    case 17: case 20: case 21: case 28: case 65: case 74: case 75: case 253: return 1;
    case 23: case 26: case 61: case 64: case 72: return 6;
    case 24: case 73: return 18;
    case 25: return 171;
    case 32: return 1925;
    case 33: return 1550;
    case 34: return 600;
    case 40: case 42: case 43: case 44: case 58: return 20;
    case 47: return 60;
    case 48: case 51: return 570;
    case 49: return 620;
    case 50: return 780;
    case 60: return 42;
    case 62: case 63: return 10;
    default: return 2;
  }
}

// The listed numbers travel as raw bytes. This also chooses the filler for an absent value: spaces
// for raw, zero bytes for BCD.
bool SimBematech::InformacaoBCD(int n) {
  switch (n) {
    case 0: case 2: case 13: case 16: case 29: case 70:
    case 17: case 20: case 21: case 28: case 65: case 74: case 75: case 253:
    case 32: case 33: case 34: case 40: case 42: case 43: case 44: case 58:
    case 48: case 51: case 49: case 50:
      return false;
    default:
      return true;
  }
}

// BCD results take their length from the digit count, not from tam. A false return lets Informacao
// fall back to filler.
bool SimBematech::InformacaoEstado(int n, std::string& dados) {
  const size_t tam = static_cast<size_t>(TamanhoInformacao(n));
  switch (n) {
    case 0: dados = Completa(NumSerie, tam); return true;
    case 1: dados = BCD(Versao); return true;
    case 2: dados = Completa(Completa(CNPJ, 18) + IE, tam); return true;
    case 11: dados = BCD(NumUsuario); return true;
    case 13: dados = Completa(Cliche, tam); return true;
    case 14: dados = BCD(NumECF); return true;
    case 15: dados = BCD(NumLoja); return true;
    case 17: dados = std::string(1, static_cast<char>(FlagsFiscais)); return true;
    case 23: dados = BCD(DataHora); return true;
    case 27: dados = BCD(DataMovimento); return true;
    case 28: dados = std::string(1, static_cast<char>(Arredonda)); return true;
    case 40: dados = Completa(NumSerie, tam); return true;
    case 41: dados = BCD(Versao); return true;
    case 42: dados = Completa(CNPJ, tam); return true;
    case 43: dados = Completa(IE, tam); return true;
    case 44: dados = Completa(IM, tam); return true;
    // Information 60 is the identity text itself, not BCD, whatever the
    // table says of its form.
    case 60: dados = Completa(Completa(Fabricante, 15) + Completa(SubModelo, 20) + VersaoMFD, tam); return true;
    case 65: dados = std::string(1, static_cast<char>(FlagsDocumento)); return true;
    default: return false;
  }
}

SimBematech::Resposta SimBematech::Informacao(int n) {
  Resposta r;
  // The old generation refuses 40 and up even when Informacoes holds a value for them.
  const bool inexistente = InformacoesInexistentes.count(n) > 0 || (!NovaGeracao && n >= 40);
  if (inexistente) {
    r.SemDados = true;
    r.St1 = 0x04;  // Comando inexistente
    return r;
  }
  const size_t tam = static_cast<size_t>(TamanhoInformacao(n));
  if (auto it = Informacoes.find(n); it != Informacoes.end()) {
    r.Dados = it->second;
  } else if (!InformacaoEstado(n, r.Dados)) {
    r.Dados = std::string(tam, InformacaoBCD(n) ? '\0' : ' ');
  }
  return r;
}

// Every command is logged here, including ones no handler knows.
void SimBematech::Executa(const std::string& cmd) {
  ComandosRecebidos.push_back(cmd);
  // A Z blocks the rest of its day only: on a later date the printer takes
  // the new day's first document.
  if ((FlagsFiscais & F17Bloqueada) && !DiaDoBloqueio.empty() && DataHora.substr(0, 6) != DiaDoBloqueio)
    FlagsFiscais = static_cast<uint8_t>(FlagsFiscais & ~F17Bloqueada);
  Tratador* tratador = nullptr;
  if (cmd.size() >= 2) {
    if (auto it = Comandos.find(cmd.substr(0, 2)); it != Comandos.end()) tratador = &it->second;
  }
  if (!tratador && !cmd.empty()) {
    if (auto it = Comandos.find(cmd.substr(0, 1)); it != Comandos.end()) tratador = &it->second;
  }
  Resposta r;
  if (tratador) {
    r = (*tratador)(cmd);
  } else {
    r.SemDados = true;
    r.St1 = 0x04;  // Comando inexistente
  }
  // A silent handler still adds an empty entry to Respostas, so the entries stay one per executed
  // frame.
  if (r.Mudo) {
    Respostas.emplace_back();
    return;
  }
  const char st1 = static_cast<char>(St1Base() | r.St1);
  const char st2 = static_cast<char>(St2Base() | r.St2);
  std::string bytes(1, ACK);
  if (r.SoHandshake)
    bytes.resize(1);
  else if (r.SoPrimeiroStatus)
    bytes += st1;
  else if (r.SemDados)
    bytes += std::string{st1, st2};
  else if (r.Variavel)
    bytes += std::string{st1, st2} + r.Dados + ETX;
  else
    bytes += r.Dados + std::string{st1, st2};
  // The reply is recorded without the handshake and before it is garbled, so tests see what the
  // printer meant.
  Respostas.push_back(bytes.substr(1));
  if (r.HandshakeEstragado) bytes[0] = static_cast<char>(ACK ^ 0x80);
  // The handshake leaves at once, and the status and data follow AtrasoMs later.
  if (r.AtrasoMs > 0) {
    Responde(bytes.substr(0, 1));
    Responde(bytes.substr(1), r.AtrasoMs);
  } else {
    Responde(bytes);
  }
}

void SimBematech::Recebe(const std::string& bytes) {
  entrada_ += bytes;
  for (;;) {
    // Anything before STX is line noise.
    const size_t inicio = entrada_.find(STX);
    if (inicio == std::string::npos) {
      entrada_.clear();
      return;
    }
    entrada_.erase(0, inicio);
    // STX and both length bytes must be present before n can be read.
    if (entrada_.size() < 3) return;
    const size_t n = static_cast<uint8_t>(entrada_[1]) + 256u * static_cast<uint8_t>(entrada_[2]);
    // Only the STX is dropped, so the next pass looks for the following STX inside these bytes.
    if (n < 3) {  // no room for ESC and the check bytes: not a frame
      entrada_.erase(0, 1);
      continue;
    }
    if (entrada_.size() < 3 + n) return;
    const std::string quadro = entrada_.substr(0, 3 + n);
    entrada_.erase(0, 3 + n);
    Quadros.push_back(quadro);
    InstantesQuadros.push_back(Canal() ? Canal()->AgoraMs() : 0);

    // Silent and NAK-injected frames still land in Quadros and InstantesQuadros but are never
    // executed.
    if (Silencioso) continue;
    if (NakProximos > 0) {
      --NakProximos;
      Responde(std::string(1, NAK));
      continue;
    }
    // The body starts after STX and the length bytes and stops before the two check bytes.
    const std::string corpo = quadro.substr(3, n - 2);
    unsigned soma = 0;
    for (unsigned char c : corpo) soma += c;
    const unsigned check = static_cast<uint8_t>(quadro[3 + n - 2]) + 256u * static_cast<uint8_t>(quadro[3 + n - 1]);
    if ((soma & 0xFFFF) != check) {
      Responde(std::string(1, NAK));
      continue;
    }
    // The frame is valid, but it gets a garbled handshake and is not executed.
    if (CorrompeProximoCheck) {
      CorrompeProximoCheck = false;
      Responde(std::string(1, static_cast<char>(ACK ^ 0x80)));
      continue;
    }
    // A correct frame without a leading ESC is acknowledged with ST1 bit 0x08 added and is not
    // executed.
    if (corpo.empty() || corpo[0] != ESC) {
      Responde(std::string{ACK, static_cast<char>(St1Base() | 0x08), static_cast<char>(St2Base())});
      continue;
    }
    Executa(corpo.substr(1));
  }
}

}  // namespace vorn::sim
