// The stored forms of audio tracks: the track event (its own auto-fade
// setting, its list node and events, the lanes it shows), its playback record (the solo flags
// and older channel layouts) and the old folder form ("MAudioTrackFolder"),
// read from crafted object archives, then used as the program would: the
// playlist rebuilt and read, a playback iterator walked, copied, stored
// again in both forms and the attribute form read back.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the compact archive instead
// of the versioned one, bit 2 the playback record instead of the track
// event), then the archive bytes.
#include "fuzzobjects.h"
#include "streaminput.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/oldtrackfolder.h"
#include "model/tracks/mlanenode.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fsimplearchive.h"

#include <algorithm>
#include <vector>

namespace audiotracks_fuzz {

void storeBoth (CmObject& object)
{
	FMemoryStream out;
	{
		FNewArchive writer (&out, true);
		writer.writeObject (&object);
	}
	FAttributes set;
	if (object.storeAttributes (set))
	{
		IPtr<CmObject> back = adoptPtr (object.clone ());
		back->loadAttributes (set);
	}
}

void exerciseTrack (MAudioTrackEvent& track)
{
	track.getAutoFadeSetting ();
	track.isKind ("Audio");
	track.getLastRecorded (true);
	// The lanes a stored state asks for, counted over the events read.
	if (MLaneNode* lanes = track.getLaneNode ())
	{
		countLanesOfTrack (&track);
		lanes->setLaneCount (&track, countLanesOfTrack (&track));
		if (lanes->countChildren () > 0)
			lanes->setActiveLane (lanes->childAt (lanes->countChildren () - 1));
		MLaneTrackFilter active;
		lanes->getActiveLaneFilter (active);
	}
	if (MAudioTrack* record = track.getAudioTrack ())
	{
		record->rebuildPlaylist ();
		AudioPlaylistCursor cursor;
		for (int32 i = 0; i < 4; i++)
		{
			IPtr<PAudioSegment> segment = adoptPtr (record->getSegmentAt (cursor, 0));
			cursor.segment = segment.get ();
			if (!segment)
				break;
		}
		record->getSoloState ();
		record->clearPlaybackQueue ();
	}
	if (auto iterator = IPtr<MAudioPlaybackIterator>::adopt (track.getPlaybackList ()))
	{
		for (int32 i = 0; i < 64 && !iterator->done (); i++)
			iterator->next ();
		iterator->seek (1.);
		IPtr<MAudioPlaybackIterator> copy = adoptPtr (iterator->clone ());
		copy->first ();
	}
	IPtr<MEvent> empty = adoptPtr (track.createCopy (MEvent::kCopyWithoutContent));
	IPtr<MEvent> full = adoptPtr (track.createCopy (MEvent::kFullCopy));
	storeBoth (track);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const char* className = (in.mode & 4) ? "MAudioTrack" : "MTrackEvent";
	IPtr<CmObject> object;
	if (in.mode & 2)
	{
		FSimpleArchive archive (&in.stream, false);
		object = adoptPtr (archive.readObject (className));
	}
	else
	{
		FNewArchive archive (&in.stream, false);
		object = adoptPtr (archive.readObject (className));
	}
	if (!object)
		return 0;
	if (auto* track = FCast<MAudioTrackEvent> (object.get ()))
		exerciseTrack (*track);
	else if (auto* record = FCast<MAudioTrack> (object.get ()))
	{
		record->getSoloState ();
		storeBoth (*record);
	}
	else
		storeBoth (*object);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	int16 frames[64] = {};
	for (int16 i = 0; i < 64; i++)
		frames[i] = int16 (i * 100);
	memory->write (64, frames);
	auto clip = adoptPtr (new PAudioClip (memory.get ()));
	auto makeTrack = [&] (const char16* name) {
		auto* track = new MAudioTrackEvent (nullptr, MTrackConnection (), name);
		for (double start : {0., 0.0005})
		{
			auto* event = new MAudioEvent (clip.get ());
			event->setStart (start);
			event->setLaneIndex (start > 0. ? 1 : 0);
			event->setLength (40);
			event->setFadeInLength (4);
			track->getChildNode ()->insertChild (event);
		}
		auto* setting = new MAutoFadeSetting;
		setting->flags = MAutoFadeSetting::kAutoCrossfade;
		setting->setFadeInCurve (MFade::createLinearFadeInCurve (1));
		track->setAutoFadeSetting (setting);
		track->getAudioTrack ()->setSoloState (MAudioTrack::kSoloed | 0x10);
		// The takes shown in lanes: the state the track keeps of them.
		track->ensureLaneNode ()->setLanesShown (true);
		return adoptPtr (track);
	};
	auto track = makeTrack (u"Audio");
	for (uint8_t order : {0, 1})
		for (uint8_t compact : {0, 2})
		{
			auto write = [&] (uint8_t mode, CmObject* object, bool folder) {
				FMemoryStream stream;
				vdfuzz::beginModeSeed (stream, uint8_t (order | compact | mode));
				if (compact)
				{
					FSimpleArchive writer (&stream, true);
					if (folder)
						oldforms::writeFolderForm (writer, makeTrack (u"Folder").detach ());
					else
						writer.writeObject (object);
				}
				else
				{
					FNewArchive writer (&stream, true);
					if (folder)
						oldforms::writeFolderForm (writer, makeTrack (u"Folder").detach ());
					else
						writer.writeObject (object);
				}
				seeds.push_back (vdfuzz::bytesOf (stream));
			};
			write (0, track.get (), false);
			write (4, track->getAudioTrack (), false);
			write (0, nullptr, true);
		}
}

} // namespace audiotracks_fuzz

VD_FUZZ_TARGET (audiotracks, audiotracks_fuzz::fuzzOne, audiotracks_fuzz::writeSeeds)
