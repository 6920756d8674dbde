// The draw device: every line, rectangle, ellipse, path, text run and bitmap
// that the user interface draws reaches a Cairo context through it.
// QDrawDevice draws on a context handed to the factory;
// QuartzNSViewDrawDevice on a desktop view while its focus is locked;
// QuartzOffscreenDrawDevice into a bitmap.
//
// The device keeps its own copy of the drawing state beside Cairo's: it snaps
// lines and frames to the pixel grid when anti-aliasing is off and no
// transform is set, lets a clip be widened again (Cairo can only narrow it),
// and keeps stroke and fill colours apart (Cairo has one source).
//
// Shadows: Cairo has none. While a shadow is set, each drawing operation
// draws into a group; the group's alpha is blurred (three box passes) and
// painted in the shadow colour at the offset, then the group itself on top.
//
// One thread at a time (the thread that draws); nothing locks.
#pragma once

#include "core/fobject.h"
#include "objects/tlinkedlist.h"
#include "platform/graphics/igraphics.h"
#include "platform/graphics/ithemedrawing.h"

typedef struct _cairo_pattern cairo_pattern_t;

namespace Graphics
{

/** The recorded drawing state. */
struct State
{
	Color strokeColor = 0xFF000000;
	Color fillColor = 0xFF000000;
	double lineWidth = 1.0;
	RectD clip{0, 0, -1, -1}; ///< in the space the context had at initialize
	bool antialias = true;
	TransformMatrix transform;
	LineStyle lineStyle;
	bool shadowOn = false;
	PointD shadowOffset;
	double shadowBlur = 0.0;
	Color shadowColor = 0xFF000000;

	bool operator== (const State&) const = default;
};

/** Where a line is drawn when it is snapped to the pixel grid (anti-aliasing
 * off, no transform): half-pixel centres for odd widths, whole pixels for
 * even ones, horizontal ends on pixel edges. */
void snapLine (const PointD& p1, const PointD& p2, double lineWidth, bool dashed, PointD& start, PointD& end);

class QDrawDevice : public FObject, public IDrawDevice, public IQuartzDrawDevice, public IThemeDrawDevice
{
public:
	DECLARE_FCLASS (QDrawDevice, FObject)

	/** A device on the context (borrowed until initialize references it). */
	explicit QDrawDevice (cairo_t* context);
	~QDrawDevice () override;

	/** Takes the context: true when the device can draw. Called once by the
	 * factory, which releases the device when it answers false. */
	virtual bool initialize ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IDrawDevice
	tresult drawLine (const PointD& p1, const PointD& p2) override;
	tresult drawRect (const RectD& rect, int32 mode) override;
	tresult drawEllipse (const RectD& rect, int32 mode) override;
	tresult drawPath (FUnknown* path, int32 mode, const TransformMatrix* transform) override;
	tresult drawString (const char16* text, const RectD& rect, FUnknown* font, Color color, int32 flags) override;
	tresult drawBitmap (FUnknown* bitmap, const RectD& src, const PointD& dst, double alpha) override;
	tresult drawImage (FUnknown* bitmap, const RectD& dst, double alpha) override;
	tresult clearRect (const RectD& rect) override;
	tresult setAntialias (int32 flag) override;
	tresult setStrokeColor (Color color) override;
	tresult setLineWidth (double width) override;
	tresult setLineStyle (const LineStyle& style) override;
	tresult setFillColor (Color color) override;
	tresult setTransform (const TransformMatrix& transform) override;
	tresult setClipRect (const RectD& rect) override;
	tresult saveState () override;
	tresult restoreState () override;
	IFastLines* createFastLines (int32 count) override;
	tresult drawFastLines (FUnknown* lines) override;
	IFastRects* createFastRects (int32 count) override;
	tresult drawFastRects (FUnknown* rects, int32 mode) override;

	// IQuartzDrawDevice
	/** The context with the clip last set given to it. */
	cairo_t* getNativeContext () override
	{
		applyClip ();
		return context;
	}
	tresult setShadow (int32 on, const PointD& offset, Color color, double blur) override;

	// IThemeDrawDevice (themedrawing.cpp): our own look on the context.
	tresult drawThemeElement (const ThemeElement& element, const RectD& rect) override;

	const State& getState () const { return state; }

protected:
	/** Restores every native state the device saved, flushes and releases the
	 * context; derived destructors call it while their parts still live. */
	void finishContext ();

	cairo_t* pendingContext;    // given at construction
	cairo_t* context = nullptr; // one reference while initialized

private:
	/** Gives the context the clip last set (state.clip) when it has another
	 * one (appliedClip): every drawing asks first. */
	void applyClip ();
	bool isAligned () const;
	void applyLineStyle (const LineStyle& style);
	void strokeCurrentPath ();
	void fillCurrentPath (bool evenOdd);
	void drawCurrentPath (int32 mode);
	template <class F> void withShadow (F draw);
	/** Fills a batch of solid vertical lines as the rectangles they cover where
	    that paints the stroke's pixels; false (nothing drawn) otherwise. */
	bool fillColumns (const PointD* points, int32 used, bool odd);
	void paintShadow (cairo_pattern_t* group);
	void addBitmapToContext (FUnknown* bitmap, const RectD& where, double alpha);

	State state;
	TStack<State> stack;
	cairo_pattern_t* strokePattern = nullptr;
	cairo_pattern_t* fillPattern = nullptr;
	double baseMatrix[6] = {1, 0, 0, 1, 0, 0}; // the context's transform at initialize
	RectD appliedClip{0, 0, -1, -1};             // the clip the context has (initialize's space)
	bool clipPending = false;                    // state.clip differs from it
};

/** Draws into a desktop view while its focus is locked. */
class QuartzNSViewDrawDevice : public QDrawDevice
{
public:
	DECLARE_FCLASS (QuartzNSViewDrawDevice, QDrawDevice)

	explicit QuartzNSViewDrawDevice (IDrawableView* view);
	~QuartzNSViewDrawDevice () override;

private:
	IDrawableView* view;
	bool locked = false;
};

/** Draws into a bitmap; holds a premultiplied write accessor for its life, so
 * the bitmap is marked changed when the device goes. */
class QuartzOffscreenDrawDevice : public QDrawDevice
{
public:
	DECLARE_FCLASS (QuartzOffscreenDrawDevice, QDrawDevice)

	explicit QuartzOffscreenDrawDevice (IQuartzBitmap* bitmap);
	~QuartzOffscreenDrawDevice () override;

	bool initialize () override;

private:
	IBitmapPixelAccessor* accessor = nullptr;
	bool initialized = false;
};

/** The object behind an interface, borrowed; null when it is none of ours. */
FObject* objectBehind (FUnknown* unknown);

} // namespace Graphics
