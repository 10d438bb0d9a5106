/*
 * Copies one or more sources into a single destination. planCopy turns the words into a plan
 * without looking at any file; runCopy then resolves and checks the sources, resolves the
 * destination, and streams each source through copySource into one Sink. The destination is
 * committed as the last step, so a failure on the way leaves the commit undone. `sources` in
 * runCopy holds the resolved names in the order of plan.sources, and the two are read by the same
 * index.
 */
#include "interpreter/copy.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "dos/dos_error.h"
#include "dos/file_system.h"
#include "dos/replacing_file.h"
#include "interpreter/builtins.h"
#include "interpreter/drive_paths.h"
#include "interpreter/messages.h"

namespace rotela::interpreter {
namespace {

constexpr char kCtrlZ = '\x1a';

std::optional<CopyMode> modeOfSwitch(std::string_view option) {
  if (dos::sameIgnoringCase(option, "/A")) return CopyMode::ascii;
  if (dos::sameIgnoringCase(option, "/B")) return CopyMode::binary;
  return std::nullopt;
}

bool isIgnoredSwitch(std::string_view option) {
  return dos::sameIgnoringCase(option, "/V") || dos::sameIgnoringCase(option, "/Y") ||
         dos::sameIgnoringCase(option, "/-Y");
}

dos::Text copiedLine(int count) {
  char line[32];
  // The number takes at most 11 characters with a 32-bit int, and with 15 of text and the
  // terminator that is 27, within the buffer.
  std::snprintf(line, sizeof line, "%9d file(s) copied", count);
  return line;
}

// Whether a destination names a folder by its form alone: "X:", "\", "DIR\", ".", "..".
bool namesFolder(std::string_view name) {
  if (name.size() == 2 && name[1] == ':') return true;
  if (!name.empty() && (name.back() == '\\' || name.back() == '/')) return true;
  // lastName drops a drive first, so "C:.." is found here as well.
  const std::string_view last = lastName(name);
  return last == "." || last == "..";
}

// Where the bytes go: a new file that takes the destination's place when it is
// whole, the null device, or the command's output.
class Sink {
 public:
  Sink(const dos::HostName& destination, int output_fd) : output_fd_(output_fd) {
    if (destination.kind == dos::HostName::Kind::file) file_.emplace(destination);
    // With neither a file nor the null device the destination is the console, and write falls
    // through to output_fd_.
    discard_ = destination.kind == dos::HostName::Kind::null_device;
  }
  void write(std::string_view bytes) {
    if (file_) {
      file_->write(bytes);
    } else if (!discard_) {
      writeText(output_fd_, bytes);
    }
  }
  void commit() {
    if (file_) file_->commit();
  }

 private:
  std::optional<dos::ReplacingFile> file_;
  bool discard_ = false;
  int output_fd_;
};

// Resolves the destination; a folder gets the first source's name.
dos::HostName destinationOf(const CopyPlan& plan, const dos::DosDrives& drives) {
  const dos::Text& first = plan.sources.front().name;
  dos::Text name = plan.destination.name;
  // "COPY C:\DIR\A.TXT" resolves to plain "A.TXT", which is in the current directory.
  if (name.empty()) return resolveInDrive(drives, lastName(first));
  if (!namesFolder(name)) {
    // The form does not tell, so the drives are asked: "B" is a file name unless a folder B
    // exists.
    const dos::HostName host = resolveInDrive(drives, name);
    if (!host.is_directory) return host;
  }
  // After "D:" no backslash is added: "D:A.TXT" means the drive's current directory, "D:\A.TXT"
  // its root.
  if (name.back() != '\\' && name.back() != '/' && name.back() != ':') name += '\\';
  return resolveInDrive(drives, name + dos::Text(lastName(first)));
}

dos::Text sourceMessage(dos::ErrorCode code, const dos::Text& name) {
  if (code == dos::ErrorCode::file_not_found || code == dos::ErrorCode::path_not_found) {
    return "File not found - " + dos::upperCase(name);
  }
  return dosMessage(code);
}

// Copies one source into the sink; an ASCII source ends at its first Ctrl-Z,
// and so does the console, where Ctrl-Z ends what is typed. A source that
// cannot be read raises a refusal that names it; a failed write raises
// the file layer's code.
void copySource(const CopyFile& source, const dos::HostName& host, Sink& sink) {
  const bool text = host.kind == dos::HostName::Kind::console || source.mode == CopyMode::ascii;
  std::unique_ptr<dos::InputFile> input;
  try {
    input = dos::openResolvedForReading(host);
  } catch (const dos::Failure& failure) {
    throw posix::Refusal(sourceMessage(failure.code(), source.name));
  }
  char buffer[64 * 1024];
  for (;;) {
    std::size_t got = 0;
    // Only the read is inside the try: a failure of sink.write must pass as a dos::Failure, or it
    // would be blamed on the source.
    try {
      got = input->read(buffer, sizeof buffer);
    } catch (const dos::Failure& failure) {
      throw posix::Refusal(sourceMessage(failure.code(), source.name));
    }
    if (got == 0) return;
    std::string_view chunk(buffer, got);
    const std::size_t end = text ? chunk.find(kCtrlZ) : chunk.npos;
    sink.write(chunk.substr(0, end));
    if (end != std::string_view::npos) return;
  }
}

}  // namespace

CopyPlan planCopy(const std::vector<Word>& words) {
  CopyPlan plan;
  // The last mode switch seen; names that come later start with it.
  std::optional<CopyMode> current;
  std::vector<std::optional<CopyMode>> source_modes;
  std::optional<CopyMode> destination_mode;
  bool destination_given = false;
  bool after_plus = false;
  // Which file a switch right after a name applies to: -1 none, -2 the destination.
  int last = -1;
  for (const Word& word : words) {
    switch (word.kind) {
      case Word::Kind::option: {
        const std::optional<CopyMode> mode = modeOfSwitch(word.text);
        if (!mode) {
          if (isIgnoredSwitch(word.text)) break;
          plan.error = "Invalid switch - " + dos::upperCase(word.text);
          return plan;
        }
        // With "/A X Y /B" both names start as ASCII, then "/B" turns only the destination Y to
        // binary, since `last` is -2 at that point.
        if (last == -2) destination_mode = mode;
        if (last >= 0) source_modes[last] = mode;
        current = mode;
        break;
      }
      case Word::Kind::plus:
        // A "+" before the first name joins nothing and is not counted.
        plan.joined = plan.joined || !plan.sources.empty();
        after_plus = true;
        break;
      case Word::Kind::name:
        // After a "+" a name is a source even when the destination is already known: "A B+C" reads
        // A and C into B.
        if (plan.sources.empty() || after_plus) {
          plan.sources.push_back({word.text});
          source_modes.push_back(current);
          last = static_cast<int>(plan.sources.size()) - 1;
        } else if (!destination_given) {
          plan.destination.name = word.text;
          destination_mode = current;
          destination_given = true;
          last = -2;
        } else {
          plan.error = "Too many parameters - " + dos::upperCase(word.text);
          return plan;
        }
        after_plus = false;
        break;
    }
  }
  if (plan.sources.empty()) {
    plan.error = "Required parameter missing";
    return plan;
  }
  // Chosen after the loop because a "+" can come after names whose mode was left open.
  const CopyMode fallback = plan.joined ? CopyMode::ascii : CopyMode::binary;
  for (std::size_t i = 0; i < plan.sources.size(); ++i) {
    plan.sources[i].mode = source_modes[i].value_or(fallback);
  }
  // A destination left out takes the last switch, so "A+B /B" has A as ASCII by default but B and
  // the result binary.
  if (!destination_given) destination_mode = current;
  plan.destination.mode = destination_mode.value_or(fallback);
  return plan;
}

int runCopy(std::string_view tail, BuiltinContext& context) {
  const int out = context.io.output_fd;
  const CopyPlan plan = planCopy(splitWords(tail));
  // Thrown to runBuiltin rather than given to `fail`, so a malformed line shows no count of copied
  // files.
  if (!plan.error.empty()) throw posix::Refusal(plan.error);
  const dos::DosDrives& drives = context.files.drives();

  const auto fail = [&](const dos::Text& message) {
    writeLine(out, message);
    writeLine(out, copiedLine(0));
    return 1;
  };

  // Every source must be there before anything is written: a join with a
  // missing piece would otherwise leave a shortened destination.
  std::vector<dos::HostName> sources;
  for (const CopyFile& source : plan.sources) {
    try {
      sources.push_back(resolveInDrive(drives, source.name));
    } catch (const dos::Failure& failure) {
      return fail(sourceMessage(failure.code(), source.name));
    }
    const dos::HostName& host = sources.back();
    // Devices have no file to look for; they are opened in their turn.
    if (host.kind != dos::HostName::Kind::file) continue;
    if (!host.exists) return fail(sourceMessage(dos::ErrorCode::file_not_found, source.name));
    if (host.is_directory) return fail("Access denied - " + dos::upperCase(source.name));
  }

  dos::HostName destination;
  try {
    destination = destinationOf(plan, drives);
  } catch (const dos::Failure& failure) {
    return fail(dosMessage(failure.code()));
  }
  // Joining onto the first source appends to it, which the new file allows.
  if (!plan.joined && destination.kind == dos::HostName::Kind::file &&
      sources.front().kind == dos::HostName::Kind::file &&
      destination.path == sources.front().path) {
    return fail("File cannot be copied onto itself");
  }
  // Met when the name built from a folder is itself a folder, as when DIR\A.TXT is one.
  if (destination.is_directory) return fail("Access denied");

  try {
    Sink sink(destination, out);
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
      const CopyFile& source = plan.sources[i];
      if (plan.joined) writeLine(out, dos::upperCase(source.name));
      copySource(source, sources[i], sink);
    }
    // ASCII sources lose theirs in copySource, so a join of them ends in this one alone.
    if (plan.destination.mode == CopyMode::ascii) sink.write(std::string_view(&kCtrlZ, 1));
    sink.commit();
  } catch (const posix::Refusal& error) {
    return fail(error.message());
  } catch (const dos::Failure& failure) {
    return fail(dosMessage(failure.code()));
  }
  // A join counts as one file, however many sources went into it.
  writeLine(out, copiedLine(1));
  return 0;
}

}  // namespace rotela::interpreter
