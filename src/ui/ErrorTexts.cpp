/*
 * Turns errors into the sentences the windows show. A caught exception first becomes a
 * FileMessage, which is then worded in two parts: the message itself, and after a colon the
 * system's reason where an error code came with it. Both parts look up a key in a table here and
 * hand that key, with its Czech text, to the LanguageFile. Where a table has no entry, the message
 * falls back to its English wording and the reason to the system's own. The two tables are also
 * offered as one list without repeated keys.
 */
#include "ui/ErrorTexts.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "files/FileError.h"
#include "index/TrackIndex.h"
#include "index/TrackQuery.h"
#include "ui/LanguageFile.h"
#include "ui/Widgets.h"

namespace {

// By the keys of FileMessages().
constexpr ErrorTextInfo kMessageTexts[] = {
    {"CannotOpenFile", "Soubor %s nelze otevřít"},
    {"CannotCreateFile", "Soubor %s nelze vytvořit"},
    {"CannotCreateFolder", "Složku %s nelze vytvořit"},
    {"UnableToWrite", "Do souboru %s nelze zapisovat"},
    {"CannotReadFreeSpace", "Volné místo v %s nelze zjistit"},
    {"NotEnoughSpace", "V %s není dost místa"},
    {"NotEnoughSpaceFor", "V %s není dost místa: je potřeba %s, volných je %s"},
    {"CannotReadFile", "Soubor %s nelze číst"},
    {"CopyUnderWay", "Do %s nelze kopírovat: do té složky právě kopíruje jiná kopie programu"},
    {"IndexCannotOpen", "Index skladeb %s nelze otevřít"},
    {"IndexCannotRead", "Index skladeb %s nelze číst"},
    {"IndexCannotWrite", "Do indexu skladeb %s nelze zapisovat"},
    {"IndexDamaged", "Index skladeb %s je poškozený"},
    {"IndexNewer", "Index skladeb %s vytvořila novější verze programu"},
    {"QueryNumber", "%s přijímá číslo nebo rozsah A..B, A.. či ..B: %s"},
    {"QueryLength", "%s přijímá délku (M:SS) nebo rozsah A..B, A.. či ..B: %s"},
    {"QueryKind", "kind přijímá druh souboru (mpeg, flac, ...) nebo příponu: %s"},
    {"QueryOpenQuote", "uvozovky nejsou uzavřené"},
    {"QueryUnknownField", "neznámé pole %s (pole: %s)"},
    {"QueryNoValue", "výraz bez hodnoty: %s"},
    {"QueryTooManyValues", "dotaz smí mít nejvýše %s hodnot"},
    {"UnknownError", "Neznámá chyba"},
};

// Ties an errno value to its text. Several codes may share one key, as EACCES and EPERM do; they
// then share one translation too.
struct SystemErrorText {
    int Code;
    ErrorTextInfo Text;
};

// The system errors a copy or a write meets in practice; any other is said as the system
// says it.
const SystemErrorText kSystemTexts[] = {
    {ENOENT, {"NoSuchFile", "soubor nebo složka neexistuje"}},
    {EACCES, {"AccessDenied", "přístup odepřen"}},
    {EPERM, {"AccessDenied", "přístup odepřen"}},
    {ENOSPC, {"NoSpaceLeft", "na disku není volné místo"}},
    {EROFS, {"ReadOnly", "disk je jen pro čtení"}},
    {EEXIST, {"FileExists", "soubor už existuje"}},
    {ENAMETOOLONG, {"NameTooLong", "název je příliš dlouhý"}},
    {EIO, {"InputOutput", "chyba čtení nebo zápisu na disku"}},
    {ENOTDIR, {"NotAFolder", "část cesty není složka"}},
    {EISDIR, {"IsAFolder", "na místě souboru je složka"}},
    {EFBIG, {"FileTooLarge", "soubor je pro disk příliš velký"}},
    {EINVAL, {"InvalidName", "název nebo operace, kterou disk nepřijme"}},
    {EBUSY, {"InUse", "soubor právě používá jiný program"}},
    {ENOMEM, {"OutOfMemory", "nedostatek paměti"}},
#ifdef EDQUOT
    {EDQUOT, {"QuotaExceeded", "překročena kvóta disku"}},
#endif
};

// Every key once, the messages first.
std::vector<ErrorTextInfo> AllTexts() {
    std::vector<ErrorTextInfo> texts(std::begin(kMessageTexts), std::end(kMessageTexts));
    // A key already taken is skipped: EACCES adds AccessDenied, so EPERM adds nothing.
    for (const SystemErrorText& system : kSystemTexts)
        if (std::none_of(texts.begin(), texts.end(), [&system](const ErrorTextInfo& text) {
                // Compares the characters, since equal literals need not have equal addresses.
                return std::strcmp(text.Key, system.Text.Key) == 0;
            }))
            texts.push_back(system.Text);
    return texts;
}

QString SystemText(const LanguageFile& lang, int code) {
    for (const SystemErrorText& system : kSystemTexts)
        if (system.Code == code)
            return lang.Text(kErrorSection, system.Text.Key, QString::fromUtf8(system.Text.Czech));
    // strerror answers in the locale's encoding, while the table's texts are UTF-8, hence the
    // different conversion.
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

std::span<const ErrorTextInfo> ErrorTexts() {
    // Built on the first call and kept until the program ends: the returned span owns nothing and
    // would dangle over a local vector.
    static const std::vector<ErrorTextInfo> texts = AllTexts();
    return texts;
}

QString ErrorMessageText(const FileMessage& message) {
    const LanguageFile lang;
    QStringList arguments;
    // Paths are bytes in the system's encoding.
    for (const std::string& argument : message.Arguments)
        arguments.append(QString::fromLocal8Bit(argument.c_str()));
    QString text;
    const ErrorTextInfo* known = nullptr;
    // A message with the id Text carries ready wording, so no key is sought and known stays null.
    if (message.Id != FileMessageId::Text) {
        const char* key = MessageInfo(message.Id).Key;
        for (const ErrorTextInfo& info : kMessageTexts)
            if (std::strcmp(info.Key, key) == 0)
                known = &info;
    }
    if (known) {
        text = FormatText(lang.Text(kErrorSection, known->Key, QString::fromUtf8(known->Czech)),
                          arguments);
    } else {
        FileMessage english = message;  // a message without a text of the windows yet
        // Cleared in the copy only: the reason is appended below for both branches, from the
        // original message, and could otherwise appear twice.
        english.SystemError = 0;
        text = QString::fromLocal8Bit(english.English().c_str());
    }
    // In Czech, CannotOpenFile for a.mp3 with ENOENT gives "Soubor a.mp3 nelze otevřít: soubor
    // nebo složka neexistuje".
    if (message.SystemError != 0)
        text += QStringLiteral(": ") + SystemText(lang, message.SystemError);
    return text;
}

// The pointer must hold an exception, as rethrowing a null one is undefined. Handlers are tried in
// order, so std::exception has to stay below the specific types: placed first, it would catch any
// of them derived from it and reduce their message to bare text.
FileMessage ErrorMessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileError& thrown) {
        return thrown.Message();
    } catch (const IndexError& thrown) {
        return thrown.Message();
    } catch (const QueryError& thrown) {
        return thrown.Message;
    } catch (const std::exception& thrown) {
        // No key and no system code are known here, so what() is passed on as the wording itself.
        return FileMessage{FileMessageId::Text, {thrown.what()}, 0};
    } catch (...) {
        return FileMessage{FileMessageId::UnknownError, {}, 0};
    }
}
