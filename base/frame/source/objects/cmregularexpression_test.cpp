#include "objects/cmregularexpression.h"

#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

TEST (CmRegularExpression, Matching)
{
	struct Case
	{
		const char16* pattern;
		bool caseSensitive;
		const char16* text;
		bool expected;
	};
	const Case cases[] = {
	    {u"a?c", true, u"ac", true},       {u"a?c", true, u"abc", true},     {u"a?c", true, u"abbc", false},
	    {u"a*c", true, u"ac", true},       {u"a*c", true, u"abc", true},     {u"a*c", true, u"abbbc", true},
	    {u"a*c", true, u"abd", false},     {u"a*", true, u"a", true},        {u"a*", true, u"abc", true},
	    {u"*", true, u"", true},           {u"", true, u"", true},           {u"", true, u"x", false},
	    {u"\\*x", true, u"*x", true},      {u"\\*x", true, u"ax", false},    {u"a\\", true, u"a", true},
	    {u"a**b", true, u"a**b", true},    {u"a**b", true, u"axxb", false},  {u"a**b", false, u"A**B", true},
	    {u"a**b", true, u"A**B", false},   {u"a*?", true, u"a", false},      {u"a*?", true, u"ab", true},
	    {u"ABC", false, u"abc", true},     {u"ABC", true, u"abc", false},    {u"*.WAV", false, u"take 1.wav", true},
	    {u"x?", true, u"x", true},         {u"?", true, u"", true},          {u"abc", true, u"ab", false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << std::u16string (c.pattern).size () << " " << c.expected);
		CmRegularExpression expression (c.pattern, c.caseSensitive);
		EXPECT_EQ (expression.match (c.text), c.expected)
		    << std::string (c.pattern, c.pattern + std::u16string (c.pattern).size ()) << " / "
		    << std::string (c.text, c.text + std::u16string (c.text).size ());
	}
}

TEST (CmRegularExpression, UsesWildcards)
{
	EXPECT_FALSE (CmRegularExpression::usesWildcards (u"a**b"));
	EXPECT_FALSE (CmRegularExpression::usesWildcards (u"**"));
	EXPECT_TRUE (CmRegularExpression::usesWildcards (u"a\\**b"));
	EXPECT_TRUE (CmRegularExpression::usesWildcards (u"a*b*"));
}

// Body: the pattern as an archive string, then a 16-bit flag.
TEST (CmRegularExpression, ArchiveBody)
{
	CmRegularExpression expression (u"*.x", false);
	std::vector<uint8> body = {0, 0, 0, 7, '*', '.', 'x', 0, 0xEF, 0xBB, 0xBF, 0, 0};
	EXPECT_EQ (vdtest::storeBody (expression, kBigEndian), body);
	CmRegularExpression loaded;
	ASSERT_TRUE (vdtest::loadBody (loaded, body, kBigEndian));
	EXPECT_FALSE (loaded.isCaseSensitive ());
	EXPECT_TRUE (loaded.match (u"A.X"));

	// A body cut off before the flag changes nothing.
	body.pop_back ();
	CmRegularExpression untouched (u"keep", true);
	EXPECT_FALSE (vdtest::loadBody (untouched, body, kBigEndian));
	EXPECT_TRUE (untouched.isCaseSensitive ());
	EXPECT_TRUE (untouched.match (u"keep"));
}
