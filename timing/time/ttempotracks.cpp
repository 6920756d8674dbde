/*
 * Converts between seconds and ticks, at 480 ticks per quarter note, for a single fixed tempo and
 * for a map of tempo entries. In the map, each query looks for the entry whose stretch contains
 * the position, then applies a constant tempo or a ramp depending on the shape of the following
 * entry. Positions which no entry covers fall back to the fixed tempo. Setters store their value
 * first and then a fresh edit count from one shared counter, so readers can detect changes.
 */
#include "timing/time/ttempotracks.h"

#include "objects/cmarray.h"
#include "timing/time/trackinterfaces.h"

#include <atomic>
#include <cmath>
#include <limits>

// Neither track is registered: the project's tempo track is the registered
// default, these are made only through their constructors.
DEFINE_ABSTRACT_FCLASS (TSingleTempoTrack, nullptr, 0);
DEFINE_ABSTRACT_FCLASS (TLocalTempoTrack, nullptr, 0);
DEFINE_ABSTRACT_FCLASS (TTempoTab, nullptr, 0);

namespace
{

double roundToMilliTick (double ticks)
{
	return std::floor (ticks * 1000. + 0.5) / 1000.;
}

template <class Track> tresult answerTempoTrack (Track* track, const TUID _iid, void** obj)
{
	if (ITempoTrack::iid.equals (_iid))
	{
		track->addRef ();
		*obj = static_cast<ITempoTrack*> (track);
		return kResultOk;
	}
	// The qualified call skips the track's own queryInterface, which would lead straight back here
	// and recurse without end.
	return track->CmObject::queryInterface (_iid, obj);
}

const TTempoTab* entryAt (const CmArray& entries, int32 index)
{
	// The unchecked cast relies on the array holding nothing but TTempoTab entries, as addEntry
	// and the copy constructor ensure.
	return static_cast<const TTempoTab*> (entries.at (index));
}

constexpr double kEverywhere = std::numeric_limits<double>::infinity ();

// Every track's counts come from here: a count is never handed out twice.
std::atomic<uint32> lastEditCount {0};

} // namespace

uint32 newTrackEditCount ()
{
	// fetch_add returns the value before the addition, hence the + 1. Relaxed order is enough for
	// distinct numbers; the release store into a track's edits is what publishes its data.
	return lastEditCount.fetch_add (1, std::memory_order_relaxed) + 1;
}

// ---- TSingleTempoTrack ----

void TSingleTempoTrack::setRehearsalTempo (float bpm)
{
	tempo.store (bpm, std::memory_order_relaxed);
	// Stored after the tempo, with release order, so a reader who acquires this count cannot still
	// see the earlier tempo.
	edits.store (newTrackEditCount (), std::memory_order_release);
}

float TSingleTempoTrack::getTempoSpan (double, double& from, double& to)
{
	from = -kEverywhere;
	to = kEverywhere;
	return tempo.load (std::memory_order_relaxed);
}

tresult TSingleTempoTrack::queryInterface (const TUID _iid, void** obj)
{
	return answerTempoTrack (this, _iid, obj);
}

double TSingleTempoTrack::secondsToTicks (double seconds)
{
	// At 120 bpm a quarter note lasts 0.5 s, so 1 second gives 1 / 0.5 x 480 = 960 ticks.
	return seconds / (60. / tempo.load (std::memory_order_relaxed)) * 480.;
}

double TSingleTempoTrack::ticksToSeconds (double ticks)
{
	return ticks * (60. / tempo.load (std::memory_order_relaxed)) / 480.;
}

// ---- TTempoTab ----

int32 TTempoTab::compare (const CmObject* other) const
{
	const TTempoTab* tab = FCast<TTempoTab> (other);
	if (!tab)
		return CmObject::compare (other);
	if (seconds == tab->seconds && ticks == tab->ticks && period == tab->period && shape == tab->shape)
		return 0;
	return ticks > tab->ticks ? 1 : -1;
}

// ---- TLocalTempoTrack ----

TLocalTempoTrack::TLocalTempoTrack () : entries (new CmArray (0, 10))
{
	entries->ownership = CmContainer::kOwns;
}

TLocalTempoTrack::TLocalTempoTrack (const TLocalTempoTrack& other)
    : CmObject (other), ITempoTrack (), fixedMode (other.fixedMode.load ()), fixedTempo (other.fixedTempo.load ()),
      entries (new CmArray (0, 10))
{
	// A copy of its own: two tracks never edit one map.
	entries->ownership = CmContainer::kOwns;
	// The cast is needed because taking even shared access changes the source's lock. The lock is
	// held while cloning, so addEntry cannot alter the source's array halfway through.
	TLocalTempoTrack& source = const_cast<TLocalTempoTrack&> (other);
	FRwSpinReadGuard guard (source.entriesLock);
	for (int32 i = 0; i < other.entries->size (); i++)
		entries->add (other.entries->at (i)->clone ());
}

TLocalTempoTrack::~TLocalTempoTrack ()
{
	entries->release ();
}

tresult TLocalTempoTrack::queryInterface (const TUID _iid, void** obj)
{
	return answerTempoTrack (this, _iid, obj);
}

void TLocalTempoTrack::setTempo (float bpm)
{
	// A tempo of 0 would be a divisor in the fixed conversions. Returning here also leaves the
	// edit count alone.
	if (bpm == 0)
		return;
	fixedTempo.store (bpm, std::memory_order_relaxed);
	edits.store (newTrackEditCount (), std::memory_order_release);
}

void TLocalTempoTrack::setRehearsalMode (bool on)
{
	fixedMode.store (on, std::memory_order_relaxed);
	edits.store (newTrackEditCount (), std::memory_order_release);
}

float TLocalTempoTrack::getTempoSpan (double ticks, double& from, double& to)
{
	if (fixedMode.load (std::memory_order_relaxed))
	{
		from = -kEverywhere;
		to = kEverywhere;
		return fixedTempo.load (std::memory_order_relaxed);
	}
	// An empty stretch tells the caller that the tempo holds for this position only and must be
	// asked for again elsewhere.
	from = to = ticks;
	return getTempo (ticks);
}

bool TLocalTempoTrack::hasTempoChanges ()
{
	FRwSpinReadGuard guard (entriesLock);
	return entries->size () > 1;
}

void TLocalTempoTrack::addEntry (TTempoTab* entry)
{
	// A null entry changes nothing, so the edit count stays too.
	if (!entry)
		return;
	{
		FRwSpinWriteGuard guard (entriesLock);
		// The track already owns the caller's reference, so a failed insertion has to release it
		// here.
		if (!entries->insertSorted (entry))
			entry->release ();
	}
	edits.store (newTrackEditCount (), std::memory_order_release);
}

double TLocalTempoTrack::fixedSecondsToTicks (double seconds) const
{
	return seconds / (60. / fixedTempo.load (std::memory_order_relaxed)) * 480.;
}

double TLocalTempoTrack::fixedTicksToSeconds (double ticks) const
{
	return ticks * (60. / fixedTempo.load (std::memory_order_relaxed)) / 480.;
}

float TLocalTempoTrack::getTempo (double ticks)
{
	float fixed = fixedTempo.load (std::memory_order_relaxed);
	if (fixedMode.load (std::memory_order_relaxed))
		return fixed;
	FRwSpinReadGuard guard (entriesLock);
	const int32 n = entries->size ();
	for (int32 i = 0; i < n; i++)
	{
		const TTempoTab* q = entryAt (*entries, i);
		const TTempoTab* r = i + 1 < n ? entryAt (*entries, i + 1) : nullptr;
		// Skips entries that start after the position or are followed by one that has already
		// begun. Of several entries at one tick the last therefore applies. Before the first entry
		// every one is skipped and the loop runs out.
		if (q->ticks > ticks || (r && r->ticks <= ticks))
			continue;
		if (!r || r->shape == 0 || r->ticks == q->ticks)
			return 60.f / q->period;
		if (r->shape != 1)
			return 120.f;
		double b1 = 60. / q->period;
		double b2 = 60. / r->period;
		// Linear over ticks: from 60 bpm at 0 to 120 bpm at 1920, tick 960 gives 90.
		return (float)(b1 + (b2 - b1) * (ticks - q->ticks) / (r->ticks - q->ticks));
	}
	return fixed;
}

float TLocalTempoTrack::getTempoAtSeconds (double seconds)
{
	if (fixedMode.load (std::memory_order_relaxed))
		return fixedTempo.load (std::memory_order_relaxed);
	// The argument is evaluated first, so the conversion has released its read lock before
	// getTempo takes its own.
	return getTempo (secondsToTicks (seconds));
}

double TLocalTempoTrack::secondsToTicks (double x)
{
	if (fixedMode.load (std::memory_order_relaxed) || x <= 0)
		return fixedSecondsToTicks (x);
	FRwSpinReadGuard guard (entriesLock);
	const int32 n = entries->size ();
	for (int32 i = 0; i < n; i++)
	{
		const TTempoTab* q = entryAt (*entries, i);
		const TTempoTab* r = i + 1 < n ? entryAt (*entries, i + 1) : nullptr;
		// The search runs on the stored seconds of entries sorted by ticks. addEntry does not
		// calculate them, so the caller must supply seconds that rise with the ticks and match the
		// tempos.
		if (q->seconds > x || (r && r->seconds <= x))
			continue;
		if (!r)
			return (x - q->seconds) / q->period * 480. + q->ticks;
		// Entries at one tick position have no ramp between them: a jump.
		if (r->shape == 0 || (r->shape == 1 && r->ticks == q->ticks))
			return roundToMilliTick ((x - q->seconds) / q->period * 480. + q->ticks);
		if (r->shape != 1)
			return roundToMilliTick (x / 0.5 * 480.);
		double b1 = 60. / q->period;
		double b2 = 60. / r->period;
		// Writes the ramp as tempo = a / 480 x ticks + w, where a is the change in bpm per quarter
		// note and w the line's value at tick 0. From 60 bpm at 0 to 120 at 1920, a = 15 and w =
		// 60.
		double a = (b2 - b1) * 480. / (r->ticks - q->ticks);
		double w = b1 - a * q->ticks / 480.;
		double ticks;
		// Equal tempos make a zero, and the logarithmic formula would divide by it; the tempo is
		// then simply w.
		if (a == 0)
			ticks = q->ticks + w * 480. * (x - q->seconds) / 60.;
		else
			ticks = (std::exp (std::log (a / 480. * q->ticks + w) + (x - q->seconds) * a / 60.) - w) / (a / 480.);
		return roundToMilliTick (ticks);
	}
	return fixedSecondsToTicks (x);
}

double TLocalTempoTrack::ticksToSeconds (double x)
{
	if (fixedMode.load (std::memory_order_relaxed) || x < 0)
		return fixedTicksToSeconds (x);
	FRwSpinReadGuard guard (entriesLock);
	const int32 n = entries->size ();
	for (int32 i = 0; i < n; i++)
	{
		const TTempoTab* q = entryAt (*entries, i);
		const TTempoTab* r = i + 1 < n ? entryAt (*entries, i + 1) : nullptr;
		if (q->ticks > x || (r && r->ticks <= x))
			continue;
		if (!r || r->shape == 0 || (r->shape == 1 && r->ticks == q->ticks))
			return q->period * (x - q->ticks) / 480. + q->seconds;
		if (r->shape != 1)
			return x * 0.5 / 480.;
		double b1 = 60. / q->period;
		double b2 = 60. / r->period;
		double a = (b2 - b1) * 480. / (r->ticks - q->ticks);
		double w = b1 - a * q->ticks / 480.;
		if (a == 0)
			return 60. / w * (x - q->ticks) / 480. + q->seconds;
		// The integral of 60 / tempo over the ramp, and the inverse of the exponential in
		// secondsToTicks. With a = 15 and w = 60, tick 960 gives 4 x (ln 90 - ln 60), about 1.622
		// s.
		return 60. / a * (std::log (a / 480. * x + w) - std::log (a / 480. * q->ticks + w)) + q->seconds;
	}
	return fixedTicksToSeconds (x);
}

ITempoTrack* createDefaultTempoTrack ()
{
	// The registry's track arrives with a reference for the caller, just as the new one does.
	if (ITempoTrack* registered = createRegisteredTrack<ITempoTrack> ())
		return registered;
	return new TLocalTempoTrack;
}
