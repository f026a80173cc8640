// Printing on a text grid of 80 columns by 66 lines over the printable page (the customer
// card uses it): line n lies n x page height / 66 from the top, column c at c x page width / 80,
// and a process-wide left margin (5 from start-up) is added to every column. The current row
// (pixels, 0 on a fresh page) and the line feed are shared by all printer objects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "print/printer.h"

namespace velt {

inline constexpr int kGridLines = 66;
inline constexpr int kGridColumns = 80;
inline constexpr int kStartMargin = 5;
inline constexpr char kEndOfParagraph = '\x7F';

// The left margin in columns (read; set when given).
int printMargin(std::optional<int> nMargin = std::nullopt);
// The current row in pixels (read; set when given).
int SETPROW(std::optional<int> nRow = std::nullopt);
// The line feed in lines (read; set when given).
int PFEED(std::optional<int> nLines = std::nullopt);

struct PrintTxtOptions {
    std::optional<int> nCol;  // column (margin added); 0 continues after the previous text;
                              // none starts a new line at the margin
    bool lRight = false;      // right end at column + nLen
    std::optional<int> nLen;  // length in columns for right-aligning and centring
    bool lCentre = false;     // centre on the page, or on column + nLen / 2
    const TFont* oFont = nullptr;
    std::optional<int> nWidth;  // clip to this many columns (and justify to its end)
    bool lJustify = false;      // spread the blanks to the line's end (not on a last line)
    int nClr = 0;
    std::optional<int> nBkClr;  // opaque background in this colour
};
// Prints the texts joined by one blank on the grid; an empty list only moves the row.
void PRINTTXT(const std::vector<std::string>& aTexts, TPrinter& oPrn,
              const PrintTxtOptions& options = {});

// Breaks a text into lines that fit `nLen` columns (default 80 - 2 x margin) in the font; a
// paragraph's last line ends with 0x7F.
std::vector<std::string> AMEMOLINE(const std::string& cText, TPrinter& oPrn,
                                   std::optional<int> nLen = std::nullopt,
                                   const TFont* oFont = nullptr);
// Marks every hard line end, and the end of the text, with 0x7F.
std::string MEMOADJ(const std::string& cText);

void PRINTLINE(TPrinter& oPrn, std::optional<int> nCol = std::nullopt, int nLen = 0,
               const TPen* oPen = nullptr);
void PRINTVLINE(TPrinter& oPrn, int nCol, int nLines, const TPen* oPen = nullptr);
void PRINTBOX(TPrinter& oPrn, int nCol, int nWidth, int nLines, const TPen* oPen = nullptr);

// Page header on line 1: title left, today's date centred, "PAG. n" right at column 79.
void SayHeader(const std::string& cTitle, TPrinter& oPrn, const TFont* oFont = nullptr);
// "- n -" centred on line 64.
void SayFooter(TPrinter& oPrn, const TFont* oFont = nullptr);

}  // namespace velt
