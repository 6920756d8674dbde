// Stored folder and device tracks (inside project files): a folder track
// with nested tracks and folders, or a device track, read from crafted bytes
// as an object record of the binary archive or from an XML attribute
// document, then used the way the program does: walked, folded and
// revealed, searched, deselected, copied, its routing collected, its kind
// and record checks asked, activated and stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 a
// device track), then the bytes.
#include "storedforms.h"
#include "fuzzobjects.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace foldertracks_fuzz {

constexpr const char8* kSetName = "Folder";

void useFolder (MFolderTrack& folder, int32 depth)
{
	const int32 count = folder.countChildTracks ();
	CmArray toFind, result;
	for (int32 i = 0; i < count && i < 64; i++)
		if (MTrackEvent* child = folder.getChildTrack (i))
		{
			MFolderTrack::getFolderDepth (child);
			child->revealTrack ();
			if (MDataNode* node = child->getChildNode (); node && node->countChildren () > 0)
				toFind.add (node->childAt (0));
			if (auto* nested = FCast<MFolderTrack> (child); nested && depth < 8)
				useFolder (*nested, depth + 1);
		}
	folder.canRecord (0);
	folder.setExpanded (!folder.isExpanded (), false);
	folder.getLockState ("expanded");
	auto find = IPtr<FMessage>::adopt (new FMessage ("Find Objects"));
	find->setObject ("To Find", &toFind, false);
	find->setObject ("Result", &result, false);
	find->setInt ("Expand On Find", 1);
	folder.handleMessage (find.get ());
	auto none = IPtr<FMessage>::adopt (new FMessage ("Select None"));
	folder.handleMessage (none.get ());
	IPtr<FAttributes> routing = IPtr<FAttributes>::adopt (folder.getChannelRouting ());
	folder.setChannelRouting (routing.get ());
	if (depth == 0)
	{
		IPtr<MEvent> copy = IPtr<MEvent>::adopt (folder.createCopy (MEvent::kFullCopy));
		IPtr<MEvent> empty = IPtr<MEvent>::adopt (folder.createCopy (MEvent::kCopyWithoutContent));
		vdfuzz::exercise (&folder);
	}
}

void useDeviceTrack (MDeviceTrackEvent& track)
{
	for (const char8* word : {"device", "group", "effect", "part", "instrumentChannel"})
		track.isKind (word);
	track.canRecord (0);
	track.canRecord (1);
	track.activate ();
	track.getNodeName ();
	track.deactivate ();
	IPtr<MEvent> copy = IPtr<MEvent>::adopt (track.createCopy (MEvent::kFullCopy));
	vdfuzz::exercise (&track);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	if (in.mode & 4)
	{
		if (auto track = vdfuzz::readStoredObject<MDeviceTrackEvent> (in, kSetName))
			useDeviceTrack (*track);
	}
	else if (auto folder = vdfuzz::readStoredObject<MFolderTrack> (in, kSetName))
		useFolder (*folder, 0);
	return 0;
}

MTrackEvent* newTrack (const char16* name)
{
	auto node = IPtr<MListNode>::adopt (new MListNode (name));
	auto record = IPtr<MTrack>::adopt (new MTrack (nullptr, MTrackConnection ()));
	return new MTrackEvent (node.get (), record.get ());
}

// A folder holding a track and a collapsed folder (solo state, edit group)
// with a track of its own.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto folder = IPtr<MFolderTrack>::adopt (new MFolderTrack (nullptr, u"Drums"));
	folder->getChildNode ()->insertChild (newTrack (u"Kick"));
	auto* nested = new MFolderTrack (nullptr, u"Toms");
	nested->setExpanded (false, true);
	nested->setSoloState (0x9);
	nested->setEditGroup (true);
	nested->getChildNode ()->insertChild (newTrack (u"Floor"));
	folder->getChildNode ()->insertChild (nested);
	auto device = IPtr<MDeviceTrackEvent>::adopt (new MDeviceTrackEvent (nullptr, MTrackConnection ("Mixer", 4), 7));
	device->getChildNode ()->setName (u"Reverb");
	for (uint8_t mode : {0, 1, 2})
		for (CmObject* object : {static_cast<CmObject*> (folder.get ()), static_cast<CmObject*> (device.get ())})
			vdfuzz::writeStoredSeed (seeds, object, (uint8_t)(mode | (object == device.get () ? 4 : 0)), kSetName);
}

} // namespace foldertracks_fuzz

VD_FUZZ_TARGET (foldertracks, foldertracks_fuzz::fuzzOne, foldertracks_fuzz::writeSeeds)
