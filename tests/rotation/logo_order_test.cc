/*
 * Checks which logo follows the last one and which DOS commands install it. Names lose their
 * padding, are sorted and are kept once each; the choice then steps to the next name, wraps at the
 * end, and rewrites the last name it was given in normal form.
 */
#include "rotation/logo_order.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rotation/installation.h"

namespace rotela {
namespace {

std::vector<dos::Text> sorted(std::vector<dos::Text> names) {
  // Stripping must come first. Padded, A would sort before A-B, as a blank is below a dash;
  // stripped, A-B.RLE leads because the dash (45) is below the dot (46).
  rotation::stripLogoNames(names);
  rotation::sortLogoNames(names);
  return names;
}

TEST(LogoOrderTest, StripsBlanksAndSortsByBytes) {
  EXPECT_EQ(
      sorted({"ZEBRA   .RLE", "A-B     .RLE", "A       .RLE", "AB1     .RLE", "AB      .RLE"}),
      (std::vector<dos::Text>{"A-B.RLE", "A.RLE", "AB.RLE", "AB1.RLE", "ZEBRA.RLE"}));
  EXPECT_EQ(sorted({"\x80       .RLE", "B       .RLE", "        .RLE", "1       .RLE"}),
            (std::vector<dos::Text>{".RLE", "1.RLE", "B.RLE", "\x80.RLE"}));
  EXPECT_EQ(sorted({"ONLY    .RLE"}), (std::vector<dos::Text>{"ONLY.RLE"}));
}

TEST(LogoOrderTest, ChoosesTheNameAfterTheLastOne) {
  const std::vector<dos::Text> names = {"A-B.RLE", "A.RLE", "AB.RLE", "AB1.RLE", "ZEBRA.RLE"};
  struct Case {
    dos::Text last;
    dos::Text choice;
    dos::Text normalised;
  };
  // An empty last name becomes the final one, so the choice wraps to the first. An unknown name
  // leads to the second name. Outer blanks are trimmed, but an inner blank or a tab stays and
  // makes the name unknown.
  for (const Case& c :
       {Case{"", "A-B.RLE", "ZEBRA.RLE"}, Case{"AB.RLE", "AB1.RLE", "AB.RLE"},
        Case{"  ab.rle ", "AB1.RLE", "AB.RLE"}, Case{"ZEBRA.RLE", "A-B.RLE", "ZEBRA.RLE"},
        Case{"NOSUCH.RLE", "A.RLE", "NOSUCH.RLE"}, Case{"AB .RLE", "A.RLE", "AB .RLE"},
        Case{"AB.RLE\t", "A.RLE", "AB.RLE\t"}}) {
    dos::Text last = c.last;
    EXPECT_EQ(rotation::chooseNextLogo(names, last), c.choice) << c.last;
    EXPECT_EQ(last, c.normalised);
  }
}

TEST(LogoOrderTest, SingleAndRepeatedNames) {
  dos::Text last = "OTHER.RLE";
  EXPECT_EQ(rotation::chooseNextLogo({"ONE.RLE"}, last), "ONE.RLE");
  last = "A.RLE";
  EXPECT_EQ(rotation::chooseNextLogo({"A.RLE", "A.RLE", "B.RLE"}, last), "A.RLE");
  last = "";
  // The first match counts: the empty name becomes B.RLE, found at index 1, so index 2 is chosen,
  // not a wrap to A.RLE.
  EXPECT_EQ(rotation::chooseNextLogo({"A.RLE", "B.RLE", "B.RLE"}, last), "B.RLE");
}

TEST(LogoOrderTest, EqualNamesAreKeptOnce) {
  std::vector<dos::Text> names{"BANDS.RLE", "bands.rle", "AB.RLE", "BANDS.RLE", "C.RLE", "AB.RLE"};
  for (dos::Text& name : names) name = dos::upperCase(name);
  // Upper-casing has made bands.rle equal to BANDS.RLE, and sorting puts equal names side by side.
  rotation::sortLogoNames(names);
  rotation::keepEachNameOnce(names);
  EXPECT_EQ(names, (std::vector<dos::Text>{"AB.RLE", "BANDS.RLE", "C.RLE"}));
  // Once kept once, the rotation walks on past a name that came twice.
  dos::Text last = "BANDS.RLE";
  EXPECT_EQ(rotation::chooseNextLogo(names, last), "C.RLE");
}

// COPY reads the file that PKUNZIP extracts, so the order matters. /B keeps COPY from stopping at
// a Ctrl-Z byte. RLE is appended directly, so the directory must end in a backslash.
TEST(InstallationTest, ThreeCommandLinesInOrder) {
  EXPECT_EQ(rotation::installCommands("ABC.RLE", "\\windows\\rle\\"),
            (std::array<dos::Text, 3>{
                "ECHO ABC.RLE | PKZIP -Z \\windows\\rle\\RLE > nul",
                "PKUNZIP \\windows\\rle\\RLE ABC.RLE > nul",
                "COPY /B \\windows\\system\\win.cnf+\\windows\\system\\vgalogo.lgo+ABC.RLE "
                "\\windows\\WIN.COM > nul"}));
  const auto commands = rotation::installCommands("ABC.RLE", "D:\\LOGOS\\");
  EXPECT_EQ(commands[0], "ECHO ABC.RLE | PKZIP -Z D:\\LOGOS\\RLE > nul");
  EXPECT_EQ(commands[1], "PKUNZIP D:\\LOGOS\\RLE ABC.RLE > nul");
}

}  // namespace
}  // namespace rotela
