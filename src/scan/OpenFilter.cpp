/*
 * Builds the filter text of a file dialog and rewrites it for Qt. KindsOpenFilter collects the
 * chosen kinds, sorts them and grows two strings side by side, the joined masks and the single
 * entries, which are put together at the end. ToQtFilter takes such a text apart again at "|" and
 * reads the parts in pairs, description then masks. The split parts are views into the caller's
 * text, so that text must outlive them; only the finished strings are copies.
 */
#include "scan/OpenFilter.h"

#include <algorithm>
#include <vector>

namespace {

std::string FilterName(std::string name) {
    std::replace(name.begin(), name.end(), '|', '/');
    return name;
}

}  // namespace

std::string KindsOpenFilter(SearchKinds kinds, std::string_view allSelected,
                            const std::function<std::string(const FileKindInfo&)>& nameOf) {
    // The entries go in the order of the kinds' first extensions (.cda, .mid, .mp3 ...).
    std::vector<const FileKindInfo*> order;
    for (const FileKindInfo& info : FileKinds())
        if (kinds.Has(info.Kind))
            order.push_back(&info);
    std::sort(order.begin(), order.end(), [](const FileKindInfo* a, const FileKindInfo* b) {
        return a->Extensions[0] < b->Extensions[0];
    });
    std::string descriptions;
    std::string masks;
    for (const FileKindInfo* kind : order) {
        const FileKindInfo& info = *kind;
        std::string shown;
        std::string kindMasks;
        for (std::string_view extension : info.Extensions) {
            if (extension.empty())
                continue;
            // The shown list is parted by two blanks and the real masks by ";", so two extensions
            // give "*.a  *.b" and "*.a;*.b".
            shown += (shown.empty() ? "*" : "  *") + std::string(extension);
            kindMasks += (kindMasks.empty() ? "*" : ";*") + std::string(extension);
        }
        // Appended piece by piece: GCC 12 takes an insert in front for an overlap at -O3.
        ((((descriptions += '|') += FilterName(nameOf(info))) += " (") += shown) += ")|";
        descriptions += kindMasks;
        masks += kindMasks + ";";
    }
    // Each kind leaves a ";" behind its masks, so the last one goes; with no kinds there is
    // nothing to pop.
    if (!masks.empty())
        masks.pop_back();
    // No "|" is needed before descriptions, as each entry brings its own: "All|*.a;*.b|A
    // (*.a)|*.a|B (*.b)|*.b".
    return FilterName(std::string(allSelected)) + "|" + masks + descriptions;
}

namespace {

// Empty parts are kept, so that pairs stay in step: "a||b" gives three parts and an empty text
// gives one.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// "Name (*.x)" gives "Name"; a description without a trailing group stays as it is.
std::string_view WithoutPatternGroup(std::string_view description) {
    description = TrimBlanks(description);
    if (description.empty() || description.back() != ')')
        return description;
    // Only the last group is cut: "Music (old) (*.x)" becomes "Music (old)".
    size_t open = description.rfind('(');
    if (open == std::string_view::npos)
        return description;
    return TrimBlanks(description.substr(0, open));
}

// Blank masks are dropped: "*.a; *.b;" gives "*.a *.b".
std::string QtPatterns(std::string_view masks) {
    std::string patterns;
    for (std::string_view mask : SplitAt(masks, ';')) {
        mask = TrimBlanks(mask);
        if (mask.empty())
            continue;
        if (!patterns.empty())
            patterns += ' ';
        patterns += mask;
    }
    return patterns.empty() ? std::string("*") : patterns;
}

}  // namespace

std::string ToQtFilter(std::string_view classicFilter) {
    std::vector<std::string_view> parts = SplitAt(classicFilter, '|');
    std::string filter;
    for (size_t i = 0; i < parts.size(); i += 2) {
        // A last description with no partner gets empty masks, which QtPatterns turns into "*".
        std::string_view masks = i + 1 < parts.size() ? parts[i + 1] : std::string_view();
        if (!filter.empty())
            filter += ";;";
        filter += WithoutPatternGroup(parts[i]);
        filter += " (";
        filter += QtPatterns(masks);
        filter += ')';
    }
    return filter;
}
