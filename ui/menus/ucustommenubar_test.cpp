#include "ui/menus/ucustommenubar.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/livetranslatortestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "values/uvalue.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/udialog.h"
#include "ui/translation/utranslator.h"
#include "vdtest/tempfolder.h"

#include <utility>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records the items it is told were chosen and the button's look then.
class MenuBarTarget : public CmObject
{
public:
	std::vector<int32> chosen;
	std::vector<int32> pressedWhenChosen;
	UMenuBarButton* watched = nullptr;
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("MenuSelect"))
		{
			auto* item = FCast<UMenuItem> (message->getCmObject ("MenuItem"));
			chosen.push_back (item ? item->getTag () : -1);
			pressedWhenChosen.push_back (watched && watched->getValue () ? watched->getValue ()->getValue () : -1);
			return 1;
		}
		return message && message->hasId ("MenuCanSelect") ? 1 : 0;
	}
};

class CustomMenuBarTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	MenuBarTarget target;
	IPtr<UMenuBar> bar = adoptPtr (new UMenuBar);

	void SetUp () override
	{
		for (const char16* title : {u"File", u"Edit"})
		{
			auto* menu = new UMenu (title);
			const int32 base = title[0] == u'F' ? 10 : 20;
			menu->appendItem (u"One", base + 1, &target);
			menu->appendItem (u"Two", base + 2, &target);
			bar->appendMenu (menu);
		}
	}
	void TearDown () override { HeadlessServices::setMenuPopupHandler (nullptr); }
	static UMenuBarButton* button (UCustomMenuBar& view, int32 index)
	{
		return FCast<UMenuBarButton> (view.getChildAt (index));
	}
};

} // namespace

// Text buttons stand in a row: each as wide as its title + 12, the next
// the spacing to its right; a font set later reaches every text button.
TEST_F (CustomMenuBarTest, TextButtonsInARowWithTheSpacing)
{
	for (int32 spacing : {0, 4})
	{
		UCustomMenuBar view (URect (0, 0, 400, 22), bar.get (), nullptr, false, spacing, true);
		ASSERT_EQ (view.countChildren (), 2);
		UMenuBarButton* file = button (view, 0);
		UMenuBarButton* edit = button (view, 1);
		EXPECT_EQ (file->getMenu (), bar->getMenu (0));
		EXPECT_EQ (file->getFrame ().left, 0);
		EXPECT_EQ (file->getFrame ().getWidth (), file->getTitleFont ().getStringWidth (u"File") + 12);
		EXPECT_EQ (file->getFrame ().getHeight (), 22);
		EXPECT_EQ (edit->getFrame ().left, file->getFrame ().right + spacing) << spacing;
		EXPECT_EQ (edit->getFrame ().getWidth (), edit->getTitleFont ().getStringWidth (u"Edit") + 12);
		EXPECT_TRUE (file->getTooltipText ().isEmpty ()) << "a text button without bitmap needs no tooltip";
		EXPECT_NE (bar->getBarFlags () & UMenuBar::kNoPlatformBar, 0u);

		UFont font (file->getTitleFont ());
		font.setSize (30);
		view.setButtonFont (font);
		EXPECT_EQ (file->getTitleFont ().getSize (), 30);
		EXPECT_NE (view.getBarFlags () & UCustomMenuBar::kHasButtonFont, 0u);
	}
	UCustomMenuBar empty (URect (0, 0, 400, 22), nullptr, nullptr, false, 0, false);
	EXPECT_EQ (empty.countChildren (), 0) << "no bar, no buttons";
}

// The live translator switches languages: the text buttons show the
// titles it gives, sized to them and side by side, their first titles kept.
TEST_F (CustomMenuBarTest, LiveTranslationRetitlesAndResizesTheButtons)
{
	UCustomMenuBar view (URect (0, 0, 400, 22), bar.get (), nullptr, false, 4, true);
	view.languageChanged ();
	EXPECT_EQ (String (button (view, 0)->getName ()).text8 (), std::string ("File")) << "nothing without the tool";
	{
		const uitest::LiveTranslatorScope live ({{u"File", u"Fichier de projet"}});
		view.languageChanged ();
	}
	UMenuBarButton* file = button (view, 0);
	UMenuBarButton* edit = button (view, 1);
	EXPECT_EQ (String (file->getName ()).text8 (), std::string ("Fichier de projet"));
	EXPECT_EQ (file->getFrame ().getWidth (), file->getTitleFont ().getStringWidth (u"Fichier de projet") + 12);
	EXPECT_EQ (edit->getFrame ().left, file->getFrame ().right + 4);
	ASSERT_NE (file->findAttribute ("titl"), nullptr);
	EXPECT_EQ (std::u16string (file->findAttribute ("titl")->getText16 ()), u"File");
}

// With skin bitmaps a button shows "bmMenuBar<source title>Button" (the
// untranslated title) with its title as tooltip; a menu without such a
// bitmap falls back to a text button.
TEST_F (CustomMenuBarTest, SkinBitmapsAreNamedAfterTheSourceTitle)
{
	vdtest::TempFolder folder;
	const std::filesystem::path skinFolder = folder.path () / "Skin";
	std::filesystem::create_directories (skinFolder);
	FNPath image;
	image.setNativePath ((skinFolder / "file.png").string ().c_str ());
	ASSERT_TRUE (uitest::bitmapOfWords (30, 18, std::vector<uint32> (30 * 18, 0xFF808080u))->saveToFile (image));
	std::ofstream (skinFolder / "skin.xml")
	    << R"(<skin><resources><bitmap name="bmMenuBarFileButton" path="file.png"/></resources></skin>)";
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	String error, context;
	FNPath path;
	path.setNativePath (skinFolder.string ().c_str ());
	ASSERT_TRUE (wizard.loadSkinFromPath (path, error, context)) << error.text8 ();

	UTranslator translator;
	UTranslator* saved = UTranslator::setInstance (&translator);
	translator.setLanguage ("de", nullptr);
	translator.addTranslation (u"File", "de", u"Datei");
	auto translated = adoptPtr (new UMenuBar);
	auto* file = new UMenu (translator.translate (u"File"));
	file->appendItem (u"One", 11, &target);
	translated->appendMenu (file);
	translated->appendMenu (new UMenu (u"Edit"));

	UCustomMenuBar view (URect (0, 0, 400, 22), translated.get (), nullptr, true, 0, false);
	UMenuBarButton* skinned = button (view, 0);
	ASSERT_NE (skinned, nullptr);
	EXPECT_EQ (skinned->getBitmap (), wizard.getDescription ()->getBitmap ("bmMenuBarFileButton"));
	EXPECT_TRUE (skinned->getName ().isEmpty ()) << "a bitmap button has no title";
	EXPECT_EQ (skinned->getTooltipText (), String (u"Datei"));
	UMenuBarButton* text = button (view, 1);
	EXPECT_EQ (text->getBitmap (), nullptr);
	EXPECT_EQ (text->getName (), String (u"Edit"));

	UTranslator::setInstance (saved);
	UIWizard::setCurrent (previous);
}

// A click opens the menu under the button, pressed meanwhile; the chosen
// item is selected after the popup closed and the button is back to
// normal. While it is open, the mouse over the other button ends it and
// opens the other menu after it returned, never nested.
TEST_F (CustomMenuBarTest, ClicksOpenMenusAndMovingSwitchesWithoutNesting)
{
	auto window = adoptPtr (new UDocWindow (URect (100, 100, 500, 300), 0, u"Bar"));
	auto* view = new UCustomMenuBar (URect (0, 0, 400, 22), bar.get (), nullptr, false, 4, true);
	window->addView (view);
	window->open ();
	UMenuBarButton* file = button (*view, 0);
	UMenuBarButton* edit = button (*view, 1);
	target.watched = file;

	std::vector<std::string> opened;
	std::vector<int32> depths;
	std::vector<int32> pressed;
	std::vector<bool> keysShown;
	Point firstAt;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point& where) -> UMenuItem* {
		opened.push_back (menu->getTitle ().text8 ());
		keysShown.push_back (menu->getPopupShowsAccessKeys ());
		depths.push_back (HeadlessServices::getMenuPopupDepth ());
		UMenuBarButton* shown = menu == file->getMenu () ? file : edit;
		pressed.push_back (shown->getValue ()->getValue ());
		if (opened.size () == 1)
		{
			firstAt = where;
			EXPECT_EQ (view->getOpenMenu (), menu);
			// The mouse moves onto the other button: this popup ends, the
			// other one waits for it.
			UPoint over (edit->getFrame ().left + 2, 5);
			view->localToScreen (over);
			scope.platform ().setMousePosition (Point (over.x, over.y));
			view->desktopNotify (0);
			view->desktopNotify (0);
			EXPECT_TRUE (FMessenger::instance ()->hasPending (static_cast<FObject*> (edit), "popup"));
			return nullptr;
		}
		return menu->getItem (1);
	});
	file->onMouseDown (UPoint (2, 2));
	UPoint corner (0, file->getHeight () - 1);
	file->localToScreen (corner);
	EXPECT_EQ (firstAt, Point (corner.x, corner.y)) << "under the button";
	EXPECT_EQ (view->getOpenMenu (), nullptr);
	EXPECT_EQ (file->getValue ()->getValue (), 0);
	scope.platform ().advance (100);

	ASSERT_EQ (opened, (std::vector<std::string>{"File", "Edit"}));
	EXPECT_EQ (depths, (std::vector<int32>{1, 1})) << "the second popup opened after the first returned";
	EXPECT_EQ (pressed, (std::vector<int32>{1, 1}));
	EXPECT_EQ (keysShown, (std::vector<bool>{false, false})) << "the mouse opened both: no access keys at once";
	EXPECT_EQ (target.chosen, (std::vector<int32>{22}));
	EXPECT_EQ (edit->getValue ()->getValue (), 0);

	// A chosen item is selected once the button looks normal again.
	target.watched = file;
	target.pressedWhenChosen.clear ();
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) { return menu->getItem (0); });
	file->onMouseDown (UPoint (2, 2));
	EXPECT_EQ (target.chosen.back (), 11);
	EXPECT_EQ (target.pressedWhenChosen, (std::vector<int32>{0}));
	window->close ();
}

// A menu opened with the pointer resting over another title (Alt with the
// letter, the pointer left where a click put it) stays open while the
// pointer stays there: the title under it is not the user's choice until
// the pointer moves, then it switches as a move does.
TEST_F (CustomMenuBarTest, APointerRestingOverAnotherTitleSwitchesOnlyOnceItMoves)
{
	auto window = adoptPtr (new UDocWindow (URect (100, 100, 500, 300), 0, u"Bar"));
	auto* view = new UCustomMenuBar (URect (0, 0, 400, 22), bar.get (), nullptr, false, 4, true);
	window->addView (view);
	window->open ();
	UMenuBarButton* file = button (*view, 0);
	UMenuBarButton* edit = button (*view, 1);
	UPoint over (file->getFrame ().left + 2, 5);
	view->localToScreen (over);
	scope.platform ().setMousePosition (Point (over.x, over.y));
	FMessenger* messenger = FMessenger::instance ();
	std::vector<bool> switched;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu*, const Point&) -> UMenuItem* {
		view->desktopNotify (0);
		view->desktopNotify (0);
		switched.push_back (messenger->hasPending (static_cast<FObject*> (file), "popup"));
		scope.platform ().setMousePosition (Point (over.x + 1, over.y));
		view->desktopNotify (0);
		switched.push_back (messenger->hasPending (static_cast<FObject*> (file), "popup"));
		return nullptr;
	});
	edit->popupMenu (true, true);
	EXPECT_EQ (switched, (std::vector<bool> {false, true})) << "resting: stays; moved: File";
	messenger->removeMessages (static_cast<FObject*> (file));
	window->close ();
}

// As the window's bar, the view hands its bar to the window while it is
// in it and takes it back when it leaves.
TEST_F (CustomMenuBarTest, WindowMenuBarFollowsTheView)
{
	auto window = adoptPtr (new UDocWindow (URect (0, 0, 400, 200), 0, u"Bar"));
	auto* view = new UCustomMenuBar (URect (0, 0, 400, 22), bar.get ());
	view->setWindowMenuBar (true);
	EXPECT_EQ (window->getMenuBar (), nullptr);
	window->addView (view);
	window->open ();
	EXPECT_EQ (window->getMenuBar (), bar.get ());
	ASSERT_TRUE (window->removeView (view));
	EXPECT_EQ (window->getMenuBar (), nullptr);
	view->release ();
	window->close ();
}

// The keyboard reaches the bar while its window is active: F10 asks the
// first menu to open, Alt with an access key that menu; in an open menu,
// Left and Right go round to the neighbours and Alt with a menu's access
// key opens that menu; a plain letter is the open menu's item's whenever a
// shown item has it (highlighted or not: its letters are underlined from
// the start), else the bar's (its own menu's swallowed).
TEST_F (CustomMenuBarTest, KeysOpenMenusAndMoveBetweenThem)
{
	auto window = adoptPtr (new UDocWindow (URect (0, 0, 400, 200), 0, u"Bar"));
	auto* view = new UCustomMenuBar (URect (0, 0, 400, 22), bar.get (), nullptr, false, 0, true);
	view->setWindowMenuBar (true);
	window->addView (view);
	window->open ();
	window->activate (true);
	UMenuBarButton* file = button (*view, 0);
	UMenuBarButton* edit = button (*view, 1);
	ASSERT_TRUE (file && edit);
	ASSERT_EQ (file->getMenu ()->getAccessKey (), u'F');
	ASSERT_EQ (edit->getMenu ()->getAccessKey (), u'E');
	FMessenger* messenger = FMessenger::instance ();
	auto asked = [&] {
		std::string which;
		for (UMenuBarButton* b : {file, edit})
			if (messenger->hasPending (static_cast<FObject*> (b), "popup"))
				which += b->getMenu ()->getTitle ().text8 ();
		messenger->removeMessages (static_cast<FObject*> (file));
		messenger->removeMessages (static_cast<FObject*> (edit));
		return which;
	};

	struct WindowKey
	{
		UKeyCode key;
		bool taken;
		const char* opens;
	};
	for (const WindowKey& c : {WindowKey {UKeyCode (0, kVKeyF1 + 9, 0), true, "File"},
	                           WindowKey {UKeyCode (u'e', 0, kOptionModifier), true, "Edit"},
	                           WindowKey {UKeyCode (u'F', 0, kOptionModifier), true, "File"},
	                           WindowKey {UKeyCode (u'x', 0, kOptionModifier), false, ""},
	                           WindowKey {UKeyCode (u'e', 0, 0), false, ""},
	                           WindowKey {UKeyCode (0, kVKeyF1 + 9, kShiftModifier), false, ""}})
	{
		EXPECT_EQ (controller.dispatchKeyDown (c.key), c.taken) << c.opens;
		EXPECT_EQ (asked (), c.opens);
	}
	window->activate (false);
	EXPECT_FALSE (view->onKeyDown (UKeyCode (0, kVKeyF1 + 9, 0))) << "another window is active";
	EXPECT_EQ (asked (), "");
	window->activate (true);

	struct PopupKey
	{
		UMenu* in;
		UKeyCode key;
		bool itemSelected;
		bool taken;
		const char* opens;
	};
	UMenu* fileMenu = file->getMenu ();
	UMenu* editMenu = edit->getMenu ();
	for (const PopupKey& c : {PopupKey {fileMenu, UKeyCode (u'e', 0, 0), false, true, "Edit"},
	                          PopupKey {fileMenu, UKeyCode (u'E', 0, kShiftModifier), false, true, "Edit"},
	                          PopupKey {fileMenu, UKeyCode (u'f', 0, 0), false, true, ""},
	                          PopupKey {fileMenu, UKeyCode (u'e', 0, 0), true, true, "Edit"},
	                          PopupKey {fileMenu, UKeyCode (u'e', 0, kOptionModifier), true, true, "Edit"},
	                          PopupKey {fileMenu, UKeyCode (u'e', 0, kCommandModifier), false, false, ""},
	                          PopupKey {fileMenu, UKeyCode (u'o', 0, 0), false, false, ""},
	                          PopupKey {fileMenu, UKeyCode (u'O', 0, kShiftModifier), true, false, ""},
	                          PopupKey {fileMenu, UKeyCode (u'o', 0, kOptionModifier), false, false, ""},
	                          // A letter key as the platform gives it: with its own virtual key.
	                          PopupKey {fileMenu, UKeyCode (u'e', 149, 0), false, true, "Edit"},
	                          PopupKey {fileMenu, UKeyCode (0, kVKeyRight, 0), true, true, "Edit"},
	                          PopupKey {fileMenu, UKeyCode (0, kVKeyLeft, 0), false, true, "Edit"},
	                          PopupKey {editMenu, UKeyCode (0, kVKeyRight, 0), false, true, "File"},
	                          PopupKey {editMenu, UKeyCode (0, kVKeyDown, 0), false, false, ""}})
	{
		EXPECT_EQ (view->onPopupKey (c.in, c.key, c.itemSelected), c.taken) << c.opens;
		EXPECT_EQ (asked (), c.opens);
	}
	// An item with a menu's letter takes it from the bar while it shows;
	// Alt still reaches the menu.
	fileMenu->getItem (1)->setAccessKey (u'E');
	for (const PopupKey& c : {PopupKey {fileMenu, UKeyCode (u'e', 0, 0), false, false, ""},
	                          PopupKey {fileMenu, UKeyCode (u'e', 0, 0), true, false, ""},
	                          PopupKey {fileMenu, UKeyCode (u'e', 0, kOptionModifier), false, true, "Edit"}})
	{
		EXPECT_EQ (view->onPopupKey (c.in, c.key, c.itemSelected), c.taken) << c.opens;
		EXPECT_EQ (asked (), c.opens);
	}
	for (uint32 flag : {uint32 (UMenuItem::kHidden), uint32 (UMenuItem::kEnabled)})
	{
		const bool on = flag == UMenuItem::kHidden;
		fileMenu->getItem (1)->setFlags (flag, on);
		EXPECT_TRUE (view->onPopupKey (fileMenu, UKeyCode (u'e', 0, 0), false))
		    << "a hidden or greyed item underlines no letter";
		EXPECT_EQ (asked (), "Edit");
		fileMenu->getItem (1)->setFlags (flag, !on);
	}
	fileMenu->getItem (1)->setAccessKey (u'T');

	auto other = adoptPtr (new UMenu (u"Other"));
	EXPECT_FALSE (view->onPopupKey (other.get (), UKeyCode (u'e', 0, 0), false)) << "not a menu of the bar";

	// The popup of a button hears its keys through the bar while it runs;
	// a menu the keyboard moved to opens on its first item, one a click or
	// F10 opened on none; every menu a key opened shows its access keys at
	// once, one a click opened does not.
	IMenuPopupKeys* during = nullptr;
	std::vector<bool> onFirst;
	std::vector<bool> keysShown;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		during = menu->getPopupKeys ();
		onFirst.push_back (menu->getPopupSelectsFirst ());
		keysShown.push_back (menu->getPopupShowsAccessKeys ());
		return nullptr;
	});
	file->popupMenu ();
	EXPECT_EQ (during, static_cast<IMenuPopupKeys*> (view));
	EXPECT_EQ (fileMenu->getPopupKeys (), nullptr) << "only while it runs";
	EXPECT_TRUE (view->onPopupKey (fileMenu, UKeyCode (u'e', 0, 0), false));
	EXPECT_TRUE (controller.dispatchKeyDown (UKeyCode (0, kVKeyF1 + 9, 0)));
	scope.platform ().advance (100);
	EXPECT_EQ (onFirst, (std::vector<bool>{false, true, false})) << "click, then Edit by its letter, then F10";
	EXPECT_EQ (keysShown, (std::vector<bool>{false, true, true})) << "click, then Edit by its letter, then F10";
	EXPECT_FALSE (editMenu->getPopupSelectsFirst ());
	EXPECT_FALSE (editMenu->getPopupShowsAccessKeys ()) << "only while it runs";
	window->close ();
}

// Menu-bar buttons are indicator-less: at rest only the title; hovered or
// pressed a flat highlight over the whole button, with no bevelled edge,
// and the title stays where it was. A plain switch of the same style still
// draws its edge.
TEST_F (CustomMenuBarTest, ButtonsDrawWithoutIndicator)
{
	UCustomMenuBar view (URect (0, 0, 400, 22), bar.get (), nullptr, false, 0, true);
	UMenuBarButton* file = button (view, 0);
	ASSERT_NE (file, nullptr);
	EXPECT_TRUE (file->isIndicatorless ());
	UTextSwitch plain (file->getFrame (), nullptr, u"File", UMenuBarButton::kButtonStyle);
	EXPECT_FALSE (plain.isIndicatorless ());

	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	auto drawn = [&] (UTextSwitch& sw) {
		sw.setDrawDevice (device.get ());
		device->take ();
		sw.draw (URect (0, 0, sw.getWidth (), sw.getHeight ()));
		sw.setDrawDevice (nullptr);
		std::vector<std::string> shapes;
		for (const std::string& call : device->take ())
			if (call.rfind ("draw", 0) == 0 || call.rfind ("frame", 0) == 0 || call.rfind ("lineTo", 0) == 0)
				shapes.push_back (call.substr (0, call.find (' ')));
		return shapes;
	};
	const std::string fill = "drawRect";
	const std::vector<std::string> rest = drawn (*file);
	EXPECT_EQ (rest, (std::vector<std::string> {"drawString"}));
	file->onMouseEnter (UPoint (2, 2));
	EXPECT_EQ (drawn (*file), (std::vector<std::string> {fill, "drawString"})) << "hovered";
	file->onMouseLeave (UPoint (2, 2));
	file->getValue ()->setValue (1);
	EXPECT_EQ (drawn (*file), (std::vector<std::string> {fill, "drawString"})) << "pressed";
	file->getValue ()->setValue (0);

	plain.getValue ()->setValue (1);
	const std::vector<std::string> edged = drawn (plain);
	EXPECT_GT (edged.size (), 2u) << "the plain switch draws its edge";
}

// While the keyboard drives the bar (Alt held, or a menu a key opened is
// open) the text buttons underline their access letter under its place in
// the title; a click, or Alt released, shows plain titles again.
TEST_F (CustomMenuBarTest, AccessLettersUnderlinedWhileKeysDriveTheBar)
{
	auto window = adoptPtr (new UDocWindow (URect (0, 0, 400, 200), 0, u"Bar"));
	auto* view = new UCustomMenuBar (URect (0, 0, 400, 22), bar.get (), nullptr, false, 0, true);
	window->addView (view);
	window->open ();
	window->activate (true);
	UMenuBarButton* file = button (*view, 0);
	UMenuBarButton* edit = button (*view, 1);
	ASSERT_TRUE (file && edit);
	EXPECT_EQ (file->accessKeyIndex (), 0);
	EXPECT_EQ (edit->accessKeyIndex (), 0);

	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	// The underline's rectangle drawn after the title, or "" for none.
	auto underline = [&] (UMenuBarButton* b) {
		b->setDrawDevice (device.get ());
		device->take ();
		b->draw (URect (0, 0, b->getWidth (), b->getHeight ()));
		b->setDrawDevice (nullptr);
		std::string line;
		bool titled = false;
		for (const std::string& call : device->take ())
		{
			if (call.rfind ("drawString", 0) == 0)
				titled = true;
			else if (titled && call.rfind ("drawRect", 0) == 0)
				line = call;
		}
		return line;
	};
	EXPECT_EQ (underline (file), "") << "the mouse alone";

	const UKeyCode alt (0, kVKeyOption, kOptionModifier);
	EXPECT_FALSE (controller.dispatchKeyDown (alt)) << "Alt stays the window's";
	EXPECT_TRUE (view->showsAccessKeys ());
	const std::string fileLine = underline (file);
	EXPECT_NE (fileLine, "");
	EXPECT_NE (underline (edit), "");
	EXPECT_FALSE (controller.dispatchKeyUp (UKeyCode (0, kVKeyOption, 0)));
	EXPECT_FALSE (view->showsAccessKeys ());
	EXPECT_EQ (underline (file), "");
	// Released where the bar did not hear it (Alt+Tab): the platform
	// reports no Alt at the desktop's next broadcast.
	controller.dispatchKeyDown (alt);
	EXPECT_TRUE (view->showsAccessKeys ());
	view->desktopNotify (0);
	EXPECT_FALSE (view->showsAccessKeys ());

	// The underline is as wide as the letter: "F" alone, not the title.
	file->getTitleFont ().setSize (10);
	const int32 letter = file->getTitleFont ().getStringWidth (u"F");
	view->setKeyMenuOpen (true);
	const std::string line = underline (file);
	view->setKeyMenuOpen (false);
	int32 l = -1, t = -1, r = -1, b = -1;
	ASSERT_EQ (std::sscanf (line.c_str (), "drawRect %d,%d,%d,%d", &l, &t, &r, &b), 4) << line;
	EXPECT_EQ (r - l, letter) << line;
	EXPECT_EQ (b - t, 1) << line;
	EXPECT_GT (l, 0) << "inside the centred title";
	EXPECT_LT (r, file->getWidth () / 2 + 1) << line;

	std::vector<std::string> during;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		during.push_back (underline (file) != "" ? "letters" : "plain");
		return nullptr;
	});
	file->popupMenu (true, true);  // F10 or Alt with F
	file->popupMenu ();            // a click
	EXPECT_EQ (during, (std::vector<std::string> {"letters", "plain"}));
	EXPECT_FALSE (view->showsAccessKeys ()) << "closed";
	EXPECT_EQ (underline (file), "");
	window->close ();
}
