#include "ui/Widgets.h"

#include <QSpinBox>
#include <algorithm>

long long SpinValue(const QSpinBox* spin) {
    bool ok = false;
    const qlonglong value = spin->cleanText().trimmed().toLongLong(&ok);
    if (!ok)
        return spin->minimum();
    return std::clamp<qlonglong>(value, spin->minimum(), spin->maximum());
}

QString WithoutAccessKey(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

QString FormatText(const QString& format, const QStringList& arguments) {
    QString text;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar kind = format[i + 1];
            if (kind == QLatin1Char('%')) {
                text += c;
                ++i;
                continue;
            }
            if ((kind == QLatin1Char('d') || kind == QLatin1Char('s')) && next < arguments.size()) {
                text += arguments[next++];
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}
