// The desktop's text field on a real display (skips without one): a
// UTextEdit edits in place in a GtkEntry laid over it; keys from xdotool
// reach the control first, the entry types the rest, changes are reported
// once after the pause, Return commits and Escape discards, secure fields
// the same; our own undo.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/linux/desktop/cocoatextedit.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/umodaldialog.h"
#include "values/ustringvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtk/gtk.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using namespace desktoptest;

class FieldCommitTarget : public CmObject
{
public:
	std::vector<std::string> commits;
	void updateFrom (CmObject* sender, int32) override
	{
		auto* value = FCast<UValue> (sender);
		if (!value)
			return;
		String text;
		value->toString (text);
		text.toMultiByte (65001);
		commits.push_back (text.text8 () ? text.text8 () : "");
	}
};

// Tells the rectangle the control asks the field for.
struct ExposedTextEdit : UTextEdit
{
	using UTextEdit::UTextEdit;
	using UTextEdit::computeEditRect;
};

struct TextFieldTest : ::testing::Test
{
	std::unique_ptr<DesktopScope> scope;
	IPtr<uitest::TestWindow> window;
	IPtr<FieldCommitTarget> target;
	IPtr<UStringValue> value;
	ExposedTextEdit* edit = nullptr;
	UTextEdit* other = nullptr;

	void SetUp () override
	{
		DESKTOP_TEST_NEEDS_DISPLAY ();
		scope = std::make_unique<DesktopScope> ();
		UpdateHandler::instance ();
		target = IPtr<FieldCommitTarget>::adopt (new FieldCommitTarget);
		value = IPtr<UStringValue>::adopt (new UStringValue);
		value->fromString (u"take");
		value->setTarget (target.get (), 7, false);
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
		window = nullptr;
		scope.reset ();
	}
	void open (uint32 style)
	{
		window = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (URect (100, 100, 400, 250), UWindow::kWindowStyle, u"fields"));
		edit = new ExposedTextEdit (URect (20, 20, 220, 40), style, value.get (), nullptr);
		other = new UTextEdit (URect (20, 60, 220, 80), 0, u"other", nullptr);
		window->addView (edit);
		window->addView (other);
		ASSERT_TRUE (openOnScreen (window.get (), true));
		target->commits.clear ();
	}
	CocoaTextEdit* field () const
	{
		IPlatformTextEdit* editor = edit ? edit->getEditor () : nullptr;
		return editor ? static_cast<CocoaTextEdit*> (editor) : nullptr;
	}
	std::string entryText () const
	{
		CocoaTextEdit* f = field ();
		return f && f->getEntry () ? gtk_entry_get_text (GTK_ENTRY (f->getEntry ())) : "<none>";
	}
	void clickOn (UView* view)
	{
		UPoint p (view->getWidth () / 2, view->getHeight () / 2);
		view->localToScreen (p);
		runTool ({"xdotool", "mousemove", std::to_string (p.x), std::to_string (p.y), "click", "1"});
	}
	void startEditing ()
	{
		clickOn (edit);
		ASSERT_TRUE (pumpUntil ([&] { return field () && gtk_widget_has_focus (field ()->getEntry ()); }));
	}
	void keys (std::vector<std::string> args)
	{
		args.insert (args.begin (), "xdotool");
		runTool (args);
	}
	std::string valueText () const
	{
		String text;
		value->toString (text);
		text.toMultiByte (65001);
		return text.text8 () ? text.text8 () : "";
	}
};

} // namespace

TEST_F (TextFieldTest, TheEntryLiesOverTheControlTypesAndReportsChangesOnceAfterThePause)
{
	open (0);
	// A text colour of the control's own, which no desktop theme has.
	UFont own (edit->getTextFont ());
	own.setColor (UColor (uint32 (0xFFCC2211)));
	edit->setFont (own);
	startEditing ();
	CocoaTextEdit* f = field ();
	GtkWidget* entry = f->getEntry ();
	EXPECT_EQ (entryText (), "take");
	int32 start = -1, end = -1;
	ASSERT_TRUE (f->getSelection (start, end));
	EXPECT_EQ (start, 0);
	EXPECT_EQ (end, 4) << "the whole text selected";

	// Over the control: 2 pixels wider on each side, centred on its line.
	Rect expected;
	edit->computeEditRect (expected);
	DesktopWindow* platform = platformWindowOf (window.get ());
	// GTK lays the entry out on a later turn of its loop (on a loaded
	// machine after the focus arrived): its place is read once it has one.
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_allocated_width (entry) > 1; }));
	gint x = 0, y = 0;
	ASSERT_TRUE (gtk_widget_translate_coordinates (entry, platform->getContentView (), 0, 0, &x, &y));
	const int32 width = gtk_widget_get_allocated_width (entry), height = gtk_widget_get_allocated_height (entry);
	EXPECT_EQ (x, expected.left - 2);
	EXPECT_EQ (width, expected.getWidth () + 4);
	EXPECT_LE (std::abs (y + height / 2 - (expected.top + expected.bottom) / 2), 1);
	EXPECT_LE (height, 30) << "no taller than the line needs";
	// In the control's own text colour, not the desktop theme's.
	GdkRGBA shown {};
	gtk_style_context_get_color (gtk_widget_get_style_context (entry), gtk_widget_get_state_flags (entry), &shown);
	const uint32 wanted = edit->getTextFont ().getColor ().getARGB ();
	EXPECT_EQ (std::lround (shown.red * 255), long ((wanted >> 16) & 0xFF));
	EXPECT_EQ (std::lround (shown.green * 255), long ((wanted >> 8) & 0xFF));
	EXPECT_EQ (std::lround (shown.blue * 255), long (wanted & 0xFF));

	keys ({"type", "--delay", "20", "abc"});
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "abc"; }));
	pumpFor (450);
	EXPECT_EQ (f->countChangeReports (), 1) << "three keys within the pause: one report";
	keys ({"type", "--delay", "20", "d"});
	keys ({"key", "BackSpace"});
	pumpFor (450);
	EXPECT_EQ (entryText (), "abc");
	EXPECT_EQ (f->countChangeReports (), 1) << "typed and deleted within the pause: none";
	EXPECT_TRUE (target->commits.empty ()) << "without immediate the value waits for the commit";

	// setSelection beyond the text changes nothing; within it selects.
	f->setSelection (2, 5);
	ASSERT_TRUE (f->getSelection (start, end));
	EXPECT_EQ (end - start, 0);
	f->setSelection (1, 3);
	ASSERT_TRUE (f->getSelection (start, end));
	EXPECT_EQ (start, 1);
	EXPECT_EQ (end, 3);

	keys ({"key", "Return"});
	ASSERT_TRUE (pumpUntil ([&] { return edit->getEditor () == nullptr; }));
	EXPECT_EQ (valueText (), "abc");
	EXPECT_EQ (target->commits, (std::vector<std::string>{"abc"}));
	EXPECT_TRUE (gtk_widget_has_focus (platform->getContentView ())) << "the focus went back to the content";
}

// The field shows what is typed: its style switches the font's contextual
// alternates off, as the drawn text does (the skin's font drew "9x4" as
// "9×4"); its layout carries that feature (a style GTK refused left none).
TEST_F (TextFieldTest, TheFieldShowsTheCharactersTyped)
{
	open (0);
	startEditing ();
	PangoLayout* layout = gtk_entry_get_layout (GTK_ENTRY (field ()->getEntry ()));
	ASSERT_TRUE (layout);
	std::string features;
	PangoAttrList* list = pango_layout_get_attributes (layout);
	GSList* attributes = list ? pango_attr_list_get_attributes (list) : nullptr; // copies
	for (GSList* item = attributes; item; item = item->next)
	{
		auto* attribute = static_cast<PangoAttribute*> (item->data);
		if (attribute->klass->type == PANGO_ATTR_FONT_FEATURES)
			features = reinterpret_cast<PangoAttrFontFeatures*> (attribute)->features;
		pango_attribute_destroy (attribute);
	}
	g_slist_free (attributes);
	EXPECT_EQ (features, "calt=0");
}

TEST_F (TextFieldTest, ReturnEscapeAndTabReachTheControlInPlainAndSecureFields)
{
	struct Case
	{
		const char* name;
		uint32 style;
		const char* key;
		bool committed; // "xy" reached the value
		bool editing;   // still editing afterwards (in some field)
	};
	const Case cases[] = {
	    {"plain return", 0, "Return", true, false},
	    {"plain escape", 0, "Escape", false, false},
	    {"secure return", UTextEdit::kSecure, "Return", true, false},
	    {"secure escape", UTextEdit::kSecure, "Escape", false, false},
	    {"secure tab", UTextEdit::kSecure, "Tab", true, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		value->fromString (u"take");
		open (c.style);
		startEditing ();
		EXPECT_EQ (gtk_entry_get_visibility (GTK_ENTRY (field ()->getEntry ())), (c.style & UTextEdit::kSecure) == 0);
		keys ({"type", "--delay", "20", "xy"});
		ASSERT_TRUE (pumpUntil ([&] { return entryText () == "xy"; }));
		if (c.style & UTextEdit::kSecure)
		{
			pumpFor (450);
			EXPECT_EQ (field ()->countChangeReports (), 1) << "a secure field reports its changes too";
		}
		keys ({"key", c.key});
		ASSERT_TRUE (pumpUntil ([&] { return edit->getEditor () == nullptr; }));
		EXPECT_EQ (valueText (), c.committed ? "xy" : "take");
		if (c.editing)
		{
			// Tab moved the framework's focus on, never GTK's.
			EXPECT_TRUE (pumpUntil ([&] { return other->isEditing (); }));
		}
		window->doClose ();
		pumpFor (50);
	}
}

TEST_F (TextFieldTest, UndoAndRedoAreTheFieldsOwn)
{
	open (0);
	startEditing ();
	keys ({"type", "--delay", "20", "ab"});
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "ab"; }));
	keys ({"key", "ctrl+z"});
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "a"; }));
	keys ({"key", "ctrl+z"});
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "take"; })) << "back to the text the edit began with";
	EXPECT_FALSE (field ()->canUndo ());
	keys ({"key", "ctrl+shift+z"});
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "a"; }));
	keys ({"key", "ctrl+y"});
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "ab"; }));
	pumpFor (450);
	EXPECT_EQ (field ()->countChangeReports (), 1);
	keys ({"key", "Escape"});
	ASSERT_TRUE (pumpUntil ([&] { return edit->getEditor () == nullptr; }));
	EXPECT_EQ (valueText (), "take");
}

TEST_F (TextFieldTest, AFieldInAChildWindowLiesOverItsControlAndKeepsTheKeys)
{
	// A child window (a widget in its host's content) at 30, 40 in a host,
	// a field in it.
	window = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 100, 400, 250), UWindow::kWindowStyle, u"host"));
	ASSERT_TRUE (openOnScreen (window.get (), true));
	auto child = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (30, 40, 270, 110), 0, u"child", UWindow::kChildWindow));
	edit = new ExposedTextEdit (URect (10, 10, 210, 30), 0, value.get (), nullptr);
	child->addView (edit);
	window->addChildWindow (child.get ());
	child->open ();
	ASSERT_NE (child->getPlatformWindow (), nullptr);
	child->getPlatformWindow ()->setWindowRect (Point (30, 40), Point (240, 70));
	pumpFor (300);
	auto* own = static_cast<DesktopWindow*> (static_cast<CocoaBaseWindow*> (child->getPlatformWindow ()));
	DesktopWindow* host = platformWindowOf (window.get ());
	ASSERT_NE (own, host);

	startEditing ();
	GtkWidget* entry = field ()->getEntry ();
	EXPECT_EQ (CocoaTextEdit::focusedIn (own), field ()) << "the child's field, found by the focus of its toplevel";
	EXPECT_EQ (CocoaTextEdit::focusedIn (host), field ()) << "the host's keys reach it";

	// Over the control, where the child lies in the host.
	Rect expected;
	edit->computeEditRect (expected);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_allocated_width (entry) > 1; }));
	gint x = 0, y = 0;
	ASSERT_TRUE (gtk_widget_translate_coordinates (entry, own->getContentView (), 0, 0, &x, &y));
	EXPECT_EQ (x, expected.left - 2);
	EXPECT_LE (std::abs (y + gtk_widget_get_allocated_height (entry) / 2 - (expected.top + expected.bottom) / 2), 1);

	// Digits, the minus and the point reach the field, not the window's
	// key commands.
	keys ({"type", "--delay", "20", "--", "-12.5"});
	ASSERT_TRUE (pumpUntil ([&] { return entryText () == "-12.5"; })) << entryText ();
	keys ({"key", "Return"});
	ASSERT_TRUE (pumpUntil ([&] { return edit->getEditor () == nullptr; }));
	EXPECT_EQ (valueText (), "-12.5");
	child->doClose ();
	pumpFor (100);
}

// A double click on a field that a click opens: the first press makes the
// entry under the pointer, the second lands on it. The whole text stays
// selected, so what is typed replaces it instead of going into it. (The
// desktop's double-click time made long for the test: the two clicks come
// one after the other on a busy machine too.)
TEST_F (TextFieldTest, ADoubleClickThatOpensTheFieldKeepsTheWholeTextSelected)
{
	open (0);
	struct LongDoubleClick
	{
		GtkSettings* settings = gtk_settings_get_default ();
		gint before = 400;
		LongDoubleClick ()
		{
			g_object_get (settings, "gtk-double-click-time", &before, nullptr);
			g_object_set (settings, "gtk-double-click-time", 60000, nullptr);
		}
		~LongDoubleClick () { g_object_set (settings, "gtk-double-click-time", before, nullptr); }
	} longer;
	startEditing ();
	clickOn (edit);
	// The keys come after the second press: typed over the whole text, or,
	// had the press put the cursor into it, into the text.
	keys ({"type", "--delay", "20", "mix"});
	EXPECT_TRUE (pumpUntil ([&] { return entryText ().find ('x') != std::string::npos; }));
	pumpUntil ([&] { return entryText () == "mix"; });
	EXPECT_EQ (entryText (), "mix");
}

// A dialog from a skin template that asks for a name (the screenshot tool's
// naming dialog, a track's or a marker's name): it opens with the field ready
// and its text selected, so what the user types replaces the text at once,
// and one Return takes the typing and confirms the dialog. (The first focus
// lay on OK: the letters went to the window's key handling, and once the
// field was clicked, Return only ended the typing and a second was needed.)
TEST (TemplateDialogKeys, TheNameFieldTakesTheTypingAndOneReturnConfirms)
{
	DESKTOP_TEST_NEEDS_DISPLAY ();
	DesktopScope scope;
	UpdateHandler::instance ();
	auto name = IPtr<UStringValue>::adopt (new UStringValue);
	name->fromString (u"Screenshot 1");
	UView* content = nullptr;
	// The scope puts the UI services back when it ends.
	uiServices ().buildTemplateView = [&] (const char8*, FUnknown*, FUnknown*, UTemplateDialogOptions& options) -> UView* {
		options.buttons = UTemplateDialogOptions::kOk | UTemplateDialogOptions::kCancel;
		content = new UView (URect (0, 0, 320, 40), u"Screenshot");
		content->addView (new UTextEdit (URect (10, 10, 310, 30), 0, name.get (), nullptr));
		return content;
	};
	// Once the dialog is in front with its first focus settled, the user
	// types a name and presses Return once; the guard ends a dialog that
	// stays open (cancelled).
	struct Steps
	{
		std::function<bool ()> step;
		static gboolean fire (gpointer data) { return static_cast<Steps*> (data)->step () ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }
	};
	int typist = 0;
	bool guarded = false;
	Steps keys{[&] {
		UWindow* dialog = content ? content->getWindow () : nullptr;
		UDesktop* desktop = UDesktop::instance ();
		UView* focus = desktop->getFocusView ();
		if (!dialog || desktop->getActiveWindow () != dialog || !focus)
			return true;
		if (focus->isTypeOf ("UTextEdit", true))
		{
			auto* editor = static_cast<CocoaTextEdit*> (static_cast<UTextEdit*> (focus)->getEditor ());
			if (!editor || !gtk_widget_has_focus (editor->getEntry ()))
				return true;
		}
		typist = startTool ({"xdotool", "key", "--delay", "30", "k", "i", "c", "k", "Return"});
		return false;
	}};
	Steps guard{[&] {
		if (UWindow* dialog = content ? content->getWindow () : nullptr)
		{
			guarded = true;
			UWindow::postClose (dialog);
		}
		return false;
	}};
	const guint keySource = g_timeout_add (50, &Steps::fire, &keys);
	const guint guardSource = g_timeout_add (8000, &Steps::fire, &guard);
	const bool confirmed = runTemplateDialog ("MorrowlexCreateScreenShotDialog", nullptr, 0, nullptr);
	if (!guarded)
		g_source_remove (guardSource);
	if (!typist)
		g_source_remove (keySource);
	else
		awaitTool (typist);
	EXPECT_NE (typist, 0) << "the dialog never came to the front";
	EXPECT_FALSE (guarded) << "one Return left the dialog open";
	EXPECT_TRUE (confirmed);
	String text;
	name->toString (text);
	EXPECT_EQ (std::u16string (text.text16 ()), u"kick") << "typed over the selected name";
}

// Text pasted into a one-line field is one line: its line breaks (and a
// tab) arrive as spaces, so a name taken from a list of several lines
// never carries a line break into a track's name or its take files'.
TEST_F (TextFieldTest, PastedLineBreaksBecomeSpaces)
{
	open (0);
	startEditing ();
	GtkClipboard* board = gtk_clipboard_get (GDK_SELECTION_CLIPBOARD);
	gtk_clipboard_set_text (board, "Kick\r\nIn\nRoom\tL", -1);
	gtk_editable_select_region (GTK_EDITABLE (field ()->getEntry ()), 0, -1);
	g_signal_emit_by_name (field ()->getEntry (), "paste-clipboard");
	ASSERT_TRUE (pumpUntil ([&] { return entryText () != "take"; })) << entryText ();
	EXPECT_EQ (entryText (), "Kick In Room L");
	keys ({"key", "Return"});
	ASSERT_TRUE (pumpUntil ([&] { return edit->getEditor () == nullptr; }));
	EXPECT_EQ (valueText (), "Kick In Room L");

	// A NUL ends what is pasted.
	startEditing ();
	gtk_editable_delete_text (GTK_EDITABLE (field ()->getEntry ()), 0, -1);
	gtk_clipboard_set_text (board, "Bass\0DI", 7);
	g_signal_emit_by_name (field ()->getEntry (), "paste-clipboard");
	ASSERT_TRUE (pumpUntil ([&] { return !entryText ().empty (); }));
	EXPECT_EQ (entryText (), "Bass");
}
