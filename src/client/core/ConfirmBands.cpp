/*
 * Splits a client area into bands from two scaled heights, the middle taking what they leave. At
 * 192 dpi the header is 120 pixels and the footer 90, so a client 400 high has a middle of 190.
 */
#include "client/core/ConfirmBands.h"

#include "ui/core/DpiState.h"

std::int32_t confirmHeaderHeight(std::int32_t dpiY) { return mulDiv(60, dpiY, 96); }
std::int32_t confirmFooterHeight(std::int32_t dpiY) { return mulDiv(45, dpiY, 96); }

ConfirmBands confirmBands(const UiRect& client, std::int32_t dpiY) {
    ConfirmBands b;
    b.header = {client.left, client.top, client.right, client.top + confirmHeaderHeight(dpiY)};
    b.footer = {client.left, client.bottom - confirmFooterHeight(dpiY), client.right, client.bottom};
    b.middle = {client.left, b.header.bottom, client.right, b.footer.top};
    return b;
}
