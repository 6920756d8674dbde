/*
 * A change of the value arrives in updateFrom and ends in a change of children: UAlternateView
 * opens one of the children it already has, while UExchangeableView drops its child and builds
 * another from a skin template. UVisibiltySwitchControl works the other way round, from being
 * opened or closed to setting its value. Both switching views also run their switch from attached,
 * because fading and asking the parent for room need a place in a window. Under kResizeSetsValue a
 * new size of the view picks a value, which comes back through updateFrom as a switch. Static
 * registrations let skin elements create the views.
 */
#include "ui/views/uswitchviews.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/utaglist.h"
#include "ui/skins/viewnodes.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "values/valueflags.h"
#include "ui/views/ubaseview.h"
#include "ui/views/ucrossfade.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

DEFINE_FCLASS (UAlternateView, &UControl::metaClass, 1);
DEFINE_FCLASS (UExchangeableView, &UControl::metaClass, 1);
DEFINE_FCLASS (UVisibiltySwitchControl, &UControl::metaClass, 1);

namespace
{

// Whether a switch may cross-fade: the animation switch on, the view
// attached to a window that is open.
bool mayFade (UView* view)
{
	UController* controller = UController::instance ();
	if (!controller || !controller->areAnimationsOn () || !view->isAttached ())
		return false;
	UWindow* window = view->getWindow ();
	return window && window->isOpen ();
}

// Null when there is no desktop or nothing has the focus; focusInside takes that null as "not
// inside".
UView* desktopFocus ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->getFocusView () : nullptr;
}

// The container counts as inside itself, so a child that holds the focus directly is found as well
// as one of its descendants.
bool focusInside (const UView* container, const UView* focus)
{
	return focus && (focus == container || focus->hasAncestor (container));
}

void focusFirstBelow (UView* view)
{
	// When nothing below the view can take the focus, the focus is left as it is.
	UFindFocusFilter filter;
	if (UView* next = view->findFirstFocusable (&filter))
		next->takeFocus ();
}

// Goes from the nearest ancestor outwards, since the fit of each one depends on the size its child
// has just taken.
void fitAncestors (UView* view)
{
	for (UView* up = view->getParent (); up; up = up->getParent ())
		up->sizeToFit (0, 0);
}

} // namespace

//------------------------------------------------------------------------
// UAlternateView
//------------------------------------------------------------------------
UAlternateView::UAlternateView (const URect& frame, UValue* value, uint32 style)
: UControl (frame, nullptr, value, style)
{
	// switchChildren leaves the enabled state alone under this style, so it is set once here
	// whatever the value's own state is.
	if (style & kAlwaysActive)
		setEnabled (true);
	if (style & kResizeToChild)
		setFlag (kLayoutShownOnly, true);
}

// attachedOnce starts as false again in a copy, so the copy runs its own first switch when it is
// attached.
UAlternateView::UAlternateView (const UAlternateView& other) : UControl (other)
{
	// A copy lists no subviews (the view part copies none), so it records
	// no child frames either.
}

UAlternateView::~UAlternateView ()
{
	// A fade may still be running for this view, and the animator must not keep working on a
	// destroyed one.
	UAnimator::removeAnimations (this);
}

// The result is not checked against the children: -1 or an index past the end matches none of
// them, and switchChildren then hides all (or shows the last under kLimitLast). With a minimum of
// 1, the value 3 gives index 2.
int32 UAlternateView::targetIndex () const
{
	const int32 count = countChildren ();
	if (!value)
		return -1;
	// The product is cut to a whole number: 4 children at 0.49 give 1.96, so index 1. At 1.0 the
	// product is 4, one too many, which is why it is held at count - 1; without children that
	// limit yields -1.
	if (style & kUseNormalized)
		return std::min ((int32)(count * value->getNormalized ()), count - 1);
	// Children count from the value's minimum.
	return value->getValue () - value->getMin ();
}

UView* UAlternateView::getCurrentChild () const
{
	for (UView* child : subviews)
		if (child->isShown ())
			return child;
	return nullptr;
}

// Only the value is set here; the children switch when the value reports its change to updateFrom.
bool UAlternateView::selectChild (int32 index, bool notify)
{
	// Fewer than two children would make the divisor count - 1 zero or negative.
	const int32 count = countChildren ();
	if (count < 2 || !value)
		return false;
	// Index 1 of 3 children gives 0.5, which on a value from 0 to 2 is 1.
	float position = (float)index / (float)(count - 1);
	if ((style & kLimitLast) && index > value->getMax () / (count - 1))
		position = 1.0f;
	value->setNormalizedAndNotify (position, notify);
	return true;
}

void UAlternateView::fitWithAncestors ()
{
	sizeToFit (0, 0);
	if (style & kResizeParents)
		fitAncestors (this);
}

// Order matters here: the fade starts while the old child is still visible, the focus is read
// before any child is closed, the resizing waits until the new child is open, and the focus moves
// last.
void UAlternateView::switchChildren ()
{
	if (!value)
		return;
	// The view is enabled and disabled along with its value. The call names UView's version, so
	// UControl's is not run.
	if (!(style & kAlwaysActive))
		UView::setEnabled (value->isEnabled ());
	const int32 target = targetIndex ();
	if ((style & kAnimated) && mayFade (this))
		UAnimator::crossFadeView (this, kFadeMs);
	// Taken before the loop, because closing a child can take the focus away and the check below
	// would miss it.
	UView* focus = desktopFocus ();
	bool focusHidden = false;
	UView* shown = nullptr;
	for (int32 i = 0; i < countChildren (); i++)
	{
		UView* child = getChildAt (i);
		if (i == target)
		{
			child->open ();
			child->setEnabled (true);
			shown = child;
		}
		else
		{
			// Must be asked before close, after which the child no longer counts as shown.
			if (child->isShown () && focusInside (child, focus))
				focusHidden = true;
			child->close ();
			child->setEnabled (false);
		}
	}
	// With 3 children and the value 7 from a minimum of 0, no index matches and the loop has
	// closed them all, so the last one is opened again. If it held the focus, focusHidden is set
	// and the focus goes back into it below.
	if ((style & kLimitLast) && !shown && countChildren () > 0)
	{
		shown = getLastChild ();
		shown->open ();
		shown->setEnabled (true);
	}
	if (style & kResizeToChild)
		fitWithAncestors ();
	// Without a window or a parent there is nobody to ask; the first attachment runs the switch
	// again and catches up.
	if ((style & kRequestParentResize) && shown && getWindow () && parent)
	{
		// The parent is asked for the room of the shown child.
		URect wanted (frame.left, frame.top, frame.left + shown->getFrame ().getWidth (),
		              frame.top + shown->getFrame ().getHeight ());
		parent->setChildFrame (this, wanted, true);
	}
	if (focusHidden && shown)
		focusFirstBelow (this);
}

void UAlternateView::updateFrom (CmObject* sender, int32 message)
{
	// Messages from objects other than the value end here and do not reach UControl. The cast
	// makes both sides the same pointer type before they are compared.
	if (!sender || sender != static_cast<CmObject*> (value))
		return;
	if (message == UValueFlags::kValueChanged)
		switchChildren ();
	else
		UControl::updateFrom (sender, message);
}

int32 UAlternateView::handleMessage (FMessage* message)
{
	// Wheel messages are turned down before the shown child sees them, so a child that would take
	// them does not get them through this view.
	if (!message || message->hasId ("Wheel"))
		return 0;
	if (UView* current = getCurrentChild ())
		return current->handleMessage (message);
	return UControl::handleMessage (message);
}

bool UAlternateView::insertView (int32 index, UView* view)
{
	// Recorded before the insertion, since the insertion and the switch after it can change the
	// frame, and childForSize needs the size the child came with.
	if (view && (style & kResizeSetsValue))
		childFrames.push_back ({view, view->getFrame ()});
	if (!UControl::insertView (index, view))
	{
		// The record was pushed last, so popping removes exactly that one; otherwise it would
		// point to a view that is not a child.
		if (view && (style & kResizeSetsValue))
			childFrames.pop_back ();
		return false;
	}
	// Run for each child added, so the visible child is right at every stage of building up the
	// view: a new child that is not the target is closed at once.
	switchChildren ();
	return true;
}

bool UAlternateView::removeView (UView* view)
{
	// The records hold plain pointers, so the entry has to go before the caller can release the
	// view. Nothing is switched here; the next change of the value does that.
	childFrames.erase (std::remove_if (childFrames.begin (), childFrames.end (),
	                                   [view] (const RecordedFrame& r) { return r.child == view; }),
	                   childFrames.end ());
	return UControl::removeView (view);
}

const URect* UAlternateView::recordedFrameOf (const UView* child) const
{
	for (const RecordedFrame& r : childFrames)
		if (r.child == child)
			return &r.frame;
	return nullptr;
}

// Example with recorded sizes 50x20, 100x40 and 200x80: in a view of 120x50 the first two fit with
// overlaps of 70 and 140, so index 1 wins. In a view of 30x10 none fits and the smallest sum, 70,
// gives index 0.
int32 UAlternateView::childForSize () const
{
	const URect area (0, 0, frame.getWidth (), frame.getHeight ());
	int32 best = -1, bestOverlap = 0, smallest = -1, smallestSum = 0;
	for (int32 i = 0; i < countChildren (); i++)
	{
		const UView* child = getChildAt (i);
		const URect* recorded = recordedFrameOf (child);
		if (!recorded)
			continue;
		const int32 sum = recorded->getWidth () + recorded->getHeight ();
		// Tracked before the test for fitting, because it is the fallback for when no child fits.
		// On equal sums the earlier child stays.
		if (smallest < 0 || sum < smallestSum)
			smallest = i, smallestSum = sum;
		if (!area.containsRect (*recorded))
			continue;
		// The form's own (recorded) frame, not the one it has now: the form
		// chosen last has the view's frame and so overlapped most at any
		// new size, and the view stuck to it once it had three forms.
		const int32 w = std::min (recorded->right, area.right) - std::max (recorded->left, area.left);
		const int32 h = std::min (recorded->bottom, area.bottom) - std::max (recorded->top, area.top);
		// The measure is width plus height, not an area. An empty overlap counts as 0 and can
		// never become the best.
		const int32 overlap = w > 0 && h > 0 ? w + h : 0;
		if (overlap > bestOverlap)
			best = i, bestOverlap = overlap;
	}
	return best >= 0 ? best : smallest;
}

void UAlternateView::clientSizeChanged (const URect& oldClient)
{
	// Without the style, a shown child or a record, the view resizes like an ordinary control. The
	// same goes for a size equal to the current child's record, which needs no new choice.
	const URect* recorded = (style & kResizeSetsValue) ? recordedFrameOf (getCurrentChild ()) : nullptr;
	const URect area (0, 0, frame.getWidth (), frame.getHeight ());
	if (!recorded || *recorded == area)
	{
		UControl::clientSizeChanged (oldClient);
		return;
	}
	const int32 index = childForSize ();
	if (index < 0)
		return;
	// Setting the value notifies its listeners, and one of them may drop the last reference to
	// this view while the lines below still use it.
	auto keep = sharePtr (this);
	selectChild (index, true);
	// Done after the switch, so the child now chosen gets the whole client area. It is looked up
	// anew and checked, since listeners have run in between.
	if (UView* chosen = getChildAt (index))
		chosen->setFrame (area, true);
	notifyChanged (kClientSizeChanged);
}

bool UAlternateView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	bool result = UControl::setChildFrame (child, newFrame, invalidate);
	// Hidden children may change their frames without effect; only the shown one decides the size
	// of the view.
	if (child && child->isShown () && (style & kResizeToChild))
		fitWithAncestors ();
	return result;
}

bool UAlternateView::constrainSize (URect& proposedClient)
{
	// The shown child sets the limits, so the sizes allowed can change with every switch.
	if (UView* current = getCurrentChild ())
		return current->constrainSize (proposedClient);
	return UControl::constrainSize (proposedClient);
}

bool UAlternateView::attached (UView* newParent)
{
	bool result = UControl::attached (newParent);
	// Switches made while the children were being added had no window, so they could neither fade
	// nor ask the parent for room. Later attachments keep the state as it is.
	if (!attachedOnce)
	{
		attachedOnce = true;
		switchChildren ();
	}
	return result;
}

bool UAlternateView::detached (UView* oldParent)
{
	UAnimator::removeAnimations (this);
	return UControl::detached (oldParent);
}

//------------------------------------------------------------------------
// UExchangeableView
//------------------------------------------------------------------------
UExchangeableView::UExchangeableView (const std::vector<std::string>& templates, const std::string& defaultTemplate,
                                      const URect& frame, UStringListValue* list, uint32 style,
                                      IController* controller, UIWizard* factory)
: UControl (frame, nullptr, list ? list : adoptPtr (new UStringListValue).get (), style), templates (templates),
  defaultTemplate (defaultTemplate), controller (controller), factory (factory)
{
	// Balanced by the release in the destructor; a null controller is allowed.
	if (controller)
		controller->addRef ();
	auto* names = static_cast<UStringListValue*> (value);
	// Only the counts are compared: a list with as many entries as there are templates keeps its
	// own strings, even if they differ from the template names.
	if (names->count () != (int32)templates.size ())
	{
		names->removeAll ();
		for (const std::string& name : templates)
			names->appendString (String (name.c_str ()).text16 ());
	}
}

UExchangeableView::UExchangeableView (const UExchangeableView& other)
: UControl (other), templates (other.templates), defaultTemplate (other.defaultTemplate),
  controller (other.controller), factory (other.factory)
{
	// The copy takes a reference of its own, since each destructor releases one.
	if (controller)
		controller->addRef ();
}

UExchangeableView::~UExchangeableView ()
{
	UAnimator::removeAnimations (this);
	if (controller)
		controller->release ();
}

// The new child is built before the old one is removed, so a fade still finds the old picture. A
// switch that yields no child empties the view and returns early, without resizing or moving the
// focus.
void UExchangeableView::exchange ()
{
	if (!value)
		return;
	// The style bits are this class's own: 0x10 is kAlwaysActive here but kLimitLast in
	// UAlternateView.
	if (!(style & kAlwaysActive))
		UView::setEnabled (value->isEnabled ());
	// Asked before the old child is removed, as the focus is lost with it. Focus on this view
	// itself stays where it is and does not count.
	const bool hadFocus = focusInside (this, desktopFocus ()) && desktopFocus () != this;
	const int32 index = value->getValue ();
	// The default serves only indexes outside the list. An index inside whose name is empty shows
	// nothing.
	const std::string& name =
	    index >= 0 && index < (int32)templates.size () ? templates[(size_t)index] : defaultTemplate;
	IPtr<UView> made;
	if (!name.empty ())
	{
		UIWizard& wizard = factory ? *factory : UIWizard::current ();
		made = IPtr<UView>::adopt (UBaseView::takeStripped (wizard.createTemplateView (name.c_str (), controller)));
	}
	if (!made)
	{
		removeAllViews ();
		return;
	}
	// Started only once the new child exists and while the old one is still in place.
	if ((style & kAnimated) && mayFade (this))
		UAnimator::crossFadeView (this, UAlternateView::kFadeMs);
	removeAllViews ();
	// detach below hands the reference over to this view, so a plain pointer is kept for the later
	// steps.
	UView* child = made.get ();
	// With this style the child keeps its template's size and the view fits itself to it;
	// otherwise the child is stretched to the view before it is added and goes on following its
	// size.
	if (style & kResizeToChild)
	{
		addView (made.detach ());
		sizeToFit (0, 0);
		if (style & kResizeParents)
			fitAncestors (this);
	}
	else
	{
		child->setFrame (URect (0, 0, getWidth (), getHeight ()), false);
		child->setSizeMode (kSizeModeMask);
		addView (made.detach ());
	}
	if ((style & kRequestParentResize) && getWindow () && parent)
	{
		// The type is tested before the cast, and the flag is set before the request so that it
		// already holds when the parent handles the new frame.
		if (parent->isTypeOf ("UBaseView", true))
			static_cast<UBaseView*> (parent)->setBaseFlag (UBaseView::kAlwaysResizeToContent, true);
		URect wanted (frame.left, frame.top, frame.left + child->getFrame ().getWidth (),
		              frame.top + child->getFrame ().getHeight ());
		parent->setChildFrame (this, wanted, true);
	}
	// Sent after the resizing, so the ancestors find the final frame. One message goes from parent
	// to parent until one of them answers -1.
	if (style & kNotifyParentsOnResize)
	{
		auto message = adoptPtr (new FMessage ("DescendantResized"));
		message->setObject ("DescendantView", this, false);
		for (UView* up = parent; up; up = up->getParent ())
			if (up->handleMessage (message.get ()) == -1)
				break;
	}
	if (hadFocus)
		focusFirstBelow (this);
}

void UExchangeableView::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || sender != static_cast<CmObject*> (value))
		return;
	if (message == UValueFlags::kValueChanged)
		exchange ();
	else
		UControl::updateFrom (sender, message);
}

int32 UExchangeableView::handleMessage (FMessage* message)
{
	if (!message || message->hasId ("Wheel"))
		return 0;
	return UControl::handleMessage (message);
}

bool UExchangeableView::attached (UView* newParent)
{
	bool result = UControl::attached (newParent);
	// A template may hold an exchangeable view that names it again: each
	// exchange attaches the next one, so the nesting is bounded (skins come
	// from outside).
	static int32 nesting = 0;
	// The counter is shared by all views of this class and counts exchanges running inside one
	// another; at 16 a newly attached view is left empty. A view that has a child is not rebuilt
	// when attached again, while an empty one tries again.
	if (countChildren () == 0 && nesting < kMaxNesting)
	{
		nesting++;
		exchange ();
		nesting--;
	}
	return result;
}

bool UExchangeableView::detached (UView* oldParent)
{
	UAnimator::removeAnimations (this);
	return UControl::detached (oldParent);
}

//------------------------------------------------------------------------
// UVisibiltySwitchControl
//------------------------------------------------------------------------
void UVisibiltySwitchControl::apply (uint32 onBit, uint32 offBit)
{
	if (!value)
		return;
	// With both words only the first acts, even when its condition fails.
	if (style & onBit)
	{
		if (value->getValue () < value->getMax ())
			value->setValueAndNotify (value->getMax ());
	}
	else if (style & offBit)
	{
		if (value->getValue () > value->getMin ())
			value->setValueAndNotify (value->getMin ());
	}
}

bool UVisibiltySwitchControl::open ()
{
	// Tested before UControl::open, after which the control would count as shown. Opening it a
	// second time therefore leaves the value alone.
	if (!isShown ())
		apply (kShowOn, kShowOff);
	return UControl::open ();
}

bool UVisibiltySwitchControl::close ()
{
	if (isShown ())
		apply (kHideOn, kHideOff);
	return UControl::close ();
}

//------------------------------------------------------------------------
// The skin control class "visible-switch": the value of the node's name,
// the words of its "style" and its frame.
//------------------------------------------------------------------------
namespace
{

// Finds whole words, with letters, digits and hyphens as word characters: "show-on" is not found
// in "show-only".
bool styleHasWord (const char8* text, const char8* word)
{
	if (!text)
		return false;
	const size_t length = std::strlen (word);
	// The search goes on one character after a failed match, so "show-only show-on" still finds
	// the second word.
	for (const char8* at = std::strstr (text, word); at; at = std::strstr (at + 1, word))
	{
		// The character before is read only if the match is not at the start of the text. The
		// casts are needed because isalnum is undefined for negative char values.
		const bool startsWord = at == text || !(std::isalnum ((unsigned char)at[-1]) || at[-1] == '-');
		const char8 after = at[length];
		if (startsWord && !(std::isalnum ((unsigned char)after) || after == '-'))
			return true;
	}
	return false;
}

UView* makeVisibilitySwitch (FControlNode* node, IController* controller)
{
	// findValue's reference is adopted, so it is released on every way out. Without a value there
	// is nothing to switch and no control is made.
	IPtr<UValue> value = IPtr<UValue>::adopt (UIWizard::current ().findValue (node->name.c_str (), controller));
	if (!value)
		return nullptr;
	const char8* words = node->getAttribute ("style");
	uint32 style = 0;
	if (styleHasWord (words, "show-on"))
		style |= UVisibiltySwitchControl::kShowOn;
	if (styleHasWord (words, "show-off"))
		style |= UVisibiltySwitchControl::kShowOff;
	if (styleHasWord (words, "hide-on"))
		style |= UVisibiltySwitchControl::kHideOn;
	if (styleHasWord (words, "hide-off"))
		style |= UVisibiltySwitchControl::kHideOff;
	int32 r[4] = {};
	node->getRect (r);
	return new UVisibiltySwitchControl (URect (r[0], r[1], r[2], r[3]), value.get (), style);
}

// The constant exists for its initializer, which registers the class during static initialization,
// before any skin is built.
const bool visibilitySwitchRegistered = registerControlClass ("visible-switch", makeVisibilitySwitch);

} // namespace

//------------------------------------------------------------------------
// The skin's "alternative": the value of the element's name and its style
// words; the element's children become the alternatives.
//------------------------------------------------------------------------
namespace
{

UView* makeAlternateView (UIWizard&, FViewNode* node, IController*, UValue* value, const URect& rect)
{
	// Unlike the exchangeable view, which makes a list of its own, this one needs a value from
	// outside.
	if (!value)
		return nullptr;
	// The cast relies on being registered for kTagAlternative alone. The node's style bits go
	// through unchanged and so must match UAlternateView::Styles.
	return new UAlternateView (rect, value, static_cast<FAlternateViewNode*> (node)->style);
}

const bool alternateViewRegistered = registerSkinViewConstructor (kTagAlternative, makeAlternateView);

} // namespace

//------------------------------------------------------------------------
// The skin's "exchangeable": the names of its "templatelist" resource (else
// of its "item" children), the list value of the element's name (a new one
// otherwise), its style words and the builder's controller.
//------------------------------------------------------------------------
namespace
{

UView* makeExchangeableView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value,
                             const URect& rect)
{
	auto* exchangeable = static_cast<FExchangeableViewNode*> (node);
	std::unique_ptr<UTagList> list;
	// The named resource comes first; the node's own items are read if no name is given, there is
	// no description, or the lookup finds nothing.
	if (!exchangeable->templateList.empty () && wizard.getDescription ())
		list.reset (wizard.getDescription ()->getTagList (exchangeable->templateList.c_str ()));
	if (!list)
		list.reset (UTagList::fromNode (*node));
	std::vector<std::string> names;
	// The order of the list fixes the value's indexes: the first name belongs to 0. Without any
	// list the loop does not run and the view has no templates.
	for (int32 i = 0; list && i < list->count (); i++)
		names.push_back (list->at (i).name);
	// A value of another type casts to null, and the view then makes its own list.
	auto* strings = value ? FCast<UStringListValue> (static_cast<FObject*> (value)) : nullptr;
	// No factory kept: the view outlives a build, so the current builder
	// serves each exchange.
	return new UExchangeableView (names, std::string (), rect, strings, exchangeable->style, controller, nullptr);
}

const bool exchangeableViewRegistered = registerSkinViewConstructor (kTagExchangeable, makeExchangeableView);

} // namespace
