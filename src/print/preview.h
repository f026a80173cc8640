// TPreview: the recorded pages of a printer object in a window of their own, one at a time,
// whole or enlarged, with a bar to page, zoom, print, save as PDF and mail; TMetaFile is the
// view that paints one page. New returns when the user closes the window, and then ends the
// printer (its page files are deleted).
#pragma once

#include <QPicture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScrollBar;

namespace velt {

class TPrinter;
class TWindow;
class TBar;
class TBarBtnBmp;

// The page view: paints the part (nXOrig, nYOrig, nWidth, nHeight) of the page into its size,
// off screen first, then in one copy.
class TMetaFile : public QWidget {
  public:
    TMetaFile(QWidget* parent, const std::string& cFile, int nPageWidth, int nPageHeight);
    void SetFile(const std::string& cFile);
    int nWidth = 0, nHeight = 0, nXOrig = 0, nYOrig = 0;
    int nPageWidth = 0, nPageHeight = 0;
    int nLoads = 0;  // pages loaded so far
    std::function<void(int key)> onKey;
    std::function<void(int delta)> onWheel;
    std::function<void(int row, int col)> onClick;

  protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    QPicture hMeta;
};

class TPreview {
  public:
    // Shows the preview of oDevice's pages and returns when it is closed; ends the printer.
    static void New(TPrinter& oDevice, bool lNoPrint);
    // The preview on screen now (tests drive it), or nullptr.
    static TPreview* active();

    // Key codes of CheckKey beside Qt's: 0 refreshes.
    static constexpr int kRefresh = 0;
    static constexpr int kStep = 100;  // page pixels per scroll step
    static constexpr double kLandscapeZoom = 1.4;

    void Resize();
    void CheckKey(int nKey, bool lFromView = false);
    void ChkScroll(bool lVertical, int nAction);
    void ChkWheel(int nDelta);
    void Zoom(std::optional<QPoint> click = std::nullopt);
    void Print();
    void HideAll();
    void ShowAll();
    void Close();
    int pageCount() const;
    std::string pageLabel() const;

    TPrinter* oDevice = nullptr;
    TMetaFile* oMeta = nullptr;
    int nPage = 1;
    bool lZoom = false;
    QScrollBar* oVScroll = nullptr;
    QScrollBar* oHScroll = nullptr;
    int nMaxWidth = 0;  // the page's width on screen when first enlarged: the zoom's scale
    bool lNoPrint = false;
    std::unique_ptr<TWindow> oWnd;
    TBar* oBar = nullptr;

  private:
    TPreview() = default;
    void build();
    void clampOrigin();
    void setScrollBars();
    void loadPage();
    std::vector<QPointer<QWidget>> hidden_;
    bool zoomedOnce_ = false;
};

}  // namespace velt
