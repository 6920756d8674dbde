/*
 * Pins down how speaker lists behave: which layout type a list derives, how masks map to speakers
 * and back, what each edit does to the order, and which byte and attribute forms are stored. The
 * helpers build a list in exactly the given order and read its raw types back, so expectations
 * cover both content and channel order. Several tests carry one arrangement through a chain of
 * edits, so each expectation there depends on the steps before it and steps can't be reordered
 * freely.
 */
#include "audioformats/streams/aspeakerarrangement.h"

#include "core/fstring.h"
#include "storage/fattributes.h"
#include "vdtest/bodyarchive.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace SpeakerType;

namespace {

// Compares raw types, not speaker keys: mono (0) and left (1) share a key and would pass as equal
// through equals, but differ here.
std::vector<int32> typesOf (const ASpeakerArrangement& a)
{
	std::vector<int32> types;
	for (int32 i = 0; i < a.countSpeakers (); i++)
		types.push_back (a.getSpeakerType (i));
	return types;
}

// Appending keeps repeats and unsorted order, which addSpeaker would not. The caller owns the
// returned object; the tests hand it to adoptPtr.
ASpeakerArrangement* make (std::vector<int32> types)
{
	auto* a = new ASpeakerArrangement;
	for (int32 t : types)
		a->appendSpeaker (t);
	return a;
}

// Cuts each 16-bit unit to one char, so it suits plain ASCII names. Null and empty text both give
// an empty string, which is why the null names of type 29 are checked on the pointer itself.
std::string text (const char16* s)
{
	std::string out;
	for (; s && *s; s++)
		out += char (*s);
	return out;
}

} // namespace

TEST (SpeakerArrangement, TypesBuildSortedLayoutsThatDeriveTheirTypeBack)
{
	for (int32 type = 0; type <= 32; type++)
	{
		ASpeakerArrangement a (type);
		if (type == 29)
		{
			EXPECT_EQ (a.countSpeakers (), 0);
			EXPECT_EQ (speakerArrangementName (29, false), nullptr);
			EXPECT_EQ (speakerArrangementName (29, true), nullptr);
			continue;
		}
		EXPECT_EQ (a.getType (), type) << type;
		// The short text lists the speakers in the order setType leaves them.
		std::string shortText;
		for (int32 i = 0; i < a.countSpeakers (); i++)
		{
			String name;
			a.getSpeaker (i)->getShortName (name);
			std::string s = text (name.text16 ());
			// The default short names of three speakers differ from the wording in the layout
			// texts, so they are mapped first: Cs to S, Lss to Sl, Rss to Sr.
			shortText += (i ? " " : "") + (s == "Cs" ? std::string ("S") : s == "Lss" ? "Sl" : s == "Rss" ? "Sr" : s);
		}
		// "S" stands for Cs; some short texts spell it out.
		std::string expected = " " + text (speakerArrangementName (type, true)) + " ";
		// The added spaces let Cs match as a whole word at either end too. For example " L R Cs "
		// becomes " L R S " (7 characters), and taking 5 from index 1 leaves "L R S".
		for (size_t at; (at = expected.find (" Cs ")) != std::string::npos;)
			expected.replace (at, 4, " S ");
		expected = expected.substr (1, expected.size () - 2);
		// The mono layout is compared with the short name of its single speaker, M, in place of
		// the layout's own text.
		if (type == 0)
			expected = "M";
		EXPECT_EQ (shortText, expected) << type;
	}
	EXPECT_EQ (ASpeakerArrangement (-1).countSpeakers (), 0);
	EXPECT_EQ (ASpeakerArrangement (33).countSpeakers (), 0);
	EXPECT_EQ (text (speakerArrangementName (15, false)), "5.1");
	EXPECT_EQ (text (speakerArrangementName (9, true)), "L R Lfe S");
}

TEST (SpeakerArrangement, DerivedTypesOfOddSpeakerSets)
{
	struct Case
	{
		std::vector<int32> speakers;
		// The expected type, -1 for no match. A lone left speaker still counts as mono and L C as
		// stereo, while C Lfe has a type of its own.
		int32 type;
	} cases[] = {
	    {{}, -1},
	    {{kLeft}, 0},
	    {{-1, -2}, 1},
	    {{-1, -2, -3, -4, -5, -6}, 15}, // -3 and -4 count as C and Lfe
	    {{kLeft, kCenter}, 1},
	    {{kRight, kCenter, kLfe}, -1},
	    {{kCenter, kLfe}, 5},
	    {{kLeft, kRight, kCenter, kLfe, kLeftSurround, kRightSurround, kTopFrontLeft, kTopFrontRight, kTopRearLeft,
	      kTopRearRight},
	     -1},
	};
	for (const Case& c : cases)
	{
		auto a = adoptPtr (make (c.speakers));
		EXPECT_EQ (a->getType (), c.type) << c.speakers.size ();
	}
}

TEST (SpeakerArrangement, MasksBothWays)
{
	ASpeakerArrangement empty;
	int32 count = -1;
	EXPECT_EQ (empty.getSpeakerMask (&count), 0u);
	EXPECT_EQ (count, 0);
	EXPECT_EQ (empty.getChannelMask (), 0u);
	EXPECT_EQ (empty.getNextType (), 0);

	ASpeakerArrangement mono (0);
	// The two masks number their bits differently: the same mono speaker is bit 0 in the channel
	// mask and bit 19 in the speaker mask.
	EXPECT_EQ (mono.getChannelMask (), 1u);
	EXPECT_EQ (mono.getSpeakerMask (), 0x80000u);
	auto left = adoptPtr (make ({kLeft}));
	EXPECT_TRUE (mono.equals (*left));

	ASpeakerArrangement a;
	a.setChannelMask (0x3F);
	EXPECT_EQ (typesOf (a), (std::vector<int32> {1, 2, 3, 4, 5, 6}));
	EXPECT_EQ (a.getType (), 15);
	EXPECT_EQ (a.getChannelMask (), 0x3Fu);
	// This mask does not survive the round trip: 0x1F is 0x0F + 0x10, but a single surround reads
	// back as 0x100, giving 0x10F.
	a.setChannelMask (0x1F);
	EXPECT_EQ (a.getChannelMask (), 0x10Fu); // L R C Lfe with one surround
	a.setChannelMask (2);
	EXPECT_EQ (typesOf (a), std::vector<int32> {0});

	EXPECT_EQ (ASpeakerProperty (-1).getSpeakerBit (), 1u);
	auto generic = adoptPtr (make ({-1, kLeft}));
	EXPECT_EQ (generic->getChannelMask (), 0x5u); // generic 1 is bit 0x4

	a.setSpeakerMask (0x3F);
	EXPECT_EQ (a.getType (), 15);
	// One unclaimed bit turns the whole layout generic, including the two bits that are known.
	// Three set bits give three generic speakers, so the channel count is kept.
	a.setSpeakerMask (0x1 | 0x2 | 0x10000000); // one bit no row claims
	EXPECT_EQ (typesOf (a), (std::vector<int32> {-1, -2, -3}));
	a.setSpeakerMask (2);
	EXPECT_EQ (typesOf (a), std::vector<int32> {0});
}

TEST (SpeakerArrangement, ChangesAndSignals)
{
	ASpeakerArrangement a (1);
	a.addSpeaker (kMono); // mono has the key of left: nothing added
	EXPECT_EQ (a.countSpeakers (), 2);
	a.addSpeaker (kCenter);
	EXPECT_EQ (typesOf (a), (std::vector<int32> {1, 2, 3}));
	a.moveSpeaker (kCenter, 0);
	EXPECT_EQ (typesOf (a), (std::vector<int32> {3, 1, 2}));
	a.moveSpeaker (kCenter, 3); // not below the count: ignored
	EXPECT_EQ (typesOf (a), (std::vector<int32> {3, 1, 2}));
	a.sort ();
	EXPECT_EQ (typesOf (a), (std::vector<int32> {1, 2, 3}));
	a.removeSpeaker (kRight);
	EXPECT_EQ (typesOf (a), (std::vector<int32> {1, 3}));
	// Index 5 lies past the end of a two-speaker list, so the insertion is dropped, not moved to
	// the end.
	a.insertSpeaker (5, kLfe);
	EXPECT_EQ (a.countSpeakers (), 2);
	// The list is L C here; the next type follows the highest one (3, so 4) and does not fill the
	// gap at 2.
	EXPECT_EQ (a.getNextType (), 4);

	a.setGenericChannels (3);
	EXPECT_EQ (typesOf (a), (std::vector<int32> {-1, -2, -3}));
	// As many channels as a WAVE header can state: built in linear time
	// (this took minutes when every speaker searched for the greatest).
	a.setGenericChannels (65535);
	ASSERT_EQ (a.countSpeakers (), 65535);
	EXPECT_EQ (a.getSpeaker (65534)->getType (), -65535);
	EXPECT_EQ (a.getNextType (), -65536);
	// Mono repeats the key of left, so both later entries count as duplicates. The first holder of
	// a key stays, and the others become generic speakers in place, keeping the channel count.
	auto dup = adoptPtr (make ({kLeft, kRight, kLeft, kMono}));
	EXPECT_TRUE (dup->makeSpeakersUnique ());
	EXPECT_EQ (typesOf (*dup), (std::vector<int32> {1, 2, -3, -4}));
	// Stored types at the 32-bit range's end: the generic speaker after the
	// most negative but one is the most negative, which has none after it.
	auto edge = adoptPtr (make ({INT32_MIN + 1, kLeft, kLeft}));
	EXPECT_TRUE (edge->makeSpeakersUnique ());
	EXPECT_EQ (typesOf (*edge), (std::vector<int32> {INT32_MIN + 1, 1, INT32_MIN}));
	// One step further down would overflow int32, so the value stays where it is.
	EXPECT_EQ (ASpeakerProperty (INT32_MIN).getNextType (), INT32_MIN);
	// Its name, mask and bits are those of generic speaker 2^31.
	String name;
	ASpeakerProperty (INT32_MIN).getName (name);
	EXPECT_EQ (name, String ("Speaker 2147483648"));
	ASpeakerProperty (INT32_MIN).getShortName (name, 0);
	EXPECT_EQ (name, String ("S2147483648"));
	EXPECT_EQ (ASpeakerProperty (INT32_MIN).getSpeakerBit (), 0u);
	// Generic speaker n sets bit (1 + n) % 32: 2^31 - 1 bit 0 (as L), 2^31 bit 1.
	EXPECT_EQ (edge->getChannelMask (), 0x3u);

	ASpeakerArrangement five (15), quad (11), result;
	five.intersect (quad, result);
	EXPECT_EQ (typesOf (result), (std::vector<int32> {1, 2, 5, 6}));
	// The result still holds the intersection; each set operation replaces its content, so L R Ls
	// Rs must not show up here.
	five.subtract (quad, result);
	EXPECT_EQ (typesOf (result), (std::vector<int32> {3, 4}));
	ASpeakerArrangement (6).unite (ASpeakerArrangement (5), result);
	EXPECT_EQ (typesOf (result), (std::vector<int32> {1, 2, 3, 4}));

	auto reordered = adoptPtr (make ({kRight, kLeft}));
	ASpeakerArrangement stereo (1);
	stereo.assign (*reordered); // equal: own order kept
	EXPECT_EQ (typesOf (stereo), (std::vector<int32> {1, 2}));
}

TEST (SpeakerArrangement, QuietCallsSignalNothing)
{
	struct Probe : ASpeakerArrangement
	{
		int32 changes = 0;
		void onChangeDone (int32) override { changes++; }
	};
	Probe a;
	a.setType (1);
	// setType signals a change itself, so the counter starts again from zero.
	a.changes = 0;
	a.addSpeaker (kMono); // nothing added, still a change
	a.moveSpeaker (kLeft, 0); // already there
	a.removeSpeaker (kRight);
	EXPECT_EQ (a.changes, 1);
	a.moveSpeaker (kLeft, 5);
	a.moveSpeaker (kCenter, 0); // missing
	EXPECT_EQ (a.changes, 1);
}

TEST (SpeakerProperty, NamesKeysGroupsAndAngles)
{
	String name;
	ASpeakerProperty (-3).getName (name);
	EXPECT_EQ (text (name.text16 ()), "Speaker 3");
	ASpeakerProperty (kSideLeft).getShortName (name, 1);
	EXPECT_EQ (text (name.text16 ()), "Sl");
	ASpeakerProperty (kSideLeft).getShortName (name, 0);
	EXPECT_EQ (text (name.text16 ()), "Lss");
	ASpeakerProperty (-2).getShortName (name);
	EXPECT_EQ (text (name.text16 ()), "S2");
	ASpeakerProperty (99).getName (name);
	EXPECT_EQ (text (name.text16 ()), "???");

	ASpeakerProperty s;
	EXPECT_TRUE (s.setTypeByKey ("Left Of CS"));
	EXPECT_EQ (s.getType (), kLeftOfCenterSurround);
	EXPECT_FALSE (s.setTypeByKey ("nowhere"));
	EXPECT_EQ (s.getType (), kLeftOfCenterSurround);

	EXPECT_TRUE (ASpeakerProperty (kMono).isFront ());
	EXPECT_TRUE (ASpeakerProperty (kTopRearCenter).isRear ());
	EXPECT_TRUE (ASpeakerProperty (kSideRight).isSide ());
	EXPECT_FALSE (ASpeakerProperty (-1).isFront ());

	// Mono counts as left (1), so the type after it is right (2).
	EXPECT_EQ (ASpeakerProperty (kMono).getNextType (), 2);
	EXPECT_EQ (ASpeakerProperty (kUndefined).getNextType (), 0);
	EXPECT_EQ (ASpeakerProperty (-4).getNextType (), -5);

	EXPECT_EQ (ASpeakerProperty (kLeft).getAzimuth (11), 135);
	EXPECT_EQ (ASpeakerProperty (kLeft).getAzimuth (15), 120);
	EXPECT_EQ (ASpeakerProperty (kRight).getAzimuth (22), 45);
	EXPECT_EQ (ASpeakerProperty (kLeftSurround).getAzimuth (11), 225);
	// Angles are not brought into one range: the same speaker gives 225 in one layout and -160,
	// which is 200, in another. Code comparing angles has to normalise them.
	EXPECT_EQ (ASpeakerProperty (kLeftSurround).getAzimuth (15), -160);
	EXPECT_EQ (ASpeakerProperty (kLfe2).getAzimuth (28), 3600);
	EXPECT_EQ (ASpeakerProperty (kTopRearCenter).getAzimuth (-1), 90);
	EXPECT_EQ (ASpeakerProperty (kTopMiddle).getElevation (), 90);
	EXPECT_EQ (ASpeakerProperty (kTopFrontLeft).getElevation (), 45);
	EXPECT_EQ (ASpeakerProperty (kRight).getElevation (), 0);

	ASpeakerProperty undefined (kUndefined), left (kLeft), mono (kMono);
	// Undefined sorts before left although its number is the largest int32.
	EXPECT_LT (undefined.compare (&left), 0);
	EXPECT_GT (left.compare (&undefined), 0);
	EXPECT_EQ (mono.compare (&left), 0);
	EXPECT_TRUE (mono.isEqual (&left));
}

TEST (SpeakerArrangement, PersistentFormsArePinned)
{
	ASpeakerArrangement a (5);
	std::vector<uint8> bytes = vdtest::storeBody (a, kLittleEndian);
	// Little-endian int32 values: the count 2, then types 3 and 4. Stored data depends on this
	// layout, so a change here breaks reading it.
	EXPECT_EQ (bytes, (std::vector<uint8> {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
	ASpeakerArrangement back;
	EXPECT_TRUE (vdtest::loadBody (back, {2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
	EXPECT_EQ (typesOf (back), (std::vector<int32> {2, 1})); // stored order kept
	// A count that lies about the bytes that follow fails without reading on.
	EXPECT_FALSE (vdtest::loadBody (back, {0xff, 0xff, 0xff, 0x7f, 1, 0, 0, 0}));
	// A failed load is not rolled back: the earlier R L is gone, and the one speaker whose bytes
	// were present stays in the list.
	EXPECT_EQ (typesOf (back), std::vector<int32> {1});

	auto attributes = adoptPtr (new FAttributes);
	ASpeakerArrangement (15).storeAttributes (*attributes);
	EXPECT_EQ (attributes->countList ("Type"), 6);
	ASpeakerArrangement loaded;
	EXPECT_TRUE (loaded.loadAttributes (*attributes));
	EXPECT_EQ (loaded.getType (), 15);
}
