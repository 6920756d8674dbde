// Test support for audio files in tests above the formats: WAVE files of
// known frames in a temporary folder, with the WAVE handler, the reference
// kernels and a peak working folder of their own. No model: the engine's
// tests use it as the audio model's (audio/clips/cliptestsupport.h) do.
#pragma once

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <string>
#include <vector>

namespace cliptest {

inline IPtr<FNPath> nativePath (const std::string& full, int16 kind = FPath::kFile)
{
	const std::u16string wide = vdtest::utf16 (full); // paths are UTF-8
	return adoptPtr (new FNPath (wide.c_str (), kind));
}

/** The wave file handler for a scope; one registered before stays. */
struct WaveHandlerScope
{
	bool registered = registerWaveFileHandler ();
	WaveHandlerScope () = default;
	WaveHandlerScope (const WaveHandlerScope&) = delete;
	WaveHandlerScope& operator= (const WaveHandlerScope&) = delete;
	~WaveHandlerScope ()
	{
		if (registered)
			unregisterWaveFileHandler ();
	}
};

struct ClipFiles
{
	vdtest::TempFolder folder;
	audiotest::KernelScope kernels;
	IPtr<FNPath> peaks = nativePath (folder.path ().string () + "/Peak", FPath::kFolder);

	ClipFiles ()
	{
		registerWaveFileHandler ();
		setPeakWorkingFolder (peaks.get ());
	}
	~ClipFiles ()
	{
		setPeakWorkingFolder (nullptr);
		unregisterWaveFileHandler ();
	}

	std::string pathOf (const char* name) const { return folder.path ().string () + "/" + name; }

	/** A mono 16-bit 48 kHz WAVE file (or of the rate and channels given)
	 * whose frame i holds base + i in each channel; with a bext chunk when
	 * broadcast (origin 10 s, a description). */
	IPtr<FNPath> wave (const char* name, int32 frames, int16 base, bool broadcast = false, float rate = 48000.f,
	                   int32 channels = 1)
	{
		auto path = nativePath (pathOf (name));
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (channels);
		file->setSampleSize (16);
		file->setSampleRate (rate);
		if (broadcast)
		{
			file->setChunkEnabled ("BWF", true);
			file->setOriginTime (10.0);
			attrs::setText16 (&file->getAttributes (), "AudioBWFDescription", String ().assign ("Szene 4"), 0);
		}
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		std::vector<int16> values (static_cast<size_t> (frames) * size_t (channels));
		for (size_t i = 0; i < values.size (); i++)
			values[i] = int16 (base + int32 (i / size_t (channels)));
		stream->write (frames, values.data ());
		stream->close ();
		stream->release ();
		return path;
	}
};

} // namespace cliptest
