/*
 * Feeds a completion list from the effect-type value's menu and turns the chosen entry back into a
 * change of that value. The menu items themselves serve as the list's objects, so the choice comes
 * back as an item whose tag is the new value.
 */
#include "plugins/hosting/pselectpluginautocomplete.h"

#include "plugins/hosting/kpxeffecttypevalue.h"

#include "core/iptr.h"
#include "core/istringmatcher.h"
#include "ui/menus/umenu.h"
#include "values/ustringvalue.h"

// Made by name as a CmObject: the completion face makes FUnknown ambiguous.
MetaClass PSelectPlugInAutoComplete::metaClass (
    "PSelectPlugInAutoComplete", [] () -> FUnknown* { return static_cast<CmObject*> (new PSelectPlugInAutoComplete); },
    nullptr, &CmObject::metaClass, 1);

namespace {

void pluginCompletionAddLeaves (UMenu& menu, IObjectDescriptionList& list)
{
	for (int32 i = 0; i < menu.countItems (); ++i)
	{
		UMenuItem* item = menu.getItem (i);
		if (!item)
			continue;
		// An item with a submenu is only a way down and is not offered itself.
		if (UMenu* sub = item->getSubMenu ())
			pluginCompletionAddLeaves (*sub, list);
		else if (!item->isSeparator () && !UMenuItem::isSeparatorTitle (item->getTitle ()))
			list.add (static_cast<FObject*> (item), item->getTitle ().text16 (), nullptr);
	}
}

} // namespace

tresult PSelectPlugInAutoComplete::queryInterface (const TUID _iid, void** obj)
{
	if (IAutoCompleteTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IAutoCompleteTarget*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool PSelectPlugInAutoComplete::collectCandidates (IObjectDescriptionList* list)
{
	// Without a value or a list nothing is added, and the answer is still true.
	if (!effectType || !list)
		return true;
	// Rebuilt on every request, so the items offered come from a fresh menu.
	effectType->rebuildMenu ();
	if (UMenu* menu = effectType->getMenu ())
		pluginCompletionAddLeaves (*menu, *list);
	return true;
}

void PSelectPlugInAutoComplete::candidateChosen (FUnknown* object)
{
	void* found = nullptr;
	if (!effectType || !object || object->queryInterface (FObject::iid, &found) != kResultOk || !found)
		return;
	// The query added a reference; adopting it gives it back on return, also when the object is no
	// menu item.
	auto held = IPtr<FObject>::adopt (static_cast<FObject*> (found));
	if (auto* item = FCast<UMenuItem> (held.get ()))
		effectType->setValueAndNotify (item->getTag ());
}

UStringValue* PSelectPlugInAutoComplete::makeSearchValue (KpxEffectTypeValue* effectType)
{
	auto* search = new UStringValue;
	search->setTarget (new PSelectPlugInAutoComplete (effectType), 0, true);
	return search;
}
