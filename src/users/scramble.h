// The stored form of user ids and passwords: a keyed transform that keeps the length and is its
// own inverse, so one function both stores and shows. It hides the clear text from a casual
// look at USERS.DBF; it is obfuscation, not protection: anyone with this program reads it back.
#pragma once

#include <string>
#include <string_view>

namespace velt::users {

// Each printable ASCII character (blank included) is replaced by another chosen by a key
// that changes with the position; any other byte is kept. scramble(scramble(t)) == t.
std::string scramble(std::string_view text);

}  // namespace velt::users
