// The process-wide drawing factory of the user interface, and the paths and
// the live-translation hook the draw devices use. Main thread.
#pragma once

#include "core/ftypes.h"

class FUnknown;
class UDrawDevice;
class UFont;
class UMenu;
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
 * framework draws, measures or shows as a tooltip, feedback text, key text
 * or menu, and is told when a popup menu opens and closes. Main thread. */
class IRealtimeTranslator
{
public:
	/** The text to show in place of text (null for null). Bitmap fonts,
	 * format strings, key texts, tooltips and menus call it. */
	virtual const char16* translateText (const char16* text) = 0;
	/** The text a draw device draws in place of text in the rectangle (in
	 * the device's view; a 1 x 1 rectangle for a text at a point). Devices
	 * without a view pass null. */
	virtual const char16* translateDrawnText (UDrawDevice* device, const char16* text, const URect& rect) = 0;
	/** The drawn width of text in the font. */
	virtual int32 getStringWidth (const UFont& font, const char16* text) = 0;
	/** The bounds as UFont::getStringBounds gives them for the text shown. */
	virtual void getStringExtent (const UFont& font, const char16* text, URect& bounds) = 0;
	/** A plain tooltip about to show for a view at a point in the view: the
	 * tool notes where it shows and answers the text to show (null: the
	 * text as it is). */
	virtual const char16* noteTooltip (const char16* text, UView* view, const UPoint& where) = 0;
	/** A feedback text shown for a view at a point in the view (null or
	 * empty: none shown); answers the text to show (null: as it is). */
	virtual const char16* noteFeedback (const char16* text, UView* view, const UPoint& where) = 0;
	/** A popup menu is about to show; endMenu once it closed. */
	virtual void beginMenu (UMenu* menu) = 0;
	virtual void endMenu () = 0;

	/** The installed hook or null (the default). */
	static IRealtimeTranslator* instance;

protected:
	~IRealtimeTranslator () = default;
};
