/*
 * Checks keys (hexadecimal text, comparison, cloning, storing, random generation), the ring filled
 * from a temporary folder, and the Base64 functions. Keys are compared with isEqual, so most
 * checks also rely on the rule that equal bytes make equal keys, whatever a key held before.
 */
#include "objects/fencryptionkey.h"

#include "core/iptr.h"
#include "objects/base64.h"
#include "storage/fnpath.h"

#include "vdtest/bodyarchive.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string hexOf (const FEncryptionKey& key)
{
	String text;
	key.toHexString (text);
	return text.text8 ();
}

// Byte i is i * 7 + 1, cut to 8 bits, so a test can tell whether content arrived: byte 1 must be
// 8.
void writeSized (const std::string& path, size_t size)
{
	std::ofstream out (path, std::ios::binary);
	for (size_t i = 0; i < size; i++)
		out.put ((char)(i * 7 + 1));
}

} // namespace

TEST (FEncryptionKeyTest, HexTextRoundTripsAndKeysCompareByBytes)
{
	// 0x0A needs its leading zero in the text, and 0xFF has the high bit set.
	const uint8 bytes[] = {0x0A, 0xFF, 0x30};
	FEncryptionKey key (bytes, 3);
	EXPECT_EQ (key.getLength (), 3);
	EXPECT_EQ (hexOf (key), "0aff30");

	FEncryptionKey back;
	EXPECT_TRUE (back.fromHexString (u"0AfF30"));
	EXPECT_TRUE (back.isEqual (&key));
	EXPECT_FALSE (back.fromHexString (u"0g11")); // refused, unchanged
	EXPECT_TRUE (back.isEqual (&key));
	// The count of 6 ends the reading before "ab".
	EXPECT_TRUE (back.fromHexString (u"0aff30ab", 6));
	EXPECT_TRUE (back.isEqual (&key));

	// A key that once was longer still equals a fresh one with its bytes.
	FEncryptionKey reused ("a much longer key", -1);
	reused.setBytes (bytes, 3);
	EXPECT_TRUE (reused.isEqual (&key));
	FEncryptionKey text ("abc", -1);
	EXPECT_EQ (text.getLength (), 3);
	EXPECT_FALSE (text.isEqual (&key));

	IPtr<FEncryptionKey> copy = IPtr<FEncryptionKey>::adopt (key.clone ());
	EXPECT_TRUE (copy->isEqual (&key));
	FEncryptionKey loaded;
	ASSERT_TRUE (vdtest::loadBody (loaded, vdtest::storeBody (key, kLittleEndian)));
	EXPECT_TRUE (loaded.isEqual (&key));
}

TEST (FEncryptionKeyTest, GeneratedKeysAreRandomBytes)
{
	FEncryptionKey a, b, c;
	ASSERT_TRUE (a.generate (0));
	EXPECT_EQ (a.getLength (), 16);
	ASSERT_TRUE (b.generate (40));
	EXPECT_EQ (b.getLength (), 20);
	// A negative number of digits also gives 16 bytes; two such random keys agree with a chance of
	// 1 in 2^128.
	ASSERT_TRUE (c.generate (-5));
	EXPECT_FALSE (c.isEqual (&a));
	// Not the text of a version-4 UUID: no nibble is fixed. Over many keys
	// the version nibble (byte 6, high half) takes other values than 4.
	bool otherVersion = false;
	for (int i = 0; i < 64 && !otherVersion; i++)
	{
		FEncryptionKey key;
		// 32 digits make 16 bytes, so byte 6 exists.
		key.generate (32);
		otherVersion = (key.getBytes ()[6] >> 4) != 4;
	}
	EXPECT_TRUE (otherVersion);
}

TEST (FEncryptionKeyTest, KeyRingLoadsSmallKeyFilesOnly)
{
	FKeyRing ring;
	EXPECT_EQ (std::string (String (ring.getName ()).text8 ()), "Keys");
	vdtest::TempFolder temp;
	writeSized (temp.file ("alpha.key"), 16);
	writeSized (temp.file ("big.key"), 5000);
	writeSized (temp.file ("empty.key"), 0);
	writeSized (temp.file ("other.txt"), 16);
	String folderText (temp.path ().c_str ());
	folderText.toWideString (65001);
	FNPath folder (folderText.text16 (), FPath::kFolder);
	// Only alpha.key counts: big.key exceeds 4096 bytes, empty.key has none and other.txt is of
	// another type.
	EXPECT_EQ (ring.loadFolder (folder), 1);
	FEncryptionKey* alpha = ring.findKey ("alpha");
	ASSERT_NE (alpha, nullptr);
	EXPECT_EQ (alpha->getLength (), 16);
	EXPECT_EQ (alpha->getBytes ()[1], 8);
	EXPECT_EQ (ring.findKey ("big"), nullptr);
	EXPECT_EQ (ring.findKey ("Alpha"), nullptr);

	FEncryptionKey replacement ("xyz", -1);
	ring.setKey ("alpha", replacement);
	// The old key of that name is replaced, not joined by a second one.
	EXPECT_EQ (ring.count (), 1);
	EXPECT_TRUE (ring.findKey ("alpha")->isEqual (&replacement));
	EXPECT_NE (ring.findKey ("alpha"), &replacement); // a copy
}

TEST (Base64Test, EncodesAndRefusesMalformedText)
{
	struct Case
	{
		const char8* plain;
		const char8* encoded;
	} cases[] = {
	    {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"any carnal pleasure.", "YW55IGNhcm5hbCBwbGVhc3VyZS4="},
	};
	for (const Case& c : cases)
	{
		String text (c.plain);
		// Both functions replace the text in place. Two bytes fill three digits and one "=", one
		// byte two digits and "==".
		ASSERT_TRUE (encodeBase64 (text));
		EXPECT_STREQ (text.text8 (), c.encoded);
		ASSERT_TRUE (decodeBase64 (text));
		EXPECT_STREQ (text.text8 (), c.plain);
	}
	String wide (u"ab");
	ASSERT_TRUE (encodeBase64 (wide));
	// A 16-bit text is encoded by its 8-bit form: the same result as for "ab", not that of four
	// bytes.
	EXPECT_STREQ (wide.text8 (), "YWI=");
	// Every non-zero byte value comes back (groups with high bits set).
	std::string all;
	// Starts at 1, because a zero would end the text.
	for (int b = 1; b < 256; b++)
		all.push_back ((char)b);
	String bytes (all.c_str ());
	ASSERT_TRUE (encodeBase64 (bytes));
	ASSERT_TRUE (decodeBase64 (bytes));
	EXPECT_EQ (std::string (bytes.text8 ()), all);

	// Covers empty text, lengths that are no multiple of four, misplaced or excess padding,
	// characters outside the alphabet, and padding before the last group.
	for (const char8* malformed : {"", "YWI", "Y=WI", "YW=I", "Y===", "====", "YW I", "YWJj\n", "YWJ*", "YQ==YQ=="})
	{
		String text (malformed);
		EXPECT_FALSE (decodeBase64 (text)) << malformed;
		EXPECT_STREQ (text.text8 (), malformed); // unchanged
	}
	String empty;
	EXPECT_FALSE (encodeBase64 (empty));

	uchar c = '/';
	EXPECT_TRUE (decodeBase64Char (c));
	// "/" is the last of the 64 digits; its value overwrites the character, while a refused
	// character stays.
	EXPECT_EQ (c, 63);
	c = '=';
	EXPECT_FALSE (decodeBase64Char (c));
	EXPECT_EQ (c, '=');

	char8* encodeBuffer = base64BufferSize ("abcd", true);
	ASSERT_NE (encodeBuffer, nullptr);
	// Four bytes need two groups of four digits, so the terminating zero stands at index 8.
	EXPECT_EQ (encodeBuffer[8], 0);
	freeBase64Buffer (encodeBuffer);
	EXPECT_EQ (base64BufferSize ("", false), nullptr);
	freeBase64Buffer (nullptr);
}
