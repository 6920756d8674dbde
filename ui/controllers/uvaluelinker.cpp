/*
 * Keeps borrowed values at the normalized position of one master. Setting a master, adding a value
 * while there is one, and a change message from the master all end in update. The destruction of a
 * value arrives in updateFrom and takes it out of the list, out of the master's place, or both.
 * Whatever is linked is also observed, so the list and the observation have to change together.
 */
#include "ui/controllers/uvaluelinker.h"

#include "core/iptr.h"
#include "values/uvalue.h"

#include <algorithm>

MetaClass UValueLinker::metaClass (
    "UValueLinker", [] () -> FUnknown* { return static_cast<FObject*> (new UValueLinker); }, nullptr,
    &CmObject::metaClass, 1);

UValueLinker::UValueLinker (const UValueLinker& other) : CmObject (other)
{
	for (UValue* value : other.values)
	{
		values.push_back (value);
		value->addDependent (this);
	}
	// Comes last because setMaster runs update: by now the copy's list is full, so its values move
	// at once.
	setMaster (other.master);
}

UValueLinker::~UValueLinker ()
{
	setMaster (nullptr);
	for (UValue* value : values)
		value->removeDependent (this);
	values.clear ();
}

void UValueLinker::setMaster (UValue* newMaster)
{
	if (master)
		master->removeDependent (this);
	master = newMaster;
	if (master)
	{
		master->addDependent (this);
		update ();
	}
}

void UValueLinker::addValue (UValue* value)
{
	if (!value || std::find (values.begin (), values.end (), value) != values.end ())
		return;
	values.push_back (value);
	value->addDependent (this);
	if (master)
		update ();
}

bool UValueLinker::removeValue (UValue* value)
{
	auto it = std::find (values.begin (), values.end (), value);
	if (it == values.end ())
		return false;
	values.erase (it);
	// The master may be linked as well: it stays observed as master.
	if (value != master)
		value->removeDependent (this);
	return true;
}

UValue* UValueLinker::getValueAt (int32 index) const
{
	return index >= 0 && index < countValues () ? values[(size_t)index] : nullptr;
}

void UValueLinker::update ()
{
	if (!master)
		return;
	float position = master->getNormalized ();
	// A copy: a target told of the change may unlink values.
	std::vector<UValue*> pass (values);
	// Only pointers are compared before the call, so a value unlinked during the pass is never
	// touched. With a and b linked, a's target may remove b; b is still in the copy but is
	// skipped.
	for (UValue* value : pass)
		if (std::find (values.begin (), values.end (), value) != values.end ())
			value->setNormalizedAndNotify (position, true);
}

void UValueLinker::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !sender->isTypeOf (UValue::kFClassName))
		return;
	auto* value = static_cast<UValue*> (sender);
	if (message == UValueFlags::kValueDestroyed)
	{
		// A value that goes is forgotten before anyone can touch it again.
		auto it = std::find (values.begin (), values.end (), value);
		// A master that was never linked is not in the list.
		if (it != values.end ())
			values.erase (it);
		if (value == master)
			setMaster (nullptr);
		else
			value->removeDependent (this);
		return;
	}
	if (value == master)
		update ();
}
