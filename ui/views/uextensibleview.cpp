#include "ui/views/uextensibleview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/viewnodes.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/useparatorview.h"

#include <algorithm>

DEFINE_FCLASS (UExtensibleView, &UView::metaClass, 1);

namespace
{

constexpr const char8* kBaseViewRect = "BaseViewRect";
constexpr const char8* kExtBaseViewRect = "ExtBaseViewRect";
constexpr const char8* kExtendedViewRect = "ExtendedViewRect";
constexpr const char8* kExtendedSubViewAttributes = "ExtendedSubViewAttributes";
constexpr const char8* kDefSize = "defSize";
constexpr const char8* kAddedMembers = "AddedMembers";
constexpr const char8* kSeparatorExtBaseDelta = "SeparatorExtBaseDelta";
constexpr const char8* kSeparatorExtDelta = "SeparatorExtDelta";
constexpr int32 kMinimumBase = 10;
// Stored geometry comes from outside (window layouts, projects): rectangles
// beyond these coordinates and separator deltas beyond these sizes are not
// used, so no sum of them can overflow and no part grows without bound.
constexpr int32 kMaxStoredCoordinate = 1 << 20;
constexpr int32 kMaxSeparatorDelta = 1 << 16;

bool extensibleRectWithin (const URect& r, int32 limit)
{
	for (int32 v : {r.left, r.top, r.right, r.bottom})
		if (v < -limit || v > limit)
			return false;
	return true;
}

// Brackets the window's position and size updates; the window is redrawn
// whole at the end when asked.
struct CollectScope
{
	UWindow* window;
	bool was;
	bool redraw = false;
	explicit CollectScope (UView* view) : window (view->getWindow ()), was (window && window->isCollectingUpdates ())
	{
		if (window)
			window->collectUpdates (true);
	}
	~CollectScope ()
	{
		if (!window)
			return;
		window->collectUpdates (was);
		if (redraw)
			window->invalidate ();
	}
};

// Adds a delta coordinate by coordinate.
void addRectDelta (URect& r, const URect& delta)
{
	r.left += delta.left, r.top += delta.top, r.right += delta.right, r.bottom += delta.bottom;
}

// Replaces the entries of one set with a copy of the other's (the store
// operations share their array; a copy takes it over alone).
void copyAttributes (FAttributes& to, const FAttributes& from)
{
	to.clear ();
	auto copy = adoptPtr (new FAttributes (from));
	copy->storeAttributes (to);
}

} // namespace

UExtensibleView::UExtensibleView (const URect& frame, UValue* value, int32 flags, UView* base, IController* owner,
                                  const char8* name, int32 first, int32 second, int32 separator)
: UView (frame), flags (flags), baseView (base), controller (owner), templateName (name ? name : ""),
  separatorSize (separator), firstLimit (first), secondLimit (second)
{
	if (controller)
		controller->addRef ();
	if (baseView)
	{
		if (frame.isEmpty ())
		{
			if (baseView->getFrame ().isEmpty ())
				baseView->sizeToFit (0, 0);
			setFrame (URect (frame.left, frame.top, frame.left + baseView->getFrame ().getWidth (),
			                 frame.top + baseView->getFrame ().getHeight ()),
			          false);
		}
		baseView->setFrame (URect (0, 0, getWidth (), getHeight ()), false);
		baseView->setSizeMode (kSizeModeMask);
		addView (baseView);
	}
	if (flags & (kKeepState | kWithSeparator))
		setFlag (kRemembered, true);
	extensionValue = value;
	if (extensionValue)
	{
		extensionValue->addRef ();
		extensionValue->addDependent (this);
		if (extensionValue->getValue () > 0)
			extend ();
	}
	else
		extend ();
}

UExtensibleView::UExtensibleView (const UExtensibleView& other)
: UView (other), extensionValue (other.extensionValue), flags (other.flags), baseView (nullptr),
  controller (other.controller), templateName (other.templateName), separatorSize (other.separatorSize),
  firstLimit (other.firstLimit), secondLimit (other.secondLimit), sizeValue (other.sizeValue),
  skinBuilder (other.skinBuilder)
{
	// The copy has no subviews (as every copied view), so no base view.
	if (sizeValue)
	{
		sizeValue->addRef ();
		sizeValue->addDependent (this);
	}
	copyAttributes (storedState, other.storedState);
	copyAttributes (extensionState, other.extensionState);
	if (extensionValue)
	{
		extensionValue->addRef ();
		extensionValue->addDependent (this);
	}
	if (controller)
		controller->addRef ();
}

UExtensibleView::~UExtensibleView ()
{
	follow (nullptr);
	setSizeValue (nullptr, false);
	if (extensionValue)
	{
		extensionValue->removeDependent (this);
		extensionValue->release ();
	}
	if (controller)
		controller->release ();
}

bool UExtensibleView::isGrowing () const
{
	if (!(flags & kGrow))
		return false;
	UWindow* window = getWindow ();
	return !window || (!window->isMaximized () && window->getWindowType () != UWindow::kFullScreenWindow);
}

UView* UExtensibleView::getExtension () const
{
	for (UView* child : subviews)
		if (child != baseView && !child->isTypeOf ("USeparatorView", true))
			return child;
	return nullptr;
}

UView* UExtensibleView::getSeparator () const
{
	for (UView* child : subviews)
		if (child->isTypeOf ("USeparatorView", true))
			return child;
	return nullptr;
}

void UExtensibleView::storeRect (const char8* key, const URect& r)
{
	URect copy (r);
	storedState.removeAttribute (key);
	storedState.storeObject (key, &copy);
}

bool UExtensibleView::loadRect (const char8* key, URect& r)
{
	if (!storedState.getSubAttributes (key))
		return false;
	URect stored;
	if (!storedState.loadObject (key, &stored) || !extensibleRectWithin (stored, kMaxStoredCoordinate))
		return false;
	r = stored;
	return true;
}

UView* UExtensibleView::buildExtension ()
{
	if (templateName.empty ())
		return nullptr;
	UIWizard& builder = skinBuilder ? *skinBuilder : UIWizard::current ();
	return UBaseView::takeStripped (builder.createTemplateView (templateName.c_str (), controller));
}

void UExtensibleView::extend ()
{
	if (!controller || countChildren () > 1 || !baseView)
		return;
	storeRect (kBaseViewRect, baseView->getFrame ());
	UView* extension = buildExtension ();
	if (!extension)
		return;
	auto keep = sharePtr (this);
	CollectScope collect (this);
	const bool growing = isGrowing ();
	collect.redraw = growing;

	// The stored geometry when it still fits, else computed anew.
	URect ext (extension->getFrame ());
	URect base (baseView->getFrame ());
	bool stored = false;
	if (flags & kKeepState)
	{
		URect storedBase, storedExt;
		if (loadRect (kExtBaseViewRect, storedBase) && loadRect (kExtendedViewRect, storedExt) &&
		    !storedBase.isEmpty () && !storedExt.isEmpty ())
		{
			const int32 across = verticalAxis () ? baseView->getFrame ().getWidth () : baseView->getFrame ().getHeight ();
			const int32 storedAcross = verticalAxis () ? storedBase.getWidth () : storedBase.getHeight ();
			const int32 client = verticalAxis () ? getHeight () : getWidth ();
			URect delta;
			if ((flags & kWithSeparator) && loadRect (kSeparatorExtBaseDelta, delta) &&
			    extensibleRectWithin (delta, kMaxSeparatorDelta))
				addRectDelta (storedExt, delta);
			if ((flags & kWithSeparator) && loadRect (kSeparatorExtDelta, delta) &&
			    extensibleRectWithin (delta, kMaxSeparatorDelta))
				addRectDelta (storedBase, delta);
			if (growing || (extentOf (storedBase) + extentOf (storedExt) == client && across == storedAcross))
			{
				stored = true;
				base = storedBase;
				ext = storedExt;
				if (flags & kLeft)
					base.moveTo (Point (ext.right, ext.top));
				else if (flags & kRight)
					ext.moveTo (Point (base.right, base.top));
				else if (flags & kBelow)
					ext.moveTo (Point (base.left, base.bottom));
				else
					base.moveTo (Point (ext.left, ext.bottom));
			}
			else
				ext = storedExt; // its size is still the wanted one
		}
	}
	if (!stored)
	{
		const int32 W = getWidth (), H = getHeight ();
		const int32 w = ext.getWidth (), h = ext.getHeight ();
		base = URect (0, 0, W, H);
		if (growing)
		{
			if (flags & kLeft)
			{
				ext = URect (0, 0, w, std::max (H, h));
				base = URect (w, 0, w + W, std::max (H, h));
			}
			else if (flags & kRight)
			{
				ext = URect (W, 0, W + w, std::max (H, h));
				base = URect (0, 0, W, std::max (H, h));
			}
			else if (flags & kBelow)
			{
				ext = URect (0, H, std::max (W, w), H + h);
				base = URect (0, 0, std::max (W, w), H);
			}
			else
			{
				ext = URect (0, 0, std::max (W, w), h);
				base = URect (0, h, std::max (W, w), h + H);
			}
		}
		else
		{
			if (flags & kLeft)
				ext = URect (0, 0, std::min (w, W - kMinimumBase), H);
			else if (flags & kRight)
				ext = URect (std::max (W - w, kMinimumBase), 0, W, H);
			else if (flags & kBelow)
				ext = URect (0, std::max (H - h, kMinimumBase), W, H);
			else
				ext = URect (0, 0, W, std::min (h, H - kMinimumBase));
		}
	}
	// One part keeps its size across the split, the other follows all edges.
	uint32 baseMode = kSizeModeMask, extMode = kSizeModeMask;
	if ((flags & kBaseKeepsSize) && !(flags & kWithSeparator))
		baseMode = (flags & kLeft) ? 0xE00 : (flags & kRight) ? 0xB00 : (flags & kBelow) ? 0x700 : 0xD00;
	else
		extMode = (flags & kLeft) ? 0xB00 : (flags & kRight) ? 0xE00 : (flags & kBelow) ? 0xD00 : 0x700;
	if (growing)
	{
		URect all (base);
		all.unite (ext);
		setFrame (URect (frame.left, frame.top, frame.left + all.getWidth (), frame.top + all.getHeight ()), true);
	}
	else if (!stored)
	{
		// The base loses the band the extension covers.
		if (flags & kLeft)
			base.left = ext.right;
		else if (flags & kRight)
			base.right = ext.left;
		else if (flags & kBelow)
			base.bottom = ext.top;
		else
			base.top = ext.bottom;
	}
	baseView->setSizeMode (baseMode);
	baseView->setFrame (base, true);
	extension->setFrame (ext, true);
	extension->setSizeMode (extMode);
	addView (extension);
	addSeparator (extension);
	if (flags & kExtensionOnTop)
		bringToFront (extension);
	follow (extension);
	if (sizeValue)
	{
		updateSizeRange ();
		updateSizeValue ();
	}

	storedState.setInt (kDefSize, extentOf (extension->getFrame ()));
	if (extensionState.getValues ())
	{
		extension->restoreViewState (extensionState);
		extensionState.clear ();
	}
	if (controller)
	{
		auto added = adoptPtr (new FMessage ("View Added"));
		added->setText ("Template", String (templateName.c_str ()).text16 ());
		added->setObject ("View", extension, false);
		controller->handleMessage (added.get ());
	}
}

uint32 UExtensibleView::separatorStyle () const
{
	const bool leftOrAbove = (flags & (kLeft | kAbove)) != 0;
	// The drag resizes live; with 0x200 the split is this view's to store,
	// so the separator keeps no position of its own in the view state.
	uint32 style = USeparatorView::kUpdate;
	if (flags & kKeepState)
		style |= USeparatorView::kNotRemembered;
	// A thin undrawn line unless a full separator is asked for (or it lies
	// beneath an extension drawn on top).
	if (!(flags & (kFullSeparator | kExtensionOnTop)))
		style |= USeparatorView::kSimple;
	if (flags & kBaseKeepsSize)
		style |= USeparatorView::kAttachTopLeft;
	if (flags & kResetSeparator)
		style |= USeparatorView::kResetDoubleClick;
	if (flags & kNoTopLeftEnlarge)
		style |= USeparatorView::kTopLeftMax;
	if (flags & kNoBottomRightEnlarge)
		style |= USeparatorView::kBottomRightMax;
	if (flags & kExtensionOnTop)
		style |= USeparatorView::kBeneath;
	// Stacked parts take a vertical splitter (it moves up and down); the
	// part beyond the splitter keeps its frame when the gap is fitted.
	if (verticalAxis ())
		style |= USeparatorView::kVertical;
	style |= leftOrAbove ? USeparatorView::kKeepBottomRight : USeparatorView::kKeepTopLeft;
	return style;
}

void UExtensibleView::addSeparator (UView* extension)
{
	if (!(flags & kWithSeparator) || !baseView)
		return;
	const bool leftOrAbove = (flags & (kLeft | kAbove)) != 0;
	UView* before = leftOrAbove ? extension : baseView;
	UView* after = leftOrAbove ? baseView : extension;
	const uint32 style = separatorStyle ();
	// The separator lies on the shared edge: the view before gives it room
	// (none when it lies beneath the parts).
	URect b (before->getFrame ());
	const int32 room = (style & USeparatorView::kBeneath) ? 0 : separatorThickness ();
	if (verticalAxis ())
		b.bottom -= room;
	else
		b.right -= room;
	const URect old (before->getFrame ());
	before->setFrame (b, true);
	if (flags & kKeepState)
	{
		// What the separator took (old minus new), given back before stored
		// geometry is used again.
		const URect taken (old.left - b.left, old.top - b.top, old.right - b.right, old.bottom - b.bottom);
		const URect none;
		storeRect (before == extension ? kSeparatorExtBaseDelta : kSeparatorExtDelta, taken);
		storeRect (before == extension ? kSeparatorExtDelta : kSeparatorExtBaseDelta, none);
	}
	// The parts keep the size modes this view gave them (the splitter would
	// fix one side to the edge it keeps to).
	const uint32 beforeMode = before->getSizeMode (), afterMode = after->getSizeMode ();
	auto* separator = new USeparatorView (before, after, style, nullptr, separatorSize);
	before->setSizeMode (beforeMode);
	after->setSizeMode (afterMode);
	// A limit below 0 keeps the separator's own (as do the limits that
	// "no-topleft-enlarge" and "no-bottomright-enlarge" fix).
	if (firstLimit >= 0)
		separator->setMinTopLeft (firstLimit);
	if (secondLimit >= 0)
		separator->setMinBottomRight (secondLimit);
	separator->setSizeMode (verticalAxis () ? (kAttachLeft | kAttachRight | (leftOrAbove ? kAttachTop : kAttachBottom))
	                                        : (kAttachTop | kAttachBottom | (leftOrAbove ? kAttachLeft : kAttachRight)));
	addView (separator);
}

void UExtensibleView::retract ()
{
	UView* extension = getExtension ();
	if (!extension)
		return;
	auto keep = sharePtr (this);
	follow (nullptr);
	CollectScope collect (this);
	const bool growing = isGrowing ();
	collect.redraw = growing;
	if ((flags & kKeepState) && baseView)
	{
		extensionState.clear ();
		extension->storeViewState (extensionState);
		storeRect (kExtBaseViewRect, baseView->getFrame ());
		storeRect (kExtendedViewRect, extension->getFrame ());
	}
	std::vector<UView*> others;
	for (UView* child : subviews)
		if (child != baseView)
			others.push_back (child);
	for (UView* child : others)
	{
		if (controller && !child->isTypeOf ("USeparatorView", true))
		{
			auto reset = adoptPtr (new FMessage ("Reset State"));
			reset->setObject ("Parent", child, false);
			controller->handleMessage (reset.get ());
		}
		if (removeView (child))
			child->release ();
	}
	storedState.removeAttribute (kDefSize);
	if (!baseView)
		return;
	if (growing)
	{
		URect size (baseView->getFrame ());
		URect stored;
		if (!(flags & kNoBaseRestore) && loadRect (kBaseViewRect, stored) && !stored.isEmpty ())
			size = stored;
		baseView->setSizeMode (0);
		setFrame (URect (frame.left, frame.top, frame.left + size.getWidth (), frame.top + size.getHeight ()), true);
	}
	baseView->setFrame (URect (0, 0, getWidth (), getHeight ()), true);
	baseView->setSizeMode (kSizeModeMask);
}

void UExtensibleView::moveExtensionTo (int32 extent)
{
	auto* separator = static_cast<USeparatorView*> (getSeparator ());
	UView* extension = getExtension ();
	if (!separator || !extension)
		return;
	// The extent may come from outside ("defSize", a value): the difference
	// is taken wide and bounded; the separator keeps both minimum sizes.
	const int64 current = extentOf (extension->getFrame ());
	const int64 wide = (flags & (kLeft | kAbove)) ? (int64)extent - current : current - (int64)extent;
	separator->moveWithinLimits (std::clamp<int64> (wide, -kMaxStoredCoordinate, kMaxStoredCoordinate));
}

void UExtensibleView::updateFrom (CmObject* sender, int32 message)
{
	if (!sender)
		return;
	if (sender == static_cast<CmObject*> (followed))
	{
		if (message == 2)
			followed = nullptr; // it is going
		else if (message == kClientSizeChanged && isInOpenWindow ())
			updateSizeValue ();
		return;
	}
	if (sender == static_cast<CmObject*> (sizeValue))
	{
		if (message == 2)
		{
			sizeValue->removeDependent (this);
			sizeValue = nullptr; // it is going
		}
		else if (message == 1 && !updatingSizeValue)
		{
			if (isInOpenWindow ())
				setExtensionSize (sizeValue->getValue ());
			else
				storeExtensionSize (sizeValue->getValue ());
		}
		return;
	}
	if (sender != static_cast<CmObject*> (extensionValue))
		return;
	if (message == 2)
	{
		extensionValue->removeDependent (this);
		extensionValue = nullptr; // it is going
		return;
	}
	if (message == 1)
	{
		if (extensionValue->getValue () > 0)
			extend ();
		else
			retract ();
	}
}

bool UExtensibleView::isInOpenWindow () const
{
	UWindow* window = getWindow ();
	return window && window->isOpen ();
}

void UExtensibleView::follow (UView* extension)
{
	if (followed == extension)
		return;
	if (followed)
		followed->removeDependent (this);
	followed = extension;
	if (followed)
		followed->addDependent (this);
}

bool UExtensibleView::removeView (UView* view)
{
	// Whoever takes the extension away, the view stops following it first.
	if (view && view == followed)
		follow (nullptr);
	return UView::removeView (view);
}

void UExtensibleView::setSizeValue (UValue* value, bool apply)
{
	if (value != sizeValue)
	{
		if (sizeValue)
		{
			sizeValue->removeDependent (this);
			sizeValue->release ();
		}
		sizeValue = value;
		if (sizeValue)
		{
			sizeValue->addRef ();
			sizeValue->addDependent (this);
		}
	}
	if (!sizeValue)
		return;
	updateSizeRange ();
	if (apply)
		setExtensionSize (sizeValue->getValue ());
}

void UExtensibleView::updateSizeRange ()
{
	if (!sizeValue)
		return;
	const int32 own = std::max (leftOrAbove () ? firstLimit : secondLimit, 0);
	const int32 other = std::max (leftOrAbove () ? secondLimit : firstLimit, 0);
	const int32 extent = verticalAxis () ? getHeight () : getWidth ();
	sizeValue->setMin (own);
	sizeValue->setMax (std::max (extent - other, own));
}

void UExtensibleView::updateSizeValue ()
{
	UView* extension = getExtension ();
	if (!sizeValue || !extension)
		return;
	const int32 extent = extentOf (extension->getFrame ());
	if (sizeValue->getValue () == extent)
		return;
	// The value follows the view here: its notification moves nothing back.
	updatingSizeValue = true;
	sizeValue->setValueAndNotify (extent);
	updatingSizeValue = false;
}

void UExtensibleView::setExtensionSize (int32 extent)
{
	moveExtensionTo (extent);
}

bool UExtensibleView::storeExtensionSize (int32 extent)
{
	if (!(flags & kKeepState) || !baseView)
		return false;
	const int32 W = getWidth (), H = getHeight ();
	URect ext (0, 0, W, H), base (0, 0, W, H);
	if (flags & kLeft)
		ext.right = base.left = extent;
	else if (flags & kRight)
		ext.left = base.right = W - extent;
	else if (flags & kBelow)
		ext.top = base.bottom = H - extent;
	else
		ext.bottom = base.top = extent;
	storeRect (kExtBaseViewRect, base);
	storeRect (kExtendedViewRect, ext);
	// The split given is the whole geometry: no separator room to give back.
	storedState.removeAttribute (kSeparatorExtBaseDelta);
	storedState.removeAttribute (kSeparatorExtDelta);
	return true;
}

int32 UExtensibleView::separatorThickness () const
{
	if (separatorStyle () & USeparatorView::kSimple)
		return USeparatorView::kSimpleThickness;
	return separatorSize > 0 ? separatorSize : USeparatorView::kDefaultThickness;
}

void UExtensibleView::placeSeparatorInGap ()
{
	UView* separator = getSeparator ();
	UView* extension = getExtension ();
	if (!separator || !extension || !baseView)
		return;
	const URect& first = leftOrAbove () ? extension->getFrame () : baseView->getFrame ();
	const URect& second = leftOrAbove () ? baseView->getFrame () : extension->getFrame ();
	URect gap = verticalAxis () ? URect (0, first.bottom, getWidth (), second.top)
	                            : URect (first.right, 0, second.left, getHeight ());
	if (!gap.isEmpty ())
		separator->setFrame (gap, true);
}

void UExtensibleView::clientSizeChanged (const URect& oldClient)
{
	if (sizeValue)
	{
		updateSizeRange ();
		if (isInOpenWindow ())
			updateSizeValue ();
	}
	UView::clientSizeChanged (oldClient);
}

int32 UExtensibleView::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Reset Position"))
	{
		int32 defSize = 0;
		if (message->getCmObject ("Separator") && storedState.getInt32 (kDefSize, defSize) && defSize > 0 &&
		    getExtension ())
		{
			moveExtensionTo (defSize);
			return 1;
		}
	}
	return 0;
}

bool UExtensibleView::storeAttributes (FAttributes& attributes)
{
	if (!(flags & kKeepState))
		return true;
	if (baseView)
	{
		if (UView* extension = getExtension ())
		{
			storeRect (kExtBaseViewRect, baseView->getFrame ());
			storeRect (kExtendedViewRect, extension->getFrame ());
		}
		else
		{
			storeRect (kBaseViewRect, baseView->getFrame ());
			auto* state = new FAttributes (extensionState);
			storedState.setObject (kExtendedSubViewAttributes, state, true);
		}
	}
	auto* copy = new FAttributes (storedState);
	attributes.setObject (kAddedMembers, copy, true);
	return true;
}

bool UExtensibleView::loadAttributes (FAttributes& attributes)
{
	if (!(flags & kKeepState))
		return true;
	auto* added = attributes.getSubAttributes (kAddedMembers);
	if (!added)
		return true;
	copyAttributes (storedState, *added);
	URect base, ext;
	UView* extension = getExtension ();
	if (extension && baseView && loadRect (kExtBaseViewRect, base) && loadRect (kExtendedViewRect, ext))
	{
		// Stored geometry comes from outside: only rectangles inside the view.
		const URect bounds (0, 0, getWidth (), getHeight ());
		if (!bounds.containsRect (base) || !bounds.containsRect (ext))
			return true;
		suspendChildLayout (true);
		if ((flags & kExtensionOnTop) && getSeparator ())
		{
			// Drawn over the base, the extension leaves the separator's room
			// free on the base's side. Only what is missing of it: a stored
			// split that already leaves the room (one stored after such a
			// load) would otherwise lose the thickness at every load.
			const int32 size = separatorThickness ();
			const int64 gap = (flags & kLeft)    ? (int64)base.left - ext.right
			                  : (flags & kRight) ? (int64)ext.left - base.right
			                  : (flags & kBelow) ? (int64)ext.top - base.bottom
			                                     : (int64)base.top - ext.bottom;
			const int32 missing = gap >= size ? 0 : (int32)std::min<int64> (size - gap, size);
			if (flags & kLeft)
				ext.right -= missing;
			else if (flags & kRight)
				ext.left += missing;
			else if (flags & kBelow)
				ext.top += missing;
			else
				ext.bottom -= missing;
		}
		baseView->setFrame (base, true);
		extension->setFrame (ext, true);
		placeSeparatorInGap ();
		suspendChildLayout (false);
		updateSizeValue ();
	}
	else if (!extension && baseView)
	{
		if (auto* state = storedState.getSubAttributes (kExtendedSubViewAttributes))
		{
			copyAttributes (extensionState, *state);
		}
	}
	return true;
}

//------------------------------------------------------------------------
// The skin's "extensible": the base view built from "base" and the
// extension from "extension" with the builder's controller, switched by the
// value of the element's name; the side and option words, the separator's
// size and limits.
//------------------------------------------------------------------------
namespace
{

UView* makeExtensibleView (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value,
                           const URect& rect)
{
	auto* extensible = static_cast<FExtensibleViewNode*> (node);
	if (!extensible->isValid ())
		return nullptr;
	auto base = IPtr<UBaseView>::adopt (wizard.createTemplateView (extensible->base.c_str (), controller));
	if (!base)
		return nullptr;
	return new UExtensibleView (rect, value, (int32)extensible->style, base.detach (), controller,
	                            extensible->extension.c_str (), extensible->minTopLeft, extensible->minBottomRight,
	                            extensible->separatorSize);
}

const bool extensibleViewRegistered = registerSkinViewConstructor (kTagExtensible, makeExtensibleView);

} // namespace
