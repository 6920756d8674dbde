/*
 * Checks which brush operations carry the antialias flag, how many bytes the binary form takes and
 * what each stored version restores, then the attribute form. A separate test covers translating
 * and resetting a transform.
 */
#include "ui/graphics/ubrush.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/utransform2d.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

namespace
{

// An archive that reports a stored class version.
struct VersionedArchive : vdtest::BodyArchive
{
	VersionedArchive (FStream* stream, bool writing, int32 storedVersion) : BodyArchive (stream, writing)
	{
		version = storedVersion;
	}
};

} // namespace

TEST (Brush, CopiesAndStoredForm)
{
	UBrush white;
	EXPECT_EQ (white.color, UColor (0xFF00, 0xFF00, 0xFF00, 0xFF00));
	EXPECT_FALSE (white.antialias);

	UBrush smooth (UColor (0x1100, 0x2200, 0x3300, 0xFF00));
	smooth.antialias = true;
	EXPECT_FALSE (UBrush (smooth).antialias);
	EXPECT_FALSE (IPtr<UBrush> (adoptPtr (smooth.clone ()))->antialias);
	UBrush assigned;
	assigned = smooth;
	EXPECT_TRUE (assigned.antialias);
	EXPECT_TRUE (assigned == smooth);
	// Differs from smooth only in the low byte of red (0x1101 against 0x1100), with the same flag,
	// so equality has to compare full 16-bit channels.
	UBrush lowByte (UColor (0x1101, 0x2200, 0x3300, 0xFF00));
	lowByte.antialias = true;
	EXPECT_FALSE (lowByte == smooth);

	auto bytes = vdtest::storeBody (smooth, kLittleEndian);
	// Three colour channels of 2 bytes, two int16, a 4-byte float and a flag that takes 2 bytes:
	// 16 in all.
	ASSERT_EQ (bytes.size (), 6u + 2 + 2 + 4 + 2);
	FMemoryStream current;
	vdtest::fill (current, bytes);
	VersionedArchive currentArchive (&current, false, 2);
	UBrush loaded;
	ASSERT_TRUE (loaded.load (currentArchive));
	EXPECT_TRUE (loaded.antialias);
	// Alpha is not among the stored channels: smooth had 0xFF00, yet the loaded brush ends with
	// 0xFFFF.
	EXPECT_EQ (loaded.color.alpha, 0xFFFF);

	// Version 1 data has no flag: it stays as it was.
	std::vector<uint8> old (bytes.begin (), bytes.end () - 2);
	FMemoryStream stream;
	vdtest::fill (stream, old);
	VersionedArchive archive (&stream, false, 1);
	UBrush olderBrush;
	// The opposite of the default, so a load that reset the flag would be noticed.
	olderBrush.antialias = true;
	ASSERT_TRUE (olderBrush.load (archive));
	EXPECT_TRUE (olderBrush.antialias);

	auto attributes = adoptPtr (new FAttributes);
	smooth.storeAttributes (*attributes);
	UBrush fromAttributes;
	fromAttributes.loadAttributes (*attributes);
	EXPECT_TRUE (fromAttributes.antialias);
	EXPECT_EQ (fromAttributes.color.getARGB (), smooth.color.getARGB ());
}

TEST (Transform2D, ResetAfterOffset)
{
	UTransform2D transform (Point (3, 4));
	transform.translate (Point (1, -1));
	// The translation adds to the constructor's offset: 3 + 1 = 4 and 4 - 1 = 3.
	EXPECT_EQ (transform.offsetX, 4);
	EXPECT_EQ (transform.offsetY, 3);
	transform.reset ();
	EXPECT_EQ (transform.offsetX, 0);
	EXPECT_EQ (transform.offsetY, 0);
	EXPECT_EQ (transform.scaleX, 1);
	EXPECT_EQ (transform.scaleY, 1);
}
