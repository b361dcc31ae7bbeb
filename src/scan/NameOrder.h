#pragma once

#include <memory>
#include <string>
#include <string_view>

// Compares two names the way a file manager orders a folder when no language is chosen (the
// C locale): ASCII letters without regard to case, runs of digits by their value ("track 2"
// before "track 10", "079" before "80"), every other byte by its value. Names that differ only
// in case or in leading zeros are ordered by their bytes, so the order is total and the same
// for any bytes, valid UTF-8 or not. Negative, zero or positive as a is before, equal to or
// after b.
int CompareNames(std::string_view a, std::string_view b);

// The order of the names in a folder, as the user's file manager shows them: by the user's
// collation, with runs of digits by their value. In Czech "Čechy" comes after "Cyril", "Chór"
// after "Hudba" and "Žlutý pes" after "Zed", and accented letters stand beside their base
// letter ("Úroveň 1" beside "Uz").
//
// On Linux the collation is the one the locale of LC_ALL, LC_COLLATE or LANG (the first one
// set) names, through ICU; names are read as UTF-8, as Qt shows them. A name that is not
// valid UTF-8 comes after every name that is, and such names are ordered by their bytes. In
// the C or POSIX locale (or with none set) the order is CompareNames. On Windows the
// collation is the user's locale (or the one named), through the system's sort keys with
// digits as numbers, and names are read in the ANSI code page, as the rest of the program
// reads paths.
//
// Whatever the collation, the order is total: names it holds equal (letter case aside in some
// languages, or one text written with different code points) are ordered by their bytes, so a
// sort by it gives the same result every time.
//
// An order is not thread-safe itself: give each thread its own (a copy).
class NameOrder {
public:
    // The user's collation, as described above.
    static NameOrder ForUser();
    // The collation of a locale name such as "cs_CZ.UTF-8", "de_DE" or "cs-CZ" (its codeset
    // and modifier are not used); "", "C", "POSIX" and "C.UTF-8" give CompareNames. An
    // unknown language gives the collation shared by all languages.
    static NameOrder ForLocale(std::string_view locale);

    NameOrder(const NameOrder& other);
    NameOrder& operator=(const NameOrder& other);
    NameOrder(NameOrder&&) noexcept;
    NameOrder& operator=(NameOrder&&) noexcept;
    ~NameOrder();

    // Whether this order is that of a language (sort keys), or CompareNames.
    bool UsesKeys() const { return collator_ != nullptr; }
    // Whether name can have a quick key: one made without asking the collation, as most names
    // of ASCII letters, digits and signs can on Linux (the collation's own keys cost as much as
    // reading the folder).
    bool HasQuickKey(std::string_view name) const;
    // Appends the sort key of name to key, a quick one when quick (and HasQuickKey(name)).
    // Keys made alike (all quick or none) compare as byte strings (std::string_view's
    // comparison) as their names do by Compare, but for names that Compare orders by their
    // bytes alone, whose keys are the same. Only when UsesKeys().
    void AppendKey(std::string_view name, std::string& key, bool quick = false) const;
    // Makes every key through the collation itself, for measurements and tests.
    void DisableQuickKeys();
    // Negative, zero (only for the same bytes) or positive as a comes before, is or comes
    // after b.
    int Compare(std::string_view a, std::string_view b) const;

private:
    struct Collator;
    explicit NameOrder(std::unique_ptr<Collator> collator);
    std::unique_ptr<Collator> collator_;  // none: CompareNames
};
