// Printing recorded page files as one print job (the preview's print dialog uses it).
#pragma once

#include <string>

namespace velt {

class TPrinter;

// Prints pages first .. last of `source`'s page files, `copies` times collated, on the printer
// named (the source's own device when it is the same printer; the built-in PDF printer asks for
// a file). The print form of the wait box counts the pages. False when nothing was printed.
bool printPageFiles(TPrinter& source, const std::string& printerName, int first, int last,
                    int copies);

}  // namespace velt
