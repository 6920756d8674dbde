#include "ui/controls/ucustompart.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "ui/values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uview.h"

#include <algorithm>
#include <set>
#include <string_view>

DEFINE_FCLASS (CustomPart, &CmObject::metaClass, 0);
DEFINE_FCLASS (CustomPartCollection, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UCustomPartController, &UValueContainer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPartPopupController, &UValueContainer::metaClass, 0);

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
	if (attributes.getString ("name", text))
		name = text;
	return true;
}

//------------------------------------------------------------------------
CustomPartCollection::CustomPartCollection (const CustomPartCollection& other) : CmObject (other), parts (other.parts)
{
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
	parts.erase (parts.begin () + index);
	part->release ();
	postChange (1);
}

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

bool CustomPartCollection::loadAttributes (FAttributes& attributes)
{
	int32 wanted = 0;
	attributes.getInt32 ("numParts", wanted);
	// The stored parts are taken before the collection empties: the form may
	// hold this collection's own parts.
	std::vector<CustomPart*> stored;
	const int32 present = std::min (wanted, attributes.countList ("parts"));
	attributes.resetList ("parts");
	for (int32 i = 0; i < present; i++)
	{
		CmObject* object = attributes.nextObject ("parts", CustomPart::kFClassName);
		if (auto* part = object ? FCast<CustomPart> (static_cast<FObject*> (object)) : nullptr)
			stored.push_back (part);
		else if (object)
			object->release ();
	}
	attributes.resetList ("parts");
	for (CustomPart* part : std::exchange (parts, std::move (stored)))
		part->release ();
	postChange (1);
	return true;
}

//------------------------------------------------------------------------
void StringPartProvider::addPart (const char16* name, int32 identifier)
{
	if (indexOfId (identifier) >= 0)
		return;
	entries.emplace_back (identifier, name ? name : u"");
}

tresult StringPartProvider::queryInterface (const TUID iid, void** obj)
{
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
	if (collection)
	{
		collection->addRef ();
		collection->addDependent (this);
	}
	if (provider)
		provider->addRef ();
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

UPartPopupController* UCustomPartController::getPopupController (int32 index) const
{
	return index >= 0 && index < countPopupControllers () ? popups[size_t (index)] : nullptr;
}

CmObject* UCustomPartController::createView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (static_cast<FObject*> (element));
	FTagNode* node = name ? USkinElement::nodeOf (element) : nullptr;
	auto* viewNode = dynamic_cast<FViewNode*> (node);
	if (!viewNode || std::string_view (name->text8 () ? name->text8 () : "") != "CustomPartCollection"
	    || mode != kPopupRow)
		return nullptr;
	int32 r[4];
	USkinElement::rectOf (element, r);
	auto* row = new UView (URect (r[0], r[1], r[2], r[3]));
	row->setSizeMode (0xF00);
	const char8* templateName = node->getPropertyValue ("PartTemplate");
	partTemplate = templateName ? templateName : "";
	partMargin = node->getPropertyInt ("PartMargin", -1);
	hostView = row;
	rebuild ();
	return row;
}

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
	collection->insertPart (replacement.get (), index);
	if (collection->countParts () > minParts)
		collection->removePart (old.get ());
}

void UCustomPartController::removePartIfAllowed (CustomPart* part)
{
	if (collection && collection->countParts () > minParts)
		collection->removePart (part);
}

void UCustomPartController::swapParts (CustomPart* a, CustomPart* b)
{
	if (!collection)
		return;
	const int32 first = collection->indexOf (a);
	const int32 second = collection->indexOf (b);
	if (first < 0 || second < 0)
		return;
	collection->movePart (a, second);
	collection->movePart (b, first);
}

void UCustomPartController::rebuild ()
{
	if (!hostView || !collection || !provider)
		return;
	hostView->removeAllViews ();
	for (UPartPopupController* popup : std::exchange (popups, {}))
		popup->release ();
	const int32 n = collection->countParts ();
	int32 margin = partMargin;
	if (margin < 0)
		margin = UDelegatingScheme::current () ? UDelegatingScheme::current ()->getSize (0) : 0;
	const URect& client = hostView->getClientRect ();
	const int32 width = n > 0 ? (client.getWidth () - n * margin) / n : 0;
	URect place (margin, 0, margin + width, client.getHeight ());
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
				const char16* translated = translateText16 (title.text16 ());
				list->getMenu ()->appendItem (translated && *translated ? translated : title.text16 (),
				                              kind->getIdentifier (), nullptr);
			}
		list->updateRange ();
		list->setIntValue (part->getIdentifier (), false);
		used.insert (part->getIdentifier ());
		auto* popup = new UPartPopupController (this, part, list);
		popups.push_back (popup);
		UView* view = nullptr;
		if (auto* base = UIWizard::current ().createTemplateView (partTemplate.c_str (), static_cast<IController*> (popup)))
			view = UBaseView::takeStripped (base);
		if (!view)
		{
			complete = false; // the rest of the parts get no view
			break;
		}
		if (n == minParts)
		{
			popup->setEnabledByName ("remove", false);
			if (UView* remove = popup->getRemoveView ())
				remove->close ();
		}
		view->setSizeMode (0x100);
		view->setFrame (place, false);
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
	if (complete)
		setEnabledByName ("addPart", n < maxParts);
}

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
	value->setIntValue (0, false);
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
	addBoolValue (this, 0, "remove");
	addValue (list, this, 1, "list");
}

UMenuValue* UPartPopupController::getList () const
{
	return FCast<UMenuValue> (getValueAt (1));
}

CmObject* UPartPopupController::viewCreated (CmObject* view, CmObject* element)
{
	auto* name = FCast<CmString> (static_cast<FObject*> (element));
	if (name && std::string_view (name->text8 () ? name->text8 () : "") == "remove")
		removeView = FCast<UView> (static_cast<FObject*> (view));
	return view;
}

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
