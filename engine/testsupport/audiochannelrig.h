// An audio channel of a mixer on a driven root (step mode on virtual time,
// the engine clock from device position 0), the program's recorder on that
// root, a playlist of segments for it and a record transport on the
// device's time: the fixture of the audio channel's tests. Header only.
#pragma once

#include "engine/mixer/kpxaudiochannel.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/iochannelrig.h"

#include "audio/events/maudiocollector.h"
#include "audio/tracks/maudiotrack.h"

#include <vector>

namespace EngineTest {

/** The record transport of an audio track as a test moves it: the device's time. */
struct DeviceTransport : IRecordTransport
{
	double position = 0;
	double getPosition () override { return position; }
	bool isCycleActive () override { return false; }
	double getLeftLocator () override { return 0; }
	double getRightLocator () override { return 0; }
};

/** A playlist over segments in start order, with the track's cursor rules. */
class Playlist : public FObject, public IAudioPlaylist
{
public:
	std::vector<IPtr<PAudioSegment>> segments;

	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	PAudioSegment* getSegmentAt (AudioPlaylistCursor& cursor, double time) override
	{
		cursor.busy = false;
		size_t i = 0;
		if (cursor.segment)
		{
			while (i < segments.size () && segments[i].get () != cursor.segment)
				i++;
			i++;
		}
		else
			while (i < segments.size () && segments[i]->getEnd () < time)
				i++;
		if (i >= segments.size ())
			return nullptr;
		segments[i]->addRef ();
		return segments[i].get ();
	}
	void resetCursor (AudioPlaylistCursor& cursor) override
	{
		cursor.busy = false;
		cursor.segment = nullptr;
	}
};

/** A mixer on a driven root, the program's recorder on it, and an audio
 * channel of the mixer. */
struct AudioChannelRig : IOChannelRig
{
	KPXRecorder recorder;
	KPXAudioChannel* channel = nullptr;
	IPtr<Playlist> playlist = adoptPtr (new Playlist);

	/** preRecordSeconds: the input recorders' pre-record time. */
	explicit AudioChannelRig (double preRecordSeconds = 0) : IOChannelRig (2, true)
	{
		environment.preRecordSeconds = preRecordSeconds;
		// The engine clock runs from device position 0 (virtual system time
		// follows the device).
		timer->setReference (0.0, 0.0);
		recorder.setRoot (root);
		KPXRecorder::setInstance (&recorder);
		channel = FCast<KPXAudioChannel> (mixer->createChannel (0, KPXChannel::kAudioChannel));
		root->resumeAllPending ();
	}
	~AudioChannelRig ()
	{
		recorder.stopEngine ();
		if (channel)
			mixer->removeChannel (channel);
		root->resumeAllPending ();
		KPXRecorder::setInstance (nullptr);
	}
	bool mappingIsPlain () const
	{
		return TEternalToProjectTransformer::instance ().transformTime (secondsDomain, 1.0) == 1.0;
	}
};

} // namespace EngineTest
