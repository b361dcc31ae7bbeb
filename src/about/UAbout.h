#pragma once

#include <QDialog>
#include <QString>

class ClickableLabel;
class LanguageFile;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The About window: product and version, the maker and how to reach them, the translator of
// the language in use, and the change history. Shown modally by the main window.
class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* owner);
    ~TFrmAbout() override;

    // Reads every text again; also returns to the first page.
    void ApplyLanguage();

    void btn_CloseClick();
    void txt_URLClick();
    void txt_TranslateWebSiteClick();

    QString TitleText;
    QString CannotOpenAddressText;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    QWidget* MakeProgramPage();
    QWidget* MakeTranslatePage();
    QWidget* MakeHistoryPage();
    QLabel* MakePicture(QWidget* parent, const char* name);
    void FitWindow();
    void ShowHistory(const LanguageFile& lang);
    // The translator's web and mail rows only where the language file gives an address.
    void ShowTranslatorAddresses();
    void OpenWebAddress(const QString& address);

    QFrame* pl_Top = nullptr;
    QLabel* txt_ProductName = nullptr;
    QLabel* txt_Version = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* tab_Program = nullptr;
    QWidget* tab_Translate = nullptr;
    QWidget* tab_History = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* txt_WebSite = nullptr;
    ClickableLabel* txt_URL = nullptr;
    QLabel* txt_Email = nullptr;
    QLabel* txt_ProgrammerEmail = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* txt_Translate = nullptr;
    QLabel* txt_WebSite2 = nullptr;
    ClickableLabel* txt_TranslateWebSite = nullptr;
    QLabel* txt_Email2 = nullptr;
    QLabel* txt_TranslateEmail = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QFrame* pl_Bottom = nullptr;
    QPushButton* btn_Close = nullptr;
};
