// The factory of a plug-in module built against the interface header alone
// (our own modules and the tests'): a table of classes and one function that
// makes an object of a class ID. Header only; it links nothing of the host's.
//
// A module defines its table and maker and exports the entry points:
//   const Kpx::ModuleClass classes[] = {...};
//   FUnknown* make (const char* cid) { ... }
//   extern "C" IModuleFactory* GetPluginFactory () {
//       return new Kpx::ModuleFactory (classes, std::size (classes), "Vendor", &make); }
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include <atomic>
#include <cstring>

namespace Kpx {

/** One class of a module's table. */
struct ModuleClass
{
	const FUID* id;
	const char* name;
	const char* category;
	const char* subCategories;
	uint32 classFlags;
};

/** Whether the 16 bytes are the ID. */
inline bool sameModuleId (const void* bytes, const FUID& id)
{
	return std::memcmp (bytes, id.toTUID (), 16) == 0;
}

/** An 8-bit text into a 16-bit buffer of room characters, ended. */
inline void widenModuleText (char16* target, const char* text, int32 room)
{
	int32 i = 0;
	for (; text[i] && i < room - 1; i++)
		target[i] = static_cast<char16> (text[i]);
	target[i] = 0;
}

class ModuleFactory : public IModuleFactory3
{
public:
	/** Makes the object of a class ID with one reference, null for none. */
	using Maker = FUnknown* (*) (const char* cid);

	ModuleFactory (const ModuleClass* table, int32 size, const char* vendorName, Maker maker)
	: classes (table), count (size), vendor (vendorName), make (maker)
	{
	}
	virtual ~ModuleFactory () = default;
	ModuleFactory (const ModuleFactory&) = delete;
	ModuleFactory& operator= (const ModuleFactory&) = delete;

	uint32 addRef () override { return ++references; }
	uint32 release () override
	{
		const uint32 left = --references;
		if (left == 0)
			delete this;
		return left;
	}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (sameModuleId (iid, FUnknown::iid) || sameModuleId (iid, IModuleFactory::iid) ||
		    sameModuleId (iid, IModuleFactory2::iid) || sameModuleId (iid, IModuleFactory3::iid))
		{
			addRef ();
			*obj = static_cast<IModuleFactory3*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	tresult getFactoryInfo (ModuleFactoryInfo* info) override
	{
		std::memset (info, 0, sizeof (*info));
		std::strncpy (info->vendor, vendor, sizeof (info->vendor) - 1);
		info->flags = ModuleFactoryInfo::kUnicodeClasses;
		return kResultOk;
	}
	int32 countClasses () override { return count; }
	tresult getClassInfo (int32 index, ModuleClassInfo* info) override
	{
		if (index < 0 || index >= count)
			return kInvalidArgument;
		std::memset (info, 0, sizeof (*info));
		std::memcpy (info->cid, classes[index].id->toTUID (), 16);
		info->cardinality = 0x7FFFFFFF;
		std::strncpy (info->category, classes[index].category, sizeof (info->category) - 1);
		std::strncpy (info->name, classes[index].name, sizeof (info->name) - 1);
		return kResultOk;
	}
	tresult getClassInfo2 (int32 index, ModuleClassInfo2* info) override
	{
		if (index < 0 || index >= count)
			return kInvalidArgument;
		std::memset (info, 0, sizeof (*info));
		getClassInfo (index, reinterpret_cast<ModuleClassInfo*> (info));
		std::strncpy (info->subCategories, classes[index].subCategories, sizeof (info->subCategories) - 1);
		std::strncpy (info->version, "1.0", sizeof (info->version) - 1);
		std::strncpy (info->sdkVersion, "KPX 3.1.0", sizeof (info->sdkVersion) - 1);
		return kResultOk;
	}
	tresult getClassInfoUnicode (int32 index, ModuleClassInfoW* info) override
	{
		if (index < 0 || index >= count)
			return kInvalidArgument;
		std::memset (info, 0, sizeof (*info));
		std::memcpy (info->cid, classes[index].id->toTUID (), 16);
		info->cardinality = 0x7FFFFFFF;
		std::strncpy (info->category, classes[index].category, sizeof (info->category) - 1);
		widenModuleText (info->name, classes[index].name, 64);
		std::strncpy (info->subCategories, classes[index].subCategories, sizeof (info->subCategories) - 1);
		info->classFlags = classes[index].classFlags;
		widenModuleText (info->vendor, vendor, 64);
		widenModuleText (info->version, "1.0", 64);
		widenModuleText (info->sdkVersion, "KPX 3.1.0", 64);
		return kResultOk;
	}
	tresult createInstance (const char* cid, const char* iid, void** obj) override
	{
		*obj = nullptr;
		FUnknown* object = make ? make (cid) : nullptr;
		if (!object)
			return kInvalidArgument;
		const tresult result = object->queryInterface (iid, obj);
		object->release ();
		return result;
	}
	tresult setHostContext (FUnknown*) override { return kResultOk; }

private:
	const ModuleClass* classes;
	int32 count;
	const char* vendor;
	Maker make;
	std::atomic<uint32> references {1};
};

} // namespace Kpx
