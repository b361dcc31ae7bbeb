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
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <utility>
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

bool NameOrder::HasQuickKey(std::string_view) const {
    return false;
}

void NameOrder::DisableQuickKeys() {}

void NameOrder::AppendKey(std::string_view name, std::string& key, bool) const {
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

namespace {

// Sort keys made without asking the collation, for names of printable ASCII characters (most
// names): ICU takes about 200 ns for a key, as long as reading the folder entry itself takes.
// Where each such character has one collation element of its own (no contraction or expansion
// among them), the collation compares the weights of the elements level by level, and a run of
// digits by its value; a key of each level's weights in the characters' order, with each run of
// digits as its value, orders the names alike. The weights are taken from the collation itself,
// as the ranks of the single characters' own keys; where its settings or data allow no such key,
// every key comes from ICU. Keys of the two kinds are never compared with each other.
struct QuickKeys {
    static constexpr size_t kCharacters = 128;
    bool Usable = false;
    // The rank (from 2) of each character's weight on the three levels; 0: no quick key.
    std::array<std::array<std::uint8_t, kCharacters>, 3> Rank{};
    std::uint8_t Number = 0;                       // the primary rank of a run of digits
    std::bitset<kCharacters * kCharacters> Pairs;  // where a contraction may start

    static QuickKeys For(const UCollator* collator);
    bool Fit(std::string_view name) const;
    void Append(std::string_view name, std::string& key) const;
};

// The sort key of a text, or nothing.
std::string SortKeyOf(const UCollator* collator, const UChar* text, int32_t length) {
    std::uint8_t key[256];
    const int32_t size = ucol_getSortKey(collator, text, length, key, sizeof key);
    if (size <= 0 || size > int32_t(sizeof key))
        return {};
    return std::string(reinterpret_cast<const char*>(key), size_t(size));
}

// The weights of the primary, secondary and tertiary level of a key (each followed by a 1).
std::optional<std::array<std::string, 3> > LevelsOf(const std::string& key) {
    std::array<std::string, 3> levels;
    size_t start = 0;
    for (std::string& level : levels) {
        const size_t end = key.find('\x01', start);
        level = key.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!level.empty() && level.back() == '\0')
            level.pop_back();  // the key's end
        if (level.empty())
            return std::nullopt;
        start = end == std::string::npos ? key.size() : end + 1;
    }
    return levels;
}

bool DefaultSettings(const UCollator* collator) {
    UErrorCode error = U_ZERO_ERROR;
    const bool plain =
        ucol_getStrength(collator) == UCOL_TERTIARY &&
        ucol_getAttribute(collator, UCOL_CASE_FIRST, &error) == UCOL_OFF &&
        ucol_getAttribute(collator, UCOL_CASE_LEVEL, &error) == UCOL_OFF &&
        ucol_getAttribute(collator, UCOL_FRENCH_COLLATION, &error) == UCOL_OFF &&
        ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &error) == UCOL_NON_IGNORABLE;
    return plain && U_SUCCESS(error);
}

// Marks the first two characters of every contraction; false when one cannot be read.
bool MarkContractions(const USet* contractions,
                      std::bitset<QuickKeys::kCharacters * QuickKeys::kCharacters>& pairs) {
    for (int32_t item = 0; item < uset_getItemCount(contractions); ++item) {
        UChar32 start = 0, end = 0;
        UChar text[64];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length = uset_getItem(contractions, item, &start, &end, text, 64, &error);
        if (U_FAILURE(error))
            return false;
        if (length >= 2 && text[0] < QuickKeys::kCharacters && text[1] < QuickKeys::kCharacters)
            pairs.set(text[0] * QuickKeys::kCharacters + text[1]);
    }
    return true;
}

QuickKeys QuickKeys::For(const UCollator* collator) {
    QuickKeys quick;
    const UChar zero = u'0', nine = u'9';
    const std::string zeroKey = SortKeyOf(collator, &zero, 1);
    const std::string nineKey = SortKeyOf(collator, &nine, 1);
    if (!DefaultSettings(collator) || zeroKey.empty() || nineKey.empty() ||
        zeroKey[0] != nineKey[0])
        return quick;
    // Every number has primary weights with the lead byte of the digits, which nothing else has.
    const std::string numberLead = zeroKey.substr(0, 1);
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    UErrorCode error = U_ZERO_ERROR;
    ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &error);
    const bool read = U_SUCCESS(error) && MarkContractions(contractions, quick.Pairs);
    std::array<std::vector<std::pair<std::string, UChar> >, 3> weights;
    for (UChar c = 0x20; read && c < 0x7F; ++c) {
        if (IsDigit(static_cast<unsigned char>(c)) || uset_contains(expansions, c))
            continue;
        const std::optional<std::array<std::string, 3> > levels =
            LevelsOf(SortKeyOf(collator, &c, 1));
        if (!levels || (*levels)[0][0] == numberLead[0])
            continue;
        for (size_t level = 0; level < 3; ++level)
            weights[level].emplace_back((*levels)[level], c);
    }
    uset_close(contractions);
    uset_close(expansions);
    if (!read)
        return quick;
    weights[0].emplace_back(numberLead, 0);
    for (size_t level = 0; level < 3; ++level) {
        std::vector<std::pair<std::string, UChar> >& list = weights[level];
        std::sort(list.begin(), list.end());
        unsigned rank = 1;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i == 0 || list[i].first != list[i - 1].first)
                ++rank;
            if (rank > 255)
                return quick;
            if (level == 0 && list[i].second == 0)
                quick.Number = std::uint8_t(rank);
            else
                quick.Rank[level][list[i].second] = std::uint8_t(rank);
        }
    }
    quick.Usable = true;
    return quick;
}

bool QuickKeys::Fit(std::string_view name) const {
    if (!Usable)
        return false;
    size_t digits = 0;  // significant digits of the run so far
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (IsDigit(c)) {
            digits += digits > 0 || c != '0';
            if (digits > 254)
                return false;  // the collation takes such a run as more than one number
        } else if (c >= kCharacters || Rank[0][c] == 0) {
            return false;
        } else {
            digits = 0;
        }
        if (i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next < kCharacters && Pairs.test(c * kCharacters + next))
                return false;  // a contraction may start here
        }
    }
    return true;
}

void QuickKeys::Append(std::string_view name, std::string& key) const {
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!IsDigit(c)) {
            key.push_back(char(Rank[0][c]));
            ++i;
            continue;
        }
        const size_t end = DigitsEnd(name, i), start = ZerosEnd(name, i, end);
        key.push_back(char(Number));
        key.push_back(char(end - start));
        key.append(name.substr(start, end - start));
        i = end;
    }
    // The digits' other weights are the same for every number; with the same primary
    // weights, two names have their numbers in the same places.
    for (size_t level = 1; level < 3; ++level) {
        key.push_back('\x01');
        for (char c : name)
            if (!IsDigit(static_cast<unsigned char>(c)))
                key.push_back(char(Rank[level][static_cast<unsigned char>(c)]));
    }
}

}  // namespace

struct NameOrder::Collator {
    UCollator* Handle;
    QuickKeys Quick;
    mutable std::vector<UChar> Text;  // scratch

    explicit Collator(UCollator* handle) : Handle(handle), Quick(QuickKeys::For(handle)) {}
    Collator(const Collator& other) : Handle(nullptr), Quick(other.Quick) {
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

bool NameOrder::HasQuickKey(std::string_view name) const {
    return collator_ && collator_->Quick.Fit(name);
}

void NameOrder::DisableQuickKeys() {
    if (collator_)
        collator_->Quick.Usable = false;
}

void NameOrder::AppendKey(std::string_view name, std::string& key, bool quick) const {
    if (quick)
        return collator_->Quick.Append(name, key);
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
    const bool quick = HasQuickKey(a) && HasQuickKey(b);
    std::string keyA, keyB;
    AppendKey(a, keyA, quick);
    AppendKey(b, keyB, quick);
    if (int order = Sign(keyA.compare(keyB)))
        return order;
    return Sign(a.compare(b));
}
