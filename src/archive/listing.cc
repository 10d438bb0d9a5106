#include "archive/listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace rotela::archive {
namespace {

dos::Text padLeft(std::string_view text, std::size_t width) {
  dos::Text out(text.size() < width ? width - text.size() : 0, ' ');
  out += text;
  return out;
}

dos::Text padRight(std::string_view text, std::size_t width) {
  dos::Text out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// The last two digits of a date or time field (never negative).
dos::Text twoDigits(int value) {
  const int digits = value % 100;
  return {static_cast<char>('0' + digits / 10), static_cast<char>('0' + digits % 10)};
}

// Eight lower-case hex digits, as "%08x" writes them; by hand, since the
// listing of a big archive formats one for every member.
dos::Text hexDigits(std::uint32_t value) {
  dos::Text out(8, '0');
  for (std::size_t at = 8; at-- > 0; value >>= 4) out[at] = "0123456789abcdef"[value & 0xF];
  return out;
}

// The 61 columns in front of the name. Every member line, the heading and the
// totals are built here, so the name always starts at the same column.
dos::Text columns(std::string_view size, std::string_view method, std::string_view compressed,
                  std::string_view ratio, std::string_view date, std::string_view time,
                  std::string_view crc, char mark) {
  dos::Text line = padLeft(size, listing::kSizeColumns);
  // DOS PKUNZIP's method names take 8 columns and one blank: the sizes and
  // the name stay in their columns.
  line += "  " + padRight(method, 8);
  line += " " + padLeft(compressed, listing::kSizeColumns);
  line += "  " + padLeft(ratio, 5);
  line += "  " + padRight(date, 8);
  line += "  " + padRight(time, 5);
  line += "  " + padRight(crc, 8);
  line += ' ';
  line += mark;
  return line;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

dos::Text cutToReadableLine(dos::Text line) {
  if (line.size() > listing::kMaxLineBytes) line.resize(listing::kMaxLineBytes);
  return line;
}

}  // namespace

void ListingTotals::add(const MemberRecord& member) {
  size_bytes += member.size_bytes;
  compressed_bytes += member.compressed_bytes;
  ++members;
}

dos::Text formatSize(std::uint64_t bytes, std::size_t width) {
  const std::string digits = std::to_string(bytes);
  if (digits.size() <= width) return padLeft(digits, width);
  // Fewer digits after the point until mantissa and exponent fit; rounding up
  // may lengthen the exponent, which the next, shorter try takes care of.
  for (int precision = static_cast<int>(width) - 4; precision >= 0; --precision) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, static_cast<double>(bytes));
    const std::string_view text = buffer;
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(buffer + e + 1);
    const dos::Text form = dos::Text(text.substr(0, e)) + "E" + std::to_string(exponent);
    if (form.size() <= width) return padLeft(form, width);
  }
  return dos::Text(width, '9');  // never reached for 64-bit sizes in 7 columns
}

dos::Text methodName(std::uint16_t method) {
  switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5: return "Reduced" + std::to_string(method - 1);
    case 6: return "Imploded";
    case 8: return "Deflated";
    case 9: return "Defl64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    default: return "#" + std::to_string(method);
  }
}

dos::Text formatRatio(std::uint64_t size_bytes, std::uint64_t compressed_bytes) {
  long long percent = 0;
  if (size_bytes > 0) {
    const double saved =
        1.0 - static_cast<double>(compressed_bytes) / static_cast<double>(size_bytes);
    percent = std::clamp(std::llround(saved * 100.0), -999LL, 100LL);
  }
  return padLeft(std::to_string(percent) + "%", 5);
}

dos::Text singleLine(std::string_view text) {
  dos::Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (isLineEnd(text[i])) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += code < 32 ? '?' : text[i];
    }
  }
  return out;
}

dos::Text listedName(std::string_view name) {
  dos::Text out;
  out.reserve(name.size());
  for (char c : name) out += static_cast<unsigned char>(c) < 32 ? '?' : c;
  if (out.find(':') == dos::Text::npos) return out;  // most names: no marker to look for
  const dos::Text upper = dos::upperCase(out);
  for (std::size_t at = upper.find(listing::kCommentMarker); at != dos::Text::npos;
       at = upper.find(listing::kCommentMarker, at + 1)) {
    out[at + listing::kCommentMarker.size() - 1] = '?';
  }
  return out;
}

dos::Text headerLine() { return "PKUNZIP for Rotela: verbose listing of a ZIP archive"; }

dos::Text commentLine(std::string_view archive_name, std::optional<std::string_view> comment) {
  dos::Text line = "Searching ZIP: " + singleLine(archive_name);
  if (comment && !comment->empty()) line += " - " + singleLine(*comment);
  return cutToReadableLine(std::move(line));
}

dos::Text columnHeading() {
  return columns("Length", "Method", "Size", "Ratio", "Date", "Time", "CRC-32", ' ') + "Name";
}

dos::Text columnRule() {
  return columns("-------", "--------", "-------", "-----", "--------", "-----", "--------", ' ') +
         "----";
}

dos::Text memberLine(const MemberRecord& member) {
  const DosTime& t = member.modified;
  const dos::Text date = twoDigits(t.month) + "-" + twoDigits(t.day) + "-" + twoDigits(t.year);
  const dos::Text time = twoDigits(t.hour) + ":" + twoDigits(t.minute);
  return cutToReadableLine(columns(formatSize(member.size_bytes), methodName(member.method),
                                   formatSize(member.compressed_bytes),
                                   formatRatio(member.size_bytes, member.compressed_bytes), date,
                                   time, hexDigits(member.crc), member.encrypted ? '*' : ' ') +
                           listedName(member.name));
}

dos::Text totalsRule() {
  return columns("-------", "", "-------", "-----", "", "", "", ' ') + "-------";
}

dos::Text totalsLine(const ListingTotals& totals) {
  const dos::Text count =
      std::to_string(totals.members) + (totals.members == 1 ? " file" : " files");
  return columns(formatSize(totals.size_bytes), "", formatSize(totals.compressed_bytes),
                 formatRatio(totals.size_bytes, totals.compressed_bytes), "", "", "", ' ') +
         count;
}

}  // namespace rotela::archive
