/*
 * Gives converters their shared interface query and passes new ones to a replaceable adder
 * function, which is null until one is installed.
 */
#include "components/iobjectconverter.h"

#include <utility>

namespace {
ObjectConverterAdder gAdder = nullptr;
} // namespace

DEFINE_ABSTRACT_FCLASS (ObjectConverter, &CmObject::metaClass, 0);

tresult ObjectConverter::queryInterface (const TUID _iid, void** obj)
{
	if (IObjectConverter::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IObjectConverter*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool addObjectConverter (IObjectConverter* converter)
{
	if (!converter)
		return false;
	if (gAdder && gAdder (converter))
		return true;
	// Also reached when an installed adder answers false: the caller's reference was not taken
	// over and ends here.
	converter->release ();
	return false;
}

ObjectConverterAdder setObjectConverterAdder (ObjectConverterAdder adder)
{
	return std::exchange (gAdder, adder);
}
