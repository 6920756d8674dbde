/*
 * Converts between tab numbers and positions along an axis, and between real zooms and integer
 * positions. Tab edits only mark the running ends as stale; the next position query sums them
 * again through updateEnds (). Zoom calls on the scale go to its UZoomValue, which calls back into
 * updateFrom () when told to notify its target, and the scale then reports a change of its own
 * while active. Copies share that zoom value, so its target and its references need care when a
 * scale is destroyed.
 */
#include "values/uscale.h"

#include "core/fmessage.h"

#include <algorithm>
#include <cmath>

DEFINE_UVALUE_CLASS (UZoomValue, &UIntValue::metaClass, 1);
DEFINE_FCLASS (UScale, &CmObject::metaClass, 1);

//------------------------------------------------------------------------
// UZoomValue
//------------------------------------------------------------------------

UZoomValue::UZoomValue (double minZoom, int32 maxZoom) : UIntValue (0, kPositions), minZoom (minZoom), maxZoom (maxZoom)
{
}

double UZoomValue::clampZoom (double z) const
{
	// For the range 1 to 15, a zoom of 100 becomes 15 and 0.2 becomes 1.
	return std::min (maxZoom, std::max (minZoom, z));
}

int32 UZoomValue::positionOf (double z) const
{
	const int32 pmin = min, pmax = max;
	// A range of one point would divide by zero below.
	if (maxZoom == minZoom)
		return pmin;
	// The square root needs a ratio that is not negative. For zoom 4.5 in 1 to 15 the ratio is 3.5
	// / 14 = 0.25 and g is 0.5, which gives position 5000.
	const double g = std::sqrt (std::max (0.0, (z - minZoom) / (maxZoom - minZoom)));
	return pmin + (int32)std::trunc ((pmax - pmin) * g);
}

void UZoomValue::setZoom (double z, bool tellTarget)
{
	z = clampZoom (z);
	// An unchanged zoom leaves the position alone and notifies nobody.
	if (z == zoom)
		return;
	zoom = z;
	value = constrain (positionOf (z));
	notifyChanged (UValueFlags::kValueChanged);
	if (tellTarget)
		notifyTarget ();
}

void UZoomValue::setZoomRange (double minimum, double maximum, bool tellTarget)
{
	// Written as a negation so that a NaN bound is refused too, along with equal and reversed
	// bounds.
	if (!(minimum < maximum))
		return;
	minZoom = minimum;
	maxZoom = maximum;
	// The old zoom may lie outside the new range, and even a kept zoom gets a new position, so
	// both are worked out again.
	zoom = clampZoom (zoom);
	value = constrain (positionOf (zoom));
	notifyChanged (UValueFlags::kValueChanged);
	if (tellTarget)
		notifyTarget ();
}

void UZoomValue::setValue (int32 position)
{
	const int32 constrained = constrain (position);
	// Setting the same position keeps the exact zoom. In 0.5 to 3, zoom 2.5 sits at 8944;
	// computing back from there would give about 2.4999.
	if (constrained == value)
		return;
	value = constrained;
	const int32 pmin = min, pmax = max;
	const double g = pmax == pmin ? 0.0 : double (value - pmin) / double (pmax - pmin);
	// The inverse of positionOf (): position 5000 in 1 to 15 has g = 0.5, so the zoom is 1 + 14 ×
	// 0.25 = 4.5.
	zoom = minZoom + (maxZoom - minZoom) * g * g;
	notifyChanged (UValueFlags::kValueChanged);
}

//------------------------------------------------------------------------
// UScale
//------------------------------------------------------------------------

UScale::UScale (double initialZoom, double minZoom, double maxZoom)
{
	tabs.reserve (10);
	zoomValue = new UZoomValue (minZoom, (int32)maxZoom);
	zoomValue->setTarget (this, 0, false);
	// The target is already set, so false keeps the starting zoom from calling back into a scale
	// still under construction.
	zoomValue->setZoom (initialZoom, false);
	active = true;
}

UScale::UScale (const UScale& other)
: CmObject (other),
  tabs (other.tabs),
  active (other.active),
  defaultSize (other.defaultSize),
  zoomValue (other.zoomValue),
  editHandler (other.editHandler),
  endsValid (other.endsValid)
{
	// Each scale that shares the value releases it once in its destructor, so each copy needs a
	// reference.
	zoomValue->addRef ();
}

UScale::~UScale ()
{
	// The value may outlive this scale in a copy: it must not call back here.
	if (zoomValue->getTargetObject () == this)
		zoomValue->setTarget (nullptr, 0, false);
	zoomValue->release ();
}

void UScale::reportChange ()
{
	if (active)
		notifyChanged (1);
}

bool UScale::isEqual (const CmObject* other) const
{
	if (!other || !other->isTypeOf ("UScale", true))
		return false;
	auto* scale = static_cast<const UScale*> (other);
	if (getMinZoom () != scale->getMinZoom () || getMaxZoom () != scale->getMaxZoom () ||
	    getZoom () != scale->getZoom () || defaultSize != scale->defaultSize || tabs.size () != scale->tabs.size ())
		return false;
	// Only widths count: the ends are derived from them, and may be summed in one scale and still
	// stale in the other.
	for (size_t i = 0; i < tabs.size (); i++)
		if (tabs[i].width != scale->tabs[i].width)
			return false;
	return true;
}

void UScale::updateFrom (CmObject* sender, int32 message)
{
	if (sender == zoomValue && active)
		notifyChanged (1);
}

int32 UScale::handleMessage (FMessage* message)
{
	if (message && editHandler && (message->hasId ("BeginEdit") || message->hasId ("EndEdit")))
	{
		FUnknown* object = message->getObject ("Value");
		// The message holds a plain FUnknown, so the value is compared through its FObject base.
		// An edit of some other value goes on to the base class.
		if (object && object == static_cast<FObject*> (zoomValue))
		{
			message->setObject ("Scale", this, false);
			editHandler->handleMessage (message);
			// The handler's own answer is dropped: once passed on, the edit counts as handled.
			return 1;
		}
	}
	return CmObject::handleMessage (message);
}

void UScale::setEditMessages (bool on)
{
	zoomValue->setEditMessages (on);
}

bool UScale::hasEditMessages () const
{
	return zoomValue->hasEditMessages ();
}

void UScale::setZoom (double z)
{
	// The active flag decides whether the value calls back here; its own dependents hear of a new
	// zoom either way.
	zoomValue->setZoom (z, active);
}

double UScale::getZoom () const
{
	return zoomValue->getZoom ();
}

void UScale::setZoomRange (double minimum, double maximum)
{
	zoomValue->setZoomRange (minimum, maximum, false);
}

double UScale::getMaxZoom () const
{
	return zoomValue->getMaxZoom ();
}

double UScale::getMinZoom () const
{
	return zoomValue->getMinZoom ();
}

void UScale::setDefaultSize (int32 size)
{
	defaultSize = size;
	reportChange ();
}

int32 UScale::addTab (int32 width)
{
	tabs.push_back (UTab {width, -1});
	endsValid = false;
	reportChange ();
	return int32 (tabs.size ());
}

void UScale::removeTab (int32 number)
{
	if (number < 1 || number > int32 (tabs.size ()))
		return;
	// Tab numbers count from 1 here, while the index arguments of the other methods count from 0.
	tabs.erase (tabs.begin () + (number - 1));
	endsValid = false;
}

void UScale::removeAllTabs ()
{
	tabs.clear ();
	endsValid = false;
	reportChange ();
}

int32 UScale::getTabWidth (int32 index) const
{
	return index >= 0 && index < int32 (tabs.size ()) ? tabs[size_t (index)].width : defaultSize;
}

void UScale::updateEnds ()
{
	if (endsValid)
		return;
	int32 end = 0;
	// Widths 10, 20 and 30 get the ends 10, 30 and 60.
	for (UTab& tab : tabs)
		tab.end = end += tab.width;
	endsValid = true;
}

bool UScale::getTabStart (int32 index, int32& start)
{
	int32 extra = 0;
	return getTabStart (index, start, extra);
}

bool UScale::getTabStart (int32 index, int32& start, int32& extra)
{
	updateEnds ();
	start = 0;
	if (index <= 0)
		return true;
	const int32 n = int32 (tabs.size ());
	// A tab starts where the one before it ends; an index past the explicit tabs first takes the
	// last end.
	if (n > 0)
		start = tabs[size_t (std::min (n, index) - 1)].end;
	// With ends 10, 30, 60 and default size 20, index 5 starts at 60 + 2 × 20 = 100.
	if (index > n)
		start += (index - n) * defaultSize;
	return true;
}

bool UScale::findTab (int32 position, int32& index)
{
	updateEnds ();
	const int32 n = int32 (tabs.size ());
	// Tabs of size 0 beyond the explicit ones all sit at the end: the first
	// of them is found (no division by zero).
	const int32 last = n > 0 ? tabs.back ().end : 0;
	// With the same three tabs, position 85 gives 3 + 25 / 20 = 4, and false marks it as not
	// explicit.
	auto beyond = [&] {
		index = n + (defaultSize != 0 ? (position - last) / defaultSize : 0);
		return false;
	};
	if (n == 0)
		return beyond ();
	if (position >= last)
		return beyond ();
	// Negative positions land in the first tab as well.
	if (position < tabs[0].width)
	{
		index = 0;
		return true;
	}
	// The first tab that ends beyond the position (a tab ending exactly
	// there is the one before it): one comparison per step.
	auto found = std::upper_bound (tabs.begin (), tabs.end (), position,
	                               [] (int32 p, const UTab& tab) { return p < tab.end; });
	// With ends 10, 30 and 60, position 29 finds index 1 and 30 finds index 2. The search relies
	// on ends that never decrease, so widths must not be negative.
	index = int32 (found - tabs.begin ());
	return true;
}

int32 UScale::unzoomed (int32 v) const
{
	return unzoomed (double (v));
}

int32 UScale::unzoomed (double v) const
{
	const double zoom = getZoom ();
	// A zoom of 0 has no inverse and gives 0. Otherwise the fraction is cut toward zero: 25 at
	// zoom 2 gives 12.
	return zoom != 0 ? (int32)std::trunc (v / zoom) : 0;
}

int32 UScale::zoomed (int32 v) const
{
	return zoomed (double (v));
}

int32 UScale::zoomed (double v) const
{
	return (int32)std::trunc (v * getZoom ());
}
