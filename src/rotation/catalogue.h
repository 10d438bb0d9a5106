// The archive catalogue: the listing of RLE.ZIP, the logo names it holds and
// the name that the previous run recorded in its comment.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "layout/drive_layout.h"
#include "listing/listing_format.h"
#include "rotation/run.h"

namespace rotela::rotation {

inline constexpr std::size_t kMaxLogoCount = 50;
/// The limit as the listing's sizes are compared with it: as numbers, which a
/// size too long for its column may still be.
inline constexpr double kMaxLogoSize = static_cast<double>(layout::kMaxLogoBytes);

/// What one upper-cased listing line says.
struct ListingLine {
  enum class Kind { other, comment, member };
  Kind kind = Kind::other;
  /// The comment line's text after the dash and the byte after it.
  dos::Text last_logo{};
  /// The member's 12-character entry: the name field padded or cut to 8, then ".RLE".
  dos::Text entry{};
  /// The member's size, rounded to single precision.
  float size = 0;
  /// Whether the name field was longer than 8 and cut: the entry names no member.
  bool cut = false;
  /// The method name of the line's method column (one word from column 10),
  /// as upper-cased as the line; empty when the column is blank.
  dos::Text method{};
  /// Whether the column before the name holds the encrypted mark.
  bool encrypted = false;
};

/// Reads one upper-cased line: a comment line holds "SEARCHING ZIP:" and a dash
/// at or after column 14; a member line ".RLE" at or after column 62. Raises illegal_function_call
/// when the dash is the line's last byte, overflow for a size beyond range.
[[nodiscard]] ListingLine readListingLine(std::string_view line);

/// Whether an entry holds a character that a command interpreter or the file
/// system reads specially, so that it cannot go into a command line as a name.
[[nodiscard]] bool entryHoldsSyntax(std::string_view entry);

/// Why a member line cannot be installed under the name that its entry
/// makes, as the end of its console message; empty when it can. A name
/// holding syntax, a blank or cut short can never be extracted under its
/// entry's name; a DOS device name reads the keyboard or writes nowhere.
[[nodiscard]] std::string_view unusableReason(const ListingLine& line);

/// Why PKUNZIP cannot extract the member of a member line whatever its data,
/// as the end of its console message, from what the line shows: the encrypted
/// mark, or a method that it does not extract. Empty when it may extract it.
[[nodiscard]] dos::Text unextractableReason(const ListingLine& line);

/// What a run does with a member line, decided in this order: a member larger
/// than kMaxLogoSize is reported with its size whatever its name; one that
/// fits is skipped when unusableReason or unextractableReason gives a reason;
/// the rest are taken while there is room.
struct MemberFate {
  enum class Kind { taken, oversize, skipped };
  Kind kind = Kind::taken;
  /// For a skipped member, the end of its message (" is encrypted: skipping").
  dos::Text reason{};
};
[[nodiscard]] MemberFate memberFate(const ListingLine& line);

/// Whether a logo directory holds a character that the interpreter reads as
/// syntax (redirection, pipe, quote, a control code other than the tab, which
/// the interpreter takes for a blank).
[[nodiscard]] bool logoDirHoldsSyntax(std::string_view logo_dir);

/// The listing command line for `logo_dir`.
[[nodiscard]] dos::Text listingCommand(std::string_view logo_dir);

/// What a run made of one listing line.
enum class LineUse {
  other,    ///< neither the comment line nor a member line
  comment,  ///< the comment line: `last_logo` is set from it
  logo,     ///< a member line whose entry joins `logo_names`
  skipped,  ///< a member line left out (reported on the console, or beyond the 50)
};

/// Takes one upper-cased listing line as a run does: the comment line sets
/// `last_logo`; a member line's entry joins `logo_names` when memberFate
/// takes it and fewer than 50 are held. A tool that makes the line itself
/// gives it the member's method and encrypted mark (archive::memberLine from
/// the whole record), or a member a run skips as unextractable looks taken. A skipped line's
/// message goes to `report` (none when quiet). The one rule for the rotation
/// and for every tool that predicts it.
LineUse takeListingLine(std::string_view line, std::vector<dos::Text>& logo_names,
                        dos::Text& last_logo, console::Console* report);

/// Label 200: normalises the logo directory and lists the archive into
/// "temp.$$$"; refuses a directory that holds interpreter syntax.
Next listArchive(Run& run);

/// Label 300: reads "temp.$$$" into `logo_names` and `last_logo`; with no name,
/// the alert and the empty-catalogue message, then the finish.
Next readCatalogue(Run& run);

}  // namespace rotela::rotation
