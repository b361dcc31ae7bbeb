#include "playlist/TrackFilterBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "index/TrackQuery.h"
#include "playlist/IndexWorkers.h"
#include "ui/ErrorTexts.h"
#include "ui/LanguageFile.h"
#include "ui/Widgets.h"

namespace {

// The count follows the query this long after the last key.
constexpr int kCountDelayMs = 120;
constexpr int kIndexProgressMs = 100;

}  // namespace

TrackFilterBox::TrackFilterBox(QWidget* parent, const DrawSettings& draw, std::string trackListFile,
                               int64_t listCount, const std::function<QString(const char*)>& text)
    : QGroupBox(text("FilterCaption"), parent),
      trackListFile_(std::move(trackListFile)),
      listCount_(listCount),
      numbers_(LanguageFile().NumberLocale()),
      text_(text) {
    setObjectName(QStringLiteral("gb_Filter"));
    // As wide as the other column's texts, so that the help wraps into a few lines.
    setMinimumWidth(fontMetrics().averageCharWidth() * 52);
    new QVBoxLayout(this);
    AddQuery(draw);
    AddModes(draw);
    AddIndexAction();
    StartCount();
}

// The workers stop and are waited for as the box goes.
TrackFilterBox::~TrackFilterBox() = default;

void TrackFilterBox::AddQuery(const DrawSettings& draw) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* label = MakePlainLabel(this, "txt_Where");
    label->setText(text_("Where"));
    ed_Where = Named(new QLineEdit(this), "ed_Where");
    ed_Where->setText(QString::fromStdString(draw.Where));
    ed_Where->setClearButtonEnabled(true);
    label->setBuddy(ed_Where);
    layout->addWidget(label);
    layout->addWidget(ed_Where);
    txt_WhereHelp = MakePlainLabel(this, "txt_WhereHelp");
    txt_WhereHelp->setText(text_("WhereHelp"));
    txt_WhereHelp->setWordWrap(true);
    txt_WhereHelp->setEnabled(false);  // drawn as a hint
    layout->addWidget(txt_WhereHelp);
    txt_WhereCount = MakePlainLabel(this, "txt_WhereCount");
    txt_WhereCount->setWordWrap(true);
    layout->addWidget(txt_WhereCount);
    countTimer_ = new QTimer(this);
    countTimer_->setSingleShot(true);
    countTimer_->setInterval(kCountDelayMs);
    connect(countTimer_, &QTimer::timeout, this, [this] { StartCount(); });
    connect(ed_Where, &QLineEdit::textChanged, this, [this] { ed_WhereChange(); });
}

void TrackFilterBox::AddModes(const DrawSettings& draw) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    cb_Per = Named(new QComboBox(this), "cb_Per");
    for (const char* key : {"PerNone", "PerArtist", "PerAlbum"})
        cb_Per->addItem(text_(key));
    cb_Per->setCurrentIndex(int(draw.Per));
    layout->addWidget(cb_Per);
    cb_Albums = Named(new QCheckBox(text_("Albums"), this), "cb_Albums");
    cb_Albums->setChecked(draw.Albums);
    layout->addWidget(cb_Albums);
    cb_WeightRating = Named(new QCheckBox(text_("WeightRating"), this), "cb_WeightRating");
    cb_WeightRating->setChecked(draw.Weight == DrawWeight::Rating);
    layout->addWidget(cb_WeightRating);
    auto* row = new QHBoxLayout;
    auto* label = MakePlainLabel(this, "txt_FreshDays");
    label->setText(text_("FreshDays"));
    label->setWordWrap(true);
    se_FreshDays = Named(new QSpinBox(this), "se_FreshDays");
    se_FreshDays->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    se_FreshDays->setRange(0, kMaxFreshDays);
    se_FreshDays->setValue(draw.FreshDays);
    label->setBuddy(se_FreshDays);
    row->addWidget(label, 1);
    row->addWidget(se_FreshDays);
    layout->addLayout(row);
}

void TrackFilterBox::AddIndexAction() {
    auto* row = new QHBoxLayout;
    btn_Index = Named(new QPushButton(text_("IndexList"), this), "btn_Index");
    pb_Index = Named(new QProgressBar(this), "pb_Index");
    pb_Index->setVisible(false);
    row->addWidget(btn_Index);
    row->addWidget(pb_Index, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    txt_IndexState = MakePlainLabel(this, "txt_IndexState");
    txt_IndexState->setWordWrap(true);
    layout()->addWidget(txt_IndexState);
    indexTimer_ = new QTimer(this);
    indexTimer_->setInterval(kIndexProgressMs);
    connect(indexTimer_, &QTimer::timeout, this, [this] { ShowIndexProgress(); });
    connect(btn_Index, &QPushButton::clicked, this, [this] { btn_IndexClick(); });
}

QString TrackFilterBox::Number(int64_t value) const {
    return numbers_.toString(qlonglong(value));
}

void TrackFilterBox::ed_WhereChange() {
    // Read at once, so that OK knows; counted once the typing pauses.
    try {
        ParseTrackQuery(ed_Where->text().toStdString());
        readable_ = true;
    } catch (const QueryError& error) {
        readable_ = false;
        txt_WhereCount->setText(text_("WhereError").arg(ErrorMessageText(error.Message)));
        countTimer_->stop();
        return;
    }
    countTimer_->start();
}

void TrackFilterBox::StartCount() {
    // The latest query wins: a count of an older one ends first, so that typing never waits
    // for a count no one will see.
    if (counter_) {
        counter_->RequestStop();
        countAgain_ = true;
        return;
    }
    counter_ = std::make_unique<QueryCounter>(trackListFile_, ed_Where->text().toStdString());
    counter_->Start(this, [this] { CountFinished(); });
}

void TrackFilterBox::CountFinished() {
    const std::unique_ptr<QueryCounter> counter = std::exchange(counter_, nullptr);
    const QueryCounter::Result result = counter->Outcome();
    const bool current = counter->Query() == ed_Where->text().toStdString();
    if (countAgain_ || !current) {
        countAgain_ = false;
        StartCount();
        return;
    }
    if (result.Error) {
        txt_WhereCount->setText(text_("WhereError").arg(ErrorMessageText(*result.Error)));
        return;
    }
    const int64_t total = listCount_ >= 0 ? listCount_ : result.Count.Indexed;
    QString shown = text_("WhereCount").arg(Number(result.Count.Matching), Number(total));
    if (total > result.Count.Indexed)
        shown +=
            QLatin1Char(' ') + text_("WhereNotIndexed").arg(Number(total - result.Count.Indexed));
    txt_WhereCount->setText(shown);
}

void TrackFilterBox::btn_IndexClick() {
    if (indexer_) {
        indexer_->RequestStop();
        btn_Index->setEnabled(false);
        return;
    }
    indexer_ = std::make_unique<IndexWorker>(trackListFile_);
    indexer_->Start(this, [this] { IndexFinished(); });
    btn_Index->setText(text_("IndexStop"));
    pb_Index->setValue(0);
    pb_Index->setVisible(true);
    txt_IndexState->clear();
    indexTimer_->start();
}

void TrackFilterBox::ShowIndexProgress() {
    const IndexProgress& progress = indexer_->Progress();
    const int64_t total = progress.Entries;
    pb_Index->setRange(0, total > 0 ? 1000 : 0);
    if (total > 0)
        pb_Index->setValue(int(1000 * progress.Checked / total));
}

void TrackFilterBox::IndexFinished() {
    indexTimer_->stop();
    const std::unique_ptr<IndexWorker> indexer = std::exchange(indexer_, nullptr);
    const IndexSummary summary = indexer->Summary();
    const std::optional<FileMessage> error = indexer->Error();
    pb_Index->setVisible(false);
    btn_Index->setText(text_("IndexList"));
    btn_Index->setEnabled(true);
    txt_IndexState->setText(
        error             ? ErrorMessageText(*error)
        : summary.Stopped ? text_("IndexStopped")
                          : text_("IndexDone").arg(Number(summary.Entries), Number(summary.Read)));
    StartCount();
}

void TrackFilterBox::Apply(DrawSettings& draw) const {
    draw.Where = ed_Where->text().trimmed().toStdString();
    draw.Per = DrawPer(cb_Per->currentIndex());
    draw.Albums = cb_Albums->isChecked();
    draw.Weight = cb_WeightRating->isChecked() ? DrawWeight::Rating : DrawWeight::None;
    draw.FreshDays = int(SpinValue(se_FreshDays));
}

bool TrackFilterBox::QueryReadable() const {
    return readable_;
}
