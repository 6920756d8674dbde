// Note-expression values of a hosted instrument's MIDI input (and its
// delayed "SendEvent" messages): the test
// synth describes three types on channel 0 (volume with percent texts,
// tuning, a legato switch) and a key switch; the values take their ranges,
// defaults, steps and texts from it, and edits go through its texts.
#include "plugins/hosting/kpxnoteexpressionvalue.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxmidiports.h"
#include "plugins/hosting/plugintestsupport.h"

#include "core/fmessage.h"
#include "core/fstring.h"
#include "midi/events/pmidievent.h"
#include "plugins/sdk/kpxinterfaces.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct NoteExpressionTest : plugtest::ModuleTest
{
	IPtr<KpxCtrlInternalEffect> device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	KpxMidiInput* input = nullptr;

	void SetUp () override
	{
		plugtest::ModuleTest::SetUp ();
		ASSERT_TRUE (device->loadPlugin (vdtestfx::synthId, nullptr));
		input = FCast<KpxMidiInput> (device->getInput (0, "midi"));
		ASSERT_NE (input, nullptr);
	}
	void TearDown () override
	{
		device = nullptr;
		plugtest::ModuleTest::TearDown ();
	}
	static std::string text (UValue& value)
	{
		String shown;
		value.toString (shown);
		return shown.text8 ();
	}
};

/** A description answered by hand, for the range set-up's cases. */
struct FixedInfo : INoteExpressionInfo
{
	Kpx::NoteExpressionTypeInfo info {};
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	int32 getNoteExpressionCount (int16) override { return 1; }
	bool getNoteExpressionInfo (int16, int32 index, Kpx::NoteExpressionTypeInfo& out) override
	{
		out = info;
		return index == 0;
	}
	bool getNoteExpressionStringByValue (int16, uint32, double, String&) override { return false; }
	bool getNoteExpressionValueByString (int16, uint32, const char16*, double&) override { return false; }
	bool findNoteExpressionInfo (int16, uint32, Kpx::NoteExpressionTypeInfo& out, int32* index) override
	{
		out = info;
		if (index)
			*index = 0;
		return true;
	}
};

} // namespace

TEST_F (NoteExpressionTest, TheInputAnswersThePlugInsTypesAndKeepsOneValueEach)
{
	// The port answers both faces.
	INoteExpressionInfo* face = nullptr;
	ASSERT_EQ (input->queryInterface (INoteExpressionInfo::iid.toTUID (), (void**)&face), kResultOk);
	EXPECT_EQ (face, static_cast<INoteExpressionInfo*> (input));
	face->release ();
	IKeyswitchInfo* keys = nullptr;
	ASSERT_EQ (input->queryInterface (IKeyswitchInfo::iid.toTUID (), (void**)&keys), kResultOk);
	keys->release ();

	EXPECT_EQ (input->getNoteExpressionCount (0), 3);
	EXPECT_EQ (input->getNoteExpressionCount (1), 0);
	EXPECT_EQ (input->getKeyswitchCount (0), 1);
	Kpx::KeyswitchInfo key;
	ASSERT_TRUE (input->getKeyswitchInfo (0, 0, key));
	EXPECT_EQ (String (key.title).text8 (), std::string ("Staccato"));
	EXPECT_FALSE (input->getKeyswitchInfo (0, 1, key));

	// One value per channel and type, made on the first ask; none for a type
	// the plug-in does not describe.
	KpxNoteExpressionValue* volume = input->getNoteExpressionValue (0, 0);
	ASSERT_NE (volume, nullptr);
	EXPECT_EQ (input->getNoteExpressionValue (0, 0), volume);
	EXPECT_EQ (input->getNoteExpressionValue (1, 0), nullptr);
	EXPECT_EQ (input->getNoteExpressionValue (0, 77), nullptr);
	EXPECT_TRUE (volume->isTypeOf ("KpxNoteExpressionValue"));
	EXPECT_TRUE (volume->isTypeOf ("UFloatDefValue"));
	EXPECT_EQ (volume->getTitle ().text8 (), std::string ("Volume"));
	KpxNoteExpressionValue* tuning = input->getNoteExpressionValue (0, Kpx::NoteExpressionTypeInfo::kTuningTypeId);
	ASSERT_NE (tuning, nullptr);
	EXPECT_STREQ (tuning->getClassName (), "KpxNoteExpressionValue") << "the pitch variant has no record of its own";
	EXPECT_EQ (tuning->getTypeIndex (), 1);
	// A value a control still holds after the input let it go asks nobody.
	auto held = IPtr<KpxNoteExpressionValue>::share (volume);
	input->clearNoteExpressionValues ();
	EXPECT_NE (input->getNoteExpressionValue (0, 0), nullptr) << "made again after the map was emptied";
	String shown;
	held->toString (shown);
	EXPECT_FALSE (shown.isEmpty ()) << "its own number's text";
	EXPECT_FLOAT_EQ (held->getFloatMax (), 32767.f) << "the range it had";
}

TEST_F (NoteExpressionTest, EditsGoThroughThePlugInsTextsAndSteps)
{
	KpxNoteExpressionValue* volume = input->getNoteExpressionValue (0, 0);
	ASSERT_NE (volume, nullptr);
	// Continuous: 0 to 32767, the default 0.5 of it, coarse steps of 327.67.
	EXPECT_FLOAT_EQ (volume->getFloatMax (), 32767.f);
	EXPECT_FLOAT_EQ (volume->getFloat (), 16383.5f);
	EXPECT_EQ (text (*volume), "50 %");
	volume->setShowUnits (true);
	EXPECT_EQ (text (*volume), "50 % %");
	volume->setShowUnits (false);
	volume->increment ();
	EXPECT_NEAR (volume->getFloat (), 16383.5f + 327.67f, 0.01f);
	EXPECT_EQ (text (*volume), "51 %");
	// Text entry: the plug-in reads its own text.
	volume->fromString (u"25 %");
	EXPECT_NEAR (volume->getNormalized (), 0.25f, 1e-6f);
	EXPECT_EQ (text (*volume), "25 %");
	// A text the plug-in cannot read goes to the number's own entry (which
	// reads nothing in it as 0).
	volume->fromString (u"x");
	EXPECT_FLOAT_EQ (volume->getFloat (), 0.f);
	// Clamped to the plug-in's scale.
	volume->setFloat (99999.f);
	EXPECT_FLOAT_EQ (volume->getFloat (), 32767.f);
	EXPECT_NEAR (volume->plainFromNormalized (0.5), 50.0, 1e-9) << "the plug-in's text read back";

	// The switch: step count 1, default truncate (0.7 * 2) = 1.
	KpxNoteExpressionValue* legato = input->getNoteExpressionValue (0, 100);
	ASSERT_NE (legato, nullptr);
	EXPECT_FLOAT_EQ (legato->getFloatMax (), 1.f);
	EXPECT_FLOAT_EQ (legato->getFloat (), 1.f);
	EXPECT_EQ (legato->getDisplayStyle (), 1);
	EXPECT_EQ (legato->getValueType (), UValueFlags::kIntegerType);
	legato->decrement ();
	EXPECT_FLOAT_EQ (legato->getFloat (), 0.f);

	// Tuning: a semitone a step, a cent a fine step; bipolar without texts.
	KpxNoteExpressionValue* tuning = input->getNoteExpressionValue (0, Kpx::NoteExpressionTypeInfo::kTuningTypeId);
	ASSERT_NE (tuning, nullptr);
	EXPECT_TRUE (tuning->isBipolar ());
	EXPECT_FLOAT_EQ (tuning->getStepSize (false), 32767.f / 240.f);
	EXPECT_FLOAT_EQ (tuning->getStepSize (true), 32767.f / 240.f / 100.f);
	EXPECT_EQ (tuning->getValueType (), UValueFlags::kFloatType);
	EXPECT_DOUBLE_EQ (tuning->plainFromNormalized (0.5), 0.0);
	EXPECT_DOUBLE_EQ (tuning->plainFromNormalized (1.0), 32767.0);
	EXPECT_DOUBLE_EQ (tuning->normalizedFromNumber (0.0), 0.5);
	const float before = tuning->getFloat ();
	tuning->increment ();
	EXPECT_NEAR (tuning->getFloat () - before, 32767.f / 240.f, 0.01f);
}

TEST (NoteExpressionValue, RangeSetUpFromTheDescription)
{
	struct Case
	{
		double defaultValue;
		int32 stepCount;
		int32 flags;
		float max, value;
		int32 style;
	} cases[] = {
	    {0.7, 1, 0, 1.f, 1.f, 1},       // a switch: truncate (0.7 * 2) = 1
	    {0.5, 4, 0, 4.f, 2.f, 3},       // a list of five: truncate (0.5 * 5) = 2
	    {1.0, 4, 0, 4.f, 4.f, 3},       // the top stays on the last step
	    {1.5, 4, 0, 4.f, 0.f, 3},       // a default outside 0..1: 0
	    {0.5, 0, 0, 32767.f, 16383.5f, 3}, // continuous
	    {1.5, 0, 0, 32767.f, 16384.f, 3},  // continuous, default outside: the middle
	};
	for (const Case& c : cases)
	{
		FixedInfo info;
		info.info.valueDesc = {c.defaultValue, 0.0, 1.0, c.stepCount};
		info.info.flags = c.flags;
		auto value = IPtr<KpxNoteExpressionValue>::adopt (new KpxNoteExpressionValue (&info, 0, 0));
		EXPECT_FLOAT_EQ (value->getFloatMax (), c.max) << c.defaultValue << " " << c.stepCount;
		EXPECT_FLOAT_EQ (value->getFloat (), c.value) << c.defaultValue << " " << c.stepCount;
		EXPECT_EQ (value->getDisplayStyle (), c.style);
	}

	// Without a plug-in answer: a bipolar value maps 0.5 to 0 and 1 to the
	// range's width; one that is not maps 0.5 to the middle; rounding to a
	// grid goes through the same mapping.
	FixedInfo bipolar;
	bipolar.info.valueDesc = {0.5, 0.0, 1.0, 0};
	bipolar.info.flags = Kpx::NoteExpressionTypeInfo::kIsBipolar;
	auto b = IPtr<KpxNoteExpressionValue>::adopt (new KpxNoteExpressionValue (&bipolar, 0, 0));
	EXPECT_DOUBLE_EQ (b->plainFromNormalized (0.5), 0.0);
	EXPECT_DOUBLE_EQ (b->plainFromNormalized (1.0), 32767.0);
	FixedInfo plain;
	plain.info.valueDesc = {0.5, 0.0, 1.0, 0};
	auto p = IPtr<KpxNoteExpressionValue>::adopt (new KpxNoteExpressionValue (&plain, 0, 0));
	EXPECT_DOUBLE_EQ (p->plainFromNormalized (0.5), 16383.5);
	EXPECT_NEAR (p->roundToGrid (1.0), 16384.0 / 32767.0, 1e-12) << "16383.5 rounds half away from zero";
	// The pitch variant over 0..32767.
	auto pitch = IPtr<KpxNoteExpressionPitchValue>::adopt (new KpxNoteExpressionPitchValue (&plain, 0, 0));
	EXPECT_FLOAT_EQ (pitch->getStepSize (false), 32767.f / 240.f);
	// A description that cannot be read leaves a stand-alone value: 0..127.
	auto unread = IPtr<KpxNoteExpressionValue>::adopt (new KpxNoteExpressionValue (&plain, 0, 3));
	EXPECT_FLOAT_EQ (unread->getFloatMax (), 127.f);
	auto factory = IPtr<KpxNoteExpressionValue>::adopt (new KpxNoteExpressionValue);
	EXPECT_FLOAT_EQ (factory->getFloatMax (), 127.f);
	EXPECT_TRUE (factory->getTitle ().isEmpty ());
	// A copy keeps the description it was made from.
	auto copy = IPtr<KpxNoteExpressionValue>::adopt (p->clone ());
	EXPECT_FLOAT_EQ (copy->getFloatMax (), 32767.f);
}

// "SendEvent" holds its event back (three seconds unless shortened) and an
// "Idle" after that delivers it without a time; anything but an event is
// the port's to handle.
using MidiInputMessageTest = NoteExpressionTest;

TEST_F (MidiInputMessageTest, ASentEventArrivesOnALaterIdle)
{
	input->setSendEventDelay (0);
	auto note = adoptPtr (new PMidiEvent (0x90, 60, 100));
	note->setStart (12.0);
	FMessage send ("SendEvent");
	send.setObject ("Event", note.get (), false);
	EXPECT_EQ (input->handleMessage (&send), 1);
	EXPECT_EQ (input->countDelayedEvents (), 1);
	const int64 queuedBefore = input->countQueued ();
	FMessage idle ("Idle");
	input->handleMessage (&idle);
	EXPECT_EQ (input->countDelayedEvents (), 0);
	EXPECT_GT (input->countQueued (), queuedBefore) << "received: its note is queued";
	EXPECT_DOUBLE_EQ (note->getStart (), -1.0) << "without a time: at once";

	input->setSendEventDelay (3000);
	input->handleMessage (&send);
	EXPECT_EQ (input->deliverDelayedEvents (), 0) << "not yet due";
	EXPECT_EQ (input->countDelayedEvents (), 1);
	FMessage nothing ("SendEvent");
	EXPECT_EQ (input->handleMessage (&nothing), 0);
}
