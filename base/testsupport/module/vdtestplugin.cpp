// A small plug-in module for the module tests. Built once per variant
// (VD_TEST_PLUGIN_VARIANT): 1 the standard module with 16-bit class records,
// 2 the same with other class IDs and names, 3 a module with 8-bit class
// records of the category "Remote Devices", 4 a module whose entry refuses
// to start, 5 a module built against a function no host has (the loader
// refuses it). It links nothing of the host: only the boundary headers.
#include "components/imodulefactory.h"
#include "vdtestplugin.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef VD_TEST_PLUGIN_VARIANT
#define VD_TEST_PLUGIN_VARIANT 1
#endif

namespace {

constexpr uint32 kVariant = VD_TEST_PLUGIN_VARIANT;

// Compares 16 raw bytes, since an ID may contain zero bytes and is not text.
bool sameId (const char* a, const FUID& b)
{
	return std::memcmp (a, b.toTUID (), 16) == 0;
}

// Reference counting for the module's objects. The count starts at 1, so whoever creates an object
// owns that first reference and must release it.
template <class Base> class Counted : public Base
{
public:
	uint32 addRef () override { return ++count; }
	uint32 release () override
	{
		// Kept in a local because the count is gone once the object has deleted itself.
		const uint32 left = --count;
		if (left == 0)
			delete this;
		return left;
	}
	// Virtual so that the delete in release, written in this base, runs the destructor of the
	// derived class.
	virtual ~Counted () = default;

protected:
	std::atomic<uint32> count {1};
};

// A service that reports its start and end to a log supplied by the host. With fails set it still
// writes the initialize note and then answers kResultFalse, so a test can see the attempt as well
// as the refusal.
class Service : public Counted<IPluginBase>
{
public:
	Service (const char* name, bool fails) : name (name), fails (fails) {}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (std::memcmp (iid, IPluginBase::iid.toTUID (), 16) == 0 || std::memcmp (iid, FUnknown::iid.toTUID (), 16) == 0)
		{
			addRef ();
			*obj = static_cast<IPluginBase*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	tresult initialize (FUnknown* context) override
	{
		log = nullptr;
		void* face = nullptr;
		// A successful query hands over a reference, which terminate gives back. Without a
		// context, or with one that offers no log, the service works silently.
		if (context && context->queryInterface (vdtestplugin::ITestLog::iid, &face) == kResultOk)
			log = static_cast<vdtestplugin::ITestLog*> (face);
		if (log)
			log->note ("initialize", name);
		return fails ? kResultFalse : kResultOk;
	}
	tresult terminate () override
	{
		if (log)
		{
			log->note ("terminate", name);
			log->release ();
			// Cleared so that a second terminate neither notes nor releases again.
			log = nullptr;
		}
		return kResultOk;
	}

private:
	// Only the pointer is kept; the names passed in are string literals, which live as long as the
	// module is loaded.
	const char* name;
	bool fails;
	vdtestplugin::ITestLog* log = nullptr;
};

// An object with no interface beyond FUnknown: a query for anything else gives null and
// kNoInterface.
class Effect : public Counted<FUnknown>
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (std::memcmp (iid, FUnknown::iid.toTUID (), 16) == 0)
		{
			addRef ();
			*obj = this;
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
};

// One row of the class table, from which the factory fills its records in each format.
struct ClassEntry
{
	FUID id;
	const char* category;
	const char* name;
	int32 cardinality;
};

#if VD_TEST_PLUGIN_VARIANT == 3
const ClassEntry classes[] = {
    {vdtestplugin::effectId (kVariant), "Remote Devices", "Test Remote", 1},
};
#elif VD_TEST_PLUGIN_VARIANT == 2
const ClassEntry classes[] = {
    {vdtestplugin::serviceId (kVariant), "Service", "Second Service", 1},
    {vdtestplugin::effectId (kVariant), "Test Effects", "Second Effect", 2},
};
#else
// The service has to stay in row 0, because createInstance takes its name from there.
const ClassEntry classes[] = {
    {vdtestplugin::serviceId (kVariant), "Service", "Test Service", 1},
    {vdtestplugin::failingServiceId (kVariant), "Service", "Failing Service", 1},
    {vdtestplugin::effectId (kVariant), "Test Effects", "Test Effect", 0},
};
#endif
constexpr int32 kClassCount = (int32)(sizeof (classes) / sizeof (classes[0]));

// size counts the terminator. strncpy writes none when the text is too long, so the last byte is
// set by hand: "Test" with a size of 4 becomes "Tes".
void copy (char* out, const char* in, size_t size)
{
	std::strncpy (out, in, size - 1);
	out[size - 1] = 0;
}

// size counts characters, not bytes, and includes the terminator. The cast through unsigned char
// keeps bytes above 127 positive: 0xE9 becomes 0x00E9, not 0xFFE9.
void widen (char16* out, const char* in, size_t size)
{
	size_t i = 0;
	for (; i + 1 < size && in[i]; i++)
		out[i] = (char16)(unsigned char)in[i];
	out[i] = 0;
}

class Factory : public Counted<IModuleFactory3>
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// Variant 3 denies the two newer interfaces, so a host that asks for them has to fall back
		// to the 8-bit records of getClassInfo.
		const bool modern = kVariant != 3;
		if (std::memcmp (iid, FUnknown::iid.toTUID (), 16) == 0 ||
		    std::memcmp (iid, IModuleFactory::iid.toTUID (), 16) == 0 ||
		    (modern && std::memcmp (iid, IModuleFactory2::iid.toTUID (), 16) == 0) ||
		    (modern && std::memcmp (iid, IModuleFactory3::iid.toTUID (), 16) == 0))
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
		copy (info->vendor, "Test Vendor", sizeof (info->vendor));
		copy (info->url, "http://example.org/test", sizeof (info->url));
		copy (info->email, "test@example.org", sizeof (info->email));
		// Matches queryInterface: the variant that hides the newer interfaces does not announce
		// Unicode records either.
		info->flags = kVariant == 3 ? 0 : ModuleFactoryInfo::kUnicodeClasses;
		return kResultOk;
	}
	int32 countClasses () override { return kClassCount; }
	tresult getClassInfo (int32 index, ModuleClassInfo* info) override
	{
		if (index < 0 || index >= kClassCount)
			return kInvalidArgument;
		std::memcpy (info->cid, classes[index].id.toTUID (), 16);
		info->cardinality = classes[index].cardinality;
		copy (info->category, classes[index].category, sizeof (info->category));
		copy (info->name, classes[index].name, sizeof (info->name));
		return kResultOk;
	}
	tresult getClassInfo2 (int32 index, ModuleClassInfo2* info) override
	{
		if (getClassInfo (index, reinterpret_cast<ModuleClassInfo*> (info)) != kResultOk)
			return kInvalidArgument;
		copy (info->version, "1.0", sizeof (info->version));
		return kResultOk;
	}
	tresult getClassInfoUnicode (int32 index, ModuleClassInfoW* info) override
	{
		if (index < 0 || index >= kClassCount)
			return kInvalidArgument;
		std::memcpy (info->cid, classes[index].id.toTUID (), 16);
		info->cardinality = classes[index].cardinality;
		copy (info->category, classes[index].category, sizeof (info->category));
		widen (info->name, classes[index].name, 64);
		widen (info->version, "1.0", 64);
		return kResultOk;
	}
	// Finds the class by its ID, creates the object and asks it for the wanted interface. An
	// unknown ID leaves null in obj and answers kInvalidArgument.
	tresult createInstance (const char* cid, const char* iid, void** obj) override
	{
		*obj = nullptr;
		FUnknown* object = nullptr;
		if (sameId (cid, vdtestplugin::serviceId (kVariant)))
			object = new Service (classes[0].name, false);
		else if (sameId (cid, vdtestplugin::failingServiceId (kVariant)))
			object = new Service ("Failing Service", true);
		else if (sameId (cid, vdtestplugin::effectId (kVariant)))
			object = new Effect;
		if (!object)
			return kInvalidArgument;
		const tresult result = object->queryInterface (iid, obj);
		// Gives back the creator's reference. After a successful query the count goes from 2 to 1
		// and the caller owns the object; after a failed one it goes from 1 to 0 and the object
		// deletes itself.
		object->release ();
		return result;
	}
	tresult setHostContext (FUnknown* context) override { return kResultOk; }
};

// Appends "<event> <variant>" to the file the test names in the environment,
// so a test counts loads and unloads across the module's own lifetimes.
void vdtestplugin_note (const char* event)
{
	// Without the variable, or with an empty one, nothing is logged.
	const char* file = std::getenv (vdtestplugin::kLogVariable);
	if (!file || !*file)
		return;
	// Opened for appending and closed for each event, so earlier lines survive a reload and no
	// open file outlasts the module.
	if (FILE* out = std::fopen (file, "a"))
	{
		std::fprintf (out, "%s %u\n", event, (unsigned)kVariant);
		std::fclose (out);
	}
}

} // namespace

extern "C" {

#if VD_TEST_PLUGIN_VARIANT == 5
// Left for the loader to find at load time: it never does.
int vdtestplugin_function_no_host_has ();
#endif

__attribute__ ((visibility ("default"))) bool bundleEntry (void* bundle)
{
#if VD_TEST_PLUGIN_VARIANT == 5
	// This call makes the binary refer to the undefined function, which the loader then has to
	// resolve.
	if (bundle == nullptr)
		return vdtestplugin_function_no_host_has () != 0;
#endif
	// Noted before the decision, so the refusing variant 4 leaves an entry line as well. A null
	// bundle is refused in the same way.
	vdtestplugin_note ("entry");
	return kVariant != 4 && bundle != nullptr;
}

__attribute__ ((visibility ("default"))) IModuleFactory* GetPluginFactory ()
{
	// Each call makes a separate factory whose first reference belongs to the caller.
	return new Factory;
}

__attribute__ ((visibility ("default"))) void bundleExit ()
{
	// Only leaves the log line; factories and objects go away through their own counts.
	vdtestplugin_note ("exit");
}

}
