#pragma once
// The locale's date form (platform::localeDateTimeForm) as a display format of Qt's date and time
// editors, so that the date pickers write a date as every other window of the product does.
#include <string_view>

#include <QString>

namespace ui::qt {

// A strftime pattern of plain conversions as Qt's display format; literal text is quoted and a
// conversion without a counterpart is left out.
QString qtDisplayFormat(std::string_view strftimePattern);
// The date pickers' format: the locale's short date.
QString pickerDateFormat();

} // namespace ui::qt
