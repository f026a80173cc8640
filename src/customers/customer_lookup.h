// Small lookups on the customer table that other registers share.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// The width of a customer name (CLIENTE) and of a customer code (CODICE).
inline constexpr std::size_t kCustomerNameWidth = 40;
inline constexpr std::size_t kCustomerCodeWidth = 10;

// The key of a name in the name order CLIENTI: upper-cased and padded to the full 40
// characters, so that a seek finds only that exact name (letter case ignored). A name longer
// than the field can be no stored name: its key is cut to 40 characters and flagged by `fits`.
std::string customerNameKey(std::string_view name, bool* fits = nullptr);

// The code (CODICE, 10 characters as stored) of the customer named exactly `name` (letter case
// ignored); empty when there is no such customer. Opens and closes the table.
std::string customerCodeOf(std::string_view name);

}  // namespace velt
