/*
 * Drives the path view and the two controllers without a real desktop, using actual folders on
 * disk and file dialogs whose answers are queued in advance. Text is committed through the value
 * and a press is simulated through the button's value, so both travel through updateFrom as they
 * would from the controls. The checks then compare the shown text, the path object and the record
 * of dialogs that were run. An empty answer queue acts as a cancelled dialog.
 */
#include "ui/controls/upathselector.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "core/updatehandler.h"
#include "storage/fnpath.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controls/ufileselector.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// Widens byte by byte without decoding UTF-8, so it is right only for ASCII text; the folder names
// and the root they lie in have to keep to that.
std::u16string pathSelectorU16 (const std::string& text)
{
	return std::u16string (text.begin (), text.end ());
}

// The text is converted to bytes before text8 is read, and the returned std::string copies it
// before the local String goes away.
std::string pathSelectorShown (UValue* value)
{
	String text;
	value->toString (text);
	text.toMultiByte (0);
	return text.text8 ();
}

// Offers one value, under the name "Folder", which is also the name of the element in the skin
// test. Any other name gives null.
class PathSelectorValueOwner : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PathSelectorValueOwner, FController)
	IPtr<UStringValue> text = adoptPtr (new UStringValue);
	UValue* findValue (const char8* name) override { return std::string (name) == "Folder" ? text.get () : nullptr; }
};
DEFINE_ABSTRACT_FCLASS (PathSelectorValueOwner, &FController::metaClass, 1);

class PathSelectorTest : public ::testing::Test
{
protected:
	// A member of the fixture, so each test gets a fresh scope that lasts until its body and its
	// local objects are done.
	uitest::HeadlessScope scope;

	// The folder is really created, because the must-exist checks ask the file system.
	std::string folder (const std::string& name)
	{
		std::filesystem::path path = scope.root () / name;
		std::filesystem::create_directories (path);
		return path.string ();
	}
	void commit (UPathSelectorView& view, const std::string& text)
	{
		view.getValue ()->fromString (pathSelectorU16 (text).c_str ());
		// The change may wait in the update handler, so it is flushed here; otherwise a test could
		// look at the path before updateFrom has taken the text.
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	void pressBrowse (UPathSelectorView& view)
	{
		auto* button = FCast<UControl> (view.getBrowseButton ());
		// A fatal assertion leaves only this helper, not the calling test, so a missing button
		// shows up as a failure here while the test goes on.
		ASSERT_NE (button, nullptr);
		// No flush is needed after this: the tests read the dialog record and the new text right
		// after the call.
		button->getValue ()->setValueAndNotify (1);
	}
};

TEST_F (PathSelectorTest, StyleChoosesTheFileSelectorMode)
{
	// The last row sets both kind bits, 0x10 | 0x20 = 0x30. That is not exactly kFilesOnly, so the
	// view falls back to folders.
	const struct
	{
		int32 style;
		int32 mode;
		bool folder;
	} cases[] = {
	    {0, UFileSelector::kSelectFolder, true},
	    {UPathSelectorView::kFilesOnly, UFileSelector::kSaveFile, false},
	    {UPathSelectorView::kFilesOnly | UPathSelectorView::kPathMustExist, UFileSelector::kOpenFile, false},
	    {UPathSelectorView::kDirsOnly, UFileSelector::kSelectFolder, true},
	    {UPathSelectorView::kFilesOnly | UPathSelectorView::kDirsOnly, UFileSelector::kSelectFolder, true},
	};
	for (const auto& c : cases)
	{
		// Clears the dialogs recorded by the previous row, so that each press can be checked as
		// exactly one dialog at index 0.
		HeadlessServices::reset ();
		auto view = adoptPtr (new UPathSelectorView (URect (0, 0, 300, 30), c.style, nullptr, u"", u"Browse..."));
		EXPECT_EQ (view->isFolderMode (), c.folder) << c.style;
		EXPECT_EQ (view->getSelectorMode (), c.mode) << c.style;
		pressBrowse (*view);
		ASSERT_EQ (HeadlessServices::getFileDialogs ().size (), 1u) << c.style;
		EXPECT_EQ (HeadlessServices::getFileDialogs ()[0].mode, c.mode) << c.style;
	}
}

TEST_F (PathSelectorTest, TypedPathIsTakenOnlyWhenItExistsUnderMustExist)
{
	const std::string existing = folder ("takes");
	const std::string missing = (scope.root () / "nowhere").string ();
	// The style has no kind bits, so this is a folder path; a null title means no button, and the
	// text is the only way in.
	auto strict = adoptPtr (new UPathSelectorView (URect (0, 0, 300, 30), UPathSelectorView::kPathMustExist, nullptr,
	                                               u"", nullptr));
	commit (*strict, existing);
	EXPECT_EQ (pathSelectorShown (strict->getValue ()), existing);
	EXPECT_TRUE (strict->hasPath ());
	// The path object is checked as well as the text below, since a refusal has to leave both at
	// the old folder.
	commit (*strict, missing);
	EXPECT_EQ (pathSelectorShown (strict->getValue ()), existing) << "the old text comes back";
	String kept;
	strict->getPath ()->getFullPath (kept);
	kept.toMultiByte (0);
	EXPECT_EQ (std::string (kept.text8 ()), existing);

	// The same missing folder is accepted once kPathMustExist is absent, which shows that the flag
	// alone causes the refusal.
	auto loose = adoptPtr (new UPathSelectorView (URect (0, 0, 300, 30), 0, nullptr, u"", nullptr));
	commit (*loose, missing);
	String taken;
	loose->getPath ()->getFullPath (taken);
	taken.toMultiByte (0);
	EXPECT_EQ (std::string (taken.text8 ()), missing);
}

TEST_F (PathSelectorTest, StartsFromTheValueTextOrEmpty)
{
	const std::string existing = folder ("start");
	// The value is shared between test and view. Its text must survive the round trip through the
	// path that the constructor makes of it.
	auto text = adoptPtr (new UStringValue (pathSelectorU16 (existing).c_str ()));
	auto bound = adoptPtr (new UPathSelectorView (URect (0, 0, 300, 30), 0, nullptr, u"", nullptr, text.get ()));
	EXPECT_TRUE (bound->getPath ()->isFolder ());
	EXPECT_TRUE (bound->hasPath ());
	EXPECT_EQ (pathSelectorShown (text.get ()), existing);

	// With neither value nor path the view makes both itself, and the empty path shows as empty
	// text.
	auto empty = adoptPtr (new UPathSelectorView (URect (0, 0, 300, 30), 0, nullptr, u"", nullptr));
	EXPECT_FALSE (empty->hasPath ());
	EXPECT_EQ (pathSelectorShown (empty->getValue ()), "");
}

TEST_F (PathSelectorTest, BrowseTakesTheChosenPathAndCancelKeepsIt)
{
	const std::string first = folder ("first");
	const std::string second = folder ("second");
	auto view = adoptPtr (new UPathSelectorView (URect (0, 0, 300, 30), UPathSelectorView::kAllowOpenPackages, nullptr,
	                                             u"Folder", u"Browse..."));
	// Committing a first folder gives the dialog a known starting point, checked below as
	// startFolder.
	commit (*view, first);
	// The answer has to be queued before the press, because the dialog runs to its end inside
	// pressBrowse.
	HeadlessServices::queueFileDialogAnswer ({pathSelectorU16 (second)});
	pressBrowse (*view);
	EXPECT_EQ (pathSelectorShown (view->getValue ()), second);
	ASSERT_EQ (HeadlessServices::getFileDialogs ().size (), 1u);
	const auto& dialog = HeadlessServices::getFileDialogs ()[0];
	EXPECT_EQ (dialog.startFolder, pathSelectorU16 (first));
	EXPECT_NE (dialog.options & UFileSelector::kPackagesAsFolders, 0u);

	pressBrowse (*view); // cancelled: empty queue
	EXPECT_EQ (pathSelectorShown (view->getValue ()), second);
}

TEST_F (PathSelectorTest, DisablingTheValueDisablesTheButton)
{
	auto view = adoptPtr (new UPathSelectorView (URect (0, 0, 300, 30), 0, nullptr, u"", u"Browse..."));
	auto* button = FCast<UControl> (view->getBrowseButton ());
	ASSERT_NE (button, nullptr);
	// The button's value is a separate object from the path's value, so its state is checked on
	// its own in both directions.
	view->setEnabled (false);
	EXPECT_FALSE (view->isEnabled ());
	EXPECT_FALSE (button->getValue ()->isEnabled ());
	view->setEnabled (true);
	EXPECT_TRUE (button->getValue ()->isEnabled ());
}

TEST_F (PathSelectorTest, LabelPlacesTheFieldBesideOrBelowIt)
{
	auto beside = adoptPtr (new UPathSelectorView (URect (0, 0, 300, 30), 0, nullptr, u"Folder", nullptr));
	auto below =
	    adoptPtr (new UPathSelectorView (URect (0, 0, 300, 60), UPathSelectorView::kLabelTop, nullptr, u"Folder", nullptr));
	// Equals the gap the constructor falls back to without a scheme. Beside the label the field
	// starts 8 after its right edge; below it, 8 / 2 = 4 under its bottom.
	const int32 margin = 8;
	ASSERT_NE (beside->getLabel (), nullptr);
	EXPECT_EQ (beside->getField ()->getFrame ().left, beside->getLabel ()->getFrame ().right + margin);
	// The top is 0 because there is no button; with one of height 28 a field of 20 would be
	// centred at 4.
	EXPECT_EQ (beside->getField ()->getFrame ().top, 0);
	EXPECT_EQ (below->getField ()->getFrame ().left, 0);
	EXPECT_EQ (below->getField ()->getFrame ().top, below->getLabel ()->getFrame ().bottom + margin / 2);
}

TEST_F (PathSelectorTest, SkinElementBindsItsValueAndStyle)
{
	UIWizard wizard;
	// The style words are matched as spelled here, including "lable-top" and "path-must-exists".
	// The element's name serves both as label text and as the key for the value.
	const std::string skin = R"(<skin><templates><template name="Paths" size="0,0,300,60">
	  <pathselector name="Folder" style="lable-top path-must-exists" size="0,0,300,60"/>
	</template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin.c_str (), (int32)skin.size (), false, error, context)) << error.text8 ();
	auto owner = adoptPtr (new PathSelectorValueOwner);
	// The text is set before the view is built, because the constructor makes its path from the
	// value's text at that moment.
	owner->text->setText (pathSelectorU16 (folder ("skin")).c_str ());
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("Paths", owner.get ()));
	ASSERT_TRUE (view);
	ASSERT_EQ (view->countChildren (), 1);
	auto* selector = FCast<UPathSelectorView> (view->getChildAt (0));
	ASSERT_TRUE (selector);
	// The view must use the owner's value object itself, not a copy of its text.
	EXPECT_EQ (selector->getValue (), owner->text.get ());
	// The two style words add up to 0x1 | 0x4 = 0x5.
	EXPECT_EQ (selector->getStyle (), UPathSelectorView::kLabelTop | UPathSelectorView::kPathMustExist);
	EXPECT_TRUE (selector->hasPath ());
	EXPECT_TRUE (selector->getLabel ());
	// The skin constructor passes the button title for each element, so the button is there
	// without being named in the skin.
	EXPECT_TRUE (selector->getBrowseButton ());
}

TEST_F (PathSelectorTest, ControllerTakesTypedAndChosenPathsByItsKind)
{
	const std::string existing = folder ("chosen");
	const std::string missing = (scope.root () / "absent").string ();
	auto controller = adoptPtr (new UPathController (UPathController::kFolderPath));
	controller->setFlags (UPathController::kMustExist);
	UValue* text = controller->findValue ("pathString");
	ASSERT_TRUE (text && controller->findValue ("browse"));
	EXPECT_EQ (pathSelectorShown (text), "");

	// The initial path is empty, so a refused text is replaced by the empty string and not by the
	// missing folder.
	text->fromString (pathSelectorU16 (missing).c_str ());
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (pathSelectorShown (text), "") << "refused: the old text again";
	HeadlessServices::queueFileDialogAnswer ({pathSelectorU16 (existing)});
	controller->findValue ("browse")->setValueAndNotify (1);
	ASSERT_EQ (HeadlessServices::getFileDialogs ().size (), 1u);
	EXPECT_EQ (HeadlessServices::getFileDialogs ()[0].mode, UFileSelector::kSelectFolder);
	EXPECT_EQ (pathSelectorShown (text), existing);

	// This file need not exist: setPath does not apply kMustExist, it takes the path and switches
	// the kind from folder to file.
	auto file = adoptPtr (new FNPath (u"/work/take.wav", FPath::kFile));
	controller->setPath (file.get ());
	EXPECT_EQ (controller->getKind (), UPathController::kFilePath);
	EXPECT_EQ (pathSelectorShown (text), "/work/take.wav");
	// Under kMustExist the press first refuses the shown text, which names no file, and puts the
	// same text back. The dialog then returns another missing file, isPathValid rejects it and the
	// text stays.
	HeadlessServices::queueFileDialogAnswer ({u"/work/nothing-here.wav"});
	controller->findValue ("browse")->setValueAndNotify (1);
	// The record was not reset, so the first dialog is still in it and the latest one is read from
	// the end.
	EXPECT_EQ (HeadlessServices::getFileDialogs ().back ().mode, UFileSelector::kOpenFile);
	EXPECT_EQ (pathSelectorShown (text), "/work/take.wav") << "a chosen path naming nothing is ignored";
}

TEST_F (PathSelectorTest, PathListAddsAFolderOnceAndRemovesTheSelectedEntry)
{
	const std::string first = folder ("plugins-a");
	const std::string second = folder ("plugins-b");
	UPathListController controller;
	auto list = adoptPtr (new CmArray);
	// With an owning list the paths made by new are handed over and need no release here.
	list->ownership = CmContainer::kOwns;
	list->add (new FNPath (pathSelectorU16 (first).c_str (), FPath::kFolder));
	controller.setPathList (list.get ());
	auto* texts = FCast<UStringListValue> (controller.findValue ("pathList"));
	ASSERT_TRUE (texts && controller.getObject ("addPath") && controller.getObject ("removePath"));
	EXPECT_EQ (texts->count (), 1);

	UValue* add = controller.findValue ("addPath");
	// The first answer is already listed, the second is new and the third repeats it, so three
	// presses add one entry: 1 + 0 + 1 + 0 = 2.
	for (const std::string& answer : {first, second, second})
	{
		HeadlessServices::queueFileDialogAnswer ({pathSelectorU16 (answer)});
		add->setValueAndNotify (1);
	}
	EXPECT_EQ (list->size (), 2) << "each folder once";
	EXPECT_EQ (texts->count (), 2);
	add->setValueAndNotify (1); // cancelled
	EXPECT_EQ (list->size (), 2);

	UValue* remove = controller.findValue ("removePath");
	// The list value's number is the selected entry, so 0 selects the first folder for the removal
	// that follows.
	texts->setValue (0);
	remove->setValueAndNotify (1);
	ASSERT_EQ (list->size (), 1);
	EXPECT_EQ (texts->count (), 1);
	// Freshly made paths are passed, so the result depends on equal paths and not on the same
	// object.
	EXPECT_FALSE (controller.containsPath (FNPath (pathSelectorU16 (first).c_str (), FPath::kFolder)));
	EXPECT_TRUE (controller.containsPath (FNPath (pathSelectorU16 (second).c_str (), FPath::kFolder)));
}

} // namespace
