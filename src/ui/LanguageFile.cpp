#include "ui/LanguageFile.h"

#include <QStringDecoder>

#include "files/CodePages.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "ui/ProgramState.h"

namespace {

bool IsValidUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString ignored = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

// By our own table: Qt knows the code page only when it is built with ICU.
QString DecodeWindows1250(const std::string& bytes) {
    return QString::fromStdString(Windows1250ToUtf8(bytes));
}

LanguageFile::LookupObserver& Observer() {
    static LanguageFile::LookupObserver observer;
    return observer;
}

}  // namespace

void LanguageFile::SetLookupObserver(LookupObserver observer) {
    Observer() = std::move(observer);
}

LanguageFile::LanguageFile() : LanguageFile(App().LanguageFileName()) {}

LanguageFile::LanguageFile(const std::string& path) {
    // Not a regular file (a FIFO would wait for ever) reads as missing; only the start of a
    // huge one is read.
    FileContents file = ReadRegularFile(path, kMaxSettingsFileSize);
    if (file.Status == ReadStatus::Ok || file.Status == ReadStatus::TooLarge)
        bytes_ = std::move(file.Data);
    utf8_ = bytes_ && IsValidUtf8(*bytes_);
}

QString LanguageFile::Text(const char* section, const char* key, const QString& defaultText) const {
    if (Observer())
        Observer()(section, key, defaultText);
    return Raw(section, key, defaultText);
}

QString LanguageFile::Raw(const char* section, const char* key, const QString& defaultText) const {
    std::optional<std::string_view> value;
    if (bytes_)
        value = FindIniValue(*bytes_, section, key);
    if (!value)
        return defaultText.left(IniFile::kMaxValueLength);
    std::string raw(*value);
    QString text =
        utf8_ ? QString::fromUtf8(raw.data(), qsizetype(raw.size())) : DecodeWindows1250(raw);
    return text.left(IniFile::kMaxValueLength);
}

CountForm CountFormOf(int64_t count) {
    return count == 1                   ? CountForm::One
           : (count >= 2 && count <= 4) ? CountForm::Few
                                        : CountForm::Other;
}

std::string CountedKey(const char* key, CountForm form) {
    switch (form) {
        case CountForm::One:
            return std::string(key) + "_one";
        case CountForm::Few:
            return std::string(key) + "_few";
        case CountForm::Other:
            break;
    }
    return key;
}

QString LanguageFile::Counted(const char* section, const char* key, int64_t count,
                              const CountedDefaults& defaults) const {
    return Counted(section, key, CountFormOf(count), defaults);
}

QString LanguageFile::Counted(const char* section, const char* key, CountForm form,
                              const CountedDefaults& defaults) const {
    const QString other = Text(section, key, QString::fromUtf8(defaults.Other));
    if (form == CountForm::Other)
        return other;
    const std::string formKey = CountedKey(key, form);
    const bool fileHasKey = bytes_ && FindIniValue(*bytes_, section, key);
    const char* builtIn = form == CountForm::One ? defaults.One : defaults.Few;
    // Only the key itself is reported to the lookup observer: the forms are optional.
    if (bytes_ && FindIniValue(*bytes_, section, formKey))
        return Raw(section, formKey.c_str());
    return fileHasKey ? other : QString::fromUtf8(builtIn);
}

CountedText LanguageFile::CountedForms(const char* section, const char* key,
                                       const CountedDefaults& defaults) const {
    CountedText text;
    for (CountForm form : kCountForms)
        text.Forms[size_t(form)] = Counted(section, key, form, defaults);
    return text;
}

QLocale LanguageFile::NumberLocale() const {
    return QLocale(Text("Main", "Locale", QStringLiteral("cs")));
}

QString LanguageFile::Decode(const std::string& bytes) {
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                              : DecodeWindows1250(bytes);
}
