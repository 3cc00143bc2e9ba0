/*
 * Translates a strftime pattern in one pass: plain characters gather in `literal`, which is quoted
 * and written out before each translated conversion and once at the end.
 */
#include "ui/qt/DateFormat.h"

#include <QStringList>

#include "platform/text/DateText.h"

namespace ui::qt {

namespace {

// Case carries meaning on both sides: 'm' is the month and gives "MM", 'M' the minute and gives
// "mm". Null means no counterpart.
const char* qtSection(char conversion) {
    switch (conversion) {
    case 'd': return "dd";
    case 'e': return "d";
    case 'm': return "MM";
    case 'b': return "MMM";
    case 'B': return "MMMM";
    case 'y': return "yy";
    case 'Y': return "yyyy";
    case 'a': return "ddd";
    case 'A': return "dddd";
    case 'H': return "HH";
    case 'k': return "H";
    case 'I': return "hh";
    case 'l': return "h";
    case 'M': return "mm";
    case 'S': return "ss";
    case 'p': return "AP";
    default: return nullptr;
    }
}

} // namespace

// For example, "%d/%m/%Y" becomes dd'/'MM'/'yyyy.
QString qtDisplayFormat(std::string_view pattern) {
    QString out;
    QString literal;
    // Text in quotes; a quote itself as two quotes outside them.
    auto flushLiteral = [&] {
        const QStringList runs = literal.split(QLatin1Char('\''));
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (i > 0) out += QStringLiteral("''");
            if (!runs[i].isEmpty()) out += QLatin1Char('\'') + runs[i] + QLatin1Char('\'');
        }
        literal.clear();
    };
    const QString text = QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A percent sign at the very end has no conversion after it and stays literal.
        if (text[i] != QLatin1Char('%') || i + 1 == text.size()) {
            literal += text[i];
            continue;
        }
        const QChar c = text[++i];
        if (c == QLatin1Char('%')) {
            literal += c;
            continue;
        }
        // The limit of 128 keeps the cast to char exact. An unknown conversion does not flush, so
        // the text around it joins: "%d-%j-%Y" gives dd'--'yyyy.
        if (const char* section = c.isLetter() && c.unicode() < 128 ? qtSection(static_cast<char>(c.unicode())) : nullptr) {
            flushLiteral();
            out += QLatin1String(section);
        }
    }
    flushLiteral();
    return out;
}

QString pickerDateFormat() { return qtDisplayFormat(platform::localeDateTimeForm().date); }

} // namespace ui::qt
