/*
 * Helpers for audio in four groups: pitch ratios, tempo and bars, names of split channel files,
 * and passes over the samples of a stream. The pitch counts rest on reduce, which counts steps and
 * leaves the remainder for a finer pass. copyStreamToFile sets up a reader, a new file and a
 * writer and leaves the transfer to copyFrames, while findZeroCrossing reads through an accessor
 * of its own. The functions keep no state between calls.
 */
#include "audio/clips/audioutilities.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audioaccessor.h"
#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace audioutil {

namespace {

// The midpoints between 1 and the factors: the bands the reductions aim for.
constexpr double kSemitoneBandHigh = 1.0297315471796478;
constexpr double kSemitoneBandLow = 0.9719371563408468;
constexpr double kCentBandHigh = 1.0002888947532775;
constexpr double kCentBandLow = 0.9997112720706904;

bool isPositiveNumber (double value)
{
	return value > 0 && std::isfinite (value);
}

// Brings the ratio into the band by the step and its inverse, counting steps.
int32 reduce (double& ratio, double high, double low, double step, double inverse)
{
	// Zero and infinity would never reach the band and would loop for ever, so they, negatives and
	// NaN return 0 steps with the ratio untouched.
	if (!isPositiveNumber (ratio))
		return 0;
	int32 count = 0;
	// With the semitone step, 1.5 takes 7 rounds and leaves about 1.00113; ratios below the band
	// count negative. The input equals the remainder times the step to the power of the count. A
	// step down from the upper edge lands at the lower edge, so the second loop does not undo the
	// first.
	while (ratio > high)
	{
		ratio *= inverse;
		count++;
	}
	while (ratio < low)
	{
		ratio *= step;
		count--;
	}
	return count;
}

const char16* const kSchemes[kChannelNamingSchemes] = {u"_<SHORT>", u"_<NUM>", u" - <NUM> (<LONG>)", u".<SHORT>"};

int64 roundedQuarters (int64 frames, double tempo, double rate)
{
	return int64 (std::floor (double (frames) * tempo / (rate * 60.0) + 0.5));
}

} // namespace

// ---- pitch ----

double semitoneRatio (int32 semitones)
{
	if (semitones == 0)
		return 1.0;
	// The power is taken of the magnitude and inverted at the end, so -n is the reciprocal of n.
	// Snapping to a near whole number makes octaves exact: 12 gives 2 and -12 gives 0.5, whatever
	// the last digits of pow.
	double ratio = std::pow (kSemitone, std::abs (double (semitones)));
	double nearest = std::round (ratio);
	if (std::fabs (ratio - nearest) < 1e-11)
		ratio = nearest;
	return semitones < 0 ? 1.0 / ratio : ratio;
}

int32 countSemitones (double ratio, double& reduced)
{
	reduced = ratio;
	return reduce (reduced, kSemitoneBandHigh, kSemitoneBandLow, kSemitone, kSemitoneInverse);
}

double centsToRatio (int32 cents)
{
	double ratio = 1.0;
	double factor = cents < 0 ? kCentInverse : kCent;
	for (int32 i = std::abs (cents); i > 0; i--)
		ratio *= factor;
	return ratio;
}

int32 countCents (double ratio, double& rest)
{
	rest = ratio;
	reduce (rest, kSemitoneBandHigh, kSemitoneBandLow, kSemitone, kSemitoneInverse);
	return reduce (rest, kCentBandHigh, kCentBandLow, kCent, kCentInverse);
}

int32 ratioToCents (double ratio)
{
	// A statement of its own, because it changes ratio and the cent pass needs the remainder: 1.5
	// gives 7 semitones, then 2 cents, so 702.
	int32 semitones = reduce (ratio, kSemitoneBandHigh, kSemitoneBandLow, kSemitone, kSemitoneInverse);
	return 100 * semitones + reduce (ratio, kCentBandHigh, kCentBandLow, kCent, kCentInverse);
}

bool frequencyToNote (double frequency, int32& note, int32& cents)
{
	double rest = 0;
	// Note 69 is 440 Hz, and 660 Hz gives note 76 with 2 cents. A frequency of zero or below
	// counts no steps and comes out as note 69 with 0 cents, still with true.
	note = 69 + countSemitones (frequency / 440.0, rest);
	cents = countCents (frequency / 440.0, rest);
	return true;
}

bool noteToFrequency (int32 note, int32 cents, double& frequency)
{
	frequency = 440.0 * std::pow (2.0, (100.0 * (note - 69) + cents) / 1200.0);
	return true;
}

bool noteToFrequencyStepwise (int32 note, int32 cents, double& frequency)
{
	frequency = 440.0 * semitoneRatio (note - 69) * centsToRatio (cents);
	return true;
}

double noteRatio (int32 semitones, int32 cents, double* centsFactor)
{
	double factor = centsToRatio (cents);
	if (centsFactor)
		*centsFactor = factor;
	return semitoneRatio (semitones) * factor;
}

bool frequencyToNoteRounded (double frequency, int32& note, int32& cents)
{
	double exact = 1200.0 * std::log2 (frequency / 440.0);
	int64 c = std::isfinite (exact) ? int64 (std::floor (std::clamp (exact, -1e12, 1e12) + 0.5)) : 0;
	// The offsets 49 and 50 make the cents run from -49 to 50: 50 cents stay on note 69, 51 become
	// note 70 with -49, and -50 become note 68 with 50. The remainder below is folded at the same
	// limits, so both have to change together.
	note = int32 (69 + (c >= 0 ? (c + 49) / 100 : (c - 50) / 100));
	int32 r = int32 (c % 100);
	if (r > 50)
		r -= 100;
	else if (r <= -50)
		r += 100;
	cents = r;
	return true;
}

// ---- tempo and bars ----

double tempoFromTicks (double ticks, double seconds)
{
	if (!(ticks > 0) || !(seconds > 0))
		return -1;
	return ticks * 60.0 / (seconds * 480.0);
}

double tempoFromLength (int64 frames, double beats, double sampleRate)
{
	if (frames <= 0)
		return 120.0;
	return sampleRate * beats * 60.0 / double (frames);
}

int64 beatsInFrames (int64 frames, double sampleRate, double tempo)
{
	if (!(sampleRate > 0))
		return 0;
	return int64 (std::floor (double (frames) * tempo / (sampleRate * 60.0) + 0.5));
}

int32 barsToQuarters (int32 bars, int32 beats, int32 numerator, int32 denominator, int32* remainder)
{
	if (remainder)
		*remainder = 0;
	if (denominator <= 0)
		return 0;
	// Counts in quarters times the denominator, in 64 bits against overflow. Two bars and one beat
	// of 6/8 are 13 eighths, times 4 is 52: 6 quarters and remainder 4, which is 4/8 of a quarter.
	int64 q = (int64 (beats) + int64 (bars) * numerator) * 4;
	if (remainder)
		*remainder = int32 (q % denominator);
	return int32 (q / denominator);
}

bool quartersToBars (int32 quarters, int32 numerator, int32 denominator, int32& bars, int32& beats)
{
	bars = beats = 0;
	if (numerator <= 0 || denominator <= 0)
		return false;
	// 13 quarters in 6/8 are 26 eighths: 4 bars and 2 beats. A part of a beat is cut off.
	int64 b = int64 (quarters) * denominator / 4;
	bars = int32 (b / numerator);
	beats = int32 (b % numerator);
	return true;
}

bool estimateLoopTempo (int64 frames, int32 numerator, int32 denominator, int32& bars, double& tempo,
                        double sampleRate)
{
	if (!(sampleRate > 0) || frames <= 0 || numerator <= 0 || denominator <= 0)
		return false;
	auto barsAt = [&] (double t) { return roundedQuarters (frames, t, sampleRate) * denominator / 4 / numerator; };
	auto tempoOf = [&] (int64 n) {
		return double (int64 (numerator) * n * 4 / denominator) * 60.0 * sampleRate / double (frames);
	};
	int64 first = 0, second = 0;
	// A tempo above 0 is a hint: the candidates are the bar count it gives and the next one.
	// Otherwise 120 is assumed, and up to 31 bars the candidates are powers of two; power starts
	// at 1, so a very short loop still gets 1 and 2 bars.
	if (!(tempo > 0))
	{
		tempo = 120.0;
		int64 g = barsAt (120.0);
		if (g > 31)
		{
			first = g;
			second = g + 1;
		}
		else
		{
			int64 power = 1;
			while (power * 2 <= g)
				power *= 2;
			first = power;
			second = 2 * power;
		}
	}
	else
	{
		first = barsAt (tempo);
		second = first + 1;
	}
	double a = tempoOf (first), b = tempoOf (second);
	// A hint can give 0 bars; the tempo is then 0 and fails here, which leaves the second
	// candidate. If both fail, bars is unchanged, but a tempo of 0 or less has already become 120.
	bool firstValid = a >= 1 && a <= 300, secondValid = b >= 1 && b <= 300;
	if (!firstValid && !secondValid)
		return false;
	bool takeSecond = !firstValid;
	// The closer tempo wins, and the higher bar count if the distances differ by less than 1. A 3
	// second loop in 4/4 without a hint: 1 bar is 80, 2 bars are 160, both 40 away from 120, so
	// the answer is 2 bars at 160.
	if (firstValid && secondValid)
		takeSecond = tempo - a >= b - tempo || std::fabs (std::fabs (tempo - a) - std::fabs (b - tempo)) < 1.0;
	bars = int32 (takeSecond ? second : first);
	tempo = takeSecond ? b : a;
	return true;
}

// ---- split channel files ----

bool formatChannelSuffix (String& out, const ASpeakerProperty* speaker, int32 channel, int32 scheme)
{
	// An unknown scheme falls back to the first one here, while isNumberOnlyScheme and
	// describeChannelNamingScheme refuse it.
	if (scheme < 0 || scheme >= kChannelNamingSchemes)
		scheme = 0;
	out.assign (kSchemes[scheme]);
	String number;
	number.format ("%02d", channel + 1);
	number.toWideString ();
	String shortName, name;
	if (speaker)
	{
		speaker->getShortName (shortName);
		speaker->getName (name);
		shortName.toWideString ();
		name.toWideString ();
	}
	// Without a speaker the number fills the name fields too: scheme 2 with channel 0 gives " - 01
	// (01)".
	out.replaceText (u"<SHORT>", speaker ? shortName.text16 () : number.text16 (), true);
	out.replaceText (u"<LONG>", speaker ? name.text16 () : number.text16 (), true);
	out.replaceText (u"<NUM>", number.text16 (), true);
	return true;
}

bool isNumberOnlyScheme (int32 scheme)
{
	if (scheme < 0 || scheme >= kChannelNamingSchemes)
		return false;
	std::u16string_view pattern (kSchemes[scheme]);
	return pattern.find (u"<NUM>") != std::u16string_view::npos && pattern.find (u"<SHORT>") == std::u16string_view::npos &&
	       pattern.find (u"<LONG>") == std::u16string_view::npos;
}

bool describeChannelNamingScheme (int32 scheme, String& out)
{
	if (scheme < 0 || scheme >= kChannelNamingSchemes)
		return false;
	ASpeakerProperty left (1);
	String suffix;
	formatChannelSuffix (suffix, &left, 0, scheme);
	out.format ("%d : \"audio", scheme + 1);
	out.toWideString ();
	out.append (suffix);
	out.append (u".wav\"");
	return true;
}

// ---- passes over audio ----

AudioFile* createFileForStream (AudioStream* stream, FPath* folder, bool mark)
{
	FPath* source = stream ? stream->getStreamPath () : nullptr;
	auto* native = source ? FCast<FNPath> (source) : nullptr;
	if (!native)
		return nullptr;
	IPtr<FNPath> path;
	if (folder)
	{
		auto* nativeFolder = FCast<FNPath> (folder);
		if (!nativeFolder || !nativeFolder->isFolder ())
			return nullptr;
		path = adoptPtr (new FNPath (native->getName (), *nativeFolder, FPath::kFile));
	}
	else
		path = adoptPtr (new FNPath (*native));
	// Type and extension come before makeUnique, so the name made unique is the final one. Without
	// a folder the path starts as a copy of the source's own, and makeUnique keeps the new file
	// off the source.
	path->setFileType (native->getFileType ());
	path->setExtension (true);
	path->makeUnique ();
	auto* file = new AudioFile (path.get (), true);
	if (mark)
		file->setStateFlag (AudioFile::kTemporary, true);
	if (AudioFile* original = stream->getAudioFile ())
	{
		file->copyFormatFrom (*original, false);
		file->setFrameCount (0);
	}
	return file;
}

AudioFile* copyStreamToFile (AudioStream* stream, FPath* target, bool checkSpace, UProgressHook* progress,
                             int64 start, int64 count, int32 sampleBits, float sampleRate, int32 channels)
{
	if (!stream)
		return nullptr;
	int64 frames = stream->getFrameCount ();
	// Of 1000 frames, start 900 and count 200 leave 100. A count of 0 or less means up to the end,
	// and a start past the end gives 0 frames.
	if (start > 0)
		frames -= start;
	if (count > 0 && count < frames)
		frames = count;
	frames = std::max<int64> (frames, 0);
	if (checkSpace)
	{
		FPath* where = target ? target : stream->getStreamPath ();
		uint64 freeBytes = 0;
		// A volume that cannot be asked counts as full, so the copy is refused before a file is
		// made.
		if (!where || !FNFileSystem::instance ().getVolumeSpace (*where, &freeBytes, nullptr))
			freeBytes = 0;
		if (freeBytes < uint64 (frames) * uint64 (std::max (stream->getFrameSize (), 0)) + 2048)
		{
			runAlert (getTranslatedLiteral ("There is not enough disk space for this operation!"));
			return nullptr;
		}
	}
	AudioAccessor reader (stream, kAudioOpenRead, true);
	if (!reader.isOpen ())
		return nullptr;
	IPtr<AudioFile> file;
	if (target)
	{
		file = adoptPtr (new AudioFile (target, true));
		if (AudioFile* original = stream->getAudioFile ())
			file->copyFormatFrom (*original, false);
		else
			file->copyFormatFrom (*stream, false);
	}
	else
		file = adoptPtr (createFileForStream (stream, nullptr, false));
	if (!file)
		return nullptr;
	// The overrides follow the copied format and precede createSampleStream, so the stream is
	// opened on a file whose format is settled.
	if (sampleBits > 0)
	{
		file->setSampleFormat (sampleBits == 32 ? 2 : 1);
		file->setSampleSize (sampleBits);
	}
	if (sampleRate > 0)
		file->setSampleRate (sampleRate);
	if (channels > 0)
		file->setChannelCount (channels);
	// The writer converts from the reader's format to the file's; a rate
	// change may hold a small block back until the flush.
	const bool resampling = sampleRate > 0 && sampleRate != stream->getSampleRate ();
	AudioAccessStream* sampleStream = file->createSampleStream (kAudioOpenReadWrite);
	if (!sampleStream)
		return nullptr;
	if (start > 0)
		reader.setPosition (start);
	bool ok = true;
	{
		AudioAccessor writer (sampleStream, true, true);
		writer.setFormatFrom (static_cast<IAudioStreamAccessor*> (&reader));
		bool cancelled = false;
		if (progress)
		{
			progress->setCancelFlag (&cancelled);
			progress->begin ();
			progress->setMinimum (0);
			progress->setMaximum (int32 (std::min<int64> (frames, INT32_MAX)));
			progress->setValue (0);
			progress->setText (getTranslatedLiteral ("Writing file..."));
		}
		ok = copyFrames (reader, writer, frames, 16384, progress, resampling) == FrameCopy::kDone;
		if (progress)
		{
			progress->end ();
			// cancelled is local to this block, so the hook must not keep its address.
			progress->setCancelFlag (nullptr);
		}
	}
	// A cancel or a source that ends early counts as a failure too, and the partial file is
	// removed.
	if (!ok)
	{
		file->removeFile (false);
		return nullptr;
	}
	return file.detach ();
}

String channelCountText (int32 channels, const char8* many)
{
	if (channels == 1)
		return String (getTranslatedLiteral ("Mono"));
	if (channels == 2)
		return String (getTranslatedLiteral ("Stereo"));
	String pattern (getTranslatedLiteral (many));
	pattern.toMultiByte (kCodePageUTF8);
	std::string text (pattern.text8 () ? pattern.text8 () : "");
	const std::string number = std::to_string (channels);
	// Replaced as text and not used as a format string, so a translation without %d still works:
	// the number then goes in front, as in "6 Channels".
	if (const size_t at = text.find ("%d"); at != std::string::npos)
		text.replace (at, 2, number);
	else
		text = number + " " + text;
	String result;
	result.assign (text.c_str ());
	result.toWideString (kCodePageUTF8);
	return result;
}

FrameCopy copyFrames (AudioAccessor& reader, AudioAccessor& writer, int64 frames, int32 block,
                      UProgressHook* progress, bool resampling)
{
	block = std::max<int32> (block, 1);
	std::vector<uint8> buffer (size_t (block) * size_t (std::max<int16> (reader.getFrameSize (), 1)));
	for (int64 done = 0; done < frames;)
	{
		const int32 want = int32 (std::min<int64> (block, frames - done));
		const int32 got = reader.readFrames (want, buffer.data ());
		if (got <= 0)
			return FrameCopy::kSourceEnded;
		// Tells the writer which block ends the copy. 40000 frames in blocks of 16384 go as 16384,
		// 16384 and 7232, the third marked last.
		const bool last = done + got >= frames;
		const int32 written = writer.writeFrames (got, buffer.data (), last);
		// A resampling writer answers the frames it produced, which differ
		// from those it took; a plain writer that took fewer left a gap.
		if (resampling ? written < 0 : written != got)
			return FrameCopy::kWriteFailed;
		done += got;
		if (progress)
		{
			progress->setValue (int32 (std::min<int64> (done, INT32_MAX)));
			if (progress->isCanceled ())
				return FrameCopy::kCancelled;
		}
	}
	return FrameCopy::kDone;
}

int64 findZeroCrossing (AudioStream* stream, int64 frame)
{
	if (!stream)
		return frame;
	AudioAccessor reader (stream, kAudioOpenRead, true);
	if (!reader.isOpen ())
		return frame;
	reader.setBitsPerSample (16);
	reader.setSampleFormat (1);
	reader.setFrameFormat (0);
	int32 channels = std::max<int16> (reader.getChannelCount (), 1);
	reader.setFrameSize (int16 (2 * channels));
	constexpr int32 kBlock = 4096;
	constexpr int32 kFlatFrames = 50;
	std::vector<int16> buffer (size_t (kBlock) * size_t (channels));

	// The flatness rule: quiet samples that stay within 4 of a level make a
	// run; a run of 50 frames gives up.
	struct Flatness
	{
		// Out of reach of a quiet sample, so the first one sets the level and starts the run at 0.
		// The run counts samples of all channels, hence the division; loud samples leave level and
		// run as they are.
		int32 level = 200;
		int32 run = 0;
		bool flat (int16 sample, int32 channels)
		{
			if (sample < -99 || sample > 99)
				return false;
			if (std::abs (sample - level) > 4)
			{
				level = sample;
				run = 0;
			}
			else
				run++;
			return run / channels >= kFlatFrames;
		}
	};

	// Forward.
	int64 forward = -1;
	{
		Flatness flatness;
		bool negative = false;
		reader.setPosition (frame);
		for (int64 at = frame; forward < 0;)
		{
			int32 got = reader.readFrames (kBlock, buffer.data ());
			if (got <= 0)
				return frame;
			for (int32 f = 0; f < got && forward < 0; f++)
				for (int32 c = 0; c < channels; c++)
				{
					int16 s = buffer[size_t (f) * size_t (channels) + size_t (c)];
					// From frame 100, mono samples 5, 3, -2, -1, 4 give 104, the first sample at
					// or above 0 after a negative one. The channels share the sign memory.
					if (s == 0 || (negative && s >= 0))
					{
						forward = at + f;
						break;
					}
					negative = negative || s < 0;
					if (flatness.flat (s, channels))
					{
						// Giving up means distance 0, so the result is the given frame whatever
						// the backward search finds.
						forward = frame;
						break;
					}
				}
			at += got;
		}
	}

	// Backward, in blocks that end at the next frame to examine.
	int64 backward = frame;
	if (frame > 0)
	{
		Flatness flatness;
		bool nonNegative = false;
		int64 next = frame;
		bool found = false;
		while (!found)
		{
			if (next < 0)
			{
				backward = 0; // frame 0 examined without a crossing
				break;
			}
			// From frame 5000 the blocks are 905 to 5000, then 0 to 904; next is then -1, which
			// ends the search.
			int64 first = std::max<int64> (next - (kBlock - 1), 0);
			int32 want = int32 (next - first + 1);
			reader.setPosition (first);
			int32 got = reader.readFrames (want, buffer.data ());
			if (got <= 0)
				return frame;
			for (int64 x = first + got - 1; x >= first && !found; x--)
				for (int32 c = channels - 1; c >= 0; c--)
				{
					int16 s = buffer[size_t (x - first) * size_t (channels) + size_t (c)];
					if (s == 0 || (nonNegative && s < 0))
					{
						// x is the negative or zero frame before the rise, so the crossing is the
						// frame after it: -3 at 97 and 4 at 98 give 98.
						backward = x + 1;
						found = true;
						break;
					}
					nonNegative = nonNegative || s >= 0;
					if (flatness.flat (s, channels))
					{
						backward = frame;
						found = true;
						break;
					}
				}
			next = first - 1;
		}
	}

	int64 total = stream->getFrameCount ();
	auto settle = [&] (int64 position) {
		position = std::max<int64> (position, 0);
		return position > total ? frame : position;
	};
	forward = settle (forward);
	backward = settle (backward);
	// The nearer crossing wins, and the backward one on a tie: 104 and 98 around frame 100 give
	// 98.
	return std::llabs (forward - frame) < std::llabs (frame - backward) ? forward : backward;
}

} // namespace audioutil
