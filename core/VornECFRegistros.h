#pragma once
// The small shared types of the fiscal-printer layer: state and model
// enumerations, the journal document-type set, the table records with their
// owning lists, the pending consumer and bar-code request, the exception family
// and the event types.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Excecoes.h"

namespace vorn {

enum TVornECFEstado {
  estNaoInicializada, estDesconhecido, estLivre, estVenda, estPagamento,
  estRelatorio, estBloqueada, estRequerZ, estRequerX, estNaoFiscal
};
// The identifier of a state, as messages show it ("estPagamento").
std::string NomeEstado(TVornECFEstado e);

enum TVornECFModelo {
  ecfNenhum, ecfNaoFiscal, ecfBematech, ecfSweda, ecfDaruma, ecfSchalter, ecfMecaf,
  ecfYanco, ecfDataRegis, ecfUrano, ecfICash, ecfQuattro, ecfFiscNET, ecfEpson,
  ecfNCR, ecfSwedaSTX
};
std::string NomeModelo(TVornECFModelo m);  // "ecfBematech"

enum TVornECFTipoDocumento {
  tdDoc00, tdDoc01, tdDoc02, tdDoc03, tdDoc04, tdDoc05, tdDoc06, tdDoc07, tdDoc08,
  tdDoc09, tdDoc10, tdDoc11, tdDoc12, tdDoc13, tdDoc14, tdDoc15, tdDoc16, tdDoc17,
  tdTodosDocumentos
};

// Set of document types in 32 bits, bit n for the member of ordinal n.
class TVornECFTiposDocumento {
public:
  constexpr TVornECFTiposDocumento() = default;
  constexpr TVornECFTiposDocumento(std::initializer_list<TVornECFTipoDocumento> l) {
    for (auto t : l) bits_ |= (1u << t);
  }
  static constexpr TVornECFTiposDocumento DeBits(uint32_t b) {
    TVornECFTiposDocumento r;
    r.bits_ = b & 0x7FFFFu;
    return r;
  }
  constexpr bool Contem(TVornECFTipoDocumento t) const { return (bits_ >> t) & 1u; }
  constexpr void Inclui(TVornECFTipoDocumento t) { bits_ |= (1u << t); }
  constexpr void Exclui(TVornECFTipoDocumento t) { bits_ &= ~(1u << t); }
  constexpr bool Vazio() const { return bits_ == 0; }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool operator==(const TVornECFTiposDocumento&) const = default;

private:
  uint32_t bits_ = 0;
};

// ---- table records ----

class TVornECFAliquota {
public:
  std::string Indice;
  double Aliquota = 0;
  double Total = 0;
  uint8_t Sequencia = 0;
  char Tipo() const { return tipo_; }
  // Only T or S (either case) are accepted; anything else raises and keeps the old value.
  void SetTipo(char t);

private:
  char tipo_ = 'T';
};

class TVornECFFormaPagamento {
public:
  std::string Indice;
  std::string Descricao;
  bool PermiteVinculado = true;
  double Total = 0;
};

class TVornECFRelatorioGerencial {
public:
  std::string Indice;
  std::string Descricao;
  int Contador = 0;
};

class TVornECFComprovanteNaoFiscal {
public:
  std::string Indice;
  std::string Descricao;
  bool PermiteVinculado = true;
  std::string FormaPagamento;
  double Total = 0;
  int Contador = 0;
};

class TVornECFUnidadeMedida {
public:
  std::string Indice;
  std::string Descricao;
};

// An owning list of records.
template <class T>
class TVornLista {
public:
  virtual ~TVornLista() = default;
  int Count() const { return static_cast<int>(itens_.size()); }
  // Appends and returns the new index.
  virtual int Add(std::unique_ptr<T> item) {
    itens_.push_back(std::move(item));
    return Count() - 1;
  }
  T* Items(int i) const { return (i >= 0 && i < Count()) ? itens_[static_cast<size_t>(i)].get() : nullptr; }
  T* GetItem(int i) const { return Items(i); }
  T* operator[](int i) const { return Items(i); }
  // Replaces an entry; the old one is freed.
  void SetItem(int i, std::unique_ptr<T> item) {
    if (i >= 0 && i < Count()) itens_[static_cast<size_t>(i)] = std::move(item);
  }
  void Insert(int i, std::unique_ptr<T> item) {
    if (i < 0) i = 0;
    if (i > Count()) i = Count();
    itens_.insert(itens_.begin() + i, std::move(item));
  }
  void Delete(int i) {
    if (i >= 0 && i < Count()) itens_.erase(itens_.begin() + i);
  }
  void Clear() { itens_.clear(); }
  auto begin() const { return itens_.begin(); }
  auto end() const { return itens_.end(); }

protected:
  std::vector<std::unique_ptr<T>> itens_;
};

class TVornECFAliquotas : public TVornLista<TVornECFAliquota> {
public:
  // Also sets the entry's Sequencia to the new count (low 8 bits).
  int Add(std::unique_ptr<TVornECFAliquota> item) override;
};
class TVornECFFormasPagamento : public TVornLista<TVornECFFormaPagamento> {};
class TVornECFRelatoriosGerenciais : public TVornLista<TVornECFRelatorioGerencial> {};
class TVornECFComprovantesNaoFiscais : public TVornLista<TVornECFComprovanteNaoFiscal> {};
class TVornECFUnidadesMedida : public TVornLista<TVornECFUnidadeMedida> {};

// The consumer identification pending for the current receipt.
class TVornECFConsumidor {
public:
  std::string Nome;
  std::string Endereco;
  std::string Documento;
  bool Enviado = false;
  void Zera();
  void AtribuiConsumidor(const std::string& cpfCnpj, const std::string& nome, const std::string& endereco);
  bool ConsumidorAtribuido() const;
  bool SemConsumidorPendente() const;
};

// A bar-code request for the current receipt.
class TVornECFCodBarras {
public:
  uint8_t TipoCodigo = 0;
  int Largura = 0;
  int Altura = 0;
  std::string Codigo;
  bool ExibeCodigo = false;
  bool FormatoA = false;
  void Zera();  // keeps FormatoA
  bool TemCodigo() const { return !Codigo.empty(); }
};

// ---- exceptions ----

class EVornECFErro : public Exception {
public:
  using Exception::Exception;
};
class EVornECFCMDInvalido : public EVornECFErro {
public:
  using EVornECFErro::EVornECFErro;
};
class EVornECFSemResposta : public EVornECFErro {
public:
  using EVornECFErro::EVornECFErro;
};
// A command that books or undoes something failed on the line and the printer
// could not be read afterwards to tell whether it carried it out: the step may
// be booked or not. Distinct from a plain EVornECFSemResposta, which means the
// printer did not carry the step out (or the command changes nothing), so an
// application can tell "key it again" from "look at the printer first".
// Derived from EVornECFSemResposta so that code catching that class still
// sees it; its message begins with MsgEstadoDocumentoDesconhecido.
class EVornECFResultadoDesconhecido : public EVornECFSemResposta {
public:
  using EVornECFSemResposta::EVornECFSemResposta;
};
class EVornECFNaoInicializado : public EVornECFErro {
public:
  using EVornECFErro::EVornECFErro;
};
class EVornECFOcupado : public EVornECFErro {
public:
  using EVornECFErro::EVornECFErro;
};

// ---- events ----

class TVornECFClass;
using TNotifyEvent = std::function<void(void* sender)>;
using TVornECFMsgAguarde = std::function<void(const std::string& mensagem)>;
using TVornECFMsgRetentar = std::function<void(const std::string& mensagem, const std::string& situacao, bool& result)>;
using TVornECFBobinaAdicionaLinhas = std::function<void(const std::string& linhas, const std::string& operacao)>;

}  // namespace vorn
