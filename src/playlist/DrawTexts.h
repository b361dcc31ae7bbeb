#pragma once

// Texts of the builder window kept by key (language section "Korvalen"), each with its
// built-in Czech default (UTF-8): the draw options, then the outcomes of a build.
struct DrawText {
    const char* Key;
    const char* Default;
};

inline constexpr DrawText kDrawTexts[] = {
    {"DrawOptions", "&Možnosti výběru"},
    {"FitCaption", "Délka play listu"},
    {"FitReach", "&Alespoň požadovaná doba"},
    {"FitExact", "&Přesně požadovaná doba (±1 s)"},
    {"FitUnder", "&Nejvýše požadovaná doba, co nejblíže"},
    {"SpreadCaption", "Po sobě nehrát"},
    {"SpreadNone", "&Bez omezení"},
    {"SpreadFolder", "Dvě skladby ze stejné &složky (alba)"},
    {"SpreadArtist", "Dvě skladby téhož &interpreta"},
    {"SpreadDistance", "O&dstup v play listu (1 = ne hned po sobě)"},
    {"FreshLists",
     "Skladby posledních play &listů vybrat až nakonec (počet play listů, 0 = vypnuto)"},
    {"RememberLengths", "Pa&matovat si zjištěné délky skladeb"},
    {"CopyCaption", "Kopie na flash disk, telefon nebo kartu"},
    {"CopyOut", "&Zkopírovat skladby a play list do složky"},
    {"CopyFlat", "&Všechny skladby přímo do složky (bez složek interpretů a alb)"},
    {"ChooseCopyFolder", "Vyberte složku, kam skladby zkopírovat"},
    {"CopyTo", "Kopí&rovat do:"},
    {"CopyOnly", "Zkopírova&t"},
    {"CopyPlay", "Zkopírova&t a přehrát"},
    {"CopyAdd", "Přidat ke skladbám, které už na disku jso&u"},
    {"CopyPlayList", "Play list na dis&ku:"},
    {"CopyProgress", "Kopíruji skladbu %d z %d: %s z %s"},
    {"CopyTimeLeft", ", zbývá %s"},
    {"CopyStopped", "Kopírování bylo zastaveno."},
    {"CopyFailed", "Kopírování se nezdařilo."},
    {"CopyRemoved", "Odstraněno skladeb z dřívějšího plnění: %d."},
    {"CopyCutShort", "Nezkopírováno skladeb: %d. Celých skladeb na disku: %d."},
    {"CopyNoList", "Play list na disk nebyl zapsán."},
    {"CopyListAsItWas", "Play list na disku zůstal, jak byl."},
    {"CopyListTrimmed",
     "Play list na disku nyní uvádí jen skladby, které zůstaly z minulého plnění: %d."},
    {"FilterCaption", "Které skladby"},
    {"Where", "&Jen skladby, které odpovídají dotazu:"},
    {"WhereHelp",
     "Např. artist:Dvořák genre:jazz,blues year:1990..1999 rating:4.. length:..5:00 "
     "-genre:vánoce. Pole: artist, albumartist, album, title, genre, year, rating, track, "
     "disc, length, path, kind; „-“ vynechá, „,“ znamená nebo."},
    {"WhereCount", "Dotazu odpovídá %1 z %2 skladeb."},
    {"WhereNotIndexed", "Dosud nezaindexováno: %1 (načte se při sestavení)."},
    {"WhereError", "Dotaz nelze přečíst: %1"},
    {"PerNone", "Každá skladba se stejnou šancí"},
    {"PerArtist", "Každý interpret se stejnou šancí"},
    {"PerAlbum", "Každé album se stejnou šancí"},
    {"Albums", "&Celá alba (v pořadí disků a skladeb)"},
    {"WeightRating", "Skladby s vyšším &hodnocením častěji"},
    {"FreshDays", "Skladby vybrané v posledních dn&ech vybrat až nakonec (počet dní, 0 = vypnuto)"},
    {"IndexList", "Inde&xovat seznam skladeb"},
    {"IndexStop", "Zastavit inde&xování"},
    {"IndexDone", "Zaindexováno položek: %1, načteno ze souborů: %2."},
    {"IndexStopped", "Indexování bylo zastaveno, načtené skladby v indexu zůstávají."},
    {"OptionsOK", "&OK"},
    {"OptionsCancel", "S&torno"},
    {"OptionSizeFiles", "Sestavit podle &velikosti"},
    {"SizeFiles", "Velikost play listu v MB"},
    {"SizeFree", "volné místo"},
    {"CopySummary", "Zkopírováno souborů: %d (%s), ponecháno již zkopírovaných: %d."},
    {"CopyRenamed", "Pod novým jménem, protože na místě byl jiný soubor: %d."},
    {"CopyTooLarge", "Vynecháno souborů od 4 GB, které souborový systém FAT32 neunese: %d."},
    {"CopyLeftOut",
     "Vynecháno položek, které neodkazují na soubor s daty (chybí, je prázdný nebo to není "
     "obyčejný soubor): %d."},
    {"BuildStopped", "Sestavení bylo zastaveno, play list nebyl uložen."},
    {"NoUsableTrack",
     "V seznamu není žádná použitelná skladba (existující soubor, při sestavení podle délky se "
     "zjistitelnou délkou). Play list nebyl uložen."},
    {"CannotOpen",
     "Play list nelze otevřít: není zaregistrován žádný program, který by jej přehrál."},
    // The look at the tracks before they are saved.
    {"PreviewCaption", "Skladby play listu"},
    {"PreviewTrack", "Skladba"},
    {"PreviewLength", "Délka"},
    {"PreviewSize", "Velikost"},
    {"DrawAgain", "&Vybrat znovu"},
    {"RemoveLines", "&Odebrat"},
    {"SavePlayList", "&Uložit"},
    {"PreviewCancel", "&Storno"},
};

// What a build wrote, said with the number of tracks in the language's forms (the key alone
// for 0 and 5 or more, "_one" for 1, "_few" for 2 to 4; see LanguageFile::Counted). The first
// %d takes the number of tracks, %s the total time (h:mm:ss); FitNotReached's second %s the
// signed difference from the time asked for (+m:ss or -m:ss).
struct CountedDrawText {
    const char* Key;
    const char* Other;
    const char* One;
    const char* Few;
};

inline constexpr CountedDrawText kCountedTexts[] = {
    // The tracks shown before they are saved: their number, total size (by size) and time.
    {"PreviewTotal", "%d skladeb, celková délka %s", "%d skladba, celková délka %s",
     "%d skladby, celková délka %s"},
    {"PreviewTotalSize", "%d skladeb, celková velikost %s, délka %s",
     "%d skladba, celková velikost %s, délka %s", "%d skladby, celková velikost %s, délka %s"},
    {"CountNotReached",
     "Požadovaný počet skladeb nebyl dosažen, seznam už neobsahuje další existující soubory. "
     "Play list obsahuje %d skladeb.",
     "Požadovaný počet skladeb nebyl dosažen, seznam už neobsahuje další existující soubory. "
     "Play list obsahuje %d skladbu.",
     "Požadovaný počet skladeb nebyl dosažen, seznam už neobsahuje další existující soubory. "
     "Play list obsahuje %d skladby."},
    {"TimeNotReached",
     "Požadované doby přehrávání nebylo dosaženo, seznam už neobsahuje další soubory se "
     "zjistitelnou délkou. Play list obsahuje %d skladeb o celkové délce %s.",
     "Požadované doby přehrávání nebylo dosaženo, seznam už neobsahuje další soubory se "
     "zjistitelnou délkou. Play list obsahuje %d skladbu o celkové délce %s.",
     "Požadované doby přehrávání nebylo dosaženo, seznam už neobsahuje další soubory se "
     "zjistitelnou délkou. Play list obsahuje %d skladby o celkové délce %s."},
    {"WrittenByCount", "Play list je uložen: %d skladeb.", "Play list je uložen: %d skladba.",
     "Play list je uložen: %d skladby."},
    {"WrittenByTime", "Play list je uložen: %d skladeb o celkové délce %s.",
     "Play list je uložen: %d skladba o celkové délce %s.",
     "Play list je uložen: %d skladby o celkové délce %s."},
    {"WrittenBySize", "Play list je uložen: %d skladeb o celkové velikosti %s.",
     "Play list je uložen: %d skladba o celkové velikosti %s.",
     "Play list je uložen: %d skladby o celkové velikosti %s."},
    {"SizeNotReached",
     "Požadované velikosti nebylo dosaženo, seznam už neobsahuje další existující soubory. "
     "Play list obsahuje %d skladeb o celkové velikosti %s.",
     "Požadované velikosti nebylo dosaženo, seznam už neobsahuje další existující soubory. "
     "Play list obsahuje %d skladbu o celkové velikosti %s.",
     "Požadované velikosti nebylo dosaženo, seznam už neobsahuje další existující soubory. "
     "Play list obsahuje %d skladby o celkové velikosti %s."},
    {"FitNotReached",
     "Požadovanou dobu přehrávání nebylo možné přesně dodržet, seznam skladeb to nedovoluje. Play "
     "list obsahuje %d skladeb o celkové délce %s (rozdíl oproti požadované době %s).",
     "Požadovanou dobu přehrávání nebylo možné přesně dodržet, seznam skladeb to nedovoluje. Play "
     "list obsahuje %d skladbu o celkové délce %s (rozdíl oproti požadované době %s).",
     "Požadovanou dobu přehrávání nebylo možné přesně dodržet, seznam skladeb to nedovoluje. Play "
     "list obsahuje %d skladby o celkové délce %s (rozdíl oproti požadované době %s)."},
};
