/*
 * Conversion between any two units goes through seconds: a linear value is multiplied by its
 * period, a musical one passes the signature track (bars to ticks) and the tempo track (ticks to
 * seconds), and the result is divided by the target's period. Bars and ticks of one domain convert
 * directly through its signature track. The other half keeps the track references balanced
 * whenever a domain is copied, retyped or given new tracks. The film and frame settings enter a
 * domain only when setType computes its period, so a later change of a setting leaves existing
 * domains as they are.
 */
#include "timing/time/ttimedomain.h"

#include "timing/time/imusicaltracks.h"
#include "timing/time/ttime.h"

#include <atomic>
#include "core/fnumeric.h"

#include <cmath>
#include <cstring>

// Constant-initialised, so constructors of other static objects can already use it, whatever the
// order of start-up.
constinit const TTimeDomain secondsDomain;

namespace
{

// The settings are read on the timer and audio threads while the main thread
// may set them: atomics, read relaxed (each is one value on its own).
std::atomic<double> tickResolution {480.};
std::atomic<int32> globalFrameRate {60};
std::atomic<double> pullFactor {1.};
std::atomic<double> filmFactor {1.};

// Units per second of the fixed linear types; 0 where the rate comes from
// elsewhere (settings, the caller, or seconds).
double fixedRate (int32 type)
{
	switch (type)
	{
	case TTimeDomain::kFrames24: return 24.;
	case TTimeDomain::kFrames25: return 25.;
	case TTimeDomain::kFrames2997:
	case TTimeDomain::kFrames2997Drop: return 30000. / 1001.;
	case TTimeDomain::kFrames30:
	case TTimeDomain::kFrames30Drop: return 30.;
	case TTimeDomain::kFrames23976: return 24000. / 1001.;
	case TTimeDomain::kFrames24975: return 25000. / 1001.;
	case TTimeDomain::kFrames5994: return 60000. / 1001.;
	case TTimeDomain::kFrames60: return 60.;
	// One unit is a film frame here but a perforation for 35 mm: with both factors at 1 that makes
	// 24 and 96 units per second.
	case TTimeDomain::kFeet16mm: return 24. * filmFactor.load (std::memory_order_relaxed) * pullFactor.load (std::memory_order_relaxed);
	case TTimeDomain::kFeet35mm:
		return 24. * 4. * filmFactor.load (std::memory_order_relaxed) * pullFactor.load (std::memory_order_relaxed);
	case TTimeDomain::kGlobalFrames: return globalFrameRate.load (std::memory_order_relaxed);
	default: return 0.;
	}
}

// A bar number rounded half away from zero.
int64 roundedBar (double bars)
{
	// The half is added away from zero and the cast then cuts the fraction: 2.5 becomes 3, -2.5
	// becomes -3.
	return saturatedInt64 (bars < 0 ? bars - 0.5 : bars + 0.5);
}

double barNumberOf (ISignatureTrack* signature, double ticks)
{
	// Only the bar number is kept, so the place inside the bar is lost and converting back cannot
	// restore it.
	SignatureBarInfo info;
	signature->ticksToBar (info, ticks);
	return (double)info.bar;
}

} // namespace

TTimeDomain::TTimeDomain (int32 type, double rate)
{
	setType (type, rate);
}

TTimeDomain::TTimeDomain (ITempoTrack* tempo, ISignatureTrack* signature, int32 musicalType)
    : type (musicalType == kBars ? kBars : kTicks), tempoTrack (tempo), signatureTrack (signature)
{
	if (tempoTrack)
		tempoTrack->addRef ();
	if (signatureTrack)
		signatureTrack->addRef ();
}

void TTimeDomain::referenceTracks ()
{
	if (tempoTrack)
		tempoTrack->addRef ();
	if (signatureTrack)
		signatureTrack->addRef ();
}

TTimeDomain& TTimeDomain::assignTracked (const TTimeDomain& other)
{
	// Assigning a domain to itself must not reach releaseTracks, which clears the very pointers
	// copied below.
	if (this == &other)
		return *this;
	// Reference the new tracks before the old ones go, so assigning a domain
	// that holds the only other reference keeps the tracks alive.
	if (other.tempoTrack)
		other.tempoTrack->addRef ();
	if (other.signatureTrack)
		other.signatureTrack->addRef ();
	releaseTracks ();
	type = other.type;
	period = other.period;
	tempoTrack = other.tempoTrack;
	signatureTrack = other.signatureTrack;
	return *this;
}

void TTimeDomain::releaseTracks ()
{
	if (tempoTrack)
		tempoTrack->release ();
	if (signatureTrack)
		signatureTrack->release ();
	tempoTrack = nullptr;
	signatureTrack = nullptr;
}

double TTimeDomain::setType (int32 newType, double rate)
{
	releaseTracks ();
	type = newType;
	if (isMusicalType (newType))
	{
		// A musical domain can only be made with its tracks.
		type = kSeconds;
		period = 1.;
		return 1.;
	}
	if (newType == kSamples)
	{
		// The only type that uses the rate argument, which must not be 0 here: 48000 gives a
		// period of 1/48000 second.
		period = 1. / rate;
		return period;
	}
	double unitsPerSecond = fixedRate (newType);
	// kSeconds and codes without a table entry arrive with 0 and become one unit per second, which
	// also keeps the division below defined.
	if (unitsPerSecond <= 0)
		unitsPerSecond = 1.;
	period = 1. / unitsPerSecond;
	return unitsPerSecond;
}

void TTimeDomain::setLinear (int32 newType, double newPeriod)
{
	releaseTracks ();
	if (isMusicalType (newType))
	{
		type = kSeconds;
		period = 1.;
		return;
	}
	type = newType;
	period = newPeriod;
}

void TTimeDomain::setTracks (ITempoTrack* tempo, ISignatureTrack* signature, int32 musicalType)
{
	// An unchanged track keeps the reference it has; a new one is referenced before the old one is
	// released.
	if (tempo != tempoTrack)
	{
		if (tempo)
			tempo->addRef ();
		if (tempoTrack)
			tempoTrack->release ();
		tempoTrack = tempo;
	}
	if (signature != signatureTrack)
	{
		if (signature)
			signature->addRef ();
		if (signatureTrack)
			signatureTrack->release ();
		signatureTrack = signature;
	}
	type = musicalType == kBars ? kBars : kTicks;
	period = 1.;
}

bool TTimeDomain::sameUnit (const TTimeDomain& other) const
{
	if (type != other.type)
		return false;
	// The signature track is left out of the comparison: tick domains that differ only in
	// signatures count the same ticks.
	if (isMusical ())
		return tempoTrack == other.tempoTrack;
	// No tolerance: sample domains at 44100 and 48000 differ here although their type is the same.
	return std::memcmp (&period, &other.period, sizeof period) == 0;
}

double TTimeDomain::valueOf (const TTime& time) const
{
	return convert (time.getDomain (), *this, time.getValue ());
}

double TTimeDomain::convertUnits (const TTimeDomain& from, const TTimeDomain& to, double value)
{
	if (value == 0)
		return 0;
	if (from.sameUnit (to))
		return value;

	if (from.type == kBars)
	{
		if (to.type == kBars)
			return value;
		if (!from.tempoTrack || !from.signatureTrack)
			return value;
		// The bar number is truncated on this path but rounded on the one below: 2.7 gives the
		// ticks of bar 2, yet the seconds of bar 3.
		if (to.type == kTicks)
			return from.signatureTrack->barToTicks (saturatedInt64 (value), 0, 0.);
		double ticks = from.signatureTrack->barToTicks (roundedBar (value), 0, 0.);
		return from.tempoTrack->ticksToSeconds (ticks) / to.period;
	}

	if (from.type == kTicks)
	{
		if (!from.tempoTrack || !from.signatureTrack)
			return value;
		if (to.type == kBars)
			return barNumberOf (from.signatureTrack, value);
		double seconds = from.tempoTrack->ticksToSeconds (value);
		// Equal tempo tracks were answered by sameUnit, so the two tempo maps differ here: the
		// moment in seconds is kept and the tick number changes.
		if (to.type == kTicks)
			return to.tempoTrack ? to.tempoTrack->secondsToTicks (seconds) : value;
		return seconds / to.period;
	}

	// 48 units of kFrames24 are 2 seconds, which are 50 units of kFrames25.
	double seconds = value * from.period;
	if (to.isMusical ())
	{
		// Both tracks are required even for ticks, which use only the tempo track.
		if (!to.tempoTrack || !to.signatureTrack)
			return value;
		double ticks = to.tempoTrack->secondsToTicks (seconds);
		return to.type == kBars ? barNumberOf (to.signatureTrack, ticks) : ticks;
	}
	return seconds / to.period;
}

bool TTimeDomain::isPullDownRate (int32 type)
{
	return type == kFrames2997 || type == kFrames2997Drop || type == kFrames23976 || type == kFrames24975 ||
	       type == kFrames5994;
}

double TTimeDomain::framesPerSecond (int32 type)
{
	// kSamples lies between the two ranges and is left out, since its rate belongs to the single
	// domain and not to the type.
	if ((type >= kFrames24 && type <= kFeet35mm) || (type >= kGlobalFrames && type <= kFrames60))
		return fixedRate (type);
	return 1.;
}

double TTimeDomain::getTickResolution ()
{
	return tickResolution.load (std::memory_order_relaxed);
}

void TTimeDomain::setTickResolution (double ticksPerQuarter)
{
	tickResolution.store (ticksPerQuarter, std::memory_order_relaxed);
}

int32 TTimeDomain::getGlobalFrameRate ()
{
	return globalFrameRate.load (std::memory_order_relaxed);
}

void TTimeDomain::setGlobalFrameRate (int32 framesPerSecond)
{
	// A kGlobalFrames domain made earlier keeps its period, so it no longer counts as the same
	// unit as one made after the change.
	globalFrameRate.store (framesPerSecond, std::memory_order_relaxed);
}

double TTimeDomain::getPullFactor ()
{
	return pullFactor.load (std::memory_order_relaxed);
}

void TTimeDomain::setPullFactor (double factor)
{
	pullFactor.store (factor, std::memory_order_relaxed);
}

double TTimeDomain::getFilmFactor ()
{
	return filmFactor.load (std::memory_order_relaxed);
}

void TTimeDomain::setFilmFactor (double factor)
{
	filmFactor.store (factor, std::memory_order_relaxed);
}
