/*
 * Checks two things of the medium descriptor: which media attributes survive saving, and how a
 * length is put into words. The first test sets attributes through the IMedium interface, then
 * stores the medium both in a big-endian archive and as an attribute set, and expects the same
 * attributes in each. The second derives a medium with a fixed frame count and rate, so that no
 * media file is needed for the length texts.
 */
#include "audio/clips/pmediadescriptor.h"

#include "audio/clips/cliptestsupport.h"
#include "core/fvariant.h"
#include "model/modelarchive_testsupport.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"

#include <gtest/gtest.h>

namespace {

TEST (MediaDescriptorTest, SessionAttributesStayOutOfBothStoredFormsButTextsGoIn)
{
	auto medium = adoptPtr (new PMediaDescriptor (cliptest::nativePath ("/tmp/take.wav").get ()));
	auto object = adoptPtr (new FAttributes);
	auto* face = static_cast<Korvathen::IMedium*> (medium.get ());
	// The stored column is the expectation. With persistent false, numbers and objects live for
	// the session only, while a text is stored all the same.
	struct Case
	{
		const char* key;
		FVariant value;
		bool stored;
	} cases[] = {
	    {"Count", FVariant (int64 (3)), false},
	    {"Gain", FVariant (0.5), false},
	    {"Object", FVariant (static_cast<FUnknown*> (static_cast<FObject*> (object.get ())), false), false},
	    {"Note", FVariant ("kept"), true},
	};
	for (const Case& c : cases)
		EXPECT_EQ (face->setMediaAttribute (c.key, c.value, false), kResultOk) << c.key;
	EXPECT_EQ (face->setMediaAttribute ("Kept", FVariant (int64 (9)), true), kResultOk);
	// Set again: a persistent set, or a text, makes a session attribute one
	// that is stored (it was lost at the save); a session set leaves a
	// stored one stored.
	struct Again
	{
		const char* key;
		FVariant first;
		bool firstKept;
		FVariant then;
		bool thenKept;
	} again[] = {
	    {"Later", FVariant (int64 (1)), false, FVariant (int64 (2)), true},
	    {"Worded", FVariant (0.25), false, FVariant ("now a text"), false},
	    {"Stays", FVariant (int64 (5)), true, FVariant (int64 (6)), false},
	};
	for (const Again& a : again)
	{
		EXPECT_EQ (face->setMediaAttribute (a.key, a.first, a.firstKept), kResultOk) << a.key;
		EXPECT_EQ (face->setMediaAttribute (a.key, a.then, a.thenKept), kResultOk) << a.key;
	}
	// A variant that was never given a value is refused with 3, even though persistent is true
	// here.
	FVariant empty;
	EXPECT_EQ (face->setMediaAttribute ("None", empty, true), 3);

	// The archive form is checked on a second object read back from the bytes, the attribute form
	// directly on the set under "Additional Attributes".
	auto back = modeltest::loadBigEndian<PMediaDescriptor> (modeltest::storeBigEndian (medium.get ()));
	ASSERT_TRUE (back);
	FAttributes set;
	ASSERT_TRUE (medium->storeAttributes (set));
	FAttributes* additional = set.getSubAttributes ("Additional Attributes");
	ASSERT_TRUE (additional);
	for (const Case& c : cases)
	{
		EXPECT_EQ (back->hasMediaAttribute (c.key) == kResultOk, c.stored) << c.key;
		EXPECT_EQ (additional->hasAttribute (c.key), c.stored) << c.key;
	}
	EXPECT_EQ (back->hasMediaAttribute ("Kept"), kResultOk);
	for (const Again& a : again)
	{
		EXPECT_EQ (back->hasMediaAttribute (a.key), kResultOk) << a.key << " is stored";
		EXPECT_TRUE (additional->hasAttribute (a.key)) << a.key << " is in the attribute form";
	}
	// Being stored is not enough: the value from the second set must come back, so "Later" reads 2
	// and not 1.
	FVariant later;
	ASSERT_EQ (back->getMediaAttribute ("Later", later), kResultOk);
	EXPECT_EQ (later.intValue, 2);
	ASSERT_EQ (back->getMediaAttribute ("Worded", later), kResultOk);
	EXPECT_STREQ (later.string8, "now a text");

	FVariant value;
	ASSERT_EQ (face->getMediaAttribute ("Note", value), kResultOk);
	EXPECT_STREQ (value.string8, "kept");
	ASSERT_EQ (face->getMediaAttribute ("Object", value), kResultOk);
	EXPECT_EQ (value.object, static_cast<FUnknown*> (static_cast<FObject*> (object.get ())));
	EXPECT_EQ (face->getMediaAttribute ("Absent", value), kResultFalse);
	EXPECT_EQ (face->getMediaPool (), nullptr);
}

/** A medium of a given length. */
class SizedMedium : public PMediaDescriptor
{
public:
	// The base is built without a path, as the length texts need only the two overridden getters.
	SizedMedium (int64 frames, float rate) : frames (frames), rate (rate) {}
	int64 getFrameCount () override { return frames; }
	float getSampleRate () override { return rate; }

private:
	int64 frames;
	float rate;
};

TEST (MediaDescriptorTest, LengthTextsInSecondsMinutesAndHours)
{
	// Each row is frames divided by rate: 171360000 / 48000 is 3570 s, hence 59:30, and 178800000
	// / 48000 is 3725 s, hence 1:02:05. The rows on both sides of 60 s pin the change of format.
	struct Case
	{
		int64 frames;
		float rate;
		const char* text;
	} cases[] = {
	    {0, 0, "0.000 s"},          // no rate: no length
	    {22050, 44100, "0.500 s"},
	    {2879952, 48000, "59.999 s"}, // just below a minute stays in seconds
	    {2880000, 48000, "1:00 m"},
	    {4345000, 48000, "1:30 m"},   // 90.521 s: milliseconds cut, not rounded
	    {171360000, 48000, "59:30 m"},
	    {172800000, 48000, "1:00:00 h"},
	    {178800000, 48000, "1:02:05 h"},
	    {1728000000, 48000, "10:00:00 h"},
	};
	for (const Case& c : cases)
	{
		SizedMedium medium (c.frames, c.rate);
		String text;
		ASSERT_TRUE (medium.getLengthText (text));
		// Converted first because text8 is compared with narrow literals.
		text.toMultiByte ();
		EXPECT_STREQ (text.text8 (), c.text) << c.frames << " at " << c.rate;
	}
}

} // namespace
