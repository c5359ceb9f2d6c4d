/*
 * Parses INI lines into sections of entries held in memory, with indice_ pointing each upper-cased
 * section name at its first section, and turns them back into lines through Conteudo. Every read
 * goes through AntesDeLer before it looks. WriteString, DeleteKey and EraseSection call
 * AntesDeAlterar first, and each call that changed the content calls Alterado after it. TIniFile
 * uses these hooks to reload the file when its stat mark differs and to rewrite the whole file
 * after each change.
 */
#include "platform/Ini.h"

#include <sys/stat.h>

#include <array>
#include <unordered_set>

#include "platform/Sistema.h"

namespace vorn {

namespace {
// Names compared ignoring case, Windows-1252 letters included (the folding
// of AnsiUpperCase, one byte at a time, without building texts).
bool Igual(const std::string& a, const std::string& b) {
  // Built once, on the first call: each byte maps to the first byte of AnsiUpperCase of that byte
  // alone, so the comparison below needs no allocation per call.
  static const std::array<char, 256> maiuscula = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = AnsiUpperCase(std::string(1, static_cast<char>(c)))[0];
    return t;
  }();
  // Texts of different lengths are never equal, which also lets the loop index both texts with one
  // i.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && maiuscula[static_cast<unsigned char>(a[i])] != maiuscula[static_cast<unsigned char>(b[i])])
      return false;
  return true;
}
}  // namespace

// Entries are added in secoes_ order and emplace does not overwrite, so a repeated name keeps its
// first position: sections "A", "b", "a" give {"A":0, "B":1}.
void TCustomIniFile::RefazIndice() const {
  indice_.clear();
  for (size_t i = 0; i < secoes_.size(); ++i) indice_.emplace(AnsiUpperCase(secoes_[i].nome), i);
}

// push_back may move secoes_, so a Secao pointer or reference taken before this call can dangle;
// Analisa takes atual again from every new section for this reason.
TCustomIniFile::Secao& TCustomIniFile::NovaSecao(const std::string& nome) const {
  secoes_.push_back(Secao{nome, {}});
  // A repeated name keeps pointing to its first section, the one reads find.
  indice_.emplace(AnsiUpperCase(nome), secoes_.size() - 1);
  return secoes_.back();
}

// Clears all state, then trims each line and drops blank ones. "[...]" starts a section; lines
// before any section go to cabecalho_. A ';' line or a line without '=' is kept raw. Otherwise the
// line splits at its first '=' with both sides trimmed: "Porta = COM1=x" gives key "Porta" and
// value "COM1=x".
void TCustomIniFile::Analisa(const TLinhas& linhas) {
  secoes_.clear();
  cabecalho_.clear();
  indice_.clear();
  Secao* atual = nullptr;
  for (const std::string& bruta : linhas) {
    // A text read as one line may still carry stray line ends.
    for (const std::string& linha : LinhasDeTexto(bruta)) {
      std::string s = Trim(linha);
      if (s.empty()) continue;
      if (s[0] == '[') {
        size_t f = s.find(']');
        // The name runs up to the first ']', or to the end when there is none: "[ Geral ] x" gives
        // "Geral", "[]" gives "", "[Geral" gives "Geral".
        std::string nome = Trim(f == std::string::npos ? s.substr(1) : s.substr(1, f - 1));
        atual = &NovaSecao(nome);
        continue;
      }
      if (!atual) {
        cabecalho_.push_back(s);
        continue;
      }
      size_t eq = s.find('=');
      // The ';' test comes first, so "; a=b" stays a comment rather than becoming key "; a".
      if (s[0] == ';' || eq == std::string::npos) {
        atual->entradas.push_back(Entrada{s, {}, true});
        continue;
      }
      atual->entradas.push_back(Entrada{Trim(s.substr(0, eq)), Trim(s.substr(eq + 1)), false});
    }
  }
}

// Only the first section of a repeated name is found, so later ones are invisible to reads and
// writes, yet Conteudo still writes them back.
TCustomIniFile::Secao* TCustomIniFile::AchaSecao(const std::string& s) {
  const auto it = indice_.find(AnsiUpperCase(s));
  return it == indice_.end() ? nullptr : &secoes_[it->second];
}

const TCustomIniFile::Secao* TCustomIniFile::AchaSecao(const std::string& s) const {
  const auto it = indice_.find(AnsiUpperCase(s));
  return it == indice_.end() ? nullptr : &secoes_[it->second];
}

// The first matching key wins; raw entries never match, even when their text equals the key.
std::string TCustomIniFile::ReadString(const std::string& secao, const std::string& chave,
                                       const std::string& padrao) const {
  AntesDeLer();
  const Secao* s = AchaSecao(secao);
  if (!s) return padrao;
  for (const auto& e : s->entradas)
    if (!e.bruta && Igual(e.chave, chave)) return e.valor;
  return padrao;
}

int64_t TCustomIniFile::ReadInteger(const std::string& secao, const std::string& chave, int64_t padrao) const {
  // A missing key comes back as an empty text, so its result rests on StrToIntDef with padrao.
  return StrToIntDef(ReadString(secao, chave, ""), padrao);
}

bool TCustomIniFile::ReadBool(const std::string& secao, const std::string& chave, bool padrao) const {
  // padrao goes in as 1 or 0, so a missing key gives padrao back; any non-zero number reads as
  // true, e.g. "2".
  return ReadInteger(secao, chave, padrao ? 1 : 0) != 0;
}

double TCustomIniFile::ReadFloat(const std::string& secao, const std::string& chave, double padrao) const {
  std::string s = ReadString(secao, chave, "");
  if (s.empty()) return padrao;
  return StrToFloatDef(s, padrao);
}

// A missing section is added at the end. Only the first matching key is updated, and a new key
// goes to the end of the section. Alterado runs even when the value did not change.
void TCustomIniFile::WriteString(const std::string& secao, const std::string& chave, const std::string& valor) {
  AntesDeAlterar();
  Secao* s = AchaSecao(secao);
  if (!s) s = &NovaSecao(secao);
  bool achou = false;
  for (auto& e : s->entradas) {
    if (!e.bruta && Igual(e.chave, chave)) {
      e.valor = valor;
      achou = true;
      break;
    }
  }
  if (!achou) s->entradas.push_back(Entrada{chave, valor, false});
  Alterado();
}

void TCustomIniFile::WriteInteger(const std::string& secao, const std::string& chave, int64_t valor) {
  WriteString(secao, chave, IntToStr(valor));
}

void TCustomIniFile::WriteBool(const std::string& secao, const std::string& chave, bool valor) {
  WriteString(secao, chave, valor ? "1" : "0");
}

void TCustomIniFile::WriteFloat(const std::string& secao, const std::string& chave, double valor) {
  WriteString(secao, chave, FloatToStr(valor));
}

bool TCustomIniFile::SectionExists(const std::string& secao) const {
  AntesDeLer();
  return AchaSecao(secao) != nullptr;
}

bool TCustomIniFile::ValueExists(const std::string& secao, const std::string& chave) const {
  AntesDeLer();
  const Secao* s = AchaSecao(secao);
  if (!s) return false;
  for (const auto& e : s->entradas)
    if (!e.bruta && Igual(e.chave, chave)) return true;
  return false;
}

// Every matching key in the first section goes, not just the first one; Alterado runs only when
// something was removed.
void TCustomIniFile::DeleteKey(const std::string& secao, const std::string& chave) {
  AntesDeAlterar();
  Secao* s = AchaSecao(secao);
  if (!s) return;
  bool mudou = false;
  for (auto it = s->entradas.begin(); it != s->entradas.end();) {
    if (!it->bruta && Igual(it->chave, chave)) {
      it = s->entradas.erase(it);
      mudou = true;
    } else {
      ++it;
    }
  }
  if (mudou) Alterado();
}

void TCustomIniFile::EraseSection(const std::string& secao) {
  AntesDeAlterar();
  // Positions after the erased sections shift, so the index must be rebuilt before any lookup.
  if (!AchaSecao(secao)) return;
  // Every section of that name goes (a file may repeat one).
  std::erase_if(secoes_, [&](const Secao& s) { return Igual(s.nome, secao); });
  RefazIndice();
  Alterado();
}

// One name for each name differing only in case, spelled as its first section has it, in file
// order.
TLinhas TCustomIniFile::ReadSections() const {
  AntesDeLer();
  TLinhas r;
  std::unordered_set<std::string> vistas;
  for (const auto& s : secoes_)
    if (vistas.insert(AnsiUpperCase(s.nome)).second) r.push_back(s.nome);
  return r;
}

// Keys in stored order, repeats included.
TLinhas TCustomIniFile::ReadSection(const std::string& secao) const {
  AntesDeLer();
  TLinhas r;
  const Secao* s = AchaSecao(secao);
  if (!s) return r;
  for (const auto& e : s->entradas)
    if (!e.bruta) r.push_back(e.chave);
  return r;
}

TLinhas TCustomIniFile::ReadSectionValues(const std::string& secao) const {
  AntesDeLer();
  TLinhas r;
  const Secao* s = AchaSecao(secao);
  if (!s) return r;
  for (const auto& e : s->entradas)
    if (!e.bruta) r.push_back(e.chave + "=" + e.valor);
  return r;
}

TLinhas TCustomIniFile::GetStrings() const {
  AntesDeLer();
  return Conteudo();
}

// Header lines first, then each section as "[nome]", its entries and one empty line. Blank lines
// of the read text are not kept, so this separator is the only blank line a saved file gets.
TLinhas TCustomIniFile::Conteudo() const {
  TLinhas r = cabecalho_;
  for (const auto& s : secoes_) {
    r.push_back("[" + s.nome + "]");
    for (const auto& e : s.entradas) r.push_back(e.bruta ? e.chave : e.chave + "=" + e.valor);
    r.push_back("");
  }
  return r;
}

// Replaces all content with no AntesDeAlterar first. For TIniFile, Alterado then writes the file.
void TCustomIniFile::SetStrings(const TLinhas& linhas) {
  Analisa(linhas);
  Alterado();
}

// ---------------------------------------------------------------------------

TIniFile::TIniFile(std::string arquivo) : arquivo_(std::move(arquivo)) { AntesDeLer(); }

// stat failing gives the default mark with existe false, so a file still missing compares equal to
// the last mark. Device and inode tell a file renamed into place; size and nanosecond mtime tell
// one rewritten in place.
TIniFile::Marca TIniFile::MarcaAtual() const {
  Marca m;
  struct stat st {};
  if (::stat(arquivo_.c_str(), &st) != 0) return m;
  m.existe = true;
  m.dev = st.st_dev;
  m.ino = st.st_ino;
  m.tamanho = static_cast<unsigned long long>(st.st_size);
  m.mtimeS = st.st_mtim.tv_sec;
  m.mtimeNs = st.st_mtim.tv_nsec;
  return m;
}

void TIniFile::AntesDeLer() const {
  Marca m = MarcaAtual();
  // Reloads unless loaded before and the mark is unchanged.
  if (carregado_ && m == marca_) return;
  std::string conteudo;
  TLinhas linhas;
  // A missing or unreadable file parses as no lines, which clears the cached content.
  if (m.existe && LeArquivo(arquivo_, conteudo)) linhas = LinhasDeTexto(conteudo);
  // Analisa changes only the cached content, which is what a read refreshes.
  const_cast<TIniFile*>(this)->Analisa(linhas);
  // The mark was taken before the read, so a file changed between stat and read is read again next
  // time.
  marca_ = m;
  carregado_ = true;
}

void TIniFile::UpdateFile() {
  try {
    GravaArquivoAtomico(arquivo_, TextoDeLinhas(Conteudo()));
  } catch (...) {
    carregado_ = false;  // the file did not take the change: read it again next time
    throw;
  }
  // The mark of the file just written, so the next read does not reload it.
  marca_ = MarcaAtual();
  carregado_ = true;
}

}  // namespace vorn
