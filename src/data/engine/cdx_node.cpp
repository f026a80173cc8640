/*
 * Converts 512-byte compound index pages to and from Node, which keeps its keys in one flat buffer
 * of count × keyLength bytes beside parallel record number and child vectors, and edits nodes in
 * memory. A leaf entry packs, low bits first, the record number, the bytes its key shares with the
 * previous key and its count of trailing pad bytes. Only the remaining fresh key bytes are stored,
 * packed backwards from the page's end. keyShapes and LeafSizer work out the same counts as
 * encodeLeaf, so a writer can size or pre-shape a leaf before encoding it.
 */
#include "data/engine/cdx_node.h"

#include <algorithm>
#include <bit>

namespace velt::engine::cdx {

// Keeps the three vectors aligned by index: the key goes in at byte i × keyLength of the flat
// buffer, and `child` is dropped for a leaf, whose children vector stays empty.
void Node::insertAt(std::size_t i, const std::uint8_t* key, std::uint32_t recno,
                    std::uint32_t child) {
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(i * keyLength), key, key + keyLength);
    recnos.insert(recnos.begin() + static_cast<std::ptrdiff_t>(i), recno);
    if (!leaf) children.insert(children.begin() + static_cast<std::ptrdiff_t>(i), child);
}

void Node::eraseAt(std::size_t i) {
    auto k = keys.begin() + static_cast<std::ptrdiff_t>(i * keyLength);
    keys.erase(k, k + keyLength);
    recnos.erase(recnos.begin() + static_cast<std::ptrdiff_t>(i));
    if (!leaf) children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
}

// Overwrites entry i in place and leaves its child alone; nothing is resized, so i must already
// exist.
void Node::setEntry(std::size_t i, const std::uint8_t* key, std::uint32_t recno) {
    std::memcpy(keys.data() + i * keyLength, key, keyLength);
    recnos[i] = recno;
}

// tail takes the leaf flag and key length but keeps its own offset and siblings. Example: five
// entries split from 3 leave three here and move two.
void Node::splitInto(std::size_t from, Node& tail) {
    tail.leaf = leaf;
    tail.keyLength = keyLength;
    auto k = keys.begin() + static_cast<std::ptrdiff_t>(from * keyLength);
    tail.keys.assign(k, keys.end());
    keys.erase(k, keys.end());
    auto r = recnos.begin() + static_cast<std::ptrdiff_t>(from);
    tail.recnos.assign(r, recnos.end());
    recnos.erase(r, recnos.end());
    tail.children.clear();
    if (!leaf) {
        auto c = children.begin() + static_cast<std::ptrdiff_t>(from);
        tail.children.assign(c, children.end());
        children.erase(c, children.end());
    }
}

// bit_width(0) is 0, so the max keeps one bit: 0 and 1 give 1, 255 gives 8, 256 gives 9.
int bitsFor(std::uint32_t value) {
    return std::max(1, static_cast<int>(std::bit_width(value)));
}

// Scans from the last byte toward the first: a key made only of pad gives keyLength, one ending in
// another byte gives 0.
int trailingPad(const std::uint8_t* key, int keyLength, std::uint8_t pad) {
    int n = 0;
    while (n < keyLength && key[keyLength - 1 - n] == pad) ++n;
    return n;
}

namespace {

// Common prefix of `key` and `prev` without their trailing pad, given the length of each pad.
int duplicateBytes(const std::uint8_t* prev, const std::uint8_t* key, int keyLength, int prevTrail,
                   int keyTrail) {
    // Only bytes before both trailing pads are compared, so dup + trail never exceeds keyLength.
    // Example: keyLength 10, prevTrail 3 and keyTrail 5 compare at most 5 bytes.
    const int limit = keyLength - std::max(prevTrail, keyTrail);
    int dup = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the first differing byte is the lowest set byte of the XOR.
        for (; dup + 8 <= limit; dup += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, prev + dup, 8);
            std::memcpy(&b, key + dup, 8);
            // A little-endian load puts the lowest-addressed byte in the lowest bits, so the XOR's
            // trailing zero bits / 8 give the first differing byte: a difference in the third byte
            // sets bits 16 to 23 and adds 2.
            if (a != b) return dup + std::countr_zero(a ^ b) / 8;
        }
    }
    while (dup < limit && prev[dup] == key[dup]) ++dup;
    return dup;
}

struct LeafLayout {
    int recBits, dupBits, trailBits, bytes;
};

// The duplicate and trailing fields each count up to keyLength; the record number takes the rest
// of at least three bytes, capped at 32 bits, with any bits beyond the cap going to the trailing
// field. Example: keyLength 10 and maxRecno 1000 need 4 + 4 + 10 = 18 bits, so 3 bytes with 16
// record bits. With keyLength 1 and a 32-bit record number, 34 bits need 5 bytes: 32 record, 1
// duplicate, 7 trailing.
LeafLayout leafLayout(int keyLength, std::uint32_t maxRecno) {
    LeafLayout l;
    l.dupBits = l.trailBits = bitsFor(static_cast<std::uint32_t>(keyLength));
    int need = bitsFor(maxRecno) + l.dupBits + l.trailBits;
    l.bytes = std::max(3, (need + 7) / 8);
    l.recBits = std::min(32, 8 * l.bytes - l.dupBits - l.trailBits);
    l.trailBits = 8 * l.bytes - l.dupBits - l.recBits;
    return l;
}

std::uint64_t mask(int bits) {
    return bits >= 64 ? ~0ull : (1ull << bits) - 1;
}

// Checks the field widths in bytes 20 to 23 before trusting anything else; it reports damage as a
// returned text, and `out` may be partly filled when it does.
std::string decodeLeaf(const std::uint8_t* p, int keyLength, std::uint8_t pad, Node& out) {
    std::size_t count = le16(p + 2);
    int r = p[20], d = p[21], t = p[22], b = p[23];
    if (b < 1 || b > 8 || r < 1 || r > 32 || d > 16 || t > 16 || r + d + t != 8 * b)
        return "larghezze dei campi di una foglia impossibili";
    // Keeps the entry array inside bytes 24 to 511 before any entry is read.
    if (count * b > static_cast<std::size_t>(kLeafSpace)) return "numero di chiavi impossibile";
    out.keys.resize(count * keyLength);
    out.recnos.resize(count);
    std::size_t entriesEnd = 24 + count * b;
    std::size_t keyEnd = kPageSize;
    const std::uint8_t* prev = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t e = 0;
        // Little-endian: bytes 01 02 03 with b = 3 give 0x030201.
        for (int k = b - 1; k >= 0; --k) e = (e << 8) | p[24 + i * b + k];
        std::uint32_t recno = static_cast<std::uint32_t>(e & mask(r));
        int dup = static_cast<int>((e >> r) & mask(d));
        int trail = static_cast<int>((e >> (r + d)) & mask(t));
        // A larger sum would overrun the key, and the first entry has no previous key to share
        // bytes with.
        if (dup + trail > keyLength || (i == 0 && dup > 0))
            return "conteggi di una chiave impossibili";
        std::size_t fresh = static_cast<std::size_t>(keyLength - dup - trail);
        // Fresh bytes are taken from the page end in entry order, so each key must stay above the
        // end of the entry array.
        if (keyEnd < entriesEnd + fresh) return "chiavi oltre lo spazio della foglia";
        keyEnd -= fresh;
        std::uint8_t* key = out.keys.data() + i * keyLength;
        // prev is the previous decoded key, already complete with its shared and pad bytes.
        if (dup > 0) std::memcpy(key, prev, dup);
        std::memcpy(key + dup, p + keyEnd, fresh);
        std::memset(key + dup + fresh, pad, trail);
        out.recnos[i] = recno;
        prev = key;
    }
    return {};
}

// The layout is sized for the node's largest record number, so every record number fits its field.
// Key bytes fill downwards from byte 512 while entries grow upwards from byte 24; false when they
// would meet, with the page partly written.
bool encodeLeaf(const Node& node, std::uint8_t pad, std::uint8_t* p, const KeyShape* shapes) {
    std::uint32_t maxRecno = 0;
    for (auto r : node.recnos) maxRecno = std::max(maxRecno, r);
    LeafLayout l = leafLayout(node.keyLength, maxRecno);
    const int kl = node.keyLength;
    std::size_t pos = 24;
    std::size_t keyEnd = kPageSize;
    int prevTrail = 0;
    for (std::size_t i = 0; i < node.count(); ++i) {
        const std::uint8_t* key = node.key(i);
        int trail, dup;
        if (shapes) {
            trail = shapes[i].trail;
            // The first entry's duplicate count is 0 whatever the given shapes say.
            dup = i == 0 ? 0 : shapes[i].dup;
        } else {
            trail = trailingPad(key, kl, pad);
            dup = i == 0 ? 0 : duplicateBytes(node.key(i - 1), key, kl, prevTrail, trail);
            prevTrail = trail;
        }
        std::size_t fresh = static_cast<std::size_t>(kl - dup - trail);
        if (keyEnd < pos + l.bytes + fresh) return false;
        keyEnd -= fresh;
        std::memcpy(p + keyEnd, key + dup, fresh);
        std::uint64_t e = node.recnos[i] | (std::uint64_t(dup) << l.recBits) |
                          (std::uint64_t(trail) << (l.recBits + l.dupBits));
        for (int k = 0; k < l.bytes; ++k) p[pos + k] = static_cast<std::uint8_t>(e >> (8 * k));
        pos += l.bytes;
    }
    // Free bytes between entries and keys go at 12, the field masks at 14 to 19 and the widths at
    // 20 to 23, which decodeLeaf reads back.
    putLe16(p + 12, static_cast<std::uint32_t>(keyEnd - pos));
    putLe32(p + 14, static_cast<std::uint32_t>(mask(l.recBits)));
    p[18] = static_cast<std::uint8_t>(mask(l.dupBits));
    p[19] = static_cast<std::uint8_t>(mask(l.trailBits));
    p[20] = static_cast<std::uint8_t>(l.recBits);
    p[21] = static_cast<std::uint8_t>(l.dupBits);
    p[22] = static_cast<std::uint8_t>(l.trailBits);
    p[23] = static_cast<std::uint8_t>(l.bytes);
    return true;
}

}  // namespace

// Attribute bit 2 marks a leaf and bit 1 the root; siblings sit at 4 and 8. Interior entries
// follow from byte 12 as key, record number and child, keyLength + 8 bytes each, their count
// capped by interiorCapacity.
std::string decodeNode(const std::uint8_t* page, std::uint32_t offset, int keyLength,
                       std::uint8_t pad, Node& out) {
    std::uint32_t attr = le16(page);
    out.offset = offset;
    out.leaf = (attr & 2) != 0;
    out.root = (attr & 1) != 0;
    out.left = le32(page + 4);
    out.right = le32(page + 8);
    out.keyLength = keyLength;
    out.children.clear();
    if (out.leaf) return decodeLeaf(page, keyLength, pad, out);
    std::size_t count = le16(page + 2);
    if (count > static_cast<std::size_t>(interiorCapacity(keyLength)))
        return "numero di chiavi di un nodo interno impossibile";
    out.keys.resize(count * keyLength);
    out.recnos.resize(count);
    out.children.resize(count);
    const std::uint8_t* e = page + 12;
    for (std::size_t i = 0; i < count; ++i, e += keyLength + 8) {
        std::memcpy(out.keys.data() + i * keyLength, e, keyLength);
        out.recnos[i] = be32(e + keyLength);
        out.children[i] = be32(e + keyLength + 4);
    }
    return {};
}

void keyShapes(const std::uint8_t* keys, std::size_t count, int keyLength, std::uint8_t pad,
               KeyShape* out) {
    // prevTrail carries each key's pad count into the next comparison exactly as encodeLeaf does
    // without shapes, so these shapes encode to the same bytes.
    int prevTrail = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* key = keys + i * static_cast<std::size_t>(keyLength);
        const int trail = trailingPad(key, keyLength, pad);
        const int dup =
            i == 0 ? 0 : duplicateBytes(key - keyLength, key, keyLength, prevTrail, trail);
        out[i] = {static_cast<std::uint8_t>(dup), static_cast<std::uint8_t>(trail)};
        prevTrail = trail;
    }
}

bool encodeNode(const Node& node, std::uint8_t pad, std::uint8_t* page, const KeyShape* shapes) {
    // Zero-filling first leaves every unused byte zero; the 12-byte header is shared by both node
    // kinds.
    std::memset(page, 0, kPageSize);
    putLe16(page, (node.leaf ? 2u : 0u) | (node.root ? 1u : 0u));
    putLe16(page + 2, static_cast<std::uint32_t>(node.count()));
    putLe32(page + 4, node.left);
    putLe32(page + 8, node.right);
    if (node.leaf) return encodeLeaf(node, pad, page, shapes);
    if (node.count() > static_cast<std::size_t>(interiorCapacity(node.keyLength))) return false;
    std::uint8_t* e = page + 12;
    for (std::size_t i = 0; i < node.count(); ++i, e += node.keyLength + 8) {
        std::memcpy(e, node.key(i), node.keyLength);
        putBe32(e + node.keyLength, node.recnos[i]);
        putBe32(e + node.keyLength + 4, node.children[i]);
    }
    return true;
}

void LeafSizer::reset() {
    count_ = 0;
    keyBytes_ = 0;
    maxRecno_ = 0;
}

int LeafSizer::newBytes(const std::uint8_t* prev, const std::uint8_t* key) const {
    int trail = trailingPad(key, keyLength_, pad_);
    int dup =
        prev ? duplicateBytes(prev, key, keyLength_, trailingPad(prev, keyLength_, pad_), trail)
             : 0;
    return keyLength_ - dup - trail;
}

int LeafSizer::entryBytes(std::uint32_t maxRecno) const {
    // The layout depends on the record number's width only: worked out once per width.
    const int bits = bitsFor(maxRecno);
    // layoutBits_ starts at -1, so the first call always works the layout out.
    if (bits != layoutBits_) {
        layoutBits_ = bits;
        layoutBytes_ = leafLayout(keyLength_, maxRecno).bytes;
    }
    return layoutBytes_;
}

int LeafSizer::sizeWith(const std::uint8_t* prev, const std::uint8_t* key,
                        std::uint32_t recno) const {
    // Changes nothing. Example: keyLength 10, three 3-byte entries holding 18 fresh bytes, and a
    // key adding 6 give 4 × 3 + 18 + 6 = 36. The 24-byte header is not counted, as kLeafSpace
    // leaves it out too.
    return (count_ + 1) * entryBytes(std::max(maxRecno_, recno)) + keyBytes_ + newBytes(prev, key);
}

bool LeafSizer::tryAdd(const std::uint8_t* prev, const std::uint8_t* key, std::uint32_t recno,
                       int space) {
    return tryAddFresh(newBytes(prev, key), recno, space);
}

bool LeafSizer::tryAddFresh(int fresh, std::uint32_t recno, int space) {
    std::uint32_t maxRecno = std::max(maxRecno_, recno);
    // A wider record number widens every entry, so all count_ + 1 entries are priced at the new
    // width before anything changes.
    if ((count_ + 1) * entryBytes(maxRecno) + keyBytes_ + fresh > space) return false;
    keyBytes_ += fresh;
    maxRecno_ = maxRecno;
    ++count_;
    return true;
}

// Adds without checking space, for measuring entries already held by a node.
void LeafSizer::add(const std::uint8_t* prev, const std::uint8_t* key, std::uint32_t recno) {
    keyBytes_ += newBytes(prev, key);
    maxRecno_ = std::max(maxRecno_, recno);
    ++count_;
}

}  // namespace velt::engine::cdx
