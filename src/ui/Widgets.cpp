#include "ui/Widgets.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <algorithm>

long long SpinValue(const QSpinBox* spin) {
    bool ok = false;
    const qlonglong value = spin->cleanText().trimmed().toLongLong(&ok);
    if (!ok)
        return spin->minimum();
    return std::clamp<qlonglong>(value, spin->minimum(), spin->maximum());
}

QScrollArea* InScrollArea(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // The content keeps the window's colours, not those of a list.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

QSize WholeSize(QWidget* window, QScrollArea* area) {
    const QSize around = window->sizeHint() - area->sizeHint();
    const int scrollBar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return around + area->widget()->sizeHint() + QSize(scrollBar, 0);
}

QRect ScreenArea(const QWidget* widget) {
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen->availableGeometry();
}

void FitToScreen(QWidget* window, QSize wanted) {
    const QWidget* placed = window->parentWidget() ? window->parentWidget()->window() : window;
    // A frame not made yet is counted as a usual title bar and border.
    QSize frame = window->frameGeometry().size() - window->size();
    if (frame.isEmpty())
        frame = QSize(2 * 4, window->fontMetrics().height() * 2 + 4);
    window->resize(wanted.boundedTo(ScreenArea(placed).size() - frame));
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

QIcon ProgramIcon(const char* name) {
    QIcon icon;
    const QString file = QLatin1String(name) + QStringLiteral(".png");
    const QDir sizes(QStringLiteral(":/icons"));
    for (const QString& size : sizes.entryList(QDir::Dirs))
        icon.addFile(sizes.filePath(size + QLatin1Char('/') + file));
    return icon;
}
