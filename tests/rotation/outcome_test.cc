// The words of the status file: each read back as the outcome it was written
// for, and each documented in rotela(1), where scripts learn them.
#include "rotation/outcome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace rotela {
namespace {

// Whether a bold line of the page (".B word", ".BI \"word \" ...") begins with `word`.
bool documented(const std::string& page, std::string_view word) {
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string_view prefix : {".B ", ".BI \""}) {
      if (!line.starts_with(prefix)) continue;
      const std::string_view rest = std::string_view(line).substr(prefix.size());
      if (rest.starts_with(word) &&
          (rest.size() == word.size() || rest[word.size()] == ' ' || rest[word.size()] == '"'))
        return true;
    }
  }
  return false;
}

TEST(Outcome, EveryWordReadsBackAndIsDocumented) {
  std::ifstream page(ROTELA_MAN_PAGE);
  ASSERT_TRUE(page) << ROTELA_MAN_PAGE;
  std::stringstream text;
  text << page.rdbuf();
  const std::string page_text = text.str();
  for (const rotation::OutcomeWord& entry : rotation::kOutcomeWords) {
    SCOPED_TRACE(std::string(entry.word));
    const dos::Text line = rotation::outcomeLine(entry.outcome, entry.names_logo ? "A.RLE" : "");
    EXPECT_EQ(rotation::outcomeOfLine(line), entry.outcome);
    EXPECT_EQ(line, dos::Text(entry.word) + (entry.names_logo ? " A.RLE" : ""));
    EXPECT_TRUE(documented(page_text, entry.word)) << "rotela(1) does not list it";
  }
  EXPECT_EQ(rotation::outcomeOfLine(""), std::nullopt);
  EXPECT_EQ(rotation::outcomeOfLine("installedX A.RLE"), std::nullopt);
}

}  // namespace
}  // namespace rotela
