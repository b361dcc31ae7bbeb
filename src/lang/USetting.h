#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

// The language selection window: lists the language files of the language folder under
// their names and, on confirmation, switches every open window to the chosen language and
// keeps the choice in the settings file. Shown modally by the main window, which passes the
// change on to the other windows.
class TFrmSetting : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSetting(QWidget* owner);
    ~TFrmSetting() override;

    void ApplyLanguage();

    // Fills the list with the languages of folder, in the order the file system gives them.
    void FillLanguageList(std::string folder);

    void btn_OKClick();
    void btn_CancelClick();

    QString TitleText;
    // The identifier of each entry of cb_Language, in the same order.
    std::vector<std::string> LanguageIds;

Q_SIGNALS:
    // CurrentLanguage has changed and this window shows it; every other open window must
    // apply its texts again.
    void LanguageChosen();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FitWindow();

    QLabel* txt_SelectLanguage = nullptr;
    QComboBox* cb_Language = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
};
