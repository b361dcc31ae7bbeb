/*
 * Builds the track search window, gives it its language texts, loads and stores its filter
 * settings and decides whether it may close. The constructor builds the controls first, then
 * FormCreate fills them, since texts and settings are written straight into them. ApplyLanguage
 * can run again at any time: it stores the formats, then composes the count and both notes anew
 * from kept state. The two place fields keep their original bytes beside the shown text, and
 * settings are read through those bytes. Closing passes through FormCloseQuery, and the settings
 * are written only once the window really closes.
 */
#include "search/USearchFile.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "files/FileIo.h"
#include "scan/SearchText.h"
#include "search/SearchWorker.h"
#include "search/SelectDisky.h"
#include "search/TrackListModel.h"
#include "search/TrackListView.h"
#include "search/UZUNRBrowseDirectory.h"
#include "ui/Guard.h"
#include "ui/LanguageFile.h"
#include "ui/PlainText.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

// The bytes a field stands for: those remembered for it while it shows them unchanged,
// otherwise its text in the file system's encoding.
std::string FieldBytes(const QLineEdit* field, const std::string& remembered) {
    const QString text = field->text();
    // Display turns bytes into text and need not be reversible, so the comparison is made on the
    // shown text and the remembered bytes are returned whole. A name holding a byte that is not
    // valid UTF-8 survives this way, while encoding the text again could give another name. Once
    // the user edits the field the texts differ and the typed text counts; typing the old text
    // back brings the old bytes back.
    if (!remembered.empty() && text == TrackListModel::Display(remembered))
        return remembered;
    return QFile::encodeName(text).toStdString();
}

}  // namespace

TFrmSearchFile::TFrmSearchFile(QWidget* owner) : MdiChildForm(owner) {
    setObjectName(QStringLiteral("FrmSearchFile"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Vyhledání hudebních souborů"));
    setWindowIcon(ProgramIcon("search"));
    foundTimer_ = new QTimer(this);
    foundTimer_->setSingleShot(true);
    // Interval 0 with single shot means one call when control is back in the event loop. Whoever
    // wants another slice of found files handled has to start the timer again.
    foundTimer_->setInterval(0);
    connect(foundTimer_, &QTimer::timeout, this, &TFrmSearchFile::AddFoundFiles);
    BuildControls();
    resize(600, 460);
    // Has to come after BuildControls: it sets texts and ticks on controls that must exist by
    // then.
    FormCreate();
}

TFrmSearchFile::~TFrmSearchFile() {
    StopAndWaitForWorkers();
    // Cleared only while it points here, so that another window registered in the meantime keeps
    // its entry.
    if (App().FrmSearchFile == this)
        App().FrmSearchFile = nullptr;
}

void TFrmSearchFile::FormCreate() {
    // Runs before BrowseDirectory exists, which is why ApplyLanguage tests that pointer.
    // DirectoryCaptionText is set by then and is handed to the dialog three lines below.
    ApplyLanguage();
    BrowseDirectory = std::make_unique<TZUNRBrowseDirectory>(this);
    BrowseDirectory->InitialDirectory = DefaultBrowseFolder();
    BrowseDirectory->Caption = DirectoryCaptionText;
    WatchTrackList();
    UpdateLoadButton();
    // Needs BrowseDirectory, because a stored folder that still exists replaces the default
    // InitialDirectory set above.
    LoadFilterSettings();
    UpdateListActions();
    // Comes last, so that nothing done during the set-up makes the window ask about saving when it
    // closes.
    ListModified = false;
}

// ---------------------------------------------------------------------------------------------
// Texts

void TFrmSearchFile::ApplyLanguage() {
    LanguageFile lang;
    auto text = [&lang](const char* key, const QString& defaultText) {
        return lang.Text("SearchForm", key, defaultText);
    };
    // Read before the counts are written further down: UpdateListCount, ShowNote and ShowNotRead
    // format their numbers with it.
    Numbers = lang.NumberLocale();
    btn_Close->setText(text("btn_Close", QStringLiteral("&Zavřít okno")));
    btn_ClearFileList->setText(text("btn_ClearList", QStringLiteral("&Vymazat seznam")));
    btn_Save->setText(text("btn_SaveList", QStringLiteral("&Uložit seznam")));
    pop_Save->setText(text("btn_SaveList", QStringLiteral("&Uložit seznam")));
    pop_Add->setText(text("AddFileToList", QStringLiteral("&Přidat soubor do seznamu")));
    pop_Delete->setText(text("RemoveFileFromList", QStringLiteral("&Odstranit vybraný soubor")));
    pop_RemoveMissing->setText(
        text("RemoveMissing", QStringLiteral("Odstranit řádky &chybějících souborů")));
    pop_Update->setText(text("UpdateList", QStringLiteral("&Aktualizovat seznam")));
    SetPlainToolTip(pop_Update,
                    text("UpdateListHint", QStringLiteral("Prohledá znovu místa posledního "
                                                          "hledání; nabízí se po prvním hledání")));
    StartSearchText = text("btn_Search", QStringLiteral("&Spustit hledání"));
    btn_LoadList->setText(text("buttonLoad", QStringLiteral("&Nahraj seznam")));
    FitListButtons();
    FileListCaption = text("ListFile", QStringLiteral("Seznam souborů"));
    txt_SearchFileSetting->setText(text("SearchFile", QStringLiteral("Vyhledávat tyto soubory")));
    ApplyKindTexts(lang);
    txt_PathSearch->setText(
        text("LocalPath", QStringLiteral("Určení místa hledání hudebních souborů")));
    ed_DiskSearchLabel->setText(text("LocalDrive", QStringLiteral("Hledat na těchto &discích")));
    ed_PathSearchLabel->setText(text("LocalDirectory", QStringLiteral("Hledat v &tomto adresáři")));
    SetPlainToolTip(btn_SelectDrive,
                    text("HintSearchDrive", QStringLiteral("Umožní výběr disků pro vyhledávání")));
    SetPlainToolTip(btn_SearchDir, text("HintSearchDirectory",
                                        QStringLiteral("Umožní výběr adresáře pro vyhledávání")));
    TitleText = text("FormCaption", QStringLiteral("Vyhledávání hudebních souborů"));
    NotSaveListText =
        text("NotSaveList", QStringLiteral("Seznam souborů není uložen. Chcete jej uložit?"));
    txt_CurrentSearchPath->setText(text("CurrentSearchPath", QStringLiteral("Prohledávám ...")));
    CancelSearchText = text("CancelSearch", QStringLiteral("Př&erušit hledání"));
    DirectoryCaptionText = text("DirectoryCaption", QStringLiteral("Výběr adresáře"));
    NoSearchText =
        text("NoSearch", QStringLiteral("Nelze vyhledávat. Není dokončeno nastavení hledání"));
    ReloadFileListText =
        text("ReloadFileList",
             QStringLiteral("Seznam souborů byl změněn. Přesto jej chcete znovu nahrát?"));
    FolderMissingText = text("FolderMissing", QStringLiteral("Složka %s neexistuje."));
    FolderUnreadableText = text("FolderUnreadable", QStringLiteral("Složku %s nelze číst."));
    AlreadyInListText = text("AlreadyInList", QStringLiteral("Již v seznamu, nepřidáno: %d"));
    RepeatsLeftOutText = text("RepeatsLeftOut", QStringLiteral("Vynechány opakované řádky: %d"));
    UpdatedText =
        text("ListUpdated", QStringLiteral("Seznam aktualizován – přidáno: %d, odebráno: %d"));
    MissingRemovedText =
        text("MissingRemoved", QStringLiteral("Odebrány řádky chybějících souborů: %d"));
    AllSelectedText =
        WithoutAccessKey(text("AllSelectedFiles", QStringLiteral("Všechny vybrané soubory")));
    // The forms for 5, 1 and 2.
    const LanguageFile::CountedDefaults notRead = {"Přeskočeno %d míst, která nelze číst: %s",
                                                   "Přeskočeno %d místo, které nelze číst: %s",
                                                   "Přeskočena %d místa, která nelze číst: %s"};
    const LanguageFile::CountedDefaults holds = {"Uložený seznam souborů obsahuje %d skladeb.",
                                                 "Uložený seznam souborů obsahuje %d skladbu.",
                                                 "Uložený seznam souborů obsahuje %d skladby."};
    const LanguageFile::CountedDefaults replace = {"Nahradit jej těmito %d skladbami?",
                                                   "Nahradit jej touto %d skladbou?",
                                                   "Nahradit jej těmito %d skladbami?"};
    NotReadText = lang.CountedForms("SearchForm", "NotRead", notRead);
    SavedListHoldsText = lang.CountedForms("SearchForm", "SavedListHolds", holds);
    ReplaceSavedListText = lang.CountedForms("SearchForm", "ReplaceSavedList", replace);

    // The state decides the button's text, so a search keeps its cancel button.
    btn_Search->setText(Searching() ? CancelSearchText : StartSearchText);
    // These three texts are composed, not looked up, so they are made again from the list's count,
    // note_ and notRead_. They must follow the lookups above, or they would still use the former
    // language's formats.
    UpdateListCount();
    ShowNote();
    ShowNotRead();
    if (BrowseDirectory)
        BrowseDirectory->Caption = DirectoryCaptionText;
    // A window not registered there gets its title from showEvent instead.
    if (App().FrmSearchFile == this)
        setWindowTitle(TitleText);
    // The drive window, open over this one, takes the new language too.
    if (App().FrmSelectDisky && App().FrmSelectDisky->parentWidget() == this)
        App().FrmSelectDisky->ApplyLanguage();
}

// Each kind's box: its name from the language file, then its masks.
void TFrmSearchFile::ApplyKindTexts(const LanguageFile& lang) {
    kindNames_.clear();
    for (size_t i = 0; i < kindBoxes_.size(); ++i) {
        // A box and its kind share one index, so kindBoxes_ must follow the order of FileKinds()
        // and never be longer. The name is kept apart from the masks because KindName needs it
        // alone.
        const FileKindInfo& info = FileKinds()[i];
        kindNames_.push_back(
            lang.Text("SearchForm", info.LanguageKey, QString::fromUtf8(info.DefaultText)));
        kindBoxes_[i]->setText(kindNames_.back() +
                               QString::fromStdString(KindMasksText(info.Kind)));
    }
}

QString TFrmSearchFile::KindName(const FileKindInfo& info) const {
    // The index is the distance from the table's start, so info must refer to an element of
    // FileKinds() itself: its third entry gives 2, while a copy would give a meaningless number.
    // An index past the loaded names falls back to the built-in text.
    const size_t index = size_t(&info - FileKinds().data());
    return WithoutAccessKey(index < kindNames_.size() ? kindNames_[index]
                                                      : QString::fromUtf8(info.DefaultText));
}

void TFrmSearchFile::UpdateListCount() {
    // With 12 lines and the default caption this gives "Seznam souborů [12]". Both values go in
    // with one arg call, so a "%2" inside a translated caption is not taken for a placeholder.
    txt_FileList->setText(
        QStringLiteral("%1 [%2]").arg(FileListCaption, Numbers.toString(list_->Count())));
}

// Keeps the note as kind and numbers, not as text, so that ShowNote can write it again in another
// language. A zero count clears the other kinds: AlreadyInList with 0 hides whatever note stood
// before, while Updated with 0 and 0 is still shown.
void TFrmSearchFile::SetNote(ListNote note, size_t count, size_t secondCount) {
    // An update says what it did even when it changed nothing.
    note_ = count > 0 || note == ListNote::Updated || note == ListNote::MissingRemoved
                ? note
                : ListNote::None;
    noteCount_ = count;
    noteSecondCount_ = secondCount;
    ShowNote();
}

void TFrmSearchFile::ShowNote() {
    if (note_ == ListNote::None) {
        txt_ListNote->hide();
        txt_ListNote->clear();
        return;
    }
    // Updated is the branch left over at the end, so a new ListNote value needs its own case here
    // or it would show the update text.
    const QString& format = note_ == ListNote::AlreadyInList    ? AlreadyInListText
                            : note_ == ListNote::RepeatsLeftOut ? RepeatsLeftOutText
                            : note_ == ListNote::MissingRemoved ? MissingRemovedText
                                                                : UpdatedText;
    // Both counts are handed over for every kind, in this order. Among the default texts only
    // UpdatedText has a second %d: first the lines added, then those removed.
    txt_ListNote->setText(FormatText(format, {Numbers.toString(qulonglong(noteCount_)),
                                              Numbers.toString(qulonglong(noteSecondCount_))}));
    txt_ListNote->show();
}

void TFrmSearchFile::ShowNotRead() {
    if (notRead_.empty()) {
        txt_NotRead->hide();
        txt_NotRead->clear();
        txt_NotRead->setToolTip(QString());
        return;
    }
    // The first few places, each shortened to fit the note's width; all of them (up to a
    // screenful) in its tooltip.
    constexpr size_t kNamed = 3;
    // With 50 unread places the note gives the count 50, three names and "…", and the tooltip 40
    // lines and "…". With exactly 3 places no "…" is added to the note.
    constexpr size_t kInToolTip = 40;
    const QFontMetrics metrics(txt_NotRead->font());
    // The note is as wide as the list below it (and may be hidden yet, its width not known).
    const int limit = std::max(200, lb_FileList->width() - 40);
    QStringList named;
    QStringList all;
    for (size_t i = 0; i < notRead_.size(); ++i) {
        if (i < kNamed)
            named << TrackListModel::Display(
                ShortenPath(notRead_[i], limit, [&metrics](std::string_view text) {
                    // Measures the displayed form, since that is what the label draws; the raw
                    // bytes may differ from it in length.
                    return metrics.horizontalAdvance(TrackListModel::Display(text));
                }));
        if (i < kInToolTip)
            all << TrackListModel::Display(notRead_[i]);
    }
    if (notRead_.size() > kNamed)
        named << QString(QChar(0x2026));
    if (notRead_.size() > kInToolTip)
        all << QString(QChar(0x2026));
    const size_t count = notRead_.size();
    // The plain number chooses the grammatical form and the locale's spelling of it is what gets
    // inserted, so digit grouping cannot disturb the choice.
    txt_NotRead->setText(
        FormatText(NotReadText.For(int64_t(count)),
                   {Numbers.toString(qulonglong(count)), named.join(QStringLiteral(", "))}));
    SetPlainToolTip(txt_NotRead, all.join(QLatin1Char('\n')));
    txt_NotRead->show();
}

bool TFrmSearchFile::AskReplaceSavedList(size_t fileLines) {
    // Each sentence takes its form from its own number. A file of 1 track and a list of 3 give,
    // with the default texts, "Uložený seznam souborů obsahuje 1 skladbu. Nahradit jej těmito 3
    // skladbami?"
    const size_t listLines = size_t(list_->Count());
    const QString text = FormatText(SavedListHoldsText.For(int64_t(fileLines)),
                                    {Numbers.toString(qulonglong(fileLines))}) +
                         QLatin1Char(' ') +
                         FormatText(ReplaceSavedListText.For(int64_t(listLines)),
                                    {Numbers.toString(qulonglong(listLines))});
    // Keeping the file is the safe answer, and the default one.
    return App().Desktop->AskYesNo(this, QuestionCaption(), text, true);
}

// ---------------------------------------------------------------------------------------------
// Window events

bool TFrmSearchFile::event(QEvent* event) {
    // The base class handles the event first and its answer is returned unchanged; the minimum
    // size is only an addition. The window must have a layout by the time either event arrives.
    const bool handled = MdiChildForm::event(event);
    // However small the window is made, every control keeps room for its text (also inside
    // the MDI area, where the layout alone sets no minimum).
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        setMinimumSize(layout()->totalMinimumSize());
    return handled;
}

void TFrmSearchFile::showEvent(QShowEvent* event) {
    // Replaces the fixed title given in the constructor by the one from the language file, each
    // time the window is shown.
    setWindowTitle(TitleText);
    MdiChildForm::showEvent(event);
}

bool TFrmSearchFile::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed: the event goes on to the base class below, and Panel1 still
    // handles it.
    if (watched == Panel1 && event->type() == QEvent::Resize)
        FormResize();
    // A line edit would take dropped files as text. Drags carrying URLs are therefore passed to
    // the window's own handlers, and returning true keeps them from the field. Drags of plain text
    // fall through, so text can still be dropped into the field.
    const bool field = watched == ed_DiskSearch || watched == ed_PathSearch;
    const QEvent::Type type = event->type();
    // The type is tested before the cast; all three event classes derive from QDropEvent, and
    // other events have no MIME data to ask for.
    if (field && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) &&
        static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
        if (type == QEvent::Drop)
            dropEvent(static_cast<QDropEvent*>(event));
        else
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return true;
    }
    return MdiChildForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Settings

SearchSettings TFrmSearchFile::CurrentSettings() const {
    SearchSettings settings;
    settings.Kinds = TickedKinds();
    // Taken as bytes through FieldBytes, so a stored name that is not valid UTF-8 is written back
    // as it was read.
    settings.DiskSearch = DiskSearchBytes();
    settings.PathSearch = PathSearchBytes();
    settings.AddFileFolder = openDialogFolder_;
    settings.UpdatePlaces = updatePlaces_;
    return settings;
}

void TFrmSearchFile::LoadFilterSettings() {
    const SearchSettings stored = App().StoredSettings().Search();
    for (size_t i = 0; i < kindBoxes_.size(); ++i)
        kindBoxes_[i]->setChecked(stored.Kinds.Has(FileKinds()[i].Kind));
    SetDriveText(stored.DiskSearch);
    // The bytes and the text shown for them are set together, since PathSearchBytes trusts the
    // bytes only while the field shows exactly their display form.
    pathSearchBytes_ = stored.PathSearch;
    ed_PathSearch->setText(TrackListModel::Display(pathSearchBytes_));
    // A stored folder that has since gone leaves the dialog at the default folder from FormCreate.
    // The field still shows the stored path.
    if (DirectoryExists(pathSearchBytes_))
        BrowseDirectory->InitialDirectory = pathSearchBytes_;
    openDialogFolder_ = stored.AddFileFolder;
    updatePlaces_ = stored.UpdatePlaces;
}

// Only what the user changed here is written: a value another copy of the program wrote in
// the meantime stays.
void TFrmSearchFile::SaveFilterSettings() {
    const SearchSettings wanted = CurrentSettings();
    WriteSettings(this, [&wanted](Settings& settings) { settings.SetSearch(wanted); });
}

bool TFrmSearchFile::AnyKindTicked() const {
    return !TickedKinds().Empty();
}

SearchKinds TFrmSearchFile::TickedKinds() const {
    SearchKinds kinds;
    for (size_t i = 0; i < kindBoxes_.size(); ++i)
        kinds.Set(FileKinds()[i].Kind, kindBoxes_[i]->isChecked());
    return kinds;
}

std::string TFrmSearchFile::PathSearchBytes() const {
    return FieldBytes(ed_PathSearch, pathSearchBytes_);
}

std::string TFrmSearchFile::DiskSearchBytes() const {
    return FieldBytes(ed_DiskSearch, diskSearchBytes_);
}

void TFrmSearchFile::SetDriveText(const std::string& bytes) {
    // The only place here that changes the remembered drive bytes. Setting the field's text
    // directly would make DiskSearchBytes drop them and encode the new text instead.
    diskSearchBytes_ = bytes;
    ed_DiskSearch->setText(TrackListModel::Display(bytes));
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TFrmSearchFile::FormCloseQuery() {
    // An unmodified list closes without a question, and answering No lets the window close and the
    // changes go. After Yes, the window closes only if the list was really saved.
    if (!ListModified)
        return true;
    if (!App().Desktop->AskYesNo(this, QuestionCaption(), NotSaveListText))
        return true;
    // A list the user chose not to save over the file's other lines keeps the window open.
    bool saved = false;
    // The left side runs first, so saved is read after SaveList had its chance to set it. It
    // starts as false, so a save that throws counts as not saved, just like one the user declined.
    return RunGuarded(this, [this, &saved] { saved = SaveList(); }) && saved;
}

void TFrmSearchFile::closeEvent(QCloseEvent* event) {
    // Refusing here leaves the window open with nothing written, so the filter settings are stored
    // only for a close that goes through. Accepting also deletes the window, as WA_DeleteOnClose
    // is set.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    SaveFilterSettings();
    event->accept();
}

void TFrmSearchFile::btn_CloseClick() {
    // Inside the MDI area the parent is the frame around this window. Closing the frame first asks
    // the window it holds, so closeEvent still decides and a refusal keeps both open. Without a
    // frame the window closes itself.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}
