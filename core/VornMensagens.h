#pragma once
// Texts that several drivers share.

namespace vorn {

// The cable hint that the handshake errors append, after a blank line, before
// the retry question "LerACK".
inline constexpr const char* MsgVerificaCabos =
    "Se o problema persistir, verifique os cabos, ou\r\n"
    "experimente desligar a impressora durante 5 seg,\r\n"
    "liga-la novamente, e repetir a operação...";

}  // namespace vorn
