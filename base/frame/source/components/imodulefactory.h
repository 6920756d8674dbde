// The boundary between the host and a plug-in module: the class factory a
// module exports, the fixed-size records it fills, and the entry points of
// its bundle. Modules are built apart from the host, so every record keeps
// its byte layout (checked below) and every interface its slot order.
//
// This header needs nothing but the object model's root interface, so a
// module can include it without linking the host's libraries.
#pragma once

#include "core/funknown.h"

#include <cstddef>

/** What a module's factory tells about itself. 452 bytes; texts end with a
 * zero byte within their field. */
struct ModuleFactoryInfo
{
	/** Flag bits the host reads. */
	enum Flags : int32
	{
		kNoCache = 1 << 0,       ///< classes never taken from or written to the module cache
		kStaysLoaded = 1 << 3,   ///< the module is resident once its description is read
		kUnicodeClasses = 1 << 4 ///< the factory offers 16-bit class records (IModuleFactory3)
	};

	char8 vendor[64];
	char8 url[256];
	char8 email[128];
	int32 flags;
};

/** One class of a factory. 116 bytes. */
struct ModuleClassInfo
{
	char8 cid[16];
	int32 cardinality; ///< 1: one instance; any other value: many
	char8 category[32];
	char8 name[64];
};

/** One class with its further texts. 440 bytes; starts as a ModuleClassInfo. */
struct ModuleClassInfo2
{
	char8 cid[16];
	int32 cardinality;
	char8 category[32];
	char8 name[64];
	uint32 classFlags;
	char8 subCategories[128];
	char8 vendor[64];
	char8 version[64];
	char8 sdkVersion[64];
};

/** One class with 16-bit name, vendor and versions. 696 bytes. */
struct ModuleClassInfoW
{
	char8 cid[16];
	int32 cardinality;
	char8 category[32];
	char16 name[64];
	uint32 classFlags;
	char8 subCategories[128];
	char16 vendor[64];
	char16 version[64];
	char16 sdkVersion[64];
};

static_assert (sizeof (ModuleFactoryInfo) == 452 && offsetof (ModuleFactoryInfo, flags) == 448);
static_assert (sizeof (ModuleClassInfo) == 116 && offsetof (ModuleClassInfo, name) == 52);
static_assert (sizeof (ModuleClassInfo2) == 440 && offsetof (ModuleClassInfo2, classFlags) == 116 &&
               offsetof (ModuleClassInfo2, subCategories) == 120 && offsetof (ModuleClassInfo2, vendor) == 248 &&
               offsetof (ModuleClassInfo2, version) == 312 && offsetof (ModuleClassInfo2, sdkVersion) == 376);
static_assert (sizeof (ModuleClassInfoW) == 696 && offsetof (ModuleClassInfoW, name) == 52 &&
               offsetof (ModuleClassInfoW, classFlags) == 180 && offsetof (ModuleClassInfoW, subCategories) == 184 &&
               offsetof (ModuleClassInfoW, vendor) == 312 && offsetof (ModuleClassInfoW, version) == 440 &&
               offsetof (ModuleClassInfoW, sdkVersion) == 568);

/** A module's class factory, returned by its "GetPluginFactory" export with
 * one reference for the host. Results: 0 success. */
class IModuleFactory : public FUnknown
{
public:
	virtual tresult getFactoryInfo (ModuleFactoryInfo* info) = 0;
	virtual int32 countClasses () = 0;
	virtual tresult getClassInfo (int32 index, ModuleClassInfo* info) = 0;
	/** A new instance of the class, asked for by interface ID (the host asks
	 * for FUnknown); one reference for the caller in obj. */
	virtual tresult createInstance (const char* cid, const char* iid, void** obj) = 0;

	static constexpr FUID iid{0x4D12D918, 0xA1D54412, 0xBCF1B198, 0xC6E093BF};

protected:
	~IModuleFactory () = default;
};

class IModuleFactory2 : public IModuleFactory
{
public:
	virtual tresult getClassInfo2 (int32 index, ModuleClassInfo2* info) = 0;

	static constexpr FUID iid{0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB};

protected:
	~IModuleFactory2 () = default;
};

class IModuleFactory3 : public IModuleFactory2
{
public:
	virtual tresult getClassInfoUnicode (int32 index, ModuleClassInfoW* info) = 0;
	/** The host's context (an interface container) for the module's classes;
	 * borrowed, valid while the module is loaded. */
	virtual tresult setHostContext (FUnknown* context) = 0;

	static constexpr FUID iid{0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931};

protected:
	~IModuleFactory3 () = default;
};

/** Offered by a plug-in that presents a factory of its own for registration:
 * where each class lives. buffer holds bufferSize 16-bit units. */
class IComponentPathProvider : public FUnknown
{
public:
	virtual tresult reserved1 () = 0;
	virtual tresult reserved2 () = 0;
	virtual tresult getClassPath (const ModuleClassInfoW* info, char16* buffer, int32 bufferSize) = 0;
	virtual tresult getClassLocation (const ModuleClassInfoW* info, char16* buffer, int32 bufferSize) = 0;

	static constexpr FUID iid{0x3FCD4DF8, 0xC13C494C, 0xA237144D, 0x0D2DC67A};

protected:
	~IComponentPathProvider () = default;
};

/** A component that runs once started (a service): initialised with the
 * host's context, terminated before it is released. 0 is success. */
class IPluginBase : public FUnknown
{
public:
	virtual tresult initialize (FUnknown* context) = 0;
	virtual tresult terminate () = 0;

	static constexpr FUID iid{0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625};

protected:
	~IPluginBase () = default;
};

/** The exports of a module bundle's executable (C names, looked up exactly):
 * "bundleEntry" (required; false refuses the load), "GetPluginFactory"
 * (required) and "bundleExit" (optional). The argument of the entry is the
 * loader's handle of the executable. */
extern "C" {
using BundleEntryFunction = bool (*) (void* bundle);
using GetPluginFactoryFunction = IModuleFactory* (*) ();
using BundleExitFunction = void (*) ();
}
