/*
 * Paints widgets from the application's palette and repeats this when the palette changes. Each
 * Paint function hands a closure to the one PaletteFollower, which runs it at once and keeps it
 * for later changes. The closures read the palette when they run, not when they are made, which is
 * what lets them follow a theme. PaintAccent also passes its colour through ReadableOn, which
 * compares contrast and shifts the lightness where needed.
 */
#include "ui/ThemeColours.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Paints the widgets again when the application's palette changes (a new theme).
class PaletteFollower : public QObject {
public:
    // The follower is a child of qApp and is deleted with it. The QPointer then reads null, so a
    // later application object gets a new follower; a plain static pointer would dangle.
    static PaletteFollower& Instance() {
        static QPointer<PaletteFollower> follower;
        if (!follower) {
            follower = new PaletteFollower(qApp);
            qApp->installEventFilter(follower);
        }
        return *follower;
    }

    // Entries of deleted widgets are swept out here, so the list does not grow with every window
    // opened and closed. A widget may have several entries; they run in the order added, so the
    // later one wins where two set the same role.
    void Follow(QWidget* widget, std::function<void()> paint) {
        std::erase_if(entries_, [](const Entry& entry) { return !entry.Widget; });
        paint();
        entries_.push_back({widget, std::move(paint)});
    }

protected:
    // A filter on qApp sees the events of every object in the application, hence the test of
    // watched. Returning false lets the event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            for (const Entry& entry : entries_)
                if (entry.Widget)
                    entry.Paint();
        return false;
    }

private:
    using QObject::QObject;
    struct Entry {
        QPointer<QWidget> Widget;
        std::function<void()> Paint;
    };
    std::vector<Entry> entries_;
};

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                            QPalette::Disabled};

// Relative luminance: 0 for black, 1 for white. The channels are made linear before they are
// weighted.
double Luminance(const QColor& colour) {
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

}  // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = Luminance(first);
    const double b = Luminance(second);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background) {
    if (ContrastRatio(wanted, background) >= kReadableContrast)
        return wanted;
    // Toward white on a dark background, toward black on a light one, in steps of lightness.
    const bool lighter = Luminance(background) < 0.5;
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    wanted.toHsl().getHslF(&hue, &saturation, &lightness);
    hue = std::max(hue, 0.0f);  // a grey has none
    for (int step = 1; step <= 20; ++step) {
        const float towards = lighter ? 1.0f : 0.0f;
        // White wanted on white starts at lightness 1 and darkens by 0.05 a step: 0.6 gives a
        // contrast of about 2.85, 0.55 about 3.35, so step 9 is returned.
        const float l = lightness + (towards - lightness) * float(step) / 20.0f;
        const QColor candidate = QColor::fromHslF(hue, saturation, l).toRgb();
        if (ContrastRatio(candidate, background) >= kReadableContrast)
            return candidate;
    }
    return lighter ? QColor(Qt::white) : QColor(Qt::black);
}

void PaintWith(QWidget* widget, QPalette::ColorRole background, QPalette::ColorRole text) {
    // Without this a plain child widget would not fill its background, and the Window colour set
    // below would not show.
    widget->setAutoFillBackground(true);
    PaletteFollower::Instance().Follow(widget, [widget, background, text] {
        const QPalette theme = QApplication::palette();
        // Starts from the widget's own palette, so roles not set here keep their colours. The
        // captured widget pointer is not tested, because the follower skips the entries of deleted
        // widgets.
        QPalette palette = widget->palette();
        for (QPalette::ColorGroup group : kGroups) {
            palette.setColor(group, QPalette::Window, theme.color(group, background));
            palette.setColor(group, QPalette::WindowText, theme.color(group, text));
        }
        widget->setPalette(palette);
    });
}

void PaintAsPane(QWidget* widget) {
    PaintWith(widget, QPalette::Base, QPalette::Text);
}

void PaintAccent(QWidget* widget, const QColor& wanted, QPalette::ColorRole background) {
    PaletteFollower::Instance().Follow(widget, [widget, wanted, background] {
        const QPalette theme = QApplication::palette();
        QPalette palette = widget->palette();
        // Disabled is left out, so a disabled widget keeps its own text colour for that state.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::WindowText,
                             ReadableOn(wanted, theme.color(group, background)));
        widget->setPalette(palette);
    });
}
