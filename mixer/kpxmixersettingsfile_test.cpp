// Mixer-settings files: the layout an independent reader walks, saving and
// loading all or the selected channels, and files that are refused whole
// (a wrong form, a kind mismatch) or end early (unknown chunks, sizes past
// the file) without touching what they do not reach.
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/testsupport/iochannelrig.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "framework/documents/gapplication.h"
#include "framework/documents/gdocument.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/filedialog.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"
#include "transport/transport_testsupport.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace EngineTest;

namespace {

/** A stereo input, two audio channels and a stereo output: four channels
 * in mixer order (input, audio, audio, output). */
struct SettingsFile : ::testing::Test
{
	IOChannelRig rig {2};
	KPXMixerDevice& mixer = *rig.mixer;

	void SetUp () override
	{
		ASSERT_NE (mixer.createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true), nullptr);
		ASSERT_NE (mixer.createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true), nullptr);
		ASSERT_NE (mixer.createChannel (1, KPXChannel::kAudioChannel), nullptr);
		ASSERT_NE (mixer.createChannel (2, KPXChannel::kAudioChannel), nullptr);
		rig.root->resumeAllPending ();
		ASSERT_EQ (mixer.countAllChannels (), 4);
	}
	void TearDown () override { rig.root->resumeAllPending (); }
	KPXChannel* at (int32 index) const { return mixer.getChannel (index); }
	static float gainOf (KPXChannel* channel) { return channel->getVolumeValue ().getGain (); }
	void setGains (float gain)
	{
		for (int32 i = 0; i < 4; i++)
			at (i)->getVolumeValue ().setGain (gain);
	}
	static std::vector<uint8> bytesOf (FMemoryStream& stream)
	{
		auto* data = reinterpret_cast<const uint8*> (stream.getData ());
		return std::vector<uint8> (data, data + stream.getSize ());
	}
	int32 read (const std::vector<uint8>& bytes, bool selectedOnly, String& refusal)
	{
		auto stream = adoptPtr (new FMemoryStream);
		stream->writeBytes (bytes.data (), int32 (bytes.size ()));
		stream->rewind ();
		return mixer.readSettingsFile (*stream, selectedOnly, refusal);
	}
	std::vector<uint8> save (bool selectedOnly, int32 expected)
	{
		auto stream = adoptPtr (new FMemoryStream);
		EXPECT_EQ (mixer.writeSettingsFile (*stream, selectedOnly), expected);
		return bytesOf (*stream);
	}
	static void putInt (std::vector<uint8>& bytes, size_t at, int32 value)
	{
		for (int32 i = 0; i < 4; i++)
			bytes[at + size_t (i)] = uint8 (uint32 (value) >> (24 - 8 * i));
	}
	static int32 getInt (const std::vector<uint8>& bytes, size_t at)
	{
		return int32 (uint32 (bytes[at]) << 24 | uint32 (bytes[at + 1]) << 16 | uint32 (bytes[at + 2]) << 8 |
		              uint32 (bytes[at + 3]));
	}
	/** The offsets of the chunks after the form header. */
	static std::vector<size_t> chunksOf (const std::vector<uint8>& bytes)
	{
		std::vector<size_t> offsets;
		for (size_t at = 12; at + 8 <= bytes.size (); at += 8 + size_t (getInt (bytes, at + 4)))
			offsets.push_back (at);
		return offsets;
	}
};

} // namespace

TEST_F (SettingsFile, AllChannelsAreWrittenAsAnIndependentReaderWalksThem)
{
	at (1)->getVolumeValue ().setGain (0.25f);
	at (3)->getVolumeValue ().setGain (0.5f);
	const std::vector<uint8> bytes = save (false, 4);
	ASSERT_GT (bytes.size (), 12u);
	EXPECT_EQ (std::string (bytes.begin (), bytes.begin () + 4), "RIFF");
	EXPECT_EQ (getInt (bytes, 4), int32 (bytes.size ()) - 12);
	EXPECT_EQ (std::string (bytes.begin () + 8, bytes.begin () + 12), "KPMQ");

	// Python's own chunk reader, big-endian without pad bytes, walks the
	// chunks after the form header to the last byte of the file.
	vdtest::TempFolder folder;
	const std::string file = folder.file ("All.kpq");
	std::ofstream (file, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
	const std::string script =
	    "import sys, os, struct, warnings\n"
	    "warnings.simplefilter('ignore')\n"
	    "import chunk\n"
	    "f = open(sys.argv[1], 'rb')\n"
	    "magic, size, form = struct.unpack('>4sI4s', f.read(12))\n"
	    "assert magic == b'RIFF' and form == b'KPMQ' and size == os.path.getsize(sys.argv[1]) - 12, (magic, size)\n"
	    "while True:\n"
	    "    try:\n"
	    "        c = chunk.Chunk(f, bigendian=True, align=False)\n"
	    "    except EOFError:\n"
	    "        break\n"
	    "    kind = struct.unpack('>i', c.read(4))[0]\n"
	    "    print(c.getname().decode(), kind, c.getsize())\n"
	    "    c.skip()\n"
	    "assert f.tell() == os.path.getsize(sys.argv[1])\n";
	const auto [status, output] = vdtest::runProgram ({"/usr/bin/python3", "-c", script, file});
	ASSERT_EQ (status, 0) << output;
	std::string expected;
	for (size_t at : chunksOf (bytes))
		expected += "CHA2 " + std::to_string (getInt (bytes, at + 8)) + " " + std::to_string (getInt (bytes, at + 4)) + "\n";
	EXPECT_EQ (output, expected);
	EXPECT_EQ (expected.substr (0, 7), "CHA2 7 ");
	EXPECT_NE (expected.find ("\nCHA2 8 "), std::string::npos);

	// Back into the same channels: the names stay, the faders come back.
	setGains (1.f);
	at (1)->setDisplayName (u"Lead Vocal");
	String refusal;
	EXPECT_EQ (read (bytes, false, refusal), 4);
	EXPECT_TRUE (refusal.isEmpty ());
	EXPECT_NEAR (gainOf (at (1)), 0.25f, 1e-4f);
	EXPECT_NEAR (gainOf (at (2)), 1.f, 1e-4f);
	EXPECT_NEAR (gainOf (at (3)), 0.5f, 1e-4f);
	EXPECT_EQ (String (at (1)->getDisplayName ()), String (u"Lead Vocal"));
}

TEST_F (SettingsFile, SelectedChannelsGoIntoTheSelectedOnesInOrder)
{
	// None selected: nothing written.
	EXPECT_EQ (save (true, 0).size (), 12u);

	at (1)->getVolumeValue ().setGain (0.25f);
	at (2)->getVolumeValue ().setGain (0.125f);
	setMixerChannelSelected (at (1), true, false);
	setMixerChannelSelected (at (2), true, false);
	const std::vector<uint8> two = save (true, 2);
	ASSERT_EQ (chunksOf (two).size (), 2u);

	// Into one selected channel: the first chunk only, quietly.
	setGains (1.f);
	setMixerChannelSelected (at (1), false, false);
	String refusal;
	EXPECT_EQ (read (two, true, refusal), 1);
	EXPECT_TRUE (refusal.isEmpty ());
	EXPECT_NEAR (gainOf (at (2)), 0.25f, 1e-4f);
	EXPECT_NEAR (gainOf (at (1)), 1.f, 1e-4f);
}

TEST_F (SettingsFile, RefusedFilesChangeNothingAndShortOnesStopWhereTheyEnd)
{
	at (1)->getVolumeValue ().setGain (0.25f);
	at (2)->getVolumeValue ().setGain (0.125f);
	const std::vector<uint8> all = save (false, 4);
	const std::vector<size_t> chunks = chunksOf (all);
	ASSERT_EQ (chunks.size (), 4u);
	String refusal;

	// A valid container of another form.
	std::vector<uint8> other = all;
	std::memcpy (other.data () + 8, "WAVE", 4);
	setGains (1.f);
	EXPECT_EQ (read (other, false, refusal), -1);
	EXPECT_EQ (refusal, String (u"The file could not be opened because it contains invalid data."));
	EXPECT_NEAR (gainOf (at (1)), 1.f, 1e-4f);

	// A kind mismatch in the third chunk: the first two are not loaded
	// either, and the alert names both kinds.
	std::vector<uint8> mismatch = all;
	putInt (mismatch, chunks[2] + 8, KPXChannel::kGroupChannel);
	EXPECT_EQ (read (mismatch, false, refusal), -1);
	EXPECT_EQ (refusal, String (u"Cannot load settings of a channel \"Group Channel\" into a channel \"Audio 2\": "
	                            u"Channel Type Mismatch."));
	EXPECT_NEAR (gainOf (at (1)), 1.f, 1e-4f);

	// Kind -1 loads into any channel.
	std::vector<uint8> any = all;
	putInt (any, chunks[0] + 8, -1);
	EXPECT_EQ (read (any, false, refusal), 4);
	EXPECT_NEAR (gainOf (at (1)), 0.25f, 1e-4f);

	struct Case
	{
		const char8* what;
		std::vector<uint8> bytes;
		int32 applied;
	};
	std::vector<uint8> unknown = all;
	std::memcpy (unknown.data () + chunks[2], "JUNK", 4);
	std::vector<uint8> pastTheEnd = all;
	putInt (pastTheEnd, chunks[1] + 4, 0x7fffffff);
	std::vector<uint8> cut (all.begin (), all.begin () + long (chunks[3] + 20));
	std::vector<uint8> tiny = all;
	putInt (tiny, chunks[0] + 4, 2);
	const Case cases[] = {{"an unknown chunk id", unknown, 2},
	                      {"a size past the file", pastTheEnd, 1},
	                      {"a file cut inside the last chunk", cut, 3},
	                      {"a chunk too small for its kind", tiny, 0}};
	for (const Case& c : cases)
	{
		setGains (1.f);
		EXPECT_EQ (read (c.bytes, false, refusal), c.applied) << c.what;
		EXPECT_TRUE (refusal.isEmpty ()) << c.what;
		EXPECT_NEAR (gainOf (at (1)), c.applied > 1 ? 0.25f : 1.f, 1e-4f) << c.what;
		EXPECT_NEAR (gainOf (at (2)), c.applied > 2 ? 0.125f : 1.f, 1e-4f) << c.what;
	}
}

TEST_F (SettingsFile, MixerCommandsMoveEveryChannelsMeterPoint)
{
	struct Case
	{
		const char8* command;
		int32 position;
		int32 meter; ///< where the channels' processing meters then
	};
	const Case cases[] = {{"Meters: Pre Fader", 3, KpxProcessChannel::kOutputMeter},
	                      {"Meters: Input", 0, KpxProcessChannel::kInputMeter},
	                      {"Meters: Post Fader", 2, KpxProcessChannel::kPostFaderMeter},
	                      {"Meters: Post Panner", 1, KpxProcessChannel::kOutputMeter}};
	for (const Case& c : cases)
	{
		EXPECT_EQ (mixer.interpretCommand (c.command, false), 1) << c.command;
		EXPECT_EQ (mixer.interpretCommand (c.command, true), 1) << c.command;
		EXPECT_EQ (mixer.getMeterPositionValue ().getValue (), c.position) << c.command;
		for (int32 i = 0; i < 4; i++)
		{
			EXPECT_EQ (at (i)->findValue ("vuSelect")->getValue (), c.position) << c.command << " " << i;
			ASSERT_TRUE (at (i)->getProcessChannel ());
			EXPECT_EQ (at (i)->getProcessChannel ()->getMeterPosition (), c.meter) << c.command << " " << i;
			EXPECT_EQ (at (i)->getMeterLevels ().countMeters (), at (i)->getMeterCountValue ().getValue ());
		}
	}
	// The same through the parameter path (a remote or automation change).
	EXPECT_TRUE (at (0)->onParameterChanged (KPXChannel::kVuSelectTag, 2));
	EXPECT_EQ (at (0)->getProcessChannel ()->getMeterPosition (), KpxProcessChannel::kPostFaderMeter);
	EXPECT_EQ (at (0)->findValue ("vuSelect")->getValue (), 2);
	// Hold Peaks toggles; the file commands are the mixer's; others are not.
	UValue* hold = mixer.getParameterValue (KPXMixerDevice::kMeterHoldTag);
	ASSERT_NE (hold, nullptr);
	const int32 before = hold->getValue ();
	EXPECT_EQ (mixer.interpretCommand ("Meters: Hold Peaks", true), 1);
	EXPECT_NE (hold->getValue (), before);
	EXPECT_EQ (mixer.interpretCommand ("File: Load All Mixer Settings", false), 1);
	EXPECT_EQ (mixer.interpretCommand ("Meters: Sideways", false), 0);
	// The selected channels' two stand greyed until a channel is selected.
	for (const bool selected : {false, true})
	{
		setMixerChannelSelected (at (1), selected, false);
		for (const char8* command : {"File: Save Selected Channels", "File: Load Selected Channels"})
			EXPECT_EQ (mixer.interpretCommand (command, false), selected ? 1 : -1) << command << " " << selected;
		EXPECT_EQ (mixer.interpretCommand ("File: Save All Mixer Settings", false), 1);
	}
	setMixerChannelSelected (at (1), false, false);
	EXPECT_EQ (mixer.interpretCommand (nullptr, true), 0);
}

namespace {

/** The file dialogs answer one file; the alerts are kept. Both restored. */
struct DialogAndAlerts
{
	static std::string& answer ()
	{
		static std::string path;
		return path;
	}
	static int32& dialogs ()
	{
		static int32 count = 0;
		return count;
	}
	static std::vector<std::u16string>& alerts ()
	{
		static std::vector<std::u16string> told;
		return told;
	}
	FileDialogRunner previousDialog = getFileDialogRunner ();
	KindAlertHandler previousAlert = nullptr;
	explicit DialogAndAlerts (const std::string& path)
	{
		answer () = path;
		dialogs () = 0;
		alerts ().clear ();
		titles ().clear ();
		setFileDialogRunner (&run);
		previousAlert = setKindAlertHandler (&alert);
	}
	~DialogAndAlerts ()
	{
		setFileDialogRunner (previousDialog);
		setKindAlertHandler (previousAlert);
	}
	DialogAndAlerts (const DialogAndAlerts&) = delete;
	DialogAndAlerts& operator= (const DialogAndAlerts&) = delete;
	/** The folder the last dialog started in ("" for the dialog's own choice). */
	static std::string& started ()
	{
		static std::string folder;
		return folder;
	}
	/** Each dialog's title, in order. */
	static std::vector<std::u16string>& titles ()
	{
		static std::vector<std::u16string> shown;
		return shown;
	}
	static int32 run (const FileDialogRequest& request, CmContainer& chosen, int32&)
	{
		dialogs ()++;
		titles ().push_back (request.title ? request.title : u"");
		if (answer ().empty ())
			return 0; // cancelled
		started ().clear ();
		if (request.startFolder)
		{
			String text;
			request.startFolder->getFullPath (text);
			text.toMultiByte ();
			started () = std::filesystem::path (text.text8 ()).lexically_normal ().string ();
			while (started ().size () > 1 && started ().back () == '/')
				started ().pop_back ();
		}
		auto* path = new FNPath (FPath::kFile);
		path->setNativePath (answer ().c_str ());
		path->setKind (FPath::kFile);
		chosen.add (path);
		return 1;
	}
	static int32 alert (const char16* message, AlertKind, const char16*, const char16*, const char16*, bool*)
	{
		alerts ().push_back (message ? message : u"");
		return 1;
	}
};

} // namespace

// Loading while a take records is refused before the dialog and told once:
// the channels the takes come in through keep their inserts and faders.
// Once the recording stops the same load acts. Saving stays possible.
TEST_F (SettingsFile, LoadIsRefusedWhileATakeRecords)
{
	vdtest::TempFolder folder;
	const std::string file = (folder.path () / "mix.kpq").string ();
	DialogAndAlerts dialog (file);
	setGains (0.5f);
	mixer.runSettingsFileCommand (KPXMixerDevice::kSaveAllMixerSettings);
	ASSERT_TRUE (std::filesystem::exists (file));
	EXPECT_TRUE (DialogAndAlerts::alerts ().empty ());
	setGains (0.25f);

	transporttest::Rig transport;
	ASSERT_EQ (TGTransport::current (), transport.transport.get ());
	transport.transport->start ();
	transport.runUntil (1.1);
	ASSERT_TRUE (transport.transport->punchIn (transport.now ()));
	transport.runUntil (1.2);
	ASSERT_TRUE (transport.transport->isRecording ());
	ASSERT_TRUE (KPXMixerDevice::isRecordingNow ());
	const int32 dialogsBefore = DialogAndAlerts::dialogs ();
	mixer.runSettingsFileCommand (KPXMixerDevice::kLoadAllMixerSettings);
	EXPECT_EQ (DialogAndAlerts::dialogs (), dialogsBefore);
	ASSERT_EQ (DialogAndAlerts::alerts ().size (), 1u);
	EXPECT_EQ (DialogAndAlerts::alerts ()[0], u"A recording is running. Stop it before you load mixer settings.");
	for (int32 i = 0; i < 4; i++)
		EXPECT_FLOAT_EQ (gainOf (at (i)), 0.25f) << i;
	// With the program's refusal teller installed, the refusal is its: no
	// alert (whose modal loop kept the stop key from the take).
	static std::vector<std::u16string> refused;
	refused.clear ();
	DialogAndAlerts::alerts ().clear ();
	const KPXMixerDevice::RefusalTeller before =
	    KPXMixerDevice::setRecordingRefusalTeller ([] (const char16* text) { refused.push_back (text ? text : u""); });
	mixer.runSettingsFileCommand (KPXMixerDevice::kLoadAllMixerSettings);
	KPXMixerDevice::setRecordingRefusalTeller (before);
	EXPECT_EQ (DialogAndAlerts::dialogs (), dialogsBefore);
	EXPECT_TRUE (DialogAndAlerts::alerts ().empty ());
	EXPECT_EQ (refused, (std::vector<std::u16string> {u"A recording is running. Stop it before you load mixer settings."}));

	transport.transport->stop ();
	transport.runUntil (1.5);
	ASSERT_FALSE (transport.transport->isRecording ());
	DialogAndAlerts::alerts ().clear ();
	mixer.runSettingsFileCommand (KPXMixerDevice::kLoadAllMixerSettings);
	EXPECT_TRUE (DialogAndAlerts::alerts ().empty ());
	for (int32 i = 0; i < 4; i++)
		EXPECT_FLOAT_EQ (gainOf (at (i)), 0.5f) << i;
}

namespace {

/** An audio channel whose settings do not store (a part of it refused). */
class RefusingChannel : public KPXChannel
{
public:
	RefusingChannel () : KPXChannel ("Refusing", KPXChannel::kAudioChannel) {}
	bool storeAttributes (FAttributes&) override { return false; }
};

} // namespace

// A channel that cannot store its settings fails the save, told in the
// save's own alert; the file saved before stays as it was. Before, the
// save ended silently, as if it had been written.
TEST_F (SettingsFile, AChannelThatCannotStoreItsSettingsFailsTheSaveTold)
{
	vdtest::TempFolder folder;
	const std::string file = (folder.path () / "mix.kpq").string ();
	DialogAndAlerts dialog (file);
	mixer.runSettingsFileCommand (KPXMixerDevice::kSaveAllMixerSettings);
	ASSERT_TRUE (std::filesystem::exists (file));
	ASSERT_TRUE (DialogAndAlerts::alerts ().empty ());
	const auto before = std::filesystem::file_size (file);

	auto* refusing = new RefusingChannel; // the mixer takes it, and frees it as it removes it
	ASSERT_TRUE (mixer.addChannel (refusing));
	mixer.runSettingsFileCommand (KPXMixerDevice::kSaveAllMixerSettings);
	EXPECT_TRUE (mixer.removeChannel (refusing));
	ASSERT_EQ (DialogAndAlerts::alerts ().size (), 1u);
	EXPECT_EQ (DialogAndAlerts::alerts ()[0], u"The mixer settings could not be saved to \"mix.kpq\".");
	EXPECT_EQ (std::filesystem::file_size (file), before);
	EXPECT_FALSE (std::filesystem::exists (file + ".saving"));
}

namespace {

/** A document application whose open project lies at a path. */
struct ProjectApplication : GApplication
{
	IPtr<GDocument> document = adoptPtr (new GDocument);
	explicit ProjectApplication (const std::string& project) : GApplication (1, "Settings")
	{
		auto path = adoptPtr (new FNPath (FPath::kFile));
		path->setNativePath (project.c_str ());
		path->setKind (FPath::kFile);
		document->setPath (path.get ());
	}
	GDocument* getActiveDocument () override { return document.get (); }
};

} // namespace

// The settings dialogs start where settings were last saved or loaded, so
// the load finds the file just saved; with nothing remembered, or the
// remembered folder gone, in the open project's folder. Before, the save
// remembered nothing and the load opened on the dialog's own choice.
TEST_F (SettingsFile, TheDialogsStartWhereSettingsWereLastSavedElseInTheProject)
{
	FDefaultPool::instance ().removeGroup ("Default Paths", 0);
	vdtest::TempFolder folder;
	const std::filesystem::path saved = folder.path () / "Mixes";
	const std::filesystem::path project = folder.path () / "Gig";
	std::filesystem::create_directories (saved);
	std::filesystem::create_directories (project);
	DialogAndAlerts dialog ((saved / "mix.kpq").string ());
	{
		mixer.runSettingsFileCommand (KPXMixerDevice::kSaveAllMixerSettings);
		EXPECT_EQ (DialogAndAlerts::started (), "") << "nothing remembered, no project";
		mixer.runSettingsFileCommand (KPXMixerDevice::kLoadAllMixerSettings);
		EXPECT_EQ (DialogAndAlerts::started (), saved.lexically_normal ().string ()) << "where it was saved";
		mixer.runSettingsFileCommand (KPXMixerDevice::kSaveSelectedChannels);
		EXPECT_EQ (DialogAndAlerts::started (), saved.lexically_normal ().string ());
	}
	ProjectApplication application ((project / "Gig.vxpr").string ());
	mixer.runSettingsFileCommand (KPXMixerDevice::kLoadSelectedChannels);
	EXPECT_EQ (DialogAndAlerts::started (), saved.lexically_normal ().string ()) << "the folder remembered first";
	std::filesystem::remove_all (saved);
	mixer.runSettingsFileCommand (KPXMixerDevice::kLoadAllMixerSettings);
	EXPECT_EQ (DialogAndAlerts::started (), project.lexically_normal ().string ()) << "the remembered one gone";
	FDefaultPool::instance ().removeGroup ("Default Paths", 0);
}

// Each command's dialog is titled by what it saves or loads (cancelled
// here: nothing written, nothing told).
TEST_F (SettingsFile, EachCommandsDialogSaysWhatItSavesOrLoads)
{
	DialogAndAlerts dialog ("");
	for (const int32 mode : {KPXMixerDevice::kSaveSelectedChannels, KPXMixerDevice::kLoadSelectedChannels,
	                         KPXMixerDevice::kSaveInstruments, KPXMixerDevice::kLoadInstruments,
	                         KPXMixerDevice::kSaveAllMixerSettings, KPXMixerDevice::kLoadAllMixerSettings})
		mixer.runSettingsFileCommand (mode);
	EXPECT_EQ (DialogAndAlerts::titles (),
	           (std::vector<std::u16string> {u"Save Selected Channels", u"Load Selected Channels", u"Save KPX Synths",
	                                         u"Load KPX Synths", u"Save All Mixer Settings", u"Load All Mixer Settings"}));
	EXPECT_TRUE (DialogAndAlerts::alerts ().empty ());
}
