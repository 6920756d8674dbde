// The time scale: conversions and rounding, zoom limits and the zoom value,
// display formats following the transport, grid, grid drawing, quantizing,
// snapping and the base snapper.
#include "editors/timeedit/ptimescale.h"

#include "editors/timeedit/timeedittestsupport.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using timeedittest::RecordingController;
using timeedittest::TransportScope;

namespace
{

TTime scaleSeconds (double value)
{
	return TTime (secondsDomain, value);
}

IPtr<PTimeScale> scaleOf (double start, double end, double unitsPerPixel)
{
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setStart (scaleSeconds (start));
	scale->setEnd (scaleSeconds (end));
	scale->setUnitsPerPixel (unitsPerPixel);
	return scale;
}

/** The lines of the recorded calls: x and the pen colour of each. */
struct ScaleLine
{
	int32 x;
	uint32 argb;
	bool operator== (const ScaleLine& other) const { return x == other.x && argb == other.argb; }
};

std::vector<ScaleLine> scaleLinesOf (const std::vector<std::string>& calls)
{
	std::vector<ScaleLine> lines;
	uint32 pen = 0;
	for (const std::string& call : calls)
	{
		if (call.rfind ("setPen ", 0) == 0)
			pen = uint32 (std::stoul (call.substr (7, 8), nullptr, 16));
		if (call.rfind ("drawLines ", 0) != 0)
			continue;
		std::stringstream in (call.substr (10));
		std::vector<int32> numbers;
		std::string part;
		while (std::getline (in, part, ','))
			numbers.push_back (std::stoi (part));
		for (size_t i = 0; i + 3 < numbers.size (); i += 4)
			lines.push_back ({numbers[i], pen});
	}
	std::sort (lines.begin (), lines.end (), [] (const ScaleLine& a, const ScaleLine& b) { return a.x < b.x; });
	return lines;
}

/** Draws a scale's grid into a recording device over the rectangle. */
std::vector<ScaleLine> scaleDrawGrid (const PTimeScale& scale, const URect& rect, int32 minLevel)
{
	uitest::TestWindowView window (URect (0, 0, rect.right + 10, 60));
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	window.setDrawDevice (device.get ());
	{
		UDrawPort port (&window);
		scale.drawGrid (port, rect, minLevel, PTimeScale::getColorSet (0));
	}
	window.setDrawDevice (nullptr);
	return scaleLinesOf (device->take ());
}

} // namespace

TEST (TimeScale, ConvertsBothWaysWithRoundingAndHeldPixels)
{
	TransportScope scope;
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	// A new scale: 0.05 seconds per pixel, a seconds display.
	EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), 0.05);
	EXPECT_EQ (scale->getTimeDomain ().getType (), TTimeDomain::kSeconds);
	EXPECT_TRUE (scale->isTimeLinear ());
	scale->setPixelOffset (6);

	const struct
	{
		double seconds;
		int32 pixel;
	} rounding[] = {
	    {0., 6},
	    {1., 26},
	    {-0.4, -2},
	    // Halves away from zero: -2.5, -1.5, 14.5 and 3.5.
	    {-0.425, -3},
	    {-0.375, -2},
	    {0.425, 15},
	    {-0.125, 4},
	    {1e12, int32 (PTimeScale::kPixelLimit)},
	    // A time far before the start is held below as above.
	    {-1e12, -int32 (PTimeScale::kPixelLimit)},
	};
	for (const auto& c : rounding)
	{
		int32 x = 12345;
		EXPECT_TRUE (scale->timeToPixel (scaleSeconds (c.seconds), x));
		EXPECT_EQ (x, c.pixel) << c.seconds;
		// The seconds form gives the same pixel without a time object.
		int32 y = 12345;
		EXPECT_TRUE (scale->secondsToPixel (c.seconds, y));
		EXPECT_EQ (y, c.pixel) << c.seconds;
	}
	for (int32 x : {-7, 0, 6, 26, 1000})
	{
		TTime time (secondsDomain, 0.);
		scale->pixelToTime (x, time);
		EXPECT_EQ (scale->secondsAt (x), time.getValue ()) << x;
	}
	double exact = 0.;
	ASSERT_TRUE (scale->timeToPixelExact (scaleSeconds (1e15), exact));
	EXPECT_EQ (exact, 2147473647.0);

	// Round trips land within one pixel's worth of time, in any domain.
	for (double t : {0., 0.01, 3.333, 59.99, 1234.5})
	{
		int32 x = 0;
		scale->timeToPixel (scaleSeconds (t), x);
		TTime back (TTimeDomain::kSamples, 48000., 0.);
		EXPECT_TRUE (scale->pixelToTime (x, back));
		EXPECT_EQ (back.getType (), TTimeDomain::kSamples) << "the caller's domain stays";
		EXPECT_NEAR (back.seconds (), t, scale->getUnitsPerPixel () / 2 + 1e-9) << t;
	}

	// Times that are not finite are refused and leave the pixel alone.
	for (double bad : {NAN, INFINITY, -INFINITY})
	{
		int32 x = 77;
		EXPECT_FALSE (scale->timeToPixel (scaleSeconds (bad), x));
		EXPECT_EQ (x, 77);
		EXPECT_FALSE (scale->secondsToPixel (bad, x));
		EXPECT_EQ (x, 77);
	}
}

TEST (TimeScale, TheLinearMapChangesWithZoomAndScrollAndAMusicalZoomHasNone)
{
	// What keeps pixels (a view's event rectangles) compares the maps: equal
	// maps give equal pixels, a zoom, a scroll or an offset changes the map.
	TransportScope scope;
	auto scale = scaleOf (0., 600., 0.1);
	PTimeLinearMap first;
	ASSERT_TRUE (scale->getLinearMap (first));
	PTimeLinearMap again;
	ASSERT_TRUE (scale->getLinearMap (again));
	EXPECT_EQ (first, again);
	const auto changed = [&] (const char* what) {
		PTimeLinearMap now;
		EXPECT_TRUE (scale->getLinearMap (now)) << what;
		EXPECT_NE (now, first) << what;
		first = now;
	};
	scale->setUnitsPerPixel (0.2);
	changed ("zoom");
	scale->setStart (scaleSeconds (12.));
	changed ("scroll");
	scale->setPixelOffset (9);
	changed ("offset");
	// A musical zoom's start moves with the tempo: no map.
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	scale->setTracks (tempo.get (), signature.get ());
	scale->setMusicalZoomDomain ();
	PTimeLinearMap musical = first;
	EXPECT_FALSE (scale->getLinearMap (musical));
	EXPECT_EQ (musical, first) << "left alone";
	// The seconds forms still convert through the tempo.
	int32 x = 0, y = 0;
	ASSERT_TRUE (scale->timeToPixel (scaleSeconds (30.), x));
	ASSERT_TRUE (scale->secondsToPixel (30., y));
	EXPECT_EQ (x, y);
	TTime back (secondsDomain, 0.);
	scale->pixelToTime (x, back);
	EXPECT_DOUBLE_EQ (scale->secondsAt (x), back.getValue ());
}

TEST (TimeScale, ZoomStaysWithinItsLimits)
{
	TransportScope scope;
	const struct
	{
		double end;
		double asked;
		double expected;
	} cases[] = {
	    {0., 1e-12, 1. / 2147483647.},       // an empty range: the 32-bit bound
	    {0., 1e9, 100000.},                  // the zoomed-out limit
	    {3600., 1e-12, 3600. / 2147483647.}, // the whole range fits 2^31 - 1 pixels
	    {3600., 0.5, 0.5},
	    {3600., -1., 3600. / 2147483647.},
	};
	for (const auto& c : cases)
	{
		auto scale = scaleOf (0., c.end, 0.05);
		scale->setUnitsPerPixel (c.asked);
		EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), c.expected) << c.end << " " << c.asked;
	}

	auto scale = scaleOf (0., 3600., 0.05);
	for (double bad : {NAN, INFINITY, -INFINITY})
	{
		scale->setUnitsPerPixel (bad);
		scale->setMaxUnitsPerPixel (bad);
		scale->setMinUnitsPerPixel (bad);
	}
	EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), 0.05) << "non-finite zooms are ignored";
	EXPECT_DOUBLE_EQ (scale->getMaxUnitsPerPixel (), 100000.);

	// A maximum below the zoom pulls it out; one below the minimum is refused.
	scale->setMaxUnitsPerPixel (0.01);
	EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), 0.01);
	scale->setMaxUnitsPerPixel (scale->getMinUnitsPerPixel () / 2);
	EXPECT_DOUBLE_EQ (scale->getMaxUnitsPerPixel (), 0.01);
	// A minimum at or above the maximum, or 0, is refused.
	const double minimum = scale->getMinUnitsPerPixel ();
	scale->setMinUnitsPerPixel (0.02);
	scale->setMinUnitsPerPixel (0.);
	EXPECT_DOUBLE_EQ (scale->getMinUnitsPerPixel (), minimum);
	scale->setMinUnitsPerPixel (0.005);
	EXPECT_DOUBLE_EQ (scale->getLowerBound (), 0.005);
	scale->setUnitsPerPixel (0.001);
	EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), 0.005);

	// The project window's stored zoom: pixels per second.
	scale->setMaxUnitsPerPixel (100000.);
	scale->setPixelsPerSecond (25.);
	EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), 0.04);
	EXPECT_DOUBLE_EQ (scale->getPixelsPerSecond (), 25.);
	for (double bad : {0., -3., double (NAN)})
		scale->setPixelsPerSecond (bad);
	EXPECT_DOUBLE_EQ (scale->getPixelsPerSecond (), 25.);
}

TEST (TimeScale, ZoomValueMapsTheLimitsAndAsksTheController)
{
	TransportScope scope;
	auto controller = IPtr<RecordingController>::adopt (new RecordingController);
	PTimeScale* scale = controller->getTimeScale ();
	scale->setEnd (scaleSeconds (3600.));
	scale->setUnitsPerPixel (0.);
	PTimeScaleValue* zoom = scale->getZoomValue ();
	EXPECT_EQ (zoom->getValue (), 1000) << "zoomed in to the lower bound";
	scale->setUnitsPerPixel (1e9);
	EXPECT_EQ (zoom->getValue (), 0) << "zoomed out";

	const double lower = scale->getLowerBound ();
	const double upper = scale->getMaxUnitsPerPixel ();
	// The middle of the control: lower bound + (maximum - lower bound) / 35.
	zoom->setValueAndNotify (500);
	ASSERT_EQ (controller->zooms.size (), 1u);
	EXPECT_TRUE (controller->zooms[0].notify);
	EXPECT_EQ (controller->zooms[0].hookFlag, 2);
	EXPECT_NEAR (controller->zooms[0].unitsPerPixel, lower + (upper - lower) / 35., 1e-6);
	EXPECT_DOUBLE_EQ (scale->getUnitsPerPixel (), upper) << "the controller sets the zoom, not the value";

	// A move by less than a ten-thousandth of the zoom does not ask.
	scale->setUnitsPerPixel (controller->zooms[0].unitsPerPixel * 1.00005);
	controller->zooms.clear ();
	zoom->setValueAndNotify (500);
	EXPECT_TRUE (controller->zooms.empty ());

	// The control's edit brackets are a zoom gesture of the controller.
	zoom->beginEdit ();
	zoom->endEdit (true);
	EXPECT_EQ (controller->gestures, (std::vector<bool>{true, false}));
	EXPECT_FALSE (controller->isZooming ());
}

TEST (TimeScale, DisplayFormatFollowsTheTransportDevice)
{
	TransportScope scope;
	scope.transport.setFormat (TTimeDomain::kFrames25);
	auto controller = IPtr<RecordingController>::adopt (new RecordingController);
	PTimeScale* scale = controller->getTimeScale ();
	EXPECT_EQ (scale->getTimeDomain ().getType (), TTimeDomain::kFrames25) << "taken at construction";

	// A change of the device's format reaches the scale.
	scope.transport.setFormat (TTimeDomain::kSamples);
	EXPECT_EQ (scale->getTimeDomain ().getType (), TTimeDomain::kSamples);
	EXPECT_DOUBLE_EQ (scale->getTimeDomain ().getPeriod (), 1. / 44100.);
	// Suspended, the scale keeps its format; the skip mark swallows one.
	scale->suspend ();
	scope.transport.setFormat (TTimeDomain::kSeconds);
	EXPECT_EQ (scale->getTimeDomain ().getType (), TTimeDomain::kSamples);
	scale->resume ();
	scale->setFlag (PTimeScale::kSkipFormatNotice, true);
	scope.transport.setFormat (TTimeDomain::kFrames30);
	EXPECT_EQ (scale->getTimeDomain ().getType (), TTimeDomain::kSamples);
	EXPECT_FALSE (scale->getFlags () & PTimeScale::kSkipFormatNotice);
	scope.transport.setFormat (TTimeDomain::kSeconds);
	EXPECT_EQ (scale->getTimeDomain ().getType (), TTimeDomain::kSeconds);

	// Without the global flag the scale takes other formats too; with it a
	// root scale with a controller keeps the device's.
	const struct
	{
		bool global;
		int32 asked;
		int32 shown;
	} cases[] = {
	    {false, TTimeDomain::kSamples, TTimeDomain::kSamples}, {false, TTimeDomain::kFeet16mm, TTimeDomain::kFeet16mm},
	    {true, TTimeDomain::kSamples, TTimeDomain::kSeconds},  {true, TTimeDomain::kFrames24, TTimeDomain::kSeconds},
	    {false, TTimeDomain::kTicks, TTimeDomain::kSeconds}, // a musical display is not built
	};
	for (const auto& c : cases)
	{
		PTimeScale::setFollowGlobalDisplayFormat (c.global);
		scale->setDisplayFormat (TTimeDomain::kSeconds);
		scale->setDisplayFormat (c.asked);
		EXPECT_EQ (scale->getTimeDomain ().getType (), c.shown) << c.global << " " << c.asked;
	}
	PTimeScale::setFollowGlobalDisplayFormat (true);
	// A scale without controller follows nothing.
	auto free = IPtr<PTimeScale>::adopt (new PTimeScale);
	free->setDisplayFormat (TTimeDomain::kSamples);
	EXPECT_EQ (free->getTimeDomain ().getType (), TTimeDomain::kSamples);
	scope.transport.setFormat (TTimeDomain::kFrames25);
	EXPECT_EQ (free->getTimeDomain ().getType (), TTimeDomain::kSamples);
	// The controller going away lets the format value go.
	controller = nullptr;
	scope.transport.setFormat (TTimeDomain::kSeconds);
}

TEST (TimeScale, AFollowingScaleTakesItsParentsZoomRangeAndDomain)
{
	TransportScope scope;
	auto parent = scaleOf (0., 600., 0.1);
	parent->setPixelOffset (4);
	auto child = IPtr<PTimeScale>::adopt (new PTimeScale (parent.get ()));
	EXPECT_DOUBLE_EQ (child->getUnitsPerPixel (), 0.1);
	EXPECT_EQ (child->getPixelOffset (), 4);
	EXPECT_DOUBLE_EQ (child->getEnd ().seconds (), 600.);

	parent->setEnd (scaleSeconds (900.));
	parent->setUnitsPerPixel (0.2);
	EXPECT_DOUBLE_EQ (child->getUnitsPerPixel (), 0.2);
	EXPECT_DOUBLE_EQ (child->getEnd ().seconds (), 900.);
	parent->setFlag (PTimeScale::kGridSnap, false);
	parent->setUnitsPerPixel (0.3);
	EXPECT_FALSE (child->getFlags () & PTimeScale::kGridSnap);

	// The musical zoom domain follows too, and the zoom converts.
	auto tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	parent->setTracks (tempo.get (), signature.get ());
	parent->setMusicalZoomDomain ();
	EXPECT_TRUE (parent->isMusicalLinear ());
	EXPECT_TRUE (child->isMusicalLinear ());
	// 0.3 s per pixel at 120 bpm: 0.6 quarters of 480 ticks.
	EXPECT_NEAR (parent->getUnitsPerPixel (), 288., 1e-9);
	EXPECT_NEAR (child->getUnitsPerPixel (), 288., 1e-9);
	parent->setTimeZoomDomain ();
	EXPECT_TRUE (child->isTimeLinear ());
	EXPECT_NEAR (child->getUnitsPerPixel (), 0.3, 1e-12);

	// A copy keeps the parent and its own values.
	auto copy = IPtr<PTimeScale>::adopt (child->clone ());
	EXPECT_EQ (copy->getParent (), parent.get ());
	EXPECT_NE (copy->getZoomValue (), child->getZoomValue ());
	parent->setUnitsPerPixel (0.4);
	EXPECT_DOUBLE_EQ (copy->getUnitsPerPixel (), 0.4);
}

TEST (TimeScaleGrid, StepLevelsAndLabelsPerDisplayType)
{
	TransportScope scope;
	// o: display units spanned by 10 pixels.
	const struct
	{
		int32 type;
		double o;
		double step;
		int32 subdivision;
		int32 half;
	} cases[] = {
	    {TTimeDomain::kSeconds, 0.5, 1., 10, 5},
	    {TTimeDomain::kSeconds, 0.005, 0.01, 10, 5},
	    {TTimeDomain::kSeconds, 3., 5., 12, 6},
	    {TTimeDomain::kSeconds, 100., 120., 5, 0},
	    {TTimeDomain::kSeconds, 1e6, 86400., 24, 12},
	    {TTimeDomain::kFrames25, 0.5, 1., 25, 5},
	    {TTimeDomain::kFrames25, 1., 5., 5, 0},
	    {TTimeDomain::kFrames25, 0.005, 0.0125, 10, 5},
	    {TTimeDomain::kFrames25, 30., 50., 5, 0},   // beyond a second: 2 s rows
	    {TTimeDomain::kFrames25, 400., 500., 6, 3}, // 16 s: the 20 s row
	    {TTimeDomain::kFrames30, 5., 10., 3, 1},
	    {TTimeDomain::kFrames24, 2., 6., 4, 0},
	    // Beyond a day per 10 pixels: the one-frame fallback grid.
	    {TTimeDomain::kFrames25, 2.5e7, 1., 0, 0},
	    {TTimeDomain::kSamples, 30., 50., 5, 0},
	    {TTimeDomain::kSamples, 1., 1., 10, 5},
	    {TTimeDomain::kSamples, 150., 200., 5, 0},
	    {TTimeDomain::kSamples, 8., 10., 10, 5},
	    {TTimeDomain::kFeet16mm, 0.5, 1., 10, 5},
	    {TTimeDomain::kFeet16mm, 15., 20., 8, 4},
	    {TTimeDomain::kFeet35mm, 3., 4., 8, 4},
	};
	for (const auto& c : cases)
	{
		auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
		scale->setDisplayFormat (c.type);
		scale->setUnitsPerPixel (c.o * scale->getTimeDomain ().getPeriod () / 10.);
		EXPECT_DOUBLE_EQ (scale->getGridStep (), c.step) << c.type << " " << c.o;
		EXPECT_EQ (scale->getGridSubdivision (), c.subdivision) << c.type << " " << c.o;
		EXPECT_EQ (scale->getGridHalf (), c.half) << c.type << " " << c.o;
	}

	// A new scale: lines every second, level 2 every 5 s, level 3 every 10 s,
	// labels on every fifth line (100 pixels apart).
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	const int32 levels[] = {3, 1, 1, 1, 1, 2, 1, 1, 1, 1, 3};
	for (int32 i = 0; i <= 10; i++)
		EXPECT_EQ (scale->getGridLevel (i), levels[i]) << i;
	EXPECT_EQ (scale->getGridLevel (-5), 2) << "negative multiples count";
	EXPECT_EQ (scale->getGridLevel (-10), 3);
	EXPECT_EQ (scale->getLabelInterval (), 5);
	int32 x = 0, level = 0;
	EXPECT_TRUE (scale->getGridLine (3, x, level));
	EXPECT_EQ (x, 60);
	EXPECT_EQ (level, 1);
	// Zoomed in so far that one line is over 90 pixels away: every line.
	scale->setUnitsPerPixel (0.001);
	EXPECT_EQ (scale->getLabelInterval (), 1);
}

TEST (TimeScaleGrid, DrawsLevelsInTheirColoursAtLeastSixPixelsApart)
{
	TransportScope scope;
	const UColor* colours = PTimeScale::getColorSet (0);
	const uint32 level1 = colours[1].getARGB ();
	const uint32 level2 = colours[2].getARGB ();
	const uint32 level3 = colours[3].getARGB ();
	EXPECT_EQ (level3, 0xFF8C8C8Cu) << "the fallbacks until the skin's are read";

	// 20 pixels per second from 0 to 200.
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	std::vector<ScaleLine> expected;
	for (int32 i = 0; i < 10; i++)
		expected.push_back ({i * 20, i == 0 ? level3 : i == 5 ? level2 : level1});
	EXPECT_EQ (scaleDrawGrid (*scale, URect (0, 0, 200, 50), 0), expected);
	// From level 2 on: the second and tenth.
	EXPECT_EQ (scaleDrawGrid (*scale, URect (0, 0, 200, 50), 2), (std::vector<ScaleLine>{{0, level3}, {100, level2}}));
	EXPECT_TRUE (scaleDrawGrid (*scale, URect (0, 0, 200, 50), 4).empty ());
	// A start that is not a line, and a pixel offset.
	scale->setPixelOffset (5);
	scale->setStart (scaleSeconds (0.5));
	const std::vector<ScaleLine> shifted = scaleDrawGrid (*scale, URect (0, 0, 100, 50), 0);
	ASSERT_EQ (shifted.size (), 5u);
	EXPECT_EQ (shifted[0].x, 15);
	EXPECT_EQ (shifted[4].x, 95);

	// Lines closer than 6 pixels are skipped whatever their level: at
	// 0.0125 frames per 10 pixels of 25 fps, lines 8 pixels apart draw; at
	// the one-frame fallback beyond a day per 10 pixels a 4,000-pixel view
	// gets a line every 6 pixels (and the walk does not visit every frame).
	auto frames = IPtr<PTimeScale>::adopt (new PTimeScale);
	frames->setDisplayFormat (TTimeDomain::kFrames25);
	frames->setUnitsPerPixel (1e5);
	ASSERT_EQ (frames->getGridSubdivision (), 0);
	const std::vector<ScaleLine> fallback = scaleDrawGrid (*frames, URect (0, 0, 4000, 50), 0);
	ASSERT_FALSE (fallback.empty ());
	EXPECT_EQ (fallback.front ().x, 0);
	for (size_t i = 1; i < fallback.size (); i++)
		EXPECT_EQ (fallback[i].x - fallback[i - 1].x, 6) << i;
	EXPECT_TRUE (scaleDrawGrid (*frames, URect (0, 0, 4000, 50), 2).empty ()) << "it has no level 2 or 3";
}

TEST (TimeScaleSnapping, QuantizeStepsAndModes)
{
	TransportScope scope;
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	// Display, snap row (-1: no snap value), step in display units.
	const struct
	{
		int32 type;
		int32 row;
		double step;
	} steps[] = {
	    {TTimeDomain::kSeconds, -1, 1.},  {TTimeDomain::kSeconds, 0, 0.001},  {TTimeDomain::kFrames25, 0, 0.0125},
	    {TTimeDomain::kFrames25, 5, 25.}, {TTimeDomain::kFrames2997, 5, 30.}, {TTimeDomain::kFeet16mm, 4, 40.},
	    {TTimeDomain::kFeet35mm, 4, 64.}, {TTimeDomain::kSamples, 3, 44100.}, {TTimeDomain::kSamples, 2, 100.},
	    {TTimeDomain::kSamples, 4, 0.}, // past its rows
	    {TTimeDomain::kSeconds, 7, 0.},
	};
	for (const auto& c : steps)
	{
		auto each = IPtr<PTimeScale>::adopt (new PTimeScale);
		if (c.row >= 0)
		{
			// A remembered row is taken as stored (edited settings may hold
			// one past the format's rows).
			PTimeScaleSnapValue* rows = each->getSnapValue ();
			each->setDisplayFormat (c.type == TTimeDomain::kSeconds ? TTimeDomain::kSamples : TTimeDomain::kSeconds);
			rows->setRememberedRow (PTimeScaleSnapValue::categoryOf (c.type), c.row);
		}
		each->setDisplayFormat (c.type);
		EXPECT_DOUBLE_EQ (each->getQuantizeStep (), c.step) << c.type << " " << c.row;
	}
	auto samples = IPtr<PTimeScale>::adopt (new PTimeScale);
	samples->setDisplayFormat (TTimeDomain::kSamples);
	EXPECT_DOUBLE_EQ (samples->getQuantizeStep (), 44100.) << "no snap value: one second";

	// Quantizing a seconds display (step 1 s), modes 0 nearest, 1 down, 2 up.
	const struct
	{
		double time;
		int32 mode;
		double result;
	} quantize[] = {
	    {2.4, 0, 2.}, {2.5, 0, 3.}, {2.6, 1, 2.},  {3., 1, 3.},   // on a point: down keeps it
	    {3., 2, 4.},  {2.2, 2, 3.}, {-0.7, 0, 0.}, {-2.5, 1, 0.}, // never negative
	};
	for (const auto& c : quantize)
	{
		TTime time = scaleSeconds (c.time);
		EXPECT_TRUE (scale->quantizeTime (time, c.mode));
		EXPECT_DOUBLE_EQ (time.getValue (), c.result) << c.time << " " << c.mode;
	}
	// In the time's own domain: 2.4 s as samples goes to 2 s.
	TTime asSamples (TTimeDomain::kSamples, 48000., 2.4 * 48000.);
	scale->quantizeTime (asSamples, 0);
	EXPECT_DOUBLE_EQ (asSamples.getValue (), 96000.);
	// Mend: a step of 0 leaves the time alone instead of dividing by it.
	auto past = IPtr<PTimeScale>::adopt (new PTimeScale);
	past->getSnapValue ()->setRememberedRow (PTimeScaleSnapValue::kSampleRows, 4);
	past->setDisplayFormat (TTimeDomain::kSamples);
	TTime kept = scaleSeconds (1.3);
	EXPECT_FALSE (past->quantizeTime (kept, 0));
	EXPECT_DOUBLE_EQ (kept.getValue (), 1.3);

	// Grid snapping without the snap value: the grid lines (1 s here),
	// half way goes to the later one.
	const struct
	{
		double time;
		int32 mode;
		double result;
	} grid[] = {{2.5, 0, 3.}, {2.4, 0, 2.}, {2.6, 1, 2.}, {2.6, 2, 3.}, {2., 1, 2.}};
	for (const auto& c : grid)
	{
		TTime time = scaleSeconds (c.time);
		EXPECT_TRUE (scale->snapToGrid (time, c.mode, false));
		EXPECT_DOUBLE_EQ (time.getValue (), c.result) << c.time << " " << c.mode;
	}
	// With the snap value it quantizes to its row (10 ms here).
	scale->getSnapValue ()->UIntValue::setValue (1);
	TTime fine = scaleSeconds (2.4449);
	scale->snapToGrid (fine, 0, true);
	EXPECT_NEAR (fine.getValue (), 2.44, 1e-12);
}

TEST (TimeScaleSnapping, PointsCountFromTheDisplayOriginOfALinkedScale)
{
	TransportScope scope;
	scope.transport.origin = scaleSeconds (0.25);
	auto controller = IPtr<RecordingController>::adopt (new RecordingController);
	PTimeScale* linked = controller->getTimeScale ();
	TTime time = scaleSeconds (1.6);
	linked->quantizeTime (time, 0);
	EXPECT_DOUBLE_EQ (time.getValue (), 1.75) << "shown as 2 s";
	// Independent of the transport the scale counts from its own origin (0).
	controller->setControllerFlag (PTimeEditController::kTransportIndependent, true);
	time = scaleSeconds (1.6);
	linked->quantizeTime (time, 0);
	EXPECT_DOUBLE_EQ (time.getValue (), 2.);
	// The grid drawn by a linked scale stands on the shown seconds.
	controller->setControllerFlag (PTimeEditController::kTransportIndependent, false);
	const std::vector<ScaleLine> lines = scaleDrawGrid (*linked, URect (0, 0, 60, 20), 0);
	ASSERT_EQ (lines.size (), 3u);
	EXPECT_EQ (lines[0].x, 15);
	EXPECT_EQ (lines[1].x, 35);
}

TEST (TimeScaleSnapping, TheSnapValueRemembersARowPerFormat)
{
	TransportScope scope;
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	PTimeScaleSnapValue* rows = scale->getSnapValue ();
	ASSERT_EQ (rows->count (), 4);
	EXPECT_EQ (rows->getValue (), 3);
	EXPECT_EQ (std::string (String (rows->getStringAt (3)).text8 ()), "1000 ms");
	scale->setDisplayFormat (TTimeDomain::kFrames25);
	ASSERT_EQ (rows->count (), 6);
	EXPECT_EQ (rows->getValue (), 3);
	rows->setValue (1);
	scale->setDisplayFormat (TTimeDomain::kFrames30);
	EXPECT_EQ (rows->getValue (), 1) << "another frame rate keeps the rows";
	scale->setDisplayFormat (TTimeDomain::kSeconds);
	scale->setDisplayFormat (TTimeDomain::kFrames25);
	EXPECT_EQ (rows->getValue (), 1);
	scale->setDisplayFormat (TTimeDomain::kSamples);
	ASSERT_EQ (rows->count (), 4);
	EXPECT_EQ (std::string (String (rows->getStringAt (3)).text8 ()), "44100 samples");
}

TEST (TimeSnapper, SnapsPixelsOnlyWhileTheSwitchIsOn)
{
	TransportScope scope;
	auto controller = IPtr<RecordingController>::adopt (new RecordingController);
	auto unit = IPtr<PEditUnitController>::adopt (new PEditUnitController);
	controller->addUnitController (unit.get ());
	auto snapper = IPtr<PTimeSnapper>::adopt (new PTimeSnapper (unit.get ()));
	EXPECT_EQ (snapper->getTimeScale (), controller->getTimeScale ());
	EXPECT_EQ (snapper->getModeValue (), nullptr);

	int32 x = 47; // 2.35 s at 20 pixels per second
	EXPECT_TRUE (snapper->snapPixel (x, nullptr));
	EXPECT_EQ (x, 47) << "no snap switch";
	auto snap = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	controller->setSnapSwitch (snap.get ());
	EXPECT_TRUE (snapper->snapPixel (x, nullptr));
	EXPECT_EQ (x, 47) << "switched off";
	snap->setValue (1);
	EXPECT_TRUE (snapper->snapPixel (x, nullptr));
	EXPECT_EQ (x, 40) << "to the nearest second";
	TTime time = scaleSeconds (2.6);
	EXPECT_TRUE (snapper->snapTime (time, nullptr, 1));
	EXPECT_DOUBLE_EQ (time.getValue (), 2.);
	controller->setSnapSwitch (nullptr);
}
