#include "plugins/builtin/equipmentdisplay.h"

#include "devices/ports/pdevicenode.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/ubaseview.h"
#include "components/applicationservices.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/uvalue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (EquipmentDisplayBase, &UView::metaClass, 0);

//------------------------------------------------------------------------
// ScaleFadeColor
//------------------------------------------------------------------------

ScaleFadeColor::ScaleFadeColor (const char8* name, int colorIndex) : USkinColor (name, colorIndex)
{
	takeBaseAlpha ();
}

ScaleFadeColor::ScaleFadeColor (const char8* name, const UColor& fallback) : USkinColor (name, fallback)
{
	takeBaseAlpha ();
}

void ScaleFadeColor::setRange (double x1, double y1, double x2, double y2)
{
	fadeStart[0] = x1;
	fadeStart[1] = y1;
	fadeEnd[0] = x2;
	fadeEnd[1] = y2;
}

double ScaleFadeColor::factorAt (double size) const
{
	if (size < fadeStart[0])
		return fadeStart[1];
	if (size > fadeEnd[0])
		return fadeEnd[1];
	const double span = fadeEnd[0] - fadeStart[0];
	if (span <= 0)
		return fadeEnd[1];
	return fadeStart[1] + (fadeEnd[1] - fadeStart[1]) * (size - fadeStart[0]) / span;
}

void ScaleFadeColor::update (double size)
{
	alpha = uint16 (std::clamp (factorAt (size) * baseAlpha, 0.0, 1.0) * 65535);
}

//------------------------------------------------------------------------
// EquipmentDisplayBase
//------------------------------------------------------------------------

namespace
{
constexpr const char8* kDefaultGridColor = "$120,50,100,50";

IPtr<ScaleFadeColor> makeFade (const char8* name, double x1, double y1, double x2, double y2)
{
	auto color = adoptPtr (new ScaleFadeColor (name, 0));
	color->setRange (x1, y1, x2, y2);
	return color;
}

void fillFades (std::vector<IPtr<ScaleFadeColor>>& width, std::vector<IPtr<ScaleFadeColor>>& height, const char8* vertical,
                const char8* horizontal)
{
	width = {makeFade (vertical, 50, 0, 500, 0.75), makeFade (vertical, 200, 0, 600, 0.75)};
	height = {makeFade (horizontal, 90, 0, 240, 0.75), makeFade (horizontal, 180, 0, 360, 0.75)};
}

// Equipment displays among views.
class DisplayViewFilter : public UViewFilter
{
public:
	using UViewFilter::matches;
	bool matches (UView* view) const override { return view->isTypeOf ("EquipmentDisplayBase", true); }
};

// The one open popup of an equipment display (the desktop lists it while open).
// Never destroyed: a popup still recorded at exit would otherwise be released
// after the desktop it belongs to is gone.
IPtr<UPopupWindow>& openDisplayPopup ()
{
	static auto* popup = new IPtr<UPopupWindow>;
	return *popup;
}

// The display whose press or key opened that popup (compared, never used):
// a click there closes it, a click on another display opens its own.
const EquipmentDisplayBase*& displayPopupOpener ()
{
	static const EquipmentDisplayBase* opener = nullptr;
	return opener;
}
} // namespace

EquipmentDisplayBase::EquipmentDisplayBase (const URect& frame, PDeviceNode* device) : UView (frame), device (device)
{
	if (device)
		device->addRef ();
	setWantsFocus (true);
	setFlag (kOwnContextClicks, true);
	fillFades (widthFadeColors, heightFadeColors, kDefaultGridColor, kDefaultGridColor);
}

EquipmentDisplayBase::EquipmentDisplayBase (const EquipmentDisplayBase& other)
: UView (other),
  IHiliteView (other),
  margins (other.margins),
  plot (other.plot),
  verticalLines (other.verticalLines),
  horizontalLines (other.horizontalLines),
  logMin (other.logMin),
  logMax (other.logMax),
  decadesPerPixelX (other.decadesPerPixelX),
  decadesPerPixelY (other.decadesPerPixelY),
  linearMin (other.linearMin),
  linearMax (other.linearMax),
  device (other.device),
  popupTemplate (other.popupTemplate),
  interactive (other.interactive)
{
	if (device)
		device->addRef ();
	// Fade colours of its own: a copy shown at another size (the enlarged
	// popup's) fades its own grid, not the original's. Its layers are drawn
	// anew at its own size, so none are shared either.
	for (const auto& color : other.widthFadeColors)
		widthFadeColors.push_back (adoptPtr (new ScaleFadeColor (*color)));
	for (const auto& color : other.heightFadeColors)
		heightFadeColors.push_back (adoptPtr (new ScaleFadeColor (*color)));
}

EquipmentDisplayBase::~EquipmentDisplayBase ()
{
	// A popup outlives no display that opened it (a mixer window closed
	// with it open left it standing over the project).
	if (displayPopupOpener () == this && UDesktop::instance ())
		closePopup ();
	if (scaleLayer)
		scaleLayer->release ();
	if (curveLayer)
		curveLayer->release ();
	if (device)
		device->release ();
}

tresult EquipmentDisplayBase::queryInterface (const TUID iid, void** obj)
{
	if (IHiliteView::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IHiliteView*> (this);
		return kResultOk;
	}
	return UView::queryInterface (iid, obj);
}

void EquipmentDisplayBase::setMargins (const URect& newMargins)
{
	margins = newMargins;
	updateClientRect ();
}

void EquipmentDisplayBase::setScaleColorNames (const char8* vertical, const char8* horizontal)
{
	fillFades (widthFadeColors, heightFadeColors, vertical, horizontal);
	updateClientRect ();
	markDirty (kScaleDirty | kCurveDirty);
}

ScaleFadeColor* EquipmentDisplayBase::getWidthFadeColor (int32 weight) const
{
	return weight >= 0 && weight < int32 (widthFadeColors.size ()) ? widthFadeColors[size_t (weight)].get () : nullptr;
}

ScaleFadeColor* EquipmentDisplayBase::getHeightFadeColor (int32 weight) const
{
	return weight >= 0 && weight < int32 (heightFadeColors.size ()) ? heightFadeColors[size_t (weight)].get () : nullptr;
}

void EquipmentDisplayBase::updateClientRect ()
{
	const int32 w = std::max (0, frame.getWidth () - margins.left - margins.right);
	const int32 h = std::max (0, frame.getHeight () - margins.top - margins.bottom);
	plot = URect (margins.left, margins.top, margins.left + w, margins.top + h);
	client = plot;
	// A plot one pixel wide (or none) maps every value to its left edge: the
	// pixel steps divide by the size less one.
	const float decades = logMin > 0 && logMax > logMin ? std::log10 (logMax / logMin) : 0.0f;
	decadesPerPixelX = w > 1 ? decades / float (w - 1) : 0.0f;
	decadesPerPixelY = h > 1 ? decades / float (h - 1) : 0.0f;
	sizeChanged ();
}

void EquipmentDisplayBase::sizeChanged ()
{
	for (auto& color : widthFadeColors)
		color->update (plotWidth ());
	for (auto& color : heightFadeColors)
		color->update (plotHeight ());
	// A new size refades the grid: both layers show it, so both are drawn anew.
	markDirty (kScaleDirty | kCurveDirty);
	redrawAll ();
}

int32 EquipmentDisplayBase::xOfValue (int32 value, bool linear) const
{
	if (linear)
	{
		const float range = linearMax - linearMin;
		return range != 0 ? int32 ((float (value) - linearMin) / range * float (plotWidth ())) : 0;
	}
	if (value <= 0 || logMin <= 0 || decadesPerPixelX == 0)
		return 0;
	return int32 (std::log10 (float (value) / logMin) / decadesPerPixelX + 0.5f);
}

int32 EquipmentDisplayBase::yOfValue (int32 value, bool linear) const
{
	if (linear)
	{
		const float range = linearMax - linearMin;
		return range != 0 ? int32 (float (plotHeight ()) * (1.0f - (float (value) - linearMin) / range)) : plotHeight ();
	}
	if (value <= 0 || logMin <= 0 || decadesPerPixelY == 0)
		return 0;
	return int32 (std::log10 (float (value) / logMin) / decadesPerPixelY + 0.5f);
}

float EquipmentDisplayBase::valueAtX (int32 pixel) const
{
	return std::pow (10.0f, float (pixel) * decadesPerPixelX) * logMin;
}

void EquipmentDisplayBase::redrawAll ()
{
	if (!parent)
		return;
	URect r (frame);
	r.inset (-10);
	parent->invalidateRect (r);
}

void EquipmentDisplayBase::drawVerticalLines (UDrawPort& port, bool linear)
{
	for (const WeightedLine& line : verticalLines)
	{
		ScaleFadeColor* color = getWidthFadeColor (line.weight);
		if (!color || !color->isVisible ())
			continue;
		port.setPen (UPen (*color));
		const int32 x = xOfValue (line.value, linear);
		port.moveTo (UPoint (x, 0));
		port.lineTo (UPoint (x, plotHeight ()));
	}
}

void EquipmentDisplayBase::drawHorizontalLines (UDrawPort& port, bool linear)
{
	for (const WeightedLine& line : horizontalLines)
	{
		ScaleFadeColor* color = getHeightFadeColor (line.weight);
		if (!color || !color->isVisible ())
			continue;
		port.setPen (UPen (*color));
		const int32 y = yOfValue (line.value, linear);
		port.moveTo (UPoint (0, y));
		port.lineTo (UPoint (plotWidth (), y));
	}
}

void EquipmentDisplayBase::labelText (int32 value, bool linear, String& text)
{
	char8 buffer[32];
	if (linear)
		std::snprintf (buffer, sizeof (buffer), value > 0 ? "+%d" : "%d", int (value));
	else if (value >= 1000)
		std::snprintf (buffer, sizeof (buffer), "%d k", int (value / 1000));
	else
		std::snprintf (buffer, sizeof (buffer), "%d", int (value));
	text = String (buffer);
}

void EquipmentDisplayBase::drawVerticalLabels (UDrawPort& port, bool linear)
{
	String text;
	const int32 h = frame.getHeight ();
	for (const WeightedLine& line : verticalLines)
	{
		ScaleFadeColor* color = getWidthFadeColor (line.weight);
		if (!color || !color->isVisible ())
			continue;
		const int32 x = xOfValue (line.value, linear) + margins.left;
		labelText (line.value, linear, text);
		port.drawString (text.text16 (), URect (x - 20, h - margins.bottom, x + 20, h), 0, 0);
	}
}

void EquipmentDisplayBase::drawHorizontalLabels (UDrawPort& port, bool linear)
{
	String text;
	for (const WeightedLine& line : horizontalLines)
	{
		ScaleFadeColor* color = getHeightFadeColor (line.weight);
		if (!color || !color->isVisible ())
			continue;
		const int32 y = yOfValue (line.value, linear) + margins.top;
		labelText (line.value, linear, text);
		port.drawString (text.text16 (), URect (0, y - 10, margins.left - 2, y + 10), kTextRight, 0);
	}
}

void EquipmentDisplayBase::takeLabelFont (UDrawPort& port, bool ownScheme, const UColor& color, bool large)
{
	UScheme* scheme = ownScheme ? getScheme () : UIWizard::currentScheme ();
	if (!scheme)
		return;
	UFont font (scheme->getFont (large ? 2 : 3));
	font.setColor (color);
	port.setFont (font);
}

bool EquipmentDisplayBase::beginValueEdit (UValue* value)
{
	if (!value || value->isEditing ())
		return false;
	value->beginEdit ();
	return true;
}

bool EquipmentDisplayBase::endValueEdit (UValue* value)
{
	if (!value || !value->isEditing ())
		return false;
	value->endEdit (true);
	return true;
}

void EquipmentDisplayBase::paintLayer (UBitmap*& layer, int32 bit, const URect& frameArea, const URect& destination)
{
	const int32 w = frame.getWidth ();
	const int32 h = frame.getHeight ();
	if (w < 1 || h < 1)
		return;
	if ((dirtyLayers & bit) || !layer || layer->getWidth () != w || layer->getHeight () != h)
	{
		auto fresh = adoptPtr (new UBitmap (UPoint (w, h), 1));
		{
			// A view drawing into its own device draws from its client's
			// corner: for the layer the client is the whole frame while it
			// is drawn, and the curve layer's port starts at the plot.
			const URect savedClient = std::exchange (client, URect (0, 0, w, h));
			auto offscreen = adoptPtr (new UOffscreen (fresh.get (), this));
			{
				UDrawPort port (this);
				if (bit == kScaleDirty)
				{
					drawScaleLayer (port);
					scaleBuilds++;
				}
				else
				{
					port.getTransform ().offsetX += plot.left;
					port.getTransform ().offsetY += plot.top;
					drawCurveLayer (port);
					curveBuilds++;
				}
			}
			offscreen = nullptr;
			client = savedClient;
		}
		if (layer)
			layer->release ();
		layer = fresh.detach ();
		// Only a whole update leaves the layer clean: a partial one may have
		// drawn it clipped.
		if (frameArea.left <= 0 && frameArea.top <= 0 && frameArea.right >= w && frameArea.bottom >= h)
			dirtyLayers &= ~bit;
	}
	UDrawPort port (this);
	if (bit == kScaleDirty)
		port.activate ();
	port.drawBitmapRect (layer, frameArea, destination, UBitmap::kNormal);
}

bool EquipmentDisplayBase::drawFrame (URect& area)
{
	paintLayer (scaleLayer, kScaleDirty, area, area);
	return true;
}

void EquipmentDisplayBase::draw (const URect& area)
{
	// The curve layer covers the frame: the area's place in it, drawn in
	// the client's coordinates; an update of the whole plot counts as one
	// of the whole layer.
	URect f (area);
	f.left += client.left;
	f.right += client.left;
	f.top += client.top;
	f.bottom += client.top;
	URect destination (area);
	if (f.left <= client.left && f.top <= client.top && f.right >= client.right && f.bottom >= client.bottom)
	{
		f = URect (0, 0, frame.getWidth (), frame.getHeight ());
		destination = URect (-client.left, -client.top, frame.getWidth () - client.left, frame.getHeight () - client.top);
	}
	paintLayer (curveLayer, kCurveDirty, f, destination);
}

bool EquipmentDisplayBase::onMouseMove (const UPoint& where)
{
	touch ();
	return UView::onMouseMove (where);
}

bool EquipmentDisplayBase::onMouseEnter (const UPoint& where)
{
	if (!interactive)
		return false;
	setMouseOver (true);
	setHover (true);
	redrawAll ();
	markDirty (kCurveDirty);
	return true;
}

bool EquipmentDisplayBase::onMouseLeave (const UPoint& where)
{
	if (!interactive)
		return false;
	setMouseOver (false);
	setHover (false);
	redrawAll ();
	markDirty (kCurveDirty);
	return true;
}

bool EquipmentDisplayBase::onKeyDown (const UKeyCode& key)
{
	switch (key.virtualKey)
	{
	case kVKeyReturn:
	case kVKeyEnter:
		openPopup (deviceController (), true);
		return true;
	case kVKeyEscape:
		// In the enlarged popup Escape closes it (the display holds the
		// focus there, so the window's own close-on-escape never hears the
		// key); in a strip it does nothing.
		if (UPopupWindow* open = findOpenPopup (); open && getWindow () == open)
			closePopup ();
		return true;
	case kVKeyTab:
		return true;
	case kVKeyLeft:
	case kVKeyUp:
	case kVKeyRight:
	case kVKeyDown:
	{
		// The desktop's focus navigation answers: Left and Right walk the
		// group of controls, Up and Down a focus navigator among the
		// ancestors (a popup or matrix walked by geometry).
		UDesktop* desktop = UDesktop::instance ();
		return desktop && desktop->handleNavigationKey (key);
	}
	default:
		return UView::onKeyDown (key);
	}
}

void EquipmentDisplayBase::onFocusGained ()
{
	setFocus (true);
	markDirty (kScaleDirty | kCurveDirty);
	redrawAll ();
}

void EquipmentDisplayBase::onFocusLost ()
{
	setFocus (false);
	markDirty (kScaleDirty | kCurveDirty);
	redrawAll ();
}

bool EquipmentDisplayBase::makeRectVisible (const URect& local, int32 mode)
{
	if (parent && parent->countChildren () == 1 && FCast<UPopupWindow> (parent))
	{
		URect whole;
		return parent->makeRectVisible (parent->getClientSize (whole), mode);
	}
	URect r (local);
	r.inset (-4);
	return UView::makeRectVisible (r, mode);
}

bool EquipmentDisplayBase::attached (UView* newParent)
{
	registerInPlane ();
	return UView::attached (newParent);
}

bool EquipmentDisplayBase::detached (UView* oldParent)
{
	unregisterFromPlane ();
	return UView::detached (oldParent);
}

bool EquipmentDisplayBase::getHiliteRect (URect& rect)
{
	getFrameSize (rect);
	rect.inset (-4);
	return true;
}

bool EquipmentDisplayBase::getFocusRect (URect& rect)
{
	getFrameSize (rect);
	return true;
}

int32 EquipmentDisplayBase::currentModifiers ()
{
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	return platform ? platform->getModifiers () : 0;
}

IController* EquipmentDisplayBase::deviceController () const
{
	return device ? static_cast<IController*> (device) : nullptr;
}

//--- The enlarged popup ---------------------------------------------------

bool EquipmentDisplayBase::isHoldOrDrag (uint32 pressTime, const UPoint& pressPoint)
{
	const int32 elapsed = UController::ticksBetween (pressTime, UController::getTickCount ());
	if (elapsed > 500)
		return true;
	const double tolerance = elapsed < 300 ? double (elapsed - 300) * double (elapsed - 300) * 0.001 : 1.0;
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	Point now;
	if (!platform || !platform->getMousePosition (now))
		return false;
	const double dx = now.x - pressPoint.x;
	const double dy = now.y - pressPoint.y;
	return std::sqrt (dx * dx + dy * dy) >= tolerance;
}

UPopupWindow* EquipmentDisplayBase::findOpenPopup ()
{
	IPtr<UPopupWindow>& popup = openDisplayPopup ();
	if (popup && (!popup->isOpen () || popup->isClosing ()))
		popup = nullptr;
	return popup.get ();
}

bool EquipmentDisplayBase::closePopup ()
{
	IPtr<UPopupWindow> popup = std::exchange (openDisplayPopup (), nullptr);
	displayPopupOpener () = nullptr;
	if (!popup || !popup->isOpen () || popup->isClosing ())
		return false;
	// Closed for good: the window gives up its own reference here, while
	// this one keeps it alive to the end of the call.
	popup->doClose ();
	return true;
}

bool EquipmentDisplayBase::openPopup (IController* controller, bool force)
{
	const uint32 pressTime = UController::getTickCount ();
	Point pressScreen;
	if (IPlatformEventHandler* platform = getPlatformEventHandler ())
		platform->getMousePosition (pressScreen);
	return openPopupForPress (controller, force, pressTime, UPoint (pressScreen.x, pressScreen.y));
}

bool EquipmentDisplayBase::openPopupForPress (IController* controller, bool force, uint32 pressTime, const UPoint& pressScreen)
{
	if (!interactive || !controller)
		return false;
	// A click (or Return) while this display's popup is open closes it; on
	// another display it closes that one's and opens this one's at once
	// (it once took a second click).
	const bool ownOpen = findOpenPopup () && displayPopupOpener () == this;
	if (closePopup () && ownOpen)
		return true;
	UController* ui = UController::instance ();
	if (!force && (!ui || (ui->getMouseDownButtons () & kLeftButton) == 0))
		return false;
	auto content = IPtr<UView>::adopt (hasPopupTemplate () ? UIWizard::current ().createTemplateView (popupTemplate.c_str (), controller) : nullptr);
	if (!content)
		return false;
	const int32 pw = content->getFrame ().getWidth ();
	const int32 ph = content->getFrame ().getHeight ();
	UPoint corner (0, 0); // the plot's corner: local coordinates are the plot's
	localToScreen (corner);
	URect r (0, 0, pw, ph);
	r.moveTo (UPoint (corner.x + plotWidth () / 2 - pw / 2, corner.y + plotHeight () / 2 - ph / 2));
	if (UDesktop* desktop = UDesktop::instance ())
	{
		Rect monitor;
		const int32 index = desktop->getMonitorAt (Point (r.left, r.top));
		if (desktop->getMonitorRect (index >= 0 ? index : 0, true, monitor))
		{
			monitor.inset (10);
			r.moveInside (monitor);
		}
	}
	// The window's own reference goes with its close (ours, by closePopup, or
	// the window manager's): the pointers here share it, so a popup closed
	// from outside is never released once too often while it dies.
	auto popup = sharePtr (new UPopupWindow (r, 0x460000));
	popup->setTitle (getTranslatedLiteral (getShownTitle ()));
	popup->setBackground (UBrush (UColor (0, 0, 0, 0)));
	content->setFrame (URect (0, 0, pw, ph), false);
	popup->addView (content.get ());
	content->addRef (); // the popup's own
	if (!popup->open ())
	{
		popup->doClose ();
		return false;
	}
	// As a desktop's pop-up: a press elsewhere (the mixer's strip, another
	// window) or the application going inactive closes it; it once stayed
	// over the neighbouring displays until Escape.
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, true);
	// Made for this one showing: its close (by deactivation, Escape) ends it.
	popup->setPopupFlag (UPopupWindow::kPopupClosesForGood, true);
	openDisplayPopup () = popup;
	displayPopupOpener () = this;
	DisplayViewFilter isDisplay;
	auto* inner = static_cast<EquipmentDisplayBase*> (popup->findView (&isDisplay, true));
	while (ui && ui->getMouseButtons () != 0)
	{
		if (isHoldOrDrag (pressTime, pressScreen))
		{
			if (inner)
			{
				auto keepInner = sharePtr (inner);
				UPoint where (pressScreen.x, pressScreen.y);
				inner->screenToLocal (where);
				inner->onMouseDown (where);
			}
			if (findOpenPopup () == popup.get ())
				closePopup ();
			return true;
		}
		if (!ui->trackStep ())
			break;
	}
	// A plain click: the popup stays open with the keyboard focus in its display.
	if (inner && findOpenPopup () == popup.get ())
	{
		inner->setWantsFocus (true);
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->setFocusView (inner);
	}
	return true;
}

//--- Made for skin elements -------------------------------------------------

bool EquipmentDisplayBase::isElementNamed (CmObject* element, const char8* name)
{
	auto* text = FCast<CmString> (element);
	return text && text->text8 () && name && std::strcmp (text->text8 (), name) == 0;
}

URect EquipmentDisplayBase::elementRect (CmObject* element)
{
	int32 r[4];
	USkinElement::rectOf (element, r);
	return URect (r[0], r[1], r[2], r[3]);
}

EquipmentDisplayBase* EquipmentDisplayBase::takeElement (EquipmentDisplayBase* display, CmObject* element)
{
	auto* node = dynamic_cast<FViewNode*> (USkinElement::nodeOf (element));
	if (!display || !node)
		return display;
	if (const char8* frameText = getXmlAttribute (node->attributes, "frame"); frameText && std::strcmp (frameText, "false") == 0)
		display->setMargins (URect ());
	if (const char8* popup = getXmlAttribute (node->attributes, "popup"))
		display->setPopupTemplate (popup);
	return display;
}
