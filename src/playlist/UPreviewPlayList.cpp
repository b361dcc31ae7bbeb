/*
 * Shows the drawn tracks in a table and lets the user draw again, take rows out or have the list
 * written. The table model reads the dialog's drawn_ through a pointer, so a change to the tracks
 * shown is followed by ShowDrawn, which resets the model and the total. A new draw and the write
 * both start in StartWorker and end in WorkFinished, with a timer polling the progress in between.
 * A save hands drawn_ over to the worker, and WorkFinished takes it back. A non-null worker_ is
 * what marks the dialog as busy.
 */
#include "playlist/UPreviewPlayList.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "draw/PlayingTime.h"
#include "draw/SizeTarget.h"
#include "platform/Platform.h"
#include "playlist/DrawWorker.h"
#include "ui/ErrorTexts.h"
#include "ui/LanguageFile.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

constexpr int kProgressEveryMs = 40;

// A track's length as a player shows it: "3:05", "1:02:03"; a dash when it is not known.
QString TrackLength(int64_t ms) {
    // Zero and negative lengths both count as unknown; 0x2013 is the en dash.
    return ms > 0 ? QString::fromLatin1(FormatTrackTime(ms).c_str()) : QString(QChar(0x2013));
}

}  // namespace

// The tracks drawn, a row each: the track, its length and, by size, what it takes.
class PreviewModel : public QAbstractTableModel {
public:
    // Keeps only the pointer: the tracks belong to the dialog, which changes its drawn_ in place
    // so that the address stays valid.
    PreviewModel(QObject* parent, const DrawnPlayList* drawn, bool bySize)
        : QAbstractTableModel(parent), drawn_(drawn), bySize_(bySize) {}

    void SetHeaders(QStringList headers) {
        headers_ = std::move(headers);
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    // Makes the view ask again for the row count and the cells. It also drops the selection and
    // the current row, so the caller has to set them anew.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

    // A valid parent is a cell, and cells of a table have no children, hence 0 there and in
    // columnCount.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(drawn_->Count());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : (bySize_ ? 3 : 2);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const size_t row = size_t(index.row());
        // The tooltip repeats the path because the table cuts long ones in the middle. The bytes
        // go in with their length, as a string_view need not end in a zero byte.
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
            const std::string_view path = drawn_->Path(row);
            return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
        }
        if (role == Qt::TextAlignmentRole && index.column() > 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        if (index.column() == 1)
            return TrackLength(drawn_->LengthMs(row));
        // Only column 2 is left here, and columnCount offers it only in a build by size.
        return QString::fromLatin1(FormatSize(drawn_->Bytes(row)).c_str());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return headers_.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    const DrawnPlayList* drawn_;
    bool bySize_;
    QStringList headers_;
};

TFrmPreviewPlayList::TFrmPreviewPlayList(QWidget* parent, BuildRequest request, DrawnPlayList drawn,
                                         std::function<QString(const char*)> text, QLocale numbers)
    : QDialog(parent),
      request_(std::move(request)),
      drawn_(std::move(drawn)),
      text_(std::move(text)),
      numbers_(std::move(numbers)) {
    setObjectName(QStringLiteral("FrmPreviewPlayList"));
    setWindowTitle(WithoutAccessKey(text_("PreviewCaption")));
    setSizeGripEnabled(true);

    txt_Total = MakePlainLabel(this, "txt_Total");
    QFont bold = txt_Total->font();
    bold.setBold(true);
    txt_Total->setFont(bold);
    // The model must point at the member drawn_; the parameter drawn has already been moved from.
    // The same holds for request_ and request.
    model_ = new PreviewModel(this, &drawn_, request_.BySize);
    model_->SetHeaders({WithoutAccessKey(text_("PreviewTrack")),
                        WithoutAccessKey(text_("PreviewLength")),
                        WithoutAccessKey(text_("PreviewSize"))});
    lv_Tracks = Named(new QTableView(this), "lv_Tracks");
    lv_Tracks->setModel(model_);
    lv_Tracks->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_Tracks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv_Tracks->setTextElideMode(Qt::ElideMiddle);
    lv_Tracks->setWordWrap(false);
    lv_Tracks->setShowGrid(false);
    lv_Tracks->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < model_->columnCount(); ++column)
        lv_Tracks->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    lv_Tracks->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lv_Tracks->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    pb_Work = Named(new QProgressBar(this), "pb_Work");
    pb_Work->setTextVisible(false);
    // A range of 0 to 0 makes the bar a busy indicator without a value.
    pb_Work->setRange(0, 0);
    QSizePolicy keep = pb_Work->sizePolicy();
    // The hidden bar keeps its place, so the buttons beside it do not move when work starts or
    // ends.
    keep.setRetainSizeWhenHidden(true);
    pb_Work->setSizePolicy(keep);
    pb_Work->hide();
    auto makeButton = [this](const char* name, const char* key) {
        auto* button = Named(new QPushButton(text_(key), this), name);
        // Buttons in a QDialog are auto-default otherwise, and Enter would press the focused one
        // instead of Save, the default button.
        button->setAutoDefault(false);
        return button;
    };
    btn_DrawAgain = makeButton("btn_DrawAgain", "DrawAgain");
    btn_Remove = makeButton("btn_Remove", "RemoveLines");
    btn_Save = makeButton("btn_Save", "SavePlayList");
    btn_Save->setDefault(true);
    btn_Cancel = makeButton("btn_Cancel", "PreviewCancel");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_DrawAgain);
    buttons->addWidget(btn_Remove);
    buttons->addWidget(pb_Work, 1);
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txt_Total);
    layout->addWidget(lv_Tracks, 1);
    layout->addLayout(buttons);

    // Delete in the list takes the selected lines out.
    auto* deleteKey =
        new QShortcut(QKeySequence::Delete, lv_Tracks, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] { btn_RemoveClick(); });
    connect(btn_DrawAgain, &QPushButton::clicked, this, [this] { btn_DrawAgainClick(); });
    connect(btn_Remove, &QPushButton::clicked, this, [this] { btn_RemoveClick(); });
    connect(btn_Save, &QPushButton::clicked, this, [this] { btn_SaveClick(); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });
    // Remove depends on the selection. Passing Working() refreshes the buttons without changing
    // between the busy and the idle state.
    connect(lv_Tracks->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SetWorking(Working()); });
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressEveryMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { ShowProgress(); });

    FitToScreen(this,
                QSize(fontMetrics().averageCharWidth() * 90, fontMetrics().lineSpacing() * 26));
    // The tracks are shown first because SetWorking reads their count and the selection to enable
    // the buttons.
    ShowDrawn();
    SetWorking(false);
    lv_Tracks->setFocus();
}

// Defined here, where DrawWorker is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TFrmPreviewPlayList::~TFrmPreviewPlayList() = default;

void TFrmPreviewPlayList::ShowDrawn() {
    model_->Reset();
    txt_Total->setText(TotalText());
    if (drawn_.Count() > 0)
        lv_Tracks->setCurrentIndex(model_->index(0, 0));
}

// The count comes from drawn_.Outcome, so that has to be current after rows were removed, while
// the playing time is summed over the rows. The arguments are the count, by size the bytes, then
// the time, and the language texts depend on that order.
QString TFrmPreviewPlayList::TotalText() const {
    const int64_t count = drawn_.Outcome.Tracks;
    const char* key = request_.BySize ? "PreviewTotalSize" : "PreviewTotal";
    QStringList arguments{numbers_.toString(qlonglong(count))};
    if (request_.BySize)
        arguments << QString::fromLatin1(FormatSize(drawn_.Outcome.TotalBytes).c_str());
    int64_t totalMs = 0;
    for (size_t i = 0; i < drawn_.Count(); ++i)
        totalMs += drawn_.LengthMs(i);
    arguments << QString::fromLatin1(FormatPlayingTime(totalMs).c_str());
    return FormatText(text_(CountedKey(key, CountFormOf(count)).c_str()), arguments);
}

// Also called at rest to refresh the buttons after the tracks or the selection changed. Cancel
// stays enabled during work and only changes its caption, since it is then the way to stop.
void TFrmPreviewPlayList::SetWorking(bool working) {
    const bool any = drawn_.Count() > 0;
    lv_Tracks->setEnabled(!working);
    btn_DrawAgain->setEnabled(!working);
    btn_Remove->setEnabled(!working && any && lv_Tracks->selectionModel()->hasSelection());
    btn_Save->setEnabled(!working && any);
    btn_Cancel->setText(text_(working ? "StopBuild" : "PreviewCancel"));
    pb_Work->setVisible(working);
    if (working)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TFrmPreviewPlayList::btn_RemoveClick() {
    // Checked here too, because the Delete shortcut and direct calls do not pass through the
    // button's enabled state.
    if (Working())
        return;
    std::vector<size_t> rows;
    for (const QModelIndex& index : lv_Tracks->selectionModel()->selectedRows())
        rows.push_back(size_t(index.row()));
    if (rows.empty())
        return;
    // Taken before rows is moved away, and as a minimum since the selection need not be in row
    // order. With rows 4 and 5 of 6 removed, first is 4 and four rows remain, so row 3, the new
    // last one, gets selected.
    const int first = int(*std::min_element(rows.begin(), rows.end()));
    drawn_.Remove(std::move(rows));
    ShowDrawn();
    // The line that took the place of the first one removed becomes the current one, so that
    // Delete can go on down the list.
    if (drawn_.Count() > 0)
        lv_Tracks->selectRow(std::min(first, int(drawn_.Count()) - 1));
    // When no row is left, nothing is selected anew and no selection signal comes, so this call
    // turns Save and Remove off.
    SetWorking(false);
}

void TFrmPreviewPlayList::btn_DrawAgainClick() {
    if (Working())
        return;
    // The seed is raised in a copy, so request_ keeps matching the tracks shown. From seed 7 the
    // worker draws with 8; WorkFinished raises request_ to 8 only if that draw is taken over, and
    // after a stopped one the next try uses 8 again.
    BuildRequest again = request_;
    ++again.Seed;  // another draw of the same request
    StartWorker(std::make_unique<DrawWorker>(std::move(again)));
}

void TFrmPreviewPlayList::btn_SaveClick() {
    if (Working() || drawn_.Count() == 0)
        return;
    // The tracks move into the worker, while request_ is copied and stays usable here.
    StartWorker(std::make_unique<DrawWorker>(request_, std::move(drawn_)));
}

// Expects no worker to be running, which both callers check. The range is set back to busy because
// an earlier run may have left it at 0 to 1000.
void TFrmPreviewPlayList::StartWorker(std::unique_ptr<DrawWorker> worker) {
    worker_ = std::move(worker);
    worker_->Start(this, [this] { WorkFinished(); });
    SetWorking(true);
    pb_Work->setRange(0, 0);
    progressTimer_->start();
}

// Shows thousandths: 300 of 1200 entries checked give 250. A write that is not copying, or work
// without a total yet, leaves the bar as it is, at first busy.
void TFrmPreviewPlayList::ShowProgress() {
    if (!worker_)
        return;
    const BuildProgress& progress = worker_->Progress();
    if (progress.Copy.Copying && progress.Copy.BytesTotal > 0) {
        pb_Work->setRange(0, 1000);
        pb_Work->setValue(int(progress.Copy.BytesDone * 1000 / progress.Copy.BytesTotal));
    } else if (!worker_->Writing() && progress.EntriesTotal > 0) {
        pb_Work->setRange(0, 1000);
        pb_Work->setValue(int(std::min<int64_t>(
            1000, progress.EntriesChecked * 1000 / std::max<int64_t>(1, progress.EntriesTotal))));
    }
}

void TFrmPreviewPlayList::WorkFinished() {
    progressTimer_->stop();
    // worker_ is emptied first, so Working() is already false for those who handle WorkEnded. The
    // local pointer keeps the worker alive until its results are taken.
    const std::unique_ptr<DrawWorker> worker = std::exchange(worker_, nullptr);
    const bool writing = worker->Writing();
    const BuildOutcome outcome = worker->Outcome();
    DrawnPlayList drawn = worker->TakeDrawn();
    using End = BuildOutcome::End;
    if (writing) {
        // A stopped write wrote nothing: the tracks stay to be saved or given up.
        drawn_ = std::move(drawn);
        // Comes after drawn_ is back, as Save is enabled by its count.
        SetWorking(false);
        Q_EMIT WorkEnded();
        if (outcome.Ended != End::Stopped) {
            // Set before accept(), whose finished signal makes the builder read Written(). A
            // failed write closes the dialog too, and its outcome goes to the builder.
            written_ = outcome;
            accept();
        }
        return;
    }
    // A draw that is not ready leaves the old tracks and their seed in place; a stopped one does
    // so without a message.
    if (drawn.Ready()) {
        drawn_ = std::move(drawn);
        ++request_.Seed;
        ShowDrawn();
    } else if (outcome.Ended == End::ListUnreadable || outcome.Ended == End::CannotWrite ||
               outcome.Ended == End::Failed) {
        App().Desktop->ShowError(this, ErrorMessageText(outcome.ErrorMessage));
    }
    SetWorking(false);
    Q_EMIT WorkEnded();
}

void TFrmPreviewPlayList::btn_CancelClick() {
    reject();
}

// Esc and Cancel stop the work that runs; at rest they close the window, writing nothing.
void TFrmPreviewPlayList::reject() {
    // This only asks the worker to stop. The window stays open until WorkFinished has run, and a
    // further Cancel then closes it. QDialog sends its close button through here as well.
    if (worker_) {
        worker_->RequestStop();
        return;
    }
    QDialog::reject();
}
