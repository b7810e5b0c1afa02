// The published known answers of the Twofish submission, read from tests/data at run time.
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/twofish.h"
#include "cipher_test_support.h"

namespace {

using cipher_test::Schedule;
using cipher_test::blockFromHex;
using cipher_test::fromHex;
using cipher_test::toHex;
using tallyvane::Block;

std::string dataPath(const std::string& name) {
  return std::string(TALLYVANE_TEST_DATA_DIR) + "/" + name;
}

struct Vector {
  int line;
  int bits;
  std::string key;
  std::string plaintext;
  std::string ciphertext;
};

bool isHex(const std::string& s, std::size_t digits) {
  return s.size() == digits && s.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

// One vector a line: KEYSIZE KEYHEX PTHEX CTHEX. A line that is neither a comment, blank nor a
// well-formed vector fails the test instead of being skipped.
std::vector<Vector> readVectorFile(const std::string& name) {
  std::ifstream in(dataPath(name));
  EXPECT_TRUE(in) << "cannot open " << dataPath(name);
  std::vector<Vector> vectors;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    Vector v{line, 0, {}, {}, {}};
    std::string rest;
    fields >> v.bits >> v.key >> v.plaintext >> v.ciphertext;
    const bool wellFormed = fields && !(fields >> rest) &&
                            (v.bits == 128 || v.bits == 192 || v.bits == 256) &&
                            isHex(v.key, v.bits / 4) && isHex(v.plaintext, 32) &&
                            isHex(v.ciphertext, 32);
    if (!wellFormed) {
      ADD_FAILURE() << name << ":" << line << ": not a vector: " << text;
      continue;
    }
    vectors.push_back(v);
  }
  return vectors;
}

class KnownAnswerFile : public testing::TestWithParam<const char*> {};

TEST_P(KnownAnswerFile, EveryVectorEnciphersToItsCiphertextAndDeciphersBack) {
  const auto vectors = readVectorFile(GetParam());
  ASSERT_FALSE(vectors.empty()) << "no vectors parsed from " << GetParam();
  for (const Vector& v : vectors) {
    SCOPED_TRACE(std::string(GetParam()) + ":" + std::to_string(v.line));
    const auto key = fromHex(v.key);
    const Schedule s = cipher_test::makeSchedule(key.data(), v.bits);
    ASSERT_EQ(s.schedule.k, v.bits / 64);

    Block block = blockFromHex(v.plaintext);
    EXPECT_EQ(tallyvane::encryptBlock(s.schedule.subkeys, s.schedule.tables, &block), &block);
    EXPECT_EQ(toHex(block), v.ciphertext);

    Block back = blockFromHex(v.ciphertext);
    EXPECT_EQ(tallyvane::decryptBlock(s.schedule.subkeys, s.schedule.tables, &back), &back);
    EXPECT_EQ(toHex(back), v.plaintext);

    // And the round trip from the computed ciphertext, so a fault in one direction alone shows
    // up as such.
    EXPECT_EQ(toHex(*tallyvane::decryptBlock(s.schedule.subkeys, s.schedule.tables, &block)),
              v.plaintext);
  }
}

INSTANTIATE_TEST_SUITE_P(PublishedTables, KnownAnswerFile,
                         testing::Values("twofish-ecb-tbl.txt", "twofish-ecb-vk-vt.txt"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.param == std::string("twofish-ecb-tbl.txt")
                                      ? std::string("TableChains")
                                      : std::string("VariableKeyAndText");
                         });

// The intermediate-values file: blocks that start with "KEYSIZE n", then "name value" lines.
struct IntermediateValues {
  int line;
  int bits;
  std::map<std::string, std::string> values;
};

std::vector<IntermediateValues> readIntermediateValues() {
  std::ifstream in(dataPath("twofish-ecb-ival.txt"));
  EXPECT_TRUE(in) << "cannot open twofish-ecb-ival.txt";
  std::vector<IntermediateValues> blocks;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    std::string name, value, rest;
    if (!(fields >> name >> value) || (fields >> rest)) {
      ADD_FAILURE() << "twofish-ecb-ival.txt:" << line << ": not a name and a value: " << text;
      continue;
    }
    if (name == "KEYSIZE") {
      blocks.push_back({line, std::stoi(value), {}});
    } else if (blocks.empty()) {
      ADD_FAILURE() << "twofish-ecb-ival.txt:" << line << ": value before the first KEYSIZE";
    } else if (!blocks.back().values.emplace(name, value).second) {
      ADD_FAILURE() << "twofish-ecb-ival.txt:" << line << ": " << name << " given twice";
    }
  }
  return blocks;
}

// A field name such as K12. Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on
// "literal" + std::string.
std::string numbered(const char* prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

std::uint32_t wordValue(const IntermediateValues& block, const std::string& name) {
  const auto found = block.values.find(name);
  EXPECT_NE(found, block.values.end()) << name << " missing in the block at line " << block.line;
  return found == block.values.end() ? 0 : static_cast<std::uint32_t>(std::stoul(found->second, nullptr, 16));
}

TEST(IntermediateValues, SubkeysSboxKeysAndRoundFunctionMatchThePublishedTrace) {
  const auto blocks = readIntermediateValues();
  ASSERT_FALSE(blocks.empty()) << "no key blocks parsed from twofish-ecb-ival.txt";
  for (const auto& block : blocks) {
    SCOPED_TRACE("key block at line " + std::to_string(block.line));
    const auto key = fromHex(block.values.at("KEY"));
    ASSERT_EQ(key.size() * 8, static_cast<std::size_t>(block.bits));
    const Schedule s = cipher_test::makeSchedule(key.data(), block.bits);
    const int k = block.bits / 64;
    ASSERT_EQ(s.schedule.k, k);

    for (int j = 0; j < 40; ++j) {
      EXPECT_EQ(s.schedule.subkeys[j], wordValue(block, numbered("K", j))) << "K" << j;
    }
    // The file numbers the S-box key words in derivation order (S0 from key bytes 0..7); the
    // schedule keeps them last-derived first.
    ASSERT_EQ(s.sboxKeys.size(), static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
      EXPECT_EQ(s.sboxKeys[k - 1 - i], wordValue(block, numbered("S", i))) << "S" << i;
    }

    // The two g outputs of each round, from the words the trace shows before that round: the
    // pair that round r leaves alone is x0, x1 for odd r and x2, x3 for even r.
    for (int r = 1; r <= 16; ++r) {
      const std::string before = numbered("R", r - 1) + ".x";
      const int first = (r % 2 == 1) ? 0 : 2;
      const std::uint32_t a = wordValue(block, before + std::to_string(first));
      const std::uint32_t b = wordValue(block, before + std::to_string(first + 1));
      const std::string round = numbered("R", r);
      EXPECT_EQ(cipher_test::g(s.schedule, a), wordValue(block, round + ".t0")) << round;
      EXPECT_EQ(cipher_test::g(s.schedule, (b << 8) | (b >> 24)), wordValue(block, round + ".t1"))
          << round;
    }

    Block text = blockFromHex(block.values.at("PT"));
    tallyvane::encryptBlock(s.schedule.subkeys, s.schedule.tables, &text);
    EXPECT_EQ(toHex(text), block.values.at("CT"));
  }
}

}  // namespace
