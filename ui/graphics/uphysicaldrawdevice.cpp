/*
 * Turns integer drawing requests into calls on a reference-counted back end, and finds that back
 * end for a window. Shapes and text return kResultFalse while there is none, whereas the setters
 * store their value first and then pass it on. Outlines share one inset rule, and paths are handed
 * over together with their reference to a helper that draws and releases them. Pen and brush
 * setters write the same back-end antialias switch, so the last one to run decides it. A screen
 * registers itself with its window uncounted, so its destructor has to take that registration
 * back.
 */
#include "ui/graphics/uphysicaldrawdevice.h"

#include "core/iptr.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/upolygon.h"
#include "ui/platform/cocoawindow.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <utility>

DEFINE_FCLASS (UPhysicalDrawDevice, &UDrawDevice::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UScreen, &UPhysicalDrawDevice::metaClass, 0);

bool UPhysicalDrawDevice::ellipseOutline = false;

namespace
{

using Graphics::PointD;
using Graphics::RectD;

// The ellipse methods compare the sweep with this float by ==. A caller must pass exactly this
// value to get a whole ellipse; a sweep one rounding step away is built as a pie path instead.
constexpr float kFullCircle = 6.2831855f;

// Converts edges to origin and extent: left 1, top 2, right 3, bottom 4 becomes 1, 2, 2, 2. An
// inverted rectangle would come out with a negative extent, since nothing is clamped here.
RectD physicalToRectD (const Rect& r)
{
	return RectD {double (r.left), double (r.top), double (r.getWidth ()), double (r.getHeight ())};
}

} // namespace

UPhysicalDrawDevice::UPhysicalDrawDevice () : brush (1), pen (0) {}

UPhysicalDrawDevice::UPhysicalDrawDevice (const UPhysicalDrawDevice& other)
: UDrawDevice (other),
  window (other.window),
  clipRect (other.clipRect),
  brush (other.brush),
  pen (other.pen),
  font (other.font),
  penPosition (other.penPosition),
  backEnd (other.backEnd)
{
	// Set explicitly, so the flag does not depend on what the brush's copy constructor carries
	// over.
	brush.antialias = other.brush.antialias;
	// The pointer was copied raw above. This device needs its own reference because its destructor
	// releases one.
	if (backEnd)
		backEnd->addRef ();
}

UPhysicalDrawDevice::~UPhysicalDrawDevice ()
{
	setBackEnd (nullptr);
}

// Swaps the reference and nothing else: the stored pen, brush and clip are not sent to the new
// back end here, but reach it when their setters next run.
void UPhysicalDrawDevice::setBackEnd (Graphics::IDrawDevice* device)
{
	// The new device gains its reference before the old one loses its own, so setting the same
	// device again cannot destroy it in between.
	if (device)
		device->addRef ();
	if (Graphics::IDrawDevice* old = std::exchange (backEnd, device))
		old->release ();
}

// A stroke spreads evenly to both sides of its path. With width 3 a line at y = 4 runs at 4.5 and
// covers 3 to 6, whole pixel rows; with width 2 it runs at 4 and covers 3 to 5 without an offset.
double UPhysicalDrawDevice::halfPixel () const
{
	return (pen.width & 1) ? 0.5 : 0.0;
}

RectD UPhysicalDrawDevice::outlineRect (const Rect& rect) const
{
	// The one rule of every outline: the pen's centre runs half its width
	// inside the rectangle, so a whole-pixel pen covers whole pixels on the
	// grid, its outer edge on the rectangle's edge (at any whole scale).
	double inset = pen.width / 2.0;
	// A 10 x 10 rectangle at the origin with pen width 3 gives 1.5, 1.5, 7, 7. Where the pen is
	// wider than the rectangle the extent stops at 0 instead of turning negative.
	return RectD {rect.left + inset, rect.top + inset, std::max (0.0, rect.getWidth () - 2 * inset),
	              std::max (0.0, rect.getHeight () - 2 * inset)};
}

//--- Lines -----------------------------------------------------------------

tresult UPhysicalDrawDevice::lineTo (const UPoint& point)
{
	if (!backEnd)
		return kResultFalse;
	double h = halfPixel ();
	tresult result = backEnd->drawLine (PointD {penPosition.x + h, penPosition.y + h}, PointD {point.x + h, point.y + h});
	// The position advances only after a successful draw, so after a failure the next line still
	// starts from the last point reached.
	if (result == kResultOk)
		penPosition = point;
	return result;
}

// The back end is not told: lineTo passes both end points itself, so moving works without a back
// end too.
tresult UPhysicalDrawDevice::moveTo (const UPoint& point)
{
	penPosition = point;
	return kResultOk;
}

tresult UPhysicalDrawDevice::moveBy (const UPoint& delta)
{
	penPosition.x += delta.x;
	penPosition.y += delta.y;
	return kResultOk;
}

// The count is in integers, not lines: four values make one segment x1, y1, x2, y2, and a
// remainder is ignored, so 10 values draw two segments. The pen position is neither used nor
// changed.
tresult UPhysicalDrawDevice::drawLines (int32* c, int32 count)
{
	if (!backEnd)
		return kResultFalse;
	if (!c || count < 4)
		return kResultOk;
	int32 segments = count / 4;
	double h = halfPixel ();
	// A back end may return no batch object; the segments then go out one by one below.
	if (IPtr<Graphics::IFastLines> batch = IPtr<Graphics::IFastLines>::adopt (backEnd->createFastLines (segments)))
	{
		for (int32 i = 0; i < segments; i++)
		{
			const int32* s = c + i * 4;
			batch->addLine (PointD {s[0] + h, s[1] + h}, PointD {s[2] + h, s[3] + h});
		}
		return backEnd->drawFastLines (batch.get ());
	}
	// A failed segment does not stop the following ones; the last failure is what the caller gets.
	tresult result = kResultOk;
	for (int32 i = 0; i < segments; i++)
	{
		const int32* s = c + i * 4;
		tresult r = backEnd->drawLine (PointD {s[0] + h, s[1] + h}, PointD {s[2] + h, s[3] + h});
		if (r != kResultOk)
			result = r;
	}
	return result;
}

//--- Rectangles --------------------------------------------------------------

tresult UPhysicalDrawDevice::eraseRect (const URect& rect)
{
	// Unlike drawRect, this has no test for an empty rectangle: the extent goes to the back end as
	// it is.
	return backEnd ? backEnd->clearRect (physicalToRectD (rect)) : kResultFalse;
}

tresult UPhysicalDrawDevice::drawRect (const URect& rect)
{
	if (!backEnd)
		return kResultFalse;
	if (rect.isEmpty ())
		return kResultOk;
	return backEnd->drawRect (physicalToRectD (rect), Graphics::kDrawFill);
}

tresult UPhysicalDrawDevice::frameRect (const URect& rect)
{
	if (!backEnd)
		return kResultFalse;
	if (rect.isEmpty ())
		return kResultOk;
	// Only what can show inside the clip (grown by twice the pen) is
	// stroked, so huge rectangles stay within the back end's range.
	int32 grow = 2 * pen.width;
	// With pen width 1 and a clip from 0 to 50, an edge at -100000 is pulled in to -2. The stroke
	// there covers -2 to -1, still outside the clip, so the moved edge does not show.
	Rect r (std::max (rect.left, clipRect.left - grow), std::max (rect.top, clipRect.top - grow),
	        std::min (rect.right, clipRect.right + grow), std::min (rect.bottom, clipRect.bottom + grow));
	// A rectangle wholly beyond the grown clip comes out inverted: left 100 against a right edge
	// cut to 52. That counts as success with nothing drawn.
	if (r.right < r.left || r.bottom < r.top)
		return kResultOk;
	return backEnd->drawRect (outlineRect (r), Graphics::kDrawFrame);
}

// Consumes the caller's reference whether or not the drawing succeeds, so the path must not be
// used afterwards. A null path gives kResultFalse, which lets callers pass a creation result
// straight in. The back end is not tested here; callers must have done so.
tresult UPhysicalDrawDevice::drawPathAndRelease (Graphics::IGraphicsPath* path, int32 mode)
{
	if (!path)
		return kResultFalse;
	tresult result = backEnd->drawPath (path, mode, nullptr);
	path->release ();
	return result;
}

tresult UPhysicalDrawDevice::frameRoundRect (const URect& rect, int32 radius)
{
	if (!backEnd)
		return kResultFalse;
	if (rect.isEmpty ())
		return kResultOk;
	UPen saved (pen);
	// A pen built from a colour alone is solid and 1 wide. The width is therefore copied by hand,
	// and the outline is stroked solid whatever the current style is.
	UPen smooth (pen.color);
	smooth.width = pen.width;
	smooth.antialias = true;
	setPen (smooth);
	// The corners keep their outer radius: the path runs half a pen inside.
	double r = radius == -1 ? rect.getWidth () / 10.0 : double (radius);
	// Radius -1 stands for a tenth of the width: a rectangle 100 wide gets 10, and with pen width
	// 3 the path itself uses 8.5. The max keeps a small radius under a thick pen from going
	// negative.
	tresult result = drawPathAndRelease (createRoundRectPath (outlineRect (rect), std::max (0.0, r - pen.width / 2.0)),
	                                     Graphics::kDrawFrame);
	setPen (saved);
	return result;
}

tresult UPhysicalDrawDevice::fillRoundRect (const URect& rect, int32 radius)
{
	if (!backEnd)
		return kResultFalse;
	if (rect.isEmpty ())
		return kResultOk;
	// Filled and stroked with a smooth 1-pixel pen of the brush's colour, so
	// the antialiased edge takes the fill colour instead of the background's.
	UPen saved (pen);
	setPen (UPen (brush.color, 1, true));
	backEnd->setAntialias (1);
	tresult result =
	    drawPathAndRelease (createRoundRectPath (physicalToRectD (rect), radius), Graphics::kDrawFillAndFrame);
	setPen (saved);
	// This has to follow setPen, which ends by sending the pen's antialias flag; the switch is
	// left on the brush's value.
	backEnd->setAntialias (brush.antialias ? 1 : 0);
	return result;
}

tresult UPhysicalDrawDevice::drawRects (TContainer<URect>& rects, bool fill)
{
	if (!backEnd)
		return kResultFalse;
	int32 mode = fill ? Graphics::kDrawFill : Graphics::kDrawFrame;
	// The iterator belongs to this method and is deleted at the end, so no return may be added
	// between here and there.
	TIterator<URect>* it = rects.newIterator ();
	if (!it)
		return kResultOk;
	tresult result = kResultOk;
	if (IPtr<Graphics::IFastRects> batch = IPtr<Graphics::IFastRects>::adopt (backEnd->createFastRects (rects.count ())))
	{
		while (!it->done ())
		{
			const URect& r = it->next ();
			// Fills take the whole rectangle, frames the inset one. Empty rectangles are passed on
			// as well, unlike in drawRect and frameRect.
			batch->addRect (fill ? physicalToRectD (r) : outlineRect (r));
		}
		result = backEnd->drawFastRects (batch.get (), mode);
	}
	else
	{
		while (!it->done ())
		{
			const URect& next = it->next ();
			tresult r = backEnd->drawRect (fill ? physicalToRectD (next) : outlineRect (next), mode);
			if (r != kResultOk)
				result = r;
		}
	}
	delete it;
	return result;
}

//--- Ellipses and polygons -----------------------------------------------------

tresult UPhysicalDrawDevice::frameEllipse (const URect& bounds, float startAngle, float sweepAngle)
{
	if (!backEnd)
		return kResultFalse;
	if (sweepAngle == kFullCircle)
		return backEnd->drawEllipse (outlineRect (bounds), Graphics::kDrawFrame);
	Graphics::IGraphicsPath* path = createPiePath (startAngle, sweepAngle, outlineRect (bounds));
	// Having no pie path counts as nothing to draw and succeeds, while the polygon methods report
	// a missing path as kResultFalse.
	return path ? drawPathAndRelease (path, Graphics::kDrawFrame) : kResultOk;
}

tresult UPhysicalDrawDevice::fillEllipse (const URect& bounds, float startAngle, float sweepAngle)
{
	if (!backEnd)
		return kResultFalse;
	if (sweepAngle == 0.0f)
		return kResultOk;
	// The outline switch affects whole ellipses only; a partial sweep is filled without a stroke.
	// When on, the stroke runs along the bounds themselves, not half a pen inside.
	if (sweepAngle == kFullCircle)
		return backEnd->drawEllipse (physicalToRectD (bounds),
		                             ellipseOutline ? Graphics::kDrawFillAndFrame : Graphics::kDrawFill);
	Graphics::IGraphicsPath* path = createPiePath (startAngle, sweepAngle, physicalToRectD (bounds));
	return path ? drawPathAndRelease (path, Graphics::kDrawFill) : kResultOk;
}

// Returns a path whose reference the caller owns, or null when the factory, the path or its
// accessor is unavailable. On those early exits the smart pointers release whatever was already
// made.
Graphics::IGraphicsPath* UPhysicalDrawDevice::makePolygonPath (const UPolygon& polygon, bool close)
{
	Graphics::IFactory* factory = getGraphicsFactory (true);
	IPtr<Graphics::IGraphicsPath> path = IPtr<Graphics::IGraphicsPath>::adopt (factory ? factory->createGraphicsPath () : nullptr);
	if (!path)
		return nullptr;
	auto accessor = IPtr<Graphics::IGraphicsPathAccessor>::adopt (path->createAccessor ());
	if (!accessor)
		return nullptr;
	int32 points = polygon.countPoints ();
	for (int32 i = 0; i < points; i++)
	{
		// Vertices go to pixel centres whatever the pen width: (3, 4) becomes (3.5, 4.5).
		PointD p {polygon.getX (i) + 0.5, polygon.getY (i) + 0.5};
		if (i == 0)
			accessor->moveTo (p);
		else
			accessor->lineTo (p);
	}
	if (close)
		accessor->closeFigure (1);
	return path.detach ();
}

tresult UPhysicalDrawDevice::framePolygon (const UPolygon& polygon)
{
	if (!backEnd)
		return kResultFalse;
	// The antialias switch stays as the last pen or brush setter left it, whereas fillPolygon and
	// drawPolyline turn it on for their drawing.
	return drawPathAndRelease (makePolygonPath (polygon, true), Graphics::kDrawFrame);
}

tresult UPhysicalDrawDevice::fillPolygon (const UPolygon& polygon)
{
	if (!backEnd)
		return kResultFalse;
	Graphics::IGraphicsPath* path = makePolygonPath (polygon, true);
	// Checked before the antialias switch is touched, so a failure here leaves the back end's
	// state alone.
	if (!path)
		return kResultFalse;
	backEnd->setAntialias (1);
	tresult result = drawPathAndRelease (path, Graphics::kDrawFill);
	backEnd->setAntialias (brush.antialias ? 1 : 0);
	return result;
}

tresult UPhysicalDrawDevice::drawPolyline (const UPolygon& polygon)
{
	if (!backEnd)
		return kResultFalse;
	Graphics::IGraphicsPath* path = makePolygonPath (polygon, false);
	if (!path)
		return kResultFalse;
	backEnd->setAntialias (1);
	tresult result = drawPathAndRelease (path, Graphics::kDrawFrame);
	// A polyline is stroked, so the switch goes back to the pen's flag; the filling methods go
	// back to the brush's.
	backEnd->setAntialias (pen.antialias ? 1 : 0);
	return result;
}

//--- Pen, brush, font ----------------------------------------------------------

tresult UPhysicalDrawDevice::setPen (const UPen& newPen)
{
	// Assignment, not copy construction, is what brings the pen's own pattern along;
	// getEffectiveLineStyle below reads it from the stored pen.
	pen = newPen;
	if (!backEnd)
		return kResultOk;
	backEnd->setStrokeColor (pen.color.getARGB ());
	backEnd->setLineWidth (double (pen.width));
	backEnd->setLineStyle (pen.getEffectiveLineStyle ());
	return backEnd->setAntialias (pen.antialias ? 1 : 0);
}

tresult UPhysicalDrawDevice::setPenColor (int32 colorIndex)
{
	// Replaces the whole pen, not just its colour: style, width and antialias go back to solid, 1
	// and off.
	return setPen (UPen (int (colorIndex)));
}

tresult UPhysicalDrawDevice::setBrush (const UBrush& newBrush)
{
	brush = newBrush;
	if (!backEnd)
		return kResultOk;
	backEnd->setFillColor (brush.color.getARGB ());
	return backEnd->setAntialias (brush.antialias ? 1 : 0);
}

tresult UPhysicalDrawDevice::setBrushColor (int32 colorIndex)
{
	return setBrush (UBrush (int (colorIndex)));
}

tresult UPhysicalDrawDevice::setFont (const UFont& newFont)
{
	// Nothing is sent to the back end, because the platform font and its colour go along with each
	// text call.
	font = newFont;
	return kResultOk;
}

//--- Text --------------------------------------------------------------------------

const char16* UPhysicalDrawDevice::translate (const char16* text, const URect& rect)
{
	IRealtimeTranslator* translator = IRealtimeTranslator::instance;
	if (!translator || !text)
		return text;
	const char16* replaced = translator->translateDrawnText (this, text, rect);
	// A translator that returns null leaves the text as it was. A null text comes back as null, so
	// callers test after this call.
	return replaced ? replaced : text;
}

tresult UPhysicalDrawDevice::drawString (const char16* text, const URect& rect, int32 flags, int32 inset)
{
	if (!backEnd)
		return kResultFalse;
	text = translate (text, rect);
	if (!text)
		return kResultOk;
	// If both flags of a pair are set, left wins over right and top over bottom. With neither set
	// no bit is added for that direction.
	int32 alignment = 0;
	if (flags & kTextLeft)
		alignment |= Graphics::kAlignLeft;
	else if (flags & kTextRight)
		alignment |= Graphics::kAlignRight;
	if (flags & kTextTop)
		alignment |= Graphics::kAlignTop;
	else if (flags & kTextBottom)
		alignment |= Graphics::kAlignBottom;
	// The inset narrows both sides: left 10, width 50 and inset 4 give x 14 and width 42. Top and
	// height are not changed.
	RectD area {double (rect.left) + inset, double (rect.top), double (rect.getWidth ()) - 2.0 * inset,
	            double (rect.getHeight ())};
	return backEnd->drawString (text, area, font.getPlatformFont (), font.getColor ().getARGB (), alignment);
}

tresult UPhysicalDrawDevice::drawStringAt (const char16* text, const UPoint& point)
{
	if (!backEnd)
		return kResultFalse;
	// There is no text area here, so the translator gets a 1 x 1 rectangle at the point.
	text = translate (text, URect (point.x, point.y, point.x + 1, point.y + 1));
	Graphics::IFontFace* face = font.getPlatformFont ();
	if (!text || !face)
		return kResultOk;
	FontMetrics metrics;
	if (font.getMetrics (metrics) != kResultOk)
		return kResultFalse;
	// Measured on the translated text and directly through the font; the device's own
	// getStringWidth would ask the translator again.
	int32 width = font.getStringWidth (text);
	// The area ends on the baseline, which the back end places there exactly.
	RectD area {double (point.x), double (point.y - metrics.ascent), double (width), double (metrics.ascent)};
	return backEnd->drawString (text, area, face, font.getColor ().getARGB (),
	                            Graphics::kAlignLeft | Graphics::kAlignBaseline);
}

tresult UPhysicalDrawDevice::drawChar (char16 character, const UPoint& point)
{
	// The text calls take a zero-terminated string. One UTF-16 unit fits, so a character that
	// needs a surrogate pair cannot be drawn this way.
	char16 text[2] = {character, 0};
	return drawStringAt (text, point);
}

int32 UPhysicalDrawDevice::getStringWidth (const char16* text)
{
	if (IRealtimeTranslator* translator = IRealtimeTranslator::instance)
		return translator->getStringWidth (font, text);
	return font.getStringWidth (text);
}

int32 UPhysicalDrawDevice::getUnitWidths (const char16* text, double* advances)
{
	// Live translation measures texts its own way.
	if (IRealtimeTranslator::instance)
		return -1;
	return font.getUnitWidths (text, advances);
}

tresult UPhysicalDrawDevice::getStringBounds (const char16* text, URect& bounds)
{
	if (IRealtimeTranslator* translator = IRealtimeTranslator::instance)
		translator->getStringExtent (font, text, bounds);
	else
		font.getStringBounds (text, bounds);
	return kResultOk;
}

tresult UPhysicalDrawDevice::getFontMetrics (FontMetrics& metrics)
{
	return font.getMetrics (metrics);
}

//--- Bitmaps (UBitmap draws itself on the device) ---------------------------------

tresult UPhysicalDrawDevice::drawBitmap (UBitmap* bitmap, const UPoint& point, int32 mode)
{
	if (!bitmap)
		return kResultOk;
	int32 w = bitmap->getWidth (), h = bitmap->getHeight ();
	// Source and destination have the same size, so the bitmap is drawn unscaled with its top left
	// corner on the point.
	return drawBitmapRect (bitmap, URect (0, 0, w, h), URect (point.x, point.y, point.x + w, point.y + h), mode);
}

tresult UPhysicalDrawDevice::drawBitmapRect (UBitmap* bitmap, const URect& source, const URect& destination,
                                             int32 mode)
{
	if (!bitmap)
		return kResultOk;
	return bitmap->draw (this, source, destination, int16 (mode)) ? kResultOk : kResultFalse;
}

tresult UPhysicalDrawDevice::drawBitmapAlpha (UBitmap* bitmap, const URect& source, const URect& destination,
                                              uint8 alpha)
{
	if (!bitmap)
		return kResultOk;
	// Maps 0 to 255 onto 0.0 to 1.0, so 51 becomes 0.2.
	return bitmap->drawBlend (this, source, destination, alpha / 255.0) ? kResultOk : kResultFalse;
}

//--- Clip and state -----------------------------------------------------------------

tresult UPhysicalDrawDevice::setClipRect (const URect& rect)
{
	clipRect = rect;
	if (clipRect.right < clipRect.left)
		clipRect.left = clipRect.right;
	if (clipRect.bottom < clipRect.top)
		clipRect.top = clipRect.bottom;
	// The stored, normalised rectangle: a negative extent would reach the
	// back end as an inverted clip.
	return backEnd ? backEnd->setClipRect (physicalToRectD (clipRect)) : kResultOk;
}

tresult UPhysicalDrawDevice::getClipRect (URect& rect)
{
	rect = clipRect;
	return kResultOk;
}

void UPhysicalDrawDevice::resetState ()
{
	// Uses the setters, so an attached back end is told as well. The font and the pen position
	// keep their values.
	setBrushColor (1);
	setPen (UPen (0));
	setClipRect (URect (-kUnbounded, -kUnbounded, kUnbounded, kUnbounded));
}

tresult UPhysicalDrawDevice::saveState ()
{
	// Concerns the back end's state alone: the pen, brush, font and clip fields here are neither
	// saved nor put back by restoreState.
	return backEnd ? backEnd->saveState () : kResultFalse;
}

tresult UPhysicalDrawDevice::restoreState ()
{
	return backEnd ? backEnd->restoreState () : kResultFalse;
}

//--- UScreen ------------------------------------------------------------------------

namespace
{

// A device on a backing surface of a high-density screen: its units are the
// window's, scale device pixels each, set as the context's base so lines
// and outlines still snap to the device pixel grid.
Graphics::IDrawDevice* createScaledDevice (Graphics::IFactory* factory, Graphics::IBitmap* surface, int32 scale)
{
	void* face = nullptr;
	if (surface->queryInterface (Graphics::IQuartzBitmap::iid, &face) != kResultOk)
		return nullptr;
	auto bitmap = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
	if (factory->queryInterface (Graphics::IQuartzFactory::iid, &face) != kResultOk)
		return nullptr;
	auto quartz = IPtr<Graphics::IQuartzFactory>::adopt (static_cast<Graphics::IQuartzFactory*> (face));
	cairo_t* context = bitmap->getNativeContext ();
	if (!context)
		return nullptr;
	// Must come before the device is created on the context. At scale 2 the unit point (5, 2)
	// lands on pixel (10, 4).
	cairo_scale (context, scale, scale);
	Graphics::IDrawDevice* device = quartz->createDeviceForContext (context);
	cairo_destroy (context); // the device keeps its own reference
	return device;
}

} // namespace

UScreen::UScreen (UWindow* owner, cairo_t* context, const URect* clip)
{
	// A given context takes precedence over the window's permanent device. That device must offer
	// both interfaces queried below; otherwise the screen goes on to the platform window.
	if (owner && !context)
	{
		FUnknown* stored = owner->getPermanentDrawDevice ();
		void* face = nullptr;
		void* device = nullptr;
		if (stored && stored->queryInterface (IPermanentDrawDevice::iid, &face) == kResultOk)
		{
			auto permanent = IPtr<IPermanentDrawDevice>::adopt (static_cast<IPermanentDrawDevice*> (face));
			if (stored->queryInterface (Graphics::IDrawDevice::iid, &device) == kResultOk)
			{
				auto drawing = IPtr<Graphics::IDrawDevice>::adopt (static_cast<Graphics::IDrawDevice*> (device));
				setBackEnd (drawing.get ());
				permanent->adopted ();
			}
		}
	}
	if (!backEnd && (context || owner))
	{
		Graphics::IFactory* factory = getGraphicsFactory (true);
		// If a factory exists and there is no context, the enclosing test guarantees an owner,
		// which is why the other branch can use it without a check.
		if (factory && context)
		{
			void* face = nullptr;
			if (factory->queryInterface (Graphics::IQuartzFactory::iid, &face) == kResultOk)
			{
				auto* quartz = static_cast<Graphics::IQuartzFactory*> (face);
				auto device = IPtr<Graphics::IDrawDevice>::adopt (quartz->createDeviceForContext (context));
				quartz->release ();
				setBackEnd (device.get ());
			}
		}
		else if (factory && owner->getPlatformWindow ())
		{
			void* face = nullptr;
			IPlatformWindow* platform = owner->getPlatformWindow ();
			if (platform->queryInterface (FObject::iid, &face) == kResultOk)
			{
				auto* object = static_cast<FObject*> (face);
				if (auto* base = FCast<CocoaBaseWindow> (object))
				{
					// Drawing goes into the window's backing surface.
					if (Graphics::IBitmap* surface = base->getBackingSurface ())
					{
						auto device = IPtr<Graphics::IDrawDevice>::adopt (
						    base->getBackingScale () > 1 ? createScaledDevice (factory, surface, base->getBackingScale ())
						                                 : factory->createOffscreenDevice (surface));
						// The screen takes its own reference, and the smart pointer then drops the
						// one from creation. If creation failed, the back end simply stays null.
						setBackEnd (device.get ());
					}
					if (object->isTypeOf ("CocoaWindow"))
						base->registerDirectDraw ();
				}
				// Balances the reference that queryInterface handed out, on the path where the
				// cast fails too.
				object->release ();
			}
		}
	}
	if (clip && backEnd)
		setClipRect (*clip);
	window = owner;
	if (window)
		window->setRegisteredDrawDevice (this);
}

// Runs before the base destructor releases the back end, so the back end can still be queried
// here.
UScreen::~UScreen ()
{
	if (backEnd && window)
	{
		void* face = nullptr;
		if (backEnd->queryInterface (IPermanentDrawDevice::iid, &face) == kResultOk)
		{
			auto* permanent = static_cast<IPermanentDrawDevice*> (face);
			if (permanent->getStatus () == IPermanentDrawDevice::kStatusDiscard)
				window->setPermanentDrawDevice (nullptr);
			// Released after the window was told to drop the device, so the object outlives that
			// call whatever the window does with its own reference.
			permanent->release ();
		}
	}
	// A later screen on the same window replaces the registration, and a copied screen has a
	// window without being registered. Neither case may clear another device's entry.
	if (window && window->getRegisteredDrawDevice () == this)
		window->setRegisteredDrawDevice (nullptr);
}
