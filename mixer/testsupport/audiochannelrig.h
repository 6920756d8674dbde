// An audio channel of a mixer on a driven root (step mode on virtual time,
// the engine clock from device position 0), the program's recorder on that
// root, a playlist of segments for it and a record transport on the
// device's time: the fixture of the audio channel's tests. Header only.
#pragma once

#include "mixer/kpxaudiochannel.h"
#include "engine/record/kpxrecorder.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audio/events/maudiocollector.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audio/tracks/maudiotrack.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <filesystem>
#include <fstream>
#include <string>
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

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IAudioPlaylist::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IAudioPlaylist*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (iid, obj);
	}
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
	void beginIteration (AudioPlaylistCursor& cursor) override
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

	/** preRecordSeconds: the input recorders' pre-record time; more than
	 * one processor runs workers. */
	explicit AudioChannelRig (double preRecordSeconds = 0, int32 processors = 1, int32 blockSize = 64)
	: IOChannelRig (2, true, 48000, blockSize, processors)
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

/** A segment of the stream at engine samples [start, start + length) from the
 * stream's frame offset, at 48 kHz. */
inline IPtr<PAudioSegment> makeSegment (AudioStream* stream, int64 start, int64 length, int64 offset)
{
	constexpr double rate = 48000;
	auto segment = adoptPtr (new PAudioSegment (stream));
	segment->setStart (double (start) / rate);
	segment->setLength (double (length) / rate);
	segment->setOffset (double (offset) / rate);
	return segment;
}

/** A file's first channel as libsndfile reads it (python3-soundfile, the
 * samples through `raw`), empty with the reason when it could not be read. */
inline std::vector<float> firstChannelReadWithLibsndfile (const std::string& path, const std::filesystem::path& raw,
                                                          std::string& error)
{
	auto result = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                   "import sys, soundfile\n"
	                                   "d, r = soundfile.read (sys.argv[1], dtype='float32', always_2d=True)\n"
	                                   "d[:, 0].copy ().tofile (sys.argv[2])\n",
	                                   path, raw.string ()});
	std::vector<float> samples;
	if (result.first != 0)
	{
		error = result.second;
		return samples;
	}
	std::ifstream in (raw, std::ios::binary);
	in.seekg (0, std::ios::end);
	samples.resize (size_t (in.tellg ()) / sizeof (float));
	in.seekg (0);
	in.read (reinterpret_cast<char*> (samples.data ()), std::streamsize (samples.size () * sizeof (float)));
	return samples;
}

/** A take another program wrote: mono 32-bit float at 48 kHz, 48000 frames,
 * frame f holding (f + 1) / 2^20, opened through the WAVE handler (registered
 * for the take's life when it was not). Make it before the rig that plays it. */
struct RampTake
{
	vdtest::TempFolder folder;
	/** Empty when the take was written; else why not (the test skips). */
	std::string missing;
	bool waveRegistered = false;
	IPtr<AudioFile> file;

	RampTake ()
	{
		const std::string path = (folder.path () / "take.wav").string ();
		auto written = vdtest::runProgram (
		    {"/usr/bin/python3", "-c",
		     "import sys, soundfile, numpy as np\n"
		     "soundfile.write (sys.argv[1], (np.arange (48000, dtype=np.float64) + 1) / 2**20, 48000, subtype='FLOAT')\n",
		     path});
		if (written.first != 0)
		{
			missing = "python3-soundfile is missing: " + written.second;
			return;
		}
		waveRegistered = registerWaveFileHandler ();
		std::u16string wide (path.begin (), path.end ());
		auto native = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
		file = adoptPtr (new AudioFile (native.get ()));
	}
	~RampTake ()
	{
		file = nullptr;
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	AudioStream* stream () const { return static_cast<AudioStream*> (file.get ()); }
};

} // namespace EngineTest
