/*
 * Wraps a GtkTextView in a scrolled window and presents it to the framework as a multi-line text
 * control with its own undo history. Offsets cross the interface in UTF-16 units while GTK counts
 * characters, so positions are converted against a fresh copy of the text on the way in and out.
 * Buffer signals feed the history as edits happen, except while setText replaces the whole text;
 * undo and redo play the recorded edits back through applyEdit. Keys come through offerKey, which
 * asks the control first and leaves the rest to the text view. While the buffer is empty a greyed
 * hint is painted over it.
 */
#include "platform/linux/desktop/cocoatexteditor.h"

#include "core/buffer.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/desktoptext.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/texteditor/utexteditorview.h"
#include "ui/texteditor/utexteditorsearch.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (CocoaTextEditor, &CocoaPlatformControl::metaClass, 1);

namespace
{

// The name under which the text view carries a pointer to its editor: set in the constructor, read
// by fromWidget, cleared in the destructor.
constexpr const char* kTextEditorKey = "vd-text-editor";
constexpr uint32 kTextEditorBorder = 1;
constexpr uint32 kTextEditorWordWrap = 2;
// Set, this bit turns GTK's overlay scrollbars off, so the bars take their own space beside the
// text.
constexpr uint32 kTextEditorRegularScrollers = 0x20;
constexpr gint kTextEditorMargin = 6; // pixels left and right; 2 fewer above and below

} // namespace

// A null framework counts as style 0: no border, no wrapping, overlay scrollbars.
CocoaTextEditor::CocoaTextEditor (UControl* framework, const Rect& windowRect)
: CocoaPlatformControl (framework, windowRect, kTextEditor)
{
	const uint32 style = framework ? framework->getStyle () : 0;
	const bool wrap = (style & kTextEditorWordWrap) != 0;
	GtkWidget* scrolled = gtk_scrolled_window_new (nullptr, nullptr);
	// Wrapped text never needs to move sideways, so the horizontal bar exists only without
	// wrapping; the vertical one always shows.
	gtk_scrolled_window_set_policy (GTK_SCROLLED_WINDOW (scrolled), wrap ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC,
	                                GTK_POLICY_ALWAYS);
	gtk_scrolled_window_set_shadow_type (GTK_SCROLLED_WINDOW (scrolled),
	                                     (style & kTextEditorBorder) ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
	gtk_scrolled_window_set_overlay_scrolling (GTK_SCROLLED_WINDOW (scrolled),
	                                           (style & kTextEditorRegularScrollers) == 0);
	textView = gtk_text_view_new ();
	g_object_set_data (G_OBJECT (textView), kTextEditorKey, this);
	gtk_text_view_set_wrap_mode (GTK_TEXT_VIEW (textView), wrap ? GTK_WRAP_WORD_CHAR : GTK_WRAP_NONE);
	// Tab is typed into the text instead of moving GTK's focus.
	gtk_text_view_set_accepts_tab (GTK_TEXT_VIEW (textView), TRUE);
	// A margin round the text: the toolkit's none set the first letters
	// on the window's edge (the notepad read "Take 1" against its border).
	gtk_text_view_set_left_margin (GTK_TEXT_VIEW (textView), kTextEditorMargin);
	gtk_text_view_set_right_margin (GTK_TEXT_VIEW (textView), kTextEditorMargin);
	gtk_text_view_set_top_margin (GTK_TEXT_VIEW (textView), kTextEditorMargin - 2);
	gtk_text_view_set_bottom_margin (GTK_TEXT_VIEW (textView), kTextEditorMargin - 2);
	// Borrowed: the text view owns its buffer, so it is not unreferenced here.
	buffer = gtk_text_view_get_buffer (GTK_TEXT_VIEW (textView));
	g_signal_connect (buffer, "begin-user-action", G_CALLBACK (onBeginUserAction), this);
	g_signal_connect (buffer, "end-user-action", G_CALLBACK (onEndUserAction), this);
	// Connected ahead of the buffer's default handlers, which make the change: the history sees
	// the insert position before the text goes in, and deleted text while it is still there.
	g_signal_connect (buffer, "insert-text", G_CALLBACK (onInsertText), this);
	g_signal_connect (buffer, "delete-range", G_CALLBACK (onDeleteRange), this);
	g_signal_connect (textView, "button-press-event", G_CALLBACK (onButtonPress), this);
	g_signal_connect (textView, "populate-popup", G_CALLBACK (onPopulatePopup), this);
	// Connected after the default drawing, so the hint lies on top of the view's background.
	g_signal_connect_after (textView, "draw", G_CALLBACK (onDrawHint), this);
	g_signal_connect (buffer, "changed", G_CALLBACK (onChanged), this);
	gtk_container_add (GTK_CONTAINER (scrolled), textView);
	gtk_widget_show (textView);
	adoptNative (scrolled);
}

// The signal handlers and the widget's data hold a bare pointer to this object, and GTK may keep
// the widgets alive longer. Both are taken off here so that no later signal or lookup reaches a
// destroyed editor.
CocoaTextEditor::~CocoaTextEditor ()
{
	if (buffer)
		g_signal_handlers_disconnect_by_data (buffer, this);
	if (textView)
	{
		g_signal_handlers_disconnect_by_data (textView, this);
		g_object_set_data (G_OBJECT (textView), kTextEditorKey, nullptr);
		// Only a text view that has the focus hands it on; otherwise the focus of some other
		// widget would be taken away.
		if (gtk_widget_has_focus (textView) && window && window->getContentView ())
			gtk_widget_grab_focus (window->getContentView ());
	}
}

// Paints the control's hint attribute where the first letter would stand, as long as the buffer is
// empty. It changes nothing in the buffer, so the hint never shows up in getText or the history.
int CocoaTextEditor::onDrawHint (GtkWidget* view, cairo_t* cr, void* data)
{
	auto* self = static_cast<CocoaTextEditor*> (data);
	guardCallback ("text editor hint", [&] {
		GdkWindow* textWindow = gtk_text_view_get_window (GTK_TEXT_VIEW (view), GTK_TEXT_WINDOW_TEXT);
		// A text view draws in several GdkWindows, and only the pass for the text window counts.
		// The flag is cleared first and set again at the end, so it tells whether the last such
		// pass painted a hint.
		if (textWindow && gtk_cairo_should_draw_window (cr, textWindow))
			self->hintDrawn = false;
		if (!self->control || !self->buffer || gtk_text_buffer_get_char_count (self->buffer) > 0 || !textWindow ||
		    !gtk_cairo_should_draw_window (cr, textWindow))
			return;
		auto* entry = self->control->findAttribute (UTextEditorView::kEmptyHintAttribute);
		const char16* hint = entry ? entry->getText16 () : nullptr;
		if (!hint || !*hint)
			return;
		// Yields null for text that is not valid UTF-16; then no hint is drawn.
		gchar* text = g_utf16_to_utf8 (reinterpret_cast<const gunichar2*> (hint), -1, nullptr, nullptr, nullptr);
		if (!text)
			return;
		// Where the first letter would stand, in the widget's coordinates
		// (those of the context drawn in), wrapped within the text's width.
		GtkTextIter start;
		gtk_text_buffer_get_start_iter (self->buffer, &start);
		GdkRectangle at {};
		gtk_text_view_get_iter_location (GTK_TEXT_VIEW (view), &start, &at);
		gint x = 0;
		gint y = 0;
		gtk_text_view_buffer_to_window_coords (GTK_TEXT_VIEW (view), GTK_TEXT_WINDOW_WIDGET, at.x, at.y, &x, &y);
		PangoLayout* layout = gtk_widget_create_pango_layout (view, text);
		g_free (text);
		// The margin is taken off on the right as well: a view 300 pixels wide with x at 6 leaves
		// 288 for the hint.
		const gint width = gtk_widget_get_allocated_width (view) - x - kTextEditorMargin;
		if (width > 0)
		{
			// Pango measures in 1/1024 of a pixel here, so 288 pixels become 294912. With no width
			// left the layout stays unwrapped.
			pango_layout_set_width (layout, width * PANGO_SCALE);
			pango_layout_set_wrap (layout, PANGO_WRAP_WORD_CHAR);
		}
		GtkStyleContext* style = gtk_widget_get_style_context (view);
		GdkRGBA color {};
		gtk_style_context_get_color (style, gtk_style_context_get_state (style), &color);
		color.alpha *= 0.45; // greyed: a hint, never taken for text typed
		// The context is shared with the rest of the widget's drawing, so its colour and position
		// are put back afterwards.
		cairo_save (cr);
		gdk_cairo_set_source_rgba (cr, &color);
		cairo_move_to (cr, x, y);
		pango_cairo_show_layout (cr, layout);
		cairo_restore (cr);
		g_object_unref (layout);
		self->hintDrawn = true;
	});
	// FALSE lets the drawing go on to other handlers.
	return FALSE;
}

void CocoaTextEditor::onChanged (GtkTextBuffer*, void* data)
{
	// The hint comes and goes with the first and last letter.
	auto* self = static_cast<CocoaTextEditor*> (data);
	// After the first letter the count is 1 but hintDrawn is still set, so the old hint is wiped;
	// after the last deletion the count is 0, so the hint is painted. Other changes need no redraw
	// of the whole view.
	if (self->textView && (self->hintDrawn || gtk_text_buffer_get_char_count (self->buffer) == 0))
		gtk_widget_queue_draw (self->textView);
}

// Only the text view itself carries the pointer; the scrolled window round it gives null, as does
// a null widget.
CocoaTextEditor* CocoaTextEditor::fromWidget (GtkWidget* widget)
{
	return widget ? static_cast<CocoaTextEditor*> (g_object_get_data (G_OBJECT (widget), kTextEditorKey)) : nullptr;
}

tresult CocoaTextEditor::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformTextEditorControl::iid.equals (_iid))
	{
		// The reference belongs to the caller, who has to release it.
		addRef ();
		*obj = static_cast<IPlatformTextEditorControl*> (this);
		return kResultOk;
	}
	return CocoaPlatformControl::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
// IPlatformControl
//------------------------------------------------------------------------
void CocoaTextEditor::setEnabled (bool state)
{
	// Switches typing only: a text view that is not editable can still be focused, selected in and
	// copied from.
	gtk_text_view_set_editable (GTK_TEXT_VIEW (textView), state);
}

void CocoaTextEditor::takeFocus ()
{
	gtk_widget_grab_focus (textView);
}

void CocoaTextEditor::releaseFocus ()
{
	// Does nothing when the focus is elsewhere, so a late call cannot pull it back to the content
	// view.
	if (gtk_widget_has_focus (textView) && window && window->getContentView ())
		gtk_widget_grab_focus (window->getContentView ());
}

int CocoaTextEditor::onButtonPress (GtkWidget*, void*, void* data)
{
	auto* self = static_cast<CocoaTextEditor*> (data);
	guardCallback ("text editor", [self] {
		// The framework's focus comes to the editor first; the click is the
		// text view's.
		if (self->control && !self->control->hasFocus ())
			self->control->takeFocus ();
	});
	// FALSE passes the press on, so GTK still places the cursor or starts a selection.
	return FALSE;
}

// Runs each time GTK has built a context menu, before it is shown, so the two items get their
// state from the selection and editability of that moment.
void CocoaTextEditor::onPopulatePopup (GtkTextView* view, GtkWidget* popup, void*)
{
	// The context menu offers copying and pasting only: the text view's
	// other items (cut, delete, select all, emoji) are taken out.
	if (!GTK_IS_MENU_SHELL (popup))
		return;
	// The list is a copy of the container's, so destroying items while walking it is fine; only
	// its links are freed afterwards.
	GList* items = gtk_container_get_children (GTK_CONTAINER (popup));
	for (GList* entry = items; entry; entry = entry->next)
		gtk_widget_destroy (GTK_WIDGET (entry->data));
	g_list_free (items);
	const bool selected = gtk_text_buffer_get_has_selection (gtk_text_view_get_buffer (view));
	const bool editable = gtk_text_view_get_editable (view);
	const std::pair<const char*, const char*> kTextEditorPopupItems[] = {{"_Copy", "copy-clipboard"},
	                                                                     {"_Paste", "paste-clipboard"}};
	for (const auto& [label, signal] : kTextEditorPopupItems)
	{
		GtkWidget* item = gtk_menu_item_new_with_mnemonic (label);
		// The signal names are string literals, which outlive the menu, so the item stores the
		// bare pointer without a destroy function.
		g_object_set_data (G_OBJECT (item), "vd-text-editor-signal", const_cast<char*> (signal));
		// The unary plus turns the lambda into a plain function pointer, as GObject needs; the
		// text view arrives as its user data.
		g_signal_connect (item, "activate", G_CALLBACK (+[] (GtkMenuItem* activated, gpointer target) {
			                  const char* name =
			                      static_cast<const char*> (g_object_get_data (G_OBJECT (activated), "vd-text-editor-signal"));
			                  g_signal_emit_by_name (target, name);
		                  }), view);
		// Copy needs a selection, Paste an editable view.
		gtk_widget_set_sensitive (item, std::strcmp (signal, "copy-clipboard") == 0 ? selected : editable);
		gtk_widget_show (item);
		gtk_menu_shell_append (GTK_MENU_SHELL (popup), item);
	}
}

//------------------------------------------------------------------------
// Text
//------------------------------------------------------------------------
std::u16string CocoaTextEditor::text16 ()
{
	// The whole text as UTF-16, copied and converted anew on each call; the length, selection and
	// search methods all build on it.
	GtkTextIter start, end;
	gtk_text_buffer_get_bounds (buffer, &start, &end);
	gchar* text = gtk_text_buffer_get_text (buffer, &start, &end, FALSE);
	std::u16string units = DesktopText::utf16 (text);
	g_free (text);
	return units;
}

void CocoaTextEditor::setBackgroundColor (const UColor& color)
{
	char css[160];
	// Colour channels are 16 bits wide: 0x8000 >> 8 gives 128 for CSS, while alpha is scaled to 0
	// to 1, so 65535 becomes 1.000.
	std::snprintf (css, sizeof css, "textview text { background-color: rgba(%d,%d,%d,%.3f); }",
	               color.red >> 8, color.green >> 8, color.blue >> 8, color.alpha / 65535.0);
	DesktopText::addStyle (textView, css);
}

void CocoaTextEditor::setFont (const UFont& font)
{
	const UColor& colour = font.getColor ();
	char css[160];
	std::snprintf (css, sizeof css, "textview text { color: rgba(%d,%d,%d,%.3f); }", colour.red >> 8,
	               colour.green >> 8, colour.blue >> 8, colour.alpha / 65535.0);
	// The font goes on the textview node and the colour on its text node, the same node
	// setBackgroundColor styles.
	DesktopText::addStyle (textView, "textview { " + DesktopText::fontDeclarations (font) + " } " + css);
}

int32 CocoaTextEditor::getTextLength ()
{
	// Counted in UTF-16 units: a character outside the basic plane counts as 2.
	return (int32)text16 ().size ();
}

// Null leaves the text as it is, while an empty string clears it. Wide text is UTF-16; narrow text
// is widened first.
void CocoaTextEditor::setText (const void* text, bool wide)
{
	if (!text)
		return;
	std::string utf8;
	if (wide)
		utf8 = DesktopText::utf8 (static_cast<const char16*> (text));
	else
	{
		String narrow;
		narrow.assign (static_cast<const char8*> (text));
		narrow.toWideString (0);
		utf8 = DesktopText::utf8 (narrow.text16 ());
	}
	// A new text starts a new history.
	settingText = true;
	// Replacing the text emits delete-range and insert-text; settingText keeps both out of the
	// history. The changed signal still reaches onChanged, so the hint follows.
	gtk_text_buffer_set_text (buffer, utf8.c_str (), -1);
	settingText = false;
	// Older steps hold offsets into the replaced text and would no longer fit.
	history.clear ();
}

// Unlike setText this goes through onInsertText with settingText off, so the addition is recorded
// and the earlier history stays.
void CocoaTextEditor::appendText (const char16* text)
{
	if (!text)
		return;
	std::string utf8 = DesktopText::utf8 (text);
	GtkTextIter end;
	gtk_text_buffer_get_end_iter (buffer, &end);
	gtk_text_buffer_insert (buffer, &end, utf8.c_str (), -1);
}

void CocoaTextEditor::getText (Buffer& out, bool wide)
{
	std::u16string units = text16 ();
	if (wide)
	{
		// Wide output ends with a 16-bit zero: "abc" puts 6 bytes and then 2 more.
		out.put (units.data (), (uint32)(units.size () * sizeof (char16)));
		out.put ((char16)0);
		return;
	}
	String narrow (units.c_str ());
	narrow.toMultiByte (0);
	if (const char8* bytes = narrow.text8 ())
		out.put (bytes, (uint32)std::strlen (bytes));
}

// Takes UTF-16 units and selects by characters. With "a", a character of two units and "b", unit 3
// is character 2. Callers check the range beforehand.
void CocoaTextEditor::selectUnits (int32 start, int32 end, bool scroll)
{
	std::u16string units = text16 ();
	GtkTextIter from, to;
	gtk_text_buffer_get_iter_at_offset (buffer, &from, DesktopText::charsOfUnits (units, start));
	gtk_text_buffer_get_iter_at_offset (buffer, &to, DesktopText::charsOfUnits (units, end));
	// The first iterator becomes the insertion point, so the cursor stands at the start of the
	// range, and scrolling brings that start into view.
	gtk_text_buffer_select_range (buffer, &from, &to);
	if (scroll)
		gtk_text_view_scroll_to_mark (GTK_TEXT_VIEW (textView), gtk_text_buffer_get_insert (buffer), 0.0, FALSE, 0, 0);
}

void CocoaTextEditor::setSelection (int32 start, int32 end)
{
	// A range outside the text is ignored and the present selection stays; start equal to end just
	// places the cursor.
	if (start < 0 || end < start || end > getTextLength ())
		return;
	selectUnits (start, end, false);
}

bool CocoaTextEditor::getSelection (int32& start, int32& end)
{
	GtkTextIter from, to;
	// Gives the bounds in ascending order; without a selection both lie at the cursor, so start
	// equals end. GTK's result is not needed for that.
	gtk_text_buffer_get_selection_bounds (buffer, &from, &to);
	std::u16string units = text16 ();
	start = DesktopText::unitsOfChars (units, gtk_text_iter_get_offset (&from));
	end = DesktopText::unitsOfChars (units, gtk_text_iter_get_offset (&to));
	return true;
}

bool CocoaTextEditor::getSelectedText (Buffer& out)
{
	int32 start = 0, end = 0;
	getSelection (start, end);
	std::u16string units = text16 ();
	// Writes the selected units without a terminator: a selection from 2 to 5 puts 6 bytes, an
	// empty one none.
	out.put (units.data () + start, (uint32)((end - start) * sizeof (char16)));
	return true;
}

void CocoaTextEditor::scrollToPosition (int32 position)
{
	// The position just after the last unit is allowed. Scrolling there also drops the selection
	// and moves the cursor.
	if (position < 0 || position > getTextLength ())
		return;
	selectUnits (position, position, true);
}

int32 CocoaTextEditor::getCaretPosition ()
{
	int32 start = 0, end = 0;
	getSelection (start, end);
	// With text selected this is the selection's start, even when the cursor stands at its end.
	return start;
}

bool CocoaTextEditor::find (const char16* text, int32 flags, int32 start)
{
	if (!text || !*text)
		return false;
	int32 selectionStart = 0, selectionEnd = 0;
	getSelection (selectionStart, selectionEnd);
	const std::u16string needle (text);
	// The framework's rule: case, whole words, -1 from the selection's end.
	const int32 at = textEditorFind (text16 (), needle, flags, start, selectionEnd);
	if (at < 0)
		return false;
	// The match becomes the selection: a needle of 3 units found at 4 selects 4 to 7. A following
	// search with start -1 goes on from 7.
	selectUnits (at, at + (int32)needle.size (), true);
	return true;
}

// True means the name was recognised, not that anything changed: Undo with an empty history is
// still taken. Names are compared exactly, including case.
bool CocoaTextEditor::doEditCommand (const char8* name)
{
	if (!name)
		return false;
	// The view sends these for its bound keys, which GTK then never sees:
	// each is performed here, as the text view's own key would.
	if (std::strcmp (name, "Undo") == 0)
	{
		undo ();
		return true;
	}
	if (std::strcmp (name, "Redo") == 0)
	{
		redo ();
		return true;
	}
	static const std::pair<const char*, const char*> kClipboardSignals[] = {
	    {"Cut", "cut-clipboard"}, {"Copy", "copy-clipboard"}, {"Paste", "paste-clipboard"}};
	for (const auto& [command, signal] : kClipboardSignals)
		if (std::strcmp (name, command) == 0)
		{
			// The text view's own handler does the work, so the resulting edits pass through the
			// buffer signals and reach the history.
			g_signal_emit_by_name (textView, signal);
			return true;
		}
	if (std::strcmp (name, "Select All") == 0)
	{
		GtkTextIter start, end;
		gtk_text_buffer_get_bounds (buffer, &start, &end);
		gtk_text_buffer_select_range (buffer, &start, &end);
		return true;
	}
	return false;
}

//------------------------------------------------------------------------
// Undo
//------------------------------------------------------------------------
void CocoaTextEditor::onBeginUserAction (GtkTextBuffer*, void* data)
{
	// GTK brackets what one user action does. Typing over a selection deletes and then inserts,
	// and the bracket marks the two as belonging together.
	static_cast<CocoaTextEditor*> (data)->history.beginAction ();
}

void CocoaTextEditor::onEndUserAction (GtkTextBuffer*, void* data)
{
	static_cast<CocoaTextEditor*> (data)->history.endAction ();
}

void CocoaTextEditor::onInsertText (GtkTextBuffer*, GtkTextIter* where, char* text, int length, void* data)
{
	auto* self = static_cast<CocoaTextEditor*> (data);
	if (self->settingText)
		return;
	guardCallback ("text editor", [&] {
		// The length is in bytes and the text need not end there with a zero, so exactly that much
		// is copied; a negative length counts as 0.
		const std::string inserted (text, (size_t)std::max (length, 0));
		// The offset is in characters, as applyEdit expects it, while the text is kept as UTF-16.
		self->history.record (true, gtk_text_iter_get_offset (where), DesktopText::utf16 (inserted.c_str ()));
	});
}

void CocoaTextEditor::onDeleteRange (GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, void* data)
{
	auto* self = static_cast<CocoaTextEditor*> (data);
	if (self->settingText)
		return;
	guardCallback ("text editor", [&] {
		gchar* text = gtk_text_buffer_get_text (buffer, start, end, FALSE);
		// The two iterators may come in either order, so the smaller offset is recorded: deleting
		// the end of "take" from 2 to 4 records offset 2 and "ke".
		self->history.record (false, std::min (gtk_text_iter_get_offset (start), gtk_text_iter_get_offset (end)),
		                      DesktopText::utf16 (text ? text : ""));
		g_free (text);
	});
}

// Puts one recorded edit's text in at its offset, or takes it out from there, for both undo and
// redo.
void CocoaTextEditor::applyEdit (const UTextEditorUndo::Edit& edit, bool insert)
{
	const std::string utf8 = DesktopText::utf8 (edit.text.c_str ());
	// Characters, not bytes or UTF-16 units, because buffer offsets count characters: "é" is 2
	// bytes in UTF-8 but moves the end by 1.
	const gint chars = (gint)g_utf8_strlen (utf8.c_str (), -1);
	GtkTextIter at;
	gtk_text_buffer_get_iter_at_offset (buffer, &at, edit.offset);
	if (insert)
		gtk_text_buffer_insert (buffer, &at, utf8.c_str (), (gint)utf8.size ());
	else
	{
		GtkTextIter end;
		gtk_text_buffer_get_iter_at_offset (buffer, &end, edit.offset + chars);
		gtk_text_buffer_delete (buffer, &at, &end);
	}
	// Changing the buffer invalidates iterators, so the position is looked up again. The cursor
	// lands behind inserted text (3 characters at 5 put it at 8) or where the removed text began.
	gtk_text_buffer_get_iter_at_offset (buffer, &at, edit.offset + (insert ? chars : 0));
	gtk_text_buffer_place_cursor (buffer, &at);
}

void CocoaTextEditor::undo ()
{
	history.undo ([this] (const UTextEditorUndo::Edit& edit, bool insert) { applyEdit (edit, insert); });
}

void CocoaTextEditor::redo ()
{
	history.redo ([this] (const UTextEditorUndo::Edit& edit, bool insert) { applyEdit (edit, insert); });
}

// True means the key is used up; false leaves it to the text view.
bool CocoaTextEditor::offerKey (const UKeyCode& key, const GdkEventKey* event)
{
	if (event->type != GDK_KEY_PRESS)
		return false; // releases belong to the text view
	// The view has the key first: its global commands (Find, Find Next,
	// Save, the pass-through ones), its typing report and its bound edit
	// commands. The text view types only what it leaves.
	auto keep = IPtr<CocoaTextEditor>::share (this);
	if (control)
	{
		// A command bound to the key may close the editor and release both objects; the extra
		// references keep them alive until this method returns.
		auto keepControl = IPtr<UControl>::share (control);
		if (control->onKeyDown (key))
			return true;
	}
	// Checked only after the control has had the key, since its handler may have changed either
	// condition. Reporting the key as taken keeps it from being typed somewhere else.
	if (!textView || !gtk_widget_has_focus (textView))
		return true; // the key's command moved the focus or closed the editor
	if (!(event->state & GDK_CONTROL_MASK))
		return false;
	// Read from the modifier state, not from the letter's case, because Caps Lock also turns z
	// into Z: Ctrl+Z with Caps Lock on still undoes.
	const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
	if (event->keyval == GDK_KEY_z || event->keyval == GDK_KEY_Z)
	{
		shift ? redo () : undo ();
		return true;
	}
	if (event->keyval == GDK_KEY_y || event->keyval == GDK_KEY_Y)
	{
		redo ();
		return true;
	}
	// Other Ctrl combinations go to the text view's own key bindings.
	return false;
}
