#pragma once
// INI files as the system relies on them: sections and keys compared ignoring
// case, values as text. A file-backed TIniFile writes the whole file to a
// temporary file in the same folder, flushes it and renames it over the old one
// at every change, so a crash never leaves it half-written. TMemIniFile keeps
// everything in memory (the receipt-mirror layout).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Texto.h"

namespace vorn {

class TCustomIniFile {
public:
  virtual ~TCustomIniFile() = default;
  std::string ReadString(const std::string& secao, const std::string& chave, const std::string& padrao) const;
  int64_t ReadInteger(const std::string& secao, const std::string& chave, int64_t padrao) const;
  bool ReadBool(const std::string& secao, const std::string& chave, bool padrao) const;  // "0" false, other numbers true
  double ReadFloat(const std::string& secao, const std::string& chave, double padrao) const;
  void WriteString(const std::string& secao, const std::string& chave, const std::string& valor);
  void WriteInteger(const std::string& secao, const std::string& chave, int64_t valor);
  void WriteBool(const std::string& secao, const std::string& chave, bool valor);  // "1"/"0"
  void WriteFloat(const std::string& secao, const std::string& chave, double valor);
  bool SectionExists(const std::string& secao) const;
  bool ValueExists(const std::string& secao, const std::string& chave) const;
  void DeleteKey(const std::string& secao, const std::string& chave);
  void EraseSection(const std::string& secao);
  TLinhas ReadSections() const;
  TLinhas ReadSection(const std::string& secao) const;        // the keys
  TLinhas ReadSectionValues(const std::string& secao) const;  // "key=value" lines
  // The whole content as lines.
  TLinhas GetStrings() const;
  void SetStrings(const TLinhas& linhas);

protected:
  // bruta: a comment or a line that is not a key, kept as it was (in chave).
  struct Entrada { std::string chave, valor; bool bruta = false; };
  struct Secao { std::string nome; std::vector<Entrada> entradas; };
  void Analisa(const TLinhas& linhas);
  TLinhas Conteudo() const;  // the content as lines, as it is in memory
  virtual void Alterado() {}
  // Before every read and every change (a file-backed one re-reads a file
  // that changed under it, so two users of one file do not undo each other).
  virtual void AntesDeLer() const {}
  virtual void AntesDeAlterar() {}
  mutable std::vector<Secao> secoes_;
  mutable TLinhas cabecalho_;  // lines before the first section, kept
  // The first section of each name (upper case) by its position in secoes_,
  // so that finding a section costs the same however many the file holds.
  mutable std::unordered_map<std::string, size_t> indice_;
  void RefazIndice() const;
  Secao* AchaSecao(const std::string& s);
  const Secao* AchaSecao(const std::string& s) const;
  Secao& NovaSecao(const std::string& nome) const;
};

// In memory only; never written.
class TMemIniFile : public TCustomIniFile {
public:
  TMemIniFile() = default;
  explicit TMemIniFile(const TLinhas& linhas) { SetStrings(linhas); }
};

// Backed by a file, read at construction (a missing or unreadable file reads
// as empty), written atomically after each change. A write failure raises
// Exception naming the file.
class TIniFile : public TCustomIniFile {
public:
  explicit TIniFile(std::string arquivo);
  const std::string& FileName() const { return arquivo_; }
  // Writes now (each change already does; kept for symmetry).
  void UpdateFile();

protected:
  void Alterado() override { UpdateFile(); }
  void AntesDeLer() const override;
  void AntesDeAlterar() override { AntesDeLer(); }

private:
  struct Marca {
    bool existe = false;
    unsigned long long dev = 0, ino = 0, tamanho = 0;
    long long mtimeS = 0, mtimeNs = 0;
    bool operator==(const Marca&) const = default;
  };
  Marca MarcaAtual() const;
  std::string arquivo_;
  mutable Marca marca_;
  mutable bool carregado_ = false;
};

}  // namespace vorn
