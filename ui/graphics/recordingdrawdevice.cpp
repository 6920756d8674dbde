/*
 * Turns drawing calls into lines of text that tests can compare, at two levels:
 * RecordingDrawDevice stands in for a UDrawDevice and RecordingBackEnd for the
 * Graphics::IDrawDevice beneath one. Each drawing operation formats its arguments with the small
 * helpers at the top and passes one line to note. A test draws, then calls take to get the lines
 * held so far and start afresh. The wording and spacing of the lines are what tests compare with,
 * so a change to a helper changes the expected texts of many operations at once.
 */
#include "ui/graphics/recordingdrawdevice.h"

#include "core/fstring.h"
#include "core/textcodec.h"
#include "ui/graphics/upolygon.h"

#include <cstdio>

DEFINE_ABSTRACT_FCLASS (uitest::RecordingDrawDevice, &UDrawDevice::metaClass, 0);

namespace uitest
{

namespace
{

// %g keeps six significant digits and drops trailing zeros: 2.0 gives "2", 0.5 gives "0.5" and
// 1234567 gives "1.23457e+06". Values that differ only beyond the sixth digit look equal in a
// recording.
std::string number (double v)
{
	char buffer[40];
	std::snprintf (buffer, sizeof buffer, "%g", v);
	return buffer;
}

std::string point (const Point& p)
{
	return std::to_string (p.x) + "," + std::to_string (p.y);
}

std::string point (const Graphics::PointD& p)
{
	return number (p.x) + "," + number (p.y);
}

std::string utf8 (const char16* t)
{
	// A null text stays distinguishable from an empty one, which leaves nothing between the spaces
	// of its line.
	if (!t)
		return "(null)";
	// Counts 16-bit units up to the closing zero, so a character stored as a surrogate pair counts
	// as two.
	int32 n = 0;
	while (t[n])
		n++;
	// The extra byte keeps the buffer from being empty, so that data () points at real storage for
	// an empty text too.
	std::vector<char8> bytes (size_t (maxEncodedSize (kTextEncodingUTF8, n)) + 1);
	int32 written = encodeText (kTextEncodingUTF8, t, n, bytes.data (), int32 (bytes.size ()), '?');
	// A negative answer means the encoding failed. It must not reach the size_t cast, which would
	// turn it into an enormous length.
	return written < 0 ? std::string ("?") : std::string (bytes.data (), size_t (written));
}

// Points are joined as "x,y x,y". A polygon without points gives an empty string, so its line ends
// with the space after the operation's name.
std::string polygon (const UPolygon& p)
{
	std::string s;
	for (int32 i = 0; i < p.countPoints (); i++)
		s.append (i ? " " : "").append (number (p.getX (i))).append (",").append (number (p.getY (i)));
	return s;
}

std::string hex (uint32 v)
{
	char buffer[12];
	// Eight digits with leading zeros keep the top byte visible: 0x00FF0000 is written as
	// "00FF0000". With the closing zero that takes 9 of the 12 bytes.
	std::snprintf (buffer, sizeof buffer, "%08X", v);
	return buffer;
}

} // namespace

// Integer rectangles are written by their edges, while the RectD version below writes width and
// height. The same area reads "10,20,110,60" here and "10,20,100,40" there, so expected texts of
// the two recorders cannot be exchanged.
std::string text (const Rect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
	       std::to_string (r.bottom);
}

std::string text (const Graphics::RectD& r)
{
	return number (r.left) + "," + number (r.top) + "," + number (r.width) + "," + number (r.height);
}

//--- RecordingDrawDevice ---------------------------------------------------

std::vector<std::string> RecordingDrawDevice::take ()
{
	std::vector<std::string> result;
	// The swap moves the lines out without copying and leaves calls empty, so the next take
	// reports only what came after this one.
	result.swap (calls);
	return result;
}

tresult RecordingDrawDevice::lineTo (const UPoint& p)
{
	note ("lineTo " + point (p));
	return kResultOk;
}

tresult RecordingDrawDevice::moveTo (const UPoint& p)
{
	note ("moveTo " + point (p));
	return kResultOk;
}

tresult RecordingDrawDevice::moveBy (const UPoint& d)
{
	note ("moveBy " + point (d));
	return kResultOk;
}

tresult RecordingDrawDevice::drawLines (int32* c, int32 count)
{
	std::string s = "drawLines";
	// count is the number of int32 values, not of points or lines: a count of 4 writes four
	// numbers. A null array or a count of 0 leaves the bare name.
	for (int32 i = 0; c && i < count; i++)
		s.append (i ? "," : " ").append (std::to_string (c[i]));
	note (s);
	return kResultOk;
}

tresult RecordingDrawDevice::eraseRect (const URect& r)
{
	note ("eraseRect " + text (r));
	return kResultOk;
}

tresult RecordingDrawDevice::frameRect (const URect& r)
{
	note ("frameRect " + text (r));
	return kResultOk;
}

tresult RecordingDrawDevice::drawRect (const URect& r)
{
	note ("drawRect " + text (r));
	return kResultOk;
}

tresult RecordingDrawDevice::frameRoundRect (const URect& r, int32 radius)
{
	note ("frameRoundRect " + text (r) + " " + std::to_string (radius));
	return kResultOk;
}

tresult RecordingDrawDevice::fillRoundRect (const URect& r, int32 radius)
{
	note ("fillRoundRect " + text (r) + " " + std::to_string (radius));
	return kResultOk;
}

tresult RecordingDrawDevice::drawRects (TContainer<URect>& rects, bool fill)
{
	std::string s = fill ? "fillRects" : "frameRects";
	// The iterator belongs to the caller and is deleted after the walk. If the container gives
	// none, the line is just the operation's name.
	if (TIterator<URect>* it = rects.newIterator ())
	{
		while (!it->done ())
			s.append (" ").append (text (it->next ()));
		delete it;
	}
	note (s);
	return kResultOk;
}

tresult RecordingDrawDevice::frameEllipse (const URect& r, float start, float sweep)
{
	note ("frameEllipse " + text (r) + " " + number (start) + " " + number (sweep));
	return kResultOk;
}

tresult RecordingDrawDevice::fillEllipse (const URect& r, float start, float sweep)
{
	note ("fillEllipse " + text (r) + " " + number (start) + " " + number (sweep));
	return kResultOk;
}

tresult RecordingDrawDevice::framePolygon (const UPolygon& p)
{
	note ("framePolygon " + polygon (p));
	return kResultOk;
}

tresult RecordingDrawDevice::fillPolygon (const UPolygon& p)
{
	note ("fillPolygon " + polygon (p));
	return kResultOk;
}

tresult RecordingDrawDevice::drawPolyline (const UPolygon& p)
{
	note ("drawPolyline " + polygon (p));
	return kResultOk;
}

tresult RecordingDrawDevice::setPen (const UPen& newPen)
{
	// The pen is stored before the line is written, so the recorded colour and width are those the
	// device now holds.
	pen = newPen;
	note ("setPen " + hex (pen.color.getARGB ()) + " " + std::to_string (pen.width));
	return kResultOk;
}

tresult RecordingDrawDevice::setPenColor (int32 index)
{
	pen = UPen (int (index));
	// The line carries the index and not the colour behind it, so the expected text does not
	// depend on how the index is resolved.
	note ("setPenColor " + std::to_string (index));
	return kResultOk;
}

tresult RecordingDrawDevice::setBrush (const UBrush& newBrush)
{
	brush = newBrush;
	note ("setBrush " + hex (brush.color.getARGB ()));
	return kResultOk;
}

tresult RecordingDrawDevice::setBrushColor (int32 index)
{
	brush = UBrush (int (index));
	note ("setBrushColor " + std::to_string (index));
	return kResultOk;
}

tresult RecordingDrawDevice::setFont (const UFont& newFont)
{
	font = newFont;
	// Only the size is recorded; two fonts that differ in face or style alone give the same line.
	// The stored font also decides what getStringBounds measures.
	note ("setFont " + std::to_string (font.getSize ()));
	return kResultOk;
}

tresult RecordingDrawDevice::drawString (const char16* t, const URect& r, int32 flags, int32 inset)
{
	note ("drawString " + utf8 (t) + " " + text (r) + " " + std::to_string (flags) + " " + std::to_string (inset));
	return kResultOk;
}

tresult RecordingDrawDevice::drawStringAt (const char16* t, const UPoint& p)
{
	note ("drawStringAt " + utf8 (t) + " " + point (p));
	return kResultOk;
}

tresult RecordingDrawDevice::drawChar (char16 c, const UPoint& p)
{
	// utf8 reads up to a zero, so the single character needs its own terminated text. A character
	// of 0 is recorded as an empty text.
	char16 t[2] = {c, 0};
	note ("drawChar " + utf8 (t) + " " + point (p));
	return kResultOk;
}

tresult RecordingDrawDevice::getStringBounds (const char16* t, URect& bounds)
{
	// Measures with the font last set and writes no line, so code that measures before it draws
	// leaves only its drawing in the recording.
	font.getStringBounds (t, bounds);
	return kResultOk;
}

tresult RecordingDrawDevice::drawBitmap (UBitmap*, const UPoint& p, int32 mode)
{
	// The bitmap itself is not recorded, here and in the two operations below, so a test sees
	// where and how something was drawn but not which bitmap.
	note ("drawBitmap " + point (p) + " " + std::to_string (mode));
	return kResultOk;
}

tresult RecordingDrawDevice::drawBitmapRect (UBitmap*, const URect& s, const URect& d, int32 mode)
{
	note ("drawBitmapRect " + text (s) + " " + text (d) + " " + std::to_string (mode));
	return kResultOk;
}

tresult RecordingDrawDevice::drawBitmapAlpha (UBitmap*, const URect& s, const URect& d, uint8 alpha)
{
	// to_string takes the uint8 as an integer, so an alpha of 255 reads "255" and not as a
	// character.
	note ("drawBitmapAlpha " + text (s) + " " + text (d) + " " + std::to_string (alpha));
	return kResultOk;
}

tresult RecordingDrawDevice::setClipRect (const URect& r)
{
	// The rectangle is kept exactly as given, with no intersection with an earlier one, and
	// getClipRect hands it back without writing a line.
	clip = r;
	note ("setClipRect " + text (r));
	return kResultOk;
}

tresult RecordingDrawDevice::getClipRect (URect& r)
{
	r = clip;
	return kResultOk;
}

//--- RecordingBackEnd ----------------------------------------------------------

namespace
{

// A batch that collects its lines as text until drawFastLines writes them out. Both bases declare
// the three reference and query methods, so each is overridden once and forwarded to FObject,
// which keeps a single count for the object whichever base it is used through.
class RecordingLines : public FObject, public Graphics::IFastLines
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override { return FObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult addLine (const Graphics::PointD& p1, const Graphics::PointD& p2) override
	{
		// The leading space lets the content follow the operation's name directly: a line from 0,0
		// to 10,5 ends up as "drawFastLines 0,0-10,5".
		content.append (" ").append (point (p1)).append ("-").append (point (p2));
		return kResultOk;
	}
	std::string content;
};

// The counterpart for rectangles, built the same way; its entries use the RectD form with width
// and height.
class RecordingRects : public FObject, public Graphics::IFastRects
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override { return FObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult addRect (const Graphics::RectD& r) override
	{
		content.append (" ").append (text (r));
		return kResultOk;
	}
	std::string content;
};

} // namespace

std::vector<std::string> RecordingBackEnd::take ()
{
	std::vector<std::string> result;
	result.swap (calls);
	return result;
}

tresult RecordingBackEnd::queryInterface (const TUID _iid, void** obj)
{
	// The object has several bases, which can lie at different addresses, so the untyped out
	// pointer must be given the address of exactly the interface asked for. The reference added
	// here is the caller's to release. Other IDs are left to FObject.
	if (Graphics::IDrawDevice::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<Graphics::IDrawDevice*> (this);
		return kResultOk;
	}
	if (Graphics::IThemeDrawDevice::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<Graphics::IThemeDrawDevice*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

tresult RecordingBackEnd::drawThemeElement (const Graphics::ThemeElement& e, const Graphics::RectD& rect)
{
	static const char* const names[] = {"frame", "groupbox", "button", "tabpane", "tab", "separator", "focus"};
	// The position in names is the element's number, so the order of the list matters. Numbers
	// outside 0 to 6 are written as digits, for example "theme 7", and never index the list.
	const std::string name = e.element >= 0 && e.element < 7 ? names[e.element] : std::to_string (e.element);
	note ("theme " + name + " v" + std::to_string (e.version) + " state" + std::to_string (e.state) + " kind" +
	      std::to_string (e.kind) + " value" + std::to_string (e.value) + " style" + std::to_string (e.style) + " dir" +
	      std::to_string (e.direction) + " size" + std::to_string (e.size) + " adorn" + std::to_string (e.adornment) +
	      " pos" + std::to_string (e.position) + " focus" + std::to_string (e.focused) + " " + text (rect));
	return kResultOk;
}

tresult RecordingBackEnd::drawLine (const Graphics::PointD& p1, const Graphics::PointD& p2)
{
	note ("drawLine " + point (p1) + " " + point (p2));
	// The call is recorded before lineResult is answered, so a line shows up in the recording even
	// when the answer is a failure.
	return lineResult;
}

tresult RecordingBackEnd::drawRect (const Graphics::RectD& r, int32 mode)
{
	note ("drawRect " + text (r) + " " + std::to_string (mode));
	return kResultOk;
}

tresult RecordingBackEnd::drawEllipse (const Graphics::RectD& r, int32 mode)
{
	note ("drawEllipse " + text (r) + " " + std::to_string (mode));
	return kResultOk;
}

tresult RecordingBackEnd::drawPath (FUnknown* path, int32 mode, const Graphics::TransformMatrix*)
{
	// Only the presence of a path and the mode are recorded; the path's figures and the matrix
	// leave no trace. The std::string at the front is needed because two plain character pointers
	// cannot be added.
	note (std::string ("drawPath ") + (path ? "path " : "none ") + std::to_string (mode));
	return kResultOk;
}

tresult RecordingBackEnd::drawString (const char16* t, const Graphics::RectD& r, FUnknown* font, Graphics::Color color,
                                      int32 flags)
{
	// The font is reduced to whether one was passed, so a test can tell a missing font but not a
	// wrong one.
	note ("drawString " + utf8 (t) + " " + text (r) + " " + (font ? "font " : "nofont ") + hex (color) + " " +
	      std::to_string (flags));
	return kResultOk;
}

tresult RecordingBackEnd::drawBitmap (FUnknown*, const Graphics::RectD& src, const Graphics::PointD& dst, double alpha)
{
	note ("drawBitmap " + text (src) + " " + point (dst) + " " + number (alpha));
	return kResultOk;
}

tresult RecordingBackEnd::drawImage (FUnknown*, const Graphics::RectD& dst, double alpha)
{
	note ("drawImage " + text (dst) + " " + number (alpha));
	return kResultOk;
}

tresult RecordingBackEnd::clearRect (const Graphics::RectD& r)
{
	note ("clearRect " + text (r));
	return kResultOk;
}

tresult RecordingBackEnd::setAntialias (int32 flag)
{
	note ("setAntialias " + std::to_string (flag));
	return kResultOk;
}

tresult RecordingBackEnd::setStrokeColor (Graphics::Color color)
{
	note ("setStrokeColor " + hex (color));
	return kResultOk;
}

tresult RecordingBackEnd::setLineWidth (double width)
{
	note ("setLineWidth " + number (width));
	return kResultOk;
}

tresult RecordingBackEnd::setLineStyle (const Graphics::LineStyle& style)
{
	std::string s = "setLineStyle";
	// The second bound keeps a dashCount larger than the array from reading past its end. A style
	// without dashes gives the bare name.
	for (int32 i = 0; i < style.dashCount && i < Graphics::LineStyle::kMaxDashes; i++)
		s.append (" ").append (number (style.dashes[i]));
	note (s);
	return kResultOk;
}

tresult RecordingBackEnd::setFillColor (Graphics::Color color)
{
	note ("setFillColor " + hex (color));
	return kResultOk;
}

tresult RecordingBackEnd::setTransform (const Graphics::TransformMatrix&)
{
	// The matrix is left out: a test can check when a transform is set among the other calls, but
	// not its values.
	note ("setTransform");
	return kResultOk;
}

tresult RecordingBackEnd::setClipRect (const Graphics::RectD& r)
{
	note ("setClipRect " + text (r));
	return kResultOk;
}

tresult RecordingBackEnd::saveState ()
{
	// Saving and restoring are only noted. The recorder keeps no state stack, so a missing
	// restoreState shows solely as a missing line.
	note ("saveState");
	return kResultOk;
}

tresult RecordingBackEnd::restoreState ()
{
	note ("restoreState");
	return kResultOk;
}

Graphics::IFastLines* RecordingBackEnd::createFastLines (int32)
{
	// With batches off the caller gets null, as from a back end without fast lines, and the test
	// can follow what it draws instead. The size argument is ignored because the text grows as
	// needed.
	return batches ? new RecordingLines : nullptr;
}

tresult RecordingBackEnd::drawFastLines (FUnknown* lines)
{
	// The cast goes down through IFastLines because that is the base createFastLines hands out,
	// and each step adjusts the address. Nothing is checked, so the argument must be a batch made
	// by this recorder. Null passes through both casts and gives the bare name.
	auto* batch = static_cast<RecordingLines*> (static_cast<Graphics::IFastLines*> (lines));
	note ("drawFastLines" + (batch ? batch->content : std::string ()));
	return kResultOk;
}

Graphics::IFastRects* RecordingBackEnd::createFastRects (int32)
{
	return batches ? new RecordingRects : nullptr;
}

tresult RecordingBackEnd::drawFastRects (FUnknown* rects, int32 mode)
{
	// As in drawFastLines, the way down leads through the interface that was handed out. The mode
	// follows the rectangles, so a single one reads "drawFastRects 0,0,10,5 1" with mode 1.
	auto* batch = static_cast<RecordingRects*> (static_cast<Graphics::IFastRects*> (rects));
	note ("drawFastRects" + (batch ? batch->content : std::string ()) + " " + std::to_string (mode));
	return kResultOk;
}

} // namespace uitest
