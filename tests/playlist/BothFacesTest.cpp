// One request through both faces of the program: the builder window, driven as a user drives
// it, and korvalen-cli, with the same track list, settings and seed, must write the same bytes
// and leave the same history and length cache behind.
#include <sys/resource.h>
#include <QCheckBox>
#include <QLabel>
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
                // Track 1 of album 1 gets 7 + (13 + 29) % 55 = 49 seconds; the remainder of 0 to
                // 54 keeps the length between 7 and 61.
                const int seconds = 7 + (album * 13 + track * 29) % 55;
                lines.push_back(dir + "track " + std::to_string(track) + ".wav");
                WriteBytes(lines.back(), PcmWave(1000, 1, 8, uint32_t(seconds) * 1000));
            }
            const std::string artist = album == 2 ? "Anna Pokorná" : "Jan Novák";
            lines.push_back(dir + "song & more.mp3");
            WriteBytes(lines.back(), TaggedMp3(artist, "Píseň " + std::to_string(album)));
        }
        // Entries 3 and 0 are tracks 4 and 1 of album 1. That makes 23 lines but 21 different
        // paths, which is the count all.xspf asks for.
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
        const Sticks sticks(folder);
        for (const Fill& fill :
             {Fill{7, false, "0.3"}, Fill{8, false, "0.3"}, Fill{9, true, "0.1"}}) {
            FillInWindow(folder, sticks.window, fill);
            const CliRun run = FillWithCli(folder, sticks.cli, fill);
            QVERIFY2(run.exitCode == 0, run.err.c_str());
            QCOMPARE(FilesOf(sticks.window), FilesOf(sticks.cli));
            QVERIFY(FilesOf(sticks.window).count("car.m3u8"));
            QCOMPARE(FilesOf(sticks.window).at("album 1/mine.txt"), std::string("the user's own"));
        }
    }

    // Fills cut short by the file size limit (at the first track beyond it): both faces leave
    // the same stick and say the same of its play list. A first fill and an added one write
    // none, a refill leaves the earlier play list without the tracks it removed; every entry
    // names a whole file there.
    void fillsCutShortLeaveTheSameStickInTheWindowAndOnTheCommandLine() {
        ProgramFolder folder;
        MakeMusic(folder);
        const Sticks sticks(folder);
        const struct {
            Fill fill;
            const char* window;  // what the window says of the play list
            const char* cli;
        } rounds[] = {
            {{7, false, "0.3", 53'000}, "Play list na disk nebyl zapsán.", "no play list written"},
            {{7, false, "0.3"}, nullptr, nullptr},
            {{9, true, "0.1", 37'000},
             "Play list na disku zůstal, jak byl.",
             "car.m3u8 on the stick was left as it was"},
            {{11, false, "0.3", 50'000},
             "Play list na disku nyní uvádí jen skladby, které zůstaly z minulého plnění: ",
             "car.m3u8 on the stick now names only the "},
        };
        for (const auto& round : rounds) {
            const std::optional<std::string> before = ReadWholeFile(sticks.window + "car.m3u8");
            const size_t filesBefore = FilesOf(sticks.window).size();
            const QString said = FillInWindow(folder, sticks.window, round.fill);
            const CliRun run = FillWithCli(folder, sticks.cli, round.fill);
            QCOMPARE(FilesOf(sticks.window), FilesOf(sticks.cli));
            QCOMPARE(FilesOf(sticks.window).at("album 1/mine.txt"), std::string("the user's own"));
            const std::optional<std::string> after = ReadWholeFile(sticks.window + "car.m3u8");
            for (const std::string& entry : EntriesOf(after.value_or("")))
                QVERIFY2(FileExists(sticks.window + entry), entry.c_str());
            if (!round.fill.limit) {
                QVERIFY2(run.exitCode == 0, run.err.c_str());
                continue;
            }
            QVERIFY2(run.exitCode == 4, run.err.c_str());
            QVERIFY2(said.contains(QString::fromUtf8(round.window)), qPrintable(said));
            QVERIFY2(run.err.find(round.cli) != std::string::npos, run.err.c_str());
            // Each limit lets the first new tracks through.
            if (round.fill.add) {
                QCOMPARE(after, before);
                QVERIFY(FilesOf(sticks.window).size() > filesBefore);
            } else if (before) {  // the earlier entries that are left, in their order
                std::vector<std::string> left;
                for (const std::string& entry : EntriesOf(*before))
                    if (FileExists(sticks.window + entry))
                        left.push_back(entry);
                QVERIFY(left.size() < EntriesOf(*before).size());
                QVERIFY(!left.empty());
                QCOMPARE(EntriesOf(after.value_or("")), left);
            } else {
                QVERIFY(!after);
                QVERIFY(FilesOf(sticks.window).size() > filesBefore);
            }
        }
    }

private:
    // Two sticks alike, each with a file of the user's in a folder the copies go to too.
    struct Sticks {
        std::string window, cli;
        explicit Sticks(const ProgramFolder& folder)
            : window(folder.Path() + "stick window/"), cli(folder.Path() + "stick cli/") {
            for (const std::string& stick : {window, cli}) {
                std::filesystem::create_directories(stick + "album 1");
                WriteBytes(stick + "album 1/mine.txt", "the user's own");
            }
        }
    };

    // A fill of the stick by size, its play list car.m3u8; with a limit, under that file size
    // limit.
    struct Fill {
        uint64_t seed;
        bool add;
        const char* megabytes;
        rlim_t limit = 0;
    };

    // Fills as the user does: the copy row as the settings keep it, the size typed. Returns
    // what the window said.
    static QString FillInWindow(ProgramFolder& folder, const std::string& stick, const Fill& fill) {
        BuilderSettings settings;
        settings.CopyOut = true;
        settings.CopyFolder = stick;
        settings.CopyAdd = fill.add;
        settings.CopyPlayList = "car";
        settings.CopyFormat = PlayListFormat::M3u8;
        Settings(folder.SettingsFile()).SetBuilder(settings);
        App().DrawSeed = fill.seed;
        auto window = std::make_unique<TFrmCreatePlayList>(nullptr);
        App().FrmCreatePlayList = window.get();
        if (!ShowActive(*window))
            return QStringLiteral("the window never became active");
        Click(*window, "cb_Play");
        Click(*window, "rb_Size");
        Type(*window, "se_Size", QLocale().toString(std::stod(fill.megabytes), 'f', 1));
        QSignalSpy ended(window.get(), &TFrmCreatePlayList::BuildEnded);
        rlimit unlimited{};
        getrlimit(RLIMIT_FSIZE, &unlimited);
        if (fill.limit) {
            const rlimit limited{fill.limit, unlimited.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        Click(*window, "btn_Random");
        if (ended.count() == 0)
            ended.wait(20000);
        setrlimit(RLIMIT_FSIZE, &unlimited);
        if (fill.limit && folder.Desktop.CallsOf("error").empty())
            return QStringLiteral("no error was shown");
        return Find<QLabel>(*window, "txt_Result")->text();
    }

    static CliRun FillWithCli(const ProgramFolder& folder, const std::string& stick,
                              const Fill& fill) {
        std::vector<std::string> arguments = {KORVALEN_CLI_PATH,
                                              "build",
                                              "--seed",
                                              std::to_string(fill.seed),
                                              "--list",
                                              folder.TrackListFile(),
                                              "--size",
                                              std::string(fill.megabytes) + "M",
                                              "--copy-to",
                                              stick,
                                              "-o",
                                              "car.m3u8"};
        if (fill.add)
            arguments.push_back("--add");
        if (fill.limit)
            arguments.insert(arguments.begin(), "--fsize=" + std::to_string(fill.limit));
        return RunProgram(
            fill.limit ? "/usr/bin/prlimit" : arguments[0],
            std::vector<std::string>(arguments.begin() + (fill.limit ? 0 : 1), arguments.end()));
    }

    // The entries of an M3U8 play list.
    static std::vector<std::string> EntriesOf(const std::string& playList) {
        std::vector<std::string> entries;
        for (const std::string& line : SplitLines(playList))
            if (!line.empty() && !line.starts_with('#'))
                entries.push_back(line);
        return entries;
    }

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
