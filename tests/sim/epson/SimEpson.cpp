/*
 * Simulates an Epson fiscal printer on a serial line, frame by frame. Recebe buffers the host's
 * bytes and cuts out STX, sequence, escaped fields, ETX and four hex check digits; Executa splits
 * a frame into a Pedido, answers ACK, and runs the handler that the constructor's Instala* calls
 * put in Comandos, looked up by the request's key and then by its code alone. The handlers share
 * one state: the open document (0 free, 1 fiscal receipt, 8 non-fiscal, 2 report, 4 linked
 * receipt), the counters, the day's totals and the tables. Each reply is built by QuadroResposta
 * and passed through EnviaResposta, which adds the busy frames and the damage the test asked for.
 */
#include "sim/epson/SimEpson.h"
#include "sim/Contadores.h"
#include "sim/ItensVendidos.h"
#include "sim/RateioSim.h"

#include <algorithm>
#include <cstdio>

#include "drivers/comum/Controle.h"

namespace vorn::sim {

namespace {

using vorn::ctl::ACK;
using vorn::ctl::ESC;
using vorn::ctl::ETX;
using vorn::ctl::FS;
using vorn::ctl::NAK;
using vorn::ctl::STX;

// Each byte becomes two uppercase hex digits, high nibble first: the bytes 0x0A 0x02 give "0A02",
// the form in which codes and extensions are keys of Comandos.
std::string Hexa(const std::string& bytes) {
  static const char* h = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : bytes) {
    r += h[c >> 4];
    r += h[c & 0x0F];
  }
  return r;
}

// The reverse of Hexa, two digits per byte: "0A02" gives 0x0A 0x02. A trailing odd digit is
// ignored.
std::string Bytes(const std::string& hexa) {
  std::string r;
  for (size_t i = 0; i + 1 < hexa.size(); i += 2) r += static_cast<char>(std::stoi(hexa.substr(i, 2), nullptr, 16));
  return r;
}

// High byte first: 0x0102 gives the bytes 0x01 0x02.
std::string Palavra(uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

// A decimal field as a number; -1 when it is not one.
int64_t Numero(const std::string& s) {
  // At most 18 digits always fit in int64_t, so the loop cannot overflow. A sign, space or decimal
  // point anywhere gives -1, and so does an empty field: "00012" is 12, " 12" is -1.
  if (s.empty() || s.size() > 18) return -1;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Plain decimal with no padding: handlers answer 0 as "0", not a fixed-width field.
std::string N(int64_t v) { return std::to_string(v); }

}  // namespace

// ---------------------------------------------------------------------------
// Frames

std::string SimEpson::Escapa(const std::string& dados) {
  // The bytes 0x02, 0x03 and 0x1A through 0x1F get an ESC before them, so that data inside a field
  // is never read as a frame start, end or field separator.
  std::string r;
  for (char c : dados) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x02 || b == 0x03 || (b >= 0x1A && b <= 0x1F)) r += ESC;
    r += c;
  }
  return r;
}

std::string SimEpson::Desescapa(const std::string& dados) {
  std::string r;
  for (size_t i = 0; i < dados.size(); ++i) {
    // An ESC is dropped and the byte after it is kept as it is; a lone ESC at the very end is
    // dropped with nothing after it.
    if (dados[i] == ESC && ++i >= dados.size()) break;
    r += dados[i];
  }
  return r;
}

// Sums every byte given, keeps the low 16 bits and writes them as four uppercase hex digits: bytes
// summing to 0x12345 give "2345". Callers pass the frame from STX through ETX.
std::string SimEpson::Checksum(const std::string& dados) {
  unsigned soma = 0;
  for (unsigned char c : dados) soma += c;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", soma & 0xFFFFu);
  return buf;
}

// A reply is STX, the raw sequence byte, four escaped two-byte words (printer status, fiscal
// status, a zero word, return code) separated by FS, then the fields, ETX and the check digits
// over all that comes before them.
std::string SimEpson::QuadroResposta(uint8_t seq, uint16_t statusImpressora, uint16_t statusFiscal, uint16_t retorno,
                                     const std::vector<std::string>& campos) {
  std::string q;
  q += STX;
  q += static_cast<char>(seq);
  q += Escapa(Palavra(statusImpressora));
  q += FS;
  q += Escapa(Palavra(statusFiscal));
  q += FS;
  q += Escapa(Palavra(0));
  q += FS;
  q += Escapa(Palavra(retorno));
  // A reply with no fields ends at its return code; with fields, the extra FS below puts an empty
  // field first.
  if (!campos.empty()) {
    // The printer opens its data with an empty field.
    q += FS;
    for (const std::string& c : campos) {
      q += FS;
      q += Escapa(c);
    }
  }
  q += ETX;
  return q + Checksum(q);
}

// Builds a frame as the host sends it: code and extension are given as four hex digits each and
// sent as two bytes; the fields follow, each after an FS, with no empty field first, so Executa
// finds code, extension and parameters at positions 0, 1 and 2 onwards.
std::string SimEpson::QuadroComando(uint8_t seq, const std::string& codigo, const std::string& extensao,
                                    const std::vector<std::string>& campos) {
  std::string q;
  q += STX;
  q += static_cast<char>(seq);
  q += Escapa(Bytes(codigo));
  q += FS;
  q += Escapa(Bytes(extensao));
  for (const std::string& c : campos) {
    q += FS;
    q += Escapa(c);
  }
  q += ETX;
  return q + Checksum(q);
}

// The key of every request carried out, in the order received.
std::vector<std::string> SimEpson::Chaves() const {
  std::vector<std::string> r;
  for (const Pedido& p : Pedidos) r.push_back(p.Chave());
  return r;
}

// Does nothing while no channel is attached.
void SimEpson::DefineCTS(bool nivel) {
  if (Canal()) Canal()->DefineCTS(nivel);
}

void SimEpson::DefineDSR(bool nivel) {
  if (Canal()) Canal()->DefineDSR(nivel);
}

// ---------------------------------------------------------------------------
// The line

void SimEpson::Recebe(const std::string& bytes) {
  // The buffer keeps partial frames between calls; the loop handles as many whole frames as it
  // holds.
  entrada_ += bytes;
  for (;;) {
    // Before an STX, an ACK or NAK from the host is counted; any other byte is thrown away.
    while (!entrada_.empty() && entrada_[0] != STX) {
      if (entrada_[0] == ACK) {
        ++AcksRecebidos;
      } else if (entrada_[0] == NAK) {
        // The host refused our reply: it goes again as it should have been.
        ++NaksRecebidos;
        // A NAK resends only when some reply has been sent and the printer is not silent.
        if (!ultimaResposta_.empty() && !Silencioso) Reenvia();
      }
      entrada_.erase(0, 1);
    }
    // Waits for at least the STX and the sequence byte.
    if (entrada_.size() < 2) return;
    // Scanning starts after the sequence byte, so a sequence equal to STX, ETX or ESC is not taken
    // for a delimiter.
    size_t i = 2;
    size_t fim = std::string::npos;
    bool recomeca = false;
    while (i < entrada_.size()) {
      // An ESC skips the byte after it, so an escaped STX or ETX in the data neither starts nor
      // ends a frame. An ESC as the last byte buffered leaves no ETX found, and the frame waits
      // for more.
      if (entrada_[i] == ESC) {
        i += 2;
        continue;
      }
      if (entrada_[i] == STX) {
        // A bare STX starts a new frame: what came before was no frame of ours.
        entrada_.erase(0, i);
        recomeca = true;
        break;
      }
      if (entrada_[i] == ETX) {
        fim = i;
        break;
      }
      ++i;
    }
    if (recomeca) continue;
    // No ETX yet: the rest of the frame has not come.
    if (fim == std::string::npos) return;
    // The four check digits are hexadecimal characters: an STX among them is
    // the start of the next frame, and what it cut short (another maker's
    // frame, whose check bytes are fewer or binary) is dropped.
    const size_t stxNaConferencia = entrada_.find(STX, fim + 1);
    if (stxNaConferencia != std::string::npos && stxNaConferencia < fim + 5) {
      entrada_.erase(0, stxNaConferencia);
      continue;
    }
    // The ETX is in, but its four check digits are not all here yet.
    if (entrada_.size() < fim + 5) return;
    const std::string quadro = entrada_.substr(0, fim + 5);
    entrada_.erase(0, fim + 5);
    // Every frame cut out is recorded, including those refused below.
    Quadros.push_back(quadro);

    // A silent printer records frames and answers none of them, not even with a NAK.
    if (Silencioso) continue;
    // NakProximos refuses that many frames outright, whatever their check digits.
    if (NakProximos > 0) {
      --NakProximos;
      Responde(std::string(1, NAK));
      continue;
    }
    // The comparison is of text: Checksum writes uppercase, so check digits sent in lowercase are
    // refused with a NAK.
    if (Checksum(quadro.substr(0, quadro.size() - 4)) != quadro.substr(quadro.size() - 4)) {
      Responde(std::string(1, NAK));
      continue;
    }
    // The same frame with the same sequence again: nothing in the protocol
    // has the printer take it for the one it answered, so it is carried out
    // again (counted, for the tests that a booking never goes twice blind).
    if (quadro == ultimoQuadro_) ++Repeticoes;
    Executa(quadro);
  }
}

void SimEpson::Executa(const std::string& quadro) {
  // The body drops STX and the sequence (two bytes) and ETX plus four check digits (five), hence
  // size minus seven.
  const std::string corpo = quadro.substr(2, quadro.size() - 7);
  std::vector<std::string> campos;
  std::string atual;
  // Escaped pairs are kept whole until Desescapa runs on the field, so an escaped FS stays inside
  // its field and does not split it.
  for (size_t i = 0; i < corpo.size(); ++i) {
    if (corpo[i] == ESC && i + 1 < corpo.size()) {
      atual += corpo[i];
      atual += corpo[++i];
    } else if (corpo[i] == FS) {
      campos.push_back(Desescapa(atual));
      atual.clear();
    } else {
      atual += corpo[i];
    }
  }
  campos.push_back(Desescapa(atual));

  // The split always yields at least one field, so the code is always there; a frame with no
  // separator gets extension "0000" and no parameters.
  Pedido p;
  p.Sequencia = static_cast<uint8_t>(quadro[1]);
  p.Codigo = Hexa(campos[0]);
  p.Extensao = campos.size() > 1 ? Hexa(campos[1]) : "0000";
  if (campos.size() > 2) p.Campos.assign(campos.begin() + 2, campos.end());
  Pedidos.push_back(p);

  // The ACK goes before the command runs; with SoReconhece the request is recorded and
  // acknowledged, and nothing else happens.
  Responde(std::string(1, ACK));
  if (SoReconhece) return;

  Resposta r;
  bool feito = false;
  // A queued error is looked for first under the full key, then under the code, and each entry
  // answers once. An error answer skips the command, so the printer's state is left as it was; an
  // empty queue falls through to the real command.
  for (const std::string& chave : {p.Chave(), p.Codigo}) {
    auto it = Erros.find(chave);
    if (it != Erros.end() && !it->second.empty()) {
      r = Erro(it->second.front());
      it->second.pop_front();
      feito = true;
      break;
    }
  }
  if (!feito) {
    auto it = Comandos.find(p.Chave());
    if (it == Comandos.end()) it = Comandos.find(p.Codigo);
    // A command with no handler answers 0x0202.
    const int cooAntes = COO;
    r = (it != Comandos.end()) ? it->second(p) : Erro(0x0202);
    // Every document moves the COO on: the first one after a reduction
    // opens the movement day of the clock's date.
    if (COO != cooAntes && p.Codigo != "0801" && !DiaAberto) {
      DataMovimento = Data;
      DiaAberto = true;
    }
  }

  // Only the status command 0001 takes its printer status from the StatusSeguintes queue, one word
  // per call; every other reply carries StatusImpressora.
  uint16_t st = StatusImpressora;
  if (p.Codigo == "0001" && !StatusSeguintes.empty()) {
    st = StatusSeguintes.front();
    StatusSeguintes.pop_front();
  }
  const std::string resposta = QuadroResposta(p.Sequencia, st, StatusFiscal(), r.Retorno, r.Campos);
  // The frame and reply are remembered before a reply can be lost, so a NAK after a lost reply
  // still resends it; RespostasEnviadas lists the lost ones too.
  ultimoQuadro_ = quadro;
  ultimaResposta_ = resposta;
  RespostasEnviadas.push_back(resposta);
  if (PerdeRespostas > 0) {
    --PerdeRespostas;
    return;
  }
  // OcupadosAntes adds busy frames before every reply, on top of those the command asks for.
  EnviaResposta(resposta, r.Ocupados + OcupadosAntes, r.AtrasoMs);
}

// Everything is timed from atrasoMs and goes out in this order: a stray frame, the busy frames,
// then the reply.
void SimEpson::EnviaResposta(const std::string& quadro, int ocupados, int atrasoMs) {
  int t = atrasoMs;
  if (QuadroEstranhoProximo) {
    QuadroEstranhoProximo = false;
    const uint8_t seq = static_cast<uint8_t>(quadro[1]);
    // The stray frame carries the sequence after the reply's: 0x40 gives 0x41, and 0xFF wraps to
    // 0x81. It holds one field, "X", and goes out at the same moment as the first busy frame
    // would.
    Responde(QuadroResposta(seq == 0xFF ? 0x81 : static_cast<uint8_t>(seq + 1), 0, StatusFiscal(), 0, {"X"}), t);
  }
  // Each busy frame is STX, 0x80, ETX with its check digits "0085" (0x02 + 0x80 + 0x03 = 0x85),
  // sent IntervaloOcupadosMs after the one before; the reply follows the last of them.
  for (int i = 0; i < ocupados; ++i) {
    t += IntervaloOcupadosMs;
    Responde(std::string{STX, static_cast<char>(0x80), ETX} + "0085", t);
  }
  std::string enviado = quadro;
  // Only the four check digits are turned to lowercase; the frame itself is left as it is.
  if (ChecksumMinusculo)
    for (size_t i = enviado.size() - 4; i < enviado.size(); ++i)
      enviado[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(enviado[i])));
  // The last check digit is swapped, '0' to '1' and any other to '0': the one-shot flag damages
  // one reply, CorrompeSempre every reply.
  if (CorrompeProximoCheck || CorrompeSempre) {
    CorrompeProximoCheck = false;
    enviado.back() = enviado.back() == '0' ? '1' : '0';
  }
  // The noise goes before one reply only and is then cleared.
  if (!RuidoAntes.empty()) {
    enviado = RuidoAntes + enviado;
    RuidoAntes.clear();
  }
  Responde(enviado, t);
}

// A resend goes out at once, with no busy frames or lowercase digits, and is damaged again only
// under CorrompeSempre.
void SimEpson::Reenvia() {
  std::string q = ultimaResposta_;
  if (CorrompeSempre) q.back() = q.back() == '0' ? '1' : '0';
  Responde(q);
}

// An error reply carries only its return code, with no fields.
SimEpson::Resposta SimEpson::Erro(uint16_t codigo) const {
  Resposta r;
  r.Retorno = codigo;
  return r;
}

// Fills r with 0x0102 whenever the open document is not the one the command needs.
bool SimEpson::ExigeDocumento(int doc, Resposta& r) const {
  if (Documento == doc) return true;
  r = Erro(0x0102);
  return false;
}

// ---------------------------------------------------------------------------
// Commands

SimEpson::SimEpson() {
  // Three rates in hundredths (18 %, 12 % and 5 %), cash at position 1 and the linked card method
  // at 2; DiaComMovimento and the tests rely on these positions.
  Aliquotas = {{"T01", 1800}, {"T02", 1200}, {"S01", 500}};
  FormasPagamento[1] = {"DINHEIRO", false};
  FormasPagamento[2] = {"CARTAO", true};
  Comprovantes[1] = {"FUNDO DE TROCO"};
  Comprovantes[2] = {"SANGRIA"};
  Relatorios = {{"GERAL", 1}};
  LinhasLeituraX = {"LEITURA X", "COO: 000101", "GT: 12345,67", "VENDA BRUTA: 0,00", "FIM"};
  LinhasMemoriaFiscal = {"MEMORIA FISCAL", "CRZ 0001", "CRZ 0002", "FIM"};
  // The tables are in place before the handlers, which read them when called; a handler installed
  // later under the same key replaces an earlier one.
  InstalaIdentidade();
  InstalaTabelas();
  InstalaDocumentos();
  InstalaLeituras();
}

void SimEpson::InstalaIdentidade() {
  // The status command has no fields: its answer lies in the status words the reply carries.
  Comandos["0001"] = [](const Pedido&) { return Resposta{}; };
  Comandos["0402"] = [this](const Pedido&) {
    Resposta r;
    // Fixed identity fields around the serial number, sub-model, version and software date set on
    // the object.
    r.Campos = {NumSerie, "EPSON", "ECF-IF", SubModelo, "01", Versao, "0100", "SB", DataSwBasico};
    return r;
  };
  Comandos["0502"] = [this](const Pedido&) {
    Resposta r;
    r.Campos = {Data, Hora};
    return r;
  };
  Comandos["0507"] = [this](const Pedido&) {
    Resposta r;
    // Some fields have trailing spaces appended, and several are left empty, so a host must trim
    // what it reads.
    r.Campos = {Cliche + "   ", "", "", "", "", CNPJ + " ", IE + " ", IM + " ", NumECF, "LJ" + NumLoja, "", NumUsuario + " "};
    return r;
  };
  Comandos["0585"] = [this](const Pedido&) {
    Resposta r;
    r.Campos = {DecimaisQtd, DecimaisPreco};
    return r;
  };
  Comandos["0905"] = [this](const Pedido&) {
    Resposta r;
    r.Campos = {Colunas};
    return r;
  };
  Comandos["090A"] = [this](const Pedido&) {
    Resposta r;
    // Fifteen flags, all "N" except position 4 (cheque) and position 14 (CMC-7).
    r.Campos.assign(15, "N");
    r.Campos[4] = TemCheque ? "S" : "N";
    r.Campos[14] = TemCMC7 ? "S" : "N";
    return r;
  };
  Comandos["0906"] = [this](const Pedido&) {
    Resposta r;
    // Twenty-one totals, of which only positions 0 to 3 and 8 carry figures; the rest stay "0".
    r.Campos.assign(21, "0");
    r.Campos[0] = N(GT);
    r.Campos[1] = N(VendaBruta);
    r.Campos[2] = N(Cancelamentos);
    r.Campos[3] = N(Descontos);
    r.Campos[8] = N(Acrescimos);
    return r;
  };
  Comandos["0907"] = [this](const Pedido&) {
    Resposta r;
    // The order is COO, CRZ, CRO, GNF, CDC, a fixed zero, GRG, CCF.
    r.Campos = {N(COO), N(CRZ), N(CRO), N(GNF), N(CDC), "0", N(GRG), N(CCF)};
    return r;
  };
  Comandos["080A"] = [this](const Pedido&) {
    Resposta r;
    // The movement date, a fixed "000000", two empty fields, then the COO the day began with.
    r.Campos = {DataMovimento, "000000", "", "", N(COOInicioDia)};
    return r;
  };
  Comandos["0810"] = [this](const Pedido&) {
    Resposta r;
    r.Campos = {Situacao};
    return r;
  };
  Comandos["0708"] = [this](const Pedido&) {
    Resposta r;
    r.Campos = {Gaveta ? "S" : "N"};
    return r;
  };
  Comandos["0707"] = [this](const Pedido&) {
    // Opens the drawer; no command here closes it.
    Gaveta = true;
    return Resposta{};
  };
  Comandos["0511"] = [this](const Pedido&) {
    Resposta r;
    r.Campos = {HorarioVerao ? "S" : "N"};
    return r;
  };
  Comandos["0510"] = [this](const Pedido&) {
    // Each call flips summer time, whatever its fields say.
    HorarioVerao = !HorarioVerao;
    return Resposta{};
  };
  Comandos["0551"] = [this](const Pedido&) {
    Resposta r;
    r.Campos = {Operador};
    return r;
  };
  Comandos["0550"] = [this](const Pedido& p) {
    // With no field, the operator is cleared.
    Operador = p.Campos.empty() ? "" : p.Campos[0];
    return Resposta{};
  };
  Comandos["0701"] = [](const Pedido&) { return Resposta{}; };
  Comandos["0702"] = [](const Pedido&) { return Resposta{}; };
  Comandos["0210"] = [this](const Pedido&) {
    // Frees the printer from any document without booking anything.
    Documento = 0;
    return Resposta{};
  };
}

void SimEpson::InstalaTabelas() {
  // Three fields per rate: index, hundredths and total.
  Comandos["0542"] = [this](const Pedido&) {
    Resposta r;
    for (const Aliquota& a : Aliquotas) {
      r.Campos.push_back(a.Indice);
      r.Campos.push_back(N(a.Centesimos));
      r.Campos.push_back(N(a.Total));
    }
    return r;
  };
  Comandos["0540"] = [this](const Pedido& p) {
    const int64_t v = p.Campos.empty() ? -1 : Numero(p.Campos[0]);
    // Exactly one field of four digits, the rate in hundredths: "1800" is 18 %.
    if (p.Campos.size() != 1 || p.Campos[0].size() != 4 || v < 0) return Erro(0x0208);
    // Extension 0001 adds a service rate (S); any other adds a tax rate (T). The new index counts
    // the rates of that letter already present: with T01, T02 and S01 loaded, a new T gets n = 1 +
    // 2 = 3 and so "T03", and a tenth one gets "T10".
    const char tipo = p.Extensao == "0001" ? 'S' : 'T';
    int n = 1;
    for (const Aliquota& a : Aliquotas)
      if (a.Indice[0] == tipo) ++n;
    const std::string indice = std::string(1, tipo) + (n < 10 ? "0" : "") + std::to_string(n);
    Aliquotas.push_back({indice, static_cast<int>(v)});
    return Resposta{};
  };
  Comandos["050D"] = [this](const Pedido& p) {
    const int64_t n = p.Campos.empty() ? -1 : Numero(p.Campos[0]);
    auto it = FormasPagamento.find(static_cast<int>(n));
    if (it == FormasPagamento.end()) return Erro(0x090C);
    Resposta r;
    r.Campos = {it->second.Descricao, it->second.Vinculado ? "S" : "N"};
    return r;
  };
  Comandos["050C"] = [this](const Pedido& p) {
    if (p.Campos.size() != 2) return Erro(0x0204);
    const int64_t n = Numero(p.Campos[0]);
    // Positions run from 1 to 20, and a position already taken is refused rather than overwritten;
    // extension 0001 makes the method linked.
    if (n < 1 || n > 20) return Erro(0x050E);
    if (FormasPagamento.count(static_cast<int>(n))) return Erro(0x050D);
    FormasPagamento[static_cast<int>(n)] = {p.Campos[1], p.Extensao == "0001"};
    return Resposta{};
  };
  Comandos["0902/0000"] = [this](const Pedido& p) {
    const int64_t n = p.Campos.empty() ? -1 : Numero(p.Campos[0]);
    auto it = FormasPagamento.find(static_cast<int>(n));
    if (it == FormasPagamento.end()) return Erro(0x0908);
    Resposta r;
    r.Campos = {it->second.Descricao, N(it->second.Total)};
    return r;
  };
  Comandos["0901/0002"] = [this](const Pedido&) {
    Resposta r;
    r.Campos = {N(static_cast<int64_t>(Relatorios.size()))};
    return r;
  };
  Comandos["0902/0002"] = [this](const Pedido& p) {
    const int64_t n = p.Campos.empty() ? -1 : Numero(p.Campos[0]);
    // The report number must be exactly two digits and counts from 1 into Relatorios.
    if (p.Campos.empty() || p.Campos[0].size() != 2 || n < 1 || n > static_cast<int64_t>(Relatorios.size()))
      return Erro(0x0E17);
    Resposta r;
    const Relatorio& rel = Relatorios[static_cast<size_t>(n - 1)];
    r.Campos = {rel.Descricao, N(rel.Contador)};
    return r;
  };
  Comandos["0570"] = [this](const Pedido& p) {
    if (p.Campos.size() != 1 || p.Campos[0].size() != 15) return Erro(0x0210);
    std::string d = p.Campos[0];
    // Trailing spaces are trimmed; a description of fifteen spaces becomes empty, since
    // find_last_not_of gives npos and npos + 1 is 0.
    d.erase(d.find_last_not_of(' ') + 1);
    Relatorios.push_back({d, 0});
    return Resposta{};
  };
  Comandos["0902/0001"] = [this](const Pedido& p) {
    const int64_t n = p.Campos.empty() ? -1 : Numero(p.Campos[0]);
    // A free position within 1 to 20 answers an empty description with zero total and counter, not
    // an error.
    if (n < 1 || n > 20) return Erro(0x0701);
    Resposta r;
    auto it = Comprovantes.find(static_cast<int>(n));
    if (it == Comprovantes.end())
      r.Campos = {"", "0", "0"};
    else
      r.Campos = {it->second.Descricao, N(it->second.Total), N(it->second.Contador)};
    return r;
  };
  Comandos["0572"] = [this](const Pedido& p) {
    if (p.Campos.size() != 1) return Erro(0x0204);
    // The first free position from 1 is taken; with all twenty in use the command fails with
    // 0x0E16.
    for (int n = 1; n <= 20; ++n)
      if (!Comprovantes.count(n)) {
        Comprovantes[n] = {p.Campos[0]};
        return Resposta{};
      }
    return Erro(0x0E16);
  };
}

// Adds to every rate with that index; an index with no rate of its own (F, I, N and the like)
// books nothing.
void SimEpson::SomaAliquota(const std::string& indice, int64_t cent) {
  for (Aliquota& a : Aliquotas)
    if (a.Indice == indice) a.Total += cent;
}

// Shares an adjustment among the live items (Itens[i] >= 0), by each item's rate and its current
// net: total plus its own adjustment plus earlier shares. Each share is added to that item's
// ItensRateio and to its rate, so a later cancel can take it back.
void SimEpson::RateiaAjusteSubtotal(int64_t ajuste) {
  const std::vector<int64_t> partes = PartesDosItens(
      Itens.size(), [this](size_t i) { return ItensAliquota[i]; },
      [this](size_t i) { return Itens[i] + ItensAjuste[i] + ItensRateio[i]; }, [this](size_t i) { return Itens[i] >= 0; },
      ajuste);
  for (size_t i = 0; i < partes.size(); ++i) {
    ItensRateio[i] += partes[i];
    SomaAliquota(ItensAliquota[i], partes[i]);
  }
}

void SimEpson::CancelaFiscal() {
  // The rates lose what the receipt left on them; the day's cancellations
  // take its net total; the discounts given stay booked.
  for (size_t i = 0; i < Itens.size(); ++i) {
    // Items already cancelled (-1) left nothing on their rates.
    if (Itens[i] < 0) continue;
    SomaAliquota(ItensAliquota[i], -(Itens[i] + ItensAjuste[i] + ItensRateio[i]));
  }
  // Only cancellations move: the gross sale and the grand total keep the receipt.
  Cancelamentos += SubtotalCupom;
  // Its payments leave their methods' totals.
  for (const auto& [forma, v] : PagamentosCupom) FormasPagamento[forma].Total -= v;
  // Cleared so that the payments are never taken back a second time.
  PagamentosCupom.clear();
  ++CuponsCancelados;
  UltimoCancelado = true;
}

// Each item's value leaves its type's total, and a type that no longer exists is skipped; the
// types' counters stay as they are.
void SimEpson::CancelaNaoFiscal() {
  for (const auto& [tipo, cent] : ItensNaoFiscal) {
    auto it = Comprovantes.find(tipo);
    if (it != Comprovantes.end()) it->second.Total -= cent;
  }
  ++NaoFiscaisCancelados;
  UltimoCancelado = true;
}

// Puts fixed figures for a day with movement on the first three rates, methods 1 and 2 and type 1,
// so the tables must hold them. The gross sale comes to 15017 + 2023 + 3031 + 419 + 571 = 21061
// cents; the 89 of surcharge are counted as already inside the rates.
void SimEpson::DiaComMovimento() {
  Aliquotas[0].Total = 15017;
  Aliquotas[1].Total = 2023;
  Aliquotas[2].Total = 3031;
  Descontos = 419;
  Cancelamentos = 571;
  Acrescimos = 89;
  // The gross sale: what the rates hold (surcharges included), plus the
  // discounts and cancellations.
  VendaBruta = 15017 + 2023 + 3031 + Descontos + Cancelamentos;
  FormasPagamento[1].Total = 9721;
  FormasPagamento[2].Total = 12101;
  Comprovantes[1].Total = 1113;
  Comprovantes[1].Contador = 3;
}

Livros SimEpson::LivrosDaImpressora() const {
  Livros l;
  l.Conhecidos = true;
  l.COO = COO;
  l.CCF = CCF;
  l.GNF = GNF;
  l.CRO = CRO;
  l.CRZ = CRZ;
  // Maps the open document: 0 none, 1 fiscal, 8 non-fiscal, 4 linked, and any other value (a
  // report is 2) to a report.
  switch (Documento) {
    case 0: l.Aberto = Livros::Nenhum; break;
    case 1: l.Aberto = Livros::CupomFiscal; break;
    case 8: l.Aberto = Livros::NaoFiscal; break;
    case 4: l.Aberto = Livros::Vinculado; break;
    default: l.Aberto = Livros::Relatorio; break;
  }
  l.Itens = static_cast<int>(Itens.size());
  l.ItensCancelados = ItensCancelados;
  l.SubtotalCent = SubtotalCupom;
  l.PagoCent = PagoCupom;
  l.GrandeTotalCent = GT;
  l.VendaBrutaCent = VendaBruta;
  l.DescontosCent = Descontos;
  l.AcrescimosCent = Acrescimos;
  l.CancelamentosCent = Cancelamentos;
  l.CuponsCancelados = CuponsCancelados;
  l.NaoFiscaisCancelados = NaoFiscaisCancelados;
  int posicao = 0;
  for (const Aliquota& a : Aliquotas) {
    char cod[16];
    // The totaliser code is the two-digit position, the rate's letter and four digits of
    // hundredths: T01 at 18 % in first place gives "01T1800", and S01 at 5 % in third place gives
    // "03S0500". An empty index counts as 'T'.
    std::snprintf(cod, sizeof cod, "%02d%c%04d", ++posicao, a.Indice.empty() ? 'T' : a.Indice[0], a.Centesimos);
    l.Totalizadores[cod] = a.Total;
  }
  l.Totalizadores["DT"] = Descontos;
  l.Totalizadores["AT"] = Acrescimos;
  l.Totalizadores["Can-T"] = Cancelamentos;
  // The non-fiscal figure sums every type's total.
  for (const auto& [n, c] : Comprovantes) l.NaoFiscalCent += c.Total;
  l.Totalizadores["OPNF"] = l.NaoFiscalCent;
  // Only methods with a non-zero total are listed, keyed by description, so two methods with one
  // description end up in a single entry.
  for (const auto& [n, f] : FormasPagamento)
    if (f.Total != 0) l.PagamentosCent[f.Descricao] = f.Total;
  return l;
}

void SimEpson::InstalaDocumentos() {
  // ---- fiscal receipt ----
  Comandos["0A20"] = [this](const Pedido& p) {
    // The four consumer fields are kept as sent; nothing else is checked.
    if (p.Campos.size() != 4) return Erro(0x0204);
    Consumidor = p.Campos;
    return Resposta{};
  };
  Comandos["0A01"] = [this](const Pedido& p) {
    // A receipt opens only on a free printer; its two fields are counted, not read. Opening
    // advances the COO and the CCF and wipes the previous receipt's items, adjustments and
    // payments.
    if (Documento != 0) return Erro(0x0101);
    if (p.Campos.size() != 2) return Erro(0x0204);
    Documento = 1;
    AvancaContador(COO, DigitosCOO);
    ++CCF;
    Itens.clear();
    ItensAliquota.clear();
    ItensAjuste.clear();
    ItensRateio.clear();
    ItensCancelados = 0;
    AjusteSubtotal = 0;
    PagamentosCupom.clear();
    Ultimo = UltimoDoc::Fiscal;
    UltimoCancelado = false;
    SubtotalCupom = PagoCupom = 0;
    Fase = "1";
    Rodape.clear();
    return Resposta{};
  };
  Comandos["0A02"] = [this](const Pedido& p) {
    Resposta r;
    if (!ExigeDocumento(1, r)) return r;
    if (p.Campos.size() != 6) return Erro(0x0204);
    // Quantity must be exactly seven digits and unit price exactly eight, and quantity must be
    // above zero.
    if (p.Campos[2].size() != 7 || p.Campos[4].size() != 8) return Erro(0x0210);
    const int64_t q = Numero(p.Campos[2]), v = Numero(p.Campos[4]);
    if (q <= 0 || v < 0) return Erro(0x0208);
    const std::string& aliq = p.Campos[5];
    // The rate must be one of the fixed letters F, I, N, FS, IS, NS or the index of a loaded rate.
    bool conhecida = aliq == "F" || aliq == "I" || aliq == "N" || aliq == "FS" || aliq == "IS" || aliq == "NS";
    for (Aliquota& a : Aliquotas)
      if (a.Indice == aliq) conhecida = true;
    if (!conhecida) return Erro(0x090F);
    // Quantity and price with the decimals the printer is set to; the total
    // truncated to cents (this printer does not round the item total).
    const int dq = std::stoi(DecimaisQtd), dp = std::stoi(DecimaisPreco);
    // Each item reads the decimals again, so a change of DecimaisQtd or DecimaisPreco applies from
    // the next item on.
    ItemRegistrado item{q, dq, v, dp, 0};
    const int64_t total = CentavosDoItem(item, false);
    item.TotalCent = total;
    Itens.push_back(total);
    ItensAliquota.push_back(aliq);
    ItensAjuste.push_back(0);
    ItensRateio.push_back(0);
    ItensVendidos.push_back(item);
    // The gross sale and the grand total take every item registered; the
    // rate totals are net of discounts and cancellations.
    SubtotalCupom += total;
    VendaBruta += total;
    GT += total;
    SomaAliquota(aliq, total);
    Fase = "1";
    return r;
  };
  Comandos["0A04"] = [this](const Pedido& p) {
    Resposta r;
    if (!ExigeDocumento(1, r)) return r;
    // The value is exactly eleven digits. Extensions 0000 and 0001 are a percentage on the item,
    // 0004 and 0005 a value on the item, 0006 a discount on the subtotal; any other is an increase
    // on the subtotal. Of these, 0000, 0004 and 0006 are discounts.
    if (p.Campos.size() != 1 || p.Campos[0].size() != 11) return Erro(0x0210);
    const int64_t v = Numero(p.Campos[0]);
    const std::string& e = p.Extensao;
    const bool noItem = e == "0000" || e == "0001" || e == "0004" || e == "0005";
    // An item adjustment applies only to the last item, only while it is live, and only once.
    if (noItem && (Itens.empty() || Itens.back() < 0 || ItensAjuste.back() != 0)) return Erro(0x0A16);
    // A percentage is in hundredths of a percent, read with four decimals against the item total
    // with two: 1000 (10,00 %) on 4380 cents is 43,80 × 0,1000, or 438 cents.
    int64_t ajuste = v;
    // A percentage (in hundredths) of the item's total, to cents as items are.
    if (e == "0000" || e == "0001") ajuste = CentavosDoItem({Itens.back(), 2, v, 4, 0}, true);
    const bool desconto = e == "0000" || e == "0004" || e == "0006";
    // A zero adjustment is refused, and so is a discount that would bring the subtotal to zero or
    // below.
    if (ajuste == 0 || (desconto && ajuste >= SubtotalCupom)) return Erro(0x0208);
    const int64_t assinado = desconto ? -ajuste : ajuste;
    SubtotalCupom += assinado;
    (desconto ? Descontos : Acrescimos) += ajuste;
    // A surcharge is sold: the gross sale and the grand total take it.
    if (!desconto) {
      VendaBruta += ajuste;
      GT += ajuste;
    }
    // An item adjustment is kept in ItensAjuste so that cancelling the item, or the receipt, takes
    // it back off the rate.
    if (noItem) {
      ItensAjuste.back() = assinado;
      SomaAliquota(ItensAliquota.back(), assinado);
    } else {
      // Shared among the receipt's rates; each share stays with the first
      // live item of its rate, for a cancel to take back.
      AjusteSubtotal += assinado;
      RateiaAjusteSubtotal(assinado);
    }
    return r;
  };
  Comandos["0A03"] = [this](const Pedido&) {
    Resposta r;
    if (!ExigeDocumento(1, r)) return r;
    r.Campos = {N(SubtotalCupom)};
    return r;
  };
  Comandos["0A0A"] = [this](const Pedido&) {
    Resposta r;
    if (!ExigeDocumento(1, r)) return r;
    // Eleven fields: the subtotal at 0, the amount paid at 2 and the phase at 10 ("1" while
    // selling, "2" once a payment is in); the rest stay "0".
    r.Campos.assign(11, "0");
    r.Campos[0] = N(SubtotalCupom);
    r.Campos[2] = N(PagoCupom);
    r.Campos[10] = Fase;
    return r;
  };
  Comandos["0903"] = [this](const Pedido&) {
    Resposta r;
    if (!ExigeDocumento(1, r)) return r;
    r.Campos = {N(static_cast<int64_t>(Itens.size()))};
    return r;
  };
  Comandos["0A05"] = [this](const Pedido& p) {
    Resposta r;
    if (!ExigeDocumento(1, r)) return r;
    // Four fields, with the value in exactly thirteen digits; a method field that is not a number
    // gives -1 and finds no method.
    if (p.Campos.size() != 4 || p.Campos[1].size() != 13) return Erro(0x0210);
    auto it = FormasPagamento.find(static_cast<int>(Numero(p.Campos[0])));
    if (it == FormasPagamento.end()) return Erro(0x0908);
    const int64_t v = Numero(p.Campos[1]);
    // Payments beyond the subtotal are taken; no change is worked out.
    PagoCupom += v;
    it->second.Total += v;
    PagamentosCupom.emplace_back(it->first, v);
    Fase = "2";
    return r;
  };
  Comandos["0A22"] = [this](const Pedido& p) {
    if (p.Campos.size() != 8) return Erro(0x0204);
    Rodape = p.Campos;
    return Resposta{};
  };
  Comandos["0A23"] = [this](const Pedido& p) {
    LinhasPAF = p.Campos;
    return Resposta{};
  };
  Comandos["0A06/0001"] = [this](const Pedido&) {
    Resposta r;
    if (!ExigeDocumento(1, r)) return r;
    // The receipt closes only once it is fully paid. Closing frees the printer and advances no
    // counter: the COO moved when the receipt opened.
    if (PagoCupom < SubtotalCupom) return Erro(0x0A09);
    Documento = 0;
    return r;
  };
  // The open receipt, or on a free printer the last one (a document of its
  // own prints the cancellation).
  Comandos["0A18/0008"] = [this](const Pedido&) {
    // Cancelling the open receipt books the cancel and then advances the COO for the cancelling
    // document.
    if (Documento == 1) {
      CancelaFiscal();
      Documento = 0;
      AvancaContador(COO, DigitosCOO);
      return Resposta{};
    }
    if (Documento != 0) return Erro(0x0102);
    // The last document: taken back once (one this simulator did not see
    // books nothing).
    if (UltimoCancelado) return Erro(0x0A12);
    // The last receipt's items and payments stay in place after its close until the next document
    // opens, so CancelaFiscal works on them here.
    if (Ultimo == UltimoDoc::Fiscal) CancelaFiscal();
    if (Ultimo == UltimoDoc::NaoFiscal) CancelaNaoFiscal();
    UltimoCancelado = true;
    AvancaContador(COO, DigitosCOO);
    return Resposta{};
  };
  Comandos["0A18/0004"] = [this](const Pedido& p) {
    Resposta r;
    if (!ExigeDocumento(1, r)) return r;
    const int64_t n = p.Campos.empty() ? -1 : Numero(p.Campos[0]);
    // Items count from 1, and one already cancelled is refused.
    if (n < 1 || n > static_cast<int64_t>(Itens.size()) || Itens[static_cast<size_t>(n - 1)] < 0)
      return Erro(0x0A16);
    // The item leaves the receipt and its rate; the day's cancellations take
    // what it left there (its total after its own discount or surcharge).
    const size_t k = static_cast<size_t>(n - 1);
    // The net is the item's total with its own discount or increase; the subtotal shares in
    // ItensRateio are left on the rate.
    const int64_t liquido = Itens[k] + ItensAjuste[k];
    SubtotalCupom -= liquido;
    Cancelamentos += liquido;
    SomaAliquota(ItensAliquota[k], -liquido);
    // -1 marks the item as cancelled for every later check; it still counts in the number of items
    // the printer reports.
    Itens[k] = -1;
    ++ItensCancelados;
    return r;
  };

  // ---- non-fiscal receipt ----
  Comandos["0E01/0000"] = [this](const Pedido&) {
    // Opens a non-fiscal receipt on a free printer: the COO and the GNF advance, and the previous
    // document's items are wiped.
    if (Documento != 0) return Erro(0x0101);
    Documento = 8;
    AvancaContador(COO, DigitosCOO);
    ++GNF;
    SubtotalCupom = PagoCupom = 0;
    Itens.clear();
    ItensAliquota.clear();
    ItensAjuste.clear();
    ItensRateio.clear();
    ItensCancelados = 0;
    ItensNaoFiscal.clear();
    Ultimo = UltimoDoc::NaoFiscal;
    UltimoCancelado = false;
    return Resposta{};
  };
  Comandos["0E15"] = [this](const Pedido& p) {
    Resposta r;
    if (!ExigeDocumento(8, r)) return r;
    // Two fields: type number and an eleven-digit value. Each item also advances its type's
    // counter.
    if (p.Campos.size() != 2 || p.Campos[1].size() != 11) return Erro(0x0210);
    auto it = Comprovantes.find(static_cast<int>(Numero(p.Campos[0])));
    if (it == Comprovantes.end()) return Erro(0x0E15);
    const int64_t v = Numero(p.Campos[1]);
    it->second.Total += v;
    AvancaContador(it->second.Contador, DigitosContadorNaoFiscal);
    SubtotalCupom += v;
    ItensNaoFiscal.push_back({it->first, v});
    return r;
  };
  Comandos["0E16"] = [this](const Pedido& p) {
    Resposta r;
    if (!ExigeDocumento(8, r)) return r;
    if (p.Campos.size() != 1 || p.Campos[0].size() != 11) return Erro(0x0210);
    const int64_t v = Numero(p.Campos[0]);
    // Extension 0006 lowers the subtotal and any other raises it; no day total is touched.
    SubtotalCupom += p.Extensao == "0006" ? -v : v;
    return r;
  };
  Comandos["0E1A"] = [this](const Pedido& p) {
    Resposta r;
    if (!ExigeDocumento(8, r)) return r;
    if (p.Campos.size() != 4 || p.Campos[1].size() != 13) return Erro(0x0210);
    auto it = FormasPagamento.find(static_cast<int>(Numero(p.Campos[0])));
    if (it == FormasPagamento.end()) return Erro(0x0E0B);
    // The payment moves the method's total but is not kept in PagamentosCupom, so a cancel of this
    // receipt leaves it on the method.
    PagoCupom += Numero(p.Campos[1]);
    it->second.Total += Numero(p.Campos[1]);
    return r;
  };
  Comandos["0E06/0001"] = [this](const Pedido&) {
    // Closes a non-fiscal receipt, a report, document 3 or a linked receipt; only the non-fiscal
    // receipt must be fully paid first.
    if (Documento != 8 && Documento != 2 && Documento != 3 && Documento != 4) return Erro(0x0102);
    if (Documento == 8 && PagoCupom < SubtotalCupom) return Erro(0x0A09);
    Documento = 0;
    return Resposta{};
  };
  // The open non-fiscal receipt, or on a free printer the last one.
  Comandos["0E18/0008"] = [this](const Pedido&) {
    // On a free printer the last document is cancelled, unless it was fiscal or already cancelled.
    if (Documento != 8 && Documento != 0) return Erro(0x0102);
    // With no document before, nothing is booked, but the cancel still advances the COO and marks
    // the last document cancelled.
    if (Documento == 0 && (Ultimo == UltimoDoc::Fiscal || UltimoCancelado)) return Erro(0x0A12);
    if (Documento == 8 || Ultimo == UltimoDoc::NaoFiscal) CancelaNaoFiscal();
    UltimoCancelado = true;
    Documento = 0;
    AvancaContador(COO, DigitosCOO);
    return Resposta{};
  };

  // ---- reports and linked receipts ----
  Comandos["0E01/0004"] = [this](const Pedido& p) {
    if (Documento != 0) return Erro(0x0101);
    if (p.Campos.size() != 1) return Erro(0x0204);
    Documento = 2;
    AvancaContador(COO, DigitosCOO);
    ++GRG;
    LinhasImpressas.clear();
    return Resposta{};
  };
  Comandos["0E02"] = [this](const Pedido& p) {
    if (Documento < 2 || Documento > 4) return Erro(0x0102);
    if (p.Campos.size() != 1) return Erro(0x0204);
    LinhasImpressas.push_back(p.Campos[0]);
    return Resposta{};
  };
  Comandos["0E30"] = [this](const Pedido& p) {
    if (Documento != 0) return Erro(0x0101);
    if (p.Campos.size() != 4) return Erro(0x0204);
    // Only extension 0000 checks that the method in the first field exists.
    if (p.Extensao == "0000" && !FormasPagamento.count(static_cast<int>(Numero(p.Campos[0])))) return Erro(0x0E0B);
    Documento = 4;
    AvancaContador(COO, DigitosCOO);
    ++CDC;
    LinhasImpressas.clear();
    return Resposta{};
  };

  // ---- cheque and CMC-7 ----
  Comandos["EE10"] = [this](const Pedido& p) {
    // The cheque is accepted only with a cheque unit and seven fields, and nothing is booked.
    if (!TemCheque) return Erro(0x0307);
    if (p.Campos.size() != 7) return Erro(0x0204);
    return Resposta{};
  };
  Comandos["EE12"] = [this](const Pedido&) { return TemCheque ? Resposta{} : Erro(0x0307); };
  Comandos["0721"] = [this](const Pedido&) { return TemCMC7 ? Resposta{} : Erro(0x0307); };
  Comandos["0724"] = [this](const Pedido&) {
    Resposta r;
    // The stored CMC-7 line is answered even when the printer has no CMC-7 unit.
    r.Campos = {CMC7};
    return r;
  };
  Comandos["0722"] = [](const Pedido&) { return Resposta{}; };
}

void SimEpson::InstalaLeituras() {
  // An X reading needs a free printer, advances the COO and the GNF, moves the situation from "3"
  // to "1", and sends two busy frames before its reply.
  auto leituraX = [this](const Pedido&) {
    if (Documento != 0) return Erro(0x0102);
    AvancaContador(COO, DigitosCOO);
    ++GNF;
    if (Situacao == "3") Situacao = "1";
    Resposta r;
    r.Ocupados = 2;
    return r;
  };
  Comandos["0802/0000"] = leituraX;
  Comandos["0805"] = leituraX;

  // A reading in blocks: field 0 unused, field 1 "S" while more follow,
  // then the lines.
  auto blocoX = [this](bool primeiro) {
    if (primeiro) blocoX_ = 0;
    Resposta r;
    const size_t de = static_cast<size_t>(blocoX_ * BlocoLeitura);
    const size_t ate = std::min(LinhasLeituraX.size(), de + static_cast<size_t>(BlocoLeitura));
    if (de >= LinhasLeituraX.size()) return Erro(0x080A);
    r.Campos = {"", ate < LinhasLeituraX.size() ? "S" : "N"};
    for (size_t i = de; i < ate; ++i) r.Campos.push_back(LinhasLeituraX[i]);
    ++blocoX_;
    return r;
  };
  Comandos["0802/0001"] = [blocoX](const Pedido&) { return blocoX(true); };
  Comandos["0802/0003"] = [blocoX](const Pedido&) { return blocoX(false); };

  Comandos["0801"] = [this](const Pedido& p) {
    // A reduction is refused with 0x0102 while a fiscal receipt is open and with 0x0101 while any
    // other document is; with extension 0001 it is refused when RecusaDataReducao is set.
    if (Documento == 1) return Erro(0x0102);
    if (Documento != 0) return Erro(0x0101);
    if (p.Extensao == "0001" && RecusaDataReducao) return Erro(0x0107);
    if (p.Campos.size() != 2) return Erro(0x0204);
    // A reduction with no document before it closes the clock's day.
    if (!DiaAberto) DataMovimento = Data;
    // The next document that moves the COO opens a new movement day at the clock's date, in
    // Executa.
    DiaAberto = false;
    // The CRZ and the COO advance; the grand total and every other counter stay.
    AvancaContador(CRZ, DigitosCRZ);
    AvancaContador(COO, DigitosCOO);
    // A new day: the day's totals back to zero, the grand total carried on.
    VendaBruta = Descontos = Acrescimos = Cancelamentos = 0;
    for (Aliquota& a : Aliquotas) a.Total = 0;
    for (auto& [n, f] : FormasPagamento) f.Total = 0;
    for (auto& [n, c] : Comprovantes) c.Total = 0;
    CuponsCancelados = NaoFiscaisCancelados = 0;
    // The day's first COO is set one step past the reduction's own COO.
    COOInicioDia = COO;
    AvancaContador(COOInicioDia, DigitosCOO);
    Situacao = "1";
    Resposta r;
    // A reduction answers after three busy frames.
    r.Ocupados = 3;
    return r;
  };

  Comandos["0910"] = [this](const Pedido& p) {
    if (p.Campos.size() != 4) return Erro(0x0204);
    // The extension is read as hex: 0 to 3 print the fiscal memory (the COO advances and no data
    // is sent); above that the lines come back in blocks.
    const int ext = std::stoi(p.Extensao, nullptr, 16);
    if (ext <= 3) {
      AvancaContador(COO, DigitosCOO);
      return Resposta{};
    }
    // Serial forms: 8..B open the reading, C..F continue it.
    if (ext >= 0x08 && ext <= 0x0B) blocoMF_ = 0;
    // Extensions 8 to B restart at the first block; any other value above 3 continues from the
    // last one, and past the end it fails with 0x080A.
    const size_t de = static_cast<size_t>(blocoMF_ * BlocoLeitura);
    if (de >= LinhasMemoriaFiscal.size()) return Erro(0x080A);
    const size_t ate = std::min(LinhasMemoriaFiscal.size(), de + static_cast<size_t>(BlocoLeitura));
    Resposta r;
    for (size_t i = de; i < ate; ++i) r.Campos.push_back(LinhasMemoriaFiscal[i]);
    // Here the "S" or "N" for more blocks is the last field, unlike the X reading, where it is the
    // second.
    r.Campos.push_back(ate < LinhasMemoriaFiscal.size() ? "S" : "N");
    ++blocoMF_;
    return r;
  };
}

}  // namespace vorn::sim
