// The builder window's build by size and its copy to a stick (the rest of the window is in
// UCreatePlayList.cpp).
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "draw/PlayingTime.h"
#include "draw/SizeTarget.h"
#include "files/FileIo.h"
#include "platform/Platform.h"
#include "playlist/UCreatePlayList.h"
#include "ui/Guard.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

// The bar's steps in a build by size: a share of the target, of the list, or of the copy.
constexpr int kSizeSteps = 1000;

}  // namespace

void TFrmCreatePlayList::rb_SizeClick() {
    rb_CountRandom->setChecked(false);
    rb_Time->setChecked(false);
    rb_Size->setChecked(true);
    for (QWidget* control : std::initializer_list<QWidget*>{
             txt_RandomCountFiles, se_Random, txt_Dvojtecka, txt_TimeRandom, se_Hour, se_Min})
        control->setEnabled(false);
    se_Size->setEnabled(true);
    txt_SizeFiles->setEnabled(true);
}

// With a copy folder the field goes down to 0, shown as the free space of that folder.
void TFrmCreatePlayList::ShowSizeChoice() {
    se_Size->setSpecialValueText(Text("SizeFree"));
    se_Size->setMinimum(settings_.Copies() ? 0.0 : kMinSizeMegabytes);
}

// The copy row shows the folder also while the box is off, kept for the next copy.
void TFrmCreatePlayList::ShowCopyChoice() {
    cb_CopyTo->setChecked(settings_.CopyOut);
    if (QFile::encodeName(ed_CopyFolder->text()).toStdString() != settings_.CopyFolder)
        ed_CopyFolder->setText(QFile::decodeName(settings_.CopyFolder.c_str()));
    const bool open = settings_.CopyOut && cb_CopyTo->isEnabled();
    ed_CopyFolder->setEnabled(open);
    btn_CopyFolder->setEnabled(open);
    ShowSizeChoice();
    ShowBuildCaption();
}

// The build button says what it does: build, or copy to the stick, and play or not.
void TFrmCreatePlayList::ShowBuildCaption() {
    const bool play = cb_Play->isChecked();
    btn_Random->setText(settings_.Copies() ? (play ? CopyPlay : CopyOnly)
                                           : (play ? RandomPlay : RandomOnly));
    FitButtons();
}

void TFrmCreatePlayList::cb_CopyToClick() {
    settings_.CopyOut = cb_CopyTo->isChecked();
    if (settings_.CopyOut && settings_.CopyFolder.empty()) {
        btn_CopyFolderClick();  // a copy needs a folder: chosen now, or the box stays off
        return;
    }
    WriteSettings(this, [this](Settings& settings) { settings.SetBuilder(settings_); });
    ShowCopyChoice();
}

void TFrmCreatePlayList::btn_CopyFolderClick() {
    const std::optional<std::string> folder =
        App().Desktop->ChooseFolder(this, Text("ChooseCopyFolder"), settings_.CopyFolder);
    if (folder) {
        settings_.CopyFolder = *folder;
        settings_.CopyOut = true;
        WriteSettings(this, [this](Settings& settings) { settings.SetBuilder(settings_); });
    } else if (settings_.CopyFolder.empty()) {
        settings_.CopyOut = false;
    }
    ShowCopyChoice();
}

// A folder typed keeps the bytes it was shown with as long as its text did not change, so
// that a name that is not valid UTF-8 stays as it was chosen.
void TFrmCreatePlayList::CopyFolderEdited() {
    const QString text = ed_CopyFolder->text().trimmed();
    if (text == QFile::decodeName(settings_.CopyFolder.c_str()))
        return;
    settings_.CopyFolder = QFile::encodeName(text).toStdString();
    if (settings_.CopyFolder.empty())
        settings_.CopyOut = false;
    WriteSettings(this, [this](Settings& settings) { settings.SetBuilder(settings_); });
    ShowCopyChoice();
}

// The overwrite question, naming the file it asks about; true for Yes.
bool TFrmCreatePlayList::AskToReplace(const std::string& path) {
    return App().Desktop->AskYesNo(
        this, OverrideAskCaption,
        OverrideAskText + QStringLiteral("\n\n") + QFile::decodeName(path.c_str()),
        /*noIsDefault=*/true);
}

// "Copying track 3 of 44: 12.0 MB of 672.0 MB, 0:45 left".
QString TFrmCreatePlayList::CopyProgressText(const CopyProgress& progress) {
    if (!copyClock_.isValid())
        copyClock_.start();
    const int64_t total = progress.TracksTotal;
    QString text = FormatText(
        Text("CopyProgress"),
        {QString::number(std::min<int64_t>(progress.TracksDone + 1, std::max<int64_t>(total, 1))),
         QString::number(total), QString::fromLatin1(FormatSize(progress.BytesDone)),
         QString::fromLatin1(FormatSize(progress.BytesTotal))});
    if (const std::optional<int64_t> left = CopySecondsLeft(progress.BytesDone, progress.BytesTotal,
                                                            double(copyClock_.elapsed()) / 1000);
        left && *left > 0)
        text += FormatText(Text("CopyTimeLeft"),
                           {QString::fromLatin1(FormatPlayingTime(*left * 1000).c_str())});
    return text;
}

// The target of a build by size as korvalen-cli reads "--size <MB>M" or "--size free", and
// the copy folder of the Options.
void TFrmCreatePlayList::SetSizeTarget() {
    if (settings_.Copies()) {
        request_.Copy.Folder = settings_.CopyFolder;
        request_.Copy.Flat = settings_.CopyFlat;
        request_.Copy.Add = settings_.CopyAdd;
        request_.Copy.AskFirst = true;  // the overwrite question comes after the space check
        request_.Format = {settings_.CopyFormat, true};
    }
    if (!rb_Size->isChecked())
        return;
    request_.ByCount = false;
    request_.BySize = true;
    const double megabytes = se_Size->value();
    request_.SizeFromFree = megabytes <= 0 && settings_.Copies();
    request_.Target = request_.SizeFromFree
                          ? 0
                          : SizeOfMegabytes(std::max(kMinSizeMegabytes, megabytes)).value_or(0);
    progressScale_ = 1;
    pb_Prubeh->setRange(0, kSizeSteps);
}

int TFrmCreatePlayList::SizeProgress(const BuildProgress& progress) const {
    auto share = [](int64_t done, int64_t total) {
        return total > 0 ? int(std::min<int64_t>(kSizeSteps, done * kSizeSteps / total)) : 0;
    };
    if (progress.Copy.Copying)
        return share(progress.Copy.BytesDone, progress.Copy.BytesTotal);
    const int throughList = share(progress.EntriesChecked, progress.EntriesTotal);
    return request_.SizeFromFree ? throughList
                                 : std::max(throughList, share(progress.Position, request_.Target));
}

// What the copy did, on lines of their own; nothing without a copy.
QString TFrmCreatePlayList::CopyText() const {
    if (!lastOutcome_ || request_.Copy.Folder.empty())
        return {};
    const CopySummary& copied = lastOutcome_->Copied;
    if (copied.Copied + copied.Kept + copied.TooLarge + copied.LeftOut + copied.NotCopied == 0)
        return {};
    QString text = QLatin1Char('\n') +
                   FormatText(Text("CopySummary"), {numbers_.toString(qlonglong(copied.Copied)),
                                                    QString::fromLatin1(FormatSize(copied.Bytes)),
                                                    numbers_.toString(qlonglong(copied.Kept))});
    auto line = [this, &text](const char* key, std::initializer_list<int64_t> counts) {
        QStringList numbers;
        for (int64_t count : counts)
            numbers.append(numbers_.toString(qlonglong(count)));
        text += QLatin1Char('\n') + FormatText(Text(key), numbers);
    };
    if (copied.Removed)
        line("CopyRemoved", {copied.Removed});
    if (copied.Renamed)
        line("CopyRenamed", {copied.Renamed});
    if (copied.TooLarge)
        line("CopyTooLarge", {copied.TooLarge});
    if (copied.LeftOut)
        line("CopyLeftOut", {copied.LeftOut});
    if (copied.NotCopied)
        line("CopyCutShort", {copied.NotCopied, copied.OnStick});
    // A copy cut short writes no play list: what the stick holds instead.
    if (lastOutcome_->Ended != BuildOutcome::End::Written) {
        if (copied.List == StickList::Trimmed)
            line("CopyListTrimmed", {copied.Listed});
        else if (copied.List == StickList::AsItWas)
            line("CopyListAsItWas", {});
        else if (copied.List == StickList::None)
            line("CopyNoList", {});
    }
    return text;
}

// The play list on the stick: its own name, with the extension of its own format.
std::string TFrmCreatePlayList::CopyPlayListFile() const {
    std::string folder = settings_.CopyFolder;
    if (!folder.empty() && folder.back() != kPathSeparator)
        folder += kPathSeparator;
    return folder + PlayListName(settings_.CopyPlayList, settings_.CopyFormat);
}
