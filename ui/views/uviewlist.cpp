#include "ui/views/uviewlist.h"

#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/skinvalues.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>
#include <climits>

DEFINE_ABSTRACT_FCLASS (UViewListInjectionController, &FController::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UViewListView, &UView::metaClass, 0);

namespace
{

constexpr uint32 kViewListFollowAcross[2] = {0xA00, 0x500}; // horizontal, vertical lists

int32 viewListExtentOf (const URect& r, bool horizontal)
{
	return horizontal ? r.getWidth () : r.getHeight ();
}

void viewListSetExtent (URect& r, bool horizontal, int32 extent)
{
	if (horizontal)
		r.right = r.left + extent;
	else
		r.bottom = r.top + extent;
}

} // namespace

//------------------------------------------------------------------------
// UViewListItem, UViewListDescription
//------------------------------------------------------------------------
UViewListItem::UViewListItem (const char8* templateName, int32 itemStyle) : style (itemStyle)
{
	name.assign (templateName ? templateName : "");
}

UViewListItem::~UViewListItem ()
{
	setValue (nullptr);
	setView (nullptr);
}

void UViewListItem::setView (UView* newView)
{
	if (newView)
		newView->addRef ();
	if (UView* old = std::exchange (view, newView))
		old->release ();
}

void UViewListItem::setValue (UValue* newValue)
{
	if (newValue)
		newValue->addRef ();
	if (UValue* old = std::exchange (value, newValue))
		old->release ();
}

UViewListDescription::UViewListDescription (const char8* id, int32 listStyle) : style (listStyle)
{
	controllerId.assign (id ? id : "");
}

UViewListDescription::~UViewListDescription ()
{
	for (UViewListItem* item : items)
		item->release ();
}

void UViewListDescription::addItem (UViewListItem* item)
{
	if (!item)
		return;
	item->addRef ();
	items.push_back (item);
}

void UViewListDescription::releaseItemViews ()
{
	for (UViewListItem* item : items)
		item->setView (nullptr);
}

//------------------------------------------------------------------------
// UViewListItemSizeCalculator
//------------------------------------------------------------------------
UViewListItemSizeCalculator::UViewListItemSizeCalculator (const UViewListDescription& description)
: horizontal ((description.style & UViewListDescription::kVertical) == 0)
{
	for (UViewListItem* item : description.items)
		addItem (item);
}

void UViewListItemSizeCalculator::addItem (UViewListItem* item)
{
	UView* view = item ? item->view : nullptr;
	if (!view || !view->getParent ())
		return;
	if (view->isA ("UViewListView") && view->countChildren () == 0)
		return; // a nested list showing nothing takes no space
	entries.push_back ({item, horizontal ? view->getWidth () : view->getHeight ()});
}

int32 UViewListItemSizeCalculator::getMinSize (const Item& entry) const
{
	if (entry.item->isCompressible ())
		return 0;
	if (entry.item->isSizable () && entry.item->minSize > 0)
		return entry.item->minSize;
	return entry.size;
}

int32 UViewListItemSizeCalculator::getTotalSize () const
{
	int32 total = 0;
	for (const Item& entry : entries)
		total += entry.size;
	return total;
}

int32 UViewListItemSizeCalculator::getMinSizeBefore (UViewListItem* item) const
{
	int32 sum = 0;
	for (const Item& entry : entries)
	{
		if (entry.item == item)
			break;
		sum += getMinSize (entry);
	}
	return sum;
}

int32 UViewListItemSizeCalculator::getMinSizeAfter (UViewListItem* item) const
{
	int32 sum = 0;
	bool after = false;
	for (const Item& entry : entries)
	{
		if (after)
			sum += getMinSize (entry);
		else if (entry.item == item)
			after = true;
	}
	return sum;
}

int32 UViewListItemSizeCalculator::getMaxSize () const
{
	// No entry sets no maximum: a list showing nothing is not held at 0.
	if (entries.empty ())
		return -1;
	int32 sum = 0;
	for (const Item& entry : entries)
	{
		if (entry.item->maxSize <= 0)
			return -1;
		sum += entry.item->maxSize;
	}
	return sum;
}

int UViewListItemSizeCalculator::compareCompressOrder (const Item* a, const Item* b)
{
	const bool ca = a->item->isCompressible ();
	const bool cb = b->item->isCompressible ();
	if (ca && cb)
		return a->item->compressOrder < b->item->compressOrder ? -1 : a->item->compressOrder > b->item->compressOrder ? 1 : 0;
	if (ca != cb)
		return ca ? -1 : 1;
	const bool sa = a->item->isSizable ();
	const bool sb = b->item->isSizable ();
	if (sa != sb)
		return sa ? 1 : -1;
	return 0;
}

void UViewListItemSizeCalculator::distribute (URect& available, bool keepSizes, UViewListItem* fixedItem)
{
	const int32 avail = viewListExtentOf (available, horizontal);
	int32 remaining = avail - getTotalSize ();
	if (remaining == 0)
		return;

	// Candidates in compress order; equal ones keep description order.
	std::vector<Item*> candidates;
	for (Item& entry : entries)
	{
		if (entry.item == fixedItem || !(entry.item->style & (UViewListItem::kSizable | UViewListItem::kCompressible)))
			continue;
		auto at = std::upper_bound (candidates.begin (), candidates.end (), &entry,
		                            [] (const Item* a, const Item* b) { return compareCompressOrder (a, b) < 0; });
		candidates.insert (at, &entry);
	}
	auto restores = [] (const Item* c) { return c->item->isSizable () || c->item->maxSize > 0; };

	bool reverse = false;
	if (!fixedItem)
	{
		const bool grow = remaining > 0;
		int64 drift = 0;
		for (const Item* c : candidates)
			if (restores (c))
				drift += int64 (c->size) - c->item->preferredSize;
		reverse = (drift > 0) != grow;
	}
	std::vector<Item*> visiting (candidates);
	if (reverse)
		std::reverse (visiting.begin (), visiting.end ());

	// Back towards the extents the user gave the items.
	if (!fixedItem)
		for (Item* c : visiting)
		{
			if (remaining == 0)
				break;
			if (!restores (c))
				continue;
			const int32 d = c->item->preferredSize - c->size;
			int32 step = 0;
			if (d > 0 && remaining > 0)
				step = std::min (d, remaining);
			else if (d < 0 && remaining < 0)
				step = std::max (d, remaining);
			c->size += step;
			remaining -= step;
		}

	if (remaining != 0 && !keepSizes)
	{
		// Evenly over the elastic items (no limits, not sizable).
		std::vector<Item*> elastic;
		for (Item* c : visiting)
			if (!c->item->isSizable () && c->item->minSize <= 0 && c->item->maxSize <= 0)
				elastic.push_back (c);
		if (!elastic.empty ())
		{
			const int32 share = remaining / int32 (elastic.size ());
			for (size_t i = 0; i < elastic.size (); i++)
			{
				Item* c = elastic[i];
				const int32 wanted = i + 1 == elastic.size () ? remaining : share;
				const int32 next = std::max (0, c->size + wanted);
				remaining -= next - c->size;
				c->size = next;
			}
		}
		// Then within every candidate's limits.
		for (Item* c : visiting)
		{
			if (remaining == 0)
				break;
			const int32 lo = c->item->isCompressible () ? 0 : std::max (c->item->minSize, 0);
			const int32 hi = c->item->maxSize > 0 ? c->item->maxSize : INT32_MAX;
			const int64 want = int64 (c->size) + remaining;
			const int32 next = want < lo ? lo : int32 (std::min<int64> (want, hi));
			remaining -= next - c->size;
			c->size = next;
		}
	}

	if (remaining == 0)
		return;
	if (keepSizes)
	{
		if (horizontal)
			available.right -= remaining;
		else
			available.bottom -= remaining;
	}
	else if (!candidates.empty ())
	{
		// The last candidate takes what is left, but never goes below 0:
		// what it cannot give leaves the list short.
		Item* last = candidates.back ();
		last->size = std::max (0, last->size + remaining);
	}
}

//------------------------------------------------------------------------
// UViewListInjectionController
//------------------------------------------------------------------------
tresult UViewListInjectionController::queryInterface (const TUID _iid, void** obj)
{
	if (IPersistent::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPersistent*> (this);
		return kResultOk;
	}
	return FController::queryInterface (_iid, obj);
}

UValue* UViewListInjectionController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	for (UViewListView* view : views)
		if (UViewListDescription* description = view->getDescription ())
			for (UViewListItem* item : description->items)
				if (item->valueName == name)
					return item->value;
	return nullptr;
}

void UViewListInjectionController::unregisterView (UViewListView* view)
{
	auto it = std::find (views.begin (), views.end (), view);
	if (it != views.end ())
		views.erase (it);
}

//------------------------------------------------------------------------
// UViewListView
//------------------------------------------------------------------------
UViewListView::UViewListView (const URect& size, UViewListDescription* list, IController* owner)
: UView (size), description (list), controller (owner)
{
	if (description)
		description->addRef ();
	if (controller)
		controller->addRef ();
	bindItemValues ();
	if (controller && description && !description->controllerId.isEmpty ())
	{
		const char8* id = description->controllerId.text8 ();
		if (FUnknown* found = controller->getObject (id))
		{
			void* face = nullptr;
			if (found->queryInterface (FObject::iid, &face) == kResultOk)
			{
				auto object = IPtr<FObject>::adopt (static_cast<FObject*> (face));
				if (auto* injection = FCast<UViewListInjectionController> (object.get ()))
				{
					injection->addRef ();
					injectionController = injection;
				}
			}
		}
		else
		{
			// An owned object: the controller takes over the creation reference.
			auto* created = new UViewListInjectionController;
			if (controller->setObject (static_cast<IController*> (created), id, true))
			{
				created->addRef ();
				injectionController = created;
			}
			else
				created->release ();
		}
	}
	if (injectionController)
	{
		injectionController->registerView (this);
		registered = true;
	}
	updateItemViews (true);
}

UViewListView::UViewListView (const UViewListView& other)
: UView (other),
  description (other.description),
  controller (other.controller),
  injectionController (other.injectionController),
  splitItem (other.splitItem),
  splitFlags (other.splitFlags)
{
	if (description)
		description->addRef ();
	if (controller)
		controller->addRef ();
	if (injectionController)
		injectionController->addRef ();
	if (splitItem)
		splitItem->addRef ();
}

UViewListView::~UViewListView ()
{
	if (injectionController && registered)
		injectionController->unregisterView (this);
	if (description && registered)
	{
		// The copy shares the description and never made its views.
		description->releaseItemViews ();
		for (UViewListItem* item : description->items)
			if (item->value)
				item->value->setTarget (nullptr, item->value->getTag (), false);
	}
	if (description)
		description->release ();
	if (controller)
		controller->release ();
	if (injectionController)
		injectionController->release ();
	if (splitItem)
		splitItem->release ();
}

bool UViewListView::isHorizontal () const
{
	return !description || (description->style & UViewListDescription::kVertical) == 0;
}

void UViewListView::bindItemValues ()
{
	if (!description)
		return;
	for (UViewListItem* item : description->items)
	{
		if (item->valueName.isEmpty ())
			continue;
		UValue* value = controller ? controller->findValue (item->valueName.text8 ()) : nullptr;
		if (value)
		{
			value->setTarget (this, value->getTag (), false);
			item->setValue (value);
			continue;
		}
		auto made = adoptPtr (new UValue);
		made->setTarget (this, 0, false);
		if (!(item->style & UViewListItem::kDefaultHide))
			made->setValue (1);
		item->setValue (made.get ());
	}
	registered = true; // this view made the bindings; the destructor undoes them
}

void UViewListView::updateItemViews (bool initial)
{
	if (!description)
		return;
	const bool horizontal = isHorizontal ();
	bool changed = false;
	UViewListItem* firstCreated = nullptr;
	for (UViewListItem* item : description->items)
	{
		if (item->value && item->value->getValue () == 0)
		{
			if (UView* shown = item->view)
			{
				if (UView* holder = shown->getParent (); holder && holder->removeView (shown))
					shown->release ();
				item->setView (nullptr);
				changed = true;
			}
			continue;
		}
		if (item->view || item->name.isEmpty ())
			continue;
		UView* made = nullptr;
		if (auto& build = uiServices ().buildTemplateView)
		{
			UTemplateDialogOptions options;
			made = build (item->name.text8 (), controller, nullptr, options);
			if (auto* base = FCast<UBaseView> (made))
				made = UBaseView::takeStripped (base);
		}
		if (!made)
			continue;
		made->setSizeMode (kViewListFollowAcross[horizontal ? 0 : 1]);
		int32 extent = item->preferredSize > 0 ? item->preferredSize : item->defaultSize;
		if (item->minSize > 0 && extent < item->minSize)
			extent = item->minSize;
		if (item->maxSize > 0 && extent > item->maxSize)
			extent = item->maxSize;
		if (extent > 0)
		{
			URect frame (made->getFrame ());
			viewListSetExtent (frame, horizontal, extent);
			made->setFrame (frame, false);
		}
		if (item->preferredSize <= 0)
			item->preferredSize = viewListExtentOf (made->getFrame (), horizontal);
		item->setView (made);
		addView (made); // takes the creation reference
		if (!firstCreated)
			firstCreated = item;
		changed = true;
	}
	if (changed)
		layoutItems (initial ? 1 : 2, initial ? nullptr : firstCreated);
}

void UViewListView::layoutItems (int32 mode, UViewListItem* fixedItem)
{
	if (!description)
		return;
	const bool horizontal = isHorizontal ();
	if ((mode & 0x1) && (frame.getWidth () <= 0 || frame.getHeight () <= 0))
	{
		int32 widest = 0;
		int32 tallest = 0;
		for (int32 i = 0; i < countChildren (); i++)
		{
			widest = std::max (widest, getChildAt (i)->getFrame ().getWidth ());
			tallest = std::max (tallest, getChildAt (i)->getFrame ().getHeight ());
		}
		URect sized (frame);
		if (sized.getHeight () <= 0)
			sized.bottom = sized.top + tallest;
		if (sized.getWidth () <= 0)
			sized.right = sized.left + widest;
		if (sized.differs (frame))
		{
			suspendChildLayout (true);
			setFrame (sized, false);
			suspendChildLayout (false);
		}
	}
	URect available;
	getClientSize (available);
	const URect kept (available);
	bool keepSizes = (mode & 0x2) != 0;
	if ((description->style & UViewListDescription::kSizeUpstream) && keepSizes)
		if (UWindow* window = getWindow ())
			keepSizes = window->getWindowState () != UWindow::kMaximized &&
			            window->getWindowType () != UWindow::kFullScreenWindow;
	UViewListItemSizeCalculator calculator (*description);
	if (!(description->style & UViewListDescription::kSizeToContent))
		calculator.distribute (available, keepSizes, fixedItem);

	const int32 cross = horizontal ? kept.getHeight () : kept.getWidth ();
	int32 pos = 0;
	for (const UViewListItemSizeCalculator::Item& entry : calculator.getEntries ())
	{
		UView* view = entry.item->view;
		URect r = horizontal ? URect (pos, 0, pos + entry.size, cross) : URect (0, pos, cross, pos + entry.size);
		view->setFrame (r, isAttached ());
		pos += viewListExtentOf (view->getFrame (), horizontal);
	}
	if (description->style & UViewListDescription::kSizeToContent)
	{
		URect own (frame);
		viewListSetExtent (own, horizontal, pos);
		if (UView* holder = getParent ())
			holder->setChildFrame (this, own, true);
		else
			setFrame (own, false);
	}
	else if ((description->style & UViewListDescription::kSizeUpstream) && keepSizes && available.differs (kept))
		resizeWithAncestors (available, true);
}

bool UViewListView::findSplitItem (const UPoint& where, UViewListItem*& item, bool& before)
{
	item = nullptr;
	before = false;
	if (!description)
		return false;
	UViewListItemSizeCalculator calculator (*description);
	const auto& entries = calculator.getEntries ();
	const int32 c = isHorizontal () ? where.x : where.y;
	int32 pos = 0;
	for (size_t j = 0; j + 1 < entries.size (); j++)
	{
		pos += entries[j].size;
		const bool a = entries[j].item->isSizable ();
		const bool b = entries[j + 1].item->isSizable ();
		if ((a || b) && c >= pos - 2 && c <= pos + 2)
		{
			if (a && !b)
			{
				item = entries[j].item;
				before = false;
			}
			else
			{
				item = entries[j + 1].item;
				before = true;
			}
		}
	}
	return item != nullptr;
}

void UViewListView::setSplitItem (UViewListItem* item)
{
	if (item)
		item->addRef ();
	if (UViewListItem* old = std::exchange (splitItem, item))
		old->release ();
}

bool UViewListView::updateSplitItem (const UPoint& where)
{
	UViewListItem* found = nullptr;
	bool before = false;
	findSplitItem (where, found, before);
	if (found != splitItem)
	{
		setSplitItem (found);
		splitFlags = before ? (splitFlags | 0x2) : (splitFlags & ~0x2);
		if (found)
			setCursorByName (isHorizontal () ? "split-horizontal" : "split-vertical");
		else
			restoreCursor ();
	}
	return splitItem != nullptr;
}

void UViewListView::dragSplit (const UPoint& where)
{
	if (!splitItem || !splitItem->view || !description)
		return;
	auto keep = IPtr<UViewListItem>::share (splitItem);
	const bool horizontal = isHorizontal ();
	UViewListItem* x = splitItem;
	URect r (x->view->getFrame ());
	const int32 c = horizontal ? where.x : where.y;
	int32& nearEdge = horizontal ? r.left : r.top;
	int32& farEdge = horizontal ? r.right : r.bottom;
	UViewListItemSizeCalculator calculator (*description);
	if (splitFlags & 0x2)
	{
		const int32 low = calculator.getMinSizeBefore (x);
		int32 lead = c < low ? low : std::min (c, farEdge);
		if (x->minSize > 0 && farEdge - lead < x->minSize)
			lead = farEdge - x->minSize;
		if (x->maxSize > 0 && farEdge - lead > x->maxSize)
			lead = farEdge - x->maxSize;
		// The items before it may need more than the list leaves them (an
		// overfull list): the item shrinks to nothing, never below.
		nearEdge = std::min (lead, farEdge);
	}
	else
	{
		const int32 limit = viewListExtentOf (getClientRect (), horizontal) - calculator.getMinSizeAfter (x);
		int32 trail = c < nearEdge ? nearEdge : std::min (c, limit);
		if (x->minSize > 0 && trail - nearEdge < x->minSize)
			trail = nearEdge + x->minSize;
		if (x->maxSize > 0 && trail - nearEdge > x->maxSize)
			trail = nearEdge + x->maxSize;
		farEdge = std::max (trail, nearEdge); // likewise for the items after it
	}
	x->preferredSize = viewListExtentOf (r, horizontal);
	x->view->setFrame (r, true);
	layoutItems (0, x);
}

void UViewListView::updateFrom (CmObject* changed, int32 message)
{
	if (changed && changed->isTypeOf ("UValue"))
	{
		if (message == 1)
			updateItemViews (false);
		return;
	}
	UView::updateFrom (changed, message);
}

bool UViewListView::onMouseDown (const UPoint& where)
{
	if (!splitItem)
		return UView::onMouseDown (where);
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setCaptureWindow (getWindow ());
	splitFlags |= 0x1;
	return true;
}

bool UViewListView::onMouseUp (const UPoint& where)
{
	if (!(splitFlags & 0x1))
		return UView::onMouseUp (where);
	splitFlags &= ~0x1;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setCaptureWindow (nullptr);
	updateSplitItem (where);
	return true;
}

bool UViewListView::onMouseMove (const UPoint& where)
{
	if (splitFlags & 0x1)
	{
		dragSplit (where);
		return true;
	}
	return updateSplitItem (where);
}

bool UViewListView::onMouseEnter (const UPoint& where)
{
	return updateSplitItem (where);
}

bool UViewListView::onMouseLeave (const UPoint&)
{
	if (splitFlags & 0x1)
		return false;
	restoreCursor ();
	return true;
}

void UViewListView::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	if (!description || (description->style & UViewListDescription::kSizeToContent))
		return;
	const bool horizontal = isHorizontal ();
	if (viewListExtentOf (client, horizontal) != viewListExtentOf (oldClient, horizontal))
		layoutItems (0, nullptr);
}

bool UViewListView::setChildFrame (UView* child, const URect& newFrame, bool invalidate)
{
	UViewListItem* owner = nullptr;
	if (description)
		for (UViewListItem* item : description->items)
			if (item->view == child)
				owner = item;
	if (owner)
		owner->preferredSize = viewListExtentOf (newFrame, isHorizontal ());
	UView::setChildFrame (child, newFrame, invalidate);
	layoutItems (2, owner);
	return true;
}

bool UViewListView::constrainSize (URect& proposed)
{
	if (!description)
		return true;
	const bool horizontal = isHorizontal ();
	UViewListItemSizeCalculator calculator (*description);
	int32 minimum = 0;
	for (const auto& entry : calculator.getEntries ())
		minimum += calculator.getMinSize (entry);
	const int32 maximum = calculator.getMaxSize ();
	const int32 extent = viewListExtentOf (proposed, horizontal);
	if (extent < minimum)
	{
		viewListSetExtent (proposed, horizontal, minimum);
		return false;
	}
	if (maximum >= 0 && maximum < extent)
	{
		viewListSetExtent (proposed, horizontal, maximum);
		return false;
	}
	return true;
}

//------------------------------------------------------------------------
// The skin's "viewlist" and its "item" children
//------------------------------------------------------------------------
namespace
{

const StyleWord kViewListStyleWords[] = {{"horizontal", 0},
                                         {"vertical", UViewListDescription::kVertical},
                                         {"size-to-content", UViewListDescription::kSizeToContent},
                                         {"size-upstream", UViewListDescription::kSizeUpstream},
                                         {nullptr, 0}};
const StyleWord kViewListItemStyleWords[] = {{"sizable", UViewListItem::kSizable},
                                             {"compressible", UViewListItem::kCompressible},
                                             {"optional", UViewListItem::kOptional},
                                             {"default-hide", UViewListItem::kDefaultHide},
                                             {nullptr, 0}};

UViewListItem* createViewListItem (const FTagItemNode& node)
{
	const char8* name = node.getAttribute ("name");
	if (!name || !*name)
		name = node.getAttribute ("template");
	uint64 style = 0;
	getStyleAttribute (node.attributes, "style", kViewListItemStyleWords, style);
	auto* item = new UViewListItem (name, int32 (style));
	item->title.assign (node.translateTitle ? String (UIWizard::translateSkinText (node.title.c_str ())).text8 ()
	                                        : node.title.c_str ());
	if (const char8* value = node.getAttribute ("value"))
		item->valueName.assign (value);
	const std::pair<const char8*, int32*> numbers[] = {{"min", &item->minSize},
	                                                   {"max", &item->maxSize},
	                                                   {"default", &item->defaultSize},
	                                                   {"compress-order", &item->compressOrder}};
	for (const auto& [key, field] : numbers)
	{
		int32 read = 0;
		if (node.getAttributeInt (key, read))
			*field = read;
	}
	return item;
}

UView* makeViewListView (UIWizard&, FViewNode* node, IController* controller, UValue*, const URect& rect)
{
	auto description = adoptPtr (createViewListDescription (node));
	if (!description)
		return nullptr;
	return new UViewListView (rect, description.get (), controller);
}

const bool viewListViewRegistered = registerSkinViewConstructor (kTagViewlist, makeViewListView);

} // namespace

UViewListDescription* createViewListDescription (FViewNode* node)
{
	if (!node || node->attributes.empty ())
		return nullptr;
	uint64 style = 0;
	getStyleAttribute (node->attributes, "style", kViewListStyleWords, style);
	const char8* id = getXmlAttribute (node->attributes, "controller-id");
	auto* description = new UViewListDescription (id, int32 (style));
	for (const FTagNode* child : node->getChildren ())
		if (child->getType () == kTagItem)
			description->addItem (adoptPtr (createViewListItem (*static_cast<const FTagItemNode*> (child))).get ());
	return description;
}
