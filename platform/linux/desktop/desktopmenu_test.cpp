// Native menus on the display: a window's bar above its content with the
// titles, check marks, enabling and key texts of the model read back from
// the GTK widgets; choices made on the native items reach their targets;
// popups answer the choice or end on cancel; changes after items came and
// went reach the native item of the changed item; the Undo and Redo items
// follow a focused text editor's or one-line field's own history.
#include "platform/linux/desktop/desktopmenu.h"
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/buffer.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/linux/desktop/cocoatextedit.h"
#include "platform/linux/desktop/cocoatexteditor.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/utextedit.h"
#include "ui/controls/uplatformcontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/menus/ucustommenubar.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/views/uviewtestsupport.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace desktoptest;

// How long a click into a text field or editor may take to give it the
// keyboard focus: beside the display stage's other walks the window
// manager's focus and GTK's grab came after the usual 5 s once. A limit
// only: the wait ends as soon as the focus is there.
constexpr int32 kFocusWaitMs = 30000;

// Answers "MenuCanSelect" from a set of disabled tags and logs "MenuSelect".
struct NativeMenuTarget : CmObject
{
	std::vector<int32> disabledTags;
	std::vector<int32> selected;
	std::vector<UWindow*> activeAtSelect; ///< the desktop's active window as each item acted
	int32 handleMessage (FMessage* message) override
	{
		const int32 tag = (int32)message->getInt ("Tag");
		if (message->hasId ("MenuCanSelect"))
			return std::find (disabledTags.begin (), disabledTags.end (), tag) == disabledTags.end () ? 1 : 0;
		if (message->hasId ("MenuSelect"))
		{
			selected.push_back (tag);
			UDesktop* desktop = UDesktop::instance ();
			activeAtSelect.push_back (desktop ? desktop->getActiveWindow () : nullptr);
		}
		return 1;
	}
};

std::vector<GtkWidget*> nativeChildren (GtkWidget* shell)
{
	std::vector<GtkWidget*> out;
	GList* children = gtk_container_get_children (GTK_CONTAINER (shell));
	for (GList* link = children; link; link = link->next)
		out.push_back (static_cast<GtkWidget*> (link->data));
	g_list_free (children);
	return out;
}

std::string nativeLabel (GtkWidget* item)
{
	if (GTK_IS_SEPARATOR_MENU_ITEM (item))
		return "-";
	// The text shown, without the mnemonic's underscore; beside an icon
	// the label is the box's (its first: the key's label follows it).
	GtkWidget* label = gtk_bin_get_child (GTK_BIN (item));
	if (label && GTK_IS_BOX (label))
	{
		GtkWidget* box = label;
		label = nullptr;
		for (GtkWidget* part : nativeChildren (box))
			if (!label && GTK_IS_LABEL (part))
				label = part;
	}
	const char* text = label && GTK_IS_LABEL (label) ? gtk_label_get_text (GTK_LABEL (label)) : nullptr;
	return text ? text : "";
}

// The shown titles of a native menu or bar, in order.
std::string nativeTitles (GtkWidget* shell)
{
	std::string out;
	for (GtkWidget* item : nativeChildren (shell))
		if (gtk_widget_get_visible (item))
			out += (out.empty () ? "" : "|") + nativeLabel (item);
	return out;
}

// The key text an item shows: its label of the key class (the toolkit's
// own key text of the item's label stays empty).
std::string nativeKeyText (GtkWidget* item)
{
	GtkWidget* child = gtk_bin_get_child (GTK_BIN (item));
	std::string out;
	if (child && GTK_IS_BOX (child))
		for (GtkWidget* part : nativeChildren (child))
			if (GTK_IS_LABEL (part) && gtk_style_context_has_class (gtk_widget_get_style_context (part), "vd-key"))
				out = gtk_label_get_text (GTK_LABEL (part));
	for (GtkWidget* part : child && GTK_IS_BOX (child) ? nativeChildren (child) : std::vector<GtkWidget*> {child})
		if (part && GTK_IS_ACCEL_LABEL (part))
		{
			guint key = 0;
			GdkModifierType mods = (GdkModifierType)0;
			gtk_accel_label_get_accel (GTK_ACCEL_LABEL (part), &key, &mods);
			if (key)
				out += "|toolkit's own";
		}
	return out;
}

// The centre of a widget in root coordinates.
std::pair<int, int> rootCentre (GtkWidget* widget)
{
	GtkWidget* top = gtk_widget_get_toplevel (widget);
	gint x = 0;
	gint y = 0;
	gtk_widget_translate_coordinates (widget, top, 0, 0, &x, &y);
	gint ox = 0;
	gint oy = 0;
	gdk_window_get_origin (gtk_widget_get_window (top), &ox, &oy);
	return {ox + x + gtk_widget_get_allocated_width (widget) / 2, oy + y + gtk_widget_get_allocated_height (widget) / 2};
}

int clickAt (std::pair<int, int> where)
{
	return runTool ({"xdotool", "mousemove", "--sync", std::to_string (where.first), std::to_string (where.second),
	                 "click", "1"});
}

/** Drives a popup from the loop while it runs: the step is asked every
 * interval until it answers false (true: again, e.g. not shown yet); a
 * popup that never ends is cancelled after 8 s. Both sources go with it. */
struct PopupSteps
{
	std::function<bool ()> step;
	bool finished = false;
	guint source = 0;
	guint guard = 0;

	PopupSteps (guint interval, std::function<bool ()> run) : step (std::move (run))
	{
		source = g_timeout_add (
		    interval,
		    [] (gpointer data) -> gboolean {
			    auto* self = static_cast<PopupSteps*> (data);
			    if (self->step ())
				    return TRUE;
			    self->finished = true;
			    return FALSE;
		    },
		    this);
		guard = g_timeout_add (
		    8000,
		    [] (gpointer) -> gboolean {
			    DesktopMenu::cancelPopups ();
			    return TRUE;
		    },
		    nullptr);
	}
	PopupSteps (const PopupSteps&) = delete;
	PopupSteps& operator= (const PopupSteps&) = delete;
	~PopupSteps ()
	{
		g_source_remove (guard);
		if (!finished)
			g_source_remove (source);
	}
};

struct DesktopMenuTest : ::testing::Test
{
	std::unique_ptr<DesktopScope> scope;
	IPtr<NativeMenuTarget> target = adoptPtr (new NativeMenuTarget);

	void SetUp () override
	{
		DESKTOP_TEST_NEEDS_DISPLAY ();
		scope = std::make_unique<DesktopScope> ();
	}
	void TearDown () override { scope.reset (); }

	DesktopWindow* platformOf (UWindow* window) { return platformWindowOf (window); }
	IPtr<uitest::TestWindow> openShownWindow (const URect& frame)
	{
		auto window = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (frame, UWindow::kWindowStyle, u"menus", UWindow::kDocumentWindow));
		window->open ();
		EXPECT_TRUE (pumpUntil ([&] {
			DesktopWindow* platform = platformOf (window.get ());
			return platform && gtk_widget_get_mapped (platform->getWidget ()) && platform->countDraws () > 0;
		}));
		return window;
	}
	static UKeyCode key (char16 c, uint8 mods) { return UKeyCode (c, 0, mods); }
	/** A Project menu (Add Track 21, Tempo 22) added last to the bar, the
	 * bar drawn across the window's top. */
	UMenu* addProjectMenuAndDrawnBar (UMenuBar* bar, UWindow* window)
	{
		auto* project = new UMenu (u"Project");
		project->appendItem (u"Add Track", 21, target.get ());
		project->appendItem (u"Tempo", 22, target.get ());
		bar->addMenu (project);
		window->addView (new UCustomMenuBar (URect (0, 0, 400, 22), bar, nullptr, false, 0, true));
		return project;
	}
	/** The body run once from a tick of the loop (as the program runs its
	 * popups), the loop until the body has run. */
	void fromTheLoop (const std::function<void ()>& body)
	{
		auto client = adoptPtr (new IdleClient);
		bool ran = false;
		client->onIdle = [&] {
			if (std::exchange (ran, true))
				return;
			body ();
			UController::postQuit ();
		};
		scope->controller ().addIdleClient (client.get ());
		scope->platform ().run ();
		scope->controller ().removeIdleClient (client.get ());
		EXPECT_TRUE (ran);
	}
	/** The menu popped up beside the control from a tick of the loop, the
	 * step asked every 50 ms until it answers false (true: not shown yet,
	 * again); the step cancels the popup. The popup's answer. */
	int32 popupWithStep (UMenu* menu, UControl* control, int32 markedTag, std::function<bool ()> step)
	{
		int32 index = -1;
		fromTheLoop ([&] {
			bool stepped = false;
			std::function<bool ()> run = [&] { return (stepped = true, step ()); };
			guint source = g_timeout_add (
			    50,
			    [] (gpointer data) -> gboolean { return (*static_cast<std::function<bool ()>*> (data)) () ? TRUE : FALSE; },
			    &run);
			int32 chosenTag = -1;
			index = menu->popup (UPoint (0, 0), -1, &chosenTag, markedTag, nullptr, control);
			if (!stepped)
				g_source_remove (source);
		});
		return index;
	}
};

TEST_F (DesktopMenuTest, ABarAboveTheContentShowsTitlesStatesAndKeyTextsAndKeepsHelpLast)
{
	auto window = openShownWindow (URect (100, 100, 500, 400));
	DesktopWindow* platform = platformOf (window.get ());
	ASSERT_NE (platform, nullptr);

	auto* file = new UMenu (u"File");
	file->setName ("File");
	UCommandMenuItem* open = file->appendItem (u"Open", 1, target.get ());
	open->setKeyCode (key (u'o', kCommandModifier));
	UCommandMenuItem* save = file->appendItem (u"Save As", 2, target.get ());
	save->setKeyCode (key (u's', kCommandModifier | kShiftModifier));
	save->setChecked (true);
	file->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	UCommandMenuItem* quit = file->appendItem (u"Quit", 3, target.get ());
	quit->setName ("quit item"); // an ordinary item here: shown
	quit->setKeyCode (key (u'q', kCommandModifier | kOptionModifier));
	auto* help = new UMenu (u"Help");
	help->setName ("Help");
	help->appendItem (u"About", 4, target.get ())->setName ("about item");
	auto* edit = new UMenu (u"Edit");
	edit->appendItem (u"Undo", 5, target.get ())->setKeyCode (key (u'z', kCommandModifier));

	auto bar = adoptPtr (new UMenuBar);
	bar->appendMenu (file);
	bar->setHelpMenu (help);
	bar->appendMenu (edit); // after Help in the model, before it on screen
	window->setMenuBar (bar.get ());

	DesktopMenu* nativeBar = DesktopMenu::fromPlatform (bar->getPlatformMenu ());
	ASSERT_NE (nativeBar, nullptr);
	ASSERT_EQ (platform->getMenuBar (), nativeBar->getNative ());
	EXPECT_EQ (nativeTitles (nativeBar->getNative ()), "File|Edit|Help");
	DesktopMenu* fileMenu = DesktopMenu::fromPlatform (file->getPlatformMenu ());
	ASSERT_NE (fileMenu, nullptr);
	EXPECT_EQ (gtk_menu_item_get_submenu (GTK_MENU_ITEM (nativeBar->getNativeItem (file))), fileMenu->getNative ());
	EXPECT_EQ (nativeTitles (fileMenu->getNative ()), "Open|Save As|-|Quit");

	// The content keeps its size below the bar.
	ASSERT_TRUE (pumpUntil ([&] {
		return gtk_widget_get_allocated_height (platform->getContentView ()) == 300 &&
		       gtk_widget_get_allocated_height (nativeBar->getNative ()) > 1;
	}));
	gint barX = 0;
	gint barY = 0;
	gtk_widget_translate_coordinates (platform->getContentView (), nativeBar->getNative (), 0, 0, &barX, &barY);
	EXPECT_EQ (barY, gtk_widget_get_allocated_height (nativeBar->getNative ()));
	EXPECT_EQ (gtk_widget_get_allocated_width (platform->getContentView ()), 400);

	struct Case
	{
		UMenuItem* item;
		const char* keyText;
		bool checked;
		bool enabled;
	};
	const Case cases[] = {
	    {open, "Ctrl+O", false, true},
	    {save, "Ctrl+Shift+S", true, true},
	    {quit, "Ctrl+Alt+Q", false, true},
	};
	for (const Case& c : cases)
	{
		GtkWidget* native = fileMenu->getNativeItem (c.item);
		ASSERT_NE (native, nullptr) << c.keyText;
		EXPECT_EQ (nativeKeyText (native), c.keyText);
		EXPECT_EQ (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (native)) != 0, c.checked);
		EXPECT_EQ (gtk_widget_get_sensitive (native) != 0, c.enabled);
	}

	// Changes of the model reach the native items.
	save->setChecked (false);
	open->setEnabled (false);
	open->setTitle (u"Open...");
	save->setKeyCode (UKeyCode ());
	EXPECT_FALSE (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (fileMenu->getNativeItem (save))));
	EXPECT_FALSE (gtk_widget_get_sensitive (fileMenu->getNativeItem (open)));
	EXPECT_EQ (nativeLabel (fileMenu->getNativeItem (open)), "Open...");
	EXPECT_EQ (nativeKeyText (fileMenu->getNativeItem (save)), "");
	EXPECT_EQ (nativeLabel (fileMenu->getNativeItem (save)), "Save As");

	// Keys are written as the key commands list writes them, in words and
	// the framework's order, not in the toolkit's.
	UCommandMenuItem* erase = edit->appendItem (u"Delete", 6, target.get ());
	erase->setKeyCode (UKeyCode (0, kVKeyDelete, 0));
	UCommandMenuItem* eraseTime = edit->appendItem (u"Delete Time", 7, target.get ());
	eraseTime->setKeyCode (UKeyCode (0, kVKeyBackspace, kShiftModifier));
	DesktopMenu* editMenu = DesktopMenu::fromPlatform (edit->getPlatformMenu ());
	ASSERT_NE (editMenu, nullptr);
	for (UCommandMenuItem* shown : {erase, eraseTime})
	{
		UKeyCode key;
		ASSERT_TRUE (shown->getKeyCode (key));
		String listed;
		key.toString (listed, true);
		listed.toMultiByte (65001);
		EXPECT_EQ (nativeKeyText (editMenu->getNativeItem (shown)), std::string (listed.text8 ()));
		EXPECT_EQ (nativeLabel (editMenu->getNativeItem (shown)), shown == erase ? "Delete" : "Delete Time");
	}
	EXPECT_EQ (nativeKeyText (editMenu->getNativeItem (erase)), "Del");
	EXPECT_EQ (nativeKeyText (editMenu->getNativeItem (eraseTime)), "Shift+Backspace");
	file->setTitle (u"Project");
	EXPECT_EQ (nativeTitles (nativeBar->getNative ()), "Project|Edit|Help");

	// Blocking the bar disables it; taking it away leaves the window alone.
	bar->setBlocked (true);
	EXPECT_FALSE (gtk_widget_get_sensitive (nativeBar->getNative ()));
	bar->setBlocked (false);
	EXPECT_TRUE (gtk_widget_get_sensitive (nativeBar->getNative ()));
	window->setMenuBar (nullptr);
	EXPECT_EQ (platform->getMenuBar (), nullptr);
	EXPECT_EQ (bar->getPlatformMenu (), nullptr);
	window->close ();
}

// Items with an icon (the colour menu's swatches) show it in front of their
// title, in its own pixels; the title, its changes, the key text and the
// check mark stay the item's. Items without one are as before.
TEST_F (DesktopMenuTest, ItemsShowTheirIconsInFrontOfTheirTitles)
{
	auto window = openShownWindow (URect (100, 100, 500, 400));
	auto swatch = [] (uint32 argb) {
		auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (15, 15), 0));
		UOffscreen device (bitmap.get ());
		device.setBrush (UBrush (UColor (argb)));
		device.drawRect (URect (0, 0, 15, 15));
		return bitmap;
	};
	auto* colours = new UMenu (u"Color");
	colours->appendItem (u"Default Color", 1, target.get ());
	IPtr<UBitmap> red = swatch (0xFFCC3322);
	IPtr<UBitmap> blue = swatch (0xFF2244DD);
	UCommandMenuItem* first = colours->appendItem (u"Color 1", 2, target.get (), 0, red.get ());
	UCommandMenuItem* second = colours->appendItem (u"Color 2", 3, target.get (), 0, blue.get ());
	second->setChecked (true);
	second->setKeyCode (key (u'2', kCommandModifier));
	auto bar = adoptPtr (new UMenuBar);
	bar->appendMenu (colours);
	window->setMenuBar (bar.get ());
	DesktopMenu* menu = DesktopMenu::fromPlatform (colours->getPlatformMenu ());
	ASSERT_NE (menu, nullptr);
	EXPECT_EQ (nativeTitles (menu->getNative ()), "Default Color|Color 1|Color 2");

	// The image's centre pixel, as RGB, or 0 without an image.
	auto imageColour = [&] (UMenuItem* item) -> uint32 {
		GtkWidget* box = gtk_bin_get_child (GTK_BIN (menu->getNativeItem (item)));
		if (!box || !GTK_IS_BOX (box))
			return 0;
		for (GtkWidget* part : nativeChildren (box))
			if (GTK_IS_IMAGE (part))
				if (GdkPixbuf* pixbuf = gtk_image_get_pixbuf (GTK_IMAGE (part)))
				{
					const guchar* p = gdk_pixbuf_get_pixels (pixbuf) + 7 * gdk_pixbuf_get_rowstride (pixbuf) +
					                  7 * gdk_pixbuf_get_n_channels (pixbuf);
					return (uint32 (p[0]) << 16) | (uint32 (p[1]) << 8) | p[2];
				}
		return 0;
	};
	EXPECT_EQ (imageColour (colours->getItem (0)), 0u) << "no icon: the label alone";
	EXPECT_TRUE (GTK_IS_LABEL (gtk_bin_get_child (GTK_BIN (menu->getNativeItem (colours->getItem (0))))));
	EXPECT_EQ (imageColour (first), 0xCC3322u);
	EXPECT_EQ (imageColour (second), 0x2244DDu);
	GtkWidget* chosen = menu->getNativeItem (second);
	EXPECT_TRUE (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (chosen))) << "the chosen one marked";
	EXPECT_EQ (nativeKeyText (chosen), "Ctrl+2");
	second->setTitle (u"Blue");
	EXPECT_EQ (nativeLabel (chosen), "Blue") << "a new title beside the icon";
	EXPECT_EQ (imageColour (second), 0x2244DDu);
	window->setMenuBar (nullptr);
	window->close ();
}

TEST_F (DesktopMenuTest, ClicksOnTheBarValidateTheMenuAndTheChoiceReachesItsTarget)
{
	auto window = openShownWindow (URect (120, 120, 520, 420));
	auto* file = new UMenu (u"File");
	UCommandMenuItem* open = file->appendItem (u"Open", 1, target.get ());
	UCommandMenuItem* close = file->appendItem (u"Close", 2, target.get ());
	auto bar = adoptPtr (new UMenuBar);
	bar->appendMenu (file);
	window->setMenuBar (bar.get ());
	DesktopMenu* nativeBar = DesktopMenu::fromPlatform (bar->getPlatformMenu ());
	DesktopMenu* fileMenu = DesktopMenu::fromPlatform (file->getPlatformMenu ());
	ASSERT_TRUE (nativeBar && fileMenu);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_allocated_height (nativeBar->getNative ()) > 1; }));

	// Open is disabled by its target: the menu learns it as it shows.
	target->disabledTags = {1};
	EXPECT_TRUE (open->isEnabled ());
	ASSERT_EQ (clickAt (rootCentre (nativeBar->getNativeItem (file))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (fileMenu->getNative ()); }));
	EXPECT_FALSE (open->isEnabled ());
	EXPECT_FALSE (gtk_widget_get_sensitive (fileMenu->getNativeItem (open)));
	EXPECT_TRUE (gtk_widget_get_sensitive (fileMenu->getNativeItem (close)));
	pumpFor (100);
	ASSERT_EQ (clickAt (rootCentre (fileMenu->getNativeItem (close))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return !target->selected.empty (); }));
	EXPECT_EQ (target->selected, (std::vector<int32>{2}));
	// The check mark stays the model's.
	EXPECT_FALSE (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (fileMenu->getNativeItem (close))));
	window->setMenuBar (nullptr);
	window->close ();
}

TEST_F (DesktopMenuTest, APopupAnswersTheChoiceOrNothingOnCancelAndPopsItsTimer)
{
	auto window = openShownWindow (URect (140, 140, 540, 440));
	auto* control = new UControl (URect (20, 30, 120, 50), u"button", nullptr, 0);
	window->addView (control);

	enum How
	{
		kActivate,
		kClick,
		kCancel,
		kEscape,
	};
	struct Case
	{
		How how;
		bool withControl;
		int32 chosenTag; // -1: none
	};
	const Case cases[] = {
	    {kActivate, true, 11}, {kClick, false, 12}, {kCancel, true, -1}, {kEscape, false, -1},
	};
	// Popups run from a tick of the loop, as the program runs them.
	std::function<void (const Case&)> runCase;
	runCase = [&] (const Case& c) {
		SCOPED_TRACE (testing::Message () << "case " << (int)c.how);
		auto menu = adoptPtr (new UMenu (u"popup"));
		menu->appendItem (u"One", 11, target.get ());
		UCommandMenuItem* two = menu->appendItem (u"Two", 12, target.get ());
		UMenuItem* one = menu->getItem (0);
		UMenuItem* pick = c.how == kClick ? static_cast<UMenuItem*> (two) : one;
		target->selected.clear ();

		const int32 timers = scope->platform ().countTickTimers ();
		int32 timersDuring = -1;
		PopupSteps steps (50, [&] {
			DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
			if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
				return true; // not shown yet: again
			timersDuring = scope->platform ().countTickTimers ();
			GtkMenuShell* shell = GTK_MENU_SHELL (platform->getNative ());
			switch (c.how)
			{
				case kActivate: gtk_menu_shell_activate_item (shell, platform->getNativeItem (pick), TRUE); break;
				case kClick: clickAt (rootCentre (platform->getNativeItem (pick))); break;
				case kCancel: gtk_menu_shell_cancel (shell); break;
				case kEscape: runTool ({"xdotool", "key", "Escape"}); break;
			}
			return false;
		});

		if (!c.withControl) // the popup goes to the active window
		{
			EXPECT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
		}
		UPoint where (300, 300);
		int32 chosenTag = -1;
		int32 index = menu->popup (where, -1, &chosenTag, UMenu::kNoMark, nullptr, c.withControl ? control : nullptr);
		EXPECT_GE (timersDuring, timers + 1);
		EXPECT_EQ (scope->platform ().countTickTimers (), timers);
		EXPECT_EQ (chosenTag, c.chosenTag);
		EXPECT_EQ (index >= 0, c.chosenTag >= 0);
		// The model selects a choice itself (once); a cancel selects nothing.
		EXPECT_EQ (target->selected,
		           c.chosenTag >= 0 ? std::vector<int32>{c.chosenTag} : std::vector<int32>{});
		EXPECT_EQ (menu->getPlatformMenu (), nullptr); // the popup's own platform menu went
	};
	fromTheLoop ([&] {
		for (const Case& c : cases)
			runCase (c);
	});
	window->close ();
}

// A popup asked without a control while no window of ours is active shows
// in the window the pointer is in: a full-screen window is never the active
// one, and the screenshot tool's Bygone window asked its shots' menus so
// from a click (nothing showed, the menu answered nothing).
TEST_F (DesktopMenuTest, APopupWithNoActiveWindowShowsInTheWindowOfThePointer)
{
	auto full = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (0, 0, 600, 400), 0, u"full", UWindow::kFullScreenWindow));
	full->open ();
	ASSERT_TRUE (pumpUntil ([&] {
		DesktopWindow* platform = platformOf (full.get ());
		return platform && gtk_widget_get_mapped (platform->getWidget ()) && platform->countDraws () > 0;
	}));
	const int32 point[2] = {300, 200};
	full->handleMouseEvent (UWindow::kMouseMoved, point, 0, 0);
	ASSERT_EQ (UDesktop::instance ()->getMouseWindow (), full.get ());
	ASSERT_EQ (UDesktop::instance ()->getActiveWindow (), nullptr);
	fromTheLoop ([&] {
		auto menu = adoptPtr (new UMenu (u"shot"));
		menu->appendItem (u"Rename...", 11, target.get ());
		menu->appendItem (u"Move to Trash", 12, target.get ());
		UMenuItem* first = menu->getItem (0);
		bool shown = false;
		PopupSteps steps (50, [&] {
			DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
			if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
				return true; // not shown yet: again
			shown = true;
			gtk_menu_shell_activate_item (GTK_MENU_SHELL (platform->getNative ()), platform->getNativeItem (first), TRUE);
			return false;
		});
		int32 chosenTag = -1;
		menu->popup (UPoint (300, 200), -1, &chosenTag, UMenu::kNoMark, nullptr, nullptr);
		EXPECT_TRUE (shown);
		EXPECT_EQ (chosenTag, 11);
	});
	full->close ();
}

// A popup the keyboard opened (F10 or a letter on a drawn bar) underlines
// its access keys as it opens, with or without its first item highlighted;
// one a click opened shows them once a key has highlighted an item, as GTK
// does. Either way a letter then chooses its item.
TEST_F (DesktopMenuTest, APopupOpenedFromTheKeyboardShowsItsAccessKeysAtOnce)
{
	auto window = openShownWindow (URect (140, 140, 540, 440));
	struct Case
	{
		bool byKeyboard;
		bool selectsFirst;
		bool shownAtOnce;
	};
	const Case cases[] = {{true, false, true}, {true, true, true}, {false, false, false}};
	std::function<void (const Case&)> runCase;
	runCase = [&] (const Case& c) {
		SCOPED_TRACE (testing::Message () << "by keyboard " << c.byKeyboard << ", first " << c.selectsFirst);
		auto menu = adoptPtr (new UMenu (u"popup"));
		menu->appendItem (u"One", 11, target.get ());
		menu->appendItem (u"Two", 12, target.get ());
		menu->assignAccessKeys ();
		ASSERT_EQ (menu->getItem (1)->getAccessKey (), u'T');
		menu->setPopupShowsAccessKeys (c.byKeyboard);
		menu->setPopupSelectsFirst (c.selectsFirst);
		target->selected.clear ();
		int32 stage = 0;
		bool atOnce = false, afterDown = false;
		PopupSteps steps (100, [&] {
			DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
			if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
				return true; // not shown yet: again
			GtkWindow* shown = GTK_WINDOW (gtk_widget_get_toplevel (platform->getNative ()));
			switch (stage++)
			{
				case 0: return true; // mapped: its first draw
				case 1:
					atOnce = gtk_window_get_mnemonics_visible (shown);
					runTool ({"xdotool", "key", "Down"});
					return true;
				case 2: return true;
				case 3:
					afterDown = gtk_window_get_mnemonics_visible (shown);
					runTool ({"xdotool", "key", "t"});
					return false;
			}
			return false;
		});
		EXPECT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
		int32 chosenTag = -1;
		menu->popup (UPoint (300, 300), -1, &chosenTag, UMenu::kNoMark, nullptr, nullptr);
		EXPECT_EQ (atOnce, c.shownAtOnce);
		EXPECT_TRUE (afterDown) << "a key highlighted an item";
		EXPECT_EQ (chosenTag, 12) << "the letter chose its item";
	};
	fromTheLoop ([&] {
		for (const Case& c : cases)
			runCase (c);
	});
	window->close ();
}

// A menu the keyboard opened on its first enabled item, where that item
// holds a submenu (Edit with only Range enabled): the item is highlighted,
// its submenu stays shut until Right opens it.
TEST_F (DesktopMenuTest, AMenuOpenedOnItsFirstItemLeavesThatItemsSubmenuShut)
{
	auto window = openShownWindow (URect (140, 140, 540, 440));
	auto menu = adoptPtr (new UMenu (u"Edit"));
	target->disabledTags = {11, 12}; // the target greys them as the menu opens
	menu->appendItem (u"Undo", 11, target.get ());
	auto* range = new UMenu (u"Range");
	range->appendItem (u"Split Range", 21, target.get ());
	menu->appendItem (range);
	menu->appendItem (u"Select All", 12, target.get ());
	menu->setPopupShowsAccessKeys (true);
	menu->setPopupSelectsFirst (true);
	int32 stage = 0;
	bool rangeSelected = false, shutAtFirst = false, openAfterRight = false;
	fromTheLoop ([&] {
		PopupSteps steps (150, [&] {
			DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
			if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
				return true;
			GtkWidget* selected = gtk_menu_shell_get_selected_item (GTK_MENU_SHELL (platform->getNative ()));
			GtkWidget* submenu = selected && GTK_IS_MENU_ITEM (selected) ? gtk_menu_item_get_submenu (GTK_MENU_ITEM (selected)) : nullptr;
			switch (stage++)
			{
				case 0: return true;
				case 5: // past GTK's delay before a submenu pops
					rangeSelected = submenu != nullptr;
					shutAtFirst = submenu && !gtk_widget_get_mapped (submenu);
					runTool ({"xdotool", "key", "Right"});
					return true;
				case 8:
					openAfterRight = submenu && gtk_widget_get_mapped (submenu);
					runTool ({"xdotool", "key", "Escape", "Escape"});
					return false;
				default: return stage < 20;
			}
		});
		EXPECT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
		int32 chosenTag = -1;
		menu->popup (UPoint (300, 300), -1, &chosenTag, UMenu::kNoMark, nullptr, nullptr);
	});
	EXPECT_TRUE (rangeSelected) << "the first enabled item, Range, is highlighted";
	EXPECT_TRUE (shutAtFirst) << "its submenu did not pop by itself";
	EXPECT_TRUE (openAfterRight) << "Right opens it";
	target->disabledTags.clear ();
	window->close ();
}

// On a drawn bar the letters underlined in a menu F10 opened are its
// items': a plain letter chooses its item at once, even one that is also
// another menu's letter; Alt with that letter, Right, or a letter no item
// of the open menu has, moves to the bar's other menu, whose letters then
// choose in turn.
TEST_F (DesktopMenuTest, AfterF10TheUnderlinedLettersChooseAndAltOpensTheOtherMenu)
{
	auto window = openShownWindow (URect (140, 140, 540, 440));
	auto bar = adoptPtr (new UMenuBar);
	auto* file = new UMenu (u"File");
	file->appendItem (u"About", 11, target.get ());
	file->appendItem (u"Appearance", 12, target.get ()); // Ap_pearance: the Project menu's letter too
	bar->addMenu (file);
	UMenu* project = addProjectMenuAndDrawnBar (bar.get (), window.get ());
	ASSERT_EQ (file->getItem (1)->getAccessKey (), u'p');
	ASSERT_EQ (project->getAccessKey (), u'P');
	ASSERT_EQ (project->getItem (1)->getAccessKey (), u'T');
	ASSERT_EQ (file->getAccessKey (), u'F');
	struct Case
	{
		std::vector<std::string> keys; // each typed once the menu before it shows
		std::vector<std::string> shown; // the menu open when each key is typed
		int32 chosenTag;
	};
	const Case cases[] = {
	    {{"p"}, {"File"}, 12},
	    {{"alt+p", "t"}, {"File", "Project"}, 22},
	    {{"Right", "t"}, {"File", "Project"}, 22},
	    {{"alt+p", "f", "p"}, {"File", "Project", "File"}, 12},
	};
	std::function<void (const Case&)> runCase;
	runCase = [&] (const Case& c) {
		SCOPED_TRACE (c.keys.front () + " " + std::to_string (c.keys.size ()));
		target->selected.clear ();
		EXPECT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
		std::vector<std::string> shown;
		size_t typed = 0;
		UMenu* last = nullptr;
		bool waited = false;
		PopupSteps steps (100, [&] {
			if (!target->selected.empty ())
				return false;
			UMenu* open = nullptr;
			for (UMenu* menu : {file, project})
				if (DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
				    platform && gtk_widget_get_mapped (platform->getNative ()))
					open = menu;
			if (!open || open == last || !std::exchange (waited, true))
				return true; // none new, or mapped: its first draw, then the key
			waited = false;
			last = open;
			shown.push_back (open->getTitle ().text8 ());
			if (typed < c.keys.size ())
				runTool ({"xdotool", "key", "--clearmodifiers", c.keys[typed++]});
			return true;
		});
		runTool ({"xdotool", "key", "F10"});
		EXPECT_TRUE (pumpUntil ([&] { return !target->selected.empty (); }, 8000));
		EXPECT_EQ (shown, c.shown);
		EXPECT_EQ (target->selected, std::vector<int32>{c.chosenTag});
		pumpFor (200);
	};
	fromTheLoop ([&] {
		for (const Case& c : cases)
			runCase (c);
	});
	window->close ();
}

// Right in a submenu on an item that opens no further submenu moves on to
// the bar's next menu, as Right does in the menu itself; the next menu's
// letters then choose.
TEST_F (DesktopMenuTest, RightInASubmenuMovesOnToTheBarsNextMenu)
{
	auto window = openShownWindow (URect (140, 140, 540, 440));
	auto bar = adoptPtr (new UMenuBar);
	auto* edit = new UMenu (u"Edit");
	auto* range = new UMenu (u"Range");
	range->appendItem (u"Split Range", 31, target.get ());
	edit->appendItem (range);
	edit->appendItem (u"Undo", 11, target.get ());
	bar->addMenu (edit);
	UMenu* project = addProjectMenuAndDrawnBar (bar.get (), window.get ());
	ASSERT_EQ (edit->getAccessKey (), u'E');
	ASSERT_EQ (project->getItem (1)->getAccessKey (), u'T');
	// A submenu shows as the native submenu of its item in the native menu
	// above it.
	auto mapped = [&] (UMenu* menu) {
		DesktopMenu* platform = DesktopMenu::fromPlatform ((menu == range ? edit : menu)->getPlatformMenu ());
		GtkWidget* native = platform ? platform->getNative () : nullptr;
		if (native && menu == range)
		{
			GtkWidget* selected = gtk_menu_shell_get_selected_item (GTK_MENU_SHELL (native));
			native = selected && GTK_IS_MENU_ITEM (selected) ? gtk_menu_item_get_submenu (GTK_MENU_ITEM (selected)) : nullptr;
		}
		return native && gtk_widget_get_mapped (native);
	};
	// Each key typed once the menu it is meant for shows and has drawn (a
	// step later): Right on Range opens it, Right in it moves on, the
	// Project menu's T chooses Tempo.
	const std::pair<UMenu*, const char*> keys[] = {{edit, "Right"}, {range, "Right"}, {project, "t"}};
	size_t typed = 0;
	bool waited = false;
	std::vector<std::string> shown;
	fromTheLoop ([&] {
		EXPECT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
		PopupSteps steps (100, [&] {
			if (!target->selected.empty () || typed == std::size (keys))
				return false;
			if (!mapped (keys[typed].first) || !std::exchange (waited, true))
				return true;
			waited = false;
			shown.push_back (keys[typed].first->getTitle ().text8 ());
			runTool ({"xdotool", "key", "--clearmodifiers", keys[typed++].second});
			return true;
		});
		runTool ({"xdotool", "key", "alt+e"}); // Edit opens on its first item, Range
		EXPECT_TRUE (pumpUntil ([&] { return !target->selected.empty (); }, 8000));
		pumpFor (200);
	});
	EXPECT_EQ (shown, (std::vector<std::string>{"Edit", "Range", "Project"}));
	EXPECT_EQ (target->selected, std::vector<int32>{22});
	window->close ();
}

// A popup offers its keys to the menu's listener first, with whether an
// item is highlighted: what the listener takes the popup ignores (the
// item's access key chooses nothing then), and the platform's cancel key
// (DesktopMenu::cancelPopups, asked from the listener) ends the popup with
// no choice; what it leaves, the popup takes (the access key chooses).
TEST_F (DesktopMenuTest, APopupOffersItsKeysToTheMenusListenerFirst)
{
	auto window = openShownWindow (URect (140, 140, 540, 440));
	auto* control = new UControl (URect (20, 30, 120, 50), u"button", nullptr, 0);
	window->addView (control);

	struct Listener : IMenuPopupKeys
	{
		std::vector<std::string> heard;
		bool onPopupKey (UMenu*, const UKeyCode& key, bool itemSelected) override
		{
			heard.push_back (std::string (1, char (key.character ? key.character : '#')) + (itemSelected ? "+" : "-"));
			if (key.character != u'e' || itemSelected)
				return false;
			UController::instance ()->postCancelKey ();
			return true;
		}
	} listener;
	struct Case
	{
		std::vector<std::string> keys;
		std::vector<std::string> heard;
		int32 chosenTag;
	};
	const Case cases[] = {
	    {{"e"}, {"e-"}, -1},
	    {{"Down", "e"}, {"#-", "e+"}, 11},
	};
	std::function<void (const Case&)> runCase;
	runCase = [&] (const Case& c) {
		SCOPED_TRACE (c.keys.size ());
		auto menu = adoptPtr (new UMenu (u"popup"));
		menu->appendItem (u"Edit Me", 11, target.get ());
		menu->appendItem (u"Two", 12, target.get ());
		menu->getItem (0)->setAccessKey (u'e');
		menu->setPopupKeys (&listener);
		listener.heard.clear ();
		target->selected.clear ();
		// The keys are typed once the popup shows (asked again until then).
		PopupSteps steps (100, [&] {
			DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
			if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
				return true;
			std::vector<std::string> argv {"xdotool", "key", "--delay", "100"};
			argv.insert (argv.end (), c.keys.begin (), c.keys.end ());
			runTool (argv);
			return false;
		});
		int32 chosenTag = -1;
		menu->popup (UPoint (300, 300), -1, &chosenTag, UMenu::kNoMark, nullptr, control);
		EXPECT_EQ (chosenTag, c.chosenTag);
		EXPECT_EQ (listener.heard, c.heard);
		EXPECT_EQ (target->selected, c.chosenTag >= 0 ? std::vector<int32>{c.chosenTag} : std::vector<int32>{});
	};
	fromTheLoop ([&] {
		for (const Case& c : cases)
			runCase (c);
	});
	window->close ();
}

TEST_F (DesktopMenuTest, APopupMarksThePathToTheCurrentValue)
{
	auto window = openShownWindow (URect (150, 150, 450, 350));
	auto* control = new UControl (URect (20, 30, 120, 50), u"button", nullptr, 0);
	window->addView (control);
	auto menu = adoptPtr (new UMenu (u"popup"));
	menu->appendItem (u"One", 11, target.get ());
	auto* more = new UMenu (u"More & More");
	more->appendItem (u"Deep", 21, target.get ());
	more->appendItem (u"Deeper", 22, target.get ());
	menu->appendItem (more);

	std::string boldTitle;
	bool pathSelected = false;
	bool seen = false;
	auto client = adoptPtr (new IdleClient);
	client->onIdle = [&] {
		if (std::exchange (seen, true))
			return;
		bool stepped = false;
		std::function<bool ()> step = [&] {
			DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
			if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
				return true; // not shown yet: again
			stepped = true;
			GtkWidget* item = platform->getNativeItem (more);
			GtkWidget* label = item ? gtk_bin_get_child (GTK_BIN (item)) : nullptr;
			if (label && gtk_label_get_use_markup (GTK_LABEL (label)))
				boldTitle = gtk_label_get_label (GTK_LABEL (label));
			pathSelected = gtk_menu_shell_get_selected_item (GTK_MENU_SHELL (platform->getNative ())) == item;
			gtk_menu_shell_cancel (GTK_MENU_SHELL (platform->getNative ()));
			return false;
		};
		guint source = g_timeout_add (
		    50, [] (gpointer data) -> gboolean { return (*static_cast<std::function<bool ()>*> (data)) () ? TRUE : FALSE; },
		    &step);
		int32 chosenTag = -1;
		EXPECT_LT (menu->popup (UPoint (0, 0), -1, &chosenTag, 22, nullptr, control), 0);
		if (!stepped)
			g_source_remove (source);
		UController::postQuit ();
	};
	scope->controller ().addIdleClient (client.get ());
	scope->platform ().run ();
	scope->controller ().removeIdleClient (client.get ());
	EXPECT_EQ (boldTitle, "<b>More &amp; More</b>");
	EXPECT_TRUE (pathSelected);
	window->close ();
}

// A popup's items without a target (an option menu's, answered through
// the menu's choice) keep the state their menu gave them; items with a
// target are asked as before.
TEST_F (DesktopMenuTest, APopupsItemsWithoutATargetKeepTheirOwnState)
{
	auto window = openShownWindow (URect (160, 160, 460, 360));
	auto* control = new UControl (URect (20, 30, 120, 50), u"button", nullptr, 0);
	window->addView (control);
	target->disabledTags = {13};
	auto menu = adoptPtr (new UMenu (u"popup"));
	UMenuItem* plain = menu->appendItem (u"Row Count", 1, nullptr);
	UMenuItem* greyed = menu->appendItem (u"Greyed", 2, nullptr);
	greyed->setEnabled (false);
	UMenuItem* asked = menu->appendItem (u"Asked", 12, target.get ());
	UMenuItem* refused = menu->appendItem (u"Refused", 13, target.get ());
	struct Case
	{
		UMenuItem* item;
		bool sensitive;
	};
	const Case cases[] = {{plain, true}, {greyed, false}, {asked, true}, {refused, false}};

	std::vector<int> shown; // -1: no native item
	bool seen = false;
	auto client = adoptPtr (new IdleClient);
	client->onIdle = [&] {
		if (std::exchange (seen, true))
			return;
		std::function<bool ()> step = [&] {
			DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
			if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
				return true; // not shown yet: again
			for (const Case& c : cases)
			{
				GtkWidget* item = platform->getNativeItem (c.item);
				shown.push_back (item ? (int)gtk_widget_get_sensitive (item) : -1);
			}
			gtk_menu_shell_cancel (GTK_MENU_SHELL (platform->getNative ()));
			return false;
		};
		guint source = g_timeout_add (
		    50, [] (gpointer data) -> gboolean { return (*static_cast<std::function<bool ()>*> (data)) () ? TRUE : FALSE; },
		    &step);
		int32 chosenTag = -1;
		menu->popup (UPoint (0, 0), -1, &chosenTag, UMenu::kNoMark, nullptr, control);
		if (shown.empty ())
			g_source_remove (source);
		UController::postQuit ();
	};
	scope->controller ().addIdleClient (client.get ());
	scope->platform ().run ();
	scope->controller ().removeIdleClient (client.get ());
	ASSERT_EQ (shown.size (), std::size (cases));
	for (size_t i = 0; i < shown.size (); i++)
		EXPECT_EQ (shown[i], (int)cases[i].sensitive) << "item " << i;
	window->close ();
}

TEST_F (DesktopMenuTest, ChangesAfterItemsCameAndWentReachTheChangedItemsNativeItem)
{
	auto window = openShownWindow (URect (160, 160, 460, 360));
	auto* menu = new UMenu (u"Things");
	UCommandMenuItem* a = menu->appendItem (u"A", 1, target.get ());
	UCommandMenuItem* b = menu->appendItem (u"B", 2, target.get (), UMenuItem::kHidden);
	UCommandMenuItem* c = menu->appendItem (u"C", 3, target.get ());
	UCommandMenuItem* d = menu->appendItem (u"D", 4, target.get ());
	auto bar = adoptPtr (new UMenuBar);
	bar->appendMenu (menu);
	window->setMenuBar (bar.get ());
	DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
	ASSERT_NE (platform, nullptr);
	EXPECT_EQ (nativeTitles (platform->getNative ()), "A|C|D");

	// Items come in front and go while B stays hidden (no native item): the
	// model's positions and the native ones differ.
	menu->insertItem (u"Z", 9, target.get (), 0, 0);
	menu->removeItem (a);
	EXPECT_EQ (nativeTitles (platform->getNative ()), "Z|C|D");

	struct Case
	{
		std::function<void ()> change;
		std::string titles;
	};
	const Case cases[] = {
	    {[&] { c->setTitle (u"C2"); }, "Z|C2|D"},
	    {[&] { d->setTitle (u"D2"); }, "Z|C2|D2"},
	    {[&] { b->setHidden (false); }, "Z|B|C2|D2"},
	    {[&] { b->setTitle (u"B2"); }, "Z|B2|C2|D2"},
	    {[&] { d->setTitle (u"D3"); }, "Z|B2|C2|D3"},
	};
	for (const Case& k : cases)
	{
		k.change ();
		EXPECT_EQ (nativeTitles (platform->getNative ()), k.titles);
	}
	b->setHidden (true);
	EXPECT_EQ (nativeTitles (platform->getNative ()), "Z|C2|D3");
	d->setChecked (true);
	c->setEnabled (false);
	EXPECT_TRUE (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (platform->getNativeItem (d))));
	EXPECT_FALSE (gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (platform->getNativeItem (c))));
	EXPECT_FALSE (gtk_widget_get_sensitive (platform->getNativeItem (c)));
	EXPECT_TRUE (gtk_widget_get_sensitive (platform->getNativeItem (d)));
	window->setMenuBar (nullptr);
	window->close ();
}

// An Edit menu of a window with the standard Undo ("Undo Paint", tag 5)
// and Redo (tag 6, disabled by the target) items, read back as it opens.
struct UndoEditMenu
{
	UMenu* edit = nullptr;
	UCommandMenuItem* undo = nullptr;
	UCommandMenuItem* redo = nullptr;
	UCommandMenuItem* selectAll = nullptr; ///< tag 7
	UCommandMenuItem* cut = nullptr;       ///< tag 8
	UCommandMenuItem* paste = nullptr;     ///< tag 9
	UCommandMenuItem* erase = nullptr;     ///< "Delete", tag 10
	IPtr<UMenuBar> bar;
	DesktopMenu* nativeBar = nullptr;
	DesktopMenu* editMenu = nullptr;

	/** Puts the menu on the window's bar and the window on screen. */
	void open (uitest::TestWindow* window, NativeMenuTarget* target)
	{
		edit = new UMenu (u"Edit");
		undo = edit->appendItem (u"Undo Paint", 5, target);
		undo->setName ("kUndoMenuItem");
		redo = edit->appendItem (u"Redo", 6, target);
		redo->setName ("kRedoMenuItem");
		selectAll = edit->appendItem (u"Select All", 7, target);
		selectAll->setName ("kSelectAllMenuItem");
		cut = edit->appendItem (u"Cut", 8, target);
		cut->setName ("kCutMenuItem");
		paste = edit->appendItem (u"Paste", 9, target);
		paste->setName ("kPasteMenuItem");
		erase = edit->appendItem (u"Delete", 10, target);
		erase->setName ("kDeleteMenuItem");
		target->disabledTags = {6};
		bar = adoptPtr (new UMenuBar);
		bar->appendMenu (edit);
		window->setMenuBar (bar.get ());
		ASSERT_TRUE (openOnScreen (window, true));
		nativeBar = DesktopMenu::fromPlatform (bar->getPlatformMenu ());
		editMenu = DesktopMenu::fromPlatform (edit->getPlatformMenu ());
		ASSERT_TRUE (nativeBar && editMenu);
		ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_allocated_height (nativeBar->getNative ()) > 1; }));
	}
	/** Opens the menu, which validates its items. */
	void show ()
	{
		ASSERT_EQ (clickAt (rootCentre (nativeBar->getNativeItem (edit))), 0);
		ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (editMenu->getNative ()); }));
		pumpFor (100);
	}
	/** The title and state an item shows, "(off)" for a disabled one. */
	std::string state (UMenuItem* item) const
	{
		GtkWidget* native = editMenu->getNativeItem (item);
		return nativeLabel (native) + (gtk_widget_get_sensitive (native) ? "" : " (off)");
	}
	void close ()
	{
		runTool ({"xdotool", "key", "Escape"});
		ASSERT_TRUE (pumpUntil ([&] { return !gtk_widget_get_mapped (editMenu->getNative ()); }));
		// Away from the bar: a synced move to where the pointer already is
		// waits for a motion that never comes.
		runTool ({"xdotool", "mousemove", "0", "0"});
	}
};

/** A document window with a platform control and the Edit menu on
 * screen; a text editor over "take" is made for the control afterwards. */
struct EditorWindow
{
	IPtr<uitest::TestWindow> window;
	UPlatformControl* control = nullptr;
	UndoEditMenu menu;
	IPtr<CocoaTextEditor> editor;

	EditorWindow (const char16* title, NativeMenuTarget* target)
	: window (IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (160, 160, 560, 460),
	                                                                    UWindow::kWindowStyle, title,
	                                                                    UWindow::kDocumentWindow)))
	{
		control = new UPlatformControl (URect (20, 20, 320, 220), u"Notes", nullptr, 0);
		control->setWantsFocus (true);
		window->addView (control);
		menu.open (window.get (), target);
	}
	void makeEditor ()
	{
		editor = IPtr<CocoaTextEditor>::adopt (new CocoaTextEditor (control, Rect (20, 20, 320, 220)));
		editor->setText (u"take", true);
		pumpFor (100);
	}
	std::u16string text () const
	{
		Buffer buffer (0u);
		editor->getText (buffer, true);
		return std::u16string (static_cast<const char16*> (buffer.getAddress ()));
	}
};

// A popup of ours takes the keyboard grab over its window, and GTK tells
// the window it is no longer active while the popup shows: the window
// stays the active one for the framework, so the item chosen acts with its
// window active (the project window's drawn menu bar pops its menus so, and
// Undo chosen there undid nothing: no window's history was current). Once
// the popup has gone, the window follows GTK again.
TEST_F (DesktopMenuTest, AWindowStaysActiveWhileItsPopupShowsAndTheChoiceActs)
{
	auto window = openShownWindow (URect (150, 150, 450, 350));
	ASSERT_TRUE (openOnScreen (window.get (), true));
	UDesktop* desktop = UDesktop::instance ();
	ASSERT_TRUE (pumpUntil ([&] { return desktop->getActiveWindow () == window.get (); }, kFocusWaitMs));
	auto* control = new UControl (URect (20, 30, 120, 50), u"button", nullptr, 0);
	control->setWantsFocus (true);
	window->addView (control);
	desktop->setFocusView (control);
	ASSERT_EQ (desktop->getFocusView (), control);
	auto menu = adoptPtr (new UMenu (u"popup"));
	menu->appendItem (u"One", 11, target.get ());
	menu->appendItem (u"Two", 12, target.get ());

	std::vector<UWindow*> activeWhileShown;
	std::vector<bool> applicationActiveWhileShown;
	std::vector<UView*> focusWhileShown;
	UWindow* activeAfter = nullptr;
	fromTheLoop ([&] {
		PopupSteps steps (100, [&] {
			DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
			if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
				return true; // not shown yet: again
			// The grab's loss of activation told (or not) first.
			pumpFor (200);
			activeWhileShown.push_back (desktop->getActiveWindow ());
			applicationActiveWhileShown.push_back (UController::instance ()->isApplicationActive ());
			focusWhileShown.push_back (desktop->getFocusView ());
			EXPECT_EQ (clickAt (rootCentre (platform->getNativeItem (menu->getItem (0)))), 0);
			return false;
		});
		UMenuItem* chosen = nullptr;
		menu->popup (UPoint (300, 300), -1, nullptr, UMenu::kNoMark, &chosen, control);
		activeAfter = desktop->getActiveWindow ();
		if (chosen)
			chosen->select (); // as the drawn menu bar does once its popup has gone
		// Settled, the framework's active window is GTK's again.
		DesktopWindow* platform = platformOf (window.get ());
		ASSERT_NE (platform, nullptr);
		EXPECT_TRUE (pumpUntil ([&] {
			return (desktop->getActiveWindow () == window.get ()) ==
			       (gtk_window_is_active (GTK_WINDOW (platform->getWidget ())) != 0);
		}));
	});
	EXPECT_EQ (activeWhileShown, (std::vector<UWindow*>{window.get ()})) << "the popup showing";
	EXPECT_EQ (applicationActiveWhileShown, (std::vector<bool>{true})) << "the application in front";
	EXPECT_EQ (focusWhileShown, (std::vector<UView*>{control})) << "the focus kept";
	EXPECT_EQ (activeAfter, window.get ()) << "the popup gone";
	EXPECT_EQ (target->selected, (std::vector<int32>{11}));
	EXPECT_EQ (target->activeAtSelect, (std::vector<UWindow*>{window.get ()})) << "the choice acted with the window active";
	window->close ();
}

TEST_F (DesktopMenuTest, UndoAndRedoShowAndTakeTheFocusedTextEditorsOwnHistory)
{
	EditorWindow notes (u"notes", target.get ());
	ASSERT_FALSE (HasFatalFailure ());
	auto& window = notes.window;
	UndoEditMenu& menu = notes.menu;
	UCommandMenuItem* undo = menu.undo;
	UCommandMenuItem* redo = menu.redo;
	notes.makeEditor ();
	auto& editor = notes.editor;
	auto text = [&] { return notes.text (); };

	// Without the editor's focus the framework items are shown as they are.
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo Paint");
	EXPECT_EQ (menu.state (redo), "Redo (off)");
	menu.close ();

	// The focused editor answers: nothing to undo yet, then its typing.
	editor->takeFocus ();
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_has_focus (editor->getTextView ()); }, kFocusWaitMs));
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo (off)");
	EXPECT_EQ (menu.state (redo), "Redo (off)");
	menu.close ();
	runTool ({"xdotool", "type", "s"});
	ASSERT_TRUE (pumpUntil ([&] { return text () == u"takes"; }));
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo Typing");
	EXPECT_EQ (menu.state (redo), "Redo (off)");
	EXPECT_EQ (undo->getTitle (), String (u"Undo Paint")) << "the framework item keeps its own title";

	// Choosing the items undoes and redoes in the editor, not the target.
	ASSERT_EQ (clickAt (rootCentre (menu.editMenu->getNativeItem (undo))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return text () == u"take"; }));
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo (off)");
	EXPECT_EQ (menu.state (redo), "Redo Typing");
	ASSERT_EQ (clickAt (rootCentre (menu.editMenu->getNativeItem (redo))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return text () == u"takes"; }));
	EXPECT_TRUE (target->selected.empty ());

	// Focus back on the content: the framework items again, and their target.
	editor->releaseFocus ();
	ASSERT_TRUE (pumpUntil ([&] { return !gtk_widget_has_focus (editor->getTextView ()); }, kFocusWaitMs));
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo Paint");
	EXPECT_EQ (menu.state (redo), "Redo (off)");
	ASSERT_EQ (clickAt (rootCentre (menu.editMenu->getNativeItem (undo))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return !target->selected.empty (); }));
	EXPECT_EQ (target->selected, (std::vector<int32>{5}));
	EXPECT_EQ (text (), u"takes");

	editor = nullptr;
	window->setMenuBar (nullptr);
	window->close ();
}

// The standard clipboard, delete and select-all items act on the focused
// text editor (enabled whatever their target says) and reach their target
// only without it.
TEST_F (DesktopMenuTest, EditItemsActOnTheFocusedTextEditor)
{
	EditorWindow clips (u"clips", target.get ());
	ASSERT_FALSE (HasFatalFailure ());
	auto& window = clips.window;
	UndoEditMenu& menu = clips.menu;
	target->disabledTags = {6, 8, 9};
	clips.makeEditor ();
	auto& editor = clips.editor;
	auto text = [&] { return clips.text (); };
	auto choose = [&] (UMenuItem* item) {
		menu.show ();
		ASSERT_EQ (clickAt (rootCentre (menu.editMenu->getNativeItem (item))), 0);
	};

	// Without the editor's focus the target decides and is told.
	menu.show ();
	EXPECT_EQ (menu.state (menu.cut), "Cut (off)");
	EXPECT_EQ (menu.state (menu.selectAll), "Select All");
	ASSERT_EQ (clickAt (rootCentre (menu.editMenu->getNativeItem (menu.selectAll))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return !target->selected.empty (); }));
	EXPECT_EQ (target->selected, (std::vector<int32>{7}));
	target->selected.clear ();

	editor->takeFocus ();
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_has_focus (editor->getTextView ()); }, kFocusWaitMs));
	menu.show ();
	EXPECT_EQ (menu.state (menu.cut), "Cut");
	EXPECT_EQ (menu.state (menu.paste), "Paste");
	menu.close ();
	choose (menu.selectAll);
	choose (menu.cut);
	ASSERT_TRUE (pumpUntil ([&] { return text ().empty (); }));
	choose (menu.paste);
	ASSERT_TRUE (pumpUntil ([&] { return text () == u"take"; }));
	choose (menu.selectAll);
	choose (menu.erase);
	ASSERT_TRUE (pumpUntil ([&] { return text ().empty (); }));
	EXPECT_TRUE (target->selected.empty ()) << "the target heard none of them";

	editor = nullptr;
	window->setMenuBar (nullptr);
	window->close ();
}

TEST_F (DesktopMenuTest, UndoAndRedoShowAndTakeTheFocusedTextFieldsOwnHistory)
{
	auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (
	    URect (160, 160, 560, 460), UWindow::kWindowStyle, u"fields", UWindow::kDocumentWindow));
	auto* control = new UTextEdit (URect (20, 20, 220, 40), 0, u"take", nullptr);
	window->addView (control);
	UndoEditMenu menu;
	menu.open (window.get (), target.get ());
	ASSERT_FALSE (HasFatalFailure ());
	UCommandMenuItem* undo = menu.undo;
	UCommandMenuItem* redo = menu.redo;

	auto field = [&] { return static_cast<CocoaTextEdit*> (control->getEditor ()); };
	auto entryText = [&] {
		CocoaTextEdit* f = field ();
		return std::string (f && f->getEntry () ? gtk_entry_get_text (GTK_ENTRY (f->getEntry ())) : "<none>");
	};

	// Editing in place: the field's own history answers, nothing to undo
	// yet, then its typing.
	UPoint p (control->getWidth () / 2, control->getHeight () / 2);
	control->localToScreen (p);
	runTool ({"xdotool", "mousemove", std::to_string (p.x), std::to_string (p.y), "click", "1"});
	ASSERT_TRUE (pumpUntil ([&] { return field () && gtk_widget_has_focus (field ()->getEntry ()); }, kFocusWaitMs));
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo (off)");
	EXPECT_EQ (menu.state (redo), "Redo (off)");
	menu.close ();
	ASSERT_TRUE (field () && gtk_widget_has_focus (field ()->getEntry ()));
	runTool ({"xdotool", "key", "End"});
	runTool ({"xdotool", "type", "s"});
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "takes"; }));
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo Typing");
	EXPECT_EQ (menu.state (redo), "Redo (off)");
	EXPECT_EQ (undo->getTitle (), String (u"Undo Paint")) << "the framework item keeps its own title";

	// Choosing the items undoes and redoes in the field, not the target.
	ASSERT_EQ (clickAt (rootCentre (menu.editMenu->getNativeItem (undo))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "take"; }));
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo (off)");
	EXPECT_EQ (menu.state (redo), "Redo Typing");
	ASSERT_EQ (clickAt (rootCentre (menu.editMenu->getNativeItem (redo))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "takes"; }));
	EXPECT_TRUE (target->selected.empty ());

	// The edit ended: the framework items again, and their target.
	ASSERT_TRUE (field () && gtk_widget_has_focus (field ()->getEntry ()));
	runTool ({"xdotool", "key", "Escape"});
	ASSERT_TRUE (pumpUntil ([&] { return control->getEditor () == nullptr; }));
	menu.show ();
	EXPECT_EQ (menu.state (undo), "Undo Paint");
	EXPECT_EQ (menu.state (redo), "Redo (off)");
	ASSERT_EQ (clickAt (rootCentre (menu.editMenu->getNativeItem (undo))), 0);
	ASSERT_TRUE (pumpUntil ([&] { return !target->selected.empty (); }));
	EXPECT_EQ (target->selected, (std::vector<int32>{5}));

	window->setMenuBar (nullptr);
	window->close ();
}

} // namespace

// A popup's separator shows as a line between its neighbours, as in the
// bar's menus: shown, in a row of its own, drawn in a colour that stands
// off the menu's background in the dark appearance too, where the row below
// it is highlighted (the current entry an option menu opens on). An option menu's items have no
// target (the choice answers through the menu), its separator neither.
TEST_F (DesktopMenuTest, APopupsSeparatorIsDrawnAsALineBetweenItsNeighbours)
{
	// The program's dark appearance, where the theme's line was unseen;
	// the setting is given back.
	GtkSettings* settings = gtk_settings_get_default ();
	gboolean wasDark = FALSE;
	g_object_get (settings, "gtk-application-prefer-dark-theme", &wasDark, nullptr);
	g_object_set (settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
	struct GiveBack
	{
		GtkSettings* settings;
		gboolean dark;
		~GiveBack () { g_object_set (settings, "gtk-application-prefer-dark-theme", dark, nullptr); }
	} giveBack{settings, wasDark};
	auto window = openShownWindow (URect (170, 170, 470, 420));
	auto* control = new UControl (URect (20, 30, 120, 50), u"button", nullptr, 0);
	window->addView (control);
	auto menu = adoptPtr (new UMenu (nullptr, UMenuItem::kNoAccessKeys));
	menu->appendItem (u"No Bus", 0, nullptr);
	UMenuItem* line = menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	menu->appendItem (u"In 1", 1, nullptr);
	menu->appendItem (u"In 2", 2, nullptr);

	std::string titles;
	bool lineShown = false;
	int gapAcross = -1; // from No Bus's top to In 1's
	int rowHeight = -1; // from In 1's top to In 2's
	int contrast = -1;  // the line's pixel against the row above's background
	// The popup is read once it has drawn itself: mapped is not yet laid
	// out on a loaded machine, and a popup drawn before its layout gives a
	// blank picture (no line, no background) rather than what shows.
	bool drawn = false;
	GtkWidget* drawnTop = nullptr;
	gulong drawnHandler = 0;
	popupWithStep (menu.get (), control, 1, [&] {
		DesktopMenu* platform = DesktopMenu::fromPlatform (menu->getPlatformMenu ());
		if (!platform || !gtk_widget_get_mapped (platform->getNative ()))
			return true; // not shown yet: again
		if (!drawnTop)
		{
			drawnTop = gtk_widget_get_toplevel (platform->getNative ());
			drawnHandler = g_signal_connect_after (
			    drawnTop, "draw", G_CALLBACK (+[] (GtkWidget*, cairo_t*, gpointer data) -> gboolean {
				    *static_cast<bool*> (data) = true;
				    return FALSE;
			    }),
			    &drawn);
			gtk_widget_queue_draw (drawnTop);
		}
		if (!drawn)
			return true; // not drawn yet: again
		g_signal_handler_disconnect (drawnTop, drawnHandler);
		titles = nativeTitles (platform->getNative ());
		const std::vector<GtkWidget*> rows = nativeChildren (platform->getNative ());
		GtkWidget* native = platform->getNativeItem (line);
		if (native && rows.size () == 4)
		{
			lineShown = gtk_widget_get_visible (native) && gtk_widget_get_mapped (native);
			GtkWidget* top = gtk_widget_get_toplevel (native);
			auto topOf = [top] (GtkWidget* w) {
				gint x = 0;
				gint y = 0;
				gtk_widget_translate_coordinates (w, top, 0, 0, &x, &y);
				return std::pair<int, int>{x, y};
			};
			gapAcross = topOf (rows[2]).second - topOf (rows[0]).second;
			rowHeight = topOf (rows[3]).second - topOf (rows[2]).second;
			// The popup drawn as it shows, the line's middle row read.
			const int width = gtk_widget_get_allocated_width (top);
			const int height = gtk_widget_get_allocated_height (top);
			cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
			cairo_t* cr = cairo_create (surface);
			gtk_widget_draw (top, cr);
			cairo_destroy (cr);
			cairo_surface_flush (surface);
			auto grey = [&] (int x, int y) {
				const unsigned char* data = cairo_image_surface_get_data (surface);
				auto pixel = *reinterpret_cast<const uint32_t*> (data + y * cairo_image_surface_get_stride (surface) + x * 4);
				return (int)(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
			};
			const auto [x, y] = topOf (native);
			const int across = x + gtk_widget_get_allocated_width (native) - 8;
			const int middle = y + gtk_widget_get_allocated_height (native) / 2;
			if (across > 0 && across < width && middle > 12 && middle < height)
				contrast = std::abs (grey (across, middle) - grey (across, topOf (rows[0]).second + 3));
			cairo_surface_destroy (surface);
		}
		gtk_menu_shell_cancel (GTK_MENU_SHELL (platform->getNative ()));
		return false;
	});
	EXPECT_EQ (titles, "No Bus|-|In 1|In 2");
	EXPECT_TRUE (lineShown);
	EXPECT_GT (gapAcross, rowHeight) << "the separator has a row of its own between No Bus and In 1";
	EXPECT_GE (contrast, 24) << "the line stands off the menu's background";
	window->close ();
}
