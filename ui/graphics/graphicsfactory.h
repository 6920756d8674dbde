// The process-wide drawing factory of the user interface, and the paths and
// the live-translation hook the draw devices use. Main thread.
#pragma once

#include "core/ftypes.h"

class FUnknown;
class UDrawDevice;
class UFont;
class UPoint;
class URect;
class UView;
namespace Graphics
{
class IFactory;
class IGraphicsPath;
class IGraphicsPathAccessor;
struct RectD;
} // namespace Graphics

/** The process-wide drawing factory (borrowed). With create set, the first
 * call makes it through the platform's factory for the name "default"; null
 * while none exists and create is false. */
Graphics::IFactory* getGraphicsFactory (bool create = true);
/** Replaces the process-wide factory: releases the previous one, keeps the
 * new one with a reference (null: none; the application passes null when it
 * shuts down). */
void setGraphicsFactory (Graphics::IFactory* factory);
/** The class registry's create function for the factory's interface ID: the
 * process-wide factory, made on first use, with a reference added. */
FUnknown* createGraphicsFactory ();

/** A new empty path from the factory (caller's reference); null without a
 * factory. */
Graphics::IGraphicsPath* createGraphicsPath ();
/** A closed pie of the ellipse inscribed in the rectangle: from the centre
 * to the point at the start angle, one line a degree while the sweep lasts
 * (the last point up to a degree beyond the end; a negative sweep adds none),
 * back to the centre. Angles in radians, growing clockwise on the screen.
 * Null for a sweep of 0, a sweep or start that is not finite, or when the
 * factory makes no path. Caller's reference. */
Graphics::IGraphicsPath* createPiePath (float startAngle, float sweepAngle, const Graphics::RectD& rect);
/** A closed rectangle with rounded corners: each corner one cubic curve with
 * both control points on the rectangle's corner; corner sizes the radius
 * clamped to half the width and half the height; -1 means a tenth of the
 * width. Null when the factory makes no path. Caller's reference. */
Graphics::IGraphicsPath* createRoundRectPath (const Graphics::RectD& rect, double radius);
/** The figures of the two builders, written into any accessor (the seam of
 * their tests). False when the pie has no figure. */
bool writePiePath (Graphics::IGraphicsPathAccessor& path, float startAngle, float sweepAngle, const Graphics::RectD& rect);
void writeRoundRectPath (Graphics::IGraphicsPathAccessor& path, const Graphics::RectD& rect, double radius);

/** The live-translation tool's hook: while installed it sees every text the
 * draw devices draw or measure and every plain tooltip before it shows. */
class IRealtimeTranslator
{
public:
	/** The text to draw in place of text (the translation), or text. */
	virtual const char16* getTextForDrawing (UDrawDevice* device, const char16* text, const URect& rect) = 0;
	virtual int32 getStringWidth (const UFont& font, const char16* text) = 0;
	virtual void getStringBounds (const UFont& font, const char16* text, URect& bounds) = 0;
	/** A plain tooltip about to show for a view at a point in the view: the
	 * tool notes where it shows and answers the text to show (null: the
	 * text as it is). */
	virtual const char16* noteTooltip (const char16* text, UView* view, const UPoint& where) = 0;

	/** The installed hook or null (the default). */
	static IRealtimeTranslator* instance;

protected:
	~IRealtimeTranslator () = default;
};
