/*
 * Checks, from tables of cases, how one DOS command line becomes a pipeline of commands with
 * redirections, how a tail is split into words or program arguments, and how COPY's words become a
 * plan. The overloads of describe flatten a parsed result into one line of text, so a row can hold
 * its whole expectation as a string. The COPY rows go through splitWords before planCopy, so a
 * change in the splitting can show in both tables. The functions are called directly, with no
 * drive folder set up.
 */
#include "interpreter/command_parser.h"

#include <gtest/gtest.h>

#include "interpreter/copy.h"

namespace rotela::interpreter {
namespace {

// A pipeline as one line: NAME*(TAIL) <in >out | ..., "*" marking a built-in.
std::string describe(const ParsedLine& line) {
  // An error hides the pipeline, so a row that expects one says nothing about the commands read
  // before it. With no default label, a compiler that warns of unhandled enumerators can point
  // here when ParseError gains a value.
  switch (line.error) {
    case ParseError::none: break;
    case ParseError::open_quote: return "error: open quote";
    case ParseError::missing_file: return "error: missing file";
    case ParseError::missing_command: return "error: missing command";
  }
  std::string text;
  for (const Command& command : line.pipeline) {
    // A command adds at least its parentheses, so text is empty only before the first one and the
    // bar falls between commands.
    if (!text.empty()) text += " | ";
    text += command.name + (command.builtin ? "*" : "") + "(" + command.tail + ")";
    // Redirections stand outside the parentheses, input first, whatever their order on the line:
    // "sort >out<in" reads "sort( ) <in >out".
    if (command.input) text += " <" + *command.input;
    if (command.output) text += (command.output->append ? " >>" : " >") + command.output->file;
  }
  return text;
}

// Shared by three tables: the rule is printed when its row fails, the line is the input, and
// expected is what describe must return.
struct LineCase {
  const char* rule;
  const char* line;
  const char* expected;
};

TEST(ParseCommandLine, FollowsTheDosRules) {
  // Blanks in the expected text count. In "echo a >x b" the blank before the sign and the one
  // after the file name both stay, which gives "echo*( a  b) >x" with two blanks.
  const LineCase cases[] = {
      {"the name ends at a blank; the tail keeps its blanks", "pkunzip  -v \\windows\\rle\\rle.zip",
       "pkunzip(  -v \\windows\\rle\\rle.zip)"},
      {"separators before the name are skipped", " ;,=\tcopy a b", "copy*( a b)"},
      {"built-ins are named without regard to case", "eRaSe x", "eRaSe*( x)"},
      {"a switch ends the name", "COPY/B a b", "COPY*(/B a b)"},
      {"any separator ends the name", "echo,hi", "echo*(,hi)"},
      {"a built-in's name ends at a full stop", "ECHO.", "ECHO*(.)"},
      {"a program's name keeps its full stop", "cat.exe x", "cat.exe( x)"},
      {"a quoted name is one word", "\"my prog\" x", "my prog( x)"},
      {"a pipe sign separates commands, the blank before it stays",
       "ECHO ABC.RLE | PKZIP -Z \\windows\\rle\\RLE > nul",
       "ECHO*( ABC.RLE ) | PKZIP( -Z \\windows\\rle\\RLE ) >nul"},
      {"a redirection needs no blanks", "echo hi>temp.$$$", "echo*( hi) >temp.$$$"},
      {">> appends", "echo hi >> log", "echo*( hi ) >>log"},
      {"< gives the input", "sort<in.txt", "sort() <in.txt"},
      {"a redirection is taken out of the middle", "echo a >x b", "echo*( a  b) >x"},
      {"the last redirection of a kind counts", "echo a > x > y", "echo*( a  ) >y"},
      {"a file name ends at the next sign", "sort >out<in", "sort( ) <in >out"},
      {"a file name ends at a separator", "echo a >x,b", "echo*( a ,b) >x"},
      {"quotes keep signs as text", "echo \"a|b>c\" d", "echo*( \"a|b>c\" d)"},
      {"a quoted file name loses its quotes", "echo a > \"x y\"", "echo*( a ) >x y"},
      {"a CR at the end is not part of the line", "echo a\r", "echo*( a)"},
      {"a line of blanks runs nothing", "   ", ""},
      {"a redirection without a file", "echo hi >", "error: missing file"},
      {"a redirection followed by another sign", "echo hi > >x", "error: missing file"},
      {"a redirection before a pipe sign", "echo hi > | more", "error: missing file"},
      {"a pipe with nothing after it", "echo hi |", "error: missing command"},
      {"a pipe with nothing before it", "| more", "error: missing command"},
      {"two pipe signs", "echo hi || more", "error: missing command"},
      {"a redirection without a command", "> x", "error: missing command"},
      {"a quote left open", "echo \"hi | more", "error: open quote"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(describe(parseCommandLine(c.line)), c.expected) << c.rule << ": " << c.line;
  }
}

// Where the redirections go, in rows that MS-DOS 6.22 was seen to follow, as
// dosbox-staging's redirection tests record them ("verified in MS-DOS 6.22").
TEST(ParseCommandLine, RedirectionTargetsAsMsDos622Takes) {
  // These rows look at the two redirection targets alone; a change in the name or the tail would
  // not show here.
  struct Row {
    const char* line;
    const char* input;  ///< "" for none
    const char* output;
    const char* checked_against;
  };
  // A colon that ends a file name is dropped, from test.txt: as from NUL:, and the last
  // redirection of a kind wins, as in2.txt does over in1.txt.
  const Row rows[] = {
      {"echo test>test.txt", "", "test.txt", "MS-DOS 6.22 (test.txt is 6 bytes)"},
      {"echo test>test.txt:>test.txt:", "", "test.txt", "MS-DOS 6.22 (test.txt is 7 bytes)"},
      {"less<in.txt>NUL", "in.txt", "NUL", "MS-DOS 6.22"},
      {"less<in.txt>NUL:", "in.txt", "NUL", "MS-DOS 6.22"},
      {"less < in.txt > NUL:", "in.txt", "NUL", "MS-DOS 6.22"},
      {"less < in.txt > OUT:", "in.txt", "OUT", "MS-DOS 6.22"},
      {"more < in1.txt < in2.txt", "in2.txt", "", "MS-DOS 6.22 (last input wins)"},
  };
  for (const Row& row : rows) {
    const ParsedLine parsed = parseCommandLine(row.line);
    // Guards the index below. Being an ASSERT, it ends the whole test, so the rows after a failing
    // one are not tried.
    ASSERT_EQ(parsed.pipeline.size(), 1u) << row.line;
    const Command& command = parsed.pipeline[0];
    // A missing redirection reads as "", the rows' mark for none, so an absent target and an empty
    // file name look alike here.
    EXPECT_EQ(command.input.value_or(""), row.input) << row.line << ", as " << row.checked_against;
    EXPECT_EQ(command.output ? command.output->file : "", row.output)
        << row.line << ", as " << row.checked_against;
  }
}

// Brackets mark names, so the quoted name in "[c/d]" can be told from a switch such as /b.
std::string describe(const std::vector<Word>& words) {
  std::string text;
  for (const Word& word : words) {
    if (!text.empty()) text += ' ';
    text += word.kind == Word::Kind::name ? "[" + word.text + "]" : word.text;
  }
  return text;
}

// Separators vanish here while a plus sign stays as a word of its own. Letter case is kept: "a/b
// c/A" gives /b and /A.
TEST(SplitWords, ReadsBuiltinTailsTheDosWay) {
  const LineCase cases[] = {
      {"switches and plus signs are words", " /B a+b+c dest", "/B [a] + [b] + [c] [dest]"},
      {"a switch right after a name", " a/b c/A", "[a] /b [c] /A"},
      {"blanks around a plus sign", "a + b", "[a] + [b]"},
      {"every DOS separator", "a , b;c=d\te", "[a] [b] [c] [d] [e]"},
      {"quotes keep separators and signs", "\"a b\"+\"c/d\"", "[a b] + [c/d]"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(describe(splitWords(c.line)), c.expected) << c.rule;
  }
}

// Unlike splitWords, this leaves commas, semicolons, equals signs, slashes and plus signs inside
// an argument. Quotes go but join what touches them, so c"d e" is the one argument "cd e", and a
// blank tail gives no argument rather than an empty one.
TEST(ProgramArguments, SplitAtBlanksOnly) {
  EXPECT_EQ(programArguments(" -Z \\windows\\rle\\RLE "),
            (std::vector<dos::Text>{"-Z", "\\windows\\rle\\RLE"}));
  EXPECT_EQ(programArguments("a,b;c=d/e+f"), (std::vector<dos::Text>{"a,b;c=d/e+f"}));
  EXPECT_EQ(programArguments("\t\"a b\" c\"d e\""), (std::vector<dos::Text>{"a b", "cd e"}));
  EXPECT_EQ(programArguments("  "), (std::vector<dos::Text>{}));
}

// A COPY plan as "SOURCE:MODE ... -> DESTINATION:MODE", or its error.
std::string describe(const CopyPlan& plan) {
  // An error stands alone, without the sources that came before it.
  if (!plan.error.empty()) return plan.error;
  const auto file = [](const CopyFile& f) {
    return f.name + (f.mode == CopyMode::ascii ? ":A" : ":B");
  };
  std::string text;
  for (const CopyFile& source : plan.sources) text += file(source) + " ";
  // A destination left out has an empty name but still a mode, so "a" alone reads "a:B -> :B".
  return text + "-> " + file(plan.destination) + (plan.joined ? " joined" : "");
}

// A switch reaches back to the name just before it and on to later ones. In "a+b /B c" the join
// makes a and b ASCII at first, then /B turns b and c binary and leaves a as it was: "a:A b:B ->
// c:B joined".
TEST(PlanCopy, ReadsSourcesDestinationAndModes) {
  const LineCase cases[] = {
      {"one file is binary", "a b", "a:B -> b:B"},
      {"the destination may be left out", "a", "a:B -> :B"},
      {"joined files are ASCII", "a+b c", "a:A b:A -> c:A joined"},
      {"the rebuild is binary throughout", "/B w.cnf+v.lgo+x.rle w.com",
       "w.cnf:B v.lgo:B x.rle:B -> w.com:B joined"},
      {"a switch applies to the name before it and later ones", "a+b /B c",
       "a:A b:B -> c:B joined"},
      {"a switch first applies to all", "/A a b", "a:A -> b:A"},
      {"a switch after the destination", "a b /A", "a:B -> b:A"},
      {"a later switch takes over", "/A a /B+b c", "a:B b:B -> c:B joined"},
      {"a trailing plus sign joins", "a+ b", "a:A b:A -> :A joined"},
      {"switches that change nothing", "/V /Y a /-Y b", "a:B -> b:B"},
      {"nothing to copy", " /B", "Required parameter missing"},
      {"a third name", "a b c", "Too many parameters - C"},
      {"an unknown switch", "a b /x", "Invalid switch - /X"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(describe(planCopy(splitWords(c.line))), c.expected) << c.rule << ": " << c.line;
  }
}

}  // namespace
}  // namespace rotela::interpreter
