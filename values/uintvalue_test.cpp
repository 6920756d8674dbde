/*
 * Checks the integer values for constraining, range changes, wrapping, typed text, copies and
 * stored forms. Two separate channels are observed: a listener that hears announced changes and a
 * target that counts how often it is told. Typed text is run through tables, with a fresh value
 * for each row so that no case depends on the one before. The entry value is also checked against
 * a host that collects the messages shown for refused text.
 */
#include "values/uintvalue.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "values/ufloatvalue.h"
#include "values/valuetestsupport.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

using valuetest::Listener;
using valuetest::Target;

namespace
{

// Attaches a listener and a target to a value for the length of a test. The value is held as a
// plain pointer, so it must be declared before this object and thereby outlive it.
struct Watched
{
	IPtr<Listener> listener = adoptPtr (new Listener);
	IPtr<Target> target = adoptPtr (new Target);
	UValue* value;
	explicit Watched (UValue* value) : value (value)
	{
		value->setImmediateChanges (true);
		value->addDependent (listener.get ());
		value->setTarget (target.get (), 7, false);
	}
	// The body runs before the members are destroyed, so the listener is detached while it still
	// exists.
	~Watched () { value->removeDependent (listener.get ()); }
};

} // namespace

TEST (IntValue, SetValueConstrainsAndAnnouncesOnlyChanges)
{
	auto value = adoptPtr (new UIntValue (0, 10));
	Watched w (value.get ());
	value->setValue (12);
	EXPECT_EQ (value->getValue (), 10);
	value->setValue (10);
	// Only the move from 0 to 10 is heard; the second call finds 10 already stored. The target
	// stays at 0 because setValue never tells it.
	EXPECT_EQ (w.listener->heard.size (), 1u);
	EXPECT_EQ (w.target->told, 0);
}

TEST (IntValue, RangeChangesMoveTheValue)
{
	auto a = adoptPtr (new UIntValue (0, 10));
	a->setValue (5);
	// The new minimum lies above the old maximum, so all three numbers meet at 20.
	a->setMin (20);
	EXPECT_EQ (a->getMin (), 20);
	EXPECT_EQ (a->getMax (), 20);
	EXPECT_EQ (a->getValue (), 20);

	auto b = adoptPtr (new UIntValue (0, 10));
	b->setValue (5);
	// The reverse case is not symmetrical: the minimum stays at 0 although the maximum drops to
	// -5, and the value follows the maximum.
	b->setMax (-5);
	EXPECT_EQ (b->getMin (), 0);
	EXPECT_EQ (b->getMax (), -5);
	EXPECT_EQ (b->getValue (), -5);
}

TEST (IntValue, NormalizedPositions)
{
	auto value = adoptPtr (new UIntValue (0, 3));
	value->setNormalized (0.5f);
	// 3 * 0.5 is 1.5, which rounds up to 2.
	EXPECT_EQ (value->getValue (), 2);
	auto flat = adoptPtr (new UIntValue (4, 4));
	EXPECT_EQ (flat->getNormalized (), 0.0f);
	// A range wider than 32 bits (a stored minimum below the default maximum).
	auto wide = adoptPtr (new UIntValue (-5, INT32_MAX));
	wide->setValue (INT32_MAX);
	EXPECT_EQ (wide->getNormalized (), 1.0f);
	wide->setMin (INT32_MIN);
	wide->setValue (0);
	// The range now spans 2^32 - 1 and 0 lies 2^31 above its start, so the position is one half
	// only if the differences are taken in 64 bits.
	EXPECT_FLOAT_EQ (wide->getNormalized (), 0.5f);
}

TEST (IntValue, WrappingStaysInsideTheRange)
{
	auto value = adoptPtr (new UIntValue (0, 10));
	value->setWrapping (true);
	value->setValue (10);
	value->increment ();
	EXPECT_EQ (value->getValue (), 0);
	value->decrement ();
	EXPECT_EQ (value->getValue (), 10);

	// Further than one step outside: still inside the range.
	auto small = adoptPtr (new UIntValue (0, 1));
	small->setWrapping (true);
	for (int32 v : {2, 3, -2, -7, 100})
	{
		// These inputs lie up to a hundred past a range of two numbers, so folding back just once
		// would not be enough; only staying inside is asserted here.
		int32 c = small->constrain (v);
		EXPECT_GE (c, 0) << v;
		EXPECT_LE (c, 1) << v;
	}
	EXPECT_EQ (small->constrain (2), 0);

	auto floating = adoptPtr (new UFloatValue (0.0f, 1.0f));
	floating->setWrapping (true);
	for (float v : {1.5f, 2.25f, -0.5f, -3.75f})
	{
		float c = floating->constrainFloat (v);
		EXPECT_GE (c, 0.0f) << v;
		EXPECT_LE (c, 1.0f) << v;
	}
	auto steps = adoptPtr (new UFloatValue (0.0f, 10.0f));
	steps->setWrapping (true);
	// One whole step past either end lands on the opposite end, as with integers: 11 gives 0 and
	// -1 gives 10.
	EXPECT_EQ (steps->constrainFloat (11.0f), 0.0f);
	EXPECT_EQ (steps->constrainFloat (-1.0f), 10.0f);
}

TEST (IntValue, TypedTextAppliesItsOperator)
{
	struct Case
	{
		int32 start;
		const char16* text;
		int32 expected;
	};
	// Each row holds the starting value, the typed text and the result in 0..100. Reading is
	// lenient: "1,5" stops at the comma and gives 1, "abc" counts as 0, and "x 40" finds the 40.
	// "0/" keeps the 10 instead of dividing by zero. In "-1e19-" the operand saturates,
	// subtracting it saturates upward, and the range then brings the result to 100.
	const Case cases[] = {
	    {3, u"12", 12},  {10, u"5+", 15}, {10, u"2*", 20}, {20, u"4/", 5},
	    {10, u"7-", 3},  {10, u"1,5", 1}, {10, u"0/", 10}, {10, u"abc", 0},
	    {10, u"x 40", 40}, {10, u"200", 100},
	    // Numbers far past the 64-bit range saturate at every step.
	    {5, u"-1e19-", 100}, {5, u"1e19-", 0}, {5, u"1e300+", 100}, {5, u"-1e300+", 0},
	    {5, u"1e300*", 100}, {5, u"1e-300/", 100}, {5, u"-1e19", 0},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		value->setValue (c.start);
		auto target = adoptPtr (new Target);
		value->setTarget (target.get (), 0, false);
		value->fromString (c.text);
		EXPECT_EQ (value->getValue (), c.expected) << String (c.text).text8 ();
		// Holds for "0/" as well, where the value itself does not change.
		EXPECT_EQ (target->told, 1) << "the target hears every typed text";
	}
	auto value = adoptPtr (new UIntValue (-10, 10));
	String text;
	value->setValue (-3);
	value->toString (text);
	EXPECT_EQ (text, String ("-3"));
}

TEST (IntValue, DefaultIsRestored)
{
	auto value = adoptPtr (new UIntDefValue (0, 10, 4));
	value->setValue (9);
	EXPECT_TRUE (value->resetToDefault ());
	EXPECT_EQ (value->getValue (), 4);
	// The clone must carry the default along with the range and value.
	IPtr<UIntDefValue> copy = adoptPtr (value->clone ());
	int32 d = 0;
	EXPECT_TRUE (copy->getDefault (&d));
	EXPECT_EQ (d, 4);
}

TEST (IntValue, RoundTripsThroughArchiveAndAttributes)
{
	auto value = adoptPtr (new UIntValue (-5, 50));
	value->setValue (42);
	auto bytes = vdtest::storeBody (*value, kLittleEndian);
	auto loaded = adoptPtr (new UIntValue (-5, 50));
	ASSERT_TRUE (vdtest::loadBody (*loaded, bytes));
	EXPECT_EQ (loaded->getValue (), 42);

	auto attributes = adoptPtr (new FAttributes);
	value->storeAttributes (*attributes);
	// Built with the default range 0..1, so -5, 50 and 42 can only have come from the attributes.
	// If the value were constrained to the old range, 42 would be lost.
	auto fresh = adoptPtr (new UIntValue);
	fresh->loadAttributes (*attributes);
	EXPECT_EQ (fresh->getMin (), -5);
	EXPECT_EQ (fresh->getMax (), 50);
	EXPECT_EQ (fresh->getValue (), 42);
}

TEST (DateValue, StepsByDaysAndKeepsItsStyleInCopies)
{
	auto date = adoptPtr (new UDateValue (2));
	// Today is read from the value itself, which keeps the test free of any fixed date.
	int32 today = date->getValue ();
	EXPECT_TRUE (date->getFlag8000 ());
	date->increment ();
	EXPECT_EQ (date->getValue (), today + 1);
	IPtr<UDateValue> copy = adoptPtr (date->clone ());
	EXPECT_EQ (copy->getStyle (), 2);
	EXPECT_TRUE (copy->getFlag8000 ());

	auto seconds = adoptPtr (new USecondsValue (3));
	seconds->setValue (3661);
	IPtr<USecondsValue> secondsCopy = adoptPtr (seconds->clone ());
	EXPECT_EQ (secondsCopy->getOption (), 3);
	EXPECT_EQ (secondsCopy->getValue (), 3661);
}

TEST (IntEntryValue, ATypedTextOutsideTheRangeIsRefusedToldOnceAndTheValueKept)
{
	struct Case
	{
		const char16* text;
		// -1 can serve as the mark because the range starts at 1, so no accepted entry yields it.
		int32 expected; // -1: refused, the value stays at 2
	};
	// Operators work on the starting 2, and the result is what must fit 1..16: "5+" gives 7, while
	// "15+" gives 17 and is refused. Text that the plain integer value would read in part, such as
	// "1,5" or "x 40", is refused whole, and so is "0/".
	const Case cases[] = {
	    {u"12", 12},   {u" 7 ", 7},  {u"5+", 7},     {u"3*", 6},   {u"2/", 1},   {u"1-", 1},
	    {u"abc", -1},  {u"", -1},    {u"999", -1},   {u"0", -1},   {u"17", -1},  {u"2.5", -1},
	    {u"x 40", -1}, {u"1,5", -1}, {u"0/", -1},    {u"15+", -1}, {u"-3", -1},  {u"9999999999999", -1},
	    {u"2", 2}, // the text the box shows: no change, nothing told
	};
	vdtest::TellingHost host;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (String (c.text).text8 ());
		// Emptied for each row, so the size checked below counts this row's messages alone.
		host.clear ();
		auto value = adoptPtr (new UIntEntryValue (1, 16, 2, u"the count-in"));
		value->setValue (2);
		auto target = adoptPtr (new Target);
		value->setTarget (target.get (), 0, false);
		value->fromString (c.text);
		const bool refused = c.expected < 0;
		EXPECT_EQ (value->getValue (), refused ? 2 : c.expected);
		// The target hears an accepted entry once. Refused text and the text already shown leave
		// it at 0.
		EXPECT_EQ (target->told, refused || c.expected == 2 ? 0 : 1);
		ASSERT_EQ (host.transients ().size (), refused ? 1u : 0u);
		if (refused)
		{
			EXPECT_EQ (host.transients ()[0], "\u201C" + std::string (String (c.text).text8 ()) +
			                                      "\u201D is no whole number from 1 to 16: the count-in stays at 2.");
		}
	}
	// The plain integer value still reads text as it always has.
	auto plain = adoptPtr (new UIntValue (1, 16));
	// The same 999 is clamped to 16 here, and no message appears.
	plain->fromString (u"999");
	EXPECT_EQ (plain->getValue (), 16);
	EXPECT_TRUE (host.transients ().empty ());
}
