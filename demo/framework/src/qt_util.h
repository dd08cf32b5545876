// Conversions between the framework's UTF-8 strings and Qt's.
#ifndef QFW_QT_UTIL_H
#define QFW_QT_UTIL_H

#include <QString>
#include <string>
#include <string_view>

namespace qfw {

inline QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQ(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// Multi-line edits hold '\n'; the program sees CR LF, as the edit controls
// it was written for give and take.
inline QString CrLfToLf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

inline QString LfToCrLf(QString text) {
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// The part of a prompt string before its tool tip.
inline std::string PromptPart(const std::string &text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace qfw

#endif
