// Projects of older program versions: a project file read as the program
// reads it, then converted as an old project is (the device links renamed,
// then, with the project active and a small mixer of instrument channels,
// instrument slots and effect returns, the automation re-pointed, filed into
// device folders, made where missing and deleted where unresolved).
//
// With mode bit 2 the program's own conversion mixer answers instead, over
// a real mixer of two instrument (synth) channels, two effect returns with
// a plug-in in their first insert slots and an output channel: the older
// mixer records (the automation tracks' old paths and port numbers) are
// resolved against the mixer's channels, and whatever cannot be is told
// through the alert handler (answered at once).
//
// Input: one mode byte (bit 1: the file's extension is "zpr" instead of
// "vxpr"; bit 2: the program's conversion mixer), then the file's bytes.
#include "fuzztarget.h"
#include "fuzzobjects.h"

#include "app/project/oldprojectconversion.h"
#include "app/project/pconversionmixer.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fmessenger.h"
#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/slottestdevice.h"
#include "app/project/pappversion.h"
#include "app/project/parrangement.h"
#include "app/project/projectfile.h"
#include "core/iptr.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtracklist.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include <memory>
#include <string>
#include <vector>

namespace oldproject_fuzz {

struct OldFuzzDevice : FObject
{
	const char8* name;
	int32 kind;
	OldFuzzDevice (const char8* name, int32 kind) : name (name), kind (kind) {}
};

// Two instrument channels, two slots of one name, two effect returns (one
// taken per run and given back) and an output channel.
struct OldFuzzMixer : OldProjects::IConversionMixer
{
	OldFuzzDevice channels[2] = {{"Synth 01", 4}, {"Piano", 4}};
	OldFuzzDevice slots[2] = {{"Synth", 5}, {"Synth", 5}};
	OldFuzzDevice returns[2] = {{"FX 1", 7}, {"FX 2", 7}};
	OldFuzzDevice output {"Stereo Out", 3};
	std::vector<OldFuzzDevice*> pending;

	static OldFuzzDevice* of (FUnknown* device) { return static_cast<OldFuzzDevice*> (static_cast<FObject*> (device)); }
	int32 countInstrumentChannels () override { return 2; }
	FUnknown* getInstrumentChannel (int32 i) override { return static_cast<FObject*> (&channels[i]); }
	int32 countInstrumentSlots () override { return 2; }
	FUnknown* getSlotInstrument (int32 i) override { return static_cast<FObject*> (&slots[i]); }
	int32 countPendingEffectReturns () override { return int32 (pending.size ()); }
	FUnknown* getPendingEffectReturn (int32 i) override { return static_cast<FObject*> (pending[size_t (i)]); }
	void removePendingEffectReturn (FUnknown* channel) override
	{
		for (auto it = pending.begin (); it != pending.end (); ++it)
			if (static_cast<FObject*> (*it) == channel)
			{
				pending.erase (it);
				return;
			}
	}
	String getFirstInsertName (FUnknown* channel) override { return String (of (channel) == &returns[0] ? "Reverb" : "Chorus"); }
	FUnknown* getOutputChannel () override { return static_cast<FObject*> (&output); }
	String getName (FUnknown* device) override { return String (of (device)->name); }
	String getPath (FUnknown* device) override { return String (of (device)->name); }
	int32 getDeviceKind (FUnknown* device) override { return of (device)->kind; }
};

/** A real mixer for the program's conversion mixer; everything
 * process-wide it moves is put back when it goes. */
struct OldMixerScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	AlertHandler previousAlert = setAlertHandler ([] (const char16*, const char16*, const char16*, const char16*, int32) {
		return int32 (1);
	});
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	std::vector<IPtr<EngineTest::SlotTestDevice>> plugins;

	OldMixerScene ()
	{
		for (const char16* name : {u"Synth 01", u"Piano"})
			mixer->createChannel (0, KPXChannel::kSynthChannel)->setDisplayName (name);
		for (const char16* name : {u"Reverb", u"Chorus"})
		{
			KPXChannel* channel = mixer->createChannel (0, KPXChannel::kEffectChannel);
			auto plugin = IPtr<EngineTest::SlotTestDevice>::adopt (new EngineTest::SlotTestDevice);
			plugin->setDisplayName (name);
			channel->getInsertFolder ()->getSlot (0)->setDevice (plugin.get (), true);
			plugins.push_back (plugin);
		}
		mixer->createOutputBus (u"Stereo Out", ASpeakerArrangement (ASpeakerArrangement::kStereo), false);
	}
	~OldMixerScene ()
	{
		PConversionMixer::instance ().reset ();
		mixer->release ();
		root->release ();
		plugins.clear ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
		setAlertHandler (previousAlert);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes bytes = input.rest ();
	bytes.push_back (0);
	MProject project;
	MProject* previousProject = MProject::install (&project);
	OldFuzzMixer mixer;
	mixer.pending = {&mixer.returns[0], &mixer.returns[1]};
	std::unique_ptr<OldMixerScene> scene (mode & 4 ? new OldMixerScene : nullptr);
	OldProjects::IConversionMixer* previousMixer = std::exchange (
	    OldProjects::conversionMixer (), scene ? static_cast<OldProjects::IConversionMixer*> (&PConversionMixer::instance ()) : &mixer);
	{
		FMemoryStream stream (bytes.data (), int64 (bytes.size ()) - 1);
		ProjectFile::ReadResult read =
		    ProjectFile::read (stream, (mode & 2) ? u"zpr" : u"vxpr", [] (PAppVersion*) { return true; }, nullptr);
		if (read.document && read.document->getRoot ())
		{
			OldProjects::convertOldDeviceLinks (*read.document);
			if (project.setActiveRoot (read.document->getRoot ()))
				read.document->runPendingConversion ();
			FMemoryStream out;
			auto version = adoptPtr (new PAppVersion (u"Velora Dozu", u"Version 1.1.1", 400, u""));
			ProjectFile::WriteParts parts;
			parts.version = version.get ();
			ProjectFile::writeBinary (out, *read.document, parts);
		}
	}
	OldProjects::conversionMixer () = previousMixer;
	scene = nullptr;
	MProject::install (previousProject);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	MProject project;
	MProject* previousProject = MProject::install (&project);
	{
		auto document = adoptPtr (new PArrangement (nullptr));
		MRoot* root = document->getRoot ();
		root->setSetupAttributes (adoptPtr (new FAttributes).get ());
		struct Old
		{
			int16 type;
			const char8* path;
			const char8* port;
			int32 number;
		};
		for (const Old& old : {Old{0, "KPX Mixer", "", 0}, Old{0, "KPX Mixer\\Channels\\Synth 01", "", 0},
		                       Old{0, "KPX Effects\\Env\xEDos\\Reverb 1", "", 0}, Old{0, "KPX Effects\\KPX Synths\\Synth2", "", 0},
		                       Old{0, "KPX Effects\\Master Inserts\\Limiter", "", 0}, Old{4, "", "", 0x6000001},
		                       Old{3, "KPXSynthDevice", "Synth Device 3", 0}, Old{0, "KPX Effects", "", 0}})
		{
			MTrackConnection connection (old.path);
			connection.type = old.type;
			connection.portName = old.port;
			connection.channelId = old.number;
			root->getTrackList ()->insertChild (new MDeviceTrackEvent (root, connection, 0));
		}
		auto version = adoptPtr (new PAppVersion (u"Velora Dozu", u"Version 1.0", 150, u""));
		ProjectFile::WriteParts parts;
		parts.version = version.get ();
		for (ProjectFile::Form form : {ProjectFile::kBinaryForm, ProjectFile::kXmlForm})
		{
			FMemoryStream file;
			if (form == ProjectFile::kXmlForm)
				ProjectFile::writeXml (file, *document, parts);
			else
				ProjectFile::writeBinary (file, *document, parts);
			for (const uint8_t mode : {uint8_t (0), uint8_t (4)})
			{
				FMemoryStream stream;
				stream.writeRaw (&mode, 1);
				stream.writeRaw (file.getData (), file.getSize ());
				seeds.push_back (vdfuzz::bytesOf (stream));
			}
		}
	}
	MProject::install (previousProject);
}

} // namespace oldproject_fuzz

VD_FUZZ_TARGET (oldproject, oldproject_fuzz::fuzzOne, oldproject_fuzz::writeSeeds)
