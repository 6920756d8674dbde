#include "core/textcodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string decode (int32 codePage, const char8* text, bool* ok = nullptr)
{
	char16 out[64];
	int32 n = multiByteToWide (out, text, 64, codePage);
	if (ok)
		*ok = n > 0;
	return n > 0 ? std::u16string (out) : std::u16string ();
}

std::string encode (int32 codePage, const char16* text)
{
	char8 out[64];
	int32 n = wideToMultiByte (out, text, 64, codePage);
	return n > 0 ? std::string (out) : std::string ("<failed>");
}

TEST (TextCodecTest, CodePagesRoundTrip)
{
	struct Case
	{
		int32 codePage;
		const char8* bytes;
		const char16* units;
	} cases[] = {
	    {0, "caf\x8E", u"caf\u00E9"},                  // default: Mac Roman
	    {2, "\xA5\xD0", u"\u2022\u2013"},              // Mac Roman bullet, en dash
	    {1252, "\x80\xE9", u"\u20AC\u00E9"},           // Windows Latin 1
	    {10029, "\x8A", u"\u00E4"},                    // Mac Central European
	    {65001, "\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600"},
	    {932, "\x82\xA0", u"\u3042"},                  // Shift JIS X0213 hiragana a
	    {437, "plain", u"plain"},                      // any other number: ASCII
	    // Plain ASCII in the table encodings (copied, not sent through the
	    // platform), and in Shift JIS, whose 0x5C is the yen sign.
	    {0, "In 1~\x7F", u"In 1~\u007F"},
	    {1252, "Out 2", u"Out 2"},
	    {10029, "Bus\\", u"Bus\\"},
	    {932, "A\x5C", u"A\u00A5"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.codePage);
		bool ok = false;
		EXPECT_EQ (decode (c.codePage, c.bytes, &ok), c.units);
		EXPECT_TRUE (ok);
		EXPECT_EQ (encode (c.codePage, c.units), c.bytes);
	}
}

TEST (TextCodecTest, InvalidAndUnrepresentable)
{
	bool ok = true;
	decode (65001, "\xC0\xAF", &ok); // overlong
	EXPECT_FALSE (ok);
	decode (65001, "\xED\xA0\x80", &ok); // encoded surrogate
	EXPECT_FALSE (ok);
	decode (65001, "\xE2\x82", &ok); // truncated
	EXPECT_FALSE (ok);
	decode (437, "\x80", &ok); // not ASCII
	EXPECT_FALSE (ok);
	decode (1252, "\x81", &ok); // undefined in Windows Latin 1
	EXPECT_FALSE (ok);

	EXPECT_EQ (encode (2, u"a\u4E00b"), "a?b");
	EXPECT_EQ (encode (437, u"\U0001F600!"), "?!"); // a pair is one character
	EXPECT_EQ (encode (65001, u"\xD800x"), "?x");   // unpaired surrogate
	EXPECT_EQ (encode (932, u"\u3042\u0E01\u3044"), "\x82\xA0?\x82\xA2");

	// Empty text: just the terminator.
	EXPECT_EQ (multiByteToWide (nullptr, "", 0, 0), 1);
	EXPECT_EQ (multiByteToWide (nullptr, nullptr, 0, 0), 1);
	char16 small[3];
	EXPECT_EQ (multiByteToWide (small, "abcdef", 3, 0), 3);
	EXPECT_EQ (std::u16string (small), u"ab");
	char8 cut[4];
	EXPECT_EQ (wideToMultiByte (cut, u"\u00E9\u00E9\u00E9", 4, 65001), 3); // no half character
	EXPECT_STREQ (cut, "\xC3\xA9");
	EXPECT_EQ (wideToMultiByte (nullptr, u"abc", 0, 65001), 9);
}

TEST (TextCodecTest, DefaultEncodingFollowsLanguage)
{
	EXPECT_EQ (defaultMultiByteEncoding (), kTextEncodingMacRoman);
	setDefaultMultiByteEncodingForLanguage ("jp");
	EXPECT_EQ (encodingOfCodePage (0), kTextEncodingShiftJISX0213);
	EXPECT_EQ (decode (0, "\x82\xA0"), u"\u3042");
	setDefaultMultiByteEncodingForLanguage ("de");
	EXPECT_EQ (defaultMultiByteEncoding (), kTextEncodingMacRoman);
}

} // namespace
