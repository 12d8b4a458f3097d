/*
 * Checks the Z85 encoder on fixed input and then the random keys written in its alphabet. The
 * encoder turns each four bytes into five characters and gives no value for any other length. Keys
 * are different on each run, so their tests check properties: length, alphabet, no repeats among
 * 64 keys, and a match with nothing but the exact text.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "bridge/invoke_key.hpp"
#include "bridge/z85.hpp"

using namespace trellune;

TEST(Z85, EncodesTheStandardTestVector) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85Encode(bytes), "HelloWorld");
}

TEST(Z85, EncodesTheExtremesOfAFrame) {
  EXPECT_EQ(z85Encode(std::array<std::uint8_t, 4>{0, 0, 0, 0}), "00000");
  // 0xFFFFFFFF is 4294967295, in base 85 the digits 82, 23, 54, 12 and 0, which the alphabet
  // writes as %, n, S, c and 0.
  EXPECT_EQ(z85Encode(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
}

TEST(Z85, RefusesALengthThatIsNotAMultipleOfFour) {
  EXPECT_EQ(z85Encode(std::array<std::uint8_t, 3>{1, 2, 3}), std::nullopt);
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachTime) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto key = InvokeKey::generate();
    ASSERT_TRUE(key.ok()) << key.error();
    ASSERT_EQ(key->text().size(), 20U);
    EXPECT_EQ(key->text().find_first_not_of(alphabet), std::string::npos) << key->text();
    seen.insert(key->text());
  }
  EXPECT_EQ(seen.size(), 64U) << "keys repeat";
}

TEST(InvokeKey, MatchesOnlyTheExactBytes) {
  auto key = InvokeKey::generate();
  ASSERT_TRUE(key.ok());
  const std::string& text = key->text();
  EXPECT_TRUE(key->matches(text));
  std::string flipped = text;
  // Choosing between two letters makes sure that the last character really changes, even when it
  // already was an 'a'.
  flipped.back() = flipped.back() == 'a' ? 'b' : 'a';
  for (const std::string& other : {flipped, text.substr(0, 19), text + "x", std::string(), text + '\0'})
    EXPECT_FALSE(key->matches(other)) << other;
}
