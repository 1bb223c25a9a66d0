/*
 * Compiles the room's WebSocket over TLS once, for units declaring it extern.
 */
#include "sessions.hpp"

namespace room::network {

template class room_socket<tls_stream>;

} // namespace room::network
