/*
 * Runs a section through its closed, opening, open and closing states. expand and collapse either
 * finish within the call or start an animation whose steps arrive in setAnimatedValue; a closing
 * with content ends in finishClosing both ways. An opening sets expanded as soon as it starts,
 * while a closing sets collapsing and clears expanded only at its end. Content in the tree carries
 * two references, the section's and the tree's, so taking it out needs removeView and then a
 * release. stateChanged carries the new state to the value and the parent, and updateFrom brings
 * the value's changes back in.
 */
#include "ui/views/uexpandview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/viewnodes.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "values/uvalue.h"
#include "ui/views/ucurtain.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <utility>

MetaClass UExpandView::metaClass (
    "UExpandView", [] () -> FUnknown* { return static_cast<FObject*> (new UExpandView); }, nullptr, &UView::metaClass,
    1);

namespace
{

// Handed to the animator with each animation and given back to setAnimatedValue, which tells an
// opening step from a closing one by them.
constexpr int32 kOpeningTag = 0;
constexpr int32 kClosingTag = 1;

// Switches the UI controller's animations off for a scope.
struct NoAnimationsScope
{
	// Must stay declared before was, whose initialiser reads it: members are initialised in the
	// order of their declaration.
	UController* controller = UController::instance ();
	bool was = controller ? controller->areAnimationsOn () : false;
	NoAnimationsScope ()
	{
		if (controller)
			controller->setAnimationsOn (false);
	}
	// Puts the saved setting back instead of simply switching on. In nested scopes the inner one
	// has saved false and restores false, so animations stay off until the outermost scope ends.
	~NoAnimationsScope ()
	{
		if (controller)
			controller->setAnimationsOn (was);
	}
};

// Depth first, a section ahead of the ones nested inside it. The view passed in is not tested
// itself, only what lies below it.
void collectSections (UView* view, std::vector<UExpandView*>& out)
{
	for (UView* child : view->getChildren ())
	{
		// The type test is what makes the static_cast in the next line valid.
		if (child->isTypeOf ("UExpandView", true))
			out.push_back (static_cast<UExpandView*> (child));
		collectSections (child, out);
	}
}

} // namespace

//------------------------------------------------------------------------
// FocusIndexPathRestorer
//------------------------------------------------------------------------
FocusIndexPathRestorer::FocusIndexPathRestorer (UView* section) : section (section)
{
	UDesktop* desktop = UDesktop::instance ();
	UView* focus = desktop ? desktop->getFocusView () : nullptr;
	// A focus outside the section leaves the path empty, so restoring does not pull the focus in
	// from elsewhere.
	if (!focus || !focus->hasAncestor (section))
		return;
	// Climbs from the focus to the section and inserts at the front, so the path reads from the
	// section downwards. A focus view that is child 1 of child 0 of the section's child 1 gives
	// {1, 0, 1}.
	for (UView* v = focus; v && v != section; v = v->getParent ())
		path.insert (path.begin (), v->getParent ()->indexOfChild (v));
}

void FocusIndexPathRestorer::restore ()
{
	if (path.empty ())
		return;
	UView* reached = section;
	for (int32 index : path)
	{
		// A view without children ends the walk early, and an index that leads nowhere falls back
		// to the first child, so the focus lands as deep as the rebuilt tree still allows.
		if (reached->countChildren () == 0)
			break;
		UView* next = reached->getChildAt (index);
		reached = next ? next : reached->getFirstChild ();
	}
	// With no subviews at all the walk never leaves the section, and the section does not take the
	// focus itself.
	if (reached != section)
		reached->takeFocus ();
}

//------------------------------------------------------------------------
// UExpandView
//------------------------------------------------------------------------
UExpandView::UExpandView (const URect& frame, int32 flags, const char16* title, const char8* identifier,
                          UValue* value)
: UExpandView (frame, flags, title, nullptr, nullptr, nullptr, value, identifier)
{
}

UExpandView::UExpandView (const URect& frame, int32 flags, const char16* title, const char8* headerName,
                          const char8* contentName, IController* controller, UValue* value, const char8* identifier)
: UView (frame, title), flags (flags), identifier (identifier ? identifier : ""),
  headerTemplate (headerName ? headerName : ""), contentTemplate (contentName ? contentName : ""),
  controller (controller), value (value)
{
	// Reads flags through vertical, so it needs the member initialisers done. A vertical section
	// with the frame (0, 0, 200, 20) gets 20; buildHeaderView replaces this by the built header's
	// own extent.
	headerExtent = extentOf (frame);
	if (controller)
		controller->addRef ();
	if (value)
	{
		value->addRef ();
		value->addDependent (this);
	}
}

// Members not listed, such as the header view, the extent value, the curtain and the focus
// restorer, start from their defaults.
UExpandView::UExpandView (const UExpandView& other)
: UView (other), flags (other.flags), headerExtent (other.headerExtent), identifier (other.identifier),
  headerTemplate (other.headerTemplate), contentTemplate (other.contentTemplate), controller (other.controller),
  value (other.value)
{
	if (controller)
		controller->addRef ();
	if (value)
	{
		value->addRef ();
		value->addDependent (this);
	}
}

UExpandView::~UExpandView ()
{
	// The animator was given this section as owner and target, so its animations end before any
	// member goes.
	UAnimator::removeAnimations (this);
	setExtentValue (nullptr);
	if (curtain)
		std::exchange (curtain, nullptr)->release ();
	// A section that goes puts no focus anywhere.
	delete focusRestorer;
	if (value)
	{
		// Unhooked before the release, so a value that goes with it no longer finds the section
		// among its dependents.
		value->removeDependent (this);
		value->release ();
	}
	// The section's own reference; the tree's goes with the subviews.
	if (content)
		content->release ();
	if (controller)
		controller->release ();
}

// Lays nothing out: an open section keeps its size until the new value changes or the section is
// opened again.
void UExpandView::setExtentValue (UValue* newValue)
{
	// Without this test, setting the same value again could release its last reference before it
	// is counted anew.
	if (newValue == extentValue)
		return;
	if (extentValue)
	{
		extentValue->removeDependent (this);
		extentValue->release ();
	}
	extentValue = newValue;
	if (extentValue)
	{
		extentValue->addRef ();
		extentValue->addDependent (this);
	}
}

tresult UExpandView::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		// The animation interface is the second base, so the cast yields that base's own address.
		// The reference added here belongs to the caller.
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

void UExpandView::setContentView (UView* newContent)
{
	if (newContent == content)
		return;
	if (content)
	{
		// Content in the tree loses both references, the tree's here and the section's own after
		// it; content kept outside the tree has only the latter.
		if (content->getParent () == this)
		{
			removeView (content);
			content->release ();
		}
		content->release ();
	}
	content = newContent;
	if (content && expanded)
	{
		// setExpanded returns early when the state already matches, so the flag is cleared to make
		// it lay out the new content. The parent therefore hears expandStateChanged although the
		// section was open before.
		expanded = false;
		setExpanded (true);
	}
}

// The near edge stays and the far one moves: vertical, (0, 20, 200, 100) with extent 30 becomes
// (0, 20, 200, 50).
void UExpandView::setExtent (URect& r, int32 extent) const
{
	if (vertical ())
		r.bottom = r.top + extent;
	else
		r.right = r.left + extent;
}

void UExpandView::addExtentValue (URect& r) const
{
	if (extentValue)
		setExtent (r, std::max (extentValue->getValue (), 0));
}

void UExpandView::fitExtent (int32 extent)
{
	URect r (frame);
	setExtent (r, extent);
	if (parent)
		parent->setChildFrame (this, r, true);
	else
		setFrame (r, true);
}

void UExpandView::fitAlongAxis ()
{
	int32 extent = headerExtent;
	// Kept content outside the tree does not count. A header of 20 and content of 80 give 100;
	// with kReplacesHeader, content of 80 at the origin gives 80.
	if (content && content->getParent () == this)
		extent = (flags & kReplacesHeader) ? extentOf (content->getFrame ()) + (vertical () ? content->getFrame ().top : content->getFrame ().left)
		                                   : headerExtent + extentOf (content->getFrame ());
	fitExtent (extent);
}

UView* UExpandView::buildTemplate (const std::string& name)
{
	// Null without a name or a controller, which buildHeaderView, expand and setExpanded take as
	// nothing to show.
	if (name.empty () || !controller)
		return nullptr;
	return UBaseView::takeStripped (UIWizard::current ().createTemplateView (name.c_str (), controller));
}

void UExpandView::buildHeaderView ()
{
	if (headerView)
		return;
	UView* made = buildTemplate (headerTemplate);
	if (!made)
		return;
	if (made->getFrame ().isEmpty ())
		made->setFrame (URect (0, 0, frame.getWidth (), frame.getHeight ()), false);
	// The header's one reference goes to the tree and this member only borrows it. Wherever the
	// header is removed, a release and the clearing of the member must follow.
	headerView = made;
	// Index 0 keeps the header ahead of content already in the tree, as when a replaced header
	// comes back for a closing.
	insertView (0, made);
	headerExtent = extentOf (made->getFrame ());
}

void UExpandView::addContentToTree ()
{
	// The test keeps the tree's reference from being added twice; content must not be null here.
	if (content->getParent () == this)
		return;
	content->addRef (); // the tree's reference; the section keeps its own
	addView (content);
}

// Works from the content's present frame, so the content has to have its size first. Vertical,
// with a header of 20 and content of 200 by 80 in a section 200 wide, the result is (0, 20, 200,
// 100); an extent value of 50 makes it (0, 20, 200, 70).
URect UExpandView::contentRect () const
{
	URect r (content->getFrame ());
	if (!(flags & kReplacesHeader))
		r.moveTo (vertical () ? Point (0, headerExtent) : Point (headerExtent, 0));
	if (vertical ())
	{
		// Both bits must be set in both views; then the content ends at the section's present
		// lower edge instead of at its own extent.
		if ((getSizeMode () & 0xA00) == 0xA00 && (content->getSizeMode () & 0xA00) == 0xA00)
			r.bottom = frame.getHeight ();
		r.right = r.left + frame.getWidth ();
	}
	else
	{
		if ((getSizeMode () & 0x500) == 0x500 && (content->getSizeMode () & 0x500) == 0x500)
			r.right = frame.getWidth ();
		r.bottom = r.top + frame.getHeight ();
	}
	// Applied last, so a set extent value wins over the content's own size and over the stretched
	// edge.
	addExtentValue (r);
	return r;
}

bool UExpandView::animationsAllowed (bool immediate) const
{
	// Without a UI controller nothing is animated, and expand and collapse finish within the call.
	UController* c = UController::instance ();
	return !immediate && !(flags & kNoAnimation) && c && c->areAnimationsOn ();
}

void UExpandView::stateChanged ()
{
	invalidate ();
	// On means different from the minimum, so a value of 3 in the range 0 to 5 already agrees with
	// an open section and stays 3. Callers set expanded first: when the change comes back through
	// updateFrom, the states match and it stops there.
	if (value && (value->getValue () != value->getMin ()) != expanded)
		value->setValueAndNotify (expanded ? value->getMax () : value->getMin ());
	if (parent)
	{
		auto message = IPtr<FMessage>::adopt (new FMessage ("expandStateChanged"));
		message->setObject ("View", this, false);
		parent->handleMessage (message.get ());
	}
}

void UExpandView::endFocusRestore ()
{
	// The member is cleared before the focus moves, so code that runs on the focus change finds no
	// restorer pending.
	if (FocusIndexPathRestorer* restorer = std::exchange (focusRestorer, nullptr))
	{
		restorer->restore ();
		delete restorer;
	}
}

bool UExpandView::expand (bool immediate)
{
	if (!isVisible () || UAnimator::isAnimating (this))
		return false;
	const bool wasCollapsing = collapsing;
	collapsing = false;
	// Content given in code or kept from the last closing is used again; the template is built
	// only when there is none.
	if (!content)
		content = buildTemplate (contentTemplate);
	if (!content)
		return false;
	// Holds the section until the end of the call, since stateChanged reaches the value and the
	// parent, and their reactions may give it up.
	auto keep = sharePtr (this);
	if (content->getFrame ().isEmpty ())
		content->setFrame (URect (0, 0, frame.getWidth (), frame.getHeight ()), false);
	addContentToTree ();
	if (isAttached ())
		content->sizeToFit (0, 0);
	// Taken after sizeToFit, because contentRect starts from the content's size.
	const URect r = contentRect ();
	scrollOpeningIntoView (r, animationsAllowed (immediate));
	if (animationsAllowed (immediate))
	{
		// An open section that is expanded again only changes its extent, so it runs from the
		// present size instead of from the header's.
		if (wasCollapsing || expanded)
			remeasure = true;
		takeCurtain (r);
		URect start (r);
		// A fresh opening sets the content to 0 along the axis, then animates its extent from the
		// header's to the opened one: 20 to 80 for a header of 20 and content of 80.
		int32 startValue = headerExtent;
		if (remeasure)
			startValue = extentOf (content->getFrame ());
		else
			setExtent (start, 0);
		if (!remeasure)
			content->setFrame (start, true);
		remeasure = false;
		if (curtain && curtain->getSnapshot ())
			curtain->setFrame (content->getFrame (), false);
		fitAlongAxis ();
		// Stored before the animation starts, because the steps compare themselves with it to find
		// the end.
		targetExtent = extentOf (r);
		UAnimator::animateSigmoid (this, kOpeningTag, kAnimationMs, this, startValue, targetExtent);
		delete focusRestorer;
		focusRestorer = new FocusIndexPathRestorer (this);
	}
	else
	{
		dropCurtain ();
		// Noted before the header may leave the tree and restored once the layout is final.
		FocusIndexPathRestorer restorer (this);
		content->setFrame (r, true);
		if ((flags & kReplacesHeader) && headerView)
		{
			removeView (headerView);
			headerView->release ();
			headerView = nullptr;
		}
		fitAlongAxis ();
		restorer.restore ();
		remeasure = false;
	}
	expanded = true;
	stateChanged ();
	return true;
}

void UExpandView::scrollOpeningIntoView (const URect& r, bool animated)
{
	UView* scroller = (flags & kNoScrollIntoView) ? nullptr : findAncestorOfClass ("UScrollView");
	if (!scroller || !content)
		return;
	// The section at its opened size, then compared with the scroll view's
	// frame in window coordinates.
	content->setFrame (r, true);
	sizeToFit (0, 0);
	URect section (frame);
	if (vertical ())
		section.right = section.left + r.getWidth ();
	else
		section.bottom = section.top + r.getHeight ();
	// The frame is in the parent's coordinates, so the parent does the conversion to the window.
	UPoint at (section.left, section.top);
	if (parent)
		parent->localToWindow (at);
	section.moveTo (Point (at.x, at.y));
	UPoint origin (0, 0);
	scroller->frameToWindow (origin);
	const URect visible (origin.x, origin.y, origin.x + scroller->getWidth (), origin.y + scroller->getHeight ());
	// The test covers the whole section, header included, while the rectangle scrolled to is the
	// content's, in the section's coordinates.
	if (!visible.containsRect (section))
		makeRectVisible (r, animated ? UScrollView::kAnimate : 0);
}

bool UExpandView::collapse (bool immediate)
{
	if (!isVisible () || collapsing || (flags & kAlwaysOpen) || !content)
		return false;
	auto keep = sharePtr (this);
	if (animationsAllowed (immediate))
	{
		// The header that the content replaced is built again now but stays closed; the last
		// closing step opens it.
		if ((flags & kReplacesHeader) && !headerTemplate.empty ())
		{
			buildHeaderView ();
			if (headerView)
				headerView->close ();
		}
		// Unlike expand, an animated closing may interrupt a running opening. It then starts from
		// the extent the content has reached.
		UAnimator::removeAnimations (this);
		dropCurtain ();
		// Set before the value goes to its minimum: updateFrom hears that change while expanded is
		// still true, and only this flag keeps it from closing a second time.
		collapsing = true;
		delete focusRestorer;
		focusRestorer = new FocusIndexPathRestorer (this);
		if (value && value->getValue () != value->getMin ())
			value->setValueAndNotify (value->getMin ());
		UAnimator::animateSigmoid (this, kClosingTag, kAnimationMs, this, extentOf (content->getFrame ()), headerExtent);
	}
	else
	{
		dropCurtain ();
		// Noted while the content is still in the tree; afterwards the path leads to what is left,
		// such as the header.
		FocusIndexPathRestorer restorer (this);
		finishClosing ();
		restorer.restore ();
	}
	invalidate ();
	return true;
}

void UExpandView::finishClosing ()
{
	if (content)
	{
		// Without a controller the template could not be built again, so such content is kept even
		// when kKeepContent is not set.
		if ((flags & kKeepContent) || !controller)
		{
			// Kept: out of the tree, the section's own reference stays.
			if (content->getParent () == this)
			{
				removeView (content);
				content->release ();
			}
			if (flags & kKeepContent)
				content->sizeToFit (0, 0);
		}
		else
		{
			if (content->getParent () == this)
			{
				removeView (content);
				content->release ();
			}
			// The controller hears this after the content has left the tree but before the section
			// gives up its own reference.
			auto reset = adoptPtr (new FMessage ("Reset State"));
			reset->setObject ("Parent", this, false);
			controller->handleMessage (reset.get ());
			std::exchange (content, nullptr)->release ();
		}
	}
	fitExtent (headerExtent);
	// Both flags change before stateChanged, which compares the value with expanded and whose
	// listeners may ask for the state.
	expanded = false;
	collapsing = false;
	stateChanged ();
}

// Neither asks for visibility nor scrolls, saves the focus or takes a curtain, so it also works on
// a section that is still being set up. A running animation is cut off.
bool UExpandView::setExpanded (bool open)
{
	if (!open && (flags & kAlwaysOpen))
		return false;
	if (open == expanded)
		return false;
	UAnimator::removeAnimations (this);
	if (!content)
		content = buildTemplate (contentTemplate);
	if (!content)
	{
		// Nothing to show: only the state changes.
		expanded = open;
		stateChanged ();
		return true;
	}
	if (open)
	{
		expanded = true;
		addContentToTree ();
		content->setFrame (contentRect (), false);
		fitAlongAxis ();
		stateChanged ();
	}
	else
		finishClosing ();
	return true;
}

bool UExpandView::setExpanded (bool open, bool group, bool openOthers)
{
	if (!group)
		return open ? expand (false) : collapse (false);
	UView* container = findGroup ();
	if (!container)
		return false;
	std::vector<UExpandView*> sections;
	collectSections (container, sections);
	for (UExpandView* section : sections)
	{
		// With open set and openOthers not, three sections in the states closed, open, open end as
		// open, closed, closed when this is the first.
		const bool wanted = section == this ? open : openOthers;
		if (wanted)
			section->expand (false);
		else
			section->collapse (false);
	}
	// True means that a group was found. A section that refuses, for instance because it is
	// animating, does not change the answer.
	return true;
}

void UExpandView::toggle (bool open)
{
	UController* c = UController::instance ();
	const int32 modifiers = c ? c->getModifiers () : 0;
	// Tested first, so command wins when both keys are down. A plain opening goes through the
	// group and therefore does nothing without a container, while a plain closing needs none.
	if (modifiers & kCommandModifier)
		setExpanded (open, false, false);
	else if (modifiers & kOptionModifier)
		setExpanded (open, true, open);
	else if (open)
		setExpanded (true, true, false);
	else
		setExpanded (false, false, false);
}

UView* UExpandView::findGroup () const
{
	// One message serves the whole climb, which starts at the parent. Only the answer 1 counts,
	// not just any other than 0.
	auto message = IPtr<FMessage>::adopt (new FMessage ("UExpandViewAware"));
	for (UView* v = parent; v != nullptr; v = v->getParent ())
		if (v->handleMessage (message.get ()) == 1)
			return v;
	return nullptr;
}

// Appends to out without clearing it, so entries already there count towards the answer, as does
// this section when it lies in the container.
bool UExpandView::hasSiblings (std::vector<UExpandView*>& out, UView* container) const
{
	if (!container)
		container = findGroup ();
	if (container)
		collectSections (container, out);
	return out.size () > 1;
}

bool UExpandView::setAnimatedValue (int32 tag, double v)
{
	if (!content)
		return false;
	// A closing step that arrives after the section has closed is answered but changes nothing.
	if (tag == kClosingTag && !expanded)
		return true;
	auto keep = sharePtr (this);
	// Rounds to the nearest pixel: 79.5 gives 80 and 20.4 gives 20.
	const int32 extent = (int32)(v + 0.5);
	URect r (content->getFrame ());
	setExtent (r, extent);
	content->setFrame (r, true);
	if (tag == kOpeningTag && curtain && curtain->getSnapshot ())
		curtain->setFrame (content->getFrame (), false);
	fitAlongAxis ();
	// Because of the rounding, a closing towards 20 may end a little before the animation does.
	// Content of 15 under a header of 20 ends with its first step.
	if (tag == kClosingTag && extent <= headerExtent)
	{
		if ((flags & kReplacesHeader) && headerView)
			headerView->open ();
		finishClosing ();
		// Runs after finishClosing, so the focus is looked up in the tree as it will stay.
		endFocusRestore ();
	}
	else if (tag == kOpeningTag)
	{
		// A fresh opening starts at the header's extent, so the replaced header leaves with the
		// first step.
		if ((flags & kReplacesHeader) && headerView && extent >= headerExtent)
		{
			removeView (headerView);
			headerView->release ();
			headerView = nullptr;
		}
		if (extent >= targetExtent)
		{
			dropCurtain ();
			endFocusRestore ();
		}
	}
	invalidate ();
	return true;
}

void UExpandView::takeCurtain (const URect& r)
{
	dropCurtain ();
	if (!content || r.isEmpty () || !isAttached ())
		return;
	// The content at its opened size, the section around it, for the
	// picture; the opening then starts from its first extent.
	const URect was (content->getFrame ());
	content->setFrame (r, false);
	fitAlongAxis ();
	auto picture = IPtr<UBitmap>::adopt (content->createSnapshot (false));
	// Only the content goes back to its old frame here; the section's own frame is put right by
	// fitAlongAxis in expand.
	content->setFrame (was, false);
	if (!picture)
		return;
	if (!curtain)
		curtain = new UCurtainView;
	curtain->setSnapshot (picture.get ());
	curtain->setFrame (content->getFrame (), false);
}

// Only the picture goes. The curtain itself stays for the next opening, and getCurtain answers
// null meanwhile.
void UExpandView::dropCurtain ()
{
	if (curtain)
		curtain->setSnapshot (nullptr);
}

UCurtainView* UExpandView::getCurtain () const
{
	return curtain && curtain->getSnapshot () ? curtain : nullptr;
}

void UExpandView::draw (const URect& area)
{
	UView::draw (area);
	UCurtainView* shown = getCurtain ();
	if (!shown)
		return;
	// The picture's top left part, as far as the content has grown.
	UBitmap* picture = shown->getSnapshot ();
	const URect place (shown->getFrame ());
	// Drawn one to one, never stretched: with a picture of 200 by 80 and content grown to (0, 20,
	// 200, 50), the top 30 rows appear there.
	const int32 w = std::min (place.getWidth (), picture->getWidth ());
	const int32 h = std::min (place.getHeight (), picture->getHeight ());
	if (w <= 0 || h <= 0)
		return;
	UDrawPort port (this);
	port.drawBitmapRect (picture, URect (0, 0, w, h), URect (place.left, place.top, place.left + w, place.top + h), 0);
}

void UExpandView::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == static_cast<CmObject*> (extentValue))
	{
		if (message == 2)
		{
			extentValue->removeDependent (this);
			extentValue = nullptr; // it is going
		}
		else if (message == 1 && expanded && !collapsing)
		{
			// Makes expand start from the present extent. When expand refuses, the flag is cleared
			// again, or the next ordinary opening would be taken for a change of size.
			remeasure = true;
			if (!expand (false))
				remeasure = false;
		}
		return;
	}
	if (sender == nullptr || sender != static_cast<CmObject*> (value))
		return;
	if (message == 2)
	{
		value->removeDependent (this);
		value = nullptr; // it is going: its last reference is gone
		return;
	}
	if (message == 1)
	{
		const bool wanted = value->getValue () != value->getMin ();
		// Equal states are the echo of stateChanged, and a closing under way is left to finish.
		// Otherwise a visible section tries expand or collapse first and falls back to the direct
		// change when they refuse.
		if (wanted == expanded || collapsing)
			return;
		// Not visible (a rack being set up): at once; else as the user would.
		if (!isVisible () || !(wanted ? expand (false) : collapse (false)))
			setExpanded (wanted);
	}
}

bool UExpandView::onMouseDown (const UPoint& where)
{
	if (UAnimator::isAnimating (this))
		return false;
	if (UView::onMouseDown (where))
		return true;
	UDesktop* desktop = UDesktop::instance ();
	if (desktop && desktop->getEditingView ())
		return false;
	const int32 along = vertical () ? where.y : where.x;
	// The position is relative to the section, so a header of 20 takes 0 to 19. The click counts
	// as handled even when toggle changes nothing.
	if ((flags & kHeaderClicks) && along >= 0 && along < headerExtent)
	{
		toggle (!expanded);
		return true;
	}
	return false;
}

bool UExpandView::attached (UView* newParent)
{
	bool result = UView::attached (newParent);
	// Lasts until the end of attached, so openings that the value sets off from here are not
	// animated either.
	NoAnimationsScope still;
	// A content template may hold a section that opens when attached and
	// names the template again: each opening attaches the next one, so the
	// nesting is bounded (skins come from outside).
	static int32 nesting = 0;
	constexpr int32 kMaxNesting = 16;
	// From this depth on a section is attached with neither header nor content, which ends the
	// chain.
	if (nesting >= kMaxNesting)
		return result;
	// A guard object, so the count goes down again on each way out.
	struct Nest
	{
		Nest () { nesting++; }
		~Nest () { nesting--; }
	} nest;
	if (!headerTemplate.empty ())
		buildHeaderView ();
	if ((flags & (kOpenOnAttach | kAlwaysOpen)) && !expanded)
		if (!value || value->getValue () != value->getMin () || (flags & kAlwaysOpen))
			setExpanded (true);
	if (value && value->isEditing ())
	{
		value->setEditing (false);
		value->notifyTarget ();
	}
	if (value && !collapsing)
	{
		// The value has the last word: one that is on opens a section without kOpenOnAttach too.
		// An always open section is left out, as its value was set from its state above.
		const bool wanted = value->getValue () != value->getMin ();
		if (wanted != expanded && !(flags & kAlwaysOpen))
			setExpanded (wanted);
	}
	return result;
}

bool UExpandView::detached (UView* oldParent)
{
	UAnimator::removeAnimations (this);
	// No further step will come after the animations are removed, so a closing under way is
	// completed here.
	if (collapsing)
		finishClosing ();
	return UView::detached (oldParent);
}

//------------------------------------------------------------------------
// The skin's "expandable": header ("base") and content ("expandtemplate")
// templates with the builder's controller, the value of the element's
// name, the style words and the storage "id".
//------------------------------------------------------------------------
namespace
{

UView* makeExpandView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	auto* expandable = static_cast<FExpandViewNode*> (node);
	// The section counts the controller and the values itself, which is why the sizer's reference
	// from findValue can end with its IPtr.
	auto* section = new UExpandView (rect, (int32)expandable->style, nullptr, expandable->base.c_str (),
	                                 expandable->expandTemplate.c_str (), controller, value, expandable->id.c_str ());
	// A second value, the "sizer", is the content's extent.
	if (!expandable->sizer.empty ())
		if (IPtr<UValue> sizer = IPtr<UValue>::adopt (wizard.findValue (expandable->sizer.c_str (), controller)))
			section->setExtentValue (sizer.get ());
	return section;
}

// The constant exists for its initialiser, which registers the constructor during static
// initialisation.
const bool expandViewRegistered = registerSkinViewConstructor (kTagExpandable, makeExpandView);

} // namespace
