// The writing side of a render: what the export thread hands every captured
// block to (an export job, a freeze exporter, the mixdown host).
#pragma once

#include "core/ftypes.h"

class KpxOpExportBus;
class String;
class UProgressHook;

class IAudioExportProcessor
{
public:
	/** One block of a bus: frames [start, end) of the song, frameCount valid
	 * frames per channel. False when the write failed. Export thread (or the
	 * main thread through KpxOpExportBus::drainOnCaller); never the audio
	 * thread. */
	virtual bool processBlock (int64 start, int64 end, float** channels, int32 frameCount, KpxOpExportBus* bus) = 0;
	/** Once after the render, failed or not. Main thread. */
	virtual void finish (bool failed) {}
	/** The texts of the progress display. Main thread. */
	virtual void getProgressTexts (String& title, String& message) = 0;
	/** A hook that replaces the render's own progress display, or null. */
	virtual UProgressHook* getProgressHook () { return nullptr; }

protected:
	~IAudioExportProcessor () = default;
};
