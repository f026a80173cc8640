/*
 * Checks three things: the list ADEVNAMES returns, the printer a TPrinter opens when no choice is
 * stored, and how PSETUP's modal dialog updates the stored choice. The choice changes only when
 * the dialog is accepted, and later printers then open the chosen one.
 */
#include "print/printers.h"

#include <QDialog>

#include "../ui/ui_test_support.h"
#include "print/printer.h"
#include "print_test_support.h"

namespace velt::test {
namespace {

using PrintersTest = PrintTest;

TEST_F(PrintersTest, ThePrinterListIsSortedWithAnEmptyEntryFirstAndThePdfPrinter) {
    std::vector<std::string> names = ADEVNAMES();
    // At least two entries are needed: the blank first entry and the PDF printer.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "");
    // The blank first entry would sort first anyway, so sorting is checked only from the second
    // entry on.
    EXPECT_TRUE(std::is_sorted(names.begin() + 1, names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), kPdfPrinterName), names.end());
}

TEST_F(PrintersTest, WithoutAChoiceThePrinterIsTheSystemDefaultOrThePdfPrinter) {
    resetPrinterChoice();
    TPrinter prn("Prova", true);
    // With the choice cleared, construction must still succeed, whatever printers the machine has.
    EXPECT_TRUE(prn.isOpen()) << "some printer always opens";
    EXPECT_EQ(prn.cModel, currentPrinterName());
}

TEST_F(PrintersTest, TheSetupDialogChangesTheChoiceOnlyWhenConfirmed) {
    app();
    setPrinterChoice(kPdfPrinterName, 2);
    // onNextModal answers the dialog that PSETUP opens. A rejected dialog must leave the
    // orientation 2 set just above.
    onNextModal([](QWidget* dlg) { static_cast<QDialog*>(dlg)->reject(); });
    EXPECT_FALSE(PSETUP());
    EXPECT_EQ(currentOrientation(), 2);
    onNextModal([](QWidget* dlg) { static_cast<QDialog*>(dlg)->accept(); });
    EXPECT_TRUE(PSETUP());
    std::vector<std::string> names = ADEVNAMES();
    // The search starts past the blank entry, so an empty name cannot pass as a real printer.
    EXPECT_NE(std::find(names.begin() + 1, names.end(), currentPrinterName()), names.end())
        << currentPrinterName();
    TPrinter prn("Prova", true);
    EXPECT_EQ(prn.cModel, currentPrinterName()) << "later printers take the choice";
}

}  // namespace
}  // namespace velt::test
