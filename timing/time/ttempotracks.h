// The transport's own tempo tracks, which need no project: one fixed tempo
// (TSingleTempoTrack), and a private tempo map with a fixed-tempo fallback
// (TLocalTempoTrack). They serve as the default tracks of musical domains
// until a project hands the transport its own.
#pragma once

#include "core/frwspinlock.h"
#include "objects/cmobject.h"
#include "timing/time/imusicaltracks.h"

#include <atomic>

class CmArray;

/** One fixed tempo. Rehearsal mode is always on; setting it has no effect.
 * The tempo is an atomic: conversions are safe while the main thread sets it. */
class TSingleTempoTrack : public CmObject, public ITempoTrack
{
public:
	DECLARE_CMCLASS (TSingleTempoTrack, CmObject)

	explicit TSingleTempoTrack (float bpm = 120.f) : tempo (bpm) {}
	TSingleTempoTrack (const TSingleTempoTrack& other) : CmObject (other), ITempoTrack (), tempo (other.tempo.load ()) {}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	float getTempo (double) override { return tempo.load (std::memory_order_relaxed); }
	float getTempoAtSeconds (double) override { return tempo.load (std::memory_order_relaxed); }
	/** seconds / (60 / tempo) x 480. */
	double secondsToTicks (double seconds) override;
	/** ticks x (60 / tempo) / 480. */
	double ticksToSeconds (double ticks) override;
	/** Stores any tempo, 0 included. */
	void setRehearsalTempo (float bpm) override;
	float getRehearsalTempo () override { return tempo.load (std::memory_order_relaxed); }
	void setRehearsalMode (bool) override {}
	bool isRehearsalMode () override { return true; }
	bool isTempoChanged () override { return false; }
	/** The one tempo, everywhere. */
	float getTempoSpan (double ticks, double& from, double& to) override;
	uint32 getEditCount () override { return edits.load (std::memory_order_acquire); }

private:
	std::atomic<float> tempo;
	std::atomic<uint32> edits {newTrackEditCount ()};
};

/** One tempo change of a TLocalTempoTrack. shape tells how the tempo reaches
 * this entry from the previous one: 0 jump (the previous tempo holds up to
 * here), 1 ramp (linear in beats per minute over ticks); any other value
 * converts the whole stretch up to this entry at 120 beats per minute from 0. */
class TTempoTab : public CmObject
{
public:
	DECLARE_CMCLASS (TTempoTab, CmObject)

	TTempoTab () = default;
	TTempoTab (float bpm, double seconds, double ticks, int32 shape)
	    : period (60.f / bpm), seconds (seconds), ticks (ticks), shape (shape)
	{
	}

	/** 0 when every field is equal; else 1 when this entry lies later in
	 * ticks, -1 otherwise. */
	int32 compare (const CmObject* other) const override;

	float period = 0.5f; ///< seconds per quarter note from here on
	double seconds = 0;  ///< position in seconds
	double ticks = 0;    ///< position in ticks
	int32 shape = 0;
};

/** A private tempo map of TTempoTab entries sorted by ticks, with a fixed
 * tempo (120 at first) used in fixed (rehearsal) mode, before the first entry
 * and for negative positions. Seconds to ticks inside the map is rounded to
 * 1/1000 tick; the last segment and the other direction are not rounded.
 *
 * Threads: conversions and tempo queries read under a spin lock's shared
 * access (no allocation, no system call); addEntry takes it exclusively. */
class TLocalTempoTrack : public CmObject, public ITempoTrack
{
public:
	DECLARE_CMCLASS (TLocalTempoTrack, CmObject)

	TLocalTempoTrack ();
	/** Same fixed mode, fixed tempo and a copy of the entries. */
	TLocalTempoTrack (const TLocalTempoTrack& other);
	~TLocalTempoTrack () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The fixed tempo in fixed mode, before the first entry or without
	 * entries; else the map's tempo at the position (a ramp interpolates). */
	float getTempo (double ticks) override;
	float getTempoAtSeconds (double seconds) override;
	double secondsToTicks (double seconds) override;
	double ticksToSeconds (double ticks) override;
	/** The fixed tempo; 0 is refused. */
	void setRehearsalTempo (float bpm) override { setTempo (bpm); }
	float getRehearsalTempo () override { return fixedTempo.load (std::memory_order_relaxed); }
	void setRehearsalMode (bool on) override;
	bool isRehearsalMode () override { return fixedMode.load (std::memory_order_relaxed); }
	bool isTempoChanged () override { return false; }
	/** In fixed mode the fixed tempo everywhere; the map's stretches are not
	 * told (from == to). */
	float getTempoSpan (double ticks, double& from, double& to) override;
	uint32 getEditCount () override { return edits.load (std::memory_order_acquire); }

	/** Stores the fixed tempo unless it is 0. */
	void setTempo (float bpm);
	/** True when the map holds more than one entry. */
	bool hasTempoChanges ();
	/** Inserts the entry at its place by ticks; the track takes over the
	 * caller's reference. Main thread. */
	void addEntry (TTempoTab* entry);

private:
	double fixedSecondsToTicks (double seconds) const;
	double fixedTicksToSeconds (double ticks) const;

	std::atomic<bool> fixedMode {false};
	std::atomic<float> fixedTempo {120.f};
	std::atomic<uint32> edits {newTrackEditCount ()};
	CmArray* entries;
	FRwSpinLock entriesLock;
};

/** The track to give a new musical domain: the class registry's default
 * tempo track when one is registered (the project's), else a new
 * TLocalTempoTrack at 120 beats per minute. One reference for the caller. */
ITempoTrack* createDefaultTempoTrack ();
