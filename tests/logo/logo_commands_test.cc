// rotela-logo's command table against what a user reads: the usage text, the
// manual, and the program's answers to --help and --version.
#include <gtest/gtest.h>

#include "logo/commands.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

// Holds the built rotela-logo program against the library's own command table and usage text, and
// against the manual. The first test walks the table, looks up each name in both texts and then
// runs it with --help. The second covers the command lines that name no command of the table's
// kind, where exit status, output and errors are compared apart.
ProcessResult logoTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {binaryDir() + "/rotela-logo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, {"/", {}, ""});
}

TEST(LogoCommands, EachIsInTheUsageAndTheManualAndAnswersHelp) {
  const std::optional<std::string> manual = readFile(ROTELA_LOGO_MANUAL);
  ASSERT_TRUE(manual);
  const std::string usage = logo::usageText();
  for (const logo::Command& command : logo::commandTable()) {
    const std::string name(command.name);
    SCOPED_TRACE(name);
    // The line break, the indent and the space after it tie the name to its own usage line, so a
    // longer name that begins alike is no match.
    EXPECT_NE(usage.find("\n  " + name + " "), std::string::npos) << usage;
    EXPECT_NE(manual->find("\n.B rotela-logo " + name + "\n"), std::string::npos);
    EXPECT_NE(manual->find("\n.SS " + name + "\n"), std::string::npos);
    const ProcessResult help = logoTool({name, "--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.output, usage);
  }
}

TEST(LogoCommands, VersionHelpAndRefusedCommandLines) {
  const ProcessResult version = logoTool({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, "rotela-logo " ROTELA_VERSION "\n");
  EXPECT_EQ(logoTool({"help"}).output, logo::usageText());
  // The empty list is a run without arguments, and "--versions" shows that a longer word is not
  // taken for --version.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"nosuch"}, {"--versions"}}) {
    const ProcessResult refused = logoTool(args);
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.output, "");
    EXPECT_TRUE(refused.errors.starts_with("rotela-logo: ")) << refused.errors;
    EXPECT_NE(refused.errors.find(logo::usageText()), std::string::npos);
  }
}

}  // namespace
}  // namespace rotela::test
