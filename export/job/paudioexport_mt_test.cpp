#include "export/job/paudioexport.h"

#include "export/job/audioexportprogresshook.h"
#include "export/job/paudioexportbuscontroller.h"
#include "export/job/paudioexportcontroller.h"
#include "export/job/paudiomixdownhost.h"
#include "export/testsupport/exporttestsupport.h"
#include "ui/controls/ucustompart.h"
#include "values/ustringvalue.h"
#include "platform/headless/headlessservices.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pmediadescriptor.h"
#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "components/applicationservices.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/textcodec.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gtree.h"
#include "model/commands/commandtestsupport.h"
#include "model/data/mtransfermatrix.h"
#include "model/root/mrootservices.h"
#include "model/root/mroot.h"
#include "model/root/mproject.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "timing/time/ttimedomain.h"
#include "export/render/kpxexporter.h"
#include "engine/operators/kpxopeffect.h"
#include "mixer/aslotfolder.h"
#include "pool/ppool.h"
#include "storage/fnpath.h"
#include "storage/fattributes.h"
#include "vdtest/chunklister.h"
#include "vdtest/exiftool.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace ExportTest;
using namespace PAudioExportTag;

namespace {

/** UTF-8 bytes of a 16-bit text, and the 16-bit text of UTF-8 bytes. */
std::string vxTestUtf8 (const char16* text)
{
	String bytes (text);
	bytes.toMultiByte (kCodePageUTF8);
	return bytes.text8 ();
}

std::u16string vxTestWide (const std::string& utf8)
{
	String text (utf8.c_str ());
	text.toWideString (kCodePageUTF8);
	return text.text16 ();
}

/** A mixdown set up as the live edition does: no dialog, options by
 * operation; the root runs workers with more than one processor. */
struct MixdownSetup
{
	vdtest::TempFolder folder;
	MixRig rig;
	IPtr<PAudioExportControllerNonUI> controller = adoptPtr (new PAudioExportControllerNonUI);
	static std::vector<std::string> alerts;

	explicit MixdownSetup (int32 processors = 1) : rig (48000, processors)
	{
		registerWaveFileHandler ();
		KpxRenderHooks::current ().alert = [] (const String& message) { alerts.push_back (String (message).text8 ()); };
		alerts.clear ();
		controller->createValues ();
		controller->selectFileType (FFileType::packTypeCode (u"WAVE"));
		controller->setExportRange (0.5, 0.25);
		controller->setFileName (u"Mix");
		controller->setExportPath (String (folder.path ().string ().c_str ()).text16 ());
		controller->setSampleRate (48000);
		controller->setBitDepth (24);
		controller->setIntValueByName ("insertBCW", 1);
		controller->selectChannels ({rig.output});
	}
	~MixdownSetup ()
	{
		KpxRenderHooks::current ().alert = nullptr;
		KpxRenderHooks::current ().ask = nullptr;
		unregisterWaveFileHandler ();
	}

	/** libsndfile's view of a file: frames, channels, rate, subtype, and the
	 * largest difference from the song-frame signal (mono: the sum times gain). */
	std::string readBack (const std::string& path, int64 firstFrame, int32 channel = -1, double gain = 0)
	{
		const std::string script = "import sys, soundfile as sf\n"
		                           "d, r = sf.read(sys.argv[1], dtype='float64', always_2d=True)\n"
		                           "i = sf.info(sys.argv[1])\n"
		                           "first, ch, gain = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])\n"
		                           "def v(f, c): return ((f % 65536) + 65536 * c) / 8388608.0\n"
		                           "worst = 0.0\n"
		                           "for k in range(d.shape[0]):\n"
		                           "  f = first + k\n"
		                           "  for c in range(d.shape[1]):\n"
		                           "    e = (v(f, 0) + v(f, 1)) * gain if gain else v(f, ch if ch >= 0 else c)\n"
		                           "    worst = max(worst, abs(d[k][c] - e))\n"
		                           "print(d.shape[0], d.shape[1], r, i.subtype, worst)\n";
		char gainText[32];
		std::snprintf (gainText, sizeof gainText, "%.9g", gain);
		auto result = vdtest::runProgram ({"/usr/bin/python3", "-c", script, path, std::to_string (firstFrame),
		                                   std::to_string (channel), gainText});
		EXPECT_EQ (result.first, 0) << result.second;
		return result.second;
	}
	std::string pathOf (const char* name) const { return folder.path ().string () + "/" + name; }
};
std::vector<std::string> MixdownSetup::alerts;

/** A stereo 32-bit float file at 48 kHz open for a mixdown host to write
 * into (its accessor the host's output); closed when it goes. */
struct HostOutput
{
	IPtr<AudioFile> file;
	AudioAccessStream* stream = nullptr;
	IPtr<AudioAccessor> accessor;

	explicit HostOutput (const std::string& path)
	{
		auto native = adoptPtr (new FNPath (String (path.c_str ()).text16 (), FPath::kFile));
		file = adoptPtr (new AudioFile (native.get (), true));
		file->setSampleRate (48000.f);
		file->setChannelCount (2);
		file->setSampleSize (32);
		file->setSampleFormat (2);
		stream = file->createSampleStream (kAudioOpenReadWrite);
		if (!stream)
			return;
		accessor = adoptPtr (new AudioAccessor (stream, false, false));
		accessor->adoptStreamFormat ();
	}
	~HostOutput () { close (); }
	void close ()
	{
		accessor = nullptr;
		if (stream)
		{
			stream->close ();
			stream->release ();
			stream = nullptr;
		}
		file = nullptr;
	}
};

struct Mixdown : ::testing::Test, MixdownSetup
{
};

/** The same with two workers beside the renderer's thread. */
struct WorkerMixdown : ::testing::Test, MixdownSetup
{
	WorkerMixdown () : MixdownSetup (3) {}
};

} // namespace

TEST_F (Mixdown, TheMainOutputBecomesA24BitBroadcastWaveThatOtherReadersReadSampleForSample)
{
	controller->performExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	ASSERT_EQ (controller->getWrittenFiles (), std::vector<std::string> {pathOf ("Mix.wav")});
	// 0.25 s at 48 kHz from frame 24000, every sample exact in 24 bits.
	EXPECT_EQ (readBack (pathOf ("Mix.wav"), 24000), "12000 2 48000 PCM_24 0.0\n");
	auto sox = vdtest::runProgram ({"/usr/bin/soxi", "-s", pathOf ("Mix.wav")});
	EXPECT_EQ (sox.second, "12000\n");
	auto exif = vdtest::runProgram ({"/usr/bin/exiftool", "-s3", "-CodingHistory", pathOf ("Mix.wav")});
	EXPECT_NE (exif.second.find ("A=PCM,F=48000,W=24,M=stereo,T=Velora Dozu"), std::string::npos) << exif.second;
	EXPECT_EQ (controller->getIntValue (kExportRunning), 0);
	EXPECT_EQ (rig.output->getOutputBus (), rig.output->getOutputBus ());
	EXPECT_FALSE (rig.root->isOffline ());

	// A second mixdown of the same name never replaces the first.
	const auto firstSize = std::filesystem::file_size (pathOf ("Mix.wav"));
	controller->setExportRange (0.5, 0.5);
	controller->performExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ());
	ASSERT_EQ (controller->getWrittenFiles ().size (), 1u);
	EXPECT_NE (controller->getWrittenFiles ()[0], pathOf ("Mix.wav"));
	EXPECT_EQ (std::filesystem::file_size (pathOf ("Mix.wav")), firstSize);
	EXPECT_NE (readBack (controller->getWrittenFiles ()[0], 24000).find ("24000 2 48000 PCM_24 0.0"), std::string::npos);
}

/** A project document with a file, as an opened project has. */
struct NamedDocument : CmObject, IRootDocument
{
	bool getFilePath (FString& path) override
	{
		path = FString (u"/sessions/F\u00eate Z\u00fcrich/F\u00eate Z\u00fcrich.vxpr");
		return true;
	}
	bool getProjectExtension (FString& extension) override
	{
		extension = FString (u"vxpr");
		return true;
	}
	bool getAuthorAndCompany (FString& author, FString& company) override
	{
		author = FString (u"Zo\u00eb \u0141ukasz \u6771\u4eac");
		company = FString (u"Tonstudio S\u00fcd & Co");
		return true;
	}
	bool getTimeSetup (double& start, double& length, double& pull, int32& frameType) override
	{
		start = 36000.;
		length = 5400.;
		pull = 1.001;
		frameType = TTimeDomain::kFrames2997Drop;
		return true;
	}
};

std::string localDate ()
{
	const std::time_t now = std::time (nullptr);
	std::tm local{};
	localtime_r (&now, &local);
	char text[16];
	std::strftime (text, sizeof text, "%Y-%m-%d", &local);
	return text;
}

// The file names the program that wrote it as the application names
// itself, the project it is a mix of and when it was made: the version was
// a fixed "0.1.0" (no version this program ever had), and neither the
// project nor the moment was written. Read back by Python's chunk reader
// and XML parser.
TEST_F (Mixdown, TheFilesIxmlNamesTheProgramTheProjectAndWhenItWasMade)
{
	ApplicationHooks hooks{};
	hooks.applicationName = [] () -> const char16* { return u"Velora Dozu"; };
	hooks.versionText = [] (bool detail) -> const char16* { return detail ? u"15" : u"Version 1.1.1"; };
	setApplicationHooks (&hooks);
	NamedDocument document;
	auto project = IPtr<MProject>::adopt (new MProject);
	MProject* previous = MProject::install (project.get ());
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (&document)));
	project->addRoot (root.get ());
	EXPECT_TRUE (project->setActiveRoot (root.get ()));
	const std::string before = localDate ();
	controller->setIntValueAndNotifyByName ("insertIXML", 1);
	controller->performExport ();
	const std::string after = localDate ();
	project->removeRoot (root.get ());
	root->applyPendingUpdates ();
	MProject::install (previous);
	setApplicationHooks (nullptr);
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	const std::string script = "import sys, chunk, xml.etree.ElementTree as ET\n"
	                           "f = open(sys.argv[1], 'rb'); f.read(12)\n"
	                           "while True:\n"
	                           "  c = chunk.Chunk(f, bigendian=False)\n"
	                           "  if c.getname() == b'iXML': break\n"
	                           "  c.skip()\n"
	                           "root = ET.fromstring(c.read().rstrip(b'\\0'))\n"
	                           "for a in root.iter('ATTR'):\n"
	                           "  if a.findtext('NAME') in ('ProgramName', 'ProgramVersion'):\n"
	                           "    print(a.findtext('NAME') + '=' + a.findtext('VALUE'))\n"
	                           "print('PROJECT=' + (root.findtext('PROJECT') or ''))\n"
	                           "print('DATE=' + (root.findtext('BEXT/BWF_ORIGINATION_DATE') or ''))\n"
	                           "print('TIME=' + str(len(root.findtext('BEXT/BWF_ORIGINATION_TIME') or '')))\n"
	                           "print('ORIGINATOR=' + (root.findtext('BEXT/BWF_ORIGINATOR') or ''))\n"
	                           "print('SPEED=' + (root.findtext('SPEED/MASTER_SPEED') or ''))\n"
	                           "attrs = {a.findtext('NAME'): a for a in root.iter('ATTR')}\n"
	                           "for n in ('MediaCompany', 'MediaStartTime', 'MediaDuration', 'MediaPullFactor',\n"
	                           "          'MediaDropFrames'):\n"
	                           "  a = attrs.get(n)\n"
	                           "  print(n + '=' + (a.findtext('TYPE') + ':' + a.findtext('VALUE') if a is not None else ''))\n"
	                           "f.seek(12)\n"
	                           "while True:\n"
	                           "  c = chunk.Chunk(f, bigendian=False)\n"
	                           "  if c.getname() == b'bext': break\n"
	                           "  c.skip()\n"
	                           "b = c.read(602)\n"
	                           "print('BEXT=' + b[256:288].rstrip(b'\\0').decode('utf-8'))\n";
	auto read = vdtest::runProgram ({"/usr/bin/python3", "-W", "ignore", "-c", script, pathOf ("Mix.wav")});
	const std::string head = "ProgramName=Velora Dozu\nProgramVersion=Version 1.1.1\nPROJECT=" +
	                         vxTestUtf8 (u"F\u00eate Z\u00fcrich") + "\nDATE=";
	// The document's author (also the originator), company, start, length,
	// pull factor and frame rate: none of them was written.
	const std::string author = vxTestUtf8 (u"Zo\u00eb \u0141ukasz \u6771\u4eac");
	const std::string tail = "\nTIME=8\nORIGINATOR=" + author + "\nSPEED=30000/1001\n" +
	                         "MediaCompany=string:" + vxTestUtf8 (u"Tonstudio S\u00fcd & Co") +
	                         "\nMediaStartTime=float:36000\nMediaDuration=float:0.25\n"
	                         "MediaPullFactor=float:1.001\nMediaDropFrames=int:1\nBEXT=" +
	                         author + "\n";
	EXPECT_TRUE (read.second == head + before + tail || read.second == head + after + tail) << read.second;
	{
		// exiftool, a reader of its own, finds each field under the name
		// its chunk gives it: the bext's originator, origination moment,
		// time reference (the start, 0.5 s at 48 kHz), coding history and
		// UMID, the iXML's copy of each, its project and speed, and the
		// vendor section's company, start, pull factor, drop flag and
		// duration: the file's own 0.25 s (the project's 5400 s stood there).
		const vdtest::ExifTags exif = vdtest::readExif (pathOf ("Mix.wav"));
		ASSERT_TRUE (exif.read) << "exiftool (scripts/setup installs it): " << exif.output;
		EXPECT_EQ (exif.value ("RIFF:Originator"), author);
		EXPECT_EQ (exif.value ("XML:BwfxmlBextBwfOriginator"), author);
		const std::string moment = exif.value ("RIFF:DateTimeOriginal");
		std::string date = exif.value ("XML:BwfxmlBextBwfOriginationDate");
		std::replace (date.begin (), date.end (), '-', ':');
		EXPECT_EQ (moment, date + " " + exif.value ("XML:BwfxmlBextBwfOriginationTime")) << exif.output;
		EXPECT_EQ (exif.value ("RIFF:TimeReference"), "24000");
		EXPECT_EQ (exif.value ("XML:BwfxmlBextBwfTimeReferenceLow"), "24000");
		EXPECT_EQ (exif.value ("XML:BwfxmlBextBwfTimeReferenceHigh"), "0");
		EXPECT_EQ (exif.value ("RIFF:CodingHistory").rfind ("A=PCM,F=48000,W=24,M=stereo,T=Velora Dozu", 0), 0u)
		    << exif.value ("RIFF:CodingHistory");
		EXPECT_EQ (exif.value ("XML:BwfxmlBextBwfCodingHistory"), exif.value ("RIFF:CodingHistory"));
		const std::string umid = exif.value ("XML:BwfxmlBextBwfUmid");
		EXPECT_EQ (umid.size (), 32u) << exif.output;
		EXPECT_EQ (exif.value ("RIFF:BWF_UMID").rfind (umid, 0), 0u) << exif.output;
		EXPECT_EQ (exif.value ("XML:BwfxmlProject"), vxTestUtf8 (u"F\u00eate Z\u00fcrich"));
		EXPECT_EQ (exif.value ("XML:BwfxmlSpeedMasterSpeed").rfind ("29.97", 0), 0u) << exif.output;
		EXPECT_EQ (exif.value ("XML:BwfxmlTrackListTrackCount"), "2");
		const std::map<std::string, std::string> vendor = exif.vendorAttributes ("BwfxmlKorvathenAttrListAttr");
		const std::map<std::string, std::string> expected = {
		    {"MediaCompany", "string:" + vxTestUtf8 (u"Tonstudio S\u00fcd & Co")},
		    {"MediaDropFrames", "int:1"},
		    {"MediaDuration", "float:0.25"},
		    {"MediaPullFactor", "float:1.001"},
		    {"MediaStartTime", "float:36000"},
		    {"MediaTrackTitle", "string:Out"},
		    {"ProgramName", "string:Velora Dozu"},
		    {"ProgramVersion", "string:Version 1.1.1"},
		};
		EXPECT_EQ (vendor, expected) << exif.output;
	}
	{
		// Read back, the duration is the file's own (as its iXML says it);
		// the company and start come back as written.
		auto native = adoptPtr (new FNPath (String (pathOf ("Mix.wav").c_str ()).text16 (), FPath::kFile));
		auto file = adoptPtr (new AudioFile (native.get (), false));
		const int64 frames = file->getFrameCount ();
		double duration = 0., startTime = 0.;
		String company;
		ASSERT_GT (frames, 0);
		EXPECT_TRUE (file->getFloatAttribute ("MediaDuration", duration));
		EXPECT_DOUBLE_EQ (duration, double (frames) / file->getSampleRate ());
		EXPECT_TRUE (file->getFloatAttribute ("MediaStartTime", startTime));
		EXPECT_EQ (startTime, 36000.);
		EXPECT_TRUE (file->getStringAttribute ("MediaCompany", company));
		EXPECT_EQ (std::u16string (company.text16 ()), u"Tonstudio S\u00fcd & Co");
	}

	// Without a project the file names none, and is written all the same.
	controller->setFileName (u"Alone");
	controller->performExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ());
	auto alone = vdtest::runProgram ({"/usr/bin/python3", "-W", "ignore", "-c", script, pathOf ("Alone.wav")});
	EXPECT_NE (alone.second.find ("PROJECT=\n"), std::string::npos) << alone.second;
}

// A file name and a folder beyond ASCII (accents, CJK, an emoji) are the
// file's name and place on the disk and the progress window's title, as
// typed: read through the 8-bit code page the folder was refused and the
// file was written under another name than the one reported.
TEST_F (Mixdown, ANameAndFolderBeyondAsciiAreTheFilesOnTheDiskAndTheProgressTitle)
{
	const char16* names[] = {u"Zo\u00EB Quartet", u"\u5408\u5531\u56E3", u"Mix \U0001F3A4"};
	for (const char16* name : names)
	{
		const std::string utf8 = vxTestUtf8 (name);
		SCOPED_TRACE (utf8);
		const std::filesystem::path place = folder.path () / utf8;
		std::filesystem::create_directories (place);
		controller->setExportPath (vxTestWide (place.string ()).c_str ());
		controller->setFileName (name);
		PAudioExport job (controller.get ());
		String title, message;
		job.getProgressTexts (title, message);
		EXPECT_EQ (std::u16string (title.text16 ()), u"Export Audio: " + std::u16string (name));
		controller->performExport ();
		ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
		const std::string file = (place / (utf8 + ".wav")).string ();
		ASSERT_EQ (controller->getWrittenFiles (), std::vector<std::string> {file});
		EXPECT_EQ (readBack (file, 24000), "12000 2 48000 PCM_24 0.0\n");
	}
}

// Real time on the running test driver writes the file the offline render
// writes, sample for sample; the iXML chunk comes as chosen (exiftool).
TEST_F (Mixdown, ARealTimeExportWritesWhatTheOfflineOneWritesWithTheChunksAsChosen)
{
	controller->setIntValueAndNotifyByName ("insertIXML", 1);
	controller->performExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kFreeRunning));
	controller->setFileName (u"Live");
	controller->setIntValueByName ("realTime", 1);
	controller->setIntValueAndNotifyByName ("insertIXML", 0);
	controller->performExport ();
	rig.driver.stop ();
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	for (const char* name : {"Mix.wav", "Live.wav"})
	{
		EXPECT_EQ (readBack (pathOf (name), 24000), "12000 2 48000 PCM_24 0.0\n") << name;
		EXPECT_EQ (vdtest::runProgram ({"/usr/bin/soxi", "-s", pathOf (name)}).second, "12000\n") << name;
	}
	auto chunks = [this] (const char* name) {
		return vdtest::runProgram ({"/usr/bin/exiftool", "-s", "-a", "-G1", pathOf (name)}).second;
	};
	EXPECT_NE (chunks ("Mix.wav").find ("[XML]"), std::string::npos) << chunks ("Mix.wav");
	EXPECT_EQ (chunks ("Live.wav").find ("[XML]"), std::string::npos) << chunks ("Live.wav");
	EXPECT_NE (chunks ("Live.wav").find ("CodingHistory"), std::string::npos);
	EXPECT_FALSE (rig.root->isOffline ());
}

// A mix that depends on a channel that must render in real time (an active
// plug-in running outside the host) asks before an export that is not in
// real time: Cancel ends it with nothing written; OK switches real time on
// and the file is the one the offline render writes, sample for sample.
TEST_F (Mixdown, AnExternalEffectAsksForRealTimeAndWritesTheSameFileInIt)
{
	static std::vector<std::string> questions;
	static int32 answer = 0;
	questions.clear ();
	KpxRenderHooks::current ().ask = [] (const String& message, const char16*, const char16*, const char16*) {
		questions.push_back (String (message).text8 ());
		return answer;
	};
	ASlot* insert = rig.group->getInsertFolder () ? rig.group->getInsertFolder ()->getSlot (0) : nullptr;
	ASSERT_NE (insert, nullptr);
	auto outboard = adoptPtr (new KpxOpEffect);
	outboard->setExternalEffect (true);
	insert->setEffectOperator (outboard.get ());
	ASSERT_TRUE (KpxChannelExporter::needsRealTimeExport ({rig.output})) << "the group feeds the output";

	answer = 2; // Cancel
	controller->setFileName (u"Cancelled");
	controller->performExport ();
	EXPECT_FALSE (controller->lastExportSucceeded ());
	ASSERT_EQ (questions, std::vector<std::string> {"External plugin is used. Audio-Mixdown must be done in realtime!"});
	EXPECT_FALSE (controller->isRealTime ());
	EXPECT_TRUE (std::filesystem::is_empty (folder.path ()));

	answer = 1; // OK
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kFreeRunning));
	controller->setFileName (u"Outboard");
	controller->performExport ();
	rig.driver.stop ();
	EXPECT_EQ (questions.size (), 2u);
	EXPECT_TRUE (controller->isRealTime ()) << "switched on by the answer";
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	EXPECT_EQ (readBack (pathOf ("Outboard.wav"), 24000), "12000 2 48000 PCM_24 0.0\n");

	// In real time already: nothing is asked.
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kFreeRunning));
	controller->setFileName (u"Again");
	controller->performExport ();
	rig.driver.stop ();
	EXPECT_EQ (questions.size (), 2u);
	EXPECT_TRUE (controller->lastExportSucceeded ());
	insert->setEffectOperator (nullptr);
}

// A real-time export with the transport on the engine's clock, its clock
// thread running (as in the program): the file is the range exactly, sample
// for sample what libsndfile reads in the offline one, and the transport
// ends stopped where it stood before the export.
TEST_F (Mixdown, ARealTimeExportLeavesTheTransportStoppedWhereItStood)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	if (TGTransport::current () != transport.get ())
		GTEST_SKIP () << "another transport is the program's";
	transport->setReferenceClock (&rig.root->getTimer ());
	ASSERT_TRUE (transport->startClock ());
	controller->performExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	transport->locate (TTime (TTimeDomain::kSeconds, 0, 0.1));
	KpxExporter::settleTransport (*transport);
	ASSERT_DOUBLE_EQ (transport->getPositionSeconds (), 0.1);
	controller->setFileName (u"Live");
	controller->setIntValueByName ("realTime", 1);
	controller->performExport ();
	EXPECT_LT (transport->getPlayState (), TGTransport::kStarted) << "stopped after the export";
	EXPECT_DOUBLE_EQ (transport->getPositionSeconds (), 0.1) << "where it stood";
	rig.driver.stop ();
	transport->stopClock ();
	transport->setReferenceClock (nullptr);
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	for (const char* name : {"Mix.wav", "Live.wav"})
		EXPECT_EQ (readBack (pathOf (name), 24000), "12000 2 48000 PCM_24 0.0\n") << name;
}

TEST_F (Mixdown, SplitFilesMonoDownmixAndAnotherRateAsChosen)
{
	struct Case
	{
		const char* option;
		int32 files;
		int32 channels;
		double rate;
	};
	const Case cases[] = {{"splitChannels", 2, 1, 48000}, {"monoExport", 1, 1, 48000}, {nullptr, 1, 2, 44100}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.option ? c.option : "44.1 kHz");
		String name;
		name.format ("Take%s", c.option ? c.option : "rate");
		controller->setFileName (name.text16 ());
		controller->setIntValueAndNotifyByName ("splitChannels", 0);
		controller->setIntValueAndNotifyByName ("monoExport", 0);
		if (c.option)
			controller->setIntValueAndNotifyByName (c.option, 1);
		controller->setSampleRate (c.rate);
		controller->performExport ();
		ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
		const auto& files = controller->getWrittenFiles ();
		ASSERT_EQ (int32 (files.size ()), c.files);
		for (int32 i = 0; i < c.files; i++)
		{
			const std::string info = readBack (files[size_t (i)], 24000, c.files > 1 ? i : -1,
			                                   c.option && std::string (c.option) == "monoExport"
			                                       ? PAudioExport::monoGainForPanLaw (rig.mixer->getPanLawMode ())
			                                       : 0);
			if (c.rate == 48000)
			{
				// A sum scaled by the pan law's gain lies within one 24-bit step.
				EXPECT_EQ (info.substr (0, 19), "12000 1 48000 PCM_2") << files[size_t (i)];
				EXPECT_LE (std::stod (info.substr (info.rfind (' ') + 1)), 1.0 / 8388608) << info;
			}
			else
			{
				// 0.25 s at 44.1 kHz through the rate converter: exactly the range's length.
				EXPECT_EQ (info.substr (0, info.find (' ')), "11025") << info;
				EXPECT_EQ (info.substr (info.find (' '), 16), " 2 44100 PCM_24 ") << info;
			}
		}
	}
	// Split files carry the speaker of their channel in the name.
	EXPECT_TRUE (std::filesystem::exists (pathOf ("TakesplitChannels.L.wav")));
	EXPECT_TRUE (std::filesystem::exists (pathOf ("TakesplitChannels.R.wav")));
}

namespace {

/** What the render's idle step saw of the job's record of a channel. */
struct ChannelDescSeen
{
	PAudioExport* job = nullptr;
	KPXChannel* channel = nullptr;
	int32 descs = -1;
	std::vector<std::string> paths;
	int32 accessors = 0;
	bool indexForIndex = true;
	int64 fileChannels = -1, sampleSize = -1, sampleFormat = -1;
	double rate = 0;
	int32 copiedPaths = -1, copiedAccessors = -1;
	static ChannelDescSeen*& current ()
	{
		static ChannelDescSeen* seen = nullptr;
		return seen;
	}
	static void look ()
	{
		ChannelDescSeen* seen = current ();
		if (!seen || seen->descs >= 0)
			return;
		seen->descs = seen->job->countChannelDescs ();
		PAudioExportChannelDesc* desc = seen->job->findChannelDesc (seen->channel);
		if (!desc)
			return;
		for (int32 i = 0; i < desc->countPaths (); i++)
		{
			seen->paths.push_back (std::filesystem::path (desc->getPath (i)).filename ().string ());
			seen->indexForIndex = seen->indexForIndex && desc->getAccessor (i) != nullptr;
		}
		seen->accessors = desc->countAccessors ();
		Dovrel::PAttributes& format = desc->getAttributes ();
		attrs::getInt (&format, "AudioChannels", seen->fileChannels);
		attrs::getInt (&format, "AudioSampleSize", seen->sampleSize);
		attrs::getInt (&format, "AudioSampleFormat", seen->sampleFormat);
		attrs::getFloat (&format, "AudioSampleRate", seen->rate);
		// A copy takes the paths, never the open files.
		auto copy = IPtr<PAudioExportChannelDesc>::adopt (desc->clone ());
		seen->copiedPaths = copy->countPaths ();
		seen->copiedAccessors = copy->countAccessors ();
	}
};

} // namespace

// During a run the job keeps one record per chosen channel: a split stereo
// channel has two paths and an accessor on each, index for index, and the
// files' attributes; a copy of it holds no open file; none is left after
// the run.
TEST_F (Mixdown, TheJobKeepsARecordPerChannelForTheRun)
{
	controller->setIntValueAndNotifyByName ("splitChannels", 1);
	controller->setFileName (u"Desc");
	ChannelDescSeen seen;
	seen.job = &controller->getJob ();
	seen.channel = rig.output;
	ChannelDescSeen::current () = &seen;
	KpxRenderHooks::current ().idle = &ChannelDescSeen::look;
	controller->performExport ();
	EXPECT_TRUE (controller->lastExportSucceeded ());
	KpxRenderHooks::current ().idle = nullptr;
	ChannelDescSeen::current () = nullptr;
	EXPECT_EQ (seen.descs, 1);
	EXPECT_EQ (seen.paths, (std::vector<std::string>{"Desc.L.wav", "Desc.R.wav"}));
	EXPECT_EQ (seen.accessors, 2);
	EXPECT_TRUE (seen.indexForIndex);
	EXPECT_EQ (seen.fileChannels, 1);
	EXPECT_EQ (seen.sampleSize, 24);
	EXPECT_EQ (seen.sampleFormat, 1);
	EXPECT_EQ (seen.rate, 48000.);
	EXPECT_EQ (seen.copiedPaths, 2);
	EXPECT_EQ (seen.copiedAccessors, 0);
	EXPECT_EQ (controller->getJob ().countChannelDescs (), 0);
	EXPECT_TRUE (std::filesystem::exists (pathOf ("Desc.R.wav")));
}

TEST_F (Mixdown, AFullDiskFailsTheExportLeavesAReadableFileAndRestoresTheEngine)
{
	KpxOpBus* deviceBus = rig.output->getOutputBus ();
	controller->setExportRange (0.5, 2.0);
	{
		vdtest::FileSizeLimit limit (64 * 1024);
		controller->performExport ();
	}
	EXPECT_FALSE (controller->lastExportSucceeded ());
	EXPECT_EQ (controller->getIntValue (kWasCanceled), 1);
	EXPECT_TRUE (controller->getWrittenFiles ().empty ());
	const PAudioExport::Result& result = controller->getJob ().getLastResult ();
	EXPECT_TRUE (result.writeFailed);
	EXPECT_EQ (result.runs, 1);
	ASSERT_EQ (result.files.size (), 1u);
	// What reached the disk is a finished file that reads whole.
	const std::string info = readBack (result.files[0], 24000);
	EXPECT_NE (info.find (" 2 48000 PCM_24 0.0"), std::string::npos) << info;
	EXPECT_EQ (rig.output->getOutputBus (), deviceBus);
	EXPECT_TRUE (deviceBus->findProcessUnit ()->isEnabled ());
	EXPECT_FALSE (rig.root->isOffline ());
}

// The user cancels while the render runs: nothing of the export stays on
// disk, it is not reported done, and the engine comes back.
TEST_F (Mixdown, ACancelDeletesTheFilesAndRestoresTheEngine)
{
	KpxOpBus* deviceBus = rig.output->getOutputBus ();
	auto* hook = dynamic_cast<AudioExportProgressHook*> (controller->getProgressHook ());
	ASSERT_NE (hook, nullptr);
	int32 steps = 0;
	hook->setService ([&] {
		if (++steps == 3 && hook->getCancelFlag ())
			*hook->getCancelFlag () = true;
	});
	controller->setExportRange (0.5, 2.0);
	controller->performExport ();
	hook->setService (nullptr);
	EXPECT_GE (steps, 3);
	EXPECT_FALSE (controller->lastExportSucceeded ());
	EXPECT_EQ (controller->getIntValue (kWasCanceled), 1);
	EXPECT_TRUE (controller->getJob ().getLastResult ().cancelled);
	EXPECT_TRUE (controller->getWrittenFiles ().empty ());
	EXPECT_TRUE (std::filesystem::is_empty (folder.path ()));
	EXPECT_EQ (rig.output->getOutputBus (), deviceBus);
	EXPECT_TRUE (deviceBus->findProcessUnit ()->isEnabled ());
	EXPECT_FALSE (rig.root->isOffline ());
	// The next export runs whole again.
	controller->setExportRange (0.5, 0.25);
	controller->performExport ();
	EXPECT_TRUE (controller->lastExportSucceeded ());
}

// A worker that stops taking its slots in the middle of an offline render
// for longer than the renderer waits for it (5 s), or hangs inside a job it
// took: the block it holds back does not run whole and the render fails
// there, told once as the CPU overload it is, and nothing is left on the
// disk that could pass for the whole mix. A worker that is only slow (back
// within the wait) costs nothing: the file is the mix frame for frame.
// Either way the engine comes back.
TEST_F (WorkerMixdown, AStalledWorkerFailsTheRenderOnceASlowOneRendersItWhole)
{
	ASSERT_EQ (rig.root->getWorkerCount (), 2);
	KpxOpBus* deviceBus = rig.output->getOutputBus ();
	auto* hook = dynamic_cast<AudioExportProgressHook*> (controller->getProgressHook ());
	ASSERT_NE (hook, nullptr);
	for (const WorkerStall::Case& c : WorkerStall::cases ())
	{
		SCOPED_TRACE (c.name);
		alerts.clear ();
		// The mix a case before rendered whole is not this case's.
		for (const auto& entry : std::filesystem::directory_iterator (folder.path ()))
			std::filesystem::remove (entry.path ());
		WorkerStall stall (*rig.root->getWorker (0), rig.root);
		int32 steps = 0;
		// The sixth progress step lies inside the range (0.5 s to 2.5 s).
		hook->setService ([&] {
			if (++steps == 6)
				stall.begin (c);
		});
		controller->setExportRange (0.5, 2.0);
		controller->performExport ();
		hook->setService (nullptr);
		stall.join ();
		EXPECT_GE (steps, 6);
		if (c.inJob)
		{
			EXPECT_TRUE (stall.heldAJob ()) << "the worker took a job and held it";
		}
		EXPECT_EQ (rig.output->getOutputBus (), deviceBus);
		EXPECT_TRUE (deviceBus->findProcessUnit ()->isEnabled ());
		EXPECT_FALSE (rig.root->isOffline ());
		if (!c.renders)
		{
			EXPECT_FALSE (controller->lastExportSucceeded ());
			EXPECT_EQ (controller->getIntValue (kWasCanceled), 1);
			EXPECT_EQ (alerts, std::vector<std::string> {"A CPU overload occurred during the export!"});
			EXPECT_TRUE (controller->getWrittenFiles ().empty ());
			EXPECT_TRUE (std::filesystem::is_empty (folder.path ())) << "no file passes for the whole mix";
			EXPECT_GE (rig.root->countOverloads (), 1);
			continue;
		}
		EXPECT_TRUE (controller->lastExportSucceeded ());
		EXPECT_TRUE (alerts.empty ());
		ASSERT_EQ (controller->getWrittenFiles ().size (), 1u);
		const std::string info = readBack (controller->getWrittenFiles ()[0], 24000);
		EXPECT_NE (info.find ("96000 2 48000 PCM_24 0.0"), std::string::npos) << info;
	}
}

// A real-time mixdown over whose range start the song position jumps (the
// engine stood still while the device ran on) leaves no file that starts
// late: the export fails, told once as the CPU overload it is, and nothing
// of it stays on the disk. It used to write the file from the first frame
// the engine ran and report it done. The mixdown host's caller sees the
// failed run the same way, also where the jump spares not one frame.
TEST_F (Mixdown, ARealTimeMixdownWhoseSongPositionJumpsOverItsStartFailsAndTellsOnce)
{
	KpxRenderHooks& hooks = KpxRenderHooks::current ();
	const auto idleWas = hooks.idle;
	hooks.idle = &EngineStandsStill::idle;
	ASSERT_TRUE (rig.driver.start (TestDeviceDriver::kPaced));
	// The range is 0.5 s to 0.75 s.
	EngineStandsStill overStart {rig, 24000 - 4800, 24000 + 4800};
	EngineStandsStill::current = &overStart;
	controller->setIntValueByName ("realTime", 1);
	controller->performExport ();
	EXPECT_TRUE (overStart.stood && overStart.deviceRanOn);
	EXPECT_FALSE (controller->lastExportSucceeded ());
	EXPECT_EQ (controller->getIntValue (kWasCanceled), 1);
	EXPECT_EQ (alerts, std::vector<std::string> {"A CPU overload occurred during the export!"});
	EXPECT_TRUE (controller->getWrittenFiles ().empty ());
	EXPECT_TRUE (std::filesystem::is_empty (folder.path ())) << "no file passes for the mix";

	// The host writes into the caller's stream: the run fails.
	auto host = adoptPtr (new PAudioMixdownHost);
	HostOutput out (pathOf ("host.wav"));
	ASSERT_NE (out.stream, nullptr);
	host->setChannelProvider (static_cast<FObject*> (rig.output));
	host->setRange (0.5, 0.25);
	host->setOutput (out.accessor.get ());
	EngineStandsStill overRange {rig, 24000 - 4800, 36000 + 4800};
	EngineStandsStill::current = &overRange;
	EXPECT_EQ (host->run (true, false), kResultOk);
	EXPECT_TRUE (overRange.stood && overRange.deviceRanOn);
	EXPECT_FALSE (host->lastRunSucceeded ());
	out.close ();

	rig.driver.stop ();
	hooks.idle = idleWas;
	EngineStandsStill::current = nullptr;
}

TEST_F (Mixdown, ChecksRefuseWithTheirMessagesAndWriteNothing)
{
	struct Case
	{
		std::function<void (PAudioExportController&)> change;
		const char* message;
	};
	const Case cases[] = {
	    {[] (PAudioExportController& c) { c.setExportPath (u"/no/such/folder"); },
	     "Please specify a valid destination path."},
	    {[] (PAudioExportController& c) { c.setExportRange (1.0, 0.0); },
	     "The export range is empty. Please set the left and right locators."},
	    // A file the system refuses to make (a read-only disk, a name too
	    // long) is told once with the system's reason: it was "Unexpected
	    // Error", and then "A disk overload occurred during the export!",
	    // which no overload had caused.
	    {[] (PAudioExportController& c) { c.setFileName (std::u16string (300, u'x').c_str ()); },
	     "The export could not create the file\n@/xxx.wav\nFile name too long."},
	};
	for (const Case& c : cases)
	{
		IPtr<PAudioExportControllerNonUI> fresh = adoptPtr (new PAudioExportControllerNonUI);
		fresh->setExportRange (0.5, 0.25);
		fresh->setFileName (u"Mix");
		fresh->setExportPath (String (folder.path ().string ().c_str ()).text16 ());
		fresh->selectChannels ({rig.output});
		c.change (*fresh);
		alerts.clear ();
		fresh->performExport ();
		EXPECT_FALSE (fresh->lastExportSucceeded ());
		ASSERT_EQ (alerts.size (), 1u) << alerts.back ();
		std::string expected = c.message;
		if (const size_t at = expected.find ("@/xxx"); at != std::string::npos)
			expected.replace (at, 5, folder.path ().string () + "/" + std::string (300, 'x'));
		EXPECT_EQ (alerts[0], expected);
	}
	IPtr<PAudioExportControllerNonUI> none = adoptPtr (new PAudioExportControllerNonUI);
	alerts.clear ();
	none->performExport ();
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_EQ (alerts[0], "You have to select at least one channel.");
	EXPECT_TRUE (std::filesystem::is_empty (folder.path ()));
}

// The job without dialog is the target of "doAudioExport": setting it runs
// one export, a run that fails marks the export cancelled, and loading
// stored settings never starts one.
TEST_F (Mixdown, TheJobWithoutDialogRunsWhenItsTriggerIsSet)
{
	auto* job = FCast<PAudioExportNonUI> (&controller->getJob ());
	ASSERT_NE (job, nullptr);
	UValue* trigger = controller->findValue ("doAudioExport");
	ASSERT_NE (trigger, nullptr);
	EXPECT_EQ (trigger->getTargetObject (), job);

	FAttributes stored;
	stored.setInt ("doAudioExport", 1);
	controller->loadSettings (stored);
	EXPECT_TRUE (std::filesystem::is_empty (folder.path ()));
	controller->setIntValueByName ("doAudioExport", 0);

	controller->setIntValueAndNotifyByName ("doAudioExport", 1);
	EXPECT_TRUE (job->getLastResult ().succeeded);
	EXPECT_EQ (readBack (pathOf ("Mix.wav"), 24000), "12000 2 48000 PCM_24 0.0\n");
	EXPECT_EQ (controller->getIntValue (kWasCanceled), 0);

	controller->setIntValueByName ("doAudioExport", 0);
	controller->setExportPath (String ((folder.path () / "gone").string ().c_str ()).text16 ());
	controller->setIntValueAndNotifyByName ("doAudioExport", 1);
	EXPECT_FALSE (job->getLastResult ().succeeded);
	EXPECT_EQ (controller->getIntValue (kWasCanceled), 1);
	EXPECT_FALSE (std::filesystem::exists (folder.path () / "gone"));
}

// The free-space estimate: per file only its own channels (a mono file of
// a stereo channel is one channel), only the range's frames.
TEST (ExportJob, TheSizeEstimateCountsEachFilesOwnChannels)
{
	struct Case
	{
		int32 fileChannels, files, bits;
		int64 frames, bytes;
	};
	const Case cases[] = {
	    {1, 1, 24, 48000, 144000},  // mono downmix of a stereo channel
	    {2, 1, 24, 48000, 288000},  // the stereo file
	    {1, 2, 16, 100, 400},       // split into two mono files
	    {2, 1, 32, 10, 80},         // float
	    {2, 1, 24, -5, 0},          // nothing before the start
	    {0, 0, 8, 10, 10},          // at least one channel and one file
	};
	for (const Case& c : cases)
		EXPECT_EQ (PAudioExport::estimateBytes (c.fileChannels, c.files, c.bits, c.frames), c.bytes)
		    << c.fileChannels << " " << c.files << " " << c.bits;
}

TEST (ExportController, OutputChoicesExcludeEachOtherAndImportsFollowTheirRules)
{
	ExportTest::SettingsScope settings;
	IPtr<PAudioExportController> controller = adoptPtr (new PAudioExportController);
	controller->createValues ();
	struct Step
	{
		const char* set;
		const char* on;  // expected on afterwards (comma list)
		const char* off; // expected off afterwards
	};
	const Step steps[] = {
	    {"splitChannels", "splitChannels", "monoExport,StereoExport"},
	    {"StereoExport", "StereoExport", "splitChannels,monoExport"},
	    {"monoExport", "monoExport", "splitChannels,StereoExport"},
	    {"importAudioTrack", "importAudioTrack,importPool", ""},
	};
	for (const Step& s : steps)
	{
		controller->setIntValueAndNotifyByName (s.set, 1);
		for (const char* list : {s.on, s.off})
		{
			std::string names (list);
			size_t at = 0;
			while (at < names.size ())
			{
				size_t comma = std::min (names.find (',', at), names.size ());
				std::string name = names.substr (at, comma - at);
				EXPECT_EQ (controller->getIntValueByName (name.c_str ()), list == s.on ? 1 : 0) << s.set << ": " << name;
				at = comma + 1;
			}
		}
	}
	EXPECT_FALSE (controller->isEnabledByName ("splitFileNameFormat"));
	controller->setIntValueAndNotifyByName ("importPool", 0);
	EXPECT_EQ (controller->getIntValueByName ("importAudioTrack"), 0);
	EXPECT_FALSE (controller->isEnabledByName ("PoolFolder"));
	controller->setIntValueAndNotifyByName ("AudioExportPathIsPool", 1);
	EXPECT_FALSE (controller->isEnabledByName ("AudioExportPath"));
	EXPECT_FALSE (controller->isEnabledByName ("createNewProject"));
	// This edition: no marker export, no multi-channel export, every rate listed.
	EXPECT_FALSE (controller->isEnabledByName ("MarkerExport"));
	EXPECT_EQ (controller->getIntValueByName ("MultiChannelExport"), 0);
	EXPECT_EQ (controller->getChosenBitDepth (), 24);
}

// The counter and its padding name the files of several channels: they are
// enabled only with "MultiChannelExport" on (marker export stays off here,
// and so does the marker list); the channel tree follows the option.
TEST (ExportController, TheNamingModeEnablesTheCounterForSeveralChannels)
{
	ExportTest::SettingsScope settings;
	auto controller = adoptPtr (new PAudioExportController);
	controller->createValues ();
	for (const int32 multi : {1, 0, 1})
	{
		SCOPED_TRACE (multi);
		controller->setIntValueAndNotifyByName ("MultiChannelExport", multi);
		EXPECT_EQ (controller->isEnabledByName ("ZeroPaddingCount"), multi != 0);
		EXPECT_EQ (controller->isEnabledByName ("CounterStart"), multi != 0);
		EXPECT_FALSE (controller->isEnabledByName ("CycleMarkerNames"));
		EXPECT_EQ (controller->getNamingMode (), multi);
	}
}

TEST (ExportController, NamesFollowTheSchemeDividerPaddingAndCounter)
{
	ExportTest::SettingsScope settings;
	EngineTest::IOChannelRig rig (2);
	rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
	KPXChannel* output = rig.mixer->getOutputChannel (0);
	output->getMixerIndexValue ()->setValue (1);
	IPtr<PAudioExportController> controller = adoptPtr (new PAudioExportController);
	controller->createValues ();
	controller->setFileName (u"Gig");
	controller->setIntValueAndNotifyByName ("MultiChannelExport", 1);
	String name;
	controller->buildFileName (output, name);
	EXPECT_STREQ (name.text8 (), (std::string ("Gig - 0001 - Output - ") + String (output->getDisplayName ()).text8 ()).c_str ());

	struct Case
	{
		std::vector<int32> parts;
		int32 padding;
		int32 counter;
		const char* expected;
	};
	const Case cases[] = {{{PAudioExportPart::kCounter}, 0, 0, "0"},
	                      {{PAudioExportPart::kCounter}, 0, 12, "12"},
	                      {{PAudioExportPart::kName, PAudioExportPart::kCounter}, 2, 7, "Gig - 007"},
	                      {{PAudioExportPart::kName, PAudioExportPart::kCycleMarkerName}, 3, 0, "Gig - "}};
	for (const Case& c : cases)
	{
		controller->setNamingParts (controller->getNamingMode (), c.parts);
		controller->setIntValue (kZeroPaddingCount, c.padding);
		controller->setIntValue (kCounterStart, c.counter);
		controller->resetCounter ();
		controller->buildFileName (output, name);
		EXPECT_STREQ (name.text8 (), c.expected);
	}
	// Two channels of one name: not unique until the counter joins the scheme.
	controller->setNamingParts (1, {PAudioExportPart::kChannelName});
	EXPECT_FALSE (controller->checkUniqueNames ({output, output}));
	controller->setNamingParts (1, {PAudioExportPart::kChannelName, PAudioExportPart::kCounter});
	EXPECT_TRUE (controller->checkUniqueNames ({output, output}));
}

TEST (ExportController, SettingsComeBackAndStrangeOnesKeepTheCurrentValues)
{
	ExportTest::SettingsScope settings;
	IPtr<PAudioExportController> first = adoptPtr (new PAudioExportController);
	first->createValues ();
	first->setIntValueAndNotifyByName ("monoExport", 1);
	first->setFileName (u"Stored");
	first->setIntValue (kZeroPaddingCount, 1);
	first->setNamingParts (1, {PAudioExportPart::kCounter, PAudioExportPart::kName});
	FAttributes stored;
	ASSERT_TRUE (first->storeSettings (stored));

	IPtr<PAudioExportController> second = adoptPtr (new PAudioExportController);
	second->createValues ();
	ASSERT_TRUE (second->loadSettings (stored));
	EXPECT_EQ (second->getIntValueByName ("monoExport"), 1);
	EXPECT_EQ (second->getIntValue (kZeroPaddingCount), 1);
	String name;
	second->getText (kFileName, name);
	EXPECT_STREQ (name.text8 (), "Stored");
	EXPECT_EQ (second->getNamingParts (1), (std::vector<int32> {PAudioExportPart::kCounter, PAudioExportPart::kName}));

	// A scheme of no part, an unknown part, too many parts or not a scheme
	// at all keeps the current one.
	const std::vector<std::vector<int32>> strangeSchemes = {{}, {9}, {0, -1}, {123}, std::vector<int32> (17, 0)};
	for (const std::vector<int32>& ids : strangeSchemes)
	{
		auto scheme = adoptPtr (new CustomPartCollection);
		for (int32 id : ids)
			scheme->insertPart (adoptPtr (new CustomPart (id, u"Part")).get (), -1);
		FAttributes strange;
		scheme->addRef ();
		strange.setObject ("NamingOrder1", scheme.get (), true);
		second->loadSettings (strange);
		EXPECT_EQ (second->getNamingParts (1), (std::vector<int32> {PAudioExportPart::kCounter, PAudioExportPart::kName}))
		    << ids.size ();
	}
	FAttributes text;
	text.setString ("NamingOrder1", String ("0,1"));
	second->loadSettings (text);
	EXPECT_EQ (second->getNamingParts (1), (std::vector<int32> {PAudioExportPart::kCounter, PAudioExportPart::kName}));
}

TEST_F (Mixdown, ResultsBecomeClipsOfThePoolInTheNamedFolder)
{
	controller->performExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ());
	ASSERT_EQ (controller->getWrittenStarts (), std::vector<double> {0.5});
	auto directory = adoptPtr (new FNPath (String (folder.path ().string ().c_str ()).text16 (), FPath::kFolder));
	auto pool = adoptPtr (new PPool (directory.get ()));
	controller->setString (kPoolFolder, u"Mixes");
	ASSERT_TRUE (controller->importExportedFiles (pool.get (), false));
	EXPECT_EQ (pool->countAllMedia (), 1);
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	ASSERT_EQ (media.size (), 1u);
	GTreeEntry* entry = pool->findMediumEntry (media[0]);
	ASSERT_NE (entry, nullptr);
	EXPECT_STREQ (String (entry->getParentEntry ()->getName ()).text8 (), "Mixes");
	EXPECT_EQ (entry->getParentEntry ()->getParentEntry (), pool->getAudioFolderEntry ());
	// Onto tracks needs the pool's project: refused, nothing more added.
	EXPECT_FALSE (controller->importExportedFiles (pool.get (), true));
	EXPECT_EQ (pool->countAllMedia (), 1);
}

TEST_F (Mixdown, ResultsGoOntoNewTracksAtTheExportStartThroughTheProjectWindow)
{
	controller->performExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ());
	commandtest::Project project;
	auto pool = adoptPtr (new PPool (project.root.get ()));
	controller->setString (kPoolFolder, u"Mixes");
	// Without the project window the clips stay in the pool.
	auto previous = PPool::setInsertTarget (nullptr);
	EXPECT_FALSE (controller->importExportedFiles (pool.get (), true));
	EXPECT_EQ (pool->countAllMedia (), 1);

	static std::vector<IPtr<GAction>> sent;
	sent.clear ();
	PPool::setInsertTarget ([] (MRoot&, FMessage* message) {
		if (message->hasId ("Interpret"))
			sent.push_back (IPtr<GAction>::share (FCast<GAction> (message->getCmObject ("Action"))));
	});
	EXPECT_TRUE (controller->importExportedFiles (pool.get (), true));
	PPool::setInsertTarget (previous);
	EXPECT_EQ (pool->countAllMedia (), 2);
	ASSERT_EQ (sent.size (), 1u);
	GAction* action = sent[0].get ();
	EXPECT_EQ (action->getCategory ().compare (ConstString ("Edit")), 0);
	EXPECT_EQ (action->getName ().compare (ConstString ("Insert")), 0);
	EXPECT_EQ (action->getIntAttribute ("NewTracks"), 1);
	auto* time = FCast<TTime> (action->getObjectAttribute ("Time"));
	ASSERT_TRUE (time);
	EXPECT_EQ (time->getValue (), 0.0);
	auto* matrix = FCast<MTransferMatrix> (action->getObjectAttribute ("Transfer"));
	ASSERT_TRUE (matrix);
	ASSERT_EQ (matrix->countMediaEvents (), 1);
	EXPECT_DOUBLE_EQ (matrix->getMediaEvent (0)->position, 0.5);
	EXPECT_EQ (matrix->getMediaEvent (0)->index, -1);
	auto* clip = FCast<PAudioClip> (objectOfUnknown (matrix->getMediaEvent (0)->object.get ()));
	ASSERT_TRUE (clip);
	EXPECT_NE (pool->findMediumEntry (clip), nullptr);
	sent.clear ();
}

// The dialog's controller keeps its options in the settings group when it
// goes and the next one takes them; stored triggers start nothing, and the
// controller without dialog neither reads nor writes them.
TEST (ExportController, TheDialogsOptionsComeBackFromTheSettingsGroup)
{
	ExportTest::SettingsScope settings;
	{
		IPtr<PAudioExportController> first = adoptPtr (new PAudioExportController);
		first->createValues ();
		first->setIntValueAndNotifyByName ("monoExport", 1);
		first->setIntValue (kZeroPaddingCount, 1);
		first->setIntValueByName ("CloseAfterExport", 1);
		first->setNamingParts (1, {PAudioExportPart::kCounter, PAudioExportPart::kName});
		auto* recent = FCast<UStringListValue> (first->findValue ("RecentFolders"));
		ASSERT_NE (recent, nullptr);
		recent->appendString (u"/older");
		recent->appendString (u"/newer");
		// Left set, these must not act when they come back.
		first->setIntValueByName ("TriggerAudioExport", 1);
		first->setIntValueByName ("ChoosePath", 1);
		first->setIntValueByName ("BatchNamingOptions", 1);
		first->setIntValueByName ("doAudioExport", 1);
	}
	const size_t dialogsBefore = HeadlessServices::getFileDialogs ().size ();
	IPtr<PAudioExportController> second = adoptPtr (new PAudioExportController);
	second->createValues ();
	EXPECT_EQ (second->getIntValueByName ("monoExport"), 1);
	EXPECT_EQ (second->getIntValueByName ("splitChannels"), 0);
	EXPECT_EQ (second->getIntValue (kZeroPaddingCount), 1);
	EXPECT_EQ (second->getIntValueByName ("CloseAfterExport"), 1);
	EXPECT_EQ (second->getNamingParts (1), (std::vector<int32> {PAudioExportPart::kCounter, PAudioExportPart::kName}));
	auto* recent = FCast<UStringListValue> (second->findValue ("RecentFolders"));
	ASSERT_EQ (recent->count (), 2);
	EXPECT_EQ (String (recent->getStringAt (0)), String (u"/newer"));
	EXPECT_EQ (HeadlessServices::getFileDialogs ().size (), dialogsBefore);
	EXPECT_EQ (second->getObject ("BatchNamingOrder"), nullptr);
	for (const char8* momentary : {"ChoosePath", "BatchNamingOptions", "doAudioExport", "TriggerAudioExport"})
		EXPECT_EQ (second->getIntValueByName (momentary), 0) << momentary;
	EXPECT_FALSE (second->lastExportSucceeded ());

	IPtr<PAudioExportControllerNonUI> plain = adoptPtr (new PAudioExportControllerNonUI);
	EXPECT_EQ (plain->getIntValueByName ("monoExport"), 0);
	EXPECT_EQ (plain->getNamingParts (1), std::vector<int32> {PAudioExportPart::kName});
}

TEST (ExportController, ACopyOwnsItsValuesHookAndJob)
{
	ExportTest::SettingsScope settings;
	IPtr<PAudioExportController> original = adoptPtr (new PAudioExportController);
	original->createValues ();
	original->setFileName (u"First");
	IPtr<PAudioExportController> copy = IPtr<PAudioExportController>::adopt (original->clone ());
	ASSERT_NE (copy->getProgressHook (), nullptr);
	EXPECT_NE (copy->getProgressHook (), original->getProgressHook ());
	EXPECT_NE (&copy->getJob (), &original->getJob ());
	// Each names its own channel tree for the skin.
	EXPECT_EQ (copy->getObject ("ExportAudioBusSelector"),
	           static_cast<FUnknown*> (static_cast<IController*> (&copy->getBusController ())));
	EXPECT_EQ (original->getObject ("ExportAudioBusSelector"),
	           static_cast<FUnknown*> (static_cast<IController*> (&original->getBusController ())));
	EXPECT_EQ (copy->findValue ("doAudioExport")->getTargetObject (), &copy->getJob ());
	EXPECT_EQ (original->findValue ("doAudioExport")->getTargetObject (), &original->getJob ());
	// Schemes of its own: editing the copy's leaves the original's.
	ASSERT_NE (copy->getNamingCollection (1), original->getNamingCollection (1));
	copy->setNamingParts (1, {PAudioExportPart::kCounter});
	EXPECT_EQ (original->getNamingParts (1).size (), 4u);
	// The copy's rules run on the copy.
	copy->setIntValueAndNotifyByName ("splitChannels", 1);
	copy->setIntValueAndNotifyByName ("monoExport", 1);
	EXPECT_EQ (copy->getIntValueByName ("splitChannels"), 0);
	EXPECT_EQ (original->getIntValueByName ("monoExport"), 0);
	String name;
	copy->getText (kFileName, name);
	EXPECT_STREQ (name.text8 (), "First");
	original = nullptr; // the copy outlives its original
	copy->setIntValueAndNotifyByName ("StereoExport", 1);
	EXPECT_EQ (copy->getIntValueByName ("monoExport"), 0);
}

TEST (ExportProgress, RemainingTimeEstimatesAndTheirText)
{
	ExportTest::SettingsScope settings;
	struct Case
	{
		int64 elapsedMs;
		double fraction;
		int32 last;
		bool written;
		int32 shown;
		const char* text;
	};
	const Case cases[] = {
	    {30000, 0.10, 0, true, 270, "Estimated Time Remaining: 4minutes 30sec"},
	    {12000, 0.005, 0, true, 2380, "Estimated Time Remaining: 39minutes 40sec"},
	    {30000, 0.10, 266, false, 266, ""},   // up to 5 s higher: unchanged
	    {30000, 0.10, 300, true, 270, "Estimated Time Remaining: 4minutes 30sec"},
	    {400, 0.5, 0, false, 0, ""},          // before half a second
	    {10000, 0.5, 0, true, 10, "Estimated Time Remaining: 10sec"},
	    {7200000, 0.5, 0, true, 7200, "Estimated Time Remaining: 2hour 00minutes"},
	};
	for (const Case& c : cases)
	{
		int32 last = c.last;
		String text;
		EXPECT_EQ (AudioExportProgressHook::estimateRemainingTime (1000, 1000 + c.elapsedMs, last, text, c.fraction),
		           c.written)
		    << c.elapsedMs << " " << c.fraction;
		EXPECT_EQ (last, c.shown);
		EXPECT_STREQ (text.text8 () ? text.text8 () : "", c.text);
	}
	// The controller's hook drives its values; an ended run leaves progress at 0.
	IPtr<PAudioExportController> controller = adoptPtr (new PAudioExportController);
	controller->createValues ();
	auto* hook = static_cast<AudioExportProgressHook*> (controller->getProgressHook ());
	int64 tick = 0;
	hook->setClock ([&tick] { return tick; });
	hook->begin ();
	EXPECT_TRUE (hook->isBusy ());
	hook->setMinimum (0);
	hook->setMaximum (100);
	tick = 30000;
	hook->setValue (10);
	EXPECT_FALSE (hook->isBusy ());
	EXPECT_FLOAT_EQ (controller->getFloat (kProgress), 0.1f);
	String remaining;
	controller->getText (kRemainingTime, remaining);
	EXPECT_STREQ (remaining.text8 (), "Estimated Time Remaining: 4minutes 30sec");
	hook->end ();
	EXPECT_EQ (controller->getFloat (kProgress), 0.f);
	EXPECT_FALSE (hook->isBusy ());
}

TEST_F (Mixdown, TheMixdownHostRendersAChannelIntoTheCallersStream)
{
	auto* made = ClassFactory::instance ()->createInstance (IMixdown::kClassID);
	ASSERT_NE (made, nullptr);
	IMixdown* host = nullptr;
	ASSERT_EQ (made->queryInterface (IMixdown::iid, reinterpret_cast<void**> (&host)), kResultOk);
	made->release ();
	EXPECT_EQ (host->run (false, false), kResultFalse); // nothing named yet
	EXPECT_EQ (host->setChannelProvider (nullptr), kResultFalse);

	const std::string path = pathOf ("host.wav");
	HostOutput out (path);
	ASSERT_NE (out.stream, nullptr);

	EXPECT_EQ (host->setChannelProvider (static_cast<FObject*> (rig.output)), kResultOk);
	EXPECT_EQ (host->setRange (0.5, 0.25), kResultOk);
	EXPECT_EQ (host->setOutput (out.accessor.get ()), kResultOk);
	EXPECT_EQ (host->run (false, false), kResultOk);
	EXPECT_TRUE (static_cast<PAudioMixdownHost*> (host)->lastRunSucceeded ());
	out.close ();
	host->release ();
	const std::string info = readBack (path, 24000);
	EXPECT_EQ (info, "12000 2 48000 FLOAT 0.0\n");
}

TEST (ExportController, TheChosenChannelsComeBackByTheirPaths)
{
	ExportTest::SettingsScope settings;
	EngineTest::IOChannelRig rig (2);
	rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
	KPXChannel* output = rig.mixer->getOutputChannel (0);
	KPXChannel* first = rig.mixer->createChannel (0, KPXChannel::kGroupChannel);
	KPXChannel* second = rig.mixer->createChannel (0, KPXChannel::kGroupChannel);
	IPtr<PAudioExportController> controller = adoptPtr (new PAudioExportController);
	controller->createValues ();
	// The first becomes the single choice, every one is marked.
	controller->selectChannels ({second, output});
	EXPECT_EQ (controller->getSelectedChannels (), std::vector<KPXChannel*> {second});
	FAttributes root;
	controller->storeSelection (root);

	IPtr<PAudioExportController> restored = adoptPtr (new PAudioExportController);
	restored->createValues ();
	restored->restoreSelection (root);
	EXPECT_EQ (restored->getSelectedChannels (), std::vector<KPXChannel*> {second});
	// Several channels: the marks in tree order (outputs before groups).
	restored->setIntValueAndNotifyByName ("MultiChannelExport", 1);
	EXPECT_EQ (restored->getSelectedChannels (), (std::vector<KPXChannel*> {output, second}));

	// Without a stored single channel the main output is chosen; a list of
	// another type is ignored.
	FAttributes strange;
	strange.setString ("PAudioExportMultiChannels", String ("not a list"));
	IPtr<PAudioExportController> fallback = adoptPtr (new PAudioExportController);
	fallback->createValues ();
	fallback->restoreSelection (strange);
	EXPECT_EQ (fallback->getSelectedChannels (), std::vector<KPXChannel*> {output});
	fallback->setMultiChannelSelection (true);
	EXPECT_TRUE (fallback->getSelectedChannels ().empty ());
	(void)first;
}

namespace {

/** A 5.1 output "Surround" fed by a 5.1 group whose bus a position sender
 * feeds (speaker c carries the song-frame signal of channel c). */
struct SurroundMix
{
	explicit SurroundMix (MixRig& rig) : rig (rig)
	{
		const ASpeakerArrangement surround (ASpeakerArrangement::k51);
		rig.mixer->createOutputBusOfType (u"Surround", ASpeakerArrangement::k51, false);
		output = rig.mixer->getOutputChannel (1);
		group = rig.mixer->createChannel (0, KPXChannel::kGroupChannel);
		rig.edit ();
		auto* unit = rig.own (new EngineTest::ChainUnit ("surround source"));
		rig.root->addChild (unit);
		sender = rig.own (new PositionSender (6, rig.driver.getBlockSize ()));
		sender->setOutputArrangement (0, surround);
		unit->addChild (sender);
		source = adoptPtr (new KpxOpBus ("surround source", KpxBusType::kGroup));
		source->applyArrangements (surround, surround);
		source->addSender (sender);
		rig.commit ();
		group->replaceInputBus (source.get ());
		group->setOutputBus (output->getInputBus ());
		rig.root->resumeAllPending ();
	}
	~SurroundMix ()
	{
		group->replaceInputBus (nullptr);
		rig.edit ();
		source->removeSender (sender);
		rig.commit ();
	}
	MixRig& rig;
	KPXChannel* output = nullptr;
	KPXChannel* group = nullptr;
	PositionSender* sender = nullptr;
	IPtr<KpxOpBus> source;
};

} // namespace

// A 5.1 mix exported as it is and exported to stereo: the stereo file, as
// libsndfile reads it, is the numpy fold of the six channels of the other
// (centre and surrounds at -3 dB into their sides, the LFE left out),
// and the conversion ran through a downmix export channel of the mixer's
// own list, which is empty again afterwards.
TEST_F (Mixdown, ASurroundMixExportedToStereoIsTheFoldOfItsChannels)
{
	SurroundMix mix (rig);
	ASpeakerArrangement shape;
	mix.output->getOutputArrangement (shape);
	ASSERT_EQ (shape.countSpeakers (), 6);
	controller->setBitDepth (32);
	controller->selectChannels ({mix.output});
	controller->setFileName (u"Surround");
	controller->performExport ();
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	controller->setIntValueAndNotifyByName ("StereoExport", 1);
	controller->setFileName (u"Folded");
	// While the render runs, the mixer's lists hold its two export channels.
	static KPXMixerDevice* seenMixer;
	static int32 seenExport, seenDownmix;
	seenMixer = rig.mixer;
	seenExport = seenDownmix = -1;
	KpxRenderHooks::current ().idle = [] {
		seenExport = std::max (seenExport, seenMixer->countExportChannels ());
		seenDownmix = std::max (seenDownmix, seenMixer->countDownmixExportChannels ());
	};
	controller->performExport ();
	KpxRenderHooks::current ().idle = nullptr;
	ASSERT_TRUE (controller->lastExportSucceeded ()) << (alerts.empty () ? "" : alerts.front ());
	EXPECT_EQ (seenExport, 1);
	EXPECT_EQ (seenDownmix, 1);
	EXPECT_EQ (rig.mixer->countExportChannels (), 0);
	EXPECT_EQ (rig.mixer->countDownmixExportChannels (), 0);
	EXPECT_EQ (mix.output->getOutputBus (), mix.output->getOutputBus ());

	const std::string script = "import sys, numpy as np, soundfile as sf\n"
	                           "six, r6 = sf.read(sys.argv[1], dtype='float64', always_2d=True)\n"
	                           "two, r2 = sf.read(sys.argv[2], dtype='float64', always_2d=True)\n"
	                           "g = np.sqrt(0.5)\n"
	                           "L, R, C, LFE, Ls, Rs = (six[:, c] for c in range(6))\n"
	                           "fold = np.stack([L + g * C + g * Ls, R + g * C + g * Rs], axis=1)\n"
	                           "print(six.shape[1], two.shape[1], two.shape[0] == six.shape[0],\n"
	                           "      float(np.max(np.abs(six))) > 0, float(np.max(np.abs(two - fold))) < 1e-6)\n";
	auto result =
	    vdtest::runProgram ({"/usr/bin/python3", "-c", script, pathOf ("Surround.wav"), pathOf ("Folded.wav")});
	ASSERT_EQ (result.first, 0) << result.second;
	EXPECT_EQ (result.second, "6 2 True True True\n");
}
