// The Bematech family in the shared harnesses: a new-generation thermal
// printer with documents and tables.
#include "sim/Familias.h"
#include "sim/bematech/SimBematech.h"
#include "sim/bematech/SimBematechDocumentos.h"
#include "sim/bematech/SimBematechTabelas.h"

namespace vorn::sim {

namespace {

// Member initializers build docs and tabelas from *this before the constructor body runs, so they
// exist before the new-generation thermal preset sets the identity.
struct BematechCompleta : SimBematech {
  BematechCompleta() { ConfiguraNovaGeracaoTermica(); }
  SimBematechDocumentos docs{*this};
  SimBematechTabelas tabelas{*this, docs};
};

}  // namespace

// Registers the family under "bematech". The status command "\x13" comes with two actions: one
// clears ImprimindoAteMs, so the stock handler answers with its status pair again; the other swaps
// in a handler that answers every status command with the handshake byte alone.
REGISTRA_FAMILIA_SIMULADA({"bematech",
                           ecfBematech,
                           [] { return std::make_unique<BematechCompleta>(); },
                           {},
                           {},
                           {"\x13",  // status
                            [](SimImpressora& s) { static_cast<SimBematech&>(s).ImprimindoAteMs = 0; },
                            [](SimImpressora& s) {
                              // Replacing the map entry overrides the status handler that the
                              // SimBematech constructor registered under the same key.
                              static_cast<SimBematech&>(s).Comandos["\x13"] = [](const std::string&) {
                                SimBematech::Resposta r;
                                r.SoHandshake = true;
                                return r;
                              };
                            }}});

}  // namespace vorn::sim
