#pragma once
// The product's UTF-16 texts and Qt's strings.
#include <string>
#include <string_view>

#include <QString>

namespace ui::qt {

inline QString qs(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
inline std::u16string u16(const QString& text) { return text.toStdU16String(); }

} // namespace ui::qt
