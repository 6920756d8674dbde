// The recorder road's mixdown: a take file played by an audio channel from
// disk (through the preload thread's time buffer) into the main output,
// exported offline by the mixdown's controller; libsndfile reads back every
// frame the engine played.
#include "export/job/paudioexport.h"

#include "export/job/paudioexportcontroller.h"
#include "export/render/kpxexporter.h"
#include "export/testsupport/exporttestsupport.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "transport/tgtransport.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/** The take mixed down, with the program's transport present or not. */
void mixTakeDown (bool withTransport)
{
	vdtest::TempFolder folder;
	const std::string take = (folder.path () / "take.wav").string ();
	// The take comes from another writer: frame f holds (f + 1) / 2^20.
	auto written = ExportTest::writeCountingTake (take);
	ASSERT_EQ (written.first, 0) << written.second;
	const bool waveRegistered = registerWaveFileHandler ();
	std::vector<std::string> alerts;
	static std::vector<std::string>* seen;
	seen = &alerts;
	KpxRenderHooks::current ().alert = [] (const String& message) { seen->push_back (String (message).text8 ()); };
	{
		EngineTest::AudioChannelRig rig;
		if (!rig.mappingIsPlain ())
			GTEST_SKIP () << "another test left a play-order stage installed";
		IPtr<TGTransport> transport;
		if (withTransport)
		{
			transport = IPtr<TGTransport>::adopt (new TGTransport);
			if (TGTransport::current () != transport.get ())
				GTEST_SKIP () << "another transport is the program's";
			transport->startClock ();
			transport->locate (TTime (TTimeDomain::kSeconds, 0, 3.0));
			transport->waitForCommands ();
		}
		std::u16string wide (take.begin (), take.end ());
		auto native = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (native.get ()));
		ASSERT_TRUE (file->open ());
		// The take plays from song frame 4000 on, from its frame 1000.
		auto segment = adoptPtr (new PAudioSegment (static_cast<AudioStream*> (file.get ())));
		segment->setStart (4000.0 / 48000);
		segment->setLength (40000.0 / 48000);
		segment->setOffset (1000.0 / 48000);
		rig.playlist->segments = {segment};
		ASSERT_NE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true), nullptr);
		KPXChannel* output = rig.mixer->getOutputChannel (0);
		rig.channel->setOutputBus (output->getInputBus ());
		rig.channel->setPlaylist (rig.playlist.get ());
		rig.root->resumeAllPending ();

		auto controller = adoptPtr (new PAudioExportControllerNonUI);
		controller->selectFileType (FFileType::packTypeCode (u"WAVE"));
		controller->setExportRange (0.05, 0.9);
		controller->setFileName (u"Mixdown");
		controller->setExportPath (String (folder.path ().string ().c_str ()).text16 ());
		controller->setSampleRate (48000);
		controller->setBitDepth (24);
		controller->selectChannels ({output});
		controller->performExport ();
		ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
		ASSERT_EQ (controller->getWrittenFiles ().size (), 1u);

		// Frames 2400 to 45600: silence before 4000 and from 44000 on, the take between.
		const std::string script = "import sys, soundfile as sf\n"
		                           "d, r = sf.read(sys.argv[1], dtype='float64')\n"
		                           "bad = 0\n"
		                           "for k in range(len(d)):\n"
		                           "  p = 2400 + k\n"
		                           "  e = (p - 4000 + 1000 + 1) / 2**20 if 4000 <= p < 44000 else 0.0\n"
		                           "  if d[k] != e:\n"
		                           "    bad += 1\n"
		                           "    first = first if bad > 1 else p\n"
		                           "    last = p\n"
		                           "print(len(d), r, bad, *( [first, last, d[first-2400], d[first-2400+480], d[last-2400]] if bad else []))\n";
		auto read = vdtest::runProgram ({"/usr/bin/python3", "-c", script, controller->getWrittenFiles ()[0]});
		EXPECT_EQ (read.second, "43200 48000 0\n");
		rig.channel->setPlaylist (nullptr);
		// The transport is back where it stood.
		if (transport)
		{
			EXPECT_DOUBLE_EQ (transport->getPositionSeconds (), 3.0);
			transport->stopClock ();
		}
	}
	KpxRenderHooks::current ().alert = nullptr;
	if (waveRegistered)
		unregisterWaveFileHandler ();
}

} // namespace

TEST (TrackMixdown, ATakePlayedFromDiskIsMixedDownFrameForFrame)
{
	mixTakeDown (false);
}

TEST (TrackMixdown, WithTheTransportThereTheTakeIsMixedDownAsWell)
{
	mixTakeDown (true);
}
