/*
 * Runs CmMacroFilter over a table of modes and answers, using filters that count their calls, so
 * both the result and the point where asking stops are checked; then tries lookup and removal.
 */
#include "objects/cmmacrofilter.h"

#include <gtest/gtest.h>

namespace {

/** Passes or not as told, and counts how often it was asked. */
struct AnsweringFilter : CmObjectFilter
{
	explicit AnsweringFilter (bool answer) : answer (answer) {}
	bool matches (CmObject*) const override
	{
		asked++;
		return answer;
	}
	bool answer;
	mutable int32 asked = 0;
};

} // namespace

TEST (CmMacroFilter, AllAndAnyAskInOrderAndStopOnceTheAnswerIsKnown)
{
	struct Row
	{
		int32 mode;
		std::vector<bool> answers;
		bool passes;
		// For kAll with true, false, true it is 2: the second answer settles the result and the
		// third filter stays unasked.
		int32 askedUpTo; ///< the filters asked: the first n
	} rows[] = {
	    {CmMacroFilter::kAll, {}, true, 0},
	    {CmMacroFilter::kAny, {}, false, 0},
	    {CmMacroFilter::kAll, {true, true}, true, 2},
	    {CmMacroFilter::kAll, {true, false, true}, false, 2},
	    {CmMacroFilter::kAny, {false, true, false}, true, 2},
	    {CmMacroFilter::kAny, {false, false}, false, 2},
	    {7, {false, true}, true, 2}, // any mode other than "all" asks for one match
	};
	for (const Row& row : rows)
	{
		std::vector<AnsweringFilter> filters;
		for (bool answer : row.answers)
			filters.emplace_back (answer);
		// The filters are all in place before their addresses are taken, since a growing vector
		// would move them and leave the macro filter with dangling pointers.
		CmMacroFilter macro (row.mode);
		for (const AnsweringFilter& filter : filters)
			macro.append (&filter);
		macro.append (nullptr);
		EXPECT_EQ (macro.count (), static_cast<int32> (filters.size ()));
		EXPECT_EQ (macro.matches (nullptr), row.passes);
		for (size_t i = 0; i < filters.size (); i++)
			EXPECT_EQ (filters[i].asked, static_cast<int32> (i) < row.askedUpTo ? 1 : 0) << i;
	}

	AnsweringFilter yes (true), no (false);
	CmMacroFilter macro (CmMacroFilter::kAll);
	macro.append (&yes);
	macro.append (&no);
	EXPECT_EQ (macro.indexOf (&no), 1);
	EXPECT_EQ (macro.indexOf (nullptr), -1);
	// Index 5 is out of range and changes nothing.
	macro.removeAt (5);
	macro.removeAt (macro.indexOf (&no));
	EXPECT_EQ (macro.count (), 1);
	EXPECT_TRUE (macro.matches (nullptr));
}
