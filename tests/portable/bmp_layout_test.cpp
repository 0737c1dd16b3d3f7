// The checks that stand between the canvas and the bytes it draws.
#include <gtest/gtest.h>

#include <optional>

#include "../support/bmp_builder.h"
#include "runtime/bmp_layout.h"

namespace {

void Put32(ByteString& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(ByteString& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(BmpLayout, ReadsAWholeTwentyFourBitPicture) {
  // 3 pixels of 3 bytes need a 12-byte row: 2 rows, 24 bytes of pixels after 54 of headers.
  const ByteString bmp = MakeBmp24(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 1, 2, 3});
  const auto layout = ReadBmpLayout(bmp);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->Width, 3);
  EXPECT_EQ(layout->Height, 2);
  EXPECT_EQ(layout->InfoOffset, 14u);
  EXPECT_EQ(layout->InfoLength, 40u);
  EXPECT_EQ(layout->BitsOffset, 54u);
  EXPECT_EQ(layout->BitsLength, 24u);
}

TEST(BmpLayout, APackedDibIsTheInformationThenTheRowsWithNothingBetween) {
  // The rows start 6 bytes after the headers: a gap the file may have, the packed form not.
  ByteString bmp = MakeBmp24(1, 2, {0x112233, 0x445566});
  const ByteString rows(bmp.begin() + 54, bmp.end());
  bmp.insert(bmp.begin() + 54, 6, 0xEE);
  Put32(bmp, 10, 60);
  const auto layout = ReadBmpLayout(bmp);
  ASSERT_TRUE(layout);
  ByteString expected(bmp.begin() + 14, bmp.begin() + 54);
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(PackedDib(bmp, *layout), expected);
}

TEST(BmpLayout, TopDownRowsCountAsPositiveHeight) {
  ByteString bmp = MakeBmp24(2, 5, std::vector<std::uint32_t>(10, 0));
  Put32(bmp, 22, static_cast<std::uint32_t>(-5));
  const auto layout = ReadBmpLayout(bmp);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->Height, 5);
}

TEST(BmpLayout, EightBitPictureCarriesItsColourTable) {
  // 4 × 1 at 8 bits with a table of 2 colours: 54 + 8 bytes of table, then one 4-byte row.
  ByteString bmp(54 + 8 + 4, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 10, 62);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, 4);
  Put32(bmp, 22, 1);
  Put16(bmp, 26, 1);
  Put16(bmp, 28, 8);
  Put32(bmp, 46, 2);
  const auto layout = ReadBmpLayout(bmp);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->InfoLength, 48u);
  EXPECT_EQ(layout->BitsOffset, 62u);

  Put32(bmp, 46, 300);  // more colours than 8 bits can index
  EXPECT_FALSE(ReadBmpLayout(bmp));
  Put32(bmp, 46, 0);  // 0 means all 256: a table of 1024 bytes that is not there
  EXPECT_FALSE(ReadBmpLayout(bmp));
}

// The system reads the three colour masks at bytes 40 to 51 of the information part: just
// after a 40-byte header, inside a larger one, and partly after a header of 41 to 51 bytes.
TEST(BmpLayout, BitFieldMasksMustLieBeforeThePixels) {
  struct Case {
    std::uint32_t headerSize, bitsOffset;
    std::optional<std::size_t> infoLength;  // nothing: refused
  };
  const Case cases[] = {
      {40, 66, 52}, {40, 54, std::nullopt}, {44, 66, 52}, {44, 58, std::nullopt}, {51, 65, std::nullopt},
      {56, 70, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "header " << c.headerSize << ", pixels at " << c.bitsOffset);
    // 2 × 1 pixels at 16 bits: one 4-byte row.
    ByteString bmp(c.bitsOffset + 4, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 10, c.bitsOffset);
    Put32(bmp, 14, c.headerSize);
    Put32(bmp, 18, 2);
    Put32(bmp, 22, 1);
    Put16(bmp, 26, 1);
    Put16(bmp, 28, 16);
    Put32(bmp, 30, 3);
    const auto layout = ReadBmpLayout(bmp);
    ASSERT_EQ(layout.has_value(), c.infoLength.has_value());
    if (layout) {
      EXPECT_EQ(layout->InfoLength, *c.infoLength);
    }
  }
}

// Each case spoils one field of a good 4 × 4 picture.
struct Spoiled {
  const char* what;
  std::size_t at;
  std::uint32_t value;
  int width;  // 2 or 4 bytes
};

class BmpLayoutRefuses : public ::testing::TestWithParam<Spoiled> {};

TEST_P(BmpLayoutRefuses, APictureWithABadField) {
  ByteString bmp = MakeBmp24(4, 4, std::vector<std::uint32_t>(16, 0x123456));
  ASSERT_TRUE(ReadBmpLayout(bmp));
  const Spoiled& s = GetParam();
  if (s.width == 2) Put16(bmp, s.at, static_cast<std::uint16_t>(s.value));
  else if (s.width == 1) bmp[s.at] = static_cast<std::uint8_t>(s.value);
  else Put32(bmp, s.at, s.value);
  EXPECT_FALSE(ReadBmpLayout(bmp)) << s.what;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BmpLayoutRefuses,
    ::testing::Values(Spoiled{"signature", 0, 'X', 1}, Spoiled{"pixels past the end", 10, 60, 4},
                      Spoiled{"pixels before the headers", 10, 20, 4}, Spoiled{"header size too small", 14, 12, 4},
                      Spoiled{"header past the end", 14, 4000, 4}, Spoiled{"zero width", 18, 0, 4},
                      Spoiled{"negative width", 18, static_cast<std::uint32_t>(-4), 4},
                      Spoiled{"huge width", 18, 0x7FFFFFFF, 4}, Spoiled{"zero height", 22, 0, 4},
                      Spoiled{"most negative height", 22, 0x80000000u, 4}, Spoiled{"two planes", 26, 2, 2},
                      Spoiled{"bit count 7", 28, 7, 2}, Spoiled{"run-length compressed", 30, 1, 4},
                      Spoiled{"bit fields at 24 bits", 30, 3, 4}, Spoiled{"more rows than bytes", 22, 5, 4}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(BmpLayout, RefusesShortAndEmptyInput) {
  EXPECT_FALSE(ReadBmpLayout(ByteString()));
  const ByteString bmp = MakeBmp24(1, 1, {0});
  EXPECT_FALSE(ReadBmpLayout(ByteString(bmp.begin(), bmp.begin() + 53)));
  EXPECT_FALSE(ReadBmpLayout(ByteString(bmp.begin(), bmp.end() - 1)));
}

}  // namespace
