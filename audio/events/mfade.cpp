/*
 * Holds gain curves for fades at the start and end of an event, reads an older crossfade record,
 * and keeps a set of auto-fade parameters, each with a binary and an attribute form. A fade's
 * length is not stored separately: it is the x maximum of its curve, so changing the length means
 * rescaling, replacing or parking the curve. Curve pointers are owned references that go through
 * one release helper, which also clears them. Defaults live in named groups of the shared defaults
 * pool and are cloned on the way in and when a fade takes one, so stretching a fade leaves the
 * stored shape alone.
 */
#include "audio/events/mfade.h"

#include "components/fdefaults.h"
#include "core/onetimeprocedure.h"
#include "model/data/mevent.h"
#include "model/math/minterpolator.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fnewarchive.h"
#include "storage/fstream.h"

// The 3 is the newest body layout that MFade::load branches on. The two subclasses stay at 0
// because they add nothing to the body.
DEFINE_ABSTRACT_FCLASS (MFade, &CmObject::metaClass, 3);
DEFINE_FCLASS (MFadeIn, &MFade::metaClass, 0);
DEFINE_FCLASS (MFadeOut, &MFade::metaClass, 0);
DEFINE_FCLASS (MCrossFade, &CmObject::metaClass, 2);
DEFINE_FCLASS (MAutoFadeSetting, &CmObject::metaClass, 0);

namespace {

constexpr const char8* kFadeInGroup = "Fade In Settings";
constexpr const char8* kFadeOutGroup = "Fade Out Settings";
constexpr const char8* kAutoFadeGroup = "Auto Fade Settings";
constexpr const char8* kDefaultLength = "Default Length";
constexpr const char8* kDefaultCurve = "Default Curve";
constexpr const char8* kSet = "Set";

MInterpolator* cloneOf (const MInterpolator* curve)
{
	return curve ? curve->clone () : nullptr;
}

void releaseCurve (MInterpolator*& curve)
{
	// Clearing the pointer makes a second call harmless, for instance when a load has released a
	// curve and the destructor runs later.
	if (curve)
		curve->release ();
	curve = nullptr;
}

/** The next object of the archive when it is a curve (else released). */
MInterpolator* readCurve (FArchive& archive)
{
	// An absent object and one of another class both end as null, and neither records an error
	// here, so callers see a wrong class as "no curve".
	CmObject* object = archive.readObject ("MInterpolator");
	if (auto* curve = FCast<MInterpolator> (object))
		return curve;
	if (object)
		object->release ();
	return nullptr;
}

/** The curve of an attribute entry (a reference for the caller). */
MInterpolator* curveAttribute (FAttributes& attributes, const char8* name)
{
	CmObject* object = attributes.getObject (name, MInterpolator::kFClassName);
	if (auto* curve = FCast<MInterpolator> (object))
		return curve;
	if (object)
		object->release ();
	return nullptr;
}

/** Reads an object of the class and drops it. */
void skipObject (FArchive& archive, const char8* className)
{
	// The object has to be read even though nobody wants it, since only that moves the stream on
	// to the data behind it.
	if (CmObject* object = archive.readObject (className))
		object->release ();
}

/** The int64 and, when positive, the stored path of older bodies. */
void skipPathRecord (FArchive& archive)
{
	int64 marker = 0;
	if (!archive.getStream ()->readInt64 (marker))
		archive.recordError (FArchive::kStreamFailure, nullptr);
	else if (marker > 0)
		skipObject (archive, "FPath");
}

double defaultLengthOf (const char8* group)
{
	// The value is returned only when the lookup succeeds; a missing group and a missing entry
	// both give 0.
	double value = 0;
	if (FDefaults* defaults = FDefaultPool::instance ().findGroup (group, 0, false))
			if (defaults->getFloat (kDefaultLength, value))
				return value;
	return 0;
}

void setDefaultLengthOf (const char8* group, double length)
{
	if (FDefaults* defaults = FDefaultPool::instance ().findGroup (group, 0, true))
		defaults->setFloat (kDefaultLength, length);
}

// The result is a separate clone because applyCurveOf stretches it in place; handing out the
// stored curve would rescale the default itself. The linear fallback means a caller gets a curve
// even with nothing stored.
MInterpolator* defaultCurveOf (const char8* group, bool rising)
{
	if (FDefaults* defaults = FDefaultPool::instance ().findGroup (group, 0, false))
		if (auto* stored = FCast<MInterpolator> (defaults->getObject (kDefaultCurve, MInterpolator::kFClassName)))
			return stored->clone ();
	return rising ? MFade::createLinearFadeInCurve (1) : MFade::createLinearFadeOutCurve (1);
}

void setDefaultCurveOf (const char8* group, const MInterpolator* curve)
{
	if (!curve)
		return;
	// Passing true creates the group when it is missing. The group receives its own clone, so the
	// caller keeps and later releases the curve it passed.
	if (FDefaults* defaults = FDefaultPool::instance ().findGroup (group, 0, true))
		defaults->setObject (kDefaultCurve, curve->clone ());
}

MInterpolator* linearCurve (double y0, double length, double y1)
{
	auto* curve = new MLinearInterpolator;
	curve->addPoint (MPoint (0, y0));
	curve->addPoint (MPoint (length, y1));
	// The x range has to end at the last point, because getLength reads it. A fade-out of length 4
	// has the points (0, 1) and (4, 0), and so an x maximum of 4.
	curve->fitRangeToPoints ();
	return curve;
}

OneTimeProcedure autoFadeStartup (true, MAutoFadeSetting::installDefaults, "MAutoFadeSetting", 50);

} // namespace

//------------------------------------------------------------------------------------------------

int32 storedVersionOf (FArchive& archive, const MetaClass& metaClass)
{
	if (dynamic_cast<FNewArchive*> (&archive))
		return archive.getClassVersion (metaClass.getClassName ());
	return metaClass.getVersion ();
}

MFade::MFade (MInterpolator* curve) : curve (curve) {}

// Copies need their own curves, the parked one included: setLength rescales in place, and a shared
// curve would stretch both fades at once.
MFade::MFade (const MFade& other)
: CmObject (other), curve (cloneOf (other.curve)), savedCurve (cloneOf (other.savedCurve)), splice (other.splice)
{
}

MFade::~MFade ()
{
	releaseCurve (curve);
	releaseCurve (savedCurve);
}

bool MFade::load (FArchive& archive)
{
	// The version is asked for by the base class. The concrete classes are at version 0, which
	// here would be taken for the oldest body and make the code look for an "AudioFile" object.
	int32 version = storedVersionOf (archive, MFade::metaClass);
	// The parked curve is in no stored form, so one left from before the load would belong to
	// another fade and could come back through setLength.
	releaseCurve (savedCurve);
	MInterpolator* loaded = readCurve (archive);
	releaseCurve (curve);
	curve = loaded;
	// Version 2 matches no branch, as nothing follows its curve. Below version 3 the splice keeps
	// the value it had before the load, 0.5 for a new fade.
	if (version == 0)
		skipObject (archive, "AudioFile");
	else if (version == 1)
		skipPathRecord (archive);
	else if (version >= 3 && !archive.getStream ()->readDouble (splice))
		archive.recordError (FArchive::kStreamFailure, nullptr);
	return archive.checkStatus () == 0;
}

bool MFade::store (FArchive& archive)
{
	// A null curve is written too, so the splice is at the place where load expects it.
	archive.writeObject (curve);
	archive.getStream ()->writeDouble (splice);
	return archive.checkStatus () == 0;
}

bool MFade::storeAttributes (FAttributes& attributes)
{
	// A missing entry stands for "no curve"; loadAttributes turns it back into null.
	if (curve)
		attributes.setObject ("Curve", curve, false);
	return true;
}

bool MFade::loadAttributes (FAttributes& attributes)
{
	releaseCurve (savedCurve);
	releaseCurve (curve);
	curve = curveAttribute (attributes, "Curve");
	return true;
}

double MFade::getLength () const
{
	return curve ? curve->getXMax () : 0.;
}

void MFade::setLength (double length)
{
	// The comparison is exact and comes first, so dependents of the curve are not notified when
	// nothing changes.
	if (getLength () == length)
		return;
	if (length > 0)
	{
		// A parked shape takes precedence over the default, which is what lets a fade go off and
		// on without losing its form. The reference moves from one pointer to the other, so no
		// addRef is needed.
		if (!curve && savedCurve)
		{
			curve = savedCurve;
			savedCurve = nullptr;
		}
		if (curve)
		{
			// The new range takes the points along: stretching from length 2 to 2.5 moves a point
			// at x 0.5 to 0.625.
			curve->setXRange (0, length);
			curve->setYRange (0, 1);
			curve->recalculate ();
		}
		else
		{
			applyDefaultCurve (length);
			if (curve)
			{
				curve->fitRangeToPoints ();
				curve->recalculate ();
			}
		}
	}
	else if (curve)
	{
		// Only one shape is parked, so an older one goes first. A length of 0 or less on a fade
		// without a curve does not get here and leaves the parked curve alone.
		releaseCurve (savedCurve);
		savedCurve = curve;
		curve = nullptr;
	}
}

void MFade::setCurve (MInterpolator* newCurve)
{
	// Without a current curve there is no range to copy, and the new curve keeps its own length. A
	// null argument removes the curve without parking it.
	if (curve && newCurve && newCurve->setRangeFrom (*curve))
		newCurve->recalculate ();
	// Setting the same curve again must not release it, as the fade would then point to a curve it
	// no longer holds.
	if (curve != newCurve)
		releaseCurve (curve);
	curve = newCurve;
}

void MFade::applyCurveOf (MInterpolator* defaultCurve, double length)
{
	// Takes over the caller's reference. The curve is used unchecked, so it must not be null and
	// must not be the one the fade already holds.
	releaseCurve (curve);
	curve = defaultCurve;
	curve->setXRange (0, length);
	curve->setYRange (0, 1);
	curve->recalculate ();
}

MInterpolator* MFade::createLinearFadeInCurve (double length)
{
	return linearCurve (0, length, 1);
}

MInterpolator* MFade::createLinearFadeOutCurve (double length)
{
	return linearCurve (1, length, 0);
}

void MFadeIn::applyDefaultCurve (double length)
{
	applyCurveOf (getDefaultCurve (), length);
}

double MFadeIn::getFadeStart (const MEvent& event) const
{
	return event.getOffset ();
}

double MFadeIn::getDefaultLength ()
{
	return defaultLengthOf (kFadeInGroup);
}

void MFadeIn::setDefaultLength (double length)
{
	setDefaultLengthOf (kFadeInGroup, length);
}

MInterpolator* MFadeIn::getDefaultCurve ()
{
	return defaultCurveOf (kFadeInGroup, true);
}

void MFadeIn::setDefaultCurve (const MInterpolator* curve)
{
	setDefaultCurveOf (kFadeInGroup, curve);
}

void MFadeOut::applyDefaultCurve (double length)
{
	applyCurveOf (getDefaultCurve (), length);
}

double MFadeOut::getFadeStart (const MEvent& event) const
{
	// With offset 10, event length 5 and a fade of length 1 this gives 14. Without a curve the
	// length is 0 and the result is the end of the event, 15.
	return event.getOffset () + event.getLength () - getLength ();
}

double MFadeOut::getDefaultLength ()
{
	return defaultLengthOf (kFadeOutGroup);
}

void MFadeOut::setDefaultLength (double length)
{
	setDefaultLengthOf (kFadeOutGroup, length);
}

MInterpolator* MFadeOut::getDefaultCurve ()
{
	return defaultCurveOf (kFadeOutGroup, false);
}

void MFadeOut::setDefaultCurve (const MInterpolator* curve)
{
	setDefaultCurveOf (kFadeOutGroup, curve);
}

//------------------------------------------------------------------------------------------------

MCrossFade::MCrossFade (const MCrossFade& other)
: CmObject (other), leftCurve (other.leftCurve), rightCurve (other.rightCurve), linkedEvent (other.linkedEvent)
{
	// Unlike MFade, the copy shares the curves instead of cloning them, so each needs a reference
	// to balance the release in the destructor.
	for (CmObject* held : {(CmObject*)leftCurve, (CmObject*)rightCurve, linkedEvent})
		if (held)
			held->addRef ();
}

MCrossFade::~MCrossFade ()
{
	releaseCurve (leftCurve);
	releaseCurve (rightCurve);
	if (linkedEvent)
		linkedEvent->release ();
}

bool MCrossFade::load (FArchive& archive)
{
	int32 version = archive.getVersion ();
	releaseCurve (leftCurve);
	releaseCurve (rightCurve);
	// The pointer stays stale until the read below replaces it, so no return may come in between.
	if (linkedEvent)
		linkedEvent->release ();
	leftCurve = readCurve (archive);
	rightCurve = readCurve (archive);
	linkedEvent = archive.readObject ("MAudioEvent");
	if (version <= 1)
	{
		// Both older bodies have this word after the three objects. Its value is not used, but it
		// must be consumed to reach the record behind it.
		uint32 dropped = 0;
		if (!archive.getStream ()->readInt32u (dropped))
			archive.recordError (FArchive::kStreamFailure, nullptr);
		else if (version == 1)
			skipPathRecord (archive);
		else
			skipObject (archive, "AudioFile");
	}
	return archive.checkStatus () == 0;
}

bool MCrossFade::loadAttributes (FAttributes& attributes)
{
	releaseCurve (leftCurve);
	releaseCurve (rightCurve);
	if (linkedEvent)
		linkedEvent->release ();
	leftCurve = curveAttribute (attributes, "Left Curve");
	rightCurve = curveAttribute (attributes, "Right Curve");
	linkedEvent = attributes.getObject ("Linked to", "MAudioEvent");
	return true;
}

//------------------------------------------------------------------------------------------------

namespace {

// The order must match the slots of curves, since storing and loading use the same index for both.
const char8* const kCurveNames[4] = {"FadeIn Curve", "FadeOut Curve", "Crossfade In Curve", "Crossfade Out Curve"};

} // namespace

MAutoFadeSetting::MAutoFadeSetting (const MAutoFadeSetting& other)
: CmObject (other), flags (other.flags), fadeLength (other.fadeLength)
{
	for (int32 i = 0; i < 4; i++)
		curves[i] = cloneOf (other.curves[i]);
}

MAutoFadeSetting::~MAutoFadeSetting ()
{
	for (MInterpolator*& curve : curves)
		releaseCurve (curve);
}

bool MAutoFadeSetting::isEqual (const CmObject* other) const
{
	auto* setting = FCast<MAutoFadeSetting> (other);
	if (!setting || setting->flags != flags || setting->fadeLength != fadeLength)
		return false;
	for (int32 i = 0; i < 4; i++)
	{
		// The two negations compare presence only, so the isEqual below is called with both curves
		// present.
		if (!curves[i] != !setting->curves[i])
			return false;
		if (curves[i] && !curves[i]->isEqual (setting->curves[i]))
			return false;
	}
	return true;
}

bool MAutoFadeSetting::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream->readInt16 (flags) || !stream->readDouble (fadeLength))
		archive.recordError (FArchive::kStreamFailure, nullptr);
	// An error stops the loop, so the remaining slots keep their previous curves. A null read
	// without an error empties its slot.
	for (int32 i = 0; i < 4 && archive.checkStatus () == 0; i++)
		setCurveAt (i, readCurve (archive));
	return archive.checkStatus () == 0;
}

bool MAutoFadeSetting::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	stream->writeInt16 (flags);
	stream->writeDouble (fadeLength);
	for (MInterpolator* curve : curves)
		archive.writeObject (curve);
	return archive.checkStatus () == 0;
}

bool MAutoFadeSetting::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Flags", flags);
	attributes.setFloat ("Fade Length", fadeLength);
	for (int32 i = 0; i < 4; i++)
		if (curves[i])
			attributes.setObject (kCurveNames[i], curves[i], false);
	return true;
}

bool MAutoFadeSetting::loadAttributes (FAttributes& attributes)
{
	attributes.getInt16 ("Flags", flags);
	attributes.getDouble ("Fade Length", fadeLength);
	for (int32 i = 0; i < 4; i++)
		setCurveAt (i, curveAttribute (attributes, kCurveNames[i]));
	return true;
}

void MAutoFadeSetting::setCurveAt (int32 index, MInterpolator* curve)
{
	// The index is not checked and must be 0 to 3. The slot takes the caller's reference, and the
	// guard keeps a curve that is set again alive.
	if (curves[index] != curve)
		releaseCurve (curves[index]);
	curves[index] = curve;
}

void MAutoFadeSetting::setFadeInCurve (MInterpolator* curve)
{
	setCurveAt (0, curve);
}

void MAutoFadeSetting::setFadeOutCurve (MInterpolator* curve)
{
	setCurveAt (1, curve);
}

void MAutoFadeSetting::setCrossfadeInCurve (MInterpolator* curve)
{
	setCurveAt (2, curve);
}

void MAutoFadeSetting::setCrossfadeOutCurve (MInterpolator* curve)
{
	setCurveAt (3, curve);
}

MAutoFadeSetting* MAutoFadeSetting::getDefault (bool clone)
{
	// Without cloning the caller gets the pool's own object: it must not release it, and any
	// change to it changes the global set.
	auto* stored =
	    FCast<MAutoFadeSetting> (FDefaultPool::instance ().getObject (kAutoFadeGroup, kSet, kFClassName, 0));
	if (!stored)
		return nullptr;
	return clone ? stored->clone () : stored;
}

bool MAutoFadeSetting::storeAsDefault (const MAutoFadeSetting& setting)
{
	// An incomplete set is refused before the pool is touched, so the previous default survives.
	for (MInterpolator* curve : setting.curves)
		if (!curve)
			return false;
	return FDefaultPool::instance ().setObject (kAutoFadeGroup, kSet, setting.clone (), 0);
}

bool MAutoFadeSetting::installDefaults ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kAutoFadeGroup, 0, true);
	// Any value in the group counts as the user's settings, so later starts leave it untouched.
	if (!group || group->countValues () != 0)
		return true;
	auto* setting = new MAutoFadeSetting;
	setting->setFadeInCurve (MFade::createLinearFadeInCurve (1));
	// Each slot releases its own curve, so the crossfade slots get clones and not the same
	// pointers.
	setting->setCrossfadeInCurve (setting->getFadeInCurve ()->clone ());
	setting->setFadeOutCurve (MFade::createLinearFadeOutCurve (1));
	setting->setCrossfadeOutCurve (setting->getFadeOutCurve ()->clone ());
	group->setObject (kSet, setting);
	return true;
}
