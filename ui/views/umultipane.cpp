/*
 * Shows one pane at a time by swapping a single subview, and lays out and draws the row of tabs
 * that picks it. Keys, tab clicks, attaching and a bound value all switch through setActivePane,
 * which stores activeIndex before it notifies the value; the echo that reaches updateFrom then
 * finds the index already in place. layoutTabs computes tabWidth and tabStrip, which hit testing
 * and drawing read. A listed pane carries one reference for the list, and the shown one a second
 * as subview.
 */
#include "ui/views/umultipane.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/utextshortening.h"
#include "ui/graphics/uthemedrawing.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uiviewbuilder.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UMultiPane, &UView::metaClass, 1);

namespace
{

// Both numbers are arguments for the scheme's getSize, not pixel sizes.
constexpr int32 kMultiPaneTabHeightMetric = 12;
constexpr int32 kMultiPaneTabOverlapMetric = 14;

} // namespace

UMultiPane::UMultiPane (const URect& size, int32 paneStyle) : UView (size), style (paneStyle)
{
	updateClientRect ();
	setFlag (kWantsFocus, true);
}

UMultiPane::UMultiPane (const UMultiPane& other)
: UView (other), style (other.style), fixedTabWidth (other.fixedTabWidth), value (other.value)
{
	// The initializers copied only the pointer. The copy needs its own reference and dependent
	// entry, because its destructor gives up both through setValue.
	if (value)
	{
		value->addRef ();
		value->addDependent (this);
	}
}

UMultiPane::~UMultiPane ()
{
	// The shown pane leaves the view tree first, then the list lets go.
	while (UView* shown = getFirstChild ())
		if (UView::removeView (shown))
			shown->release ();
	for (UView* pane : panes)
		pane->release ();
	panes.clear ();
	// Ends the dependency as well as the reference, so the value does not notify a destroyed view.
	setValue (nullptr);
}

UView* UMultiPane::getPane (int32 index) const
{
	// An index outside the list gives null, which is how setActivePane can accept one and show
	// nothing.
	return index >= 0 && index < getPaneCount () ? panes[(size_t)index] : nullptr;
}

int32 UMultiPane::tabHeight ()
{
	UScheme* scheme = getScheme ();
	return scheme ? scheme->getSize (kMultiPaneTabHeightMetric) : 0;
}

bool UMultiPane::addView (UView* pane)
{
	// A refused pane's reference stays with the caller. Listing a pane twice would make the
	// destructor release it twice.
	if (!pane || std::find (panes.begin (), panes.end (), pane) != panes.end ())
		return false;
	panes.push_back (pane);
	if (countChildren () == 0 && !(style & kRespectValue))
		setActivePane (0);
	layoutTabs ();
	// The maximum is raised but not lowered here: three panes need at least 2, and a value that
	// already reaches 5 keeps it.
	if (value && value->getMax () < getPaneCount () - 1)
		value->setMax (getPaneCount () - 1);
	return true;
}

bool UMultiPane::removeView (UView* pane)
{
	auto it = std::find (panes.begin (), panes.end (), pane);
	if (it == panes.end ())
		return false;
	// Read before the erase, which shifts the indexes that getPane uses.
	const bool wasActive = getPane (activeIndex) == pane;
	panes.erase (it);
	if (wasActive)
	{
		if (UView::removeView (pane))
			pane->release (); // the subview's own reference
		activeIndex = -1; // so that the first pane is shown again
		// If that was the last pane, setActivePane returns early and activeIndex stays -1.
		setActivePane (0);
	}
	return true;
}

void UMultiPane::tellActivePane (UView* pane, bool onAttach)
{
	// A switch sends View and Index; an attach sends onAttach in place of View, so the pane can
	// tell the two apart.
	auto message = adoptPtr (new FMessage ("SetActivePane"));
	if (onAttach)
		message->setInt ("onAttach", 1);
	else
		message->setObject ("View", pane, false);
	message->setInt ("Index", activeIndex);
	pane->handleMessage (message.get ());
}

void UMultiPane::setActivePane (int32 index)
{
	// Choosing the current index sends no message and leaves the value alone.
	if (index == activeIndex || panes.empty ())
		return;
	UWindow* window = getWindow ();
	if (window)
		window->collectUpdates (true);
	// Gives up only the subview's reference; the list's own keeps the hidden pane alive.
	while (UView* shown = getFirstChild ())
		if (UView::removeView (shown))
			shown->release ();
	// Set before the pane's message and the value's notification, since both lead to code that
	// reads it.
	activeIndex = index;
	if (UView* pane = getPane (index))
	{
		pane->addRef (); // the subview's reference beside the list's
		UView::addView (pane);
		tellActivePane (pane, false);
	}
	if (value)
		value->setValueAndNotify (index);
	// Asked again because the pane or the value's dependents may have ended the collecting
	// meanwhile.
	if (window && window->isCollectingUpdates ())
	{
		window->collectUpdates (false);
		window->redraw ();
	}
}

void UMultiPane::getTabRect (int32 index, URect& out) const
{
	// With a strip starting at 80 and tabs 80 wide, index 2 spans 240 to 320. The index is not
	// checked against the pane count.
	out = URect (tabStrip.left + index * tabWidth, tabStrip.top, tabStrip.left + (index + 1) * tabWidth, tabStrip.bottom);
}

void UMultiPane::setValue (UValue* newValue)
{
	if (value)
	{
		// Comes first because the release may destroy the value.
		value->removeDependent (this);
		std::exchange (value, nullptr)->release ();
	}
	if (!newValue)
		return;
	value = newValue;
	if (value->getMax () < getPaneCount () - 1)
		value->setMax (getPaneCount () - 1);
	// Done before the view becomes a dependent, so it does not hear its own change. While
	// activeIndex is negative the value keeps its number, which attached relies on with
	// kRespectValue.
	if (activeIndex >= 0)
		value->setValue (activeIndex);
	value->addRef ();
	value->addDependent (this);
}

void UMultiPane::updateFrom (CmObject* sender, int32 message)
{
	// The message code plays no part: a differing number switches the pane, and a matching one
	// passes the message to the base class.
	if (value && sender == value && value->getValue () != activeIndex)
	{
		setActivePane (value->getValue ());
		invalidateFrame ();
		return;
	}
	UView::updateFrom (sender, message);
}

bool UMultiPane::activate (bool state)
{
	// The flag selects the theme's active or inactive look, so only a real change needs a repaint.
	if (state != windowActive)
	{
		windowActive = state;
		invalidateFrame ();
	}
	return UView::activate (state);
}

UBrush* UMultiPane::getBackground () const
{
	UScheme* scheme = getScheme ();
	return scheme ? &scheme->getBrush (17) : nullptr;
}

bool UMultiPane::onKeyDown (const UKeyCode& key)
{
	const int32 count = getPaneCount ();
	if (key.virtualKey == kVKeyTab && (key.modifiers & kCommandModifier) && count > 0)
	{
		// With no active pane, counting starts at 0. Adding count before subtracting keeps the
		// remainder from going negative: of three panes, going back from 0 gives (0 + 3 - 1) % 3 =
		// 2.
		const int32 current = std::max (activeIndex, 0);
		setActivePane ((key.modifiers & kShiftModifier) ? (current + count - 1) % count : (current + 1) % count);
		invalidateFrame ();
		return true;
	}
	return UView::onKeyDown (key);
}

bool UMultiPane::onFrameMouseDown (const UPoint& where)
{
	if (value && !value->isEnabled ())
		return true; // the model holds the pane
	for (int32 i = 0; i < getPaneCount (); i++)
	{
		// Hit testing uses the plain tab rectangle, without the overlap that drawTabs adds toward
		// the pane.
		URect tab;
		getTabRect (i, tab);
		if (!tab.contains (where))
			continue;
		setActivePane (i);
		invalidateFrame ();
		if (UWindow* window = getWindow ())
			window->redraw ();
		return true;
	}
	return false;
}

bool UMultiPane::attached (UView* newParent)
{
	// Comes before the onAttach message below, so that message reaches the pane the value chose.
	if ((style & kRespectValue) && value)
		setActivePane (value->getValue ());
	layoutTabs ();
	windowActive = true;
	if (UView* pane = getFirstChild ())
		tellActivePane (pane, true);
	return UView::attached (newParent);
}

int32 UMultiPane::getFullTabWidth () const
{
	if (fixedTabWidth > 0)
		return fixedTabWidth;
	int32 widest = 0;
	if (UScheme* scheme = getScheme ())
	{
		UFont font (scheme->getFont (12));
		// Measured in bold because drawTabs sets the active name in bold. A widest name of 60
		// gives a tab of 78.
		font.addStyle (UFont::kBold);
		for (UView* pane : panes)
			widest = std::max (widest, font.getStringWidth (pane->getName ().text16 ()));
	}
	return widest != 0 ? widest + 18 : 0;
}

void UMultiPane::updateClientRect ()
{
	// For a 400 x 300 frame, a tab height of 20 and platform tabs at the top, client becomes 8,
	// 36, 392, 292: the top is 20 + 6, plus half a tab height.
	const int32 h = tabHeight ();
	client = URect (8, 4, frame.getWidth () - 8, frame.getHeight () - 8);
	if (style & kTabsTop)
		client.top = h + 6;
	else if (style & kTabsBottom)
		client.bottom = frame.getHeight () - 10 - h;
	if (!(style & kNoPlatformTabs))
		client.top += h / 2;
}

void UMultiPane::layoutTabs ()
{
	if (!hasPlatformWindow () || (style & kHideTabs))
		return;
	const int32 count = getPaneCount ();
	const int32 width = frame.getWidth ();
	const int32 height = frame.getHeight ();
	tabWidth = getFullTabWidth ();
	// Three tabs of 80 in a width of 150 shrink to 50 each. A fixed width is kept even when the
	// row does not fit.
	if (fixedTabWidth <= 0 && count > 0 && width < tabWidth * count)
		tabWidth = width / count;
	const int32 h = tabHeight ();
	tabStrip = (style & kTabsTop) ? URect (8, 0, width - 16, h) : URect (8, height - h, width - 16, height);
	if (style & kNoPlatformTabs)
		return;
	// Platform tabs are centred: three tabs of 80 in a width of 400 give a strip from 80 to 320.
	tabStrip.right = tabStrip.left + count * tabWidth;
	const int32 stripWidth = tabStrip.getWidth ();
	tabStrip.left = (width - stripWidth) / 2;
	tabStrip.right = tabStrip.left + stripWidth;
	const int32 half = tabStrip.getHeight () / 2;
	tabStrip.top += half;
	tabStrip.bottom += half;
}

bool UMultiPane::drawFrame (URect&)
{
	UDrawPort port (this);
	port.activate ();
	const int32 h = tabHeight ();
	// With top tabs of height 20 in a 400 x 300 frame, this ends as 8, 20, 392, 292. The platform
	// strip then spans 10 to 30, so its middle lies on the pane's top edge, and the tabs are drawn
	// after the frame to cover it.
	URect r (0, 0, frame.getWidth (), frame.getHeight ());
	if (style & kTabsTop)
		r.top = h;
	else if (style & kTabsBottom)
		r.bottom = frame.getHeight () - h;
	r.left += 8;
	r.right -= 8;
	if (style & kTabsTop)
		r.bottom -= 8;
	else if (style & kTabsBottom)
		r.top += 8;
	if (!(style & (kHideFrame | kNoPlatformTabs)))
		drawThemeTabPane (&port, r, (style & kTabsTop) != 0, windowActive);
	if (!(style & kHideTabs))
		drawTabs (port);
	return true;
}

void UMultiPane::drawTabs (UDrawPort& port)
{
	UScheme* scheme = getScheme ();
	if (!scheme)
		return;
	const bool top = (style & kTabsTop) != 0;
	URect t (tabStrip);
	// Lengthens each tab toward the pane area: downward for top tabs, upward otherwise.
	const int32 overlap = scheme->getSize (kMultiPaneTabOverlapMetric);
	if (top)
		t.bottom += overlap;
	else
		t.top -= overlap;
	t.right = t.left + tabWidth;
	UFont font (scheme->getFont (1));
	font.setSize (12);
	font.setColor (scheme->getColor (20));
	// The loop narrows the clip to one tab at a time, so the caller's clip is saved here and
	// restored at the end.
	URect savedClip;
	port.getClipRect (savedClip);
	for (int32 i = 0; i < getPaneCount (); i++)
	{
		port.setClipRect (t);
		URect text (t);
		if (style & kNoPlatformTabs)
			scheme->drawElement (port, t, i == activeIndex ? (top ? 13 : 15) : (top ? 14 : 16), nullptr);
		else
		{
			drawThemeTab (&port, t, top, i, activeIndex, getPaneCount (), windowActive);
			text.bottom -= 2;
		}
		// One font object serves the whole loop, so bold must also be taken off again. The name is
		// measured after setFont, since bold changes its width.
		if (i == activeIndex)
			font.addStyle (UFont::kBold);
		else
			font.removeStyle (UFont::kBold);
		port.setFont (font);
		// A copy, so that shortening it for the tab leaves the pane's own name alone.
		String name (panes[(size_t)i]->getName ());
		if (port.getStringWidth (name.text16 ()) > t.getWidth ())
		{
			text.inset (2, 0);
			shortenText (port, name, text, 1);
			port.drawString (name.text16 (), text, 1, 0);
		}
		else
			port.drawString (name.text16 (), text, 0, 0);
		t.left += tabWidth;
		t.right += tabWidth;
	}
	port.setClipRect (savedClip);
}

void UMultiPane::clientSizeChanged (const URect& oldClient)
{
	// sizeToFit sets this flag around its frame change, so the panes keep the sizes it has just
	// measured.
	if (hasFlag (kLayoutSuspended))
		return;
	const int32 oldTabWidth = tabWidth;
	layoutTabs ();
	updateClientRect ();
	// A centred strip moves with the width even if the tabs keep theirs: from 400 to 500, a strip
	// of 240 moves from 80 to 130.
	if (tabWidth != oldTabWidth)
		invalidate ();
	else if (!(style & kNoPlatformTabs) && client.getWidth () != oldClient.getWidth ())
		invalidate ();
	// Needs the client rectangle updated above. Hidden panes get the same difference as the shown
	// one.
	const int32 dx = client.getWidth () - oldClient.getWidth ();
	const int32 dy = client.getHeight () - oldClient.getHeight ();
	// Iterates over a copy, so a change to the list during resizing does not upset the loop.
	std::vector<UView*> all (panes);
	for (UView* pane : all)
		applySizeMode (pane, dx, dy);
	notifyChanged (kClientSizeChanged);
}

void UMultiPane::sizeToFit (int32 marginX, int32 marginY)
{
	if (style & kSkipResize)
	{
		UView::sizeToFit (marginX, marginY);
		return;
	}
	if (panes.empty ())
		return;
	URect u (0, 0, getPaneCount () * tabWidth, 0);
	for (UView* pane : panes)
		u.unite (pane->getFrame ());
	URect r (frame);
	// A negative margin leaves its axis alone. With a frame right of 400, a client width of 384,
	// u.right of 500 and marginX 0, the new right is 400 + 500 - 384 + 8 = 524.
	if (marginY >= 0)
		r.bottom = frame.bottom + u.bottom + marginY - client.getHeight () + 8;
	if (marginX >= 0)
		r.right = frame.right + u.right + marginX - client.getWidth () + 8;
	if (r.equals (frame))
		return;
	// The earlier state is put back rather than cleared, so a suspension begun by a caller
	// survives.
	const bool wasSuspended = hasFlag (kLayoutSuspended);
	setFlag (kLayoutSuspended, true);
	if (UView* holder = getParent ())
		holder->setChildFrame (this, r, isVisible ());
	else
		setFrame (r, false);
	setFlag (kLayoutSuspended, wasSuspended);
}

//------------------------------------------------------------------------
// The skin's "multipane": its style words; the children become panes.
//------------------------------------------------------------------------
namespace
{

// The null entry ends the table.
const StyleWord kMultiPaneStyleWords[] = {{"tabsTop", UMultiPane::kTabsTop},
                                          {"tabsBottom", UMultiPane::kTabsBottom},
                                          {"hideTabs", UMultiPane::kHideTabs},
                                          {"hideFrame", UMultiPane::kHideFrame},
                                          {"skipResize", UMultiPane::kSkipResize},
                                          {"respectValue", UMultiPane::kRespectValue},
                                          {"noPlatformTabs", UMultiPane::kNoPlatformTabs},
                                          {nullptr, 0}};

UView* makeMultiPane (UIWizard&, FViewNode* node, IController*, UValue* value, const URect& rect)
{
	uint64 words = 0;
	getStyleAttribute (node->attributes, "style", kMultiPaneStyleWords, words);
	auto* pane = new UMultiPane (rect, int32 (words));
	// Without a value the pane switches by tabs and keys alone. setValue takes its own reference.
	if (value)
		pane->setValue (value);
	return pane;
}

// The constant exists for its initializer, which registers the constructor during static
// initialization.
const bool multiPaneRegistered = registerSkinViewConstructor (kTagMultipane, makeMultiPane);

} // namespace
