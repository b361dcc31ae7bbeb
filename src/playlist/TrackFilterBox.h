#pragma once

#include <QGroupBox>
#include <QLocale>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "draw/DrawSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class IndexWorker;
class QueryCounter;

// The part of the builder's Options that says which tracks a build draws from and how: the
// query with a short help and a live count of the tracks it matches, equal chances per artist
// or album, whole albums, ratings as weights, tracks drawn lately held back, and the action
// that indexes the track list (with its progress; the button stops it).
class TrackFilterBox : public QGroupBox {
    Q_OBJECT
public:
    // listCount: the tracks of the track list file, -1 when unknown.
    TrackFilterBox(QWidget* parent, const DrawSettings& draw, std::string trackListFile,
                   int64_t listCount, const std::function<QString(const char*)>& text);
    ~TrackFilterBox() override;

    // The draw settings with what the box shows now.
    void Apply(DrawSettings& draw) const;
    // Whether the query can be read (an empty one can).
    bool QueryReadable() const;

private:
    void AddQuery(const DrawSettings& draw);
    void AddModes(const DrawSettings& draw);
    void AddIndexAction();
    void StartCount();
    void CountFinished();
    void ed_WhereChange();
    void btn_IndexClick();
    void IndexFinished();
    void ShowIndexProgress();
    QString Number(int64_t value) const;

    std::string trackListFile_;
    int64_t listCount_;
    QLocale numbers_;  // how the language writes counts
    std::function<QString(const char*)> text_;
    QLineEdit* ed_Where = nullptr;
    QLabel* txt_WhereHelp = nullptr;
    QLabel* txt_WhereCount = nullptr;
    QComboBox* cb_Per = nullptr;
    QCheckBox* cb_Albums = nullptr;
    QCheckBox* cb_WeightRating = nullptr;
    QSpinBox* se_FreshDays = nullptr;
    QPushButton* btn_Index = nullptr;
    QProgressBar* pb_Index = nullptr;
    QLabel* txt_IndexState = nullptr;
    QTimer* countTimer_ = nullptr;
    QTimer* indexTimer_ = nullptr;
    std::unique_ptr<QueryCounter> counter_;
    bool countAgain_ = false;
    bool readable_ = true;
    std::unique_ptr<IndexWorker> indexer_;
};
