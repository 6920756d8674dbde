/*
 * Edits the transport device's wind settings through a page that keeps its own copy of them in
 * value objects. readDevice fills that copy from the device, the controls from createView change
 * it, and apply writes it back. The defaults store is a second route: save goes through
 * storeAttributes, and load goes through loadAttributes and then apply. choose sets both switches
 * together with the enabled state of the speed factor, so code that changes the mode goes through
 * it. viewBuilt decides whether storeAttributes takes its numbers from the page or from the
 * device.
 */
#include "editors/transport/twindspeedpreference.h"

#include "editors/transport/transportdevice.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "storage/fattributes.h"
#include "ui/controls/uradiogroup.h"
#include "ui/controls/uvaluebox.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "values/uvalue.h"
#include "ui/views/uframe.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (TWindspeedPreference, &GPreference::metaClass, 1);

namespace {

constexpr int32 kWindDefaultFactor = 4;

// Rounds to the nearest integer by adding a half and cutting: 12.4 gives 12 and 12.5 gives 13. The
// clamp has to come before the cast, because converting a double outside the int32 range is
// undefined. The value object narrows the result to 2..50 later.
int32 windRounded (double v)
{
	if (!std::isfinite (v))
		return kWindDefaultFactor;
	return int32 (std::clamp (std::trunc (v + 0.5), -2147483648.0, 2147483647.0));
}

// A stored factor: an integer or floating-point attribute, its integer part.
bool windStoredFactor (FAttributes& attributes, const char8* name, int32& out)
{
	int64 wide = 0;
	// The integer form is tried first and the floating-point form after it. A false result leaves
	// out untouched, so callers keep what they had.
	if (attributes.getInt64 (name, wide))
	{
		out = int32 (std::clamp<int64> (wide, INT32_MIN, INT32_MAX));
		return true;
	}
	double f = 0;
	if (attributes.getDouble (name, f))
	{
		// Cuts where windRounded rounds, so a stored 12.7 is read as 12, while the same number
		// taken from the device shows as 13. An infinity or NaN becomes 0, which the value's range
		// then raises to 2.
		out = std::isfinite (f) ? int32 (std::clamp (std::trunc (f), -2147483648.0, 2147483647.0)) : 0;
		return true;
	}
	return false;
}

} // namespace

TWindspeedPreference::TWindspeedPreference (TransportDevice* device)
: GPreference (getTranslatedLiteral ("Wind Speed Options")), device (device)
{
	makeValues ();
	readDevice ();
}

// The copy shares the device pointer but gets value objects of its own, so editing one page leaves
// the other alone. viewBuilt is not copied and starts false: the copy stores the device's numbers
// until it has built a view.
TWindspeedPreference::TWindspeedPreference (const TWindspeedPreference& other)
: GPreference (other), device (other.device)
{
	makeValues ();
	choose (other.adjustToZoom->getValue () != 0);
	speedFactor->setValue (other.speedFactor->getValue ());
	fastWindFactor->setValue (other.fastWindFactor->getValue ());
}

TWindspeedPreference::~TWindspeedPreference ()
{
	// The page unregisters before it lets go of each switch, so a switch that something else still
	// holds cannot notify a destroyed page.
	for (UValue* value : {adjustToZoom, fixed})
	{
		value->removeDependent (this);
		value->release ();
	}
	speedFactor->release ();
	fastWindFactor->release ();
	switches->release ();
}

// Must run first in each constructor, since choose and the setValue calls after it use these
// objects. The destructor undoes the two addDependent calls and releases all five objects.
void TWindspeedPreference::makeValues ()
{
	switches = new URadioValueGroup;
	adjustToZoom = new UIntValue (0, 1);
	fixed = new UIntValue (0, 1);
	switches->addValue (adjustToZoom, u"Adjust to Zoom");
	switches->addValue (fixed, u"Fixed");
	adjustToZoom->addDependent (this);
	fixed->addDependent (this);
	speedFactor = new UIntValue (kMinFactor, kMaxFactor);
	fastWindFactor = new UIntValue (kMinFactor, kMaxFactor);
}

TransportDevice* TWindspeedPreference::getDevice () const
{
	// Without a device of its own, the page asks for the program's on every call, so the result
	// can change between calls and callers check it for null.
	return device ? device : TransportDevice::instance ();
}

void TWindspeedPreference::choose (bool adjust)
{
	adjustToZoom->setValue (adjust ? 1 : 0);
	fixed->setValue (adjust ? 0 : 1);
	// Set directly here, so the box is right at once and does not wait for updateFrom.
	speedFactor->setEnabled (!adjust);
}

void TWindspeedPreference::readDevice ()
{
	TransportDevice* d = getDevice ();
	// Having no device counts as adjust mode. That also guards the next lines: the speed is read
	// through d only when adjust is false, which implies a device. In adjust mode the device's
	// zoom-driven speed, say 25, is not shown; the box gets 4.
	const bool adjust = !d || d->getWindSpeedMode () == 1;
	choose (adjust);
	speedFactor->setValue (adjust ? kWindDefaultFactor : windRounded (d->getWindSpeed ()));
	fastWindFactor->setValue (d ? windRounded (d->getFastWindFactor ()) : kWindDefaultFactor);
}

void TWindspeedPreference::resetToDefault ()
{
	choose (true);
	speedFactor->setValue (kWindDefaultFactor);
	fastWindFactor->setValue (kWindDefaultFactor);
}

void TWindspeedPreference::apply ()
{
	TransportDevice* d = getDevice ();
	if (!d)
		return;
	// In adjust mode the page's speed factor is not sent; only the fast-wind factor goes along
	// with the mode.
	if (adjustToZoom->getValue () != 0)
		d->setWindSpeedMode (1);
	else
	{
		d->setWindSpeedMode (0);
		d->setWindSpeed (speedFactor->getValue ());
	}
	d->setFastWindFactor (fastWindFactor->getValue ());
}

void TWindspeedPreference::updateFrom (CmObject* sender, int32 message)
{
	// The state is taken from fixed whichever switch reported, so the result is the same if both
	// report one click, in either order.
	if (message == 1 && (sender == adjustToZoom || sender == fixed))
		speedFactor->setEnabled (fixed->getValue () != 0);
}

UView* TWindspeedPreference::createView (const URect& rect)
{
	// The page shows what the device does now.
	readDevice ();
	constexpr int32 kRow = 24;
	constexpr int32 kWidth = 260;
	// Four rows of 24 start at 24, 48, 72 and 96, so the last control ends at 116 inside a frame
	// 136 high.
	auto* frame = new UFrame (URect (rect.left, rect.top, rect.left + kWidth, rect.top + 5 * kRow + 16),
	                          UFrame::kGroupFrame, getTranslatedLiteral ("Wind Speed Options"));
	UScheme* scheme = UScheme::getCurrent ();
	const String adjustTitle (getTranslatedLiteral ("Adjust to Zoom"));
	const String fixedTitle (getTranslatedLiteral ("Fixed"));
	int32 top = kRow;
	for (auto [value, title] : {std::pair<UValue*, const String*> (adjustToZoom, &adjustTitle), {fixed, &fixedTitle}})
	{
		const URect row (8, top, kWidth - 8, top + 20);
		if (UControl* button = scheme ? scheme->createControl (3, row, 0, value, title->text16 ()) : nullptr)
			frame->addView (button);
		// Advances even when no button was made, so the value boxes keep their places without a
		// scheme.
		top += kRow;
	}
	const String speedTitle (getTranslatedLiteral ("Speed Factor"));
	const String fastTitle (getTranslatedLiteral ("Fast Wind Factor"));
	for (auto [value, title] : {std::pair<UValue*, const String*> (speedFactor, &speedTitle), {fastWindFactor, &fastTitle}})
	{
		frame->addView (new UValueBox (URect (8, top, 8 + 60, top + 20), 0, value, title->text16 ()));
		top += kRow;
	}
	// From here until releaseView, storeAttributes saves what the page shows, applied or not.
	viewBuilt = true;
	return frame;
}

bool TWindspeedPreference::getFullKey (String& out) const
{
	// Untranslated, unlike the title, so the key stays the same in every language.
	out.assign (u"Wind Speed Options");
	return true;
}

bool TWindspeedPreference::storeAttributes (FAttributes& attributes)
{
	TransportDevice* d = getDevice ();
	// Without a view the device's numbers are stored unrounded, so 12.7 stays 12.7 and edits made
	// only to the values are left out.
	if (viewBuilt || !d)
	{
		attributes.setInt ("Mode", adjustToZoom->getValue () != 0 ? 1 : 0);
		attributes.setInt ("FixSpeed", speedFactor->getValue ());
		attributes.setInt ("FastWindFactor", fastWindFactor->getValue ());
		return true;
	}
	attributes.setInt ("Mode", d->getWindSpeedMode ());
	attributes.setFloat ("FixSpeed", d->getWindSpeed ());
	attributes.setFloat ("FastWindFactor", d->getFastWindFactor ());
	return true;
}

// Changes the page's values only; load calls apply afterwards to reach the device. A factor
// missing from the attributes leaves its current value standing.
bool TWindspeedPreference::loadAttributes (FAttributes& attributes)
{
	int64 mode = 1;
	attributes.getInt64 ("Mode", mode);
	int32 factor = kWindDefaultFactor;
	if (mode != 0)
	{
		choose (true);
		speedFactor->setValue (kWindDefaultFactor);
	}
	else
	{
		choose (false);
		if (windStoredFactor (attributes, "FixSpeed", factor))
			speedFactor->setValue (factor); // clamped to 2..50
	}
	if (windStoredFactor (attributes, "FastWindFactor", factor))
		fastWindFactor->setValue (factor);
	return true;
}

void TWindspeedPreference::save ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	if (!group)
		return;
	auto attributes = adoptPtr (new FAttributes);
	storeAttributes (*attributes);
	// detach gives up the local reference without releasing it, so the object outlives this
	// function in the group.
	group->setObject ("Attributes", attributes.detach ());
}

void TWindspeedPreference::load ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false);
	auto* attributes = group ? FCast<FAttributes> (group->getObject ("Attributes", "FAttributes")) : nullptr;
	// With nothing stored, the function ends before apply and the device keeps its settings.
	if (!attributes)
		return;
	loadAttributes (*attributes);
	apply ();
}

void registerWindspeedPreference ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	auto preference = adoptPtr (new TWindspeedPreference);
	// Loading also applies, so stored settings reach the device at registration, before any page
	// is opened.
	preference->load ();
	manager->addPreference (preference.get (), {String (getTranslatedLiteral ("Transport"))});
}
