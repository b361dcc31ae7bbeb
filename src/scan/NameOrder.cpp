#include "scan/NameOrder.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "files/Ascii.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#endif

namespace {

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// The end of the run of digits that starts at from.
size_t DigitsEnd(std::string_view name, size_t from) {
    while (from < name.size() && IsDigit(static_cast<unsigned char>(name[from])))
        ++from;
    return from;
}

size_t ZerosEnd(std::string_view name, size_t from, size_t end) {
    while (from < end && name[from] == '0')
        ++from;
    return from;
}

// Two runs of digits by value: the one with more significant digits is the larger; with as
// many, the digits decide.
int CompareNumbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The first byte of every key: names that are text in the collation's encoding come before
// those that are not, which are ordered by their bytes.
constexpr char kTextKey = 1;
constexpr char kBytesKey = 2;

void AppendBytesKey(std::string_view name, std::string& key) {
    key.push_back(kBytesKey);
    key.append(name);
}

// "cs_CZ.UTF-8@euro" -> "cs_CZ": the language and territory, which choose the collation.
std::string LanguageOf(std::string_view locale) {
    const std::string_view language = locale.substr(0, locale.find_first_of(".@"));
    if (language == "C" || language == "POSIX")
        return {};
    return std::string(language);
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(LowerAscii(b[j]));
        if (IsDigit(ca) && IsDigit(cb)) {
            const size_t endA = DigitsEnd(a, i), endB = DigitsEnd(b, j);
            const size_t startA = ZerosEnd(a, i, endA), startB = ZerosEnd(b, j, endB);
            if (int order = CompareNumbers(a.substr(startA, endA - startA),
                                           b.substr(startB, endB - startB)))
                return Sign(order);
            i = endA;
            j = endB;
            continue;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Alike but for case or leading zeros: the bytes decide.
    return Sign(a.compare(b));
}

#ifdef _WIN32

struct NameOrder::Collator {
    std::wstring Locale;  // a locale name, or empty for the user's locale
    bool UserLocale;
    mutable std::wstring Wide;  // scratch
};

NameOrder NameOrder::ForUser() {
    return NameOrder(std::make_unique<Collator>(Collator{L"", true, {}}));
}

NameOrder NameOrder::ForLocale(std::string_view locale) {
    std::string language = LanguageOf(locale);
    if (language.empty())
        return NameOrder(nullptr);
    std::wstring name(language.begin(), language.end());
    for (wchar_t& c : name)
        c = c == L'_' ? L'-' : c;
    // A name the system does not know gives the collation shared by all languages.
    if (!IsValidLocaleName(name.c_str()))
        name = LOCALE_NAME_INVARIANT;
    return NameOrder(std::make_unique<Collator>(Collator{name, false, {}}));
}

void NameOrder::AppendKey(std::string_view name, std::string& key) const {
    if (name.empty())
        return key.push_back(kTextKey);
    std::wstring& wide = collator_->Wide;
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(),
                                           static_cast<int>(name.size()), nullptr, 0);
    if (length <= 0)
        return AppendBytesKey(name, key);
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                        wide.data(), length);
    const wchar_t* locale =
        collator_->UserLocale ? LOCALE_NAME_USER_DEFAULT : collator_->Locale.c_str();
    constexpr DWORD kFlags = LCMAP_SORTKEY | SORT_DIGITSASNUMBERS;
    const int size =
        LCMapStringEx(locale, kFlags, wide.data(), length, nullptr, 0, nullptr, nullptr, 0);
    if (size <= 0)
        return AppendBytesKey(name, key);
    key.push_back(kTextKey);
    const size_t at = key.size();
    key.resize(at + static_cast<size_t>(size));
    LCMapStringEx(locale, kFlags, wide.data(), length, reinterpret_cast<LPWSTR>(key.data() + at),
                  size, nullptr, nullptr, 0);
}

#else

struct NameOrder::Collator {
    UCollator* Handle;
    mutable std::vector<UChar> Text;  // scratch

    explicit Collator(UCollator* handle) : Handle(handle) {}
    Collator(const Collator& other) : Handle(nullptr) {
        UErrorCode error = U_ZERO_ERROR;
        Handle = ucol_clone(other.Handle, &error);
        if (!Handle)
            throw std::bad_alloc();
    }
    Collator& operator=(const Collator&) = delete;
    ~Collator() { ucol_close(Handle); }
};

NameOrder NameOrder::ForUser() {
    // The variables in the order the C library reads them for LC_COLLATE.
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return ForLocale(value);
    }
    return NameOrder(nullptr);
}

NameOrder NameOrder::ForLocale(std::string_view locale) {
    std::string language = LanguageOf(locale);
    if (language.empty())
        return NameOrder(nullptr);
    for (char& c : language)
        c = c == '-' ? '_' : c;
    UErrorCode error = U_ZERO_ERROR;
    UCollator* handle = ucol_open(language.c_str(), &error);
    ucol_setAttribute(handle, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
    if (U_FAILURE(error)) {
        ucol_close(handle);
        return NameOrder(nullptr);
    }
    return NameOrder(std::make_unique<Collator>(handle));
}

void NameOrder::AppendKey(std::string_view name, std::string& key) const {
    if (name.empty())
        return key.push_back(kTextKey);
    std::vector<UChar>& text = collator_->Text;
    if (text.size() < name.size() + 1)
        text.resize(name.size() + 1);  // UTF-16 never needs more units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), static_cast<int32_t>(text.size()), &length, name.data(),
                  static_cast<int32_t>(name.size()), &error);
    if (U_FAILURE(error))
        return AppendBytesKey(name, key);
    key.push_back(kTextKey);
    const size_t at = key.size();
    // Most keys of file names fit in three bytes a character.
    int32_t room = 3 * length + 16;
    for (;;) {
        key.resize(at + static_cast<size_t>(room));
        const int32_t size = ucol_getSortKey(collator_->Handle, text.data(), length,
                                             reinterpret_cast<uint8_t*>(key.data() + at), room);
        if (size <= room) {
            key.resize(at + static_cast<size_t>(size));
            return;
        }
        room = size;
    }
}

#endif

NameOrder::NameOrder(std::unique_ptr<Collator> collator) : collator_(std::move(collator)) {}
NameOrder::NameOrder(const NameOrder& other)
    : collator_(other.collator_ ? std::make_unique<Collator>(*other.collator_) : nullptr) {}
NameOrder& NameOrder::operator=(const NameOrder& other) {
    if (this != &other)
        collator_ = other.collator_ ? std::make_unique<Collator>(*other.collator_) : nullptr;
    return *this;
}
NameOrder::NameOrder(NameOrder&&) noexcept = default;
NameOrder& NameOrder::operator=(NameOrder&&) noexcept = default;
NameOrder::~NameOrder() = default;

int NameOrder::Compare(std::string_view a, std::string_view b) const {
    if (!collator_)
        return CompareNames(a, b);
    std::string keyA, keyB;
    AppendKey(a, keyA);
    AppendKey(b, keyB);
    if (int order = Sign(keyA.compare(keyB)))
        return order;
    return Sign(a.compare(b));
}
