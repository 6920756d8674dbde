// The screenshot tool in the running program on the display: the share
// folder with the marker folder "MORROWLEX" and a translation file of three
// languages, the main window with its File menu open, captured as one set
// in every language; then the Define window as the user sees it. An
// independent reader (python3 with PIL) checks that the three pictures have
// one size and differ where the texts differ. VD_SCREENS_DIR names the
// folder of the Define window's picture (else a temporary one).
#include "program/programtestfolders.h"
#include "program/screencapture.h"
#include "core/fstring.h"
#include "live/pveloraliveapplication.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "storage/fattributes.h"
#include "storage/sysfolders.h"
#include "tools/morrowlex/menurenderers.h"
#include "tools/morrowlex/morrowlex.h"
#include "tools/morrowlex/morrowlexwindows.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/platform/iplatformwindow.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace mlxscreens {

// Our translation of the main window's menus in German and French.
const char* kMenus = "\xEF\xBB\xBF<Translation>\n"
                     "<LanguageTable><language key=\"us\">English</language>"
                     "<language key=\"de\">Deutsch</language><language key=\"fr\">Fran\xC3\xA7"
                     "ais</language></LanguageTable>\n<StringTable>\n"
                     " <String Key=\"File\"><de>Datei</de><fr>Fichier</fr></String>\n"
                     " <String Key=\"Edit\"><de>Bearbeiten</de><fr>\xC3\x89" "dition</fr></String>\n"
                     " <String Key=\"Transport\"><de>Laufwerk</de><fr>Transport</fr></String>\n"
                     " <String Key=\"Project\"><de>Projekt</de><fr>Projet</fr></String>\n"
                     " <String Key=\"Audio\"><de>Audio</de><fr>Audio</fr></String>\n"
                     " <String Key=\"Devices\"><de>Ger\xC3\xA4te</de><fr>P\xC3\xA9riph\xC3\xA9riques</fr></String>\n"
                     " <String Key=\"New Project...\"><de>Neues Projekt...</de><fr>Nouveau projet...</fr></String>\n"
                     " <String Key=\"Audio Mixdown...\"><de>Audio-Mixdown...</de><fr>Mixage audio...</fr></String>\n"
                     " <String Key=\"Key Commands...\"><de>Tastaturbefehle...</de><fr>Raccourcis clavier...</fr></String>\n"
                     " <String Key=\"Settings...\"><de>Einstellungen...</de><fr>R\xC3\xA9glages...</fr></String>\n"
                     " <String Key=\"Appearance...\"><de>Erscheinungsbild...</de><fr>Apparence...</fr></String>\n"
                     " <String Key=\"Language\"><de>Sprache</de><fr>Langue</fr></String>\n"
                     " <String Key=\"Shift[Key]\"><de>Umschalt</de><fr>Maj</fr></String>\n"
                     " <String Key=\"Window\"><de>Fenster</de><fr>Fen\xC3\xAAtre</fr></String>\n"
                     " <String Key=\"Help\"><de>Hilfe</de><fr>Aide</fr></String>\n"
                     " <String Key=\"New\"><de>Neu</de><fr>Nouveau</fr></String>\n"
                     " <String Key=\"New...\"><de>Neu...</de><fr>Nouveau...</fr></String>\n"
                     " <String Key=\"Open...\"><de>\xC3\x96" "ffnen...</de><fr>Ouvrir...</fr></String>\n"
                     " <String Key=\"Close\"><de>Schlie\xC3\x9F" "en</de><fr>Fermer</fr></String>\n"
                     " <String Key=\"Save\"><de>Speichern</de><fr>Enregistrer</fr></String>\n"
                     " <String Key=\"Save As...\"><de>Speichern unter...</de><fr>Enregistrer sous...</fr></String>\n"
                     " <String Key=\"Recent Projects\"><de>Letzte Projekte</de><fr>Projets r\xC3\xA9" "cents</fr></String>\n"
                     " <String Key=\"Open Selected\"><de>Auswahl \xC3\xB6" "ffnen</de><fr>Ouvrir la s\xC3\xA9" "lection</fr></String>\n"
                     " <String Key=\"Open Other...\"><de>Anderes \xC3\xB6" "ffnen...</de><fr>Ouvrir un autre...</fr></String>\n"
                     " <String Key=\"Quit\"><de>Beenden</de><fr>Quitter</fr></String>\n"
                     " <String Key=\"Preferences...\"><de>Einstellungen...</de><fr>Pr\xC3\xA9" "f\xC3\xA9rences...</fr></String>\n"
                     " <String Key=\"Untranslated\"><de>Nicht \xC3\xBC" "bersetzt</de><fr>Non traduit</fr></String>\n"
                     " <String Key=\"Draw the pointer\"><de>Zeiger zeichnen</de><fr>Dessiner le pointeur</fr></String>\n"
                     " <String Key=\"Define Screenshot...\"><de>Bildschirmfoto festlegen...</de><fr>D\xC3\xA9" "finir la capture...</fr></String>\n"
                     " <String Key=\"Setup...\"><de>Einrichten...</de><fr>R\xC3\xA9glages de l'outil...</fr></String>\n"
                     "</StringTable></Translation>\n";

GtkWidget* toplevelOf (UWindow* window)
{
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	DesktopWindow* desktop =
	    platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
	return desktop ? desktop->getToplevel () : nullptr;
}

bool drawn (UWindow* window)
{
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	DesktopWindow* desktop =
	    platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
	return desktop && screencapture::isMapped (desktop->getToplevel ()) && desktop->countDraws () > 0;
}

/** Saves the window's picture as the display shows it, raised; a problem
 * named for it when it is not on the display. */
void saveShown (UWindow* window, const std::filesystem::path& file, const std::string& what,
                std::vector<std::string>& problems)
{
	GtkWidget* toplevel = toplevelOf (window);
	screencapture::raise (toplevel);
	screencapture::ServerWindow server;
	std::string error;
	if (!screencapture::askServer (toplevel, server) ||
	    !screencapture::savePicture (toplevel, server.width, server.height, file.string (), error))
		problems.push_back ("the " + what + " window is not on the display: " + error);
}

/** Every label and text button shown under the view (the project page
 * hidden behind the start view apart). */
void forEachText (UView* view, const std::function<void (UView*)>& visit)
{
	if (!view)
		return;
	for (UView* child : view->getChildren ())
	{
		if (!child->isVisible ())
			continue;
		if (FCast<ULabel> (child) || FCast<UTextButton> (child))
			visit (child);
		forEachText (child, visit);
	}
}

/** The shown windows of the desktop. */
std::vector<UWindow*> shownWindows ()
{
	std::vector<UWindow*> shown;
	if (UDesktop* desktop = UDesktop::instance ())
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i); window && window->isOpen ())
				shown.push_back (window);
	return shown;
}

/** Where a window's content lies on the screen, as the server shows it. */
struct ShownWindow
{
	UWindow* window = nullptr;
	URect content;
};

/** Runs the Python script on the lines, which it reads from a file (the
 * session's name has quotes, so paths never go on a command line); its
 * exit status. */
int runScript (const std::filesystem::path& folder, const std::string& name, const std::string& script,
               const std::vector<std::string>& lines)
{
	const std::filesystem::path code = folder / (name + ".py");
	const std::filesystem::path list = folder / (name + ".txt");
	std::ofstream (code) << script;
	{
		std::ofstream out (list);
		for (const std::string& line : lines)
			out << line << "\n";
	}
	const std::string command = "/usr/bin/python3 '" + code.string () + "' '" + list.string () + "'";
	return std::system (command.c_str ());
}

const char* const kCodes[] = {"us", "de", "fr"};

/** The set's pictures in the session, one per language of kCodes. */
std::vector<std::string> setPictures (const std::string& session, const std::string& name)
{
	std::vector<std::string> paths;
	for (const char* code : kCodes)
	{
		const std::filesystem::path picture =
		    std::filesystem::path (session) / (std::string ("picts.") + code) / (name + ".png");
		EXPECT_TRUE (std::filesystem::is_regular_file (picture)) << picture;
		paths.push_back (picture.string ());
	}
	return paths;
}

UWindow* mainWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->getMainWindow () : nullptr;
}

/** Steps run one after the other from the main loop, each until it
 * answers true (at most a minute). */
struct Steps
{
	std::vector<std::pair<std::string, std::function<bool ()>>> steps;
	size_t next = 0;
	int waited = 0;
	std::string failed;
	unsigned source = 0;
	bool running = false;

	void add (const std::string& what, std::function<bool ()> step) { steps.emplace_back (what, std::move (step)); }
	void start ()
	{
		source = screencapture::startTicks (40, [this] {
			if (running)
				return true;
			running = true;
			if (next < steps.size ())
			{
				if (steps[next].second ())
					next++, waited = 0;
				else if (++waited > 1500)
					failed = steps[next].first, next = steps.size ();
			}
			running = false;
			if (next < steps.size ())
				return true;
			UController::postQuit ();
			return false;
		});
	}
};

} // namespace mlxscreens

TEST (MorrowlexScreens, MainWindowWithAMenuToolWindowsAndTheDefineWindow)
{
	using namespace mlxscreens;
	namespace fs = std::filesystem;
	if (!DesktopPlatform::isDesktop ())
		GTEST_SKIP () << "no display";
	programtest::RunScope runScope;
	vdtest::TempFolder home;
	const char* wanted = std::getenv ("VD_SCREENS_DIR");
	const fs::path pictures = wanted && *wanted ? fs::path (wanted) : home.path () / "screens";
	fs::create_directories (pictures);
	// The program's share folder with the marker and our three languages.
	const fs::path share = home.path () / "share";
	fs::copy (VD_SHARE_DIR, share, fs::copy_options::recursive);
	fs::create_directory (share / "MORROWLEX");
	std::ofstream (share / "translation.xml", std::ios::binary) << kMenus;
	programtest::useFolders (home.path (), share.string ());
	PSequencerApplication::setSettingsFolderName (u"Velora Dozu", PVeloraLiveApplication::kMajorVersion);

	Steps run;
	std::string setFolder;
	URect captured;
	std::vector<std::string> problems;
	run.add ("main window", [] { return mainWindow () && drawn (mainWindow ()); });
	run.add ("a set with the File menu open", [&] {
		Morrowlex* tool = Morrowlex::instance (false);
		UController* ui = UController::instance ();
		UMenuBar* bar = ui ? ui->getMenuBar () : nullptr;
		if (!tool || !tool->isInstalled () || !bar || bar->countMenus () == 0)
		{
			problems.push_back ("the tool is not installed or the program has no menus");
			return true;
		}
		if (tool->countLanguages () != 3)
			problems.push_back ("languages: " + std::to_string (tool->countLanguages ()));
		auto* types = FCast<UStringListValue> (tool->findValue ("outputType"));
		if (types)
			types->setValue (types->indexOf (u"PNG"));
		tool->applyOutputType ();
		tool->findValue ("review")->setValue (0);
		// The File menu as the menu tracking tells the tool of it, its
		// second item under the pointer.
		UMenu* file = bar->getMenu (0);
		tool->beginMenu (file);
		if (UMenuItem* second = file->getItem (1))
			tool->menuTitle = second->getTitle ();
		const URect frame = mainWindow ()->getFrame ();
		// Where the tool draws the bar when a define starts: over the
		// window's own row of menus.
		tool->menuBarPosition = menuBarScreenPosition (bar);
		UPoint client (0, 0);
		mainWindow ()->localToScreen (client);
		if (tool->menuBarPosition == UPoint (frame.left, frame.top) || tool->menuBarPosition.x <= client.x ||
		    tool->menuBarPosition.y < client.y)
			problems.push_back ("the drawn menu bar does not lie over the window's own row of menus");
		tool->popupRenderer = adoptPtr (new PopupRenderer (tool));
		tool->menuBarRenderer = adoptPtr (new MenuBarRenderer (tool));
		tool->menuBarRenderer->layout ();
		// The drawn keys read as the program's own menus show them on Linux.
		for (int32 i = 0; i < file->countItems (); i++)
			if (UMenuItem* item = file->getItem (i))
			{
				UKeyCode key;
				const String shown = item->getKeyCode (key) ? buildKeyText (key) : String ();
				if (shown.contains (ConstString ("Command")))
					problems.push_back ("a key drawn with the stored modifier name: " + std::string (shown.text8 ()));
			}
		tool->getValues ()->setText (Morrowlex::kName, u"Main Window File Menu");
		tool->captureAllLanguages (URect (frame.left, frame.top, frame.left + std::min (frame.getWidth (), 900),
		                                  frame.top + std::min (frame.getHeight (), 500)));
		setFolder = tool->getSessionFolder ();
		tool->endMenu ();
		tool->popupRenderer = nullptr;
		return true;
	});
	// The tool's own windows over the main one, its commands panel and its
	// modal setup dialog: a set holds every window of ours that is shown,
	// each as the display shows it, and each in the set's languages.
	ShownWindow panel, dialog;
	std::string toolSetFolder;
	run.add ("commands window", [] {
		Morrowlex::instance (false)->openCommandsWindow ();
		return true;
	});
	run.add ("commands window drawn", [&] {
		for (UWindow* window : shownWindows ())
			if (window != mainWindow () && window->getWindowType () != UWindow::kModalDialog && drawn (window))
				panel.window = window;
		return panel.window != nullptr;
	});
	run.add ("setup dialog", [] {
		screencapture::later ([] { Morrowlex::instance (false)->runSetupDialog (); });
		return true;
	});
	run.add ("setup dialog drawn", [&] {
		for (UWindow* window : shownWindows ())
			if (window->getWindowType () == UWindow::kModalDialog && drawn (window))
				dialog.window = window;
		if (!dialog.window)
			return false;
		// Side by side, the panel under the dialog, neither over the other.
		dialog.window->setPosition (UPoint (40, 40));
		const URect placed = dialog.window->getFrame ();
		panel.window->setPosition (UPoint (40, placed.bottom + 40));
		return true;
	});
	run.add ("tool windows placed", [&] {
		for (ShownWindow* shown : {&dialog, &panel})
		{
			GtkWidget* toplevel = toplevelOf (shown->window);
			screencapture::raise (toplevel);
			screencapture::ServerWindow server;
			if (!screencapture::askServer (toplevel, server) || !server.viewable)
				return false;
			UPoint origin (0, 0);
			shown->window->localToScreen (origin);
			shown->content = URect (origin.x, origin.y, origin.x + server.width, origin.y + server.height);
		}
		return !dialog.content.intersects (panel.content);
	});
	run.add ("tool windows in a set", [&] {
		Morrowlex* tool = Morrowlex::instance (false);
		for (auto [shown, name] : {std::pair (&dialog, "setup"), std::pair (&panel, "commands")})
		{
			std::string error;
			const fs::path picture = home.path () / (std::string ("server-") + name + ".png");
			if (!screencapture::savePicture (toplevelOf (shown->window), shown->content.getWidth (),
			                                 shown->content.getHeight (), picture.string (), error))
				problems.push_back (std::string ("the ") + name + " window is not on the display: " + error);
			else if (wanted && *wanted)
				fs::copy_file (picture, pictures / (std::string ("morrowlex-") + name + ".png"),
				               fs::copy_options::overwrite_existing);
		}
		URect both = dialog.content;
		both.unite (panel.content);
		both.left -= 10, both.top -= 10, both.right += 10, both.bottom += 10;
		captured = both;
		tool->getValues ()->setText (Morrowlex::kName, u"Tool Windows");
		// This set is reviewed: the Review window opens after it.
		tool->findValue ("review")->setValue (1);
		tool->captureAllLanguages (both);
		tool->findValue ("review")->setValue (0);
		toolSetFolder = tool->getSessionFolder ();
		UWindow::postClose (dialog.window);
		panel.window->close ();
		return true;
	});
	run.add ("setup dialog closed", [] {
		UDesktop* desktop = UDesktop::instance ();
		return desktop && !desktop->findWindowByType (UWindow::kModalDialog);
	});
	// The two viewers: the Review window of the set just taken, then the
	// earlier sets' window; each saved, then left with Esc.
	auto viewer = [&] (const char* name, std::function<UWindow* ()> find) {
		run.add (std::string (name) + " window drawn", [&pictures, &problems, name, find] {
			UWindow* window = find ();
			if (!window || !drawn (window))
				return false;
			saveShown (window, pictures / (std::string ("morrowlex-") + name + ".png"), name, problems);
			window->onKeyDown (UKeyCode (0, kVKeyEscape));
			return true;
		});
		run.add (std::string (name) + " window gone", [find] { return find () == nullptr; });
	};
	auto shownOf = [] (auto* kind) -> std::function<UWindow* ()> {
		using Kind = std::remove_pointer_t<decltype (kind)>;
		return [] () -> UWindow* {
			for (UWindow* window : shownWindows ())
				if (FCast<Kind> (window))
					return window;
			return nullptr;
		};
	};
	viewer ("review", shownOf ((MorrowlexReviewWindow*)nullptr));
	run.add ("previous screenshots", [] {
		Morrowlex::instance (false)->showPreviousScreenshots ();
		return true;
	});
	viewer ("bygone", shownOf ((MorrowlexBygoneWindow*)nullptr));
	// Naming a set: the dialog with the earlier names, saved, then cancelled
	// (no set taken).
	UWindow* naming = nullptr;
	run.add ("naming dialog", [] {
		screencapture::later ([] {
			Morrowlex* tool = Morrowlex::instance (false);
			tool->captureRect = URect (0, 0, 200, 100);
			tool->getValues ()->setText (Morrowlex::kName, u"Mixer Strip");
			tool->createScreenshotSet ();
		});
		return true;
	});
	run.add ("naming dialog drawn", [&] {
		for (UWindow* window : shownWindows ())
			if (window->getWindowType () == UWindow::kModalDialog && drawn (window))
				naming = window;
		if (!naming)
			return false;
		// The earlier sets' names to choose from, newest first.
		auto* earlier = FCast<UStringListValue> (Morrowlex::instance (false)->findValue ("list"));
		if (!earlier || earlier->count () != 2 || String (earlier->getStringAt (0)) != String (u"Tool Windows"))
			problems.push_back ("the naming dialog does not offer the earlier names");
		// Its menu names the set also when the entry shown is chosen again.
		bool notifies = false;
		std::function<void (UView*)> visit = [&] (UView* view) {
			for (UView* child : view->getChildren ())
			{
				if (auto* menu = FCast<UOptionMenu> (child); menu && menu->getValue () == earlier)
					notifies = (menu->getStyle () & UOptionMenu::kAlwaysNotify) != 0;
				visit (child);
			}
		};
		visit (naming);
		if (!notifies)
			problems.push_back ("choosing the earlier name shown does not name the set");
		saveShown (naming, pictures / "morrowlex-create.png", "naming", problems);
		UWindow::postClose (naming);
		return true;
	});
	run.add ("naming dialog closed", [] {
		UDesktop* desktop = UDesktop::instance ();
		return desktop && !desktop->findWindowByType (UWindow::kModalDialog);
	});
	// Renaming a set: the dialog holds the set's name without its
	// extension; saved, then cancelled (nothing renamed).
	UWindow* renaming = nullptr;
	run.add ("rename dialog", [] {
		screencapture::later ([] { Morrowlex::instance (false)->renameScreenshotSet (u"Tool Windows.png"); });
		return true;
	});
	run.add ("rename dialog drawn", [&] {
		for (UWindow* window : shownWindows ())
			if (window->getWindowType () == UWindow::kModalDialog && drawn (window))
				renaming = window;
		if (!renaming)
			return false;
		String held;
		Morrowlex::instance (false)->getValues ()->getText (Morrowlex::kRename, held);
		if (held != String (u"Tool Windows"))
			problems.push_back ("the rename dialog does not hold the set's name");
		saveShown (renaming, pictures / "morrowlex-rename.png", "rename", problems);
		UWindow::postClose (renaming);
		return true;
	});
	run.add ("rename dialog closed", [&] {
		UDesktop* desktop = UDesktop::instance ();
		if (!desktop || desktop->findWindowByType (UWindow::kModalDialog))
			return false;
		if (!fs::is_regular_file (fs::path (toolSetFolder) / "picts.us" / "Tool Windows.png"))
			problems.push_back ("a cancelled rename renamed the set");
		return true;
	});
	run.add ("define window", [&] {
		Morrowlex* tool = Morrowlex::instance (false);
		if (!tool)
			return true;
		const URect frame = mainWindow ()->getFrame ();
		// Every text of the start view reads in French and in German (the
		// program's name apart): the table holds them all. The Define window
		// opens over the German one.
		for (const auto& shown : {std::pair (2, "French"), std::pair (1, "German")})
		{
			const char* called = shown.second;
			tool->selectLanguage (shown.first);
			forEachText (mainWindow (), [&] (UView* view) {
				auto* first = view->findAttribute ("titl");
				const std::u16string source (first && first->getText16 () ? first->getText16 () : u"");
				if (!source.empty () && source != u"Velora Dozu" && source == view->getName ().text16 ())
					problems.push_back (std::string ("untranslated in ") + called + ": " +
					                    std::string (view->getName ().text8 ()));
			});
		}
		tool->captureRect = URect (frame.left + 40, frame.top + 60, frame.left + 640, frame.top + 420);
		tool->getValues ()->setIntValue (Morrowlex::kDimensions, 1);
		if (!MorrowlexDefineWindow::open (tool))
			problems.push_back ("no Define window");
		tool->captureRect = URect (frame.left + 40, frame.top + 60, frame.left + 640, frame.top + 420);
		return true;
	});
	run.add ("define window drawn", [] {
		Morrowlex* tool = Morrowlex::instance (false);
		return tool && drawn (tool->getActiveToolWindow ());
	});
	run.add ("define window saved", [&] {
		Morrowlex* tool = Morrowlex::instance (false);
		UWindow* define = tool->getActiveToolWindow ();
		saveShown (define, pictures / "morrowlex-define.png", "Define", problems);
		// Esc: the rectangle emptied, no set taken.
		define->onKeyDown (UKeyCode (0, kVKeyEscape));
		return true;
	});
	run.add ("define window gone", [] {
		Morrowlex* tool = Morrowlex::instance (false);
		if (!tool || tool->getActiveToolWindow ())
			return false;
		tool->selectLanguage (0);
		return true;
	});

	auto* application = new PVeloraLiveApplication;
	run.start ();
	application->run ();
	EXPECT_FALSE (application->didStartupFail ());
	application->release ();
	PSequencerApplication::setSettingsFolderName (u"", 0);
	programtest::clearFolders ();
	EXPECT_EQ (run.failed, "") << "never happened";
	for (const std::string& problem : problems)
		ADD_FAILURE () << problem;
	ASSERT_FALSE (setFolder.empty ());

	// The independent reader: one size, and the languages differ where the
	// menus are drawn (the top rows and the popup under "File").
	const std::vector<std::string> menuPictures = setPictures (setFolder, "Main Window File Menu");
	for (size_t i = 0; i < menuPictures.size () && wanted && *wanted; i++)
		if (fs::is_regular_file (menuPictures[i]))
			fs::copy_file (menuPictures[i], pictures / (std::string ("morrowlex-menu-") + kCodes[i] + ".png"),
			               fs::copy_options::overwrite_existing);
	EXPECT_EQ (runScript (home.path (), "compare",
	                      "import sys\n"
	                      "from PIL import Image, ImageChops\n"
	                      "paths = open(sys.argv[1], encoding='utf-8').read().splitlines()\n"
	                      "a, b, c = [Image.open(p).convert('RGB') for p in paths]\n"
	                      "assert a.size == b.size == c.size, (a.size, b.size, c.size)\n"
	                      "for x, y in ((a, b), (a, c), (b, c)):\n"
	                      "    box = ImageChops.difference(x, y).getbbox()\n"
	                      "    assert box is not None, 'two languages look the same'\n"
	                      "    assert box[1] < 40, ('the menu bar does not differ', box)\n"
	                      "print('differ', a.size)\n",
	                      menuPictures),
	          0);
	EXPECT_TRUE (fs::is_regular_file (pictures / "morrowlex-define.png"));

	// The tool's windows in their set: in "us" each reads as the display
	// showed it (a window left out is the background there), and in the
	// other languages its texts differ.
	ASSERT_FALSE (toolSetFolder.empty ());
	std::vector<std::string> toolPictures = setPictures (toolSetFolder, "Tool Windows");
	for (auto [shown, name] : {std::pair (&dialog, "setup"), std::pair (&panel, "commands")})
		toolPictures.push_back ((home.path () / (std::string ("server-") + name + ".png")).string () + " " +
		                        std::to_string (shown->content.left - captured.left) + " " +
		                        std::to_string (shown->content.top - captured.top) + " " +
		                        std::to_string (shown->content.right - captured.left) + " " +
		                        std::to_string (shown->content.bottom - captured.top));
	EXPECT_EQ (runScript (home.path (), "toolwindows",
	                      "import sys\n"
	                      "from PIL import Image, ImageChops, ImageStat\n"
	                      "lines = open(sys.argv[1], encoding='utf-8').read().splitlines()\n"
	                      "us, de, fr = [Image.open(p).convert('RGB') for p in lines[:3]]\n"
	                      "for line in lines[3:]:\n"
	                      "    path, l, t, r, b = line.rsplit(' ', 4)\n"
	                      "    box = (int(l), int(t), int(r), int(b))\n"
	                      "    shown = Image.open(path).convert('RGB')\n"
	                      "    part = us.crop(box)\n"
	                      "    assert part.size == shown.size, (path, part.size, shown.size)\n"
	                      "    off = max(ImageStat.Stat(ImageChops.difference(part, shown)).mean)\n"
	                      "    assert off < 4, (path, 'differs from the display by', off)\n"
	                      "    for other in (de, fr):\n"
	                      "        assert ImageChops.difference(part, other.crop(box)).getbbox(), (path, 'untranslated')\n"
	                      "print('tool windows as shown', us.size)\n",
	                      toolPictures),
	          0);
}
