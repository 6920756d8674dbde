// The stand-in host's value store: strings in and out of their record,
// lists through every size of block, references and leak counts.
#include "xtras/testhost/testhost.h"

#include <gtest/gtest.h>

#include <string>

namespace testhost {
namespace {

using namespace moa;

// Gives each test its own host with the value and list services already fetched. The destructor
// body gives both service references back before the members are destroyed, so the host is still
// alive at that point.
struct Services
{
	Host host;
	IMoaMmValueService* values = nullptr;
	IMoaMmListService* lists = nullptr;
	Services ()
	{
		host.callback ()->queryService (&ids::valueService, reinterpret_cast<void**> (&values));
		host.callback ()->queryService (&ids::listService, reinterpret_cast<void**> (&lists));
	}
	~Services ()
	{
		values->release ();
		lists->release ();
	}
	std::string text (const MoaMmValue& v)
	{
		// Room for the longest text used here, 200 characters, plus its terminator.
		char buffer[256];
		EXPECT_EQ (values->valueToString (&v, buffer, sizeof (buffer)), kNoErr);
		return buffer;
	}
};

TEST (TestHostValues, StringsOfEveryLengthKeepTheirText)
{
	Services s;
	for (size_t length : {0u, 1u, 15u, 16u, 17u, 200u})
	{
		std::string text (length, 'x');
		// Cycling letters make a shifted or cut copy differ from the original, which a run of one
		// character could hide.
		for (size_t i = 0; i < length; i++)
			text[i] = static_cast<char> ('a' + i % 26);
		MoaMmValue v;
		ASSERT_EQ (s.values->stringToValue (text.c_str (), &v), kNoErr);
		// No length is -1, so a call that leaves n unwritten fails even for the empty string.
		MoaLong n = -1;
		EXPECT_EQ (s.values->stringLength (&v, &n), kNoErr);
		EXPECT_EQ (n, static_cast<MoaLong> (length));
		EXPECT_EQ (s.text (v), text);
		EXPECT_EQ (s.host.describe (v), "\"" + text + "\"");
		s.values->valueRelease (&v);
	}
	EXPECT_EQ (s.host.liveValues (), 0);
}

TEST (TestHostValues, ListsGrowThroughEveryBlockAndReleaseAll)
{
	Services s;
	for (int count : {0, 1, 2, 3, 8, 9, 100})
	{
		MoaMmValue list, props;
		s.lists->newList (&list);
		s.lists->newPropList (&props);
		// An empty property list reads [:], complete already, so the closing bracket is added
		// later only when count is not 0.
		std::string expectList = "[", expectProps = count ? "[" : "[:]";
		for (int i = 0; i < count; i++)
		{
			// Odd items get 20 dashes, mixing short and long strings: item 1 has 21 characters,
			// item 2 just one.
			MoaMmValue item = s.host.string (std::to_string (i) + (i % 2 ? std::string (20, '-') : ""));
			MoaMmValue key = s.host.symbol ("k" + std::to_string (i));
			EXPECT_EQ (s.lists->appendToList (&list, &item), kNoErr);
			EXPECT_EQ (s.lists->appendProp (&props, &key, &item), kNoErr);
			std::string shown = s.host.describe (item);
			expectList += (i ? ", " : "") + shown;
			expectProps += (i ? ", #k" : "#k") + std::to_string (i) + ": " + shown;
			s.values->valueRelease (&item); // both lists still hold it
		}
		EXPECT_EQ (s.host.describe (list), expectList + "]") << count;
		EXPECT_EQ (s.host.describe (props), count ? expectProps + "]" : expectProps) << count;
		// Two lists plus the strings; symbol keys add nothing. For count 3 the steps are 5, 4, 0.
		EXPECT_EQ (s.host.liveValues (), 2 + count);
		s.host.release (list);
		EXPECT_EQ (s.host.liveValues (), 1 + count); // the property list holds every item
		s.host.release (props);
		EXPECT_EQ (s.host.liveValues (), 0) << count;
	}
}

TEST (TestHostValues, NestedListsReleaseWithoutRecursionAndReuseTheirRecords)
{
	Services s;
	for (int round = 0; round < 2; round++)
	{
		MoaMmValue top;
		s.lists->newList (&top);
		MoaMmValue at = top;
		for (int depth = 0; depth < 100000; depth++)
		{
			MoaMmValue inner;
			s.lists->newList (&inner);
			s.lists->appendToList (&at, &inner);
			s.values->valueRelease (&inner);
			// The copied handle stays valid after the release above because the enclosing list
			// holds the inner one.
			at = inner;
		}
		EXPECT_EQ (s.host.liveValues (), 100001);
		// Only the outermost list is still owned here, so this one call must free the whole chain
		// of 100001.
		s.host.release (top);
		EXPECT_EQ (s.host.liveValues (), 0);
	}
}

} // namespace
} // namespace testhost
