#include "model/math/mbeziercurve.h"

#include "model/math/beziertestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The device hears the pen colour, then a move and a line a chord: the
// plain curve, the fan and the dashes as the model's chords give them.
TEST (MBezierCurveDrawing, ALineForEveryChordInGreen)
{
	using beziertest::bezierOf;
	uitest::RecordingDrawDevice device;
	auto arch = bezierOf ({0, 0}, {0, 100}, {100, 100}, {100, 0});
	arch->draw (device, 3, 1);
	std::vector<std::string> calls = device.take ();
	ASSERT_EQ (calls.size (), 1u + 2 * 16);
	EXPECT_EQ (calls[0].rfind ("setPenColor 15", 0), 0u) << calls[0];
	EXPECT_EQ (calls[1], "moveTo 0,0");
	EXPECT_EQ (calls.back (), "lineTo 100,0");
	arch->draw (device, 2, 3);
	EXPECT_EQ (device.take ().size (), 1u + 3 * 2 * 8);

	// Dashes of 24 along 96 pixels in 16 chords of 6.
	auto even = bezierOf ({0, 0}, {32, 0}, {64, 0}, {96, 0});
	even->drawDashed (device, 3, 24);
	calls = device.take ();
	const std::vector<int32> drawnEnds = {6, 12, 18, 24, 48, 54, 60, 66, 72, 96};
	ASSERT_EQ (calls.size (), 1u + 2 * drawnEnds.size ());
	for (size_t i = 0; i < drawnEnds.size (); i++)
		EXPECT_EQ (calls[2 + 2 * i], "lineTo " + std::to_string (drawnEnds[i]) + ",0") << i;
	even->drawDashed (device, 3, 0); // no dash length: solid
	EXPECT_EQ (device.take ().size (), 1u + 2 * 16);
}
