// The stored state of the track lists from crafted bytes: the collection's
// "TrackLists" (per list its ID, heights, scroll, snapped mode, the tracks'
// event IDs and their rows' sets) restored into the lists of a small
// project with a folder, or an old archive's binary list records. What was
// read is used as the window does: rows looked up by pixel, zoomed, laid
// out again, cloned and stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// binary records), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "editors/tracklist/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "model/nodes/mlistnode.h"
#include "storage/fattributes.h"
#include "storage/fnewarchive.h"
#include "values/uvalue.h"

namespace tracklists_fuzz {

constexpr const char8* kTrackListsRoot = "TrackListsState";

/** Tracks A and B and folder F holding C, and a main list, an upper (1)
 * and a lower (0) list over them. */
struct TrackListScene
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<PTrackListCollection> lists = adoptPtr (new PTrackListCollection);

	TrackListScene ()
	{
		add (root->getTrackList (), u"A");
		add (root->getTrackList (), u"B");
		auto* folder = new MFolderTrack (root.get (), u"F");
		root->getTrackList ()->insertChild (folder);
		add (folder->getChildNode (), u"C");
		for (int32 id : {-1, 1, 0})
			lists->addList (new PTrackList (root.get (), id));
	}
	void add (MDataNode* node, const char16* name)
	{
		auto content = IPtr<MListNode>::adopt (new MListNode (name));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		node->insertChild (new MTrackEvent (content.get (), record.get ()));
	}
};

void useList (PTrackList& list)
{
	const int32 end = list.getPosition (list.countEntries ());
	for (int32 pixel : {-1, 0, end / 2, end - 1, end})
		list.getIndexAt (pixel);
	list.getZoomValue ()->setValueAndNotify (list.getZoomValue ()->getValue () + 1);
	list.setSnapped (!list.isSnapped ());
	list.relayout ();
	auto copy = IPtr<PTrackList>::adopt (list.clone ());
	copy->getRowHeightSum ();
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	TrackListScene scene;
	if (in.mode & 4)
	{
		FNewArchive archive (&in.stream, false);
		auto list = adoptPtr (new PTrackList);
		list->load (archive);
		useList (*list);
		return 0;
	}
	FAttributes stored;
	vdfuzz::readModeSet (in, kTrackListsRoot, stored);
	scene.lists->loadAttributes (stored);
	for (int32 i = 0; i < scene.lists->countLists (); i++)
		useList (*scene.lists->getList (i));
	FAttributes again;
	scene.lists->storeAttributes (again);
	vdfuzz::exerciseSet (again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	TrackListScene scene;
	PTrackList* main = scene.lists->getList (0);
	main->getEntry (0)->setHeight (70);
	main->getEntry (1)->setEditState (1);
	main->getScrollValue ()->setValue (20);
	FAttributes state;
	scene.lists->storeAttributes (state);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kTrackListsRoot, state));
	// An old archive's records: a count and one record of plain numbers.
	FMemoryStream stream;
	vdfuzz::beginModeSeed (stream, 4);
	for (int32 value : {1, 0, 0, 0, 0, 0, 0})
		stream.writeInt32 (value);
	seeds.push_back (vdfuzz::bytesOf (stream));
}

} // namespace tracklists_fuzz

VD_FUZZ_TARGET (tracklists, tracklists_fuzz::fuzzOne, tracklists_fuzz::writeSeeds)
