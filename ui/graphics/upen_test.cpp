/*
 * Checks that a pen's fields survive construction, storing and loading, and that its own line
 * pattern moves between pens by assignment but not by copy construction or cloning. The last test
 * then sets such pens on a physical device and reads the recorded back-end calls, which ties the
 * style numbers to the line style record that is really sent.
 */
#include "ui/graphics/upen.h"

#include "core/iptr.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

TEST (Pen, DefaultsAndConstructors)
{
	UPen pen;
	EXPECT_EQ (pen.color.getARGB (), 0xFF000000u);
	EXPECT_EQ (pen.style, UPen::kSolid);
	EXPECT_EQ (pen.width, 1);
	EXPECT_FALSE (pen.antialias);
	UPen thick (UColor (0xFF102030u), 2, true);
	EXPECT_EQ (thick.width, 2);
	EXPECT_TRUE (thick.antialias);
	EXPECT_EQ (UPen (12).color.getARGB (), 0xFFFF0000u);
}

TEST (Pen, StoredBodyAfterTheColour)
{
	UPen pen (UColor (0xFF112233u), 3, true);
	pen.style = UPen::kDotted;
	std::vector<uint8> body = vdtest::storeBody (pen, kLittleEndian);
	UColor color (0xFF112233u);
	std::vector<uint8> colorBody = vdtest::storeBody (color, kLittleEndian);
	// The 14 bytes are 2 + 2 + 4 + 4 + 2: two int16, an int32, a float and the 16-bit flag.
	ASSERT_EQ (body.size (), colorBody.size () + 14);
	const std::vector<uint8> tail (body.begin () + std::ptrdiff_t (colorBody.size ()), body.end ());
	// int16 0, int16 style 1, int32 width 3, float 1.0, bool true (16 bits).
	EXPECT_EQ (tail, (std::vector<uint8> {0, 0, 1, 0, 3, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 1, 0}));
	UPen loaded;
	ASSERT_TRUE (vdtest::loadBody (loaded, body));
	EXPECT_EQ (loaded.style, UPen::kDotted);
	EXPECT_EQ (loaded.width, 3);
	EXPECT_TRUE (loaded.antialias);
	EXPECT_EQ (loaded.color.getARGB (), 0xFF112233u);
}

TEST (Pen, OwnPatternTravelsByAssignmentOnly)
{
	UPen patterned;
	patterned.style = UPen::kPattern;
	patterned.lineStyle.dashCount = 2;
	patterned.lineStyle.dashes[0] = 4;
	patterned.lineStyle.dashes[1] = 2;
	UPen copy (patterned);
	EXPECT_EQ (copy.style, UPen::kPattern);
	EXPECT_EQ (copy.getEffectiveLineStyle ().dashCount, 0); // draws solid
	IPtr<UPen> cloned = adoptPtr (patterned.clone ());
	EXPECT_EQ (cloned->lineStyle.dashCount, 0);
	UPen assigned;
	assigned = patterned;
	EXPECT_EQ (assigned.getEffectiveLineStyle ().dashCount, 2);

	// A device hands the back end the record of each style; unknown styles
	// draw solid.
	struct Case
	{
		int32 style;
		const char* expected;
	};
	const Case cases[] = {{0, "setLineStyle"}, {1, "setLineStyle 1 1"}, {2, "setLineStyle 4 2"}, {7, "setLineStyle"}};
	IPtr<uitest::RecordingBackEnd> backEnd = IPtr<uitest::RecordingBackEnd>::adopt (new uitest::RecordingBackEnd);
	IPtr<UPhysicalDrawDevice> device = IPtr<UPhysicalDrawDevice>::adopt (new UPhysicalDrawDevice);
	device->setBackEnd (backEnd.get ());
	for (const Case& c : cases)
	{
		// Copy construction leaves the pattern empty, so the assignment on the next line is what
		// brings the 4 and 2 dashes over.
		UPen pen (assigned);
		pen = assigned;
		pen.style = c.style;
		backEnd->take ();
		device->setPen (pen);
		std::vector<std::string> calls = backEnd->take ();
		// setPen sends colour, width, line style and antialias in that order, so index 2 is the
		// line style call. The take just before setPen makes the indexes start there.
		ASSERT_GE (calls.size (), 3u);
		EXPECT_EQ (calls[2], c.expected) << c.style;
	}
}
