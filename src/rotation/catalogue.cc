/*
 * Finds out which logos an archive holds by having pkunzip list it into a file and then reading
 * that file. listArchive checks the directory and issues the command; readCatalogue must come
 * after it, and passes each line through readListingLine, which splits it into fields, and
 * memberFate, which judges them. What is accepted gathers in the Run as logo_names and last_logo,
 * which the two stages share. Both end the run with an outcome line when they cannot go on.
 */
#include "rotation/catalogue.h"

#include <array>

#include "dos/dos_drives.h"
#include "rotation/command_line.h"
#include "rotation/file_note.h"
#include "rotation/listing_reader.h"
#include "rotation/outcome.h"
#include "rotation/size_field.h"

namespace rotela::rotation {
namespace {

constexpr std::string_view kRleMarker = ".RLE";
// Columns count from 1, as in the listing, so the code subtracts 1 to index a line.
constexpr std::size_t kDashColumn = 14;
constexpr std::size_t kNameFieldBytes = 8;

}  // namespace

// Tells a comment line from a member line by what it contains; a line that fits neither keeps the
// default kind. The markers are upper case, so the caller has to upper-case the line first.
ListingLine readListingLine(std::string_view line) {
  ListingLine result;
  if (line.find(listing::kCommentMarker) != std::string_view::npos) {
    // Starting at the 14th column passes over any dash further left. A marked line without a later
    // dash goes on to the member test.
    const std::size_t dash = line.find('-', kDashColumn - 1);
    if (dash != std::string_view::npos) {
      // The text starts two columns after the dash; a dash in the last column
      // leaves no place to start from.
      if (dash + 2 > line.size()) dos::raiseFailure(dos::ErrorCode::illegal_function_call);
      result.kind = ListingLine::Kind::comment;
      result.last_logo = dos::Text(line.substr(dash + 2));
      return result;
    }
  }
  // A line too short to reach the name column gives npos here as well, which keeps the cuts below
  // within the line.
  const std::size_t rle = line.find(kRleMarker, listing::kNameColumn - 1);
  if (rle == std::string_view::npos) return result;
  // Padding before cutting makes every name exactly 8 bytes: "CAT" becomes "CAT" and five spaces,
  // while "LONGNAME12" becomes "LONGNAME" and sets cut below.
  dos::Text field(line.substr(listing::kNameColumn - 1, rle - (listing::kNameColumn - 1)));
  field.append(kNameFieldBytes, ' ');
  field.resize(kNameFieldBytes);
  result.kind = ListingLine::Kind::member;
  result.entry = field + dos::Text(kRleMarker);
  result.size = readSizeField(line.substr(0, listing::kSizeColumns));
  result.cut = rle - (listing::kNameColumn - 1) > kNameFieldBytes;
  if (line.size() >= listing::kMethodColumn) {
    const std::string_view method = line.substr(listing::kMethodColumn - 1);
    result.method = dos::Text(method.substr(0, method.find(' ')));
  }
  result.encrypted = line[listing::kEncryptedColumn - 1] == listing::kEncryptedMark;
  return result;
}

// A space is not in the set, since a padded entry normally holds some; unusableReason looks for
// inner ones itself.
bool entryHoldsSyntax(std::string_view entry) {
  // One look-up a byte: every member line of a listing comes here.
  static constexpr std::array<bool, 256> kSyntax = [] {
    std::array<bool, 256> syntax{};
    for (int c = 0; c < 32; ++c) syntax[c] = true;
    syntax[127] = true;
    for (const char c : std::string_view("\\/:*?\"<>|+,;=%&^")) {
      syntax[static_cast<unsigned char>(c)] = true;
    }
    return syntax;
  }();
  for (const char c : entry) {
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    if (kSyntax[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

// The padding is trimmed first, so only a space inside the name counts: "CAT" padded to 8 passes,
// "MY CAT" does not. A cut name is refused because the shortened form is not the member's own
// name.
std::string_view unusableReason(const ListingLine& line) {
  const std::string_view field =
      dos::trimEnd(std::string_view(line.entry).substr(0, kNameFieldBytes));
  if (entryHoldsSyntax(line.entry) || line.cut || field.find(' ') != std::string_view::npos) {
    return " name not usable in a command line: skipping";
  }
  // DOS would open the device, not a file, for a name such as CON.
  if (dos::isDosDeviceName(field)) return " names a DOS device: skipping";
  return {};
}

// An empty result means no objection. Encryption is tested first, so an encrypted member is
// reported as such whatever its method.
dos::Text unextractableReason(const ListingLine& line) {
  if (line.encrypted) return " is encrypted: skipping";
  const std::string_view method = line.method;
  if (method.empty()) return {};
  for (const listing::ListedMethod& known : listing::kListedMethods) {
    if (!dos::sameIgnoringCase(known.listed, method)) continue;
    if (known.extracted) return {};
    return " is compressed with " + dos::Text(known.full) + ": skipping";
  }
  // The listing writes a method it has no name for as its number.
  if (method.size() > 1 && method[0] == '#' &&
      method.find_first_not_of("0123456789", 1) == std::string_view::npos) {
    // "#12" is reported as method 12; a lone "#" or "#1A" does not come here.
    return " is compressed with method " + dos::Text(method.substr(1)) + ": skipping";
  }
  return {};  // not a name the listing writes: nothing is known against it
}

// The first objection wins, in the order size, name, method, so a member gets one message at most.
MemberFate memberFate(const ListingLine& line) {
  // Carries no reason text: takeListingLine words this message itself, from the size.
  if (line.size > kMaxLogoSize) return {MemberFate::Kind::oversize, {}};
  if (const std::string_view reason = unusableReason(line); !reason.empty()) {
    return {MemberFate::Kind::skipped, dos::Text(reason)};
  }
  if (dos::Text reason = unextractableReason(line); !reason.empty()) {
    return {MemberFate::Kind::skipped, std::move(reason)};
  }
  return {};
}

// Looser than entryHoldsSyntax, since a directory may hold separators, a drive colon and spaces.
// Redirection signs, quotes and control bytes other than tab are refused, because the text goes
// into a command line as it is.
bool logoDirHoldsSyntax(std::string_view logo_dir) {
  for (char c : logo_dir) {
    if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == '<' || c == '>' || c == '|' ||
        c == '"')
      return true;
  }
  return false;
}

// Nothing is put between the directory and the archive's name, so a non-empty directory has to end
// in its own separator.
dos::Text listingCommand(std::string_view logo_dir) {
  return "pkunzip -v " + dos::Text(logo_dir) + dos::Text(layout::kArchiveFile) + " > " +
         dos::Text(layout::kListingFile);
}

Next listArchive(Run& run) {
  // Normalised before the test, so that the check, the message and the command all see the same
  // text.
  run.logo_dir = normaliseLogoDir(run.logo_dir);
  if (logoDirHoldsSyntax(run.logo_dir)) {
    run.alert();
    run.host.console.printText("Logo directory not usable -- check command line = ");
    run.host.console.printLine(run.logo_dir);
    run.outcome = outcomeLine(Outcome::logo_dir_unusable);
    return Next::finish;
  }
  // Registered before the command starts, so that a signal during it already finds the file on
  // record.
  run.host.files.removeOnEndingSignal(layout::kScratchFile);
  run.command(listingCommand(run.logo_dir));
  return Next::stage;
}

// Applies one upper-cased line to the catalogue being built. A null report silences the messages
// but changes nothing about what is taken.
LineUse takeListingLine(std::string_view text, std::vector<dos::Text>& logo_names,
                        dos::Text& last_logo, console::Console* report) {
  const ListingLine line = readListingLine(text);
  if (line.kind == ListingLine::Kind::comment) {
    // Each comment line replaces the one before, so the last in the listing stands.
    last_logo = line.last_logo;
    return LineUse::comment;
  }
  if (line.kind != ListingLine::Kind::member) return LineUse::other;
  const MemberFate fate = memberFate(line);
  if (fate.kind != MemberFate::Kind::taken) {
    if (report) {
      report->printText(line.entry);
      if (fate.kind == MemberFate::Kind::skipped) {
        report->printLine(fate.reason);
      } else {
        report->printText(" filesize of ");
        report->printNumber(line.size);
        report->printLine(" greater than " + std::to_string(layout::kMaxLogoBytes) + ": skipping");
      }
    }
    return LineUse::skipped;
  }
  // Beyond the limit a logo is dropped without a message; the caller keeps reading, so a later
  // comment line still counts.
  if (logo_names.size() >= kMaxLogoCount) return LineUse::skipped;
  logo_names.push_back(line.entry);
  return LineUse::logo;
}

Next readCatalogue(Run& run) {
  console::Console& console = run.host.console;
  {
    // The inner block ends the reader's life before the archive is tried further down.
    ListingReader listing(run.host.files.openForReading(layout::kListingFile));
    dos::Text text;
    while (!listing.atEnd()) {
      listing.readLine(text);
      // Lets "cat.rle" match the upper-case marker; names and comment text are stored in upper
      // case as a result.
      dos::upperCaseInPlace(text);
      (void)takeListingLine(text, run.logo_names, run.last_logo, run.quiet ? nullptr : &console);
    }
  }
  // Only accepted logos count: an archive whose members were all skipped ends the run just as one
  // without any does.
  if (!run.logo_names.empty()) return Next::stage;
  (void)opensOrIsNoted(run.host.files, run.logo_dir + dos::Text(layout::kArchiveFile));
  run.alert();
  console.printText("No RLE's found -- check command line = ");
  console.printLine(run.logo_dir);
  run.outcome = outcomeLine(Outcome::no_rles);
  return Next::finish;
}

}  // namespace rotela::rotation
