#include "mixer/kpxplaybackloss.h"

#include "mixer/kpxaudiochannel.h"
#include "engine/record/kpxchannelrecord.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "components/hostbehaviour.h"

#include <algorithm>
#include <cstdio>

namespace {

std::u16string lossAscii (const char* text)
{
	std::u16string wide;
	for (; *text; text++)
		wide.push_back (char16 (*text));
	return wide;
}

void lossReplace (std::u16string& text, const char16* key, const std::u16string& with)
{
	const std::u16string what (key);
	if (const size_t at = text.find (what); at != std::u16string::npos)
		text.replace (at, what.size (), with);
}

} // namespace

std::u16string KpxPlaybackLossReport::describe (const std::u16string& track, int32 others, double seconds)
{
	// Below a second in milliseconds: a block of 64 frames is still heard
	// as a click and must not read as "0.0 s".
	char amount[32];
	if (seconds < 1.0)
		std::snprintf (amount, sizeof (amount), "%d ms", int (seconds * 1000.0 + 0.5) > 0 ? int (seconds * 1000.0 + 0.5) : 1);
	else
		std::snprintf (amount, sizeof (amount), "%.1f s", seconds);
	std::u16string text (getTranslatedLiteral (
	    others == 0 ? "Playback: the disk did not keep up. The track \"%track\" played %time of silence."
	    : others == 1
	        ? "Playback: the disk did not keep up. The track \"%track\" played %time of silence, and one other track "
	          "lost audio too."
	        : "Playback: the disk did not keep up. The track \"%track\" played %time of silence, and %others other "
	          "tracks lost audio too."));
	lossReplace (text, u"%track", track);
	lossReplace (text, u"%time", lossAscii (amount));
	lossReplace (text, u"%others", lossAscii (std::to_string (others).c_str ()));
	return text;
}

void KpxPlaybackLossReport::step (const std::vector<KPXChannel*>& audioChannels, double sampleRate, bool transportRunning,
                                  bool transportRecording)
{
	// The channels count apart the frames they lost while the transport
	// played (past its start's lead-in), as they played them: only those
	// are playback the user was to hear. Stopped blocks and those of a
	// lead-in or a stop find takes just placed or opened not yet loaded
	// with nothing to be heard, and are not among them. So a loss in the
	// first moments of a run (before this step first saw it) or in its
	// last (after its last step) belongs to that run and is told.
	// A new run may be told again.
	if (transportRunning && !wasRunning)
	{
		logRun ();
		toldThisRun = false;
	}
	const bool endedRun = !transportRunning && wasRunning;
	// The last moments of a run that recorded are the recorder's to tell,
	// as the rest of it.
	const bool recording = transportRecording || (endedRun && wasRecording);
	wasRunning = transportRunning;
	wasRecording = transportRecording;

	KPXAudioChannel* first = nullptr;
	int64 firstFrames = 0;
	int32 others = 0;
	for (KPXChannel* channel : audioChannels)
	{
		auto* audio = dynamic_cast<KPXAudioChannel*> (channel);
		const int64 frames = audio ? audio->takeUntoldLostFrames () : 0;
		// Only a track that had audio to play lost any: an empty (or muted)
		// track's blocks are silence whether loaded or not.
		if (frames <= 0 || recording || audio->getRecord ().getRecordEnable () > 0 ||
		    !audio->hasAudioToPlay ())
			continue;
		runFrames += frames;
		if (!first)
		{
			first = audio;
			firstFrames = frames;
		}
		else
			others++;
	}
	runTracks = std::max (runTracks, others + (first ? 1 : 0));
	if (first && !toldThisRun)
		tell (*first, others, firstFrames, sampleRate);
	// The run that ended goes to the log once its last frames are in.
	if (endedRun)
		logRun ();
}

void KpxPlaybackLossReport::tell (KPXAudioChannel& first, int32 others, int64 firstFrames, double sampleRate)
{
	toldThisRun = true;
	told++;
	lastTold = describe (first.getDisplayName ().text16 (), others, double (firstFrames) / (sampleRate > 0 ? sampleRate : 44100.0));
	String words (lastTold.c_str ());
	std::fprintf (stderr, "playback: %s\n", words.text8 ());
	// Told in the program's transient message (no activation, gone after
	// its time), not a modal alert: the loss is over by the time it shows,
	// the takes are whole, and an alert during a run would take the keys
	// the engineer stops the recording with.
	tellHostTransient (lastTold.c_str (), kToldMilliseconds);
}

void KpxPlaybackLossReport::logRun ()
{
	if (runFrames > 0)
		std::fprintf (stderr, "playback: %lld frames of up to %d tracks played as silence in the run (the disk loaders were late)\n",
		              static_cast<long long> (runFrames), runTracks);
	runFrames = 0;
	runTracks = 0;
}
