// The printers of this station and the current printer choice: the CUPS printers plus one
// built-in PDF printer that is always there (the default when the system has no printer), the
// choice kept in memory while the program runs and changed by PSETUP.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QPrinter;

namespace velt {

// The name of the built-in PDF printer.
inline constexpr const char* kPdfPrinterName = "Stampante PDF";
// Every device of this program draws at this resolution, whatever the printer.
inline constexpr int kPrinterDpi = 600;

// Sorted names of the installed printers with the built-in PDF printer, an empty entry first.
std::vector<std::string> ADEVNAMES();

// The name of the current printer choice (filled from the system's default printer, or the
// built-in PDF printer, the first time it is asked for).
std::string currentPrinterName();
// Orientation of the current choice: 1 portrait, 2 landscape.
int currentOrientation();

// A device for the printer named (empty: the current choice), set up with the current choice's
// page settings; nullptr when no such printer exists. The built-in PDF printer is a PDF device
// whose output file the caller sets.
std::unique_ptr<QPrinter> openPrinter(const std::string& name);
bool isPdfPrinter(const QPrinter& printer);

// The print-setup dialog over the active window on the current choice: printer, paper,
// orientation, copies. True when confirmed; the choice then serves every later printer object.
bool PSETUP();

// Tests: forget the choice (it is filled again on next use) or set it.
void resetPrinterChoice();
void setPrinterChoice(const std::string& name, int orientation = 1);

}  // namespace velt
