/*
 * Tests the pin mapping, the ordering and equality of pins, and both stored forms of a scale.
 * Small helpers build scales from number pairs, and feed raw bytes to load under a chosen class
 * version. That lets one stored body stand for older versions too, and lets damaged bodies be
 * written by hand.
 */
#include "audio/clips/paudiowarpscale.h"

#include "storage/fattributes.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

/** A body archive reading as a stored class version. */
struct VersionArchive : vdtest::BodyArchive
{
	// load branches on this version, so setting it is enough to read a body by the older rules.
	VersionArchive (FStream* stream, int32 classVersion) : BodyArchive (stream, false) { version = classVersion; }
};

bool loadAs (PAudioWarpScale& scale, const std::vector<uint8>& bytes, int32 version)
{
	FMemoryStream stream;
	vdtest::fill (stream, bytes);
	// The byte tables in the tests have their low byte first.
	stream.byteOrder = kLittleEndian;
	VersionArchive archive (&stream, version);
	return scale.load (archive);
}

// Pins go in through insertPin alone, so they may be listed in any order and the scale's first and
// last pin stay null.
IPtr<PAudioWarpScale> scaleOf (std::initializer_list<std::pair<double, double>> pins)
{
	auto scale = adoptPtr (new PAudioWarpScale);
	for (const auto& [position, warped] : pins)
		scale->insertPin (new PWarpTab (position, warped));
	return scale;
}

void appendDouble (std::vector<uint8>& bytes, double value)
{
	uint8 raw[8];
	// Copies the machine's own byte order, which agrees with loadAs on a little-endian host.
	std::memcpy (raw, &value, 8);
	bytes.insert (bytes.end (), raw, raw + 8);
}

} // namespace

TEST (AudioWarpScale, PinsMapBothWaysAsTheEdgeCases)
{
	EXPECT_EQ (PWarpTab ().position, -1.);
	EXPECT_EQ (PWarpTab ().warped, -1.);
	EXPECT_EQ (PWarpTab ().quantOffset, 0.);
	auto sorted = scaleOf ({{10, 1}, {5, 2}});
	EXPECT_EQ (sorted->getPin (0)->position, 5.);
	EXPECT_EQ (sorted->getPin (1)->position, 10.);

	const struct
	{
		std::initializer_list<std::pair<double, double>> pins;
		bool fromPosition;
		double in, out;
	} cases[] = {
	    {{}, true, 123., 123.},
	    {{{100, 200}}, true, 5., 200.},
	    {{{100, 200}}, false, 5., 100.},
	    {{{0, 0}, {100, 200}}, true, 50., 100.},
	    {{{0, 0}, {100, 200}}, true, 150., 300.},
	    {{{0, 0}, {100, 200}}, false, 300., 150.},
	    {{{0, 0}, {100, 200}, {200, 300}}, true, 250., 300.},
	    {{{0, 0}, {100, 200}, {200, 300}}, true, 150., 250.},
	    {{{0, 0}, {100, 200}, {200, 300}}, true, -10., 0.},
	    {{{0, 0}, {100, 200}, {200, 300}}, false, 250., 150.},
	    {{{0, 0}, {100, 200}, {200, 300}}, true, 100., 200.},
	    // Two pins at one position: no division by a segment of no length.
	    {{{50, 10}, {50, 20}}, true, 80., 10.},
	    {{{0, 0}, {50, 10}, {50, 20}, {90, 30}}, true, 50., 10.},
	};
	// Two pins extend their line, so 150 gives 300. Three pins hold the last value, so 250 gives
	// 300 as well, and -10, below the first, gives 0.
	for (const auto& c : cases)
	{
		auto scale = scaleOf (c.pins);
		const double out = c.fromPosition ? scale->mapPositionToWarped (c.in) : scale->mapWarpedToPosition (c.in);
		EXPECT_DOUBLE_EQ (out, c.out) << c.pins.size () << " pins, " << c.in;
		EXPECT_TRUE (std::isfinite (out));
	}

	// Through a context in samples at the warped domain's rate: offsets as they are.
	auto scale = scaleOf ({{0, 0}, {100, 200}});
	PWarpContext context (scale.get ());
	// Equal to the warped domain, so that side needs no conversion. If the position domain is at
	// 44100 too, 70 goes to 140 and back.
	context.setDomain (TTimeDomain (TTimeDomain::kSamples, 44100.));
	EXPECT_NEAR (scale->warpedToSource (context, scale->sourceToWarped (context, 70.)), 70., 1e-6);
	EXPECT_NEAR (context.unwarp (context.warp (70.)), 70., 1e-6) << "the context chains the scale";
}

TEST (AudioWarpScale, PinsCompareInATotalOrderAndScalesByPrefix)
{
	PWarpTab a (5, 1), b (5, 2);
	EXPECT_EQ (a.compare (&b), -1);
	EXPECT_EQ (b.compare (&a), 1) << "two pins at one position no longer each compare less";
	EXPECT_EQ (a.compare (&a), 0);
	PWarpTab nan (std::numeric_limits<double>::quiet_NaN (), 0);
	// Comparing the pin with itself shows that equality looks at the fields, not at the address.
	EXPECT_FALSE (nan.isEqual (&nan));
	auto shorter = scaleOf ({{0, 0}, {10, 20}});
	auto longer = scaleOf ({{0, 0}, {10, 20}, {30, 40}});
	EXPECT_TRUE (shorter->isEqual (longer.get ()));
	// The third pin finds nothing at index 2 of the shorter scale.
	EXPECT_FALSE (longer->isEqual (shorter.get ()));
	// No pins means nothing to check, so an empty scale equals any other scale in this direction.
	EXPECT_TRUE (PAudioWarpScale ().isEqual (longer.get ()));
	PAudioWarpScale copy (*longer);
	EXPECT_TRUE (copy.isEqual (longer.get ()) && longer->isEqual (&copy));
	// The source has null ends, so these come from the copy's own pins.
	EXPECT_EQ (copy.getFirstPin (), copy.getPin (0));
	EXPECT_EQ (copy.getLastPin (), copy.getPin (2));
}

TEST (AudioWarpScale, BothStoredFormsRoundTripWithTheBytesPinned)
{
	auto scale = scaleOf ({{0, 0}, {100, 200}, {200, 300}});
	// quantOffset is the last field compared and no other pin shares this position, so the order
	// still holds.
	scale->getPin (1)->quantOffset = 0.5;
	bool ok = false;
	const std::vector<uint8> bytes = vdtest::storeBody (*scale, kLittleEndian, &ok);
	ASSERT_TRUE (ok);
	ASSERT_EQ (bytes.size (), 108u) << "4 + 3 x 16 + 4 x 8 + 3 x 8";
	// Low bytes come first: 100.0 is 0x4059000000000000 and so ends in 5940. The 0.5 offset,
	// ending in E03F, stands in the last row, behind the four ones.
	EXPECT_EQ (vdtest::hexOf (bytes),
	           "03000000"
	           "0000000000000000" "0000000000000000"
	           "0000000000005940" "0000000000006940"
	           "0000000000006940" "0000000000C07240"
	           "000000000000F03F" "000000000000F03F" "000000000000F03F" "000000000000F03F"
	           "0000000000000000" "000000000000E03F" "0000000000000000");
	for (int32 version : {2, 1, 0})
	{
		PAudioWarpScale read;
		// Version 0 gets only the count and pins, 4 + 48 = 52 bytes. Version 1 gets the whole body
		// and leaves the 24 bytes of offsets unread, so its offsets stay 0.
		ASSERT_TRUE (loadAs (read, version == 0 ? std::vector<uint8> (bytes.begin (), bytes.begin () + 52) : bytes,
		                     version));
		ASSERT_EQ (read.countPins (), 3) << version;
		EXPECT_EQ (read.getPin (2)->warped, 300.);
		EXPECT_EQ (read.getPin (1)->quantOffset, version == 2 ? 0.5 : 0.) << version;
		EXPECT_EQ (read.getLastPin () != nullptr, version > 0);
	}
	// The attribute form: the pins in the list "WarpTab".
	auto attributes = adoptPtr (new FAttributes);
	ASSERT_TRUE (scale->storeAttributes (*attributes));
	EXPECT_EQ (attributes->countList ("WarpTab"), 3);
	PAudioWarpScale back;
	ASSERT_TRUE (back.loadAttributes (*attributes));
	// Both directions are needed, since one alone would also accept a mere prefix.
	EXPECT_TRUE (back.isEqual (scale.get ()) && scale->isEqual (&back));
	EXPECT_EQ (back.getPin (1)->quantOffset, 0.5);
	auto pin = adoptPtr (new FAttributes);
	ASSERT_TRUE (scale->getPin (2)->storeAttributes (*pin));
	PWarpTab read;
	ASSERT_TRUE (read.loadAttributes (*pin));
	EXPECT_TRUE (read.isEqual (scale->getPin (2)));
}

TEST (AudioWarpScale, ALyingCountOrPinsThatAreNoNumbersAreRefused)
{
	// A count of a million pins in 20 bytes: refused before reading.
	std::vector<uint8> lying = {0x40, 0x42, 0x0F, 0x00};
	// One pin's worth of data: 16 bytes are left after the count, and 16 / 16 allows a count of 1
	// at most.
	appendDouble (lying, 1.);
	appendDouble (lying, 2.);
	PAudioWarpScale scale;
	EXPECT_FALSE (loadAs (scale, lying, 2));
	EXPECT_EQ (scale.countPins (), 0);
	// A negative count.
	EXPECT_FALSE (loadAs (scale, {0xFF, 0xFF, 0xFF, 0xFF}, 2));
	// A pin of NaN and one of infinity are dropped; the rest keeps its offsets' order rule.
	std::vector<uint8> odd = {0x03, 0x00, 0x00, 0x00};
	// Read in pairs these are the pins (0, 0), (NaN, 5) and (10, infinity), of which only the
	// first is finite.
	for (double v : {0., 0., std::numeric_limits<double>::quiet_NaN (), 5., 10., std::numeric_limits<double>::infinity ()})
		appendDouble (odd, v);
	for (int32 i = 0; i < 4; i++)
		appendDouble (odd, 1.);
	for (int32 i = 0; i < 3; i++)
		appendDouble (odd, 0.25);
	// Dropped pins do not make the load fail.
	EXPECT_TRUE (loadAs (scale, odd, 2));
	ASSERT_EQ (scale.countPins (), 1);
	EXPECT_EQ (scale.getPin (0)->quantOffset, 0.) << "offsets apply only while every pin was kept";
	// The single pin left gives its warped value 0 for any position.
	EXPECT_EQ (scale.mapPositionToWarped (7.), 0.);
}
