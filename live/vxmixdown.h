// The live edition's audio mixdown: a short dialog "VXAudioMixdown" (the
// whole project or the cycle range, WAVE or MP3), then the export without
// its own dialog on the main output channel at 24 bits and 44100 Hz (the
// export resamples when the engine runs at another rate) into the project
// folder, named after the project and made unique ("Show-01.wav"). The
// choices are remembered in the settings group "Mixdown". No MP3 writer is
// registered in this program, so the MP3 choice stays disabled and WAVE is
// written. Each pair of choices is one choice: exactly one of them is on
// when the dialog opens and while it is open. Main thread.
#pragma once

#include "core/ftypes.h"

class UProgressDialog;
class UValue;
class UValueContainer;
class String;

namespace VXMixdown {

/** The settings group of the dialog's choices. */
constexpr const char8* kSettingsGroup = "Mixdown";
/** Two times closer than this count as one (an empty range). */
constexpr double kMinimumLength = 0.0001;
constexpr double kSampleRate = 44100.;
constexpr int32 kBitDepth = 24;

/** The range a mixdown exports: the cycle when it was chosen and is valid,
 * else the audio extent. A stored cycle choice over an empty cycle takes
 * the full range, so the mixdown is never empty while the project is not. */
struct Range
{
	double start;
	double length;
};
Range chooseRange (bool cycleChosen, double audioStart, double audioEnd, double left, double right);

/** One of a pair of switches on, never both or none, as the dialog shows
 * them: the second ("exportCycle", "exportMP3") when it is on and can be
 * had (a valid cycle, an MP3 writer), else the first ("exportFull",
 * "exportWav"). Whatever the stored choices say, a choice of neither or
 * both comes out as one. */
void settleChoices (UValue& first, UValue& second, bool secondAvailable);

/** What the mixdown asks of the user and the desktop; tests replace them.
 * Null members: the skin's modal dialog, runAlert and the desktop's file
 * browser (revealWrittenFile). */
struct Hooks
{
	/** Runs the dialog on the values; false when cancelled. */
	bool (*runDialog) (UValueContainer& values) = nullptr;
	void (*alert) (const char16* text) = nullptr;
	void (*reveal) (const String& path) = nullptr;
	/** Told each progress step of the export with the progress window
	 * (null without a user interface). */
	void (*progress) (UProgressDialog* window, int32 value) = nullptr;
	static Hooks& current ();
};

/** Shows the written file in the desktop's file browser; where none can
 * show it (the request cannot be started, or it and the fallback of the
 * containing folder fail, as without a desktop), the user is told once
 * where the file went, in passing on the status line
 * (FNFileSystem::revealOrTellWhere). Main thread. */
void revealWrittenFile (const String& path);

/** The command "File" / "Export Audio Mixdown". Answers the written file's
 * path (empty when nothing was written: no project, no main output, an
 * empty project, cancelled or failed). */
String exportAudioMixdown ();

} // namespace VXMixdown
