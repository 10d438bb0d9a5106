// rotela-logo make PICTURE... [-o NAME.RLE] [--fill] [--blocks | --smooth] [--palette adaptive]

#include <cstdio>
#include <limits>
#include <string>

#include "logo/commands.h"
#include "logo/file_io.h"
#include "logo/logo_maker.h"
#include "logo/logo_names.h"
#include "logo/options.h"
#include "logo/picture_options.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/note.h"
#include "posix/refusal.h"

namespace rotela::logo {

// The options shared by commands that take pictures are added to the caller's own. The sets come
// by value, so the caller's are left as they were.
ParsedArguments parsePictureArguments(const std::vector<std::string>& args,
                                      std::set<std::string> flags, std::set<std::string> valued) {
  flags.insert({"--fill", "--blocks", "--smooth"});
  valued.insert("--palette");
  return parseArguments(args, flags, valued);
}

MakeOptions makeOptionsOf(const ParsedArguments& parsed) {
  MakeOptions options;
  options.fit = parsed.has("--fill") ? Fit::fill : Fit::letterbox;
  // With the largest std::size_t as the limit, the search needs no separate case for having no
  // limit.
  if (parsed.has("--any-size")) options.limit_bytes = std::numeric_limits<std::size_t>::max();
  options.verbose = parsed.has("--verbose");
  if (parsed.has("--blocks") && parsed.has("--smooth"))
    throw usageError("--blocks and --smooth exclude each other");
  if (parsed.has("--blocks")) options.scaling = Scaling::blocks;
  if (parsed.has("--smooth")) options.scaling = Scaling::smooth;
  // "standard" leaves the default as it is; a word other than the two is refused rather than
  // ignored.
  if (const auto palette = parsed.values.find("--palette"); palette != parsed.values.end()) {
    if (palette->second == "adaptive") {
      options.adaptive_palette = true;
    } else if (palette->second != "standard") {
      throw usageError("--palette takes standard or adaptive, not " + palette->second);
    }
  }
  return options;
}

// Options are checked before a picture is read, so a usage error leaves nothing half done. After
// that each picture is handled on its own, and the return value is 1 if at least one was refused,
// else 0.
int runMake(const Arguments& args) {
  const ParsedArguments parsed =
      parsePictureArguments(args, {"--any-size", "--verbose", "--replace"}, {"-o"});
  const MakeOptions options = makeOptionsOf(parsed);
  if (parsed.operands.empty()) throw usageError("make needs a picture");
  const auto out = parsed.values.find("-o");
  if (out != parsed.values.end() && parsed.operands.size() > 1) {
    throw usageError("-o names one logo; without it each picture gives NAME.RLE here");
  }
  // The progress line rewrites itself with terminal controls, so it is left out when standard
  // error is redirected, and for a single picture.
  const bool progress = parsed.operands.size() > 1 && posix::isTerminal(STDERR_FILENO);
  // No file here is overwritten: a name taken gets a short name of its own.
  TakenNames taken;
  for (const std::string& name : listFolderNames(".")) taken.add(name);
  // Asked once before the loop, so a refusal comes before the work of decoding and searching.
  if (out != parsed.values.end() && !parsed.has("--replace") && hostFileExists(out->second)) {
    throw posix::Refusal(out->second +
                         " is already there: give --replace to replace it, or another -o");
  }
  int status = 0;
  for (std::size_t i = 0; i < parsed.operands.size(); ++i) {
    const std::string& picture = parsed.operands[i];
    if (progress) {
      // The carriage return and erase sequence replace the previous progress text; with no newline
      // the cursor stays on the line for the next one.
      posix::noteText("\r\033[K[" + std::to_string(i + 1) + "/" +
                      std::to_string(parsed.operands.size()) + "] " + picture);
    }
    try {
      std::string target;
      std::string note;
      if (out != parsed.values.end()) {
        target = out->second;
      } else {
        // `first` is the name the picture would have had, kept to tell the user when another was
        // given.
        const std::string first = logoStemFor(picture) + ".RLE";
        target = freeLogoName(logoStemFor(picture), taken);
        if (target != first) note = " (" + first + " is already here)";
      }
      // The whole logo is made in memory before a file is opened for writing, so a picture that is
      // refused leaves no file behind.
      const MadeLogo made =
          makeLogo(decodePicture(readHostFile(picture), picture), options, picture);
      if (out == parsed.values.end()) {
        writeNewHostFile(target, made.bytes);
        // Needed for later pictures of the same run: cat.png takes CAT.RLE, and cat.jpg then gets
        // CAT~1.RLE.
        taken.add(target);
      } else {
        writeHostFile(target, made.bytes);
      }
      // The progress text is erased before the result is printed, or the two would share a line on
      // a terminal.
      if (progress) posix::noteText("\r\033[K");
      std::printf("%s%s\n", describeMade(target, made).c_str(), note.c_str());
      // Flushed for each picture, so results appear as they are made and in step with the notes on
      // standard error.
      std::fflush(stdout);
    } catch (const posix::Refusal& error) {
      // One picture that cannot be made does not stop the others.
      if (progress) posix::noteText("\r\033[K");
      posix::note("rotela-logo", error.what());
      status = 1;
    }
  }
  return status;
}

}  // namespace rotela::logo
