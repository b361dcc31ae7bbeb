#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/Settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class QSpinBox;
class TrackFilterBox;

// The builder's Options dialog: how a time build ends, which tracks must not follow one
// another, fresh tracks, remembered lengths, relative paths and how a copy to a stick goes. It
// shows the settings it is given; OK hands the ones chosen to Chosen(), Cancel changes nothing.
class TFrmDrawOptions : public QDialog {
    Q_OBJECT
public:
    // text gives the builder's language text of a key (section Korvalen).
    // trackListFile and listCount (-1: unknown) are those of the track list the filter counts.
    TFrmDrawOptions(QWidget* parent, const BuilderSettings& settings,
                    const std::function<QString(const char*)>& text,
                    const std::string& trackListFile = "", int64_t listCount = -1);

    // The settings as the dialog shows them now.
    BuilderSettings Chosen() const;

private:
    std::vector<QRadioButton*> Group(const char* caption, std::initializer_list<const char*> keys,
                                     int checked);
    void AddSpreadDistance();
    void AddCopyOptions();

    BuilderSettings settings_;
    QVBoxLayout* options_ = nullptr;  // the options, in scroll_
    QScrollArea* scroll_ = nullptr;
    TrackFilterBox* gb_Filter = nullptr;
    std::function<QString(const char*)> text_;
    std::vector<QRadioButton*> fits_;
    std::vector<QRadioButton*> spreads_;
    QSpinBox* se_SpreadDistance = nullptr;
    QSpinBox* se_FreshLists = nullptr;
    QCheckBox* cb_RememberLengths = nullptr;
    QCheckBox* cb_RelativePaths = nullptr;
    QCheckBox* cb_CopyFlat = nullptr;
    QCheckBox* cb_CopyAdd = nullptr;
    QLineEdit* ed_CopyPlayList = nullptr;
    QComboBox* cb_CopyFormat = nullptr;
};
