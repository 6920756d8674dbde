/*
 * Checks how formatted integers are shown, typed, copied and exchanged with CmTime, and then how a
 * CmVariant writes itself into integer and float values. Text typed by the user notifies the
 * target, whereas setValue and setTime do not, and the counts in FormatTarget tell the two apart.
 * Date texts depend on time zone and locale, so that test fixes both first.
 */
#include "values/uformatedvalue.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmdate.h"
#include "objects/cmtime.h"
#include "objects/cmvariant.h"
#include "values/ufloatvalue.h"
#include "vdtest/locale.h"
#include "vdtest/timezone.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{

// Converts the text to UTF-8 so it compares with plain literals and prints readably when a check
// fails.
std::string formatedValueText (UValue& value)
{
	String out;
	value.toString (out);
	return vdtest::utf8 (out);
}

// Counts what the value tells its target.
struct FormatTarget : CmObject
{
	int32 told = 0;
	void updateFrom (CmObject*, int32) override { told++; }
};

TEST (UFormatedValue, ShowsItsValueInItsKind)
{
	// Each row pairs a stored integer with its text. Byte sizes divide by 1024, so 1536 gives 1.50
	// KB, and a duration of 3725 seconds (3600 + 2 * 60 + 5) drops the odd 5 seconds.
	struct Case
	{
		int32 kind;
		int32 value;
		const char* text;
	} cases[] = {
	    {kFormatInteger, -7, "-7"},         {kFormatSampleRate, 44100, "44.100 kHz"},
	    {kFormatChannelCount, 2, "Stereo"}, {kFormatChannelCount, 6, "6 Channels"},
	    {kFormatBitDepth, 24, "24 bit"},    {kFormatBitDepth, 32, "32 bit float"},
	    {kFormatBitRate, 128000, "128 kBit/s"}, {kFormatByteSize, 1536, "1.50 KB"},
	    {kFormatDuration, 3725, "1 hour 2 minutes"}, {kFormatHex, 255, "FF"},
	};
	for (const Case& c : cases)
	{
		// The full range is passed because the default of 0..1 could not hold numbers such as -7
		// or 44100.
		IPtr<UFormatedValue> value = IPtr<UFormatedValue>::adopt (new UFormatedValue (INT32_MIN, INT32_MAX, c.kind));
		value->setValue (c.value);
		EXPECT_EQ (formatedValueText (*value), c.text) << c.kind;
	}

	// A kind without a form leaves the text alone.
	UFormatedValue odd (0, 10, 99);
	// Filled beforehand, so a text left alone can be told from one that was emptied.
	String kept ("kept");
	odd.toString (kept);
	EXPECT_EQ (std::string (kept.text8 ()), "kept");
}

TEST (UFormatedValue, ClassAndCopiesKeepTheKind)
{
	IPtr<UFormatedValue> value = IPtr<UFormatedValue>::adopt (new UFormatedValue (kFormatDateTime));
	EXPECT_EQ (value->getMin (), INT32_MIN) << "a date and time spans every int32";
	EXPECT_EQ (value->getMax (), INT32_MAX);
	for (const char* name : {"UFormatedValue", "UIntValue", "UValue", "CmObject", "FObject"})
		EXPECT_TRUE (value->isTypeOf (name, true)) << name;
	value->setValue (12345);
	IPtr<UFormatedValue> copy = IPtr<UFormatedValue>::adopt (value->clone ());
	EXPECT_EQ (copy->getFormatKind (), kFormatDateTime);
	EXPECT_EQ (copy->getValue (), 12345);
	// Creation by name works only if the class is registered with the factory.
	IPtr<FUnknown> created = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName ("UFormatedValue"));
	EXPECT_TRUE (created);
}

TEST (UFormatedValue, DateAndTimeIsTypedAndExchangedAsATime)
{
	// Both must be in place before any text is formatted or parsed, since the expected
	// day.month.year order and the clock time rest on them.
	vdtest::TimeZone zone ("Europe/Berlin");
	vdtest::Locale locale ("de_DE");
	IPtr<FormatTarget> target = IPtr<FormatTarget>::adopt (new FormatTarget);
	IPtr<UFormatedValue> value = IPtr<UFormatedValue>::adopt (new UFormatedValue (kFormatDateTime));
	value->setTarget (target.get (), 1, false);

	CmTime when (CmDate (15, 7, 2010), 13, 4, 5);
	value->setTime (when);
	EXPECT_EQ (formatedValueText (*value), "15.07.10 13:04:05");
	EXPECT_EQ (target->told, 0) << "the model set it";

	// What the value shows reads back, and the target hears of the user's entry.
	value->setValue (0);
	String shown ("15.07.10 13:04:05");
	value->fromString (shown.text16 ());
	EXPECT_EQ ((uint32)value->getValue (), when.getValue ());
	EXPECT_EQ (target->told, 1);
	value->fromString (u"13:04:05");
	// 13 * 3600 + 4 * 60 + 5 = 47045: without a date, the value is just the seconds since
	// midnight.
	EXPECT_EQ (value->getValue (), 13 * 3600 + 4 * 60 + 5) << "a time of day alone";
	int32 before = value->getValue ();
	value->fromString (u"nonsense");
	EXPECT_EQ (value->getValue (), before) << "an unreadable text changes nothing";

	CmTime out;
	EXPECT_TRUE (value->getTime (out));
	EXPECT_EQ (out.getValue (), (uint32)before);
	UFormatedValue rate (0, 200000, kFormatSampleRate);
	EXPECT_FALSE (rate.getTime (out)) << "only a date and time gives a time";
	// This kind is typed as a bare integer, not in the "kHz" form it shows; the range up to 200000
	// leaves 48000 unclamped.
	rate.fromString (u"48000");
	EXPECT_EQ (rate.getValue (), 48000) << "other kinds take the integer entry";
	value->setTarget (nullptr, 0, false);
}

TEST (CmVariantApplyToValue, EachKindUsesTheValuesOwnEntry)
{
	IPtr<UIntValue> integer = IPtr<UIntValue>::adopt (new UIntValue (INT32_MIN, INT32_MAX));
	IPtr<UFloatValue> floating = IPtr<UFloatValue>::adopt (new UFloatValue (-1000.0f, 1000.0f));
	CmVariant v;

	v.setInt64 (42);
	v.applyToValue (integer.get ());
	EXPECT_EQ (integer->getValue (), 42);
	// The low 32 bits of this number are all zero, so plain truncation would give 0; the expected
	// result is the upper limit.
	v.setInt64 (int64 (1) << 40);
	v.applyToValue (integer.get ());
	EXPECT_EQ (integer->getValue (), INT32_MAX) << "beyond 32 bits: the nearest end";

	v.setDouble (2.75);
	v.applyToValue (floating.get ());
	EXPECT_FLOAT_EQ (floating->getFloat (), 2.75f) << "a float value keeps the fraction";
	// The same variant now goes to an integer value, which drops the fraction: 2.75 becomes 2.
	v.applyToValue (integer.get ());
	EXPECT_EQ (integer->getValue (), 2) << "others get the truncated number";
	// Far below the int32 range, so it must be limited before the conversion and end at INT32_MIN.
	v.setDouble (-1e300);
	v.applyToValue (integer.get ());
	EXPECT_EQ (integer->getValue (), INT32_MIN);

	v.setString8 ("17", true);
	v.applyToValue (integer.get ());
	EXPECT_EQ (integer->getValue (), 17) << "texts go through the text entry";
	// The range of -1000..1000 admits the negative number, so sign and fraction both survive the
	// text entry.
	v.setString16 (u"-3.5", true);
	v.applyToValue (floating.get ());
	EXPECT_FLOAT_EQ (floating->getFloat (), -3.5f);

	v.applyToValue (nullptr); // nothing to set: no harm
}

} // namespace
