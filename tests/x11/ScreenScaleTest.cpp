/*
 * Runs ScreenScale over a table of X resource texts and GDK_SCALE values and compares each result
 * with the whole scale expected, which lies between 1 and 3 in every row.
 */
#include "platform/forms/x11/ScreenScale.h"

#include <gtest/gtest.h>

namespace forms::x11 {
namespace {

TEST(ScreenScale, FromXftDpiAndGdkScale) {
    struct Case {
        const char* resources;
        const char* gdk_scale;
        int scale;
    };
    // The scale is the dpi over 96, rounded: 120 / 96 = 1.25 gives 1 and 144 / 96 = 1.5 gives 2. A
    // null resource text counts like an empty one.
    const Case cases[] = {
        {nullptr, nullptr, 1},
        {"", nullptr, 1},
        {"Xft.dpi:\t96\n", nullptr, 1},
        {"Xft.dpi:\t120\n", nullptr, 1},
        {"Xft.dpi:\t144\n", nullptr, 2},  // halves round up
        {"Xft.dpi:\t192\n", nullptr, 2},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", nullptr, 2},
        {"  Xft.dpi :  192.0", nullptr, 2},
        {"Xft.dpi:\t288\n", nullptr, 3},
        {"Xft.dpi:\t768\n", nullptr, 3},  // no pictures are drawn beyond 3
        {"Xft.dpi:\t40\n", nullptr, 1},   // never below 1
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", nullptr, 2},
        {"Xft.dpix:\t192\n*dpi:\t192\nXft.dpi:\tlarge\nXft.dpi:\t-192\n", nullptr, 1},
        {"Xft.dpi:\t96\n", "2", 2},  // GDK_SCALE goes first
        {"Xft.dpi:\t192\n", "1", 1},
        {"Xft.dpi:\t192\n", "9", 3},
        {"Xft.dpi:\t192\n", "0", 2},  // not a scale: Xft.dpi decides
        {"Xft.dpi:\t192\n", "-2", 2},
        {"Xft.dpi:\t192\n", "1.5", 2},
        {"Xft.dpi:\t192\n", "", 2},
        {nullptr, "3", 3},
    };
    for (const Case& c : cases) {
        // Both inputs go into the message, since the expectation's own text does not say which row
        // failed.
        EXPECT_EQ(ScreenScale(c.resources, c.gdk_scale), c.scale)
            << (c.resources ? c.resources : "(no resources)")
            << " GDK_SCALE=" << (c.gdk_scale ? c.gdk_scale : "(unset)");
    }
}

}  // namespace
}  // namespace forms::x11
