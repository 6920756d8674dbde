/*
 * Carries out a client's drawing calls on the draw device held in port. Each call checks the
 * device and its pointer arguments, converts plain values to this program's types and forwards to
 * the device, where the pen, brush, font and clip are kept; the context itself stores nothing but
 * the device reference. Bitmaps, fonts and polygons arrive as FUnknown and are used only after
 * their type has been established. Calls that cannot be carried out still answer kResultOk, so a
 * client cannot tell from the result whether anything was drawn. UHostPolygon collects the points
 * that drawPolygon and drawPolyline read, and its two records let the class registry make one.
 */
#include "ui/graphics/udrawcontext.h"

#include "core/classfactory.h"
#include "platform/graphics/igraphics.h"
#include "ui/base/uplugrecords.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/platform/iplatformwindow.h"

#include <cmath>

DEFINE_ABSTRACT_FCLASS (UDrawContext, &CmObject::metaClass, 1);
MetaClass UHostPolygon::metaClass ("UHostPolygon", nullptr, nullptr, &CmObject::metaClass, 0);

namespace
{

// Either polygon interface's ID makes a host polygon, answered as IPolygon2.
FUnknown* createHostPolygon ()
{
	// The object has an FUnknown through CmObject and another through IPolygon2, so the cast
	// chooses which one leaves here. Callers cast the result straight back to IPolygon2, which is
	// only valid for this one.
	return static_cast<IPolygon2*> (new UHostPolygon);
}

MetaClass polygonRecord (nullptr, createHostPolygon, IPolygon::iid.toTUID (), nullptr, 0);
MetaClass polygon2Record (nullptr, createHostPolygon, IPolygon2::iid.toTUID (), nullptr, 0);

constexpr float kFullTurn = 6.2831855f;

// Clients pass these numbers as plain int32, so the values must not change. Any other mode, such
// as 3 or -1, matches neither test in the shape methods and draws nothing.
enum ShapeMode : int32
{
	kOutline = 0,
	kFill = 1,
	kFillAndOutline = 2,
};

/** Our bitmap behind the object: a UBitmap of ours, else a temporary one
 * around an object that offers a platform bitmap; null for anything else. */
IPtr<UBitmap> bitmapOf (FUnknown* object)
{
	// share adds a reference of its own, so the client's count is unchanged once the result goes
	// away.
	if (CmObject* own = hostObjectOf (object, "UBitmap"))
		return IPtr<UBitmap>::share (static_cast<UBitmap*> (own));
	void* face = nullptr;
	if (!object || object->queryInterface (Graphics::IBitmap::iid, &face) != kResultOk || !face)
		return nullptr;
	// The successful query handed out a reference; adopt takes it over, and it is released when
	// this function returns.
	auto platform = IPtr<Graphics::IBitmap>::adopt (static_cast<Graphics::IBitmap*> (face));
	return IPtr<UBitmap>::adopt (new UBitmap (platform.get ()));
}

// The result points into the client's object and takes no reference, so it is good only while that
// object lives, here for one draw call.
const UPolygon* polygonOf (FUnknown* object)
{
	CmObject* own = hostObjectOf (object, "UHostPolygon");
	return own ? &static_cast<UHostPolygon*> (own)->getPolygon () : nullptr;
}

} // namespace

//------------------------------------------------------------------------------------------------
// UDrawContext

UDrawContext::UDrawContext (UDrawDevice* device) : port (IPtr<UDrawDevice>::share (device)) {}

UDrawContext::~UDrawContext ()
{
	port = nullptr;
}

// A successful answer carries a reference that the caller must release. IDs other than
// IDrawContext go to the base class.
tresult UDrawContext::queryInterface (const TUID _iid, void** obj)
{
	if (IDrawContext::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IDrawContext*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// Pen, brush, font and clip belong to the device, so what was set on the previous one does not
// carry over to the new one.
tresult UDrawContext::setPort (UDrawDevice* device)
{
	port = IPtr<UDrawDevice>::share (device);
	return device ? kResultOk : kResultFalse;
}

UColor UDrawContext::toColor (uint32 argb, float alpha)
{
	UColor color (argb);
	// A NaN counts as 0; outside 0..1 clamped, so the channel never wraps.
	const double level = alpha > 0.f ? (alpha < 1.f ? double (alpha) : 1.0) : 0.0;
	// With alpha 0.5 the product is 32767.5 and 32767 is stored; 1 gives 65535, the largest value
	// the channel holds. The alpha byte of the packed colour is overwritten here.
	color.alpha = uint16 (int32 (level * 65535.0));
	return color;
}

// Without a device the pen is not remembered for a later one; the client has to set it again after
// setPort.
tresult UDrawContext::setPen (uint32 color, int32 width, float alpha)
{
	if (!port)
		return kResultOk;
	UPen pen (toColor (color, alpha));
	pen.width = width;
	port->setPen (pen);
	return kResultOk;
}

tresult UDrawContext::setBrush (uint32 color, float alpha)
{
	if (port)
		port->setBrush (UBrush (toColor (color, alpha)));
	return kResultOk;
}

tresult UDrawContext::setFont (const char16* faceName, int32 size, int32 style, float alpha)
{
	if (!port)
		return kResultOk;
	UFont font;
	// A name starts from a fresh font, so its red, green and blue are those of a new UFont. A null
	// or empty name starts from the device's current font and keeps its face and colour.
	if (faceName && faceName[0])
		font.setFace (ConstString (faceName));
	else
		font.assign (port->getFont ());
	// Size and style follow the assign above, which would otherwise overwrite them.
	font.setSize (size);
	font.setStyle (uint16 (style));
	UColor color = font.getColor ();
	// Only the alpha of this temporary colour is used; the 0 never reaches the font's red, green
	// or blue.
	color.alpha = toColor (0, alpha).alpha;
	font.setColor (color);
	port->setFont (font);
	return kResultOk;
}

tresult UDrawContext::setFontObject (FUnknown* object)
{
	if (port)
		if (CmObject* font = hostObjectOf (object, "UFont"))
			port->setFont (*static_cast<UFont*> (font));
	return kResultOk;
}

// Changes a copy, since getFont answers a const reference. Unlike setPen and setBrush, the packed
// alpha counts here: 0x40102030 gives alpha 0x4000.
tresult UDrawContext::setFontColor (uint32 color)
{
	if (!port)
		return kResultOk;
	UFont font;
	font.assign (port->getFont ());
	font.setColor (UColor (color));
	port->setFont (font);
	return kResultOk;
}

tresult UDrawContext::drawLine (const Kpx::ViewPoint* from, const Kpx::ViewPoint* to)
{
	if (port && from && to)
	{
		// lineTo starts at the device's pen position, so moveTo has to come first. The position
		// stays at the end point afterwards.
		port->moveTo (UPoint (from->x, from->y));
		port->lineTo (UPoint (to->x, to->y));
	}
	return kResultOk;
}

tresult UDrawContext::drawRect (const Kpx::ViewRect* rect, int32 mode)
{
	if (!port || !rect)
		return kResultOk;
	const URect r = toURect (*rect);
	// The fill comes before the frame: the outline lies inside the rectangle, and a later fill
	// would cover it.
	if (mode == kFill || mode == kFillAndOutline)
		port->drawRect (r);
	if (mode == kOutline || mode == kFillAndOutline)
		port->frameRect (r);
	return kResultOk;
}

tresult UDrawContext::drawEllipse (const Kpx::ViewRect* rect, int32 mode)
{
	if (!port || !rect)
		return kResultOk;
	const URect r = toURect (*rect);
	if (mode == kFill || mode == kFillAndOutline)
		port->fillArc (r, 0.f, kFullTurn);
	if (mode == kOutline || mode == kFillAndOutline)
		port->frameArc (r, 0.f, kFullTurn);
	return kResultOk;
}

tresult UDrawContext::drawPolygon (FUnknown* object, int32 mode)
{
	const UPolygon* polygon = port ? polygonOf (object) : nullptr;
	if (!polygon || polygon->countPoints () == 0)
		return kResultOk;
	if (mode == kFill || mode == kFillAndOutline)
		port->fillPolygon (*polygon);
	if (mode == kOutline || mode == kFillAndOutline)
		port->framePolygon (*polygon);
	return kResultOk;
}

tresult UDrawContext::drawPolyline (FUnknown* object)
{
	const UPolygon* polygon = port ? polygonOf (object) : nullptr;
	if (polygon && polygon->countPoints () > 0)
		port->drawPolyline (*polygon);
	return kResultOk;
}

tresult UDrawContext::drawString (const char16* text, const Kpx::ViewRect* rect, int32 alignment, int32 flags)
{
	// Both arguments are UTextFlags bits and are joined into one word, 0x01 and 0x40 becoming 65.
	// The last 0 is the inset.
	if (port && text && rect)
		port->drawString (text, toURect (*rect), alignment | flags, 0);
	return kResultOk;
}

// Without a device or text, *width is left as it was although the answer is kResultOk, so callers
// should preset it.
tresult UDrawContext::getStringWidth (const char16* text, int32* width)
{
	if (port && text && width)
		*width = port->getStringWidth (text);
	return kResultOk;
}

tresult UDrawContext::drawBitmapAt (FUnknown* object, const Kpx::ViewPoint* where)
{
	if (!port || !where)
		return kResultOk;
	// The pointer declared in the condition lives until the if statement ends, which keeps a
	// temporary bitmap alive through the draw.
	if (IPtr<UBitmap> bitmap = bitmapOf (object))
		port->drawBitmapAt (bitmap.get (), UPoint (where->x, where->y), 0);
	return kResultOk;
}

tresult UDrawContext::setClipRect (const Kpx::ViewRect* rect)
{
	if (port && rect)
		port->setClipRect (toURect (*rect));
	return kResultOk;
}

tresult UDrawContext::getClipRect (Kpx::ViewRect* rect)
{
	if (!port || !rect)
		return kResultOk;
	URect clip;
	// The device may answer a smaller clip than the one last set, as a view's port keeps it inside
	// the view.
	port->getClipRect (clip);
	*rect = Kpx::ViewRect{clip.left, clip.top, clip.right, clip.bottom};
	return kResultOk;
}

tresult UDrawContext::drawBitmap (FUnknown* object, const Kpx::ViewRect* source, const Kpx::ViewRect* destination)
{
	if (!port || !source || !destination)
		return kResultOk;
	if (IPtr<UBitmap> bitmap = bitmapOf (object))
		port->drawBitmapRect (bitmap.get (), toURect (*source), toURect (*destination), 0);
	return kResultOk;
}

tresult UDrawContext::scrollRect (const Kpx::ViewRect* rect, const Kpx::ViewPoint* distance)
{
	// Only a UDrawPort has a view to scroll, so the class test must pass before the cast below.
	if (!port || !rect || !distance || !port->isTypeOf ("UDrawPort"))
		return kResultOk;
	UView* view = static_cast<UDrawPort*> (port.get ())->getView ();
	UWindow* window = view ? view->getWindow () : nullptr;
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	if (!platform)
		return kResultOk;
	// The scroll goes to the platform window directly, past the port, so the view's offset is
	// added here. For a view at 40,30 in its window, 0,0,10,10 becomes 40,30,50,40; the distance
	// is a displacement and stays as it is.
	UPoint offset (0, 0);
	view->localToWindow (offset);
	platform->scrollRect (Rect (rect->left + offset.x, rect->top + offset.y, rect->right + offset.x,
	                            rect->bottom + offset.y),
	                      Point (distance->x, distance->y));
	return kResultOk;
}

tresult UDrawContext::drawBitmapAlpha (FUnknown* object, const Kpx::ViewRect* source, const Kpx::ViewRect* destination,
                                       int32 alpha)
{
	if (!port || !source || !destination)
		return kResultOk;
	// Clamped before the narrowing to uint8, which would turn 300 into 44 and -5 into 251.
	if (IPtr<UBitmap> bitmap = bitmapOf (object))
		port->drawBitmapAlpha (bitmap.get (), toURect (*source), toURect (*destination),
		                       uint8 (alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha)));
	return kResultOk;
}

//------------------------------------------------------------------------------------------------
// UHostPolygon

UHostPolygon::UHostPolygon () : polygon (UPolygon::kDefaultCapacity) {}

UHostPolygon::UHostPolygon (const UHostPolygon& other) : CmObject (other), polygon (other.polygon) {}

tresult UHostPolygon::queryInterface (const TUID _iid, void** obj)
{
	// One pointer serves both IDs, because IPolygon2 also offers addPoint and clear.
	if (IPolygon::iid.equals (_iid) || IPolygon2::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPolygon2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult UHostPolygon::addPoint (const Kpx::ViewPoint* point)
{
	if (point)
		polygon.addPoint (double (point->x), double (point->y));
	return kResultOk;
}

tresult UHostPolygon::clear ()
{
	polygon.reset ();
	return kResultOk;
}

tresult UHostPolygon::addPointF (double x, double y)
{
	polygon.addPoint (x, y);
	return kResultOk;
}
