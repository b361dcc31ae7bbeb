// One request through both faces of the program: the builder window, driven as a user drives
// it, and korvalen-cli, with the same track list, settings and seed, must write the same bytes
// and leave the same history and length cache behind.
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "draw/LengthCache.h"
#include "draw/PlayHistory.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "index/TrackIndex.h"
#include "playlist/UCreatePlayList.h"
#include "settings/Settings.h"
#include "support/AudioBytes.h"
#include "support/CliRunner.h"
#include "support/ProgramFolder.h"
#include "support/TaggedMp3.h"
#include "support/WindowControls.h"
#include "ui/ProgramState.h"

namespace {

constexpr uint64_t kSeed = 7;

// What the window's save dialog offers, by format.
const char* const kTypes[] = {"Play list pro WinAmp (*.m3u)", "Rozšířený play list M3U (*.m3u)",
                              "Play list M3U8 v UTF-8 (*.m3u8)", "Play list PLS (*.pls)",
                              "Play list XSPF (*.xspf)"};

struct Case {
    const char* name;  // of the play list written
    PlayListFormat format;
    bool byCount;
    int target;  // tracks, or minutes
    DrawSettings draw;
    bool relative = false;
    const char* megabytes = nullptr;  // by size: the size field, and --size <megabytes>M
    bool look = false;  // the window shows the tracks first, and they are saved unchanged
};

// A draw from the track index: a query, and a mode.
DrawSettings Indexed(const char* where, DrawPer per = DrawPer::None, bool albums = false,
                     DrawWeight weight = DrawWeight::None, int freshDays = 0,
                     TimeFit fit = TimeFit::Reach) {
    DrawSettings draw;
    draw.Where = where;
    draw.Per = per;
    draw.Albums = albums;
    draw.Weight = weight;
    draw.FreshDays = freshDays;
    draw.Fit = fit;
    return draw;
}

DrawSettings Draw(TimeFit fit, Spread spread = Spread::None, int fresh = 0, bool cache = false,
                  int distance = 1) {
    DrawSettings draw;
    draw.SpreadDistance = distance;
    draw.Fit = fit;
    draw.SpreadBy = spread;
    draw.FreshLists = fresh;
    draw.RememberLengths = cache;
    return draw;
}

std::vector<std::string> CliArguments(const Case& c, const std::string& list,
                                      const std::string& output) {
    std::vector<std::string> arguments = {"build", "--seed", std::to_string(kSeed), "--list", list,
                                          "-o",    output};
    if (c.megabytes)
        arguments.insert(arguments.end(), {"--size", std::string(c.megabytes) + "M"});
    else if (c.byCount)
        arguments.insert(arguments.end(), {"--count", std::to_string(c.target)});
    else
        arguments.insert(arguments.end(),
                         {"--time", "0:" + std::to_string(100 + c.target).substr(1)});
    if (c.format == PlayListFormat::ExtendedM3u)
        arguments.insert(arguments.end(), {"--format", "extm3u"});
    if (c.relative)
        arguments.push_back("--relative");
    if (c.draw.Fit != TimeFit::Reach)
        arguments.insert(arguments.end(), {"--fit", FitName(c.draw.Fit)});
    if (c.draw.SpreadBy != Spread::None)
        arguments.insert(arguments.end(),
                         {"--spread", SpreadRuleName(c.draw.SpreadBy, c.draw.SpreadDistance)});
    if (c.draw.FreshLists > 0)
        arguments.insert(arguments.end(), {"--fresh", std::to_string(c.draw.FreshLists)});
    if (c.draw.RememberLengths)
        arguments.push_back("--length-cache");
    if (!c.draw.Where.empty())
        arguments.insert(arguments.end(), {"--where", c.draw.Where});
    if (c.draw.Per != DrawPer::None)
        arguments.insert(arguments.end(), {"--per", PerName(c.draw.Per)});
    if (c.draw.Albums)
        arguments.push_back("--albums");
    if (c.draw.Weight != DrawWeight::None)
        arguments.insert(arguments.end(), {"--weight", WeightName(c.draw.Weight)});
    if (c.draw.FreshDays > 0)
        arguments.insert(arguments.end(), {"--fresh-days", std::to_string(c.draw.FreshDays)});
    return arguments;
}

// The files a build leaves beside the track list, to be put back between the two faces: the
// history, and the track index, compared by the lengths it knows (when each track was drawn
// differs by the clock).
struct DrawFilesState {
    std::optional<std::string> history;
    std::optional<std::string> index;
    std::map<std::string, int64_t> lengths;

    static DrawFilesState Of(const std::string& dataDir) {
        DrawFilesState state{ReadWholeFile(dataDir + kPlayHistoryFileName),
                             ReadWholeFile(dataDir + kTrackIndexFileName),
                             {}};
        if (state.index)
            TrackIndex(dataDir + kTrackIndexFileName)
                .ForEachKnown([&](std::string_view path, const KnownTrack& known) {
                    state.lengths.emplace(path, known.LengthMs);
                });
        return state;
    }
    void RestoreIn(const std::string& dataDir) const {
        for (auto [name, bytes] :
             {std::pair{kPlayHistoryFileName, history}, std::pair{kTrackIndexFileName, index}}) {
            std::filesystem::remove(dataDir + name);
            if (bytes)
                WriteBytes(dataDir + name, *bytes);
        }
    }
    bool operator==(const DrawFilesState& other) const {
        return history == other.history && lengths == other.lengths;
    }
};

}  // namespace

using namespace window_controls;

class BothFacesTest : public QObject {
    Q_OBJECT

private:
    // Music in three album folders: wave files of 7 to 61 seconds, and tagged MP3s of two
    // artists; the track list names some of them twice, as a list written elsewhere may.
    static void MakeMusic(const ProgramFolder& folder) {
        std::vector<std::string> lines;
        for (int album = 1; album <= 3; ++album) {
            const std::string dir = folder.Path() + "music/album " + std::to_string(album) + "/";
            std::filesystem::create_directories(dir);
            for (int track = 1; track <= 6; ++track) {
                const int seconds = 7 + (album * 13 + track * 29) % 55;
                lines.push_back(dir + "track " + std::to_string(track) + ".wav");
                WriteBytes(lines.back(), PcmWave(1000, 1, 8, uint32_t(seconds) * 1000));
            }
            const std::string artist = album == 2 ? "Anna Pokorná" : "Jan Novák";
            lines.push_back(dir + "song & more.mp3");
            WriteBytes(lines.back(), TaggedMp3(artist, "Píseň " + std::to_string(album)));
        }
        lines.push_back(lines[3]);
        lines.push_back(lines[0]);
        SaveLinesToFile(folder.TrackListFile(), lines);
    }

    // Builds as the user does: the settings as the Options dialog keeps them, the mode and
    // target typed, the name and type chosen in the save dialog.
    static void BuildInWindow(ProgramFolder& folder, const Case& c, const std::string& output) {
        BuilderSettings settings;
        settings.Draw = c.draw;
        settings.RelativePaths = c.relative;
        settings.PreviewList = c.look;
        Settings(folder.SettingsFile()).SetBuilder(settings);
        auto window = std::make_unique<TFrmCreatePlayList>(nullptr);
        App().FrmCreatePlayList = window.get();
        QVERIFY(ShowActive(*window));
        Click(*window, "cb_Play");  // build only
        if (c.megabytes) {
            Click(*window, "rb_Size");
            Type(*window, "se_Size", QLocale().toString(std::stod(c.megabytes), 'f', 1));
        } else if (c.byCount) {
            Type(*window, "se_Random", QString::number(c.target));
        } else {
            Click(*window, "rb_Time");
            Type(*window, "se_Hour", QStringLiteral("0"));
            Type(*window, "se_Min", QString::number(c.target));
        }
        folder.Desktop.PathAnswers = {output};
        folder.Desktop.FilterAnswers = {QString::fromUtf8(kTypes[int(c.format)])};
        QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
        Click(*window, "btn_Random");
        if (c.look) {
            QWidget* look = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (look = window->findChild<QWidget*>(QStringLiteral("FrmPreviewPlayList"))) &&
                    look->isVisible(),
                20000);
            QVERIFY(!FileExists(output));
            Click(*look, "btn_Save");
        }
        QVERIFY(ended.count() == 1 || ended.wait(20000));
    }

private Q_SLOTS:
    void oneRequestGivesTheSameBytesInTheWindowAndOnTheCommandLine() {
        ProgramFolder folder;
        App().DrawSeed = kSeed;
        MakeMusic(folder);
        std::filesystem::create_directory(folder.Path() + "window");
        std::filesystem::create_directory(folder.Path() + "cli");
        const Case cases[] = {
            {"plain.m3u", PlayListFormat::M3u, true, 5, Draw(TimeFit::Reach)},
            {"extended.m3u", PlayListFormat::ExtendedM3u, true, 5, Draw(TimeFit::Reach)},
            {"utf8.m3u8", PlayListFormat::M3u8, true, 5, Draw(TimeFit::Reach)},
            {"relative.pls", PlayListFormat::Pls, true, 5, Draw(TimeFit::Reach), true},
            {"all.xspf", PlayListFormat::Xspf, true, 21, Draw(TimeFit::Reach)},
            {"reach.m3u", PlayListFormat::M3u, false, 2, Draw(TimeFit::Reach)},
            {"exact.pls", PlayListFormat::Pls, false, 2, Draw(TimeFit::Exact)},
            {"under.xspf", PlayListFormat::Xspf, false, 3, Draw(TimeFit::Under)},
            {"folders.m3u", PlayListFormat::M3u, true, 9, Draw(TimeFit::Reach, Spread::Folder)},
            {"artists.m3u", PlayListFormat::ExtendedM3u, true, 6,
             Draw(TimeFit::Reach, Spread::Artist)},
            {"apart.pls", PlayListFormat::Pls, true, 12,
             Draw(TimeFit::Reach, Spread::Artist, 0, false, 2)},
            {"fresh 1.m3u8", PlayListFormat::M3u8, true, 8, Draw(TimeFit::Reach, Spread::None, 2)},
            {"fresh 2.m3u8", PlayListFormat::M3u8, true, 8, Draw(TimeFit::Reach, Spread::None, 2)},
            {"cached.xspf", PlayListFormat::Xspf, false, 4,
             Draw(TimeFit::Exact, Spread::Folder, 1, true)},
            {"size.m3u8", PlayListFormat::M3u8, false, 0, Draw(TimeFit::Reach), false, "0.3"},
            {"size apart.pls", PlayListFormat::Pls, false, 0,
             Draw(TimeFit::Reach, Spread::Folder, 1), true, "0.2"},
            {"where.m3u", PlayListFormat::M3u, true, 6, Indexed("kind:wav -path:\"album 2\"")},
            {"per artist.m3u", PlayListFormat::ExtendedM3u, true, 6, Indexed("", DrawPer::Artist)},
            {"albums.m3u8", PlayListFormat::M3u8, false, 8,
             Indexed("", DrawPer::None, true, DrawWeight::None, 0, TimeFit::Under)},
            {"rated.pls", PlayListFormat::Pls, true, 5,
             Indexed("-artist:pokorna", DrawPer::Album, false, DrawWeight::Rating, 3)},
            {"albums by size.xspf", PlayListFormat::Xspf, false, 0,
             Indexed("", DrawPer::Artist, true), false, "0.4"},
            // Looked at first and saved as drawn: the same bytes still.
            {"look.m3u", PlayListFormat::M3u, true, 5, Draw(TimeFit::Reach), false, nullptr, true},
            {"look exact.xspf", PlayListFormat::Xspf, false, 2, Draw(TimeFit::Exact), false,
             nullptr, true},
            {"look size.pls", PlayListFormat::Pls, false, 0, Draw(TimeFit::Reach), true, "0.2",
             true},
        };
        for (const Case& c : cases) {
            const DrawFilesState before = DrawFilesState::Of(folder.DataDir());
            const std::string fromWindow = folder.Path() + "window/" + c.name;
            BuildInWindow(folder, c, fromWindow);
            const DrawFilesState afterWindow = DrawFilesState::Of(folder.DataDir());
            before.RestoreIn(folder.DataDir());

            const std::string fromCli = folder.Path() + "cli/" + c.name;
            const CliRun run =
                RunProgram(KORVALEN_CLI_PATH, CliArguments(c, folder.TrackListFile(), fromCli));
            QVERIFY2(run.exitCode == 0, run.err.c_str());
            const std::string bytes = ReadBytes(fromWindow);
            QVERIFY2(!bytes.empty(), c.name);
            QVERIFY2(bytes == ReadBytes(fromCli), c.name);
            QVERIFY2(DrawFilesState::Of(folder.DataDir()) == afterWindow, c.name);
        }
        // Both faces drew each path once, though the file names two of them twice.
        const std::vector<std::string> all =
            SplitLines(ReadBytes(folder.Path() + "window/plain.m3u"));
        const std::set<std::string> distinct(all.begin(), all.end());
        QCOMPARE(distinct.size(), all.size());
    }

    // Filling a stick, again with another draw, then adding to it: the window's copy row and
    // korvalen-cli --copy-to leave the same files, with the same bytes, and the same play list
    // beside the user's own file.
    void refillsGiveTheSameStickInTheWindowAndOnTheCommandLine() {
        ProgramFolder folder;
        MakeMusic(folder);
        const std::string sticks[] = {folder.Path() + "stick window/",
                                      folder.Path() + "stick cli/"};
        for (const std::string& stick : sticks) {
            std::filesystem::create_directories(stick + "album 1");
            WriteBytes(stick + "album 1/mine.txt", "the user's own");
        }
        const struct {
            uint64_t seed;
            bool add;
            const char* megabytes;
        } rounds[] = {{7, false, "0.3"}, {8, false, "0.3"}, {9, true, "0.1"}};
        for (const auto& round : rounds) {
            BuilderSettings settings;
            settings.CopyOut = true;
            settings.CopyFolder = sticks[0];
            settings.CopyAdd = round.add;
            settings.CopyPlayList = "car";
            settings.CopyFormat = PlayListFormat::M3u8;
            Settings(folder.SettingsFile()).SetBuilder(settings);
            App().DrawSeed = round.seed;
            auto window = std::make_unique<TFrmCreatePlayList>(nullptr);
            App().FrmCreatePlayList = window.get();
            QVERIFY(ShowActive(*window));
            Click(*window, "cb_Play");
            Click(*window, "rb_Size");
            Type(*window, "se_Size", QLocale().toString(std::stod(round.megabytes), 'f', 1));
            QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
            Click(*window, "btn_Random");
            QVERIFY(ended.count() == 1 || ended.wait(20000));
            window.reset();

            std::vector<std::string> arguments = {"build",
                                                  "--seed",
                                                  std::to_string(round.seed),
                                                  "--list",
                                                  folder.TrackListFile(),
                                                  "--size",
                                                  std::string(round.megabytes) + "M",
                                                  "--copy-to",
                                                  sticks[1],
                                                  "-o",
                                                  "car.m3u8"};
            if (round.add)
                arguments.push_back("--add");
            const CliRun run = RunProgram(KORVALEN_CLI_PATH, arguments);
            QVERIFY2(run.exitCode == 0, run.err.c_str());
            QCOMPARE(FilesOf(sticks[0]), FilesOf(sticks[1]));
            QVERIFY(FilesOf(sticks[0]).count("car.m3u8"));
            QCOMPARE(FilesOf(sticks[0]).at("album 1/mine.txt"), std::string("the user's own"));
        }
    }

private:
    // The files on a stick with their bytes, but for the program's lock and record.
    static std::map<std::string, std::string> FilesOf(const std::string& stick) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(stick)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && !name.starts_with(".korvalen-cop"))
                files[std::filesystem::relative(entry.path(), stick).string()] =
                    ReadBytes(entry.path().string());
        }
        return files;
    }
};

QTEST_MAIN(BothFacesTest)
#include "BothFacesTest.moc"
