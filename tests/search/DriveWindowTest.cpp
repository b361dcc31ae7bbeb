// The drive selection window with scripted drives (letters and mount points), and the real
// drive list of this machine.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "app/UPlayListMain.h"
#include "platform/DesktopPlatform.h"
#include "search/SelectDisky.h"
#include "search/TrackListModel.h"
#include "search/USearchFile.h"
#include "support/ProgramFolder.h"
#include "support/TreeMaker.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

namespace {

using Type = DriveInfo::Type;

DriveInfo Letter(char letter, Type kind, std::optional<std::string> label) {
    DriveInfo drive;
    drive.Letter = letter;
    drive.Root = std::string(1, letter) + ":\\";
    drive.Kind = kind;
    drive.Label = std::move(label);
    return drive;
}

DriveInfo Mount(const std::string& root, Type kind, std::optional<std::string> label) {
    DriveInfo drive;
    drive.Root = root;
    drive.Kind = kind;
    drive.Label = std::move(label);
    return drive;
}

// A: and B: not probed, C: a fixed disk, D: a fixed disk that cannot be read, E: a CD-ROM
// drive (not read on opening), F: a removable drive without a label, G to Z: no drive.
std::vector<DriveInfo> Letters() {
    std::vector<DriveInfo> drives = {
        Letter('A', Type::Unknown, std::nullopt), Letter('B', Type::Unknown, std::nullopt),
        Letter('C', Type::Fixed, "System"),       Letter('D', Type::Fixed, std::nullopt),
        Letter('E', Type::CdRom, std::nullopt),   Letter('F', Type::Removable, "")};
    for (char letter = 'G'; letter <= 'Z'; ++letter)
        drives.push_back(Letter(letter, Type::Other, std::nullopt));
    return drives;
}

}  // namespace

class DriveWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder_;
    QPointer<TFrmSearchFile> search_;
    std::unique_ptr<TFrmSelectDisky> drives_;

    void OpenSearchWindow() {
        search_ = new TFrmSearchFile(nullptr);
        App().FrmSearchFile = search_;
        search_->show();
    }
    void OpenDriveWindow() { drives_ = std::make_unique<TFrmSelectDisky>(search_); }

    QListWidget* List() const {
        return drives_->findChild<QListWidget*>(QStringLiteral("lb_Drive"));
    }
    QPushButton* Button(const char* name) const {
        return drives_->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QStringList Texts() const {
        QStringList texts;
        for (int row = 0; row < List()->count(); ++row)
            texts << List()->item(row)->text();
        return texts;
    }
    QString Ticked() const {
        QString ticked;
        for (int row = 0; row < List()->count(); ++row)
            if (List()->item(row)->checkState() == Qt::Checked)
                ticked += Texts()[row].mid(1, 1);
        return ticked;
    }
    void Tick(int row, bool ticked = true) {
        List()->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    bool Enabled(int row) const { return List()->item(row)->flags() & Qt::ItemIsEnabled; }
    QLineEdit* DriveField() const {
        return search_->findChild<QLineEdit*>(QStringLiteral("ed_DiskSearch"));
    }
    QLineEdit* PathField() const {
        return search_->findChild<QLineEdit*>(QStringLiteral("ed_PathSearch"));
    }

    // Presses the search window's drive button and acts in the modal window once it shows
    // (the drives are probed first, with pending events handled meanwhile).
    void ChooseDrives(const std::function<void(TFrmSelectDisky&)>& act) {
        auto* poll = new QTimer(this);
        poll->setInterval(5);
        connect(poll, &QTimer::timeout, this, [poll, act] {
            TFrmSelectDisky* window = App().FrmSelectDisky;
            if (!window || !window->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            act(*window);
            if (window->isVisible())
                window->reject();  // never leave the test waiting
        });
        poll->start();
        search_->findChild<QToolButton*>(QStringLiteral("btn_SelectDrive"))->click();
        QVERIFY(!App().FrmSelectDisky);
    }

private Q_SLOTS:
    void init() { folder_ = std::make_unique<ProgramFolder>(); }
    void cleanup() {
        drives_.reset();
        if (search_)
            search_->ListModified = false;
        delete search_;
        folder_.reset();
    }

    void lettersAreListedAsTheyWereProbed() {
        folder_->Desktop.Drives = Letters();
        OpenSearchWindow();
        OpenDriveWindow();
        QCOMPARE(drives_->windowTitle(), QStringLiteral("Výběr disků"));
        QVERIFY(drives_->windowFlags() & Qt::Tool);
        QCOMPARE(List()->count(), 26);
        const QStringList texts = Texts();
        QCOMPARE(texts.mid(0, 7), (QStringList{QStringLiteral("[A] Disk 3.5\""),
                                               QStringLiteral("[B]"), QStringLiteral("[C] System"),
                                               QStringLiteral("[D] "), QStringLiteral("[E] CD Rom"),
                                               QStringLiteral("[F] "), QStringLiteral("[G] ")}));
        QCOMPARE(texts[25], QStringLiteral("[Z] "));
        // A, B and the CD-ROM drive can be ticked; D and the missing letters cannot.
        std::vector<bool> enabled;
        for (int row = 0; row < 7; ++row)
            enabled.push_back(Enabled(row));
        QCOMPARE(enabled, (std::vector<bool>{true, true, true, false, true, true, false}));
        QCOMPARE(Ticked(), QString());
        QVERIFY(Button("btn_ClearDrive")->isEnabled());
        QVERIFY(!Button("btn_OK")->isDefault() && !Button("btn_OK")->autoDefault());
        QCOMPARE(folder_->Desktop.DriveProbes, std::vector<DriveProbe>{DriveProbe::Listing});
        QVERIFY(folder_->Desktop.PendingEventPasses >= 26);
    }

    void okWritesTheTickedRootsInListOrder() {
        folder_->Desktop.Drives = Letters();
        OpenSearchWindow();
        PathField()->setText(QStringLiteral("/some/folder"));
        ChooseDrives([](TFrmSelectDisky& window) {
            QListWidget* list = window.findChild<QListWidget*>(QStringLiteral("lb_Drive"));
            list->item(4)->setCheckState(Qt::Checked);  // E, then C
            list->item(2)->setCheckState(Qt::Checked);
            window.findChild<QPushButton*>(QStringLiteral("btn_OK"))->click();
        });
        QCOMPARE(DriveField()->text(), QStringLiteral("C:\\; E:\\"));
        QVERIFY(PathField()->text().isEmpty());

        // Nothing ticked: an empty field, and still accepted.
        PathField()->setText(QStringLiteral("/some/folder"));
        ChooseDrives([](TFrmSelectDisky& window) {
            window.findChild<QPushButton*>(QStringLiteral("btn_OK"))->click();
        });
        QCOMPARE(DriveField()->text(), QString());
        QVERIFY(PathField()->text().isEmpty());
    }

    void cancelAndTheCloseBoxLeaveTheFieldsAlone() {
        folder_->Desktop.Drives = Letters();
        OpenSearchWindow();
        DriveField()->setText(QStringLiteral("C:\\; "));
        PathField()->setText(QStringLiteral("/some/folder"));
        ChooseDrives([](TFrmSelectDisky& window) {
            window.findChild<QListWidget*>()->item(2)->setCheckState(Qt::Checked);
            window.findChild<QPushButton*>(QStringLiteral("btn_Cancel"))->click();
        });
        ChooseDrives([](TFrmSelectDisky& window) { window.close(); });
        QCOMPARE(DriveField()->text(), QStringLiteral("C:\\; "));
        QCOMPARE(PathField()->text(), QStringLiteral("/some/folder"));

        OpenDriveWindow();
        Button("btn_Cancel")->click();
        QVERIFY(!drives_->Accepted);
    }

    void localAllAndClear() {
        folder_->Desktop.Drives = Letters();
        OpenSearchWindow();
        OpenDriveWindow();
        // Local: only the fixed disks, the greyed one too; what was ticked before goes.
        Tick(0);
        Tick(4);
        Tick(5);
        Button("btn_ClearDrive")->click();
        QVERIFY(!Button("btn_ClearDrive")->isEnabled());
        Tick(0);
        Tick(4);
        Button("btn_LocalDrive")->click();
        QCOMPARE(Ticked(), QStringLiteral("CD"));
        QVERIFY(Button("btn_ClearDrive")->isEnabled());

        // All: every drive readable now (the CD-ROM drive has a disc by then); nothing goes.
        std::vector<DriveInfo> now = Letters();
        now[4].Label = "DISC";
        folder_->Desktop.Drives = now;
        Button("btn_ClearDrive")->click();
        Tick(1);
        Button("btn_AllDrive")->click();
        QCOMPARE(Ticked(), QStringLiteral("BCEF"));
        QCOMPARE(
            folder_->Desktop.DriveProbes,
            (std::vector<DriveProbe>{DriveProbe::Listing, DriveProbe::Types, DriveProbe::Volumes}));

        // OK passes the greyed fixed disk on once Local has ticked it.
        Button("btn_LocalDrive")->click();
        Button("btn_OK")->click();
        QVERIFY(drives_->Accepted);
        QCOMPARE(QString::fromStdString(drives_->DriveText), QStringLiteral("C:\\; D:\\"));

        // A click in the list enables Clear again.
        Button("btn_ClearDrive")->click();
        List()->setCurrentRow(3);
        QVERIFY(Button("btn_ClearDrive")->isEnabled());
    }

    void mountPointsAndASearchFromThem() {
        TempDir music;
        MakeTree(music.Path(), {"usb/a.mp3", "usb/x/b.WMA", "disk/c.mp3", "locked/d.mp3"});
        const std::string usb = music.Path() + "usb";
        const std::string disk = music.Path() + "disk";
        folder_->Desktop.Drives = {Mount(disk, Type::Fixed, "Data"),
                                   Mount(usb, Type::Removable, "STICK"),
                                   Mount(music.Path() + "locked", Type::Fixed, std::nullopt)};
        OpenSearchWindow();
        OpenDriveWindow();
        QCOMPARE(Texts(), (QStringList{QString::fromStdString("[" + disk + "] Data"),
                                       QString::fromStdString("[" + usb + "] STICK"),
                                       QString::fromStdString("[" + music.Path() + "locked] ")}));
        QVERIFY(Enabled(0) && Enabled(1) && !Enabled(2));
        drives_.reset();
        folder_->Desktop.DriveProbes.clear();

        // A second press of the drive button while the drives are probed opens nothing more.
        int presses = 0;
        folder_->Desktop.WhileListingDrives = [this, &presses] {
            if (presses++ == 0)
                search_->btn_SelectDriveClick();
        };
        ChooseDrives([](TFrmSelectDisky& window) {
            QListWidget* list = window.findChild<QListWidget*>();
            list->item(1)->setCheckState(Qt::Checked);
            list->item(0)->setCheckState(Qt::Checked);
            window.findChild<QPushButton*>(QStringLiteral("btn_OK"))->click();
        });
        QCOMPARE(folder_->Desktop.DriveProbes.size(), size_t(1));
        QCOMPARE(DriveField()->text(), QString::fromStdString(disk + "; " + usb));

        search_->findChild<QPushButton*>(QStringLiteral("btn_Search"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!search_->SearchThread, 10000);
        std::vector<std::string> lines = search_->FileList()->List().Lines();
        QCOMPARE(lines.size(), size_t(3));
        QCOMPARE(lines[0], music / "disk/c.mp3");  // the roots in order
        std::sort(lines.begin() + 1, lines.end());
        QCOMPARE(lines[1], music / "usb/a.mp3");
        QCOMPARE(lines[2], music / "usb/x/b.WMA");
    }

    void thisMachinesFileSystems() {
        DesktopPlatform desktop;
        const std::vector<DriveInfo> drives = desktop.ListDrives(DriveProbe::Listing);
        QVERIFY(!drives.empty());
#ifdef _WIN32
        // Drive letters in order, each with its root; Windows and Wine have C:.
        for (const DriveInfo& drive : drives) {
            QVERIFY(drive.Letter >= 'A' && drive.Letter <= 'Z');
            QCOMPARE(drive.Root, std::string(1, drive.Letter) + ":\\");
        }
        QVERIFY(std::any_of(drives.begin(), drives.end(),
                            [](const DriveInfo& drive) { return drive.Letter == 'C'; }));
#else
        QCOMPARE(drives.front().Root, std::string("/"));
        QVERIFY(drives.front().Label.has_value());  // "/" can be read
        std::set<std::string> roots;
        for (const DriveInfo& drive : drives) {
            QVERIFY2(roots.insert(drive.Root).second, drive.Root.c_str());
            QVERIFY(drive.Letter == 0);
            QVERIFY(std::filesystem::is_directory(drive.Root));
            for (const char* pseudo : {"/proc", "/sys", "/dev", "/run"})
                QVERIFY2(drive.Root != pseudo, drive.Root.c_str());
            QVERIFY(drive.Root.find(';') == std::string::npos);
        }
#endif
        for (const DriveInfo& drive : desktop.ListDrives(DriveProbe::Types))
            QVERIFY(!drive.Label.has_value());
    }

    // A language chosen while the drive window is open reaches it at once, and the window
    // grows to hold the new texts.
    void aLanguageChangeReachesTheOpenWindow() {
        folder_->Desktop.Drives = Letters();
        folder_->WriteLanguageFile("english",
                                   "[DriveForm]\nCaption=Choose drives\n"
                                   "LocalDrive=All the local drives of this machine\n");
        OpenSearchWindow();
        QString title;
        QString local;
        int localWidth = 0;
        ChooseDrives([&](TFrmSelectDisky& window) {
            App().CurrentLanguage = "english";
            search_->ApplyLanguage();
            title = window.windowTitle();
            auto* button = window.findChild<QPushButton*>(QStringLiteral("btn_LocalDrive"));
            local = WithoutAccessKey(button->text());
            QCoreApplication::processEvents();
            localWidth = button->width() - button->sizeHint().width();
        });
        QCOMPARE(title, QStringLiteral("Choose drives"));
        QCOMPARE(local, QStringLiteral("All the local drives of this machine"));
        QVERIFY(localWidth >= 0);
    }

    // The language chosen in the program reaches the drive window, open or opened later,
    // with the texts of the shipped language files.
    void theWindowSpeaksTheLanguageChosen_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");  // title, local, all, clear, cancel
        QTest::newRow("english") << QStringLiteral("english")
                                 << QStringList{
                                        QStringLiteral("Choose drives"),
                                        QStringLiteral("Local disks"), QStringLiteral("All drives"),
                                        QStringLiteral("Clear all"), QStringLiteral("Cancel")};
        QTest::newRow("german") << QStringLiteral("german")
                                << QStringList{QStringLiteral("Laufwerke auswählen"),
                                               QStringLiteral("Lokale Laufwerke"),
                                               QStringLiteral("Alle Laufwerke"),
                                               QStringLiteral("Keine"),
                                               QStringLiteral("Abbrechen")};
    }

    void theWindowSpeaksTheLanguageChosen() {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        folder_.reset();
        folder_ = std::make_unique<ProgramFolder>(true);
        folder_->Desktop.Drives = Letters();
        TFrmPlayListMain main(folder_->ExecutablePath());
        main.show();
        main.btn_SearchFileClick();
        search_ = App().FrmSearchFile;
        QVERIFY(search_);
        auto textsOf = [](TFrmSelectDisky& window) {
            QStringList shown{window.windowTitle()};
            for (const char* name :
                 {"btn_LocalDrive", "btn_AllDrive", "btn_ClearDrive", "btn_Cancel"})
                shown << WithoutAccessKey(
                    window.findChild<QPushButton*>(QString::fromLatin1(name))->text());
            return shown;
        };
        const QStringList czech = {QStringLiteral("Výběr disků"), QStringLiteral("Lokální disky"),
                                   QStringLiteral("Všechny disky"), QStringLiteral("Zrušit vše"),
                                   QStringLiteral("Storno")};
        QStringList before, during, after;
        ChooseDrives([&](TFrmSelectDisky& window) {
            before = textsOf(window);
            // As the language window does once the user has chosen.
            App().CurrentLanguage = language.toStdString();
            main.ApplyLanguageEverywhere();
            during = textsOf(window);
        });
        ChooseDrives([&](TFrmSelectDisky& window) { after = textsOf(window); });
        QCOMPARE(before, czech);
        QCOMPARE(during, texts);
        QCOMPARE(after, texts);
        search_->ListModified = false;
    }
};

QTEST_MAIN(DriveWindowTest)
#include "DriveWindowTest.moc"
