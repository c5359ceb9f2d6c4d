/*
 * Simulates the Sweda wire protocol. Recebe buffers incoming bytes, cuts out ESC "." ... "}"
 * frames and records each frame and its command; then it stays silent, answers negatively, or runs
 * Executa. Envia records every reply in Respostas before deciding whether it goes on the line.
 * Imprime and Imprimindo keep a printing deadline on the channel's clock. IniciaCaptura and
 * BlocoRelatorio hand out the report text in blocks of lines.
 */
#include "sim/sweda/SimProtocoloSweda.h"

#include <algorithm>

#include "drivers/comum/Controle.h"

namespace vorn::sim {

namespace campos_sweda {

// Negative values become zero, and longer numbers keep only their last digits: Num(12345, 3) gives
// "345", and Num(7, 3) gives "007".
std::string Num(int64_t v, int digitos) {
  if (v < 0) v = 0;
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) > digitos) s = s.substr(s.size() - static_cast<size_t>(digitos));
  return std::string(static_cast<size_t>(digitos) - s.size(), '0') + s;
}

std::string Pad(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, ' ');
  return r;
}

// pos is 1-based, and r is first widened with spaces if the text would run past its end: Poe(r, 3,
// "AB") on "X" gives "X AB".
void Poe(std::string& r, size_t pos, const std::string& texto) {
  if (r.size() < pos - 1 + texto.size()) r.resize(pos - 1 + texto.size(), ' ');
  r.replace(pos - 1, texto.size(), texto);
}

bool Comeca(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace campos_sweda

std::string SimProtocoloSweda::Quadro(const std::string& cmd) { return std::string(1, ctl::ESC) + "." + cmd + "}"; }

void SimProtocoloSweda::Recebe(const std::string& bytes) {
  entrada_ += bytes;
  for (;;) {
    const size_t ini = entrada_.find(ctl::ESC);
    if (ini == std::string::npos) {
      entrada_.clear();
      return;
    }
    const size_t fim = entrada_.find('}', ini);
    // A frame that lost its end is dropped when the next one begins.
    const size_t outro = entrada_.find(ctl::ESC, ini + 1);
    if (outro != std::string::npos && (fim == std::string::npos || outro < fim)) {
      entrada_.erase(0, outro);
      continue;
    }
    // An unfinished frame is kept from its ESC on, and waits for more bytes.
    if (fim == std::string::npos) {
      entrada_.erase(0, ini);
      return;
    }
    const std::string quadro = entrada_.substr(ini, fim - ini + 1);
    entrada_.erase(0, fim + 1);
    Quadros.push_back(quadro);
    // Frames not in the ESC "." form stay in Quadros but get no command and no reply slot.
    if (quadro.size() < 3 || quadro[1] != '.') continue;
    const std::string cmd = quadro.substr(2, quadro.size() - 3);
    Comandos.push_back(cmd);
    Respostas.emplace_back();
    QuadroRecebido();
    if (Silencioso) continue;
    if (NakProximos > 0) {
      --NakProximos;
      Respostas.back() = ".-P002}";
      Responde(".-P002}");
      continue;
    }
    perdeResposta_ = false;
    // Only the first matching prefix in map order is used; its count goes down and the entry goes
    // at zero. The command still runs, and only its sending is suppressed.
    for (auto it = RespostasPerdidas.begin(); it != RespostasPerdidas.end(); ++it)
      if (campos_sweda::Comeca(cmd, it->first)) {
        perdeResposta_ = true;
        if (--it->second <= 0) RespostasPerdidas.erase(it);
        break;
      }
    Executa(cmd);
    perdeResposta_ = false;
  }
}

void SimProtocoloSweda::Envia(std::string resposta) {
  // Spoils the first byte of just one reply.
  if (CorrompeProximoCheck && !resposta.empty()) {
    CorrompeProximoCheck = false;
    resposta[0] = '?';
  }
  if (!Respostas.empty()) Respostas.back() = resposta;
  if (perdeResposta_) return;
  Responde(resposta);
}

bool SimProtocoloSweda::EnviaRespostaFixa(const std::string& cmd) {
  for (auto it = RespostasFixas.begin(); it != RespostasFixas.end(); ++it) {
    if (campos_sweda::Comeca(cmd, it->first)) {
      const std::string resposta = it->second;
      RespostasFixas.erase(it);
      Envia(resposta);
      return true;
    }
  }
  return false;
}

void SimProtocoloSweda::Imprime() {
  // The deadline only moves later, and nothing happens without a channel.
  if (Canal()) ImprimindoAteMs = std::max(ImprimindoAteMs, Canal()->AgoraMs() + TempoImpressaoMs);
}

bool SimProtocoloSweda::Imprimindo() const { return Canal() && ImprimindoAteMs > Canal()->AgoraMs(); }

std::string SimProtocoloSweda::IniciaCaptura() {
  captura_ = TextoRelatorio;
  capturaPos_ = 1;
  capturando_ = true;
  return captura_.empty() ? std::string() : captura_[0];
}

std::string SimProtocoloSweda::BlocoRelatorio(bool encerraNoFim) {
  // The report then never ends: each block only answers "MAIS" and does not move on.
  if (RelatorioSemFim) return Sucesso("MAIS");
  std::string bloco;
  for (int i = 0; i < LinhasPorBloco && capturaPos_ < captura_.size(); ++i, ++capturaPos_)
    bloco += (i == 0 ? ".+" + Contador4() : std::string()) + captura_[capturaPos_] + "}";
  // After the last line ".]}" is added, but capture stops only when encerraNoFim is set.
  if (capturaPos_ >= captura_.size()) {
    bloco += ".]}";
    if (encerraNoFim) capturando_ = false;
  }
  return bloco;
}

}  // namespace vorn::sim
