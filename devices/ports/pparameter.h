// PParameter: a named handle on one value. It becomes the value's target
// under the value's own tag and equals another parameter of the same name
// and tag. Made through the class registry by "PParameter" (empty name, no
// value); it stores nothing of its own. A parameter that goes stops being
// its value's target and tells its dependents (kDestroyed).
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

class UValue;

class PParameter : public CmObject
{
public:
	DECLARE_CMCLASS (PParameter, CmObject)

	/** With a value: the parameter becomes its target (its tag, not owned). */
	explicit PParameter (const char8* name = nullptr, UValue* value = nullptr);
	/** The same name and value; the copy is not the value's target. */
	PParameter (const PParameter& other);
	~PParameter () override;

	/** Same name (case-sensitive) and tag; never while without a value. */
	bool isEqual (const CmObject* other) const override;
	void updateFrom (CmObject* sender, int32 message) override {}

	/** The value's tag, -1 without one. */
	virtual int32 getTag () const;
	virtual const String& getName () const { return name; }
	virtual const String& getTitle () const { return getName (); }
	/** Stores the value (borrowed) and becomes its target as the
	 * constructor does. */
	virtual void setValueObject (UValue* value);
	UValue* getValueObject () const { return value; }

	/** The value's current value, -1 without one. */
	int32 getValue () const;
	/** Sets the value, then tells the parameter's dependents (kChanged);
	 * nothing without a value. */
	void setValue (int32 x);

private:
	String name;
	UValue* value = nullptr; ///< not counted

	void bind ();
};
