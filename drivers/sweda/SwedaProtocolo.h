#pragma once
// The classic Sweda text protocol as pure functions, testable without a line:
// the frame (ESC "." command "}"), the completion test of a reply, the
// decoding of the printer's answers (".+" success with its counter, ".-"
// refusals, ".-P" link statuses), the model letter and version that give the
// sub-model, the status register "28" and the lines of a report captured over
// the line.
#include <functional>
#include <string>

#include "core/VornECFRegistros.h"
#include "platform/DataHora.h"
#include "platform/Texto.h"

namespace vorn::sweda {

// Sub-models the operations branch on.
enum SubModelo : int { SubNenhum = 0, SubA = 1, SubB = 2, SubC = 3, SubD = 4, SubST = 5 };

// ESC "." + command + "}". No length, no check byte.
std::string MontaQuadro(const std::string& cmd);

// A text for a field of a frame: control bytes and the frame's end mark "}"
// become blanks, so no byte can end the frame or shift a field. Shared by the
// Sweda and Quattro drivers.
std::string TextoQuadro(const std::string& s);
// Free text printed line by line: the line breaks stay (CR LF and a lone CR
// become LF), every other control byte and the end mark become blanks.
std::string TextoLinhasQuadro(const std::string& s);

// The reply without the blanks and control bytes in front of it.
std::string LimpaInicio(const std::string& resposta);

// A reply is complete when it is longer than two characters and ends with
// "}\r\n" or has "}" among its last two characters.
bool RespostaCompleta(const std::string& resposta);

// Characters 3-6 of a success reply when they are the printer's command
// counter (four digits); empty otherwise. Register replies (".+C", ".+T")
// carry the register kind there, not a counter, and a reply cut short carries
// none: neither may stand for the counter a paper-end status is compared with.
std::string ContadorResposta(const std::string& resposta);

// The paper-end mark of a link status (".-P" with "5" in character 6): did
// the command run? The printer's counter (characters 9-12) moved past the
// counter of the last success only if it did. Without a known counter (or a
// counter in the status) nothing proves it ran, and an item that was not
// registered must never count as sold. The status query (`consulta`) changes
// nothing at the printer, so there the mark is only a notice. Shared by the
// Sweda and Quattro drivers.
bool ExecutouComFimDePapel(const std::string& resposta, const std::string& contadorAnterior, bool consulta);

// What a reply says, decoded.
struct Decodificada {
  std::string Erro;          // error text (empty: success)
  bool Verifique = false;    // the link checklist goes after the text
  bool PoucoPapel = false;   // paper is running out, the command ran
  std::string Contador;      // the counter to keep from now on (empty: keep the old one)
};

// Decodes a cleaned reply; a reply of no known form (".+", ".-", or the end
// mark ".]" of a report block) is an error. `letraModelo` is the model letter (character 5 of a
// link status means nothing on letter "B"); `contadorAnterior` the counter of
// the last success; `consulta` marks the status query, which changes nothing
// at the printer, so a paper-end mark there is only a notice.
Decodificada DecodificaResposta(const std::string& resposta, char letraModelo, const std::string& contadorAnterior,
                                bool consulta);

// The checklist appended to link failures.
std::string TextoVerifique();

// Model name of a model letter ("???" for an unknown one).
std::string NomeModeloLetra(char letra);

// The version as the identification weighs it: "1.A" counts as "1.0"; read
// as a number with the local separator, times ten (0 when unreadable).
int PesoVersao(const std::string& versao);

// The sub-model of a model letter and version, with the suffix the model text
// takes and what the printer is.
struct Identificacao {
  int SubModelo = SubNenhum;
  std::string Sufixo;  // " (A)" ... " (ST)"
  bool Arredonda = false;
  bool MFD = false;    // keeps an electronic journal, thermal head
};
Identificacao IdentificaSubModelo(char letra, const std::string& versao);

// The status register "28", read around its "!" at position P.
struct Status {
  bool Valido = false;  // the reply holds "!"
  int P = 0;
  double Subtotal = 0;
  double Restante = 0;     // still to pay
  double NaoFiscal = 0;    // value of the open non-fiscal receipt
  char Letra = ' ';        // status letter, upper case
  std::string Documento;   // open document, trimmed, upper case
  std::string SubEstado;   // two characters after the document, trimmed
  char FlagX = ' ';
  char FlagZ = ' ';
  std::string DataHora;    // ddmmyyhhnn after the "!"
  bool HorarioVerao = false;
};
// Status letter at character 7 on sub-models 0 and 1, else 10.
int PosicaoLetraStatus(int subModelo);
Status LeStatus(const std::string& resposta, int subModelo);
// The printer state a status register gives; `totalPagoAcumulado` >= 0 means
// the driver counts payments of an open receipt.
TVornECFEstado EstadoDoStatus(const Status& s, double totalPagoAcumulado);

// The position a new tax rate takes: `posicao` when it reads as 1 to 15,
// else the first position from 1 that `livre` says neither "T" nor "S" code
// uses; 16 when there is none. Shared by the Sweda and Quattro drivers.
int PosicaoNovaAliquota(const std::string& posicao, const std::function<bool(int)>& livre);

// A money field in cents (blanks around it allowed, a sign in front); 0 when
// it is not a number.
double Dinheiro(const std::string& campo);
// The same for a figure that must be there: a field that is not a number
// raises EVornECFSemResposta naming the printer (`modelo`) and the register.
double DinheiroExigido(const std::string& campo, const std::string& registrador, const std::string& modelo);
// An integer field re-written zero-filled to `digitos` (0 when not a number).
std::string NumeroComZeros(const std::string& campo, int digitos);

// The item number of a "28" reply: characters de..ate as an integer. A reply
// that is no status, or a field that is no number, is a reply the printer
// did not mean: EVornECFSemResposta names it, never a 0 or a bare conversion
// failure.
int UltimoItemDaResposta(const std::string& resposta, int de, int ate, const std::string& modelo);

// "ddmmyy" and optionally "hhnn" as a date-time; 0 when the date is no date.
// An unreadable hour or minute counts as 0.
TDateTime DataDDMMYY(const std::string& ddmmyy, const std::string& hhnn);

// A report sent over the line block by block: `envia` runs one command and
// answers its reply; the report command first, then "++" until a block holds
// the end mark ".]}". At most `maxBlocos` blocks: a printer that never ends
// the report is reported (EVornECFSemResposta naming `modelo`), not looped on.
// A "++" that fails is passed on too (the caller ends the transfer with "41"
// first): the blocks that arrived are a report cut short, and handing them
// back as the whole reading would report a failure as success.
// The joined text, for LinhasCapturadas. Shared by the Sweda and Quattro
// drivers.
std::string CapturaBlocos(const std::function<std::string(const std::string&)>& envia, const std::string& comando,
                          int maxBlocos, const std::string& modelo);

// Lines of a report captured block by block: the end marks ".]}" removed,
// the text cut at each "}", the ".+" and counter in front of a line dropped.
// A last piece with no "}" after it is kept whole: no end mark stands in its
// last character, which is text like the rest.
TLinhas LinhasCapturadas(std::string texto);

}  // namespace vorn::sweda
