// Stored project roots (inside project files): a root read from crafted
// bytes as an object record of the binary archive or from an XML attribute
// document, then used the way the program does: its tracks walked and
// collected, numbered, its event IDs looked up, activated and deactivated
// (track records connect and disconnect), its length fitted to its content,
// stored once more and closed.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 an
// older stored version: bits 3 to 5 give the version that the root's class
// record is made to claim, so the writer's bytes are read as each version
// the reader knows), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/meditcontext.h"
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

#include <cstring>
#include <vector>

namespace projectroot_fuzz {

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
	root.getContentStart ();
	IPtr<MEditContext> context = IPtr<MEditContext>::adopt (root.createEditContext (&root, true));
	// The first track taken out and put back, as an edit would.
	if (MTrackList* list = root.getTrackList (); list && list->countChildren () > 0)
		if (MEvent* first = list->childAt (0); first && first->isTrack ())
		{
			root.makeUniqueName (first);
			IPtr<MRemoveTrackCommand> remove = IPtr<MRemoveTrackCommand>::adopt (new MRemoveTrackCommand (first, list));
			if (remove->execute ())
				remove->unexecute ();
		}
	root.updateProjectLength ();
	root.applyPendingUpdates ();
	root.deactivate ();
	vdfuzz::exercise (&root);
	root.markClosing ();
}

/** The root's class record ("MRoot", its zero, an int16 version) claims the
 * version: the body is then read as that version's. */
void claimVersion (uint8_t* bytes, size_t size, bool bigEndian, int16 version)
{
	static const uint8_t name[] = {'M', 'R', 'o', 'o', 't', 0};
	for (size_t at = 0; at + sizeof (name) + 2 <= size; at++)
		if (std::memcmp (bytes + at, name, sizeof (name)) == 0)
		{
			uint8_t* field = bytes + at + sizeof (name);
			field[bigEndian ? 0 : 1] = (uint8_t)((uint16)version >> 8);
			field[bigEndian ? 1 : 0] = (uint8_t)version;
			return;
		}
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
		if (mode & 4)
			claimVersion (in.body.data (), (size_t)in.body.length (), (mode & 1) != 0, (int16)((mode >> 3) & 7));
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
	// A virtual group of two tracks (stored with the root, dropped when read).
	MEvent* group = root->createVirtualGroup (u"Group");
	group->getChildNode ()->insertChild (made[0]);
	group->getChildNode ()->insertChild (made[2]);
	root->setEventId (1, made[0]);
	root->setEventId (wideIds ? 50000 : 2, made[2]);
	return root;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (bool wide : {false, true})
	{
		IPtr<MRoot> root = sampleRoot (wide);
		// Both byte orders, the XML form, and the binary form read as each
		// older version.
		for (uint8_t mode : {0, 1, 2, 1 | 4 | (0 << 3), 1 | 4 | (1 << 3), 1 | 4 | (2 << 3), 1 | 4 | (3 << 3), 1 | 4 | (4 << 3)})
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

} // namespace projectroot_fuzz

VD_FUZZ_TARGET (projectroot, projectroot_fuzz::fuzzOne, projectroot_fuzz::writeSeeds)
