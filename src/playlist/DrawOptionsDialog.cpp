#include "playlist/DrawOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "formats/PlayListFormats.h"
#include "platform/Platform.h"
#include "playlist/TrackFilterBox.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

int CheckedIndex(const std::vector<QRadioButton*>& radios) {
    return int(std::find_if(radios.begin(), radios.end(),
                            [](QRadioButton* radio) { return radio->isChecked(); }) -
               radios.begin());
}

}  // namespace

TFrmDrawOptions::TFrmDrawOptions(QWidget* parent, const BuilderSettings& settings,
                                 const std::function<QString(const char*)>& text,
                                 const std::string& trackListFile, int64_t listCount)
    : QDialog(parent), settings_(settings), text_(text) {
    setObjectName(QStringLiteral("FrmDrawOptions"));
    setWindowTitle(WithoutAccessKey(text_("DrawOptions")));
    // The options scroll where a small screen has no room for all of them: how the draw goes
    // on the left, which tracks it takes on the right.
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout;
    columns->addLayout(layout);
    options_ = layout;
    fits_ = Group("FitCaption", {"FitReach", "FitExact", "FitUnder"}, int(settings.Draw.Fit));
    spreads_ = Group("SpreadCaption", {"SpreadNone", "SpreadFolder", "SpreadArtist"},
                     int(settings.Draw.SpreadBy));
    AddSpreadDistance();

    auto* freshRow = new QHBoxLayout;
    auto* freshText = MakePlainLabel(this, "txt_FreshLists");
    freshText->setText(text_("FreshLists"));
    freshText->setWordWrap(true);
    se_FreshLists = Named(new QSpinBox(this), "se_FreshLists");
    se_FreshLists->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    se_FreshLists->setRange(0, kMaxFreshLists);
    se_FreshLists->setValue(settings.Draw.FreshLists);
    freshText->setBuddy(se_FreshLists);
    freshRow->addWidget(freshText, 1);
    freshRow->addWidget(se_FreshLists);
    layout->addLayout(freshRow);

    cb_RememberLengths = Named(new QCheckBox(text_("RememberLengths"), this), "cb_RememberLengths");
    cb_RememberLengths->setChecked(settings.Draw.RememberLengths);
    layout->addWidget(cb_RememberLengths);
    cb_RelativePaths =
        Named(new QCheckBox(text_(kRelativePathsLanguageKey), this), "cb_RelativePaths");
    cb_RelativePaths->setChecked(settings.RelativePaths);
    layout->addWidget(cb_RelativePaths);
    AddCopyOptions();
    layout->addStretch(1);
    gb_Filter = new TrackFilterBox(content, settings.Draw, trackListFile, listCount, text_);
    auto* right = new QVBoxLayout;
    right->addWidget(gb_Filter);
    right->addStretch(1);
    columns->addLayout(right);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok =
        Named(buttons->addButton(text_("OptionsOK"), QDialogButtonBox::AcceptRole), "btn_OK");
    ok->setDefault(true);
    Named(buttons->addButton(text_("OptionsCancel"), QDialogButtonBox::RejectRole), "btn_Cancel");
    // A query that cannot be read is not taken: the box says why.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (gb_Filter->QueryReadable())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    scroll_ = InScrollArea(content, this);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll_, 1);
    outer->addWidget(buttons);
    FitToScreen(this, WholeSize(this, scroll_));
}

std::vector<QRadioButton*> TFrmDrawOptions::Group(const char* caption,
                                                  std::initializer_list<const char*> keys,
                                                  int checked) {
    auto* box = new QGroupBox(text_(caption), this);
    auto* boxLayout = new QVBoxLayout(box);
    std::vector<QRadioButton*> radios;
    for (const char* key : keys) {
        auto* radio = Named(new QRadioButton(text_(key), box), (std::string("rb_") + key).c_str());
        boxLayout->addWidget(radio);
        radios.push_back(radio);
    }
    radios[size_t(checked)]->setChecked(true);
    options_->addWidget(box);
    return radios;
}

// How far apart two tracks of one folder or artist stay, in places of the play list; shown
// under the spread's choices and used with either of them.
void TFrmDrawOptions::AddSpreadDistance() {
    auto* group = qobject_cast<QGroupBox*>(spreads_.front()->parentWidget());
    auto* row = new QHBoxLayout;
    auto* label = MakePlainLabel(group, "txt_SpreadDistance");
    label->setText(text_("SpreadDistance"));
    label->setWordWrap(true);
    se_SpreadDistance = Named(new QSpinBox(group), "se_SpreadDistance");
    se_SpreadDistance->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    se_SpreadDistance->setRange(1, kMaxSpreadDistance);
    se_SpreadDistance->setValue(settings_.Draw.SpreadDistance);
    label->setBuddy(se_SpreadDistance);
    row->addWidget(label, 1);
    row->addWidget(se_SpreadDistance);
    static_cast<QVBoxLayout*>(group->layout())->addLayout(row);
    auto follow = [this, label] {
        const bool spread = !spreads_.front()->isChecked();
        label->setEnabled(spread);
        se_SpreadDistance->setEnabled(spread);
    };
    for (QRadioButton* radio : spreads_)
        connect(radio, &QRadioButton::toggled, this, follow);
    follow();
}

// How a copy to a stick (chosen in the builder's copy row) goes: the placing, whether it adds
// to what earlier fills put there, and the stick's own play list.
void TFrmDrawOptions::AddCopyOptions() {
    auto* box = new QGroupBox(text_("CopyCaption"), this);
    auto* boxLayout = new QVBoxLayout(box);
    cb_CopyFlat = Named(new QCheckBox(text_("CopyFlat"), box), "cb_CopyFlat");
    cb_CopyFlat->setChecked(settings_.CopyFlat);
    boxLayout->addWidget(cb_CopyFlat);
    cb_CopyAdd = Named(new QCheckBox(text_("CopyAdd"), box), "cb_CopyAdd");
    cb_CopyAdd->setChecked(settings_.CopyAdd);
    boxLayout->addWidget(cb_CopyAdd);
    auto* row = new QHBoxLayout;
    auto* label = MakePlainLabel(box, "txt_CopyPlayList");
    label->setText(text_("CopyPlayList"));
    ed_CopyPlayList = Named(new QLineEdit(box), "ed_CopyPlayList");
    ed_CopyPlayList->setText(QFile::decodeName(settings_.CopyPlayList.c_str()));
    label->setBuddy(ed_CopyPlayList);
    cb_CopyFormat = Named(new QComboBox(box), "cb_CopyFormat");
    for (const PlayListFormatInfo& info : PlayListFormats()) {
        cb_CopyFormat->addItem(*info.LanguageKey ? text_(info.LanguageKey)
                                                 : QStringLiteral("M3U (*.m3u)"));
        if (info.Format == settings_.CopyFormat)
            cb_CopyFormat->setCurrentIndex(cb_CopyFormat->count() - 1);
    }
    row->addWidget(label);
    row->addWidget(ed_CopyPlayList, 1);
    row->addWidget(cb_CopyFormat);
    boxLayout->addLayout(row);
    options_->addWidget(box);
}

BuilderSettings TFrmDrawOptions::Chosen() const {
    BuilderSettings chosen = settings_;
    chosen.Draw.Fit = TimeFit(CheckedIndex(fits_));
    chosen.Draw.SpreadBy = Spread(CheckedIndex(spreads_));
    chosen.Draw.SpreadDistance = int(SpinValue(se_SpreadDistance));
    chosen.Draw.FreshLists = int(SpinValue(se_FreshLists));
    chosen.Draw.RememberLengths = cb_RememberLengths->isChecked();
    chosen.RelativePaths = cb_RelativePaths->isChecked();
    // A name left empty is the name the stick's play list had; one typed keeps the bytes it
    // was shown with when it did not change.
    const QString name = ed_CopyPlayList->text().trimmed();
    if (!name.isEmpty() && name != QFile::decodeName(settings_.CopyPlayList.c_str()))
        chosen.CopyPlayList = QFile::encodeName(name).toStdString();
    chosen.CopyFormat =
        PlayListFormats()[size_t(std::max(0, cb_CopyFormat->currentIndex()))].Format;
    chosen.CopyAdd = cb_CopyAdd->isChecked();
    chosen.CopyFlat = cb_CopyFlat->isChecked();
    gb_Filter->Apply(chosen.Draw);
    return chosen;
}
