// The parameters dialog: the value of one voucher.
#include <string>

#include "app/config/settings.h"
#include "reference/reference.h"
#include "registers/entry_form.h"
#include "ui/control_ids.h"
#include "ui/get.h"
#include "util/failure.h"

namespace velt {

void PARAMETRI() {
    try {
        ConfigScope settings = LoadConfig();
        double nPrezzo = CFG("CFG_PREZZO").num();
        for (;;) {
            TDialog dlg("PARAMETRI");
            TGet* value = TGet::ReDefine(ids::parametri::kVoucherValue, dlg, nPrezzo, "@E 99.99");
            registers::markChanged(dlg, *value);
            registers::bindClosing(dlg, {ids::entry::kConfirm}, ids::entry::kCancel);
            if (dlg.Activate() != 1) return;
            SETCFG("CFG_PREZZO", Value(Number{nPrezzo, 2, 2}));
            try {
                SAVEINI("CFG_*", kConfigFile);
                return;
            } catch (const Abandon&) {
                // The save was interrupted: the dialog comes back with the value as typed.
            }
        }
    } catch (const Abandon&) {
        // The configuration could not be loaded: nothing is shown.
    }
}

}  // namespace velt
