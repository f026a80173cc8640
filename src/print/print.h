// Printing: the page device, the report engine, the print preview, PDF and mail.
//
// What this library owns: TPrinter (print/printer.h), the page device every listing draws on,
// which prints directly or records pages for the preview; TReport with TRLine and TRGroup
// (print/report.h), the columnar listing over the current work area or a list; TPreview
// (print/preview.h) with its print dialog; SavePDF and TMail (print/pdf.h, print/mail.h); the
// text grid of the customer card (print/text_grid.h); the printer list and choice with PSETUP
// (print/printers.h). It talks to Qt Print Support and, of the tables, only to the work area
// through print/report_source.cpp.
//
// A listing, as the registers print one (the report opens its own printer in preview mode,
// records the pages, shows the preview and ends the printer when the preview closes; the work
// area goes back to its row):
//
//     ReportSpec spec;
//     spec.cDocument = "Stampa tabulato prestazioni";
//     spec.aHeader = {TReport::Hdr("STAMPA TABULATO PRESTAZIONI"), blank, blank, blank};
//     spec.aFont = {ReportFont{"Arial", 10}, ReportFont{"Arial", 10, true}};
//     TReport rpt(spec);
//     rpt.AddColumn({[] { return Value("Data"); }}, {[&] { return wa.get("DATA"); }});
//     rpt.AddColumn({[] { return Value("Prezzo"); }}, {[&] { return wa.get("PREZZO"); }},
//                   {"@E 999,999.99"}, std::nullopt, /*lTotal=*/true);
//     rpt.SetColTitFont(2);
//     rpt.cGrandTotal = "TOTALE";
//     rpt.Activate();
//
// where `blank` is `[] { return Value(""); }`. Set spec.oDevice to draw on a printer of your own
// (then you end it), spec.lPreview = false to print straight to the chosen printer. For a list
// instead of the work area call rpt.SetArray(n) and read rpt.nAt (1-based) in the callbacks.
//
// Pages drawn by hand (the customer card):
//
//     TPrinter prn("Scheda cliente", /*lPreview=*/true);
//     if (prn.isOpen()) { prn.StartPage(); SayHeader("SCHEDA CLIENTE", prn); ...;
//                         prn.EndPage(); prn.Preview(); }
//
// Page files live in this process's own temporary folder (util/process_temp.h), never in the data
// folder, so stations sharing a data folder never see or delete each other's pages.
#pragma once

#include "print/mail.h"
#include "print/pdf.h"
#include "print/preview.h"
#include "print/printer.h"
#include "print/printers.h"
#include "print/report.h"
#include "print/text_grid.h"
