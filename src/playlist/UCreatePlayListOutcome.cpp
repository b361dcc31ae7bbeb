// The builder window's outcomes: what a build wrote, said below the panel, and the look at
// the tracks drawn before they are written (the rest of the window is in UCreatePlayList.cpp).
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "draw/PlayingTime.h"
#include "draw/SizeTarget.h"
#include "platform/Platform.h"
#include "playlist/DrawWorker.h"
#include "playlist/UCreatePlayList.h"
#include "playlist/UPreviewPlayList.h"
#include "ui/ErrorTexts.h"
#include "ui/LanguageFile.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

// Shows how a build ended, opens its play list when asked to, and says that it has ended.
void TFrmCreatePlayList::FinishBuild(const BuildOutcome& outcome) {
    SetBuilding(false);
    using End = BuildOutcome::End;
    if (outcome.Ended == End::Written)
        pb_Prubeh->setValue(
            int(std::min<int64_t>(request_.BySize    ? pb_Prubeh->maximum()
                                  : request_.ByCount ? outcome.Tracks / progressScale_
                                                     : outcome.TotalMs / progressScale_,
                                  pb_Prubeh->maximum())));
    lastOpenFailed_ = false;
    lastOutcome_ = outcome;
    switch (outcome.Ended) {
        case End::Written:
            if (cb_Play->isChecked())
                lastOpenFailed_ = !App().Desktop->OpenFile(outcome.PlayListFile);
            break;
        case End::CannotWrite:
            // A copy cut short by a full or pulled stick says below what is whole there.
            if (!request_.Copy.Folder.empty() && outcome.Copied.NotCopied > 0) {
                App().Desktop->ShowError(this, ErrorMessageText(outcome.ErrorMessage));
                break;
            }
            [[fallthrough]];
        case End::ListUnreadable:
        case End::Failed:
            lastOutcome_.reset();
            App().Desktop->ShowError(this, ErrorMessageText(outcome.ErrorMessage));
            break;
        case End::BadTarget:
            lastOutcome_.reset();
            App().Desktop->Beep();
            break;
        case End::AskToReplace:
            // The stick holds a file of the user's where its play list goes; the space
            // sufficed and nothing has changed yet.
            lastOutcome_.reset();
            if (AskToReplace(outcome.PlayListFile)) {
                request_.Copy.AskFirst = false;  // the same draw again, now to be written
                RunRequest();
                return;
            }
            break;
        case End::Stopped:
        case End::NoUsableTrack:
            break;
    }
    ShowOutcome();
    Q_EMIT BuildEnded();
}

QString TFrmCreatePlayList::OutcomeText() const {
    const BuildOutcome& outcome = *lastOutcome_;
    const QString time = Latin(FormatPlayingTime(outcome.TotalMs));
    const bool byCount = request_.ByCount;
    auto said = [this, &outcome](const char* key, const QStringList& rest) {
        return FormatText(CountedTextFor(key, outcome.Tracks),
                          QStringList{numbers_.toString(qlonglong(outcome.Tracks))} + rest);
    };
    const bool cutShort = !request_.Copy.Folder.empty() && outcome.Copied.NotCopied > 0;
    if (outcome.Ended == BuildOutcome::End::Stopped)
        return Text(cutShort ? "CopyStopped" : "BuildStopped");
    if (outcome.Ended == BuildOutcome::End::CannotWrite)
        return Text("CopyFailed");
    if (outcome.Ended == BuildOutcome::End::NoUsableTrack)
        return Text("NoUsableTrack");
    if (request_.BySize) {
        const QString size = Latin(FormatSize(outcome.TotalBytes));
        return said(outcome.TargetReached ? "WrittenBySize" : "SizeNotReached", {size});
    }
    if (!outcome.TargetReached)
        return byCount ? said("CountNotReached", {}) : said("TimeNotReached", {time});
    if (outcome.MissedFit(request_))
        return said("FitNotReached",
                    {time, Latin(FormatSignedMinutes(outcome.TotalMs - request_.Target))});
    return byCount ? said("WrittenByCount", {}) : said("WrittenByTime", {time});
}

void TFrmCreatePlayList::ShowOutcome() {
    QString text;
    if (lastOutcome_) {
        text = OutcomeText() + CopyText();
        if (lastOpenFailed_)
            text += QLatin1Char('\n') + Text("CannotOpen");
    }
    txt_Result->setText(text);
    FitResult();
}

// The form of a counted text for count tracks.
QString TFrmCreatePlayList::CountedTextFor(const char* key, int64_t count) const {
    return Text(CountedKey(key, CountFormOf(count)).c_str());
}

bool TFrmCreatePlayList::Building() const {
    return worker_ || drawWorker_ || preview_;
}

// The draw of a build that shows its tracks before they are written.
void TFrmCreatePlayList::StartDraw() {
    drawWorker_ = std::make_unique<DrawWorker>(request_);
    drawWorker_->Start(this, [this] { DrawFinished(); });
}

void TFrmCreatePlayList::DrawFinished() {
    ShowProgress();
    progressTimer_->stop();
    const std::unique_ptr<DrawWorker> worker = std::exchange(drawWorker_, nullptr);
    DrawnPlayList drawn = worker->TakeDrawn();
    const BuildOutcome outcome = worker->Outcome();
    if (!drawn.Ready()) {
        FinishBuild(outcome);  // stopped, nothing usable, or the list unreadable
        return;
    }
    preview_ = new TFrmPreviewPlayList(
        this, request_, std::move(drawn), [this](const char* key) { return Text(key); }, numbers_);
    preview_->setAttribute(Qt::WA_DeleteOnClose);
    connect(preview_, &QDialog::finished, this, [this] { PreviewClosed(); });
    preview_->setWindowModality(Qt::WindowModal);
    preview_->open();
}

// Saved, the outcome of the write; given up, as a stopped build: nothing was written.
void TFrmCreatePlayList::PreviewClosed() {
    BuildOutcome outcome;
    outcome.Ended = BuildOutcome::End::Stopped;
    if (preview_ && preview_->Written())
        outcome = *preview_->Written();
    preview_ = nullptr;
    FinishBuild(outcome);
}
