#pragma once
// Texts that several drivers share.

namespace vorn {

// The cable hint that the handshake errors append, after a blank line, before
// the retry question "LerACK".
inline constexpr const char* MsgVerificaCabos =
    "Se o problema persistir, verifique os cabos, ou\r\n"
    "experimente desligar a impressora durante 5 seg,\r\n"
    "liga-la novamente, e repetir a operação...";

// After a failure whose outcome the library cannot know (a reply lost, cut or
// damaged, the operator's "No" to the retry question), it asks the printer
// what it holds before it undoes anything; when that answer cannot be read
// either, the document is left as it is and the caller gets this text.
inline constexpr const char* MsgEstadoDocumentoDesconhecido =
    "Estado do documento desconhecido: não foi possível saber se o ECF o concluiu. "
    "Verifique o ECF: um cupom que ficou aberto pode ser recuperado com RestauraEstadoLivre.";

}  // namespace vorn
