#include "mixer/kpxchannelvalues.h"

#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"

#include "core/iptr.h"
#include "core/mlevels.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "vdtest/binaryattributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace EngineTest;

namespace
{

String textOfValue (UValue& value)
{
	String out;
	value.toString (out);
	return out;
}

String shortTextOfValue (UValue& value, int32 length = 8)
{
	String out;
	value.toStringLimited (out, length);
	return out;
}

/** A mixer on a driven root, so that the volume values take law 1 and the
 * pan values the mixer's pan law. */
struct MixerScope
{
	DrivenRoot rig;
	KPXMixerDevice* mixer = new KPXMixerDevice (rig.root);
	~MixerScope ()
	{
		mixer->release ();
		rig.stop ();
	}
};

} // namespace

TEST (ChannelVolumeValue, TextsAndDefaultsFollowTheFaderLaw)
{
	struct Row
	{
		bool withMixer;
		float position;
		int32 decimals;
		const char8* text;
	} rows[] = {
	    {false, 25856, 4, "0.00"}, // unity under law 0
	    {false, 25856, 1, "0.0"},
	    {false, 0, 4, "-oo"},
	    {false, 32767, 4, "6.02"},
	    {true, 24517, 4, "0.00"}, // unity under law 1
	    {true, 32767, 1, "12.0"},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.text);
		std::unique_ptr<MixerScope> mixer (row.withMixer ? new MixerScope : nullptr);
		auto value = adoptPtr (new KPXVolumeValue);
		value->setPrecision (row.decimals);
		value->setFloat (row.position);
		EXPECT_EQ (textOfValue (*value), String (row.text));
		float defaultPosition = -1;
		EXPECT_TRUE (value->getDefaultValue (&defaultPosition));
		EXPECT_FLOAT_EQ (defaultPosition, row.withMixer ? 24517.f : 25856.f);
	}
}

TEST (ChannelVolumeValue, StepsAreClampedAndTextsWithoutANumberChangeNothing)
{
	auto value = adoptPtr (new KPXVolumeValue);
	value->setFloat (32767);
	value->increment ();
	EXPECT_FLOAT_EQ (value->getFloat (), 32767.f);
	value->setFloat (0);
	value->decrement ();
	EXPECT_FLOAT_EQ (value->getFloat (), 0.f);

	struct Row
	{
		const char16* text;
		float expected; ///< -1: unchanged
	} rows[] = {
	    {u"-", 0},          // silence
	    {u"-130", 0},       // below -120 dB
	    {u"0", 25856},      // unity
	    {u"loud", -1},      // no number
	    {u"", -1},
	};
	for (const Row& row : rows)
	{
		value->setFloat (1000);
		value->fromString (row.text);
		EXPECT_NEAR (value->getFloat (), row.expected < 0 ? 1000.f : row.expected, 1.f);
	}

	// Relative display: texts are differences to the half-way position.
	value->setRelativeDisplay (true);
	value->setNormalized (0.5f);
	EXPECT_EQ (textOfValue (*value), String ("0.0"));
	value->setFloat (1000);
	value->fromString (u"none");
	EXPECT_NEAR (value->getNormalized (), 0.5f, 1e-4f);
	auto copy = adoptPtr (new KPXVolumeValue (*value));
	EXPECT_EQ (copy->getFlags () & UValueFlags::kRelativeDisplay, 0u);
}

TEST (SendLevelValue, AGainShowsOnTheChannelFadersLawAndReadsDbTexts)
{
	// The stored value stays a gain; a fader sees the position the channel
	// fader's law (law 0 without a mixer) gives it, clamped at the top.
	struct Row
	{
		float gain;
		float position; ///< of 32767
		const char8* text;
	} rows[] = {
	    {1.0f, 25856, "0.0"}, {0.0f, 0, "-oo"}, {2.0f, 32767, "6.0"}, {4.0f, 32767, "6.0"},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.gain);
		auto value = adoptPtr (new KPXSendLevelValue);
		value->setFloat (row.gain);
		EXPECT_NEAR (value->getNormalized () * 32767.f, row.position, 1.f);
		EXPECT_EQ (textOfValue (*value), String (row.text));
		EXPECT_FLOAT_EQ (value->getFloat (), row.gain);
	}
	// A fader move sets the gain of its position; a dB text sets its gain,
	// one without a number changes nothing.
	auto value = adoptPtr (new KPXSendLevelValue);
	value->setNormalized (25856.f / 32767.f);
	EXPECT_NEAR (value->getFloat (), 1.0f, 1e-3f);
	value->fromString (u"-10");
	EXPECT_NEAR (value->getFloat (), 0.3162f, 1e-3f);
	value->fromString (u"loud");
	EXPECT_NEAR (value->getFloat (), 0.3162f, 1e-3f);
}

TEST (ChannelVolumeValue, TheSecondVolumeStretchesTheRangeAboveUnity)
{
	auto value = adoptPtr (new KPXVolumeValue2);
	float defaultPosition = 0;
	EXPECT_TRUE (value->getDefaultValue (&defaultPosition));
	EXPECT_FLOAT_EQ (defaultPosition, 25856.f);
	value->setTopGain (4.0f);
	value->setFloat (32767);
	EXPECT_EQ (textOfValue (*value), String ("12.0"));
	value->setGain (2.0f);
	EXPECT_NEAR (value->getGain (), 2.0f, 1e-3f);
	value->setFloat (0);
	EXPECT_EQ (textOfValue (*value), String ("-oo"));
	// A typed level: the figure alone; a figure inside other words is told.
	value->fromString (u"+6 dB");
	EXPECT_NEAR (20.0 * std::log10 (value->getGain ()), 6.0, 1e-3);
	const float before = value->getFloat ();
	const int32 told = KPXVolumeValue::countRefusedEntriesTold ();
	value->fromString (u"x-6");
	EXPECT_FLOAT_EQ (value->getFloat (), before);
	EXPECT_EQ (KPXVolumeValue::countRefusedEntriesTold () - told, 1);
}

TEST (ChannelPanValue, TextsAndParsingFollowThePanLaw)
{
	MixerScope scope;
	auto value = adoptPtr (new KPXPanValue);
	EXPECT_EQ (textOfValue (*value), String ("-3.0  -3.0"));
	EXPECT_EQ (shortTextOfValue (*value), String ("C"));
	value->setFloat (0);
	EXPECT_EQ (textOfValue (*value), String ("0.0  -oo"));
	value->setFloat (32767);
	EXPECT_EQ (textOfValue (*value), String ("-oo  0.0"));

	struct ShortRow
	{
		int32 mode;
		float normalized;
		const char8* text;
	} shortRows[] = {
	    {0, 0.f, "L"},    {0, 1.f, "R"},     {0, 0.3f, "L40"}, {0, 0.7f, "R40"},
	    {1, 0.4f, "F 20"}, {1, 0.65f, "R 30 "}, {3, 0.4f, "T 20"}, {3, 0.65f, "B 30 "},
	};
	for (const ShortRow& row : shortRows)
	{
		value->setPanTextMode (row.mode);
		value->setNormalized (row.normalized);
		EXPECT_EQ (shortTextOfValue (*value), String (row.text)) << row.mode << " " << row.normalized;
	}

	// Parsing: dB of the marked side in mode 3, a percentage in other modes.
	struct ParseRow
	{
		int32 mode;
		const char16* text;
		float normalized;
	} parseRows[] = {
	    {3, u"L-6", 0.646f}, // the left side at -6 dB moves the pan right
	    {3, u"c", 0.5f},
	    {3, u"L-200", 1.f},  // the left side silent
	    {3, u"3", 1.f},      // above 0 dB on the right
	    {0, u"L50", 0.25f},
	    {0, u"50", 0.75f},
	    {0, u"L", 0.f},      // without a number: 100
	    {0, u"L250", 0.f},   // limited to 100
	    {0, u"R 20,5", 0.6025f},
	};
	for (const ParseRow& row : parseRows)
	{
		value->setPanTextMode (row.mode);
		value->setNormalized (0.1f);
		value->fromString (row.text);
		EXPECT_NEAR (value->getNormalized (), row.normalized, 1e-3f) << row.mode;
	}
	value->setPanTextMode (3);
	value->fromString (u"L-6");
	double left = 0, right = 0;
	KPXPanValue::sideGains (value->getFloat (), scope.mixer->getPanValueLawGain (), left, right);
	EXPECT_NEAR (left, 0.501, 1e-3);
}

TEST (ChannelInputGainValue, LawStepsAndTexts)
{
	auto value = adoptPtr (new KPXInputGainValue);
	EXPECT_NE (value->getFlags () & UValueFlags::kUnitSteps, 0u);
	float defaultPosition = 0;
	EXPECT_TRUE (value->getDefaultValue (&defaultPosition));
	EXPECT_FLOAT_EQ (defaultPosition, 16383.5f);
	value->setFloat (16383.5f);
	EXPECT_NEAR (value->getGain (), 1.f, 1e-4f);
	EXPECT_EQ (textOfValue (*value), String ("0.0"));
	value->setFloat (32767);
	EXPECT_NEAR (value->getGain (), 256.f, 1e-2f);
	EXPECT_EQ (textOfValue (*value), String ("48.2"));
	value->setFloat (0);
	EXPECT_EQ (textOfValue (*value), String ("-oo"));
	value->increment (); // -1000 dB + 1 is still below the law's bottom
	EXPECT_FLOAT_EQ (value->getFloat (), 0.f);

	value->fromString (u"6");
	EXPECT_NEAR (value->getGain (), 1.9953f, 1e-3f);
	// A text that is no level changes nothing and is told, a figure inside
	// other words too; the box's own "-oo" is the bottom.
	const float before = value->getFloat ();
	for (const char16* refused : {u"gain", u"x-6", u"6 or so"})
	{
		const int32 told = KPXVolumeValue::countRefusedEntriesTold ();
		value->fromString (refused);
		EXPECT_FLOAT_EQ (value->getFloat (), before) << String (refused).text8 ();
		EXPECT_EQ (KPXVolumeValue::countRefusedEntriesTold () - told, 1) << String (refused).text8 ();
	}
	value->fromString (u"-12 dB");
	EXPECT_NEAR (value->getGain (), 0.2512f, 1e-3f);
	value->fromString (u"-oo");
	EXPECT_FLOAT_EQ (value->getFloat (), 0.f);
	value->setGain (0.001f); // below 1/256
	EXPECT_FLOAT_EQ (value->getFloat (), 0.f);
}

TEST (CenterRangeValue, FollowsAndMovesItsSides)
{
	auto first = adoptPtr (new UFloatValue (0.f, 1.f));
	auto second = adoptPtr (new UFloatValue (0.f, 1.f));
	first->setFloat (0.2f);
	second->setFloat (0.6f);

	auto width = adoptPtr (new UCenterRangeValue (true));
	width->bind (first.get (), second.get ());
	first->notifyChanged ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_NEAR (width->getFloat (), 0.4f, 1e-5f);
	width->setFloat (0.6f);
	EXPECT_NEAR (first->getFloat (), 0.1f, 1e-5f);
	EXPECT_NEAR (second->getFloat (), 0.7f, 1e-5f);

	auto centre = adoptPtr (new UCenterRangeValue (false));
	centre->bind (first.get (), second.get ());
	second->notifyChanged ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_NEAR (centre->getFloat (), 0.4f, 1e-5f);
	centre->beginEdit (); // takes the span 0.6
	centre->setFloat (0.5f);
	centre->endEdit (true);
	EXPECT_NEAR (first->getFloat (), 0.2f, 1e-5f);
	EXPECT_NEAR (second->getFloat (), 0.8f, 1e-5f);

	// A side that goes drops both.
	first->notifyChanged (UValueFlags::kValueDestroyed);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (centre->getFirst (), nullptr);
	EXPECT_EQ (centre->getSecond (), nullptr);
}

TEST (ChannelMeterValues, LevelsListsAndTexts)
{
	auto level = adoptPtr (new KpxMeterFloatValue);
	level->setFloat (4e-5f);
	EXPECT_EQ (level->getFloat (), 0.f);
	EXPECT_EQ (textOfValue (*level), String ("-oo"));
	level->setFloat (0.5f);
	EXPECT_EQ (textOfValue (*level), String ("-6.0"));
	level->fromString (u"0");
	EXPECT_EQ (level->getFloat (), 0.5f);

	auto meters = adoptPtr (new KpxChannelMeterValue);
	meters->setChannelCount (6);
	EXPECT_EQ (meters->countMeters (), 6);
	ASSERT_TRUE (meters->getLevel (5));
	EXPECT_EQ (meters->getLevel (5)->getFloatMax (), 4.f);
	EXPECT_EQ (meters->getLevel (5)->getTag (), 4009);
	EXPECT_EQ (meters->getMaximum (5)->getTag (), 4010);
	meters->setChannelCount (2);
	EXPECT_EQ (meters->countMeters (), 2);
	EXPECT_EQ (meters->getLevelValue (2), nullptr);
	EXPECT_EQ (meters->getMaximumValue (-1), nullptr);
}

TEST (KPXVolumeValue, UnityStepIsExactlyUnity)
{
	// Without a mixer (law 0) the default fader passes samples unchanged.
	KPXVolumeValue volume;
	volume.setGainSilently (1.0f);
	EXPECT_EQ (volume.getGain (), 1.0f);
	volume.setGainSilently (0.5f);
	EXPECT_LT (volume.getGain (), 0.6f);
}

namespace
{

/** Counts the value changes a value tells its target. */
class EntryTarget : public CmObject
{
public:
	int32 changes = 0;
	void updateFrom (CmObject*, int32 message) override
	{
		if (message == UValueFlags::kValueChanged)
			changes++;
	}
};

} // namespace

// What a dB box hands its value on Return. The text the box shows (Return
// with nothing typed) leaves the fader where it stands, not moved to the
// rounded figure, and tells the channel nothing, so a reopened project
// stays unchanged; so does a figure at the fader's place. A text that is no
// level (none in it, or one inside other words) is refused and told, once an
// entry.
TEST (ChannelVolumeValue, AnEntryThatChangesNothingIsNoChangeAndARefusedOneIsTold)
{
	MixerScope scope;
	EntryTarget target;
	auto volume = adoptPtr (new KPXVolumeValue);
	volume->setPrecision (1);
	volume->setTarget (&target, 0, false);
	auto send = adoptPtr (new KPXSendLevelValue);
	send->setTarget (&target, 0, false);
	struct Row
	{
		const char* what;
		bool isSend;
		float gain;           // where it stands before
		const char16* typed;  // null: the text it shows
		bool changes;
		bool refused;
	} rows[] = {
	    {"the shown text of an odd gain", false, 0.7f, nullptr, false, false},
	    {"the shown text at unity", false, 1.f, nullptr, false, false},
	    {"the shown text at silence", false, 0.f, nullptr, false, false},
	    {"a figure at the fader's place", false, 1.f, u"0", false, false},
	    {"a new figure", false, 1.f, u"-6", true, false},
	    {"a text without a figure", false, 1.f, u"loud", false, true},
	    {"a figure inside other text", false, 1.f, u"x-6", false, true},
	    {"a figure with its unit", false, 1.f, u"-6 dB", true, false},
	    {"the fader's own silence typed", false, 1.f, u"-oo", true, false},
	    {"an emptied box", false, 0.7f, u"", false, true},
	    {"a send's shown text", true, 0.7f, nullptr, false, false},
	    {"a send's new figure", true, 0.7f, u"-20", true, false},
	    {"a send's text without a figure", true, 0.7f, u"dB", false, true},
	    {"a send's figure inside other text", true, 0.7f, u"-20 or so", false, true},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.what);
		UFloatValue& value = row.isSend ? static_cast<UFloatValue&> (*send) : *volume;
		if (row.isSend)
			send->setFloat (row.gain);
		else
			volume->setGainSilently (row.gain);
		const float before = value.getFloat ();
		const String shown = textOfValue (value);
		target.changes = 0;
		const int32 told = KPXVolumeValue::countRefusedEntriesTold ();
		value.fromString (row.typed ? row.typed : shown.text16 ());
		EXPECT_EQ (target.changes, row.changes ? 1 : 0);
		EXPECT_EQ (value.getFloat () != before, row.changes);
		EXPECT_EQ (KPXVolumeValue::countRefusedEntriesTold () - told, row.refused ? 1 : 0);
		if (!row.changes)
		{
			EXPECT_EQ (textOfValue (value), shown);
		}
	}
	volume->setTarget (nullptr, 0, false);
	send->setTarget (nullptr, 0, false);
}

TEST (ChannelVolumeValue, ATypedLevelIsStoredAsTyped)
{
	// The position is single precision: a typed -6 sits a few millionths
	// of a dB off, which the stored dB figure must not carry into a saved
	// project or a channel file (on both laws, in each region of them).
	const struct
	{
		const char16* text;
		double dB;
	} typed[] = {{u"-6", -6.0},     {u"-6.5", -6.5}, {u"-0.1", -0.1},         {u"-60", -60.0},
	             {u"-100", -100.0}, {u"3.25", 3.25}, {u"-12.3456", -12.3456}, {u"-0.01", -0.01}};
	for (const bool withMixer : {false, true})
	{
		std::unique_ptr<MixerScope> scope;
		if (withMixer)
			scope = std::make_unique<MixerScope> ();
		for (const auto& [text, dB] : typed)
		{
			SCOPED_TRACE (testing::Message () << dB << (withMixer ? " dB, law 1" : " dB, law 0"));
			KPXVolumeValue value;
			value.fromString (text);
			EXPECT_EQ (value.getDb (), dB);
			FAttributes set;
			value.storeAttributes (set);
			const IPtr<FAttributes> file = vdtest::throughXmlForm (set);
			ASSERT_TRUE (file);
			EXPECT_EQ (file->getDoubleValue ("AnchorValue"), dB);
		}
		// A position the fader or the wheel set: its figure, typed, lands on
		// it again, and lies no further from its gain's figure than the
		// position's own step.
		for (float position = 1.25f; position < 32767; position += 97.375f)
		{
			KPXVolumeValue value;
			value.setFloat (position);
			const double figure = value.getDb ();
			const double gainDb = gainToDb (value.getGain ());
			SCOPED_TRACE (testing::Message () << position << ": " << figure << " dB, the gain's " << gainDb);
			EXPECT_NEAR (figure, gainDb, 5e-6);
			char8 text[40];
			snprintf (text, sizeof text, "%.6f", figure);
			KPXVolumeValue typedBack;
			typedBack.fromString (String (text).text16 ());
			EXPECT_TRUE (typedBack.getFloat () == position || figure == gainDb);
		}
	}
}
