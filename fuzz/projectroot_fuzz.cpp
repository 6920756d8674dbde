// Stored project roots (inside project files): a root read from crafted
// bytes as an object record of the binary archive or from an XML attribute
// document, then used the way the program does: its tracks walked and
// collected, numbered, its event IDs looked up, activated and deactivated
// (track records connect and disconnect), its length fitted to its content,
// stored once more and closed.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/mtraversal.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <vector>

namespace {

constexpr const char8* kRootName = "Project";

void use (MRoot& root)
{
	CmArray tracks;
	MTrackEventCollector collector (tracks);
	root.traverse (collector, true, true);
	root.numberTracks ();
	for (int32 id : {0, 1, 2, 7, 32767, 40000})
		root.findEventById (id, true);
	root.activate ();
	root.getContentEnd ();
	root.updateProjectLength ();
	root.applyPendingUpdates ();
	root.deactivate ();
	vdfuzz::exercise (&root);
	root.markClosing ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;

	IPtr<MRoot> root;
	if (mode & 2)
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&stream, FXmlArchive::kRead);
			reader.readSet (kRootName, *set);
		}
		root = IPtr<MRoot>::adopt (new MRoot);
		root->loadAttributes (*set);
	}
	else
	{
		FNewArchive archive (&stream, false);
		root = IPtr<MRoot>::adopt (FCast<MRoot> (archive.readObject (MRoot::kFClassName)));
	}
	if (root)
		use (*root);
	return 0;
}

// A project: two tracks on mixer channels (one with a captured state), a
// track by device path, a port track and a nested track; event IDs of both
// widths.
IPtr<MRoot> sampleRoot (bool wideIds)
{
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->setLength (900.);
	MTrackList* list = root->getTrackList ();
	const MTrackConnection connections[] = {MTrackConnection ("Mixer", 1), MTrackConnection ("Mixer", 2),
	                                        MTrackConnection ("Studio\\Synth"), MTrackConnection ("Studio", "In 1")};
	std::vector<MTrackEvent*> made;
	for (const MTrackConnection& connection : connections)
	{
		auto node = IPtr<MTrackList>::adopt (new MTrackList (u"Track"));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), connection));
		auto* track = new MTrackEvent (node.get (), record.get ());
		track->setHeight (60);
		track->setDelay (0.01);
		list->insertChild (track);
		made.push_back (track);
	}
	auto state = IPtr<FAttributes>::adopt (new FAttributes);
	state->setInt ("Gain", 3);
	made[0]->getTrackRecord ()->setDeviceAttributes (state.detach ());
	auto innerNode = IPtr<MListNode>::adopt (new MListNode (u"Inner"));
	auto innerRecord = IPtr<MTrack>::adopt (new MTrack);
	made[1]->getChildNode ()->insertChild (new MTrackEvent (innerNode.get (), innerRecord.get ()));
	root->setEventId (1, made[0]);
	root->setEventId (wideIds ? 50000 : 2, made[2]);
	return root;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (bool wide : {false, true})
	{
		IPtr<MRoot> root = sampleRoot (wide);
		for (uint8_t mode : {0, 1, 2})
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			if (mode & 2)
			{
				auto set = IPtr<FAttributes>::adopt (new FAttributes);
				root->storeAttributes (*set);
				FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *set);
			}
			else
			{
				FNewArchive writer (&stream, true);
				writer.writeObject (root.get ());
			}
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
	}
}

} // namespace

VD_FUZZ_TARGET (projectroot, fuzzOne, writeSeeds)
