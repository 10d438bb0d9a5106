/*
 * Turns plain bytes into the streams of old ZIP methods and wraps finished members in an archive.
 * The bit-level encoders send their output through BitWriter, which fills bytes from the lowest
 * bit up. Shrink keeps one growing code table in step with the table a decoder would build.
 * Implode runs in stages: tokens finds matches, codeLengths and codesOf turn their counts into
 * prefix codes, putTree stores the lengths, and only then are the tokens written. zipOf compresses
 * nothing: the caller passes data already encoded, with its CRC and sizes.
 */
#include "support/legacy_encoders.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <stdexcept>
#include <utility>

namespace rotela::test {

// Takes the low `count` bits of `value`, lowest first, and carries on in the byte the last call
// left part-filled. After put(0, 1), put(5, 3) adds 1, 0, 1 above that zero, and the byte is 0x0A.
void BitWriter::put(std::uint32_t value, int count) {
  for (int bit = 0; bit < count; ++bit) {
    // `used_` starts at 8, so the first bit ever put appends a byte; a writer that got no bits
    // yields an empty string, and back() below has a byte to work on.
    if (used_ == 8) {
      bytes_ += '\0';
      used_ = 0;
    }
    if ((value >> bit) & 1u) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
    ++used_;
  }
}

std::string BitWriter::bytes() const { return bytes_; }

// --- Shrink ------------------------------------------------------------------

namespace {

constexpr std::uint32_t kShrinkCodes = 8192;
constexpr std::uint32_t kShrinkControl = 256;
// Codes 0 to 255 stand for single bytes and 256 is the control code, so strings are numbered from
// 257.
constexpr std::uint32_t kShrinkFirstFree = 257;

// The encoder's table, kept as the decoder keeps its own.
struct ShrinkTable {
  // Codes below 257 stay at -1 too, although they can be parents; the loops that free codes
  // therefore start at kShrinkFirstFree.
  std::array<int, kShrinkCodes> parent{};  // -1: free
  std::array<std::uint8_t, kShrinkCodes> byte{};
  std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> codes;
  std::uint32_t next_free = kShrinkFirstFree;

  ShrinkTable() { parent.fill(-1); }
  void findFree(std::uint32_t from) {
    next_free = from;
    while (next_free < kShrinkCodes && parent[next_free] >= 0) ++next_free;
  }
  // Gives the string `prefix` + `c` the lowest free code. With the table full it does nothing, and
  // coding goes on with the strings already there.
  void add(std::uint32_t prefix, std::uint8_t c) {
    if (next_free == kShrinkCodes) return;
    parent[next_free] = static_cast<int>(prefix);
    byte[next_free] = c;
    codes[{prefix, c}] = next_free;
    findFree(next_free + 1);
  }
  // Frees the codes that no code extends, but `keep`.
  void clearLeaves(std::uint32_t keep) {
    // Parents are marked in a pass of their own, before anything is freed. In one pass, a code
    // could lose its last child and then be freed as a leaf in the same clear, and the table would
    // no longer match the decoder's.
    std::vector<bool> extended(kShrinkCodes);
    for (std::uint32_t code = kShrinkFirstFree; code < kShrinkCodes; ++code) {
      if (parent[code] >= 0) extended[static_cast<std::size_t>(parent[code])] = true;
    }
    for (std::uint32_t code = kShrinkFirstFree; code < kShrinkCodes; ++code) {
      if (parent[code] >= 0 && !extended[code] && code != keep) {
        codes.erase({static_cast<std::uint32_t>(parent[code]), byte[code]});
        parent[code] = -1;
      }
    }
    // The freed codes lie scattered, so the search restarts at the bottom; add then fills the gaps
    // in rising order.
    findFree(kShrinkFirstFree);
  }
};

}  // namespace

// LZW: `w` is the code of the longest known string that ends at the current byte. For "aaaa" it
// sends 97, adds "aa" as 257, sends 257, adds "aaa" as 258, and sends 97 for the last byte.
std::string shrink(std::string_view data, std::size_t clear_after_codes) {
  BitWriter out;
  if (data.empty()) return {};
  ShrinkTable table;
  int code_bits = 9;
  std::size_t codes_sent = 0;
  const auto send = [&](std::uint32_t code) {
    // The announcement goes out at the old width, and only then does the width grow. At 9 bits,
    // code 512 is sent as 256 and 1 in 9 bits each, then 512 in 10.
    while (code >= (1u << code_bits)) {
      out.put(kShrinkControl, code_bits);
      out.put(1, code_bits);
      ++code_bits;
    }
    out.put(code, code_bits);
    // Control codes are not counted, only codes that stand for data.
    ++codes_sent;
  };
  auto w = static_cast<std::uint32_t>(static_cast<unsigned char>(data[0]));
  for (std::size_t at = 1; at < data.size(); ++at) {
    const auto c = static_cast<std::uint8_t>(data[at]);
    if (const auto found = table.codes.find({w, c}); found != table.codes.end()) {
      w = found->second;
      continue;
    }
    send(w);
    // At least one code has been sent by now, so a `clear_after_codes` of 0 never matches; any
    // other value matches at most once, because the count rises with each send.
    if (table.next_free == kShrinkCodes || codes_sent == clear_after_codes) {
      out.put(kShrinkControl, code_bits);
      out.put(2, code_bits);
      // The clear comes before the add, or the new string, a leaf, would be freed at once. `w` is
      // kept because the add is about to make it a parent.
      table.clearLeaves(w);
    }
    table.add(w, c);
    w = c;
  }
  // The string matched when the data ran out has not been sent yet.
  send(w);
  return out.bytes();
}

// --- Implode -----------------------------------------------------------------

namespace {

// Code lengths (1 to 16) for every value from its count, by Huffman's method;
// counts are halved until no code is longer than 16 bits.
std::vector<int> codeLengths(std::vector<std::uint64_t> counts) {
  for (;;) {
    using Node = std::pair<std::uint64_t, int>;  // weight, index
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    std::vector<int> up(counts.size() * 2, -1);
    // One is added to each count so that a value that never occurs still has a weight and gets a
    // code. The index breaks ties between equal weights, which makes the result repeatable.
    for (std::size_t i = 0; i < counts.size(); ++i)
      queue.push({counts[i] + 1, static_cast<int>(i)});
    int next = static_cast<int>(counts.size());
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      up[static_cast<std::size_t>(a.second)] = next;
      up[static_cast<std::size_t>(b.second)] = next;
      queue.push({a.first + b.first, next++});
    }
    std::vector<int> lengths(counts.size());
    int longest = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      // A code's length is the number of steps from its leaf to the root, the one node whose `up`
      // stays -1.
      for (int at = up[i]; at >= 0; at = up[static_cast<std::size_t>(at)]) ++lengths[i];
      longest = std::max(longest, lengths[i]);
    }
    if (longest <= 16) return lengths;
    // Halving evens out the weights and so flattens the tree. The loop ends: once all counts are 0
    // the weights are equal, and 256 values get 8 bits each.
    for (auto& count : counts) count /= 2;
  }
}

struct Code {
  std::uint32_t bits = 0;  // as they go into the data, first bit lowest
  int length = 0;
};

// The codes APPNOTE makes from the lengths: sorted by length, the longest
// first given 0, each next one above by the last one's share of 2^16, read
// from the top bit.
std::vector<Code> codesOf(const std::vector<int>& lengths) {
  std::vector<std::size_t> order(lengths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort must be stable, since a decoder has only the lengths to go by: among equal lengths,
  // the higher value gets the lower code.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
  std::vector<Code> codes(lengths.size());
  std::uint32_t code = 0;
  std::uint32_t step = 0;
  // Lengths 1, 2, 2 for values 0, 1, 2 give value 2 the code 00, value 1 the code 01 (0x4000) and
  // value 0 the code 1 (0x8000).
  for (std::size_t i = order.size(); i-- > 0;) {
    code += step;
    const int length = lengths[order[i]];
    step = 1u << (16 - length);
    Code& out = codes[order[i]];
    out.length = length;
    // Reverses the code, because BitWriter sends the lowest bit first and the code's top bit has
    // to lead: 01 is kept as 2.
    for (int bit = 0; bit < length; ++bit) out.bits |= ((code >> (15 - bit)) & 1u) << bit;
  }
  return codes;
}

// The tree as stored: a count of bytes less one, then runs of one length.
void putTree(std::string& out, const std::vector<int>& lengths) {
  std::string runs;
  for (std::size_t at = 0; at < lengths.size();) {
    std::size_t run = 1;
    while (run < 16 && at + run < lengths.size() && lengths[at + run] == lengths[at]) ++run;
    // The run less one goes in the high four bits, the length less one in the low four, hence the
    // limits of 16 for both. A flat tree of 64 lengths of 6 becomes four bytes 0xF5 after a count
    // byte of 3.
    runs += static_cast<char>(((run - 1) << 4) | static_cast<std::size_t>(lengths[at] - 1));
    at += run;
  }
  out += static_cast<char>(runs.size() - 1);
  out += runs;
}

struct Token {
  std::uint32_t distance = 0;  // 0: a literal
  std::uint32_t length = 0;    // or the literal
};

// Greedy matching: the longest earlier match within the dictionary, through
// chains of positions with the same two bytes.
std::vector<Token> tokens(std::string_view data, std::uint32_t dictionary, std::uint32_t minimum,
                          std::uint32_t maximum) {
  std::vector<Token> out;
  std::vector<int> head(65536, -1);
  std::vector<int> previous(data.size(), -1);
  const auto key = [&](std::size_t at) {
    return (static_cast<unsigned char>(data[at]) << 8) | static_cast<unsigned char>(data[at + 1]);
  };
  const auto insert = [&](std::size_t at) {
    // The last byte starts no pair, so it has no key.
    if (at + 1 >= data.size()) return;
    previous[at] = head[static_cast<std::size_t>(key(at))];
    head[static_cast<std::size_t>(key(at))] = static_cast<int>(at);
  };
  for (std::size_t at = 0; at < data.size();) {
    std::uint32_t best = 0;
    std::uint32_t best_distance = 0;
    if (at + 1 < data.size()) {
      int chain = 0;
      // Chains run from the newest position to the oldest, so the first one beyond the dictionary
      // ends the walk. The cap of 128 bounds the time spent on repetitive data, at the price of
      // missing some longer matches.
      for (int from = head[static_cast<std::size_t>(key(at))];
           from >= 0 && at - static_cast<std::size_t>(from) <= dictionary && chain < 128;
           from = previous[static_cast<std::size_t>(from)], ++chain) {
        std::uint32_t length = 0;
        // The match may run past `at` into the bytes it is itself producing: "aaaa" becomes a
        // literal and a match of distance 1 and length 3.
        while (length < maximum && at + length < data.size() &&
               data[static_cast<std::size_t>(from) + length] == data[at + length]) {
          ++length;
        }
        // Only a strictly longer match replaces the best, so the nearest of equal ones wins.
        if (length > best) {
          best = length;
          best_distance = static_cast<std::uint32_t>(at - static_cast<std::size_t>(from));
        }
      }
    }
    if (best >= minimum) {
      out.push_back({best_distance, best});
      // Positions inside the match are entered too, so that later matches can begin there.
      for (std::uint32_t i = 0; i < best; ++i) insert(at + i);
      at += best;
    } else {
      out.push_back({0, static_cast<unsigned char>(data[at])});
      insert(at);
      ++at;
    }
  }
  return out;
}

}  // namespace

std::string implode(std::string_view data, std::uint16_t flags, bool flat) {
  const bool literal_tree = (flags & 4) != 0;
  const int low_bits = (flags & 2) != 0 ? 7 : 6;
  const std::uint32_t minimum = literal_tree ? 3 : 2;
  // The dictionary is 2^12 or 2^13 bytes: 6 bits of a distance go through the tree and the other 6
  // or 7 are sent plain. The longest match is what length code 63 plus one extra byte can express.
  const std::vector<Token> made = tokens(data, 1u << (low_bits + 6), minimum, minimum + 63 + 255);
  std::vector<std::uint64_t> literal_counts(256), length_counts(64), distance_counts(64);
  for (const Token& token : made) {
    if (token.distance == 0) {
      ++literal_counts[token.length];
    } else {
      // The counts must split lengths and distances just as the writing loop below does, or the
      // codes would be fitted to other values.
      ++length_counts[std::min<std::uint32_t>(token.length - minimum, 63)];
      ++distance_counts[(token.distance - 1) >> low_bits];
    }
  }
  const std::vector<int> literal_lengths =
      flat ? std::vector<int>(256, 8) : codeLengths(literal_counts);
  const std::vector<int> length_lengths =
      flat ? std::vector<int>(64, 6) : codeLengths(length_counts);
  const std::vector<int> distance_lengths =
      flat ? std::vector<int>(64, 6) : codeLengths(distance_counts);
  std::string out;
  // The trees come first as whole bytes, in this order; the bit stream starts on a fresh byte
  // after them.
  if (literal_tree) putTree(out, literal_lengths);
  putTree(out, length_lengths);
  putTree(out, distance_lengths);
  const std::vector<Code> literal_codes = codesOf(literal_lengths);
  const std::vector<Code> length_codes = codesOf(length_lengths);
  const std::vector<Code> distance_codes = codesOf(distance_lengths);
  BitWriter bits;
  const auto put = [&bits](const Code& code) { bits.put(code.bits, code.length); };
  for (const Token& token : made) {
    if (token.distance == 0) {
      bits.put(1, 1);
      if (literal_tree) {
        put(literal_codes[token.length]);
      } else {
        bits.put(token.length, 8);
      }
      continue;
    }
    bits.put(0, 1);
    // Distances are stored less one. With 7 low bits, distance 1000 is 999: 103 sent plain, then
    // the code for 7.
    const std::uint32_t distance = token.distance - 1;
    bits.put(distance & ((1u << low_bits) - 1), low_bits);
    put(distance_codes[distance >> low_bits]);
    const std::uint32_t length = token.length - minimum;
    put(length_codes[std::min<std::uint32_t>(length, 63)]);
    // Code 63 means that a byte with the rest follows, even when the rest is 0. With a minimum of
    // 3, length 70 is 67: code 63, then 4.
    if (length >= 63) bits.put(length - 63, 8);
  }
  return out + bits.bytes();
}

// --- Reduce, BZip2 and text ---------------------------------------------------

std::string reduced(const std::vector<std::pair<std::uint8_t, std::string>>& sets,
                    std::string_view bytes) {
  BitWriter bits;
  std::array<std::string, 256> followers;
  for (const auto& [byte, set] : sets) followers[byte] = set;
  // The sets are stored from byte 255 down to 0, each with a 6-bit size, so a set can hold at most
  // 63 followers.
  for (int byte = 255; byte >= 0; --byte) {
    const std::string& set = followers[static_cast<std::size_t>(byte)];
    bits.put(static_cast<std::uint32_t>(set.size()), 6);
    for (const char c : set) bits.put(static_cast<unsigned char>(c), 8);
  }
  // The first byte is coded with the followers of byte 0, as no byte precedes it.
  std::uint8_t last = 0;
  for (const char c : bytes) {
    const std::string& set = followers[last];
    const std::size_t index = set.find(c);
    // The flag bit is there only when the preceding byte has followers; after an empty set the
    // byte goes out as 8 plain bits.
    if (!set.empty() && index == std::string::npos) bits.put(1, 1);
    if (index == std::string::npos) {
      bits.put(static_cast<unsigned char>(c), 8);
    } else {
      bits.put(0, 1);
      // The index takes the bits needed for the highest one, but at least 1: a set of 5 uses 3
      // bits, a set of 1 still uses 1.
      bits.put(static_cast<std::uint32_t>(index),
               std::max(1, static_cast<int>(std::bit_width(set.size() - 1))));
    }
    last = static_cast<std::uint8_t>(c);
  }
  return bits.bytes();
}

std::string bzip2(std::string data) {
  // libbz2 asks for room of 1% more than the input plus 600 bytes. `length` goes in as that
  // capacity and comes back as the size used.
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  auto length = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &length, data.data(), static_cast<unsigned>(data.size()),
                               1, 0, 0) != BZ_OK) {
    throw std::runtime_error("libbz2 cannot compress");
  }
  out.resize(length);
  return out;
}

std::string sampleText(std::size_t bytes, unsigned seed) {
  static constexpr std::string_view kWords[] = {
      "logo ", "Windows ", "rotela ", "PKZIP ", "the ", "and ", "1993 ", "\r\n", "VGA ", "shrunk "};
  std::mt19937 generator(seed);
  // The standard fixes the generator's sequence, and a plain remainder picks the word, so a seed
  // gives the same text with any standard library. The resize may cut the last word short.
  std::string text;
  while (text.size() < bytes) text += kWords[generator() % std::size(kWords)];
  text.resize(bytes);
  return text;
}

// --- Archives ----------------------------------------------------------------

std::uint32_t crc32Of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

namespace {

// Low byte first, and bits above `bytes` bytes are dropped: 300 in 2 bytes is 0x2C 0x01.
void putLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string zipOf(const std::vector<StoredMember>& members) {
  // The date is in the high half and the time in the low, so writing the four bytes low first puts
  // the time before the date. Being constant, it lets equal members give equal archives.
  constexpr std::uint32_t kDosTime = (13u << 25) | (3u << 21) | (5u << 16) | (9u << 11);
  std::string out;
  std::string directory;
  for (const StoredMember& member : members) {
    // Taken before the local header is added: the directory entry points to that header, not to
    // the data.
    const auto at = out.size();
    // The two headers share most fields in the same order, so one pass writes both; the
    // directory's copy gathers apart until all members are out.
    for (std::string* header : {&out, &directory}) {
      const bool local = header == &out;
      *header += local ? std::string("PK\x03\x04", 4) : std::string("PK\x01\x02", 4);
      if (!local) putLittle(*header, 10, 2);  // made by: DOS, version 1.0
      putLittle(*header, 10, 2);              // needed to extract
      putLittle(*header, member.flags, 2);
      putLittle(*header, member.method, 2);
      putLittle(*header, kDosTime, 4);
      // The CRC and the unpacked size are written as the caller gave them; nothing here checks
      // them against the data.
      putLittle(*header, member.crc, 4);
      putLittle(*header, member.data.size(), 4);
      putLittle(*header, member.size_bytes, 4);
      putLittle(*header, member.name.size(), 2);
      putLittle(*header, 0, 2);  // extra fields
      if (!local) {
        putLittle(*header, 0, 2);  // comment
        putLittle(*header, 0, 2);  // disk
        putLittle(*header, 0, 2);  // internal attributes
        putLittle(*header, 0, 4);  // external attributes
        putLittle(*header, at, 4);
      }
      *header += member.name;
    }
    out += member.data;
  }
  const auto directory_at = out.size();
  out += directory;
  out += std::string("PK\x05\x06", 4);
  // Two 2-byte disk numbers, both 0. The member count then appears twice, for this disk and for
  // the whole archive.
  putLittle(out, 0, 4);
  putLittle(out, members.size(), 2);
  putLittle(out, members.size(), 2);
  putLittle(out, directory.size(), 4);
  putLittle(out, directory_at, 4);
  putLittle(out, 0, 2);
  return out;
}

}  // namespace rotela::test
