// The control numbers of the dialog templates under resources/dialogs, one namespace per
// template, so that code binding a template's controls never writes a bare number. A template
// added to resources/dialogs gets its namespace here.
#pragma once

namespace velt::ids {

// Every register dialog: the list and the standard buttons (a register's further buttons are
// numbered from 205 on in its own namespace).
namespace registers {
inline constexpr int kList = 101;
inline constexpr int kClose = 201;
inline constexpr int kAdd = 202;
inline constexpr int kModify = 203;
inline constexpr int kDelete = 204;
}  // namespace registers

// Every entry dialog: its confirming and cancelling buttons.
namespace entry {
inline constexpr int kConfirm = 201;
inline constexpr int kCancel = 202;
}  // namespace entry

// PRESTAZIONI, the service register.
namespace prestazioni {
inline constexpr int kSearch = 205;
inline constexpr int kPrint = 206;
}  // namespace prestazioni

// PRESTAZIONE, one service.
namespace prestazione {
inline constexpr int kDate = 101;
inline constexpr int kTime = 102;
inline constexpr int kCode = 103;
inline constexpr int kCustomer = 104;
inline constexpr int kPicker = 105;
inline constexpr int kBirth = 106;
inline constexpr int kPhototype = 107;
inline constexpr int kCustomerNotes = 108;
inline constexpr int kType = 109;
inline constexpr int kMachine = 110;
inline constexpr int kMinutes = 111;
inline constexpr int kPrice = 112;
inline constexpr int kSubscription = 113;
inline constexpr int kNotes = 114;
inline constexpr int kCustomers = 203;
}  // namespace prestazione

// RICERCA, the search criteria of the service register.
namespace ricerca {
inline constexpr int kFrom = 101;
inline constexpr int kTo = 102;
inline constexpr int kCode = 103;
inline constexpr int kCustomer = 104;
inline constexpr int kPicker = 105;
inline constexpr int kType = 106;
inline constexpr int kMachine = 107;
inline constexpr int kNotes = 108;
inline constexpr int kConfirm = 201;
inline constexpr int kCancel = 202;
inline constexpr int kAll = 203;
}  // namespace ricerca

// MACCHINE, the machine register.
namespace macchine {
inline constexpr int kMaintenance = 205;
}  // namespace macchine

// MACCHINA, one machine.
namespace macchina {
inline constexpr int kName = 101;
inline constexpr int kHours = 102;
inline constexpr int kMinutes = 103;
inline constexpr int kNotes = 104;
}  // namespace macchina

// TIPOPRE, one service type.
namespace tipopre {
inline constexpr int kName = 101;
inline constexpr int kMinutes = 102;
inline constexpr int kPrice = 103;
}  // namespace tipopre

// TIPOABB, one subscription type.
namespace tipoabb {
inline constexpr int kName = 101;
inline constexpr int kVouchers = 102;
inline constexpr int kPrice = 103;
}  // namespace tipoabb

// CLIENTI, the customer register.
namespace clienti {
inline constexpr int kPrint = 205;
inline constexpr int kSubscriptions = 206;
}  // namespace clienti

// CLIENTE, one customer.
namespace cliente {
inline constexpr int kName = 101;
inline constexpr int kAddress = 102;
inline constexpr int kTown = 103;
inline constexpr int kPostCode = 104;
inline constexpr int kProvince = 105;
inline constexpr int kBorn = 106;
inline constexpr int kPhone = 107;
inline constexpr int kPhototype = 108;
inline constexpr int kDiscount = 109;
inline constexpr int kCard = 110;
inline constexpr int kEmail = 111;
inline constexpr int kNotes = 112;
inline constexpr int kPrint = 203;
}  // namespace cliente

// ABBONAMENTI, one customer's subscriptions.
namespace abbonamenti {
inline constexpr int kTotalVouchers = 102;
inline constexpr int kTotalTakings = 103;
inline constexpr int kPrint = 205;
}  // namespace abbonamenti

// ABBONAMENTO, one subscription.
namespace abbonamento {
inline constexpr int kDate = 101;
inline constexpr int kType = 102;
inline constexpr int kVouchers = 103;
inline constexpr int kLeft = 104;
inline constexpr int kPrice = 105;
inline constexpr int kNotes = 106;
}  // namespace abbonamento

// PARAMETRI, the value of one voucher.
namespace parametri {
inline constexpr int kVoucherValue = 101;
}  // namespace parametri

// CFGUTENTE, one user: id, password and the nine level buttons (103 is level 1).
namespace cfgutente {
inline constexpr int kUser = 101;
inline constexpr int kPassword = 102;
inline constexpr int kLevel1 = 103;
inline constexpr int kLevel9 = 111;
}  // namespace cfgutente

// UTENTE, the sign-in.
namespace utente {
inline constexpr int kUser = 101;
inline constexpr int kPassword = 102;
inline constexpr int kConfirm = 201;
inline constexpr int kCancel = 202;
}  // namespace utente

// MSGGET, the one-line input box.
namespace msgget {
inline constexpr int kPrompt = 101;
inline constexpr int kField = 102;
inline constexpr int kConfirm = 201;
inline constexpr int kCancel = 202;
}  // namespace msgget

// INFOS, the about box.
namespace infos {
inline constexpr int kLogo = 101;
inline constexpr int kTitle = 102;
inline constexpr int kVersion = 103;
inline constexpr int kClose = 201;
}  // namespace infos

// PRINTDLG, the print form of the wait box.
namespace printdlg {
inline constexpr int kPicture = 101;
inline constexpr int kPage = 102;
inline constexpr int kCancel = 201;
}  // namespace printdlg

}  // namespace velt::ids
