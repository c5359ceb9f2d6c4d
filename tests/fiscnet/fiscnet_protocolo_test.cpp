// The FiscNET protocol without a line: frames of the command object, the
// encodings of every parameter kind, the reply object, the completion test,
// the error text, the document codes and the cleaning of captured print text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/VornUtil.h"
#include "drivers/fiscnet/FiscNETProtocolo.h"
#include "fiscnet/FiscNETTeste.h"
#include "platform/DataHora.h"

using namespace vorn;
using vorn::teste::FalhaComParte;

namespace {

// Builds a command whose sequence has been stepped sequenciaAntes times, since each SetComando
// call advances it by one; with 0 the command is fresh, at sequence 0.
TVornECFFiscNETComando ComandoCom(int sequenciaAntes) {
  TVornECFFiscNETComando c;
  for (int i = 0; i < sequenciaAntes; ++i) c.SetComando("X");
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames

TEST(FiscNETComando, QuadrosDeReferencia) {
  // A frame is "{sequence;command;parameters;count}", where the count is the length of everything
  // before the last ";". For example, "{1;LeTexto;NomeTexto=\"Marca\"" is 28 characters, and
  // "{3;LeInteiro;" is 13.
  TVornECFFiscNETComando c;
  c.SetComando("LeTexto");
  c.AddParamString("NomeTexto", "Marca");
  EXPECT_EQ(c.MontaPacote(), "{1;LeTexto;NomeTexto=\"Marca\";28}");

  // The sequence counts every SetComando call, even one replaced at once, so these two calls take
  // it from 1 to 3.
  c.SetComando("  LeInteiro ");
  c.SetComando("LeInteiro");
  EXPECT_EQ(c.Sequencia(), 3);
  EXPECT_EQ(c.MontaPacote(), "{3;LeInteiro;;13}");

  c.SetComando("VendeItem");
  c.AddParamInteger("CodAliquota", -2);
  c.AddParamString("CodProduto", "789");
  c.AddParamDouble("PrecoUnitario", 1.5);
  c.AddParamBool("Cancelar", false);
  // In a date parameter, 'D' writes the date as #dd/mm/yyyy# and 'H' writes the time as
  // #hh:mm:ss#. Doubles use a comma for the decimal point, and false is written as f.
  c.AddParamDateTime("Data", 'D', EncodeDate(2024, 3, 5));
  c.AddParamDateTime("Hora", 'H', EncodeTime(7, 8, 9, 0));
  const std::string corpo =
      "{4;VendeItem;CodAliquota=-2 CodProduto=\"789\" PrecoUnitario=1,5 Cancelar=f Data=#05/03/2024# Hora=#07:08:09#";
  // The count is computed rather than written out, applying the same rule as the frames above to a
  // longer body.
  EXPECT_EQ(c.MontaPacote(), corpo + ";" + std::to_string(corpo.size()) + "}");
}

// No command has been set yet, so the sequence is 0. The sequence then runs from 1 to 250, and the
// 251st call wraps it back to 1, never to 0.
TEST(FiscNETComando, SequenciaVaiDe1a250EVolta) {
  TVornECFFiscNETComando c;
  EXPECT_EQ(c.Sequencia(), 0);
  c.SetComando("A");
  EXPECT_EQ(c.Sequencia(), 1);
  for (int i = 2; i <= 250; ++i) c.SetComando("A");
  EXPECT_EQ(c.Sequencia(), 250);
  c.SetComando("A");
  EXPECT_EQ(c.Sequencia(), 1);
}

// SetComando drops the parameters and resets the command timeout to 0, so both must be set after
// it.
TEST(FiscNETComando, SetComandoLimpaParametrosETempo) {
  TVornECFFiscNETComando c = ComandoCom(0);
  c.SetComando("A");
  c.AddParamInteger("X", 1);
  c.SetTimeOutComando(30);
  c.SetComando("B");
  EXPECT_TRUE(c.Params().empty());
  EXPECT_EQ(c.TimeOutComando(), 0);
  EXPECT_EQ(c.CodigoComando(), "B");
}

TEST(FiscNETComando, TextosEscapados) {
  struct Caso {
    const char* nome;
    std::string valor;
    std::string esperado;  // the parameter as sent
  };
  // Each case lists the escaping rules. A quote and a backslash each get a backslash. CR, LF and
  // bytes from 0x80 up become \xHH in upper-case hex. Byte 0x7F passes through raw. Trailing
  // blanks are dropped. ";", "{" and "}" stay literal inside the quotes.
  const std::vector<Caso> casos = {
      {"texto simples", "ARROZ", "P=\"ARROZ\""},
      {"aspas, barra, CR e e agudo", std::string("a\"b\\c\rd\xE9"), "P=\"a\\\"b\\\\c\\x0Dd\\xE9\""},
      {"barra x do usuario nao vira escape", "C:\\x41", "P=\"C:\\\\x41\""},
      {"ponto e virgula e chave ficam no texto", "a;b}c{", "P=\"a;b}c{\""},
      {"brancos no fim caem", "ITEM   ", "P=\"ITEM\""},
      {"LF de uma linha de relatorio", "L1\nL2\n", "P=\"L1\\x0AL2\\x0A\""},
      {"byte 7F fica", std::string("a\x7F"), std::string("P=\"a\x7F\"")},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TVornECFFiscNETComando c;
    c.SetComando("C");
    c.AddParamString("P", k.valor);
    ASSERT_EQ(c.Params().size(), 1u);
    EXPECT_EQ(c.Params()[0], k.esperado);
  }
}

// An empty text parameter is left out entirely, which leaves the parameter field empty:
// "{1;EncerraDocumento;" is 20 characters.
TEST(FiscNETComando, TextoVazioNaoEhEnviado) {
  TVornECFFiscNETComando c;
  c.SetComando("EncerraDocumento");
  c.AddParamString("Operador", "");
  EXPECT_EQ(c.MontaPacote(), "{1;EncerraDocumento;;20}");
}

TEST(FiscNETComando, NumerosBooleanosEDatas) {
  struct Caso {
    double valor;
    const char* esperado;
  };
  // Values are rounded to four decimals and trailing zeros are dropped. For example, 1234.56789
  // becomes 1234,5679, and 10 is written with no comma.
  const std::vector<Caso> casos = {
      {1234.56789, "1234,5679"}, {0.5, "0,5"},     {-10, "-10"},         {10, "10"},
      {2.71828182, "2,7183"},    {21.9, "21,9"},    {99999999999.0 - 0.5, "99999999998,5"},
  };
  FormatSettings().DecimalSeparator = '.';  // the comma goes whatever the locale
  for (const Caso& k : casos) {
    TVornECFFiscNETComando c;
    c.AddParamDouble("V", k.valor);
    EXPECT_EQ(c.Params()[0], std::string("V=") + k.esperado) << k.valor;
  }
  FormatSettings().DecimalSeparator = ',';

  TVornECFFiscNETComando c;
  c.AddParamBool("T", true);
  c.AddParamBool("F", false);
  c.AddParamInteger("I", -12345);
  // With 'D' only the date is written and the 23:59 is dropped. With 'T' only the time is written,
  // just as with 'H'.
  c.AddParamDateTime("D", 'D', EncodeDate(2024, 3, 5) + EncodeTime(23, 59, 0, 0));
  c.AddParamDateTime("H", 'T', EncodeDate(2024, 3, 5) + EncodeTime(23, 59, 1, 0));
  EXPECT_EQ(c.Params(), (TLinhas{"T=t", "F=f", "I=-12345", "D=#05/03/2024#", "H=#23:59:01#"}));
}

TEST(FiscNETComando, ValoresQueNaoCabemSaoRecusados) {
  struct Caso {
    const char* nome;
    std::function<void(TVornECFFiscNETComando&)> add;
    const char* campo;
  };
  // Values are refused when they are NaN, infinite, 1e11 or more (99999999998.5 is accepted),
  // before 1900, or a NaN date or time. The error names the field.
  const std::vector<Caso> casos = {
      {"NaN", [](TVornECFFiscNETComando& c) { c.AddParamDouble("Valor", std::nan("")); }, "Valor"},
      {"infinito", [](TVornECFFiscNETComando& c) { c.AddParamDouble("Valor", std::numeric_limits<double>::infinity()); },
       "Valor"},
      {"cem bilhoes", [](TVornECFFiscNETComando& c) { c.AddParamDouble("Preco", 1e11); }, "Preco"},
      {"data antes de 1900", [](TVornECFFiscNETComando& c) { c.AddParamDateTime("DataInicial", 'D', -1000); },
       "DataInicial"},
      {"data NaN", [](TVornECFFiscNETComando& c) { c.AddParamDateTime("DataFinal", 'D', std::nan("")); }, "DataFinal"},
      {"hora NaN", [](TVornECFFiscNETComando& c) { c.AddParamDateTime("Hora", 'H', std::nan("")); }, "Hora"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TVornECFFiscNETComando c;
    c.SetComando("X");
    FalhaComParte<EVornECFCMDInvalido>([&] { k.add(c); }, std::string("Valor inválido para o campo ") + k.campo, true);
    // A refused value adds nothing to the command.
    EXPECT_TRUE(c.Params().empty());
  }
}

// ---------------------------------------------------------------------------
// Replies

TEST(FiscNETResposta, CamposDaResposta) {
  TVornECFFiscNETResposta r;
  // The reply fields are the identification, the return code, the parameters and the length, read
  // in that order.
  r.SetResposta("{7;0;;9}");
  EXPECT_EQ(r.Sequencia(), 7);
  EXPECT_EQ(r.CodRetorno(), 0);
  EXPECT_EQ(r.Tamanho(), 9);
  EXPECT_TRUE(r.Params().empty());
  EXPECT_EQ(r.RespostaBruta(), "{7;0;;9}");

  // An empty length field, as real printers send it.
  r.SetResposta("{0;0;;}");
  EXPECT_EQ(r.Sequencia(), 0);
  EXPECT_EQ(r.Tamanho(), 0);

  // Identification beyond a byte keeps its low byte; blanks around fields.
  r.SetResposta("{ 263 ; 8000 ;NomeErro=\"X\"; 30 }");
  EXPECT_EQ(r.Sequencia(), 7);
  EXPECT_EQ(r.CodRetorno(), 8000);
  EXPECT_EQ(r.Tamanho(), 30);

  // An empty reply clears what the previous reply set instead of raising: the code is 0 and there
  // are no parameters.
  r.SetResposta("");
  EXPECT_EQ(r.RespostaBruta(), "");
  EXPECT_EQ(r.CodRetorno(), 0);
  EXPECT_TRUE(r.Params().empty());
}

TEST(FiscNETResposta, ValoresNasTresFormas) {
  struct Caso {
    const char* nome;
    std::string valores;
    TLinhas esperados;
  };
  // In the parsed values, quoted text is unescaped and the # marks around dates are removed. Bare
  // numbers and booleans are kept as they are, entries without "=" are dropped, and an unknown
  // escape such as \n stays literal.
  const std::vector<Caso> casos = {
      {"texto com aspas escapadas", "ValorTexto=\"diz \\\"oi\\\"\"", {"ValorTexto=diz \"oi\""}},
      {"data entre #", "ValorData=#05/03/2024#", {"ValorData=05/03/2024"}},
      {"numeros e booleanos soltos", "A=12,5 B=t  C=-3", {"A=12,5", "B=t", "C=-3"}},
      {"ponto e virgula e chave dentro do texto", "ValorTexto=\"a;b}c\" N=1", {"ValorTexto=a;b}c", "N=1"}},
      {"barra dupla volta a ser uma", "ValorTexto=\"C:\\\\x41\\\\\"", {"ValorTexto=C:\\x41\\"}},
      {"escape hexa", "ValorTexto=\"\\xE9\\x0a!\"", {"ValorTexto=\xE9\n!"}},
      {"escape desconhecido fica", "ValorTexto=\"a\\nb\"", {"ValorTexto=a\\nb"}},
      {"texto vazio", "ValorTexto=\"\" X=1", {"ValorTexto=", "X=1"}},
      {"lixo sem igual", "lixo", {}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TVornECFFiscNETResposta r;
    r.SetResposta("{1;0;" + k.valores + ";99}");
    EXPECT_EQ(r.Params(), k.esperados);
  }
}

// Names are matched regardless of case, the first match wins ("a", not "b"), and a missing name
// gives an empty string.
TEST(FiscNETResposta, NomesSemDiferencaDeCaixa) {
  TVornECFFiscNETResposta r;
  r.SetResposta("{1;0;valortexto=\"a\" ValorTexto=\"b\" VALORINTEIRO=5;40}");
  EXPECT_EQ(r.Values("ValorTexto"), "a");
  EXPECT_EQ(r.Values("ValorInteiro"), "5");
  EXPECT_EQ(r.Values("Ausente"), "");
}

TEST(FiscNETResposta, RespostasMalFormadas) {
  struct Caso {
    std::string quadro;
    const char* mensagem;
  };
  // The error names the first field that fails. "{1;5}" and "{1;;;5}" both fail on the return
  // code, because the identification before them parsed.
  const std::vector<Caso> casos = {
      {"{x;0;;5}", "Num.Identificação inválido"},
      {"{;0;;5}", "Num.Identificação inválido"},
      {"{$10;0;;5}", "Num.Identificação inválido"},
      {"{1;OK;;5}", "Cod.Retorno inválido"},
      {"{1;;;5}", "Cod.Retorno inválido"},
      {"{1;5}", "Cod.Retorno inválido"},
      {"{}", "Num.Identificação inválido"},
      {"x", "Num.Identificação inválido"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.quadro);
    TVornECFFiscNETResposta r;
    FalhaComParte<Exception>([&] { r.SetResposta(k.quadro); }, k.mensagem, false, true);
  }
}

TEST(FiscNETResposta, FimDaLeituraPelaEstrutura) {
  struct Caso {
    std::string recebido;
    bool completo;
    std::string quadro;  // the reply frame taken out of it
  };
  // A reply is complete only when its three separating ";" and the closing "}" lie outside quoted
  // text. Braces and semicolons inside quotes do not count, nor does a quote escaped with a
  // backslash. QuadroResposta drops bytes before the "{" and after the "}". "{7;0;9}" has only two
  // separators, so it is incomplete.
  const std::vector<Caso> casos = {
      {"{7;0;;9}", true, "{7;0;;9}"},
      {"{7;0;9}", false, ""},
      {"{7;0;;", false, ""},
      {"{1;0;ValorTexto=\"a}b;c;d}\"", false, ""},
      {"{1;0;ValorTexto=\"a}b;c;d}\";30}", true, "{1;0;ValorTexto=\"a}b;c;d}\";30}"},
      {"{1;0;ValorTexto=\"\\\"}\";9}", true, "{1;0;ValorTexto=\"\\\"}\";9}"},
      {"{1;0;ValorTexto=\"\\\\\";9}", true, "{1;0;ValorTexto=\"\\\\\";9}"},
      {"{0;0;;}\r\n", true, "{0;0;;}"},
      {"\x11{0;0;;}", true, "{0;0;;}"},
      {"", false, ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.recebido);
    EXPECT_EQ(fiscnet::RespostaCompleta(k.recebido), k.completo);
    if (k.completo) {
      EXPECT_EQ(fiscnet::QuadroResposta(k.recebido), k.quadro);
    }
  }
}

TEST(FiscNETResposta, TextoDeErro) {
  TVornECFFiscNETResposta r;
  r.SetResposta("{3;8000;NomeErro=\"ErroCMDCancelamento\" Circunstancia=\"Existe CDC\";60}");
  // The error text is "Erro: <code> - <NomeErro>", followed by the Circunstancia on a new line.
  EXPECT_EQ(fiscnet::TextoErro(r), "Erro: 8000 - ErroCMDCancelamento\nExiste CDC");
}

// ---------------------------------------------------------------------------
// Document codes, print text, money

TEST(FiscNETDocumentos, CodigosDosTiposDeDocumento) {
  struct Caso {
    TVornECFTiposDocumento tipos;
    const char* lista;
  };
  // Each set of types maps to the printer's codes in ascending order, with repeats merged. tdDoc11
  // (4,5,6), tdDoc13 (6) and tdDoc14 (5) together give 4,5,6. Types without a code,
  // tdTodosDocumentos (even when other types are present), and an empty set all give an empty
  // list.
  const std::vector<Caso> casos = {
      {{tdDoc00}, "2"},
      {{tdDoc01}, "1"},
      {{tdDoc02}, "3"},
      {{tdDoc04}, "10"},
      {{tdDoc05}, "7,8"},
      {{tdDoc06}, "12,13,14"},
      {{tdDoc10}, "17"},
      {{tdDoc11}, "4,5,6"},
      {{tdDoc12}, "9"},
      {{tdDoc13}, "6"},
      {{tdDoc14}, "5"},
      {{tdDoc15}, "16"},
      {{tdDoc16}, "15"},
      {{tdDoc17}, "11"},
      {{tdDoc03, tdDoc07, tdDoc08, tdDoc09}, ""},
      {{tdDoc01, tdDoc00, tdDoc11}, "1,2,4,5,6"},
      {{tdDoc11, tdDoc13, tdDoc14}, "4,5,6"},
      {{tdDoc17, tdDoc00}, "2,11"},
      {{tdTodosDocumentos}, ""},
      {{tdTodosDocumentos, tdDoc01}, ""},
      {{}, ""},
  };
  for (const Caso& k : casos) EXPECT_EQ(fiscnet::ListaTiposDocumento(k.tipos), k.lista) << k.tipos.Bits();
}

TEST(FiscNETDocumentos, TextoImpressoLimpoELargura) {
  const std::string traco48(48, '-');
  const std::string esc = "\x1B";
  // A 48-dash line sets the width; the escapes go.
  const std::string texto = esc + "E1" + "TITULO" + esc + "E0" + "\n" + traco48 + "\n" + esc + "W1" + std::string(60, 'A') +
                            esc + "W0" + "\x1E" + "\n" + esc + "!(" + "B" + esc + "!\x01" + esc + "!\x02" + esc + "E" +
                            esc + "F";
  // ESC sequences and byte 0x1E are removed, and lines are wrapped at the width. The 48-dash line
  // overrides the 57 passed in, so 60 A's split into 48 and 12, and the text ends with a newline.
  EXPECT_EQ(fiscnet::LimpaTextoImpressao(texto, 57),
            "TITULO\n" + traco48 + "\n" + std::string(48, 'A') + "\n" + std::string(12, 'A') + "\nB\n");
  // Without a run of 40 dashes the printer's columns hold.
  EXPECT_EQ(fiscnet::LimpaTextoImpressao(std::string(39, '-') + "\n" + std::string(45, 'B'), 40),
            std::string(39, '-') + "\n" + std::string(40, 'B') + "\n" + std::string(5, 'B') + "\n");
}

TEST(FiscNETDocumentos, ValorMoeda) {
  // Money is read with dots for thousands and a comma for decimals, and text that is empty or not
  // a number reads as 0.
  EXPECT_DOUBLE_EQ(fiscnet::ValorMoeda("1.234,56"), 1234.56);
  EXPECT_DOUBLE_EQ(fiscnet::ValorMoeda("1234,56"), 1234.56);
  EXPECT_DOUBLE_EQ(fiscnet::ValorMoeda("-0,5"), -0.5);
  EXPECT_DOUBLE_EQ(fiscnet::ValorMoeda(""), 0);
  EXPECT_DOUBLE_EQ(fiscnet::ValorMoeda("abc"), 0);
}

TEST(FiscNETResposta, QualquerPedacoOuByteTrocadoSemQuebrar) {
  // Every cut and every single-byte change of some valid replies: the
  // completion test, the frame extraction and the parser answer or refuse,
  // never read outside the text (the sanitizers watch).
  const std::vector<std::string> respostas = {
      "{7;0;;9}",
      "{12;0;ValorTexto=\"a\\\"b;c}\\\\d\\xE9\" ValorData=#05/03/2024# N=12,5 B=t;70}",
      "{3;8000;NomeErro=\"ErroCMDX\" Circunstancia=\"Existe CDC\";50}\r\n",
  };
  // The replacement bytes are the frame's structural characters, plus a letter, NUL and a high
  // byte.
  const char trocas[] = {'{', '}', ';', '"', '\\', '#', '=', ' ', 'x', '\0', '\xFF'};
  size_t completas = 0;
  for (const std::string& base : respostas) {
    std::vector<std::string> variantes;
    // The cuts run from the empty string to the whole reply.
    for (size_t n = 0; n <= base.size(); ++n) variantes.push_back(base.substr(0, n));
    for (size_t i = 0; i < base.size(); ++i)
      for (char t : trocas) {
        std::string v = base;
        v[i] = t;
        variantes.push_back(v);
      }
    for (const std::string& v : variantes) {
      const bool completa = fiscnet::RespostaCompleta(v);
      const std::string quadro = fiscnet::QuadroResposta(v);
      if (completa) {
        ++completas;
        // Whenever the completion test says yes, the extracted frame must end with its closing
        // brace.
        EXPECT_EQ(quadro.back(), '}') << v;
      }
      TVornECFFiscNETResposta r;
      // The parser may refuse a damaged frame with Exception, and the test accepts that. A frame
      // it does parse must give only parameters that contain "=".
      try {
        r.SetResposta(quadro);
        for (const std::string& p : r.Params()) EXPECT_NE(p.find('='), std::string::npos);
      } catch (const Exception&) {
      }
    }
  }
  // At least one variant must be complete, so the frame check above actually ran.
  EXPECT_GT(completas, 0u);
}
