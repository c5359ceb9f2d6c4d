/*
 * Holds the cheque layouts, one per bank code, and fills them from a layout file or from built-in
 * lines. CarregaLinhas parses lines of the form code, '=' and twelve-comma-separated numbers into
 * owned TVornCHQModelo entries. CarregaModelosCheque chooses which source feeds it and reports the
 * first trouble by throwing, but only after the list is filled. AchaModeloCheque loads on first
 * use and looks a bank up, falling back to the "000" layout.
 */
#include "drivers/bematech/VornCHQClass.h"

#include <algorithm>

#include "core/VornUtil.h"
#include "platform/Excecoes.h"
#include "platform/Ini.h"
#include "platform/Sistema.h"
#include "platform/Texto.h"

namespace vorn {

namespace {

constexpr const char* NomeArquivoPadrao = "BemaFi32.ini";
constexpr const char* SecaoFormato = "Formato";

// One number of a layout line: digits only as the integer reader takes them,
// no blank before the comma that ends it.
bool LeNumero(const std::string& texto, int64_t& valor) {
  // Rejecting text with outer blanks is what refuses "51 " when a blank sits before a comma, since
  // the caller cuts at the comma without trimming that side.
  if (texto.empty() || texto != Trim(texto)) return false;
  return TryStrToInt(texto, valor);
}

}  // namespace

const std::vector<std::string>& TVornCHQModelos::LinhasPadrao() {
  // Built-in layouts in the same form as a file's [Formato] lines, parsed through CarregaLinhas
  // like any file; the "000" line is the one AchaModeloCheque falls back to.
  static const std::vector<std::string> linhas = {
      "000=51,04,01,05,06,60,65,81,01,06,08,11,14",
      "001=51,10,01,06,18,50,54,71,02,05,08,10,12",
      "003=49,08,01,05,18,52,55,72,01,05,07,09,12",
      "004=52,09,01,05,18,50,53,72,02,06,09,11,13",
      "006=56,10,01,05,15,43,48,72,01,06,08,10,13",
      "008=56,17,01,07,18,50,55,71,03,06,09,11,13",
      "021=52,12,01,04,18,49,53,71,02,07,09,11,13",
      "022=52,07,01,04,15,44,49,71,02,06,08,10,13",
      "024=51,07,01,05,18,48,52,72,01,05,07,09,12",
      "027=52,12,01,06,18,45,55,71,01,05,08,10,12",
      "028=55,06,01,05,18,50,53,71,01,05,08,10,12",
      "029=55,12,01,04,18,50,55,72,01,06,08,10,13",
      "031=55,13,01,04,18,45,49,69,01,05,08,10,12",
      "032=56,14,01,04,18,45,49,71,02,05,07,09,12",
      "033=48,17,01,06,18,46,50,71,02,06,08,11,13",
      "034=49,14,01,04,15,45,57,71,01,05,07,09,11",
      "035=59,07,01,06,18,52,56,72,02,06,08,10,13",
      "036=58,11,01,05,18,50,53,72,02,06,08,10,12",
      "037=58,08,01,05,18,51,54,72,02,06,08,10,12",
      "038=56,10,01,04,18,51,56,72,02,07,10,12,14",
      "039=49,24,01,04,18,45,56,70,01,05,07,09,11",
      "041=56,09,01,04,18,54,61,72,03,07,09,12,14",
      "047=52,08,01,05,18,47,50,72,01,05,07,10,12",
      "048=54,12,01,04,18,45,49,68,02,05,08,10,13",
      "059=50,15,01,05,18,55,59,72,01,05,07,09,11",
      "070=54,05,01,05,18,48,52,72,02,06,08,10,12",
      "104=56,13,01,04,18,48,53,72,01,04,07,10,12",
      "106=52,12,01,05,18,52,55,71,02,07,09,11,13",
      "151=54,06,01,04,18,47,52,71,01,05,07,10,12",
      "153=51,09,01,05,18,51,55,72,01,05,08,10,13",
      "168=53,05,01,05,18,54,57,71,02,06,08,11,13",
      "200=52,06,01,05,18,47,52,71,01,05,07,10,12",
      "201=52,11,01,04,18,47,51,71,01,05,07,09,11",
      "206=56,14,01,06,18,53,56,72,01,06,08,10,13",
      "207=50,04,01,05,18,48,52,71,02,06,08,11,13",
      "211=48,11,01,05,18,52,56,71,03,07,09,12,14",
      "215=55,06,01,05,18,51,54,71,02,05,08,10,13",
      "220=56,09,01,05,18,49,53,71,02,05,08,10,12",
      "230=50,12,01,05,18,54,58,71,02,05,08,10,13",
      "231=52,12,01,05,18,53,58,72,02,06,08,10,12",
      "237=50,01,01,04,18,50,54,71,02,06,09,11,14",
      "244=48,14,01,04,18,49,53,71,03,06,09,11,13",
      "254=51,09,01,05,18,53,56,71,01,05,08,11,14",
      "275=51,07,01,04,18,46,52,68,03,08,10,12,14",
      "282=56,12,01,05,18,50,54,71,02,06,08,10,13",
      "291=52,12,01,05,18,47,49,71,02,06,08,10,12",
      "294=50,05,01,05,18,54,56,71,02,05,07,10,12",
      "302=51,07,01,05,18,47,51,71,02,06,08,10,13",
      "308=57,11,01,06,18,47,50,72,02,06,08,10,12",
      "320=54,06,01,04,18,48,51,72,02,05,08,10,13",
      "334=54,06,01,04,18,54,57,71,02,06,08,10,12",
      "341=54,08,01,05,18,50,54,72,02,06,09,12,15",
      "346=54,12,01,05,18,54,57,71,02,05,08,10,12",
      "347=53,15,01,04,18,47,51,72,02,06,09,11,14",
      "351=52,14,01,05,18,55,58,72,01,05,07,10,12",
      "353=52,07,01,05,18,53,58,71,02,05,07,10,12",
      "356=52,11,01,04,18,45,49,71,01,05,07,10,12",
      "369=47,07,01,05,18,51,55,71,02,06,08,10,12",
      "370=52,06,01,05,18,47,50,71,01,05,07,10,12",
      "372=51,07,01,04,18,46,49,71,02,06,08,11,13",
      "376=54,07,01,04,18,54,58,72,02,06,08,10,12",
      "388=46,09,01,06,18,48,52,72,02,06,09,11,14",
      "389=52,06,01,05,18,53,58,72,02,07,09,12,14",
      "392=49,12,01,05,18,54,58,72,02,05,07,11,13",
      "394=51,05,01,05,18,51,55,71,01,05,07,09,13",
      "399=54,12,01,04,18,52,57,72,01,05,07,10,12",
      "409=55,12,01,04,23,52,58,71,04,07,09,11,13",
      "415=54,12,01,06,18,50,54,72,03,07,10,12,14",
      "420=54,08,01,04,18,50,54,72,02,06,08,10,13",
      "422=58,17,03,07,18,52,58,72,03,06,08,11,13",
      "424=58,12,01,04,18,50,55,71,02,06,09,11,13",
      "434=56,08,01,05,18,50,54,72,02,06,09,11,13",
      "453=54,12,01,05,18,51,56,72,03,07,10,12,14",
      "456=48,11,01,05,18,47,50,71,02,06,08,10,12",
      "464=51,16,01,05,18,56,58,72,02,06,09,11,13",
      "472=53,12,01,05,18,50,53,71,02,06,09,10,14",
      "477=55,08,01,05,18,52,57,72,03,07,09,11,14",
      "479=53,07,01,05,18,50,53,71,02,06,08,10,12",
      "483=52,08,01,05,18,47,50,71,02,05,07,09,11",
      "487=58,17,01,05,18,48,52,72,02,06,08,11,13",
      "494=51,09,01,05,18,50,53,71,02,06,08,10,13",
      "602=56,10,01,03,18,47,52,66,02,05,07,10,13",
      "603=52,05,01,02,18,51,56,72,03,08,10,13,17",
      "607=51,09,01,05,18,53,56,72,02,05,08,10,12",
      "610=55,15,01,05,18,53,58,71,01,06,08,10,12",
      "630=49,05,01,05,18,47,52,71,01,06,08,10,13",
      "718=51,07,01,05,18,48,53,71,01,06,08,10,13",
      "756=51,10,01,06,18,50,54,71,02,05,08,10,12",
      "995=44,10,01,03,32,30,30,25,20,04,06,09,10",
      "996=61,10,01,03,57,30,30,25,16,04,06,09,02",
  };
  return linhas;
}

TVornCHQModelo* TVornCHQModelos::Items(int indice) const {
  // Out-of-range indices, negative ones included, give nullptr rather than failing.
  if (indice < 0 || indice >= Count()) return nullptr;
  return fsItems[static_cast<size_t>(indice)].get();
}

// The list keeps ownership; the returned pointer stays valid until the list is cleared, as each
// reload does.
TVornCHQModelo* TVornCHQModelos::Add(std::unique_ptr<TVornCHQModelo> modelo) {
  fsItems.push_back(std::move(modelo));
  return fsItems.back().get();
}

void TVornCHQModelos::CarregaPadrao() {
  std::string recusas;
  // Refusals of the built-in lines are discarded, so loading the defaults reports nothing.
  CarregaLinhas(LinhasPadrao(), recusas);
}

void TVornCHQModelos::CarregaLinhas(const std::vector<std::string>& linhas, std::string& recusas) {
  for (const std::string& original : linhas) {
    const std::string linha = StringReplaceAll(original, "|", ",");
    if (std::count(linha.begin(), linha.end(), '=') != 1) continue;
    // A line without exactly one '=' and twelve commas is skipped without a report, as is a line
    // whose numbers cannot be read.
    if (std::count(linha.begin(), linha.end(), ',') != 12) continue;

    const int igual = Pos("=", linha);
    const std::string chave = Trim(Copy(linha, 1, igual - 1));
    // The part after '=' is trimmed and cut to 255 characters, so commas past that length are lost
    // and such a line is dropped.
    std::string resto = Copy(Trim(CopyDe(linha, igual + 1)), 1, 255);

    auto modelo = std::make_unique<TVornCHQModelo>();
    modelo->Banco = chave;
    bool valida = true;
    std::string foraDaFaixa;
    for (int i = 0; i < TVornCHQModelo::NumParametros && valida; ++i) {
      std::string numero;
      if (i < TVornCHQModelo::NumParametros - 1) {
        const int virgula = Pos(",", resto);
        if (virgula == 0) {
          valida = false;
          break;
        }
        numero = Copy(resto, 1, virgula - 1);
        // Only the text after the comma is trimmed, so blanks may follow a comma but not precede
        // one.
        resto = Trim(CopyDe(resto, virgula + 1));
      } else {
        numero = resto;
        const int branco = Pos(" ", numero);
        // The last number ends at its first blank, so trailing text on the line is ignored: "14
        // old" reads 14.
        if (branco > 0) numero = Copy(numero, 1, branco - 1);
      }
      int64_t valor = 0;
      if (!LeNumero(numero, valor)) {
        valida = false;
        break;
      }
      // The printer takes each number as one raw byte: a value that does not
      // fit would print the cheque with a different layout.
      if (valor < 0 || valor > 255) {
        if (foraDaFaixa.empty()) foraDaFaixa = numero;
        // Reading goes on after an out-of-range value, so a later non-number still drops the line
        // silently; only the first out-of-range value is kept for the message.
        continue;
      }
      modelo->Parametros[static_cast<size_t>(i)] = static_cast<int>(valor);
    }
    if (!valida) continue;
    if (!foraDaFaixa.empty()) {
      if (!recusas.empty()) recusas += "\r\n";
      recusas += "Modelo do Banco: " + chave + " recusado, valor " + foraDaFaixa + " fora da faixa de 0 a 255";
      // A refused line is left out, and its message joins the others with CR LF between them.
      continue;
    }
    Add(std::move(modelo));
  }
}

void TVornCHQModelos::CarregaModelosCheque() {
  std::string erro;          // first thing that went wrong
  std::string arquivoErro;   // the file it refers to
  std::string recusas;       // lines refused for a number outside a byte
  std::string arquivoRecusas;

  // A named file that is missing is recorded as the error and forgotten, so the loop starts from
  // BemaFi32.ini in the program's folder.
  if (!fsArquivoModelosCheque.empty() && !ArquivoExiste(fsArquivoModelosCheque)) {
    erro = "Arquivo não encontrado.";
    arquivoErro = fsArquivoModelosCheque;
    fsArquivoModelosCheque.clear();
  }

  // Runs at most twice: a failing named file clears the name and continues once with the default
  // file, and every pass on the default file ends in a break.
  for (;;) {
    const bool padrao = fsArquivoModelosCheque.empty();
    const std::string arquivo =
        padrao ? JuntaCaminho(PastaPrograma(), NomeArquivoPadrao) : fsArquivoModelosCheque;
    // Each pass starts from an empty list, so nothing from a failed source survives.
    fsItems.clear();

    // With no file at all, the built-in lines are used; this is an error only if a named file was
    // missing.
    if (!ArquivoExiste(arquivo)) {
      CarregaPadrao();
      break;
    }
    std::string conteudo;
    const bool lido = LeArquivo(arquivo, conteudo);
    TMemIniFile ini;
    if (lido) ini.SetStrings(LinhasDeTexto(conteudo));
    // The maker's library keeps its own settings in a file of the same name
    // beside the program; without a [Formato] section it holds no layouts.
    if (padrao && lido && !ini.SectionExists(SecaoFormato)) {
      CarregaPadrao();
      break;
    }

    std::string recusasArquivo;
    CarregaLinhas(ini.ReadSectionValues(SecaoFormato), recusasArquivo);
    if (!recusasArquivo.empty() && recusas.empty()) {
      recusas = recusasArquivo;
      arquivoRecusas = arquivo;
    }
    // Any loaded layout ends the search, even if some lines were refused; those refusals are still
    // thrown after the loop.
    if (!fsItems.empty()) break;

    // Only the first failing source is reported: unreadable, its range refusals when it had any,
    // or else the format message.
    if (erro.empty()) {
      arquivoErro = arquivo;
      if (!lido)
        erro = "Não foi possível ler o arquivo.";
      else if (!recusasArquivo.empty())
        erro = recusasArquivo;
      else
        erro = "Formatação do arquivo não está correta \r\n"
               "Use o mesmo formato do arquivo BemaFI32.INI da Bematech ";
    }
    if (!padrao) {
      fsArquivoModelosCheque.clear();
      continue;
    }
    CarregaPadrao();
    break;
  }

  // Both throws come after the list is filled, so a caller that catches the message still has
  // layouts to use; only the first kind carries the note about default values.
  if (!erro.empty())
    throw Exception("Erro lendo arquivo: " + arquivoErro + "\r\n" + erro + "\r\n(Valores padrões serão utilizados.)");
  if (!recusas.empty()) throw Exception("Erro lendo arquivo: " + arquivoRecusas + "\r\n" + recusas);
}

TVornCHQModelo* TVornCHQModelos::AchaModeloCheque(const std::string& banco) {
  // Loads only while the list is empty; if the load throws, the filled list stays, and later calls
  // search it without reading the file again.
  if (fsItems.empty()) CarregaModelosCheque();
  // The bank is compared as three digits, so "1" and "001" both find "001".
  const std::string codigo = InteiroComZeros(StrToInt(banco), 3);
  TVornCHQModelo* padrao = nullptr;
  for (const auto& m : fsItems) {
    if (m->Banco == codigo) return m.get();
    // The first "000" layout is remembered as the fallback; with duplicate codes the first entry
    // wins.
    if (!padrao && m->Banco == "000") padrao = m.get();
  }
  if (codigo == "000") return nullptr;
  return padrao;
}

}  // namespace vorn
