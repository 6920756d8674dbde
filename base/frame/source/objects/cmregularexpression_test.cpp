/*
 * Checks wildcard matching, the archive and attribute forms of an expression, and the cost of
 * matching. Hand-written cases fix the rules first; then a plain recursive matcher serves as the
 * reference for every short pattern and text over small alphabets. That recursion takes
 * exponential time, so the long patterns at the end are checked against known answers instead.
 */
#include "objects/cmregularexpression.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (CmRegularExpression, Matching)
{
	struct Case
	{
		const char16* pattern;
		bool caseSensitive;
		const char16* text;
		bool expected;
	};
	// A star at the text's end matches only as the last pattern character: "a*?" rejects "a", but
	// accepts "ab", where the star takes b and the question mark nothing. "a**b" is compared as
	// plain text, so "axxb" fails and only the case flag decides about "A**B".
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
		// The message narrows each 16-bit character to a char, which stays readable because the
		// cases are plain ASCII.
		EXPECT_EQ (expression.match (c.text), c.expected)
		    << std::string (c.pattern, c.pattern + std::u16string (c.pattern).size ()) << " / "
		    << std::string (c.text, c.text + std::u16string (c.text).size ());
	}
}

TEST (CmRegularExpression, UsesWildcards)
{
	EXPECT_FALSE (CmRegularExpression::usesWildcards (u"a**b"));
	EXPECT_FALSE (CmRegularExpression::usesWildcards (u"**"));
	// The first star is escaped, so the pair does not turn the pattern into plain text.
	EXPECT_TRUE (CmRegularExpression::usesWildcards (u"a\\**b"));
	EXPECT_TRUE (CmRegularExpression::usesWildcards (u"a*b*"));
}

// Body: the pattern as an archive string, then a 16-bit flag.
TEST (CmRegularExpression, ArchiveBody)
{
	CmRegularExpression expression (u"*.x", false);
	// The leading length 7 covers the three pattern characters, the zero and the three bytes after
	// it; the last two bytes are the flag.
	std::vector<uint8> body = {0, 0, 0, 7, '*', '.', 'x', 0, 0xEF, 0xBB, 0xBF, 0, 0};
	EXPECT_EQ (vdtest::storeBody (expression, kBigEndian), body);
	CmRegularExpression loaded;
	ASSERT_TRUE (vdtest::loadBody (loaded, body, kBigEndian));
	EXPECT_FALSE (loaded.isCaseSensitive ());
	// A default expression is empty and case-sensitive, so this match needs both the pattern and
	// the flag from the body.
	EXPECT_TRUE (loaded.match (u"A.X"));

	// A body cut off before the flag changes nothing.
	body.pop_back ();
	// The shortened body still holds the whole pattern, so load fails only at the flag. It must
	// not have assigned the pattern by then.
	CmRegularExpression untouched (u"keep", true);
	EXPECT_FALSE (vdtest::loadBody (untouched, body, kBigEndian));
	EXPECT_TRUE (untouched.isCaseSensitive ());
	EXPECT_TRUE (untouched.match (u"keep"));
}

// Attribute form: "Expression" (16-bit copy) and "CaseSensitive" (0 or 1).
TEST (CmRegularExpression, AttributeForm)
{
	const struct Case
	{
		const char16* pattern;
		bool caseSensitive;
		const char16* matching;
		const char16* notMatching;
	} cases[] = {
	    {u"*.WAV", false, u"take.wav", u"take.aif"},
	    {u"Take ?", true, u"Take 1", u"take 1"},
	    {u"\u00E9*", true, u"\u00E9t\u00E9", u"\u00C9t\u00E9"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (std::u16string (c.pattern).size ());
		CmRegularExpression expression (c.pattern, c.caseSensitive);
		IPtr<FAttributes> set = adoptPtr (new FAttributes);
		ASSERT_TRUE (expression.storeAttributes (*set));
		ASSERT_TRUE (set->findEntry ("Expression")->isText16 ());
		EXPECT_EQ (std::u16string (set->getValueText16 ("Expression")), c.pattern);
		EXPECT_EQ (set->getInt64Value ("CaseSensitive"), c.caseSensitive ? 1 : 0);

		// Starts with another pattern and the opposite flag, so a value that was not loaded shows
		// up below.
		CmRegularExpression loaded (u"old", !c.caseSensitive);
		ASSERT_TRUE (loaded.loadAttributes (*set));
		EXPECT_EQ (loaded.isCaseSensitive (), c.caseSensitive);
		EXPECT_TRUE (loaded.match (c.matching));
		EXPECT_FALSE (loaded.match (c.notMatching));
	}

	// An absent expression is an empty pattern; an absent flag stays; values
	// of other kinds are read as the getters read them.
	IPtr<FAttributes> set = adoptPtr (new FAttributes);
	// "a*" would match "a" and not the empty text, so the two matches below prove that the pattern
	// was emptied.
	CmRegularExpression expression (u"a*", false);
	EXPECT_TRUE (expression.loadAttributes (*set));
	EXPECT_FALSE (expression.isCaseSensitive ());
	EXPECT_TRUE (expression.match (u""));
	EXPECT_FALSE (expression.match (u"a"));
	set->setText8 ("Expression", "b?");
	// The flag was false until here, so the text "1" must have been read as true.
	set->setText8 ("CaseSensitive", "1");
	EXPECT_TRUE (expression.loadAttributes (*set));
	EXPECT_TRUE (expression.isCaseSensitive ());
	EXPECT_TRUE (expression.match (u"bc"));
	EXPECT_FALSE (expression.match (u"Bc"));
}

namespace {

// The matching rules spelled out as a plain recursion: the reference the
// matcher must agree with on every small case.
bool referenceMatch (const std::u16string& p, const char16* t, size_t i)
{
	size_t j = 0;
	for (;;)
	{
		if (i >= p.size ())
			return t[j] == 0;
		// Tries no character first, then one; the check for the terminator keeps t + j + 1 inside
		// the text.
		if (p[i] == u'?')
			return referenceMatch (p, t + j, i + 1) || (t[j] != 0 && referenceMatch (p, t + j + 1, i + 1));
		if (p[i] == u'*')
		{
			if (t[j] == 0 && i == p.size () - 1)
				return true;
			// k stops before the terminator, so a star followed by more pattern fails at the
			// text's end even if the rest could match nothing.
			for (size_t k = j; t[k]; k++)
				if (referenceMatch (p, t + k, i + 1) || referenceMatch (p, t + k + 1, i + 1))
					return true;
			return false;
		}
		// Steps on to the escaped character, which the comparison below takes literally even if it
		// is a wildcard. With nothing after the escape, only the text's end matches.
		if (p[i] == u'\\' && ++i >= p.size ())
			return t[j] == 0;
		if (t[j] == 0 || p[i] != t[j])
			return false;
		i++;
		j++;
	}
}

// Every word over an alphabet up to a length.
std::vector<std::u16string> wordsOver (const std::u16string& alphabet, size_t length)
{
	std::vector<std::u16string> words {u""};
	// start and end enclose the words of length n - 1, and each gets every letter appended. For
	// two letters and length 2 this gives 1 + 2 + 4 = 7 words.
	for (size_t start = 0, n = 1; n <= length; n++)
	{
		const size_t end = words.size ();
		for (size_t w = start; w < end; w++)
			for (char16 c : alphabet)
				words.push_back (words[w] + c);
		start = end;
	}
	return words;
}

} // namespace

TEST (CmRegularExpression, AgreesWithTheRulesOnEverySmallCase)
{
	const std::vector<std::u16string> patterns = wordsOver (u"a*?\\", 5);
	// b is missing from the pattern alphabet, so only a wildcard can match it; the star in the
	// texts exercises escaped stars.
	const std::vector<std::u16string> texts = wordsOver (u"ab*", 4);
	for (const std::u16string& pattern : patterns)
	{
		// match compares such patterns as plain text, a rule the reference does not have.
		if (!CmRegularExpression::usesWildcards (pattern.c_str ()))
			continue;
		CmRegularExpression expression (pattern.c_str (), true);
		for (const std::u16string& text : texts)
			ASSERT_EQ (expression.match (text.c_str ()), referenceMatch (pattern, text.c_str (), 0))
			    << std::string (pattern.begin (), pattern.end ()) << " / " << std::string (text.begin (), text.end ());
	}
}

// Patterns that make a trial of every way the wildcards could go take
// exponential time; matching is polynomial in pattern and text.
TEST (CmRegularExpression, ManyWildcardsOnLongTextsStillDecide)
{
	const std::u16string as (60, u'a');
	// Without a b in the text, trying every split of the a's among the stars would have to exhaust
	// them all before failing.
	const std::u16string stars = u"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
	CmRegularExpression starry (stars.c_str (), true);
	EXPECT_FALSE (starry.match (as.c_str ()));
	EXPECT_TRUE (starry.match ((as + u"b").c_str ()));
	CmRegularExpression questions ((std::u16string (40, u'?') + u"x").c_str (), true);
	EXPECT_FALSE (questions.match (as.c_str ()));
	// Thirty question marks take one a each and the other ten take nothing.
	EXPECT_TRUE (questions.match ((as.substr (0, 30) + u"x").c_str ()));
}

