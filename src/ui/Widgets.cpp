#include "ui/Widgets.h"

#include <QDir>
#include <QSpinBox>
#include <algorithm>

long long SpinValue(const QSpinBox* spin) {
    bool ok = false;
    const qlonglong value = spin->cleanText().trimmed().toLongLong(&ok);
    if (!ok)
        return spin->minimum();
    return std::clamp<qlonglong>(value, spin->minimum(), spin->maximum());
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

QIcon ProgramIcon(const char* name) {
    QIcon icon;
    const QString file = QLatin1String(name) + QStringLiteral(".png");
    const QDir sizes(QStringLiteral(":/icons"));
    for (const QString& size : sizes.entryList(QDir::Dirs))
        icon.addFile(sizes.filePath(size + QLatin1Char('/') + file));
    return icon;
}
