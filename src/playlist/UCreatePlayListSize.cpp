// The builder window's build by size and its copy to a folder (the rest of the window is in
// UCreatePlayList.cpp).
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>

#include "draw/SizeTarget.h"
#include "files/FileIo.h"
#include "playlist/UCreatePlayList.h"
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
    se_Size->setMinimum(settings_.CopyFolder.empty() ? 0.1 : 0.0);
}

// The target of a build by size as korvalen-cli reads "--size <MB>M" or "--size free", and
// the copy folder of the Options.
void TFrmCreatePlayList::SetSizeTarget() {
    if (!settings_.CopyFolder.empty())
        request_.Copy = {settings_.CopyFolder, settings_.CopyFlat, {}};
    if (!rb_Size->isChecked())
        return;
    request_.ByCount = false;
    request_.BySize = true;
    const double megabytes = se_Size->value();
    request_.SizeFromFree = megabytes <= 0 && !settings_.CopyFolder.empty();
    request_.Target =
        request_.SizeFromFree
            ? 0
            : ParseSize(QString::number(std::max(0.1, megabytes), 'f', 1).toStdString() + "M")
                  .value_or(0);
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
    if (copied.Copied + copied.Kept + copied.TooLarge + copied.LeftOut == 0)
        return {};
    QString text = QLatin1Char('\n') +
                   FormatText(Text("CopySummary"), {numbers_.toString(qlonglong(copied.Copied)),
                                                    QString::fromLatin1(FormatSize(copied.Bytes)),
                                                    numbers_.toString(qlonglong(copied.Kept))});
    if (copied.Renamed)
        text += QLatin1Char('\n') +
                FormatText(Text("CopyRenamed"), {numbers_.toString(qlonglong(copied.Renamed))});
    if (copied.TooLarge)
        text += QLatin1Char('\n') +
                FormatText(Text("CopyTooLarge"), {numbers_.toString(qlonglong(copied.TooLarge))});
    if (copied.LeftOut)
        text += QLatin1Char('\n') +
                FormatText(Text("CopyLeftOut"), {numbers_.toString(qlonglong(copied.LeftOut))});
    return text;
}

// The play list in the copy folder: the name the save dialog proposes, with the extension of
// the format last used.
std::string TFrmCreatePlayList::CopyPlayListFile() const {
    std::string name = kProposedFileName;
    name.replace(name.rfind('.') + 1, std::string::npos, FormatInfo(settings_.Format).Extension);
    std::string folder = settings_.CopyFolder;
    if (!folder.empty() && folder.back() != kPathSeparator)
        folder += kPathSeparator;
    return folder + name;
}
