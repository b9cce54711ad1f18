// Where a window goes, worked out without a window system: the screens, the
// scale factors, the frame and the work area the end-to-end checks run on,
// with the places worked out by hand.

#include "Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect &r, std::ostream *out)
{
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace {

using forms::qt::geometry::Screen;
namespace geometry = forms::qt::geometry;

const QRect form1(192, 114, 696, 480);
const QRect form2(135, 184, 696, 480);

Screen plain(const QRect &logical, qreal ratio = 1)
{
    return {logical, logical, ratio};
}

// Two monitors of 1920x1080 side by side, at 1.25 and 1.75: the toolkit
// keeps each one's corner where the display has it, and its size shrinks.
const std::vector<Screen> twoMonitors{plain({0, 0, 1536, 864}, 1.25), plain({1920, 0, 1097, 617}, 1.75)};

TEST(Geometry, AWindowGoesWhereItsFrameIsAsked)
{
    const struct {
        const char *what;
        QRectF outer;
        QMargins frame;
        std::vector<Screen> screens;
        int fallback;
        int screen;
        QRect client;
    } cases[] = {
        {"scale 1: the client area inside the frame", form1, {4, 22, 4, 4}, {plain({0, 0, 1920, 1200})}, 0, 0,
         {196, 136, 688, 454}},
        {"scale 2: the frame is in display pixels, the client area in halves", geometry::describedOuter(form1, 2),
         {4, 22, 4, 4}, {plain({0, 0, 1280, 800}, 2)}, 0, 0, {194, 125, 692, 467}},
        {"scale 1.25, unframed: the description itself, from the unrounded frame",
         geometry::describedOuter(form1, 1.25), {}, {plain({0, 0, 1536, 960}, 1.25)}, 0, 0, form1},
        {"scale 1.25, framed: from the unrounded frame, not the rounded", geometry::describedOuter(form1, 1.25),
         {2, 23, 2, 2}, {plain({0, 0, 1536, 960}, 1.25)}, 0, 0, {194, 132, 693, 460}},
        {"1024x600: past the bottom, up by the least", form2, {1, 20, 1, 1}, {plain({0, 0, 1024, 600})}, 0, 0,
         {136, 140, 694, 459}},
        {"1366x768 at 1.25: kept in display pixels, then into the toolkit's", geometry::describedOuter(form2, 1.25),
         {}, {plain({0, 0, 1093, 614}, 1.25)}, 0, 0, {135, 134, 696, 480}},
        {"a 50 px task bar: the work area, not the screen", {169, 230, 870, 600}, {},
         {{{0, 0, 1366, 768}, {0, 0, 1366, 718}, 1}}, 0, 0, {169, 118, 870, 600}},
        {"the right monitor at 1.75: its own factor, from its own corner", {2200, 150, 870, 600}, {2, 30, 2, 2},
         twoMonitors, 0, 1, {2081, 103, 495, 325}},
        {"a dialog centred on the right monitor", geometry::centredOuter({300, 120}, {}, twoMonitors[1]), {},
         twoMonitors, 0, 1, {2318, 249, 300, 120}},
        {"its centre on no screen: into the fallback's work area", {5000, 100, 696, 480}, {},
         {plain({0, 0, 1920, 1080}), plain({1920, 0, 1920, 1080})}, 1, 1, {3144, 100, 696, 480}},
    };
    for (const auto &c : cases) {
        const auto placed = geometry::place(c.outer, c.frame, c.screens, c.fallback);
        EXPECT_EQ(placed.screen, c.screen) << c.what;
        EXPECT_EQ(placed.client, c.client) << c.what;
        // Where it lands, taken as the place the user left it in (as a
        // hidden window keeps it), puts it back at the same place: no drift
        // from one showing to the next.
        if (placed.screen < 0)
            continue;
        const QRect landed = geometry::toNative(placed.client, c.screens[std::size_t(placed.screen)]);
        EXPECT_EQ(geometry::place(QRectF(landed.marginsAdded(c.frame)), c.frame, c.screens, c.fallback).client,
                  placed.client)
            << c.what << ": placed again where it landed";
    }
}

TEST(Geometry, ADescribedFrameIsCentredOrScaled)
{
    EXPECT_EQ(geometry::centredOuter({300, 120}, {1, 20, 1, 1}, plain({0, 0, 1024, 600})),
              QRectF(361, 229, 302, 141));
    EXPECT_EQ(geometry::centredOuter({300, 120}, {}, twoMonitors[1]), QRectF(2617, 435, 525, 210));
    EXPECT_EQ(geometry::describedOuter(form2, 1.25), QRectF(168.75, 230, 870, 600));
}

TEST(Geometry, TheToolkitsPixelsAndTheDisplaysOnTwoMonitors)
{
    const Screen &right = twoMonitors[1];
    EXPECT_EQ(geometry::native(right), QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(geometry::toNative(QRect(2081, 103, 495, 325), right), QRect(2202, 180, 866, 569));
    // A point on the right monitor in display pixels lies past its geometry
    // in the toolkit's: each rule finds the screen in its own pixels.
    EXPECT_EQ(geometry::screenAtNative({3500, 500}, twoMonitors), 1);
    EXPECT_EQ(geometry::screenAtLogical({3500, 500}, twoMonitors), -1);
    EXPECT_EQ(geometry::screenAtLogical({2500, 300}, twoMonitors), 1);
    EXPECT_EQ(geometry::screenAtNative({1600, 900}, twoMonitors), 0);
    EXPECT_EQ(geometry::screenAtLogical({1600, 900}, twoMonitors), -1);
}

TEST(Geometry, WhereTheServerHasAWindowAgainstWhereTheToolkitBelievesIt)
{
    const QRect believed(240, 143, 870, 600);
    const struct {
        qreal ratio;
        int off;
        bool same;
    } cases[] = {
        {1, 0, true}, {1, 1, false}, {1.25, 1, true}, {1.25, 2, false},
        {1.75, 1, true}, {1.75, 2, false}, {2, 1, true}, {2, 2, false},
    };
    for (const auto &c : cases) {
        for (const QRect &server : {believed.translated(c.off, 0), believed.translated(0, -c.off),
                                    believed.adjusted(0, 0, c.off, 0), believed.adjusted(0, 0, 0, -c.off)})
            EXPECT_EQ(geometry::sameUpToRounding(server, believed, c.ratio), c.same)
                << "at " << c.ratio << ", off by " << c.off;
    }
}

} // namespace
