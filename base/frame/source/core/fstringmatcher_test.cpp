/*
 * Tests the matcher through its interfaces, with objects from the two create functions held in
 * adopting pointers. A table of search and name pairs checks single matches, including kind, value
 * and marked positions. Two further tests fill description lists and check which hits survive, in
 * what order, and that they outlast the list's entries.
 */
#include "core/fstringmatcher.h"

#include "objects/cmstring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lists the set bits in ascending order, so that they compare directly with the literal vectors; a
// set of size 0 gives an empty one.
std::vector<int32> setBits (const BitSet& bits)
{
	std::vector<int32> result;
	for (uint32 i = 0; i < bits.getSize (); i++)
		if (bits.test (i))
			result.push_back ((int32)i);
	return result;
}

// An index without a description reads as an empty name, so a missing hit fails the comparison
// rather than crashing.
std::u16string nameAt (IStringMatchResultList* list, int32 index)
{
	IObjectDescription* description = list->getDescription (index);
	return description ? description->getName () : u"";
}

} // namespace

TEST (StringMatcherTest, MatchesByPrefixSubstringAndEditDistance)
{
	struct Case
	{
		// "xy" fails for lack of matched positions, while the row of thirteen a's has its three
		// positions and fails on distance alone: 13 - 3 = 10.
		const char16* search;
		const char16* name;
		bool matches;
		int32 kind;
		int32 value;
		std::vector<int32> positions;
	} cases[] = {
	    {u"vol", u"Volume", true, StringMatchResult::kPrefix, 0, {}},
	    {u"VOLUME", u"volume", true, StringMatchResult::kPrefix, 0, {}},
	    {u"ume", u"Volume", true, StringMatchResult::kSubstring, 0, {3, 4, 5}},
	    {u"volme", u"Volume", true, StringMatchResult::kApproximate, 0, {0, 1, 2, 4, 5}},
	    {u"xy", u"Volume", false, 0, 0, {}},
	    {u"", u"Volume", true, StringMatchResult::kPrefix, 0, {}},
	    {u"vol", u"", false, 0, 0, {}},
	    // Distance 10: never approximate, however many positions match.
	    {u"aaaaaaaaaaaaa", u"aaa", false, 0, 0, {}},
	    // Distance 8 over 3 positions gives value 2; distance 6 over 3 too.
	    {u"abcxxxxxxxx", u"abc", true, StringMatchResult::kApproximate, 2, {0, 1, 2}},
	    {u"abcxxxxxx", u"abcyy", true, StringMatchResult::kApproximate, 2, {0, 1, 2}},
	};
	for (const Case& c : cases)
	{
		IPtr<IStringMatcher> matcher = IPtr<IStringMatcher>::adopt (createStringMatcher (c.search));
		// Made afresh for each case: a prefix match does not write positions, so bits from an
		// earlier case would show up here.
		StringMatchResult result;
		// matchText must not write to the result when it answers false; -1 makes such a write
		// visible.
		result.kind = -1;
		bool matched = matcher->matchText (c.name, &result);
		std::string label = String (c.search).text8 () + std::string (" / ") + String (c.name).text8 ();
		ASSERT_EQ (matched, c.matches) << label;
		if (!matched)
		{
			EXPECT_EQ (result.kind, -1) << label; // untouched
			continue;
		}
		EXPECT_EQ (result.kind, c.kind) << label;
		EXPECT_EQ (result.value, c.value) << label;
		EXPECT_EQ (setBits (result.positions), c.positions) << label;
		// The result is optional, and leaving it out must not change the answer.
		EXPECT_TRUE (matcher->matchText (c.name, nullptr));
	}
	IPtr<IStringMatcher> matcher = IPtr<IStringMatcher>::adopt (createStringMatcher (u"x"));
	EXPECT_FALSE (matcher->matchText (nullptr, nullptr));
}

TEST (StringMatcherTest, DirectMatchesDropApproximateOnes)
{
	IPtr<IObjectDescriptionList> list = IPtr<IObjectDescriptionList>::adopt (createObjectDescriptionList ());
	IPtr<CmString> object = IPtr<CmString>::adopt (new CmString (u"o"));
	ASSERT_TRUE (list->add (static_cast<FObject*> (object.get ()), u"Volme", u"detail"));
	ASSERT_TRUE (list->add (nullptr, u"Volume", nullptr));
	ASSERT_TRUE (list->add (nullptr, u"Vlume", nullptr));
	EXPECT_EQ (list->count (), 3);
	EXPECT_EQ (list->at (3), nullptr);
	EXPECT_EQ (list->at (-1), nullptr);
	EXPECT_EQ (std::u16string (list->at (0)->getDetail ()), u"detail");
	EXPECT_EQ (list->at (1)->getDetail ()[0], 0);
	EXPECT_EQ (list->at (0)->getObject (), static_cast<FObject*> (object.get ()));

	// "Volme" (distance 2, 3 positions) and "Vlume" (distance 3, 3 positions) would both pass as
	// approximate. They are missing only because "Volume" is a prefix match.
	IPtr<IStringMatcher> matcher = IPtr<IStringMatcher>::adopt (createStringMatcher (u"volu"));
	IPtr<IStringMatchResultList> found = IPtr<IStringMatchResultList>::adopt (matcher->matchDescriptions (list.get ()));
	ASSERT_EQ (found->count (), 1);
	EXPECT_EQ (nameAt (found.get (), 0), u"Volume");
	EXPECT_EQ (found->getResult (0)->kind, StringMatchResult::kPrefix);
	EXPECT_EQ (found->getResult (1), nullptr);
	EXPECT_EQ (found->getDescription (1), nullptr);

	// The results keep their descriptions when the list lets go of them.
	list->removeAll ();
	EXPECT_EQ (list->count (), 0);
	EXPECT_EQ (nameAt (found.get (), 0), u"Volume");
}

TEST (StringMatcherTest, OnlyTheBestApproximateMatchesRemainInListOrder)
{
	IPtr<IObjectDescriptionList> list = IPtr<IObjectDescriptionList>::adopt (createObjectDescriptionList ());
	// Against "abcd": approximate values 0, 1 and 0.
	list->add (nullptr, u"abxd", nullptr);      // distance 1, 3 positions: 0
	// The characters a, b and c stand at 0, 5 and 6, and 5 / 3 is 1, so this entry is accepted at
	// first and then cut because the best value is 0.
	list->add (nullptr, u"axxxxbc", nullptr);   // distance 5, 3 positions: 1
	list->add (nullptr, u"zz", nullptr);        // no match
	list->add (nullptr, u"abcx", nullptr);      // distance 1, 3 positions: 0
	IPtr<IStringMatcher> matcher = IPtr<IStringMatcher>::adopt (createStringMatcher (u"abcd"));
	IPtr<IStringMatchResultList> found = IPtr<IStringMatchResultList>::adopt (matcher->matchDescriptions (list.get ()));
	ASSERT_EQ (found->count (), 2);
	// Both remaining values are 0, so the order in which the entries were added decides.
	EXPECT_EQ (nameAt (found.get (), 0), u"abxd");
	EXPECT_EQ (nameAt (found.get (), 1), u"abcx");
	EXPECT_EQ (found->getResult (1)->value, 0);

	// The temporary matcher is gone after this statement; the result list does not depend on it.
	// No match gives an empty list, not null.
	IPtr<IStringMatchResultList> none =
	    IPtr<IStringMatchResultList>::adopt (IPtr<IStringMatcher>::adopt (createStringMatcher (u"qq"))->matchDescriptions (list.get ()));
	EXPECT_EQ (none->count (), 0);
}
