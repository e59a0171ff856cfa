/*
 * Draws small boxes with rounded_box and reads single pixels back from the Canvas by column and
 * row, so no window is needed. The numbers passed are width, height, corner radius and border
 * width. Colours are compared exactly, so only pixels wholly inside or outside a shape are tested
 * against a named colour.
 */
#include "ui/widgets/raster.h"

#include <gtest/gtest.h>

namespace zelvo::ui::raster {
namespace {

const Rgba WHITE{255, 255, 255, 255}, BLUE{0, 103, 192, 255}, GREY{208, 208, 208, 255}, BG{243, 243, 243, 255};

TEST(Raster, RoundedBoxHasSmoothCornersAndAFullMiddle) {
    Canvas c = rounded_box(40, 24, 8, 0, BLUE, GREY, BG);
    EXPECT_EQ(c.at(0, 0), BG);         // outside the corner
    EXPECT_EQ(c.at(20, 12), BLUE);     // middle
    EXPECT_EQ(c.at(20, 0), BLUE);      // straight edge, fully covered
    EXPECT_EQ(c.at(0, 12), BLUE);
    // Along the corner's arc the pixels are blends, neither colour: anti-aliased.
    int blended = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Rgba p = c.at(x, y);
            if (!(p == BG) && !(p == BLUE)) ++blended;
        }
    EXPECT_GE(blended, 4);
    // Mirror symmetry: the four corners look alike.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The last column is 40 - 1 = 39 and the last row 24 - 1 = 23.
            EXPECT_EQ(c.at(x, y), c.at(39 - x, y));
            EXPECT_EQ(c.at(x, y), c.at(x, 23 - y));
        }
}

TEST(Raster, BorderRingSurroundsTheFill) {
    Canvas c = rounded_box(30, 30, 6, 2, WHITE, GREY, BG);
    // A border of 2 takes rows 0 and 1, so row 2 is the first of the fill.
    EXPECT_EQ(c.at(15, 0), GREY);
    EXPECT_EQ(c.at(15, 1), GREY);
    EXPECT_EQ(c.at(15, 2), WHITE);
    EXPECT_EQ(c.at(15, 15), WHITE);
    EXPECT_EQ(c.at(29, 15), GREY);
}

TEST(Raster, ZeroRadiusIsASharpRectangle) {
    Canvas c = rounded_box(10, 10, 0, 0, BLUE, GREY, BG);
    EXPECT_EQ(c.at(0, 0), BLUE);
    EXPECT_EQ(c.at(9, 9), BLUE);
}

TEST(Raster, RadiusLargerThanTheBoxBecomesAPill) {
    Canvas c = rounded_box(40, 10, 100, 0, BLUE, GREY, BG);
    // Half the height, 5, is the most a corner can take here; a radius of 100 must still leave (5,
    // 5) filled.
    EXPECT_EQ(c.at(0, 0), BG);
    EXPECT_EQ(c.at(20, 5), BLUE);
    EXPECT_EQ(c.at(5, 5), BLUE);
}

}  // namespace
}  // namespace zelvo::ui::raster
