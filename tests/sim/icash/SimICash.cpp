#include "sim/icash/SimICash.h"
#include "sim/ItensVendidos.h"

#include <cstdlib>

#include "drivers/comum/Controle.h"
#include "sim/CamposSim.h"

namespace vorn::sim {

SimICash::SimICash() = default;

std::string SimICash::Quadro(const std::string& cmd) {
  const std::string q = std::string(1, ctl::STX) + cmd + ctl::ETX;
  return q + Soma(q);
}

std::string SimICash::Resposta(char status, char erro, const std::string& dados) {
  const std::string q = std::string(1, ctl::STX) + "00" + dados + ctl::ETX;
  return std::string{status, erro} + q + Soma(q);
}

void SimICash::EnviaResposta() {
  std::string r = pendente_;
  if (CorrompeRespostas > 0 || CorrompeProximoCheck) {
    if (CorrompeProximoCheck)
      CorrompeProximoCheck = false;
    else
      --CorrompeRespostas;
    r.back() = static_cast<char>(r.back() ^ 0x5A);
  }
  Responde(r, AtrasoRespostaMs);
}

void SimICash::Recebe(const std::string& bytes) {
  // A frame's bytes come back to back: what is left of one after a pause is
  // another maker's frame or a broken one, and is dropped.
  const int64_t agora = canal_ ? canal_->AgoraMs() : 0;
  if (!entrada_.empty() && agora - ultimoByteMs_ > PausaQueDescartaMs) entrada_.clear();
  ultimoByteMs_ = agora;
  entrada_ += bytes;
  for (;;) {
    if (entrada_.empty()) return;
    const char c = entrada_[0];
    if (c == ctl::ACK || c == ctl::NAK) {
      entrada_.erase(0, 1);
      if (c == ctl::ACK) {
        ++AcksRecebidos;
        pendente_.clear();
      } else {
        ++NaksRecebidos;
        if (!pendente_.empty()) EnviaResposta();
      }
      continue;
    }
    if (c != ctl::STX) {
      entrada_.erase(0, 1);
      continue;
    }
    std::string quadro;
    if (!TiraQuadroSomado(entrada_, quadro)) return;
    const size_t etx = quadro.size() - 3;
    Quadros.push_back(quadro);
    pendente_.clear();
    const char handshake = RespostaHandshake(Soma(quadro.substr(0, etx + 1)) == quadro.substr(etx + 1, 2),
                                             NakProximos, HandshakeDe, FalhasHandshake, ctl::ACK);
    Responde(std::string(1, handshake));
    if (handshake != ctl::ACK || SoHandshake) continue;
    const std::string cmd = quadro.substr(1, etx - 1);
    Comandos.push_back(cmd);

    Saida s;
    bool erro = false;
    for (auto it = Erros.begin(); it != Erros.end(); ++it) {
      if (cmd.rfind(it->first, 0) == 0) {
        s.Erro = it->second;
        Erros.erase(it);
        erro = true;
        break;
      }
    }
    if (!erro) s = Executa(cmd);
    std::string extra;
    extra.swap(ExtraDepois);
    if (s.Relatorio && s.Erro == ' ') {
      Responde(s.Dados + ctl::FF + Status + s.Erro + extra, AtrasoRespostaMs);
    } else if (s.Quadro && s.Erro == ' ') {
      pendente_ = Resposta(Status, s.Erro, s.Dados) + extra;
      EnviaResposta();
    } else {
      Responde(std::string{Status, s.Erro} + extra, AtrasoRespostaMs);
    }
  }
}

SimICash::Saida SimICash::Executa(const std::string& cmd) {
  Saida ok;
  Saida erro;
  erro.Erro = ',';
  Saida invalido;
  invalido.Erro = '#';
  auto dados = [](const std::string& d) {
    Saida s;
    s.Quadro = true;
    s.Dados = d;
    return s;
  };
  auto p = [&](size_t a, size_t n) { return a < cmd.size() ? cmd.substr(a, n) : std::string(); };
  const auto inicio = [&](const char* pre) { return cmd.rfind(pre, 0) == 0; };

  if (cmd.size() == 5 && inicio("67")) {
    const int r = static_cast<int>(Num(cmd.substr(2)));
    switch (r) {
      case 0: return dados(Z(CRO, 4));
      case 1: return dados(Z(CRZ, 4));
      case 2: return dados(Z(COOInicio, 6) + Z(COO, 6));
      case 3: return dados(Z(GNF, 6));
      case 4: return dados(Z(CCF, 6));
      case 5: return dados(Z(GRG, 6));
      case 8: return dados(Z(CDC, 4));
      case 9: return dados(Z(GrandeTotalCent, 14));
      case 10: return dados(Z(GrandeTotalCent + CanceladoCent + DescontoCent, 14));
      case 11: return dados(Z(CanceladoCent, 14));
      case 12: return dados(Z(DescontoCent, 14));
      case 13: return dados(Z(AcrescimoCent, 14));
      case 36:
      case 37:
      case 38:
      case 39:
      case 40:
      case 41: return dados("F1     " + Z(100 * r, 13));
      case 81: return dados(DataHora);
      case 82: return dados(std::string(Gaveta ? "1" : "0") + (PoucoPapel ? "0" : "1") + (Verao ? "1" : "0"));
      case 83: return dados(DataHora.substr(0, 8));
      case 85: return dados(Loja);
      case 86: return dados(ECF);
      case 89: return dados(Versao);
      case 90: return dados(Operador);
      case 91: return dados(NumSerie);
      case 94: return dados(CNPJ);
      case 95: return dados(IE);
      default: break;
    }
    if (r >= 19 && r <= 35) {
      auto it = Aliquotas.find(r - 18);
      if (it == Aliquotas.end()) return dados("N00,00 " + Z(0, 13));
      return dados(std::string(1, it->second.Tipo) + it->second.Valor + " " + Z(it->second.TotalCent, 13));
    }
    if (r >= 45 && r <= 64) {
      auto it = Comprovantes.find(r - 44);
      if (it == Comprovantes.end()) return dados(Z(0, 13) + " 0000" + std::string(15, ' '));
      return dados(Z(it->second.TotalCent, 13) + " " + Z(it->second.Contador, 4) + Direita(it->second.Descricao, 15));
    }
    if (r >= 65 && r <= 74) {
      auto it = Formas.find(r - 64);
      if (it == Formas.end()) return dados(Z(0, 14) + " " + std::string(15, ' ') + "0");
      return dados(Z(it->second.TotalCent, 14) + " " + Direita(it->second.Descricao, 15) +
                   (it->second.Vinculado ? "1" : "0"));
    }
    return invalido;
  }
  if (cmd == "10") return ok;
  if (cmd == "2E") return dados(Z(SubtotalCent, 14) + Z(98761234, 14) + Z(PagoCent, 14));
  if (cmd == "200") {
    if (Status != '0') return erro;
    Status = '2';
    ++COO;
    ++CCF;
    SubtotalCent = PagoCent = 0;
    Itens.clear();
    return ok;
  }
  if (inicio("21")) {
    if (cmd.size() != 70) return invalido;
    if (Status != '2') return erro;
    const int64_t qtd = Num(p(44, 7));
    const int64_t unit = Num(p(54, 8));
    const int d = cmd[62] - '0';
    Item it;
    it.Comando = cmd;
    it.TotalCent = CentavosDoItem(ItemRegistrado{qtd, 3, unit, d}, true);
    Itens.push_back(it);
    ItensVendidos.push_back({qtd, 3, unit, d, it.TotalCent});
    SubtotalCent += it.TotalCent;
    if (!DadosProximoItem.empty()) {
      Saida s = dados(DadosProximoItem);
      DadosProximoItem.clear();
      return s;
    }
    return dados(Z(static_cast<int64_t>(Itens.size()), 3) + "ITEM");
  }
  if (inicio("26")) {
    if (cmd.size() != 22) return invalido;
    const size_t n = static_cast<size_t>(Num(p(19, 3)));
    if (n < 1 || n > Itens.size()) return erro;
    const char t = cmd[2];
    int64_t v = (t == '1' || t == '3') ? Itens[n - 1].TotalCent * Num(p(3, 4)) / 10000 : Num(p(7, 12));
    if (t == '1' || t == '2') v = -v;
    Itens[n - 1].TotalCent += v;
    SubtotalCent += v;
    (v < 0 ? DescontoCent : AcrescimoCent) += (v < 0 ? -v : v);
    return ok;
  }
  if (inicio("27") || inicio("37")) {
    if (cmd.size() != 19) return invalido;
    const int64_t v = Num(p(7, 12));
    if (cmd[2] == '4') {
      SubtotalCent += v;
      AcrescimoCent += v;
    } else {
      SubtotalCent -= v;
      DescontoCent += v;
    }
    return ok;
  }
  if (inicio("22") || inicio("32")) {
    if (cmd.size() != 17) return invalido;
    if (Formas.find(static_cast<int>(Num(p(2, 2)))) == Formas.end()) return Saida{'/', false, false, ""};
    PagoCent += Num(p(4, 13));
    Status = inicio("22") ? '4' : '9';
    return ok;
  }
  if (inicio("23") || inicio("33")) {
    if (cmd.size() != 2 + 4 * 49) return invalido;
    for (int k = 0; k < 4; ++k) Linhas.push_back(cmd.substr(static_cast<size_t>(3 + 49 * k), 48));
    return ok;
  }
  if (inicio("2C")) return cmd.size() == 143 ? ok : invalido;
  if (cmd == "17" || cmd == "18") {
    if (PagoCent < SubtotalCent) return erro;
    GrandeTotalCent += SubtotalCent;
    Status = '0';
    return ok;
  }
  if (cmd == "2A" || cmd == "29" || cmd == "38" || cmd == "39") {
    CanceladoCent += SubtotalCent;
    SubtotalCent = PagoCent = 0;
    Status = '0';
    return ok;
  }
  if (inicio("25")) {
    const size_t n = static_cast<size_t>(Num(p(2, 3)));
    if (cmd.size() != 5 || n < 1 || n > Itens.size() || Itens[n - 1].Cancelado) return erro;
    Itens[n - 1].Cancelado = true;
    SubtotalCent -= Itens[n - 1].TotalCent;
    CanceladoCent += Itens[n - 1].TotalCent;
    return ok;
  }
  if (cmd == "30") {
    if (Status != '0') return erro;
    Status = '7';
    ++COO;
    ++GNF;
    SubtotalCent = PagoCent = 0;
    return ok;
  }
  if (inicio("31")) {
    if (cmd.size() != 16) return invalido;
    auto it = Comprovantes.find(static_cast<int>(Num(p(14, 2))));
    if (it == Comprovantes.end()) return Saida{'/', false, false, ""};
    SubtotalCent += Num(p(2, 12));
    ++it->second.Contador;
    return ok;
  }
  if (inicio("41")) {
    if (cmd.size() != 19 && cmd.size() != 19 + 4 * 49) return invalido;
    if (Status != '0') return erro;
    ++COO;
    ++GNF;
    return ok;
  }
  if (cmd == "45") {
    Gaveta = true;
    return ok;
  }
  if (cmd == "510") {
    ++COO;
    return ok;
  }
  if (cmd == "650" || cmd == "660") {
    Saida s;
    s.Relatorio = true;
    s.Dados = TextoLeitura;
    return s;
  }
  if (inicio("72")) {
    if (cmd.size() != 4) return invalido;
    ++CRZ;
    ++COO;
    Status = 'D';
    return ok;
  }
  if (cmd == "5601") {
    if (Status != '0') return erro;
    Status = 'B';
    ++COO;
    return ok;
  }
  if (inicio("570") || inicio("420")) {
    if (cmd.size() != 51) return invalido;
    if (Status != (inicio("570") ? 'B' : 'F')) return erro;
    Linhas.push_back(cmd.substr(3));
    return ok;
  }
  if (inicio("47")) {
    if (Status != '0' || cmd.size() < 20) return erro;
    Status = 'F';
    ++COO;
    return ok;
  }
  if (cmd == "58" || cmd == "43") {
    Status = '0';
    return ok;
  }
  if (inicio("44")) return cmd.size() == 4 ? ok : invalido;
  if (cmd == "71") {
    Verao = !Verao;
    return ok;
  }
  if (inicio("70")) {
    if (cmd.size() != 12) return invalido;
    Operador = cmd.substr(2);
    return ok;
  }
  if (inicio("55")) return cmd.size() == 19 ? ok : invalido;
  if (inicio("54")) return cmd.size() == 11 ? ok : invalido;
  if (inicio("0A")) {
    if (cmd.size() != 20) return invalido;
    Formas[static_cast<int>(Num(p(2, 2)))] = {p(4, 15), cmd[19] == '1', 0};
    return ok;
  }
  if (inicio("09")) {
    if (cmd.size() != 20) return invalido;
    Comprovantes[static_cast<int>(Num(p(2, 2)))] = {p(5, 15), 0, 0};
    return ok;
  }
  Saida s;
  s.Erro = '$';
  return s;
}

}  // namespace vorn::sim
