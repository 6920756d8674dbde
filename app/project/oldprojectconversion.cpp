/*
 * Turns tracks that name their device by an old text path or port number into tracks connected to
 * live mixer objects. The first stage only rewrites stored connections and sets a flag, so it
 * needs no mixer. The second sorts the tracks with MFindConversionTracks, resolves the unresolved
 * ones through IConversionMixer, deletes the leftovers and then creates tracks for devices that
 * have none. That order matters: creation checks which devices are already pointed at, and effect
 * returns claimed by a track must have left the pending list. List changes run as executed
 * commands, with references balanced by hand around insertions.
 */
#include "app/project/oldprojectconversion.h"

#include "app/project/parrangement.h"
#include "components/applicationservices.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "model/commands/mstructuralcommands.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The old folder names, byte for byte (8-bit text: the Spanish names in
// ISO 8859-1, the Japanese ones in Shift-JIS).
constexpr const char8* kOldSendNames[] = {
    "Sends",
    "Effets Send",
    "Send-Effekte",
    "Env\xEDos",
    "\xBE\xDD\xC4\xDE",
    "Mandate",
    "Send Effects",
    "Efectos de Env\xEDo",
    "\x83\x5A\x83\x93\x83\x68\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67",
    "Effetti Mandata",
};
// Entries are compared as raw bytes and with case, so an entry rewritten in another encoding or
// capitalisation no longer matches.
constexpr const char8* kOldInstrumentNames[] = {
    "KPX Synths", "Synths KPX", "KPX-Synths", "KPX\x93\xAF\x8A\xFA", "Sintetizzatori KPX",
};
// Unlike the two tables above, these names and the channel list name are also tried in translated
// form.
constexpr const char8* kOldMasterInsertNames[] = {"Master-Inserts", "Master Inserts"};
constexpr const char8* kOldChannelListName = "Channels";
constexpr const char8* kOldEffectsRoot = "KPX Effects";
constexpr const char8* kOldMixerRoot = "KPX Mixer";
constexpr const char8* kOldSynthDevice = "KPXSynthDevice";
constexpr const char8* kMultitrackPath = "KPX Multitrack";
// Insertion index for tracks that go behind their siblings; the mixer track is the exception and
// is inserted at 0.
constexpr int32 kAppendIndex = 0x7FFF;

template <size_t N> bool oldNameIn (const std::string& name, const char8* const (&names)[N])
{
	for (const char8* candidate : names)
		if (name == candidate)
			return true;
	return false;
}

// Whether a name matches its translated form too.
bool oldNameOrTranslation (const std::string& name, const char8* english)
{
	if (name == english)
		return true;
	// The translation is brought to UTF-8 first, so a name stored in another 8-bit encoding
	// matches only where its bytes happen to be the same.
	String translated (getTranslatedLiteral (english));
	translated.toMultiByte (kCodePageUTF8);
	return name == translated.text8 ();
}

std::string oldLower (std::string text)
{
	// std::tolower is undefined for negative values other than EOF, hence the unsigned char
	// parameter for bytes above 0x7F. Folding works byte by byte, not on whole multi-byte
	// characters.
	std::transform (text.begin (), text.end (), text.begin (), [] (unsigned char c) { return char (std::tolower (c)); });
	return text;
}

// Whether the prefix (ignoring case over its length) begins the text.
bool oldBegins (const std::string& text, const std::string& prefix)
{
	// An empty prefix is refused because it would begin any text: an empty instrument slot or a
	// return without an insert name would then claim the first track tried. "Synth2" begins with
	// "synth"; "Syn" is too short for it.
	return !prefix.empty () && text.size () >= prefix.size () &&
	       oldLower (text.substr (0, prefix.size ())) == oldLower (prefix);
}

std::string oldText (const String& text)
{
	// Works on a copy because the conversion changes the string in place. Text that is already
	// 8-bit keeps its bytes, which the byte-exact folder tables depend on; only wide text becomes
	// UTF-8.
	String copy (text);
	if (copy.isWide ())
		copy.toMultiByte (kCodePageUTF8);
	// Constructing a std::string from null is undefined, so null becomes an empty text.
	return copy.text8 () ? copy.text8 () : "";
}

MTrack* oldRecordOf (MTrackEvent* track)
{
	return track ? track->getTrackRecord () : nullptr;
}

// Every track of the list, folder tracks and their tracks included.
void oldCollectTracks (MDataNode* list, std::vector<MTrackEvent*>& tracks)
{
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MTrackEvent> (list->childAt (i)))
		{
			// A folder comes before its own tracks, giving depth-first order. The pointers are
			// borrowed; no reference is taken here.
			tracks.push_back (track);
			if (FCast<MFolderTrack> (track))
				oldCollectTracks (track->getChildNode (), tracks);
		}
}

bool oldExecute (MCommand* command)
{
	// The command is released when held goes out of scope, whether or not it succeeded.
	auto held = adoptPtr (command);
	return held->execute ();
}

// An executed removal of the track from its list.
bool oldRemoveTrack (MTrackEvent& track)
{
	// A track without a parent, or with a parent that is no MListNode, gives false and no command
	// is made.
	auto* list = FCast<MListNode> (track.getParentNode ());
	return list && oldExecute (new MRemoveTrackCommand (&track, list));
}

// An executed insertion (the list takes the caller's reference).
bool oldInsertTrack (MTrackEvent* track, MListNode* list, int32 index)
{
	// With a null list no command is made, and the caller still has to release its reference.
	return list && oldExecute (new MInsertTrackCommand (track, list, index));
}

// A new device track of the kind connected to the device, inserted into
// the device's list.
void oldAddDeviceTrack (PArrangement& document, FUnknown* device, int32 kind, const MTrackConnection& connection)
{
	MRoot* root = document.getRoot ();
	MTrackConnection made (connection);
	made.setConnectedObject (device);
	auto* track = new MDeviceTrackEvent (root, made, kind);
	if (MTrackList* tracks = root->getTrackList ())
		tracks->markChanged (0x800); // its children changed
	// On failure the reference from new is still held here and has to be given back.
	if (!oldInsertTrack (track, document.getDeviceTrackList (kind, device), kAppendIndex))
		track->release ();
}

// "KPX Mixer\Channels\<name>" names one of the mixer's channels: the
// second stage finds it by name, so the first leaves it alone (renaming it
// to the mixer itself would lose the channel's name).
bool namesMixerChannel (const std::string& path)
{
	// "KPX Mixer\Channels\Piano" has three levels and a second level of class 4, so it is a
	// channel. "KPX Mixer" alone has one level, so the first stage renames it.
	const std::vector<std::string> levels = OldProjects::splitOldPath (path.c_str ());
	return levels.size () >= 3 && levels[0] == kOldMixerRoot && OldProjects::classifySecondLevel (levels[1]) == 4;
}

MTrackConnection oldConnectionOfPath (const String& path)
{
	const std::string text = oldText (path);
	return MTrackConnection (text.c_str ());
}

} // namespace

//------------------------------------------------------------------------
// Old paths and names
//------------------------------------------------------------------------
OldProjects::IConversionMixer*& OldProjects::conversionMixer ()
{
	// Returned by reference, so a mixer is installed by plain assignment. The pointer does not own
	// it: the mixer has to outlive its installation.
	static IConversionMixer* installed = nullptr;
	return installed;
}

std::vector<std::string> OldProjects::splitOldPath (const char8* path)
{
	std::vector<std::string> levels;
	// Null gives no levels at all, while an empty text gives one empty level.
	if (!path)
		return levels;
	std::string level;
	for (const char8* c = path; *c; c++)
		if (*c == '\\')
		{
			levels.push_back (level);
			level.clear ();
		}
		else
			level.push_back (*c);
	// The last level has no backslash behind it and is added here; a trailing backslash therefore
	// yields an empty last level.
	levels.push_back (level);
	return levels;
}

int32 OldProjects::classifySecondLevel (const std::string& name)
{
	if (oldNameIn (name, kOldSendNames))
		return 1;
	if (oldNameIn (name, kOldInstrumentNames))
		return 2;
	for (const char8* master : kOldMasterInsertNames)
		if (oldNameOrTranslation (name, master))
			return 3;
	if (oldNameOrTranslation (name, kOldChannelListName))
		return 4;
	return 0;
}

//------------------------------------------------------------------------
// First stage
//------------------------------------------------------------------------
void OldProjects::convertOldDeviceLinks (PArrangement& document)
{
	// Set before the root is looked at, so the document is marked even when there is nothing to
	// rewrite.
	document.setDocumentFlag (PArrangement::kConversionPending, true);
	MRoot* root = document.getRoot ();
	if (!root)
		return;
	std::vector<MTrackEvent*> tracks;
	oldCollectTracks (root->getTrackList (), tracks);
	for (MTrackEvent* track : tracks)
	{
		MTrack* record = oldRecordOf (track);
		if (!record)
			continue;
		// Changed on a copy and written back with setConnection; when neither case applies the
		// record stays untouched.
		MTrackConnection connection (record->getConnection ());
		const std::string path = oldText (connection.deviceName);
		// For example, kind 3 with "KPXSynthDevice" and port name "Synth Device 3" keeps its kind
		// and gets "Synth Device 3" as device name.
		if (connection.type == kInstrumentDevice && path == kOldSynthDevice)
			connection.deviceName = connection.portName;
		else if (connection.type == kDevicePath && path.find (kOldMixerRoot) != std::string::npos &&
		         !namesMixerChannel (path))
		{
			// The root name may stand anywhere in the path, and the rest of the path is dropped.
			// Kind and name now form exactly the pair that visit takes for the mixer track.
			connection.type = kMixerPath;
			connection.deviceName = kOldMixerRoot;
		}
		else
			continue;
		record->setConnection (connection);
	}
}

//------------------------------------------------------------------------
// Second stage
//------------------------------------------------------------------------
int32 MFindConversionTracks::visit (MEvent* event, MContext*, int32)
{
	auto* track = FCast<MTrackEvent> (event);
	if (!track)
		return kStopList;
	MTrack* record = oldRecordOf (track);
	if (!record)
		return kContinue;
	const MTrackConnection& connection = record->getConnection ();
	const std::string path = oldText (connection.deviceName);
	// Only device tracks can become the effects or mixer track or count as connected; a track of
	// another type can still be unresolved.
	const bool device = FCast<MDeviceTrackEvent> (track) != nullptr;
	// The bare root paths are caught before the unresolved test. Otherwise a kind 0 "KPX Effects",
	// which names no single device, would end up among the tracks the second stage deletes.
	if (connection.type == OldProjects::kDevicePath && path == kOldEffectsRoot)
	{
		if (device)
			effectsTrack = track;
	}
	else if (connection.type == OldProjects::kMixerPath && path == kOldMixerRoot)
	{
		if (device)
			mixerTrack = track;
	}
	else if ((connection.type == OldProjects::kDevicePath || connection.type == OldProjects::kPort) &&
	         !connection.connectedObject)
		unresolved.push_back (track);
	else if (device)
		connected.push_back (track);
	return kContinue;
}

void OldProjects::reconnectDeviceTrack (PArrangement& document, MTrackEvent& track, FUnknown* device,
                                        const MTrackConnection* connection)
{
	MTrack* record = oldRecordOf (&track);
	IConversionMixer* mixer = conversionMixer ();
	if (!record || !device)
		return;
	// The connection is written in steps: kind 2 before the track leaves its list, the device
	// before the insertion, and the final text and kind only after the insertion.
	MTrackConnection updated (record->getConnection ());
	updated.type = kMixerPath;
	record->setConnection (updated);
	const int32 kind = mixer ? mixer->getDeviceKind (device) : MDeviceTrackEvent::detectDeviceKind (device);
	MListNode* target = document.getDeviceTrackList (kind, device);
	// Keeps the track alive between removal and insertion, when its old list no longer holds it.
	auto held = IPtr<MTrackEvent>::share (&track);
	oldRemoveTrack (track);
	updated.setConnectedObject (device);
	record->setConnection (updated);
	track.addRef (); // the insertion takes it over
	if (!oldInsertTrack (&track, target, kAppendIndex))
		track.release ();
	// A given connection supplies text and kind, as for effect returns; otherwise the device's
	// path does. The device is added to this local copy, so the caller's connection stays
	// unchanged.
	MTrackConnection final = connection ? *connection : oldConnectionOfPath (mixer ? mixer->getPath (device) : String ());
	final.setConnectedObject (device);
	record->setConnection (final);
}

bool OldProjects::convertOldAutomation (PArrangement& document, int32* removed)
{
	MRoot* root = document.getRoot ();
	// This return leaves removed unwritten, so a caller that passes it has to initialise it.
	if (!root || !root->isCurrentProject ())
		return false;
	IConversionMixer* mixer = conversionMixer ();
	MFindConversionTracks found;
	root->traverse (found, false, false);
	// The lists in found are raw pointers and the steps below take tracks out of their lists;
	// these references keep them valid until the function ends.
	std::vector<IPtr<MTrackEvent>> held;
	for (MTrackEvent* track : found.unresolved)
		held.push_back (IPtr<MTrackEvent>::share (track));
	for (MTrackEvent* track : found.connected)
		held.push_back (IPtr<MTrackEvent>::share (track));

	// Connected tracks into their device's list.
	for (MTrackEvent* track : found.connected)
	{
		// A device track of another kind can be listed here without an object, for instance a kind
		// 3 instrument device. It stays where it is.
		FUnknown* object = oldRecordOf (track)->getConnection ().connectedObject;
		if (!object)
			continue;
		const int32 kind = mixer ? mixer->getDeviceKind (object) : MDeviceTrackEvent::detectDeviceKind (object);
		MListNode* target = document.getDeviceTrackList (kind, object);
		if (target && track->getParentNode () != target)
			oldExecute (new MMoveTrackCommand (track, target, kAppendIndex));
	}

	// The unresolved tracks, each in turn.
	IPtr<MTrackEvent> mixerTrack = IPtr<MTrackEvent>::share (found.mixerTrack);
	std::vector<MTrackEvent*> still;
	for (MTrackEvent* track : found.unresolved)
	{
		MTrack* record = oldRecordOf (track);
		const MTrackConnection connection (record->getConnection ());
		bool handled = false;
		if (connection.type == kPort)
		{
			// Numbers from 0x6000000 to 0x6FFFFFF are accepted, and the low 16 bits are the index:
			// 0x6000001 gives offset 1 and index 1, the second instrument channel. Subtracting in
			// 64 bits avoids overflow for very negative numbers.
			const int64 offset = int64 (connection.channelId) - 0x6000000;
			if (mixer && offset >= 0 && offset <= 0xFFFFFF)
			{
				const int32 index = connection.channelId & 0xFFFF;
				if (FUnknown* channel = index < mixer->countInstrumentChannels () ? mixer->getInstrumentChannel (index) : nullptr)
				{
					reconnectDeviceTrack (document, *track, channel, nullptr);
					handled = true;
				}
			}
		}
		else if (connection.type == kDevicePath)
		{
			const std::vector<std::string> levels = splitOldPath (oldText (connection.deviceName).c_str ());
			// A path of one level has no folder to classify; 0 matches none of the branches below,
			// so the track stays unresolved.
			const int32 folder = levels.size () >= 2 ? classifySecondLevel (levels[1]) : 0;
			const bool third = levels.size () >= 3;
			if (third && levels[0] == kOldMixerRoot && folder == 4 && mixer)
			{
				for (int32 i = 0; !handled && i < mixer->countInstrumentChannels (); i++)
					if (FUnknown* channel = mixer->getInstrumentChannel (i);
					    channel && oldLower (oldText (mixer->getName (channel))) == oldLower (levels[2]))
					{
						reconnectDeviceTrack (document, *track, channel, nullptr);
						handled = true;
					}
			}
			else if (third && levels[0] == kOldEffectsRoot && folder == 1 && mixer)
			{
				// "Reverb 1" goes to a return whose first insert is named "Reverb". The return
				// then leaves the pending list, so neither another track nor the creation step
				// below uses it again; handled ends the loop before the shortened list is read.
				for (int32 i = 0; !handled && i < mixer->countPendingEffectReturns (); i++)
				{
					FUnknown* channel = mixer->getPendingEffectReturn (i);
					if (!channel || !oldBegins (levels[2], oldText (mixer->getFirstInsertName (channel))))
						continue;
					MTrackConnection multitrack (kMultitrackPath);
					multitrack.type = kMixerChannel;
					reconnectDeviceTrack (document, *track, channel, &multitrack);
					mixer->removePendingEffectReturn (channel);
					handled = true;
				}
			}
			else if (third && levels[0] == kOldEffectsRoot && folder == 2 && mixer)
			{
				// Instruments of one name: "Synth1" goes to the first, "Synth2"
				// to the second.
				std::vector<std::string> seen;
				for (int32 slot = 0; !handled && slot < mixer->countInstrumentSlots (); slot++)
				{
					FUnknown* instrument = mixer->getSlotInstrument (slot);
					const std::string name = instrument ? oldText (mixer->getName (instrument)) : std::string ();
					if (!oldBegins (levels[2], name))
						continue;
					// With two instruments named "Synth", "Synth2" is refused by the first slot
					// (before is 0, digit 1 wanted) and taken by the second (before is 1, digit 2
					// wanted). A plain "Synth" has the same length as the name and goes to the
					// first slot.
					const int32 before = int32 (std::count (seen.begin (), seen.end (), oldLower (name)));
					seen.push_back (oldLower (name));
					if (name.size () == levels[2].size () || levels[2].back () == char8 ('0' + 1 + before))
					{
						reconnectDeviceTrack (document, *track, instrument, nullptr);
						found.connected.push_back (track);
						handled = true;
					}
				}
			}
			else if (third && levels[0] == kOldEffectsRoot && folder == 3)
			{
				// The insert's own track goes, but it makes sure there is a mixer track for the
				// output step below. Being handled, it is not counted as deleted.
				if (!mixerTrack)
					mixerTrack = IPtr<MTrackEvent>::adopt (new MDeviceTrackEvent (root, MTrackConnection (""), 0));
				oldRemoveTrack (*track);
				handled = true;
			}
		}
		if (!handled)
			still.push_back (track);
	}

	// What is left unresolved goes.
	int32 deletedCount = 0;
	for (MTrackEvent* track : still)
		if (!oldRecordOf (track)->getConnection ().connectedObject && oldRemoveTrack (*track))
			deletedCount++;
	const bool deleted = deletedCount > 0;
	if (removed)
		*removed = deletedCount;

	if (mixer)
	{
		// Effect returns still waiting get their tracks.
		while (mixer->countPendingEffectReturns () > 0)
		{
			// Index 0 is read each round because the removal at the end of the round shortens the
			// list.
			FUnknown* channel = mixer->getPendingEffectReturn (0);
			if (channel)
			{
				MTrackConnection multitrack (kMultitrackPath);
				// Kind 2 applies during the insertion and becomes kind 1 afterwards; returns
				// claimed by an old track carry kind 5 instead.
				multitrack.type = kMixerPath;
				MRoot* owner = document.getRoot ();
				MTrackConnection made (multitrack);
				made.setConnectedObject (channel);
				const int32 kind = mixer->getDeviceKind (channel);
				auto* track = new MDeviceTrackEvent (owner, made, kind);
				if (oldInsertTrack (track, document.getDeviceTrackList (kind, channel), kAppendIndex))
				{
					MTrackConnection after (made);
					after.type = kChannelOfMixer;
					track->getTrackRecord ()->setConnection (after);
				}
				else
					track->release ();
			}
			mixer->removePendingEffectReturn (channel);
		}

		// Instruments and instrument channels no track points at get theirs.
		std::vector<MTrackEvent*> tracks;
		// Collected only now, so that tracks reconnected above are seen and their devices do not
		// get a second one.
		oldCollectTracks (root->getTrackList (), tracks);
		auto pointedAt = [&tracks] (FUnknown* device) {
			for (MTrackEvent* track : tracks)
				if (MTrack* record = oldRecordOf (track); record && record->getConnection ().connectedObject == device)
					return true;
			return false;
		};
		std::vector<FUnknown*> devices;
		for (int32 slot = 0; slot < mixer->countInstrumentSlots (); slot++)
			if (FUnknown* instrument = mixer->getSlotInstrument (slot))
				devices.push_back (instrument);
		for (int32 i = 0; i < mixer->countInstrumentChannels (); i++)
			if (FUnknown* channel = mixer->getInstrumentChannel (i))
				devices.push_back (channel);
		for (FUnknown* device : devices)
			if (!pointedAt (device))
				oldAddDeviceTrack (document, device, mixer->getDeviceKind (device), oldConnectionOfPath (mixer->getPath (device)));

		// The mixer track follows the first output channel.
		if (FUnknown* output = mixerTrack ? mixer->getOutputChannel () : nullptr)
		{
			// A track made for a master insert lies in no list yet.
			if (mixerTrack->getParentNode ())
				oldRemoveTrack (*mixerTrack);
			MTrackConnection connection = oldConnectionOfPath (mixer->getPath (output));
			connection.setConnectedObject (output);
			mixerTrack->getTrackRecord ()->setConnection (connection);
			const int32 kind = mixer->getDeviceKind (output);
			// The insertion takes one reference and mixerTrack keeps its own, so an extra one is
			// added here and given back on failure.
			mixerTrack->addRef ();
			if (!oldInsertTrack (mixerTrack.get (), document.getDeviceTrackList (kind, output), 0))
				mixerTrack->release ();
		}
	}

	// The old effect automation folder goes.
	if (auto* effects = FCast<MTrackEvent> (document.findDeviceFolder (MDeviceTrackEvent::kPlugin)))
		oldRemoveTrack (*effects);
	return deleted;
}

String OldProjects::removedTracksMessage (int32 removed)
{
	// The number is appended behind the text, so a translation has to read correctly with the
	// number at its end.
	String count;
	count.fromInt64 (removed);
	String text (getTranslatedLiteral ("Automation tracks of this older project for devices the mixer does not have were removed: "));
	text.append (count);
	return text;
}
