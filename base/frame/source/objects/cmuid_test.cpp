/*
 * Checks the text forms of the ID against known digits and by round trips. Archive tests compare
 * or load raw body bytes, with archiveString building the expected string encoding, so the stored
 * format itself is pinned down. Further tests cover equality, the strict attribute form and base
 * 32.
 */
#include "objects/cmuid.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sixteen different bytes, so a swapped or lost byte shows up in the digits.
const char kCounting[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::vector<uint8> archiveString (const char* text)
{
	FMemoryStream stream;
	writeStringToStream (String (text), stream);
	return vdtest::bytesOf (stream);
}

TEST (CmUID, StoresItsDigitsAsTextAndReadsThemInAnyCase)
{
	CmUID id (kCounting);
	bool ok = false;
	std::vector<uint8> body = vdtest::storeBody (id, kLittleEndian, &ok);
	EXPECT_TRUE (ok);
	EXPECT_EQ (body, archiveString ("0102030405060708090A0B0C0D0E0F10"));
	for (const char* text : {"0102030405060708090A0B0C0D0E0F10", "0102030405060708090a0b0c0d0e0f10"})
	{
		CmUID loaded;
		EXPECT_TRUE (vdtest::loadBody (loaded, archiveString (text)));
		EXPECT_TRUE (loaded.isEqual (&id)) << text;
	}
	// A short text fills the bytes it has pairs for; others keep their values,
	// and characters that are no digits count 0.
	CmUID partial (kCounting);
	// Five characters make three pairs: FF, then zz as 0, then 1 with a missing low digit as 0x10.
	// Byte 3 has no pair and stays 4.
	EXPECT_TRUE (vdtest::loadBody (partial, archiveString ("FFzz1")));
	char bytes[16];
	partial.toBytes (bytes);
	EXPECT_EQ ((uint8)bytes[0], 0xFF);
	EXPECT_EQ (bytes[1], 0);
	EXPECT_EQ (bytes[2], 0x10);
	EXPECT_EQ (bytes[3], 4);

	String text;
	id.toString (text);
	EXPECT_STREQ (text.text8 (), "0102030405060708090A0B0C0D0E0F10");
	char printed[33];
	EXPECT_EQ (id.print (printed), 32);
	EXPECT_STREQ (printed, "0102030405060708090A0B0C0D0E0F10");
}

TEST (CmUID, EqualByBytesOrderedByAddress)
{
	CmUID a (kCounting), b (kCounting), zero;
	EXPECT_TRUE (a.isEqual (&b));
	EXPECT_FALSE (a.isEqual (&zero));
	// Two live objects have different addresses, so equal bytes still do not give 0.
	EXPECT_NE (a.compare (&b), 0) << "order is by address";
	IPtr<CmUID> copy = IPtr<CmUID>::adopt (a.clone ());
	EXPECT_TRUE (copy->isEqual (&a));
}

TEST (CmUID, AttributeFormWantsExactlyThirtyTwoDigits)
{
	CmUID id (kCounting);
	IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_TRUE (id.storeAttributes (*set));
	CmUID back;
	EXPECT_TRUE (back.loadAttributes (*set));
	EXPECT_TRUE (back.isEqual (&id));
	set->setText8 ("GUID", "0102");
	// Starts from a nonzero ID so that a failed load that altered it would be noticed.
	CmUID kept (kCounting);
	EXPECT_FALSE (kept.loadAttributes (*set));
	EXPECT_TRUE (kept.isEqual (&id));
	set->removeAttribute ("GUID");
	EXPECT_FALSE (kept.loadAttributes (*set));
}

TEST (CmUID, Base32FormRoundTrips)
{
	// 26 characters and the closing zero.
	char text[27];
	CmUID zero;
	zero.toBase32 (text);
	EXPECT_STREQ (text, std::string (26, '0').c_str ());
	// Nonzero at first, so the comparison with zero proves that the old bytes are overwritten.
	CmUID back (kCounting);
	EXPECT_TRUE (back.fromBase32 (text));
	EXPECT_TRUE (back.isEqual (&zero));

	CmUID id (kCounting);
	id.toBase32 (text);
	// Byte 0 (1) gives the lowest bit of the first group; byte 0's bits 5..7
	// and byte 1's low bits (2) the second: 0b00010 << 3 = 16 -> G.
	EXPECT_EQ (text[0], '1');
	EXPECT_EQ (text[1], 'G');
	for (char c : std::string (text))
		EXPECT_TRUE ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'V')) << c;
	CmUID again;
	EXPECT_TRUE (again.fromBase32 (text));
	EXPECT_TRUE (again.isEqual (&id));
	// A text under 26 characters and a null pointer are both refused before any byte is written.
	EXPECT_FALSE (again.fromBase32 ("0123"));
	EXPECT_FALSE (again.fromBase32 (nullptr));
}

} // namespace
