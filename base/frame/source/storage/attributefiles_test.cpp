/*
 * Runs the settings and archive file functions against a temporary folder tree, with the
 * Preferences and program folders redirected into it. The tests save, then look at the real files:
 * their bytes, their permissions and the names left in the folder. Failures are provoked at three
 * points, namely an object that cannot be stored, a cancelled question and a write cut off by a
 * size limit, and each must leave the previous file intact.
 */
#include "storage/attributefiles.h"

#include "components/applicationservices.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/sysfolders.h"
#include "vdtest/archivetestclasses.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using vdtest::AttrPoint;

class AttributeFiles : public ::testing::Test
{
protected:
	void SetUp () override
	{
		// The override names the parent "config"; the application's own folder lies below it. It
		// is not created here, so the first save has to make it.
		preferences = root.path () / "config" / "Velora Dozu";
		contents = root.path () / "contents";
		fs::create_directories (contents);
		SysFolders::setOverride (SysFolders::kPreferences, (root.path () / "config").c_str ());
		SysFolders::setOverride (SysFolders::kProgramFolder, contents.c_str ());
	}
	void TearDown () override
	{
		// The overrides and the alert handler are set outside the fixture object, so they would
		// carry over into later tests if they were not cleared.
		SysFolders::setOverride (SysFolders::kPreferences, nullptr);
		SysFolders::setOverride (SysFolders::kProgramFolder, nullptr);
		setAlertHandler (nullptr);
	}

	static std::string contentsOf (const fs::path& file) { return vdtest::readFile (file); }
	std::set<std::string> filesIn (const fs::path& folder) const
	{
		// A sorted set makes the comparison independent of the order in which the directory is
		// listed.
		std::set<std::string> names;
		for (auto& entry : fs::directory_iterator (folder))
			names.insert (entry.path ().filename ().string ());
		return names;
	}
	void writeFile (const fs::path& file, const std::string& bytes)
	{
		fs::create_directories (file.parent_path ());
		std::ofstream (file, std::ios::binary) << bytes;
	}

	vdtest::TempFolder root;
	fs::path preferences;
	fs::path contents;
};

TEST_F (AttributeFiles, SaveAndLoadWithPrivatePermissions)
{
	AttrPoint point (3, 4);
	ASSERT_TRUE (saveAttributesFile (u"Point", "Points", &point, false));
	const fs::path file = preferences / "Point.xml";
	// Compared byte for byte: each line ends in a carriage return alone, and the values are
	// indented by three spaces.
	EXPECT_EQ (contentsOf (file), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Points>\r"
	                              "   <int name=\"x\" value=\"3\"/>\r   <int name=\"y\" value=\"4\"/>\r</Points>\r");
	struct stat info;
	ASSERT_EQ (::stat (file.c_str (), &info), 0);
	// The mask strips the file type bits from st_mode and leaves the permissions.
	EXPECT_EQ (info.st_mode & 0777, 0600u);
	ASSERT_EQ (::stat (preferences.c_str (), &info), 0);
	EXPECT_EQ (info.st_mode & 0777, 0700u);

	AttrPoint read;
	EXPECT_TRUE (loadAttributesFile (u"Point", "Points", &read));
	EXPECT_EQ (read.y, 4);
	// The file is found and readable, but its root element is "Points", so the other root name is
	// refused.
	EXPECT_FALSE (loadAttributesFile (u"Point", "Other", &read));
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_TRUE (loadAttributeSetFile (u"Point", "Points", *set));
	EXPECT_EQ (set->getInt64Value ("x"), 3);

	EXPECT_TRUE (removeAttributesFile (u"Point"));
	EXPECT_FALSE (fs::exists (file));
	EXPECT_FALSE (loadAttributesFile (u"Point", "Points", &read));
}

TEST_F (AttributeFiles, ReplacingLeavesOnlyTheNewFile)
{
	// Not valid XML on purpose: a save replaces the old file without reading it.
	writeFile (preferences / "Defaults.xml", "old");
	writeFile (preferences / "Defaults_old.xml", "stale backup");
	AttrPoint point (1, 2);
	ASSERT_TRUE (saveAttributesFile (u"Defaults", "Defaults", &point, false));
	// One comparison covers two promises: the stale backup is gone, and no temporary file is left
	// beside the target.
	EXPECT_EQ (filesIn (preferences), std::set<std::string> {"Defaults.xml"});
	AttrPoint read;
	EXPECT_TRUE (loadAttributesFile (u"Defaults", "Defaults", &read));
	EXPECT_EQ (read.x, 1);
}

TEST_F (AttributeFiles, FailedOrCancelledSavesKeepThePreviousFile)
{
	const fs::path file = preferences / "Keep.xml";
	writeFile (file, "previous");

	// The object has no attribute form.
	vdtest::ArcBroken broken;
	// Here the stream is already open when storeAttributes fails, so the refusal comes from
	// finishSafeSave.
	EXPECT_FALSE (saveAttributesFile (u"Keep", "Keep", &broken, false));
	EXPECT_EQ (contentsOf (file), "previous");

	// The user cancels the overwrite question.
	static std::u16string asked;
	// The lambda captures nothing; it can reach asked because that variable is static.
	setAlertHandler ([] (const char16* message, const char16* button1, const char16* button2, const char16*, int32) {
		asked = std::u16string (message) + u"|" + button1 + u"|" + button2;
		// Any answer but 1 counts as a cancel.
		return int32 (2);
	});
	AttrPoint point (1, 1);
	EXPECT_FALSE (saveAttributesFile (u"Keep", "Keep", &point, true));
	EXPECT_EQ (asked, u"Do you want to replace Keep?|Replace|Cancel");
	EXPECT_EQ (contentsOf (file), "previous");

	// No file: nothing is asked.
	asked.clear ();
	// The handler that cancels is still installed, so this save could not succeed if the question
	// were asked.
	EXPECT_TRUE (saveAttributesFile (u"New", "New", &point, true));
	EXPECT_TRUE (asked.empty ());
	EXPECT_EQ (filesIn (preferences), (std::set<std::string> {"Keep.xml", "New.xml"}));
}

TEST_F (AttributeFiles, AWriteThatFailsOnDiskKeepsThePreviousFile)
{
	const fs::path file = preferences / "Big.xml";
	writeFile (file, "previous");
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	// 20000 characters of text make the document several times larger than the limit of 4096 bytes
	// set below.
	set->setText8 ("text", std::string (20000, 'x').c_str ());

	// Files may not grow beyond 4096 bytes: the write fails as on a full disk.
	bool written = false;
	{
		// The limit is confined to this block, so it is lifted before the checks and before the
		// second save.
		vdtest::FileSizeLimit limit (4096);
		ASSERT_TRUE (limit.isActive ());
		written = saveAttributeSetFile (u"Big", "Big", *set, false);
	}

	EXPECT_FALSE (written);
	EXPECT_EQ (contentsOf (file), "previous");
	// The partly written temporary file must have been removed as well.
	EXPECT_EQ (filesIn (preferences), std::set<std::string> {"Big.xml"});
	// Without the limit the same save works.
	EXPECT_TRUE (saveAttributeSetFile (u"Big", "Big", *set, false));
}

TEST_F (AttributeFiles, LoadingFallsBackToTheContentsFolder)
{
	writeFile (contents / "Shipped.xml", "<Shipped><int name=\"x\" value=\"9\"/><int name=\"y\" value=\"0\"/></Shipped>");
	AttrPoint read;
	EXPECT_TRUE (loadAttributesFile (u"Shipped", "Shipped", &read));
	EXPECT_EQ (read.x, 9);
	// An unreadable file in the Preferences folder is not replaced by the shipped one.
	writeFile (preferences / "Shipped.xml", "<Shipped><int");
	// The search ends at the first file that opens, so the parse error is reported and the valid
	// shipped file is not tried.
	EXPECT_FALSE (loadAttributesFile (u"Shipped", "Shipped", &read));
}

TEST_F (AttributeFiles, ArchiveFiles)
{
	vdtest::ArcValue value;
	value.value = 42;
	ASSERT_TRUE (saveObjectToFile (u"Value", &value));
	EXPECT_TRUE (archiveFileExists (u"Value"));
	vdtest::ArcValue read;
	EXPECT_TRUE (loadObjectFromFile (u"Value", &read));
	EXPECT_EQ (read.value, 42);

	// A store that fails keeps the old file.
	vdtest::ArcBroken broken;
	// The bytes are kept for comparison, so even a rewrite that could still be loaded would be
	// noticed.
	const std::string before = contentsOf (preferences / "Value.bin");
	EXPECT_FALSE (saveObjectToFile (u"Value", &broken));
	EXPECT_EQ (contentsOf (preferences / "Value.bin"), before);

	EXPECT_TRUE (renameArchiveFile (u"Value", u"Other"));
	EXPECT_FALSE (archiveFileExists (u"Value"));
	EXPECT_TRUE (loadObjectFromFile (u"Other", &read));
	EXPECT_TRUE (removeArchiveFile (u"Other"));
	// Neither folder holds the file any more, so the fallback finds nothing either.
	EXPECT_FALSE (loadObjectFromFile (u"Other", &read));
}

} // namespace
