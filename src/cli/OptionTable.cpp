/*
 * Holds the options, commands, exit codes and manual texts of both programs as constant tables,
 * and hands them out read-only. Each command has its own array of option rows; kCommands refers to
 * those arrays, and kCli joins the commands with the exit codes and manual sections, while
 * kDesktop is put together the same way without commands. CliProgram and DesktopProgram return
 * these two objects, from which the manual pages are made, and FindCommand looks a command up by
 * name. Being constexpr, the tables are ready before any code runs and need no lock.
 */
#include "cli/OptionTable.h"

#include <array>

namespace {

using C = Completion;
using O = OptionId;

// Options several commands take.
constexpr auto kShared = std::to_array<OptionSpec>({
    {O::Crlf, '\0', "crlf", nullptr, C::Nothing, nullptr, "CR LF line ends on standard output",
     "end the lines written to standard output with CR LF, as in a file"},
    {O::NulEnds, '0', "null", nullptr, C::Nothing, nullptr, "NUL line ends on standard output",
     "end each line written to standard output with a NUL byte instead (for xargs -0)"},
    {O::Quiet, 'q', "quiet", nullptr, C::Nothing, nullptr, "no progress and no summary",
     "no progress line, and no summary of what was done; errors and warnings are still told"},
    {O::Verbose, 'v', "verbose", nullptr, C::Nothing, nullptr, "name what is passed over",
     "name each entry that is passed over, and why, on standard error"},
    {O::Help, 'h', "help", nullptr, C::Nothing, nullptr, "show the help", "show this help"},
});
// These five names pick rows of kShared by position, so the order of its rows is part of the
// contract. A row put in before Quiet would still compile, but kQuiet would then name the new row,
// and each command listing kQuiet would quietly take the wrong option. Add new shared rows at the
// end, or renumber the names with them.
constexpr const OptionSpec& kCrlf = kShared[0];
// The short letter here is the digit '0', given as -0. It is not '\0', which other rows use to say
// that an option has a long name only, as --crlf does.
constexpr const OptionSpec& kNulEnds = kShared[1];
// Listed by all four commands, so its text has to hold for each of them: scan, length, build and
// index.
constexpr const OptionSpec& kQuiet = kShared[2];
// Listed by scan and build only. Its letter is a small v, while the capital V belongs to --version
// in the program's own options, so the two must be compared with regard to case.
constexpr const OptionSpec& kVerbose = kShared[3];
// The plain help row of the commands. The options of the program itself have a row of their own
// with the same id, because their text also tells how to get the help of a command.
constexpr const OptionSpec& kHelp = kShared[4];

// Options given without a command. A row reads: id, short letter, long name, name of the argument
// (nullptr when the option takes none), what completes the argument, the words offered for it, a
// short text and a long one. The id says which option is meant, not which row: O::Help stands in
// several tables with different texts.
constexpr auto kProgramOptions = std::to_array<OptionSpec>({
    {O::Help, 'h', "help", nullptr, C::Nothing, nullptr, "show the help",
     "show this help; \"korvalen-cli COMMAND --help\" shows the options of a command"},
    {O::Version, 'V', "version", nullptr, C::Nothing, nullptr, "print the version",
     "print the version and exit"},
});

// The shared rows at the end are copied into this array, but the texts they point to are the same
// literals. %KINDS% is a marker inside the text, to be replaced by the list of kinds before a user
// reads it; for that reason, too, these texts must not be used as printf formats. The default
// "mpeg,wma" is only told here: a row has no field for a default, so a change where the options
// are read needs a change of this sentence as well.
constexpr auto kScanOptions = std::to_array<OptionSpec>({
    {O::Kinds, 'k', "kinds", "KINDS", C::Kinds, nullptr, "the kinds of file to look for",
     "comma-separated kinds: %KINDS% (default: mpeg,wma, as the search window ticks them at "
     "first)"},
    {O::Update, 'u', "update", "LIST", C::AnyFile, nullptr, "merge into the track list LIST",
     "merge what is found into the track list LIST (see above)"},
    {O::Output, 'o', "output", "FILE", C::AnyFile, nullptr, "write the list to FILE",
     "write the list to FILE instead of standard output (\"-\") or LIST; a regular file is "
     "replaced atomically; a device, a FIFO or a descriptor such as /dev/stdout is written into"},
    kCrlf,
    kNulEnds,
    kQuiet,
    kVerbose,
    kHelp,
});

// Only shared rows: length writes its lines to standard output and has neither an output file nor
// a --verbose. The array's length is deduced from its rows, so one can be added without changing a
// count.
constexpr auto kLengthOptions = std::to_array<OptionSpec>({kCrlf, kNulEnds, kQuiet, kHelp});

// A row cannot say that an option needs or excludes another one. That --fit goes with --time, or
// --flat and --add with --copy-to, stands in the texts alone and has to be checked by the code
// that reads the options. With C::Words the next field holds the words to offer, separated by
// blanks: "folder artist folder: artist:" is four of them, the last two ending in a colon because
// a number follows, as in artist:3. Short letters must stay unique within this array; most of the
// rarer options have '\0' for that field.
constexpr auto kBuildOptions = std::to_array<OptionSpec>({
    {O::Count, 'n', "count", "N", C::Nothing, nullptr, "a number of tracks",
     "N tracks (1 to %MAX_COUNT%)"},
    {O::Time, 't', "time", "H:MM", C::Nothing, nullptr, "a total playing time",
     "tracks until their total playing time reaches H:MM (above 0:00)"},
    {O::Size, '\0', "size", "SIZE", C::Words, "free", "a total size of the files",
     "tracks until their files take SIZE, never more, as close as the list allows (SIZE in "
     "bytes, or with K, M or G of 1024: 4G, 700M, 1.5G); with --copy-to, \"free\" is the free "
     "space of DIR less a little room for the folders and the play list, and each file counts "
     "with the space it takes there"},
    {O::CopyTo, '\0', "copy-to", "DIR", C::Folder, nullptr, "copy the tracks to a folder",
     "copy the tracks into DIR and write the play list there (see above)"},
    {O::Flat, '\0', "flat", nullptr, C::Nothing, nullptr, "every track straight into DIR",
     "with --copy-to: every track straight into DIR, names made unique"},
    {O::Add, '\0', "add", nullptr, C::Nothing, nullptr, "add to what is on the stick",
     "with --copy-to: keep every track an earlier fill copied into DIR, draw none of them "
     "again, and add to them"},
    {O::List, 'l', "list", "FILE", C::AnyFile, nullptr, "the track list to draw from",
     "the track list to draw from (default: the program's FileList.dat); \"-\" reads it from "
     "standard input, and a pipe such as <(grep rock FileList.dat) is read as it comes"},
    {O::Seed, 's', "seed", "S", C::Nothing, nullptr, "seed of the draw",
     "seed of the draw, for a repeatable play list (default: the clock)"},
    {O::Output, 'o', "output", "FILE", C::PlayList, nullptr, "the play list to write",
     "the play list to write; \"-\" is standard output; a device, a FIFO or a descriptor such as "
     "/dev/stdout is written into"},
    {O::Fit, '\0', "fit", "FIT", C::Words, "exact under", "how a time build ends",
     "with --time: \"exact\" ends within %FIT_TOLERANCE% of H:MM, above or below, \"under\" at or "
     "below "
     "H:MM as close to it as the list allows; both whenever the list allows, still drawn at "
     "random"},
    {O::Spread, '\0', "spread", "RULE", C::Words,
     "folder artist folder: artist:", "keep tracks of one folder or artist apart",
     "\"folder\": no two tracks in a row from the same folder, \"artist\": none by the same "
     "artist (from the tags; an unknown artist matches nobody); \"folder:N\" or \"artist:N\": "
     "none within N places of each other (N from 1 to %MAX_SPREAD%); wherever the list allows"},
    {O::Fresh, '\0', "fresh", "N", C::Nothing, nullptr, "hold back recent tracks",
     "hold back the tracks of the last N play lists built with --fresh (kept in PlayHistory.dat "
     "beside the track list) until nothing else is left"},
    {O::LengthCache, '\0', "length-cache", nullptr, C::Nothing, nullptr,
     "remember measured lengths",
     "remember measured lengths in the track index (TrackIndex.db) beside the track list"},
    {O::Where, 'w', "where", "QUERY", C::Nothing, nullptr, "draw only the tracks that match",
     "draw only the tracks whose tags match QUERY (see QUERIES below); tracks the track index "
     "does not know yet are read first and kept there"},
    {O::Per, '\0', "per", "GROUP", C::Words, "artist album", "equal chance per artist or album",
     "give each artist (or each album) the same chance, however many tracks it has: an artist "
     "is drawn, then one of its tracks"},
    {O::Albums, '\0', "albums", nullptr, C::Nothing, nullptr, "draw whole albums",
     "draw whole albums until the count, time or size is reached, each album's tracks in disc "
     "and track order (an album is the tracks with one album and album artist in their tags, "
     "or without an album tag the tracks of one folder)"},
    {O::Weight, '\0', "weight", "WEIGHT", C::Words, "rating", "prefer tracks rated high",
     "\"rating\": a track of 5 stars comes five times as often as one of 1 star; a track not "
     "rated counts as 3 stars"},
    {O::FreshDays, '\0', "fresh-days", "N", C::Nothing, nullptr, "hold back tracks drawn lately",
     "hold back the tracks drawn in the last N days (noted in the track index) until nothing "
     "else is left"},
    {O::Format, '\0', "format", "FORMAT", C::Formats, nullptr, "the play list format",
     "m3u (paths only), extm3u (with #EXTINF titles and lengths), m3u8 (the same in UTF-8), pls "
     "or xspf, for an output without one of their extensions; a name ending in .m3u8, .pls or "
     ".xspf is written in that format and one ending in .m3u as m3u (or extm3u when asked for), "
     "as the builder window's save dialog does; default: m3u"},
    {O::Relative, '\0', "relative", nullptr, C::Nothing, nullptr, "relative paths",
     "write each path relative to the play list's folder where it has one"},
    kCrlf,
    kNulEnds,
    kQuiet,
    kVerbose,
    kHelp,
});

// There is no --crlf or --null here, as index reports its counts on standard error and writes no
// lines to standard output. O::List is the id build uses too, but the text differs, since here the
// list is indexed and not drawn from, and a pipe is not offered.
constexpr auto kIndexOptions = std::to_array<OptionSpec>({
    {O::List, 'l', "list", "FILE", C::AnyFile, nullptr, "the track list to index",
     "the track list to index (default: the program's FileList.dat)"},
    kQuiet,
    kHelp,
});

// A command is its name, its usage, a summary, a description, its options, what completes its
// operands, and examples. In the usage and the examples "\n" starts another line, so scan has two
// usages; in the description "\n\n" starts another paragraph. Adjacent literals are joined with
// nothing between them, so each piece must end in its own blank, and a comma lost between two
// fields would join them into one. The option arrays differ in length and are referred to, not
// copied, which is why they are defined above and at namespace scope.
constexpr auto kCommands = std::to_array<CommandSpec>({
    {"scan", "scan [OPTIONS] ROOT...\nscan --update LIST [OPTIONS] ROOT...",
     "list the music files below the ROOT folders in track list format, or update a track "
     "list with them (--update LIST)",
     "Walks each ROOT folder depth first and lists every music file of the chosen kinds, "
     "exactly as the search window does: each folder's entries in name order as a file manager "
     "shows them (by the collation of LC_ALL, LC_COLLATE or LANG, numbers by value), names "
     "beginning with \".\" passed over, links to folders followed (each folder is walked once, "
     "so a link loop ends and nothing is listed twice). A folder that cannot be read is named "
     "on standard error and passed over, and so is a ROOT that exists but cannot be read, as "
     "long as another ROOT can be. The paths are written as bytes, unchanged: to standard "
     "output as they are found, one a line, to a FILE (-o) once the walk has ended, in track "
     "list format (CR LF after each line). A ROOT that does not exist, or a single ROOT that "
     "cannot be read, is reported and nothing is written (exit code 3).\n\n"
     "With --update, the ROOTs are searched again and what is found is merged into the track "
     "list LIST, as the search window's Update list does. A file found that LIST lacks is added "
     "where the walk meets it among LIST's lines; a line below a ROOT whose file no longer "
     "exists is removed; every other line stays where it is (files of kinds not asked for, "
     "lines below a ROOT that cannot be read, lines outside the ROOTs), and no line is doubled. "
     "LIST is replaced atomically (and left alone when nothing changed), or the merged list goes "
     "to -o FILE. The numbers of tracks added and removed are reported on standard error. A "
     "LIST that does not exist or cannot be read is reported and nothing is written (exit code "
     "3).",
     kScanOptions, C::Folder,
     "korvalen-cli scan --kinds mpeg,wav -o FileList.dat ~/Music /media/usb\n"
     "korvalen-cli scan --kinds mpeg,wav --update FileList.dat ~/Music /media/usb\n"
     "korvalen-cli scan ~/Music | grep -i beatles"},
    {"length", "length [OPTIONS] FILE...", "print the playing length of each FILE in milliseconds",
     "Prints one line per FILE: its playing length in milliseconds, a tab, and the path as "
     "given. A length that cannot be read is printed as 0; a FILE that does not exist or cannot "
     "be read is also reported on standard error and makes the exit code 3. A FILE name that "
     "holds a line break is refused (exit code 2), as its line could not be told apart.",
     kLengthOptions, C::MusicFile, "korvalen-cli length ~/Music/*.mp3"},
    {"build",
     "build (-n N | -t H:MM | --size SIZE) [OPTIONS] -o OUT.m3u\n"
     "build (-n N | -t H:MM | --size SIZE|free) --copy-to DIR [OPTIONS]",
     "build a random play list from a track list",
     "Draws tracks at random from a track list, exactly as the play list builder window does, "
     "and writes them to the play list OUT.m3u (replaced atomically; nothing is written on "
     "failure). Each path of the track list counts once, also when the file holds it twice. "
     "Entries naming no existing file are skipped (in time mode also those whose length reads "
     "0). The number of tracks and their total time are reported on standard error. When no "
     "entry can be used, nothing is written and the exit code is 5. Ctrl+C (SIGINT) or SIGTERM "
     "stops a build at once: nothing is written, and the program ends by that signal (exit code "
     "130 or 143), so that a loop of builds stops with it.\n\n"
     "With --copy-to DIR the tracks drawn are copied into DIR, in their artist and album "
     "folders below the folder they all share (or all into DIR with --flat, names made unique), "
     "and the play list is written there with paths relative to it (named by -o, default "
     "playlist.m3u; the folder part of -o is not used). The free space of DIR is checked before "
     "anything is copied. A file already there with the same bytes is kept; a different one is "
     "never overwritten, the track takes a new name (\"name (2).mp3\"). Each file is copied "
     "under a temporary name and renamed when it is whole, so a stop (Ctrl+C) or a pulled drive "
     "leaves only whole files. On FAT and exFAT the names are mended to ones those drives take, "
     "and files of 4 GB or more are left out on FAT (said on standard error). What was copied "
     "and kept is reported on standard error.\n\n"
     "A fill keeps a record in DIR (.korvalen-copied) of the files it copied there. The next "
     "fill into DIR counts the space of those files as free, removes the ones it does not draw "
     "again (only files the record names and that are unchanged: files of your own are never "
     "touched), keeps the ones it draws again where they are, and writes one play list naming "
     "every track it put there; with --add it keeps them all, draws none of them again and adds "
     "to them. A fill that is stopped or fails (a full or pulled drive) still writes the play "
     "list of the tracks that are whole in DIR, when the drive takes it.",
     kBuildOptions, C::Nothing,
     "korvalen-cli build --count 40 --seed 7 -o party.m3u\n"
     "korvalen-cli build --time 2:30 --list FileList.dat -o evening.m3u\n"
     "korvalen-cli build --time 1:20 --fit exact --spread artist --fresh 3 -o run.m3u\n"
     "korvalen-cli build --size free --copy-to /media/jana/STICK --spread artist\n"
     "korvalen-cli build -n 10 -l <(grep -i jazz FileList.dat) -0 -o - | xargs -0 ls -l\n"
     "korvalen-cli build -t 1:00 --where 'genre:jazz year:1950..1969 -artist:davis' -o jazz.m3u\n"
     "korvalen-cli build --albums -n 30 --per artist --weight rating -o albums.m3u"},
    {"index", "index [--list LIST]", "read the tags and lengths of a track list into its index",
     "Reads the tags and the playing length of every file of the track list LIST into the track "
     "index beside it (TrackIndex.db), on one thread for each core, so that build --where and "
     "the draw modes find them at once. A file already indexed is read again only when its "
     "size or time of last change differs; files that are gone, and tracks the list no longer "
     "holds, leave the index. What was read is kept a few hundred tracks at a time: a stop "
     "(Ctrl+C) or a kill keeps everything read before it, and Ctrl+C (SIGINT) or SIGTERM ends "
     "the program by that signal (exit code 130 or 143), as with build. The counts are "
     "reported on standard error.",
     kIndexOptions, C::Nothing,
     "korvalen-cli index\nkorvalen-cli index --list /media/usb/FileList.dat"},
});

// Each code has a short text and a long one. The numbers are written out here, so they must be
// kept equal to what the commands really return. The last two follow the shell's rule of 128 plus
// the signal's number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143. The program does
// not return these itself but ends by the signal, and the shell makes the number.
constexpr auto kExitCodes = std::to_array<ExitCodeSpec>({
    {0, "success", "Success."},
    {1, "other failure", "Any other failure."},
    {2, "wrong usage",
     "Wrong usage: an unknown command, option or help topic, a bad value (--count 0, --time "
     "0:00), a length FILE whose name holds a line break."},
    {3, "missing or unreadable input",
     "A missing or unreadable input: a root folder (a missing one, or a single root that cannot "
     "be read), a file to measure, the track list; scan then writes nothing."},
    {4, "output not writable",
     "An output that cannot be written (the help text included), or a link to it that is not "
     "followed."},
    {5, "build found no usable track (nothing written)",
     "build found no usable track in the track list: nothing is written, an old play list "
     "stays."},
    {130, "stopped by Ctrl+C (a build writes nothing)",
     "stopped by Ctrl+C (SIGINT), and the program ends by that signal, as the shell reports "
     "it: build writes no play list, an old one stays (a copy keeps the whole files it copied; "
     "the stick's old play list names none of the tracks a refill removed); index keeps what "
     "it read before the stop; scan writes no file."},
    {143, "stopped by SIGTERM (a build writes nothing)",
     "stopped by SIGTERM, and the program ends by that signal, as the shell reports it: build "
     "writes no play list, an old one stays (a copy keeps the whole files it copied; the "
     "stick's old play list names none of the tracks a refill removed); index keeps what it "
     "read before the stop; scan writes no file."},
});

// Sections of the manual, each a heading and a text with a small markup of its own: "\n\n" parts
// the paragraphs, and a paragraph whose first character is "=" has a term on its first line and
// the explanation of it on the lines after "\n". So "=kind\nA kind of file" explains the term
// kind. An ordinary paragraph must therefore not begin with "=". The QUERIES text holds letters
// outside ASCII, which come out right only when the compiler takes and keeps this source as UTF-8.
constexpr auto kCliSections = std::to_array<ManSection>({
    {"OUTPUT",
     "Paths are taken and written as bytes, exactly as the file system names them. Lines "
     "written to standard output end as the system's lines do (LF; CR LF on Windows), unless "
     "--crlf or -0 asks otherwise; files named by -o, and the track list, always get CR LF "
     "lines, as the program's own files have them.\n\n"
     "Every output file is replaced atomically, so nothing is half written on failure. An "
     "output that names an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N, "
     "/proc/self/fd/N, or a link of yours to one) is written into that descriptor, as -o - "
     "writes to standard output, so that >> log.m3u adds to the log; a device or a FIFO is "
     "written into.\n\n"
     "A symbolic link is followed as the kernel's protected_symlinks rule follows one: in a "
     "folder that everyone may write to and that has the sticky bit, such as /tmp, only a link "
     "of the caller's or of the folder's owner. A link another user put there is refused (exit "
     "status 4), and nothing is written.\n\n"
     "On a terminal, standard error shows a line of progress while a command works: the "
     "entries checked and the tracks drawn, the bytes copied, and the time left where it can "
     "be told. -q leaves it out."},
    {"QUERIES",
     "A query of build --where is made of terms separated by blanks, and a track must match "
     "every term. A term is FIELD:VALUE, or a VALUE alone, which is looked for in every text "
     "field; a \"-\" before a term leaves out the tracks that match it, and VALUE,VALUE "
     "matches either. A value with blanks is written in double quotes.\n\n"
     "=artist, albumartist, album, title, genre, path\n"
     "Hold the value anywhere in them, letter case and diacritics ignored (artist:dvorak finds "
     "Dvořák); artist looks at the album artist too.\n\n"
     "=year, rating, track, disc, length\n"
     "A number, or a range A..B, A.. or ..B; the rating in stars from 1 to 5 (rating:0 is the "
     "tracks not rated), the length as M:SS or H:MM:SS.\n\n"
     "=kind\n"
     "A kind of file (flac, mpeg, ...) or an extension (mp3).\n\n"
     "Example: genre:jazz,blues year:1990..1999 rating:4.. length:..5:00 -genre:christmas"},
    {"FILES",
     "=$XDG_DATA_HOME/korvalen/FileList.dat\n"
     "The track list of an installed copy (by default ~/.local/share/korvalen/FileList.dat), "
     "read by build when no --list is given. A portable copy (one whose folder can be written, "
     "or that holds Korvalen.ini) keeps FileList.dat beside the program instead.\n\n"
     "=PlayHistory.dat, TrackIndex.db\n"
     "Beside the track list: the tracks of the last play lists (with --fresh), and the track "
     "index: the tags and lengths read, and when each track was last drawn (an SQLite database; "
     "the lengths of an older LengthCache.dat are carried over into it once). A track list "
     "read from a pipe keeps them beside the program's own track list."},
    {"ENVIRONMENT",
     "=LC_ALL, LC_COLLATE, LANG\n"
     "The first one set names the collation by which scan orders each folder's names; with none "
     "(the C locale) ASCII letters go without regard to case and every other byte by its "
     "value.\n\n"
     "=POSIXLY_CORRECT\n"
     "When set, options are read only up to the first operand, as POSIX asks."},
});

// These rows repeat the ids, letters and names of kProgramOptions, but the help text must not
// speak of commands, as the desktop program has none. Keep the names the same in both, so that -h
// and -V mean one thing in either program.
constexpr auto kDesktopOptions = std::to_array<OptionSpec>({
    {O::Help, 'h', "help", nullptr, C::Nothing, nullptr, "show the help",
     "show this help and exit"},
    {O::Version, 'V', "version", nullptr, C::Nothing, nullptr, "print the version",
     "print the version and exit"},
});

// Uses the same markup as kCliSections. The places of the files are told in both tables, so a
// change of a folder or a file name has to be made in each of them.
constexpr auto kDesktopSections = std::to_array<ManSection>({
    {"FILES",
     "An installed copy keeps its files in the user's folders:\n\n"
     "=$XDG_CONFIG_HOME/korvalen/Korvalen.ini\n"
     "The settings (by default in ~/.config): the language, the search window's kinds, places "
     "and last search, the builder's format, folder and draw options.\n\n"
     "=$XDG_DATA_HOME/korvalen/FileList.dat\n"
     "The track list (by default in ~/.local/share), one path a line, CR LF, bytes as the file "
     "system names them; PlayHistory.dat and TrackIndex.db beside it hold the recent play "
     "lists and the track index (tags, lengths, when each track was drawn).\n\n"
     "=/usr/share/korvalen/Language/\n"
     "The shipped language files (Czech, English, German), unless a Language folder lies beside "
     "the program.\n\n"
     "A portable copy, one whose folder can be written or already holds Korvalen.ini, keeps all "
     "of these beside the program. An empty Korvalen.ini beside the program makes a copy "
     "portable."},
});

// The fields go by position: name, usage, summary, description, options, commands, exit codes,
// manual sections, and the name of the other program. Several of them are plain strings, so two
// that change places still compile and only show in the finished pages. The tables are referred to
// and not copied; they live as long as the program does, and so does all that is reached from
// here.
constexpr ProgramSpec kCli{
    "korvalen-cli",
    "COMMAND [OPTIONS]",
    "find music files, measure them and build random play lists",
    "Finds music files, measures them and builds random play lists from the command line, with "
    "the same rules as the Korvalen program and without any window.",
    kProgramOptions,
    kCommands,
    kExitCodes,
    kCliSections,
    "korvalen",
};

// The two empty braces stand for the commands and the exit codes, which the desktop program does
// not have. They cannot be dropped, because the sections and the last name would then move into
// the wrong fields. Code that goes through a ProgramSpec must accept both tables empty.
constexpr ProgramSpec kDesktop{
    "korvalen",
    "[OPTIONS]",
    "build random play lists from your music collection",
    "Korvalen searches the drives you choose, or one folder, for music files of the kinds you "
    "tick (MPEG audio, wave, Windows Media audio, MIDI, CD audio tracks, FLAC, Ogg Vorbis, Opus "
    "and MPEG-4 audio) and keeps their paths in an editable track list; Update list searches "
    "the same places again and merges what changed. From that list it draws tracks at random: "
    "a number of tracks, tracks until a playing time is reached, or tracks until their files "
    "take a given size. It writes them as a play list in M3U, extended M3U, M3U8, PLS or XSPF, "
    "with absolute or relative paths, and opens it in your music player if you wish.\n\n"
    "The draw can be shaped: a time that ends exactly or never over, no two tracks of one "
    "folder or artist close together, tracks of the last play lists held back, measured lengths "
    "remembered. The tracks drawn can be copied with their play list to a folder, a USB stick "
    "or a phone, filling its free space.\n\n"
    "Every text comes from a language file; Czech, English and German are shipped. Everything "
    "is done in the program's windows; korvalen-cli does the same jobs for scripts. Qt's own "
    "options (such as -platform or -style) are taken as well.",
    kDesktopOptions,
    {},
    {},
    kDesktopSections,
    "korvalen-cli",
};

}  // namespace

// Gives the one constant object, not a copy, so references and pointers into its commands and
// options stay valid until the program ends.
const ProgramSpec& CliProgram() {
    return kCli;
}

// The counterpart of CliProgram for the desktop program. Both return the same type, so one
// function can make either manual page; DocsMain passes each of them to ManPage.
const ProgramSpec& DesktopProgram() {
    return kDesktop;
}

// Compares the whole name, with regard to case: "scan" is found, "Scan" and "sc" are not, and
// neither is an empty name. It searches the same array that kCli refers to, so a command added
// there is both documented and found without a second list.
const CommandSpec* FindCommand(std::string_view name) {
    // The loop variable has to be a reference: the address returned is then that of the row in the
    // table. With a copy it would point to a local that is gone after the return. With four rows a
    // plain search from the front is enough.
    for (const CommandSpec& command : kCommands)
        if (name == command.Name)
            return &command;
    // An unknown name is an ordinary result and not reported here; the caller must test for
    // nullptr before reading the command, and choose the message.
    return nullptr;
}

// The version as text that the caller neither frees nor changes.
const char* ProgramVersion() {
    // KORVALEN_VERSION is a macro that must be defined when this file is compiled, and it must
    // expand to a quoted string: a bare 1.2 would be a number and would not convert to const
    // char*.
    return KORVALEN_VERSION;
}
