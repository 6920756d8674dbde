// The object converter's interface and the common base of converters: an
// object that turns an object into an object of a requested class (a path
// into an audio clip, a clip into an XML text). The process-wide registry
// that asks them for dragged and pasted data is the user interface's
// (ui/base/objectconverter.h); the domain's converters derive from the base
// here and join the registry through addObjectConverter. Main thread.
#pragma once

#include "objects/cmobject.h"

/** Answers of IObjectConverter::canConvert besides 0 (converts). */
enum ObjectConverterAnswer : int32
{
	kCanConvert = 0,
	kCannotConvert = 1,
	kStopSearch = 4, ///< the typed queries ask no further converter
};

class IObjectConverter : public FUnknown
{
public:
	/** 0 when the object can be turned into the class, 4 to end a query's
	 * search, anything else (1 as a rule) when not. */
	virtual int32 canConvert (FUnknown* object, const char* className) = 0;
	/** The converted object with a reference for the caller, or null. */
	virtual FUnknown* convert (FUnknown* object, const char* className) = 0;

	static constexpr FUID iid{0x3E7A9C15, 0x52B84F0D, 0x9D61A2C7, 0x4B08E3F9};

protected:
	~IObjectConverter () = default;
};

/** The common base of converters: a CmObject with the converter interface. */
class ObjectConverter : public CmObject, public IObjectConverter
{
public:
	DECLARE_ABSTRACT_CMCLASS (ObjectConverter, CmObject)

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
};

/** Adds the converter to the process-wide registry the user interface keeps
 * (ui/base/objectconverter.h, which installs its adder before main), taking
 * over the caller's reference; without a registry the converter is
 * released and the answer is false. Null is ignored. Main thread. */
bool addObjectConverter (IObjectConverter* converter);
/** The registry's adder (true: taken over); null: none. Answers the one
 * before. */
using ObjectConverterAdder = bool (*) (IObjectConverter* converter);
ObjectConverterAdder setObjectConverterAdder (ObjectConverterAdder adder);
