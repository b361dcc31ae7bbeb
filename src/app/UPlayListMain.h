#pragma once

#include <QKeySequence>
#include <QWidget>
#include <string>

class QFileSystemWatcher;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QToolButton;
class QTranslator;

// The main window: an MDI frame with five tool buttons. It opens the search window and the
// play list builder inside itself (one of each at most), the language selection and the
// About window as modal dialogs, and asks before the program ends.
class TFrmPlayListMain : public QWidget {
    Q_OBJECT
public:
    // executablePath fixes the program folder: the settings file, the track list file and
    // the language files are found beside it.
    explicit TFrmPlayListMain(const std::string& executablePath, QWidget* parent = nullptr);
    ~TFrmPlayListMain() override;

    void ApplyLanguage();

    // Applies the texts of CurrentLanguage again to this window and then to every open one:
    // the play list builder, the search window and the About window.
    void ApplyLanguageEverywhere();

    QMdiArea* MdiArea() const { return mdiArea_; }

    // The line that tells a new user where to begin, shown in the empty area until a track
    // list exists.
    QLabel* FirstStartHint() const { return txt_FirstStart; }

    // The smallest size that shows every open child whole, maximised or not, and no larger
    // than the screen: a child larger than the area is scrolled to.
    void FitMinimumSize();

    // Opens at the design's outer size in the middle of the screen, made smaller where the
    // screen is, its title bar on the screen.
    void PlaceOnScreen();

    // Tool button handlers.
    void btn_PlayListClick();
    void btn_SearchFileClick();
    void btn_SettingClick();
    void btn_AboutClick();
    void btn_CloseClick();

    // Asks the exit question; false refuses the close.
    bool FormCloseQuery();

    QString QueryCloseText;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const std::string& executablePath);
    QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* icon,
                                const QKeySequence& shortcut);
    void SetHint(QToolButton* button, const QString& hint);
    void ShowAsMdiChild(QWidget* child);
    void BringToFront(QWidget* child);
    void LoadQtTexts(const QString& locale);
    void BuildFirstStartHint();
    QSize AvailableSize() const;
    void ShowFirstStartHint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* pl_Top = nullptr;
    QFrame* pl_Close = nullptr;
    QToolButton* btn_PlayList = nullptr;
    QToolButton* btn_SearchFile = nullptr;
    QToolButton* btn_Setting = nullptr;
    QToolButton* btn_About = nullptr;
    QToolButton* btn_Close = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QLabel* txt_FirstStart = nullptr;
    QString FirstStartText;
    QFileSystemWatcher* trackListWatcher_ = nullptr;
    QTranslator* qtTexts_ = nullptr;  // Qt's own texts in the language in use
    bool dialogOpen_ = false;         // the language or About window is being made or shown
};
