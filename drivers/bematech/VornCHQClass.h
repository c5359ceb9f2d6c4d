#pragma once
// Bank cheque layouts of the Bematech driver: for each bank code the 13 numbers
// the printer's cheque command takes as raw bytes. Read from the [Formato]
// section of a layout file in the format of the maker's own settings file
// ("BemaFi32.ini" in the program's folder by default), or from a built-in table
// when there is no such file.
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vorn {

class TVornCHQModelo {
public:
  static constexpr int NumParametros = 13;
  // The bank code as written in the file (normally 3 digits).
  std::string Banco;
  // The 13 numbers in the order of the file's columns; each fits a byte.
  std::array<int, NumParametros> Parametros{};
};

class TVornCHQModelos {
public:
  TVornCHQModelos() = default;
  TVornCHQModelos(const TVornCHQModelos&) = delete;
  TVornCHQModelos& operator=(const TVornCHQModelos&) = delete;

  // The layout file to read; empty means the program's folder + "BemaFi32.ini".
  const std::string& ArquivoModelosCheque() const { return fsArquivoModelosCheque; }
  void SetArquivoModelosCheque(const std::string& v) { fsArquivoModelosCheque = v; }

  // (Re)loads the list from the file or the built-in table. When something was
  // wrong it raises the plain exception after the list has been filled.
  void CarregaModelosCheque();
  // The layout of a bank (numeric code, compared in 3 digits), falling back to
  // the "000" row; nullptr when neither exists. Loads the list on first use.
  TVornCHQModelo* AchaModeloCheque(const std::string& banco);

  int Count() const { return static_cast<int>(fsItems.size()); }
  TVornCHQModelo* Items(int indice) const;  // nullptr outside the list
  TVornCHQModelo* Add(std::unique_ptr<TVornCHQModelo> modelo);
  void Clear() { fsItems.clear(); }

  // The built-in rows, as "bank=n1,...,n13" lines of the [Formato] section.
  static const std::vector<std::string>& LinhasPadrao();

private:
  // Reads the [Formato] lines into the list; refused lines (a number outside a
  // byte) are described in `recusas`.
  void CarregaLinhas(const std::vector<std::string>& linhas, std::string& recusas);
  void CarregaPadrao();

  std::string fsArquivoModelosCheque;
  std::vector<std::unique_ptr<TVornCHQModelo>> fsItems;
};

}  // namespace vorn
