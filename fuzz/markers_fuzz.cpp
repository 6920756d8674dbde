// Stored markers and marker tracks (inside project files): a position
// marker, a cycle marker or a marker track read from crafted bytes as an
// object record of the binary archive or from an XML attribute document,
// then used the way the program does: IDs looked up, the smallest free IDs
// found, neighbours located, IDs exchanged and renumbered, stored and copied.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bits 2 and 3
// the class: 0 marker track, 1 position marker, 2 cycle marker), then the
// bytes.
#include "storedforms.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mmarkertrack.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <cmath>
#include <vector>

namespace markers_fuzz {

constexpr const char8* kSetName = "Markers";

void useTrack (MMarkerTrackEvent& track)
{
	const int32 count = track.countMarkers ();
	for (int32 i = 0; i < count && i < 64; i++)
		if (MMarkerEvent* marker = track.markerAt (i))
		{
			isIdUnique (&track, marker);
			marker->takeCopyMark (track.getChildNode ());
		}
	nextFreePositionId (&track);
	nextFreeCycleId (&track);
	for (double t : {0., -1., 1e6, (double)NAN})
	{
		double at = t;
		track.findAdjacentMarkerTime (false, at);
		track.findAdjacentMarkerTime (true, at);
	}
	double start = 0, end = 0;
	track.getCycleMarkerRange (1, start, end);
	track.getPositionMarkerTime (1, start);
	track.findCycleMarker (0., 1.);
	track.countPositionMarkers ();
	track.countCycleMarkers ();
	if (count > 0 && count < 64)
		if (MMarkerEvent* first = track.markerAt (0))
		{
			auto command = IPtr<MMarkerIdCommand>::adopt (new MMarkerIdCommand (first, &track, 2, nullptr));
			if (command->doIt ())
				command->undoIt ();
		}
	vdfuzz::exercise (&track);
}

void useMarker (MMarkerEvent& marker)
{
	marker.getId ();
	marker.getUserAttributes ();
	marker.isKind ("range");
	auto track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Marker"));
	marker.addRef ();
	track->getChildNode ()->insertChild (&marker);
	useTrack (*track);
	vdfuzz::exercise (&marker);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	switch ((in.mode >> 2) & 3)
	{
	case 0:
		if (auto track = vdfuzz::readStoredObject<MMarkerTrackEvent> (in, kSetName))
			useTrack (*track);
		break;
	case 1:
		if (auto marker = vdfuzz::readStoredObject<MMarkerEvent> (in, kSetName))
			useMarker (*marker);
		break;
	default:
		if (auto marker = vdfuzz::readStoredObject<MRangeMarkerEvent> (in, kSetName))
			useMarker (*marker);
		break;
	}
	return 0;
}

// A track of position and cycle markers with a shared ID, a duplicate and an
// older cycle event; single markers of both kinds.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Marker"));
	MDataNode* node = track->getChildNode ();
	node->insertChild (new MMarkerEvent (1., u"Intro", 1));
	node->insertChild (new MRangeMarkerEvent (2., 4., u"Verse", 1));
	node->insertChild (new MMarkerEvent (3., u"Twin", 1));
	node->insertChild (new MCycleEvent);
	auto marker = IPtr<MMarkerEvent>::adopt (new MMarkerEvent (5.5, u"Bridge", 7));
	auto range = IPtr<MRangeMarkerEvent>::adopt (new MRangeMarkerEvent (8., 2., u"Outro", 3));
	for (uint8_t mode : {0, 1, 2})
	{
		vdfuzz::writeStoredSeed (seeds, track.get (), mode, kSetName);
		vdfuzz::writeStoredSeed (seeds, marker.get (), (uint8_t)(mode | 4), kSetName);
		vdfuzz::writeStoredSeed (seeds, range.get (), (uint8_t)(mode | 8), kSetName);
	}
}

} // namespace markers_fuzz

VD_FUZZ_TARGET (markers, markers_fuzz::fuzzOne, markers_fuzz::writeSeeds)
