// The customer picker: the lookup picker over CLIENTI in its name order, placed under the
// customer field, starting on the name already there.
#include "services/customer_picker.h"

#include "ui/buttons.h"
#include "ui/dbcombo.h"
#include "ui/dialog.h"
#include "ui/get.h"
#include "ui/keys.h"

namespace velt::services {

namespace {

void pick(TGet& field, TControl& button) {
    DbComboArgs a;
    a.cTable = "CLIENTI";
    a.cIndex = "CLIENTI";
    a.bShow = [](engine::WorkArea& w) { return w.get("CLIENTE"); };
    a.oGet = &field;
    a.oBtn = &button;
    a.lSearch = true;
    DBCOMBO(a);
}

}  // namespace

void bindCustomerPicker(TDialog& dlg, TGet& field, int buttonId) {
    field.lDelete = true;
    TBtnBmp* button = TBtnBmp::ReDefine(buttonId, dlg, "DBCOMBO", "", nullptr);
    button->bAction = [&field, button] { pick(field, *button); };
    field.bKeyDown = [&field, button](int key) {
        if (key != keys::kF4 && key != keys::kF12) return false;
        pick(field, *button);
        return true;
    };
}

}  // namespace velt::services
