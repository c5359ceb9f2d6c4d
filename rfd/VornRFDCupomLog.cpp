// The RFD writer's log lines: a record body, its hash, and the append that
// never glues a record to the piece of one that was cut short.
#include <string>

#include "core/VornECF.h"
#include "core/VornUtil.h"
#include "platform/Sistema.h"
#include "rfd/VornRFD.h"
#include "rfd/VornRFDArquivos.h"
#include "rfd/VornRFDCupomComum.h"

namespace vorn {

std::string TVornRFD::CalculaHashLinha(const std::string& corpo) {
  if (OnCalcHashLog) {
    std::string hash;
    OnCalcHashLog(corpo, hash);
    return hash;
  }
  std::string chave;
  if (OnGetKeyHashLog) OnGetKeyHashLog(chave);
  if (chave.empty()) chave = fsCNPJ;
  return InteiroComZeros(CalculaCRC16(corpo + chave), 8);
}

void TVornRFD::GravaLinhaLog(const std::string& arquivo, const std::string& corpo) {
  if (fsDirLog.empty()) throw Exception("VornRFD não está Ativo");
  const std::string hash = CalculaHashLinha(corpo);
  const std::string caminho = JuntaCaminho(fsDirLog, arquivo);
  // A log that does not end a line holds the piece of a record whose append
  // the program stopped half-way (a failed append takes itself back): that
  // record never was, and the new one must not be glued to it.
  if (!rfd::TerminaEmLinha(caminho)) {
    std::string conteudo;
    if (!LeArquivo(caminho, conteudo)) throw Exception("Erro ao ler o arquivo: " + caminho);
    const size_t fim = conteudo.rfind('\n');
    GravaArquivoAtomico(caminho, fim == std::string::npos ? std::string() : conteudo.substr(0, fim + 1));
  }
  rfd::AnexaRegistro(caminho, corpo + (hash.empty() ? std::string() : rfd::SeparadorHash + hash) + "\r\n");
}

bool TVornRFD::ConfereHashLinha(std::string& linha) {
  const size_t p = linha.find(rfd::SeparadorHash);
  if (p == std::string::npos) return true;
  const std::string guardado = linha.substr(p + 3);
  linha = linha.substr(0, p);
  return Trim(guardado) == Trim(CalculaHashLinha(linha));
}

}  // namespace vorn
