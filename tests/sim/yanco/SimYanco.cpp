#include "sim/yanco/SimYanco.h"
#include "sim/ItensVendidos.h"

#include <algorithm>
#include <cstdlib>

#include "drivers/comum/Controle.h"
#include "sim/CamposSim.h"

namespace vorn::sim {

SimYanco::SimYanco() = default;

std::string SimYanco::Quadro(int sequencia, const std::string& cmd) {
  const std::string q = std::string(1, ctl::STX) + Z(sequencia, 4) + cmd + ctl::ETX;
  return q + Soma(q);
}

std::string SimYanco::Resposta(const std::string& sequencia, const std::string& dados) {
  const std::string q = std::string(1, ctl::STX) + sequencia + "RS" + dados + ctl::ETX;
  return q + Soma(q);
}

void SimYanco::Recebe(const std::string& bytes) {
  // A frame's bytes come back to back: what is left of one after a pause is
  // another maker's frame or a broken one, and is dropped.
  const int64_t agora = canal_ ? canal_->AgoraMs() : 0;
  if (!entrada_.empty() && agora - ultimoByteMs_ > PausaQueDescartaMs) entrada_.clear();
  ultimoByteMs_ = agora;
  entrada_ += bytes;
  for (;;) {
    const size_t stx = entrada_.find(ctl::STX);
    if (stx == std::string::npos) {
      entrada_.clear();
      return;
    }
    entrada_.erase(0, stx);
    std::string quadro;
    if (!TiraQuadroSomado(entrada_, quadro)) return;
    const size_t etx = quadro.size() - 3;
    Quadros.push_back(quadro);

    const char handshake =
        RespostaHandshake(Soma(quadro.substr(0, etx + 1)) == quadro.substr(etx + 1, 2) && quadro.size() >= 7,
                          NakProximos, HandshakeDe, FalhasHandshake, ctl::DC4);
    Responde(std::string(1, handshake));
    if (handshake != ctl::DC4 || SoHandshake) continue;
    std::string seq = quadro.substr(1, 4);
    const std::string cmd = quadro.substr(5, etx - 5);
    Comandos.push_back(cmd);
    Sequencias.push_back(seq);

    std::string dados;
    bool erro = false;
    for (auto it = Erros.begin(); it != Erros.end(); ++it) {
      if (cmd.rfind(it->first, 0) == 0) {
        dados = it->second;
        Erros.erase(it);
        erro = true;
        break;
      }
    }
    if (!erro) dados = Executa(cmd);
    if (!DadosForcados.empty()) {
      dados = DadosForcados;
      DadosForcados.clear();
    }
    if (SequenciaErrada) {
      SequenciaErrada = false;
      seq = Z((Num(seq) + 5) % 10000, 4);
    }
    std::string resposta = Resposta(seq, dados);
    if (CorrompeProximoCheck) {
      CorrompeProximoCheck = false;
      resposta.back() = static_cast<char>(resposta.back() ^ 0x5A);
    }
    Responde(resposta, AtrasoRespostaMs);
  }
}

std::string SimYanco::Status() const {
  std::string s(60, '0');
  s[2] = Dia;
  s[6] = Gaveta ? '0' : '1';
  s[8] = PoucoPapel ? '1' : '0';
  s[10] = Recibo;
  const std::string data = Data.substr(0, 2) + Data.substr(3, 2) + Data.substr(6, 2);
  s.replace(44, 6, data);
  return s;
}

std::string SimYanco::Dump() const {
  std::string d(760, ' ');
  for (size_t i = 0; i < 13; ++i) {
    const int v = i < Aliquotas.size() ? Aliquotas[i] : 0;
    d.replace(5 * i, 5, "T" + Z(v, 4));
  }
  for (size_t i = 0; i < 30; ++i) {
    const std::string nome = i < Formas.size() ? Formas[i] : "---";
    d.replace(97 + 15 * i, 15, Direita(nome, 15));
  }
  d.replace(749, 4, Z(CRO, 4));
  d.replace(754, 4, Z(CRZ, 4));
  return d;
}

std::string SimYanco::Executa(const std::string& cmd) {
  const std::string ok = "00";
  auto p = [&](size_t a, size_t n) { return a < cmd.size() ? cmd.substr(a, n) : std::string(); };
  if (cmd == "1FVORN") return "VORN";
  if (cmd == "25") return Status();
  if (cmd == "2D0") return "YANCO80" + NumSerie + Versao + "FIM";
  if (cmd == "2E") return Dump();
  if (cmd.rfind("34", 0) == 0 && cmd.size() == 5) {
    const int r = static_cast<int>(Num(cmd.substr(2)));
    const auto cent = [](int64_t mil) { return Z(mil / 10, 14); };
    switch (r) {
      case 77: return Z(COO, 6);
      case 76: return ECF;
      case 72: return cent(SubtotalMil);
      case 1: return cent(GrandeTotalMil);
      case 3: return cent(GrandeTotalMil + CanceladoMil + DescontoMil);
      case 4: return cent(AcrescimoMil);
      case 5: return cent(0);
      case 6: return cent(DescontoMil);
      case 7: return cent(0);
      case 8: return "001" + cent(CanceladoMil);
      case 67: return cent(0);
      case 68: return cent(0);
      case 69: return cent(0);
      case 73: return "  01" + CNPJ + "  ";
      case 74: return " 01" + IE + " ";
      case 71: return Data;
      case 70: return Hora + (Verao ? "V" : "N");
      default:
        if (r >= 54 && r <= 66) {
          const std::string indice = Z(r - 53, 2);
          int64_t total = 0;
          for (const Item& it : Itens)
            if (!it.Cancelado && it.Aliquota == indice) total += it.TotalMil;
          // A distinct figure on every position, so a total read from its
          // neighbour's register shows.
          return cent(total + 1111110 * (r - 53) + 1230);
        }
        return "40";
    }
  }
  if (cmd == "130") {
    if (Recibo != '0' || RelatorioAberto) return "43";
    if (Dia != '2') return "44";
    Recibo = '2';
    ++COO;
    SubtotalMil = PagoMil = 0;
    Itens.clear();
    VinculadoAberto = false;
    return ok;
  }
  if (cmd.rfind("14", 0) == 0) {
    if (cmd.size() != 76) return "35";
    if (Recibo != '2') return "41";
    Item it;
    it.Codigo = p(2, 13);
    it.Texto = p(15, 30);
    it.TotalMil = Num(p(61, 12));
    it.Aliquota = p(73, 2);
    const int64_t unit = Num(p(45, 9)), qtd = Num(p(54, 7));
    // The total in thousandths of exactly the quantity and price sent,
    // rounded: a total that differs is refused.
    if (DivideArredondando(unit * qtd, 1000) != it.TotalMil || qtd == 0) return "35";
    Itens.push_back(it);
    ItensVendidos.push_back({qtd, 3, unit, 3, DivideArredondando(it.TotalMil, 10)});
    SubtotalMil += it.TotalMil;
    return ok;
  }
  if (cmd.rfind("18", 0) == 0) {
    if (cmd.size() != 19 || Itens.empty()) return "35";
    const int64_t valor = Num(p(2, 12)), pct = Num(p(14, 4));
    const char tipo = cmd[18];
    int64_t d = (tipo == '0' || tipo == '2') ? valor : Itens.back().TotalMil * pct / 10000;
    if (tipo == '0' || tipo == '1') {
      Itens.back().TotalMil -= d;
      SubtotalMil -= d;
      DescontoMil += d;
    } else {
      Itens.back().TotalMil += d;
      SubtotalMil += d;
      AcrescimoMil += d;
    }
    return ok;
  }
  if (cmd.rfind("1B", 0) == 0) {
    if (cmd.size() != 20) return "35";
    if (Recibo != '2') return "41";
    const int64_t v = Num(p(2, 13));
    if (cmd[19] == '2') {
      SubtotalMil += v;
      AcrescimoMil += v;
    } else {
      SubtotalMil -= v;
      DescontoMil += v;
    }
    return ok;
  }
  if (cmd.rfind("15", 0) == 0) {
    if (cmd.size() != 17) return "35";
    if (Recibo != '2' && Recibo != '4') return "41";
    const int indice = static_cast<int>(Num(p(2, 2)));
    if (indice < 1 || indice > static_cast<int>(Formas.size())) return "35";
    PagoMil += Num(p(4, 13));
    Recibo = '4';
    return ok;
  }
  if (cmd.rfind("1600", 0) == 0) {
    if (cmd.size() != 172) return "35";
    if (Recibo == '0') return "41";
    if (Recibo == '4' && PagoMil < SubtotalMil) return "32";
    GrandeTotalMil += SubtotalMil;
    Recibo = '0';
    Linhas.push_back(cmd.substr(4));
    return ok;
  }
  if (cmd == "1E" || cmd == "1D") {
    if (cmd == "1D" && Recibo == '0') return "41";
    CanceladoMil += SubtotalMil;
    if (Recibo == '0') ++COO;
    Recibo = '0';
    SubtotalMil = PagoMil = 0;
    return ok;
  }
  if (cmd.rfind("35", 0) == 0) {
    if (cmd.size() != 25) return "35";
    const size_t n = static_cast<size_t>(Num(p(2, 3)));
    if (Recibo != '2' || n < 1 || n > Itens.size() || Itens[n - 1].Cancelado) return "70";
    Itens[n - 1].Cancelado = true;
    SubtotalMil -= Itens[n - 1].TotalMil;
    CanceladoMil += Itens[n - 1].TotalMil;
    return ok;
  }
  if (cmd == "26") {
    Gaveta = true;
    return ok;
  }
  if (cmd == "121" || (cmd.rfind("241", 0) == 0 && cmd.size() == 16)) {
    if (Recibo != '0') return "43";
    if (Dia == '3') Dia = '2';
    ++COO;
    return ok;
  }
  if (cmd.rfind("221", 0) == 0 && cmd.size() == 16) {
    if (Recibo != '0') return "43";
    ++CRZ;
    ++COO;
    Dia = '4';
    return ok;
  }
  if (cmd == "120" || (cmd.rfind("240", 0) == 0 && cmd.size() == 16)) {
    if (Recibo != '0') return "43";
    RelatorioAberto = true;
    ++COO;
    return ok;
  }
  if (cmd.rfind("2A0", 0) == 0) {
    if (cmd.size() != 49) return "35";
    if (!RelatorioAberto) return "55";
    Linhas.push_back(cmd.substr(3));
    return ok;
  }
  if (cmd == "132") {
    if (Recibo != '0' || PagoMil == 0) return "53";
    VinculadoAberto = true;
    ++COO;
    return ok;
  }
  if (cmd.rfind("2B0", 0) == 0) {
    if (cmd.size() != 49) return "35";
    if (!VinculadoAberto) return "55";
    Linhas.push_back(cmd.substr(3));
    return ok;
  }
  if (cmd == "2C") {
    if (!RelatorioAberto && !VinculadoAberto) return "55";
    RelatorioAberto = VinculadoAberto = false;
    return ok;
  }
  if (cmd == "080" || cmd == "081") {
    Verao = (cmd == "081");
    return ok;
  }
  if (cmd.rfind("11", 0) == 0 && cmd.size() == 15) return ok;
  if (cmd.rfind("28", 0) == 0 && cmd.size() == 23) return ok;
  if (cmd == "2F") return LeituraSerial;
  return "40";
}

}  // namespace vorn::sim
