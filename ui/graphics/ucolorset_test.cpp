/*
 * Checks the colour set through its public interface: the exact bytes of the binary form, the
 * attribute form, lookups, notification counts, bulk HSL changes and scheme overrides. The helpers
 * count notifications, serve colours from a map and swap the current scheme for the length of a
 * scope. Two of the tests are tables of cases, where each case starts from a freshly filled set.
 */
#include "ui/graphics/ucolorset.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

/** A colour set that counts its change notifications. */
class CountedColorSet : public UColorSet
{
public:
	using UColorSet::UColorSet;
	// Counts the call and does not pass it on to the base class.
	void notifyChanged (int32 message) override
	{
		EXPECT_EQ (message, 1);
		notifications++;
	}
	int notifications = 0;
};

/** A scheme holding colours under exact keys. */
class KeyedColorScheme : public UScheme
{
public:
	// A miss leaves the colour untouched and answers false, which makes addColor keep the colour
	// it was given.
	bool getNamedColor (const char8* key, UColor& color) override
	{
		auto found = colors.find (key);
		if (found == colors.end ())
			return false;
		color = found->second;
		return true;
	}
	std::map<std::string, UColor> colors;
};

/** Installs a scheme as the current one and restores the previous one. */
struct CurrentSchemeScope
{
	explicit CurrentSchemeScope (UScheme* scheme) : previous (UScheme::getCurrent ())
	{
		// The extra reference keeps the previous scheme alive while another one is current.
		if (previous)
			previous->addRef ();
		UScheme::setCurrent (scheme);
	}
	~CurrentSchemeScope ()
	{
		// The previous scheme is made current again before the extra reference is dropped.
		UScheme::setCurrent (previous);
		if (previous)
			previous->release ();
	}
	UScheme* previous;
};

// Names count from 1 and colours from 0: entry 0 is "Color 1" with 0xFF000000, entry 1 is "Color
// 2" with 0xFF112233. With the small counts used here the product stays below the alpha byte.
void fillSet (UColorSet& set, int n)
{
	for (int i = 0; i < n; i++)
	{
		String colorName;
		colorName.format ("Color %d", i + 1);
		colorName.toWideString ();
		set.addColor (colorName, UColor (uint32 (0xFF000000u | (uint32 (i) * 0x112233u))));
	}
}

} // namespace

TEST (ColorSet, BinaryFormIsByteExactAndReadsTransparentWordsAsOpaque)
{
	UColorSet set (u"Ev");
	set.addColor (String (u"A"), UColor (0xFF123456u));
	set.addColor (String (u"B"), UColor (0x80ABCDEFu));
	// The defaults are taken before "B" is removed, so the two stored lists differ in length: one
	// colour, two defaults.
	set.storeAsDefault ();
	set.removeColor (1);
	set.setFixedSize (true);

	bool ok = false;
	const std::vector<uint8> bytes = vdtest::storeBody (set, kLittleEndian, &ok);
	ASSERT_TRUE (ok);
	// A string's length counts its letters, the zero and the three bytes after it: 2 + 1 + 3 = 6
	// for "Ev", 5 for "A". Words are little-endian, so 0xFF123456 appears as 56 34 12 FF.
	const std::vector<uint8> expected = {
	    6, 0, 0, 0, 'E', 'v', 0,    0xEF, 0xBB, 0xBF,                   // set name
	    1, 0, 0, 0,                                                     // one colour
	    5, 0, 0, 0, 'A', 0,   0xEF, 0xBB, 0xBF, 0x56, 0x34, 0x12, 0xFF, // "A"
	    2, 0, 0, 0,                                                     // two defaults
	    5, 0, 0, 0, 'A', 0,   0xEF, 0xBB, 0xBF, 0x56, 0x34, 0x12, 0xFF, // "A"
	    5, 0, 0, 0, 'B', 0,   0xEF, 0xBB, 0xBF, 0xEF, 0xCD, 0xAB, 0x80, // "B"
	    1, 0,                                                           // fixed size
	};
	EXPECT_EQ (bytes, expected);

	// Back in a set with other contents; a word whose alpha byte is 0 is
	// read as opaque, and a short stream fails the load.
	std::vector<uint8> transparent = bytes;
	// The set name takes bytes 0 to 9, the count 10 to 13, the length of "A" 14 to 17 and its text
	// 18 to 22. The word fills 23 to 26, alpha last.
	transparent[26] = 0x00; // alpha of "A"
	CountedColorSet read (u"other");
	// Three entries are put in first, so the count of 1 below shows that loading replaces the
	// contents.
	fillSet (read, 3);
	ASSERT_TRUE (vdtest::loadBody (read, transparent));
	EXPECT_EQ (read.getName (), String (u"Ev"));
	ASSERT_EQ (read.count (), 1);
	EXPECT_EQ (read.getWord (0), 0xFF123456u);
	EXPECT_EQ (read.getColorName (0), String (u"A"));
	EXPECT_TRUE (read.isFixedSize ());
	// One colour against two defaults takes the path that rebuilds the list. The half-transparent
	// default keeps its alpha 0x80.
	read.restoreDefault ();
	ASSERT_EQ (read.count (), 2);
	EXPECT_EQ (read.getWord (1), 0x80ABCDEFu);

	// The cuts fall inside the length of the set name, inside the text of "A" and between the two
	// bytes of the fixed-size flag.
	for (size_t cut : {size_t (3), size_t (20), bytes.size () - 1})
	{
		UColorSet partial;
		EXPECT_FALSE (vdtest::loadBody (partial, std::vector<uint8> (bytes.begin (), bytes.begin () + long (cut))))
		    << cut;
	}
}

TEST (ColorSet, AttributeFormRoundTripsAndSkipsIncompleteEntries)
{
	UColorSet set (u"Score Colors");
	fillSet (set, 2);
	set.storeAsDefault ();
	// Changed after the defaults were taken, so a mix-up of the two lists would show in word 0.
	set.setColor (0, UColor (0xFF010203u));
	FAttributes form;
	ASSERT_TRUE (set.storeAttributes (form));
	EXPECT_EQ (form.countList ("Set"), 2);
	EXPECT_EQ (form.countList ("DefSet"), 2);
	EXPECT_FALSE (form.hasAttribute ("FixedSize"));

	// An entry without "Color", one without "Name" and one without alpha.
	auto* noColor = new FAttributes;
	noColor->setString ("Name", String (u"lost"));
	form.addSubAttributes ("Set", noColor);
	auto* noName = new FAttributes;
	noName->setInt ("Color", 5);
	form.addSubAttributes ("Set", noName);
	auto* clear = new FAttributes;
	clear->setString ("Name", String (u"clear"));
	clear->setInt ("Color", 0x00102030);
	form.addSubAttributes ("Set", clear);
	// storeAttributes writes 1; the 2 shows that other positive values count as fixed too.
	form.setInt ("FixedSize", 2);

	UColorSet read;
	ASSERT_TRUE (read.loadAttributes (form));
	EXPECT_EQ (read.getName (), String (u"Score Colors"));
	// The two stored entries and "clear" remain; the two incomplete ones take no index, so "clear"
	// is at 2.
	ASSERT_EQ (read.count (), 3);
	EXPECT_EQ (read.getWord (0), 0xFF010203u);
	EXPECT_EQ (read.getWord (2), 0xFF102030u);
	EXPECT_EQ (read.getColorName (2), String (u"clear"));
	EXPECT_TRUE (read.isFixedSize ());
	read.restoreDefault ();
	ASSERT_EQ (read.count (), 2);
	EXPECT_EQ (read.getWord (0), 0xFF000000u);
	EXPECT_EQ (read.getWord (1), 0xFF112233u);
}

TEST (ColorSet, LookUpsAndOutOfRangeAnswers)
{
	UColorSet set (u"Event Colors");
	set.addColor (String (u"Red"), UColor (0xFFFF0000u));
	set.addColor (String (u"Twin"), UColor (0xFF00FF00u));
	set.addColor (String (u"Twin"), UColor (0xFF0000FFu));
	// Inserting at 0 moves "Red" to 1 and the twins to 2 and 3.
	set.addColor (String (u"First"), UColor (0xFF101010u), 0);

	// Starts at a value that is neither a hit nor -1, so the checks prove that findName writes it
	// both ways.
	int32 index = 7;
	EXPECT_TRUE (set.findName (String (u"Twin"), index));
	EXPECT_EQ (index, 3) << "the later of two equal names";
	EXPECT_FALSE (set.findName (String (u"twin"), index));
	EXPECT_EQ (index, -1);
	EXPECT_EQ (set.getColorByName (String (u"Red")).getARGB (), 0xFFFF0000u);
	EXPECT_EQ (set.getColorByName (String (u"none")), UColor (1));
	EXPECT_EQ (set.getColor (-1), UColor (1));
	EXPECT_EQ (set.getColor (4), UColor (1));
	EXPECT_EQ (set.getColorName (4), String ("Index out of range!"));

	// Colours read from a set have 8-bit alpha (0xFF00): one read from the
	// binary colour form (alpha 0xFFFF) is not found.
	EXPECT_EQ (set.indexOfColor (UColor (0xFF0000FFu)), 3);
	UColor stored (0xFF0000FFu);
	// The other three channels still match, so alpha alone decides the miss.
	stored.alpha = 0xFFFF;
	EXPECT_EQ (set.indexOfColor (stored), -1);
}

TEST (ColorSet, ChangesNotifyOnceEachOrOnceWhenDeferred)
{
	// One change on a set of five entries, with the notifications it should cause and the entries
	// it should leave.
	struct Case
	{
		const char* what;
		void (*change) (UColorSet&);
		int notifications;
		int countAfter;
	};
	const Case cases[] = {
	    {"removeAll", [] (UColorSet& s) { s.removeAll (); }, 1, 0},
	    {"darkenAll", [] (UColorSet& s) { s.darkenAll (10); }, 5, 5},
	    {"setColor out of range", [] (UColorSet& s) { s.setColor (5, UColor ()); }, 0, 5},
	    {"setColorByName unknown", [] (UColorSet& s) { s.setColorByName (String (u"x"), UColor ()); }, 0, 5},
	    {"setColorName out of range", [] (UColorSet& s) { s.setColorName (9, String (u"x")); }, 1, 5},
	    {"removeColor out of range", [] (UColorSet& s) { s.removeColor (-1); }, 1, 5},
	    {"deferred darken and remove",
	     [] (UColorSet& s)
	     {
		     s.deferChanges (true);
		     s.darkenAll (10);
		     s.removeColor (0);
		     s.deferChanges (false);
	     },
	     1, 4},
	    {"deferred, nothing changed",
	     [] (UColorSet& s)
	     {
		     s.deferChanges (true);
		     s.setColor (-1, UColor ());
		     s.deferChanges (false);
	     },
	     0, 5},
	    {"restoreDefault without defaults", [] (UColorSet& s) { s.restoreDefault (); }, 1, 0},
	    {"restoreDefault of equal counts",
	     [] (UColorSet& s)
	     {
		     // Storing the defaults is silent, so the two expected notifications come from
		     // setColor and from the whole of restoreDefault.
		     s.storeAsDefault ();
		     s.setColor (1, UColor ());
		     s.restoreDefault ();
	     },
	     2, 5},
	};
	for (const Case& c : cases)
	{
		CountedColorSet set (u"Set");
		fillSet (set, 5);
		// Filling the set has already notified once per entry, so the count starts again here.
		set.notifications = 0;
		c.change (set);
		EXPECT_EQ (set.notifications, c.notifications) << c.what;
		EXPECT_EQ (set.count (), c.countAfter) << c.what;
		// Once a change has been reported no pending bit may remain, deferred or not.
		EXPECT_EQ (set.getFlags () & UColorSet::kPendingMask, 0) << c.what;
	}

	// Zero colours against zero defaults take the path for equal counts, where nothing becomes
	// pending.
	CountedColorSet empty (u"Empty");
	empty.restoreDefault ();
	EXPECT_EQ (empty.notifications, 0) << "an empty set without defaults stays quiet";
}

TEST (ColorSet, BulkChangesMoveLuminanceAndSaturation)
{
	struct Case
	{
		void (UColorSet::*change) (int32);
		int32 amount;
		int hue, saturation, luminance; // expected, from the colour analysed at (h, 128, 100)
	};
	UColor start;
	start.setHueSatLum (40, 128, 100);
	// The colour is analysed again after being set, because the conversion to and from hue,
	// saturation and luminance may round. The expected values start from what the set itself will
	// read.
	int h = 0, s = 0, l = 0;
	start.getHueSatLum (h, s, l);
	const Case cases[] = {
	    {&UColorSet::darkenAll, 30, h, s, l - 30}, {&UColorSet::darkenAll, 300, h, s, 0},
	    {&UColorSet::lightenAll, 300, h, s, 255},  {&UColorSet::desaturateAll, 300, h, 0, l},
	    {&UColorSet::saturateAll, 300, h, 255, l},
	};
	for (const Case& c : cases)
	{
		UColorSet set;
		set.addColor (String (u"c"), start);
		(set.*c.change) (c.amount);
		// Built from the start colour with the same setter the set uses, then compared as a packed
		// word.
		UColor expected = start;
		expected.setHueSatLum (c.hue, c.saturation, c.luminance);
		EXPECT_EQ (set.getWord (0), expected.getARGB ()) << c.amount;
	}
}

TEST (ColorSet, SchemeOverridesAColourByItsKey)
{
	// Declared before the scope object, so it is destroyed after the previous scheme has been put
	// back.
	IPtr<KeyedColorScheme> scheme = IPtr<KeyedColorScheme>::adopt (new KeyedColorScheme);
	scheme->colors["ColorSet.Event Colors.2.Color 3"] = UColor (0xFF0A0B0Cu);
	CurrentSchemeScope scope (scheme.get ());

	CountedColorSet set (u"Event Colors");
	fillSet (set, 2);
	set.notifications = 0;
	// Index 2 equals the count, so the entry is appended and its key contains 2. The override and
	// the new entry notify separately, which makes two.
	set.addColor (String (u"Color 3"), UColor (0xFFFFFFFFu), 2);
	EXPECT_EQ (set.getWord (2), 0xFF0A0B0Cu);
	EXPECT_EQ (set.notifications, 2);

	// Inserted before: another key, the given colour stays; the defaults
	// apply the override again when the counts differ.
	set.addColor (String (u"Color 3"), UColor (0xFF000001u), 0);
	EXPECT_EQ (set.getWord (0), 0xFF000001u);
	UColorSet copy (set);
	copy.storeAsDefault ();
	copy.removeAll ();
	// The rebuilt entries stand at 0 to 3 and "Color 3" is at 0 and 3, so neither matches the key
	// for index 2. The last one has the scheme's colour because it was stored among the defaults.
	copy.restoreDefault ();
	EXPECT_EQ (copy.getWord (0), 0xFF000001u);
	EXPECT_EQ (copy.getWord (3), 0xFF0A0B0Cu);
}
