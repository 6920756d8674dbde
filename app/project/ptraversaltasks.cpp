#include "app/project/ptraversaltasks.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"

int32 MFindPendingTracks::visit (MEvent* event, MContext*, int32)
{
	auto* track = FCast<MTrackEvent> (event);
	if (!track)
		return kStopList;
	if (MTrack* record = track->getTrackRecord ())
	{
		// Paths and ports (3 today, 4 in older files) name a device that
		// must be found; the other kinds need no device or find it later.
		// Paths into the mixer are not: its channels are made for the
		// project's tracks once the project is open.
		const MTrackConnection& connection = record->getConnection ();
		const bool intoMixer =
		    connection.type == MTrackConnection::kByPath && connection.deviceName.startsWith (ConstString ("KPX Mixer"));
		const bool named = (connection.type == MTrackConnection::kByPath && !intoMixer) ||
		                   connection.type == MTrackConnection::kPort || connection.type == 4;
		// A path finds its device through the record (setDevice), a
		// port or an older file's node through the connection's object.
		if (named && !connection.connectedObject && !record->getDevice ())
			pending.push_back (track);
	}
	return kContinue;
}

int32 MFreezeParamsLookup::visit (MEvent* event, MContext* context, int32)
{
	if (!context)
		return kStop;
	auto* track = FCast<MTrackEvent> (event);
	if (!track)
		return kStopList;
	FMessage asked ("HasOutput");
	if (device)
		asked.setObject ("Device", device);
	if (track->handleMessage (&asked) != 1)
		return kContinue;
	MDataNode* children = track->getChildNode ();
	const int32 count = children ? children->countChildren () : 0;
	if (count == 0)
		return kContinue;
	MEvent* first = children->childAt (0);
	MEvent* last = children->childAt (count - 1);
	if (!first || !last || FCast<MTrackEvent> (first))
		return kContinue;
	// The children's times through a context of the track.
	auto inner = adoptPtr (new MContext (context, track));
	const double lastEnd = inner->getGlobalStart (last) + inner->getGlobalLength (last);
	const double firstStart = inner->getGlobalStart (first);
	if (lastEnd > end)
		end = lastEnd;
	if (firstStart < start)
		start = firstStart;
	return kSkip;
}
