// Position-keyed reflection over the printable ASCII characters: the character of index c in
// the alphabet at position i becomes the one of index (k[i] - c) mod 95. A reflection is its own
// inverse at every position, and the key never being 0 makes a blank padding come out as a
// printable non-blank character, so a short password does not show its length. Bytes outside
// the alphabet (accented letters) are kept: the result stays plain text that any reader of the
// table can decode, and keeps its length.
#include "users/scramble.h"

#include <array>
#include <cassert>

namespace velt::users {
namespace {

constexpr int kFirst = 0x20;  // blank
constexpr int kLast = 0x7E;   // tilde
constexpr int kSymbols = kLast - kFirst + 1;

// The key of each position, repeated past the twentieth character.
constexpr std::array<int, 20> kKey = {37, 81, 12, 66, 29, 90, 54, 7,  73, 41,
                                      18, 62, 85, 33, 5,  77, 49, 24, 58, 11};

}  // namespace

std::string scramble(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int c = static_cast<unsigned char>(out[i]);
        if (c < kFirst || c > kLast) continue;
        const int k = kKey[i % kKey.size()];
        assert(k % kSymbols != 0 && "a zero key would leave blanks as they are");
        const int index = ((k - (c - kFirst)) % kSymbols + kSymbols) % kSymbols;
        out[i] = static_cast<char>(kFirst + index);
    }
    return out;
}

}  // namespace velt::users
