// The recorder road end to end: one audio track per device input, every
// input recorded at once into broadcast-wave takes in the project's audio
// folder, the project document saved to its file and reopened into a fresh
// document and engine, and the main output mixed down offline by the
// mixdown's controller. libsndfile (python3-soundfile) reads every take and
// the mixdown back.
#include "app/project/projecttestsupport.h"
#include "export/job/paudioexportcontroller.h"
#include "export/render/kpxexporter.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "engine/record/kpxrecorder.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "transport/tgtransport.h"
#include "model/tracks/mtracklist.h"
#include "pool/pooltestsupport.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/app/uitestsupport.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr double kPunchIn = 0.5;
constexpr double kPunchOut = 2.0;

using EngineTest::DeviceTransport;
using pooltest::PoolScope;

/** An engine on the test driver at 48 kHz with one pin per input: a mono
 * input channel per pin, the program's recorder, and a mono main output. */
struct Engine : EngineTest::IOChannelRig
{
	KPXRecorder recorder;
	std::vector<KPXInputChannel*> inputs;
	std::vector<KPXAudioChannel*> channels;
	KPXChannel* output = nullptr;

	Engine (int32 pins, const std::string& recordFolder) : IOChannelRig (pins, true)
	{
		timer->setReference (0.0, 0.0);
		recorder.setRoot (root);
		KPXRecorder::setInstance (&recorder);
		recorder.settings.sampleRate = recorder.settings.nominalRate = kRate;
		recorder.settings.sampleSize = 32;
		recorder.settings.folder = recordFolder;
		for (int32 i = 0; i < pins; i++)
		{
			KpxOpTiroxBus* in = mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
			inputs.push_back (FCast<KPXInputChannel> (inputOf (in)));
		}
		mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true);
		output = mixer->getOutputChannel (0);
		root->resumeAllPending ();
	}
	~Engine ()
	{
		recorder.stopEngine ();
		for (KPXAudioChannel* channel : channels)
			mixer->removeChannel (channel);
		root->resumeAllPending ();
		KPXRecorder::setInstance (nullptr);
	}
	/** An audio channel playing (and recording for) the track into the main output. */
	KPXAudioChannel* channelFor (MAudioTrackEvent* track)
	{
		auto* channel = FCast<KPXAudioChannel> (mixer->createChannel (int32 (channels.size ()), KPXChannel::kAudioChannel));
		channels.push_back (channel);
		channel->setOutputBus (output->getInputBus ());
		root->resumeAllPending ();
		track->getAudioTrack ()->setDevice (static_cast<FObject*> (static_cast<KPXChannel*> (channel)));
		return channel;
	}
	double now () { return double (driver.getDevicePosition ()) / kRate; }
	/** Blocks and preload passes up to a time, idle steps between them. */
	void runUntil (double time, DeviceTransport& transport, bool idle)
	{
		while (now () < time)
		{
			step (16);
			recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
			transport.position = now ();
			if (idle)
				recorder.idle ();
		}
	}
};

std::vector<MAudioTrackEvent*> audioTracks (MRoot& root)
{
	std::vector<MAudioTrackEvent*> tracks;
	MDataNode* list = root.getTrackList ();
	for (int32 i = 0; i < list->countChildren (); i++)
		if (auto* track = FCast<MAudioTrackEvent> (list->childAt (i)))
			tracks.push_back (track);
	return tracks;
}

std::vector<MAudioEvent*> eventsOf (MAudioTrackEvent* track)
{
	std::vector<MAudioEvent*> events;
	MDataNode* node = track->getChildNode ();
	for (int32 i = 0; node && i < node->countChildren (); i++)
		if (auto* event = FCast<MAudioEvent> (node->childAt (i)))
			events.push_back (event);
	return events;
}

std::string pathOf (PAudioClip* clip)
{
	char16 text[IPath2::kPathBufferSize] = {};
	if (!clip || !clip->getPath () || clip->getPath ()->getFullPathText (text) != kResultOk)
		return {};
	std::string out;
	for (const char16* c = text; *c; c++)
		out.push_back (char (*c));
	return out;
}

/** What a reopened project must show of a track: its name and its one take. */
struct TrackShape
{
	std::u16string name;
	double start = 0, length = 0, offset = 0;
	std::string file;
	bool operator== (const TrackShape&) const = default;
};

std::vector<TrackShape> shapesOf (MRoot& root)
{
	std::vector<TrackShape> shapes;
	for (MAudioTrackEvent* track : audioTracks (root))
	{
		TrackShape shape;
		shape.name = track->getNodeName () ? track->getNodeName () : u"";
		std::vector<MAudioEvent*> events = eventsOf (track);
		if (events.size () == 1)
		{
			auto context = IPtr<MEditContext>::adopt (root.createEditContext (track, false));
			shape.start = context->getGlobalStart (events[0]);
			shape.length = context->getGlobalEnd (events[0]) - shape.start;
			shape.offset = context->getGlobalOffset (events[0]);
			shape.file = pathOf (events[0]->getClip ());
		}
		shapes.push_back (shape);
	}
	return shapes;
}

/** The pool folder of every medium of the root's pool, in tree order (-1
 * without pool); the paths of their files beside. */
std::vector<std::pair<int32, std::string>> mediaOf (MRoot& root)
{
	std::vector<std::pair<int32, std::string>> out;
	auto* pool = FCast<PPool> (root.getPoolObject ());
	if (!pool)
		return {{-1, ""}};
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	for (PMediaDescriptor* medium : media)
	{
		int32 folder = 0;
		pool->getMediumFolder (static_cast<Korvathen::IMedium*> (medium), &folder);
		out.push_back ({folder, pathOf (FCast<PAudioClip> (medium))});
	}
	std::sort (out.begin (), out.end ());
	return out;
}

/** The chunk IDs of RIFF files, read by Python (one line per file). */
std::vector<std::string> riffChunks (const std::vector<std::string>& files)
{
	std::vector<std::string> args = {"/usr/bin/python3", "-c",
	                                 "import sys, struct\n"
	                                 "for path in sys.argv[1:]:\n"
	                                 "  b = open(path, 'rb').read(); o = 12; ids = [b[0:4].decode(), b[8:12].decode()]\n"
	                                 "  while o + 8 <= len(b):\n"
	                                 "    i, n = struct.unpack('<4sI', b[o:o + 8]); ids.append(i.decode()); o += 8 + n + (n & 1)\n"
	                                 "  print(' '.join(ids))\n"};
	args.insert (args.end (), files.begin (), files.end ());
	std::vector<std::string> lines;
	std::istringstream in (vdtest::runProgram (args).second);
	for (std::string line; std::getline (in, line);)
		lines.push_back (line);
	return lines;
}

bool hasChunk (const std::string& ids, const char* id)
{
	return (" " + ids + " ").find (std::string (" ") + id + " ") != std::string::npos;
}

} // namespace

TEST (RecorderRoad, EveryInputIsRecordedSavedReopenedAndMixedDown)
{
	for (const int32 inputCount : {1, 8})
	{
		SCOPED_TRACE (inputCount);
		vdtest::TempFolder folder;
		const bool waveRegistered = registerWaveFileHandler ();
		uitest::HeadlessScope headless;
		PoolScope poolScope;
		DeviceTransport transport;
		MAudioTrack::setRecordTransport (&transport);
		MAudioTrack::setAudioRecordMode (0);
		const std::string projectFile = (folder.path () / "Road.vxpr").string ();
		ProjectDialogs previousDialogs = ProjectDialogs::install ({&projecttest::Dialogs::ask});
		projecttest::Dialogs dialogs;
		projecttest::Dialogs::current () = &dialogs;
		IPtr<PAppVersion> version = projecttest::testVersion ();

		// 1. A project with one armed audio track per input; takes go to the
		// pool's record folder, inside the project's audio folder.
		std::vector<TrackShape> recorded;
		std::vector<std::pair<std::string, int32>> takes;
		std::vector<std::pair<int32, std::string>> media;
		int32 takeFolder = 0;
		{
			auto document = adoptPtr (new PArrangement (cliptest::nativePath (folder.path ().string (), FPath::kFolder).get ()));
			MRoot* root = document->getRoot ();
			root->setLength (600.);
			// The studio's device settings (none here) travel with the project.
			root->setSetupAttributes (adoptPtr (new FAttributes).get ());
			auto* pool = FCast<PPool> (root->getPoolObject ());
			ASSERT_TRUE (pool);
			ASSERT_EQ (pool->createFolder (1, u"Takes", &takeFolder), kResultOk);
			ASSERT_EQ (pool->setRecordFolder (takeFolder), kResultOk);
			IPtr<FNPath> audioFolder = adoptPtr (pool->getAudioFolder ());
			ASSERT_TRUE (audioFolder);
			String audioPath;
			ASSERT_TRUE (audioFolder->getFullPath (audioPath));
			audioPath.toMultiByte ();

			Engine engine (inputCount, audioPath.text8 ());
			std::vector<MAudioTrackEvent*> tracks;
			for (int32 i = 0; i < inputCount; i++)
			{
				const std::u16string name = u"In " + std::u16string (1, char16 (u'1' + i));
				auto* track = new MAudioTrackEvent (root, MTrackConnection (), name.c_str ());
				ASSERT_TRUE (root->getTrackList ()->insertChild (track));
				tracks.push_back (track);
				KPXAudioChannel* channel = engine.channelFor (track);
				channel->replaceInputBus (engine.inputs[size_t (i)]->getRecorder ());
				engine.root->resumeAllPending ();
				channel->getRecord ().setRecordName (String (name.c_str ()).text8 ());
				channel->getRecord ().setRecordEnable (1);
				ASSERT_TRUE (channel->getRecord ().prepareRecordFile ());
			}

			// 2. Every input at once: the transport punches in and out, its
			// record listener the recorder.
			TGTransport punches;
			punches.addRecordListener (&engine.recorder);
			engine.runUntil (kPunchIn - 0.5, transport, true);
			ASSERT_TRUE (punches.punchIn (kPunchIn));
			engine.recorder.idle ();
			engine.runUntil (kPunchOut - 0.05, transport, true);
			ASSERT_TRUE (punches.punchOut (kPunchOut));
			engine.runUntil (kPunchOut + 0.2, transport, false);
			engine.recorder.idle ();
			punches.removeRecordListener (&engine.recorder);
			for (int32 i = 0; i < inputCount; i++)
			{
				EXPECT_FALSE (tracks[size_t (i)]->getAudioTrack ()->isRecording ());
				const std::vector<std::string>& files = engine.channels[size_t (i)]->getRecord ().getFinishedTakes ();
				ASSERT_EQ (files.size (), 1u);
				takes.push_back ({files[0], i});
				tracks[size_t (i)]->getAudioTrack ()->setDevice (nullptr);
			}
			recorded = shapesOf (*root);
			media = mediaOf (*root);

			// 3. The project document saved to its file.
			ProjectWriteOptions options;
			options.version = version.get ();
			ASSERT_TRUE (writeProjectFile (*document, *cliptest::nativePath (projectFile), options));
			EXPECT_TRUE (dialogs.asked.empty ());
		}

		// Every take holds its own input, sample for sample, from the punch-in
		// to the punch-out, in the audio folder.
		const std::vector<recordtest::TakeCheck> checks = recordtest::checkTakes (takes);
		const int64 takeFrames = int64 ((kPunchOut - kPunchIn) * kRate);
		for (size_t i = 0; i < checks.size (); i++)
		{
			SCOPED_TRACE (takes[i].first);
			EXPECT_EQ (checks[i].error, "");
			EXPECT_EQ (checks[i].frames, takeFrames);
			EXPECT_EQ (checks[i].exact, takeFrames);
			EXPECT_EQ (checks[i].first, int64 (kPunchIn * kRate));
			EXPECT_EQ (checks[i].channels, 1);
			EXPECT_EQ (takes[i].first.rfind ((folder.path () / "Audio").string (), 0), 0u);
		}
		std::vector<std::string> takeFiles;
		for (const auto& take : takes)
			takeFiles.push_back (take.first);
		const std::vector<std::string> chunks = riffChunks (takeFiles);
		ASSERT_EQ (chunks.size (), takeFiles.size ());
		for (const std::string& ids : chunks)
			EXPECT_TRUE (hasChunk (ids, "WAVE") && hasChunk (ids, "bext") && hasChunk (ids, "data")) << ids;
		// The takes are the pool's media, in its record folder.
		std::vector<std::pair<int32, std::string>> expectedMedia;
		for (const std::string& file : takeFiles)
			expectedMedia.push_back ({takeFolder, file});
		std::sort (expectedMedia.begin (), expectedMedia.end ());
		EXPECT_EQ (media, expectedMedia);
		ASSERT_EQ (recorded.size (), size_t (inputCount));
		for (size_t i = 0; i < recorded.size (); i++)
		{
			EXPECT_NEAR (recorded[i].start, kPunchIn, 1e-9);
			EXPECT_NEAR (recorded[i].length, kPunchOut - kPunchIn, 1e-9);
			EXPECT_EQ (recorded[i].file, takes[i].first);
		}

		// 4. Reopened from the file into a fresh document and engine: the
		// same tracks, events and files; the main output mixed down offline.
		ProjectReadOptions readOptions;
		readOptions.canLoadVersion = [] (PAppVersion* record) { return record != nullptr; };
		IPtr<PArrangement> reopenedDocument = readProjectFile (*cliptest::nativePath (projectFile), readOptions);
		ASSERT_TRUE (reopenedDocument);
		EXPECT_TRUE (dialogs.asked.empty ());
		ASSERT_TRUE (reopenedDocument->getRoot ());
		MRoot* reopened = reopenedDocument->getRoot ();
		EXPECT_EQ (shapesOf (*reopened), recorded);
		EXPECT_EQ (mediaOf (*reopened), media);

		std::vector<std::string> alerts;
		static std::vector<std::string>* seen;
		seen = &alerts;
		KpxRenderHooks::current ().alert = [] (const String& message) { seen->push_back (String (message).text8 ()); };
		std::string mixdown;
		{
			Engine engine (inputCount, (folder.path () / "Audio").string ());
			for (MAudioTrackEvent* track : audioTracks (*reopened))
				engine.channelFor (track);
			engine.root->resumeAllPending ();

			PAudioExportControllerNonUI controller;
			controller.selectFileType (FFileType::packTypeCode (u"WAVE"));
			controller.setExportRange (0.25, 2.0);
			controller.setFileName (u"Mixdown");
			controller.setExportPath (String ((folder.path ().string ()).c_str ()).text16 ());
			controller.setSampleRate (kRate);
			controller.setBitDepth (32);
			controller.setIntValueByName ("insertBCW", 1);
			controller.selectChannels ({engine.output});
			controller.performExport ();
			EXPECT_TRUE (controller.lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
			if (controller.getWrittenFiles ().size () == 1)
				mixdown = controller.getWrittenFiles ()[0];
			for (MAudioTrackEvent* track : audioTracks (*reopened))
				track->getAudioTrack ()->setDevice (nullptr);
		}
		KpxRenderHooks::current ().alert = nullptr;

		// 5. The mixdown is the sum of the inputs through unity faders into a
		// mono output (no pan law between mono and mono): song frame p (the
		// device position it was recorded at) holds the sum over pins i of
		// i * 2^18 + p inside the takes, silence outside. Float samples hold
		// every such sum exactly.
		ASSERT_FALSE (mixdown.empty ());
		const std::string script = "import sys, soundfile as sf, numpy as np\n"
		                           "d, r = sf.read(sys.argv[1], dtype='float64')\n"
		                           "n = int(sys.argv[2])\n"
		                           "p = 12000 + np.arange(len(d))\n"
		                           "inside = (p >= 24000) & (p < 96000)\n"
		                           "e = np.where(inside, sum(i << 18 for i in range(n)) + n * p, 0)\n"
		                           "bad = np.nonzero(d != e)[0]\n"
		                           "print(len(d), r, len(bad), *(bad[:1] + 12000))\n";
		auto read = vdtest::runProgram ({"/usr/bin/python3", "-c", script, mixdown, std::to_string (inputCount)});
		EXPECT_EQ (read.second, "96000 48000 0\n");
		const std::vector<std::string> mixdownChunks = riffChunks ({mixdown});
		ASSERT_EQ (mixdownChunks.size (), 1u);
		EXPECT_TRUE (hasChunk (mixdownChunks[0], "bext")) << mixdownChunks[0];

		MAudioTrack::setRecordTransport (nullptr);
		if (waveRegistered)
			unregisterWaveFileHandler ();
		projecttest::Dialogs::current () = nullptr;
		ProjectDialogs::install (previousDialogs);
	}
}
