// Auto-complete of a text field: the target of the field's value offers its
// candidates (an object, the name that is matched and shown, a second text)
// when typing starts, and hears which object the user chose. Targets answer
// the interface through queryInterface. Main thread.
#pragma once

#include "core/funknown.h"

class IObjectDescriptionList;

class IAutoCompleteTarget : public FUnknown
{
public:
	/** Adds every candidate, in the order the list shows them. */
	virtual void fillDescriptions (IObjectDescriptionList* list) = 0;
	/** The object of the candidate the user took (not null). */
	virtual void selectObject (FUnknown* object) = 0;

	static constexpr FUID iid{0x3B9E2D41, 0x7C5A4F08, 0xA1D36E92, 0x5F0C84B7};

protected:
	~IAutoCompleteTarget () = default;
};
