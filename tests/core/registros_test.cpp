// Driver records, enumerations and errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "core/VornECFRegistros.h"
#include "core/VornUtil.h"

namespace vorn {
namespace {

using std::string;

// Pins the ordinals that other code stores or compares, and the name lookups. A value outside the
// enumeration gets an empty name instead of an exception: 10 is one past estNaoFiscal (9), and -1
// is below ecfNenhum (0).
TEST(Registros, OrdinaisENomes) {
  EXPECT_EQ(estNaoInicializada, 0);
  EXPECT_EQ(estLivre, 2);
  EXPECT_EQ(estNaoFiscal, 9);
  EXPECT_EQ(ecfNenhum, 0);
  EXPECT_EQ(ecfBematech, 2);
  EXPECT_EQ(ecfSwedaSTX, 15);
  EXPECT_EQ(tdDoc17, 17);
  EXPECT_EQ(tdTodosDocumentos, 18);

  EXPECT_EQ(NomeEstado(estNaoInicializada), "estNaoInicializada");
  EXPECT_EQ(NomeEstado(estPagamento), "estPagamento");
  EXPECT_EQ(NomeEstado(estNaoFiscal), "estNaoFiscal");
  EXPECT_EQ(NomeEstado(static_cast<TVornECFEstado>(10)), "");
  EXPECT_EQ(NomeModelo(ecfNenhum), "ecfNenhum");
  EXPECT_EQ(NomeModelo(ecfBematech), "ecfBematech");
  EXPECT_EQ(NomeModelo(ecfDataRegis), "ecfDataRegis");
  EXPECT_EQ(NomeModelo(ecfSwedaSTX), "ecfSwedaSTX");
  EXPECT_EQ(NomeModelo(static_cast<TVornECFModelo>(-1)), "");
}

// The document-type set is a bit mask in one 32-bit word, and each tdDocNN sets bit NN. For
// example, tdDoc00, tdDoc17 and tdTodosDocumentos (bit 18) give 1 + 0x20000 + 0x40000 = 0x60001.
TEST(Registros, ConjuntoDeDocumentosEm32Bits) {
  TVornECFTiposDocumento t{tdDoc00, tdDoc17, tdTodosDocumentos};
  EXPECT_EQ(t.Bits(), (1u << 0) | (1u << 17) | (1u << 18));
  EXPECT_TRUE(t.Contem(tdDoc17));
  EXPECT_FALSE(t.Contem(tdDoc01));
  t.Exclui(tdDoc17);
  EXPECT_FALSE(t.Contem(tdDoc17));
  EXPECT_EQ(sizeof(TVornECFTiposDocumento), 4u);
  // DeBits keeps only bits 0 to 18, one for each defined member, so a word with all bits set masks
  // down to 0x7FFFF (2^19 - 1).
  EXPECT_EQ(TVornECFTiposDocumento::DeBits(0xFFFFFFFFu).Bits(), 0x7FFFFu);
}

// A new rate starts as kind 'T' with sequence and percentage zero. Payment methods and non-fiscal
// receipts default to allowing a linked receipt, and a management report's counter starts at zero.
TEST(Registros, ValoresIniciaisDosRegistros) {
  TVornECFAliquota a;
  EXPECT_EQ(a.Tipo(), 'T');
  EXPECT_EQ(a.Sequencia, 0);
  EXPECT_EQ(a.Aliquota, 0);
  EXPECT_TRUE(TVornECFFormaPagamento{}.PermiteVinculado);
  EXPECT_TRUE(TVornECFComprovanteNaoFiscal{}.PermiteVinculado);
  EXPECT_EQ(TVornECFRelatorioGerencial{}.Contador, 0);
}

// SetTipo accepts exactly S, s, T and t and stores them as given. Every other character throws the
// fixed message.
TEST(Registros, TipoDaAliquota) {
  TVornECFAliquota a;
  for (char valido : {'S', 's', 't', 'T'}) {
    a.SetTipo(valido);
    EXPECT_EQ(a.Tipo(), valido);  // stored as given, lower case included
  }
  // A lower-case kind is set before the refusals, so the check after each refusal proves that the
  // previous value survived and was not reset to the default 'T'.
  a.SetTipo('s');
  for (char invalido : {'X', 'I', ' ', '\0', static_cast<char>(211)}) {
    try {
      a.SetTipo(invalido);
      ADD_FAILURE() << "accepted " << static_cast<int>(invalido);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Valores válidos para TVornECFAliquota.Tipo: \"T\" - ICMS ou \"S\" - ISS");
      // what() holds the same text after TextoLocal, so Message() and what() may differ in
      // encoding while carrying the same words.
      EXPECT_STREQ(e.what(), TextoLocal("Valores válidos para TVornECFAliquota.Tipo: \"T\" - ICMS ou \"S\" - ISS").c_str());
    }
    EXPECT_EQ(a.Tipo(), 's');  // the old value stays
  }
}

// Add returns the new item's index and stamps Sequencia with the item's one-based position. Items
// returns null for any index outside 0..Count()-1, negative ones included, instead of throwing.
TEST(Registros, SequenciaDasAliquotas) {
  TVornECFAliquotas lista;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lista.Add(std::make_unique<TVornECFAliquota>()), i);
  ASSERT_EQ(lista.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lista.Items(i)->Sequencia, i + 1);
  EXPECT_EQ(lista.Items(3), nullptr);
  EXPECT_EQ(lista.Items(-1), nullptr);

  // Kept to its low 8 bits.
  TVornECFAliquotas grande;
  // Sequencia keeps only the low 8 bits of the position. Item 254 is the 255th and gets 255, item
  // 255 gets 256 & 0xFF = 0, and item 256 gets 257 & 0xFF = 1.
  for (int i = 0; i < 257; ++i) grande.Add(std::make_unique<TVornECFAliquota>());
  EXPECT_EQ(grande.Items(254)->Sequencia, 255);
  EXPECT_EQ(grande.Items(255)->Sequencia, 0);
  EXPECT_EQ(grande.Items(256)->Sequencia, 1);
}

// Insert puts the item at the given index and shifts the later items up, so "02" inserted at 1
// between "01" and "03" gives the sorted order.
TEST(Registros, InsertDosComprovantes) {
  TVornECFComprovantesNaoFiscais lista;
  for (const char* i : {"01", "03"}) {
    auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
    c->Indice = i;
    lista.Add(std::move(c));
  }
  auto c = std::make_unique<TVornECFComprovanteNaoFiscal>();
  c->Indice = "02";
  lista.Insert(1, std::move(c));
  ASSERT_EQ(lista.Count(), 3);
  EXPECT_EQ(lista.Items(0)->Indice, "01");
  EXPECT_EQ(lista.Items(1)->Indice, "02");
  EXPECT_EQ(lista.Items(2)->Indice, "03");
}

// ---- consumer ----

struct CasoConsumidor {
  const char* nome;
  string cpf, nomeConsumidor, endereco;
  string erro;  // empty: accepted
  string documentoEsperado, nomeEsperado, enderecoEsperado;
};

// Each case gives the raw document, name and address, the expected message (empty means accepted)
// and the stored results. The inputs are trimmed and lose their accents, a tab inside the name
// becomes a space, and a trailing control character disappears. A blank document, or an address
// with a blank name, is refused.
TEST(Registros, AtribuiConsumidor) {
  const CasoConsumidor casos[] = {
      {"so o documento", "  123  ", "  ", "", "", "123", "", ""},
      {"tudo aparado", " 12.345.678/0001-90 ", " José da Silva ", " Rua Ação, 10 ", "", "12.345.678/0001-90",
       "Jose da Silva", "Rua Acao, 10"},
      {"nome sem endereco", "1", "Ana", "", "", "1", "Ana", ""},
      {"caracteres de controle", "1", "Ana\tMaria", "Rua\x01", "", "1", "Ana Maria", "Rua"},
      {"sem documento", "   ", "Ana", "Rua", "CPF/CNPJ Não informado", "", "", ""},
      {"endereco sem nome", "123", "  ", "Rua X", "Para informar o Endereço é necessário informar o Nome", "", "",
       ""},
  };
  for (const auto& c : casos) {
    TVornECFConsumidor consumidor;
    // Before a refusal the consumer is filled and marked sent, so the checks can prove that the
    // throw left all four fields as they were.
    if (!c.erro.empty()) {
      // A refusal changes nothing.
      consumidor.AtribuiConsumidor("999", "Antes", "Rua Antes");
      consumidor.Enviado = true;
      try {
        consumidor.AtribuiConsumidor(c.cpf, c.nomeConsumidor, c.endereco);
        ADD_FAILURE() << c.nome;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.erro) << c.nome;
      }
      EXPECT_EQ(consumidor.Documento, "999") << c.nome;
      EXPECT_EQ(consumidor.Nome, "Antes") << c.nome;
      EXPECT_EQ(consumidor.Endereco, "Rua Antes") << c.nome;
      EXPECT_TRUE(consumidor.Enviado) << c.nome;
      continue;
    }
    // Enviado is set before an accepted call to show that storing a new consumer clears the sent
    // flag, which makes it pending again.
    consumidor.Enviado = true;
    consumidor.AtribuiConsumidor(c.cpf, c.nomeConsumidor, c.endereco);
    EXPECT_EQ(consumidor.Documento, c.documentoEsperado) << c.nome;
    EXPECT_EQ(consumidor.Nome, c.nomeEsperado) << c.nome;
    EXPECT_EQ(consumidor.Endereco, c.enderecoEsperado) << c.nome;
    EXPECT_FALSE(consumidor.Enviado) << c.nome;
  }
}

// ConsumidorAtribuido follows the presence of a document. SemConsumidorPendente is true when there
// is no document or it has already been sent, and Zera returns every field and the flag to empty
// and false.
TEST(Registros, ConsumidorPendente) {
  TVornECFConsumidor c;
  c.Zera();
  EXPECT_FALSE(c.ConsumidorAtribuido());
  EXPECT_TRUE(c.SemConsumidorPendente());

  c.AtribuiConsumidor("123", "", "");
  EXPECT_TRUE(c.ConsumidorAtribuido());
  EXPECT_FALSE(c.SemConsumidorPendente());
  c.Enviado = true;
  EXPECT_TRUE(c.SemConsumidorPendente());

  c.Zera();
  EXPECT_EQ(c.Documento, "");
  EXPECT_EQ(c.Nome, "");
  EXPECT_EQ(c.Endereco, "");
  EXPECT_FALSE(c.Enviado);
  EXPECT_TRUE(c.SemConsumidorPendente());
}

// ---- bar code ----

TEST(Registros, CodBarrasZeraMantemFormatoA) {
  // Zera clears the type, sizes, code and show-code flag but leaves FormatoA alone. Running once
  // with true and once with false proves the value is kept, not set to a constant.
  for (bool formato : {true, false}) {
    TVornECFCodBarras cb;
    cb.TipoCodigo = 5;
    cb.Largura = 2;
    cb.Altura = 80;
    cb.Codigo = "7891234567895";
    cb.ExibeCodigo = true;
    cb.FormatoA = formato;
    // TemCodigo follows Codigo: it is true while a code is stored and false once Zera empties it.
    EXPECT_TRUE(cb.TemCodigo());
    cb.Zera();
    EXPECT_EQ(cb.TipoCodigo, 0);
    EXPECT_EQ(cb.Largura, 0);
    EXPECT_EQ(cb.Altura, 0);
    EXPECT_EQ(cb.Codigo, "");
    EXPECT_FALSE(cb.ExibeCodigo);
    EXPECT_FALSE(cb.TemCodigo());
    EXPECT_EQ(cb.FormatoA, formato);
  }
}

// ---- exceptions ----

TEST(Registros, FamiliaDeExcecoes) {
  // These are compile-time checks. Every printer error derives from EVornECFErro, which derives
  // from Exception and in turn from std::exception, so one catch of a base type handles them all.
  static_assert(std::is_base_of_v<std::exception, Exception>);
  static_assert(std::is_base_of_v<Exception, EConvertError>);
  static_assert(std::is_base_of_v<Exception, EVornECFErro>);
  static_assert(std::is_base_of_v<EVornECFErro, EVornECFCMDInvalido>);
  static_assert(std::is_base_of_v<EVornECFErro, EVornECFSemResposta>);
  static_assert(std::is_base_of_v<EVornECFErro, EVornECFNaoInicializado>);
  static_assert(std::is_base_of_v<EVornECFErro, EVornECFOcupado>);
  try {
    throw EVornECFSemResposta("Impressora não responde");
  } catch (const EVornECFErro& e) {
    EXPECT_EQ(e.Message(), "Impressora não responde");
    // what() gives the same text as Message(), written here as explicit UTF-8 bytes so the check
    // does not depend on how this source file is encoded.
    EXPECT_STREQ(e.what(), "Impressora n\xC3\xA3o responde");
  }
}

}  // namespace
}  // namespace vorn
