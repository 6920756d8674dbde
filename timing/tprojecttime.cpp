/*
 * Turns continuous play time into project time in two layers. The process-wide transformer either
 * hands a request to its installed stage or subtracts one stored offset, and the loop slicer then
 * folds the resulting slices into one track's loop. Stage pointers change only under the exclusive
 * lock, while requests hold the shared lock for the whole call into the stage, so a stage cannot
 * be released while it is answering. The slicer has no lock, and init must run before its other
 * methods are of use.
 */
#include "timing/tprojecttime.h"

#include "core/flock.h"

#include "timing/tcycletransformer.h"
#include "timing/iglobaltransport.h"
#include "timing/itransport.h"
#include "timing/time/trackinterfaces.h"

#include <cmath>

DEFINE_FCLASS (TEternalToProjectTransformer, &CmObject::metaClass, 0);

namespace {

/** The offset the transport's times give: eternal time minus position. With
 * no transport there is no play time apart from the project's: none (an
 * offset kept from a transport that went would shift every later mapping
 * made without one, a render's or a freeze player's). */
double transportOffset (IGlobalTransport* transport)
{
	// With eternal time 100 and position 30 the offset is 70, so eternal time 105 plays project
	// time 35.
	return transport ? transport->getEternalTime () - transport->getPositionSeconds () : 0.0;
}

} // namespace

// ---- TEternalToProjectTransformer ----

TEternalToProjectTransformer::TEternalToProjectTransformer (const TEternalToProjectTransformer& other)
    : CmObject (other), offset (other.offset)
{
	// The guard needs a non-const lock. Holding it until both references are added keeps another
	// thread from releasing a stage between the copy of its pointer and addRef.
	TEternalToProjectTransformer& source = const_cast<TEternalToProjectTransformer&> (other);
	FRwSpinReadGuard guard (source.lock);
	stage = other.stage;
	defaultStage = other.defaultStage;
	if (stage)
		stage->addRef ();
	if (defaultStage)
		defaultStage->addRef ();
}

TEternalToProjectTransformer::~TEternalToProjectTransformer ()
{
	// The default has to go first: setStage with null falls back to the default stage and would
	// install and reference it again.
	setDefaultStage (nullptr);
	setStage (nullptr);
}

TEternalToProjectTransformer& TEternalToProjectTransformer::instance ()
{
	// Made on first use, destroyed at exit; its reference count never
	// reaches 0 (the static storage holds the first reference).
	static TEternalToProjectTransformer theTransformer;
	return theTransformer;
}

bool TEternalToProjectTransformer::bypassesStage () const
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	return transport && transport->getTransportMode () == ITransport::kShuttle;
}

void TEternalToProjectTransformer::setStage (IEternalTransformer* newStage)
{
	IGlobalTransport* transport = IGlobalTransport::current ();
	FGuard listenerHold (transport ? &transport->getListenerLock () : nullptr);
	FRwSpinWriteGuard hold (lock);
	if (stage)
		stage->release ();
	stage = newStage ? newStage : defaultStage;
	if (stage)
	{
		// The stage is called directly, as this object's own update would ask for the lock already
		// held. It is brought up to date before any reader can reach it.
		stage->update (true);
		stage->addRef ();
	}
	// Refreshed even with a stage installed, because shuttle mode bypasses the stage and maps by
	// the offset.
	offset.setValue (transportOffset (transport));
	// Tests the argument and not the stage in use, so falling back to the default stays silent.
	if (newStage)
		notifyChanged (kChanged);
}

void TEternalToProjectTransformer::reinstallDefaultStage ()
{
	IEternalTransformer* fallback;
	{
		FRwSpinReadGuard hold (lock);
		fallback = defaultStage;
		// Keeps the stage alive between the end of this shared lock and setStage, which takes the
		// lock exclusively and so cannot be called inside the block.
		if (fallback)
			fallback->addRef ();
	}
	if (!fallback)
		return;
	setStage (fallback);
	fallback->release ();
}

void TEternalToProjectTransformer::setDefaultStage (IEternalTransformer* newStage)
{
	FRwSpinWriteGuard hold (lock);
	// Referenced before the old one is released, so passing the present default again does no
	// harm.
	if (newStage)
		newStage->addRef ();
	if (defaultStage)
		defaultStage->release ();
	defaultStage = newStage;
}

void TEternalToProjectTransformer::update (bool flag)
{
	FRwSpinWriteGuard hold (lock);
	if (stage)
		stage->update (flag);
	else
		offset.setValue (transportOffset (IGlobalTransport::current ()));
}

int32 TEternalToProjectTransformer::getChangeCount ()
{
	FRwSpinReadGuard hold (lock);
	return stage ? stage->getChangeCount () : -1;
}

bool TEternalToProjectTransformer::checkPlayOrderChanged (int32& lastSeen)
{
	int32 count = getChangeCount ();
	// Any difference counts, not only an increase, since another stage brings its own count and no
	// stage gives -1. With lastSeen 3 and a count of 4 the first call answers true and the next
	// false.
	if (count == lastSeen)
		return false;
	lastSeen = count;
	return true;
}

bool TEternalToProjectTransformer::isValidRange (const TTimeDomain& domain, double start, double end)
{
	// Written as a negation so that a NaN at either end is refused as well.
	if (!(start < end))
		return false;
	const double tolerance =
	    domain.getType () == TTimeDomain::kSamples ? 1. : TTime (secondsDomain, 0.000005).valueIn (domain);
	return end - start >= tolerance;
}

bool TEternalToProjectTransformer::transformRange (const TTimeDomain& domain, TProjectSlices& slices, double start,
                                                   double end)
{
	if (!isValidRange (domain, start, end))
		return false;
	FRwSpinReadGuard hold (lock);
	if (stage && !bypassesStage ())
		return stage->transformRange (domain, slices, start, end);
	const double o = offset.valueIn (domain);
	TProjectSlice slice;
	// With an offset of 70 the range 100 to 102 plays project time 30 to 32. Flags and jump time
	// stay 0, as a plain offset has no jumps.
	slice.projectStart = start - o;
	slice.projectEnd = start - o + (end - start);
	slice.eternalOffset = o;
	slices.add (slice);
	return true;
}

double TEternalToProjectTransformer::transformTime (const TTimeDomain& domain, double eternal)
{
	FRwSpinReadGuard hold (lock);
	if (stage && !bypassesStage ())
		return stage->transformTime (domain, eternal);
	return eternal - offset.valueIn (domain);
}

TTime TEternalToProjectTransformer::toProject (const TTime& time)
{
	TTime result (time);
	FRwSpinReadGuard hold (lock);
	IPlayOrderLocate* locates = nullptr;
	if (stage && stage->queryInterface (IPlayOrderLocate::iid.toTUID (), (void**)&locates) == kResultOk && locates)
	{
		// The stage works on a copy, so a refusal leaves the answer unchanged even if the copy was
		// altered.
		TTime mapped (time);
		if (locates->toProject (mapped))
			result = mapped;
		locates->release ();
	}
	return result;
}

void TEternalToProjectTransformer::setProjectPosition (const TTime& time)
{
	FRwSpinReadGuard hold (lock);
	IPlayOrderLocate* locates = nullptr;
	if (stage && stage->queryInterface (IPlayOrderLocate::iid.toTUID (), (void**)&locates) == kResultOk && locates)
	{
		locates->setProjectPosition (time);
		locates->release ();
	}
}

void TEternalToProjectTransformer::jumpPerformed ()
{
	FRwSpinReadGuard hold (lock);
	if (stage)
		stage->jumpPerformed ();
}

void TEternalToProjectTransformer::locatePerformed ()
{
	FRwSpinReadGuard hold (lock);
	if (stage)
		stage->locatePerformed ();
}

bool TEternalToProjectTransformer::isStageOfClass (const char* className)
{
	FRwSpinReadGuard hold (lock);
	CmObject* object = asCmObject (stage);
	return object && object->isA (className);
}

bool TEternalToProjectTransformer::isCycling ()
{
	FRwSpinReadGuard hold (lock);
	// The cast gives null for no stage or a stage of another class, and both count as not cycling.
	TCycleTransformer* cycle = FCast<TCycleTransformer> (asCmObject (stage));
	return cycle && cycle->isActive ();
}

// ---- TrackLoopSlicer ----

void TrackLoopSlicer::init (ITrackLoop* newLoop, const TTimeDomain& newDomain)
{
	loop = newLoop;
	// Only the address is kept: the domain, like the loop, must outlive the slicer, so a temporary
	// must not be passed.
	domain = &newDomain;
	changeCount = 0;
	lastLoopStart = TTime (newDomain, 0.);
	lastLoopEnd = TTime (newDomain, 0.);
	double start = 0, end = 0;
	// The first reading is stored without counting as a change; without a loop both ends stay 0.
	readLoop (start, end);
	lastLoopStart.setValue (start);
	lastLoopEnd.setValue (end);
}

void TrackLoopSlicer::readLoop (double& start, double& end)
{
	if (!loop)
		return;
	// The probe's domain tells the getters which unit to answer in; its value is not used, so one
	// probe serves both calls.
	TTime probe (*domain, 0.);
	start = loop->getLoopStart (&probe);
	end = loop->getLoopEnd (&probe);
}

int32 TrackLoopSlicer::refresh ()
{
	if (loop)
	{
		double start = 0, end = 0;
		readLoop (start, end);
		if (start != lastLoopStart.getValue () || end != lastLoopEnd.getValue ())
		{
			changeCount++;
			lastLoopStart.setValue (start);
			lastLoopEnd.setValue (end);
		}
	}
	return changeCount;
}

bool TrackLoopSlicer::transformRange (TProjectSlices& slices, double start, double end)
{
	if (!loop || !loop->isActive ())
		return false;
	// Picks up loop edits made since init, so the range used below is the current one.
	refresh ();
	const double loopStart = lastLoopStart.getValue ();
	const double loopEnd = lastLoopEnd.getValue ();
	const double length = loopEnd - loopStart;
	TEternalToProjectTransformer& global = TEternalToProjectTransformer::instance ();
	if (length <= 0)
	{
		global.transformRange (*domain, slices, start, end);
		return true;
	}
	TProjectSlices local (0, 10);
	if (!global.transformRange (*domain, local, start, end))
		return false;
	const bool samples = domain->getType () == TTimeDomain::kSamples;
	// One sample, or a millionth of a unit in the other domains.
	const double tolerance = samples ? 1. : 0.000001;
	auto rounded = [samples] (double x) { return samples ? std::floor (x + 0.5) : x; };
	for (int32 i = 0; i < local.count (); i++)
	{
		const TProjectSlice& slice = local.at (i);
		// Example in seconds: loop 4 to 8, eternal range 10 to 15, global offset 0. The remainder
		// of 10 by 4 is 2, so p is 6, off is 4 and u is 11. The loop below adds 6 to 8 at offset
		// 4, and the rest becomes 4 to 7 at offset 8.
		const double t = slice.eternalStart ();
		const double n = slice.eternalEnd () - t;
		const double r = std::fmod (t, length);
		// A start within the tolerance of the loop end moves to the loop start, which avoids a
		// sliver of a slice before the jump.
		double p = length - r < tolerance ? loopStart : loopStart + r;
		// Taken after that move, so p plus off still gives the eternal start t.
		double off = t - p;
		double u = p + n;
		// Strictly greater: a stretch that ends exactly on the loop end is left to the last piece,
		// and no empty one follows it.
		while (u > loopEnd)
		{
			p = rounded (p);
			TProjectSlice piece;
			piece.projectStart = p;
			piece.projectEnd = loopEnd;
			piece.eternalOffset = off;
			piece.jumpTime = loopEnd;
			piece.flags = TProjectSlice::kEndsAtJump | (p == loopStart ? TProjectSlice::kBeginsAtJumpTarget : 0);
			slices.add (piece);
			// Each pass plays the same project time one loop length later in eternal time, so the
			// offset grows while the remaining end shrinks.
			off += length;
			u -= length;
			p = loopStart;
		}
		p = rounded (p);
		u = rounded (u);
		TProjectSlice piece;
		piece.projectStart = p;
		piece.projectEnd = u;
		piece.eternalOffset = off;
		// Set even when the piece stops short of the loop end; kEndsAtJump tells whether the jump
		// is reached.
		piece.jumpTime = loopEnd;
		piece.flags = (p == loopStart ? TProjectSlice::kBeginsAtJumpTarget : 0) |
		              (u == loopEnd ? TProjectSlice::kEndsAtJump : 0);
		slices.add (piece);
	}
	return true;
}

double mapPositionThroughSlices (TProjectSlices& slices, double x)
{
	for (int32 i = 0; i < slices.count (); i++)
	{
		const TProjectSlice& slice = slices.at (i);
		// At a shared border the earlier slice wins: with slices 6 to 8 at offset 4 and 4 to 7 at
		// offset 8, eternal time 12 gives 8, the loop end, and not 4.
		if (slice.eternalStart () <= x && x <= slice.eternalEnd ())
			return x - slice.eternalOffset;
	}
	return x;
}
