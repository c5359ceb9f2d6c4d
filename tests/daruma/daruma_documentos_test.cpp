// Daruma documents on each command set: the fiscal receipt frame by frame and
// in the command log, items in every field form, closing with consumer and
// bar code, cancellations, non-fiscal receipts, management reports, linked
// vouchers, drawer, cut and cheque; values that do not fit are refused before
// anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "apoio/Falha.h"
#include "daruma/DarumaTeste.h"

using namespace vorn;
using namespace vorn::teste;

namespace {


// Drives one whole receipt on the FS600 set. It checks the document commands first, then that
// every frame and reply the simulator saw reaches the log unchanged. Field widths can be read from
// the expected list: quantity 2 is 0002000 (thousandths), price 21.90 is 00002190 (cents), the
// code is padded to 14 and the unit to 3.
TEST(DarumaCupom, CupomFiscalInteiroNaFitaDetalhe) {
  AmbienteDaruma a(Modelo::FS600, true, true);
  // Read before the receipt, so the check after closing shows it took exactly one COO.
  const int cooAntes = a.impressora.COO;
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891000100103", "ARROZ TIPO 1", "01", 2, 21.90);
  // The 10 % surcharge appears in the expected list as the digit 2 followed by 1000, the
  // percentage in hundredths, with 1.5 kg as 0001500.
  a.ecf.VendeItem("42", "FEIJAO", "02", 1.5, 2.00, 10, "KG", "%", "A");
  // The 0.50 value discount appears as the digit 1 followed by 00000000050, the amount in cents
  // over eleven digits.
  a.ecf.VendeItem("43", "CAFE", "01", 1, 8.49, 0.50, "UN", "$", "D");
  // A zero subtotal adjustment still goes, as the digit 1 and twelve zeros.
  a.ecf.SubtotalizaCupom(0);
  a.ecf.EfetuaPagamento("01", 100, "TROCO");
  // The newline in the closing text reaches the frame as a carriage return plus newline.
  a.ecf.FechaCupom("OBRIGADO\nVOLTE SEMPRE");
  const std::vector<std::string> esperado = {
      F("\xC8") + SEPs + SEPs + SEPs,
      F("\xC9") + "01" + "0002000" + "00002190" + "000000000000" + "18" + "7891000100103 " + "   " + "ARROZ TIPO 1" + SEPs,
      F("\xC9") + "02" + "0001500" + "00000200" + "2" + "1000" + "0000000" + "18" + "42            " + "KG " + "FEIJAO" + SEPs,
      F("\xC9") + "01" + "0001000" + "00000849" + "1" + "00000000050" + "18" + "43            " + "UN " + "CAFE" + SEPs,
      F("\xCE") + "1" + "000000000000",
      F("\xD1") + "01" + "000000010000" + "TROCO" + SEPs,
      F("\xD2") + "0" + "OBRIGADO\r\nVOLTE SEMPRE" + SEPs,
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
  EXPECT_EQ(a.impressora.COO, cooAntes + 1);

  // The log holds each frame as it went, with its check byte, and the reply;
  // the end-of-printing polls (GS 0x06 sent raw) are not logged.
  std::vector<std::string> quadros, respostas;
  // Quadros and Respostas are read by the same index, so skipping a poll frame also skips its
  // reply and the two lists stay paired.
  for (size_t i = 0; i < a.impressora.Quadros.size(); ++i) {
    if (a.impressora.Quadros[i] == sim::SimDaruma::Quadro(GSs + "\x06")) continue;
    quadros.push_back(sim::TraduzLog(a.impressora.Quadros[i]));
    respostas.push_back(sim::TraduzLog(a.impressora.Respostas[i]));
  }
  std::vector<std::string> tx, rx, cabecalhos;
  for (const std::string& l : a.LinhasLog()) {
    // TX payloads follow an 18-character prefix; RX lines are matched only by their marker at
    // column 11, and their payload also starts at 18.
    if (l.rfind("            TX -> ", 0) == 0) tx.push_back(l.substr(18));
    if (l.size() >= 18 && l.substr(11, 7) == " RX <- ") rx.push_back(l.substr(18));
    // Header lines name the call after a 12-character prefix; only the first is checked.
    if (l.rfind("-- ", 0) == 0) cabecalhos.push_back(l.substr(12));
  }
  EXPECT_EQ(tx, quadros);
  EXPECT_EQ(rx, respostas);
  // Asserted rather than expected, so front() below never runs on an empty list.
  ASSERT_FALSE(cabecalhos.empty());
  EXPECT_EQ(cabecalhos.front(), "AbreCupom");
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// Drives a whole receipt on the FS345 set. There the price goes in thousandths over nine digits
// (21.90 as 000021900) and a whole quantity over six characters (000002). A quantity needing three
// decimals, such as 1.234, takes the second item form.
TEST(DarumaCupom, CupomFiscalInteiroNaFS345) {
  AmbienteDaruma a(Modelo::FS345);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("7891", "ARROZ", "TA", 2, 21.90);
  a.ecf.VendeItem("42", "FEIJAO", "TB", 1.5, 5.00, 10, "KG", "%", "A");
  // Two at 5.00 is 10.00, so the 1.00 discount is 10 %: it shows as 0 then 1000, against 1 then
  // 1000 for the surcharge above.
  a.ecf.VendeItem("43", "CAFE", "TA", 2, 5.00, 1.00, "UN", "$", "D");
  a.ecf.VendeItem("44", "QUEIJO", "F ", 1.234, 10.00);
  // A negative adjustment is sent as the digit 1 with the amount unsigned: -1.5 becomes
  // 000000000150.
  a.ecf.SubtotalizaCupom(-1.5);
  // 43.80 + 7.50 (+ 10 %: 0.75) + 10.00 (- 1.00, sent as 10 %) + 12.34
  // - 1.50, as the printer answered it.
  EXPECT_NEAR(a.D()->SaldoAPagar(), 71.89, 0.001);
  a.ecf.EfetuaPagamento("A", 50);
  // 71.89 minus the 50 paid leaves 21.89, as the printer reported after the payment.
  EXPECT_NEAR(a.D()->SaldoAPagar(), 21.89, 0.001);
  EXPECT_NEAR(a.ecf.TotalPago(), 50, 0.001);
  // 30 is more than the 21.89 still owed, so this payment settles the receipt before it is closed.
  a.ecf.EfetuaPagamento("A", 30);
  a.ecf.FechaCupom("VOLTE");
  const std::vector<std::string> esperado = {
      E("\xC8"),
      E("\xE1") + "TA" + "7891         000" + "00000" + "000021900" + "000002" + "  " + "ARROZ" + SEPs,
      E("\xE1") + "TB" + "42           000" + "11000" + "000005000" + "0001,5" + "KG" + "FEIJAO" + SEPs,
      E("\xE1") + "TA" + "43           000" + "01000" + "000005000" + "000002" + "UN" + "CAFE" + SEPs,
      E("\xDF") + "F " + "44           " + "00000" + "0000010000" + "00001234" + "  " + "QUEIJO" + SEPs,
      E("\xF1") + "1" + "000000000150",
      E("\xF2") + "A" + "000000005000" + SEPs,
      E("\xF2") + "A" + "000000003000" + SEPs,
      E("\xF3") + "VOLTE" + SEPs,
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
  // On this set the driver holds no COO after the receipt.
  EXPECT_EQ(a.D()->UltimoCOO(), "");
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

// The FS315 keeps the older item form. It has a nine-digit price in cents (21.90 as 000002190), a
// five-digit quantity, and the description padded to 30 with no trailing separator.
TEST(DarumaCupom, ItemNaFS315UsaAFormaAntiga) {
  AmbienteDaruma a(Modelo::FS315);
  a.ecf.AbreCupom();
  a.ecf.Arredonda();  // the setting the item reads, once
  // Clears the commands sent so far, so the item is the only one counted.
  a.Limpa();
  a.ecf.VendeItem("1", "ARROZ", "TA", 2, 21.90);
  ASSERT_EQ(a.Cmds().size(), 1u);
  EXPECT_EQ(sim::TraduzLog(a.Cmds()[0]),
            sim::TraduzLog(E("\xD7") + "TA" + "1            000" + "00000" + "000002190" + "00002" + "  " +
                           "ARROZ                         "));
}

// The FS345 quantity field is built from the quantity in thousandths as the
// caller wrote it: its scale never depends on how many decimals a double's
// text happens to have.
TEST(DarumaCupom, QuantidadeNaFS345ComoEscrita) {
  // Each case pairs a quantity with the form it must take and the exact text of its quantity
  // field.
  struct Caso {
    double qtd;
    std::string forma, campo;
  } casos[] = {
      {0.1 + 0.2, "\xE1", "0000,3"}, {0.7 + 0.1, "\xE1", "0000,8"}, {1.2301, "\xE1", "001,23"},
      {2.0004, "\xE1", "000002"},    {15, "\xE1", "000015"},        {1.5, "\xE1", "0001,5"},
      {1.005, "\xDF", "00001005"},   {2.675, "\xDF", "00002675"},   {999.999, "\xDF", "00999999"},
      {9999.25, "\xDF", "09999250"},  // "9999,25" does not fit six characters
  };
  AmbienteDaruma a(Modelo::FS345);
  a.ecf.AbreCupom();
  a.ecf.Arredonda();  // the setting the item reads, once
  for (const auto& c : casos) {
    // Names the quantity being tried in any failure message.
    SCOPED_TRACE(c.qtd);
    a.Limpa();
    a.ecf.VendeItem("1", "ARROZ", "TA", c.qtd, 10.00);
    ASSERT_EQ(a.Cmds().size(), 1u);
    const std::string& cmd = a.Cmds()[0];
    ASSERT_EQ(cmd.substr(0, 2), E(c.forma));
    // The quantity field starts after the fields before it. In the first form that is 2 + 2 + 16 +
    // 5 + 9 = 34; in the second it is 2 + 2 + 13 + 5 + 10 = 32, because the code there is 13 wide
    // and the price 10.
    const size_t pos = c.forma == "\xE1" ? 2 + 2 + 16 + 5 + 9 : 2 + 2 + 13 + 5 + 10;
    EXPECT_EQ(cmd.substr(pos, c.campo.size()), c.campo);
  }
}

// The old form's five characters have no separator: whole quantities only,
// so 1.5 can never reach the printer as 15.
TEST(DarumaCupom, FormaAntigaSoAceitaQuantidadeInteira) {
  // The old form checked at the same offset (34) as the FS345 first form: 15 must arrive as 00015.
  AmbienteDaruma a(Modelo::FS315);
  a.ecf.AbreCupom();
  a.ecf.Arredonda();  // the setting the item reads, once
  a.Limpa();
  a.ecf.VendeItem("1", "ARROZ", "TA", 15, 1.00);
  ASSERT_EQ(a.Cmds().size(), 1u);
  EXPECT_EQ(a.Cmds()[0].substr(2 + 2 + 16 + 5 + 9, 5), "00015");
  a.Limpa();
  // 0.1 + 0.2 is 0.30000000000000004 as a double, and 2.001 has thousandths, so neither is a whole
  // quantity. Each of these is refused.
  for (double qtd : {1.5, 0.1 + 0.2, 2.001}) {
    SCOPED_TRACE(qtd);
    EXPECT_FALHA_TRECHO(a.ecf.VendeItem("1", "ARROZ", "TA", qtd, 1.00), EVornECFCMDInvalido,
                        "Valor inválido para o campo Quantidade");
  }
  // The empty list shows that none of the three refusals sent anything.
  EXPECT_TRUE(a.Cmds().empty());
}

// Drives a whole receipt on the FS2000 set. After the opening, the driver and NumCupom both report
// the COO the simulator gave it.
TEST(DarumaCupom, CupomFiscalInteiroNaFS2000) {
  AmbienteDaruma a(Modelo::FS2000);
  a.ecf.AbreCupom();
  EXPECT_EQ(a.D()->UltimoCOO(), "001235");
  EXPECT_EQ(a.ecf.NumCupom(), "001235");
  // The 1.50 value discount shows as 1 then 000000150; the 12.5 % surcharge on the next item as 2
  // then 000001250. The price uses ten digits in thousandths and the quantity eight.
  a.ecf.VendeItem("7891", "ARROZ", "TA", 2, 21.90, 1.5, "UN", "$", "D");
  a.ecf.VendeItem("42", "FEIJAO", "TB", 1, 5.00, 12.5, "KG", "%", "A");
  // A positive adjustment goes as the digit 3: 2.00 becomes 3 then 000000000200.
  a.ecf.SubtotalizaCupom(2);
  a.ecf.EfetuaPagamento("01", 50, "OBS");
  // An empty closing text leaves just the separator after the command.
  a.ecf.FechaCupom("");
  const std::vector<std::string> esperado = {
      E("\xC8"),
      E("\xCA") + "TA" + "7891              " + "1000000150" + "0000021900" + "00002000" + "UN" + "ARROZ" + SEPs,
      E("\xCA") + "TB" + "42                " + "2000001250" + "0000005000" + "00001000" + "KG" + "FEIJAO" + SEPs,
      E("\xCE") + "3" + "000000000200",
      E("\xCF") + "01" + "000000005000" + "OBS" + SEPs,
      E("\xD1") + SEPs,
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
}

TEST(DarumaCupom, ConsumidorNoFechamento) {
  // The consumer is sent in its own command on both sets, in a different layout on each.
  for (Modelo m : {Modelo::FS600, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    a.ecf.AbreCupom();
    a.ecf.VendeItem("1", "ARROZ", m == Modelo::FS600 ? "01" : "TA", 1, 10);
    a.ecf.SubtotalizaCupom();
    a.ecf.EfetuaPagamento("01", 10);
    a.D()->Consumidor()->AtribuiConsumidor("123.456.789-09", "FULANO", "RUA A");
    a.Limpa();
    // The closing text carries the consumer lines. Once they have gone in their own command, only
    // OBRIGADO stays in the text.
    a.D()->FechaCupom("OBRIGADO\nCPF/CNPJ consumidor: 123.456.789-09\nNome: FULANO\nEndereco: RUA A");
    const auto cmds = SoDocumentos(a.Cmds());
    ASSERT_EQ(cmds.size(), 2u);
    if (m == Modelo::FS2000) {
      // FS2000 layout: document padded to 27, then name, address and a blank field of 42 each.
      // That makes 2 + 27 + 3 × 42 = 155 characters.
      EXPECT_EQ(cmds[0], E("\xD0") + CompletaDireita("123.456.789-09", 27) + CompletaDireita("FULANO", 42) +
                             CompletaDireita("RUA A", 42) + std::string(42, ' '));
      EXPECT_EQ(cmds[0].size(), 155u);
      EXPECT_EQ(cmds[1], E("\xD1") + "OBRIGADO" + SEPs);
    } else {
      // FS600 layout: name, address and then document, each padded to 84.
      EXPECT_EQ(cmds[0], E("\xC9") + CompletaDireita("FULANO", 84) + CompletaDireita("RUA A", 84) +
                             CompletaDireita("123.456.789-09", 84));
      EXPECT_EQ(cmds[1], F("\xD2") + "0" + "OBRIGADO" + SEPs);
    }
    EXPECT_TRUE(a.D()->Consumidor()->Enviado);
  }
}

// A refused consumer command does not stop the close. The consumer lines stay in the closing text
// and Enviado stays false.
TEST(DarumaCupom, ConsumidorRecusadoFicaNoTexto) {
  AmbienteDaruma a(Modelo::FS600);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 1, 10);
  a.ecf.EfetuaPagamento("01", 10);
  a.D()->Consumidor()->AtribuiConsumidor("1", "N", "E");
  a.Limpa();
  // Makes only the next command fail with code 25, which here is the consumer command.
  a.impressora.ErroProximos = 1;
  a.impressora.CodigoErro = 25;
  const std::string obs = "X\nCPF/CNPJ consumidor: 1\nNome: N\nEndereco: E";
  a.D()->FechaCupom(obs);
  EXPECT_EQ(SoDocumentos(a.Cmds()).back(), F("\xD2") + "0" + "X\r\nCPF/CNPJ consumidor: 1\r\nNome: N\r\nEndereco: E" + SEPs);
  EXPECT_FALSE(a.D()->Consumidor()->Enviado);
}

TEST(DarumaCupom, CodigoDeBarrasECodigoExtraNoFechamento) {
  AmbienteDaruma a(Modelo::FS600);
  // Puts the simulator back into a paid receipt before each close, so every call can close again.
  // It returns the last document command.
  auto fecha = [&](int extra) {
    a.impressora.Documento = 1;
    a.impressora.Fase = 3;  // paid
    a.Limpa();
    a.D()->FechaCupom("T", extra);
    return SoDocumentos(a.Cmds()).back();
  };
  // With no bar code set, the extra code 3 goes as ESC followed by B3, ahead of the text.
  EXPECT_EQ(fecha(3), F("\xD2") + "0" + ESCs + "B3" + "T" + SEPs);
  TVornECFCodBarras* cb = a.D()->CodBarras();
  cb->TipoCodigo = 1;
  cb->Largura = 2;
  cb->Altura = 50;
  cb->ExibeCodigo = true;
  cb->Codigo = "123456";
  // Once a bar code is set, its fields and the code, ended by a zero byte, take the place of the
  // B3 extra code, even though 3 is still passed.
  EXPECT_EQ(fecha(3), F("\xD2") + "0" + ESCs + "b" + "02" + "2" + "050" + "1" + "123456" + std::string(1, '\0') + "T" + SEPs);
  cb->FormatoA = true;
  // FormatoA switches the letter to a and appends two fixed bytes after the code; the extra code 0
  // adds nothing.
  EXPECT_EQ(fecha(0), F("\xD2") + "0" + ESCs + "a" + "02" + "2" + "050" + "1" + "123456" + std::string(1, '\0') +
                          "\x16\x12" + "T" + SEPs);
}

// Each cancellation on the FS600 set, in the order a receipt can take them. Item numbers are three
// digits, and the partial quantity 1.5 is 0001500.
TEST(DarumaCupom, CancelamentosNaFitaDetalhe) {
  AmbienteDaruma a(Modelo::FS600);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "01", 3, 10, 10);
  a.ecf.VendeItem("2", "FEIJAO", "01", 3, 10);
  a.Limpa();
  a.ecf.CancelaItemVendido(2);
  a.ecf.CancelaItemVendidoParcial(1, 1.5);
  a.ecf.CancelaDescontoAcrescimoItem(1);
  a.ecf.SubtotalizaCupom(-1);
  // Cancelling the subtotal discount goes as 0, the surcharge as 1, matching the 1 and 3 used when
  // they were given.
  a.ecf.CancelaDescontoAcrescimoSubTotal('D');
  a.ecf.SubtotalizaCupom(1);
  a.ecf.CancelaDescontoAcrescimoSubTotal('A');
  a.ecf.EstornaPagamento("01", "02", 5, "EST");
  a.ecf.LegendaInmetroProximoItem();
  const std::vector<std::string> esperado = {
      F("\xCB") + "002",
      F("\xCC") + "001" + "0001500",
      F("\xCD") + "001",
      F("\xCE") + "1" + "000000000100",
      F("\xD0") + "0",
      F("\xCE") + "3" + "000000000100",
      F("\xD0") + "1",
      F("\xE4") + "01" + "02" + "000000000500" + "EST" + SEPs,
      FSs + "C\xD7" + "1",
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));

  // The receipt open: the COO of register 50 is the receipt's, so only the
  // cancel itself goes.
  a.Limpa();
  // The first thing sent is a read of register 46, which tells whether a document exists. The
  // empty-document case below sets it to 0.
  a.ecf.CancelaCupom();
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel({F("\xD3")}));
  EXPECT_EQ(a.Cmds()[0], FSs + "R\xC8" "046");
  EXPECT_EQ(a.ecf.Estado(), estLivre);
}

TEST(DarumaCupom, CancelarSemDocumento) {
  AmbienteDaruma a(Modelo::FS600);
  a.impressora.Registros[46] = "0";
  // Register 46 at 0 means no document, so the cancel is refused with this message.
  FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.CancelaCupom(); }, "Não existe documento para cancelar.");
}

TEST(DarumaCupom, CancelarUltimoCupomComOutroCOO) {
  AmbienteDaruma a(Modelo::FS600);
  // With register 50 differing from the COO of the last receipt, the cancel goes through four
  // commands, and the one that names a COO carries 001234.
  a.impressora.Registros[50] = "001200";
  a.ecf.CancelaCupom();
  const std::vector<std::string> esperado = {F("\xD6"), F("\xDA") + "001234" + SEPs + SEPs + SEPs, F("\xD6"), F("\xD3")};
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
}

TEST(DarumaCupom, CancelamentosSemComandoNaFS345EFS2000NaoFingemSucesso) {
  for (Modelo m : {Modelo::FS345, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    // Sets without these commands throw instead of sending anything, so no caller believes they
    // worked.
    EXPECT_THROW(a.ecf.EstornaPagamento("A", "B", 1), EVornECFCMDInvalido);
    EXPECT_THROW(a.ecf.CancelaItemVendidoParcial(1, 1), EVornECFCMDInvalido);
    EXPECT_THROW(a.ecf.CancelaDescontoAcrescimoItem(1), EVornECFCMDInvalido);
    EXPECT_THROW(a.ecf.CancelaDescontoAcrescimoSubTotal('D'), EVornECFCMDInvalido);
    EXPECT_TRUE(a.Cmds().empty());
    // These really do nothing on these sets.
    a.ecf.LegendaInmetroProximoItem();
    a.ecf.IdentificaPAF("A", "B");
    a.ecf.ImpactoAgulhas(3);
    // Of the three calls before this, exactly one command reaches the printer: 13 X, a 2 and 26 X.
    EXPECT_EQ(a.Cmds().size(), 1u);
    EXPECT_EQ(a.Cmds()[0], E("\xE4") + std::string(13, 'X') + "2" + std::string(26, 'X'));
  }
  AmbienteDaruma a(Modelo::FS345);
  a.ecf.AbreCupom();
  a.ecf.VendeItem("1", "ARROZ", "TA", 1, 1);
  a.ecf.VendeItem("2", "FEIJAO", "TA", 1, 1);
  a.Limpa();
  a.ecf.CancelaItemVendido(2);
  a.ecf.CancelaCupom();
  // On the FS345 an open receipt's item cancel and its receipt cancel have their own command
  // bytes, different from the FS2000's below.
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel({E("\xCD") + "002", E("\xCE")}));
  AmbienteDaruma b(Modelo::FS2000);
  b.ecf.AbreCupom();
  b.ecf.VendeItem("1", "ARROZ", "TA", 1, 1);
  b.ecf.VendeItem("2", "FEIJAO", "TA", 1, 1);
  b.Limpa();
  b.ecf.CancelaItemVendido(2);
  b.ecf.CancelaCupom();
  EXPECT_EQ(Legivel(SoDocumentos(b.Cmds())), Legivel({E("\xCC") + "002", E("\xD3")}));
}

// The reply to the cancel of an open receipt lost or damaged: the printer
// is asked, and the receipt it no longer holds was cancelled: the call
// returns normally, the cancel sent once and nothing else undone. A receipt
// still open (the cancel never reached it) keeps the failure.
TEST(DarumaCupom, RespostaDoCancelamentoPerdidaPerguntaAoECF) {
  struct Caso {
    Modelo m;
    std::string cancela, aliquota;
  } casos[] = {{Modelo::FS600, F("\xD3"), "01"}, {Modelo::FS345, E("\xCE"), "TA"}, {Modelo::FS2000, E("\xD3"), "TA"}};
  for (const Caso& c : casos) {
    // The reply lost, cut short, or a refusal (the printer still holds it).
    for (int k = 0; k < 3; ++k) {
      // Cases 0 and 1 lose or cut the reply after the printer acted. In case 2 the printer
      // refuses, so the receipt is still open.
      const bool feito = k < 2;
      SCOPED_TRACE(std::string(NomeModeloTeste(c.m)) + " " + std::to_string(k));
      AmbienteDaruma a(c.m);
      a.impressora.MsPorImpressao = 0;
      a.ecf.AbreCupom();
      a.ecf.VendeItem("1", "ARROZ", c.aliquota, 1, 1);
      sim::LinhaScript* linha = a.bancada.Linha("COM1");
      ASSERT_NE(linha, nullptr);
      // Runs on each command the simulator receives, and acts only on the cancel.
      a.impressora.AoReceber = [&](const std::string& cmd) {
        if (cmd != c.cancela) return;
        if (!feito) {
          a.impressora.ErroProximos = 1;
          a.impressora.CodigoErro = 10;
          return;
        }
        // Arms the line to lose or cut the reply of this one operation. The printer has already
        // carried out the cancel.
        linha->Respostas = 0;
        linha->FalhaNaOperacao = 1;
        linha->Falha = k == 0 ? sim::LinhaScript::TipoFalha::RespostaPerdida : sim::LinhaScript::TipoFalha::RespostaCortada;
      };
      const int cancelados = a.impressora.CuponsCancelados;
      a.Limpa();
      if (feito)
        EXPECT_NO_THROW(a.ecf.CancelaCupom());
      else
        EXPECT_THROW(a.ecf.CancelaCupom(), EVornECFSemResposta);
      // Disarmed before the checks, so nothing later on the line is lost.
      linha->FalhaNaOperacao = 0;
      // Exactly one cancel: the reply lost never leads to sending it again.
      EXPECT_EQ(std::count(a.Cmds().begin(), a.Cmds().end(), c.cancela), 1);
      EXPECT_EQ(a.impressora.CuponsCancelados, cancelados + (feito ? 1 : 0));
      // Zero shows the last-receipt cancel was never used to make up for the lost reply.
      EXPECT_EQ(a.impressora.UltimosCuponsCancelados, 0);
      EXPECT_EQ(a.impressora.Documento, feito ? 0 : 1);
    }
  }
}

TEST(DarumaCupom, ValoresQueNaoCabemSaoRecusadosAntesDeEnviar) {
  for (Modelo m : {Modelo::FS600, Modelo::FS345, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    a.ecf.AbreCupom();
    const std::string aliq = m == Modelo::FS600 ? "01" : "TA";
    // 100000 is refused with its own message; the other values below are refused in the same way.
    FalhaCom<EVornECFCMDInvalido>([&] { a.ecf.VendeItem("1", "X", aliq, 100000, 1); },
                                  "Quantidade deve ser inferior a 99999.");
    // A three-character aliquota does not fit the two-character field.
    RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", "001", 1, 1); });
    // 100000000 as a price does not fit any of the sets' price fields.
    RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", aliq, 1, 100000000); });
    RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", aliq, 0, 1); });
    RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", aliq, -1, 1); });
    // UNID has four characters, one more than the widest unit field (3).
    RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", aliq, 1, 1, 1, "UNID"); });
    // Nineteen characters is one more than the widest code field (18, on the FS2000).
    RecusadoSemEnviar(a, [&] { a.ecf.VendeItem(std::string(19, '9'), "X", aliq, 1, 1); });
    // A 100 % discount would take the whole item.
    RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "X", aliq, 1, 1, 100, "", "%", "D"); });
    RecusadoSemEnviar(a, [&] { a.D()->EfetuaPagamento("ABC", 1); });
    // 1e13 is 1e15 in cents, fifteen digits against the twelve of the payment field.
    RecusadoSemEnviar(a, [&] { a.D()->EfetuaPagamento(m == Modelo::FS345 ? "A" : "01", 1e13); });
    // 1e12 is 1e14 in cents, too wide for the twelve-digit adjustment field.
    RecusadoSemEnviar(a, [&] { a.ecf.SubtotalizaCupom(1e12); });
    // Item numbers go in three digits, so 1000 needs one too many.
    RecusadoSemEnviar(a, [&] { a.ecf.CancelaItemVendido(1000); });
    // The COO field holds six digits (000123), and 1234567 has seven.
    RecusadoSemEnviar(a, [&] { a.ecf.AbreCupomVinculado("1234567", "01", "", 1); });
    RecusadoSemEnviar(a, [&] { a.ecf.LeituraMemoriaFiscal(0, 1000000); });
    // Only the FS600 close takes the extra code, so 12 is tried there alone.
    if (m == Modelo::FS600) RecusadoSemEnviar(a, [&] { a.D()->FechaCupom("", 12); });
  }
}

TEST(DarumaCupom, DescontoEmValorSobreItemSemPrecoNaFS345) {
  AmbienteDaruma a(Modelo::FS345);
  a.ecf.AbreCupom();
  // A value discount of 1.00 on a zero-price item cannot be sent, so it is refused before sending.
  RecusadoSemEnviar(a, [&] { a.ecf.VendeItem("1", "BRINDE", "TA", 1, 0, 1.00, "UN", "$", "D"); });
  // No discount on a free item goes.
  a.ecf.VendeItem("1", "BRINDE", "TA", 1, 0, 0, "UN", "$", "D");
  // Offset 20 is after 2 + 2 + 16, so the five characters are the discount field, left at zeros.
  EXPECT_EQ(a.Cmds().back().substr(20, 5), "00000");
}

TEST(DarumaCupom, TextosLivresNaoQuebramOsCampos) {
  AmbienteDaruma a(Modelo::FS600);
  a.ecf.AbreCupom();
  a.Limpa();
  // The carriage return, the separator and 0x1D each become a space. The trailing one is dropped,
  // so the field ends A B C before the separator.
  a.ecf.VendeItem("1", std::string("A\rB") + SEPs + "C\x1D", "01", 1, 1);
  EXPECT_EQ(a.Cmds().back().substr(a.Cmds().back().size() - 6), std::string("A B C ") .substr(0, 5) + SEPs);
  // A separator in the payment text would split the command's fields, so it becomes a space.
  a.ecf.EfetuaPagamento("01", 1, std::string("X") + SEPs + "Y");
  EXPECT_EQ(a.Cmds().back(), F("\xD1") + "01" + "000000000100" + "X Y" + SEPs);
}

// ---- non-fiscal ----

TEST(DarumaNaoFiscal, ComprovanteNaFitaDetalhe) {
  // The one-call non-fiscal receipt on the FS600 goes as opening, item, subtotal, payment and
  // close. The amount is eleven digits in cents (50 as 00000005000), and the last argument 2
  // becomes ESC B2 before the text.
  AmbienteDaruma a(Modelo::FS600);
  a.ecf.EmiteComprovanteNaoFiscal("02", 50, "01", "SUPRIMENTO DE CAIXA", 2);
  const std::vector<std::string> esperado = {
      F("\xDB") + SEPs + SEPs + SEPs,
      F("\xDC") + "02" + "00000005000" + "000000000000",
      F("\xDF") + "1" + "000000000000",
      F("\xE1") + "01" + "000000005000" + SEPs,
      F("\xE2") + ESCs + "B2" + "SUPRIMENTO DE CAIXA" + SEPs,
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
  a.Limpa();
  // Only the first text and the amount go (20 as 00000002000); SUPRIMENTO and DINHEIRO do not
  // appear in the command.
  a.ecf.Suprimento("TROCO", "SUPRIMENTO", 20, "DINHEIRO");
  a.ecf.EmiteComprovanteNaoFiscalDescricao("OBS", "SANGRIA", 3, "DINHEIRO");
  // The spaces round 123 are trimmed before it goes.
  a.ecf.AbreNaoFiscal(" 123 ");
  a.ecf.CancelaNaoFiscal();
  const std::vector<std::string> mais = {
      F("\xEC") + "00000002000" + "TROCO" + SEPs,
      F("\xE3") + "00000000300" + "OBS" + SEPs,
      F("\xDB") + "123" + SEPs + SEPs + SEPs,
      F("\xE5"),
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(mais));
}

TEST(DarumaNaoFiscal, FalhaNoMeioCancela) {
  AmbienteDaruma a(Modelo::FS600);
  // The printer refuses the item: the receipt is cancelled and the refusal
  // passed on.
  a.impressora.AoReceber = [&](const std::string& cmd) {
    // Code 30 is set only for the item command, so the opening before it succeeds.
    if (cmd.rfind(F("\xDC"), 0) == 0) {
      a.impressora.ErroProximos = 1;
      a.impressora.CodigoErro = 30;
    }
  };
  FalhaCom<EVornECFSemResposta>([&] { a.ecf.EmiteComprovanteNaoFiscal("03", 5, "01", ""); },
                                "Erro retornado pela Impressora: Daruma FS-600\r\n\r\n"
                                "Comprovante NÃO Fiscal inválido ou não programado");
  // The receipt already open is cancelled, and nothing follows the cancel.
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())),
            Legivel({F("\xDB") + SEPs + SEPs + SEPs, F("\xDC") + "03" + "00000000500" + "000000000000", F("\xE5")}));
}

TEST(DarumaNaoFiscal, AberturaRecusadaNaoCancelaOUltimoCupom) {
  AmbienteDaruma a(Modelo::FS600);
  // The opening refused (the COO it is settled by is read before it goes).
  a.impressora.AoReceber = [&](const std::string& cmd) {
    // Only the opening is refused, so nothing is open to cancel.
    if (cmd.rfind(F("\xDB"), 0) == 0) {
      a.impressora.ErroProximos = 1;
      a.impressora.CodigoErro = 10;
    }
  };
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("02", 5, "01", ""), EVornECFSemResposta);
  // Only the refused opening went, with no cancel after it.
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel({F("\xDB") + SEPs + SEPs + SEPs}));
}

TEST(DarumaNaoFiscal, FS345EFS2000SoEnviamItemEPagamento) {
  // Both sets name a non-fiscal type by its letter; the FS2000 numbers its
  // payment methods with two digits, the FS345 names them by a letter.
  struct Caso {
    Modelo m;
    std::string cnf, fpg, pagamento;
  } casos[] = {
      {Modelo::FS345, "B", "A", E("\xF2") + "A"},
      {Modelo::FS2000, "C", "02", E("\xCF") + "02"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    // Adds a C totalizer to the simulator so the FS2000 case has it to post to.
    a.impressora.NaoFiscais.push_back({"C", "TROCO", false, 0});
    a.ecf.EmiteComprovanteNaoFiscal(c.cnf, 12.34, c.fpg, "OBS");
    const std::vector<std::string> esperado = {
        E("\xD9") + c.cnf + "0000000000000" + "000000001234" + SEPs,
        c.pagamento + "000000001234" + SEPs,
    };
    EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
    EXPECT_FALSE(a.D()->EmPagamento());
    // Only the totalizer named by the code receives the 12.34 (1234 cents); every other stays at
    // zero.
    for (const auto& t : a.impressora.NaoFiscais) EXPECT_EQ(t.TotalCent, t.Indice == c.cnf ? 1234 : 0) << t.Indice;
  }
}

TEST(DarumaNaoFiscal, CodigoNaFormaDoConjunto) {
  // A code of another set's form is refused before anything is sent.
  struct Caso {
    Modelo m;
    std::string cnf;
  } recusados[] = {{Modelo::FS2000, "01"}, {Modelo::FS345, "01"}, {Modelo::FS600, "A"}};
  for (const Caso& c : recusados) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    a.Limpa();
    EXPECT_FALHA_TRECHO(a.D()->RegistraItemNaoFiscal(c.cnf, 1), EVornECFCMDInvalido,
                        "Valor inválido para o campo CodCNF: " + c.cnf);
    // Quadros empty is stronger than an empty command list: not even a register read reached the
    // line.
    EXPECT_TRUE(a.impressora.Quadros.empty());
  }
  AmbienteDaruma b(Modelo::FS2000);
  // The FS2000 numbers its payment methods, so a letter is refused before sending.
  RecusadoSemEnviar(b, [&] { b.D()->EfetuaPagamentoNaoFiscal("A", 1); });
  // A letter the FS2000 does not hold goes out and the printer refuses it.
  FalhaCom<EVornECFSemResposta>([&] { b.D()->RegistraItemNaoFiscal("B", 1); },
                                "Erro retornado pela Impressora: Daruma FS-2000\r\n\r\n"
                                "Comprovante NÃO Fiscal inválido ou não programado");
  // B passes the form check, goes out, and the printer refuses it.
  EXPECT_EQ(b.Cmds().back(), E("\xD9") + "B" + "0000000000000" + "000000000100" + SEPs);
}

// FS345 set: the opening sends nothing, the item opens the receipt and the
// payment of its value finishes it; the receipt cancel reaches the last
// fiscal receipt when nothing is open.
TEST(DarumaNaoFiscal, FS345ItemRecusadoNaoCancelaOUltimoCupom) {
  AmbienteDaruma a(Modelo::FS345);
  // The COO must be unchanged afterwards, showing no cancel of the last receipt took one.
  const int coo = a.impressora.COO;
  a.impressora.AoReceber = [&](const std::string& cmd) {
    if (cmd.rfind(E("\xD9"), 0) == 0) {
      a.impressora.ErroProximos = 1;
      a.impressora.CodigoErro = 30;
    }
  };
  // The refused item is the first thing sent, so there is no open receipt to cancel.
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("B", 12.34, "A", ""), EVornECFSemResposta);
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel({E("\xD9") + "B" + "0000000000000" + "000000001234" + SEPs}));
  EXPECT_EQ(a.impressora.UltimosCuponsCancelados, 0);
  EXPECT_EQ(a.impressora.COO, coo);
}

TEST(DarumaNaoFiscal, FS345PagamentoRecusadoChegaAoChamadorECancelaOComprovante) {
  AmbienteDaruma a(Modelo::FS345);
  a.impressora.AoReceber = [&](const std::string& cmd) {
    if (cmd.rfind(E("\xF2"), 0) == 0) {
      a.impressora.ErroProximos = 1;
      // Code 38 is set only for the payment, after the item has opened the receipt.
      a.impressora.CodigoErro = 38;
    }
  };
  EXPECT_THROW(a.ecf.EmiteComprovanteNaoFiscal("B", 12.34, "A", ""), EVornECFSemResposta);
  const std::vector<std::string> esperado = {
      E("\xD9") + "B" + "0000000000000" + "000000001234" + SEPs,
      E("\xF2") + "A" + "000000001234" + SEPs,
      E("\xCE"),
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
  EXPECT_EQ(a.impressora.NaoFiscaisCancelados, 1);
  EXPECT_EQ(a.impressora.UltimosCuponsCancelados, 0);
  EXPECT_FALSE(a.D()->EmPagamento());
}

// A failure of the mirror after a step the printer took: before the payment
// the open receipt is cancelled, after it (the receipt is finished) nothing
// more reaches the printer; the failure reaches the caller either way.
TEST(DarumaNaoFiscal, FS345FalhaDoEspelhoSoCancelaOComprovanteAberto) {
  struct Caso {
    // aposItem tells whether the item command had been sent by the time the mirror fails.
    bool aposItem;         // the mirror fails once the printer has the item
    std::string operacao;  // ...in the mirror of this operation
    // Number of receipt cancels expected: one while the receipt is open after its item, none
    // before the item or once it is paid.
    int cancelados;
  };
  const Caso casos[] = {
      {false, "abrenaofiscal", 0}, {true, "abrenaofiscal", 1},  {true, "subtotalizanaofiscal", 1},
      {true, "efetuapagamento", 0}, {true, "fechanaofiscal", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.operacao + (c.aposItem ? " (after the item)" : ""));
    AmbienteDaruma a(Modelo::FS345);
    const int coo = a.impressora.COO;
    bool falhou = false;
    // Fails the named mirror operation once, at the chosen side of the item. falhou keeps the
    // cancel's own mirror from failing again.
    a.ecf.OnBobinaAdicionaLinhas = [&](const std::string&, const std::string& operacao) {
      const bool temItem = std::any_of(a.Cmds().begin(), a.Cmds().end(),
                                       [](const std::string& cmd) { return cmd.rfind(E("\xD9"), 0) == 0; });
      if (falhou || operacao != c.operacao || temItem != c.aposItem) return;
      falhou = true;
      throw Exception("espelho indisponível");
    };
    EXPECT_FALHA(a.ecf.EmiteComprovanteNaoFiscal("B", 12.34, "A", "OBS"), Exception, "espelho indisponível");
    EXPECT_EQ(std::count(a.Cmds().begin(), a.Cmds().end(), E("\xCE")), c.cancelados);
    EXPECT_EQ(a.impressora.NaoFiscaisCancelados, c.cancelados);
    EXPECT_EQ(a.impressora.UltimosCuponsCancelados, 0);
    EXPECT_EQ(a.impressora.Documento, 0);
    // The item takes one COO and each cancel another. For example, a failure in
    // subtotalizanaofiscal leaves coo + 2.
    EXPECT_EQ(a.impressora.COO, coo + (c.aposItem ? 1 : 0) + c.cancelados);
    // Finished or cancelled, the receipt no longer holds the driver in payment.
    EXPECT_FALSE(a.D()->EmPagamento());
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

// The one-call non-fiscal receipt with the item's reply lost on the line:
// the printer carried the item out, and the COO the item took shows it. The
// receipt goes on to its payment, the item never sent twice, and nothing is
// cancelled.
TEST(DarumaNaoFiscal, RespostaDoItemPerdidaApuradaPeloCOO) {
  struct Caso {
    Modelo m;
    std::string cnf, fpg, pagamento;
  } casos[] = {
      {Modelo::FS345, "B", "A", E("\xF2") + "A" + "000000001234" + SEPs},
      {Modelo::FS2000, "C", "02", E("\xCF") + "02" + "000000001234" + SEPs},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeModeloTeste(c.m));
    AmbienteDaruma a(c.m);
    a.impressora.MsPorImpressao = 0;
    // Only the FS2000 case needs the C totalizer added to the simulator.
    if (c.m == Modelo::FS2000) a.impressora.NaoFiscais.push_back({"C", "TROCO", false, 0});
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    a.impressora.AoReceber = [&](const std::string& cmd) {
      // Arms the lost reply only for the item command, so the payment that follows gets its reply.
      if (cmd.rfind(E("\xD9"), 0) != 0) return;
      linha->Respostas = 0;
      linha->FalhaNaOperacao = 1;
      linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
    };
    const int coo = a.impressora.COO;
    EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal(c.cnf, 12.34, c.fpg, ""));
    linha->FalhaNaOperacao = 0;
    EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())),
              Legivel({E("\xD9") + c.cnf + "0000000000000" + "000000001234" + SEPs, c.pagamento}));
    EXPECT_EQ(a.impressora.NaoFiscaisCancelados, 0);
    EXPECT_EQ(a.impressora.UltimosCuponsCancelados, 0);
    EXPECT_EQ(a.impressora.Documento, 0);
    // The COO went up by one, which is how the driver can tell the item was done despite the lost
    // reply.
    EXPECT_EQ(a.impressora.COO, coo + 1);
  }
}

// MFD set: a subtotal of nothing whose reply is lost changes nothing, and
// the receipt goes on; the mirror's reading of the subtotal whose reply is
// lost is asked again (a reading changes nothing on the printer), and the
// receipt goes on too: neither cancels nor fails a receipt the printer
// then finishes.
TEST(DarumaNaoFiscal, MFDRespostaPerdidaNoSubtotal) {
  const std::vector<std::string> abreEItem = {F("\xDB") + SEPs + SEPs + SEPs,
                                              F("\xDC") + "02" + "00000000750" + "000000000000",
                                              F("\xDF") + "1" + "000000000000"};
  // The second case loses the reply to the read of register 47.
  const std::string casos[] = {F("\xDF"), FSs + "R\xC8" + "047"};  // whose reply is lost
  for (const std::string& comando : casos) {
    SCOPED_TRACE(Legivel({comando}));
    AmbienteDaruma a(Modelo::FS600);
    a.impressora.MsPorImpressao = 0;
    // A mirror hook that returns normally, so no failure here comes from the mirror.
    a.ecf.OnBobinaAdicionaLinhas = [](const std::string&, const std::string&) {};
    sim::LinhaScript* linha = a.bancada.Linha("COM1");
    ASSERT_NE(linha, nullptr);
    bool armado = false;
    a.impressora.AoReceber = [&](const std::string& cmd) {
      // armado limits the loss to the first matching command, so a second read of register 47 gets
      // its reply.
      if (armado || cmd.rfind(comando, 0) != 0) return;
      armado = true;
      linha->Respostas = 0;
      linha->FalhaNaOperacao = 1;
      linha->Falha = sim::LinhaScript::TipoFalha::RespostaPerdida;
    };
    a.Limpa();
    const int gnf = a.impressora.GNF;
    std::vector<std::string> esperado = abreEItem;
    EXPECT_NO_THROW(a.ecf.EmiteComprovanteNaoFiscal("02", 7.50, "01", "OBS"));
    esperado.push_back(F("\xE1") + "01" + "000000000750" + SEPs);
    esperado.push_back(F("\xE2") + "OBS" + SEPs);
    EXPECT_EQ(a.impressora.NaoFiscaisCancelados, 0);
    // GNF up by exactly one: the receipt ran once and was neither repeated nor cancelled.
    EXPECT_EQ(a.impressora.GNF, gnf + 1);
    linha->FalhaNaOperacao = 0;
    EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
    EXPECT_EQ(a.impressora.Documento, 0);
    EXPECT_EQ(a.impressora.UltimosCuponsCancelados, 0);
  }
}

// ---- reports and linked vouchers ----

TEST(DarumaRelatorio, GerencialNaFitaDetalheEmPedacos) {
  AmbienteDaruma a(Modelo::FS600);
  a.ecf.AbreRelatorioGerencial(0);
  std::string texto;
  // Each line is 47 letters plus a newline, 48 bytes, 1440 in all.
  for (int i = 0; i < 30; ++i) texto += std::string(47, static_cast<char>('A' + i % 26)) + "\n";
  a.Limpa();
  a.D()->LinhaRelatorioGerencial(texto);
  const auto cmds = a.Cmds();
  // 30 lines of 48 bytes: 12 lines (576 bytes) fit in 619, then 12, then 6.
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0], F("\xE7") + texto.substr(0, 576) + SEPs);
  EXPECT_EQ(cmds[1], F("\xE7") + texto.substr(576, 576) + SEPs);
  EXPECT_EQ(cmds[2], F("\xE7") + texto.substr(1152) + SEPs);
  a.Limpa();
  a.ecf.FechaRelatorio();
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel({F("\xE8")}));
  EXPECT_EQ(a.D()->TipoRelatorioAberto(), ' ');
}

TEST(DarumaRelatorio, LinhaSemQuebraCortaNaColuna) {
  AmbienteDaruma a(Modelo::FS600);
  // Leaves a document open on the simulator. Register 56 is read first, and TipoRelatorioAberto
  // reports G after the line.
  a.impressora.Documento = 4;
  const std::string texto(700, 'X');
  a.D()->LinhaRelatorioGerencial(texto);
  // Wrapped at 48 columns: 14 lines of 48 and one of 28; the first 619 bytes
  // hold 12 whole lines.
  ASSERT_EQ(a.Cmds().size(), 3u);  // register 56, then two pieces
  EXPECT_EQ(a.Cmds()[0], FSs + "R\xC8" "056");
  // Twelve wrapped lines of 48 plus a newline are 588 bytes. With three bytes before the text and
  // one after, that makes 592; a thirteenth line would reach 637.
  EXPECT_EQ(a.Cmds()[1].size(), 3u + 12 * 49 + 1);
  EXPECT_EQ(a.D()->TipoRelatorioAberto(), 'G');
}

TEST(DarumaRelatorio, GerencialCadastradoOuNao) {
  AmbienteDaruma a(Modelo::FS600);
  // Index 7 is not registered, so the opening is refused before its command; 2 is registered and
  // goes as 02.
  FalhaCom<Exception>([&] { a.ecf.AbreRelatorioGerencial(7); }, "Relatório Gerencial: 07 não foi cadastrado.");
  a.Limpa();
  a.ecf.AbreRelatorioGerencial(2);
  EXPECT_EQ(SoDocumentos(a.Cmds()).back(), F("\xE6") + "02");
}

TEST(DarumaRelatorio, GerencialNaFS345EFS2000) {
  for (Modelo m : {Modelo::FS345, Modelo::FS2000}) {
    SCOPED_TRACE(NomeModeloTeste(m));
    AmbienteDaruma a(m);
    a.ecf.AbreRelatorioGerencial();
    a.D()->LinhaRelatorioGerencial("LINHA 1\nLINHA 2");
    a.ecf.FechaRelatorio();
    // The line command byte differs between the two sets; each line goes in its own command with
    // its newline.
    const char linha = m == Modelo::FS345 ? '\xD5' : '\xD7';
    const std::vector<std::string> esperado = {
        E(m == Modelo::FS345 ? "\xD3" : "\xD6"),
        E(std::string(1, linha)) + "LINHA 1\n",
        E(std::string(1, linha)) + "LINHA 2\n",
        E(m == Modelo::FS345 ? "\xD4" : "\xD8"),
    };
    EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
    EXPECT_EQ(a.ecf.Estado(), estLivre);
  }
}

TEST(DarumaRelatorio, VinculadoPorConjunto) {
  {
    AmbienteDaruma a(Modelo::FS600);
    // B becomes two-digit fields on the FS600, and the COO 123 is padded to six digits.
    a.ecf.AbreCupomVinculado("123", "B", "", 12.5);
    a.ecf.LinhaCupomVinculado("VIA DO CLIENTE");
    a.ecf.FechaRelatorio();
    const std::vector<std::string> esperado = {
        F("\xD4") + "02" + "01" + "000123" + "000000001250" + SEPs + SEPs + SEPs,
        F("\xD5") + "VIA DO CLIENTE\n" + SEPs,
        F("\xD6"),
    };
    EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
  }
  {
    AmbienteDaruma a(Modelo::FS345);
    a.ecf.AbreCupomVinculado("123", "B", "", 12.5);
    a.ecf.LinhaCupomVinculado("VIA");
    a.ecf.FechaRelatorio();
    const std::vector<std::string> esperado = {
        E("\xDB") + "A" + "B" + "000123" + "000000001250",
        E("\xD5") + "VIA\n",
        E("\xD4"),
    };
    EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
    FalhaCom<Exception>([&] { a.ecf.AbreCupomVinculado("1", "Z", "", 1); }, "Forma de Pagamento: Z não foi cadastrada.");
    FalhaCom<Exception>([&] { a.ecf.AbreCupomVinculado("1", "A", "Q", 1); },
                        "Comprovante NÃO Fiscal Vinculado: Q não cadastrado.");
    // With no voucher named, one whose description is DINHEIRO is looked for, and none exists
    // here.
    FalhaCom<Exception>([&] { a.ecf.AbreCupomVinculado("1", "A", "", 1); },
                        "Não existe nenhum Comprovante NÃO Fiscal Vinculado com a Descrição: DINHEIRO");
  }
  {
    AmbienteDaruma a(Modelo::FS2000);
    a.ecf.AbreCupomVinculado("123", "02", "", 1);
    EXPECT_EQ(SoDocumentos(a.Cmds()).back(), E("\xD5") + "02" + "000123" + "000000000100");
  }
}

// ---- drawer, cut, cheque ----

TEST(DarumaOutros, GavetaCorteECheque) {
  AmbienteDaruma a(Modelo::FS600);
  a.ecf.SetReTentar(true);
  a.ecf.AbreGaveta();
  // The drawer's commands, then ReTentar still true afterwards.
  EXPECT_EQ(Legivel(a.Cmds()), Legivel({E("p000"), E("\xE6")}));
  EXPECT_TRUE(a.D()->ReTentar());
  a.Limpa();
  a.ecf.CortaPapel();
  EXPECT_EQ(a.Cmds().back(), FSs + "N\xCA");
  // Without a cutter the cut becomes three line feeds in the command seen in the report tests.
  a.impressora.Cortador = false;
  a.Limpa();
  a.ecf.CortaPapel();
  EXPECT_EQ(a.Cmds().back(), F("\xE7") + "\n\n\n" + SEPs);

  a.Limpa();
  // The bank 1 goes as 001, and city and payee are trimmed. The date goes as day, month and
  // four-digit year with no separators. The value goes unsigned in cents: -123.45 as 000000012345.
  a.ecf.ImprimeCheque("1", -123.45, " FULANO DE TAL ", " SAO PAULO ", EncodeDate(2026, 12, 14), "OBS");
  a.ecf.CancelaImpressaoCheque();
  const std::vector<std::string> esperado = {
      E("b001"), E("cSAO PAULO") + SEPs, E("d14122026"), E("fFULANO DE TAL") + SEPs, E("v000000012345"),
      E("tOBS") + SEPs, E("mE"),
  };
  EXPECT_EQ(Legivel(SoDocumentos(a.Cmds())), Legivel(esperado));
  a.Limpa();
  // A bank that is not a number throws a conversion error before any cheque command goes.
  EXPECT_THROW(a.ecf.ImprimeCheque("X", 1, "", "", EncodeDate(2026, 1, 1)), EConvertError);
  EXPECT_TRUE(a.Cmds().empty());
}

TEST(DarumaOutros, CorteNaFS700LSempreAvanca) {
  AmbienteDaruma a(Modelo::FS600, false);
  // With this model code read on activation, the cut takes the line-feed form even though Cortador
  // was not cleared, as the drawer-and-cut test had to do.
  a.impressora.CodigoModelo = "010059";
  a.ecf.Ativar();
  a.Limpa();
  a.ecf.CortaPapel();
  EXPECT_EQ(a.Cmds().back(), F("\xE7") + "\n\n\n" + SEPs);
}

}  // namespace
