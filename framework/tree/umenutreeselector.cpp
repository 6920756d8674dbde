/*
 * Shows a menu as a searchable tree in a popup window and brings back the chosen leaf item. A
 * template, from the skin or built in, is instantiated with a controller that holds the command
 * values and an informer; the informer lists the menu, hides what the search text does not match
 * and remembers the chosen item. popupMenuTree runs this to its end in one call and can write the
 * choice into a value. UMenuTreePopupupSelector opens the same content without waiting and reports
 * through close. In both, the content must exist before its height is measured, and the initial
 * expansion and focus follow once the window is open.
 */
#include "framework/tree/umenutreeselector.h"

#include "core/fmessage.h"
#include "core/fstringmatcher.h"
#include "core/iptr.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmcontainer.h"
#include "objects/cmstring.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiparser.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr const char8* kMenuTreeTemplate = "MenuTreeSelector";

/** The template used when the skin has none. */
constexpr const char8* kBuiltInMenuTreeTemplate =
    "<skin><templates><template name=\"MenuTreeSelector\" size=\"0,0,230,320\" attach=\"all\"> <label "
    "title=\"Search\" size=\"8,8,60,18\" style=\"autowidth\"/> <edit name=\"filter\" size=\"64,8,150,18\" "
    "style=\"led|immediate\" just=\"left\" attach=\"left|right\"/> <view name=\"tree\" size=\"0,32,230,287\" "
    "attach=\"all\"/> </template></templates></skin>";

/** The leaf item an entry shows, or null. */
UMenuItem* leafOf (GTreeEntry* entry)
{
	// An item with a submenu is no leaf even when that submenu is empty, so folders can never be
	// chosen.
	auto* item = entry ? FCast<UMenuItem> (entry->getObject ()) : nullptr;
	return item && !item->getSubMenu () ? item : nullptr;
}

/** Every item below the menu that is no separator, depth first. */
template <class Visit> void walkMenu (UMenu* menu, Visit visit)
{
	for (int32 i = 0; menu && i < menu->countItems (); ++i)
	{
		UMenuItem* item = menu->getItem (i);
		if (!item || item->isSeparator ())
			continue;
		// A folder is visited before its children; the submenu of a separator is not entered.
		visit (item);
		if (UMenu* sub = item->getSubMenu ())
			walkMenu (sub, visit);
	}
}

/** The viewer of the informer's tree view, or null. */
GTreeViewer* viewerOf (UMenuTreeInformer* informer)
{
	GTreeView* view = informer ? informer->getTreeView () : nullptr;
	return view ? view->getTreeViewer () : nullptr;
}

/** The monitor rectangle (work area) holding the point, else the screen. */
Rect menuTreeMonitor (const Point& point, int32 index = -1)
{
	// Without a desktop the result is a default Rect. An index of 0 or more wins over the point,
	// which only counts when the index is negative.
	Rect area;
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return area;
	const int32 monitor = index >= 0 ? index : desktop->getMonitorAt (point);
	if (monitor >= 0 && desktop->getMonitorRect (monitor, true, area))
		return area;
	return desktop->getFrame ();
}

/** The content at the size inside a plain view of that size: a window
 * whose only view is a template's base view would just hide on a posted
 * close, and the popup's run would not end. */
UView* wrapMenuTreeContent (UView* content, int32 width, int32 height)
{
	content->setFrame (URect (0, 0, width, height), false);
	content->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	auto* holder = new UView (URect (0, 0, width, height));
	holder->addView (content);
	return holder;
}

} // namespace

//------------------------------------------------------------------------
// Filters
//------------------------------------------------------------------------
bool UIsMenuFilter::accept (GTreeEntry* entry) const
{
	// The parent test keeps the root entry out, so the folder count in menuTreeInitialState covers
	// submenus only.
	auto* item = entry ? FCast<UMenuItem> (entry->getObject ()) : nullptr;
	return item && item->getSubMenu () && entry->getParentEntry ();
}

bool UItemCheckedFilter::accept (GTreeEntry* entry) const
{
	auto* item = entry ? FCast<UMenuItem> (entry->getObject ()) : nullptr;
	return item && item->isChecked () && entry->getParentEntry ();
}

//------------------------------------------------------------------------
// UMenuTreeInformer
//------------------------------------------------------------------------
DEFINE_FCLASS (UMenuTreeInformer, &GTreeInformer::metaClass, 1);

UMenuTreeInformer::UMenuTreeInformer () = default;

// The menu itself is not counted here, so the creator must keep it alive while a search may still
// walk it. The value to enable is counted and may be null.
UMenuTreeInformer::UMenuTreeInformer (UMenu* menu, UValue* choose) : rootMenu (menu), chooseValue (choose)
{
	// Entries hold a reference to their items; the items never leave the
	// menu while the popup runs.
	auto own = adoptPtr (new GTree (nullptr, menu, GTree::kAddRefObjects));
	// The local reference ends with the constructor; after that the tree lives through the
	// informer.
	attachTree (own.get ());
	setFlags (kNoRename | kNoDrag);
	if (chooseValue)
		chooseValue->addRef ();
}

// The copy shares menu, value and item filter but takes over no search marks, search list or
// chosen item. It counts the value once more because each destructor releases it.
UMenuTreeInformer::UMenuTreeInformer (const UMenuTreeInformer& other)
    : GTreeInformer (other), rootMenu (other.rootMenu), chooseValue (other.chooseValue), itemFilter (other.itemFilter)
{
	if (chooseValue)
		chooseValue->addRef ();
}

UMenuTreeInformer::~UMenuTreeInformer ()
{
	if (descriptions)
		descriptions->release ();
	if (chooseValue)
		chooseValue->release ();
}

const char16* UMenuTreeInformer::getObjectName (CmObject* object)
{
	auto* item = object ? FCast<UMenuItem> (object) : nullptr;
	return item ? item->getTitle ().text16 () : nullptr;
}

// Choosing means remembering the leaf and asking the viewer's window to close; the caller reads
// the item later with getChosenItem. A folder, or a leaf the item filter refuses, returns false
// and leaves an earlier choice as it was. The mode is not looked at, so any edit call on an
// acceptable leaf chooses it.
bool UMenuTreeInformer::editCell (GTreeEntry* entry, const URect&, int32, CmObject* viewer, int32)
{
	UMenuItem* item = leafOf (entry);
	if (!item || (itemFilter && !itemFilter->accept (item)))
		return false;
	chosenItem = item;
	auto* face = viewer ? dynamic_cast<ITreeViewerFace*> (viewer) : nullptr;
	// The close is posted, not done here, because this call comes from the viewer that lives in
	// that window.
	if (UWindow* window = face ? face->getViewerWindow () : nullptr)
		UWindow::postClose (window);
	return true;
}

bool UMenuTreeInformer::isFolder (CmObject* object, GTreeEntry*)
{
	auto* item = object ? FCast<UMenuItem> (object) : nullptr;
	return item && item->getSubMenu ();
}

// The answer is a yes or no, not a count. A submenu without items gives 0 although isFolder still
// reports a folder.
int32 UMenuTreeInformer::hasChildObjects (CmObject* object, bool)
{
	auto* item = object ? FCast<UMenuItem> (object) : nullptr;
	UMenu* sub = item ? item->getSubMenu () : nullptr;
	return sub && sub->countItems () > 0 ? 1 : 0;
}

// The root is always kept, otherwise a search without matches would take away the entry that
// everything hangs from. Other entries depend on the marks markVisible has set, so those must be
// complete before the tree is refreshed.
bool UMenuTreeInformer::acceptEntry (GTreeEntry* entry)
{
	if (!entry || !entry->getParentEntry ())
		return true;
	auto* item = FCast<UMenuItem> (entry->getObject ());
	return !item || !isHiddenByFilter (item);
}

bool UMenuTreeInformer::collectChildren (CmObject* object, CmContainer& list, int32& hints)
{
	auto* item = object ? FCast<UMenuItem> (object) : nullptr;
	UMenu* sub = item ? item->getSubMenu () : nullptr;
	if (!sub)
		return false;
	// Tells the tree that the list already has its order, so the items stay in menu order.
	hints |= kInOrder;
	// Disabled items never appear, not even as matches.
	for (int32 i = 0; i < sub->countItems (); ++i)
		if (UMenuItem* child = sub->getItem (i); child && !child->isSeparator () && child->isEnabled ())
			list.add (child);
	return true;
}

// Looks at the first selected entry only: if that is a folder the result is null, even when a leaf
// is selected after it.
UMenuItem* UMenuTreeInformer::firstSelectedLeaf ()
{
	CmArray selected;
	collectSelection (selected, 0);
	auto* entry = selected.size () > 0 ? FCast<GTreeEntry> (selected.at (0)) : nullptr;
	return leafOf (entry);
}

// Keeps the "chooseSelected" value enabled exactly while pressing it would find a leaf.
void UMenuTreeInformer::selectionChanged (CmObject*, int32)
{
	if (chooseValue)
		chooseValue->setEnabled (firstSelectedLeaf () != nullptr);
}

// Marks every item of the menu as hidden or visible and returns whether something at this level or
// deeper matched. An item stays visible if it matches, if its direct parent matches or if
// something below it matches. With File > Export > Audio, a match on Audio alone keeps all three;
// a match on File alone keeps File and Export but hides Audio, since only the direct parent's
// match is passed down.
bool UMenuTreeInformer::markVisible (UMenu* menu, bool parentMatched)
{
	bool any = false;
	for (int32 i = 0; menu && i < menu->countItems (); ++i)
	{
		UMenuItem* item = menu->getItem (i);
		if (!item || item->isSeparator ())
			continue;
		const bool matched = isMatch (item);
		bool below = false;
		// The submenu is walked even when the item itself matched, because the marks below still
		// stem from the previous search and must be renewed.
		if (UMenu* sub = item->getSubMenu ())
			below = markVisible (sub, matched);
		if (matched || parentMatched || below)
			hidden.erase (item);
		else
			hidden.insert (item);
		any = any || matched || below;
	}
	return any;
}

// Searches the item titles and rebuilds the visible tree; an empty text shows everything again.
// The order matters: collect the matches, derive the hidden marks from them, then refresh, since
// the refreshed entries are judged by those marks.
void UMenuTreeInformer::applyFilter (const String& text)
{
	GTree* own = getTree ();
	if (!own)
		return;
	if (!text.isEmpty ())
	{
		// Matches inside closed folders would otherwise stay out of sight. Clearing the text later
		// does not close the folders again.
		own->expandAll (true);
		matches.clear ();
		if (!descriptions)
		{
			// Built once: every item that is no separator, enabled or not.
			descriptions = new FObjectDescriptionList;
			// The list is kept until the informer dies, so titles or items changed after the first
			// search are not picked up.
			walkMenu (rootMenu, [this] (UMenuItem* item) {
				descriptions->add (static_cast<FObject*> (item), item->getTitle ().text16 (), nullptr);
			});
		}
		auto matcher = adoptPtr (new FStringMatcher (text.text16 ()));
		IStringMatchResultList* found = matcher->matchDescriptions (descriptions);
		for (int32 i = 0; found && i < found->count (); ++i)
			if (IObjectDescription* description = found->getDescription (i))
				if (auto* item = dynamic_cast<UMenuItem*> (description->getObject ()))
					matches.insert (item);
		// The result list is ours to release; the matched items are only borrowed from the menu.
		if (found)
			found->release ();
		markVisible (rootMenu, false);
	}
	else
		hidden.clear (); // the match marks stay until the next search
	refreshEntry (own->getRoot (), true, false);
	if (GTreeViewer* viewer = viewerOf (this))
	{
		// The number of rows has changed, so the scrollable size is updated before the redraw.
		viewer->updateContentSize (true, true);
		viewer->invalidate ();
	}
}

//------------------------------------------------------------------------
// UPopupMenuTreeController
//------------------------------------------------------------------------
MetaClass UPopupMenuTreeController::metaClass (
    "UPopupMenuTreeController", [] () -> FUnknown* { return static_cast<FObject*> (new UPopupMenuTreeController); },
    nullptr, &UValueContainer::metaClass, 1);

// Used by the class factory above. With a null menu the informer still exists, and the menu walks
// treat null as empty.
UPopupMenuTreeController::UPopupMenuTreeController () : UPopupMenuTreeController (nullptr) {}

// The names are what a template uses to bind its controls; the built-in template uses only
// "filter", the rest are there for skins that offer such buttons.
UPopupMenuTreeController::UPopupMenuTreeController (UMenu* menu)
{
	addValue (new UStringValue, this, kFilterTag, "filter");
	addBoolValue (this, kResetFilterTag, "resetFilter");
	addBoolValue (this, kExpandAllTag, "expandAll");
	addBoolValue (this, kCollapseAllTag, "collapseAll");
	addBoolValue (this, kCloseWindowTag, "closeWindow");
	UValue* choose = addBoolValue (this, kChooseSelectedTag, "chooseSelected");
	// The value must exist first, as the informer counts it and switches it on and off with the
	// selection.
	informer = new UMenuTreeInformer (menu, choose);
}

// Both controllers then share one informer, and with it the tree, the search and the chosen item.
UPopupMenuTreeController::UPopupMenuTreeController (const UPopupMenuTreeController& other)
    : UValueContainer (other), informer (other.informer)
{
	if (informer)
		informer->addRef ();
}

UPopupMenuTreeController::~UPopupMenuTreeController ()
{
	if (informer)
		informer->release ();
}

// Works on the whole tree, then refreshes the entries and the viewer's size so that the row count
// read by menuTreeDesiredHeight is current.
void UPopupMenuTreeController::expandAll (bool expand)
{
	if (GTree* tree = informer ? informer->getTree () : nullptr)
	{
		tree->expandAll (expand);
		informer->refreshEntry (tree->getRoot (), true, false);
		if (GTreeViewer* viewer = viewerOf (informer))
			viewer->updateContentSize (true, true);
	}
}

// Turns changes of the controller's own values into actions on the informer or the window. Other
// messages and senders go to the base class. Apart from the filter text, a command acts only when
// its value is above 0, so setting it back to 0 does nothing.
void UPopupMenuTreeController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = sender && message == kChanged ? FCast<UValue> (sender) : nullptr;
	if (!value || !informer)
		return UValueContainer::updateFrom (sender, message);
	const bool set = value->getValue () > 0;
	switch (value->getTag ())
	{
	case kFilterTag:
		if (auto* text = FCast<UStringValue> (value))
			informer->applyFilter (text->getText ());
		break;
	case kResetFilterTag:
		// Clearing the text with a notification comes back here under the filter tag and so
		// reaches applyFilter with an empty text. An already empty filter is left alone, which
		// saves a needless rebuild.
		if (auto* filter = FCast<UStringValue> (findValueByTag (kFilterTag)); set && filter && !filter->getText ().isEmpty ())
			filter->setTextAndNotify (String ());
		break;
	case kExpandAllTag:
		if (set)
			expandAll (true);
		break;
	case kCollapseAllTag:
		if (set)
			expandAll (false);
		break;
	case kCloseWindowTag:
		// The controller keeps no pointer to its window; it is found through the controller that
		// was set on it, so this works only after setController.
		if (UDesktop* desktop = UDesktop::instance (); set && desktop)
			if (UWindow* window = desktop->findWindowByController (static_cast<IController*> (this)))
				UWindow::postClose (window);
		break;
	case kChooseSelectedTag:
		if (UMenuItem* item = set ? informer->firstSelectedLeaf () : nullptr)
		{
			// The item is stored before the close is posted, because whoever waits for the window
			// reads it once the window has closed.
			informer->setChosenItem (item);
			auto* viewer = informer->countViews () > 0 ? dynamic_cast<ITreeViewerFace*> (informer->getView (0)) : nullptr;
			if (UWindow* window = viewer ? viewer->getViewerWindow () : nullptr)
				UWindow::postClose (window);
		}
		break;
	default:
		break;
	}
}

// Supplies the tree for the template's view named "tree", in the rectangle the template gives it;
// null for any other name. The informer remembers the view, and both popup paths clear that
// pointer when they finish.
CmObject* UPopupMenuTreeController::createView (CmObject* element, CmObject* description)
{
	auto* name = element ? FCast<CmString> (element) : nullptr;
	if (!informer || !name || !name->text8 () || std::strcmp (name->text8 (), "tree") != 0)
		return nullptr;
	int32 r[4];
	USkinElement::rectOf (element, r);
	auto* view = new GTreeView (URect (r[0], r[1], r[2], r[3]), informer, GTreeViewerBase::kHideRoot, 0x802, 16);
	informer->setTreeView (view);
	return view;
}

//------------------------------------------------------------------------
// The popup
//------------------------------------------------------------------------
UIDescription* findMenuTreeTemplate ()
{
	// The skin is asked on each call, so a template in the current skin wins over the built-in
	// one. The result is borrowed.
	if (UIDescription* skin = UIWizard::current ().getDescription (); skin && skin->findTemplate (kMenuTreeTemplate))
		return skin;
	// Made once for the process, released at exit.
	static std::unique_ptr<UIDescription> builtIn = [] {
		UIParser parser (kBuiltInMenuTreeTemplate, int32 (std::strlen (kBuiltInMenuTreeTemplate)));
		// If parsing fails, null is kept for the rest of the process; callers then get no content
		// and open no popup.
		return std::unique_ptr<UIDescription> (parser.parseSkin (nullptr) ? parser.takeDescription (true) : nullptr);
	}();
	return builtIn.get ();
}

UView* createMenuTreeContent (UPopupMenuTreeController& controller)
{
	UIDescription* description = findMenuTreeTemplate ();
	FTemplateNode* node = description ? description->findTemplate (kMenuTreeTemplate) : nullptr;
	if (!node)
		return nullptr;
	return UIWizard::current ().instantiateTemplate (node, &controller);
}

// Measures the height at which every row fits: the tree is expanded, counted and collapsed again.
// For example, 10 rows of 16 with the tree 32 below the content's top give 160 + 32 + 20 = 212.
// The tree is always left collapsed, so menuTreeInitialState has to run afterwards.
int32 menuTreeDesiredHeight (UView* content, UPopupMenuTreeController& controller)
{
	UMenuTreeInformer* informer = controller.getInformer ();
	GTreeView* view = informer ? informer->getTreeView () : nullptr;
	GTreeViewer* viewer = view ? view->getTreeViewer () : nullptr;
	if (!content || !viewer)
		return content ? content->getFrame ().getHeight () : 0;
	controller.expandAll (true);
	const int32 rows = viewer->countRows ();
	int32 offset = 0;
	// Adds up the tops of the views between tree and content, so a template may nest the tree in
	// other views. The content's own top is left out.
	for (UView* up = view; up && up != content; up = up->getParent ())
		offset += up->getFrame ().top;
	controller.expandAll (false);
	return rows * viewer->getRowHeight () + offset + 20;
}

// Sets what the user sees first: a tree with up to three folders, counted at all depths, opens
// expanded, while one with four stays collapsed. The first checked item is then revealed and
// focused.
void menuTreeInitialState (UPopupMenuTreeController& controller)
{
	UMenuTreeInformer* informer = controller.getInformer ();
	GTree* tree = informer ? informer->getTree () : nullptr;
	if (!tree)
		return;
	// Entries in closed folders must exist first, or the two collections below would miss them.
	tree->buildAllChildren ();
	std::vector<GTreeEntry*> folders, checked;
	UIsMenuFilter isMenu;
	UItemCheckedFilter isChecked;
	tree->collectEntries ([&] (GTreeEntry* e) { return isMenu.accept (e); }, folders);
	tree->collectEntries ([&] (GTreeEntry* e) { return isChecked.accept (e); }, checked);
	if (folders.size () <= 3)
		controller.expandAll (true);
	if (GTreeViewer* viewer = viewerOf (informer); viewer && !checked.empty ())
	{
		viewer->revealEntry (checked.front (), false);
		viewer->focusEntry (checked.front (), false, true, true);
	}
}

// Runs the popup until it closes and returns the chosen item, or null if nothing was chosen, the
// menu is empty or no template is usable. The item is borrowed from the menu, and the reference
// taken here ends on return, so the caller must hold the menu while using it.
UMenuItem* popupMenuTree (const UPoint& where, UMenu* menu, UWindow* owner, IMenuTreeItemFilter* filter)
{
	if (!menu || menu->countItems () == 0)
		return nullptr;
	auto keepMenu = sharePtr (menu);
	auto controller = adoptPtr (new UPopupMenuTreeController (menu));
	UMenuTreeInformer* informer = controller->getInformer ();
	informer->setItemFilter (filter);
	auto content = adoptPtr (createMenuTreeContent (*controller));
	if (!content)
		return nullptr;
	const int32 desired = menuTreeDesiredHeight (content.get (), *controller);
	const Rect monitor = menuTreeMonitor (Point (where.x, where.y));
	const int32 h = monitor.getHeight ();
	const int32 half = int32 (h * 0.5);
	// Takes at most half the monitor. With a monitor from 0 to 1000 and a desired height of 700,
	// the popup wants 500: at y 300 it opens below in full, at y 600 it shrinks to the 400 left,
	// and at y 800 only 200 remain, less than three tenths, so it goes above at 800 - 18 - 500 =
	// 282.
	int32 height = std::min (desired, half);
	const int32 room = h - where.y;
	bool below = true;
	if (room > height)
		below = true;
	else if (room >= int32 (h * 0.3))
		height = room;
	else
		below = false;
	const int32 width = content->getFrame ().getWidth ();
	int32 x = std::max (where.x, monitor.left);
	// Shifts the popup left so that its right edge fits: on a monitor from 0 to 1920, a width of
	// 230 asked for at 1800 starts at 1690. A point left of the monitor starts at its left edge
	// instead.
	if (where.x >= monitor.left)
		x = std::min (x, monitor.right - width);
	const int32 y = below ? where.y : where.y - 18 - height;

	// The window's own reference goes with its close; this one keeps it
	// until the end.
	auto popup = sharePtr (new UPopupWindow (URect (x, y, x + width, y + height), 0x400));
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate | UPopupWindow::kPopupFreePosition, true);
	popup->setController (controller.get ());
	// The tree view exists only because the template was instantiated above.
	if (GTreeView* view = informer->getTreeView ())
		popup->setInitialFocusView (view->getTreeViewer ());
	popup->addView (wrapMenuTreeContent (content.detach (), width, height));
	if (owner)
		owner->addChildWindow (popup.get ());
	popup->open ();
	menuTreeInitialState (*controller);
	runPopupWindow (popup.get ());
	// After a choice the window has usually closed itself; this covers a run that ended with it
	// still open.
	if (popup->isOpen ())
		popup->doClose ();
	UMenuItem* chosen = informer->getChosenItem ();
	// The informer must not keep a pointer to a view that goes with the window.
	informer->setTreeView (nullptr);
	return chosen;
}

namespace {

/** The value's choice of an item: its tag in tag mode, else its flat
 * index (every leaf before it, separators included) plus the minimum. */
int32 menuTreeValueOf (UValue* value, UMenuValue* menuValue, UMenu* menu, UMenuItem* item)
{
	// Outside tag mode an item with flat index 2 in a value whose minimum is 5 gives 7.
	if (menuValue && menuValue->isTagMode ())
		return item->getTag ();
	return menu->getFlatIndex (item) + value->getMin ();
}

/** The value's menu: a menu value's own (counted for the caller), else one
 * listing its range. */
IPtr<UMenu> menuOfValue (UValue* value, UMenuValue* menuValue)
{
	if (menuValue && menuValue->getMenu ())
		return sharePtr (menuValue->getMenu ());
	return adoptPtr (makeValueMenu (value, nullptr, 0, true));
}

} // namespace

// Lets the user pick the value's new setting from the tree and returns true only if an item was
// chosen. The value and the owner are counted for the duration, since the popup runs other code
// before it returns.
bool popupMenuTree (const UPoint& where, UValue* value, UWindow* owner, IMenuTreeItemFilter* filter)
{
	if (!value)
		return false;
	auto keep = sharePtr (value);
	UMenuValue* menuValue = asMenuValue (value);
	// Comes before the menu is fetched, so the menu shown is the one in place after this call.
	if (menuValue)
		menuValue->beforePopup ();
	IPtr<UMenu> menu = menuOfValue (value, menuValue);
	auto keepOwner = owner ? sharePtr (owner) : IPtr<UWindow> ();
	UMenuItem* chosen = menu ? popupMenuTree (where, menu.get (), owner, filter) : nullptr;
	if (!chosen)
	{
		// A closed owner (or desktop) hears nothing more.
		if (menuValue && !((owner && !owner->isOpen ()) || !UDesktop::instance ()))
			menuValue->afterPopup ();
		return false;
	}
	// The edit is opened only once there is a choice, so a cancelled popup leaves no edit behind.
	value->beginEdit ();
	value->setValueAndNotify (menuTreeValueOf (value, menuValue, menu.get (), chosen));
	value->endEdit (true);
	if (menuValue)
		menuValue->afterPopup ();
	return true;
}

//------------------------------------------------------------------------
// UMenuTreePopupupSelector
//------------------------------------------------------------------------
MetaClass UMenuTreePopupupSelector::metaClass (
    "UMenuTreePopupupSelector", [] () -> FUnknown* { return static_cast<CmObject*> (new UMenuTreePopupupSelector); },
    nullptr, &CmObject::metaClass, 1);

// The caller receives the new selector's first reference and has to release it.
IPopupSelector* createMenuTreePopupSelector (UValue* value, UWindow* parent, int32 monitor)
{
	return new UMenuTreePopupupSelector (value, parent, monitor);
}

tresult UMenuTreePopupupSelector::queryInterface (const TUID _iid, void** obj)
{
	if (IPopupSelector::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPopupSelector*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

UMenuTreePopupupSelector::UMenuTreePopupupSelector (UValue* value, UWindow* parent, int32 monitor)
    : value (value), parent (parent), monitor (monitor)
{
	if (value)
		value->addRef ();
	if (parent)
		parent->addRef ();
}

// Only the settings are copied. An open window, its controller and a running edit stay with the
// original selector.
UMenuTreePopupupSelector::UMenuTreePopupupSelector (const UMenuTreePopupupSelector& other)
    : CmObject (other), value (other.value), parent (other.parent), monitor (other.monitor)
{
	if (value)
		value->addRef ();
	if (parent)
		parent->addRef ();
}

// The notification is removed before the window is closed, otherwise windowClosing would be called
// on a selector that is being destroyed.
UMenuTreePopupupSelector::~UMenuTreePopupupSelector ()
{
	if (window)
	{
		window->removeCloseNotification (this);
		if (window->isOpen ())
			window->doClose ();
		window->release ();
	}
	if (controller)
		controller->release ();
	if (menu)
		menu->release ();
	if (value)
		value->release ();
	if (parent)
		parent->release ();
}

// Opens the window and returns at once; the outcome arrives later through close. Returns 0 on
// success, 1 if already open or closing, and 4 without a value, menu items or usable content. All
// these failures are found before beforePopup or beginEdit is called, so nothing has to be undone.
tresult UMenuTreePopupupSelector::open ()
{
	if (busy || window)
		return 1;
	UMenuValue* menuValue = value ? asMenuValue (value) : nullptr;
	IPtr<UMenu> found = value ? menuOfValue (value, menuValue) : IPtr<UMenu> ();
	if (!found || found->countItems () == 0)
		return 4;
	auto made = adoptPtr (new UPopupMenuTreeController (found.get ()));
	auto content = adoptPtr (createMenuTreeContent (*made));
	if (!content)
		return 4;
	if (menuValue)
		menuValue->beforePopup ();
	menu = found.detach ();
	controller = made.detach ();
	// Remembers whether an edit was begun here, so that close ends it only in that case.
	editing = !value->getFlag2000 ();
	if (editing)
		value->beginEdit ();

	// The empty point matters only when no monitor index was given.
	const Rect area = menuTreeMonitor (Point (), monitor);
	const int32 desired = menuTreeDesiredHeight (content.get (), *controller);
	// At most two thirds of the area: a desired height of 700 on an area 900 high becomes 600. The
	// window is then centred in the area.
	const int32 height = std::min (desired, area.getHeight () * 2 / 3);
	const int32 width = content->getFrame ().getWidth ();
	const int32 x = area.left + (area.getWidth () - width) / 2;
	const int32 y = area.top + (area.getHeight () - height) / 2;
	// The window's own reference goes with its close; ours is released
	// when the selector closes.
	window = new UPopupWindow (URect (x, y, x + width, y + height), 0x400);
	window->addRef ();
	// Unlike the popup of popupMenuTree, this one is not told to close on deactivation, so it can
	// stay open while the caller steers it through moveSelection and toggleFolder.
	window->setPopupFlag (UPopupWindow::kPopupFreePosition, true);
	window->setStyle (UWindow::kCloseOnEscape, true);
	window->setController (controller);
	window->addView (wrapMenuTreeContent (content.detach (), width, height));
	if (parent)
		parent->addChildWindow (window);
	window->addCloseNotification (this);
	if (GTreeView* view = controller->getInformer ()->getTreeView ())
		window->setInitialFocusView (view->getTreeViewer ());
	window->open ();
	menuTreeInitialState (*controller);
	return 0;
}

// Plays arrow keys into the viewer, so the focus moves just as it does for the user: -3 sends Up
// three times. Returns 2 for zero steps and 4 when nothing is open.
tresult UMenuTreePopupupSelector::moveSelection (int32 steps)
{
	if (steps == 0)
		return 2;
	GTreeViewer* viewer = controller ? viewerOf (controller->getInformer ()) : nullptr;
	if (!viewer)
		return 4;
	const UKeyCode key (0, steps > 0 ? kVKeyDown : kVKeyUp, 0);
	for (int32 i = 0; i < std::abs (steps); ++i)
		viewer->onKeyDown (key);
	return 0;
}

tresult UMenuTreePopupupSelector::isFolder ()
{
	GTreeViewer* viewer = controller ? viewerOf (controller->getInformer ()) : nullptr;
	GTreeEntry* focus = viewer ? viewer->getFocus () : nullptr;
	return focus && focus->hasChildren () ? kResultTrue : kResultFalse;
}

tresult UMenuTreePopupupSelector::toggleFolder ()
{
	GTreeViewer* viewer = controller ? viewerOf (controller->getInformer ()) : nullptr;
	if (!viewer)
		return 4;
	return viewer->toggleFocusExpanded () ? 0 : 1;
}

// Ends the session: fixes the choice, closes the window, tells the listener, writes the value and
// drops what open created. An item already chosen in the tree counts even without commit;
// otherwise commit takes the focused leaf, and a focused folder changes nothing.
tresult UMenuTreePopupupSelector::close (bool commit)
{
	if (busy)
		return 1;
	if (!controller || !value)
		return 4;
	// The listener, the value's dependents and the closing window can all call back; until this is
	// reset, open and close return 1 and windowClosing does nothing.
	busy = true;
	// The listener may release its reference to the selector while being told, and the code below
	// still needs the members.
	auto keep = sharePtr (this);
	UMenuTreeInformer* informer = controller->getInformer ();
	UMenuItem* picked = informer->getChosenItem ();
	if (!picked && commit)
	{
		GTreeViewer* viewer = viewerOf (informer);
		picked = leafOf (viewer ? viewer->getFocus () : nullptr);
	}
	// The code is 0 for cancel and 1 for commit, plus 2 when the window had already gone: Escape
	// without a choice gives 2, a leaf chosen in the tree gives 3.
	int32 code = commit ? 1 : 0;
	if (window && (windowGone || !window->isOpen ()))
		code += 2;
	else if (window)
	{
		// The posted close arrives after this call, so the window must no longer report to the
		// selector by then.
		window->removeCloseNotification (this);
		UWindow::postClose (window);
	}
	if (IPopupSelectorListener* told = listener)
	{
		// Cleared before the call so that a listener hears of a closing only once. It is told
		// before the value changes.
		listener = nullptr;
		told->popupSelectorClosed (this, code);
	}
	UMenuValue* menuValue = asMenuValue (value);
	if (picked && menu)
		value->setValueAndNotify (menuTreeValueOf (value, menuValue, menu, picked));
	if (editing)
		value->endEdit (true);
	editing = false;
	informer->setTreeView (nullptr);
	menu->release ();
	menu = nullptr;
	controller->release ();
	controller = nullptr;
	if (window)
	{
		// This is the selector's own reference from open; the window's other one goes when it
		// actually closes.
		window->release ();
		window = nullptr;
	}
	if (menuValue)
		menuValue->afterPopup ();
	busy = false;
	return 0;
}

// Reached when the window closes by itself, by Escape or after a choice in the tree. It counts as
// a commit only if an item was chosen, so the focused leaf is not taken over by accident.
void UMenuTreePopupupSelector::windowClosing (IWindow*)
{
	if (!controller || busy)
		return;
	// The window may still report itself open during this notification; the flag makes close treat
	// it as gone and post no second close.
	windowGone = true;
	close (controller->getInformer ()->getChosenItem () != nullptr);
	windowGone = false;
}

//------------------------------------------------------------------------
// Option menus with "popuptree" open here.
//------------------------------------------------------------------------
namespace {

// The constant exists only so that its initializer installs the service at program start, before
// any option menu asks for it. Popups opened this way have no item filter.
const bool menuTreeServiceInstalled = [] {
	uiServices ().popupMenuTree = [] (const UPoint& where, UValue* value, UWindow* owner) {
		return popupMenuTree (where, value, owner, nullptr);
	};
	return true;
}();

} // namespace
