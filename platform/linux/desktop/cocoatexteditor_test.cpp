// The desktop's multi-line text editor on a real display (skips without
// one): text in and out in both widths, selections, finding with the wrap,
// edit commands, typing and the editor's own undo, word wrap; the view's
// commands and bound edit keys while the text view has the focus.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "core/buffer.h"
#include "core/iptr.h"
#include "platform/linux/desktop/cocoatexteditor.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/controls/uplatformcontrol.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/texteditor/utexteditorview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace desktoptest;

struct TextEditorTest : ::testing::Test
{
	std::unique_ptr<DesktopScope> scope;
	IPtr<uitest::TestWindow> window;
	UPlatformControl* control = nullptr;

	void SetUp () override
	{
		DESKTOP_TEST_NEEDS_DISPLAY ();
		scope = std::make_unique<DesktopScope> ();
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
		window = nullptr;
		scope.reset ();
	}
	IPtr<CocoaTextEditor> open (uint32 style)
	{
		window = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (URect (100, 100, 500, 400), UWindow::kWindowStyle, u"notes"));
		control = new UPlatformControl (URect (20, 20, 320, 220), u"Notes", nullptr, style);
		control->setWantsFocus (true);
		window->addView (control);
		EXPECT_TRUE (openOnScreen (window.get (), true));
		auto editor = IPtr<CocoaTextEditor>::adopt (new CocoaTextEditor (control, Rect (20, 20, 320, 220)));
		pumpFor (100);
		return editor;
	}
	static std::u16string wideText (CocoaTextEditor& editor)
	{
		Buffer buffer (0u);
		editor.getText (buffer, true);
		return std::u16string (static_cast<const char16*> (buffer.getAddress ()));
	}
	static std::pair<int32, int32> selection (CocoaTextEditor& editor)
	{
		int32 start = -1, end = -1;
		editor.getSelection (start, end);
		return {start, end};
	}
};

} // namespace

TEST_F (TextEditorTest, TextInBothWidthsSelectionsFindingAndEditCommands)
{
	auto editor = open (0);
	editor->setText (u"Take one\nTake two", true);
	EXPECT_EQ (editor->getTextLength (), 17);
	Buffer wide (0u);
	editor->getText (wide, true);
	EXPECT_EQ (wide.getFillSize (), 2u * 17u + 2u) << "UTF-16 with its terminator";
	Buffer narrow (0u);
	editor->getText (narrow, false);
	EXPECT_EQ (std::string (static_cast<const char*> (narrow.getAddress ()), narrow.getFillSize ()),
	           "Take one\nTake two");
	editor->setText ("Mic \xB1", false); // the system code page
	EXPECT_EQ (wideText (*editor), u"Mic \u00B1");
	editor->appendText (u" 3 dB");
	EXPECT_EQ (wideText (*editor), u"Mic \u00B1 3 dB");

	// Selections: out of order or beyond the end change nothing.
	editor->setText (u"xxAB_______", true);
	editor->setSelection (1, 2);
	struct Range
	{
		int32 start, end;
		std::pair<int32, int32> expected;
	};
	for (Range r : {Range{5, 3, {1, 2}}, Range{0, 12, {1, 2}}, Range{-1, 2, {1, 2}}, Range{11, 11, {11, 11}},
	                Range{2, 5, {2, 5}}})
	{
		editor->setSelection (r.start, r.end);
		EXPECT_EQ (selection (*editor), r.expected) << r.start << "-" << r.end;
	}
	Buffer picked (0u);
	ASSERT_TRUE (editor->getSelectedText (picked));
	EXPECT_EQ (std::u16string (static_cast<const char16*> (picked.getAddress ()), picked.getFillSize () / 2), u"AB_");
	editor->scrollToPosition (7);
	EXPECT_EQ (selection (*editor), (std::pair<int32, int32>{7, 7}));
	EXPECT_EQ (editor->getCaretPosition (), 7);

	// Finding: forward from the start, then once more from the beginning; -1
	// starts at the end of the selection; whole words by the framework's
	// rule. Without a match the answer is false and the selection stays.
	struct Find
	{
		const char16* text;
		int32 flags;
		int32 start;
		bool found;
		std::pair<int32, int32> expected;
	};
	for (Find f : {Find{u"ab", 0, 10, true, {2, 4}}, Find{u"ab", 1, 10, false, {2, 4}}, Find{u"AB", 1, 10, true, {2, 4}},
	               Find{u"__", 0, 0, true, {4, 6}}, Find{u"__", 0, -1, true, {6, 8}}, Find{u"zz", 0, 0, false, {6, 8}},
	               Find{u"AB", 2, 0, false, {6, 8}}})
	{
		EXPECT_EQ (editor->find (f.text, f.flags, f.start), f.found) << (int)f.text[0] << " from " << f.start;
		EXPECT_EQ (selection (*editor), f.expected) << (int)f.text[0] << " from " << f.start;
	}
	editor->setSelection (0, 0);
	EXPECT_TRUE (editor->find (u"xAB", 1, 0));
	EXPECT_EQ (selection (*editor), (std::pair<int32, int32>{1, 4}));

	EXPECT_TRUE (editor->doEditCommand ("Select All"));
	EXPECT_EQ (selection (*editor), (std::pair<int32, int32>{0, 11}));
	EXPECT_TRUE (editor->doEditCommand ("Undo"));
	EXPECT_FALSE (editor->doEditCommand ("Transpose"));
	void* face = nullptr;
	ASSERT_EQ (editor->queryInterface (IPlatformControl::iid, &face), kResultOk);
	static_cast<IPlatformControl*> (face)->release ();
}

TEST_F (TextEditorTest, TypingGoesToTheEditorAndItsOwnUndoTakesItBack)
{
	auto editor = open (2);
	EXPECT_EQ (gtk_text_view_get_wrap_mode (GTK_TEXT_VIEW (editor->getTextView ())), GTK_WRAP_WORD_CHAR);
	// The text kept off the window's edges (the toolkit's margins are none).
	EXPECT_GE (gtk_text_view_get_left_margin (GTK_TEXT_VIEW (editor->getTextView ())), 4);
	EXPECT_GE (gtk_text_view_get_right_margin (GTK_TEXT_VIEW (editor->getTextView ())), 4);
	EXPECT_GE (gtk_text_view_get_top_margin (GTK_TEXT_VIEW (editor->getTextView ())), 2);
	GtkPolicyType horizontal, vertical;
	gtk_scrolled_window_get_policy (GTK_SCROLLED_WINDOW (editor->getNative ()), &horizontal, &vertical);
	EXPECT_EQ (horizontal, GTK_POLICY_NEVER) << "word wrap: no horizontal scroll bar";
	editor->setText (u"Notes: ", true);
	editor->scrollToPosition (7);

	// A click into the editor brings the framework's focus first.
	UDesktop::instance ()->setFocusView (nullptr);
	gint x = 0, y = 0;
	gdk_window_get_origin (gtk_widget_get_window (editor->getTextView ()), &x, &y);
	runTool ({"xdotool", "mousemove", std::to_string (x + 200), std::to_string (y + 100), "click", "1"});
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_has_focus (editor->getTextView ()); }));
	EXPECT_TRUE (control->hasFocus ());
	editor->scrollToPosition (7);

	runTool ({"xdotool", "type", "--delay", "30", "ok"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (*editor) == u"Notes: ok"; }));
	runTool ({"xdotool", "key", "ctrl+z"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (*editor) == u"Notes: o"; })) << "one key, one step";
	runTool ({"xdotool", "key", "ctrl+z"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (*editor) == u"Notes: "; }));
	EXPECT_FALSE (editor->canUndo ()) << "the text that was set is where the history starts";
	runTool ({"xdotool", "key", "ctrl+shift+z", "ctrl+y"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (*editor) == u"Notes: ok"; }));
	EXPECT_FALSE (editor->canRedo ());
	// A selection typed over is one step too.
	editor->setSelection (0, 5);
	runTool ({"xdotool", "type", "N"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (*editor) == u"N: ok"; }));
	runTool ({"xdotool", "key", "ctrl+z"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (*editor) == u"Notes: ok"; }));
	editor->setEnabled (false);
	EXPECT_FALSE (gtk_text_view_get_editable (GTK_TEXT_VIEW (editor->getTextView ())));
}

TEST_F (TextEditorTest, TheViewHearsEachKeyFirstAndTheTextViewTypesWhatItLeaves)
{
	// Command keys as a program binds them: Find, Find Next and Save are the
	// view's global commands, the edit keys its editor's commands.
	std::map<std::string, char16> bound = {{"Edit/Find", u'f'}, {"Edit/Find Next", u'g'}, {"File/Save", u's'},
	                                       {"Edit/Undo", u'z'}, {"Edit/Select All", u'a'}, {"Edit/Cut", u'x'},
	                                       {"Edit/Paste", u'v'}};
	std::vector<std::string> performed;
	UIServices& services = uiServices (); // the desktop scope restores them
	services.firstKeyBinding = [&] (const char8* category, const char8* name, UKeyCode& key) {
		auto it = bound.find (std::string (category) + "/" + name);
		if (it == bound.end ())
			return false;
		key = UKeyCode ();
		key.character = it->second;
		key.modifiers = kCommandModifier;
		return true;
	};
	services.interpretKeyCommand = [&] (const UKeyCode& key) {
		for (const auto& [name, c] : bound)
		{
			UKeyCode k;
			k.character = c;
			k.modifiers = kCommandModifier;
			if (k == key)
			{
				performed.push_back (name);
				return true;
			}
		}
		return false;
	};

	window = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 100, 500, 400), UWindow::kWindowStyle, u"notes"));
	auto* view = new UTextEditorView (URect (20, 20, 320, 220), 0);
	window->addView (view);
	ASSERT_TRUE (openOnScreen (window.get (), true));
	ASSERT_NE (view->getNativeEditor (), nullptr);
	auto& editor = *static_cast<CocoaTextEditor*> (view->getNativeEditor ());
	pumpFor (100);
	gint x = 0, y = 0;
	gdk_window_get_origin (gtk_widget_get_window (editor.getTextView ()), &x, &y);
	runTool ({"xdotool", "mousemove", std::to_string (x + 100), std::to_string (y + 50), "click", "1"});
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_has_focus (editor.getTextView ()); }));

	runTool ({"xdotool", "type", "--delay", "30", "take"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (editor) == u"take"; }));
	runTool ({"xdotool", "key", "--delay", "30", "ctrl+f", "ctrl+g", "ctrl+s"});
	ASSERT_TRUE (pumpUntil ([&] { return performed.size () == 3; })) << performed.size ();
	EXPECT_EQ (performed, (std::vector<std::string>{"Edit/Find", "Edit/Find Next", "File/Save"}));
	EXPECT_EQ (wideText (editor), u"take");

	// Bound edit keys run the editor's commands: undo, select all, cut and
	// paste happen once, through the view.
	runTool ({"xdotool", "key", "ctrl+z"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (editor) == u"tak"; })) << "one typed key undone";
	runTool ({"xdotool", "key", "--delay", "30", "ctrl+a", "ctrl+x"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (editor).empty (); }));
	runTool ({"xdotool", "key", "--delay", "30", "ctrl+v", "ctrl+v"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (editor) == u"taktak"; })) << "each paste once";
	pumpFor (100);
	EXPECT_EQ (wideText (editor), u"taktak");
	EXPECT_EQ (performed.size (), 3u) << "edit keys are no global commands";

	// A key the view leaves is the text view's: typing, and an unbound
	// shortcut of its own (Ctrl+Home moves to the start).
	runTool ({"xdotool", "key", "--delay", "30", "ctrl+Home", "Return"});
	ASSERT_TRUE (pumpUntil ([&] { return wideText (editor) == u"\ntaktak"; }));
}

TEST_F (TextEditorTest, TheContextMenuCopiesAndPastesOnly)
{
	auto editor = open (0);
	editor->setText (u"Take one", true);
	editor->setSelection (0, 4);
	auto labels = [] (GtkWidget* menu) {
		std::vector<std::pair<std::string, bool>> found;
		GList* items = gtk_container_get_children (GTK_CONTAINER (menu));
		for (GList* entry = items; entry; entry = entry->next)
			found.emplace_back (gtk_menu_item_get_label (GTK_MENU_ITEM (entry->data)),
			                    gtk_widget_get_sensitive (GTK_WIDGET (entry->data)));
		g_list_free (items);
		return found;
	};
	// The text view's own items (cut, delete, select all) make way.
	GtkWidget* menu = g_object_ref_sink (gtk_menu_new ());
	for (const char* label : {"Cu_t", "_Copy", "_Paste", "_Delete", "Select _All"})
		gtk_menu_shell_append (GTK_MENU_SHELL (menu), gtk_menu_item_new_with_mnemonic (label));
	g_signal_emit_by_name (editor->getTextView (), "populate-popup", menu);
	using Items = std::vector<std::pair<std::string, bool>>;
	EXPECT_EQ (labels (menu), (Items{{"_Copy", true}, {"_Paste", true}}));

	// Copy takes the selection; Paste types it over a new selection.
	GList* items = gtk_container_get_children (GTK_CONTAINER (menu));
	gtk_menu_item_activate (GTK_MENU_ITEM (items->data));
	editor->setSelection (5, 8);
	gtk_menu_item_activate (GTK_MENU_ITEM (items->next->data));
	g_list_free (items);
	ASSERT_TRUE (pumpUntil ([&] { return wideText (*editor) == u"Take Take"; }));
	g_object_unref (menu);

	// Nothing selected: no Copy; read-only: no Paste.
	editor->setSelection (0, 0);
	editor->setEnabled (false);
	GtkWidget* again = g_object_ref_sink (gtk_menu_new ());
	g_signal_emit_by_name (editor->getTextView (), "populate-popup", again);
	EXPECT_EQ (labels (again), (Items{{"_Copy", false}, {"_Paste", false}}));
	g_object_unref (again);
}

// An empty editor shows the control's hint greyed where the text begins
// (the notepad said nothing of what it was for); the first letter typed
// takes it away, and it comes back when the text is emptied again. Read
// from the text view drawn into a picture of its own.
TEST_F (TextEditorTest, AnEmptyEditorShowsItsHintUntilTextComes)
{
	auto editor = open (2);
	auto* view = GTK_WIDGET (editor->getTextView ());
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (view) && gtk_widget_get_allocated_width (view) > 200; }));
	// The pixels of the right half of the first two lines: the hint reaches
	// there, a single letter typed at the start does not.
	auto picture = [&] () {
		const int width = gtk_widget_get_allocated_width (view);
		cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, 60);
		cairo_t* cr = cairo_create (surface);
		gtk_widget_draw (view, cr);
		cairo_destroy (cr);
		cairo_surface_flush (surface);
		std::vector<uint32_t> pixels;
		const unsigned char* data = cairo_image_surface_get_data (surface);
		const int stride = cairo_image_surface_get_stride (surface);
		for (int y = 4; y < 40; y++)
			for (int x = width / 3; x < width - 20; x++)
				pixels.push_back (*reinterpret_cast<const uint32_t*> (data + y * stride + x * 4));
		cairo_surface_destroy (surface);
		return pixels;
	};
	auto kinds = [] (const std::vector<uint32_t>& pixels) {
		std::vector<uint32_t> seen (pixels);
		std::sort (seen.begin (), seen.end ());
		return std::unique (seen.begin (), seen.end ()) - seen.begin ();
	};
	const auto bare = picture ();
	EXPECT_EQ (kinds (bare), 1) << "no hint set: the empty editor shows nothing";
	control->setString (UTextEditorView::kEmptyHintAttribute, u"The project's notes: type here. They are saved with the project.");
	gtk_widget_queue_draw (view);
	pumpFor (50);
	EXPECT_GT (kinds (picture ()), 1) << "the hint shows";
	editor->setText (u"x", true);
	pumpFor (50);
	EXPECT_EQ (picture (), bare) << "a letter typed: the hint goes";
	editor->setText (u"", true);
	pumpFor (50);
	EXPECT_GT (kinds (picture ()), 1) << "emptied: the hint is back";
}
