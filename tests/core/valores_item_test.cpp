// Quantities and prices a double cannot hold exactly (0.1 + 0.2, 2.675, ...)
// sold against every family's simulator on every command set its driver
// detects. Each simulator decodes the item's fields as its printer does and
// books the item; the booked quantity and price must be the intended decimal
// values rounded to the field's decimals, and the item total the printer's
// rounding or truncation of exactly their product. A driver that builds a
// field from a double's text or binary product books another sale here.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "core/VornECF.h"
#include "core/VornECFRegistros.h"
#include "drivers/VornECFModelos.h"
#include "sim/ItensVendidos.h"
#include "sim/Simulacao.h"

using namespace vorn;

namespace {

struct Valor {
  const char* nome;
  double valor;
  const char* decimal;  // the value the caller means
};

// Whole quantities too: several command sets send a whole quantity in a
// form of its own (a shorter field, another command byte, a price field of
// two decimals), and only a whole quantity reaches it.
const Valor Quantidades[] = {
    {"0.1 + 0.2", 0.1 + 0.2, "0.3"}, {"0.7 + 0.1", 0.7 + 0.1, "0.8"}, {"1.005", 1.005, "1.005"},
    {"2.675", 2.675, "2.675"},       {"1.2301", 1.2301, "1.2301"},    {"999.999", 999.999, "999.999"},
    {"1", 1.0, "1"},                 {"3", 3.0, "3"},                 {"17", 17.0, "17"},
};
// 99.99 makes a total taken from the quantity as given (1.2301) differ by a
// cent from the total of the quantity the field carries (1.230).
const Valor Precos[] = {{"1.1", 1.1, "1.1"},
                        {"4.35", 4.35, "4.35"},
                        {"0.1 + 0.2", 0.1 + 0.2, "0.3"},
                        {"2.675", 2.675, "2.675"},
                        {"99.99", 99.99, "99.99"}};

// A decimal text with `casas` decimals as a whole number, halves to the even
// neighbour ("2.675", 2 -> 268).
int64_t Escala(const std::string& decimal, int casas) {
  const size_t p = decimal.find('.');
  const std::string inteiro = decimal.substr(0, p);
  std::string fracao = p == std::string::npos ? std::string() : decimal.substr(p + 1);
  if (fracao.size() < static_cast<size_t>(casas) + 1) fracao.resize(static_cast<size_t>(casas) + 1, '0');
  int64_t n = std::stoll(inteiro + fracao.substr(0, static_cast<size_t>(casas)));
  const std::string resto = fracao.substr(static_cast<size_t>(casas));
  const bool depois = resto.find_first_not_of('0', 1) != std::string::npos;
  if (resto[0] > '5' || (resto[0] == '5' && (depois || n % 2 != 0))) ++n;
  return n;
}

bool Inteiro(const std::string& decimal) { return decimal.find('.') == std::string::npos; }

std::vector<std::string> NomesDosConjuntosItens() {
  std::vector<std::string> nomes;
  for (const sim::ConjuntoItens& c : sim::ConjuntosItens()) nomes.push_back(c.Nome);
  return nomes;
}

const sim::ConjuntoItens* ConjuntoItensDeNome(const std::string& nome) {
  static const std::vector<sim::ConjuntoItens> conjuntos = sim::ConjuntosItens();
  for (const sim::ConjuntoItens& c : conjuntos)
    if (c.Nome == nome) return &c;
  return nullptr;
}

class ValoresDoItemConjunto : public ::testing::TestWithParam<std::string> {};

// One test per registered command set: the table runs whatever the families
// register.
TEST_P(ValoresDoItemConjunto, QuantidadesEPrecosInexatos) {
  const sim::ConjuntoItens* conjunto = ConjuntoItensDeNome(GetParam());
  ASSERT_NE(conjunto, nullptr) << GetParam();
  {
    const sim::ConjuntoItens& c = *conjunto;
    SCOPED_TRACE(c.Nome);
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    sim::Bancada bancada;
    auto impressora = c.CriaImpressora();
    bancada.Conecta("COM1", impressora.get());
    TVornECF ecf;
    ecf.SetModelo(c.Modelo);
    ecf.SetPorta("COM1");
    ecf.SetReTentar(false);
    if (c.Prepara) c.Prepara(ecf);
    ecf.Ativar();
    ecf.AbreCupom();
    for (const Valor& q : Quantidades) {
      for (const Valor& p : Precos) {
        SCOPED_TRACE(std::string("quantidade ") + q.nome + ", preço " + p.nome);
        if (c.SoQuantidadesInteiras && !Inteiro(q.decimal)) {
          try {
            ecf.VendeItem("1", "ITEM", c.Aliquota, q.valor, p.valor);
            ADD_FAILURE() << "a quantidade com decimais devia ser recusada";
          } catch (const EVornECFCMDInvalido& e) {
            EXPECT_NE(std::string(e.what()).find("Quantidade"), std::string::npos) << e.what();
          }
          continue;
        }
        // A refusal is a failure of this sale only: the other values go on.
        try {
          ecf.VendeItem("1", "ITEM", c.Aliquota, q.valor, p.valor);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "venda recusada: " << e.what();
          continue;
        }
        const auto item = c.UltimoItem(*impressora);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->Qtd, Escala(q.decimal, item->CasasQtd)) << "casas " << item->CasasQtd;
        EXPECT_EQ(item->Preco, Escala(p.decimal, item->CasasPreco)) << "casas " << item->CasasPreco;
        EXPECT_EQ(item->TotalCent, sim::CentavosDoItem(*item, item->Arredondou < 0 ? c.Arredonda : item->Arredondou == 1));
      }
    }
    ecf.Desativar();
  }
}

INSTANTIATE_TEST_SUITE_P(Conjuntos, ValoresDoItemConjunto, ::testing::ValuesIn(NomesDosConjuntosItens()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string r;
                           for (char ch : info.param) r += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return r;
                         });

// Every printer family of the model table sells the table above on at least
// one command set.
TEST(ValoresDoItem, TodaFamiliaTemSeusConjuntos) {
  std::set<TVornECFModelo> cobertos;
  for (const sim::ConjuntoItens& c : sim::ConjuntosItens()) cobertos.insert(c.Modelo);
  for (const ModeloDriver& m : TabelaModelos()) {
    if (m.Modelo == ecfNaoFiscal) continue;  // the emulation books what it is given: no field to decode
    EXPECT_TRUE(cobertos.count(m.Modelo)) << "modelo " << static_cast<int>(m.Modelo) << " sem conjunto registrado";
  }
}

}  // namespace
