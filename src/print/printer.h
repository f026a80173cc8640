// TPrinter: the page device every printed output is drawn on. It either prints its pages as one
// print job, or records each page as a page file (a QPicture named 0x7F + page number + ".WMF")
// for the preview, which can then print them, save them as a PDF or mail that PDF. While pages
// are produced a progress window shows the page number and lets the user cancel.
//
// All positions and sizes are device pixels of the chosen printer (600 dots per inch), origin at
// the top left of the printable area. When no printer can be opened the object is inert: every
// drawing call does nothing and no preview opens.
#pragma once

#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/page_drawing.h"
#include "ui/font.h"

class QPrinter;
class QPicture;

namespace velt {

class PrintFont;
class PrintProgress;

// Alignments of Say: the column is the left edge, the right edge, or the centre.
namespace say_align {
constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kCentre = 2;
}  // namespace say_align
// Background modes of Say.
constexpr int kTransparent = 1;
constexpr int kOpaque = 2;

// A pen for lines and boxes: colour (RGB number) and width in device pixels.
struct TPen {
    int nWidth = 1;
    int nColor = 0;
};

class TPrinter {
  public:
    // Opens the printer named (or the current printer choice when the name is empty); see New.
    TPrinter(const std::string& cDocument = "", bool lPreview = false, bool lNoPrint = false,
             const std::string& cModel = "");
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Finishes: closes the progress window, ends the print job (when printing), releases the
    // printer, deletes the page files and puts the work area back on the remembered row.
    void End();
    // Closes the progress window and shows the preview of the recorded pages (returns when it
    // is closed; the preview ends the printer). Nothing without a printer, when printing
    // directly, or when no page was recorded.
    void Preview();
    // Enables the window that was active again and closes the progress window.
    void CloseWnd();
    void StartPage();
    void EndPage();
    // Moves the text-grid row up by n lines.
    void Back(int nLines);
    // Preview when previewing, else End.
    void EndPrint();

    // Text at (row, column): with a width it is aligned inside column .. column + width and
    // clipped there; without one aligned on the column. Characters 0x7F are dropped.
    void Say(int nRow, int nCol, const std::string& cText, const TFont* oFont = nullptr,
             std::optional<int> nWidth = std::nullopt, int nClrText = 0, int nBkMode = kTransparent,
             int nPad = say_align::kLeft, int nClrBack = 0xFFFFFF);
    // As Say, with row, column and width in centimetres from the sheet's corner.
    void CmSay(double nRow, double nCol, const std::string& cText, const TFont* oFont = nullptr,
               std::optional<double> nWidth = std::nullopt, int nClrText = 0,
               int nBkMode = kTransparent, int nPad = say_align::kLeft);
    // A picture file stretched into the rectangle (nothing when it cannot be loaded).
    void SayImage(int nRow, int nCol, const std::string& cFile, int nWidth, int nHeight);
    void SayBitmap(int nRow, int nCol, const std::string& cFile, int nWidth, int nHeight) {
        SayImage(nRow, nCol, cFile, nWidth, nHeight);
    }
    void SetPos(int nRow, int nCol);
    void Line(int nTop, int nLeft, int nBottom, int nRight, const TPen* oPen = nullptr);
    void Box(int nTop, int nLeft, int nBottom, int nRight, const TPen* oPen = nullptr);
    void FillRect(int nTop, int nLeft, int nBottom, int nRight, int nRGBColor);

    int nHorzRes() const;   // printable width in pixels
    int nVertRes() const;   // printable height in pixels
    int nHorzSize() const;  // printable width in millimetres
    int nVertSize() const;  // printable height in millimetres
    int nLogPixelX() const;
    int nLogPixelY() const;
    // Width in pixels of the text drawn in the font (the device's default font when none).
    int GetTextWidth(const std::string& cText, const TFont* oFont = nullptr) const;
    // Centimetres from the sheet's corner to pixels, in place.
    void Cmtr2Pix(double& nRow, double& nCol) const;

    // Writes the recorded pages as a PDF document (see pdf.cpp). lMail: true hands the file to
    // the mail program, false opens it when written, none does neither. Answers whether the
    // file was written.
    bool SavePDF(std::string cFile = "", bool lFromPreview = false,
                 std::optional<bool> lMail = std::nullopt);

    // Plays recorded page `index` (from 0), drawn on a page of nHorzRes x nVertRes pixels,
    // scaled into `target` on the painter.
    void PlayPage(QPainter& painter, size_t index, const QRectF& target) const;
    // The resolution best for a device the pages are played on: the page device's own while
    // the drawings are kept (nothing to scale, so a PDF carries no transformation per text),
    // else the one the page files replay at (see pageReplayDpi).
    int replayDpi() const;

    // True when a printer is open (hDC of the device is not 0).
    bool isOpen() const { return hDC != nullptr; }
    // The page device: the QPrinter the pages are measured on (and printed to when printing).
    QPrinter* device() const { return hDC.get(); }
    // The painter drawing goes to, or nullptr between pages / when inert / after a cancel.
    QPainter* out() { return hDCOut; }
    // Pressed "Annulla" in the progress window (also settable by callers and tests).
    void Cancel() { lCancel = true; }

    std::string cDocument;
    std::string cModel;
    int nXOffset = 0, nYOffset = 0;
    int nPage = 1;
    bool lPreview = false;
    bool lNoPrint = false;
    std::vector<std::string> aMeta;  // page file paths, one per recorded page
    bool lCancel = false;
    long nRec = 0;  // the row of the current work area when the object was made (0: none)
    std::unique_ptr<PrintProgress> oDlg;

  private:
    void open(const std::string& cModelAsked);
    void beginOutput();
    void endOutput();
    void deletePageFiles();
    bool drawing() const { return hDC && !lCancel && hDCOut; }
    struct DeviceFont;
    // The font made once for this device, with its metrics and layouts (the printer's default
    // without one).
    const PrintFont& deviceFont(const TFont* oFont) const;
    // Puts the painter on the font and colour of a text, when it is not on them already.
    void usePaint(const PrintFont& font, int nClrText);
    // The in-memory drawing of the page being recorded (none when printing directly).
    PageDrawing* recording() {
        return lPreview && pageOpen_ && !drawings_.empty() ? &drawings_.back() : nullptr;
    }

    std::unique_ptr<QPrinter> hDC;
    QPainter* hDCOut = nullptr;
    QPainter printerPainter_;
    std::unique_ptr<QPicture> page_;
    std::vector<PageDrawing> drawings_;  // one per page file, in the order of aMeta
    std::unique_ptr<QPainter> pagePainter_;
    bool jobStarted_ = false;
    int printedPages_ = 0;
    bool pageOpen_ = false;
    bool ended_ = false;
    QPoint pos_;
    mutable std::vector<std::unique_ptr<DeviceFont>> fonts_;
    const PrintFont* paintFont_ = nullptr;  // what Say left the painter on (none: unknown)
    int paintColour_ = -1;
    std::function<void()> restoreRow_;
    QPointer<QWidget> hWnd;
};

}  // namespace velt
