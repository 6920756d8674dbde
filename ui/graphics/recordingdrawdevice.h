// Test support: draw devices that record the calls they get, in order, as
// short text lines ("drawRect 10,20,15,25"), so tests pin what a view or a
// port draws without reading pixels.
//
// RecordingDrawDevice records the UDrawDevice interface (what a port hands
// to its device); RecordingBackEnd records the back end's interface
// (Graphics::IDrawDevice, what a physical device tells the drawing back
// end). Both answer 0 and keep the state they are told (pen, brush, font,
// clip). Main thread.
#pragma once

#include "platform/graphics/igraphics.h"
#include "platform/graphics/ithemedrawing.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"

#include <string>
#include <vector>

namespace uitest
{

class RecordingDrawDevice : public UDrawDevice
{
public:
	DECLARE_ABSTRACT_CMCLASS (RecordingDrawDevice, UDrawDevice)

	/** The clip starts as given (default: unbounded). */
	explicit RecordingDrawDevice (const URect& clip = URect (-30000, -30000, 30000, 30000)) : clip (clip) {}

	std::vector<std::string> calls;
	/** Takes the recorded calls and empties the record. */
	std::vector<std::string> take ();

	tresult lineTo (const UPoint& point) override;
	tresult moveTo (const UPoint& point) override;
	tresult moveBy (const UPoint& delta) override;
	tresult drawLines (int32* coordinates, int32 count) override;
	tresult eraseRect (const URect& rect) override;
	tresult frameRect (const URect& rect) override;
	tresult drawRect (const URect& rect) override;
	tresult frameRoundRect (const URect& rect, int32 radius) override;
	tresult fillRoundRect (const URect& rect, int32 radius) override;
	tresult drawRects (TContainer<URect>& rects, bool fill) override;
	tresult frameEllipse (const URect& bounds, float startAngle, float sweepAngle) override;
	tresult fillEllipse (const URect& bounds, float startAngle, float sweepAngle) override;
	tresult framePolygon (const UPolygon& polygon) override;
	tresult fillPolygon (const UPolygon& polygon) override;
	tresult drawPolyline (const UPolygon& polygon) override;
	tresult setPen (const UPen& pen) override;
	tresult setPenColor (int32 colorIndex) override;
	const UPen& getPen () override { return pen; }
	tresult setBrush (const UBrush& brush) override;
	tresult setBrushColor (int32 colorIndex) override;
	const UBrush& getBrush () override { return brush; }
	tresult setFont (const UFont& font) override;
	const UFont& getFont () override { return font; }
	tresult drawString (const char16* text, const URect& rect, int32 flags, int32 inset) override;
	tresult drawStringAt (const char16* text, const UPoint& point) override;
	tresult drawChar (char16 character, const UPoint& point) override;
	int32 getStringWidth (const char16* text) override { return font.getStringWidth (text); }
	tresult getStringBounds (const char16* text, URect& bounds) override;
	tresult getFontMetrics (FontMetrics& metrics) override { return font.getMetrics (metrics); }
	tresult drawBitmap (UBitmap* bitmap, const UPoint& point, int32 mode) override;
	tresult drawBitmapRect (UBitmap* bitmap, const URect& source, const URect& destination, int32 mode) override;
	tresult drawBitmapAlpha (UBitmap* bitmap, const URect& source, const URect& destination, uint8 alpha) override;
	/** Recorded and kept as given. */
	tresult setClipRect (const URect& rect) override;
	tresult getClipRect (URect& rect) override;

	UPen pen;
	UBrush brush;
	UFont font;
	URect clip;

private:
	void note (const std::string& line) { calls.push_back (line); }
};

class RecordingBackEnd : public FObject, public Graphics::IDrawDevice, public Graphics::IThemeDrawDevice
{
public:
	DECLARE_FCLASS (RecordingBackEnd, FObject)

	std::vector<std::string> calls;
	std::vector<std::string> take ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult drawLine (const Graphics::PointD& p1, const Graphics::PointD& p2) override;
	tresult drawRect (const Graphics::RectD& rect, int32 mode) override;
	tresult drawEllipse (const Graphics::RectD& rect, int32 mode) override;
	tresult drawPath (FUnknown* path, int32 mode, const Graphics::TransformMatrix* transform) override;
	tresult drawString (const char16* text, const Graphics::RectD& rect, FUnknown* font, Graphics::Color color,
	                    int32 flags) override;
	tresult drawBitmap (FUnknown* bitmap, const Graphics::RectD& src, const Graphics::PointD& dst,
	                    double alpha) override;
	tresult drawImage (FUnknown* bitmap, const Graphics::RectD& dst, double alpha) override;
	tresult clearRect (const Graphics::RectD& rect) override;
	tresult setAntialias (int32 flag) override;
	tresult setStrokeColor (Graphics::Color color) override;
	tresult setLineWidth (double width) override;
	tresult setLineStyle (const Graphics::LineStyle& style) override;
	tresult setFillColor (Graphics::Color color) override;
	tresult setTransform (const Graphics::TransformMatrix& transform) override;
	tresult setClipRect (const Graphics::RectD& rect) override;
	tresult saveState () override;
	tresult restoreState () override;
	/** Null unless batches is set (then the batches record their content). */
	Graphics::IFastLines* createFastLines (int32 count) override;
	tresult drawFastLines (FUnknown* lines) override;
	Graphics::IFastRects* createFastRects (int32 count) override;
	tresult drawFastRects (FUnknown* rects, int32 mode) override;
	/** "theme <element> v<version> state<state> kind<kind> value<value>
	 * style<style> dir<direction> size<size> adorn<adornment> pos<position>
	 * focus<focused> <rect>". */
	tresult drawThemeElement (const Graphics::ThemeElement& element, const Graphics::RectD& rect) override;

	/** Whether createFastLines and createFastRects offer batches. */
	bool batches = false;
	/** The result drawLine answers. */
	tresult lineResult = kResultOk;

private:
	void note (const std::string& line) { calls.push_back (line); }
};

/** "10,20,15,25": a rectangle as recorded. */
std::string text (const Rect& r);
/** "0.5,0.5,9,9": a back-end rectangle (left, top, width, height). */
std::string text (const Graphics::RectD& r);

} // namespace uitest
