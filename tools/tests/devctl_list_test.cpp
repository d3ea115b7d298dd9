// devctl's program list keeps one program per line whatever its service name holds.
#include <gtest/gtest.h>

#include "tools/devctl_list.h"

namespace {

struct ListNameCase {
  const char* name;
  const char* written;
};
constexpr ListNameCase kListNames[] = {
    {"Corvexa Eins", "Corvexa Eins"},
    {"Zwei\nZeilen", "Zwei\\nZeilen"},           // a line break in the SDT name
    {"Windows\r\nZeile", "Windows\\r\\nZeile"},
    {"C:\\Pfad", "C:\\\\Pfad"},                 // a backslash stays a backslash
    {"literal \\n", "literal \\\\n"},           // and is not read as a line break
    {"trailing\\", "trailing\\\\"},
    {"", ""},
};

TEST(DevctlList, ANameWithALineBreakStaysOnItsLineAndReadsBackWhole) {
  for (const ListNameCase& c : kListNames) {
    const std::string written = EscapeName(c.name);
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(written.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(written.find('\r'), std::string::npos) << c.name;
    EXPECT_EQ(UnescapeName(written), c.name) << c.name;
  }
}

}  // namespace
