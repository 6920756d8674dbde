// The engine's metronome sound. The transport's metronome schedules clicks
// (sample position on the engine clock's timeline, accent) into one of two
// rings of 64 events; the output stages that carry the click ask it once per
// block to mix every click that overlaps the block into their left and right
// buffers. A click is a 100 ms square-wave blip with a quartic decay, or the
// first second of a mono sound file when the user chose one.
//
// Threads: scheduling and the transport notifications run on the transport's
// threads (one writer per ring); render runs on the audio thread (the one
// reader). Loading a sound stops processing with a graph edit, so render never
// sees a half-loaded sample.
#pragma once

#include "objects/cmobject.h"
#include "timing/itransport.h"

#include <atomic>

class FPath;

class KpxAudioClick : public CmObject, public ITransport
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxAudioClick, CmObject)

	static constexpr int32 kRingSize = 64;

	/** Registers with the current transport's listeners when one exists. */
	KpxAudioClick ();
	/** Settings, both rings and copies of the samples; registers too. */
	KpxAudioClick (const KpxAudioClick& other);
	/** Leaves the transport's listeners and frees the samples. */
	~KpxAudioClick () override;
	KpxAudioClick* clone () const override { return new KpxAudioClick (*this); }

	// ---- ITransport (transport threads) ----
	bool start () override { return true; }
	/** Drops every click still pending in both rings (see the notes). */
	bool stop () override;
	bool locate (const TTime& position) override { return true; }
	bool setCycle (const TTime& left, const TTime& right) override { return true; }

	// ---- scheduling (the metronome's threads, one writer per ring) ----
	/** A click while the transport plays; more than 64 pending overwrite the oldest. */
	void scheduleClick (bool accent, int64 position);
	/** A click that sounds whether or not the transport runs (the count-in). */
	void scheduleImmediateClick (bool accent, int64 position);

	/** Mixes the clicks overlapping a block into left and right. With both
	 * set (the root's clock is valid) both rings sound, else only the
	 * immediate one. Audio thread: no allocation, no lock, no system call. */
	void render (bool both, int32 frames, int64 position, float* left, float* right, float gainL, float gainR);

	// ---- settings (main thread) ----
	/** 0 to 1: 250 to 1000 Hz, 500 Hz at the middle. */
	void setNormalPitch (double x);
	/** 0 to 1: 500 to 2000 Hz, 1000 Hz at the middle. */
	void setAccentPitch (double x);
	/** The gain of fader position x (fader law 0); answers it. */
	float setNormalLevel (double x);
	float setAccentLevel (double x);
	/** The first second of a sound file, converted to the engine's rate and
	 * mono; a file that cannot be read leaves the synthesised click. */
	bool loadNormalSample (FPath* path);
	bool loadAccentSample (FPath* path);
	void setUseSamples (bool flag) { useSamples = flag; }

	double getNormalFrequency () const { return normalFrequency; }
	double getAccentFrequency () const { return accentFrequency; }
	float getNormalLevel () const { return normalLevel; }
	float getAccentLevel () const { return accentLevel; }
	int64 getNormalSampleFrames () const { return normalSampleFrames; }
	int64 getAccentSampleFrames () const { return accentSampleFrames; }

	/** The rate clicks are made at: the program root's, else this one
	 * (44100 until set; for use before the root exists and in tests). */
	void setFallbackSampleRate (double rate) { fallbackRate = rate; }
	double getEngineSampleRate () const;

	/** The process-wide click; null before the start-up hook and after shut-down. */
	static KpxAudioClick* instance ();

private:
	struct ClickEvent
	{
		std::atomic<int64> position {0};
		std::atomic<int32> accent {0};
	};
	/** One ring with its single writer and single reader. The write index
	 * only grows modulo the ring; a stop publishes the write index as the
	 * point the reader skips to, so clicks scheduled before the stop never
	 * sound after it while clicks scheduled after it do. */
	struct Ring
	{
		ClickEvent events[kRingSize];
		std::atomic<int32> write {0};
		std::atomic<int32> read {0};
		std::atomic<int32> flushTo {0};
		std::atomic<int32> flushCount {0};
		int32 flushSeen = 0;

		void push (bool accent, int64 position);
		void flush ();
		/** Reader: applies a pending flush; false when the ring is empty. */
		bool peek (int64& position, int32& accent);
		void advance ();
		void copyFrom (const Ring& other);
	};

	double normalFrequency = 500.0;
	double accentFrequency = 1000.0;
	int64 accentSampleFrames = 0;
	int64 normalSampleFrames = 0;
	Ring playClicks;
	Ring immediateClicks;
	float normalLevel = 0.75f;
	float accentLevel = 0.75f;
	float accentSampleGain = 0.5f;
	float normalSampleGain = 0.5f;
	float* accentSample = nullptr;
	float* normalSample = nullptr;
	bool useSamples = true;
	double fallbackRate = 44100.0;

	void synthesise (int32 offset, int32 frames, bool accent, float* left, float* right, float gainL, float gainR);
	bool loadSample (FPath* path, float*& sample, int64& frames);
};
