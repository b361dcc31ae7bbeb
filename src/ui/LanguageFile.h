#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

// The forms a counted text has; which one a number takes is CountFormOf's rule, the one rule
// of every window.
enum class CountForm { Other, One, Few };
inline constexpr CountForm kCountForms[] = {CountForm::Other, CountForm::One, CountForm::Few};
CountForm CountFormOf(int64_t count);
// The language file's key of a form: the key itself, or with "_one" or "_few".
std::string CountedKey(const char* key, CountForm form);

// A counted text in each of its forms.
struct CountedText {
    QString Forms[std::size(kCountForms)];
    const QString& For(int64_t count) const { return Forms[size_t(CountFormOf(count))]; }
};

// One language file, read once for one application of a window's texts and released with
// the object. A missing folder or file is no error: every lookup then gives its default; so is
// a file that is not a regular file. Of a huge file only the first kMaxSettingsFileSize bytes
// are read.
// The file is decoded as UTF-8 when it is valid UTF-8 (with or without a byte-order mark),
// otherwise as Windows-1250, the code page of the built-in texts.
class LanguageFile {
public:
    // Reads the language file that App() names now.
    LanguageFile();
    explicit LanguageFile(const std::string& path);

    // The text of section/key, or defaultText when the section or key is missing. An empty
    // value stays empty; a longer text than 2047 characters is cut.
    QString Text(const char* section, const char* key, const QString& defaultText) const;

    // A text that counts something, in the language's own forms: the key with "_one" for
    // 1, with "_few" for 2 to 4 (where the language has such a form, as Czech has), and the
    // key itself for any other number. A form the file lacks falls back to the key itself, a
    // key the file lacks to the built-in Czech form. Used as a format (%d takes the count).
    struct CountedDefaults {
        const char* Other;  // 0 and 5 or more: "%d skladeb"
        const char* One;    // "%d skladba"
        const char* Few;    // "%d skladby"
    };
    QString Counted(const char* section, const char* key, int64_t count,
                    const CountedDefaults& defaults) const;
    QString Counted(const char* section, const char* key, CountForm form,
                    const CountedDefaults& defaults) const;
    // Every form of a counted text, read at once.
    CountedText CountedForms(const char* section, const char* key,
                             const CountedDefaults& defaults) const;

    // How the language writes numbers (key Locale of section Main; Czech when missing), so
    // that a count reads "1 552 933" in Czech and "1,552,933" in English.
    QLocale NumberLocale() const;

    // Raw bytes to text by this program's rule for language files.
    static QString Decode(const std::string& bytes);

    // Tells the observer of every lookup (section, key, built-in default) from now on; an
    // empty function stops it. Used to check that the shipped language files are complete.
    using LookupObserver =
        std::function<void(const char* section, const char* key, const QString& defaultText)>;
    static void SetLookupObserver(LookupObserver observer);

private:
    QString Raw(const char* section, const char* key, const QString& defaultText = QString()) const;

    std::optional<std::string> bytes_;
    bool utf8_ = false;
};
