/*
 * Implements a frame view whose integer kind selects its drawing, its client inset and its event
 * handling, plus two window classes. The kind, the name and the frame size together determine the
 * client rectangle, so the constructors that take a size, setKind and setName all end in
 * updateClientRect. Drawing hands the kind to the scheme as the element number, with the name as
 * its text. The full-screen window takes its geometry from the desktop's monitors and posts its
 * own closing instead of closing inside the event handler.
 */
#include "ui/views/uframe.h"

#include "core/fmessage.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"

DEFINE_FCLASS (UFrame, &UView::metaClass, 1);
// Windows have two FUnknown faces: the record creates them through the view's.
MetaClass UPanel::metaClass (
    "UPanel", [] () -> FUnknown* { return static_cast<CmObject*> (new UPanel); }, nullptr, &UWindow::metaClass, 1);
MetaClass UFullScreenWindow::metaClass (
    "UFullScreenWindow", [] () -> FUnknown* { return static_cast<CmObject*> (new UFullScreenWindow); }, nullptr, &UWindow::metaClass, 1);

namespace
{

constexpr int32 kFrameBrush = 17;
constexpr int32 kPanelBrush = 19;
constexpr int32 kFrameLabelFont = 1;
constexpr int32 kInset = 2;

// The kinds whose client area makes room for a title; with other kinds a name has no effect on the
// layout.
bool titled (int32 kind)
{
	return kind == UFrame::kDialogFrame || kind == UFrame::kGroupFrame;
}

// These kinds get a pen in the brush's colour in addition to the brush before the scheme draws
// them.
bool drawnWithPen (int32 kind)
{
	return kind == UFrame::kSeparator || kind == UFrame::kMenuArrow || kind == UFrame::kFrameRect ||
	       kind == UFrame::kFrameRoundRect;
}

} // namespace

//------------------------------------------------------------------------
// UFrame
//------------------------------------------------------------------------
UFrame::UFrame () = default;

UFrame::UFrame (const URect& size, int32 kind, const char16* title) : UFrame (size, kind, kFrameBrush, title) {}

UFrame::UFrame (const URect& size, int32 kind, int32 brushIndex, const char16* title)
: UView (size, title), kind (kind)
{
	// Without a scheme the brush stays default constructed.
	if (UScheme* scheme = getScheme ())
		brush = scheme->getBrush (brushIndex);
	// Needed here although the base constructor already has size and title: a virtual call made
	// during UView's construction cannot reach UFrame's override, and kind is not yet set then.
	updateClientRect ();
}

UFrame::UFrame (const URect& size, int32 kind, const UColor& color, const char16* title)
: UView (size, title), kind (kind), brush (color)
{
	updateClientRect ();
}

void UFrame::setKind (int32 newKind)
{
	kind = newKind;
	updateClientRect ();
}

void UFrame::setClientSize (const URect& newClient, bool invalidate)
{
	// Only width and height of the argument count, not its position. The insets do not depend on
	// the frame's size, so the difference in client size is also the difference in frame size: a
	// client 96 wide asked to be 50 moves the right edge by -46.
	int32 dx = newClient.getWidth () - client.getWidth ();
	int32 dy = newClient.getHeight () - client.getHeight ();
	if (dx == 0 && dy == 0)
		return;
	URect f (frame);
	f.right += dx;
	f.bottom += dy;
	setFrame (f, invalidate);
}

int32 UFrame::handleMessage (FMessage* message)
{
	// Only this kind consumes the wheel; a null message skips the test and goes on to the base.
	if (kind == kWheelMoveTrue && message && message->hasId ("Wheel"))
		return 1;
	return CmObject::handleMessage (message);
}

bool UFrame::drawFrame (URect& area)
{
	UDrawPort port (this);
	port.activate ();
	port.setBrush (brush);
	if (drawnWithPen (kind))
		port.setPen (UPen (brush.getColor ()));
	// The element covers the frame from its own origin, whatever area was passed in. An invisible
	// frame, or one without a scheme, draws nothing and still answers true.
	if (kind != kInvisible)
		if (UScheme* scheme = getScheme ())
			scheme->drawElement (port, URect (0, 0, frame.getWidth (), frame.getHeight ()), kind,
			                     getName ().text16 ());
	return true;
}

UBrush* UFrame::getBackground () const
{
	// Kinds below 0 show their own brush even inside a parent. The pointer returned for them
	// refers to a member, so it is valid only as long as this frame is.
	if (kind >= 0 && parent)
		return parent->getBackground ();
	return const_cast<UBrush*> (&brush);
}

bool UFrame::onMouseDown (const UPoint& where)
{
	// Answers before the view's routing starts, so children of the frame do not get the click
	// either.
	if (kind == kMouseDownTrue)
		return true;
	return UView::onMouseDown (where);
}

void UFrame::setName (const char16* text)
{
	// The base must store the text first, because updateClientRect reads it back through getName.
	UView::setName (text);
	updateClientRect ();
}

void UFrame::updateClientRect ()
{
	int32 w = frame.getWidth ();
	int32 h = frame.getHeight ();
	// The kinds are negative, so the range reads downwards: -1 to -4 pass, while -5 and below fall
	// through to the inset.
	if (kind <= kSolidRect && kind >= kFrameRoundRect)
		client = URect (0, 0, w, h);
	else if (titled (kind) && !getName ().isEmpty ())
	{
		UFont font;
		if (UScheme* scheme = getScheme ())
			font = scheme->getFont (kFrameLabelFont);
		URect bounds;
		UFont::getStringBounds (font, getName ().text16 (), bounds);
		// For a 100 x 50 frame and a title 12 high the client is (2, 14, 98, 48). An empty title
		// takes the plain inset instead, with top 2.
		client = URect (kInset, bounds.getHeight () + kInset, w - kInset, h - kInset);
	}
	else
		client = URect (kInset, kInset, w - kInset, h - kInset);
	invalidateFrame ();
}

//------------------------------------------------------------------------
// UPanel
//------------------------------------------------------------------------
UBrush* UPanel::getBackground () const
{
	// Both the flag and the pointer are required; a background without the flag is passed over in
	// favour of the scheme's.
	if (hasWindowFlag (kOwnBackground) && background)
		return background;
	UScheme* s = getScheme ();
	if (s)
		return &s->getBrush (kPanelBrush);
	return UWindow::getBackground ();
}

//------------------------------------------------------------------------
// UFullScreenWindow
//------------------------------------------------------------------------
namespace
{

// Answers an empty rectangle when there is no desktop or the main monitor has no rectangle.
URect mainScreenRect ()
{
	UDesktop* desktop = UDesktop::instance ();
	Rect r;
	if (desktop && desktop->getMonitorRect (desktop->getMainMonitor (), false, r))
		return URect (r.left, r.top, r.right, r.bottom);
	return URect ();
}

} // namespace

UFullScreenWindow::UFullScreenWindow (uint32 style, int32 monitor)
: UWindow (mainScreenRect (), style & ~(kSizable | kTitle | kFrame), u"FullScreen")
{
	// The result is ignored on purpose of the fallback: for an index that does not exist the
	// window keeps the main screen's rectangle given to the base, and its limits stay untouched.
	moveToMonitor (monitor < 0 ? 0 : monitor);
}

bool UFullScreenWindow::moveToMonitor (int32 index)
{
	UDesktop* desktop = UDesktop::instance ();
	Rect r;
	if (index < 0 || !desktop || !desktop->getMonitorRect (index, false, r))
		return false;
	URect target (r.left, r.top, r.right, r.bottom);
	// The rectangle serves as four numbers, minimum width and height, then maximum width and
	// height; equal pairs pin the size. The limits go first so that those of the former monitor no
	// longer apply when the frame changes.
	setSizeLimits (URect (target.getWidth (), target.getHeight (), target.getWidth (), target.getHeight ()));
	return setFrame (target, true);
}

bool UFullScreenWindow::moveToMonitorAt (const UPoint& screenPoint)
{
	UDesktop* desktop = UDesktop::instance ();
	// A negative index from the lookup is refused by moveToMonitor.
	return desktop && moveToMonitor (desktop->getMonitorAt (Point (screenPoint.x, screenPoint.y)));
}

bool UFullScreenWindow::onKeyDown (const UKeyCode& key)
{
	// Compares the virtual key alone, which is why modifiers make no difference. Either close
	// style is enough.
	if (closesByUser () && key.virtualKey == kVKeyEscape)
		return postClose (this);
	return UWindow::onKeyDown (key);
}

bool UFullScreenWindow::onMouseDown (const UPoint& where)
{
	UController* controller = UController::instance ();
	// The button state comes from the controller, not from the event, so without a controller the
	// click takes the window's normal path.
	if (closesByUser () && controller && (controller->getMouseDownButtons () & 4))
		return postClose (this);
	return UWindow::onMouseDown (where);
}
