/*
 * Checks the text value and the two list values against a listener, which hears announcements, and
 * a target, which counts how often it is told. Lists are compared as one comma-joined string.
 * Attributes and archive bytes are written from one value and read into another; for lists the two
 * differ, as attributes replace the entries held and an archive adds to them.
 */
#include "values/ustringvalue.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "values/valuetestsupport.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using valuetest::Listener;
using valuetest::Target;

namespace
{

std::string entries (UStringListValue& list)
{
	std::string out;
	for (int32 i = 0; i < list.count (); i++)
	{
		if (i)
			out += ",";
		out += String (list.getStringAt (i)).text8 ();
	}
	return out;
}

String stringOf (UValue& value)
{
	String out;
	value.toString (out);
	return out;
}

} // namespace

TEST (StringValue, SetTextAnnouncesOnlyChangesAndNotifyAlwaysTellsTheTarget)
{
	auto value = adoptPtr (new UStringValue (u"a"));
	auto listener = adoptPtr (new Listener);
	auto target = adoptPtr (new Target);
	// Immediate, so the listener hears a change inside setText itself and the counts below need no
	// flush of deferred changes.
	value->setImmediateChanges (true);
	value->addDependent (listener.get ());
	value->setTarget (target.get (), 0, false);
	value->setText (String ("a"));
	EXPECT_TRUE (listener->heard.empty ());
	// Same text: nothing to announce, yet the target is told.
	value->setTextAndNotify (String ("a"));
	EXPECT_EQ (target->told, 1);
	value->setText (String ("b"));
	EXPECT_EQ (listener->heard.size (), 1u);
	EXPECT_EQ (value->getValue (), 1);
	value->removeDependent (listener.get ());

	auto attributes = adoptPtr (new FAttributes);
	value->storeAttributes (*attributes);
	auto loaded = adoptPtr (new UStringValue);
	EXPECT_TRUE (loaded->loadAttributes (*attributes));
	EXPECT_EQ (loaded->getText (), String ("b"));
	auto bytes = vdtest::storeBody (*value, kLittleEndian);
	auto fromArchive = adoptPtr (new UStringValue);
	ASSERT_TRUE (vdtest::loadBody (*fromArchive, bytes));
	EXPECT_EQ (fromArchive->getText (), String ("b"));
}

TEST (StringListValue, RangeFollowsTheList)
{
	auto list = adoptPtr (new UStringListValue);
	EXPECT_EQ (list->getValue (), -1);
	EXPECT_EQ (stringOf (*list), String (""));
	list->appendString (u"one");
	EXPECT_EQ (list->getValue (), 0);
	EXPECT_EQ (list->getMin (), 0);
	EXPECT_EQ (list->getMax (), 0);
	list->appendString (u"two");
	list->setValue (1);
	EXPECT_EQ (stringOf (*list), String ("two"));
	// "two" is the first entry greater than "three", so the new one goes in at 1.
	list->insertSorted (u"three");
	EXPECT_EQ (entries (*list), "one,three,two");
	// Index 3 equals the count and appends; 9 lies past it and adds nothing.
	EXPECT_TRUE (list->insertStringAt (3, u"four"));
	EXPECT_FALSE (list->insertStringAt (9, u"nine"));
	EXPECT_EQ (list->count (), 4);
	EXPECT_FALSE (list->setStringAt (4, u"x"));
	list->removeAll ();
	EXPECT_EQ (list->getValue (), -1);
	EXPECT_EQ (list->getMin (), -1);
	EXPECT_EQ (list->getMax (), -1);
}

// A stored range may span every 32-bit value: a selection far from the
// list's entries names none (its offset from the minimum overflowed).
TEST (StringListValue, ARangeOverEveryIntegerNamesOnlyItsEntries)
{
	const char16* table[] = {u"a", u"b", nullptr};
	auto list = adoptPtr (new UStringListValue (table));
	list->setMin (std::numeric_limits<int32>::min ());
	list->setMax (std::numeric_limits<int32>::max ());
	// The offsets from the minimum are 4294967295 and 1075871968, both far past the two entries.
	// In 32 bits the first would not fit.
	for (int32 value : {std::numeric_limits<int32>::max (), -1071611680})
	{
		list->setValue (value);
		EXPECT_EQ (stringOf (*list), String ("")) << value;
	}
	// Offset 1 from the lowest integer: the place in the list counts from min, not from 0.
	list->setValue (std::numeric_limits<int32>::min () + 1); // the second entry
	EXPECT_EQ (stringOf (*list), String ("b"));
	list->setMin (0);
	list->setValue (1);
	EXPECT_EQ (stringOf (*list), String ("b"));
}

TEST (StringListValue, PrependKeepsTheSelectionInRange)
{
	auto list = adoptPtr (new UStringListValue);
	list->prependString (u"first");
	EXPECT_EQ (list->getValue (), 0) << "a list that was empty selects its only entry";
	EXPECT_EQ (list->getMax (), 0);
	// The value rises from 0 to 1 to stay on "first".
	list->prependString (u"second");
	EXPECT_EQ (list->getValue (), 1);
	EXPECT_EQ (stringOf (*list), String ("first"));
}

TEST (StringListValue, RemovingTheLastEntryLeavesNoSelection)
{
	auto list = adoptPtr (new UStringListValue);
	list->appendString (u"only");
	EXPECT_TRUE (list->removeAt (0));
	EXPECT_EQ (list->getMax (), -1);
	EXPECT_EQ (list->getMin (), 0);
	// The range 0..-1 holds no index, and the value shows that as -1.
	EXPECT_EQ (list->getValue (), -1);
	EXPECT_FALSE (list->removeAt (0));
}

TEST (StringListValue, UnknownTextChangesNothing)
{
	const char16* table[] = {u"a", u"b", u"c", nullptr};
	auto list = adoptPtr (new UStringListValue (table));
	auto target = adoptPtr (new Target);
	list->setTarget (target.get (), 0, false);
	list->fromString (u"z");
	EXPECT_EQ (list->getValue (), 0);
	EXPECT_EQ (target->told, 0);
	list->fromString (u"c");
	EXPECT_EQ (list->getValue (), 2);
	EXPECT_EQ (target->told, 1);
	// Already selected, so the count stays at 1; fromString would have told the target again.
	list->selectString (u"c");
	EXPECT_EQ (target->told, 1);
	EXPECT_TRUE (list->contains (u"b"));
	auto array = adoptPtr (new CmArray);
	// Set before the copy: copyStringsTo reads the ownership to decide whether to give its own
	// reference back.
	array->ownership = CmContainer::kOwns;
	list->copyStringsTo (*array);
	EXPECT_EQ (array->size (), 3);
}

TEST (StringListValue, RoundTripsKeepTheSelection)
{
	const char16* table[] = {u"a", u"b", u"c", nullptr};
	auto list = adoptPtr (new UStringListValue (table));
	list->setValue (2);
	auto attributes = adoptPtr (new FAttributes);
	list->storeAttributes (*attributes);
	auto loaded = adoptPtr (new UStringListValue);
	// Must be gone after loading; the archive case below keeps its "x" instead.
	loaded->appendString (u"old");
	loaded->loadAttributes (*attributes);
	EXPECT_EQ (entries (*loaded), "a,b,c");
	EXPECT_EQ (loaded->getValue (), 2);

	// The archive holds the entries; loading appends them.
	auto bytes = vdtest::storeBody (*list, kLittleEndian);
	auto appended = adoptPtr (new UStringListValue);
	appended->appendString (u"x");
	ASSERT_TRUE (vdtest::loadBody (*appended, bytes));
	EXPECT_EQ (entries (*appended), "x,a,b,c");
	EXPECT_EQ (appended->getMax (), 3);

	// A stored count larger than the entries that follow reads what is there.
	auto truncated = bytes;
	// The first four bytes are the count, low byte first: 3 becomes 0x7FFFFFFF, which is
	// 2147483647. The loop stops when the entries run out.
	truncated[0] = 0xFF;
	truncated[1] = 0xFF;
	truncated[2] = 0xFF;
	truncated[3] = 0x7F;
	auto partial = adoptPtr (new UStringListValue);
	vdtest::loadBody (*partial, truncated);
	EXPECT_EQ (entries (*partial), "a,b,c");
}

TEST (RecentStringListValue, NewestFirstAndBounded)
{
	auto recent = adoptPtr (new URecentStringListValue (3));
	for (const char16* entry : {u"A", u"B", u"C"})
		recent->appendString (entry);
	EXPECT_EQ (entries (*recent), "C,B,A");
	// The list is full at 3, so A, the oldest, leaves.
	recent->appendString (u"D");
	EXPECT_EQ (entries (*recent), "D,C,B");
	// Called through the list face to show that append reaches the recent list's own rule; B moves
	// rather than appearing twice.
	static_cast<IStringList*> (recent.get ())->append (u"B");
	EXPECT_EQ (entries (*recent), "B,D,C");
	recent->setMaxRecent (1);
	EXPECT_EQ (entries (*recent), "B");

	auto attributes = adoptPtr (new FAttributes);
	recent->storeAttributes (*attributes);
	// Starts with a limit of 5, so the 1 below must come from the attributes.
	auto loaded = adoptPtr (new URecentStringListValue);
	loaded->loadAttributes (*attributes);
	EXPECT_EQ (loaded->getMaxRecent (), 1);
	EXPECT_EQ (entries (*loaded), "B");
}
