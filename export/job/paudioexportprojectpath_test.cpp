/*
 * Checks how the audio export controller keeps its path and file name in the open project. Both
 * tests install a project with an active root, let one controller write its choices there, and
 * then look at the root's attributes or at a second controller that reads them. Controllers have
 * to go before the project is taken down, because a controller still stores into the active root
 * as it is destroyed.
 */
#include "export/job/paudioexportcontroller.h"
#include "export/testsupport/exporttestsupport.h"

#include "model/data/iprojectobject.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/root/mrootservices.h"

#include "core/fvariant.h"
#include "core/iptr.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/** An open project with one active root. */
struct ExportProjectScope
{
	// The members initialise in this order: the project is installed before the root is made, and
	// the one it replaces is kept for the destructor.
	IPtr<MProject> project = IPtr<MProject>::adopt (new MProject);
	MProject* previous = MProject::install (project.get ());
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	ExportProjectScope ()
	{
		project->addRoot (root.get ());
		// EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in
		// a constructor.
		EXPECT_TRUE (project->setActiveRoot (root.get ()));
	}
	~ExportProjectScope ()
	{
		project->removeRoot (root.get ());
		root->applyPendingUpdates ();
		MProject::install (previous);
	}
	// Reads a root attribute through the project object interface. It yields "none" when the
	// interface, the attribute or a string value is absent, so a missing entry differs from a
	// stored empty string.
	std::u16string text (const char8* key)
	{
		IProjectObject2* face = nullptr;
		std::u16string out = u"none";
		if (static_cast<MEvent*> (root.get ())->queryInterface (IProjectObject2::iid, reinterpret_cast<void**> (&face))
		    != kResultOk)
			return out;
		FVariant value;
		if (face->getAttribute (key, value) == 0 && value.kind () == FVariant::kString16 && value.string16)
			out = value.string16;
		// Gives back the reference the query added.
		face->release ();
		return out;
	}
};

std::u16string exportText (PAudioExportController& controller, int32 tag)
{
	String text;
	controller.getText (tag, text);
	return text.text16 () ? std::u16string (text.text16 ()) : std::u16string ();
}

} // namespace

TEST (ExportProjectPath, PathAndFileNameAreKeptPerProject)
{
	ExportTest::SettingsScope settings;
	vdtest::TempFolder folder;
	const std::string native = folder.path ().string ();
	// Widens char by char, which holds for a plain ASCII folder path.
	const std::u16string path (native.begin (), native.end ());
	ExportProjectScope scope;
	{
		// The inner block ends this controller's life before the attributes are read; no explicit
		// store is called here.
		auto controller = IPtr<PAudioExportController>::adopt (new PAudioExportController);
		controller->createValues ();
		EXPECT_TRUE (controller->isEnabledByName ("TriggerAudioExport"));
		controller->setExportPath (path.c_str ());
		controller->setFileName (u"Concert");
	} // stored into the active root as it goes
	EXPECT_EQ (scope.text ("AudioExportPath"), path);
	EXPECT_EQ (scope.text ("AudioExportFileName"), u"Concert");

	// A new object, so the texts below cannot come from the first controller's own fields.
	auto again = IPtr<PAudioExportController>::adopt (new PAudioExportController);
	again->createValues ();
	EXPECT_EQ (exportText (*again, PAudioExportTag::kPath), path);
	EXPECT_EQ (exportText (*again, PAudioExportTag::kFileName), u"Concert");

	// Leaving the project stores and disables the export; a stored folder
	// that is gone is not taken.
	again->setFileName (u"Second");
	again->projectDeactivated (static_cast<IProject2*> (scope.root.get ()));
	EXPECT_FALSE (again->isEnabledByName ("TriggerAudioExport"));
	EXPECT_EQ (scope.text ("AudioExportFileName"), u"Second");
	again->setExportPath (u"/no/such/folder/here");
	again->storeProjectPath (static_cast<IProject2*> (scope.root.get ()));
	// Puts the valid folder back in the controller while the root still holds the missing one. If
	// activation took the stored path, the last path check would read "/no/such/folder/here".
	again->setExportPath (path.c_str ());
	again->projectActivated (static_cast<IProject2*> (scope.root.get ()));
	EXPECT_TRUE (again->isEnabledByName ("TriggerAudioExport"));
	EXPECT_EQ (exportText (*again, PAudioExportTag::kPath), path);

	// The controller without dialog keeps nothing in the project.
	auto plain = IPtr<PAudioExportControllerNonUI>::adopt (new PAudioExportControllerNonUI);
	// The same steps that stored "Second" above; the attribute must still read "Second", not
	// "Mixdown".
	plain->setFileName (u"Mixdown");
	plain->projectDeactivated (static_cast<IProject2*> (scope.root.get ()));
	EXPECT_EQ (scope.text ("AudioExportFileName"), u"Second");
}

// A project without a stored choice opens the dialog on the project's name
// (its file's, without the extension); a stored choice wins.
TEST (ExportProjectPath, TheFileNameStartsAsTheProjectsName)
{
	// Stands in for the project's file. Declared before the root, it outlives the root that is
	// given its address.
	struct Document : IRootDocument
	{
		bool getFilePath (FString& path) override
		{
			path = "/shows/Gig 2027.vxpr";
			return true;
		}
		bool getProjectExtension (FString& extension) override
		{
			extension = "vxpr";
			return true;
		}
	} document;
	ExportTest::SettingsScope settings;
	IPtr<MProject> project = IPtr<MProject>::adopt (new MProject);
	MProject* previous = MProject::install (project.get ());
	// ExportProjectScope passes a null document, so this test builds its project by hand.
	auto root = IPtr<MRoot>::adopt (new MRoot (&document));
	project->addRoot (root.get ());
	ASSERT_TRUE (project->setActiveRoot (root.get ()));
	{
		auto fresh = IPtr<PAudioExportController>::adopt (new PAudioExportController);
		fresh->createValues ();
		// "/shows/Gig 2027.vxpr" without folder and extension.
		EXPECT_EQ (exportText (*fresh, PAudioExportTag::kFileName), u"Gig 2027");
		fresh->setFileName (u"Encore");
		// An explicit store, as this controller is still alive when the next one reads the root.
		fresh->storeProjectPath (static_cast<IProject2*> (root.get ()));
		auto again = IPtr<PAudioExportController>::adopt (new PAudioExportController);
		again->createValues ();
		EXPECT_EQ (exportText (*again, PAudioExportTag::kFileName), u"Encore");
	}
	project->removeRoot (root.get ());
	root->applyPendingUpdates ();
	MProject::install (previous);
}
