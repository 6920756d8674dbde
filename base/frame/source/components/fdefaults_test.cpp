/*
 * Drives the settings pool through real files: one pool is filled, passed through afterLoad and
 * saved, then a second pool loads the same file, which plays the part of the next program start.
 * The file tests share a fixture that redirects the preferences folder to a temporary one.
 * Version, name and reference rules are checked on private pools in memory. Where a test goes
 * through the process-wide pool and leaves a group there, it removes that group at its end,
 * because the pool outlives the test.
 */
#include "components/fdefaults.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/sysfolders.h"
#include "vdtest/archivetestclasses.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using vdtest::AttrPoint;

class DefaultsFile : public ::testing::Test
{
protected:
	// Has to be in force before a pool loads or saves, as the file's place follows from this
	// folder. TearDown lifts it while root still exists, since root goes away only with the
	// fixture.
	void SetUp () override { SysFolders::setOverride (SysFolders::kPreferences, root.path ().c_str ()); }
	void TearDown () override { SysFolders::setOverride (SysFolders::kPreferences, nullptr); }

	fs::path folder () const { return root.path () / "Velora Dozu"; }
	std::string fileBytes (const char* name = "Defaults.xml") const { return vdtest::readFile (folder () / name); }

	vdtest::TempFolder root;
};

TEST_F (DefaultsFile, GroupsSurviveARestartOfThePool)
{
	// 2103 units: a space, 2100 letters and a line end. In the file such a text moves from the
	// value attribute into the element's content, and the space and the line end become character
	// references so that reading does not trim or normalise them.
	const std::u16string longText = u" " + std::u16string (2100, u'x') + u"\r\n";
	{
		auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
		// Needed even though nothing was loaded: save answers false until afterLoad has run.
		pool->afterLoad ();
		FDefaults* grid = pool->findGroup ("Grid", 2, true);
		grid->setInt ("snap", 16);
		grid->setFloat ("zoom", 1.5);
		grid->setString8 ("name", "a<b");
		grid->setString ("title", u"\u00C9t\u00E9");
		grid->setString ("long", longText.c_str ());
		pool->findGroup ("Empty", 0, true); // no values: not written
		EXPECT_TRUE (pool->save (false));
	}
	// The keys come out sorted (long, name, snap, title, zoom), not in the order they were set.
	// Texts set as 16-bit carry wide="true" even when they are plain ASCII, like the long one; the
	// 8-bit name does not. Lines end in a lone carriage return.
	const std::string expected =
	    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
	    "<Defaults>\r"
	    "   <list name=\"Entries\" type=\"list\">\r"
	    "      <item>\r"
	    "         <string name=\"Group\" value=\"Grid\"/>\r"
	    "         <int name=\"Version\" value=\"2\"/>\r"
	    "         <member name=\"Values\">\r"
	    "            <string name=\"long\" wide=\"true\">\r"
	    "&#x20;" + std::string (2100, 'x') + "&#xd;&#xa;\r"
	    "            </string>\r"
	    "            <string name=\"name\" value=\"a&lt;b\"/>\r"
	    "            <int name=\"snap\" value=\"16\"/>\r"
	    "            <string name=\"title\" value=\"\xC3\x89t\xC3\xA9\" wide=\"true\"/>\r"
	    "            <float name=\"zoom\" value=\"1.5\"/>\r"
	    "         </member>\r"
	    "      </item>\r"
	    "   </list>\r"
	    "</Defaults>\r";
	const std::string bytes = fileBytes ();
	EXPECT_EQ (bytes, expected);
	// Only the owner may read and write the settings; the mask leaves out the set-ID and sticky
	// bits.
	EXPECT_EQ (fs::status (folder () / "Defaults.xml").permissions () & fs::perms::all,
	           fs::perms::owner_read | fs::perms::owner_write);

	auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
	ASSERT_TRUE (pool->load ());
	// This pool is saved again below, so it too must pass through afterLoad.
	pool->afterLoad ();
	EXPECT_EQ (pool->countGroups (), 1);
	// Asked without create, as creating the group here would hide that it was not in the file.
	EXPECT_EQ (pool->findGroup ("Empty", 0, false), nullptr);
	FDefaults* grid = pool->findGroup ("Grid", 2, false);
	ASSERT_TRUE (grid);
	EXPECT_EQ (grid->getIntValue ("snap"), 16);
	EXPECT_EQ (grid->getFloatValue ("zoom"), 1.5);
	EXPECT_STREQ (grid->getString8 ("name"), "a<b");
	EXPECT_EQ (std::u16string (grid->getStringValue ("title")), u"\u00C9t\u00E9");
	EXPECT_EQ (std::u16string (grid->getStringValue ("long")), longText);

	// Saving again writes the same file and leaves no backup.
	EXPECT_TRUE (pool->save (true));
	EXPECT_EQ (fileBytes (), bytes);
	EXPECT_FALSE (fs::exists (folder () / "Defaults_old.xml"));
	EXPECT_FALSE (fs::exists (folder () / "Defaults.xml.tmp"));
}

TEST_F (DefaultsFile, ObjectsComeBackAsTheirClass)
{
	{
		auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
		pool->afterLoad ();
		// The pool takes over the new point's only reference, so nothing is released here.
		EXPECT_TRUE (pool->setObject ("Audio", "point", new AttrPoint (3, 4), 1));
		pool->save (false);
	}
	auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
	ASSERT_TRUE (pool->load ());
	// The point stays the pool's: getObject adds no reference.
	auto* point = FCast<AttrPoint> (pool->getObject ("Audio", "point", "AttrPoint", 1));
	ASSERT_TRUE (point);
	EXPECT_EQ (point->y, 4);
	// Must come last, because asking for version 2 removes the version 1 group that holds the
	// point; the pointer above is not to be used afterwards.
	EXPECT_EQ (pool->getObject ("Audio", "point", "AttrPoint", 2), nullptr); // another version: discarded
}

TEST_F (DefaultsFile, AFailedSaveIsReportedAndKeepsThePreviousFile)
{
	auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
	pool->afterLoad ();
	pool->setInt ("G", "k", 1);
	ASSERT_TRUE (pool->save (false));
	const std::string previous = fileBytes ();
	// At least one byte for each of the 50000 units, far beyond the limit of 4096 set below, while
	// the first file fits well within it.
	pool->setString16 ("G", "big", std::u16string (50000, u'x').c_str ());

	// Files may not grow beyond 4096 bytes: the write fails as on a full disk.
	bool written = false;
	{
		vdtest::FileSizeLimit limit (4096);
		// Without a limit in force the save would succeed and the checks below would prove nothing
		// about a failed write.
		ASSERT_TRUE (limit.isActive ());
		written = pool->save (false);
	}

	EXPECT_FALSE (written);
	EXPECT_EQ (fileBytes (), previous);
	auto reread = IPtr<FDefaultPool>::adopt (new FDefaultPool);
	ASSERT_TRUE (reread->load ());
	int32 value = 0;
	EXPECT_EQ (reread->getInt ("G", "k", &value), kResultOk);
	EXPECT_EQ (value, 1);
}

TEST_F (DefaultsFile, NothingIsWrittenBeforeAfterLoad)
{
	auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
	// The temporary folder holds no defaults file yet, so there is nothing to read.
	EXPECT_FALSE (pool->load ());
	pool->findGroup ("G", 0, true)->setInt ("k", 1);
	EXPECT_FALSE (pool->save (false));
	EXPECT_FALSE (fs::exists (folder () / "Defaults.xml"));
}

TEST (FDefaultPool, VersionsCaseCloseAndRestore)
{
	auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
	FDefaults* grid = pool->findGroup ("Grid", 2, true);
	grid->setInt ("a", 1);
	// Removes the version 2 group and creates an empty one, so the pointer grid is dangling from
	// here on.
	FDefaults* newer = pool->findGroup ("Grid", 3, true);
	ASSERT_TRUE (newer);
	EXPECT_EQ (newer->getVersion (), 3);
	EXPECT_FALSE (newer->hasValue ("a"));
	// A matching version hands back the same group, not a fresh one.
	EXPECT_EQ (pool->findGroup ("Grid", 3, false), newer);
	EXPECT_EQ (pool->countGroups (), 1);

	// The interface works on version 0 and discards the versioned group.
	int32 value = 0;
	// The call asks for version 0 and creates it, so the version 3 group behind newer is gone and
	// the count stays 1. The new group has no key, hence kResultFalse.
	EXPECT_EQ (pool->getInt ("Grid", "a", &value), kResultFalse);
	FDefaults* current = pool->findGroup ("Grid", 0, false);
	ASSERT_TRUE (current);
	EXPECT_EQ (current->countValues (), 0);

	// Names differing in case are separate groups, kept in caseless order.
	pool->setInt ("grid", "k", 1);
	pool->setInt ("Alpha", "k", 2);
	EXPECT_EQ (pool->countGroups (), 3);
	EXPECT_STREQ (pool->groupAt (0)->getName ().text8 (), "Alpha");
	EXPECT_EQ (pool->getInt ("grid", "k", &value), kResultOk);
	EXPECT_EQ (value, 1);
	EXPECT_EQ (pool->findGroup ("", 0, true), nullptr);

	// Taken before close, which removes the groups; the copy holds clones and is not affected by
	// it.
	auto saved = IPtr<FDefaultPool>::adopt (new FDefaultPool (*pool));
	pool->close ();
	EXPECT_EQ (pool->setInt ("grid", "k", 5), kResultFalse);
	EXPECT_EQ (pool->getInt ("grid", "k", &value), kResultFalse);
	// Restored from a copy made before, the pool is open with the groups it
	// had then, apart from the copy's (a change to either stays its own).
	pool->restore (*saved);
	EXPECT_FALSE (pool->isClosed ());
	EXPECT_EQ (pool->countGroups (), 3);
	ASSERT_EQ (pool->getInt ("grid", "k", &value), kResultOk);
	EXPECT_EQ (value, 1);
	EXPECT_EQ (pool->setInt ("grid", "k", 6), kResultOk);
	EXPECT_EQ (saved->getInt ("grid", "k", &value), kResultOk);
	EXPECT_EQ (value, 1);
	// Source and target are the same pool here: its groups must be cloned before the old ones are
	// dropped, or nothing would be left to copy.
	pool->restore (*pool);
	EXPECT_EQ (pool->countGroups (), 3);
	pool->close ();
	EXPECT_EQ (pool->setInt ("grid", "k", 5), kResultFalse);

	// A refused object is released: the caller handed its reference over.
	auto kept = IPtr<FAttributes>::adopt (new FAttributes);
	// Each addRef raises the count from 1 to 2 and pays for the reference the next setObject
	// consumes; the refusal brings it back to 1.
	kept->addRef ();
	EXPECT_FALSE (pool->setObject ("grid", "o", kept.get (), 0));
	kept->addRef ();
	EXPECT_EQ (pool->setObject ("grid", "o", static_cast<FUnknown*> (static_cast<FObject*> (kept.get ()))), kResultFalse);
	kept->addRef ();
	// After the last addRef the count is 2, so release answers 1. A refused call that had kept its
	// reference would make it answer 2 or more.
	EXPECT_EQ (kept->release (), 1u); // only the test's own reference is left
}

TEST (FDefaults, ValuesAndIfAbsentSetters)
{
	FDefaults group ("G");
	EXPECT_TRUE (group.setIntIfAbsent ("i", 1));
	EXPECT_FALSE (group.setIntIfAbsent ("i", 2));
	EXPECT_EQ (group.getIntValue ("i"), 1);
	EXPECT_TRUE (group.setFloatIfAbsent ("f", 0.5));
	EXPECT_TRUE (group.setString8IfAbsent ("s", "x"));
	// The key counts as taken whatever the type of its value: an 8-bit text blocks a 16-bit one.
	EXPECT_FALSE (group.setStringIfAbsent ("s", u"y"));
	EXPECT_TRUE (group.setString ("w", u"\u4E2D"));
	// Asking for 8-bit text does not change the stored 16-bit text.
	EXPECT_NE (group.getString8 ("w"), nullptr);
	EXPECT_EQ (std::u16string (group.getStringValue ("w")), u"\u4E2D");
	int32 missing = 7;
	EXPECT_FALSE (group.getInt ("none", missing));
	// A failed getInt leaves the caller's variable alone, so a default can be put there
	// beforehand.
	EXPECT_EQ (missing, 7);
	EXPECT_TRUE (group.removeValue ("i"));
	EXPECT_FALSE (group.hasValue ("i"));
}

// Keeps a counter in the defaults file.
class Counter : public CmObject
{
public:
	// The pool files the state under this class name, which is how a different Counter object
	// finds it in the next run.
	DECLARE_CMCLASS (Counter, CmObject)
	int64 count = 0;
	bool storeAttributes (FAttributes& attributes) override
	{
		attributes.setInt ("count", count);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override { return attributes.getInt64 ("count", count); }
};

// Global because a hook is a plain function pointer, so the lambdas below cannot capture anything.
std::string hookLog;

TEST_F (DefaultsFile, AutoSaversAndHooks)
{
	// The hook lists are the process's and keep what is added, so a repeated run adds them once.
	static const bool hooked = [] {
		FDefaultPool::addLoadHook ([] { hookLog += "load "; });
		FDefaultPool::addSaveHook ([] { hookLog += "save "; });
		return true;
	}();
	ASSERT_TRUE (hooked);
	// Once added, the hooks also run for the pools of other tests, so earlier entries are dropped
	// here.
	hookLog.clear ();
	{
		// Declared before the pool, which only borrows the pointer: the counter is then destroyed
		// after it.
		Counter counter;
		counter.count = 5;
		auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
		pool->addAutoSaver (&counter);
		pool->afterLoad ();
		pool->save (true);
		pool->close ();
	}
	Counter counter;
	auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
	pool->addAutoSaver (&counter);
	ASSERT_TRUE (pool->load ());
	EXPECT_EQ (counter.count, 0); // given its state only in afterLoad
	pool->afterLoad ();
	EXPECT_EQ (counter.count, 5);
	// The first pool logs "load " in afterLoad and "save " in save (true), the second "load " in
	// afterLoad. Reading the file runs no hook by itself.
	EXPECT_EQ (hookLog, "load save load ");
}

TEST_F (DefaultsFile, InterfacesByID)
{
	for (const FUID* id : {&IDefaultPool::iid, &IDefaultPool2::iid, &IDefaultPool3::iid})
	{
		FUnknown* face = ClassFactory::instance ()->createInstance (id->toTUID ());
		// Compared through the interface base, whose address differs from that of the CmObject
		// base.
		EXPECT_EQ (face, static_cast<IDefaultPool3*> (&FDefaultPool::instance ()));
		face->release (); // does nothing for the process-wide pool
	}

	FUnknown* created = ClassFactory::instance ()->createInstance (IPlugDefaults::iid.toTUID ());
	ASSERT_TRUE (created);
	auto* plug = static_cast<IPlugDefaults*> (created);
	IDefaultPool2* pool = nullptr;
	// The query adds a reference, so both pool and plug are released below.
	ASSERT_EQ (plug->queryInterface (IDefaultPool2::iid.toTUID (), (void**)&pool), kResultOk);
	pool->setString16 ("Mine", "k", u"v");
	EXPECT_EQ (pool->setObject ("Mine", "o", static_cast<FObject*> (new AttrPoint (1, 2))), kResultOk);
	// The named form saves without a preceding afterLoad, unlike save (bool).
	EXPECT_EQ (plug->save (u"Plug", "PlugDefaults"), kResultOk);
	pool->release ();
	plug->release ();

	auto* again = new FPlugDefaults;
	EXPECT_EQ (again->load (u"Plug", "PlugDefaults"), kResultOk);
	EXPECT_EQ (std::u16string (again->getString16 ("Mine", "k")), u"v");
	// The same file is refused when its root element has another name than the one asked for.
	EXPECT_EQ (again->load (u"Plug", "Other"), kResultFalse);
	again->release ();
}

TEST_F (DefaultsFile, TheFileSystemsRememberedFolderTravelsWithTheSettings)
{
	ASSERT_TRUE (OneTimeProcedure::runStartup (50)); // hooks the remembered folder into loading and saving
	FDefaultPool& pool = FDefaultPool::instance ();
	// A reference, so the assignments below change the file system's own path.
	FNPath& remembered = FNFileSystem::instance ().getDefaultPath ();
	pool.afterLoad ();
	remembered = FNPath (u"/data/sessions/Live at the Hall", FPath::kFolder);
	ASSERT_TRUE (pool.save (true));
	EXPECT_NE (fileBytes ().find ("Live at the Hall"), std::string::npos);

	// Emptied first, so that the folder can only come back through the load hook. No file is read
	// here: the hook finds the value in the group that saving left in the pool.
	remembered = FNPath (FPath::kFolder);
	pool.afterLoad ();
	EXPECT_EQ (std::u16string (remembered.fullPath ().text16 ()), u"/data/sessions/Live at the Hall");
	EXPECT_EQ (remembered.getKind (), FPath::kFolder);
	remembered = FNPath (FPath::kFolder);
	pool.removeGroup ("Default Paths", 0);
}

TEST (FDefaultPool, NativePathsRememberTheirLocation)
{
	FNPath chosen (u"/data/takes/Take 1.wav", FPath::kFile);
	chosen.storeDefaultPath ("Import");
	chosen.storeDefaultPath (""); // nothing for an empty key

	// Kind and flags differ from those of the stored path on purpose: loading replaces the
	// location and keeps the rest.
	FNPath path (u"/elsewhere/x.txt", FPath::kFolder);
	path.setFlags (3);
	EXPECT_FALSE (path.loadDefaultPath ("Export"));
	ASSERT_TRUE (path.loadDefaultPath ("Import"));
	EXPECT_EQ (std::u16string (path.fullPath ().text16 ()), u"/data/takes/Take 1.wav");
	EXPECT_EQ (path.getKind (), FPath::kFolder);
	EXPECT_EQ (path.getFlags (), 3);
	EXPECT_FALSE (path.getStoredFileType ().isSet ());
	FDefaultPool::instance ().removeGroup ("Default Paths", 0);
}

} // namespace

DEFINE_FCLASS (Counter, &CmObject::metaClass, 0);
