/*
 * Checks the conversion of older projects from the file to the activated document. Small mixer and
 * device objects replace the program's mixer, so the expected target of each stored path is known.
 * The main test writes a project with old connections, reads it back, checks the result of the
 * first stage, then activates the document and compares folder, device and connection kind of the
 * tracks. The same project with a newer number shows that nothing is touched past the limit.
 */
#include "app/project/oldprojectconversion.h"
#include "app/project/projecttestsupport.h"

#include "core/fmessenger.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using projecttest::makeProject;
using projecttest::ProjectScope;
using projecttest::testVersion;

// A mixer object the conversion can point at.
struct ConversionDevice : FObject
{
	// The path is built as "<where>\<name>", so two devices of one name can still be told apart by
	// their paths. insert matters only for effect returns.
	std::string name, path, insert;
	int32 kind;
	ConversionDevice (std::string name, int32 kind, std::string insert = {}, std::string where = "Mixer")
	    : name (name), path (where + "\\" + name), insert (std::move (insert)), kind (kind)
	{
	}
};

String conversionString (const std::string& text)
{
	return String (text.c_str ());
}

// Serves the conversion from plain lists that the test fills. It owns its devices by reference and
// hands out borrowed pointers.
struct ConversionMixer : OldProjects::IConversionMixer
{
	std::vector<IPtr<ConversionDevice>> channels, slots, pending;
	IPtr<ConversionDevice> output;
	// Valid only for devices this mixer handed out: the cast goes back through FObject, the same
	// step the getters take, and checks nothing.
	static ConversionDevice* of (FUnknown* device) { return static_cast<ConversionDevice*> (static_cast<FObject*> (device)); }

	int32 countInstrumentChannels () override { return int32 (channels.size ()); }
	FUnknown* getInstrumentChannel (int32 i) override { return static_cast<FObject*> (channels[size_t (i)].get ()); }
	int32 countInstrumentSlots () override { return int32 (slots.size ()); }
	FUnknown* getSlotInstrument (int32 i) override { return static_cast<FObject*> (slots[size_t (i)].get ()); }
	int32 countPendingEffectReturns () override { return int32 (pending.size ()); }
	FUnknown* getPendingEffectReturn (int32 i) override { return static_cast<FObject*> (pending[size_t (i)].get ()); }
	void removePendingEffectReturn (FUnknown* channel) override
	{
		// Compared by identity, not by name. erase invalidates the iterator, hence the immediate
		// return; an unknown device leaves the list as it is.
		for (auto it = pending.begin (); it != pending.end (); ++it)
			if (static_cast<FObject*> (it->get ()) == channel)
			{
				pending.erase (it);
				return;
			}
	}
	String getFirstInsertName (FUnknown* channel) override { return conversionString (of (channel)->insert); }
	FUnknown* getOutputChannel () override { return output ? static_cast<FObject*> (output.get ()) : nullptr; }
	String getName (FUnknown* device) override { return conversionString (of (device)->name); }
	String getPath (FUnknown* device) override { return conversionString (of (device)->path); }
	int32 getDeviceKind (FUnknown* device) override { return of (device)->kind; }
};

// Adds a top-level device track with a connection as an old project stores it. No object is
// connected, so finding the device is left entirely to the conversion.
MDeviceTrackEvent* conversionTrack (MRoot& root, int16 type, const char* path, const char* port = "", int32 number = 0)
{
	MTrackConnection connection (path);
	connection.type = type;
	connection.portName = port;
	connection.channelId = number;
	auto* track = new MDeviceTrackEvent (&root, connection, 0);
	root.getTrackList ()->insertChild (track);
	return track;
}

std::string conversionPath (MTrackEvent* track)
{
	// A copy is converted, so reading the path does not alter the track's own connection.
	String text (track->getTrackRecord ()->getConnection ().deviceName);
	text.toMultiByte (kCodePageUTF8);
	return text.text8 () ? text.text8 () : "";
}

// Where each track lies after the conversion: the name of the folder (""
// for the top list) and what it points at ("" for nothing).
struct ConversionPlace
{
	std::string folder;
	std::string device;
	int16 type;
	// Lets EXPECT_EQ compare whole vectors of places, with folder, device and kind checked
	// together.
	bool operator== (const ConversionPlace&) const = default;
};

void conversionCollect (MDataNode* list, const std::string& folder, std::vector<std::pair<std::string, ConversionPlace>>& out)
{
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MTrackEvent> (list->childAt (i)))
		{
			// Folder tracks are not listed themselves; they only pass on their name, so a track
			// reports its innermost folder.
			if (auto* inner = FCast<MFolderTrack> (track))
			{
				String name (inner->getNodeName ());
				name.toMultiByte (kCodePageUTF8);
				conversionCollect (inner->getChildNode (), name.text8 (), out);
				continue;
			}
			const MTrackConnection& connection = track->getTrackRecord ()->getConnection ();
			// The unchecked cast relies on connected objects having come from ConversionMixer.
			auto* device = connection.connectedObject
			                   ? static_cast<ConversionDevice*> (static_cast<FObject*> (connection.connectedObject))
			                   : nullptr;
			out.push_back ({conversionPath (track), {folder, device ? device->name : "", connection.type}});
		}
}

} // namespace

TEST (OldProjectConversion, OldFolderNamesAreRecognisedByteForByte)
{
	struct Case
	{
		const char* name;
		int32 folder;
	};
	// The UTF-8 spelling of "Envíos" gives 0 because the table holds the ISO 8859-1 byte. "sends"
	// fails on case, and "Synths" because a part of a table entry is not enough.
	for (const Case& c : {Case{"Env\xEDos", 1}, Case{"Env\xC3\xADos", 0}, Case{"\xBE\xDD\xC4\xDE", 1},
	                      Case{"Sends", 1}, Case{"sends", 0}, Case{"KPX\x93\xAF\x8A\xFA", 2}, Case{"KPX Synths", 2},
	                      Case{"Master Inserts", 3}, Case{"Channels", 4}, Case{"Synths", 0}})
		EXPECT_EQ (OldProjects::classifySecondLevel (c.name), c.folder) << c.name;
	EXPECT_EQ (OldProjects::splitOldPath ("KPX Mixer\\Channels\\Synth 01"),
	           (std::vector<std::string>{"KPX Mixer", "Channels", "Synth 01"}));
	EXPECT_EQ (OldProjects::splitOldPath ("KPX Effects"), (std::vector<std::string>{"KPX Effects"}));
}

TEST (OldProjectConversion, AnOlderProjectConvertsOnReadAndAtItsFirstActivation)
{
	ProjectScope scope;
	vdtest::TempFolder folder;
	ConversionMixer mixer;
	// Stays installed through the loop because the conversion asks for the mixer at activation,
	// not while reading. The previous one is put back at the end.
	OldProjects::IConversionMixer* previousMixer = std::exchange (OldProjects::conversionMixer (), &mixer);
	constexpr int32 kChannel = MDeviceTrackEvent::kInstrumentChannel;
	constexpr int32 kAutomation = MDeviceTrackEvent::kInstrumentAutomation;
	// "synth 01" differs in case from the stored "Synth 01", which exercises the case-blind
	// comparison. No stored track names "Organ", so its track has to be created.
	mixer.channels = {adoptPtr (new ConversionDevice ("synth 01", kChannel)),
	                  adoptPtr (new ConversionDevice ("Piano", kChannel)),
	                  adoptPtr (new ConversionDevice ("Organ", kChannel))};
	// Same name, different path: only "Slot1" and "Slot2" show which of the two instruments a
	// track was given.
	mixer.slots = {adoptPtr (new ConversionDevice ("Synth", kAutomation, {}, "Slot1")),
	               adoptPtr (new ConversionDevice ("Synth", kAutomation, {}, "Slot2"))};
	// "Reverb" is the beginning of the stored "Reverb 1", so FX 1 is claimed by that track.
	// Nothing names "Chorus", so FX 2 stays pending until the creation step.
	mixer.pending = {adoptPtr (new ConversionDevice ("FX 1", MDeviceTrackEvent::kEffect, "Reverb")),
	                 adoptPtr (new ConversionDevice ("FX 2", MDeviceTrackEvent::kEffect, "Chorus"))};
	mixer.output = adoptPtr (new ConversionDevice ("Stereo Out", MDeviceTrackEvent::kIOChannel));

	// The stored form of a project of internal number 150 (and one of 200).
	for (int32 number : {150, 200})
	{
		SCOPED_TRACE (number);
		IPtr<PArrangement> old = makeProject (0, folder.path ().string ());
		MRoot& root = *old->getRoot ();
		// The order of these nine tracks matters: the checks after reading address them by index
		// 0, 1 and 8.
		conversionTrack (root, 0, "KPX Mixer");
		conversionTrack (root, 0, "KPX Mixer\\Channels\\Synth 01");
		conversionTrack (root, 0, "KPX Effects\\Env\xEDos\\Reverb 1");
		conversionTrack (root, 0, "KPX Effects\\Env\xC3\xADos\\Delay"); // another encoding: unresolved
		conversionTrack (root, 0, "KPX Effects\\KPX Synths\\Synth2");
		conversionTrack (root, 0, "KPX Effects\\KPX Synths\\Synth1");
		conversionTrack (root, 0, "KPX Effects\\Master Inserts\\Limiter");
		// 0x6000001 minus 0x6000000 is 1, the index of "Piano".
		conversionTrack (root, 4, "", "", 0x6000001); // the second instrument channel
		conversionTrack (root, 3, "KPXSynthDevice", "Synth Device 3");
		IPtr<PAppVersion> version = testVersion (u"Velora Dozu", number);
		ProjectWriteOptions write;
		write.version = version.get ();
		const std::string file = folder.file ("Old" + std::to_string (number) + ".vxpr");
		ASSERT_TRUE (writeProjectFile (*old, *cliptest::nativePath (file), write));
		// Drops the document that was written, so the checks below work on what was read from the
		// file.
		old = nullptr;

		ProjectReadOptions read;
		// Accepts whichever version the file carries, so the stored number decides only about the
		// conversion.
		read.canLoadVersion = [] (PAppVersion*) { return true; };
		IPtr<PArrangement> document = readProjectFile (*cliptest::nativePath (file), read);
		ASSERT_TRUE (document);
		std::vector<std::pair<std::string, ConversionPlace>> placed;
		conversionCollect (document->getRoot ()->getTrackList (), "", placed);
		ASSERT_EQ (placed.size (), 9u);
		if (number >= 200)
		{
			// Not converted: no mark, connections as stored.
			EXPECT_EQ (document->getDocumentFlags () & PArrangement::kConversionPending, 0);
			// In a converted project this would be "Synth Device 3"; here the stored device name
			// is kept.
			EXPECT_EQ (placed[8].first, "KPXSynthDevice");
			continue;
		}
		// Reading: the mixer's own track is renamed, an instrument device takes
		// its second text; channel paths wait for the mixer.
		EXPECT_NE (document->getDocumentFlags () & PArrangement::kConversionPending, 0);
		EXPECT_EQ (placed[0].first, "KPX Mixer");
		EXPECT_EQ (placed[0].second.type, OldProjects::kMixerPath);
		EXPECT_EQ (placed[1].first, "KPX Mixer\\Channels\\Synth 01");
		EXPECT_EQ (placed[8].first, "Synth Device 3");

		// The first activation, once it is through.
		ASSERT_TRUE (scope.project.setActiveRoot (document->getRoot ()));
		// The conversion runs from a pending message, so the flag and the tracks can be checked
		// only after the dispatch.
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (document->getDocumentFlags () & PArrangement::kConversionPending, 0);
		placed.clear ();
		conversionCollect (document->getRoot ()->getTrackList (), "", placed);
		std::map<std::string, ConversionPlace> byDevice;
		std::vector<std::string> paths;
		for (const auto& [path, place] : placed)
		{
			paths.push_back (path);
			if (!place.device.empty ())
				byDevice[place.device + "@" + std::to_string (byDevice.size ())] = place;
		}
		// The unresolved path and the master insert are gone.
		EXPECT_EQ (std::count (paths.begin (), paths.end (), "KPX Effects\\Env\xC3\xADos\\Delay"), 0);
		EXPECT_EQ (std::count (paths.begin (), paths.end (), "KPX Effects\\Master Inserts\\Limiter"), 0);
		// Returns every track of the device, so comparing with a one-element vector also proves
		// that no second track was made for it.
		auto find = [&placed] (const std::string& device) {
			std::vector<ConversionPlace> found;
			for (const auto& [path, place] : placed)
				if (place.device == device)
					found.push_back (place);
			return found;
		};
		const std::string instruments = "KPX Instruments";
		// By channel name (case ignored), by port number, by send effect's
		// insert, by instrument name and number; a track for everything that
		// had none; the mixer track follows the output into its folder.
		EXPECT_EQ (find ("synth 01"), (std::vector<ConversionPlace>{{instruments, "synth 01", OldProjects::kDevicePath}}));
		EXPECT_EQ (find ("Piano"), (std::vector<ConversionPlace>{{instruments, "Piano", OldProjects::kDevicePath}}));
		EXPECT_EQ (find ("Organ"), (std::vector<ConversionPlace>{{instruments, "Organ", OldProjects::kDevicePath}}));
		// Kind 5 marks a return claimed by an old track, kind 1 below one whose track was newly
		// made.
		EXPECT_EQ (find ("FX 1"), (std::vector<ConversionPlace>{{"FX Channels", "FX 1", OldProjects::kMixerChannel}}));
		EXPECT_EQ (find ("FX 2"), (std::vector<ConversionPlace>{{"FX Channels", "FX 2", OldProjects::kChannelOfMixer}}));
		EXPECT_EQ (find ("Synth").size (), 2u);
		EXPECT_EQ (find ("Stereo Out"),
		           (std::vector<ConversionPlace>{{"Input/Output Channels", "Stereo Out", OldProjects::kDevicePath}}));
		EXPECT_TRUE (mixer.pending.empty ());
		// The two instruments of one name each got the track of their number
		// ("Synth2", converted first, went to the second slot).
		std::vector<std::string> synthPaths;
		for (const auto& [path, place] : placed)
			if (place.device == "Synth")
				synthPaths.push_back (path);
		EXPECT_EQ (synthPaths, (std::vector<std::string>{"Slot2\\Synth", "Slot1\\Synth"}));
		// Converted once: a second activation does nothing more.
		const size_t count = placed.size ();
		// Called directly, without another activation. The mark was cleared by the first
		// conversion, so the number of tracks has to stay the same.
		document->runPendingConversion ();
		placed.clear ();
		conversionCollect (document->getRoot ()->getTrackList (), "", placed);
		EXPECT_EQ (placed.size (), count);
	}
	OldProjects::conversionMixer () = previousMixer;
}
