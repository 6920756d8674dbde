// Projects of older program versions: a project file read as the program
// reads it, then converted as an old project is (the device links renamed,
// then, with the project active and a small mixer of instrument channels,
// instrument slots and effect returns, the automation re-pointed, filed into
// device folders, made where missing and deleted where unresolved).
//
// Input: one mode byte (bit 1: the file's extension is "zpr" instead of
// "vxpr"), then the file's bytes.
#include "fuzztarget.h"
#include "fuzzobjects.h"

#include "app/project/oldprojectconversion.h"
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
	OldProjects::IConversionMixer* previousMixer = std::exchange (OldProjects::conversionMixer (), &mixer);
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
			FMemoryStream stream;
			const uint8_t mode = 0;
			stream.writeRaw (&mode, 1);
			FMemoryStream file;
			if (form == ProjectFile::kXmlForm)
				ProjectFile::writeXml (file, *document, parts);
			else
				ProjectFile::writeBinary (file, *document, parts);
			stream.writeRaw (file.getData (), file.getSize ());
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
	}
	MProject::install (previousProject);
}

} // namespace oldproject_fuzz

VD_FUZZ_TARGET (oldproject, oldproject_fuzz::fuzzOne, oldproject_fuzz::writeSeeds)
