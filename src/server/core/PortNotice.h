#pragma once
// Tells the user that the server's port is taken (DLG_KREL_PORTOCCUPY with the port, caption
// DLG_KREL_TITLE): a message box through the prompt service where the windows installed one,
// else a line on stderr and in the debug log.
#include <cstdint>

void reportPortOccupied(std::uint16_t port);
