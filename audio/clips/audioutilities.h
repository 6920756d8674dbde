// Free functions shared by the audio events, the info controllers, the edit
// operations and the export: pitch arithmetic (ratios, semitones, cents,
// notes, frequencies), tempo and bar arithmetic, the names of the files a
// multichannel file is split into, copying a stream into a new file and
// finding the zero crossing nearest to a frame. Main thread.
#pragma once

#include "core/ftypes.h"

class AudioAccessor;
class AudioFile;
class AudioStream;
class ASpeakerProperty;
class FPath;
class String;
class UProgressHook;

namespace audioutil {

constexpr double kSemitone = 1.0594630943592953;
constexpr double kSemitoneInverse = 0.9438743126816935;
constexpr double kCent = 1.0005777895065548;
constexpr double kCentInverse = 0.9994225441413808;

// ---- pitch ----

/** 1.0594630943592953^|n| (the nearest integer when within 1e-11 of it),
 * inverted for negative n; 1 for 0. */
double semitoneRatio (int32 semitones);
/** The semitones the ratio spans and the rest, brought into the band around
 * 1 between the midpoints to the semitone factors. A ratio that is not a
 * positive number counts 0 and stays. */
int32 countSemitones (double ratio, double& reduced);
/** c cent factors (inverse factors for negative c). */
double centsToRatio (int32 cents);
/** The cents (-49 to 51) of the ratio within its semitone, and the rest. */
int32 countCents (double ratio, double& rest);
/** All cents of the ratio: 100 per semitone plus the cents within it. */
int32 ratioToCents (double ratio);
/** The note (69 is 440 Hz) and the cents above or below it; true. */
bool frequencyToNote (double frequency, int32& note, int32& cents);
/** 440 * 2^((100 (note - 69) + cents) / 1200); true. */
bool noteToFrequency (int32 note, int32 cents, double& frequency);
/** The same by the semitone and cent factors, step by step; true. */
bool noteToFrequencyStepwise (int32 note, int32 cents, double& frequency);
/** semitoneRatio (semitones) * centsToRatio (cents); the cents' factor too. */
double noteRatio (int32 semitones, int32 cents, double* centsFactor = nullptr);
/** The note and cents (-49 to 50) of the frequency rounded to whole cents; true. */
bool frequencyToNoteRounded (double frequency, int32& note, int32& cents);

// ---- tempo and bars (480 ticks per quarter, 120 BPM by default) ----

/** ticks * 60 / (seconds * 480); -1 when either is not above 0. */
double tempoFromTicks (double ticks, double seconds);
/** rate * beats * 60 / frames; 120 when frames is not above 0. */
double tempoFromLength (int64 frames, double beats, double sampleRate);
/** frames * tempo / (rate * 60) rounded half up; 0 without a rate. */
int64 beatsInFrames (int64 frames, double sampleRate, double tempo);
/** Quarters of bars and beats: (beats + bars * numerator) * 4 / denominator,
 * the remainder into remainder; 0 without a denominator. */
int32 barsToQuarters (int32 bars, int32 beats, int32 numerator, int32 denominator, int32* remainder = nullptr);
/** Bars and beats of quarters; false (both 0) without a signature. */
bool quartersToBars (int32 quarters, int32 numerator, int32 denominator, int32& bars, int32& beats);
inline int32 defaultBeatsPerBar ()
{
	return 4;
}
/** The bars a loop of frames most likely spans and their tempo, near the
 * guess when tempo holds one (above 0); false when no bar count gives a
 * tempo between 1 and 300 BPM, or an argument is not above 0. */
bool estimateLoopTempo (int64 frames, int32 numerator, int32 denominator, int32& bars, double& tempo,
                        double sampleRate);

// ---- the files of split channels ----

constexpr int32 kChannelNamingSchemes = 4;
/** The scheme's pattern with "<SHORT>", "<LONG>" and "<NUM>" (channel + 1,
 * two digits) filled in; without a speaker every placeholder is the number.
 * Schemes outside 0 to 3 count as 0. True. */
bool formatChannelSuffix (String& out, const ASpeakerProperty* speaker, int32 channel, int32 scheme);
/** The scheme names the channel by its number only. */
bool isNumberOnlyScheme (int32 scheme);
/** "n : \"audio<suffix of a left channel>.wav\""; false past scheme 3.
 * The menu of the schemes is the editors' (createChannelNamingMenu,
 * editors/clips/aspeakermenus.h). */
bool describeChannelNamingScheme (int32 scheme, String& out);

/** "Mono" for 1 channel, "Stereo" for 2, else the translated literal of
 * many (holding "%d") with the count in place of "%d": the translation is a
 * text, never used as a format. */
String channelCountText (int32 channels, const char8* many);

// ---- passes over audio ----

/** A new audio file (the caller owns it) beside the stream's file, or in
 * folder, of its type and format with a unique name; null without a path.
 * mark: the file is temporary (deleted with the object unless archived). */
AudioFile* createFileForStream (AudioStream* stream, FPath* folder, bool mark);
/** Copies count frames (all when not above 0) from start into a new file
 * (the caller owns it) at target, or beside the stream's file; null when it
 * fails, is cancelled or (checkSpace) the disk is too full: the partial file
 * is removed then. sampleBits above 0 gives the new file that sample size
 * (floating point at 32 bits, integer otherwise); sampleRate and channels
 * above 0 give it that rate and channel count, the frames converted on the
 * way (resampled; channels mixed down or spread). */
AudioFile* copyStreamToFile (AudioStream* stream, FPath* target, bool checkSpace, UProgressHook* progress,
                             int64 start, int64 count, int32 sampleBits = 0, float sampleRate = 0,
                             int32 channels = 0);
/** How a frame copy ended. */
enum class FrameCopy : int32
{
	kDone,          ///< every frame written
	kSourceEnded,   ///< the reader delivered nothing before the end
	kWriteFailed,   ///< the writer took fewer frames than it was given
	kCancelled      ///< the progress hook was cancelled
};
/** Copies frames from the reader's position to the writer in blocks of
 * block frames through one buffer, the last block flushed. A writer that
 * resamples may hand back fewer frames than it got (it holds some back
 * until the flush); any other writer must take every frame. progress (may
 * be null) gets the frames done after every block and is asked whether it
 * was cancelled; the caller begins and ends it. */
FrameCopy copyFrames (AudioAccessor& reader, AudioAccessor& writer, int64 frames, int32 block,
                      UProgressHook* progress, bool resampling = false);
/** The frame of the zero crossing nearest to frame (forward or backward),
 * or frame itself when there is none near or the audio is flat there. */
int64 findZeroCrossing (AudioStream* stream, int64 frame);

} // namespace audioutil
