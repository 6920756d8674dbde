/*
 * Drives a project accessor as an export filter would and checks both the answers it gets and the
 * model objects behind them. A fixture builds a project in a temporary folder with an accessor on
 * it. Tests fetch a track handle, open an event or segment accessor on it and pass the handles it
 * yields back in. Two stand-alone stretches check the conversions of times, sample rates and frame
 * rates, and the stream that windows another stream. Wave handler registration, default pool and
 * track limits outlive a single test, so a test that changes one of them puts it back at its end.
 */
#include "app/exchange/pprojectaccessor.h"

#include "app/exchange/accessortime.h"
#include "app/exchange/pdataaccessor.h"
#include "app/project/projecttestsupport.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audio/streams/aprocessingstreams.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "components/fdefaults.h"
#include "core/queryface.h"
#include "model/math/minterpolator.h"
#include "core/textcodec.h"
#include "editors/tracklist/ptracklist.h"
#include "model/parts/mpartevent.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/mtrack.h"
#include "storage/fmemorystream.h"
#include "storage/uprogresshook.h"
#include "vdtest/utf8.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using Exchange::AccessorTime;

namespace {

/** A medium whose file is longer than a 32-bit frame count can say. */
class HugeMedium : public PMediaDescriptor
{
public:
	using PMediaDescriptor::PMediaDescriptor;
	// This is 5 * 2^30 = 5,368,709,120 frames, where an int32 ends at 2,147,483,647. The cast
	// precedes the shift because 5 << 30 would not fit an int.
	int64 getFrameCount () override { return int64 (5) << 30; }
};

// The member order is a dependency order: the project path needs temp, and the accessor takes the
// document and the address of parameters, so those three are declared before it and destroyed
// after it.
struct AccessorTest : ::testing::Test
{
	vdtest::TempFolder temp;
	projecttest::ProjectScope scope;
	audiotest::KernelScope kernels {false};
	// Remembers whether this fixture's registration succeeded; the destructor unregisters the
	// handler only in that case.
	bool waveRegistered = registerWaveFileHandler ();
	IPtr<PArrangement> document = projecttest::makeProject (1, (temp.path () / "Song").string ());
	PExportParameters parameters;
	// An export run: the export parameters are given and the import parameters stay null, as the
	// constructor takes exactly one of the two.
	std::unique_ptr<PProjectAccessor> accessor =
	    std::make_unique<PProjectAccessor> (document.get (), &parameters, nullptr);

	// Members are destroyed after this body has run, so the accessor is reset by hand first.
	// Otherwise its run, with the references in its handle table, would still be open when the
	// wave handler goes.
	~AccessorTest () override
	{
		accessor.reset ();
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	PPool& pool () { return *FCast<PPool> (document->getRoot ()->getPoolObject ()); }
	/** A clip of a mono 48 kHz take of that many seconds in the pool (a
	 * project at 48 kHz), and the project's first audio track. */
	PAudioClip* takeClip (int32 seconds)
	{
		// The path is fixed, so a test gets one take from this helper; a second call would aim at
		// the same file.
		const fs::path take = temp.path () / "Song" / "Audio" / "take.wav";
		EXPECT_TRUE (pooltest::writeWave (take, 48000 * seconds, 1, 48000.f));
		// The project takes on the take's own rate, so 48000 samples are one second in all the
		// tests that give starts in seconds but lengths, offsets and fades in samples.
		document->getArrangeSetup ()->sampleRate = 48000.f;
		return projecttest::addClip (pool (), take, media);
	}
	MAudioTrackEvent* audioTrack () { return FCast<MAudioTrackEvent> (document->getRoot ()->getTrackList ()->childAt (0)); }
	/** An event of the clip on the track: start in seconds, length and offset in samples. */
	MAudioEvent* addEvent (PAudioClip* clip, double start, double length, double offset)
	{
		auto* event = new MAudioEvent (clip);
		// At 48 kHz a call with 2.0, 48000, 24000 puts the event at 2 s, lets it play for 1 s and
		// begins 0.5 s into the clip.
		event->setStart (start);
		event->setLength (length);
		event->setOffset (offset);
		EXPECT_TRUE (audioTrack ()->getChildNode ()->insertChild (event));
		return event;
	}
	std::vector<IPtr<PMediaDescriptor>> media;
	/** What a filter does to crossfade the track's first two events. */
	tresult crossfadeFirstTwo ()
	{
		Exchange::IDataAccessor* list = nullptr;
		if (accessor->createEventAccessor (track (), 0, &list) != kResultOk)
			return kResultFalse;
		void* a = nullptr;
		void* b = nullptr;
		list->getNext (&a);
		list->getNext (&b);
		// The list arrives as the base interface, while createCrossfade belongs to the third one.
		// The downcast relies on the object behind it being a PDataAccessor, which implements that
		// interface.
		const tresult result = static_cast<Exchange::IDataAccessor3*> (list)->createCrossfade (a, b);
		list->release ();
		return result;
	}
	void* track ()
	{
		// Index 0 of kind 0 is the project's first audio track. The handle starts as null and the
		// check does not end the test, so a failed lookup hands null on to the caller.
		void* handle = nullptr;
		EXPECT_EQ (accessor->getTrack (0, 0, &handle), kResultOk);
		return handle;
	}
};

} // namespace

TEST (AccessorTimes, RecordsBecomeTimesOfTheirKindAndBack)
{
	// Holds the record a filter would send, the time type it must turn into and the position in
	// seconds that it must mean.
	struct Case
	{
		AccessorTime record;
		int32 type;
		double seconds;
	};
	// The record's fields are value, rate and kind: 0 seconds, 1 frames, 2 drop frames, 3 samples.
	// An unknown kind such as 9 falls back to seconds, and so does a frame rate without a matching
	// type. The fourth row takes the nominal 29.97 as 30000/1001 fps, so 2997 frames last 2997 *
	// 1001 / 30000 = 99.9999 s and not 100 s.
	const Case cases[] = {
	    {{2.0, 1.0, 0, 0}, TTimeDomain::kSeconds, 2.0},
	    {{50, 25.0, 1, 0}, TTimeDomain::kFrames25, 2.0},
	    {{50, 26.0, 1, 0}, TTimeDomain::kSeconds, 50.0},        // no such frame rate: seconds
	    {{2997, 29.9705, 1, 0}, TTimeDomain::kFrames2997, 2997 * 1001 / 30000.}, // within 0.001 of 29.97
	    {{30, 30.0, 2, 0}, TTimeDomain::kFrames30Drop, 1.0},
	    {{96000, 48000.0, 3, 0}, TTimeDomain::kSamples, 2.0},
	    {{3.0, 1.0, 9, 0}, TTimeDomain::kSeconds, 3.0},
	};
	for (const Case& c : cases)
	{
		// Labels a failure with the row: 25 fps frames give 1 * 1000 + 25 = 1025, the sample row 3
		// * 1000 + 48000 = 51000.
		SCOPED_TRACE (c.record.kind * 1000 + c.record.rate);
		ASSERT_TRUE (AccessorTimes::isValid (&c.record));
		TTime time = AccessorTimes::toTime (c.record, nullptr);
		EXPECT_EQ (time.getType (), c.type);
		EXPECT_NEAR (time.seconds (), c.seconds, 1e-9);
		// The caller fills in the rate and kind it wants, and fromTime supplies the value in that
		// unit. Rows that became seconds come back as seconds even when frames were asked for: 50
		// frames at 26 fps return as 50, the seconds count.
		AccessorTime back {0, c.record.rate, c.record.kind, 0};
		AccessorTimes::fromTime (time, back, nullptr);
		EXPECT_NEAR (back.value, c.type == TTimeDomain::kSeconds ? c.seconds : c.record.value, 1e-6);
	}
	// A getter asked for the time's own kind names it.
	AccessorTime own {0, 0, -1, 0};
	// Kind -1 asks for the time's own kind, so the zero kept in rate is overwritten too, here with
	// 1.
	AccessorTimes::fromTime (TTime (secondsDomain, 4.0), own, nullptr);
	EXPECT_EQ (own.kind, 0);
	EXPECT_EQ (own.rate, 1.0);
	EXPECT_EQ (own.value, 4.0);
	// Rates that divide must be above 0; values must be finite.
	for (const AccessorTime& bad : {AccessorTime {1, 0, 4, 0}, AccessorTime {1, -48000, 3, 0},
	                                AccessorTime {NAN, 1, 0, 0}, AccessorTime {INFINITY, 1, 0, 0}})
		EXPECT_FALSE (AccessorTimes::isValid (&bad));
	EXPECT_FALSE (AccessorTimes::isValid (nullptr));
	// Imported 29.97 frames count at the target's 30 fps.
	AccessorTime frames {2997, 29.97, 1, 0};
	// Rewrites the record in place. 2997 frames counted at 30 fps are 99.9 s, while their own rate
	// would have given 99.9999 s. The kind becomes seconds, so a later conversion no longer
	// depends on a frame rate.
	AccessorTimes::reinterpretImportFrames (frames, TTimeDomain::kFrames30, nullptr);
	EXPECT_EQ (frames.kind, 0);
	EXPECT_NEAR (frames.value, 99.9, 1e-9);
}

TEST (AccessorTimes, SampleRatesSplitIntoBaseAndPullFactor)
{
	struct Case
	{
		double rate;
		bool found;
		double base, pull;
	};
	// A rate is found when it is a base rate times an accepted factor, not when it is merely near
	// one: 50000 is 48000 * 25/24 and passes, though it lies 2000 Hz off, while 45000 lies 900 Hz
	// from 44100 and fails. NaN must come out as not found as well.
	for (const Case& c : {Case {44144.1, true, 44100, 1.001}, Case {48000, true, 48000, 1.0},
	                      Case {50000, true, 48000, 1.0416666666666667}, Case {45000, false, 0, 0}, Case {NAN, false, 0, 0}})
	{
		double base = 0, pull = 0;
		EXPECT_EQ (PProjectAccessor::splitSampleRate (c.rate, base, pull), c.found) << c.rate;
		if (c.found)
		{
			EXPECT_EQ (base, c.base);
			EXPECT_EQ (pull, c.pull);
		}
	}
	EXPECT_EQ (PProjectAccessor::frameRateCodeOf (25, true), -1);
	// In the integer form 29 stands for 29.97. Drop counting goes with that rate but not with 25,
	// which answers -1 above.
	EXPECT_EQ (PProjectAccessor::frameRateCodeOf (29, true), TTimeDomain::kFrames2997Drop);
	EXPECT_EQ (PProjectAccessor::frameRateCodeOf (60, false), TTimeDomain::kFrames60);
}

TEST_F (AccessorTest, FrameRatesAndSetupRoundTripThroughTheSetup)
{
	EXPECT_EQ (accessor->setFrameRate (25, true), kInvalidArgument);
	EXPECT_EQ (accessor->setFrameRateValue (false, 23.976f), kResultOk);
	int32 fps = 0;
	bool drop = true;
	float value = 0;
	EXPECT_EQ (accessor->getFrameRate (&fps, &drop), kResultOk);
	EXPECT_EQ (fps, 30); // the integer form has no 23.976
	EXPECT_EQ (accessor->getFrameRateValue (&value, &drop), kResultOk);
	EXPECT_FLOAT_EQ (value, 23.976f);
	EXPECT_EQ (accessor->setFrameRateValue (true, 25.f), kInvalidArgument);
	// Lengths: growing only, and capped at 30 days.
	AccessorTime length {100, 1, 0, 0};
	EXPECT_EQ (accessor->setProjectLength (&length, false), kResultOk);
	// A shorter length with growOnly set is no error: the call answers kResultOk and the project
	// keeps its 100 s.
	length.value = 50;
	EXPECT_EQ (accessor->setProjectLength (&length, true), kResultOk);
	EXPECT_EQ (document->getRoot ()->getLength (), 100);
	// 40 days are 3,456,000 s, beyond the cap of 2,592,000 s. The call still succeeds and stores
	// the cap, so a filter that needs the real length has to read it back.
	length.value = 40 * 86400.;
	EXPECT_EQ (accessor->setProjectLength (&length, false), kResultOk);
	EXPECT_EQ (document->getRoot ()->getLength (), MEvent::kMaxPosition);
	// Tick positions are divided by the ticks per quarter, so a resolution of 0 is refused here,
	// as it is for the musical track format further down.
	EXPECT_EQ (accessor->addTempoEvent (0, 480, 120.f), kInvalidArgument);
	// A track switched to musical time reports ticks at 480.
	void* handle = track ();
	ASSERT_EQ (accessor->setTrackTimeFormat (handle, 4, 480), kResultOk);
	int32 kind = -1;
	double rate = 0;
	ASSERT_EQ (accessor->getTrackTimeFormat (handle, &kind, &rate), kResultOk);
	EXPECT_EQ (kind, 4);
	EXPECT_EQ (rate, 480);
	EXPECT_EQ (accessor->setTrackTimeFormat (handle, 4, 0), kInvalidArgument);
	// The arguments are ticks per quarter, numerator, denominator and position; it is the
	// denominator of 0 that gets this one refused.
	EXPECT_EQ (accessor->addSignatureEvent (480, 3, 0, 0), kInvalidArgument);
}

TEST_F (AccessorTest, HandlesTheRunDidNotHandOutAreRefusedAndStaleOnesAfterTheRun)
{
	void* handle = track ();
	ASSERT_TRUE (handle);
	int32 kind = -1;
	EXPECT_EQ (accessor->getTrackKind (handle, &kind), kResultOk);
	EXPECT_EQ (kind, 0);
	// The track itself, never handed out as such, and garbage pointers.
	MEvent* direct = document->getRoot ()->getTrackList ()->childAt (0);
	int64 garbage = 0x1234;
	// A stack integer, an object that is no handle, and null. All three have to fail in the table
	// lookup alone, since treating the integer's address as an object would read memory that holds
	// none.
	for (void* foreign : {static_cast<void*> (&garbage), static_cast<void*> (&parameters), static_cast<void*> (nullptr)})
	{
		EXPECT_EQ (accessor->getTrackKind (foreign, &kind), kResultFalse);
		EXPECT_EQ (accessor->setTrackName (foreign, u"x"), kResultFalse);
	}
	// A handle is the object's address seen as a CmObject. The cast to CmObject has to come before
	// the one to void*, because a base class subobject may sit at another address than the MEvent
	// pointer.
	EXPECT_EQ (static_cast<void*> (static_cast<CmObject*> (direct)), handle);

	// A data accessor the filter never releases is detached with the run.
	Exchange::IDataAccessor* events = nullptr;
	ASSERT_EQ (accessor->createEventAccessor (handle, 0, &events), kResultOk);
	// Ends the run while the filter still holds its event list. The list object lives on until its
	// release below, but it is detached: from here on its methods answer kResultFalse.
	accessor->finish ();
	void* object = nullptr;
	EXPECT_EQ (events->getNext (&object), kResultFalse);
	EXPECT_EQ (events->setMuted (handle, true), kResultFalse);
	EXPECT_EQ (accessor->getTrackKind (handle, &kind), kResultFalse);
	// Read through the model's own pointer, this shows that the late setMuted changed nothing,
	// beyond merely answering false.
	EXPECT_FALSE (direct->isMuted ());
	events->release ();
}

TEST_F (AccessorTest, TextsAreCutToTheirBuffersAndCountsNeverWrap)
{
	// No file is written at this path; the event needs a clip to refer to, but its text is all
	// that is read.
	auto clip = adoptPtr (new PAudioClip (cliptest::nativePath ((temp.path () / "take.wav").string ()).get ()));
	auto* track = FCast<MAudioTrackEvent> (document->getRoot ()->getTrackList ()->childAt (0));
	auto* event = new MAudioEvent (clip.get ());
	std::u16string longName (1500, u'n');
	event->setDescriptionText (longName.c_str ());
	ASSERT_TRUE (track->getChildNode ()->insertChild (event));
	Exchange::IDataAccessor* events = nullptr;
	ASSERT_EQ (accessor->createEventAccessor (this->track (), 0, &events), kResultOk);
	void* handle = nullptr;
	ASSERT_EQ (events->getNext (&handle), kResultOk);
	// Eight units of '#' lie past the promised buffer size. The 1500-unit name must be cut to 1023
	// units and a terminating zero, and the first '#' must survive.
	std::vector<char16> name (Exchange::kTextUnits + 8, u'#');
	EXPECT_EQ (events->getName (handle, name.data ()), kResultOk);
	EXPECT_EQ (std::u16string (name.data ()), longName.substr (0, 1023));
	EXPECT_EQ (name[Exchange::kTextUnits], u'#');

	// Invalid numbers and missing arrays are refused before anything changes.
	EXPECT_EQ (events->setVolume (handle, NAN), kInvalidArgument);
	EXPECT_EQ (events->setFadeInCurve (handle, 0, 3, nullptr, nullptr), kInvalidArgument);
	// Kind 4 is ticks, and a tick count with a rate of 0 cannot be turned into quarters.
	AccessorTime ticks {480, 0, 4, 0};
	EXPECT_EQ (events->setStart (handle, &ticks), kInvalidArgument);
	EXPECT_EQ (events->setStart (handle, nullptr), kInvalidArgument);
	EXPECT_EQ (event->getStart (), 0);
	events->release ();

	auto huge = adoptPtr (new HugeMedium (cliptest::nativePath ((temp.path () / "huge.wav").string ()).get ()));
	pool ().addMedium (huge.get ());
	void* medium = nullptr;
	ASSERT_EQ (accessor->getMedium (0, 0, &medium), kResultOk);
	// The medium's place in the pool is not assumed: the loop stops at the handle that resolves to
	// it and leaves that handle in medium for the call below.
	for (int32 i = 0; accessor->getMedium (0, i, &medium) == kResultOk; i++)
		if (accessor->resolve (medium) == huge.get ())
			break;
	// 7 marks the output as untouched. Cutting 5 * 2^30 to 32 bits would give 1,073,741,824, a
	// believable but wrong count, so the getter has to fail and write nothing.
	int32 frames = 7;
	EXPECT_EQ (accessor->getMediumFrameCount (medium, &frames), kResultFalse);
	EXPECT_EQ (frames, 7);
}

TEST_F (AccessorTest, AFilterDeletesOnlyFilesOfThisProject)
{
	const fs::path outside = temp.path () / "Elsewhere" / "foreign.wav";
	const fs::path recorded = temp.path () / "Song" / "Audio" / "take.wav";
	ASSERT_TRUE (pooltest::writeWave (outside, 100, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (recorded, 100, 1, 48000.f));
	// Hides the fixture's list of the same name; this one lasts until the end of the test.
	std::vector<IPtr<PMediaDescriptor>> media;
	PAudioClip* foreign = projecttest::addClip (pool (), outside, media);
	PAudioClip* own = projecttest::addClip (pool (), recorded, media);
	void* handles[2] = {};
	// Relies on the pool listing the clips in the order they were added: index 0 is the foreign
	// file, index 1 the project's own.
	for (int32 i = 0; i < 2; i++)
		ASSERT_EQ (accessor->getMedium (1, i, &handles[i]), kResultOk);
	// A mark the filter sets itself gives it no right to delete.
	EXPECT_EQ (accessor->markMediumCreated (handles[0]), kResultOk);
	EXPECT_EQ (accessor->deleteMedium (handles[0]), kResultFalse);
	EXPECT_EQ (accessor->deleteMedium (handles[1]), kResultOk);
	EXPECT_TRUE (fs::exists (outside));
	EXPECT_FALSE (fs::exists (recorded));
	// A refused deletion leaves the file and the pool entry alone, while a granted one removes
	// both.
	EXPECT_TRUE (pool ().findMediumEntry (foreign));
	EXPECT_FALSE (pool ().findMediumEntry (own));
}

TEST (AudioConsolidatedStream, AWindowReadsItsSourceFromItsFirstFrame)
{
	vdtest::TempFolder temp;
	// There is no fixture here, so the test registers the wave handler itself and undoes that at
	// the end if it succeeded.
	const bool registered = registerWaveFileHandler ();
	audiotest::KernelScope kernels {false};
	const fs::path file = temp.path () / "source.wav";
	ASSERT_TRUE (pooltest::writeWave (file, 8000, 1, 48000.f));
	auto source = adoptPtr (new AudioFile (cliptest::nativePath (file.string ()).get (), false));
	ASSERT_TRUE (source->open ());
	// The window covers source frames 1000 to 5999 of 8000, so its own frame 0 is source frame
	// 1000.
	auto window = adoptPtr (new AudioConsolidatedStream (source.get (), 1000, 5000));
	EXPECT_TRUE (window->open ());
	EXPECT_EQ (window->getFrameCount (), 5000);
	AudioAccessor whole (source.get (), kAudioOpenRead, true);
	AudioAccessor part (window.get (), kAudioOpenRead, true);
	ASSERT_TRUE (whole.isOpen () && part.isOpen ());
	// Both readers get the same 32-bit float format, since the frames land in float vectors and
	// are compared bit for bit.
	for (AudioAccessor* a : {&whole, &part})
		a->setSampleFormat (2), a->setBitsPerSample (32);
	std::vector<float> expected (64), got (64);
	whole.setPosition (1000);
	ASSERT_EQ (whole.readFrames (64, expected.data ()), 64);
	part.setPosition (0);
	ASSERT_EQ (part.readFrames (64, got.data ()), 64);
	EXPECT_EQ (got, expected);
	// A negative first frame is accepted by the constructor and refused by open, so a caller has
	// to check open's answer.
	EXPECT_FALSE ((AudioConsolidatedStream (source.get (), -1, 10).open ()));
	if (registered)
		unregisterWaveFileHandler ();
}

namespace {

/** Cancels once the first block was written. */
struct CancellingHook : UProgressHook
{
	int32 blocks = 0;
	bool cancel = false;
	// Counts positive progress values; a first setValue (0) is not counted. The step that brings
	// blocks from 0 to 1 sets cancel, so a hook whose blocks starts at 1 goes on to 2 and never
	// cancels.
	void setValue (int32 value) override
	{
		UProgressHook::setValue (value);
		if (value > 0 && ++blocks == 1)
			cancel = true;
	}
	bool isCanceled () const override { return cancel; }
};

} // namespace

TEST_F (AccessorTest, ACancelledConsolidationStopsAfterItsBlockAndLeavesNoFile)
{
	const fs::path take = temp.path () / "Song" / "Audio" / "take.wav";
	ASSERT_TRUE (pooltest::writeWave (take, 48000 * 4, 1, 48000.f));
	std::vector<IPtr<PMediaDescriptor>> media;
	PAudioClip* clip = projecttest::addClip (pool (), take, media);
	auto* event = new MAudioEvent (clip);
	// 96000 samples are the first 2 s of a 4 s take, enough audio to be written in more than one
	// block.
	event->setLength (48000 * 2);
	auto* track = FCast<MAudioTrackEvent> (document->getRoot ()->getTrackList ()->childAt (0));
	ASSERT_TRUE (track->getChildNode ()->insertChild (event));
	document->getArrangeSetup ()->sampleRate = 48000.f;
	Exchange::IDataAccessor* segments = nullptr;
	ASSERT_EQ (accessor->createSegmentAccessor (this->track (), 0, &segments), kResultOk);
	// Goes down through the third interface to the concrete class, which is where the segment list
	// and consolidateSegment can be reached.
	auto* data = static_cast<PDataAccessor*> (static_cast<Exchange::IDataAccessor3*> (segments));
	ASSERT_EQ (data->getSegments ().size (), 1u);

	const fs::path out = temp.path () / "Out";
	PExportParameters consolidate;
	consolidate.mediaMode = PExportParameters::kConsolidate;
	consolidate.projectSampleRate = 48000.f;
	consolidate.projectBitDepth = 24;
	consolidate.mediaFolder = cliptest::nativePath (out.string (), FPath::kFolder);
	CancellingHook hook;
	bool cancelled = false;
	// The returned segment carries a reference that adoptPtr takes over. A null result alone does
	// not say why, so cancelled tells the user's stop from a failure.
	IPtr<PConsolidatedSegment> result =
	    adoptPtr (data->consolidateSegment (data->getSegments ()[0].get (), consolidate, &hook, cancelled));
	EXPECT_FALSE (result);
	EXPECT_TRUE (cancelled);
	// One counted block means the hook was asked right after that block and no further one was
	// written.
	EXPECT_EQ (hook.blocks, 1);
	// is_empty throws for a path that does not exist, so this also shows that the folder was
	// created and that the partial file is gone from it.
	EXPECT_TRUE (fs::is_empty (out));
	// Without a cancel the same segment consolidates into one file.
	CancellingHook never;
	never.blocks = 1;
	// The flag is still true from the first run; without this reset the check below could not tell
	// what the second call did.
	cancelled = false;
	result = adoptPtr (data->consolidateSegment (data->getSegments ()[0].get (), consolidate, &never, cancelled));
	ASSERT_TRUE (result);
	EXPECT_FALSE (cancelled);
	EXPECT_EQ (std::distance (fs::directory_iterator (out), fs::directory_iterator ()), 1);
	segments->release ();
}

TEST_F (AccessorTest, SeparateFadesGiveEveryEventOnePlainSegmentOverItsExtent)
{
	PAudioClip* clip = takeClip (4);
	struct Fades
	{
		double start, fadeIn, fadeOut;
	};
	// The three events last 1 s each with gaps of 1 s, so no crossfade comes into play. Fade
	// lengths are samples: 4800 is 0.1 s and 9600 is 0.2 s.
	for (const Fades& f : {Fades {0.0, 4800, 4800}, Fades {2.0, 9600, 0}, Fades {4.0, 0, 0}})
	{
		MAudioEvent* event = addEvent (clip, f.start, 48000, 24000);
		if (f.fadeIn > 0)
			event->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (f.fadeIn)));
		if (f.fadeOut > 0)
			event->setFadeOut (new MFadeOut (MFade::createLinearFadeOutCurve (f.fadeOut)));
	}
	// Mode 3 merges fades back into their event's segment and mode 0 leaves them as separate
	// pieces. Running 0 second also shows that the merging has not taken the fades off the events.
	for (int32 mode : {3, 0})
	{
		SCOPED_TRACE (mode);
		Exchange::IDataAccessor* segments = nullptr;
		ASSERT_EQ (accessor->createSegmentAccessor (this->track (), mode, &segments), kResultOk);
		auto* data = static_cast<PDataAccessor*> (static_cast<Exchange::IDataAccessor3*> (segments));
		if (mode == 3)
		{
			ASSERT_EQ (data->getSegments ().size (), 3u);
			for (size_t i = 0; i < 3; i++)
			{
				auto* segment = FCast<PAudioSegment> (data->getSegments ()[i].get ());
				ASSERT_TRUE (segment);
				// Segments speak in seconds where the events were given samples: a length of 48000
				// reads as 1.0 and an offset of 24000 as 0.5.
				EXPECT_NEAR (segment->getStart (), 2.0 * double (i), 1e-9);
				EXPECT_NEAR (segment->getLength (), 1.0, 1e-9);
				EXPECT_NEAR (segment->getOffset (), 0.5, 1e-9);
				// A segment with this stream type would play the fade already applied to its
				// audio, and the filter would then apply it a second time.
				EXPECT_FALSE (FCast<AudioVolumeCurveStream> (segment->getStream ()));
				// The fades stay the filter's to read.
				bool fade = false;
				void* handle = accessor->hand (segment);
				EXPECT_EQ (segments->hasFadeIn (handle, &fade), kResultOk);
				// The first two events were given a fade-in, the third none.
				EXPECT_EQ (fade, i < 2);
			}
		}
		else
			EXPECT_GT (data->getSegments ().size (), 3u); // fades are pieces of their own
		segments->release ();
	}
}

TEST_F (AccessorTest, ChannelFormatsReachTheTrackRecordAsArrangements)
{
	void* handle = track ();
	auto* audio = FCast<MAudioTrackEvent> (document->getRoot ()->getTrackList ()->childAt (0));
	ASSERT_TRUE (audio && audio->getTrackRecord ());
	struct Case
	{
		int32 format;
		int32 arrangement;
		int32 channels;
	};
	// The last two rows are formats without an entry of their own, 11 and a negative one. They are
	// not refused but become arrangement 0 with one channel, the same as format 1.
	for (const Case& c : {Case {1, 0, 1}, Case {2, 1, 2}, Case {3, 6, 3}, Case {4, 10, 4}, Case {5, 14, 5},
	                      Case {6, 15, 6}, Case {7, 18, 7}, Case {8, 22, 8}, Case {9, 26, 9}, Case {12, 28, 12},
	                      Case {11, 0, 1}, Case {-3, 0, 1}})
	{
		ASSERT_EQ (accessor->setTrackChannelFormat (handle, c.format), kResultOk) << c.format;
		// Looked up anew in each round, since a call may connect another stream to the record.
		auto* stream = FCast<FMemoryStream> (borrowFace<FObject> (audio->getTrackRecord ()->getConnection ().connectedObject));
		ASSERT_NE (stream, nullptr) << c.format;
		// The stream holds two 32-bit words, arrangement and then channel count. The seek is
		// needed because a stream just written to may stand at its end, and the -1 values keep a
		// short read from looking like arrangement 0.
		int32 words[2] = {-1, -1};
		stream->seek (0, IBStream::kSeekSet, nullptr);
		int32 read = 0;
		stream->read (words, 8, &read);
		EXPECT_EQ (read, 8);
		EXPECT_EQ (words[0], c.arrangement) << c.format;
		EXPECT_EQ (words[1], c.channels) << c.format;
	}
	int32 value = -1;
	EXPECT_EQ (accessor->queryTrackChannel (handle, &value), kResultOk);
	EXPECT_GE (value, 1);
	EXPECT_EQ (accessor->queryTrackChannel (handle, nullptr), kInvalidArgument);
	int64 garbage = 0;
	EXPECT_EQ (accessor->setTrackChannelFormat (&garbage, 2), kResultFalse);
}

TEST_F (AccessorTest, AMarkerTrackThatHoldsMarkersStaysAsHiddenTrack)
{
	MRoot* root = document->getRoot ();
	MEvent* old = root->getMarkerTrack ();
	ASSERT_NE (old, nullptr);
	void* markers = nullptr;
	// Kind 4 is the marker track. The root already has an empty one, so the request returns that
	// instead of making a second.
	ASSERT_EQ (accessor->createTrack (4, &markers), kResultOk);
	EXPECT_EQ (markers, static_cast<void*> (static_cast<CmObject*> (old))) << "an empty one is the filter's";

	old->getChildNode ()->insertChild (new MMarkerEvent (2.0, u"Verse", 1));
	// The old track must be appended: with n tracks in the list before the call, it is found at
	// index n afterwards.
	const int32 tracks = root->getTrackList ()->countChildren ();
	ASSERT_EQ (accessor->createTrack (4, &markers), kResultOk);
	MEvent* fresh = root->getMarkerTrack ();
	EXPECT_NE (fresh, old);
	EXPECT_EQ (markers, static_cast<void*> (static_cast<CmObject*> (fresh)));
	EXPECT_EQ (fresh->countChildren (), 0);
	ASSERT_EQ (root->getTrackList ()->countChildren (), tracks + 1);
	MEvent* kept = root->getTrackList ()->childAt (tracks);
	EXPECT_EQ (kept, old);
	EXPECT_EQ (vdtest::utf8 (kept->getNodeName ()), "Hidden Track");
	EXPECT_EQ (kept->countChildren (), 1) << "its markers kept";

	// With a marker track in the tree every request makes a new one, up to
	// the marker-track limit, which the filter hears as a failure and the
	// user once in the limit's alert.
	ASSERT_EQ (accessor->createTrack (4, &markers), kResultOk);
	EXPECT_NE (root->getMarkerTrack (), fresh);
	EXPECT_EQ (markers, static_cast<void*> (static_cast<CmObject*> (root->getMarkerTrack ())));
	// auto makes copies of the two functions although the accessors return references. With auto&
	// the restore at the end would assign the replacements to themselves.
	auto reader = PTrackCountLimits::maximumReader ();
	auto reporter = PTrackCountLimits::reporter ();
	int32 alerts = 0;
	// Writes 1 whatever key it is asked for, but returns true for the marker-track key alone.
	PTrackCountLimits::maximumReader () = [] (const char8* key, int32& value) {
		value = 1;
		return std::string (key) == "kMaxMarkerTracks";
	};
	// The lambda holds a reference to the local alerts, so it must not stay installed once the
	// test has returned. The checks up to the restore are of the kind that lets the test run on.
	PTrackCountLimits::reporter () = [&alerts] (const char16*) { alerts++; };
	MEvent* current = root->getMarkerTrack ();
	EXPECT_EQ (accessor->createTrack (4, &markers), kResultFalse);
	// markers held a valid handle from the call before, so the failing call has to clear it;
	// otherwise a filter would go on writing into the earlier track.
	EXPECT_EQ (markers, nullptr);
	EXPECT_EQ (alerts, 1);
	EXPECT_EQ (root->getMarkerTrack (), current);
	PTrackCountLimits::maximumReader () = reader;
	PTrackCountLimits::reporter () = reporter;
}

TEST_F (AccessorTest, RemovingATrackTakesItsHolderAlongButNeverItsFolder)
{
	MRoot* root = document->getRoot ();
	MTrackList* top = root->getTrackList ();
	auto put = [] (MDataNode* list, MEvent* event) {
		EXPECT_TRUE (list->insertChild (event));
		return event;
	};
	auto record = [root] { return adoptPtr (new MTrack (root, MTrackConnection ())); };
	auto plain = [&] (MDataNode* list, const char16* name) {
		auto node = adoptPtr (new MListNode (name));
		return static_cast<MTrackEvent*> (put (list, new MTrackEvent (node.get (), record ().get ())));
	};
	MAudioTrackEvent* audio = audioTrack ();
	// A folder of two tracks.
	auto* folder = static_cast<MFolderTrack*> (put (top, new MFolderTrack (root, u"F")));
	MTrackEvent* first = plain (folder->getChildNode (), u"A");
	MTrackEvent* last = plain (folder->getChildNode (), u"B");
	// A main track whose lane list holds a lane, which holds a lane of its own.
	auto lanes = adoptPtr (new MTrackList (u"Lanes"));
	// This list and the inner one both carry the lane flag. Removing the inner lane has to climb
	// two holders, from it to lane and from lane to main, and main is what leaves the project.
	lanes->setFlags (MDataNode::kLaneNode, true);
	auto* main = static_cast<MTrackEvent*> (put (top, new MTrackEvent (lanes.get (), record ().get ())));
	auto inner = adoptPtr (new MTrackList (u"Inner"));
	inner->setFlags (MDataNode::kLaneNode, true);
	MTrackEvent* lane = static_cast<MTrackEvent*> (put (lanes.get (), new MTrackEvent (inner.get (), record ().get ())));
	MTrackEvent* innerLane = plain (inner.get (), u"Inner lane");
	// A group part on the audio track holding a track.
	auto members = adoptPtr (new MTrackList (u"Group"));
	auto* group = new MGroupEvent;
	group->setChildNode (members.get ());
	group->setLength (4.);
	put (audio->getChildNode (), group);
	MTrackEvent* grouped = plain (members.get (), u"Member");
	MTrackEvent* frozen = plain (top, u"Frozen");
	frozen->setInt (MTrackEvent::kFrozenKey, 1);
	auto loose = adoptPtr (new MTrackEvent (adoptPtr (new MListNode (u"Loose")).get (), record ().get ()));
	// The loop asks events for their parent after they have left their list. These references keep
	// them alive for that, whatever the handle table holds.
	IPtr<MEvent> keep[] = {sharePtr<MEvent> (first), sharePtr<MEvent> (last), sharePtr<MEvent> (main),
	                       sharePtr<MEvent> (lane), sharePtr<MEvent> (group), sharePtr<MEvent> (audio),
	                       sharePtr<MEvent> (folder)};

	struct Case
	{
		const char* what;
		MEvent* track;
		tresult expected;
		MEvent* gone;     ///< leaves its list
		MEvent* stays;    ///< keeps its place
	};
	// The rows build on each other: the folder goes after both its tracks have left it, and the
	// group part leaves the audio track before that track is removed itself.
	const Case cases[] = {
	    {"a folder's track goes alone", first, kResultOk, first, folder},
	    {"so does its last one", last, kResultOk, last, folder},
	    {"the emptied folder itself", folder, kResultOk, folder, nullptr},
	    {"a nested lane takes its main track", innerLane, kResultOk, main, lane},
	    {"a group's track takes the group part", grouped, kResultOk, group, audio},
	    {"a plain track", audio, kResultOk, audio, nullptr},
	    {"a frozen track stays", frozen, kResultFalse, nullptr, frozen},
	    {"the marker track stays", root->getMarkerTrack (), kResultFalse, nullptr, root->getMarkerTrack ()},
	    {"a track in no list", loose.get (), kResultFalse, nullptr, nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// Taken before the call, as it is the place to compare with afterwards. For the nested
		// lane it is the main track's lane list, which lane must not leave even though main goes.
		MDataNode* stayedIn = c.stays ? c.stays->getParentNode () : nullptr;
		EXPECT_EQ (accessor->removeTrack (accessor->hand (c.track)), c.expected);
		if (c.gone)
		{
			EXPECT_EQ (c.gone->getParentNode (), nullptr);
		}
		if (c.stays)
		{
			EXPECT_EQ (c.stays->getParentNode (), stayedIn);
		}
	}
	// What lies below a removed holder is not taken apart: the inner lane keeps its list and so
	// does the group's member.
	EXPECT_EQ (innerLane->getParentNode (), inner.get ()) << "a holder goes whole";
	EXPECT_EQ (grouped->getParentNode (), members.get ());
	EXPECT_EQ (accessor->removeTrack (nullptr), kResultFalse);
}

namespace {

/** The mono 16-bit frames of a written file, as floats. */
std::vector<float> accessorTestFrames (const fs::path& file)
{
	String text;
	text.assign (file.string ().c_str ());
	text.toWideString (kCodePageUTF8);
	auto path = adoptPtr (new FNPath (text.text16 (), FPath::kFile));
	auto audio = adoptPtr (new AudioFile (path.get (), false));
	AudioAccessor reader (audio.get (), kAudioOpenRead, false);
	reader.setSampleFormat (2);
	reader.setBitsPerSample (32);
	// A negative count, cast to size_t as it is, would ask for an enormous vector, so it is raised
	// to 0 first.
	std::vector<float> frames (size_t (std::max<int64> (audio->getFrameCount (), 0)));
	// A short read empties the result, so the callers' size checks fail instead of comparing
	// frames that were never filled.
	if (!frames.empty () && reader.readFrames (int32 (frames.size ()), frames.data ()) != int32 (frames.size ()))
		frames.clear ();
	return frames;
}

/** The test take's sample (see pooltest::writeWave) as a float. */
float accessorTestTake (int64 frame)
{
	// A 441 Hz sine rounded to 16-bit steps and scaled as the file reader does it. The peak is
	// 8000 / 32768 = 0.244 and one step about 0.00003, far below the tolerances used.
	return float (std::lround (8000 * std::sin (2 * M_PI * 441 * double (frame) / 48000.))) / 32768.f;
}

} // namespace

TEST_F (AccessorTest, FadesAndCrossfadesRenderTheFramesTheyPlay)
{
	PAudioClip* clip = takeClip (3);
	// A from 0 s, one second of the take; B 0.9 s later from frame 0, with a
	// 4800-sample fade-in; C touches B's end, D lies 5 samples into C.
	std::vector<MAudioEvent*> events;
	// On the timeline A spans 0 to 1 s, B 0.9 to 1.9 s and C 1.9 to 2.9 s. So A and B share 4800
	// samples, B and C none, and C and D 5 samples.
	for (const auto& [start, offset] : {std::pair {0.0, 0.0}, {0.9, 0.0}, {1.9, 48000.0}, {2.9 - 5 / 48000., 0.0}})
		events.push_back (addEvent (clip, start, 48000, offset));
	events[1]->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (4800)));
	Exchange::IDataAccessor* list = nullptr;
	ASSERT_EQ (accessor->createEventAccessor (this->track (), 0, &list), kResultOk);
	auto* data = static_cast<Exchange::IDataAccessor3*> (list);
	// getNext yields the events in track order, so handles[i] belongs to events[i].
	std::vector<void*> handles (4);
	for (void*& handle : handles)
		ASSERT_EQ (list->getNext (&handle), kResultOk);

	// The fade-in alone: 4800 frames from the event's offset, rising from 0.
	char16 path[1024] = {};
	void* file = nullptr;
	// The second argument picks what is rendered: 0 the fade-in, 1 the fade-out, 2 the crossfade
	// into the next event. The path of the written file comes back in path.
	ASSERT_EQ (data->writeAudioFile (handles[1], 0, nullptr, path, &file), kResultOk);
	std::vector<float> fade = accessorTestFrames (fs::path (vdtest::utf8 (path)));
	ASSERT_EQ (fade.size (), 4800u) << "frames of the clip, not the length times the rate";
	EXPECT_NEAR (fade[0], 0.f, 1e-6);
	// The gain is all but 1 here. A rendering shifted by one frame would differ by about 0.012 at
	// this point of the sine, well above the tolerance.
	EXPECT_NEAR (fade[4799], accessorTestTake (4799), 2e-3);
	EXPECT_EQ (data->writeAudioFile (handles[0], 1, nullptr, path, &file), kInvalidArgument) << "no fade-out";

	// C's fade-out: its 480 frames falling to silence at the event's end,
	// then the stream's 5 frames of slack, silent as playback plays them.
	events[2]->setFadeOut (new MFadeOut (MFade::createLinearFadeOutCurve (480)));
	ASSERT_EQ (data->writeAudioFile (handles[2], 1, nullptr, path, &file), kResultOk);
	std::vector<float> fall = accessorTestFrames (fs::path (vdtest::utf8 (path)));
	ASSERT_EQ (fall.size (), 485u);
	// C starts at clip frame 48000 and its fade begins 480 samples before its end, at 48000 - 480
	// = 47520 into the event, which is clip frame 95520.
	EXPECT_NEAR (fall[0], accessorTestTake (48000 + 47520), 2e-3) << "full gain where the fade begins";
	for (size_t frame = 480; frame < fall.size (); frame++)
		EXPECT_NEAR (fall[frame], 0.f, 1e-6) << "silent past the event's end, frame " << frame;
	events[2]->setFadeOut (nullptr);

	// The crossfade of A into B over their 0.1 s overlap.
	EXPECT_EQ (data->createCrossfade (handles[2], handles[3]), kResultOk);
	EXPECT_EQ (data->createCrossfade (handles[1], handles[2]), kInvalidArgument) << "touching only";
	ASSERT_EQ (data->createCrossfade (handles[0], handles[1]), kResultOk);
	ASSERT_EQ (data->writeAudioFile (handles[0], 2, nullptr, path, &file), kResultOk);
	EXPECT_NE (vdtest::utf8 (path).find ("CrFade"), std::string::npos);
	std::vector<float> cross = accessorTestFrames (fs::path (vdtest::utf8 (path)));
	ASSERT_EQ (cross.size (), 4800u);
	// B starts at 0.9 s, which is frame 43200 of A.
	EXPECT_NEAR (cross[0], accessorTestTake (43200), 2e-3) << "A at full gain where the fade begins";
	// Halfway, A has reached frame 43200 + 2400 = 45600 and B frame 2400, both at half gain. That
	// holds for linear ramps, which a crossfade gets when the default pool has no preset.
	EXPECT_NEAR (cross[2400], 0.5f * (accessorTestTake (45600) + accessorTestTake (2400)), 2e-3);
	EXPECT_NEAR (cross[4799], accessorTestTake (4799), 2e-3) << "B at full gain where it ends";
	EXPECT_EQ (data->writeAudioFile (handles[2], 2, nullptr, path, &file), kResultFalse) << "a span of 5 samples";
	EXPECT_EQ (data->writeAudioFile (handles[3], 2, nullptr, path, &file), kInvalidArgument) << "no fade-out";
	list->release ();
}

TEST_F (AccessorTest, SeparateFadesGiveCrossfadedPartnersTheirWholeExtents)
{
	PAudioClip* clip = takeClip (4);
	// A fades in and crosses into B over 0.1 s; B fades out.
	addEvent (clip, 0.0, 48000, 24000)->setFadeIn (new MFadeIn (MFade::createLinearFadeInCurve (2400)));
	addEvent (clip, 0.9, 48000, 24000)->setFadeOut (new MFadeOut (MFade::createLinearFadeOutCurve (2400)));
	// Made after both events have their outer fades, so A carries a fade-in and a crossfade, B a
	// crossfade and a fade-out.
	ASSERT_EQ (crossfadeFirstTwo (), kResultOk);

	struct Expected
	{
		double start, length, offset;
	};
	for (int32 mode : {3, 0})
	{
		SCOPED_TRACE (mode);
		Exchange::IDataAccessor* segments = nullptr;
		ASSERT_EQ (accessor->createSegmentAccessor (this->track (), mode, &segments), kResultOk);
		auto* data = static_cast<PDataAccessor*> (static_cast<Exchange::IDataAccessor3*> (segments));
		if (mode == 3)
		{
			ASSERT_EQ (data->getSegments ().size (), 2u) << "no crossfade or fade pieces";
			// The segments overlap from 0.9 to 1.0 s: both partners keep their whole second, and
			// the shared part is neither cut from one nor split off.
			const Expected expected[] = {{0.0, 1.0, 0.5}, {0.9, 1.0, 0.5}};
			for (size_t i = 0; i < 2; i++)
			{
				auto* segment = FCast<PAudioSegment> (data->getSegments ()[i].get ());
				ASSERT_TRUE (segment);
				EXPECT_NEAR (segment->getStart (), expected[i].start, 1e-9);
				EXPECT_NEAR (segment->getLength (), expected[i].length, 1e-9);
				EXPECT_NEAR (segment->getOffset (), expected[i].offset, 1e-9);
				// The event's own audio (cut to its clip's part), no rendered fade.
				EXPECT_FALSE (FCast<AudioVolumeCurveStream> (segment->getStream ()));
				EXPECT_TRUE (segment->getStream ()) << "the event's own audio";
			}
			// The filter reads the crossfade through the partners.
			void* first = accessor->hand (data->getSegments ()[0].get ());
			// With no crossfade segment in the list, the partner is how a filter learns of the
			// crossfade.
			void* partner = nullptr;
			EXPECT_EQ (data->getNextCrossfadePartner (first, &partner), kResultOk);
			EXPECT_NE (partner, nullptr);
		}
		else
			EXPECT_GT (data->getSegments ().size (), 2u) << "the crossfade and fades are pieces of their own";
		segments->release ();
	}
}

TEST_F (AccessorTest, ANewCrossfadeTakesThePresetsCurveAndFitsItToTheOverlap)
{
	PAudioClip* clip = takeClip (2);
	MAudioEvent* first = addEvent (clip, 0.0, 48000, 0);
	MAudioEvent* second = addEvent (clip, 0.5, 48000, 0);
	// The preset gives an equal-power fade-out and no fade-in.
	auto* curve = new MEqualPowerInterpolator;
	// The points span 0 to 1 on both axes. The middle gain is the square root of 0.5, about 0.707,
	// so two such curves add up to constant power there.
	curve->addPoint (MPoint (0, 1));
	curve->addPoint (MPoint (0.5, std::sqrt (0.5)));
	curve->addPoint (MPoint (1, 0));
	curve->fitRangeToPoints ();
	auto* side = new FAttributes;
	side->setObject ("Curve", curve, true);
	// Holds a FadeOut side and deliberately no FadeIn, so the second event has to fall back to a
	// linear ramp.
	auto* preset = new FAttributes;
	preset->setObject ("FadeOut", side, true);
	FDefaultPool::instance ().findGroup ("Crossfade Settings", 0, true)->setObject ("Crossfade Preset", preset);

	ASSERT_EQ (crossfadeFirstTwo (), kResultOk);
	ASSERT_TRUE (first->getFadeOutCurve () && second->getFadeInCurve ());
	EXPECT_TRUE (first->getFadeOutCurve ()->isTypeOf ("MEqualPowerInterpolator", false)) << "the preset's";
	EXPECT_TRUE (second->getFadeInCurve ()->isTypeOf ("MLinearInterpolator", false)) << "a ramp without one";
	// The events run from 0 to 1 s and from 0.5 to 1.5 s. They share 0.5 s, and the curve that was
	// 1 wide is stretched to 24000 samples.
	EXPECT_NEAR (first->getFadeOutLength (), 24000, 1e-6) << "the half second they overlap";
	EXPECT_NEAR (second->getFadeInLength (), 24000, 1e-6);
	// Fitting changes the curve's range, so handing out the preset's own object would alter the
	// preset for the next crossfade.
	EXPECT_NE (first->getFadeOutCurve (), curve) << "a copy of the preset's";
	// The default pool is shared by the whole process. Left in place, the preset would also shape
	// crossfades of other tests that expect linear ramps.
	FDefaultPool::instance ().removeGroup ("Crossfade Settings", 0);
}
