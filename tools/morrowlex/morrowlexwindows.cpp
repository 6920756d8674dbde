/*
 * Runs the full-screen windows in which a screenshot is framed and finished pictures are looked
 * through. The define window paints a frozen capture of the screen, while mouse, wheel and keys
 * change rectangles and positions that live in the tool, so drawing and hit tests read the same
 * state. Its destructor posts the message that has the set made. The slide show windows load
 * picture files through addImage into one row, and finishRow must follow the last picture to give
 * the row its height. Menu choices on a shot come back through handleMessage, which fills the row
 * anew.
 */
#include "tools/morrowlex/morrowlexwindows.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "storage/fnpath.h"
#include "tools/morrowlex/menurenderers.h"
#include "tools/morrowlex/morrowlex.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/uimage.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uplatformcheckbox.h"
#include "ui/controls/uradiogroup.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiregistries.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

DEFINE_ABSTRACT_FCLASS (MorrowlexScheme, &UDelegatingScheme::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MorrowlexDefineWindow, &UFullScreenWindow::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MorrowlexSlideShowWindow, &UFullScreenWindow::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MorrowlexReviewWindow, &MorrowlexSlideShowWindow::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MorrowlexBygoneWindow, &MorrowlexSlideShowWindow::metaClass, 0);

namespace {

// Edge bits for hit tests and dragging; a corner is two of them, such as kTop | kLeft = 20. kWhole
// moves the rectangle as one.
constexpr int32 kTop = 16, kBottom = 32, kLeft = 4, kRight = 8, kWhole = 2;
constexpr uint32 kFullScreenStyle = 0x400000;

URect mainMonitor ()
{
	Rect monitor (0, 0, 0, 0);
	// Falls back to the work area when the monitor gives no rectangle. Without a desktop the
	// result is empty, and the callers then leave the window's frame alone.
	if (UDesktop* desktop = UDesktop::instance ())
		if (!desktop->getMonitorRect (desktop->getMainMonitor (), false, monitor))
			monitor = desktop->getMainWorkArea ();
	return URect (monitor);
}

/** One of the four shading tiles, made once: a colour at 30 %. */
UBitmap* tile (int32 index)
{
	static IPtr<UBitmap> tiles[4];
	static const int32 kColors[4] = {0, 1, 12, 0};
	if (!tiles[index])
	{
		tiles[index] = adoptPtr (new UBitmap (UPoint (256, 256), 0));
		UOffscreen port (tiles[index].get ());
		UColor color (kColors[index]);
		// Keeps the colour's lower 24 bits and sets the top byte, the alpha, to 77: 0.3 * 255 +
		// 0.5 = 77.
		const uint32 argb = (color.getARGB () & 0x00FFFFFFu) | (uint32 (0.3 * 255 + 0.5) << 24);
		port.setBrush (UBrush (UColor (argb)));
		port.drawRect (URect (0, 0, 256, 256));
	}
	return tiles[index].get ();
}

void shade (UDrawDevice& port, const URect& area, int32 which)
{
	if (area.isEmpty ())
		return;
	UBitmap* t = tile (which);
	for (int32 y = area.top; y < area.bottom; y += 256)
		for (int32 x = area.left; x < area.right; x += 256)
		{
			const int32 w = std::min (256, area.right - x), h = std::min (256, area.bottom - y);
			port.drawBitmapRect (t, URect (0, 0, w, h), URect (x, y, x + w, y + h), 0);
		}
}

std::string native (const std::u16string& text)
{
	String s (text.c_str ());
	// Converts in place to UTF-8 (code page 65001), so text8 () has to be read after it. A null
	// text8 () becomes an empty string below, since a std::string must not be built from null.
	s.toMultiByte (65001);
	return std::string (s.text8 () ? s.text8 () : "");
}

/** One shot of the Bygone window: a click opens the set's menu. */
class BygoneShotView : public UView
{
public:
	BygoneShotView (const URect& size, MorrowlexBygoneWindow* window, const std::u16string& fileName)
	: UView (size), window (window), fileName (fileName)
	{
	}
	bool onMouseDown (const UPoint& where) override
	{
		// The menu wants the point in the window's coordinates.
		UPoint inWindow (where);
		localToWindow (inWindow);
		window->popupShotMenu (fileName, inWindow);
		return true;
	}

private:
	MorrowlexBygoneWindow* window;
	std::u16string fileName;
};

} // namespace

//------------------------------------------------------------------------
// Geometry
//------------------------------------------------------------------------
int32 morrowlexEdgesNear (const URect& rect, const UPoint& point, int32 tolerance)
{
	// Distances must be strictly below the tolerance and count on both sides of an edge. Top wins
	// over bottom and left over right, so opposite edges are not reported together. For a
	// rectangle from (100, 100) to (200, 200), tolerance 4 and the point (102, 198), the answer is
	// kLeft | kBottom = 36.
	int32 edges = 0;
	const bool withinX = point.x > rect.left - tolerance && point.x < rect.right + tolerance;
	const bool withinY = point.y > rect.top - tolerance && point.y < rect.bottom + tolerance;
	if (withinX && std::abs (point.y - rect.top) < tolerance)
		edges |= kTop;
	else if (withinX && std::abs (point.y - rect.bottom) < tolerance)
		edges |= kBottom;
	if (withinY && std::abs (point.x - rect.left) < tolerance)
		edges |= kLeft;
	else if (withinY && std::abs (point.x - rect.right) < tolerance)
		edges |= kRight;
	return edges;
}

URect morrowlexNormalRect (const URect& rect)
{
	// A drag to the left or upwards gives swapped sides, and they are put in order before the size
	// is tested, else a negative width would count as too small. The minimum of 16 grows to the
	// right and down: 50 to 49 becomes 49 to 50, then 49 to 65.
	URect r (rect);
	if (r.left > r.right)
		std::swap (r.left, r.right);
	if (r.top > r.bottom)
		std::swap (r.top, r.bottom);
	if (r.getWidth () < 16)
		r.right = r.left + 16;
	if (r.getHeight () < 16)
		r.bottom = r.top + 16;
	return r;
}

bool morrowlexNudgeRect (URect& rect, const UPoint& point, int32 step)
{
	// The sign of step alone counts, so each call moves by one unit.
	const int32 d = step > 0 ? 1 : -1;
	const int32 edges = morrowlexEdgesNear (rect, point, 16);
	// A corner changes two sides at once, and just when both sides are longer than 48. Otherwise
	// one edge is taken, top or bottom before left or right, and it moves up or left for a
	// positive step. Inside, away from the edges, a positive step moves all four sides outwards.
	const bool corner = (edges & (kTop | kBottom)) && (edges & (kLeft | kRight));
	if (corner && rect.getWidth () > 48 && rect.getHeight () > 48)
	{
		(edges & kTop) ? rect.top -= d : rect.bottom += d;
		(edges & kLeft) ? rect.left -= d : rect.right += d;
	}
	else if (edges & kTop)
		rect.top -= d;
	else if (edges & kBottom)
		rect.bottom -= d;
	else if (edges & kLeft)
		rect.left -= d;
	else if (edges & kRight)
		rect.right -= d;
	else if (rect.contains (point))
		rect = URect (rect.left - d, rect.top - d, rect.right + d, rect.bottom + d);
	else
		return false;
	rect = morrowlexNormalRect (rect);
	return true;
}

//------------------------------------------------------------------------
// The scheme of the tool's dialogs
//------------------------------------------------------------------------
UControl* MorrowlexScheme::createControl (int32 kind, const URect& rect, uint32 style, UValue* value,
                                          const char16* text)
{
	String title (text ? text : u"");
	switch (kind)
	{
		case 0: return new UTextButton (rect, value, title.text16 (), style);
		case 2: return new UPlatformCheckBox (rect, value, title.text16 ());
		case 3: return new UPlatformRadioButton (rect, value, title.text16 ());
		default: return UDelegatingScheme::createControl (kind, rect, style, value, text);
	}
}

void MorrowlexScheme::install ()
{
	// The flag makes a second call do nothing: the scheme is registered once and wraps the one
	// that was current at the first call.
	static bool made = false;
	if (made)
		return;
	made = true;
	// Lives until exit with the other registered schemes.
	registerScheme ("morrowlex", new MorrowlexScheme (UDelegatingScheme::current ()));
}

//------------------------------------------------------------------------
// Define window
//------------------------------------------------------------------------
MorrowlexDefineWindow::MorrowlexDefineWindow (Morrowlex* tool) : UFullScreenWindow (kFullScreenStyle, 0), tool (tool)
{
	setName (u"Morrowlex Define");
}

MorrowlexDefineWindow* MorrowlexDefineWindow::open (Morrowlex* tool)
{
	if (!tool || tool->getActiveToolWindow ())
		return nullptr;
	auto* window = new MorrowlexDefineWindow (tool);
	tool->setMode (Morrowlex::kDefining);
	tool->setActiveToolWindow (window);
	const URect monitor = mainMonitor ();
	if (!monitor.isEmpty ())
		window->setFrame (monitor, false);
	// The windows are drawn anew because the marked rectangles change how their texts appear, and
	// the capture below has to show that.
	if (!tool->markedRects.empty ())
		if (UDesktop* desktop = UDesktop::instance ())
			for (int32 i = 0; i < desktop->countWindows (); i++)
				if (UWindow* other = desktop->getWindowAt (i))
					other->invalidate ();
	// The frame must be set before this call, which captures exactly getFrame (), and the window
	// must not be open yet, else the picture would show it. UWindow::open is named in full because
	// the static open hides it.
	window->freeze ();
	window->UWindow::open ();
	return window;
}

MorrowlexDefineWindow::~MorrowlexDefineWindow ()
{
	frozen = nullptr;
	magnified = nullptr;
	if (tool)
	{
		// Runs after Return and Escape alike, so the message is posted after a cancel too; the
		// rectangle left by leave () is what marks the cancel.
		tool->setMode (Morrowlex::kIdle);
		tool->forgetWindow (this);
		// The set is named and taken once this window is gone, from the
		// main loop (never a modal dialog inside a destructor).
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<IController*> (tool), new FMessage ("MorrowlexCreateSet"));
	}
}

void MorrowlexDefineWindow::freeze ()
{
	Morrowlex::settleDrawing ();
	UDesktop* desktop = UDesktop::instance ();
	frozen = desktop ? adoptPtr (desktop->captureScreen (getFrame ())) : nullptr;
}

void MorrowlexDefineWindow::leave (bool keep)
{
	if (leaving)
		return;
	leaving = true;
	// Right and bottom of -1 leave no area, so this cannot be taken for a tracked rectangle, which
	// is at least 16 by 16.
	if (!keep)
		tool->captureRect = URect (0, 0, -1, -1);
	tool->setActiveToolWindow (nullptr);
	// doClose () may drop the last reference; hold keeps the object alive until this method ends.
	// After that a caller must not touch the window, and onKeyDown just returns.
	auto hold = sharePtr (static_cast<UWindow*> (this));
	doClose ();
}

void MorrowlexDefineWindow::draw (const URect& area)
{
	UDrawPort port (this);
	if (frozen)
		port.drawBitmap (frozen.get (), UPoint (0, 0), 0);
	const URect& r = tool->captureRect;
	port.setBrush (UBrush (UColor (27)));
	// The four lines lie one unit outside the rectangle, so they cover nothing of what it
	// encloses.
	port.drawRect (URect (0, r.top - 1, 4000, r.top));
	port.drawRect (URect (0, r.bottom, 4000, r.bottom + 1));
	port.drawRect (URect (r.left - 1, 0, r.left, 2000));
	port.drawRect (URect (r.right, 0, r.right + 1, 2000));
	// Laid out before each drawing: the language may have changed.
	if (tool->menuBarRenderer)
	{
		tool->menuBarRenderer->layout ();
		tool->menuBarRenderer->draw (port, tool->menuBarPosition);
	}
	if (tool->popupRenderer)
	{
		tool->popupRenderer->layout ();
		tool->popupRenderer->draw (port, tool->popupPosition);
	}
	else
	{
		if (!tool->tooltipText.isEmpty ())
			tool->drawTooltipOverlay (port, UPoint (tool->pointerPosition.x, tool->pointerPosition.y + 18));
		tool->drawPointerOverlay (port, tool->pointerPosition);
	}
	// The four outer areas do not overlap: full width above and below, the sides just between top
	// and bottom. Where two of them met, the half-transparent tile would be laid twice and show a
	// stronger tint.
	shade (port, URect (0, 0, 4000, r.top), 0);
	shade (port, URect (0, r.top, r.left, r.bottom), 0);
	shade (port, URect (r.right, r.top, 4000, r.bottom), 0);
	shade (port, URect (0, r.bottom, 4000, 2000), 0);
	shade (port, r, 1);
	for (const URect& marked : tool->markedRects)
		shade (port, marked, 2);
	if (!r.isEmpty () && tool->getValues ()->getIntValue (Morrowlex::kDimensions) != 0)
	{
		const URect label (r.left, r.bottom, r.right, r.bottom + 20);
		shade (port, label, 3);
		UScheme* scheme = UScheme::getCurrent ();
		UFont font (scheme ? scheme->getFont (6) : UFont ());
		font.setColor (UColor (1));
		port.setFont (font);
		String size;
		size.format ("%d x %d", r.getWidth (), r.getHeight ());
		port.drawString (size.text16 (), label, 0, 0);
	}
	// Drawn last so that it lies over the shading; the frame, grown by 2, shows as a border around
	// the picture.
	if (magnified)
	{
		URect frame (tool->magnifierRect);
		frame.inset (-2);
		port.setBrush (UBrush (UColor (24)));
		port.drawRect (frame);
		port.drawBitmap (magnified.get (), UPoint (tool->magnifierRect.left, tool->magnifierRect.top), 0);
	}
}

bool MorrowlexDefineWindow::onKeyDown (const UKeyCode& key)
{
	if (key.virtualKey == kVKeyReturn || key.virtualKey == kVKeyEnter)
		leave (true);
	else if (key.virtualKey == kVKeyEscape)
		leave (false);
	return true;
}

URect MorrowlexDefineWindow::trackRubberBand (const URect& start, int32 mode, const UPoint& anchor)
{
	// Works on a copy, in an event loop of its own, until the buttons are up; the caller stores
	// the result. Without a controller the loop is skipped and start comes back in normal form.
	URect band (start);
	UController* controller = UController::instance ();
	UPoint last (anchor);
	while (controller && controller->getMouseButtons () != 0)
	{
		if (!controller->processEvent ())
			break;
		UPoint now;
		if (!getMousePosition (now))
			break;
		// Movement is added step by step from the last point, so an edge keeps its distance to the
		// pointer. A new rectangle begun at (300, 200) and dragged to (250, 260) with kRight |
		// kBottom ends with right 250 and bottom 260; the normal form makes that 250 to 300 across
		// and 200 to 260 down.
		const int32 dx = now.x - last.x, dy = now.y - last.y;
		last = now;
		if (mode & kWhole)
		{
			band = URect (band.left + dx, band.top + dy, band.right + dx, band.bottom + dy);
			continue;
		}
		if (mode & kTop)
			band.top += dy;
		if (mode & kBottom)
			band.bottom += dy;
		if (mode & kLeft)
			band.left += dx;
		if (mode & kRight)
			band.right += dx;
	}
	return morrowlexNormalRect (band);
}

bool MorrowlexDefineWindow::onMouseDown (const UPoint& where)
{
	UController* controller = UController::instance ();
	const int32 mods = controller ? controller->getModifiers () : 0;
	const uint16 buttons = controller ? controller->getMouseButtons () : 0;
	UDesktop* desktop = UDesktop::instance ();
	UPoint screen (where);
	localToScreen (screen);
	// A double click takes over the frame of a window under the pointer. The types are tried in
	// turn, so a modal dialog wins over a document window; this window is left out because it lies
	// over the others. With no hit the click goes on as a plain one.
	if (controller && controller->getClickCount () >= 2 && desktop)
	{
		for (int32 type : {int32 (UWindow::kModalDialog), 1, int32 (UWindow::kDocumentWindow)})
			for (int32 i = 0; i < desktop->countWindows (); i++)
			{
				UWindow* window = desktop->getWindowAt (i);
				if (window && window != this && window->getWindowType () == type &&
				    window->getFrame ().contains (screen))
				{
					tool->captureRect = window->getFrame ();
					invalidate ();
					return true;
				}
			}
	}
	const bool magnifier = tool->getValues ()->getIntValue (Morrowlex::kMagnifier) != 0;
	if (magnifier && tool->magnifierRect.contains (where))
		tool->magnifierRect = trackRubberBand (tool->magnifierRect, kWhole, where);
	else if (mods & kCommandModifier)
	{
		// Button bit 2 removes the marked rectangles under the pointer. Otherwise one is added,
		// and the earlier ones stay only while Shift is held.
		if (buttons & 2)
			tool->markedRects.erase (std::remove_if (tool->markedRects.begin (), tool->markedRects.end (),
			                                         [&] (const URect& r) { return r.contains (where); }),
			                         tool->markedRects.end ());
		else
		{
			if (!(mods & kShiftModifier))
				tool->markedRects.clear ();
			URect marked = trackRubberBand (URect (where.x, where.y, where.x, where.y), kRight | kBottom, where);
			const URect& c = tool->captureRect;
			// Cuts the mark to the capture rectangle. With a capture from 100 to 300, a mark from
			// 250 to 350 becomes 250 to 300; one from 350 to 400 first becomes 350 to 300, which
			// the next lines turn into the empty 350 to 350.
			marked = URect (std::max (marked.left, c.left), std::max (marked.top, c.top),
			                std::min (marked.right, c.right), std::min (marked.bottom, c.bottom));
			if (marked.right < marked.left)
				marked.right = marked.left;
			if (marked.bottom < marked.top)
				marked.bottom = marked.top;
			tool->markedRects.push_back (marked);
		}
		// The frozen image shows the marked texts untranslated.
		setVisible (false);
		frozen = nullptr;
		// Captured while the window is hidden, so the new picture does not show the window itself.
		freeze ();
		setVisible (true);
	}
	else
	{
		// Edges come before the inside, since the tolerance of 4 also reaches inwards. In the last
		// case 0x8028 holds kBottom (32) and kRight (8); trackRubberBand tests none of its other
		// bits.
		const int32 edges = morrowlexEdgesNear (tool->captureRect, where, 4);
		if (edges)
			tool->captureRect = trackRubberBand (tool->captureRect, edges, where);
		else if (tool->captureRect.contains (where))
			tool->captureRect = trackRubberBand (tool->captureRect, kWhole, where);
		else
			tool->captureRect = trackRubberBand (URect (where.x, where.y, where.x, where.y), 0x8028, where);
	}
	invalidate ();
	return true;
}

void MorrowlexDefineWindow::updateMagnifier (const UPoint& where)
{
	UController* controller = UController::instance ();
	if ((controller && controller->getMouseButtons () != 0) ||
	    tool->getValues ()->getIntValue (Morrowlex::kMagnifier) == 0)
		return;
	magnified = nullptr;
	UPoint screen (where);
	localToScreen (screen);
	UDesktop* desktop = UDesktop::instance ();
	// Takes 32 by 32 units around the pointer and stretches them to the magnifier, so a rectangle
	// 128 wide shows them four times as large. If the capture fails, magnified stays null and draw
	// () leaves the magnifier out.
	IPtr<UBitmap> grab =
	    desktop ? adoptPtr (desktop->captureScreen (Rect (screen.x - 16, screen.y - 16, screen.x + 16, screen.y + 16)))
	            : nullptr;
	if (!grab)
		return;
	const int32 size[2] = {tool->magnifierRect.getWidth (), tool->magnifierRect.getHeight ()};
	magnified = adoptPtr (grab->createScaled (size, 2));
	invalidateRect (tool->magnifierRect);
}

bool MorrowlexDefineWindow::onMouseMove (const UPoint& where)
{
	const bool magnifier = tool->getValues ()->getIntValue (Morrowlex::kMagnifier) != 0;
	// The tests run in the order of onMouseDown and with the same tolerance, so the cursor
	// announces the drag a plain press would start. On a corner the vertical cursor wins.
	const int32 edges = morrowlexEdgesNear (tool->captureRect, where, 4);
	if (magnifier && tool->magnifierRect.contains (where))
		setCursorByName ("movehand");
	else if (edges & (kTop | kBottom))
		setCursorByName ("size-vertical");
	else if (edges & (kLeft | kRight))
		setCursorByName ("size-horizontal");
	else if (!tool->captureRect.contains (where))
		setCursorByName ("arrow");
	updateMagnifier (where);
	return true;
}

bool MorrowlexDefineWindow::wheel (const UPoint& where, int32 axis, int32 step)
{
	UController* controller = UController::instance ();
	const int32 mods = controller ? controller->getModifiers () : 0;
	if (axis == 0)
		axis = (mods & kCommandModifier) ? 2 : 1;
	auto nudge = [&] (UPoint& position, const UPoint& offset) {
		// The handle is a square of 16 at the position plus its offset. A hit moves the position
		// by the full step, along y for axis 1 and along x otherwise.
		const URect handle (position.x + offset.x, position.y + offset.y, position.x + offset.x + 16,
		                    position.y + offset.y + 16);
		if (!handle.contains (where))
			return false;
		(axis == 1 ? position.y : position.x) += step;
		return true;
	};
	bool moved = false;
	if (tool->popupRenderer)
		moved = nudge (tool->popupPosition, UPoint ());
	else
	{
		moved = nudge (tool->pointerPosition, tool->pointerOffset);
		if (!moved)
			moved = morrowlexNudgeRect (tool->captureRect, where, step);
	}
	if (moved)
	{
		invalidate ();
		// The edges or the handle moved under a resting pointer, so cursor and magnifier are
		// brought up to date without a mouse event.
		onMouseMove (where);
	}
	return moved;
}

int32 MorrowlexDefineWindow::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Wheel"))
	{
		UPoint where;
		getMousePosition (where);
		double distance = 0;
		message->getFloat ("Distance", distance);
		// The distance loses its fraction but keeps its direction: 0.4 becomes 1, 2.7 becomes 2
		// and -0.4 becomes -1. A turn that moved nothing goes on to the base class.
		if (wheel (where, int32 (message->getInt ("Axis")), distance > 0 ? std::max (1, int32 (distance)) : std::min (-1, int32 (distance))))
			return 1;
	}
	return UFullScreenWindow::handleMessage (message);
}

//------------------------------------------------------------------------
// Slide shows
//------------------------------------------------------------------------
MorrowlexSlideShowWindow::MorrowlexSlideShowWindow (Morrowlex* tool)
: UFullScreenWindow (kFullScreenStyle, 0), tool (tool)
{
	const URect monitor = mainMonitor ();
	if (!monitor.isEmpty ())
		setFrame (monitor, false);
	const int32 width = std::max (getFrame ().getWidth (), 1);
	const int32 height = std::max (getFrame ().getHeight (), 23);
	addView (new UFrame (URect (0, 0, width, 22), 0, 5, nullptr));
	title = new ULabel (URect (0, 0, width, 22), u"", 0, 0);
	title->setFont (5, UColor (0), 0);
	addView (title);
	row = new URowColumn (URect (0, 0, width, height - 22), 16);
	row->setMargins (20, 20, 20, 20);
	addView (new UScrollView (URect (0, 22, width, height), 130, row, 0));
}

MorrowlexSlideShowWindow::~MorrowlexSlideShowWindow ()
{
	if (tool)
		tool->setMode (Morrowlex::kIdle);
}

void MorrowlexSlideShowWindow::draw (const URect& area)
{
	{
		// The port has a block of its own so that it is gone before the base class draws the views
		// over the background.
		UDrawPort port (this);
		port.setBrush (UBrush (UColor (7)));
		port.drawRect (URect (0, 0, getFrame ().getWidth (), getFrame ().getHeight ()));
	}
	UFullScreenWindow::draw (area);
}

bool MorrowlexSlideShowWindow::onKeyDown (const UKeyCode& key)
{
	if (key.virtualKey == kVKeyReturn || key.virtualKey == kVKeyEnter ||
	    key.virtualKey == kVKeyEscape)
	{
		auto hold = sharePtr (static_cast<UWindow*> (this));
		doClose ();
	}
	return true;
}

// Answers false and adds nothing when the path is no regular file or the bitmap has no size. A
// name may be passed only from the Bygone window, because the shot's view then gets this window
// cast to MorrowlexBygoneWindow.
bool MorrowlexSlideShowWindow::addImage (const std::string& path, const std::u16string* name)
{
	std::error_code error;
	if (!std::filesystem::is_regular_file (path, error))
		return false;
	String text (path.c_str ());
	FNPath file (text.text16 (), FPath::kFile);
	auto bitmap = adoptPtr (new UBitmap (file));
	const UPoint size (bitmap->getWidth (), bitmap->getHeight ());
	if (size.x <= 0 || size.y <= 0)
		return false;
	if (!name)
	{
		row->addView (new UImage (URect (0, 0, size.x, size.y), bitmap.get ()));
		return true;
	}
	// The set's name in the title's dark text: the scheme's light label text
	// barely read on the window's grey. Under a picture narrower than its
	// name the shot is as wide as the name, so the name is never cut.
	auto* label = new ULabel (URect (0, size.y, size.x, size.y + 16), name->c_str (), 0, 0);
	label->setFont (5, UColor (0), 0);
	// Measured after setFont, as the width depends on the label's font. A picture 40 wide with a
	// name of 90 gives a shot 98 wide.
	const int32 width = std::max (size.x, label->getFont ().getStringWidth (name->c_str ()) + 8);
	label->setFrame (URect (0, size.y, width, size.y + 16), false);
	UView* box = new BygoneShotView (URect (0, 0, width, size.y + 16), static_cast<MorrowlexBygoneWindow*> (this), *name);
	box->addView (new UImage (URect (0, 0, size.x, size.y), bitmap.get ()));
	box->addView (label);
	row->addView (box);
	return true;
}

void MorrowlexSlideShowWindow::finishRow ()
{
	// Layout comes first, since the children's frames tell the lowest edge only once they are
	// placed.
	row->layout ();
	// The row wraps within the window's width and grows down to its lowest
	// picture, so the scroll view reaches every one (kept at the window's
	// height, what lay below was cut off with nothing to scroll).
	int32 bottom = 0;
	for (int32 i = 0; i < row->countChildren (); i++)
		bottom = std::max (bottom, row->getChildAt (i)->getFrame ().bottom);
	URect frame = row->getFrame ();
	const int32 shown = std::max (getFrame ().getHeight () - 22, 1);
	// In a window 1080 high the visible part is 1058. Pictures down to 1500 with a margin of 20
	// give 1520; a few small ones give 1058, so the row also shrinks back when fill () leaves
	// fewer shots.
	const int32 height = std::max (bottom + row->getMarginY (), shown);
	if (frame.getHeight () == height)
		return;
	frame.bottom = frame.top + height;
	if (UView* client = row->getParent ())
		client->setChildFrame (row, frame, true);
	else
		row->setFrame (frame, true);
}

MorrowlexReviewWindow::MorrowlexReviewWindow (Morrowlex* tool) : MorrowlexSlideShowWindow (tool)
{
	setName (u"Morrowlex Review");
}

MorrowlexReviewWindow* MorrowlexReviewWindow::open (Morrowlex* tool)
{
	if (!tool)
		return nullptr;
	auto* window = new MorrowlexReviewWindow (tool);
	tool->setMode (Morrowlex::kReviewing);
	const std::u16string name = tool->getLastScreenshotName ();
	window->title->setName (name.c_str ());
	// The same file name is looked for in each language's folder. A language without a folder or
	// picture is passed over, as the answer of addImage is not used.
	for (int32 n = 0; n < std::min (tool->countLanguages (), Morrowlex::kMaxLanguages); n++)
	{
		std::string folder;
		if (tool->getLanguageFolder (n, folder))
			window->addImage (folder + "/" + native (name), nullptr);
	}
	window->finishRow ();
	window->UWindow::open ();
	return window;
}

bool MorrowlexReviewWindow::onKeyDown (const UKeyCode& key)
{
	if (key.virtualKey == kVKeyBackspace)
	{
		// Posted, not called, so the tool takes it up from the main loop and not inside this key
		// handler.
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<IController*> (tool), new FMessage ("RefineScreenshot"));
		auto hold = sharePtr (static_cast<UWindow*> (this));
		doClose ();
		return true;
	}
	return MorrowlexSlideShowWindow::onKeyDown (key);
}

MorrowlexBygoneWindow::MorrowlexBygoneWindow (Morrowlex* tool) : MorrowlexSlideShowWindow (tool)
{
	setName (u"Morrowlex Bygone");
}

MorrowlexBygoneWindow* MorrowlexBygoneWindow::open (Morrowlex* tool)
{
	if (!tool)
		return nullptr;
	auto* window = new MorrowlexBygoneWindow (tool);
	tool->setMode (Morrowlex::kBygone);
	window->title->setName (u"Previous Screenshots");
	window->fill ();
	window->UWindow::open ();
	return window;
}

void MorrowlexBygoneWindow::fill ()
{
	// Starts from an empty row, as this also runs after each rename or trash and the earlier shots
	// would otherwise stand there twice.
	row->removeAllViews ();
	std::string folder;
	if (tool->getLanguageFolder (0, folder))
	{
		const auto& recent = tool->getRecentScreenshots ();
		// Runs backwards, so the list's last entry is shown first. Passing the entry's address as
		// the name is what gives the shot its label and menu.
		for (auto it = recent.rbegin (); it != recent.rend (); ++it)
			addImage (folder + "/" + native (*it), &*it);
	}
	finishRow ();
	invalidate ();
}

bool MorrowlexBygoneWindow::onMouseDown (const UPoint& where)
{
	// Only to its views: answering false for every click (the window's own
	// part alone takes none) left the shots' menus out of reach, and no set
	// could be renamed or trashed.
	return UView::onMouseDown (where);
}

void MorrowlexBygoneWindow::popupShotMenu (const std::u16string& fileName, const UPoint& where)
{
	// Copied before the menu opens: fileName belongs to the shot's view, and a choice ends in fill
	// (), which removes that view. handleMessage reads the copy.
	menuShot = fileName;
	auto menu = adoptPtr (new UMenu (u"Screenshot Set"));
	// handleMessage tells the items apart by the tags 1000 and 2000; a new item needs its tag in
	// both the MenuCanSelect and the MenuSelect part.
	menu->appendItem (u"Rename...", 1000, this);
	menu->appendItem (u"Move to Trash", 2000, this);
	UPoint screen (where);
	localToScreen (screen);
	menu->popup (screen, -1, nullptr, UMenu::kNoMark, nullptr, nullptr);
}

int32 MorrowlexBygoneWindow::handleMessage (FMessage* message)
{
	// Rename and Move to Trash ask before the set's menu shows them: both
	// can be chosen (unanswered, both showed dead).
	if (message && message->hasId ("MenuCanSelect"))
		return message->getInt ("Tag") == 1000 || message->getInt ("Tag") == 2000 ? 1 : 0;
	if (!message || !message->hasId ("MenuSelect"))
		return 0;
	auto* item = FCast<UMenuItem> (message->getCmObject ("MenuItem"));
	if (!item)
		return 0;
	// The set's path comes with the message, else from the shot the menu
	// was opened on.
	auto* path = FCast<FNPath> (message->getCmObject ("Path"));
	const std::u16string name = path ? std::u16string (path->getName ().text16 () ? path->getName ().text16 () : u"")
	                                 : menuShot;
	if (name.empty ())
		return 0;
	if (item->getTag () == 1000)
		tool->renameScreenshotSet (name);
	else if (item->getTag () == 2000)
		tool->trashScreenshotSet (name);
	else
		return 0;
	fill ();
	return 1;
}
