#pragma once
// Bytes that came from the network as they may be written to a log or a console: printable
// ASCII stays, every other byte (control characters, bytes above ASCII, the backslash itself)
// becomes \xNN, so a datagram can never forge a line or a terminal sequence.
#include <string>
#include <string_view>

std::string printableText(std::string_view bytes);
