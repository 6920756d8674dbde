#include "audio/tracks/maudiotrack.h"
#include "model/tracks/mlanenode.h"
#include "audio/tracks/oldtrackfolder.h"
#include "core/classfactory.h"
#include "model/data/iprojectsnapper.h"
#include <cmath>
#include <cstring>

#include "audioformats/streams/aspeakerarrangement.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audioformats/streams/segmenttestsupport.h"
#include "model/commands/mstructuralcommands.h"
#include "model/commands/mmovecommands.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioplaytable.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mregionmarker.h"
#include "audio/clips/maudioeditmethods.h"
#include "audioformats/media/mediaattributes.h"
#include "model/commands/mattributecommands.h"
#include "model/tracks/mtrackautocolor.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/root/mrootupdater.h"
#include "core/updatehandler.h"
#include "model/tracks/mstudiolink.h"
#include "model/tracks/studiotestsupport.h"
#include "transport/solo/psolomanager.h"
#include "transport/solo/solotestsupport.h"
#include "storage/fattributes.h"
#include "ui/controllers/fcontroller.h"
#include "values/uintvalue.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/** A mixer channel as the engine's will drive it: it keeps what the track
 * hands it and counts the playlist changes. */
class ScriptedChannel : public CmObject, public IAudioChannel
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IAudioChannel::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IAudioChannel*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	void setPlaylist (IAudioPlaylist* value) override { playlist = value; }
	void setRecorder (IAudioRecorder* value) override { recorder = value; }
	void playlistChanged (int32 kind, double, double) override { changes += kind; }
	bool isRecordStartPending () override { return startPending; }
	bool getArrangement (ASpeakerArrangement& arrangement) override
	{
		arrangement.setSpeakerMask (0x3); // stereo
		return true;
	}
	void setTrackName (const char16* name) override { trackName = name ? name : u""; }
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("Has Extern Record Folder"))
			return 7;
		return CmObject::handleMessage (message);
	}

	IAudioPlaylist* playlist = nullptr;
	IAudioRecorder* recorder = nullptr;
	int32 changes = 0;
	bool startPending = false;
	std::u16string trackName;
};

/** A mixer channel that numbers itself: its controller face answers the
 * values "mixerIndex" and "recordEnable", as the program's mixer channels
 * do. */
class NumberedChannel : public FController, public IAudioChannel
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IAudioChannel::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IAudioChannel*> (this);
			return kResultOk;
		}
		return FController::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }
	UValue* findValue (const char8* name) override
	{
		if (name && std::strcmp (name, "recordEnable") == 0)
			return &recordEnable;
		return name && std::strcmp (name, "mixerIndex") == 0 ? &mixerIndex : nullptr;
	}
	void setPlaylist (IAudioPlaylist*) override {}
	void setRecorder (IAudioRecorder*) override {}
	void playlistChanged (int32, double, double) override {}
	bool isRecordStartPending () override { return false; }
	bool getArrangement (ASpeakerArrangement&) override { return false; }
	void setTrackName (const char16*) override {}

	UIntValue mixerIndex {0, 999};
	UIntValue recordEnable {0, 1};
};

/** The transport as a test moves it. */
struct ScriptedTransport : IRecordTransport
{
	double position = 0, left = 0, right = 0;
	bool cycle = false;
	double getPosition () override { return position; }
	bool isCycleActive () override { return cycle; }
	double getLeftLocator () override { return left; }
	double getRightLocator () override { return right; }
};

struct TakeClips : ITakeClipHandler
{
	std::vector<PAudioClip*> added, removed;
	void addTakeClip (MRootLink*, PAudioClip* clip) override { added.push_back (clip); }
	void removeTakeClip (MRootLink*, PAudioClip* clip) override { removed.push_back (clip); }
};

struct AudioTrackTest : ::testing::Test
{
	commandtest::Project project;
	cliptest::ClipFiles files;
	ScriptedTransport transport;
	TakeClips takeClips;
	MAudioTrackEvent* track = nullptr;

	AudioTrackTest ()
	{
		track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Audio");
		EXPECT_TRUE (project.root->getTrackList ()->insertChild (track));
		MAudioTrack::setRecordTransport (&transport);
		MAudioTrack::setTakeClipHandler (&takeClips);
		MAudioTrack::setAudioRecordMode (0);
	}
	~AudioTrackTest () override
	{
		MAudioTrack::setRecordTransport (nullptr);
		MAudioTrack::setTakeClipHandler (nullptr);
	}
	MAudioTrack& record () { return *track->getAudioTrack (); }
	MDataNode* node () { return track->getChildNode (); }
	std::vector<MAudioEvent*> events ()
	{
		std::vector<MAudioEvent*> out;
		for (int32 i = 0; i < node ()->countChildren (); i++)
			if (auto* e = FCast<MAudioEvent> (node ()->childAt (i)))
				out.push_back (e);
		return out;
	}
	/** Global start, end and offset of an event, in seconds. */
	std::vector<double> placeOf (MAudioEvent* event)
	{
		auto context = project.context (track);
		return {context->getGlobalStart (event), context->getGlobalEnd (event), context->getGlobalOffset (event)};
	}
	/** A record segment over a take file of seconds at 48 kHz. */
	IPtr<PAudioSegment> takeSegment (const char* name, double seconds, double start)
	{
		auto path = files.wave (name, int32 (seconds * 48000), 0);
		auto file = adoptPtr (new AudioFile (path.get ()));
		auto segment = adoptPtr (new PAudioSegment (file.get ()));
		segment->setStart (start);
		segment->setLength (seconds);
		return segment;
	}
	void recordQueued () { project.root->getUpdater ()->recordQueuedCommands (*project.root); }
};

void expectPlace (const std::vector<double>& place, double start, double end, double offset, const char* what)
{
	ASSERT_EQ (place.size (), 3u);
	EXPECT_NEAR (place[0], start, 1e-6) << what;
	EXPECT_NEAR (place[1], end, 1e-6) << what;
	EXPECT_NEAR (place[2], offset, 1e-6) << what;
}

TEST_F (AudioTrackTest, PlaylistCursorsFollowTheVersion)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("p.wav", 48000 * 4, 0).get ()));
	for (double start : {0., 2.})
	{
		auto* event = new MAudioEvent (clip.get ());
		event->setStart (start);
		event->setLength (48000);
		project.put (track, event);
	}
	auto channel = adoptPtr (new ScriptedChannel);
	record ().setDevice (static_cast<FObject*> (channel.get ()));
	EXPECT_EQ (channel->playlist, static_cast<IAudioPlaylist*> (&record ()));
	EXPECT_EQ (channel->recorder, static_cast<IAudioRecorder*> (&record ()));

	IAudioPlaylist& playlist = *channel->playlist;
	AudioPlaylistCursor cursor;
	struct Case
	{
		double time, start; ///< start -1: no segment
	};
	for (const Case& c : {Case {0.5, 0}, Case {1.5, 2}, Case {2.5, 2}, Case {3.5, -1}})
	{
		cursor = AudioPlaylistCursor ();
		IPtr<IAudioSegment> segment = adoptPtr (playlist.getSegmentAt (cursor, c.time));
		if (c.start < 0)
			EXPECT_FALSE (segment) << c.time;
		else
		{
			ASSERT_TRUE (segment) << c.time;
			EXPECT_NEAR (segment->getStart (), c.start, 1e-6) << c.time;
		}
	}
	// A current cursor walks on; a rebuild makes it search from the head.
	cursor = AudioPlaylistCursor ();
	playlist.beginIteration (cursor);
	IPtr<IAudioSegment> first = adoptPtr (playlist.getSegmentAt (cursor, 0));
	ASSERT_TRUE (first);
	cursor.segment = first.get ();
	IPtr<IAudioSegment> next = adoptPtr (playlist.getSegmentAt (cursor, 0));
	ASSERT_TRUE (next);
	EXPECT_NEAR (next->getStart (), 2, 1e-6);
	const int32 version = record ().getPlaylistVersion ();
	record ().refreshPlaylist (0, 10);
	EXPECT_EQ (record ().getPlaylistVersion (), version + 1);
	EXPECT_EQ (channel->changes, 1);
	IPtr<IAudioSegment> again = adoptPtr (playlist.getSegmentAt (cursor, 0));
	ASSERT_TRUE (again);
	EXPECT_NEAR (again->getStart (), 0, 1e-6); // from the head of the new playlist
	// The old segments we still hold stay with the track until we let go.
	EXPECT_GE (record ().countRetiredSegments (), 2);
	first = nullptr;
	next = nullptr;
	record ().refreshPlaylist (0, 10);
	again = nullptr;
	record ().refreshPlaylist (0, 10);
	EXPECT_EQ (record ().countRetiredSegments (), 0);

	record ().setDevice (nullptr);
	EXPECT_EQ (channel->playlist, nullptr);
	EXPECT_EQ (channel->recorder, nullptr);
}

TEST_F (AudioTrackTest, StoredFlagsCarryTheSoloState)
{
	record ().setSoloState (MAudioTrack::kSoloed | 0x8);
	FMemoryStream stream;
	{
		FNewArchive out (&stream, true);
		ASSERT_TRUE (out.writeObject (track));
	}
	// The audio track's flags are the last two bytes of its record: 0x4 | 0x10 | 0x20.
	std::vector<uint8> bytes = vdtest::bytesOf (stream);
	std::string hex = vdtest::hexOf (bytes);
	EXPECT_NE (hex.find ("3400"), std::string::npos);
	stream.rewind ();
	FNewArchive in (&stream, false);
	auto back = adoptPtr (FCast<MAudioTrackEvent> (in.readObject ("MAudioTrackEvent")));
	ASSERT_TRUE (back);
	ASSERT_TRUE (back->getAudioTrack ());
	EXPECT_EQ (back->getAudioTrack ()->getSoloState (), MAudioTrack::kSoloed | 0x8u);
	EXPECT_EQ (back->getAudioTrack ()->getTrackEvent (), back.get ());
	EXPECT_TRUE (back->isKind ("AUDIO"));
}

// A stored solo says where it came from, in flag bits a reader of the
// older five passes over: 0x40 the user's switch on the track, 0x80 a solo
// that spread to it (here from the group its channel feeds, soloed by the
// user), neither for an older file. The track read back registers with it:
// the user's and an older one stand as asked for, a spread one waits for a
// solo that reaches it (alone, it opens unsoloed). Read as asked for, a
// spread solo kept all it feeds soloed once the group's solo went off.
TEST_F (AudioTrackTest, AStoredSoloKeepsWhereItCameFrom)
{
	using Origin = PSoloHandler::SoloOrigin;
	solotest::ManagerScope solos;
	PSoloManager& manager = solos.manager;
	struct Group : PSoloHandler
	{
		bool applyMute (bool mute) override { return mute; }
	} group;
	manager.addHandler (&group);
	// The track's record: its class name, MTrack's body, then the flags.
	const std::string kRecord = "4D417564696F547261636B0000000C00000002000000000000000000";
	auto channel = adoptPtr (new ScriptedChannel);
	record ().setDevice (static_cast<FObject*> (channel.get ()));
	ASSERT_TRUE (manager.isRegistered (&record ()));
	record ().addSoloLink (&group);
	const struct
	{
		const char* what;
		Origin origin;
		const char* binary;   // the flags word's two bytes as written (low first)
		int32 attribute;      // "Flags"
		bool soloedAlone;     // read back and registered with no other solo
	} cases[] = {
	    {"the user's", Origin::kUsers, "6400", 0x44, true},
	    {"spread from the group", Origin::kSpread, "A400", 0x84, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		manager.setSolo (c.origin == Origin::kUsers ? static_cast<PSoloHandler*> (&record ()) : &group, true, 1);
		ASSERT_TRUE (record ().isSoloed ());
		FMemoryStream stream;
		{
			FNewArchive out (&stream, true);
			ASSERT_TRUE (out.writeObject (track));
		}
		const std::string hex = vdtest::hexOf (vdtest::bytesOf (stream));
		EXPECT_NE (hex.find (kRecord + c.binary), std::string::npos) << "the flags ending the track's record: " << hex;
		auto set = adoptPtr (new FAttributes);
		ASSERT_TRUE (record ().storeAttributes (*set));
		int32 flags = 0;
		EXPECT_TRUE (set->getInt32 ("Flags", flags));
		EXPECT_EQ (flags, c.attribute);
		manager.deactivateAllSolo ();

		stream.rewind ();
		FNewArchive in (&stream, false);
		auto back = adoptPtr (FCast<MAudioTrackEvent> (in.readObject ("MAudioTrackEvent")));
		ASSERT_TRUE (back && back->getAudioTrack ());
		MAudioTrack& read = *back->getAudioTrack ();
		EXPECT_EQ (read.getSoloState (), MAudioTrack::kSoloed);
		EXPECT_EQ (manager.storedSoloOrigin (&read), c.origin) << "read, not yet registered";
		auto fromSet = adoptPtr (new MAudioTrack);
		ASSERT_TRUE (fromSet->loadAttributes (*set));
		EXPECT_EQ (manager.storedSoloOrigin (fromSet.get ()), c.origin) << "from the attributes";
		auto other = adoptPtr (new ScriptedChannel);
		read.setDevice (static_cast<FObject*> (other.get ()));
		EXPECT_EQ (read.isSoloed (), c.soloedAlone);
		manager.deactivateAllSolo ();
		read.setDevice (nullptr);
	}
	// An older file's word (0x4 | 0x20): a solo of unknown origin, which
	// stands as asked for.
	FMemoryStream older;
	{
		record ().setDevice (nullptr);
		record ().setSoloState (MAudioTrack::kSoloed);
		FNewArchive out (&older, true);
		ASSERT_TRUE (out.writeObject (track));
	}
	const std::string hex = vdtest::hexOf (vdtest::bytesOf (older));
	EXPECT_NE (hex.find (kRecord + "2400"), std::string::npos) << hex;
	older.rewind ();
	FNewArchive in (&older, false);
	auto back = adoptPtr (FCast<MAudioTrackEvent> (in.readObject ("MAudioTrackEvent")));
	ASSERT_TRUE (back && back->getAudioTrack ());
	EXPECT_EQ (manager.storedSoloOrigin (back->getAudioTrack ()), Origin::kUnknown);
	auto other = adoptPtr (new ScriptedChannel);
	back->getAudioTrack ()->setDevice (static_cast<FObject*> (other.get ()));
	EXPECT_TRUE (back->getAudioTrack ()->isSoloed ());
	manager.deactivateAllSolo ();
	back->getAudioTrack ()->setDevice (nullptr);
	record ().setSoloState (0);
}

TEST_F (AudioTrackTest, CopiesAndChannelLayouts)
{
	EXPECT_EQ (track->createCopy (MEvent::kSharedCopy), nullptr);
	track->setInt (0x54534554, 7); // an attribute of the track's own
	IPtr<MEvent> empty = adoptPtr (track->createCopy (MEvent::kCopyWithoutContent));
	auto* copy = FCast<MAudioTrackEvent> (empty.get ());
	ASSERT_TRUE (copy);
	ASSERT_TRUE (copy->getAudioTrack ());
	EXPECT_NE (copy->getAudioTrack (), track->getAudioTrack ());
	EXPECT_EQ (copy->getAudioTrack ()->getTrackEvent (), copy);
	ASSERT_TRUE (copy->getChildNode ());
	EXPECT_EQ (copy->getChildNode ()->countChildren (), 0);
	EXPECT_TRUE (copy->hasAttribute (0x54534554));

	// A layout before the channel exists; none once it does.
	EXPECT_TRUE (track->setChannelCount (4));
	ASSERT_TRUE (record ().getDeviceAttributes ());
	IPtr<CmObject> layout = adoptPtr (record ().getDeviceAttributes ()->getObject ("speakerArr", "ASpeakerArrangement"));
	ASSERT_TRUE (layout);
	EXPECT_EQ (FCast<ASpeakerArrangement> (layout.get ())->countSpeakers (), 4);
	// From a speaker mask the same; the channel's own layout is read back.
	ASpeakerArrangement shown;
	EXPECT_FALSE (track->getChannelArrangement (shown)) << "no channel yet";
	EXPECT_FALSE (record ().setSpeakerMaskIfUnconnected (0)) << "no speakers";
	EXPECT_TRUE (record ().setSpeakerMaskIfUnconnected (0x7));
	layout = adoptPtr (record ().getDeviceAttributes ()->getObject ("speakerArr", "ASpeakerArrangement"));
	ASSERT_TRUE (layout);
	EXPECT_EQ (FCast<ASpeakerArrangement> (layout.get ())->countSpeakers (), 3);
	auto channel = adoptPtr (new ScriptedChannel);
	record ().setDevice (static_cast<FObject*> (channel.get ()));
	EXPECT_FALSE (track->setChannelCount (2));
	EXPECT_FALSE (record ().setSpeakerMaskIfUnconnected (0x3));
	ASSERT_TRUE (track->getChannelArrangement (shown));
	EXPECT_EQ (shown.countSpeakers (), 2);
	record ().setDevice (nullptr);
}


TEST_F (AudioTrackTest, TracksByClassNeedAnAudioDevice)
{
	ASSERT_TRUE (MAudioTrackEvent::registerTrackClass ());
	EXPECT_EQ (project.root->createTrack ("Audio"), nullptr); // no studio, no device
	studiotest::OneDeviceStudio studio;
	MStudioLink* before = MStudioLink::setCurrent (&studio);
	ITrack3* made = project.root->createTrack ("Audio");
	MStudioLink::setCurrent (before);
	ASSERT_TRUE (made);
	FObject* object = nullptr;
	ASSERT_EQ (made->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)), kResultOk);
	auto* audio = FCast<MAudioTrackEvent> (object);
	ASSERT_TRUE (audio);
	EXPECT_STREQ (String (audio->getAudioTrack ()->getConnection ().deviceName).text8 (), "Audio Device");
	EXPECT_EQ (audio->getAudioTrack ()->getDeviceAttributes ()->getInt64Value ("speakerArr"), 0);
	object->release ();
	made->release ();

	// Tracks for a dropped clip or audio event take the clip's name and layout.
	auto clip = adoptPtr (new PAudioClip (files.wave ("Guitar.wav", 100, 0).get ()));
	MAudioTrackConstructor constructor;
	EXPECT_TRUE (constructor.accepts (static_cast<FObject*> (clip.get ()), project.root.get ()));
	EXPECT_FALSE (constructor.accepts (static_cast<FObject*> (project.trackB), project.root.get ()));
	EXPECT_EQ (constructor.createTrack (static_cast<FObject*> (clip.get ()), project.root.get ()), nullptr); // no device
	MStudioLink::setCurrent (&studio);
	auto* event = new MAudioEvent (clip.get ());
	IPtr<MEvent> forClip = adoptPtr (constructor.createTrack (static_cast<FObject*> (clip.get ()), project.root.get ()));
	IPtr<MEvent> forEvent = adoptPtr (constructor.createTrack (static_cast<FObject*> (event), project.root.get ()));
	MStudioLink::setCurrent (before);
	event->release ();
	ASSERT_TRUE (forClip && forEvent);
	EXPECT_STREQ (String (forClip->getNodeName ()).text8 (), String (clip->getName ().text16 ()).text8 ());
	EXPECT_STREQ (String (forEvent->getNodeName ()).text8 (), String (clip->getName ().text16 ()).text8 ());
	auto* track = FCast<MAudioTrackEvent> (forClip.get ());
	ASSERT_TRUE (track && track->getAudioTrack ()->getDeviceAttributes ());
	IPtr<CmObject> layout = adoptPtr (track->getAudioTrack ()->getDeviceAttributes ()->getObject ("speakerArr"));
	EXPECT_TRUE (FCast<ASpeakerArrangement> (layout.get ()));
}

// The audio model's take maker is installed as the library loads: the
// channel's take segment is the model's, over the file at gain 1, its start
// turned into project time as the take begins; a segment of another maker
// begins no take.
TEST_F (AudioTrackTest, TakesRunOnTheModelsOwnSegments)
{
	auto file = adoptPtr (new AudioFile (files.wave ("made.wav", 4800, 0).get ()));
	auto made = adoptPtr (IAudioSegment::makeTake (file.get ()));
	auto* segment = dynamic_cast<PAudioSegment*> (made.get ());
	ASSERT_NE (segment, nullptr);
	EXPECT_EQ (segment->getStream (), static_cast<AudioStream*> (file.get ()));
	EXPECT_EQ (segment->getGain (), 1.f);
	EXPECT_NE (segment->flags & PEvent::kEternalStart, 0);
	segment->setStart (2);
	ASSERT_TRUE (record ().beginRecording (made.get ()));
	EXPECT_EQ (segment->flags & PEvent::kEternalStart, 0);
	segment->setLength (0.1);
	ASSERT_TRUE (record ().endRecording (made.get ()));

	auto foreign = adoptPtr (audiotest::TestSegment::make (file.get ()));
	EXPECT_FALSE (record ().beginRecording (foreign.get ()));
	EXPECT_FALSE (record ().endRecording (foreign.get ()));
	EXPECT_FALSE (record ().isRecording ());
}

TEST_F (AudioTrackTest, CycleTakeBecomesEventsAndRegionsInOneUndoStep)
{
	transport.cycle = true;
	transport.left = 4;
	transport.right = 8;
	// Recorded: 2..8 (the lead-in and the first pass), 4..8, then 4..5.
	IPtr<PAudioSegment> segment = takeSegment ("take.wav", 11, 2);
	ASSERT_TRUE (record ().beginRecording (segment.get ()));
	EXPECT_FALSE (record ().beginRecording (segment.get ())); // one take at a time
	ASSERT_EQ (takeClips.added.size (), 1u);

	// Each update before the pass ends grows the take, and the track's node
	// tells the views the stretch it grew over (a change alone of its kind).
	MDataNode* node = track->getChildNode ();
	ASSERT_NE (node, nullptr);
	double end = 2.;
	for (double now : {3., 3.5, 7.9})
	{
		node->clearChanged (~0u);
		transport.position = now;
		EXPECT_TRUE (record ().updateRecording ());
		double from = 0., to = 0.;
		EXPECT_TRUE (node->getGrownSpan (from, to)) << now;
		EXPECT_NEAR (from, end, 1e-9);
		EXPECT_NEAR (to, now, 1e-9);
		end = now;
	}
	expectPlace (placeOf (events ().at (0)), 2, 7.9, 0, "growing");
	node->clearChanged (~0u);
	transport.position = 4.2; // back to the cycle start
	record ().updateRecording ();
	double from = 0., to = 0.;
	EXPECT_FALSE (node->getGrownSpan (from, to)) << "a pass's end is more than growing";
	transport.position = 7;
	record ().updateRecording ();
	transport.position = 4.1;
	record ().updateRecording ();
	EXPECT_EQ (record ().countPendingEvents (), 4);
	segment->setLength (11);
	ASSERT_TRUE (record ().endRecording (segment.get ()));

	std::vector<MAudioEvent*> take = events ();
	ASSERT_EQ (take.size (), 3u); // the short last pass went
	expectPlace (placeOf (take[0]), 2, 4, 0, "lead-in");
	expectPlace (placeOf (take[1]), 4, 8, 2, "pass 1");
	expectPlace (placeOf (take[2]), 4, 8, 6, "pass 2");
	EXPECT_STREQ (String (take[1]->getDescriptionText ()).text8 (), "Take 1");
	EXPECT_STREQ (String (take[2]->getDescriptionText ()).text8 (), "Take 2");
	EXPECT_EQ (track->getLastRecorded (true), take[2]);
	IAudioTrack* face = nullptr;
	ASSERT_EQ (track->queryInterface (IAudioTrack::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (face->getLastRecordedEvent (true), take[2]->getFace ());
	face->release ();
	EXPECT_FALSE (take[0]->testFlag4 ());

	PAudioClip* clip = take[0]->getClip ();
	std::vector<std::string> regions;
	for (int32 i = 0; i < clip->countChildren (); i++)
		if (auto* region = FCast<MRegionMarker> (clip->childAt (i)))
			regions.push_back (String (region->getName ()).text8 ());
	EXPECT_EQ (regions, (std::vector<std::string> {"Take 1", "Take 2", "Take 3 (incomplete)"}));

	// One step: undo takes the whole take away, redo brings it back.
	recordQueued ();
	GActionProcessor* history = project.history ();
	ASSERT_TRUE (history->undo ());
	EXPECT_EQ (events ().size (), 0u);
	ASSERT_TRUE (history->redo ());
	EXPECT_EQ (events ().size (), 3u);
}

TEST_F (AudioTrackTest, TheTakesViewsHearItGrowAndNothingOfAStepWithoutFrames)
{
	// The take file holds a second when recording begins; the recorder
	// writes on, and each update takes the file's new frame count.
	ASSERT_TRUE (project.root->activate ()); // a live project tells its views
	IPtr<PAudioSegment> segment = takeSegment ("grows.wav", 3, 1);
	auto* file = FCast<AudioFile> (segment->getStream ());
	ASSERT_TRUE (file);
	file->setFrameCount (48000);
	ASSERT_TRUE (record ().beginRecording (segment.get ()));
	ASSERT_EQ (takeClips.added.size (), 1u);
	PAudioClip* clip = takeClips.added.front ();
	ASSERT_EQ (clip->getFrameCount (), 48000);
	UpdateHandler* handler = UpdateHandler::instance ();
	ASSERT_TRUE (handler);
	auto watcher = adoptPtr (new cliptest::ChangeWatcher);
	watcher->node = clip;
	clip->addDependent (watcher.get ());
	struct Step
	{
		double now;
		int32 frames; // the file's frame count at the step
		bool heard;
	} steps[] = {{1.5, 96000, true}, {2, 96000, false}, {2.5, 120000, true}, {2.5, 120000, false}, {3, 144000, true}};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (testing::Message () << "at " << step.now << " s, " << step.frames << " frames");
		file->setFrameCount (step.frames);
		transport.position = step.now;
		const int32 before = watcher->updates;
		EXPECT_TRUE (record ().updateRecording ());
		handler->flushDeferred (nullptr);
		EXPECT_EQ (clip->getFrameCount (), step.frames);
		EXPECT_EQ (watcher->updates > before, step.heard);
		if (step.heard)
		{
			EXPECT_EQ (watcher->changesSeen & 0x403u, 0x403u);
		}
	}
	clip->removeDependent (watcher.get ());
	ASSERT_TRUE (record ().endRecording (segment.get ()));
	EXPECT_EQ (clip->getFrameCount (), 144000);
}

// A take goes to a lane of its own above the takes it overlaps by more than
// a microsecond (its own events left out); without a cycle every later
// take counts, with one only those before the cycle's end.
TEST_F (AudioTrackTest, TakesGoAboveTheLanesTheyOverlap)
{
	struct Take
	{
		double start, end;
		int32 lane;
		bool recording = false;
	};
	struct Case
	{
		const char* what;
		std::vector<Take> takes;
		bool cycle;
		double recordStart, cycleEnd;
		int32 lane;
	} cases[] = {
	    {"an empty track", {}, false, 2, 0, 0},
	    {"over a take", {{0, 10, 0}}, false, 2, 0, 1},
	    {"over two lanes", {{0, 3, 2}, {1, 4, 0}}, false, 2, 0, 3},
	    {"a take ending where the recording starts", {{0, 2, 4}}, false, 2, 0, 0},
	    {"a take ending a microsecond in", {{0, 2 + 0.5e-6, 4}}, false, 2, 0, 0},
	    {"a later take, no cycle", {{100, 110, 3}}, false, 2, 0, 4},
	    {"a take past the cycle's end", {{9, 12, 2}}, true, 2, 8, 0},
	    {"a take touching the cycle's end", {{8, 9, 2}}, true, 2, 8, 0},
	    {"inside the cycle", {{3, 5, 1}, {9, 12, 5}}, true, 2, 8, 2},
	    {"the recording's own event", {{0, 10, 6, true}}, false, 2, 0, 0},
	};
	auto clip = adoptPtr (new PAudioClip (files.wave ("lanes.wav", 48000 * 10, 0).get ()));
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		for (MAudioEvent* old : events ())
			if (node ()->removeChild (old))
				old->release ();
		for (const Take& take : c.takes)
		{
			auto* event = new MAudioEvent (clip.get ());
			event->setStart (take.start);
			event->setLength ((take.end - take.start) * 48000);
			event->setLane (take.lane);
			event->setFlag4 (take.recording);
			project.put (track, event);
		}
		auto context = project.context (track);
		MLaneRecordHandler lanes;
		lanes.init (context.get (), c.cycle, c.recordStart, c.cycleEnd);
		EXPECT_EQ (lanes.getFirstLane (), c.lane);
		EXPECT_EQ (lanes.getCurrentLane (), c.lane);
		EXPECT_EQ (lanes.nextLane (), c.lane + 1);
		lanes.reset ();
		EXPECT_EQ (lanes.getCurrentLane (), 0);
	}
	MLaneRecordHandler none;
	none.init (nullptr, false, 0, 0);
	EXPECT_EQ (none.getCurrentLane (), 0);
}

// Through the track's recording: a second take over the first goes a lane
// up, and every pass of a cycle take over both one lane higher again; the
// replacing record mode keeps the lane the take is made with.
TEST_F (AudioTrackTest, RecordingsAndCyclePassesStackInLanes)
{
	auto recordPlain = [this] (const char* name, double start, double length) {
		IPtr<PAudioSegment> segment = takeSegment (name, length, start);
		EXPECT_TRUE (record ().beginRecording (segment.get ()));
		transport.position = start + length;
		record ().updateRecording ();
		EXPECT_TRUE (record ().endRecording (segment.get ()));
	};
	auto laneAt = [this] (double start, double offset) {
		for (MAudioEvent* event : events ())
		{
			const std::vector<double> place = placeOf (event);
			if (std::fabs (place[0] - start) < 1e-6 && std::fabs (place[2] - offset) < 1e-6)
				return event->getLane ();
		}
		return -1;
	};
	recordPlain ("first.wav", 2, 3);
	recordPlain ("second.wav", 3, 3);
	EXPECT_EQ (laneAt (2, 0), 0);
	EXPECT_EQ (laneAt (3, 0), 1);

	// Cycle 4..8 from 4: three passes, the last one 3.5 s long.
	transport.cycle = true;
	transport.left = 4;
	transport.right = 8;
	IPtr<PAudioSegment> segment = takeSegment ("cycle.wav", 11.5, 4);
	ASSERT_TRUE (record ().beginRecording (segment.get ()));
	for (double now : {7.9, 4.2, 7.9, 4.1, 7.5})
	{
		transport.position = now;
		record ().updateRecording ();
	}
	ASSERT_TRUE (record ().endRecording (segment.get ()));
	EXPECT_EQ (laneAt (4, 0), 2);
	EXPECT_EQ (laneAt (4, 4), 3);
	EXPECT_EQ (laneAt (4, 8), 4);

	transport.cycle = false;
	MAudioTrack::setAudioRecordMode (2);
	recordPlain ("replace.wav", 20, 1);
	MAudioTrack::setAudioRecordMode (0);
	EXPECT_EQ (laneAt (20, 0), 0);
}

TEST_F (AudioTrackTest, TakesShiftAndRefusals)
{
	IPtr<PAudioSegment> segment = takeSegment ("t.wav", 3, 1);
	track->setEditLock (4); // locked
	EXPECT_FALSE (record ().beginRecording (segment.get ()));
	track->setEditLock (0);
	EXPECT_FALSE (record ().shiftRecording (0.5)); // no take
	ASSERT_TRUE (record ().beginRecording (segment.get ()));
	EXPECT_TRUE (record ().shiftRecording (0.25)); // pre-record: the audio starts earlier in the file
	transport.position = 4;
	record ().updateRecording ();
	segment->setOffset (0.25);
	ASSERT_TRUE (record ().endRecording (segment.get ()));
	ASSERT_EQ (events ().size (), 1u);
	// The 3 s file holds 2.75 s past the offset: the take is cut to it.
	expectPlace (placeOf (events ()[0]), 1, 3.75, 0.25, "shifted");
	recordQueued ();
	EXPECT_TRUE (project.history ()->getUndoAction ());
}

// The event grows with the transport's position while the take runs; at
// the end it takes the take's own end and offset to the frame, however
// little the last growth missed them by (a few frames at the stop).
TEST_F (AudioTrackTest, ATakeEndsAtItsOwnEndAndOffsetExactly)
{
	struct Case
	{
		double grownPast, offsetOff;
	} cases[] = {{-31 / 44100., 0}, {31 / 44100., 0}, {-0.0009, 0.0004}, {0, -0.0004}};
	int32 n = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "grown " << c.grownPast << " s past, offset off by " << c.offsetOff);
		const double start = 1 + 10 * n;
		IPtr<PAudioSegment> segment = takeSegment (("exact" + std::to_string (n++) + ".wav").c_str (), 3, start);
		ASSERT_TRUE (record ().beginRecording (segment.get ()));
		ASSERT_TRUE (record ().shiftRecording (0.25));
		transport.position = start + 2.5 + c.grownPast;
		record ().updateRecording ();
		segment->setLength (2.5);
		segment->setOffset (0.25 + c.offsetOff);
		ASSERT_TRUE (record ().endRecording (segment.get ()));
		ASSERT_FALSE (events ().empty ());
		const std::vector<double> place = placeOf (events ().back ());
		EXPECT_NEAR (place[0], start, 1e-9);
		EXPECT_NEAR (place[1], start + 2.5, 1e-9);
		EXPECT_NEAR (place[2], 0.25 + c.offsetOff, 1e-9);
	}
}

TEST_F (AudioTrackTest, ReplaceModesCutWhatLayUnderTheTake)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("old.wav", 48000 * 10, 0).get ()));
	auto* old = new MAudioEvent (clip.get ());
	old->setLength (48000 * 10);
	project.put (track, old);
	MAudioTrack::setAudioRecordMode (2);
	IPtr<PAudioSegment> segment = takeSegment ("replace.wav", 3, 2);
	ASSERT_TRUE (record ().beginRecording (segment.get ()));
	transport.position = 5;
	record ().updateRecording ();
	ASSERT_TRUE (record ().endRecording (segment.get ()));
	MAudioTrack::setAudioRecordMode (0);
	std::vector<std::vector<double>> places;
	for (MAudioEvent* event : events ())
		places.push_back (placeOf (event));
	ASSERT_EQ (places.size (), 3u);
	std::sort (places.begin (), places.end ());
	expectPlace (places[0], 0, 2, 0, "before the take");
	expectPlace (places[1], 2, 5, 0, "the take");
	expectPlace (places[2], 5, 10, 5, "after the take");
	recordQueued ();
	ASSERT_TRUE (project.history ()->undo ());
	ASSERT_EQ (events ().size (), 1u);
	expectPlace (placeOf (events ()[0]), 0, 10, 0, "undone");
}

TEST_F (AudioTrackTest, TakesWithoutFramesOrBrokenOffLeaveNoEvent)
{
	IPtr<PAudioSegment> empty = takeSegment ("empty.wav", 0, 1);
	ASSERT_TRUE (record ().beginRecording (empty.get ()));
	ASSERT_TRUE (record ().endRecording (empty.get ()));
	EXPECT_EQ (events ().size (), 0u);
	EXPECT_EQ (takeClips.removed.size (), 1u); // out of the pool
	recordQueued ();
	EXPECT_FALSE (project.history ()->getUndoAction ());

	IPtr<PAudioSegment> broken = takeSegment ("broken.wav", 2, 1);
	ASSERT_TRUE (record ().beginRecording (broken.get ()));
	FMessage domain ("Domain Changed");
	EXPECT_EQ (record ().handleMessage (&domain), 1);
	EXPECT_FALSE (record ().isRecording ());
	EXPECT_EQ (events ().size (), 0u);
	EXPECT_EQ (takeClips.removed.size (), 1u); // the clip stays
	EXPECT_FALSE (record ().endRecording (nullptr)); // nothing left to end
}

} // namespace

namespace {

// The project snapper as the editors register it, on a grid of one second;
// it serves a project only while a test switches it on.
bool takeSnapperServes = false;

class TakeGridSnapper : public FObject, public IProjectSnapper
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IProjectSnapper::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IProjectSnapper*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	bool attach (FUnknown* project) override { return takeSnapperServes && project; }
	double snap (bool forward, double seconds) override
	{
		const double nearest = std::round (seconds);
		return forward && nearest < seconds ? std::ceil (seconds) : nearest;
	}
};

MetaClass takeGridSnapperRecord (nullptr,
                                 [] () -> FUnknown* { return static_cast<IProjectSnapper*> (new TakeGridSnapper); },
                                 IProjectSnapper::iid, nullptr, 0);

} // namespace

// A recorded take gets its sync point at the first grid position in it, and
// each of its events a snap point there; without a snapper serving the
// project neither is set.
TEST_F (AudioTrackTest, ATakeGetsItsSyncAndSnapPointsOnTheGrid)
{
	for (bool serving : {false, true})
	{
		SCOPED_TRACE (serving ? "snapper serves" : "no snapper");
		takeSnapperServes = serving;
		const double start = serving ? 11.3 : 1.3;
		IPtr<PAudioSegment> segment = takeSegment (serving ? "grid1.wav" : "grid0.wav", 3, start);
		ASSERT_TRUE (record ().beginRecording (segment.get ()));
		transport.position = start + 3;
		record ().updateRecording ();
		ASSERT_TRUE (record ().endRecording (segment.get ()));
		MAudioEvent* event = events ().back ();
		PAudioClip* clip = event->getClip ();
		ASSERT_NE (clip, nullptr);
		auto context = project.context (track);
		if (!serving)
		{
			EXPECT_EQ (clip->getSyncPoint (), 0);
			continue;
		}
		EXPECT_EQ (clip->getSyncPoint (), 33600) << "0.7 s into the file at 48 kHz";
		EXPECT_NEAR (context->eventOffsetToGlobal (event, event->getSnapPoint ()), 12., 1e-6);
	}
	takeSnapperServes = false;
}

TEST_F (AudioTrackTest, PlaybackIteratorWalksSeeksAndClones)
{
	// An empty track collects nothing: no iterator.
	EXPECT_EQ (track->getPlaybackList (), nullptr);
	auto clip = adoptPtr (new PAudioClip (files.wave ("i.wav", 48000 * 4, 0).get ()));
	MAudioEvent* events[3] = {};
	for (int32 i = 0; i < 3; i++)
	{
		events[i] = new MAudioEvent (clip.get ());
		events[i]->setStart (2. * i);
		events[i]->setLength (48000);
		project.put (track, events[i]);
	}
	// A muted event plays in the handed-out list (only takes being recorded are left out).
	events[2]->setMuted (true);
	auto iterator = adoptPtr (track->getPlaybackList ());
	ASSERT_TRUE (iterator);
	IPlaybackIterator* walk = nullptr;
	ASSERT_EQ (iterator->queryInterface (IPlaybackIterator::iid, reinterpret_cast<void**> (&walk)), kResultOk);
	walk->release ();
	std::vector<double> starts;
	while (!walk->done ())
		if (IPlaybackObject* object = walk->next ())
			starts.push_back (object->getStart ());
	EXPECT_EQ (starts, (std::vector<double> {0, 2, 4}));
	EXPECT_EQ (walk->next (), nullptr);
	// Each segment names its own event and plays the clip's stream itself.
	IPlaybackObject* first = walk->first ();
	ASSERT_TRUE (first);
	EXPECT_NEAR (first->getStart (), 0, 1e-9);
	auto* segment = static_cast<PAudioSegment*> (static_cast<PEvent*> (first));
	EXPECT_EQ (segment->source, static_cast<FUnknown*> (static_cast<MEvent*> (events[0])));
	EXPECT_TRUE (segment->getStream ());
	EXPECT_FALSE (segment->getSourceStream () != segment->getStream ());

	struct Seek
	{
		double time, start; ///< -1: none
	} seeks[] = {{0.5, 0}, {1.0, 0}, {1.5, 2}, {4.9, 4}, {5.5, -1}};
	for (const Seek& s : seeks)
	{
		IPlaybackObject* found = walk->seek (s.time);
		if (s.start < 0)
			EXPECT_EQ (found, nullptr) << s.time;
		else
		{
			ASSERT_TRUE (found) << s.time;
			EXPECT_NEAR (found->getStart (), s.start, 1e-9) << s.time;
		}
	}
	// Seeking does not move the walk: next still gives the first segment.
	IPlaybackObject* again = walk->next ();
	ASSERT_TRUE (again);
	EXPECT_NEAR (again->getStart (), 0, 1e-9);
	// A clone shares the segments and goes on from the same place.
	auto copy = IPtr<MAudioPlaybackIterator>::adopt (iterator->clone ());
	IPlaybackObject* fromCopy = copy->next ();
	ASSERT_TRUE (fromCopy);
	EXPECT_NEAR (fromCopy->getStart (), 2, 1e-9);
	EXPECT_EQ (fromCopy, walk->next ());
	iterator = nullptr;
	EXPECT_NEAR (copy->next ()->getStart (), 4, 1e-9);
	EXPECT_TRUE (copy->done ());
}

// Projects written when audio tracks were folders open: the folder's inner
// audio track gives the track its playback object and events, and the
// track is written back as an audio track.
TEST_F (AudioTrackTest, TheOldFolderFormReadsAsAnAudioTrack)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("f.wav", 48000, 0).get ()));
	auto* inner = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Vocals");
	auto* event = new MAudioEvent (clip.get ());
	event->setStart (1.5);
	event->setLength (4800);
	project.put (inner, event);
	inner->getAudioTrack ()->setSoloState (MAudioTrack::kSoloed);

	FMemoryStream stream;
	{
		FNewArchive out (&stream, true);
		ASSERT_TRUE (oldforms::writeFolderForm (out, inner));
	}
	const std::string hex = vdtest::hexOf (vdtest::bytesOf (stream));
	EXPECT_NE (hex.find (vdtest::hexOf ({'M', 'A', 'u', 'd', 'i', 'o', 'T', 'r', 'a', 'c', 'k', 'F', 'o', 'l', 'd', 'e', 'r'})),
	           std::string::npos);
	stream.rewind ();
	FNewArchive in (&stream, false);
	auto back = adoptPtr (FCast<MAudioTrackEvent> (in.readObject ("MTrackEvent")));
	ASSERT_TRUE (back);
	EXPECT_FALSE (back->hasAttribute (MAudioTrackEvent::kFolderFormKey));
	ASSERT_TRUE (back->getAudioTrack ());
	EXPECT_EQ (back->getAudioTrack ()->getTrackEvent (), back.get ());
	EXPECT_EQ (back->getAudioTrack ()->getSoloState (), uint32 (MAudioTrack::kSoloed));
	ASSERT_TRUE (back->getChildNode ());
	EXPECT_EQ (std::u16string (back->getNodeName ()), u"Vocals");
	ASSERT_EQ (back->getChildNode ()->countChildren (), 1);
	EXPECT_TRUE (FCast<MAudioEvent> (back->getChildNode ()->childAt (0)));

	// Written again, it is an audio track under its own class name.
	FMemoryStream again;
	{
		FNewArchive out (&again, true);
		ASSERT_TRUE (out.writeObject (back.get ()));
	}
	const std::string written = vdtest::hexOf (vdtest::bytesOf (again));
	EXPECT_EQ (written.find (vdtest::hexOf ({'F', 'o', 'l', 'd', 'e', 'r'})), std::string::npos);
	again.rewind ();
	FNewArchive reread (&again, false);
	auto twice = adoptPtr (FCast<MAudioTrackEvent> (reread.readObject ("MAudioTrackEvent")));
	ASSERT_TRUE (twice);
	ASSERT_TRUE (twice->getChildNode ());
	EXPECT_EQ (twice->getChildNode ()->countChildren (), 1);
}

// A track takes the first clip file's musical category and keeps it; in
// the category colour mode the category's index becomes its colour at
// once, outside the history; other modes leave the colour alone.
TEST_F (AudioTrackTest, TrackTakesTheFirstClipCategoryAndItsColor)
{
	struct LookupScope
	{
		LookupScope ()
		{
			MTrackAutoColor::setCategoryIndexLookup ([] (const char8* category) {
				return std::strcmp (category, "Drums") == 0 ? 3 : std::strcmp (category, "Bass") == 0 ? 7 : -1;
			});
		}
		~LookupScope ()
		{
			MTrackAutoColor::setCategoryIndexLookup (nullptr);
			MTrackAutoColor::setMode (0);
		}
	} lookup;
	auto attributes = [] (const char8* category) {
		auto made = adoptPtr (new Dovrel::PAttributes);
		if (category)
			made->set ("MusicalCategory", FVariant (category), 0);
		return made;
	};
	const int32 steps = project.history ()->countUndoSteps ();
	EXPECT_FALSE (track->adoptFileAttributes (nullptr));
	EXPECT_FALSE (track->adoptFileAttributes (attributes (nullptr).get ()));
	EXPECT_FALSE (MAudioEditMethods::adoptClipAttributes (track, nullptr));
	EXPECT_FALSE (MAudioEditMethods::adoptClipAttributes (project.trackA, nullptr));

	MTrackAutoColor::setMode (MTrackAutoColor::kCategoryColor);
	EXPECT_TRUE (track->adoptFileAttributes (attributes ("Drums").get ()));
	EXPECT_EQ (String (track->getMusicalCategory ()), String ("Drums"));
	FIntIDAttribute* color = track->findAttribute (MColorCommand::kIndexKey);
	ASSERT_NE (color, nullptr);
	EXPECT_EQ (color->getInt (), 3);
	EXPECT_EQ (project.history ()->countUndoSteps (), steps);
	// The remembered category stays.
	EXPECT_FALSE (track->adoptFileAttributes (attributes ("Bass").get ()));
	EXPECT_EQ (String (track->getMusicalCategory ()), String ("Drums"));
	EXPECT_EQ (track->findAttribute (MColorCommand::kIndexKey)->getInt (), 3);

	// Another mode: the category is taken, the colour left alone; an
	// unknown category colours nothing.
	auto* other = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Other");
	ASSERT_TRUE (project.root->getTrackList ()->insertChild (other));
	MTrackAutoColor::setMode (MTrackAutoColor::kPreviousColor);
	EXPECT_TRUE (other->adoptFileAttributes (attributes ("Bass").get ()));
	EXPECT_FALSE (other->hasAttribute (MColorCommand::kIndexKey));
	MTrackAutoColor::setMode (MTrackAutoColor::kCategoryColor);
	EXPECT_FALSE (MTrackAutoColor::applyCategoryColor (other, "Strings"));
	EXPECT_TRUE (MTrackAutoColor::applyCategoryColor (other, "Bass"));
	EXPECT_EQ (other->findAttribute (MColorCommand::kIndexKey)->getInt (), 7);
}

// "Treat Muted Audio Events like Deleted": off, a muted event on top still
// hides the one below and plays silence over its stretch; on, the event
// below plays, and every connected audio track rebuilt its playlist.
TEST_F (AudioTrackTest, TreatingMutedEventsAsDeletedRebuildsThePlaylists)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("m.wav", 48000 * 4, 0).get ()));
	auto* below = new MAudioEvent (clip.get ());
	below->setLength (48000 * 3);
	project.put (track, below);
	auto* above = new MAudioEvent (clip.get ());
	above->setStart (1);
	above->setLength (48000);
	above->setMuted (true);
	project.put (track, above);
	auto channel = adoptPtr (new ScriptedChannel);
	record ().connect ();
	record ().setDevice (static_cast<FObject*> (channel.get ()));
	auto silentAt = [&] (double time) {
		AudioPlaylistCursor cursor;
		IPtr<PAudioSegment> segment = adoptPtr (record ().getSegmentAt (cursor, time));
		while (segment && segment->getEnd () <= time)
		{
			cursor.segment = segment.get ();
			segment = adoptPtr (record ().getSegmentAt (cursor, time));
		}
		EXPECT_TRUE (segment) << time;
		return segment && !segment->getStream ();
	};
	auto value = adoptPtr (new UIntValue (0, 1));
	MAudioTrack::onTreatMutedChanged (value.get (), 0);
	EXPECT_EQ (value->getValue (), 0);
	EXPECT_TRUE (silentAt (1.5)) << "the muted event hides the one below";
	EXPECT_FALSE (silentAt (0.5));

	const int32 version = record ().getPlaylistVersion ();
	value->setValue (1);
	MAudioTrack::onTreatMutedChanged (value.get (), 1);
	EXPECT_TRUE (MAudioEvent::isMutedLikeDeleted ());
	EXPECT_GT (record ().getPlaylistVersion (), version);
	EXPECT_FALSE (silentAt (1.5)) << "the event below plays";
	MAudioTrack::onTreatMutedChanged (value.get (), 0);
	EXPECT_EQ (value->getValue (), 1);

	value->setValue (0);
	MAudioTrack::onTreatMutedChanged (value.get (), 1);
	EXPECT_FALSE (MAudioEvent::isMutedLikeDeleted ());
	EXPECT_TRUE (silentAt (1.5));
	record ().setDevice (nullptr);
	record ().disconnect ();
}

TEST_F (AudioTrackTest, WhileALaneIsActiveOnlyThatLanePlays)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("l.wav", 48000 * 4, 0).get ()));
	auto* below = new MAudioEvent (clip.get ());
	below->setLength (48000 * 3);
	project.put (track, below);
	auto* above = new MAudioEvent (clip.get ());
	above->setStart (1);
	above->setLength (48000);
	above->setMuted (true);
	above->setLaneIndex (1);
	project.put (track, above);
	auto silentAt = [&] (double time) {
		record ().rebuildPlaylist ();
		AudioPlaylistCursor cursor;
		IPtr<PAudioSegment> segment = adoptPtr (record ().getSegmentAt (cursor, time));
		while (segment && segment->getEnd () <= time)
		{
			cursor.segment = segment.get ();
			segment = adoptPtr (record ().getSegmentAt (cursor, time));
		}
		return segment && !segment->getStream ();
	};
	EXPECT_TRUE (silentAt (1.5)) << "the muted take on lane 1 lies on top";
	MLaneNode* lanes = track->ensureLaneNode ();
	lanes->setLanesShown (true);
	ASSERT_EQ (lanes->countChildren (), 3);
	lanes->setActiveLane (lanes->childAt (0));
	EXPECT_FALSE (silentAt (1.5)) << "only lane 0 plays";
	ASSERT_TRUE (track->findAttribute (MTrackEvent::kLaneStateKey));
	EXPECT_EQ (track->findAttribute (MTrackEvent::kLaneStateKey)->getInt (), 1 | (1 << 1));
	lanes->setActiveLane (nullptr);
	EXPECT_TRUE (silentAt (1.5));
}

// The playlist is collected from the track's flat copy of its events: every
// edit a command tells shows at the next refresh, and so does its undo.
TEST_F (AudioTrackTest, ThePlaylistShowsEveryEditAtTheNextRefresh)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("e.wav", 48000 * 4, 0).get ()));
	auto* first = new MAudioEvent (clip.get ());
	first->setLength (48000 * 2);
	project.put (track, first);
	auto* second = new MAudioEvent (clip.get ());
	second->setStart (2);
	second->setLength (48000);
	project.put (track, second);
	auto channel = adoptPtr (new ScriptedChannel);
	record ().connect ();
	record ().setDevice (static_cast<FObject*> (channel.get ()));
	ASSERT_TRUE (dynamic_cast<MAudioPlayTable*> (node ()->getChildWatcher ())) << "the playlist keeps a flat copy";
	// The segment playing at the time: its gain, -1 for silence, -2 for none.
	auto playing = [&] (double time) {
		record ().refreshPlaylist (0, 10);
		AudioPlaylistCursor cursor;
		IPtr<PAudioSegment> segment = adoptPtr (record ().getSegmentAt (cursor, time));
		while (segment && segment->getEnd () <= time)
		{
			cursor.segment = segment.get ();
			segment = adoptPtr (record ().getSegmentAt (cursor, time));
		}
		return !segment || segment->getStart () > time ? -2.f : !segment->getStream () ? -1.f : segment->gain;
	};
	EXPECT_EQ (playing (1), 1.f);
	EXPECT_EQ (playing (2.5), 1.f);
	struct Edit
	{
		const char* what;
		IPtr<MCommand> command;
		double at;
		float then;
	} edits[] = {
	    {"volume", IPtr<MCommand>::adopt (new MAudioVolumeCommand (first, node (), 0.5)), 1, 0.5f},
	    {"mute", IPtr<MCommand>::adopt (new MMuteCommand (second, node (), 1)), 2.5, -1.f},
	    {"move", IPtr<MCommand>::adopt (new MMoveInsideCommand (second, node (), 0, -1, 5)), 2.5, -2.f},
	    {"remove", IPtr<MCommand>::adopt (new MRemoveCommand (first, node ())), 1, -2.f},
	};
	for (Edit& edit : edits)
	{
		const float before = playing (edit.at);
		ASSERT_TRUE (edit.command->doIt ()) << edit.what;
		EXPECT_EQ (playing (edit.at), edit.then) << edit.what;
		ASSERT_TRUE (edit.command->undoIt ()) << edit.what;
		EXPECT_EQ (playing (edit.at), before) << edit.what << " undone";
		ASSERT_TRUE (edit.command->redoIt ()) << edit.what;
		EXPECT_EQ (playing (edit.at), edit.then) << edit.what << " redone";
		ASSERT_TRUE (edit.command->undoIt ()) << edit.what;
	}
	record ().setDevice (nullptr);
	record ().disconnect ();
}

// The record folder questions go to the mixer channel; without one they are
// answered -1.
TEST_F (AudioTrackTest, RecordFolderMessagesGoToTheChannel)
{
	auto ask = adoptPtr (new FMessage ("Has Extern Record Folder"));
	EXPECT_EQ (record ().handleMessage (ask.get ()), -1);
	auto channel = adoptPtr (new ScriptedChannel);
	record ().setDevice (static_cast<FObject*> (channel.get ()));
	EXPECT_EQ (record ().handleMessage (ask.get ()), 7);
	record ().setDevice (nullptr);
	EXPECT_EQ (record ().handleMessage (ask.get ()), -1);
}

// A muted track stays off its channel: it does not connect while muted,
// unmuting a live track connects it, muting disconnects it again; a track
// outside a live project does not connect on unmute.
TEST_F (AudioTrackTest, AMutedTrackStaysUnconnectedUntilUnmuted)
{
	track->setMuted (true);
	track->activate ();
	EXPECT_FALSE (record ().isConnected ()) << "muted when the project opens";
	track->setMuted (false);
	EXPECT_TRUE (record ().isConnected ()) << "unmuted";
	track->setMuted (true);
	EXPECT_FALSE (record ().isConnected ()) << "muted again";
	track->setMuted (false);
	EXPECT_TRUE (record ().isConnected ());
	track->deactivate ();
	EXPECT_FALSE (record ().isConnected ()) << "the project closed";
	track->setMuted (true);
	track->setMuted (false);
	EXPECT_FALSE (record ().isConnected ()) << "not part of a live project";
}

// Muted while it records, the track keeps its channel until the take ends:
// the take keeps its input; then it leaves.
TEST_F (AudioTrackTest, AMutedTrackRecordingLeavesItsChannelOnlyAfterTheTake)
{
	track->activate ();
	ASSERT_TRUE (record ().isConnected ());
	IPtr<PAudioSegment> segment = takeSegment ("muted.wav", 4, 1);
	ASSERT_TRUE (record ().beginRecording (segment.get ()));
	track->setMuted (true);
	EXPECT_TRUE (record ().isConnected ()) << "recording";
	transport.position = 3;
	EXPECT_TRUE (record ().updateRecording ());
	segment->setLength (2);
	ASSERT_TRUE (record ().endRecording (segment.get ()));
	EXPECT_FALSE (record ().isConnected ()) << "the take ended";
	track->setMuted (false);
	EXPECT_TRUE (record ().isConnected ());
	track->deactivate ();
}

// On a channel the track is one of the solo manager's handlers and answers
// its calls with the state asked for; off the channel it is none.
TEST_F (AudioTrackTest, OnAChannelTheTrackTakesPartInSolo)
{
	PSoloManager* manager = PSoloManager::instance ();
	ASSERT_TRUE (manager);
	EXPECT_FALSE (manager->isRegistered (&record ()));
	auto channel = adoptPtr (new ScriptedChannel);
	record ().setDevice (static_cast<FObject*> (channel.get ()));
	EXPECT_TRUE (manager->isRegistered (&record ()));
	EXPECT_TRUE (record ().applyMute (true));
	EXPECT_TRUE (record ().isMuted ());
	EXPECT_FALSE (record ().applyMute (false));
	EXPECT_TRUE (record ().applySolo (true));
	EXPECT_FALSE (record ().applySolo (false));
	record ().setDevice (nullptr);
	EXPECT_FALSE (manager->isRegistered (&record ()));
}

// A renamed track names the channel it plays through when the channel is
// its own: one its mixer lent it (a connection by channel, every track of a
// live project) follows; a channel device the track is only routed to
// keeps its name.
TEST_F (AudioTrackTest, ARenameReachesTheChannelLentToTheTrack)
{
	struct Case
	{
		const char8* what;
		bool lent;
		const char16* expected;
	} const cases[] = {
	    {"lent by its mixer", true, u"Lead Vocal"},
	    {"routed to a channel device", false, u""},
	};
	for (const Case& c : cases)
	{
		auto channel = adoptPtr (new ScriptedChannel);
		record ().setConnection (c.lent ? MTrackConnection ("/Mixer", 1) : MTrackConnection ());
		record ().setDevice (static_cast<FObject*> (channel.get ()));
		ASSERT_EQ (record ().getChannel (), static_cast<IAudioChannel*> (channel.get ())) << c.what;
		channel->trackName.clear ();
		EXPECT_TRUE (track->setNodeName (u"Lead Vocal"));
		EXPECT_EQ (channel->trackName, std::u16string (c.expected)) << c.what;
		EXPECT_TRUE (track->setNodeName (u"Audio"));
		record ().setDevice (nullptr);
	}
	record ().setConnection (MTrackConnection ());
}

// The project numbers its mixer channels in track order: an audio track's
// channel takes the number as its "mixerIndex"; an audio track without a
// channel (muted, say) still takes its place in the count, so the numbers
// of the others do not move when it is muted.
TEST_F (AudioTrackTest, ChannelsTakeTheMixerIndexInTrackOrder)
{
	auto* second = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Second");
	auto* third = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Third");
	ASSERT_TRUE (project.root->getTrackList ()->insertChild (second));
	ASSERT_TRUE (project.root->getTrackList ()->insertChild (third));
	auto first = adoptPtr (new NumberedChannel);
	auto last = adoptPtr (new NumberedChannel);
	record ().setDevice (static_cast<FObject*> (first.get ()));
	third->getAudioTrack ()->setDevice (static_cast<FObject*> (last.get ()));
	project.root->numberTracks ();
	EXPECT_EQ (first->mixerIndex.getValue (), 1);
	EXPECT_EQ (last->mixerIndex.getValue (), 3) << "the track without a channel counts";
	EXPECT_TRUE (second->getAudioTrack ()->setMixerIndex (7)) << "an audio track answers true without a channel";
	EXPECT_FALSE (project.trackA->getTrackRecord ()->setMixerIndex (7)) << "a record without a channel takes none";
	record ().setDevice (nullptr);
	third->getAudioTrack ()->setDevice (nullptr);
}

// "Enable Record on Selected Audio Track": with it on, selecting a track on
// a connected channel arms it and deselecting disarms it; with it off the
// selection leaves the arming alone, and so does a disabled record switch.
TEST_F (AudioTrackTest, RecordOnSelectArmsTheSelectedTrack)
{
	const bool was = MAudioTrackEvent::getRecordOnSelect ();
	auto channel = adoptPtr (new NumberedChannel);
	record ().setDevice (static_cast<FObject*> (channel.get ()));
	record ().connect ();
	ASSERT_TRUE (record ().isConnected ());
	MAudioTrackEvent::setRecordOnSelect (false);
	track->setSelected (true);
	EXPECT_EQ (channel->recordEnable.getValue (), 0) << "off: the selection arms nothing";
	track->setSelected (false);

	MAudioTrackEvent::setRecordOnSelect (true);
	track->setSelected (true);
	EXPECT_EQ (channel->recordEnable.getValue (), 1);
	track->setSelected (false);
	EXPECT_EQ (channel->recordEnable.getValue (), 0);
	channel->recordEnable.setEnabled (false);
	track->setSelected (true);
	EXPECT_EQ (channel->recordEnable.getValue (), 0) << "a disabled switch stays";

	MAudioTrackEvent::setRecordOnSelect (was);
	track->setSelected (false);
	record ().disconnect ();
	record ().setDevice (nullptr);
}
