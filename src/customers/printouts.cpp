// The customer list and a customer's subscriptions list: columnar reports of the printing
// library over the register's own work area, which the report walks in its order and range and
// leaves on the row it started from.
#include "customers/printouts.h"

#include <cstdio>
#include <optional>

#include "data/engine/work_areas.h"
#include "print/printer.h"
#include "print/report.h"
#include "print/text_grid.h"
#include "ui/font.h"
#include "util/failure.h"

namespace velt {

namespace {

// A column title or header cell that always gives the same text; the closure owns its copy.
LineFn text(std::string t) {
    return [t = std::move(t)] { return Value(t); };
}

// An empty header line, used to leave a blank line under the title.
const LineFn kBlank = [] { return Value(std::string()); };

// Only ASCII a to z are raised; every other byte stays as it is.
std::string upperCased(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Trims spaces only: "  ROSSI  " gives "ROSSI", an all-blank or empty text gives an empty one.
std::string withoutBlanksAround(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Regular then bold; SetColTitFont(2) below puts the column titles in the second.
const std::vector<ReportFont> kListFonts = {ReportFont{"Arial", 8}, ReportFont{"Arial", 8, true}};

}  // namespace

void STAMPA1() {
    engine::WorkArea& wa = engine::WorkAreas::current();
    ReportSpec spec;
    spec.cDocument = "Stampa tabulato clienti";
    spec.aHeader = {TReport::Hdr("STAMPA TABULATO CLIENTI"), kBlank};
    spec.aFont = kListFonts;
    TReport rpt(spec);
    // Each closure reads the named field of the row the report is on when it is called; the
    // literal names outlive the report.
    const auto field = [&wa](const char* name) { return [&wa, name] { return wa.get(name); }; };
    rpt.AddColumn({text("CLIENTE")}, {field("CLIENTE")}, {}, 25);
    rpt.AddColumn({text("INDIRIZZO")}, {field("INDIRIZZO")}, {}, 25);
    rpt.AddColumn({text("CITTA'")}, {field("CITTA")}, {}, 20);
    rpt.AddColumn({text("CAP")}, {field("CAP")}, {}, 5);
    rpt.AddColumn({text("PR")}, {field("PROVINCIA")}, {}, 2);
    // The phone text is cut to its first 13 characters.
    rpt.AddColumn({text("TELEFONO")},
                  {[&wa] { return Value(wa.get("TELEFONO").text().substr(0, 13)); }}, {}, 12);
    rpt.AddColumn({text("FOTOTIPO")}, {field("FOTOTIPO")}, {}, 6);
    // No fixed width, no total, right-aligned: SCONTO 5 shows " 5 %", 15 shows "15 %".
    rpt.AddColumn({text("SCO")}, {[&wa] {
                      char shown[8];
                      std::snprintf(shown, sizeof shown, "%2d %%",
                                    static_cast<int>(wa.get("SCONTO").num()));
                      return Value(std::string(shown));
                  }},
                  {}, std::nullopt, false, "RIGHT");
    rpt.SetColTitFont(2);
    rpt.Activate();
}

namespace {

// The column where a card value starts, on the same line as its label.
constexpr int kValueColumn = 10;
// The grid line past which the notes go on a new page.
constexpr int kLastNoteLine = 60;

// Options of a card text in `font`: a new line at the margin, or on the same line at `column`.
PrintTxtOptions inFont(const TFont& font, std::optional<int> column = std::nullopt,
                       bool justify = false) {
    PrintTxtOptions o;
    // Only a pointer is kept, so the font must last until the text is printed.
    o.oFont = &font;
    o.nCol = column;
    o.lJustify = justify;
    return o;
}

// A fresh page of the card: the heading, then three empty lines.
void startCardPage(TPrinter& prn) {
    prn.StartPage();
    // The row counter goes back to the top, so the page-break test counts from the new page.
    SETPROW(0);
    SayHeader("STAMPA SCHEDA CLIENTE", prn);
    for (int i = 0; i < 3; ++i) PRINTTXT({}, prn);
}

}  // namespace

void STAMPA2() {
    engine::WorkArea& wa = engine::WorkAreas::current();
    TPrinter prn("Stampa scheda cliente", true);
    // When the printer does not open, nothing is printed and nothing reported.
    if (!prn.isOpen()) return;
    // Made for the printer: 10 points at its resolution, not at the screen's.
    const int dpi = prn.nLogPixelY();
    const TFont regular = TFont::New("Arial", 0, -10, false, false, false, false, dpi);
    const TFont bold = TFont::New("Arial", 0, -10, true, false, false, false, dpi);
    // The label in bold at the margin, the value in regular type at kValueColumn on the same line.
    const auto labelled = [&](const char* label, const std::string& value) {
        PRINTTXT({label}, prn, inFont(bold));
        PRINTTXT({value}, prn, inFont(regular, kValueColumn));
    };
    startCardPage(prn);
    labelled("CLIENTE:", wa.get("CLIENTE").text());
    PRINTTXT({}, prn);
    labelled("INDIRIZZO:", wa.get("INDIRIZZO").text());
    labelled("CITTA':", wa.get("CITTA").text());
    labelled("C.A.P.:", wa.get("CAP").text());
    labelled("PROVINCIA:", wa.get("PROVINCIA").text());
    const Date born = wa.get("NATOIL").date();
    // An empty date prints eight blanks, as wide as a date.
    labelled("NATO IL:", born.isEmpty() ? std::string(8, ' ') : born.toString());
    labelled("TELEFONO:", wa.get("TELEFONO").text());
    labelled("FOTOTIPO:", wa.get("FOTOTIPO").text());
    // The fraction is dropped: 12.5 prints "12%".
    labelled("SCONTO:", std::to_string(static_cast<int>(wa.get("SCONTO").num())) + "%");
    labelled("CODICE:", wa.get("BARRE").text());
    labelled("E-MAIL:", wa.get("EMAIL").text());
    PRINTTXT({}, prn);
    PRINTTXT({}, prn);
    PRINTTXT({"NOTE:"}, prn, inFont(bold));
    PRINTTXT({}, prn);
    const int lastRow = kLastNoteLine * (prn.nVertRes() / kGridLines);
    // The notes split into lines that fit the page in the regular font.
    for (const std::string& line : AMEMOLINE(wa.get("NOTE").text(), prn, std::nullopt, &regular)) {
        // Tested before each line, so a note line never starts past the limit and each new page
        // has the heading.
        if (SETPROW() >= lastRow) {
            prn.EndPage();
            startCardPage(prn);
        }
        PRINTTXT({line}, prn, inFont(regular, std::nullopt, true));
    }
    // The last page is closed before the preview opens.
    prn.EndPage();
    prn.Preview();
}

void printSubscriptions(const std::string& cCustomer) {
    engine::WorkArea& wa = engine::WorkAreas::current();
    // The name is trimmed for the title and raised to upper case for the header.
    const std::string name = withoutBlanksAround(cCustomer);
    ReportSpec spec;
    spec.cDocument = "Stampa abbonamenti di " + name;
    spec.aHeader = {TReport::Hdr("STAMPA ABBONAMENTI DI " + upperCased(name)), kBlank};
    spec.aFont = kListFonts;
    TReport rpt(spec);
    const auto field = [&wa](const char* name) { return [&wa, name] { return wa.get(name); }; };
    rpt.AddColumn({text("DATA")}, {field("DATA")});
    // BUONI and PREZZO are totalled, RESIDUI is not.
    rpt.AddColumn({text("BN")}, {field("BUONI")}, {"@E 999,999"}, std::nullopt, true, "RIGHT");
    rpt.AddColumn({text("RS")}, {field("RESIDUI")}, {"999"}, std::nullopt, false, "RIGHT");
    rpt.AddColumn({text("PREZZO")}, {field("PREZZO")}, {"@E 999,999.99"}, std::nullopt, true,
                  "RIGHT");
    rpt.AddColumn({text("NOTE")}, {field("NOTE")}, {}, 50);
    rpt.SetColTitFont(2);
    // The label of the grand-total row.
    rpt.cGrandTotal = "TOTALE";
    rpt.Activate();
}

}  // namespace velt
