/*
 * Checks times and their domains, from conversion arithmetic up to stored bytes. The domain cases
 * cover linear and musical conversions, rate settings and the references that domains hold on
 * their tracks. The time cases build on them with arithmetic, the binary form and the attribute
 * form, compared with expected bytes or text and read back. Helpers supply tracks, count
 * references and turn attribute sets into XML and back. A case that changes a process-wide setting
 * puts it back itself, so that other cases see the default.
 */
#include "timing/time/ttime.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "timing/time/ttempotracks.h"
#include "timing/time/tsimplesignaturetrack.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vdtest::Bytes;

// A 120 bpm tempo track that counts the conversions asked of it.
class CountingTempoTrack : public TSingleTempoTrack
{
public:
	// Counts both directions together and is not reset, so a case compares it with a running
	// total.
	int32 calls = 0;
	double secondsToTicks (double seconds) override
	{
		calls++;
		return TSingleTempoTrack::secondsToTicks (seconds);
	}
	double ticksToSeconds (double ticks) override
	{
		calls++;
		return TSingleTempoTrack::ticksToSeconds (ticks);
	}
};

// Tracks registered by name so that binary archives can recreate them.
class ArchivedTempoTrack : public TSingleTempoTrack
{
public:
	DECLARE_CMCLASS (ArchivedTempoTrack, TSingleTempoTrack)
	using TSingleTempoTrack::TSingleTempoTrack;
};
// The name is what the stream carries for a track object, and the function makes the new track on
// reading. The cast names FObject because ITempoTrack leads to FUnknown too, and one definite path
// is needed.
MetaClass ArchivedTempoTrack::metaClass (
    "ArchivedTempoTrack", [] () -> FUnknown* { return static_cast<FObject*> (new ArchivedTempoTrack); }, nullptr,
    &TSingleTempoTrack::metaClass, 0);

class ArchivedSignatureTrack : public TSimpleSignatureTrack
{
public:
	DECLARE_CMCLASS (ArchivedSignatureTrack, TSimpleSignatureTrack)
};
MetaClass ArchivedSignatureTrack::metaClass (
    "ArchivedSignatureTrack", [] () -> FUnknown* { return static_cast<FObject*> (new ArchivedSignatureTrack); },
    nullptr, &TSimpleSignatureTrack::metaClass, 0);

// The current reference count of an object.
template <class T> uint32 countOf (T* object)
{
	// The answer of release () is the count that is left, so the reference added here is already
	// gone from it: an object held once goes 1, 2, 1 and the result is 1.
	object->addRef ();
	return object->release ();
}

struct Tracks
{
	// Adopting takes over the reference that the new object starts with, so each track has count 1
	// while no domain uses it. The count checks below start from that number.
	IPtr<TSingleTempoTrack> tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	IPtr<TSimpleSignatureTrack> signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	// Each call builds a new domain that holds its own reference on both tracks, so a caller's
	// domain adds one to each count.
	TTimeDomain ticks () const { return TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kTicks); }
	TTimeDomain bars () const { return TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kBars); }
};

std::string xmlOf (FAttributes& set)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		// The inner block ends the archive's life before the stream's bytes are copied out.
		FXmlArchive archive (stream.get (), FXmlArchive::kWrite);
		// A fatal assertion needs a function that returns void, so a failed write is only recorded
		// here and the text is returned all the same.
		EXPECT_TRUE (archive.writeSet ("T", set));
	}
	return std::string (reinterpret_cast<const char*> (stream->getData ()), (size_t)stream->getSize ());
}

IPtr<FAttributes> xmlBack (const std::string& document)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeRaw (document.data (), (int64)document.size ());
	// Writing leaves the position at the end; without the rewind the reader would find nothing to
	// parse.
	stream->rewind ();
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	FXmlArchive archive (stream.get (), FXmlArchive::kRead);
	// A document that cannot be read gives a null pointer, which the caller must test before it
	// uses the set.
	return archive.readSet ("T", *set) ? set : IPtr<FAttributes> ();
}

Bytes le64 (double value)
{
	Bytes out (8);
	// Copies the bytes in the machine's own order, so the result is the little-endian form on a
	// little-endian machine.
	std::memcpy (out.data (), &value, 8);
	return out;
}

Bytes le32 (int32 value)
{
	Bytes out (4);
	std::memcpy (out.data (), &value, 4);
	return out;
}

} // namespace

TEST (TTimeDomain, LinearConversionsAndTheTableOfRates)
{
	struct Case
	{
		int32 fromType;
		double fromRate;
		int32 toType;
		double toRate;
		double value;
		double expected;
	};
	// Only the sample rows name a rate; the others pass 0 and count by their type. Type 12, for
	// example, runs at 24000/1001 frames a second, so 1001 seconds give exactly 24000 frames.
	const Case cases[] = {
	    {1, 0, 2, 0, 1.0, 24.0},
	    {10, 48000, 1, 0, 48000.0, 1.0},
	    {1, 0, 12, 0, 1001.0, 24000.0},
	    {1, 0, 14, 0, 1001.0, 60000.0},
	    {1, 0, 11, 0, 2.0, 120.0},   // the global frame rate, 60
	    {1, 0, 9, 0, 1.0, 96.0},     // perforations: 24 frames of 4
	    {3, 0, 2, 0, 25.0, 24.0},    // frames to frames through seconds
	    {17, 0, 1, 0, 3.5, 3.5},     // unknown types count seconds
	    {1, 0, 10, 44100, 0.5, 22050.0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.fromType << " -> " << c.toType);
		// This comparison allows a few units in the last place, since a division and a
		// multiplication can each round. The single case after the loop demands the exact 64-bit
		// result.
		EXPECT_DOUBLE_EQ (
		    TTimeDomain::convert (TTimeDomain (c.fromType, c.fromRate), TTimeDomain (c.toType, c.toRate), c.value),
		    c.expected);
	}
	// 1 s in 29.97 fps: one divided by the period, in 64-bit arithmetic.
	EXPECT_EQ (TTimeDomain::convert (secondsDomain, TTimeDomain (4, 0), 1.), 29.970029970029966);
	// The unknown type counts seconds but keeps its own number, so it is not rewritten to the type
	// for seconds.
	EXPECT_EQ (TTimeDomain (17, 0).getType (), 17);
}

TEST (TTimeDomain, SetTypeGivesSecondsForMusicalTypesAndAnswersTheRate)
{
	TTimeDomain domain;
	// A musical type needs tracks and setType () takes none, so the domain turns to seconds, the
	// given rate 5 is ignored and the answer is 1.
	EXPECT_EQ (domain.setType (TTimeDomain::kTicks, 5.), 1.);
	EXPECT_EQ (domain.getType (), TTimeDomain::kSeconds);
	domain.setType (TTimeDomain::kBars, 5.);
	EXPECT_EQ (domain.getType (), TTimeDomain::kSeconds);
	// For samples the answer is the period, 1/44100. For a frame type, as below, it is the frames
	// per second, 25, while the stored period is 1/25.
	EXPECT_EQ (domain.setType (TTimeDomain::kSamples, 44100.), 1. / 44100.);
	EXPECT_EQ (domain.getPeriod (), 1. / 44100.);
	EXPECT_EQ (domain.setType (TTimeDomain::kFrames25, 0.), 25.);
	EXPECT_EQ (domain.getPeriod (), 1. / 25.);

	// Film and global-frame domains take the settings of the moment they are made.
	TTimeDomain::setPullFactor (1000. / 1001.);
	TTimeDomain pulled (TTimeDomain::kFeet16mm, 0.);
	// The factor is shared by the whole process. Putting it back before the checks also shows that
	// the domain made above keeps the period it was built with.
	TTimeDomain::setPullFactor (1.);
	// 24 * 1000 / 1001 is about 23.976 frames a second, a period of about 0.041708 seconds.
	EXPECT_DOUBLE_EQ (pulled.getPeriod (), 1. / (24. * 1000. / 1001.));
	EXPECT_DOUBLE_EQ (TTimeDomain (TTimeDomain::kFeet16mm, 0.).getPeriod (), 1. / 24.);
	EXPECT_TRUE (TTimeDomain::isDropFrame (6) && TTimeDomain::isDropFrame (7) && !TTimeDomain::isDropFrame (4));
	EXPECT_TRUE (TTimeDomain::isPullDownRate (13) && !TTimeDomain::isPullDownRate (3));
	EXPECT_EQ (TTimeDomain::framesPerSecond (TTimeDomain::kSamples), 1.);
}

TEST (TTimeDomain, MusicalConversionsRoundBarsAndUseTheSourceSignature)
{
	Tracks tracks; // 120 bpm (960 ticks a second), 4/4 (1920 ticks a bar)
	const TTimeDomain bars = tracks.bars (), ticks = tracks.ticks ();
	struct Case
	{
		// The members are references, so the domains must outlive the table. The temporary sample
		// domain in the last row qualifies, because brace initialization of an aggregate extends
		// its life to that of the array.
		const TTimeDomain& from;
		const TTimeDomain& to;
		double value;
		double expected;
	};
	// A bar lasts 2 seconds here. 2.5 bars to seconds rounds to 3 bars, 6 seconds, but to ticks
	// cuts to 2 bars, 2 * 1920 = 3840. 5000 ticks are 2.6 bars and give 2; 6.5 seconds are 6240
	// ticks, 3.25 bars, and give 3.
	const Case cases[] = {
	    {bars, secondsDomain, 2.5, 6.0},    // bar 3, rounded half away from zero
	    {bars, ticks, 2.5, 3840.0},         // bar 2, truncated
	    {bars, secondsDomain, -2.5, -6.0},  // bar -3
	    {ticks, bars, 5000.0, 2.0},
	    {secondsDomain, bars, 6.5, 3.0},
	    {secondsDomain, ticks, 1.0, 960.0},
	    {ticks, TTimeDomain (TTimeDomain::kSamples, 48000), 960.0, 48000.0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.value << " from " << c.from.getType () << " to " << c.to.getType ());
		EXPECT_EQ (TTimeDomain::convert (c.from, c.to, c.value), c.expected);
	}

	// Ticks of another tempo track go through seconds.
	auto slow = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (60.f));
	// Without a third argument the domain counts ticks. At 60 bpm a second has 480 ticks, so 960
	// ticks of the 120 bpm track, 1 second, become 480.
	TTimeDomain slowTicks (slow.get (), tracks.signature.get ());
	EXPECT_EQ (TTimeDomain::convert (ticks, slowTicks, 960.), 480.);

	// Bars of other tracks are still bars.
	TTimeDomain slowBars (slow.get (), tracks.signature.get (), TTimeDomain::kBars);
	// The fraction survives: 7.25 stays 7.25, while the bar conversions in the table round or cut
	// to whole bars.
	EXPECT_EQ (TTimeDomain::convert (bars, slowBars, 7.25), 7.25);
}

TEST (TTimeDomain, ZeroAndEqualDomainsNeverAskTheTracks)
{
	auto counting = IPtr<CountingTempoTrack>::adopt (new CountingTempoTrack);
	auto signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack);
	TTimeDomain ticks (counting.get (), signature.get ());
	TTimeDomain bars (counting.get (), signature.get (), TTimeDomain::kBars);
	// Pairing the five domains both ways gives 25 conversions of zero, musical to linear and back
	// included. The tempo track's counter must still be 0 after them.
	const TTimeDomain all[] = {ticks, bars, secondsDomain, TTimeDomain (10, 48000), TTimeDomain (6, 0)};
	for (const TTimeDomain& from : all)
		for (const TTimeDomain& to : all)
			EXPECT_EQ (TTimeDomain::convert (from, to, 0.), 0.);
	// The value 12.5 comes back unchanged and the counter stays at 0: equal domains return before
	// a track is asked.
	EXPECT_EQ (TTimeDomain::convert (ticks, ticks, 12.5), 12.5);
	EXPECT_EQ (counting->calls, 0);
	EXPECT_EQ (TTimeDomain::convert (ticks, secondsDomain, 960.), 1.);
	// One real conversion costs one call, which also proves that the counter works and the zero
	// above means something.
	EXPECT_EQ (counting->calls, 1);

	// A musical domain without its tracks cannot convert: the value stays.
	TTimeDomain orphan (nullptr, nullptr);
	EXPECT_EQ (TTimeDomain::convert (orphan, secondsDomain, 5.), 5.);
}

TEST (TTimeDomain, CopiesAndAssignmentsKeepTheTrackCountsRight)
{
	Tracks tracks;
	auto otherTempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (90.f));
	{
		TTimeDomain a = tracks.ticks ();
		EXPECT_EQ (countOf (tracks.tempo.get ()), 2u);
		TTimeDomain b (a);
		// The holders are the struct, a and b, one reference each.
		EXPECT_EQ (countOf (tracks.signature.get ()), 3u);
		TTimeDomain& self = b;
		b = self; // self-assignment keeps the references
		EXPECT_EQ (countOf (tracks.tempo.get ()), 3u);

		TTimeDomain c (otherTempo.get (), tracks.signature.get ());
		b = c; // the differing tempo track is swapped, the shared signature kept
		EXPECT_EQ (countOf (tracks.tempo.get ()), 2u);
		EXPECT_EQ (countOf (otherTempo.get ()), 3u);
		// The signature now has four holders: the struct, a, b and c. The 90 bpm track has three:
		// its own pointer, b and c.
		EXPECT_EQ (countOf (tracks.signature.get ()), 4u);

		b = secondsDomain; // a linear domain releases both
		EXPECT_EQ (countOf (otherTempo.get ()), 2u);
		EXPECT_EQ (countOf (tracks.signature.get ()), 3u);

		// Turning a into a linear domain drops its references, so only the struct still holds the
		// 120 bpm tempo track.
		a.setType (TTimeDomain::kFrames25, 0.);
		EXPECT_EQ (countOf (tracks.tempo.get ()), 1u);
		// The new tempo track takes the place of the 90 bpm one, whose count falls back to that of
		// its own pointer. The type changes to bars in the same call.
		c.setTracks (tracks.tempo.get (), tracks.signature.get (), TTimeDomain::kBars);
		EXPECT_EQ (c.getType (), TTimeDomain::kBars);
		EXPECT_EQ (countOf (otherTempo.get ()), 1u);

		// Assigning a domain whose tracks only the assigned-to domain keeps alive.
		TTimeDomain onlyHolder (new TSingleTempoTrack, new TSimpleSignatureTrack);
		// Creation gave each track one reference and the domain added a second. Releasing the
		// first leaves the domain as sole owner, with count 1, so the tracks live exactly as long
		// as a domain holds them.
		onlyHolder.getTempoTrack ()->release ();
		onlyHolder.getSignatureTrack ()->release ();
		TTimeDomain same (onlyHolder);
		onlyHolder = same;
		// One reference for each of the two domains: the assignment has neither lost nor added
		// one.
		EXPECT_EQ (countOf (onlyHolder.getTempoTrack ()), 2u);
	}
	// With the domains of the block destroyed, each track is back at its starting count of 1, so
	// nothing leaked.
	EXPECT_EQ (countOf (tracks.tempo.get ()), 1u);
	EXPECT_EQ (countOf (tracks.signature.get ()), 1u);
	EXPECT_EQ (countOf (otherTempo.get ()), 1u);

	{
		TTime time (tracks.tempo.get (), tracks.signature.get (), 480.);
		auto copy = IPtr<TTime>::adopt (time.clone ());
		// The clone holds references of its own: the struct, the time and the copy make three.
		EXPECT_EQ (countOf (tracks.tempo.get ()), 3u);
	}
	EXPECT_EQ (countOf (tracks.tempo.get ()), 1u);
}

TEST (TTime, ArithmeticAndComparisonsWorkInThisDomain)
{
	TTime seconds (TTimeDomain::kSeconds, 0, 1.5);
	TTime frames (TTimeDomain::kFrames24, 0, 12.);
	// 12 frames at 24 a second are 0.5 seconds, so 1.5 + 0.5 = 2. The other way round, 1.5 seconds
	// are 36 frames and 12 + 36 = 48.
	EXPECT_EQ (seconds.plus (frames), 2.0);
	EXPECT_EQ (frames.plus (seconds), 48.0);
	seconds.add (frames);
	EXPECT_EQ (seconds.getValue (), 2.0);
	seconds.subtract (frames);
	EXPECT_EQ (seconds.getValue (), 1.5);
	EXPECT_EQ (TTime (1, 0, 7.).modulo (TTime (1, 0, 2.)), 1.);
	// The remainder takes the sign of the left value: -7 is -3 * 2 - 1, so the answer is -1 and
	// not 1.
	EXPECT_EQ (TTime (1, 0, -7.).modulo (TTime (1, 0, 2.)), -1.);
	// The factor is converted before it multiplies: 0.5 seconds are 12 frames, and 3 * 12 = 36.
	EXPECT_EQ (TTime (2, 0, 3.).times (TTime (1, 0, 0.5)), 36.);

	TTime one (TTimeDomain::kSeconds, 0, 1.0);
	TTime twentyFive (TTimeDomain::kFrames25, 0, 25.);
	// Comparisons are exact, and these values meet exactly: 25 frames at 25 a second convert to
	// 1.0. One frame more or one sample less is enough to decide the other way below.
	EXPECT_TRUE (one.isEqual (twentyFive));
	EXPECT_TRUE (one.isLessOrEqual (twentyFive) && one.isGreaterOrEqual (twentyFive));
	EXPECT_TRUE (one.isLess (TTime (TTimeDomain::kFrames25, 0, 26.)));
	EXPECT_TRUE (one.isGreater (TTime (TTimeDomain::kSamples, 48000, 47999.)));

	// Converting constructors and setDomain convert; assign keeps the domain.
	TTime converted (TTimeDomain (TTimeDomain::kSamples, 48000), one);
	EXPECT_EQ (converted.getValue (), 48000.);
	converted.setDomain (TTimeDomain (TTimeDomain::kFrames25, 0));
	EXPECT_EQ (converted.getValue (), 25.);
	converted.assign (TTime (1, 0, 2.));
	EXPECT_EQ (converted.getValue (), 50.);
	EXPECT_EQ (converted.valueIn (secondsDomain), 2.);
	EXPECT_TRUE (converted.isTypeOf ("CmObject") && converted.isA ("TTime"));
}

TEST (TTime, BinaryFormOfLinearDomainsIsPinned)
{
	struct Case
	{
		TTime time;
		Bytes expected;
	};
	// Each body has 20 bytes: 8 for the value, 4 for the type, 8 for the period. The period is
	// stored and not the rate, so 48000 samples a second appear as 1/48000.
	const Case cases[] = {
	    {TTime (TTimeDomain::kSeconds, 0, 1.5), vdtest::join ({le64 (1.5), le32 (1), le64 (1.)})},
	    {TTime (TTimeDomain::kSamples, 48000, 96000.), vdtest::join ({le64 (96000.), le32 (10), le64 (1. / 48000.)})},
	    {TTime (TTimeDomain::kFrames2997Drop, 0, 1800.),
	     vdtest::join ({le64 (1800.), le32 (6), le64 (1. / (30000. / 1001.))})},
	};
	for (const Case& c : cases)
	{
		// The table is const while store () is not, so a copy is written.
		TTime time (c.time);
		bool ok = false;
		EXPECT_EQ (vdtest::storeBody (time, kLittleEndian, &ok), c.expected);
		EXPECT_TRUE (ok);
		TTime back;
		EXPECT_TRUE (vdtest::loadBody (back, c.expected));
		EXPECT_EQ (back.getValue (), c.time.getValue ());
		EXPECT_EQ (back.getType (), c.time.getType ());
		// The period is compared exactly, since the stored double must come back bit for bit.
		EXPECT_EQ (back.getDomain ().getPeriod (), c.time.getDomain ().getPeriod ());
	}
	// Big-endian: every field swapped.
	TTime time (TTimeDomain::kSeconds, 0, 1.0);
	// The long constant is the bit pattern of 1.0, here both as the value and as the period of
	// seconds.
	EXPECT_EQ (vdtest::storeBody (time, kBigEndian),
	           vdtest::join ({vdtest::be64 (0x3FF0000000000000ull), vdtest::be32 (1), vdtest::be64 (0x3FF0000000000000ull)}));

	// A body that ends early is a failed load.
	Bytes truncated = vdtest::join ({le64 (1.5), le32 (1), Bytes (4, 0)});
	TTime partial;
	EXPECT_FALSE (vdtest::loadBody (partial, truncated));
}

TEST (TTime, BinaryFormOfMusicalDomainsCarriesTheTrackObjects)
{
	auto tempo = IPtr<ArchivedTempoTrack>::adopt (new ArchivedTempoTrack (120.f));
	auto signature = IPtr<ArchivedSignatureTrack>::adopt (new ArchivedSignatureTrack);
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		// Both times use the same two tracks, which lets the reading below show whether the
		// archive keeps that sharing.
		TTime ticks (tempo.get (), signature.get (), 960.);
		TTime bars (TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kBars), 3.);
		ASSERT_TRUE (writer.writeObject (&ticks));
		ASSERT_TRUE (writer.writeObject (&bars));
	}
	// The body of the first time: value and type, then the two object records.
	const Bytes head = vdtest::join ({le64 (960.), le32 (0)});
	// The length is given explicitly because the binary data contains zero bytes, which would end
	// a plain C string early.
	const std::string all (reinterpret_cast<const char*> (stream.getData ()), (size_t)stream.getSize ());
	EXPECT_NE (all.find (std::string (head.begin (), head.end ())), std::string::npos);
	EXPECT_NE (all.find ("ArchivedTempoTrack"), std::string::npos);
	EXPECT_NE (all.find ("ArchivedSignatureTrack"), std::string::npos);

	stream.rewind ();
	FNewArchive reader (&stream, false);
	// The times are read in the order they were written, and each pointer adopts the object it
	// receives.
	auto ticks = IPtr<TTime>::adopt (static_cast<TTime*> (reader.readObject ("TTime")));
	auto bars = IPtr<TTime>::adopt (static_cast<TTime*> (reader.readObject ("TTime")));
	ASSERT_TRUE (ticks && bars);
	EXPECT_EQ (ticks->getType (), TTimeDomain::kTicks);
	EXPECT_EQ (bars->getType (), TTimeDomain::kBars);
	ASSERT_NE (ticks->getDomain ().getTempoTrack (), nullptr);
	EXPECT_EQ (ticks->getDomain ().getTempoTrack (), bars->getDomain ().getTempoTrack ()); // stored once, shared
	EXPECT_EQ (ticks->valueIn (secondsDomain), 1.);
	// 3 bars of 1920 ticks are 5760, which also shows that the signature track came back with the
	// time.
	EXPECT_EQ (bars->valueIn (ticks->getDomain ()), 5760.);
}

TEST (TTime, MusicalRecordsWithoutTracksLeaveTheDomainWithoutTracks)
{
	// Records of objects that are no tracks (here: times) are read and dropped.
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		// The body is written by hand: value 4, type 0 for ticks, then a time where the tempo
		// track belongs and a null object for the signature track.
		ASSERT_TRUE (writer.getStream ()->writeDouble (4.) && writer.getStream ()->writeInt32 (0));
		auto notATrack = IPtr<TTime>::adopt (new TTime);
		ASSERT_TRUE (writer.writeObject (notATrack.get ()));
		ASSERT_TRUE (writer.writeObject (nullptr));
		// The marker follows the two object records. Reading it back intact shows that the load
		// consumed both records and stopped exactly behind them, so data stored after such a time
		// stays readable.
		ASSERT_TRUE (writer.getStream ()->writeInt32 (0x5A5A5A5A));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	TTime time;
	// The load still succeeds: the stream itself did not fail, and missing tracks alone are no
	// reason for false.
	EXPECT_TRUE (time.load (reader));
	EXPECT_EQ (time.getType (), TTimeDomain::kTicks);
	EXPECT_EQ (time.getDomain ().getTempoTrack (), nullptr);
	EXPECT_EQ (time.getDomain ().getSignatureTrack (), nullptr);
	int32 marker = 0;
	EXPECT_TRUE (reader.getStream ()->readInt32 (marker));
	EXPECT_EQ (marker, 0x5A5A5A5A);
}

TEST (TTime, AttributeFormIsPinnedAndReadsBack)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	TTime samples (TTimeDomain::kSamples, 48000, 96000.);
	ASSERT_TRUE (samples.storeAttributes (*set));
	const std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
	                             "<T>\r"
	                             "   <float name=\"Time\" value=\"96000\"/>\r"
	                             "   <member name=\"Domain\">\r"
	                             "      <int name=\"Type\" value=\"10\"/>\r"
	                             "      <float name=\"Period\" value=\"2.0833333333333332637636939321801321511884452775121e-05\"/>\r"
	                             "   </member>\r"
	                             "</T>\r";
	// The text must match to the last character, including the carriage returns as line ends and
	// the full digits of the period, which let 1/48000 read back exactly.
	EXPECT_EQ (xmlOf (*set), expected);
	auto back = xmlBack (expected);
	ASSERT_TRUE (back);
	TTime loaded;
	EXPECT_TRUE (loaded.loadAttributes (*back));
	EXPECT_EQ (loaded.getValue (), 96000.);
	EXPECT_EQ (loaded.getType (), TTimeDomain::kSamples);
	EXPECT_EQ (loaded.getDomain ().getPeriod (), 1. / 48000.);

	// Without "Domain" or its "Type" the domain stays as it was.
	auto bare = IPtr<FAttributes>::adopt (new FAttributes);
	bare->setFloat ("Time", 3.);
	// The value is read before the domain, so 3 is taken from "Time" although the answer is false.
	EXPECT_FALSE (loaded.loadAttributes (*bare));
	EXPECT_EQ (loaded.getType (), TTimeDomain::kSamples);
}

TEST (TTime, MusicalAttributeFormFindsOrMakesItsTracks)
{
	Tracks tracks;
	TTime ticks (tracks.tempo.get (), tracks.signature.get (), 960.);

	// While the archive filter's bit 0 is set, the tracks are left out.
	auto filtered = IPtr<FAttributes>::adopt (new FAttributes);
	// Bit 0 is set in this word along with others, so the test also shows that the filter looks at
	// the bit and does not compare the whole word.
	TTime::setArchiveFilter (0xF09B);
	ASSERT_TRUE (ticks.storeAttributes (*filtered));
	// The word is process-wide, so it is cleared at once; the sets stored further down need their
	// track objects.
	TTime::setArchiveFilter (0);
	EXPECT_EQ (xmlOf (*filtered), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
	                              "<T>\r"
	                              "   <float name=\"Time\" value=\"960\"/>\r"
	                              "   <member name=\"Domain\">\r"
	                              "      <int name=\"Type\" value=\"0\"/>\r"
	                              "   </member>\r"
	                              "</T>\r");

	// Tracks in the set come back as the same objects.
	auto withTracks = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (ticks.storeAttributes (*withTracks));
	TTime back;
	EXPECT_TRUE (back.loadAttributes (*withTracks));
	EXPECT_EQ (back.getDomain ().getTempoTrack (), static_cast<ITempoTrack*> (tracks.tempo.get ()));

	// Tracks found in the enclosing set serve too.
	auto outer = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (ticks.storeAttributes (*outer));
	// Only the tempo track moves to the outer set while the signature track stays in the sub-set,
	// so the two are looked up separately and may come from different places.
	FAttributes* domainSet = outer->getSubAttributes ("Domain");
	outer->setObject ("Tempo Track", domainSet->getObject ("Tempo Track"), true);
	domainSet->removeAttribute ("Tempo Track");
	TTime fromOuter;
	EXPECT_TRUE (fromOuter.loadAttributes (*outer));
	EXPECT_EQ (fromOuter.getDomain ().getTempoTrack (), static_cast<ITempoTrack*> (tracks.tempo.get ()));

	// No tracks anywhere and none registered: seconds, and false.
	TTime orphan;
	EXPECT_FALSE (orphan.loadAttributes (*filtered));
	EXPECT_EQ (orphan.getType (), TTimeDomain::kSeconds);
	// The value is kept as the plain number 960 and now counts seconds: without tracks there is
	// nothing to convert it with.
	EXPECT_EQ (orphan.getValue (), 960.);

	// With default tracks registered under the interface IDs, they are made.
	MetaClass tempoDefault (
	    nullptr, [] () -> FUnknown* { return static_cast<ITempoTrack*> (new TSingleTempoTrack (60.f)); },
	    ITempoTrack::iid.toTUID (), nullptr, 0);
	MetaClass signatureDefault (
	    nullptr, [] () -> FUnknown* { return static_cast<ISignatureTrack*> (new TSimpleSignatureTrack (3, 4)); },
	    ISignatureTrack::iid.toTUID (), nullptr, 0);
	TTime made;
	EXPECT_TRUE (made.loadAttributes (*filtered));
	// Removing the defaults while these local objects still exist keeps the registry from holding
	// pointers to them, and the last load below cannot fall back on them.
	ClassFactory::instance ()->unregisterClass (&tempoDefault);
	ClassFactory::instance ()->unregisterClass (&signatureDefault);
	EXPECT_EQ (made.getType (), TTimeDomain::kTicks);
	// At 60 bpm 960 ticks last 2 seconds, where the 120 bpm track that stored them would give 1,
	// so the default track was really used.
	EXPECT_EQ (made.valueIn (secondsDomain), 2.);

	// A "Tempo Track" that is no tempo track is refused.
	auto wrong = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (ticks.storeAttributes (*wrong));
	// A time object takes the tempo track's place under the right name, so the name is found but
	// the object cannot serve as a tempo track.
	wrong->getSubAttributes ("Domain")->setObject ("Tempo Track", new TTime, true);
	TTime refused;
	EXPECT_FALSE (refused.loadAttributes (*wrong));
	EXPECT_EQ (refused.getType (), TTimeDomain::kSeconds);
}
