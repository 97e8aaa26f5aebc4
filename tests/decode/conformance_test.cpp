// Every document of the JSON conformance corpus in tests/data/json-test-suite/ goes through the
// scanner as a whole document. File names start with the expected verdict: y_ accepted, n_
// refused, i_ either. The host's own lexical rules differ from that grammar in a few deliberate
// ways; each file they turn around is listed below with the rule that does it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "decode/json_scanner.h"
#include "test_bytes.h"

namespace {

namespace fs = std::filesystem;

// One value and nothing after it but whitespace.
bool acceptsDocument(std::string_view text) {
  JsonCursor cursor{text, 0};
  return skipValue(cursor, 0) && !skipWhitespace(cursor);
}

enum class Verdict { Accept, Refuse };

std::ostream& operator<<(std::ostream& out, Verdict verdict) {
  return out << (verdict == Verdict::Accept ? "accepted" : "refused");
}

struct Listed {
  const char* file;
  Verdict verdict;
  const char* rule;
};

constexpr const char* kHighBytes = "bytes of 0x80 and above pass unvalidated";
constexpr const char* kUnicodeEscape = "a \\u escape is four hex digits read as one '?'";
constexpr const char* kWhitespace = "vertical tab and form feed are whitespace";
constexpr const char* kDepth = "nesting limit: 17 levels";
constexpr const char* kNumbers = "numbers are never evaluated: any count of digits passes";
constexpr const char* kNotUtf16 =
    "text is bytes, never decoded as UTF-16: its NUL bytes and byte-order mark begin no value";

// Files whose verdict is not the one their prefix gives, and every i_ file with ours.
const Listed kListed[] = {
    // i_: left open by the grammar
    {"i_number_double_huge_neg_exp.json", Verdict::Accept, kNumbers},
    {"i_number_huge_exp.json", Verdict::Accept, kNumbers},
    {"i_number_neg_int_huge_exp.json", Verdict::Accept, kNumbers},
    {"i_number_pos_double_huge_exp.json", Verdict::Accept, kNumbers},
    {"i_number_real_neg_overflow.json", Verdict::Accept, kNumbers},
    {"i_number_real_pos_overflow.json", Verdict::Accept, kNumbers},
    {"i_number_real_underflow.json", Verdict::Accept, kNumbers},
    {"i_number_too_big_neg_int.json", Verdict::Accept, kNumbers},
    {"i_number_too_big_pos_int.json", Verdict::Accept, kNumbers},
    {"i_number_very_big_negative_int.json", Verdict::Accept, kNumbers},
    {"i_object_key_lone_2nd_surrogate.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_1st_surrogate_but_2nd_missing.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_1st_valid_surrogate_2nd_invalid.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_UTF-16LE_with_BOM.json", Verdict::Refuse, kNotUtf16},
    {"i_string_UTF-8_invalid_sequence.json", Verdict::Accept, kHighBytes},
    {"i_string_UTF8_surrogate_U+D800.json", Verdict::Accept, kHighBytes},
    {"i_string_incomplete_surrogate_and_escape_valid.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_incomplete_surrogate_pair.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_incomplete_surrogates_escape_valid.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_invalid_lonely_surrogate.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_invalid_surrogate.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_invalid_utf-8.json", Verdict::Accept, kHighBytes},
    {"i_string_inverted_surrogates_U+1D11E.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_iso_latin_1.json", Verdict::Accept, kHighBytes},
    {"i_string_lone_second_surrogate.json", Verdict::Accept, kUnicodeEscape},
    {"i_string_lone_utf8_continuation_byte.json", Verdict::Accept, kHighBytes},
    {"i_string_not_in_unicode_range.json", Verdict::Accept, kHighBytes},
    {"i_string_overlong_sequence_2_bytes.json", Verdict::Accept, kHighBytes},
    {"i_string_overlong_sequence_6_bytes.json", Verdict::Accept, kHighBytes},
    {"i_string_overlong_sequence_6_bytes_null.json", Verdict::Accept, kHighBytes},
    {"i_string_truncated-utf-8.json", Verdict::Accept, kHighBytes},
    {"i_string_utf16BE_no_BOM.json", Verdict::Refuse, kNotUtf16},
    {"i_string_utf16LE_no_BOM.json", Verdict::Refuse, kNotUtf16},
    {"i_structure_500_nested_arrays.json", Verdict::Refuse, kDepth},
    {"i_structure_UTF-8_BOM_empty_object.json", Verdict::Refuse,
     "a byte-order mark is no whitespace and begins no value"},
    // n_ files that the host accepts
    {"n_structure_whitespace_formfeed.json", Verdict::Accept, kWhitespace},
};

// The whole file, byte for byte; false when it cannot be read completely.
bool readFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return !error && size == out.size();
}

class Conformance : public testing::Test {
 protected:
  void SetUp() override {
    std::error_code error;
    for (fs::directory_iterator it(corpus_, error), end; !error && it != end; it.increment(error)) {
      if (it->path().extension() == ".json") files_.push_back(it->path());
    }
    ASSERT_FALSE(error) << corpus_.string() << ": " << error.message();
    std::sort(files_.begin(), files_.end());
    for (const Listed& listed : kListed) listed_[listed.file] = &listed;
  }

  const fs::path corpus_ = fs::path(NOVRA_TEST_DATA) / "json-test-suite" / "test_parsing";
  std::vector<fs::path> files_;
  std::map<std::string, const Listed*> listed_;
};

TEST_F(Conformance, CorpusIsPresent) {
  // The copy holds 318 documents; any other count means files were lost or the directory walk
  // is broken, and the test below would pass over them.
  EXPECT_EQ(files_.size(), 318u);
  for (const Listed& listed : kListed) {
    EXPECT_TRUE(fs::is_regular_file(corpus_ / listed.file))
        << "listed but missing: " << listed.file;
  }
}

TEST_F(Conformance, EveryDocumentGetsItsPrefixVerdictOrTheListedOne) {
  for (const fs::path& path : files_) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    std::string text;
    ASSERT_TRUE(readFile(path, text));
    novra_test::ExactBytes bytes(text);
    const Verdict ours = acceptsDocument(bytes.view()) ? Verdict::Accept : Verdict::Refuse;

    const auto listed = listed_.find(name);
    if (listed != listed_.end()) {
      EXPECT_EQ(ours, listed->second->verdict) << "listed for: " << listed->second->rule;
      const Verdict byPrefix = name[0] == 'y' ? Verdict::Accept : Verdict::Refuse;
      // A listed y_ or n_ file must really differ from its prefix, or its entry is stale.
      if (name[0] != 'i') {
        EXPECT_NE(listed->second->verdict, byPrefix) << "listed needlessly";
      }
      continue;
    }
    ASSERT_TRUE(name[0] == 'y' || name[0] == 'n') << "an i_ file must be listed";
    const Verdict byPrefix = name[0] == 'y' ? Verdict::Accept : Verdict::Refuse;
    EXPECT_EQ(ours, byPrefix) << "differs from its prefix and is not listed";
  }
}

}  // namespace
