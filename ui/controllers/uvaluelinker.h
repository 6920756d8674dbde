// UValueLinker: keeps a set of values in step with one master value. When
// the master changes, every linked value moves to the master's normalized
// position (its target told). The values and the master are borrowed; the
// linker observes all of them, so a value that is destroyed leaves the
// linker and a destroyed master leaves it without master. Main thread.
#pragma once

#include "objects/cmobject.h"

#include <vector>

class UValue;

class UValueLinker : public CmObject
{
public:
	DECLARE_CMCLASS (UValueLinker, CmObject)

	UValueLinker () = default;
	/** The same linked values and master. */
	UValueLinker (const UValueLinker& other);
	/** Leaves the master and the linked values (none is released). */
	~UValueLinker () override;

	/** Observes the new master and moves the linked values to it. */
	void setMaster (UValue* master);
	UValue* getMaster () const { return master; }
	/** A value not yet linked is appended (and moved to the master). */
	void addValue (UValue* value);
	/** Removes that very value; false when it was not linked. */
	bool removeValue (UValue* value);
	int32 countValues () const { return (int32)values.size (); }
	UValue* getValueAt (int32 index) const;
	/** Moves every linked value to the master's position (nothing without a
	 * master). */
	void update ();
	using CmObject::update;

	/** The master's changes move the values; a destroyed master or value
	 * leaves the linker. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	std::vector<UValue*> values;
	UValue* master = nullptr;
};
