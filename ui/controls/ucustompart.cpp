/*
 * Edits an ordered list of parts through a row of popup views or offers the available kinds as a
 * palette of images to drag. The collection holds counted parts and posts change 1 when it is
 * edited; the controller is its dependent and answers by rebuilding the row. Each part in the row
 * gets its own popup controller, whose menu and "remove" value lead back through the controller
 * into the collection, which closes the circle. Drags inside the row edit the same collection and
 * call the controller's updateFrom directly, so the row follows during the drag. The provider
 * makes a fresh part on each request, and the caller owns it.
 */
#include "ui/controls/ucustompart.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/ucustompartviews.h"
#include "ui/controls/uimage.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uview.h"

#include <algorithm>
#include <set>
#include <string_view>

DEFINE_FCLASS (CustomPart, &CmObject::metaClass, 0);
DEFINE_FCLASS (CustomPartCollection, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UCustomPartController, &UValueContainer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPartPopupController, &UValueContainer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPartCollectionPopupTypeView, &UView::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UCustomPartPalette, &UView::metaClass, 0);

//------------------------------------------------------------------------
CustomPart::CustomPart (int32 identifier, const char16* name) : name (name ? name : u""), identifier (identifier) {}

bool CustomPart::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("identifier", identifier);
	attributes.setString ("name", name);
	return true;
}

bool CustomPart::loadAttributes (FAttributes& attributes)
{
	attributes.getInt32 ("identifier", identifier);
	String text;
	// Without a stored name the part keeps the one it has.
	if (attributes.getString ("name", text))
		name = text;
	return true;
}

//------------------------------------------------------------------------
CustomPartCollection::CustomPartCollection (const CustomPartCollection& other) : CmObject (other), parts (other.parts)
{
	// The copy shares the parts and clones none. The copied vector holds bare pointers, so this
	// collection takes a reference of its own on each, which the destructor gives back.
	for (CustomPart* part : parts)
		part->addRef ();
}

CustomPartCollection::~CustomPartCollection ()
{
	for (CustomPart* part : parts)
		part->release ();
}

CustomPart* CustomPartCollection::getPart (int32 index) const
{
	return index >= 0 && index < countParts () ? parts[size_t (index)] : nullptr;
}

// Compares pointers, not identifiers: another part with the same identifier is not found.
int32 CustomPartCollection::indexOf (const CustomPart* part) const
{
	auto found = std::find (parts.begin (), parts.end (), part);
	return found == parts.end () ? -1 : static_cast<int32> (found - parts.begin ());
}

std::vector<int32> CustomPartCollection::getIdentifiers () const
{
	std::vector<int32> ids;
	for (CustomPart* part : parts)
		ids.push_back (part->getIdentifier ());
	return ids;
}

// Takes a reference of its own, so the caller keeps and later releases its own. An index outside
// 0..count appends, which is why callers pass -1 for the end. Neither duplicates nor an upper
// limit are checked here.
void CustomPartCollection::insertPart (CustomPart* part, int32 index)
{
	if (!part)
		return;
	part->addRef ();
	if (index < 0 || index > countParts ())
		parts.push_back (part);
	else
		parts.insert (parts.begin () + index, part);
	postChange (1);
}

void CustomPartCollection::removePart (CustomPart* part)
{
	const int32 index = indexOf (part);
	if (index < 0)
		return;
	// The entry goes before the reference, since the release may destroy the part.
	parts.erase (parts.begin () + index);
	part->release ();
	postChange (1);
}

// The index is the part's final position, counted after it has been taken out: in A B C, moving A
// to 2 gives B C A. An index beyond the ends is clamped. A part already in place returns true
// without posting a change; false means the part is not in the collection.
bool CustomPartCollection::movePart (CustomPart* part, int32 index)
{
	const int32 from = indexOf (part);
	if (from < 0)
		return false;
	const int32 to = std::clamp (index, 0, countParts () - 1);
	if (to == from)
		return true;
	// The part stays referenced throughout: only the order changes.
	parts.erase (parts.begin () + from);
	parts.insert (parts.begin () + to, part);
	postChange (1);
	return true;
}

void CustomPartCollection::removeAll ()
{
	// The member is emptied before the first release, so the collection never shows a part that is
	// already gone.
	for (CustomPart* part : std::exchange (parts, {}))
		part->release ();
	postChange (1);
}

bool CustomPartCollection::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("numParts", countParts ());
	// The form holds a reference to each part, so it never outlives them.
	for (CustomPart* part : parts)
	{
		part->addRef ();
		attributes.appendObject ("parts", part, true);
	}
	return true;
}

// Replaces the contents with the stored parts; it does not merge. With a count of 0 the collection
// ends up empty.
bool CustomPartCollection::loadAttributes (FAttributes& attributes)
{
	int32 wanted = 0;
	attributes.getInt32 ("numParts", wanted);
	// The stored parts are taken before the collection empties: the form may
	// hold this collection's own parts.
	std::vector<CustomPart*> stored;
	// The smaller of the stored count and the real list length is used: a count of 5 with 3
	// objects reads 3.
	const int32 present = std::min (wanted, attributes.countList ("parts"));
	attributes.resetList ("parts");
	for (int32 i = 0; i < present; i++)
	{
		// The object comes with a reference that belongs to this method: a part passes it on to
		// the collection without another addRef, and an object of another class is released.
		CmObject* object = attributes.nextObject ("parts", CustomPart::kFClassName);
		if (auto* part = object ? FCast<CustomPart> (static_cast<FObject*> (object)) : nullptr)
			stored.push_back (part);
		else if (object)
			object->release ();
	}
	attributes.resetList ("parts");
	// The new parts are in place before the old ones are released.
	for (CustomPart* part : std::exchange (parts, std::move (stored)))
		part->release ();
	postChange (1);
	return true;
}

//------------------------------------------------------------------------
void StringPartProvider::addPart (const char16* name, int32 identifier)
{
	// The first entry with an identifier wins; a later one is ignored, so indexOfId has one
	// possible answer.
	if (indexOfId (identifier) >= 0)
		return;
	entries.emplace_back (identifier, name ? name : u"");
}

tresult StringPartProvider::queryInterface (const TUID iid, void** obj)
{
	// FUnknown is answered here too, through the provider interface, so both requests give the
	// same pointer; other interfaces are left to FObject.
	if (IPartProviderController::iid.equals (iid) || FUnknown::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IPartProviderController*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

CustomPart* StringPartProvider::createPart (int32 index)
{
	if (index < 0 || index >= getPartCount ())
		return nullptr;
	return new CustomPart (entries[size_t (index)].first, entries[size_t (index)].second.c_str ());
}

CustomPart* StringPartProvider::createPartById (int32 identifier)
{
	// An unknown identifier becomes index -1, for which createPart returns null.
	return createPart (indexOfId (identifier));
}

int32 StringPartProvider::getPartId (int32 index)
{
	return index >= 0 && index < getPartCount () ? entries[size_t (index)].first : -1;
}

int32 StringPartProvider::indexOfId (int32 identifier)
{
	for (size_t i = 0; i < entries.size (); i++)
		if (entries[i].first == identifier)
			return static_cast<int32> (i);
	return -1;
}

//------------------------------------------------------------------------
UCustomPartController::UCustomPartController (CustomPartCollection* collection, IPartProviderController* provider,
                                              int32 mode, int32 minParts, int32 maxParts)
: collection (collection), provider (provider), mode (mode), minParts (minParts), maxParts (maxParts)
{
	// The reference keeps the collection alive and the dependency brings its changes to
	// updateFrom; the destructor undoes both, the dependency first.
	if (collection)
	{
		collection->addRef ();
		collection->addDependent (this);
	}
	if (provider)
		provider->addRef ();
	// Only the popup row has an "addPart" value. This controller is its target, so a click on it
	// arrives in updateFrom.
	if (mode == kPopupRow)
		addBoolValue (this, 0, "addPart");
}

UCustomPartController::~UCustomPartController ()
{
	for (UPartPopupController* popup : popups)
		popup->release ();
	if (collection)
	{
		collection->removeDependent (this);
		collection->release ();
	}
	if (provider)
		provider->release ();
}

UView* UCustomPartController::getHostView () const
{
	return hostView.get ();
}

UPartPopupController* UCustomPartController::getPopupController (int32 index) const
{
	return index >= 0 && index < countPopupControllers () ? popups[size_t (index)] : nullptr;
}

// Builds a view only for the skin element "CustomPartCollection" and only in the two modes known
// here; null in other cases.
CmObject* UCustomPartController::createView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (static_cast<FObject*> (element));
	FTagNode* node = name ? USkinElement::nodeOf (element) : nullptr;
	auto* viewNode = dynamic_cast<FViewNode*> (node);
	if (!viewNode || std::string_view (name->text8 () ? name->text8 () : "") != "CustomPartCollection"
	    || (mode != kPopupRow && mode != kPalette))
		return nullptr;
	int32 r[4];
	USkinElement::rectOf (element, r);
	if (mode == kPalette)
	{
		// The palette lays itself out in its constructor and needs no rebuild.
		auto* palette = new UCustomPartPalette (URect (r[0], r[1], r[2], r[3]), this);
		hostView = palette;
		return palette;
	}
	auto* row = new UPartCollectionPopupTypeView (URect (r[0], r[1], r[2], r[3]), this);
	row->setSizeMode (0xF00);
	const char8* templateName = node->getPropertyValue ("PartTemplate");
	partTemplate = templateName ? templateName : "";
	partMargin = node->getPropertyInt ("PartMargin", -1);
	// Host view, template name and margin must be set before rebuild, which reads them and returns
	// at once without a host view.
	hostView = row;
	rebuild ();
	return row;
}

// Puts a new part of the given kind in the old one's place. An unknown identifier, or a part that
// has left the collection, changes nothing.
void UCustomPartController::replacePart (CustomPart* part, int32 identifier)
{
	const int32 index = collection ? collection->indexOf (part) : -1;
	if (index < 0 || !provider)
		return;
	auto replacement = IPtr<CustomPart>::adopt (provider->createPartById (identifier));
	if (!replacement)
		return;
	// The old part stays referenced until it is removed: it may be the only
	// reference the caller's part has.
	auto old = IPtr<CustomPart>::share (part);
	// Inserting first keeps the count from dipping below minParts. With a minimum of 2, two parts
	// become three and then two again; with a minimum of 3, two parts become three and the old one
	// stays.
	collection->insertPart (replacement.get (), index);
	if (collection->countParts () > minParts)
		collection->removePart (old.get ());
}

// At the minimum the request is dropped without a sign, so a caller that needs to know compares
// the count before and after.
void UCustomPartController::removePartIfAllowed (CustomPart* part)
{
	if (collection && collection->countParts () > minParts)
		collection->removePart (part);
}

void UCustomPartController::swapParts (CustomPart* a, CustomPart* b)
{
	if (!collection)
		return;
	// Both positions are read before anything moves. Swapping A and C in A B C D moves A to 2,
	// giving B C A D, and then C to 0, giving C B A D.
	const int32 first = collection->indexOf (a);
	const int32 second = collection->indexOf (b);
	if (first < 0 || second < 0)
		return;
	collection->movePart (a, second);
	collection->movePart (b, first);
}

// Discards the row's views and popup controllers and makes new ones from the collection, so
// pointers to part views do not survive a call. Without host view, collection or provider it does
// nothing.
void UCustomPartController::rebuild ()
{
	if (!hostView || !collection || !provider)
		return;
	// The views go first, because they were built with the popup controllers released next.
	hostView->removeAllViews ();
	for (UPartPopupController* popup : std::exchange (popups, {}))
		popup->release ();
	const int32 n = collection->countParts ();
	int32 margin = partMargin;
	if (margin < 0)
		margin = UDelegatingScheme::current () ? UDelegatingScheme::current ()->getSize (0) : 0;
	const URect& client = hostView->getClientRect ();
	// Each part has a margin on its left. A client width of 320 with three parts and a margin of
	// 10 gives (320 - 30) / 3 = 96, so the views start at 10, 116 and 222 and the last ends at
	// 318. An empty collection skips the division by zero.
	const int32 width = n > 0 ? (client.getWidth () - n * margin) / n : 0;
	URect place (margin, 0, margin + width, client.getHeight ());
	// Filled while the row is built and read after the loop, since a menu can be trimmed only when
	// all parts are known. If identifiers 1 and 3 of the kinds 1 to 3 are in use, the first menu
	// offers 1 and 2, the second 2 and 3.
	std::set<int32> used;
	bool complete = true;
	for (int32 i = 0; i < n && complete; i++)
	{
		CustomPart* part = collection->getPart (i);
		auto* list = new UMenuValue (nullptr, UMenuValue::kTagMode);
		for (int32 k = 0; k < provider->getPartCount (); k++)
			if (auto kind = IPtr<CustomPart>::adopt (provider->createPart (k)))
			{
				const String title (kind->getName ());
				// An empty or missing translation falls back to the untranslated name.
				const char16* translated = translateText16 (title.text16 ());
				list->getMenu ()->appendItem (translated && *translated ? translated : title.text16 (),
				                              kind->getIdentifier (), nullptr);
			}
		list->updateRange ();
		// The menu works by tags, so its value is the part's identifier. It is set without
		// notification and before the popup controller takes the list, so building the row does
		// not count as a choice.
		list->setIntValue (part->getIdentifier (), false);
		used.insert (part->getIdentifier ());
		auto* popup = new UPartPopupController (this, part, list);
		popups.push_back (popup);
		UView* view = nullptr;
		// While the template is built, the popup controller's viewCreated picks out the "remove"
		// view, so getRemoveView is of use only after this call.
		if (auto* base = UIWizard::current ().createTemplateView (partTemplate.c_str (), static_cast<IController*> (popup)))
			view = UBaseView::takeStripped (base);
		if (!view)
		{
			complete = false; // the rest of the parts get no view
			break;
		}
		// At the minimum no part may go, so the row loses its remove buttons and their values are
		// disabled.
		if (n == minParts)
		{
			popup->setEnabledByName ("remove", false);
			if (UView* remove = popup->getRemoveView ())
				remove->close ();
		}
		view->setSizeMode (0x100);
		view->setFrame (place, false);
		// Ties the view to its part; hit tests, drags and the selection frame find the part
		// through customPartOf.
		view->setAttributeObject (kCustomPartAttribute, part, 0);
		hostView->addView (view);
		place.left += margin + width;
		place.right += margin + width;
	}
	// Each menu offers its own kind and the kinds no other part uses.
	for (UPartPopupController* popup : popups)
		if (UMenu* menu = popup->getList ()->getMenu ())
			for (int32 k = 0; k < menu->countItems (); k++)
				if (UMenuItem* item = menu->getItem (k))
					item->setHidden (item->getTag () != popup->getList ()->getIntValue ()
					                 && used.count (provider->getPartId (k)) > 0);
	// This is what holds the row at maxParts, as updateFrom adds a part without comparing the
	// count. After a failed template the state is left as it was.
	if (complete)
		setEnabledByName ("addPart", n < maxParts);
}

// Serves two senders: a change of the collection rebuilds the row, and a set "addPart" value adds
// one part. The palette ignores changes of the collection.
void UCustomPartController::updateFrom (CmObject* sender, int32 message)
{
	if (message != 1)
		return;
	if (sender == collection)
	{
		if (mode == kPopupRow)
			rebuild ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || value != findValue ("addPart") || value->getIntValue () == 0 || !collection || !provider)
		return;
	// Falls back to 0 without notification, so the value works like a push button and the next
	// click is a change again.
	value->setIntValue (0, false);
	// Adds the first kind the collection lacks, in the provider's order: with 1 and 3 present out
	// of 1, 2, 3 it appends 2. When all kinds are in use nothing is added.
	const std::vector<int32> ids = collection->getIdentifiers ();
	for (int32 k = 0; k < provider->getPartCount (); k++)
		if (std::find (ids.begin (), ids.end (), provider->getPartId (k)) == ids.end ())
		{
			if (auto part = IPtr<CustomPart>::adopt (provider->createPart (k)))
				collection->insertPart (part.get (), -1);
			return;
		}
}

//------------------------------------------------------------------------
UPartPopupController::UPartPopupController (UCustomPartController* owner, CustomPart* part, UMenuValue* list)
: owner (owner), part (part)
{
	// Order and tags matter: getList reads the value at index 1, and updateFrom tells "remove"
	// (tag 0) from the list (tag 1) by tag.
	addBoolValue (this, 0, "remove");
	addValue (list, this, 1, "list");
}

UMenuValue* UPartPopupController::getList () const
{
	return FCast<UMenuValue> (getValueAt (1));
}

// Remembers the view named "remove" so that rebuild can close it, and passes each view on
// unchanged.
CmObject* UPartPopupController::viewCreated (CmObject* view, CmObject* element)
{
	auto* name = FCast<CmString> (static_cast<FObject*> (element));
	if (name && std::string_view (name->text8 () ? name->text8 () : "") == "remove")
		removeView = FCast<UView> (static_cast<FObject*> (view));
	return view;
}

// Turns a menu choice into a replacement by the chosen identifier and a set "remove" value into a
// removal; the owner decides whether the minimum allows it.
void UPartPopupController::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (message != 1 || !value || !owner)
		return;
	if (value->getTag () == 1)
		owner->replacePart (part, value->getIntValue ());
	else if (value->getTag () == 0 && value->getIntValue () != 0)
		owner->removePartIfAllowed (part);
}

//------------------------------------------------------------------------
// Part images, the row's drags and the palette
//------------------------------------------------------------------------
UBitmap* StringPartProvider::createPartImage (CustomPart* part)
{
	// A null part is drawn as an empty text, which still gives an image of the padding's size.
	const String name (part ? part->getName () : String ());
	const char16* translated = translateText16 (name.text16 ());
	const char16* text = translated && *translated ? translated : name.text16 ();
	constexpr int32 kFontSize = 12;
	const UFont font (0, kFontSize);
	int32 width = 0;
	{
		// The image's width depends on the text, so the text is measured first on a bitmap of one
		// pixel. A text 40 wide then gives an image of 48 by 20.
		UBitmap probe (UPoint (1, 1), 0);
		UOffscreen measure (&probe);
		measure.setFont (font);
		width = measure.getStringWidth (text ? text : u"");
	}
	auto* image = new UBitmap (UPoint (width + 8, kFontSize + 8), 0);
	UOffscreen device (image);
	const URect all (0, 0, width + 8, kFontSize + 8);
	device.setBrush (UBrush (1));
	device.drawRect (all);
	device.setFont (font);
	device.drawStringAt (text ? text : u"", UPoint (4, kFontSize + 4));
	device.setPen (UPen (0));
	device.frameRect (all);
	return image;
}

// Accepts null, so the result of a hit test can be passed in unchecked.
CustomPart* customPartOf (const UView* view)
{
	return view ? FCast<CustomPart> (view->getObject (kCustomPartAttribute, "CustomPart")) : nullptr;
}

UPartCollectionPopupTypeView::UPartCollectionPopupTypeView (const URect& rect, UCustomPartController* controller)
: UView (rect), controller (controller)
{
}

UPartCollectionPopupTypeView::~UPartCollectionPopupTypeView ()
{
	if (dragCopy)
		dragCopy->release ();
}

// Compares the point with the children's frames and skips children without a part. With
// otherThanDragged the dragged part's own view is passed over, so it cannot become its own drop
// target.
UView* UPartCollectionPopupTypeView::findPartView (const UPoint& where, bool otherThanDragged) const
{
	for (UView* child : subviews)
	{
		CustomPart* part = customPartOf (child);
		if (part && child->getFrame ().contains (Point (where.x, where.y)) &&
		    !(otherThanDragged && part == draggedPart))
			return child;
	}
	return nullptr;
}

// Accepts only a drag that started in this very row. The drag handlers rely on it: after true, the
// controller, its collection and draggedPart are not null.
bool UPartCollectionPopupTypeView::isOwnDrag (UDragPack* pack) const
{
	return pack && pack->isSourceView (this) && draggedPart && controller && controller->getCollection ();
}

void UPartCollectionPopupTypeView::draw (const URect& area)
{
	// The children are drawn first so that the frame lies on top of them.
	UView::draw (area);
	if (!draggedPart)
		return;
	for (UView* child : subviews)
		if (customPartOf (child) == draggedPart)
		{
			UColor select (0);
			if (UScheme* scheme = getScheme ())
				scheme->getNamedColor ("select", select);
			UDrawPort port (this);
			port.setPen (UPen (select, 3, false));
			const URect& f = child->getFrame ();
			port.frameRect (URect (f.left + 1, f.top + 1, f.right - 1, f.bottom - 1));
		}
}

bool UPartCollectionPopupTypeView::onMouseDown (const UPoint& where)
{
	UView* view = findPartView (where, false);
	CustomPart* part = customPartOf (view);
	UController* ui = UController::instance ();
	// A press that does not become a drag is left to the base class.
	if (!part || !ui || !ui->detectDrag ())
		return UView::onMouseDown (where);
	dragPart (part, where);
	return true;
}

// Runs a whole drag of one part. The handlers below reorder the collection while doDrag runs; a
// part that leaves the row is taken out and put back when it returns, so one dropped outside stays
// removed if the minimum allows it.
void UPartCollectionPopupTypeView::dragPart (CustomPart* part, const UPoint& where)
{
	CustomPartCollection* collection = controller ? controller->getCollection () : nullptr;
	if (!part || !collection)
		return;
	// Handlers run during the drag and may drop other references, so the view and the part are
	// held until the end.
	auto keep = sharePtr (this);
	auto keepPart = IPtr<CustomPart>::share (part);
	UPoint offset;
	IPtr<UBitmap> image;
	for (UView* child : subviews)
		if (customPartOf (child) == part)
		{
			// Grip point and picture are taken now, because the first rebuild during the drag
			// replaces this child view.
			offset = UPoint (where.x - child->getFrame ().left, where.y - child->getFrame ().top);
			image = IPtr<UBitmap>::adopt (child->createSnapshot (false));
		}
	// Must be set before doDrag: isOwnDrag refuses the drag without it, and draw uses it to find
	// the view to frame.
	draggedPart = part;
	// Every part stays referenced while it is moved or out of the row.
	dragCopy = new CustomPartCollection (*collection);
	invalidate ();
	auto pack = IPtr<UDragPack>::adopt (new UDragPack (static_cast<CmObject*> (part), this, 0));
	UPoint pointer;
	// A fast pointer may have left the row before the drag begins; the part is then taken out
	// here, as onDragLeave would do it.
	if (getMousePosition (pointer) && !hitTest (pointer))
		controller->removePartIfAllowed (part);
	pack->doDrag (image.get (), &offset);
	if (auto* copy = std::exchange (dragCopy, nullptr))
		copy->release ();
	draggedPart = nullptr;
	invalidate ();
}

bool UPartCollectionPopupTypeView::onDragEnter (const UPoint& where, UDragPack* pack)
{
	if (!isOwnDrag (pack))
		return false;
	CustomPartCollection* collection = controller->getCollection ();
	// The part is missing only if it was taken out on leaving. It returns in front of the part
	// under the pointer: B entering over C in A C gives A B C.
	if (collection->indexOf (draggedPart) < 0)
		if (CustomPart* over = customPartOf (findPartView (where, true)))
		{
			collection->insertPart (draggedPart, collection->indexOf (over));
			// Called directly so that the row is rebuilt before the next drag event tests its
			// frames.
			controller->updateFrom (collection, 1);
		}
	return true;
}

bool UPartCollectionPopupTypeView::onDragOver (const UPoint& where, UDragPack* pack)
{
	if (!isOwnDrag (pack))
		return false;
	CustomPartCollection* collection = controller->getCollection ();
	if (CustomPart* over = customPartOf (findPartView (where, true)))
		if (collection->indexOf (draggedPart) >= 0 && collection->movePart (draggedPart, collection->indexOf (over)))
			controller->updateFrom (collection, 1);
	return true;
}

bool UPartCollectionPopupTypeView::onDragLeave (const UPoint&, UDragPack* pack)
{
	if (!isOwnDrag (pack))
		return false;
	// Result 1 is set by onDrop; a leave that follows an accepted drop must not remove the part.
	if (pack->getDropResult () != 1)
	{
		CustomPartCollection* collection = controller->getCollection ();
		const int32 before = collection->countParts ();
		controller->removePartIfAllowed (draggedPart);
		if (collection->countParts () != before)
			controller->updateFrom (collection, 1);
	}
	return true;
}

bool UPartCollectionPopupTypeView::onDrop (const UPoint&, UDragPack* pack)
{
	if (!isOwnDrag (pack))
		return false;
	// The order is already right from the moves during the drag, so the drop only needs to be
	// marked as accepted.
	pack->setDropResult (1);
	return true;
}

// Makes one image per kind and sets its own height from the rows; of the given rectangle only
// position and width count. Kinds without a part or an image are left out.
UCustomPartPalette::UCustomPartPalette (const URect& rect, UCustomPartController* controller, int32 margin)
: UView (rect)
{
	IPartProviderController* provider = controller ? controller->getProvider () : nullptr;
	if (!provider)
		return;
	if (margin < 0)
		margin = UDelegatingScheme::current () ? UDelegatingScheme::current ()->getSize (0) : 0;
	std::vector<UView*> images;
	for (int32 k = 0; k < provider->getPartCount (); k++)
	{
		auto part = IPtr<CustomPart>::adopt (provider->createPart (k));
		if (!part)
			continue;
		auto bitmap = IPtr<UBitmap>::adopt (provider->createPartImage (part.get ()));
		if (!bitmap)
			continue;
		auto* view = new UImage (URect (0, 0, bitmap->getWidth (), bitmap->getHeight ()), bitmap.get ());
		view->setAttributeObject (kCustomPartAttribute, part.detach (), 1); // the view owns its part
		images.push_back (view);
	}
	// Rows from the top: as many views as fit the width (at least one),
	// each row centred, its views centred vertically in it.
	const int32 width = rect.getWidth ();
	int32 y = 0;
	int32 height = 0;
	for (size_t first = 0; first < images.size ();)
	{
		size_t end = first;
		int32 used = 0;
		int32 rowHeight = 0;
		while (end < images.size ())
		{
			const int32 next = images[end]->getWidth () + margin;
			// The first view of a row is taken even if it is too wide; otherwise the row would
			// stay empty and the outer loop would never advance.
			if (end > first && used + next > width)
				break;
			used += next;
			rowHeight = std::max (rowHeight, images[end]->getHeight ());
			end++;
		}
		// The used width counts a margin after the last view too, so one margin is added back to
		// centre the row. With width 100, margin 10 and images 30 wide, two fit (80 used) and
		// start at 15 and 55, leaving 15 on both sides.
		int32 x = (margin + width - used) / 2;
		for (size_t i = first; i < end; i++)
		{
			UView* view = images[i];
			const int32 top = y + (rowHeight - view->getHeight ()) / 2;
			view->setFrame (URect (x, top, x + view->getWidth (), top + view->getHeight ()), false);
			x += view->getWidth () + margin;
			addView (view);
		}
		y += rowHeight + margin;
		height += rowHeight + margin;
		first = end;
	}
	setFrame (URect (rect.left, rect.top, rect.right, rect.top + height), false);
}

void UCustomPartPalette::draw (const URect& area)
{
	{
		// The port lives in its own block, so it is closed before the base class draws the images
		// over the frame.
		UDrawPort port (this);
		port.setPen (UPen (0));
		port.frameRect (URect (0, 0, client.getWidth (), client.getHeight ()));
	}
	UView::draw (area);
}

bool UCustomPartPalette::onMouseDown (const UPoint& where)
{
	UView* view = nullptr;
	for (UView* child : subviews)
		if (customPartOf (child) && child->getFrame ().contains (Point (where.x, where.y)))
			view = child;
	UController* ui = UController::instance ();
	if (!view || !ui || !ui->detectDrag ())
		return false;
	// The view owns its part, so holding the view keeps both alive during the drag.
	auto keep = IPtr<UView>::share (view);
	CustomPart* part = customPartOf (view);
	auto pack = IPtr<UDragPack>::adopt (new UDragPack (static_cast<CmObject*> (part), this, 0));
	const UPoint offset (where.x - view->getFrame ().left, where.y - view->getFrame ().top);
	auto* image = FCast<UImage> (view);
	pack->doDrag (image ? image->getBitmap () : nullptr, &offset);
	return true;
}
