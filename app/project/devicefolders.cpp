/*
 * Gives the list that holds a device kind's tracks: the inside of its folder, created on first
 * need, else the root's own track list; null without a root.
 */
#include "app/project/parrangement.h"

#include "model/data/mevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"

MListNode* PArrangement::getDeviceTrackList (int32 kind, FUnknown* device)
{
	if (!root)
		return nullptr;
	MListNode* list = root->getTrackList ();
	MEvent* folder = findDeviceFolder (kind);
	if (!folder)
		folder = createDeviceFolder (kind, nullptr);
	if (folder)
		if (auto* inside = FCast<MListNode> (folder->getChildNode ()))
			list = inside;
	return list;
}
