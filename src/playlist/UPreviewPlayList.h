#pragma once

#include <QDialog>
#include <QLocale>
#include <functional>
#include <memory>
#include <optional>

#include "draw/BuildJob.h"

class DrawWorker;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class PreviewModel;

// The look at a play list before it is written: the tracks drawn, each with its length (and
// by size what it takes), and their total. "Draw again" draws anew, "Remove" takes the
// selected lines out, "Save" writes the play list as the build would have; Cancel writes
// nothing. The draw again and the write run away from the window's thread, and Cancel (Stop
// meanwhile) or Esc stops them. Shown window-modal over the builder, which gives it the
// build's request and the tracks its first draw took.
class TFrmPreviewPlayList : public QDialog {
    Q_OBJECT
public:
    // text gives the builder's language text of a key (section Korvalen); numbers writes
    // counts as the language does.
    TFrmPreviewPlayList(QWidget* parent, BuildRequest request, DrawnPlayList drawn,
                        std::function<QString(const char*)> text, QLocale numbers);
    ~TFrmPreviewPlayList() override;

    // Handlers.
    void btn_DrawAgainClick();
    void btn_RemoveClick();
    void btn_SaveClick();
    void btn_CancelClick();

    // Whether a draw again or the write runs.
    bool Working() const { return worker_ != nullptr; }
    const DrawnPlayList& Drawn() const { return drawn_; }
    // After the dialog was accepted: what the write did (written or failed).
    const std::optional<BuildOutcome>& Written() const { return written_; }
    // The request of the tracks shown (its seed is that of the last draw).
    const BuildRequest& Request() const { return request_; }

    void reject() override;

Q_SIGNALS:
    // A draw again or the write has ended.
    void WorkEnded();

private:
    void ShowDrawn();
    void SetWorking(bool working);
    void StartWorker(std::unique_ptr<DrawWorker> worker);
    void WorkFinished();
    void ShowProgress();
    QString TotalText() const;

    BuildRequest request_;
    DrawnPlayList drawn_;
    std::function<QString(const char*)> text_;
    QLocale numbers_;
    std::optional<BuildOutcome> written_;
    std::unique_ptr<DrawWorker> worker_;  // stopped and waited for with the window: nothing written
    QTimer* progressTimer_ = nullptr;

    PreviewModel* model_ = nullptr;
    QLabel* txt_Total = nullptr;
    QTableView* lv_Tracks = nullptr;
    QProgressBar* pb_Work = nullptr;
    QPushButton* btn_DrawAgain = nullptr;
    QPushButton* btn_Remove = nullptr;
    QPushButton* btn_Save = nullptr;
    QPushButton* btn_Cancel = nullptr;
};
