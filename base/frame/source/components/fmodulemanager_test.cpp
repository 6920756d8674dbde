/*
 * Runs the component registry and its modules over temporary folders filled with copies of a test
 * plug-in, or with bytes that are no usable library. The fixture redirects the system folders
 * there, so bundles and the module cache stay in a tree of the test's own. A fresh registry stands
 * for a new start of the host and meets whatever cache an earlier one in the same test wrote.
 * Whether a module was loaded is read from isLoaded and from the log file that the modules write
 * on entry and exit. Later tests put instances, wrappers, services and presented factories on top
 * of such a scan.
 */
#include "components/fmodulemanager.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/fservicemanager.h"
#include "components/interfacecontainer.h"
#include "core/queryface.h"
#include "core/iptr.h"
#include "core/sysdynlib.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "module/vdtestplugin.h"
#include "vdtest/fixtures.h"
#include "vdtest/tellinghost.h"
#include "vdtest/tempfolder.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using vdtestplugin::effectId;
using vdtestplugin::serviceId;

// A pass-through category wrapper, active only while a test switches it on.
bool refuseWrapped = false;
// Counted whether the wrapper refuses or not, so a test can tell a refusal by the wrapper from a
// creation that failed before reaching it.
int32 wrapperCalls = 0;

// Null means refusal; otherwise the object is handed back unchanged. The wrapper stays registered
// once a test has added it, so the flag and not the registration decides what it does.
FUnknown* refusingWrapper (CmDelegatingUnknown* object, FPluginComponent*, FUnknown*)
{
	wrapperCalls++;
	return refuseWrapped ? nullptr : static_cast<FObject*> (object);
}

// The temporary folder lives as long as one test, and googletest builds a new fixture for each
// test. A cache file therefore carries over between the registries of one test but not into the
// next test.
class ModuleTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// The prefs folder has to exist even when no cache is written, because cacheFileExists
		// iterates over it and the iterator throws on a missing folder. The shared component
		// folders below user and local are left out, so a test without them has no shared modules.
		for (const char* name : {"program/Components", "prefs", "user", "local"})
			fs::create_directories (temp.path () / name);
		SysFolders::setOverride (SysFolders::kProgramFolder, (temp.path () / "program").c_str ());
		SysFolders::setOverride (SysFolders::kPreferences, (temp.path () / "prefs").c_str ());
		SysFolders::setOverride (SysFolders::kUserApplicationSupport, (temp.path () / "user").c_str ());
		SysFolders::setOverride (SysFolders::kLocalApplicationSupport, (temp.path () / "local").c_str ());
		::setenv (vdtestplugin::kLogVariable, logFile ().c_str (), 1);
	}
	// Undoes the state that outlives the fixture: the environment variable, the folder overrides
	// and the groups in the defaults pool.
	void TearDown () override
	{
		::unsetenv (vdtestplugin::kLogVariable);
		// The list has to name the same four folders as SetUp; one left out would keep pointing
		// later tests at this test's folder.
		for (SysFolders::Kind kind : {SysFolders::kProgramFolder, SysFolders::kPreferences,
		                              SysFolders::kUserApplicationSupport, SysFolders::kLocalApplicationSupport})
			SysFolders::setOverride (kind, nullptr);
		// The defaults pool is one instance for the whole process, so groups left by one test
		// would be seen by the next. These are the categories the test modules' classes fall into;
		// a variant with a new category needs its name here too.
		for (const char* category : {"Service", "Test Effects", "Remote Devices"})
		{
			String group;
			// For the first name this gives "Components\Category Service\Available".
			group.format ("Components\\Category %s\\Available", category);
			FDefaultPool::instance ().removeGroup (group.text8 (), 0);
		}
	}

	fs::path components () const { return temp.path () / "program" / "Components"; }
	fs::path logFile () const { return temp.path () / "modules.log"; }

	// What the test modules noted since the last call: a line per entry
	// ("entry <variant>") and exit ("exit <variant>").
	std::string takeLog ()
	{
		// A missing file is no error: the stream fails to open, the iterators are equal at once
		// and the result is empty. Tests rely on that to show that no module was loaded.
		std::ifstream in (logFile (), std::ios::binary);
		std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
		// Deleting the file is what limits the next call to new entries; removing a file that does
		// not exist simply returns false.
		fs::remove (logFile ());
		return text;
	}
	// The argument is "local" or "user", the folder names that SetUp gave to the two application
	// support overrides.
	fs::path shared (const char* which) const { return temp.path () / which / "Korvathen" / "Components"; }

	// A bundle folder holding a copy of a variant of the test module (or the
	// bytes given) as the executable of a machine folder.
	fs::path makeBundle (const fs::path& folder, const std::string& name, int variant, const char* version = "1.0",
	                     const std::string& machine = SysDynLib::machineFolderName (), const std::string* bytes = nullptr)
	{
		// Calling this again with the same folder and name adds to the existing bundle, which is
		// how a test gets one bundle with two machine folders.
		fs::path bundle = folder / (name + ".bundle");
		fs::create_directories (bundle / "Contents" / machine);
		fs::path executable = bundle / "Contents" / machine / (name + ".so");
		// With bytes given, the variant is not looked at; callers then pass 0.
		if (bytes)
			std::ofstream (executable, std::ios::binary) << *bytes;
		else
			fs::copy_file (fs::path (vdtest::programFolder ()) / ("vdtestplugin" + std::to_string (variant) + ".so"),
			               executable, fs::copy_options::overwrite_existing);
		// A null version leaves out the information file altogether, while an empty one writes a
		// file without a version entry.
		if (version)
			writeInfo (bundle, name, version);
		return bundle;
	}

	// Replaces the whole file, so a later call changes the version of an existing bundle. It also
	// gives the file a new modification time, which is why tests call setTimes afterwards.
	static void writeInfo (const fs::path& bundle, const std::string& name, const char* version)
	{
		std::ofstream out (bundle / "Contents" / "Info.plist", std::ios::binary);
		out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
		    << "\t<key>CFBundleIdentifier</key>\n\t<string>org.example." << name << "</string>\n";
		// The key is left out for an empty version, rather than written with an empty string, so
		// the bundle counts as having none.
		if (version[0])
			out << "\t<key>CFBundleVersion</key>\n\t<string>" << version << "</string>\n";
		out << "</dict>\n</plist>\n";
	}

	// Sets the modification time of the bundle folder, its information file
	// and every executable to seconds since the epoch.
	static void setTimes (const fs::path& bundle, time_t seconds)
	{
		// The two entries are the access time and the modification time; both get the same whole
		// second.
		timespec times[2] = {{seconds, 0}, {seconds, 0}};
		// The bundle folder itself is put in first because the recursive iterator yields just what
		// lies below it. Subfolders are passed over, so Contents and the machine folder keep their
		// own times.
		std::vector<fs::path> paths = {bundle};
		for (const auto& entry : fs::recursive_directory_iterator (bundle))
			if (entry.is_regular_file ())
				paths.push_back (entry.path ());
		for (const fs::path& path : paths)
			::utimensat (AT_FDCWD, path.c_str (), times, 0);
	}

	// The pointer adopts the reference that comes with the new object, so leaving the scope
	// destroys the registry and, with it, unloads its modules. Tests use that as the end of a host
	// run.
	IPtr<FComponentRegistry> newRegistry ()
	{
		auto registry = IPtr<FComponentRegistry>::adopt (new FComponentRegistry);
		return registry;
	}

	// The module stays the registry's own: tests do not release the result and do not use it once
	// the registry is gone.
	static FModule* moduleAt (FComponentRegistry& registry, int32 index)
	{
		return FCast<FModule> (registry.getModuleAt (index));
	}

	bool cacheFileExists () const
	{
		// Searched at every depth, so the test does not depend on the subfolder of the preferences
		// in which the cache is kept.
		for (const auto& entry : fs::recursive_directory_iterator (temp.path () / "prefs"))
			if (entry.path ().filename () == "Module Cache.xml")
				return true;
		return false;
	}

	vdtest::TempFolder temp;
};

// Six registries follow one another over the same bundle, and between them the date or the version
// is changed. A loaded module after a scan means the cache entry was rejected; an unloaded one
// means it was used.
TEST_F (ModuleTest, UnchangedModulesAreDescribedFromTheCache)
{
	const fs::path bundle = makeBundle (components (), "Reverb", 1);
	// A fixed date makes the comparison with the cached one independent of when the test runs and
	// how long it takes.
	setTimes (bundle, 1600000000);
	{
		auto first = newRegistry ();
		EXPECT_EQ (first->scanModules (), 1);
		EXPECT_EQ (first->scanModules (), 0); // once per process
		EXPECT_EQ (takeLog (), "entry 1\n");  // loaded once, and kept
		FModule* module = moduleAt (*first, 0);
		ASSERT_TRUE (module);
		EXPECT_TRUE (module->isLoaded ());
		EXPECT_TRUE (module->getFlags () & FModuleBase::kResident);
		EXPECT_EQ (first->countInCategory ("Service"), 2);
		EXPECT_EQ (first->countInCategory ("Test Effects"), 1);
		auto* effect = FCast<FPluginComponent> (first->findById (effectId (1)));
		ASSERT_TRUE (effect);
		EXPECT_EQ (effect->getCardinality (), FComponentDescription::kManyInstances); // stored 0
		EXPECT_EQ (first->findById (serviceId (1))->getCardinality (), 1);
		EXPECT_EQ (ConstString (effect->getVendor ()), ConstString (u"Test Vendor"));
		EXPECT_EQ (ConstString (effect->getUrl ()), ConstString (u"http://example.org/test"));
		EXPECT_EQ (ConstString (effect->getFileName ()), ConstString (u"Reverb.bundle"));
		EXPECT_EQ (effect->version, ConstString (u"1.0"));
		EXPECT_TRUE (effect->location.isEmpty ());
		String group;
		first->getCacheGroupName (*module->getPath (), group);
		// The group is named after the bundle without its extension, below the name of the folder
		// that was scanned.
		EXPECT_STREQ (group.text8 (), "Components/Reverb");
		EXPECT_TRUE (cacheFileExists ());
	}
	EXPECT_EQ (takeLog (), "exit 1\n"); // unloaded with the registry
	{
		// A second start trusts the cache: the module is not loaded.
		auto second = newRegistry ();
		EXPECT_EQ (second->scanModules (), 1);
		// An empty log is stronger than isLoaded being false: it also rules out a module that was
		// loaded and unloaded again during the scan.
		EXPECT_EQ (takeLog (), "");
		FModule* module = moduleAt (*second, 0);
		EXPECT_FALSE (module->isLoaded ());
		EXPECT_EQ (second->countInCategory ("Service"), 2);
		auto* effect = FCast<FPluginComponent> (second->findById (effectId (1)));
		ASSERT_TRUE (effect);
		EXPECT_EQ (ConstString (effect->getVendor ()), ConstString (u"Test Vendor"));
		EXPECT_EQ (effect->version, ConstString (u"1.0"));
		// Making an instance loads it.
		FUnknown* instance = second->createInstance (nullptr, "Test Effects", "Test Effect");
		ASSERT_TRUE (instance);
		EXPECT_TRUE (module->isLoaded ());
		instance->release ();
		// There is an entry line but no exit line, although the instance has just been released:
		// the module stays in memory until the registry goes.
		EXPECT_EQ (takeLog (), "entry 1\n");
	}
	// Touching the executable makes the next start load it again.
	setTimes (bundle, 1600000100);
	{
		// The date is now 100 seconds later than the cached one, so the module is loaded and its
		// group written anew.
		auto third = newRegistry ();
		EXPECT_EQ (third->scanModules (), 1);
		EXPECT_TRUE (moduleAt (*third, 0)->isLoaded ());
	}
	{
		// Shows that the third run stored the new date; had it kept the old one, the module would
		// be loaded again here.
		auto fourth = newRegistry ();
		EXPECT_EQ (fourth->scanModules (), 1);
		EXPECT_FALSE (moduleAt (*fourth, 0)->isLoaded ());
	}
	// The same date with another version is a change too ...
	writeInfo (bundle, "Reverb", "2.0");
	// Writing the information file changed its date, so the dates are set back to the cached
	// value. The version is then the one difference left for the scan to find.
	setTimes (bundle, 1600000100);
	{
		auto fifth = newRegistry ();
		EXPECT_EQ (fifth->scanModules (), 1);
		EXPECT_TRUE (moduleAt (*fifth, 0)->isLoaded ());
	}
	// ... but a bundle without a version is trusted on its date alone.
	writeInfo (bundle, "Reverb", "");
	// Again the date equals the cached one, so a rejection could come from nothing but the missing
	// version.
	setTimes (bundle, 1600000100);
	{
		auto sixth = newRegistry ();
		EXPECT_EQ (sixth->scanModules (), 1);
		EXPECT_FALSE (moduleAt (*sixth, 0)->isLoaded ());
		String version;
		EXPECT_FALSE (FModuleManager::getBundleVersion (*moduleAt (*sixth, 0)->getPath (), version));
	}
}

// Checks how the place of a bundle below the components folder shows up as the location of its
// classes and in the name of its cache group.
TEST_F (ModuleTest, LocationsAndGroupsFollowTheFolders)
{
	makeBundle (components (), "Reverb", 1);
	// Any package is offered, whatever its extension; plain folders are walked.
	const fs::path delays = components () / "Effects" / "Delays";
	// Just the bundle folder is renamed. The executable inside is still Delay.so, and the module
	// is still found as "Delay" below.
	fs::rename (makeBundle (delays, "Delay", 2), delays / "Delay.app");
	auto registry = newRegistry ();
	EXPECT_EQ (registry->scanModules (), 2);
	auto* nested = FCast<FPluginComponent> (registry->findById (effectId (2)));
	ASSERT_TRUE (nested);
	// The location is the path of the enclosing folders relative to the scanned one, without the
	// bundle itself. A bundle lying directly in the scanned folder has an empty location, as the
	// next check shows.
	EXPECT_EQ (nested->location, ConstString (u"Effects/Delays"));
	EXPECT_TRUE (FCast<FPluginComponent> (registry->findById (effectId (1)))->location.isEmpty ());

	FModuleBase* delay = registry->findModule (u"Delay");
	ASSERT_TRUE (delay);
	EXPECT_EQ (registry->indexOfModule (u"Delay"), registry->countModules () - 1);
	// Module names are compared with their case.
	EXPECT_EQ (registry->findModule (u"delay"), nullptr);
	String group;
	registry->getCacheGroupName (*delay->getPath (), group);
	EXPECT_STREQ (group.text8 (), "Components/Effects/Delays/Delay");

	// Outside a scan there is no relative location.
	String location;
	EXPECT_FALSE (registry->getRelativeLocation (delay->getPath (), location));
	EXPECT_TRUE (location.isEmpty ());

	// Taking a module removes it from the registry and passes its reference to the caller, so the
	// test has to release it. An index out of range gives null.
	FModuleBase* taken = registry->takeModuleAt (0);
	ASSERT_TRUE (taken);
	EXPECT_EQ (registry->countModules (), 1);
	taken->release ();
	EXPECT_EQ (registry->takeModuleAt (5), nullptr);
}

// Two bundles called Reverb must not share a cache group. If they did, the second would overwrite
// the first, and the next start would restore the wrong classes for one of them.
TEST_F (ModuleTest, ModulesOfOneNameInBothSharedFoldersKeepGroupsOfTheirOwn)
{
	const fs::path local = makeBundle (shared ("local"), "Reverb", 1);
	const fs::path user = makeBundle (shared ("user"), "Reverb", 2);
	setTimes (local, 1600000000);
	setTimes (user, 1600000000);
	{
		auto first = newRegistry ();
		// One module from each shared folder; the variants differ, so their classes have different
		// ids and both can be registered.
		EXPECT_EQ (first->collectSearchFolders (), 2);
		EXPECT_TRUE (first->findById (serviceId (1)));
		EXPECT_TRUE (first->findById (serviceId (2)));
		String a, b;
		first->getCacheGroupName (*moduleAt (*first, 0)->getPath (), a);
		first->getCacheGroupName (*moduleAt (*first, 1)->getPath (), b);
		EXPECT_NE (std::string (a.text8 ()), std::string (b.text8 ()));
	}
	auto second = newRegistry ();
	EXPECT_EQ (second->collectSearchFolders (), 2);
	ASSERT_EQ (second->countModules (), 2);
	// Both have to come from the cache, or the check of the class owners below would prove nothing
	// about the groups.
	EXPECT_FALSE (moduleAt (*second, 0)->isLoaded ());
	EXPECT_FALSE (moduleAt (*second, 1)->isLoaded ());
	// Local before user: each module's own classes, restored from its own group.
	EXPECT_EQ (FCast<FPluginComponent> (second->findById (serviceId (1)))->getModule (), moduleAt (*second, 0));
	EXPECT_EQ (FCast<FPluginComponent> (second->findById (serviceId (2)))->getModule (), moduleAt (*second, 1));
}

TEST_F (ModuleTest, BrokenModulesAreSkippedWithAMessage)
{
	// ELF headers of other machines: 64-bit ARM, 32-bit x86, 32-bit big-endian PowerPC.
	auto elf = [] (uint8 elfClass, uint8 data, uint16 machine) {
		// 64 zero bytes, of which just the fields needed to recognise the machine are filled in.
		// There is no code behind the header, so none of these files could be loaded anyway.
		std::string header (64, '\0');
		header[0] = 0x7F, header[1] = 'E', header[2] = 'L', header[3] = 'F';
		header[4] = (char)elfClass, header[5] = (char)data, header[6] = 1;
		const bool little = data == 1;
		// The type and machine fields are two bytes each, in the byte order named by the data
		// byte. For 183 in little-endian order byte 18 is 183 and byte 19 is 0; for 20 in
		// big-endian order byte 18 is 0 and byte 19 is 20.
		header[little ? 16 : 17] = 3; // shared object
		header[little ? 18 : 19] = (char)(machine & 0xFF);
		header[little ? 19 : 18] = (char)(machine >> 8);
		return header;
	};
	const std::string arm = elf (2, 1, 183), i386 = elf (1, 1, 3), ppc = elf (1, 2, 20);
	const std::string text = "this is no library";
	makeBundle (components (), "Refuses", 4);
	makeBundle (components (), "Text", 0, "1.0", SysDynLib::machineFolderName (), &text);
	makeBundle (components (), "Arm", 0, "1.0", "aarch64-linux", &arm);
	// The two calls build one bundle with two machine folders, neither of them for this host. It
	// is used again below to list its architectures.
	const fs::path old = makeBundle (components (), "Old", 0, "1.0", "i386-linux", &i386);
	makeBundle (components (), "Old", 0, "1.0", "powerpc-linux", &ppc);
	// A bundle without an executable also has to be reported and skipped.
	fs::create_directories (components () / "Empty.bundle" / "Contents");

	auto registry = newRegistry ();
	// The capture has to be ended by GetCapturedStderr before the text can be checked; until then
	// the messages do not appear on the console.
	testing::internal::CaptureStderr ();
	EXPECT_EQ (registry->scanModules (), 0);
	const std::string messages = testing::internal::GetCapturedStderr ();
	for (const char* name : {"Refuses.bundle", "Text.bundle", "Arm.bundle", "Old.bundle", "Empty.bundle"})
		EXPECT_NE (messages.find (name), std::string::npos) << name << " in:\n" << messages;
	EXPECT_NE (messages.find ("entry refused"), std::string::npos) << messages;
	EXPECT_EQ (registry->countModules (), 0);
	EXPECT_EQ (registry->countDescriptions (), 0);

	FNPath oldPath (FPath::kFolder);
	oldPath.setNativePath (old.c_str ());
	// Built on the path directly, since the scan kept no module for this bundle that could be
	// asked.
	FModule module (&oldPath);
	std::vector<String> slices;
	ASSERT_TRUE (registry->getArchitectures (&module, slices));
	std::vector<std::string> names;
	for (const String& slice : slices)
		names.push_back (slice.text8 ());
	// Folders are listed in no fixed order, so the names are sorted before they are compared.
	std::sort (names.begin (), names.end ());
	EXPECT_EQ (names, (std::vector<std::string>{"i_386", "ppc"}));
	EXPECT_FALSE (registry->checkArchitectures (&module));
	EXPECT_FALSE (module.isLoaded ());
	EXPECT_FALSE (cacheFileExists ()); // nothing listed, nothing written
}

// Every kind of bundle a user may drop in that cannot load is told once, by
// name and reason, in one notice for the whole scan, and the good bundle
// beside them loads; a rescan tells only bundles new since the last tell.
TEST_F (ModuleTest, BundlesThatCannotLoadAreToldOnceInOneNotice)
{
	std::string arm (64, '\0'); // the ELF header of a 64-bit ARM library
	arm[0] = 0x7F, arm[1] = 'E', arm[2] = 'L', arm[3] = 'F', arm[4] = 2, arm[5] = 1, arm[6] = 1, arm[16] = 3;
	arm[18] = (char)183;
	const std::string text = "this is no library";
	// The reason is the beginning of what must follow the bundle's name in the notice, so a case
	// may leave out the end of the line.
	struct Case
	{
		const char* name;
		std::string reason;
	};
	const std::vector<Case> cases = {
	    {"Broken", "its library is damaged or no library of this system"},
	    {"Unresolved", "its library cannot be loaded (undefined symbol: vdtestplugin_function_no_host_has)"},
	    {"Arm", std::string ("its library is for another machine (arm64, not ") + FModuleManager::hostArchitecture () + ")"},
	    {"Damaged", "its description (Contents/Info.plist) cannot be read"},
	    {"Refuses", "its entry refused to start"},
	};
	makeBundle (components (), "Good", 1);
	makeBundle (components (), "Broken", 0, "1.0", SysDynLib::machineFolderName (), &text);
	makeBundle (components (), "Unresolved", 5);
	makeBundle (components (), "Arm", 0, "1.0", "aarch64-linux", &arm);
	const fs::path damaged = makeBundle (components (), "Damaged", 2);
	// Overwrites the valid file of a loadable variant with XML that breaks off inside a tag, so
	// the description alone is the cause of the refusal.
	std::ofstream (damaged / "Contents" / "Info.plist", std::ios::binary) << "<?xml version=\"1.0\"?>\n<plist><dict><key>";
	makeBundle (components (), "Refuses", 4);

	// Created before the scan, so that a notice sent too early, during the scan, would be caught
	// by the check for an empty list.
	vdtest::TellingHost host;
	auto registry = newRegistry ();
	testing::internal::CaptureStderr ();
	// Neither shared folder exists in this test, so this finds nothing; the bundles all lie in the
	// program's folder and come with scanModules.
	EXPECT_EQ (registry->collectSearchFolders (), 0);
	EXPECT_EQ (registry->scanModules (), 1);
	const std::string messages = testing::internal::GetCapturedStderr ();
	ASSERT_EQ (registry->countModules (), 1);
	String name;
	moduleAt (*registry, 0)->getName (name);
	EXPECT_EQ (name, ConstString (u"Good"));
	EXPECT_GT (registry->countDescriptions (), 0);
	EXPECT_TRUE (host.notices ().empty ()); // told when the scans are done, not per bundle

	registry->tellRefusedModules ();
	ASSERT_EQ (host.notices ().size (), 1u);
	const vdtest::TellingHost::Notice notice = host.notices ()[0];
	EXPECT_EQ (notice.key, FModuleManager::kRefusedNoticeKey);
	EXPECT_TRUE (notice.fresh);
	// Searching backwards from position 0 can match at the very start and nowhere else, which
	// makes this a test for a prefix.
	EXPECT_EQ (notice.text.rfind ("Plug-in bundles that could not be loaded:", 0), 0u) << notice.text;
	EXPECT_EQ (notice.text.find ("Good.bundle"), std::string::npos) << notice.text;
	for (const Case& each : cases)
	{
		// The leading line feed ties the name to the start of a line, so a name that appears
		// inside another bundle's reason is not taken for its entry.
		const std::string line = std::string ("\n") + each.name + ".bundle: ";
		const size_t at = notice.text.find (line);
		ASSERT_NE (at, std::string::npos) << each.name << " in:\n" << notice.text;
		// A second search behind the first hit shows that the bundle is listed once.
		EXPECT_EQ (notice.text.find (line, at + 1), std::string::npos) << each.name << " twice";
		EXPECT_EQ (notice.text.compare (at + line.size (), each.reason.size (), each.reason), 0)
		    << each.name << " in:\n" << notice.text;
		EXPECT_NE (messages.find (std::string (each.name) + ".bundle"), std::string::npos) << "standard error:\n"
		                                                                                   << messages;
	}
	EXPECT_EQ (registry->countRefusedModules (), (int32)cases.size ());

	// Met again by a rescan, they are not told again; nor is anything when
	// nothing is new.
	testing::internal::CaptureStderr ();
	// The broken bundles are found again here, yet the count of notices and the count of refused
	// modules stay as they were.
	EXPECT_EQ (registry->rescanModules (), 0);
	registry->tellRefusedModules ();
	EXPECT_EQ (host.notices ().size (), 1u);
	EXPECT_EQ (registry->countRefusedModules (), (int32)cases.size ());

	// Bundles broken since: told in a notice of their own, the first twelve
	// by name and the rest counted.
	for (int i = 0; i < FModuleManager::kRefusedNamedInNotice + 2; i++)
		makeBundle (components (), "Later" + std::to_string (100 + i), 0, "1.0", SysDynLib::machineFolderName (), &text);
	EXPECT_EQ (registry->rescanModules (), 0);
	// The text is dropped; the call is needed to end the capture begun before the first rescan.
	testing::internal::GetCapturedStderr ();
	registry->tellRefusedModules ();
	ASSERT_EQ (host.notices ().size (), 2u);
	const std::string later = host.notices ()[1].text;
	EXPECT_EQ (later.find ("Broken.bundle"), std::string::npos) << later;
	size_t lines = 0;
	// Counts the lines of named bundles. Two more bundles than the limit were made, so the count
	// must equal the limit and the last line must speak of 2 more.
	for (size_t at = later.find ("\nLater"); at != std::string::npos; at = later.find ("\nLater", at + 1))
		lines++;
	EXPECT_EQ (lines, (size_t)FModuleManager::kRefusedNamedInNotice) << later;
	EXPECT_NE (later.find ("\n... and 2 more"), std::string::npos) << later;
	EXPECT_EQ (registry->countModules (), 1);
}

// A class of this variant is listed just when its category has been accepted, so the first
// registry finds no module to keep.
TEST_F (ModuleTest, OlderFactoriesNeedAcceptedCategories)
{
	makeBundle (components (), "Remote", 3);
	{
		auto registry = newRegistry ();
		EXPECT_EQ (registry->scanModules (), 0);
	}
	// A new registry is needed because scanModules does its work once for a registry.
	auto registry = newRegistry ();
	// Has to come before the scan, which decides by the accepted categories whether the module is
	// kept.
	registry->addAcceptedCategory ("Remote Devices");
	EXPECT_EQ (registry->scanModules (), 1);
	FComponentDescription* remote = registry->findByName ("Remote Devices", "Test Remote");
	ASSERT_TRUE (remote);
	EXPECT_EQ (remote->getCardinality (), 1);
	EXPECT_TRUE (remote->version.isEmpty ());

	// An uncached class name makes the module's group unusable: it is loaded.
	auto again = newRegistry ();
	again->addAcceptedCategory ("Remote Devices");
	// The run before has already described this module, so without the uncached name there would
	// be a group to restore from.
	again->addUncachedClassName (u"Test Remote");
	EXPECT_EQ (again->scanModules (), 1);
	EXPECT_TRUE (moduleAt (*again, 0)->isLoaded ());
}

TEST_F (ModuleTest, LinksRescansAndModuleNames)
{
	const fs::path bundle = makeBundle (components (), "Reverb", 1);
	fs::create_directories (shared ("user"));
	// The link has another name than its target, so the name check below tells which of the two
	// the module was registered under.
	fs::create_directory_symlink (bundle, shared ("user") / "Alias.bundle");
	auto registry = newRegistry ();
	EXPECT_EQ (registry->collectSearchFolders (), 1); // through the link
	EXPECT_EQ (registry->scanModules (), 0);          // the same bundle again
	EXPECT_EQ (registry->countModules (), 1);
	String name;
	moduleAt (*registry, 0)->getName (name);
	EXPECT_EQ (name, ConstString (u"Reverb"));

	makeBundle (components (), "Delay", 2);
	// The new bundle is not seen by scanModules, which has run already; rescanModules is the call
	// that looks again.
	EXPECT_EQ (registry->scanModules (), 0);
	EXPECT_EQ (registry->rescanModules (), 1);
	EXPECT_EQ (registry->countModules (), 2);
	FModuleBase pathless;
	// The string still holds "Reverb" from above, so an empty result shows that getName clears it
	// for a module without a path.
	pathless.getName (name);
	EXPECT_TRUE (name.isEmpty ());
	EXPECT_FALSE (pathless.isEqual (moduleAt (*registry, 0)));
	// A release without a use leaves the count at 0, so the next use counts
	// and its release is the one that unloads.
	EXPECT_EQ (pathless.releaseUse (), 0);
	EXPECT_EQ (pathless.getUseCount (), 0);
	EXPECT_EQ (pathless.addUse (), 1);
	EXPECT_EQ (pathless.releaseUse (), 0);
}

// Follows the module's use count through the ways of making an instance. An instance in use must
// keep its module in memory, since its code lies there.
TEST_F (ModuleTest, InstancesKeepTheirModuleAndWrappersMayReplaceThem)
{
	makeBundle (components (), "Reverb", 1);
	auto registry = newRegistry ();
	ASSERT_EQ (registry->scanModules (), 1);
	FModule* module = moduleAt (*registry, 0);
	auto* effect = FCast<FPluginComponent> (registry->findById (effectId (1)));
	ASSERT_TRUE (effect);

	// Wrapped: the delegating object holds a use of the module.
	FUnknown* wrapped = effect->createInstance (nullptr);
	ASSERT_TRUE (FCast<CmDelegatingUnknown> (static_cast<FObject*> (wrapped)));
	EXPECT_EQ (module->getUseCount (), 1);
	wrapped->release ();
	EXPECT_EQ (module->getUseCount (), 0);
	EXPECT_TRUE (module->isLoaded ()); // resident

	// Bare: tracked until given back.
	FUnknown* bare = registry->createClassInstance ("Test Effects", "Test Effect");
	ASSERT_TRUE (bare);
	EXPECT_EQ (effect->countInstances (), 1);
	EXPECT_EQ (module->getUseCount (), 1);
	// An unwrapped object cannot tell the module that it is gone. It therefore goes back through
	// the registry, which lowers both the instance count and the use count.
	registry->releaseInstance (bare);
	EXPECT_EQ (effect->countInstances (), 0);
	EXPECT_EQ (module->getUseCount (), 0);

	// Without the resident flag the last use unloads the module, and only
	// the last.
	EXPECT_TRUE (registry->setModuleResident (effectId (1), false));
	// Two instances bring the count to 2. The first release leaves 1 and the module stays; the
	// second leaves 0 and unloads it.
	bare = effect->newInstance (false);
	FUnknown* other = effect->newInstance (false);
	ASSERT_TRUE (bare && other);
	registry->releaseInstance (bare);
	EXPECT_TRUE (module->isLoaded ());
	registry->releaseInstance (other);
	EXPECT_FALSE (module->isLoaded ());

	// A category wrapper that refuses leaves nothing.
	static bool wrapperAdded = false;
	// The wrapper is registered for the whole process. Adding it again when the tests are repeated
	// in one run would make it be called twice and break the count below.
	if (!wrapperAdded)
		FComponentRegistry::addWrapperForCategory ("Test Effects", refusingWrapper);
	wrapperAdded = true;
	refuseWrapped = true;
	wrapperCalls = 0;
	EXPECT_EQ (effect->createInstance (nullptr), nullptr);
	EXPECT_EQ (wrapperCalls, 1);
	// The use taken for the new object has to be given back when the wrapper refuses, or the
	// module could not be unloaded later.
	EXPECT_EQ (module->getUseCount (), 0);
	// Set back at once, because the registered wrapper goes on serving this category in the tests
	// that follow.
	refuseWrapped = false;
	FUnknown* passed = effect->createInstance (nullptr);
	ASSERT_TRUE (passed);
	passed->release ();
	// Category wrappers never serve wrapObject.
	EXPECT_EQ (registry->wrapObject (static_cast<FObject*> (effect)), nullptr);
}

// The test modules' services find this log through the host context.
struct TestLog : FObject, vdtestplugin::ITestLog
{
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		// Its own interface is tried first; other ids are left to FObject, so the log can also be
		// handled as a plain object.
		if (answerFace<vdtestplugin::ITestLog> (this, _iid, obj))
			return kResultOk;
		return FObject::queryInterface (_iid, obj);
	}
	// Both bases declare the counting methods, and forwarding them to FObject keeps a single count
	// whichever interface a caller holds.
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	// Event and name are joined by a space, as in "initialize Test Service"; the tests compare
	// these strings and their order.
	void note (const char* event, const char* name) override { events.push_back (std::string (event) + " " + name); }

	std::vector<std::string> events;
};

TEST_F (ModuleTest, ServicesOfAModuleRunInTheHostContext)
{
	makeBundle (components (), "Reverb", 1);
	auto log = IPtr<TestLog>::adopt (new TestLog);
	// The container is shared by the whole process, so the log has to be taken out again at the
	// end.
	InterfaceContainer::instance ().add (static_cast<FObject*> (log.get ()));
	struct Removal
	{
		FObject* object;
		// Done in a destructor because a failing ASSERT returns from the test early. The guard is
		// declared after the log and so is destroyed first, while the log still exists.
		~Removal () { InterfaceContainer::instance ().remove (object); }
	} removal {log.get ()};

	// The first start loads the module to describe it; the second starts its
	// services from the cached description, loading the module once then.
	for (const char* start : {"first", "second"})
	{
		SCOPED_TRACE (start);
		{
			// The registry is declared before the service manager and therefore outlives it; the
			// manager works on a plain pointer to it.
			auto registry = newRegistry ();
			FServiceManager services (registry.get ());
			services.addCategory ("Service", nullptr);
			log->events.clear ();
			// Counts just the service that stays running. The failing one is initialised and
			// terminated again at once, as the order of the events shows.
			EXPECT_EQ (services.startAll (), 1);
			EXPECT_EQ (log->events, (std::vector<std::string>{"initialize Failing Service",
			                                                  "terminate Failing Service", "initialize Test Service"}));
			EXPECT_EQ (takeLog (), "entry 1\n");
			EXPECT_TRUE (services.findInstance (serviceId (1)));
			EXPECT_FALSE (registry->findById (vdtestplugin::failingServiceId (1))->isActive ());
			services.stopAll ();
			EXPECT_EQ (log->events.back (), "terminate Test Service");
			// Stopping the services has to give back their uses of the module; one left over would
			// show here.
			EXPECT_EQ (moduleAt (*registry, 0)->getUseCount (), 0);
		}
		EXPECT_EQ (takeLog (), "exit 1\n");
	}
}

// Stands in for a host that presents classes under a path and location of its own choosing,
// independent of the bundle they come from.
struct PathProvider : FObject, IComponentPathProvider
{
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IComponentPathProvider::iid.equals (_iid))
		{
			// The caller receives a reference of its own and has to release it.
			addRef ();
			*obj = static_cast<IComponentPathProvider*> (this);
			return kResultOk;
		}
		return FObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult reserved1 () override { return kResultOk; }
	tresult reserved2 () override { return kResultOk; }
	tresult getClassPath (const ModuleClassInfoW*, char16* buffer, int32 size) override
	{
		std::u16string text = u"/somewhere/Presented.so";
		std::copy (text.begin (), text.end (), buffer);
		return kResultOk;
	}
	tresult getClassLocation (const ModuleClassInfoW*, char16* buffer, int32 size) override
	{
		std::u16string text = u"Presented";
		std::copy (text.begin (), text.end (), buffer);
		return kResultOk;
	}
};

// Classes can be registered straight from a factory, with their path and location supplied by a
// separate object instead of a scan.
TEST_F (ModuleTest, PluginsMayPresentTheFactoryOfALoadedModule)
{
	makeBundle (components (), "Reverb", 1);
	auto registry = newRegistry ();
	ASSERT_EQ (registry->scanModules (), 1);
	IModuleFactory* factory = moduleAt (*registry, 0)->getFactory (false);
	ASSERT_TRUE (factory);
	// One class is removed first so that registering the factory has something to add; the classes
	// still present are passed over without an error.
	registry->removeById (effectId (1));
	auto provider = IPtr<PathProvider>::adopt (new PathProvider);
	EXPECT_EQ (registry->registerFactoryClasses (factory, static_cast<FObject*> (provider.get ())), kResultOk);
	auto* effect = FCast<FPluginComponent> (registry->findById (effectId (1)));
	ASSERT_TRUE (effect);
	EXPECT_EQ (effect->location, ConstString (u"Presented"));
	// The file name is the last part of the provider's path, "/somewhere/Presented.so", and not
	// that of the bundle.
	EXPECT_EQ (ConstString (effect->getFileName ()), ConstString (u"Presented.so"));
	EXPECT_EQ (registry->countInCategory ("Service"), 2); // the others were there already
	EXPECT_EQ (registry->registerFactoryClasses (nullptr, nullptr), kInvalidArgument);
}

} // namespace
