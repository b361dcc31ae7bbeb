#pragma once

// The texts of the draw options in the builder window (language section "Korvalen"),
// each key with its built-in Czech default (UTF-8). FitNotReached takes the number of tracks,
// the total time (h:mm:ss) and the signed difference from the time asked for (+m:ss or -m:ss).
struct DrawText {
    const char* Key;
    const char* Default;
};

inline constexpr DrawText kDrawTexts[] = {
    {"DrawOptions", "Možnosti výběru"},
    {"FitCaption", "Délka play listu"},
    {"FitReach", "Alespoň požadovaná doba"},
    {"FitExact", "Přesně požadovaná doba (±1 s)"},
    {"FitUnder", "Nejvýše požadovaná doba, co nejblíže"},
    {"SpreadCaption", "Po sobě nehrát"},
    {"SpreadNone", "Bez omezení"},
    {"SpreadFolder", "Dvě skladby ze stejné složky (alba)"},
    {"SpreadArtist", "Dvě skladby téhož interpreta"},
    {"FreshLists",
     "Skladby posledních play listů vybrat až nakonec (počet play listů, 0 = vypnuto)"},
    {"RememberLengths", "Pamatovat si zjištěné délky skladeb"},
    {"FitNotReached",
     "Požadovanou dobu přehrávání nebylo možné přesně dodržet, seznam skladeb to nedovoluje. Play "
     "list obsahuje %d skladeb o celkové délce %s (rozdíl oproti požadované době %s)."},
};
