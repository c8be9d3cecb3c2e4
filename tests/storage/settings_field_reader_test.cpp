/*
 * Checks how readSettingsField cuts the bytes of a settings file into fields. The caller owns the
 * position, which moves on with each field read, and an empty optional says that no field is left.
 * A table fixes the rules for separators, quotes, blanks and the end-of-file byte. Two random
 * tests then cover lines of the kind a store writes and arbitrary mixtures of the special bytes.
 */
#include "storage/settings_field_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace dq {
namespace {

// Reads up to three fields, as a recall does; a missing field ends the list.
std::vector<std::string> threeFields(std::string_view bytes) {
  std::vector<std::string> fields;
  std::size_t position = 0;
  for (int i = 0; i < 3; ++i) {
    const std::optional<std::string> field = readSettingsField(bytes, position);
    if (!field) break;
    fields.push_back(*field);
  }
  return fields;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> fields;
};

TEST(SettingsFieldReader, ReadsTheFieldsByTheSequentialInputRules) {
  using V = std::vector<std::string>;
  // A comma ends a field just as a line end does, so AAA,BBB on the first line uses up two of the
  // three fields and DDD is not reached. A CR right after an LF does not end the field: AAA LF CR
  // LF BBB joins up as AAABBB.
  const Case cases[] = {
      {"three stored lines", "MODE DIG;XYZ ATC\r\nVS1 5.0E-2;CPL DC\r\nHS1 2.0E-4\r\n",
       V{"MODE DIG;XYZ ATC", "VS1 5.0E-2;CPL DC", "HS1 2.0E-4"}},
      {"one comma on the first line", "AAA,BBB\r\nCCC\r\nDDD\r\n", V{"AAA", "BBB", "CCC"}},
      {"two lines only", "AAA\r\nBBB\r\n", V{"AAA", "BBB"}},
      {"an empty line", "AAA\r\n\r\nCCC\r\n", V{"AAA", "", "CCC"}},
      {"quoted field with a comma and a line end", "\"A,B\r\nC\"\r\nD\r\nE\r\n",
       V{"A,B\r\nC", "D", "E"}},
      {"quoted field keeps blanks, blanks before the comma go", "\"  A  \"  ,B\r\nC\r\n",
       V{"  A  ", "B", "C"}},
      {"text after a closing quote starts the next field", "\"A\"B\r\nC\r\n", V{"A", "B", "C"}},
      {"unclosed quote runs to the end", "X\r\n\"ABC\r\nDEF", V{"X", "ABC\r\nDEF"}},
      {"LF in a field is dropped with the CR after it", "AAA\n\r\nBBB\r\nCCC\r\nDDD\r\n",
       V{"AAABBB", "CCC", "DDD"}},
      {"LF LF CR", "A\n\n\rB\r\nC\r\nD\r\n", V{"AB", "C", "D"}},
      {"a CR alone ends a line", "A\rB\rC\r", V{"A", "B", "C"}},
      {"0x1A ends the file",
       "AAA\r\n\x1a"
       "BBB\r\nCCC\r\n",
       V{"AAA"}},
      {"0x1A inside a quoted field",
       "\"AB\x1a"
       "CD\"\r\n",
       V{"AB"}},
      {"extra lines are ignored", "A\r\nB\r\nC\r\nD\r\nE\r\n", V{"A", "B", "C"}},
      {"blanks and tabs before a field, blanks after it", " \tAAA   \r\n\t B \r\nC",
       V{"AAA", "B", "C"}},
      {"a tab after the text stays", "A\t\r\nB\r\nC\r\n", V{"A\t", "B", "C"}},
      {"blanks at the end of the file are no field", "A\r\n   \t", V{"A"}},
      {"empty file", "", V{}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(threeFields(test.bytes), test.fields) << test.what;
  }
}

// The CR LF after BBB closes that field and opens no empty third one. Asking again at the end is
// allowed and gives the same answer.
TEST(SettingsFieldReader, AnAbsentFieldLeavesThePositionAtTheEnd) {
  const std::string bytes = "AAA\r\nBBB\r\n";
  std::size_t position = 0;
  ASSERT_TRUE(readSettingsField(bytes, position));
  ASSERT_TRUE(readSettingsField(bytes, position));
  EXPECT_FALSE(readSettingsField(bytes, position));
  EXPECT_EQ(position, bytes.size());
  EXPECT_FALSE(readSettingsField(bytes, position));
}

// Every line that a store writes reads back as itself: the store removes trailing blanks
// and line-end bytes, and a unit's answer holds no comma and no double quote.
TEST(SettingsFieldReader, StoredLinesReadBackUnchanged) {
  std::mt19937 random(2270);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 100);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> lines(3);
    std::string file;
    for (std::string& line : lines) {
      const int n = length(random);
      while (static_cast<int>(line.size()) < n) {
        const char c = static_cast<char>(byte(random));
        // These bytes mean something to the reader and could split, join or cut the line. A
        // skipped byte does not count towards n.
        if (c == ',' || c == '"' || c == '\r' || c == '\n' || c == '\x1a') continue;
        // The reader passes over blanks and tabs before a field, so a line that began with one
        // would come back shorter.
        if (line.empty() && (c == ' ' || c == '\t')) continue;
        line.push_back(c);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      file += line + "\r\n";
    }
    // A length of 0 can be drawn too: such a line has to come back as an empty field, not as a
    // missing one.
    ASSERT_EQ(threeFields(file), lines) << "round " << round;
  }
}

// Arbitrary bytes: the reader always ends, moves forward with every field and stays in
// bounds.
TEST(SettingsFieldReader, ArbitraryBytesAreReadToTheirEnd) {
  std::mt19937 random(99);
  const std::string alphabet = "ab \t,\"\r\n\x1a";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes;
    for (int n = length(random); n > 0; --n) bytes.push_back(alphabet[pick(random)]);
    std::size_t position = 0;
    int fields = 0;
    for (;;) {
      const std::size_t before = position;
      const std::optional<std::string> field = readSettingsField(bytes, position);
      // Stands before the break so that the bound is also checked on the last call, which finds no
      // field.
      ASSERT_LE(position, bytes.size());
      if (!field) break;
      // Each field has to use up at least one byte. That makes this loop end, and it is why there
      // cannot be more fields than bytes.
      ASSERT_GT(position, before) << "round " << round;
      ASSERT_LE(field->size(), bytes.size());
      ++fields;
      ASSERT_LE(fields, static_cast<int>(bytes.size()));
    }
  }
}

}  // namespace
}  // namespace dq
