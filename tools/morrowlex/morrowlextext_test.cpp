#include "tools/morrowlex/morrowlextext.h"

#include <gtest/gtest.h>

#include <map>

using namespace Morrowlex16;

namespace {

Lookup dictionary (std::map<std::u16string, std::u16string> entries)
{
	auto kept = std::make_shared<std::map<std::u16string, std::u16string>> (std::move (entries));
	return [kept] (const char16* text) -> const char16* {
		auto it = kept->find (text);
		return it == kept->end () ? nullptr : it->second.c_str ();
	};
}

} // namespace

// The four matchers, each on the cases the tool meets: a fitting pair, a
// pair that must not fit, and the edge of its rule.
TEST (MorrowlexText, MatchersFollowTheirRules)
{
	const Lookup words = dictionary ({{u"Bass", u"Basse"}, {u"Track", u"Piste"}, {u"Shift", u"Umschalt"}});
	auto noKeys = [] (const std::u16string&, std::u16string&) { return false; };
	std::u16string out;

	// Prefix: the rest's core is translated, spaces and punctuation stay.
	EXPECT_TRUE (matchPrefix (u"Mute: Bass!", u"Mute", u"Stumm", words, noKeys, out));
	EXPECT_EQ (out, u"Stumm: Basse!");
	EXPECT_FALSE (matchPrefix (u"Mute", u"Mute", u"Stumm", words, noKeys, out)) << "the source must be shorter";
	EXPECT_FALSE (matchPrefix (u"Solo Bass", u"Mute", u"Stumm", words, noKeys, out));
	auto keys = [] (const std::u16string& core, std::u16string& result) {
		result = u"Strg+" + core;
		return core == u"S";
	};
	EXPECT_TRUE (matchPrefix (u"Save S", u"Save", u"Sichern", words, keys, out));
	EXPECT_EQ (out, u"Sichern Strg+S") << "an untranslated core is read as a key text";

	// Numbers: the bracket groups in order; 0 once the numbers run out.
	EXPECT_TRUE (matchNumbers (u"Track 3 of 12", u"Track [n] of [m]", u"Piste [n] sur [m]", out));
	EXPECT_EQ (out, u"Piste 3 sur 12");
	EXPECT_TRUE (matchNumbers (u"Track 3", u"Track [n] of [m]", u"Piste [n] sur [m]", out));
	EXPECT_EQ (out, u"Piste 3 sur 0");
	EXPECT_TRUE (matchNumbers (u"Bar 99999999999 -99999999999x", u"Bar [a] [b]", u"Takt [a] [b]", out));
	EXPECT_EQ (out, u"Takt 2147483647 -2147483648") << "overflowing numbers are clamped";
	EXPECT_FALSE (matchNumbers (u"Track three", u"Track [n]", u"Piste [n]", out)) << "needs a number";
	EXPECT_FALSE (matchNumbers (u"Track 3", u"Track %d", u"Piste %d", out)) << "needs brackets";

	// Quoted: the parts fill the quoted placeholders in order.
	EXPECT_TRUE (matchQuoted (u"Delete \"Bass\"", u"Delete \"%s\"", u"\"%s\" l\u00f6schen", out));
	EXPECT_EQ (out, u"\"Bass\" l\u00f6schen");
	EXPECT_TRUE (matchQuoted (u"Move \"A\" to \"B\"", u"Move \"%s\" to \"%s\"", u"\"%s\" nach \"%s\" schieben", out));
	EXPECT_EQ (out, u"\"A\" nach \"B\" schieben");
	EXPECT_FALSE (matchQuoted (u"Copy \"A\"", u"Delete \"%s\"", u"x", out));
	EXPECT_FALSE (matchQuoted (u"Delete A", u"Delete %s", u"x", out)) << "needs a quote";

	// Placeholder: the part between head and last tail is translated.
	EXPECT_TRUE (matchPlaceholder (u"Open Track settings", u"Open %s settings", u"Einstellungen von %s", words, out));
	EXPECT_EQ (out, u"Einstellungen von Piste");
	EXPECT_TRUE (matchPlaceholder (u"Name: Kick", u"Name: %s", u"Nom : %s", words, out));
	EXPECT_EQ (out, u"Nom : Kick") << "an untranslated part stays";
	EXPECT_FALSE (matchPlaceholder (u"ab", u"abc%sdef", u"x%s", words, out)) << "tail before the head's end";
	EXPECT_FALSE (matchPlaceholder (u"Open", u"Open", u"x", words, out));

	// Key texts: pieces, then "[Key]" names; a text that is no key: nothing.
	const Lookup keyNames = dictionary ({{u"Shift", u"Umschalt"}, {u"Space[Key]", u"Leertaste"}});
	EXPECT_TRUE (translateKeyText (u"Shift+Space", true, keyNames, out));
	EXPECT_EQ (out, u"Umschalt+Leertaste");
	EXPECT_FALSE (translateKeyText (u"Shift+Space", false, keyNames, out));
}

// Results longer than a matcher's buffer end at a code point inside it.
TEST (MorrowlexText, LongResultsAreCutAtACodePoint)
{
	std::u16string translation (kResultUnits - 2, u'x');
	translation += u"\U0001F3B8[n]"; // a pair that would straddle the end
	std::u16string out;
	ASSERT_TRUE (matchNumbers (u"Take 7", u"Take [n]", translation, out));
	EXPECT_EQ (out.size (), kResultUnits - 2) << "the pair is dropped whole";
	char16 buffer[8];
	copyToBuffer (u"abcdef\U0001F3B8", buffer, 8);
	EXPECT_EQ (std::u16string (buffer), u"abcdef");
	copyToBuffer (u"abcde\U0001F3B8", buffer, 8);
	EXPECT_EQ (std::u16string (buffer), u"abcde\U0001F3B8");
}

TEST (MorrowlexText, LettersDecideWhatIsTranslated)
{
	EXPECT_TRUE (hasLetter (u"Track 1"));
	EXPECT_TRUE (hasLetter (u"\u00e9"));
	EXPECT_TRUE (hasLetter (u"-12.5 dB"));
	EXPECT_FALSE (hasLetter (u"12:30"));
	EXPECT_FALSE (hasLetter (u"--- !?"));
	EXPECT_FALSE (hasLetter (nullptr));
}

// Set and session names become one safe file name.
TEST (MorrowlexText, NamesBecomeSafeFileNames)
{
	struct Case
	{
		std::u16string name;
		std::u16string safe;
	};
	const Case cases[] = {
	    {u"Overview", u"Overview"},
	    {u"Mixer/Inserts", u"Mixer_Inserts"},
	    {u"a\\b*c?d", u"a_b_c_d"},
	    {u"../../etc/passwd", u"______etc_passwd"},
	    {u"..", u"__"},
	    {u".", u"_"},
	    {u"", u"_"},
	    {u"tab\there\nline", u"tab_here_line"},
	};
	for (const Case& c : cases)
		EXPECT_EQ (safeFileName (c.name, 255), c.safe);
	const std::u16string guitars = u"\U0001F3B8\U0001F3B8\U0001F3B8";
	EXPECT_EQ (safeFileName (guitars, 9), u"\U0001F3B8\U0001F3B8") << "cut between pairs, never inside";
	EXPECT_EQ (safeFileName (u".x", 1), u"_") << "a cut never leaves the folder's own name";
	EXPECT_EQ (utf8Size (u"a\u00e9\u20ac\U0001F3B8"), 1u + 2u + 3u + 4u);
	EXPECT_EQ (sessionFolderName (u"Velora Dozu", u"12/29/26", u"20:01:02"),
	           u"Session 'Velora Dozu' (12_29_26  20:01:02)");
}
