/*
 * Turns a device node's meter values into child bar views and keeps them in step with the node.
 * Construction, a new node, a changed count and a changed width lead to buildMeters, which rebinds
 * the watched count, drops the old bars and adds new ones bound to values found by path. Drawing
 * runs the other way: a bar calls drawVuBar for its parts, and that function looks up the parent
 * view to choose the background. Logarithmic bars differ from plain ones in the lengths they
 * report.
 */
#include "editors/tracklist/pvuview.h"

#include "core/onetimeprocedure.h"
#include "devices/ports/pdevicenode.h"
#include "editors/meters/kpxmeterscale.h"
#include "editors/meters/meterbitmapprovider.h"
#include "engine/signal/volumehelper.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "values/ufloatvalue.h"
#include "values/uvalue.h"
#include "values/valueflags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

DEFINE_FCLASS (UVuBarScale, &UBarScale::metaClass, 1);
DEFINE_FCLASS (PVuView, &UView::metaClass, 1);

namespace
{
// Height changes are left to these attachments, since clientSizeChanged rebuilds the bars for a
// new width but not for a new height.
constexpr uint32 kBarSizeMode = UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom;

/** Part 1 (the bar) in the VU foreground colour; part 0 (the rest) in the
 * VU background colour for "usebackcolor" meters, else in the meter
 * view's background (the VU background colour when it has none). */
void drawVuBar (int32 part, UBarScale* scale, UDrawPort& port, const URect& rect)
{
	if (part == UBarScale::kFilledPart)
		port.setBrush (UBrush (vuMeterForeColor ()));
	else if (part == UBarScale::kEmptyPart)
	{
		// A bar whose parent is not a PVuView leaves meter null and so falls back to the VU
		// background colour.
		auto* meter = scale ? FCast<PVuView> (static_cast<FObject*> (scale->getParent ())) : nullptr;
		UBrush* back = meter && !(meter->getStyle () & PVuView::kUseBackColor) ? meter->getBackground () : nullptr;
		port.setBrush (back ? *back : UBrush (vuMeterBackColor ()));
	}
	else
		return;
	port.drawRect (rect);
}

bool hasWord (std::string_view text, std::string_view word)
{
	// A hit inside a longer word is skipped and the search resumes one character on: in
	// "notsosimple" the word "simple" is found at 5, but the 'o' before it is no separator.
	for (size_t at = text.find (word); at != std::string_view::npos; at = text.find (word, at + 1))
	{
		const bool startsWord = at == 0 || text[at - 1] == ' ' || text[at - 1] == ',' || text[at - 1] == '|';
		const size_t end = at + word.size ();
		const bool endsWord = end == text.size () || text[end] == ' ' || text[end] == ',' || text[end] == '|';
		if (startsWord && endsWord)
			return true;
	}
	return false;
}
} // namespace

//------------------------------------------------------------------------
// UVuBarScale
//------------------------------------------------------------------------
float UVuBarScale::displayValueOf (UValue* value)
{
	UFloatValue* level = KpxMeterBitmapScale::levelValueOf (value);
	// Without a float level or a volume helper the length is 0, so an unbound bar shows as empty.
	VolumeHelper* helper = level ? VolumeHelper::getInstance () : nullptr;
	return helper ? float (helper->barLevel (level->getFloat ())) : 0.f;
}

float UVuBarScale::getNormalizedValue () const
{
	return displayValueOf (value);
}

float UVuBarScale::getNormalizedMarker () const
{
	return displayValueOf (getMarkerValue ());
}

//------------------------------------------------------------------------
// PVuView
//------------------------------------------------------------------------
PVuView::PVuView (const URect& frame, uint32 style, PDeviceNode* node) : UView (frame), style (style), node (sharePtr (node))
{
	if (MeterBitmapProvider* provider = MeterBitmapProvider::instance ())
	{
		provider->addDependent (this);
		// Remembered so that the destructor removes this view from the provider just when it was
		// added.
		listening = true;
	}
	buildMeters ();
}

// The count pointer stays null and listening false, so the copy's destructor has nothing to
// unregister. A later setNode gives it bars.
PVuView::PVuView (const PVuView& other) : UView (other), style (other.style) {}

PVuView::~PVuView ()
{
	if (vuCountValue)
		vuCountValue->removeDependent (this);
	if (listening)
		if (MeterBitmapProvider* provider = MeterBitmapProvider::instance ())
			provider->removeDependent (this);
}

uint32 PVuView::styleOf (const char8* options)
{
	const std::string_view text (options ? options : "");
	return (hasWord (text, "simple") ? kSimple : 0u) | (hasWord (text, "usebackcolor") ? kUseBackColor : 0u);
}

void PVuView::setNode (PDeviceNode* newNode)
{
	if (newNode == node.get ())
		return;
	node = sharePtr (newNode);
	buildMeters ();
	invalidate ();
}

void PVuView::bindVuCount ()
{
	UValue* found = node ? node->getValueByPath ("vuCount") : nullptr;
	// The same value again keeps the existing registration, so a rebuild does not add this view as
	// a dependent a second time.
	if (found == vuCountValue)
		return;
	if (vuCountValue)
		vuCountValue->removeDependent (this);
	vuCountValue = found;
	if (vuCountValue)
		vuCountValue->addDependent (this);
}

void PVuView::buildMeters ()
{
	// Must come first: the count read next belongs to the current node.
	bindVuCount ();
	int32 n = vuCountValue ? std::max<int32> (vuCountValue->getIntValue (), 0) : 0;
	const URect r (0, 0, getFrame ().getWidth (), getFrame ().getHeight ());
	// Separate bars need at least a pixel per meter: two meters in a view 1 pixel wide are
	// combined, as are three in 60 pixels.
	const bool combined = n > 0 && (r.getWidth () < n || (style & kSimple) || n > 2);
	if (combined)
		n = 1;
	// Runs before the early return, so a count that falls to 0 or a null node leaves the view
	// empty.
	removeAllViews ();
	if (n <= 0 || !node)
		return;
	// Asked once per build; a feature that changes later shows at the next rebuild.
	const bool logarithmic = node->queryFeature ("useLogaVuMeter");
	auto makeBar = [&] (const URect& frame, const char8* level, const char8* peak) {
		UValue* value = node->getValueByPath (level);
		UValue* marker = peak ? node->getValueByPath (peak) : nullptr;
		UBarScale* bar = logarithmic ? new UVuBarScale (frame, UBarScale::kVertical, drawVuBar, value, marker)
		                             : new UBarScale (frame, UBarScale::kVertical, drawVuBar, value, marker);
		bar->setSizeMode (kBarSizeMode);
		addView (bar);
	};
	if (combined)
	{
		// A bar combined for lack of width or for its meter count gets no peak marker; a "simple"
		// one does.
		makeBar (r, "allMeter", (style & kSimple) ? "allMeterMax" : nullptr);
		return;
	}
	// The gaps come off first: 21 pixels and two meters give (21 - 1) / 2 = 10, so the bars span
	// 0-10 and 11-21. With 20 pixels each is 9 wide and one pixel stays free at the right.
	const int32 w = std::max<int32> ((r.right - (n - 1) - r.left) / n, 1);
	for (int32 i = 0; i < n; i++)
	{
		char8 level[24], peak[24]; // "meterMax" and any int32
		std::snprintf (level, sizeof (level), "meter%d", int (i));
		std::snprintf (peak, sizeof (peak), "meterMax%d", int (i));
		const int32 left = r.left + i * (w + 1);
		makeBar (URect (left, r.top, left + w, r.bottom), level, peak);
	}
}

void PVuView::updateFrom (CmObject* sender, int32 message)
{
	if (vuCountValue && sender == static_cast<CmObject*> (vuCountValue) && message == kChanged)
	{
		buildMeters ();
		invalidate ();
		return;
	}
	if (listening && sender == MeterBitmapProvider::instance ())
	{
		// The meter colours changed: every bar draws in them again.
		if (message == kChanged)
			invalidate ();
		return;
	}
	UView::updateFrom (sender, message);
}

void PVuView::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	// Both the choice of a combined bar and the bar widths depend on the view's width.
	if (oldClient.getWidth () != getClientRect ().getWidth ())
		buildMeters ();
}

//------------------------------------------------------------------------
// The VU colours from the skin once it is loaded: the foreground unless the
// meter preferences set it already, the background again.
ONE_TIME_STARTUP (readTrackViewColors, "PTrackViewColors", 80)
{
	vuMeterForeColor ();
	readVuMeterBackColor ();
	return true;
}
