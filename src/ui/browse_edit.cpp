// Cell editing in a browse: a borderless dialog holding one edit field laid over the cell, with
// optional confirm and cancel picture buttons beside it.
#include <QWidget>

#include "ui/browse.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/get.h"

namespace velt {

namespace {
constexpr int kConfirmed = 1, kCancelled = 2;  // the edit dialog's results
}  // namespace

bool TWBrowse::EditColumn(int nCol, VarRef var, const std::string& cPicture, bool lButtons) {
    if (nCol <= 0) nCol = nColAct;
    if (!hWnd || !hasRows() || !var.isBound()) return false;
    const QRect cell = AdjustEdit(nCol);
    if (cell.isEmpty()) return false;
    const QPoint at = hWnd->mapToGlobal(cell.topLeft());
    const int height = std::max(cell.height(), 20);
    const int buttons = lButtons ? 2 * height : 0;

    // The field edits a copy: only a confirmed edit reaches the variable.
    Value edited = var.get();
    VarRef copy([&edited] { return edited; }, [&edited](const Value& v) { edited = v; });

    TDialog::Spec spec;
    spec.nTop = 0, spec.nLeft = 0;
    spec.nBottom = height, spec.nRight = cell.width() + buttons;
    spec.oWnd = this;
    TDialog dlg(spec);
    dlg.lBorderless = true;
    dlg.lResize16 = false;
    dlg.bStart = [&dlg, at] { dlg.hWnd->move(at); };
    TGet* field = TGet::New(0, 0, copy, dlg, cell.width(), height, cPicture);
    if (oFont) field->oFont = oFont;
    field->bKeyDown = [&dlg](int nKey) {
        if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter) {
            dlg.End(kConfirmed);
            return true;
        }
        if (nKey == Qt::Key_Escape) {
            dlg.End(kCancelled);
            return true;
        }
        return false;
    };
    if (lButtons) {
        TBtnBmp* ok = TBtnBmp::New(0, cell.width(), height, height, "OK", "", dlg,
                                   [&dlg] { dlg.End(kConfirmed); });
        ok->cToolTip = "Conferma";
        TBtnBmp* cancel = TBtnBmp::New(0, cell.width() + height, height, height, "CANCEL", "", dlg,
                                       [&dlg] { dlg.End(kCancelled); });
        cancel->cToolTip = "Annulla";
    }
    const bool confirmed = dlg.Activate(false, true) == kConfirmed;
    if (confirmed) var.set(edited);
    repaintLine(nRowPos, true);
    return confirmed;
}

}  // namespace velt
