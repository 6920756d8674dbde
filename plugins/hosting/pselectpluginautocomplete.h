// The completion target of an insert slot's search text: it offers the
// entries of the slot's effect-type menu (every leaf, depth first through
// the category submenus, no separator) with their titles, and selects the
// chosen entry in the effect-type value as the user's edit, so the slot
// loads that plug-in class.
//
// Threads: main thread only.
#pragma once

#include "objects/cmobject.h"
#include "ui/controls/iautocomplete.h"

class KpxEffectTypeValue;
class UStringValue;

class PSelectPlugInAutoComplete : public CmObject, public IAutoCompleteTarget
{
public:
	DECLARE_CMCLASS (PSelectPlugInAutoComplete, CmObject)

	/** The value is borrowed (it lives as long as the slot's search text,
	 * whose target this is). A copy refers to the same value. */
	explicit PSelectPlugInAutoComplete (KpxEffectTypeValue* effectType = nullptr) : effectType (effectType) {}
	PSelectPlugInAutoComplete (const PSelectPlugInAutoComplete& other) = default;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The menu's leaves with their titles; true. */
	bool collectCandidates (IObjectDescriptionList* list);
	/** A menu item sets the effect-type value to its tag (notifying); any
	 * other object is ignored. */
	void candidateChosen (FUnknown* object);

	void fillDescriptions (IObjectDescriptionList* list) override { collectCandidates (list); }
	void selectObject (FUnknown* object) override { candidateChosen (object); }

	/** A search text value whose owned target completes over the value. */
	static UStringValue* makeSearchValue (KpxEffectTypeValue* effectType);

private:
	KpxEffectTypeValue* effectType;
};
