// What the module scan reads from outside: the module cache file, whose
// groups describe modules without loading them, and a bundle's Info.plist.
// A cache document is read into a private pool, and every group is handed to
// a fresh registry as the group of a module that cannot be loaded; the
// classes it registers are created, listed and removed again.
//
// Input: one mode byte (bit 0: an Info.plist instead of a cache document),
// then the document.
#include "fuzzobjects.h"

#include "components/bundleinfo.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/fmodulemanager.h"
#include "components/xmldocument.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/fxmlarchive.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace modulecache_fuzz {

constexpr const char8* kRootName = "ModuleManager";
constexpr int32 kMaxGroups = 16;

// A module whose bundle never loads: the cache alone must describe it.
class UnloadableModule : public FModule
{
public:
	using FModule::FModule;
	bool load () override { return false; }
	using FModule::load;
};

void readCache (FMemoryStream& stream)
{
	auto* set = new FAttributes;
	{
		FXmlArchive reader (&stream, FXmlArchive::kRead);
		reader.readSet (kRootName, *set);
	}
	auto pool = IPtr<FPlugDefaults>::adopt (new FPlugDefaults);
	pool->loadAttributes (*set);
	set->release ();

	auto registry = IPtr<FComponentRegistry>::adopt (new FComponentRegistry);
	FNPath path (FPath::kFolder);
	path.setNativePath ("/nonexistent/Components/Fuzz.bundle");
	UnloadableModule module (&path);
	for (int32 i = 0; i < pool->countGroups () && i < kMaxGroups; i++)
		if (FDefaults* group = pool->groupAt (i))
			registry->readModuleInfo (*group, &module);

	// Every class read: its texts, an instance (the module refuses), the
	// lookups by name; then its availability group leaves the process-wide
	// pool again.
	std::set<std::string> categories;
	for (int32 i = 0; i < registry->countDescriptions (); i++)
	{
		FComponentDescription* description = registry->getDescription (i);
		categories.insert (description->getCategory ());
		String name (description->getName ());
		name.toMultiByte (65001);
		registry->findByName (description->getCategory (), name.text8 ());
		description->getVendor ();
		description->getFileName ();
		if (FUnknown* instance = description->createInstance (nullptr))
			instance->release ();
	}
	registry->unloadAll ();
	for (const std::string& category : categories)
	{
		String group;
		group.format ("Components\\Category %s\\Available", category.c_str ());
		FDefaultPool::instance ().removeGroup (group.text8 (), 0);
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0);
	FMemoryStream stream (body.data (), (int64)body.size () - 1);
	if (mode & 1)
	{
		BundleInfo info;
		if (info.read (&stream))
			info.version.compare (info.identifier);
		return 0;
	}
	readCache (stream);
	return 0;
}

// A cache group as the registry writes it for a module of two classes.
void writeGroup (FDefaults& group, bool unicode)
{
	group.setString8 ("Vendor", "Fuzz Vendor");
	group.setString8 ("Url", "http://example.org");
	group.setString8 ("Email", "fuzz@example.org");
	group.setInt ("Flags", unicode ? ModuleFactoryInfo::kUnicodeClasses : 0);
	group.setInt ("NumClasses", 2);
	const char* names[] = {"Fuzz Service", "Fuzz Effect"};
	for (int32 i = 0; i < 2; i++)
	{
		char key[64];
		auto keyOf = [&] (const char* word) {
			std::snprintf (key, sizeof (key), "Class %02i - %s", (int)i, word);
			return key;
		};
		char id[FUID::kStringSize];
		FUID (0xF0220000, 0, 0, (uint32)i + 1).toString (id);
		group.setString (keyOf ("CID"), String (id).text16 ());
		group.setInt (keyOf ("Cardinality"), i == 0 ? 1 : 0x7FFFFFFF);
		group.setString8 (keyOf ("Category"), i == 0 ? "Service" : "Fuzz Effects");
		group.setString (keyOf ("Name"), String (names[i]).text16 ());
		group.setInt (keyOf ("ClassFlags"), 0);
		group.setString8 (keyOf ("SubCategories"), "Fx|Delay");
		group.setString (keyOf ("Vendor"), u"");
		group.setString (keyOf ("Version"), u"1.0");
		group.setString (keyOf ("SdkVersion"), u"2.0");
	}
	group.setInt ("LastModified", 1600000000);
	group.setString ("BundleVersion", u"1.0");
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const uint8_t cacheMode = 0, plistMode = 1;
	{
		auto pool = IPtr<FPlugDefaults>::adopt (new FPlugDefaults);
		writeGroup (*pool->findGroup ("Components/Reverb", 1, true), true);
		writeGroup (*pool->findGroup ("Components/Effects/Delay", 1, true), false);
		auto* set = new FAttributes;
		pool->storeAttributes (*set);
		FMemoryStream stream;
		stream.writeRaw (&cacheMode, 1);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *set);
		set->release ();
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		// The property list of a bundle: keys and string values in a dict.
		auto* plist = new Xml::Element (ConstString (u"plist"), nullptr);
		plist->addAttribute (IPtr<Xml::Attribute>::adopt (new Xml::Attribute (ConstString (u"version"), ConstString (u"1.0"))).get ());
		auto* dictionary = new Xml::Element (ConstString (u"dict"), plist);
		plist->addChild (dictionary);
		const char* entries[][2] = {{"CFBundleIdentifier", "org.example.Reverb"}, {"CFBundleVersion", "1.0.2"}};
		for (const auto& entry : entries)
			for (int32 part = 0; part < 2; part++)
			{
				auto* element = new Xml::Element (ConstString (part ? u"string" : u"key"), dictionary);
				auto* text = new Xml::ElementData;
				text->setData (entry[part], (int32)std::strlen (entry[part]));
				element->addChild (text);
				text->release ();
				dictionary->addChild (element);
				element->release ();
			}
		dictionary->release ();
		auto document = IPtr<Xml::Document>::adopt (new Xml::Document (plist));
		plist->release ();
		FMemoryStream stream;
		stream.writeRaw (&plistMode, 1);
		document->save (&stream, true);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace modulecache_fuzz

VD_FUZZ_TARGET (modulecache, modulecache_fuzz::fuzzOne, modulecache_fuzz::writeSeeds)
