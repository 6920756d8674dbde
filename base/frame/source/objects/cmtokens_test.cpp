/*
 * Checks the token sequence and the last delimiter over successive calls, then copying, reset and
 * comparison. The helper take turns calls into strings such as "a|,", the token before the bar and
 * its delimiter after it, with 0 for none. One expected list thus covers both results of a call.
 */
#include "objects/cmtokens.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tokens and last delimiters of successive calls.
std::vector<std::string> take (CmTokens& tokens, const char16* delimiters, int32 calls)
{
	std::vector<std::string> out;
	for (int32 i = 0; i < calls; i++)
	{
		std::string token = vdtest::utf8 (String (tokens.nextToken (delimiters)));
		// Read after the token, because nextToken sets it.
		char16 last = tokens.getLastDelimiter ();
		out.push_back (token + "|" + (last == 0 ? std::string ("0") : std::string (1, (char)last)));
	}
	return out;
}

TEST (CmTokens, SplitsAtRunsOfDelimiters)
{
	struct Case
	{
		const char16* text;
		const char16* delimiters;
		std::vector<std::string> calls;
	} cases[] = {
	    {u",a,,b,", u",", {"a|,", "b|,", "|,", "|0", "|0"}},
	    {u"a b", u" \t", {"a| ", "b|0", "|0"}},
	    {u"", u",", {"|0"}},
	    {u"Arial, Helvetica\tsans", u", \t", {"Arial|,", "Helvetica|\t", "sans|0"}},
	    {u"no delimiters", nullptr, {"no delimiters|0", "|0"}},
	};
	for (const Case& c : cases)
	{
		CmTokens tokens (c.text);
		EXPECT_EQ (tokens.getLastDelimiter (), u'\n') << "a loop on the last delimiter runs once";
		EXPECT_EQ (take (tokens, c.delimiters, (int32)c.calls.size ()), c.calls) << vdtest::utf8 (String (c.text));
	}
	CmTokens empty;
	EXPECT_EQ (empty.getLastDelimiter (), 0);
	EXPECT_EQ (take (empty, u",", 1), std::vector<std::string> {"|0"});
}

TEST (CmTokens, CopiesStartAgainAndCompareByText)
{
	CmTokens tokens (u"x;y;z");
	tokens.nextToken (u";");
	tokens.nextToken (u";");
	// The source has passed x and y; its clone starts at x again, while the source goes on to z.
	IPtr<CmTokens> copy = IPtr<CmTokens>::adopt (tokens.clone ());
	EXPECT_EQ (take (*copy, u";", 1), std::vector<std::string> {"x|;"});
	EXPECT_EQ (take (tokens, u";", 1), std::vector<std::string> {"z|0"});
	tokens.reset ();
	EXPECT_EQ (take (tokens, u";", 1), std::vector<std::string> {"x|;"});

	CmTokens other (u"x;y;z"), different (u"x;y");
	EXPECT_TRUE (tokens.isEqual (&other)) << "whatever the positions";
	EXPECT_EQ (tokens.compare (&other), 0);
	EXPECT_FALSE (tokens.isEqual (&different));
	EXPECT_EQ (tokens.hash (97), other.hash (97));

	// Creation by name relies on the class being registered in cmtokens.cpp.
	IPtr<FUnknown> created = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName ("CmTokens"));
	ASSERT_TRUE (created);
}

} // namespace
