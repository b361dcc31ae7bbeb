#pragma once

// Texts of the builder window kept by key (language section "Korvalen"), each with its
// built-in Czech default (UTF-8): the draw options, then the outcomes of a build. FitNotReached takes the number of tracks,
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

// What a build ended with, shown below the panel. The counts take the number of tracks, the
// times the total time (h:mm:ss).
inline constexpr DrawText kOutcomeTexts[] = {
    {"CountNotReached",
     "Požadovaný počet skladeb nebyl dosažen, seznam už neobsahuje další existující soubory. "
     "Play list obsahuje %d skladeb."},
    {"TimeNotReached",
     "Požadované doby přehrávání nebylo dosaženo, seznam už neobsahuje další soubory se "
     "zjistitelnou délkou. Play list obsahuje %d skladeb o celkové délce %s."},
    {"WrittenByCount", "Play list je uložen: %d skladeb."},
    {"WrittenByTime", "Play list je uložen: %d skladeb o celkové délce %s."},
    {"BuildStopped", "Sestavení bylo zastaveno, play list nebyl uložen."},
    {"NoUsableTrack",
     "V seznamu není žádná použitelná skladba (existující soubor, při sestavení podle délky se "
     "zjistitelnou délkou). Play list nebyl uložen."},
    {"CannotOpen",
     "Play list nelze otevřít: není zaregistrován žádný program, který by jej přehrál."},
};
