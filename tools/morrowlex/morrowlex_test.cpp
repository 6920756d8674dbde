#include "tools/morrowlex/morrowlex.h"

#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"
#include "storage/filedialog.h"
#include "storage/fnpath.h"
#include "tools/morrowlex/menurenderers.h"
#include "tools/morrowlex/morrowlexwindows.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ufont.h"
#include "ui/menus/ucustommenubar.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/translation/utranslator.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/udialog.h"
#include "ui/views/uframe.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Three languages of our own: the texts the tests translate.
const char* kTranslation = "\xEF\xBB\xBF<Translation>\n"
                           "<LanguageTable><language key=\"us\">English</language>"
                           "<language key=\"de\">Deutsch</language><language key=\"fr\">Fran\xC3\xA7"
                           "ais</language></LanguageTable>\n"
                           "<StringTable>\n"
                           " <String Key=\"Mixer\"><de>Mischpult</de><fr>M\xC3\xA9langeur</fr></String>\n"
                           " <String Key=\"Record\"><de>Aufnahme</de><fr>Enregistrer</fr></String>\n"
                           " <String Key=\"Cancel\"><de>Abbrechen</de><fr>Annuler</fr></String>\n"
                           " <String Key=\"Track [n] of [m]\"><de>Spur [n] von [m]</de><fr>Piste [n] sur [m]</fr></String>\n"
                           " <String Key=\"Delete &quot;%s&quot;\"><de>&quot;%s&quot; l\xC3\xB6schen</de></String>\n"
                           " <String Key=\"Shift[Key]\"><de>Umschalt</de></String>\n"
                           " <String Key=\"Compressor\"><de>Kompressor</de><fr>Compresseur</fr></String>\n"
                           "</StringTable></Translation>\n";

std::u16string text (const char16* t)
{
	return t ? std::u16string (t) : std::u16string (u"(null)");
}

void writeFile (const fs::path& path, const std::string& bytes)
{
	fs::create_directories (path.parent_path ());
	std::ofstream (path, std::ios::binary) << bytes;
}

/** Answers every alert with the button of the given title (first: "") and
 * keeps the texts shown. */
struct Alerts
{
	static inline std::vector<std::u16string> shown;
	static inline std::u16string press;
	static void answer (UWindow* window)
	{
		std::u16string all;
		std::function<void (UView*)> collect = [&] (UView* view) {
			for (int32 i = 0; i < view->countChildren (); i++)
			{
				all += std::u16string (view->getChildAt (i)->getName ().text16 ()) + u"|";
				collect (view->getChildAt (i));
			}
		};
		collect (window);
		shown.push_back (all);
		for (int32 i = 0; i < window->countChildren (); i++)
			if (!press.empty () && std::u16string (window->getChildAt (i)->getName ().text16 ()) == press)
			{
				window->getChildAt (i)->onMouseDown (UPoint (1, 1));
				return;
			}
		UWindow::postClose (window);
	}
	Alerts ()
	{
		shown.clear ();
		press.clear ();
		setAlertObserver (answer);
	}
	~Alerts () { setAlertObserver (nullptr); }
};

struct MorrowlexTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	Alerts alerts;
	UTranslator global;
	UTranslator* savedTranslator = UTranslator::setInstance (&global);
	IRealtimeTranslator* savedLive = IRealtimeTranslator::instance;
	fs::path translation = scope.root () / "translation.xml";
	fs::path root = scope.root () / "Morrowlex";
	IPtr<Morrowlex> tool = adoptPtr (new Morrowlex);

	MorrowlexTest ()
	{
		writeFile (translation, kTranslation);
		global.setLanguage ("us", translation.string ().c_str ());
	}
	~MorrowlexTest () override
	{
		tool->terminate ();
		tool = nullptr;
		IRealtimeTranslator::instance = savedLive;
		UTranslator::setInstance (savedTranslator);
	}
	void install ()
	{
		ASSERT_TRUE (tool->initialize ({root.string (), translation.string (), false}));
	}
	/** Installed, writing PNG pictures, no Review window after a set. */
	void installWritingPng ()
	{
		install ();
		auto* types = FCast<UStringListValue> (tool->findValue ("outputType"));
		ASSERT_NE (types, nullptr);
		types->setValue (types->indexOf (u"PNG"));
		tool->applyOutputType ();
		tool->findValue ("review")->setValue (0);
	}
	/** How many alerts shown so far hold the words. */
	static int64 countAlertsWith (const char16* words)
	{
		return std::count_if (Alerts::shown.begin (), Alerts::shown.end (),
		                      [&] (const std::u16string& shown) { return shown.find (words) != std::u16string::npos; });
	}
	std::u16string tr (const char16* t) { return text (tool->translateText (t)); }
	UValueContainer& values () { return *tool->getValues (); }
};

} // namespace

// Without the marker folder nothing of the tool exists; with it in the
// share folder the start-up hook installs it and the shut-down hook takes
// everything back.
TEST_F (MorrowlexTest, OnlyTheMarkerFolderMakesTheTool)
{
	// The tool an earlier run in this process made stays (terminated) until
	// the process ends: without the marker none is made, and none installed.
	Morrowlex* earlier = Morrowlex::instance (false);
	EXPECT_FALSE (Morrowlex::isEnabled ());
	EXPECT_TRUE (Morrowlex::startupHook ());
	EXPECT_EQ (Morrowlex::instance (false), earlier);
	if (earlier)
	{
		EXPECT_FALSE (earlier->isInstalled ());
	}
	EXPECT_EQ (IRealtimeTranslator::instance, nullptr);
	EXPECT_FALSE (fs::exists (scope.root () / "folder0" / "Morrowlex")) << "no folder in the home folder";

	fs::create_directory (scope.programFolder () / "MORROWLEX");
	writeFile (scope.programFolder () / "translation.xml", kTranslation);
	EXPECT_TRUE (Morrowlex::isEnabled ());
	EXPECT_TRUE (Morrowlex::startupHook ());
	Morrowlex* made = Morrowlex::instance (false);
	ASSERT_NE (made, nullptr);
	EXPECT_EQ (IRealtimeTranslator::instance, static_cast<IRealtimeTranslator*> (made));
	EXPECT_TRUE (controller.hasKeyboardHook (made));
	EXPECT_TRUE (fs::is_directory (scope.root () / "folder0" / "Morrowlex" / "Filters"));
	EXPECT_EQ (made->countLanguages (), 3);
	EXPECT_NE (GCommandManager::instance ().findCommand ("Morrowlex", "Define Screenshot"), nullptr);
	ASSERT_FALSE (alerts.shown.empty ()) << "our test skin has no morrowlex.xml";
	EXPECT_NE (alerts.shown.back ().find (u"Morrowlex's XML not detected"), std::u16string::npos);

	Morrowlex::shutdownHook ();
	EXPECT_EQ (IRealtimeTranslator::instance, nullptr);
	EXPECT_FALSE (controller.hasKeyboardHook (made));
	EXPECT_EQ (UTranslator::instance (), &global) << "the process-wide translator comes back";
	EXPECT_EQ (GCommandManager::instance ().findCommand ("Morrowlex", "Define Screenshot"), nullptr);
}

// The values, folders and files a session needs, and what the next start
// reads of them.
TEST_F (MorrowlexTest, InstallsWithItsValuesFoldersAndFiles)
{
	install ();
	String name;
	values ().getText (Morrowlex::kName, name);
	EXPECT_EQ (text (name.text16 ()), u"Untitled");
	struct Default
	{
		const char8* name;
		int32 value;
	};
	for (const Default& d : {Default {"pointers", 1}, Default {"tooltips", 1}, Default {"feedback", 1},
	                         Default {"shift", 0}, Default {"pauseamount", 400}, Default {"supersize", 0},
	                         Default {"review", 1}, Default {"magnifier", 0}, Default {"blacklistMIDIPortNames", 0}})
	{
		UValue* value = tool->findValue (d.name);
		ASSERT_NE (value, nullptr) << d.name;
		EXPECT_EQ (value->getIntValue (), d.value) << d.name;
	}
	EXPECT_EQ (values ().getNameByTag (Morrowlex::kRename), std::string ("rename"));

	const std::string session = tool->getSessionFolder ();
	EXPECT_EQ (fs::path (session).parent_path (), root);
	EXPECT_EQ (fs::path (session).filename ().string ().rfind ("Session '", 0), 0u);
	for (const char* code : {"us", "de", "fr"})
		EXPECT_TRUE (fs::is_directory (fs::path (session) / (std::string ("picts.") + code))) << code;

	// The next start takes the last session (asked: "Use Last Session").
	tool->terminate ();
	tool = adoptPtr (new Morrowlex);
	Alerts::press = u"Use Last Session";
	ASSERT_TRUE (tool->initialize ({root.string (), translation.string (), true}));
	EXPECT_EQ (tool->getSessionFolder (), session);
	ASSERT_FALSE (Alerts::shown.empty ());
	EXPECT_TRUE (std::any_of (Alerts::shown.begin (), Alerts::shown.end (), [] (const std::u16string& shown) {
		return shown.find (u"Morrowlex - Last Session Name:") != std::u16string::npos;
	}));

	// The output type chosen is stored and read back.
	auto* types = FCast<UStringListValue> (tool->findValue ("outputType"));
	ASSERT_NE (types, nullptr) << "the back end writes images";
	const int32 png = types->indexOf (u"PNG");
	ASSERT_GE (png, 0) << [&] { std::string all; for (int32 i = 0; i < types->count (); i++) all += String (types->getStringAt (i)).text8 () + std::string (","); return all; }();
	types->setValue (png);
	tool->applyOutputType ();
	tool->terminate ();
	tool = adoptPtr (new Morrowlex);
	ASSERT_TRUE (tool->initialize ({root.string (), translation.string (), false}));
	EXPECT_EQ (text (String (tool->getOutputType ().getShortExtension ()).text16 ()), u"png");
}

// A stored session path is outside input: a folder outside the root is not
// taken, and a new session is made inside it.
TEST_F (MorrowlexTest, ASessionOutsideTheRootIsRefused)
{
	const fs::path elsewhere = scope.root () / "elsewhere";
	fs::create_directories (elsewhere);
	String native ((elsewhere.string () + "/").c_str ());
	FNPath stored (native.text16 (), FPath::kFolder);
	ASSERT_TRUE (saveAttributesFile (u"Last Session Path", "Path", &stored, false));
	install ();
	EXPECT_NE (fs::path (tool->getSessionFolder ()), elsewhere);
	EXPECT_EQ (fs::path (tool->getSessionFolder ()).parent_path (), root);
	EXPECT_FALSE (fs::exists (elsewhere / "picts.us"));
}

// A root folder beyond ASCII (a home folder "Jörg"): the stored session is
// the folder the tool made, so the next start offers it again and takes it.
TEST_F (MorrowlexTest, TheLastSessionUnderAFolderBeyondAsciiIsOfferedAgain)
{
	root = scope.root () / "J\xC3\xB6rg" / "Morrowlex";
	install ();
	const std::string first = tool->getSessionFolder ();
	ASSERT_TRUE (fs::is_directory (first));
	tool->terminate ();
	tool = adoptPtr (new Morrowlex);
	Alerts::press = u"Use Last Session";
	ASSERT_TRUE (tool->initialize ({root.string (), translation.string (), true}));
	EXPECT_EQ (tool->getSessionFolder (), first);
	ASSERT_EQ (countAlertsWith (u"Last Session Name"), 1);
	String name (fs::path (first).filename ().string ().c_str ());
	name.toWideString (65001);
	EXPECT_EQ (countAlertsWith (name.text16 ()), 1) << "the session's name as the folder has it";
}

// A language code of the translation file names a folder: one that would
// lie elsewhere ("picts.<code>") is left out, told once, and nothing is
// written outside the session.
TEST_F (MorrowlexTest, ALanguageCodeWithAPathIsLeftOut)
{
	std::string withPath = kTranslation;
	const std::string french = "<language key=\"fr\">";
	withPath.replace (withPath.find (french), french.size (), "<language key=\"/../../../escaped\">");
	writeFile (translation, withPath);
	global.setLanguage ("us", translation.string ().c_str ());
	install ();
	EXPECT_EQ (tool->countLanguages (), global.getLanguageCount () - 1);
	EXPECT_EQ (std::count_if (Alerts::shown.begin (), Alerts::shown.end (),
	                          [] (const std::u16string& shown) { return shown.find (u"/../../../escaped") != std::u16string::npos; }),
	           1);
	auto* types = FCast<UStringListValue> (tool->findValue ("outputType"));
	ASSERT_NE (types, nullptr);
	types->setValue (types->indexOf (u"PNG"));
	tool->applyOutputType ();
	tool->findValue ("review")->setValue (0);
	values ().setText (Morrowlex::kName, u"Overview");
	ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 40, 30)));
	EXPECT_TRUE (fs::is_regular_file (fs::path (tool->getSessionFolder ()) / "picts.de" / "Overview.png"));
	std::error_code error;
	EXPECT_FALSE (fs::exists (root.parent_path () / "escaped", error));
	EXPECT_FALSE (fs::exists (root / "escaped", error));
}

// A stored output type names the files' extension: only a type the tool
// lists is taken, never an extension with a path in it.
TEST_F (MorrowlexTest, AStoredOutputTypeMustBeListed)
{
	for (const char16* extension : {u"png/../../../escaped", u"", u"png"})
	{
		FFileType stored (u"PNG", nullptr, extension, nullptr);
		FAttributes set;
		stored.storeAttributes (set);
		ASSERT_TRUE (saveAttributeSetFile (u"Last Output Type", "Type", set, false));
		tool->terminate ();
		tool = adoptPtr (new Morrowlex);
		install ();
		const std::u16string taken (String (tool->getOutputType ().getShortExtension ()).text16 ());
		EXPECT_EQ (taken, std::u16string (extension) == u"png" ? u"png" : u"tif") << "stored: " << String (extension).text8 ();
	}
}

// The order of translateText: what is never translated, the lists, the
// language, and the template fallback outside "us".
TEST_F (MorrowlexTest, TextsPassTheListsThenTheLanguage)
{
	install ();
	ASSERT_TRUE (tool->selectLanguage (1)); // de
	EXPECT_EQ (tr (u"Mixer"), u"Mischpult");
	EXPECT_EQ (tr (u"M"), u"M") << "one character";
	EXPECT_EQ (tr (u"-12.5"), u"-12.5");
	EXPECT_EQ (tr (u"!?"), u"!?");
	EXPECT_EQ (tr (u"Track 3 of 12"), u"Spur 3 von 12");
	EXPECT_EQ (tr (u"Delete \"Bass\""), u"\"Bass\" l\u00f6schen") << "the quoted name first, quotes kept";
	EXPECT_EQ (tr (u"Unknown words"), u"Unknown words");

	// The quick black list wins over the language.
	values ().setText (Morrowlex::kQuickBlackStrings, u" Compressor , ,Record ");
	tool->applyBlackListOptions ();
	EXPECT_EQ (tr (u"Compressor"), u"Compressor");
	EXPECT_EQ (tr (u"Record"), u"Record");
	EXPECT_EQ (tr (u"Cancel"), u"Abbrechen");

	// A white list wins over the language, per language.
	const fs::path white = root / "Filters" / "White.xml";
	writeFile (white, "\xEF\xBB\xBF<Translation><LanguageTable><language key=\"us\">E</language>"
	                  "<language key=\"de\">D</language></LanguageTable><StringTable>"
	                  "<String Key=\"Cancel\"><de>Abbruch</de></String></StringTable></Translation>");
	EXPECT_TRUE (tool->loadWhiteList (white.string ().c_str ()));
	String listName;
	values ().getText (Morrowlex::kWhiteListName, listName);
	EXPECT_EQ (text (listName.text16 ()), u"White");
	ASSERT_TRUE (tool->selectLanguage (1));
	EXPECT_EQ (tr (u"Cancel"), u"Abbruch");
	ASSERT_TRUE (tool->selectLanguage (2));
	EXPECT_EQ (tr (u"Cancel"), u"Annuler");

	// A black list file keeps its texts; one of two languages is told of
	// and still used; an empty one leaves none.
	const fs::path black = root / "Filters" / "Black.xml";
	writeFile (black, "\xEF\xBB\xBF<Translation><LanguageTable><language key=\"us\">E</language>"
	                  "<language key=\"de\">D</language></LanguageTable><StringTable>"
	                  "<String Key=\"Mixer\"><us>-</us></String></StringTable></Translation>");
	Alerts::shown.clear ();
	EXPECT_TRUE (tool->loadBlackList (black.string ().c_str ()));
	EXPECT_TRUE (std::any_of (Alerts::shown.begin (), Alerts::shown.end (), [] (const std::u16string& shown) {
		return shown.find (u"Blacklists should have only one defined language") != std::u16string::npos;
	}));
	ASSERT_TRUE (tool->selectLanguage (1));
	EXPECT_EQ (tr (u"Mixer"), u"Mixer");
	const fs::path empty = root / "Filters" / "Empty.xml";
	writeFile (empty, "\xEF\xBB\xBF<Translation><LanguageTable><language key=\"us\">E</language>"
	                  "</LanguageTable><StringTable></StringTable></Translation>");
	EXPECT_FALSE (tool->loadBlackList (empty.string ().c_str ()));
	EXPECT_EQ (tr (u"Mixer"), u"Mischpult");

	// In "us" no template runs.
	ASSERT_TRUE (tool->selectLanguage (0));
	EXPECT_EQ (tr (u"Track 3 of 12"), u"Track 3 of 12");
	EXPECT_FALSE (tool->selectLanguage (3));
	EXPECT_EQ (tool->getCurrentLanguage (), 0);
}

// Feedback texts: nine empty ones keep the last text, the tenth clears it;
// nothing is noted while a tool window has the keys.
TEST_F (MorrowlexTest, FeedbackSurvivesShortGaps)
{
	install ();
	tool->noteFeedback (u"Copy", nullptr, UPoint (5, 6));
	for (int32 i = 0; i < 9; i++)
		tool->noteFeedback (u"", nullptr, UPoint ());
	EXPECT_EQ (text (tool->feedbackText.text16 ()), u"Copy");
	tool->noteFeedback (nullptr, nullptr, UPoint ());
	EXPECT_TRUE (tool->feedbackText.isEmpty ());
	EXPECT_EQ (tool->feedbackPosition.x, 5);

	UPanel panel (URect (0, 0, 10, 10), 0, u"x");
	tool->setActiveToolWindow (&panel);
	tool->noteTooltip (u"Mute", nullptr, UPoint (1, 1));
	EXPECT_TRUE (tool->tooltipText.isEmpty ());
	tool->forgetWindow (&panel);
	EXPECT_EQ (tool->getActiveToolWindow (), nullptr);
	tool->noteTooltip (u"Mute", nullptr, UPoint (1, 1));
	EXPECT_EQ (text (tool->tooltipText.text16 ()), u"Mute");
}

// The key hook: keys go to the tool window that holds them and never
// further; without one they pass; key-ups always pass.
TEST_F (MorrowlexTest, AToolWindowTakesEveryKeyDown)
{
	install ();
	struct Keys : UPanel
	{
		Keys () : UPanel (URect (0, 0, 10, 10), 0, u"keys") {}
		int32 got = 0;
		bool onKeyDown (const UKeyCode&) override { return ++got, false; }
	} window;
	const UKeyCode key (u'a');
	EXPECT_FALSE (tool->onKeyDown (key));
	tool->setActiveToolWindow (&window);
	EXPECT_TRUE (tool->onKeyDown (key));
	EXPECT_EQ (window.got, 1);
	EXPECT_FALSE (tool->onKeyUp (key));
	tool->setActiveToolWindow (nullptr);
}

// Shift, command and alternate set their modifier bits and clear them again.
TEST_F (MorrowlexTest, ModifierValuesSetTheirBits)
{
	install ();
	tool->findValue ("command")->setValueAndNotify (1);
	tool->findValue ("shift")->setValueAndNotify (1);
	EXPECT_EQ (tool->getModifiers (), 5);
	tool->findValue ("shift")->setValueAndNotify (0);
	tool->findValue ("alternate")->setValueAndNotify (1);
	EXPECT_EQ (tool->getModifiers (), 6);
	tool->findValue ("command")->setValueAndNotify (0);
	tool->findValue ("alternate")->setValueAndNotify (0);
	EXPECT_EQ (tool->getModifiers (), 0);

	// The name and the list follow each other.
	auto* list = FCast<UStringListValue> (tool->findValue ("list"));
	list->appendString (u"Mixer Window");
	list->appendString (u"Transport");
	list->setValueAndNotify (1);
	String name;
	values ().getText (Morrowlex::kName, name);
	EXPECT_EQ (text (name.text16 ()), u"Transport");
}

// Switching languages retitles windows and their texts from the titles
// they had first; text buttons in the second pass only with
// "resizebuttons".
TEST_F (MorrowlexTest, WindowsAreRetitledFromTheirFirstTitles)
{
	install ();
	auto* window = new UPanel (URect (0, 0, 300, 200), 0, u"Mixer");
	window->open ();
	auto* label = new ULabel (URect (0, 0, 100, 20), u"Record", 0, 0);
	auto* button = new UTextButton (URect (0, 30, 100, 50), nullptr, u"Cancel", 0);
	window->addView (label);
	window->addView (button);
	ASSERT_TRUE (tool->selectLanguage (2));
	EXPECT_EQ (text (window->getTitle ()), u"M\u00e9langeur");
	EXPECT_EQ (text (label->getName ().text16 ()), u"Enregistrer");
	EXPECT_EQ (text (button->getName ().text16 ()), u"Annuler");
	ASSERT_TRUE (tool->selectLanguage (1));
	EXPECT_EQ (text (window->getTitle ()), u"Mischpult") << "from the first title, not the French one";
	ASSERT_TRUE (tool->selectLanguage (0));
	EXPECT_EQ (text (window->getTitle ()), u"Mixer");
	EXPECT_EQ (text (label->getName ().text16 ()), u"Record");
	window->doClose ();
}

// With "supersize" a text measures as its widest translation.
TEST_F (MorrowlexTest, SupersizeMeasuresTheWidestTranslation)
{
	install ();
	const UFont& font = MenuFont::get ();
	int32 widths[3];
	for (int32 n = 0; n < 3; n++)
	{
		tool->selectLanguage (n);
		widths[n] = tool->getStringWidth (font, u"Mixer");
	}
	EXPECT_GT (widths[2], widths[0]) << "M\u00e9langeur is wider than Mixer";
	tool->findValue ("supersize")->setValue (1);
	tool->selectLanguage (0);
	EXPECT_EQ (tool->getStringWidth (font, u"Mixer"), std::max ({widths[0], widths[1], widths[2]}));
	URect bounds;
	tool->getStringExtent (font, u"Mixer", bounds);
	EXPECT_EQ (bounds.left, 0);
	EXPECT_EQ (bounds.right, std::max ({widths[0], widths[1], widths[2]}));
}

// A set: one image per language under the same safe name, the recent list,
// renaming (never over another set) and the trash.
TEST_F (MorrowlexTest, SetsAreCapturedRenamedAndTrashed)
{
	ASSERT_NO_FATAL_FAILURE (installWritingPng ());
	auto* window = new UPanel (URect (0, 0, 200, 100), 0, u"Mixer");
	window->open ();

	values ().setText (Morrowlex::kName, u"Over/view");
	ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 120, 80)));
	EXPECT_EQ (tool->getCurrentLanguage (), 0);
	EXPECT_EQ (tool->getMode (), Morrowlex::kIdle);
	const fs::path session (tool->getSessionFolder ());
	for (const char* code : {"us", "de", "fr"})
	{
		const fs::path file = session / (std::string ("picts.") + code) / "Over_view.png";
		ASSERT_TRUE (fs::is_regular_file (file)) << file;
		auto image = adoptPtr (new UBitmap (FNPath (String (file.string ().c_str ()).text16 (), FPath::kFile)));
		EXPECT_EQ (image->getWidth (), 120);
	}
	EXPECT_EQ (tool->getLastScreenshotName (), u"Over_view.png");

	// Renaming: the old files go to the trash; a taken name is left alone.
	values ().setText (Morrowlex::kName, u"Second");
	tool->captureAllLanguages (URect (0, 0, 60, 40));
	EXPECT_FALSE (tool->renameSetFiles (u"Over_view.png", u"Second")) << "never over another set";
	EXPECT_FALSE (tool->renameSetFiles (u"Over_view.png", u"Over_view")) << "the same name does nothing";
	EXPECT_TRUE (tool->renameSetFiles (u"Over_view.png", u"Final.tif"));
	EXPECT_TRUE (fs::is_regular_file (session / "picts.de" / "Final.png")) << "the output type's extension";
	EXPECT_FALSE (fs::exists (session / "picts.de" / "Over_view.png"));
	EXPECT_TRUE (fs::is_regular_file (scope.root () / "folder2" / "Trash" / "files" / "Over_view.png"));
	EXPECT_EQ (tool->getRecentScreenshots ().front (), u"Final.png");

	// The trash asks; "Cancel" changes nothing.
	Alerts::press = u"Cancel";
	tool->trashScreenshotSet (u"Second.png");
	EXPECT_TRUE (fs::is_regular_file (session / "picts.fr" / "Second.png"));
	Alerts::press = u"Trash";
	tool->trashScreenshotSet (u"Second.png");
	EXPECT_FALSE (fs::exists (session / "picts.fr" / "Second.png"));
	EXPECT_EQ (tool->getLastScreenshotName (), u"Final.png");
	window->doClose ();
}

// A picture that cannot be written is told, never taken for saved: a
// language folder removed since the session began is made again; one that
// cannot be made, and a picture whose file cannot be written, leave their
// languages named in one alert at the set's end; the recent list names a
// set only once a picture of it was written.
TEST_F (MorrowlexTest, APictureNotWrittenIsTold)
{
	ASSERT_NO_FATAL_FAILURE (installWritingPng ());
	const fs::path session (tool->getSessionFolder ());
	fs::remove_all (session / "picts.us");
	fs::remove_all (session / "picts.de");
	writeFile (session / "picts.de", "a file where the folder was");
	fs::create_directories (session / "picts.fr" / "Overview.png");

	values ().setText (Morrowlex::kName, u"Overview");
	ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 40, 30)));
	EXPECT_TRUE (fs::is_regular_file (session / "picts.us" / "Overview.png")) << "the folder made again";
	EXPECT_EQ (countAlertsWith (u"\"Overview\" was not saved for the languages de, fr"), 1);
	EXPECT_EQ (tool->getLastScreenshotName (), u"Overview.png");

	// Nothing written: every language told, no name listed.
	fs::create_directories (session / "picts.us" / "Lost.png");
	fs::create_directories (session / "picts.fr" / "Lost.png");
	values ().setText (Morrowlex::kName, u"Lost");
	tool->captureAllLanguages (URect (0, 0, 40, 30));
	EXPECT_EQ (countAlertsWith (u"\"Lost\" was not saved for the languages us, de, fr"), 1);
	EXPECT_EQ (tool->getLastScreenshotName (), u"Overview.png");

	// Nothing written opens no Review window, even where the setting asks
	// for one: it had only the set before to show, or nothing.
	tool->findValue ("review")->setValue (1);
	values ().setText (Morrowlex::kName, u"Lost");
	tool->captureAllLanguages (URect (0, 0, 40, 30));
	EXPECT_EQ (UDesktop::instance ()->findWindowByType (UWindow::kFullScreenWindow), nullptr);
	EXPECT_EQ (tool->getMode (), Morrowlex::kIdle);
	tool->findValue ("review")->setValue (0);

	// Everything written: nothing told.
	const size_t alertsBefore = Alerts::shown.size ();
	fs::remove (session / "picts.de");
	fs::remove_all (session / "picts.fr");
	values ().setText (Morrowlex::kName, u"Whole");
	tool->captureAllLanguages (URect (0, 0, 40, 30));
	EXPECT_EQ (Alerts::shown.size (), alertsBefore);
	EXPECT_EQ (tool->getLastScreenshotName (), u"Whole.png");
}

// An icon file holds at most 256 x 256 pixels: a set larger than that in
// the icon type is told with that reason and what to do (it said only that
// the screen was not grabbed or the picture not written); within it, the
// icons are written.
TEST_F (MorrowlexTest, ASetTooLargeForAnIconSaysSo)
{
	ASSERT_NO_FATAL_FAILURE (installWritingPng ());
	auto* types = FCast<UStringListValue> (tool->findValue ("outputType"));
	const FFileType* icon = nullptr;
	for (int32 i = 0; types && i < types->count () && !icon; i++)
	{
		const FFileType* type = tool->findOutputType (types->getStringAt (i));
		if (type && type->getShortExtension () == ConstString ("ico"))
		{
			icon = type;
			types->setValue (i);
		}
	}
	if (!icon)
		GTEST_SKIP () << "no icon encoder here";
	tool->applyOutputType ();
	const fs::path session (tool->getSessionFolder ());
	values ().setText (Morrowlex::kName, u"Wide");
	tool->captureAllLanguages (URect (0, 0, 300, 40));
	EXPECT_EQ (countAlertsWith (u"an icon file holds at most 256 x 256 pixels, and the rectangle is 300 x 40"), 1);
	values ().setText (Morrowlex::kName, u"Small");
	const size_t alertsBefore = Alerts::shown.size ();
	tool->captureAllLanguages (URect (0, 0, 256, 40));
	EXPECT_EQ (Alerts::shown.size (), alertsBefore);
	EXPECT_TRUE (fs::is_regular_file (session / "picts.us" / "Small.ico"));
}

// A rename or a trash that leaves pictures behind says which languages it
// left: a name taken in one language, a trash that takes nothing. A set of
// which a picture stayed is still listed.
TEST_F (MorrowlexTest, ARenameOrTrashThatLeavesPicturesIsTold)
{
	ASSERT_NO_FATAL_FAILURE (installWritingPng ());
	const fs::path session (tool->getSessionFolder ());
	for (const char16* name : {u"One", u"Two"})
	{
		values ().setText (Morrowlex::kName, name);
		ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 40, 30)));
	}

	EXPECT_FALSE (tool->renameSetFiles (u"One.png", u"Two"));
	EXPECT_EQ (countAlertsWith (u"\"One.png\" was not renamed \"Two\" for the languages us, de, fr"), 1);
	writeFile (session / "picts.fr" / "Three.png", "another picture");
	EXPECT_TRUE (tool->renameSetFiles (u"One.png", u"Three"));
	EXPECT_EQ (countAlertsWith (u"\"One.png\" was renamed \"Three\" except for the languages fr "), 1);
	EXPECT_TRUE (fs::is_regular_file (session / "picts.fr" / "One.png"));
	EXPECT_TRUE (fs::is_regular_file (session / "picts.de" / "Three.png"));

	// A trash that cannot take the pictures: they stay, and so does the name.
	const fs::path trashFiles = scope.root () / "folder2" / "Trash" / "files";
	fs::remove_all (trashFiles);
	writeFile (trashFiles, "no folder");
	Alerts::press = u"Trash";
	tool->trashScreenshotSet (u"Two.png");
	EXPECT_EQ (countAlertsWith (u"\"Two.png\" could not be moved to the Trash for the languages us, de, fr."), 1);
	EXPECT_TRUE (fs::is_regular_file (session / "picts.de" / "Two.png"));
	const auto& recent = tool->getRecentScreenshots ();
	EXPECT_NE (std::find (recent.begin (), recent.end (), u"Two.png"), recent.end ());
	fs::remove (trashFiles);
}

// The recent list: 20 names at most, each once, the newest last.
TEST_F (MorrowlexTest, TheRecentListKeepsTwentyNames)
{
	for (int32 i = 0; i < 21; i++)
		tool->addRecentScreenshot (u"Set" + std::u16string (1, char16 (u'A' + i)) + u".tif");
	tool->addRecentScreenshot (u"SetC.tif");
	const auto& recent = tool->getRecentScreenshots ();
	ASSERT_EQ (recent.size (), 20u);
	EXPECT_EQ (recent.front (), u"SetB.tif");
	EXPECT_EQ (recent.back (), u"SetC.tif");
	EXPECT_EQ (std::count (recent.begin (), recent.end (), u"SetC.tif"), 1);
	tool->renameRecentScreenshot (u"SetC.tif", u"Other.tif");
	EXPECT_EQ (tool->getLastScreenshotName (), u"Other.tif");
}

// The popup renderer lays a menu out as the tool draws it: widths from
// the translated titles, separators, hidden items and sub-menus.
TEST_F (MorrowlexTest, PopupAndMenuBarRenderersLayOutMenus)
{
	install ();
	auto menu = adoptPtr (new UMenu (u"File"));
	menu->appendItem (u"Record", 1, nullptr);
	menu->appendItem (u"~-~", 2, nullptr);
	UCommandMenuItem* hidden = menu->appendItem (u"Hidden", 3, nullptr);
	hidden->setHidden (true);
	menu->appendItem (u"Cancel", 4, nullptr);
	tool->beginMenu (menu.get ());
	tool->menuTitle = u"Cancel";
	auto popup = adoptPtr (new PopupRenderer (tool.get ()));
	NestedWidgetBase* boundary = popup->getRoot ();
	ASSERT_EQ (boundary->children.size (), 1u);
	NestedWidgetBase* body = boundary->children[0].get ();
	ASSERT_EQ (body->children.size (), 3u) << "the hidden item leaves no gap";
	const int32 widest = std::max (menuTextWidth (u"Record"), menuTextWidth (u"Cancel"));
	EXPECT_EQ (body->rect.getWidth (), widest + 75 + 20 + 6) << "20 more without keys, 3 of border each side";
	EXPECT_EQ (body->children[1]->rect.getHeight (), 8);
	EXPECT_EQ (body->children[2]->rect.top, body->children[0]->rect.bottom + 8);
	ASSERT_NE (popup->getHighlighted (), nullptr);
	EXPECT_EQ (popup->getHighlighted (), body->children[2].get ());

	// With supersize the items take the widest translation.
	tool->findValue ("supersize")->setValue (1);
	popup = adoptPtr (new PopupRenderer (tool.get ()));
	tool->selectLanguage (1);
	EXPECT_GE (popup->getRoot ()->children[0]->rect.getWidth (), menuTextWidth (u"Abbrechen") + 75 + 20 + 6);

	// The menu bar: titles left to right, the open menu's highlighted, the
	// popup hung under it.
	auto bar = adoptPtr (new UMenuBar);
	bar->addMenu (new UMenu (u"Edit"));
	menu->addRef ();
	bar->addMenu (menu.get ());
	bar->addMenu (new UMenu (u"Help"));
	tool->popupRenderer = popup;
	tool->menuBarPosition = UPoint (0, 0);
	auto strip = adoptPtr (new MenuBarRenderer (tool.get (), bar.get ()));
	strip->layout ();
	NestedWidgetBase* titles = strip->getRoot ();
	ASSERT_EQ (titles->children.size (), 3u);
	EXPECT_EQ (titles->children[1]->rect.left, titles->children[0]->rect.right);
	EXPECT_EQ (strip->getHighlighted (), titles->children[1].get ());
	EXPECT_EQ (tool->popupPosition.x, titles->children[1]->rect.left);
	EXPECT_EQ (tool->popupPosition.y, 22);
	tool->popupRenderer = nullptr;
	tool->endMenu ();
	EXPECT_FALSE (tool->activeMenu);
}

// The picture of the menu bar lies over the row of buttons that shows the
// program's menus in its window, not over the screen's or the window's
// top-left corner; the popup hangs under its title there. Without a window
// showing the bar it is drawn where a desktop's own bar lies, at (0, 0).
TEST_F (MorrowlexTest, TheMenuBarIsDrawnOverTheWindowsOwnBar)
{
	install ();
	auto bar = adoptPtr (new UMenuBar);
	auto* file = new UMenu (u"Record");
	bar->addMenu (new UMenu (u"Mixer"));
	bar->addMenu (file);
	EXPECT_EQ (menuBarScreenPosition (bar.get ()), UPoint (0, 0)) << "no window shows the bar";
	EXPECT_EQ (menuBarHeight (bar.get ()), kMenuBarHeight) << "a desktop bar's height";
	EXPECT_EQ (menuBarWidth (bar.get ()), 0) << "no row: a desktop bar, 300 beyond its titles";

	auto window = adoptPtr (new UDocWindow (URect (120, 80, 720, 480), 0, u"Main"));
	auto* row = new UView (URect (0, 30, 600, 60));
	auto* shown = new UCustomMenuBar (URect (4, 6, 590, 30), bar.get (), nullptr, false, 2, true);
	row->addView (shown);
	window->addView (row);
	window->open ();
	UDesktop::instance ()->setMainWindow (window.get ());
	UPoint expected (4, 36);
	window->localToScreen (expected);
	EXPECT_EQ (menuBarScreenPosition (bar.get ()), expected);
	EXPECT_NE (expected, UPoint (0, 0));
	// The picture is as high as the row it covers (24 here), so no strip of
	// the real row shows under it.
	EXPECT_EQ (menuBarHeight (bar.get ()), 24);
	EXPECT_EQ (menuBarWidth (bar.get ()), 586) << "the row's width";

	bar->addRef ();
	controller.setMenuBar (bar.get ());
	tool->beginMenu (file);
	ASSERT_TRUE (tool->startDefine ());
	EXPECT_EQ (tool->menuBarPosition, expected);
	ASSERT_TRUE (tool->menuBarRenderer);
	ASSERT_TRUE (tool->popupRenderer);
	tool->menuBarRenderer->layout ();
	NestedWidgetBase* title = tool->menuBarRenderer->getHighlighted ();
	ASSERT_NE (title, nullptr);
	EXPECT_EQ (title->rect.getHeight (), 24);
	EXPECT_EQ (tool->menuBarRenderer->getRoot ()->rect, URect (0, 0, 586, 24))
	    << "the picture spans the whole row, not its titles and 300 more";
	EXPECT_EQ (tool->popupPosition, UPoint (expected.x + title->rect.left, expected.y + 24))
	    << "the popup hangs under its title, below the whole row";
	tool->onKeyDown (UKeyCode (0, kVKeyEscape));
	controller.flushEvents ();
	tool->endMenu ();
	tool->popupRenderer = nullptr;
	tool->menuBarRenderer = nullptr;
	controller.setMenuBar (nullptr);
	UDesktop::instance ()->setMainWindow (nullptr);
	window->close ();
}

// A popup's key text reads as the program's menus show it: the platform's
// modifier names where the language names no key ("Ctrl", not the stored
// "Command"), the language's own name where it has one.
TEST_F (MorrowlexTest, KeyTextsUseThePlatformNamesUnlessTranslated)
{
	UKeyCode::setModifierDisplayNames ("Ctrl", "Super", "Alt", "Shift");
	install ();
	const UKeyCode save (0, kVKeyCharacterBase + u'S', kCommandModifier | kShiftModifier);
	EXPECT_EQ (text (buildKeyText (save).text16 ()), u"Ctrl+Shift+S");
	tool->selectLanguage (1);
	EXPECT_EQ (text (buildKeyText (save).text16 ()), u"Ctrl+Umschalt+S");
	EXPECT_EQ (text (buildKeyText (UKeyCode (0, kVKeyF1 + 1, 0)).text16 ()), u"F2");
	// One popup drawn in every language: its key texts follow the language.
	tool->selectLanguage (0);
	PopupTextWidget item (nullptr);
	item.hasKey = true;
	item.key = save;
	item.layout ();
	EXPECT_EQ (text (item.keyText.text16 ()), u"Ctrl+Shift+S");
	tool->selectLanguage (1);
	item.layout ();
	EXPECT_EQ (text (item.keyText.text16 ()), u"Ctrl+Umschalt+S");
	UKeyCode::setModifierDisplayNames (nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ (text (buildKeyText (save).text16 ()), u"Command+Umschalt+S") << "no platform names: the English ones";
}

// A sub-menu that would reach below the monitor's bottom edge moves up.
TEST_F (MorrowlexTest, ASubMenuNearTheBottomMovesUp)
{
	install ();
	Rect monitor;
	ASSERT_TRUE (UDesktop::instance ()->getMonitorRect (0, false, monitor));
	auto menu = adoptPtr (new UMenu (u"Top"));
	for (int32 i = 0; i < 3; i++)
		menu->appendItem (u"Item", i, nullptr);
	auto* sub = new UMenu (u"More");
	for (int32 i = 0; i < 6; i++)
		sub->appendItem (u"Deep", i, nullptr);
	menu->appendItem (sub);
	tool->beginMenu (menu.get ());
	tool->menuStack.push_back (sub);
	tool->popupPosition = UPoint (10, monitor.getHeight () - 120);
	auto popup = adoptPtr (new PopupRenderer (tool.get ()));
	popup->layout ();
	ASSERT_EQ (popup->getRoot ()->children.size (), 2u);
	NestedWidgetBase* parentBody = popup->getRoot ()->children[0].get ();
	NestedWidgetBase* subBody = popup->getRoot ()->children[1].get ();
	NestedWidgetBase* item = parentBody->children.back ().get ();
	EXPECT_EQ (subBody->rect.left, item->rect.right - 3);
	EXPECT_EQ (subBody->rect.bottom - 3, 120) << "its bottom on the monitor's bottom edge";
	EXPECT_LT (subBody->rect.top + 3, item->rect.top) << "moved up";
	EXPECT_LT (subBody->children[0]->rect.top, subBody->children[1]->rect.top) << "order kept";
	tool->endMenu ();
}

// The Define window's geometry: edges within 4 pixels, at least 16 x 16,
// one pixel a wheel step.
TEST (MorrowlexGeometry, DefineWindowEdgesAndWheel)
{
	const URect r (100, 100, 140, 140);
	EXPECT_EQ (morrowlexEdgesNear (r, UPoint (120, 102), 4), 16);
	EXPECT_EQ (morrowlexEdgesNear (r, UPoint (120, 104), 4), 0) << "strictly within";
	EXPECT_EQ (morrowlexEdgesNear (r, UPoint (139, 139), 4), 32 | 8);
	EXPECT_EQ (morrowlexNormalRect (URect (10, 10, 15, 15)), URect (10, 10, 26, 26));
	EXPECT_EQ (morrowlexNormalRect (URect (50, 60, 10, 20)), URect (10, 20, 50, 60));

	URect small (r);
	ASSERT_TRUE (morrowlexNudgeRect (small, UPoint (101, 101), 5));
	EXPECT_EQ (small, URect (100, 99, 140, 140)) << "40 x 40: the top edge only, one pixel";
	URect big (100, 100, 200, 200);
	ASSERT_TRUE (morrowlexNudgeRect (big, UPoint (101, 101), 120));
	EXPECT_EQ (big, URect (99, 99, 200, 200)) << "a corner moves outward";
	URect inside (100, 100, 200, 200);
	ASSERT_TRUE (morrowlexNudgeRect (inside, UPoint (150, 150), -3));
	EXPECT_EQ (inside, URect (101, 101, 199, 199));
	URect away (r);
	EXPECT_FALSE (morrowlexNudgeRect (away, UPoint (500, 500), 1));
}

// Esc in the Define window leaves an empty rectangle and takes no set;
// Return keeps it. The window holds the keys while it is open.
TEST_F (MorrowlexTest, DefineWindowReturnKeepsEscEmpties)
{
	install ();
	MorrowlexDefineWindow* define = MorrowlexDefineWindow::open (tool.get ());
	ASSERT_NE (define, nullptr);
	EXPECT_EQ (tool->getMode (), Morrowlex::kDefining);
	EXPECT_EQ (tool->getActiveToolWindow (), define);
	EXPECT_EQ (MorrowlexDefineWindow::open (tool.get ()), nullptr) << "one at a time";
	tool->captureRect = URect (10, 10, 110, 60);
	EXPECT_TRUE (tool->onKeyDown (UKeyCode (0, kVKeyEscape)));
	controller.flushEvents ();
	EXPECT_EQ (tool->getActiveToolWindow (), nullptr);
	EXPECT_TRUE (tool->captureRect.isEmpty ());
	EXPECT_EQ (tool->getMode (), Morrowlex::kIdle);
	EXPECT_FALSE (tool->createScreenshotSet ());

	define = MorrowlexDefineWindow::open (tool.get ());
	ASSERT_NE (define, nullptr);
	tool->captureRect = URect (10, 10, 110, 60);
	tool->onKeyDown (UKeyCode (0, kVKeyReturn));
	EXPECT_EQ (tool->captureRect, URect (10, 10, 110, 60));
	EXPECT_EQ (tool->getActiveToolWindow (), nullptr);
}

// The way in: the commands of the category "Morrowlex" reach the tool.
TEST_F (MorrowlexTest, ToolCommandsReachTheTool)
{
	install ();
	GCommand* define = GCommandManager::instance ().findCommand ("Morrowlex", "Define Screenshot");
	ASSERT_NE (define, nullptr);
	auto action = adoptPtr (new GAction ("Morrowlex", "Previous Screenshots"));
	auto message = adoptPtr (new FMessage ("CanInterpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (tool->handleMessage (message.get ()), 1);
	auto perform = adoptPtr (new FMessage ("Interpret"));
	perform->setObject ("Action", action.get (), false);
	EXPECT_EQ (tool->handleMessage (perform.get ()), 1);
	EXPECT_EQ (tool->getMode (), Morrowlex::kBygone) << "the Bygone window is open";
	UWindow* bygone = UDesktop::instance ()->findWindowByType (UWindow::kFullScreenWindow);
	ASSERT_NE (bygone, nullptr);
	bygone->onKeyDown (UKeyCode (0, kVKeyEscape));
	controller.flushEvents ();
	EXPECT_EQ (tool->getMode (), Morrowlex::kIdle);
}

// The program's edition locks the command manager against other modules'
// tables: the tool's commands and keys are registered all the same (its
// only way in), and taken away at its end, the lock left as it was.
TEST_F (MorrowlexTest, ToolCommandsAndKeysReachTheToolUnderALockedManager)
{
	GCommandManager& manager = GCommandManager::instance ();
	const int32 flagsBefore = manager.getFlags ();
	manager.setFlags (GCommandManager::kLocked, true);
	install ();
	EXPECT_TRUE (manager.isLocked ());
	ASSERT_NE (manager.findCommand ("Morrowlex", "Define Screenshot"), nullptr);
	const UKeyCode define (0, kVKeyF1 + 8, kShiftModifier | kOptionModifier | kCommandModifier);
	EXPECT_TRUE (manager.performKeyCommand (define));
	controller.flushEvents ();
	EXPECT_EQ (tool->getMode (), Morrowlex::kDefining) << "Ctrl+Alt+Shift+F9 opens the Define window";
	if (UWindow* window = UDesktop::instance ()->findWindowByType (UWindow::kFullScreenWindow))
	{
		window->onKeyDown (UKeyCode (0, kVKeyEscape));
		controller.flushEvents ();
	}
	tool->terminate ();
	EXPECT_EQ (manager.findCommand ("Morrowlex", "Define Screenshot"), nullptr);
	EXPECT_EQ (manager.findKeyCommand (define), nullptr);
	EXPECT_TRUE (manager.isLocked ());
	manager.setFlags (~0, false);
	manager.setFlags (flagsBefore, true);
}

// After a set the Review window shows it in every language; Backspace
// defines it again. The Bygone window lists the recent sets and trashes one
// from its menu ("MenuSelect" 2000 with the set's path).
TEST_F (MorrowlexTest, ReviewAndBygoneWindowsShowTheSets)
{
	install ();
	auto* types = FCast<UStringListValue> (tool->findValue ("outputType"));
	ASSERT_NE (types, nullptr);
	types->setValue (types->indexOf (u"PNG"));
	tool->applyOutputType ();
	auto* window = new UPanel (URect (0, 0, 200, 100), 0, u"Mixer");
	window->open ();
	values ().setText (Morrowlex::kName, u"Mixer");
	ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 50, 40)));
	EXPECT_EQ (tool->getMode (), Morrowlex::kReviewing);
	auto* review = FCast<MorrowlexReviewWindow> (UDesktop::instance ()->findWindowByType (UWindow::kFullScreenWindow));
	ASSERT_NE (review, nullptr);
	EXPECT_EQ (text (review->getTitleLabel ()->getName ().text16 ()), u"Mixer.png");
	EXPECT_EQ (review->getRow ()->countChildren (), 3) << "one image per language";
	review->onKeyDown (UKeyCode (0, kVKeyReturn));
	controller.flushEvents ();
	// Pictures more than the screen holds: the row grows to take them all,
	// so the scroll view reaches every one (the row kept the window's
	// height, and what lay below it could not be scrolled to).
	ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 700, 600)));
	review = FCast<MorrowlexReviewWindow> (UDesktop::instance ()->findWindowByType (UWindow::kFullScreenWindow));
	ASSERT_NE (review, nullptr);
	{
		URowColumn* row = review->getRow ();
		ASSERT_EQ (row->countChildren (), 3);
		const URect last = row->getChildAt (2)->getFrame ();
		EXPECT_GE (row->getFrame ().getHeight (), last.bottom) << "the last picture inside the row";
		EXPECT_LE (row->getFrame ().getWidth (), review->getFrame ().getWidth ()) << "wrapped, never wider";
		auto* scroll = FCast<UScrollView> (row->getParent () ? row->getParent ()->getParent () : nullptr);
		ASSERT_NE (scroll, nullptr);
		UValue* vertical = scroll->getVerticalValue ();
		ASSERT_NE (vertical, nullptr);
		EXPECT_GT (vertical->getMax (), 0) << "there is something to scroll to";
	}
	review->onKeyDown (UKeyCode (0, kVKeyBackspace));
	controller.flushEvents ();
	ASSERT_NE (tool->getActiveToolWindow (), nullptr) << "Backspace defines the set again";
	EXPECT_EQ (tool->getMode (), Morrowlex::kDefining);
	EXPECT_EQ (tool->getCurrentLanguage (), 0);
	tool->onKeyDown (UKeyCode (0, kVKeyEscape));
	controller.flushEvents ();

	ASSERT_TRUE (tool->showPreviousScreenshots ());
	auto* bygone = FCast<MorrowlexBygoneWindow> (UDesktop::instance ()->findWindowByType (UWindow::kFullScreenWindow));
	ASSERT_NE (bygone, nullptr);
	EXPECT_EQ (tool->getMode (), Morrowlex::kBygone);
	EXPECT_FALSE (tool->showPreviousScreenshots ()) << "only while idle";
	EXPECT_EQ (bygone->getRow ()->countChildren (), 1);
	{
		// Its name under the picture, dark as the title on the window's grey.
		UView* shot = bygone->getRow ()->getChildAt (0);
		auto* name = shot && shot->countChildren () == 2 ? FCast<ULabel> (shot->getChildAt (1)) : nullptr;
		ASSERT_NE (name, nullptr);
		EXPECT_EQ (text (name->getName ().text16 ()), u"Mixer.png");
		EXPECT_EQ (name->getFont ().getColor (), bygone->getTitleLabel ()->getFont ().getColor ());
		EXPECT_EQ (name->getFont ().getColor (), UColor (0));
	}
	{
		// A click on the shot opens its menu under the pointer (the window
		// answered every click itself, with nothing, and the menu was out of
		// reach); beside the shots a click does nothing.
		UView* shot = bygone->getRow ()->getChildAt (0);
		UPoint inShot (shot->getWidth () / 2, shot->getHeight () / 2);
		UPoint onScreen (inShot);
		shot->localToScreen (onScreen);
		UPoint inWindow (inShot);
		shot->localToWindow (inWindow);
		std::vector<std::u16string> titles;
		Point poppedAt;
		HeadlessServices::setMenuPopupHandler ([&] (UMenu* shown, const Point& where) -> UMenuItem* {
			for (int32 i = 0; i < shown->countItems (); i++)
				titles.push_back (text (shown->getItem (i)->getTitle ().text16 ()));
			poppedAt = where;
			return nullptr;
		});
		const int32 popupsBefore = HeadlessServices::countMenuPopups ();
		const int32 point[2] = {inWindow.x, inWindow.y};
		bygone->handleMouseEvent (UWindow::kMouseDown, point, 1, 0);
		bygone->handleMouseEvent (UWindow::kMouseUp, point, 0, 0);
		HeadlessServices::setMenuPopupHandler (nullptr);
		EXPECT_EQ (HeadlessServices::countMenuPopups (), popupsBefore + 1) << "the shot's menu";
		EXPECT_EQ (titles, (std::vector<std::u16string> {u"Rename...", u"Move to Trash"}));
		EXPECT_EQ (poppedAt.x, onScreen.x) << "under the pointer";
		EXPECT_EQ (poppedAt.y, onScreen.y);
		const int32 beside[2] = {bygone->getWidth () - 40, bygone->getHeight () - 40};
		EXPECT_FALSE (bygone->handleMouseEvent (UWindow::kMouseDown, beside, 1, 0));
		bygone->handleMouseEvent (UWindow::kMouseUp, beside, 0, 0);
		EXPECT_EQ (HeadlessServices::countMenuPopups (), popupsBefore + 1);
	}
	auto menu = adoptPtr (new UMenu (u"Set"));
	UCommandMenuItem* trash = menu->appendItem (u"Move to Trash", 2000, bygone);
	EXPECT_TRUE (trash->updateEnabled ()) << "it can be chosen";
	const fs::path file = fs::path (tool->getSessionFolder ()) / "picts.us" / "Mixer.png";
	auto message = adoptPtr (new FMessage ("MenuSelect"));
	message->setObject ("MenuItem", trash, false);
	auto path = adoptPtr (new FNPath (String (file.string ().c_str ()).text16 (), FPath::kFile));
	message->setObject ("Path", path.get (), false);
	Alerts::press = u"Trash";
	EXPECT_EQ (bygone->handleMessage (message.get ()), 1);
	EXPECT_FALSE (fs::exists (file));
	EXPECT_EQ (bygone->getRow ()->countChildren (), 0) << "filled again";
	bygone->onKeyDown (UKeyCode (0, kVKeyReturn));
	controller.flushEvents ();
	EXPECT_EQ (tool->getMode (), Morrowlex::kIdle);
	window->doClose ();
}

// A list file chosen in the file dialog that holds nothing for the list is
// told once, and no list is loaded; a good one loads untold.
TEST_F (MorrowlexTest, AChosenListFileWithoutTextsIsTold)
{
	install ();
	static std::string answer;
	struct Runner
	{
		FileDialogRunner previous = getFileDialogRunner ();
		Runner () { setFileDialogRunner (&run); }
		~Runner () { setFileDialogRunner (previous); }
		static int32 run (const FileDialogRequest&, CmContainer& chosen, int32&)
		{
			chosen.add (new FNPath (String (answer.c_str ()).text16 (), FPath::kFile));
			return 1;
		}
	} runner;
	const fs::path empty = root / "Filters" / "Empty.xml";
	writeFile (empty, "\xEF\xBB\xBF<Translation><LanguageTable><language key=\"us\">E</language>"
	                  "</LanguageTable><StringTable></StringTable></Translation>");
	const fs::path twoEmpty = root / "Filters" / "Two.xml";
	writeFile (twoEmpty, "\xEF\xBB\xBF<Translation><LanguageTable><language key=\"us\">E</language>"
	                     "<language key=\"de\">D</language></LanguageTable><StringTable></StringTable></Translation>");
	const fs::path good = root / "Filters" / "Good.xml";
	writeFile (good, "\xEF\xBB\xBF<Translation><LanguageTable><language key=\"us\">E</language>"
	                 "</LanguageTable><StringTable><String Key=\"Mixer\"><us>-</us></String></StringTable></Translation>");
	struct Case
	{
		bool white;
		const fs::path* file;
		int64 noTexts;   // alerts naming no translations
		int64 languages; // alerts on the count of languages
	};
	for (const Case& c : {Case {true, &empty, 1, 0}, Case {true, &good, 0, 0}, Case {false, &empty, 1, 0},
	                      Case {false, &twoEmpty, 0, 1}, Case {false, &good, 0, 0}})
	{
		answer = c.file->string ();
		Alerts::shown.clear ();
		if (c.white)
			tool->selectWhiteList ();
		else
			tool->selectBlackList ();
		SCOPED_TRACE (answer + (c.white ? " as white list" : " as black list"));
		EXPECT_EQ (countAlertsWith (u"holds no translations"), c.noTexts);
		EXPECT_EQ (countAlertsWith (u"only one defined language"), c.languages);
		EXPECT_EQ (Alerts::shown.size (), size_t (c.noTexts + c.languages)) << "told once";
		String name;
		values ().getText (c.white ? Morrowlex::kWhiteListName : Morrowlex::kBlackListName, name);
		EXPECT_EQ (text (name.text16 ()), c.file == &good ? u"Good" : u"");
	}
}

// A shot narrower than its name is as wide as the name in the Bygone
// window, so the name is never cut; a wide one keeps its picture's width.
TEST_F (MorrowlexTest, BygoneNamesAreNeverCut)
{
	installWritingPng ();
	auto* window = new UPanel (URect (0, 0, 200, 100), 0, u"Mixer");
	window->open ();
	values ().setText (Morrowlex::kName, u"Mixer Window With Its Sends");
	ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 30, 20)));
	values ().setText (Morrowlex::kName, u"Wide");
	ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 180, 20)));
	ASSERT_TRUE (tool->showPreviousScreenshots ());
	auto* bygone = FCast<MorrowlexBygoneWindow> (UDesktop::instance ()->findWindowByType (UWindow::kFullScreenWindow));
	ASSERT_NE (bygone, nullptr);
	ASSERT_EQ (bygone->getRow ()->countChildren (), 2);
	for (int32 i = 0; i < 2; i++)
	{
		UView* shot = bygone->getRow ()->getChildAt (i);
		auto* name = shot->countChildren () == 2 ? FCast<ULabel> (shot->getChildAt (1)) : nullptr;
		ASSERT_NE (name, nullptr);
		const int32 needed = name->getFont ().getStringWidth (name->getName ().text16 ());
		EXPECT_GE (name->getFrame ().getWidth (), needed) << name->getName ().text8 ();
		EXPECT_EQ (shot->getFrame ().getWidth (), std::max (name->getFrame ().getWidth (), shot->getChildAt (0)->getFrame ().getWidth ()));
	}
	EXPECT_EQ (bygone->getRow ()->getChildAt (0)->getFrame ().getWidth (), 180) << "the wide one, newest first";
	bygone->onKeyDown (UKeyCode (0, kVKeyReturn));
	controller.flushEvents ();
	window->doClose ();
}

// The setup dialog's controls change the settings as they are used: Esc
// (Cancel) puts back what they were, OK keeps them and applies the lists.
TEST_F (MorrowlexTest, TheSetupDialogsCancelPutsTheSettingsBack)
{
	install ();
	const int32 modifiers = tool->getModifiers ();
	std::string asked;
	uiServices ().buildTemplateView = [&] (const char8* name, FUnknown*, FUnknown*, UTemplateDialogOptions& options) -> UView* {
		asked = name;
		options.buttons = UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel;
		// What the user changes in it.
		values ().findValue ("pointers")->setValueAndNotify (0);
		values ().findValue ("shift")->setValueAndNotify (1);
		values ().findValue ("pauseamount")->setValueAndNotify (900);
		values ().setText (Morrowlex::kQuickBlackStrings, u"Mixer");
		return new UView (URect (0, 0, 200, 80));
	};
	scope.postKeyPresses ({0xFF1B}); // Esc
	EXPECT_FALSE (tool->runSetupDialog ());
	EXPECT_EQ (asked, "MorrowlexSetupDialog");
	EXPECT_EQ (values ().getIntValue (Morrowlex::kPointers), 1);
	EXPECT_EQ (values ().getIntValue (Morrowlex::kShift), 0);
	EXPECT_EQ (values ().getIntValue (Morrowlex::kPauseAmount), 400);
	EXPECT_EQ (tool->getModifiers (), modifiers) << "the shift bit put back too";
	String quick;
	values ().getText (Morrowlex::kQuickBlackStrings, quick);
	EXPECT_TRUE (quick.isEmpty ());

	scope.postKeyPresses ({0xFF0D}); // Return
	EXPECT_TRUE (tool->runSetupDialog ());
	EXPECT_EQ (values ().getIntValue (Morrowlex::kPointers), 0);
	EXPECT_EQ (values ().getIntValue (Morrowlex::kPauseAmount), 900);
	ASSERT_TRUE (tool->selectLanguage (1)); // de
	EXPECT_EQ (tr (u"Mixer"), u"Mixer") << "kept untranslated once applied";
}

// The naming dialog offers the earlier sets' names, newest first; choosing
// one names the set so, and a name already given is the one chosen.
TEST_F (MorrowlexTest, TheNamingDialogOffersTheEarlierNames)
{
	install ();
	auto* window = new UPanel (URect (0, 0, 200, 100), 0, u"Mixer");
	window->open ();
	values ().findValue ("review")->setValue (0);
	for (const char16* name : {u"Mixer", u"Track List", u"Mixer"})
	{
		values ().setText (Morrowlex::kName, name);
		ASSERT_TRUE (tool->captureAllLanguages (URect (0, 0, 50, 40)));
	}
	auto* list = FCast<UStringListValue> (tool->findValue ("list"));
	ASSERT_NE (list, nullptr);
	values ().setText (Morrowlex::kName, u"Track List");
	tool->fillEarlierNames ();
	ASSERT_EQ (list->count (), 2);
	EXPECT_EQ (text (list->getStringAt (0)), u"Mixer") << "newest first, each once";
	EXPECT_EQ (text (list->getStringAt (1)), u"Track List");
	EXPECT_EQ (list->getIntValue (), 1) << "the name given is the one chosen";
	list->setValueAndNotify (0);
	String name;
	values ().getText (Morrowlex::kName, name);
	EXPECT_EQ (text (name.text16 ()), u"Mixer");
	window->doClose ();
}

// The menu tracking tells the installed tool which popup is open; the
// desktop's menus and key texts show in the tool's language.
TEST_F (MorrowlexTest, PopupsAreNotedWhileTheyShow)
{
	install ();
	auto menu = adoptPtr (new UMenu (u"File"));
	menu->appendItem (u"Record", 1, nullptr);
	bool noted = false;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* shown, const Point&) -> UMenuItem* {
		noted = tool->activeMenu.get () == shown && tool->menuStack.size () == 1;
		return nullptr;
	});
	menu->popup (UPoint (1, 1));
	HeadlessServices::setMenuPopupHandler (nullptr);
	EXPECT_TRUE (noted);
	EXPECT_FALSE (tool->activeMenu) << "released once it closed";
	EXPECT_TRUE (tool->menuStack.empty ());
}
