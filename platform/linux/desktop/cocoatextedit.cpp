#include "platform/linux/desktop/cocoatextedit.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/desktoptext.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/ufont.h"
#include "ui/desktop/uwindow.h"
#include "ui/texteditor/utexteditorsearch.h"

#include <cstdio>

#include <gtk/gtk.h>

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (CocoaTextEdit, &CmObject::metaClass, 1);

namespace
{

constexpr uint32 kTextEditChangedMs = 300;
constexpr uint32 kTextEditSecureStyle = 0x400000;
constexpr const char* kTextEditKey = "vd-text-edit";

std::vector<CocoaTextEdit*>& textEditFields ()
{
	static std::vector<CocoaTextEdit*> fields;
	return fields;
}

} // namespace

CocoaTextEdit::CocoaTextEdit (UTextEdit* edited, const Rect& windowRect) : control (edited)
{
	UWindow* framework = control ? control->getWindow () : nullptr;
	IPlatformWindow* platform = framework ? framework->getPlatformWindow () : nullptr;
	window = platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
	if (!window || !window->getContentView ())
	{
		window = nullptr;
		return;
	}
	entry = gtk_entry_new ();
	g_object_set_data (G_OBJECT (entry), kTextEditKey, this);
	gtk_entry_set_has_frame (GTK_ENTRY (entry), TRUE);
	gtk_entry_set_width_chars (GTK_ENTRY (entry), 1); // the rectangle decides
	if ((control->getStyle () & kTextEditSecureStyle) != 0)
	{
		gtk_entry_set_visibility (GTK_ENTRY (entry), FALSE);
		gtk_entry_set_input_purpose (GTK_ENTRY (entry), GTK_INPUT_PURPOSE_PASSWORD);
	}
	const uint8 alignment = control->getAlignment ();
	gtk_entry_set_alignment (GTK_ENTRY (entry), alignment == 1 ? 0.0f : alignment == 2 ? 1.0f : 0.5f);
	applyFont ();

	String text;
	control->getText (text);
	reported = text.text16 () ? std::u16string (text.text16 ()) : std::u16string ();
	shown = DesktopText::utf8 (reported.c_str ());
	gtk_entry_set_text (GTK_ENTRY (entry), shown.c_str ());
	g_signal_connect (entry, "changed", G_CALLBACK (onChanged), this);
	g_signal_connect (entry, "insert-text", G_CALLBACK (onInsert), this);
	// Opened by a click: the click's time, against the press that may
	// follow as the second half of a double click (server times, so a busy
	// program reading the events late still tells them apart).
	if (GdkEvent* current = gtk_get_current_event ())
	{
		if (current->type == GDK_BUTTON_PRESS || current->type == GDK_2BUTTON_PRESS)
			openingPress = std::max<uint32> (1, current->button.time);
		gdk_event_free (current);
	}
	g_signal_connect (entry, "button-press-event", G_CALLBACK (onPress), this);

	// 2 pixels wider on both sides; centred on the rectangle at the height
	// the entry needs.
	// (measured in the window, where the theme applies).
	Rect r (windowRect.left - 2, windowRect.top, windowRect.right + 2, windowRect.bottom);
	// A child window's control lies where the child lies in its host, whose
	// layer holds the entry.
	DesktopWindow* own = nullptr;
	for (DesktopWindow* each : DesktopWindow::getAll ())
		if (static_cast<IPlatformWindow*> (each) == platform)
			own = each;
	gint dx = 0, dy = 0;
	if (own && own != window && own->getContentView () &&
	    gtk_widget_translate_coordinates (own->getContentView (), window->getContentView (), 0, 0, &dx, &dy))
		r.moveTo (Point (r.left + dx, r.top + dy));
	window->addNativeChild (entry, r);
	gtk_widget_show (entry);
	gint minimum = 0;
	gint natural = 0;
	gtk_widget_get_preferred_height (entry, &minimum, &natural);
	const int32 fitted = std::max ({minimum, natural, 1});
	if (fitted != r.getHeight ())
	{
		r.top += (r.getHeight () - fitted) / 2;
		r.bottom = r.top + fitted;
		window->placeNativeChild (entry, r);
	}
	gtk_widget_grab_focus (entry);
	gtk_editable_select_region (GTK_EDITABLE (entry), 0, -1);
	textEditFields ().push_back (this);
}

int CocoaTextEdit::onPress (GtkWidget*, GdkEventButton* event, void* data)
{
	auto* self = static_cast<CocoaTextEdit*> (data);
	if (!self->openingPress || !self->entry || event->button != 1)
		return FALSE;
	gint interval = 400;
	g_object_get (gtk_widget_get_settings (self->entry), "gtk-double-click-time", &interval, nullptr);
	if (event->time - self->openingPress > uint32 (std::max (interval, 1)))
	{
		self->openingPress = 0; // a click of its own: the entry places the cursor
		return FALSE;
	}
	// The double click's second press (and GTK's double-press report of
	// it): taken here, the whole text stays selected.
	gtk_editable_select_region (GTK_EDITABLE (self->entry), 0, -1);
	return TRUE;
}

CocoaTextEdit::~CocoaTextEdit ()
{
	auto& fields = textEditFields ();
	fields.erase (std::remove (fields.begin (), fields.end (), this), fields.end ());
	if (changeTimer)
		g_source_remove (changeTimer);
	if (keyStepIdle)
		g_source_remove (keyStepIdle);
	if (!entry)
		return;
	g_signal_handlers_disconnect_by_data (entry, this);
	g_object_set_data (G_OBJECT (entry), kTextEditKey, nullptr);
	// The focus goes back to the content view, not along GTK's focus chain.
	if (gtk_widget_has_focus (entry) && window && window->getContentView ())
		gtk_widget_grab_focus (window->getContentView ());
	gtk_widget_destroy (entry);
}

CocoaTextEdit* CocoaTextEdit::fromWidget (GtkWidget* widget)
{
	return widget ? static_cast<CocoaTextEdit*> (g_object_get_data (G_OBJECT (widget), kTextEditKey)) : nullptr;
}

CocoaTextEdit* CocoaTextEdit::focusedIn (DesktopWindow* window)
{
	// By the focus of the GtkWindow the window's content lies in, whichever
	// window of ours the field was made for: a child window's keys and
	// clicks arrive at its host's toplevel, and its fields lie there.
	GtkWidget* native = window ? static_cast<GtkWidget*> (window->getNativeWindow ()) : nullptr;
	GtkWidget* toplevel = native ? gtk_widget_get_toplevel (native) : nullptr;
	if (!toplevel || !GTK_IS_WINDOW (toplevel))
		return nullptr;
	CocoaTextEdit* field = fromWidget (gtk_window_get_focus (GTK_WINDOW (toplevel)));
	return field && field->entry && gtk_widget_get_toplevel (field->entry) == toplevel ? field : nullptr;
}

tresult CocoaTextEdit::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformTextEdit::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlatformTextEdit*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

void CocoaTextEdit::applyFont ()
{
	// The control's face at its size and style, in the control's text and
	// background colours (the skin's data field, not the desktop theme's),
	// and a frame no taller than the line needs: the field lies over a data
	// field of the skin.
	const UFont& font = control->getTextFont ();
	const std::string text = cssColor (font.getColor ());
	const std::string back = cssColor (control->getBackgroundColor ());
	DesktopText::addStyle (entry, "entry { " + DesktopText::fontDeclarations (font) + " color: " + text +
	                                     "; caret-color: " + text + "; background: " + back +
	                                     "; border-color: " + back + "; min-height: 0; padding: 1px 2px; }");
}

std::string CocoaTextEdit::cssColor (const UColor& color)
{
	char text[16];
	const uint32 argb = color.getARGB ();
	std::snprintf (text, sizeof text, "#%06X", unsigned (argb & 0xFFFFFF));
	return text;
}

//------------------------------------------------------------------------
// IPlatformTextEdit
//------------------------------------------------------------------------
void CocoaTextEdit::setText (const char16* text)
{
	if (!entry || !text)
		return;
	quiet++;
	shown = DesktopText::utf8 (text);
	gtk_entry_set_text (GTK_ENTRY (entry), shown.c_str ());
	quiet--;
}

void CocoaTextEdit::getText (String& text)
{
	if (!entry)
		return;
	text.assign (gtk_entry_get_text (GTK_ENTRY (entry)));
	text.toWideString (65001);
}

void CocoaTextEdit::setSelection (int32 start, int32 end)
{
	if (!entry || end < start || start < 0 || !gtk_widget_has_focus (entry))
		return;
	std::u16string text = DesktopText::utf16 (gtk_entry_get_text (GTK_ENTRY (entry)));
	if (end > (int32)text.size ())
		return;
	gtk_editable_select_region (GTK_EDITABLE (entry), DesktopText::charsOfUnits (text, start),
	                            DesktopText::charsOfUnits (text, end));
}

bool CocoaTextEdit::getSelection (int32& start, int32& end)
{
	if (!entry || !gtk_widget_has_focus (entry))
		return false;
	gint from = 0;
	gint to = 0;
	if (!gtk_editable_get_selection_bounds (GTK_EDITABLE (entry), &from, &to))
		from = to = gtk_editable_get_position (GTK_EDITABLE (entry));
	std::u16string text = DesktopText::utf16 (gtk_entry_get_text (GTK_ENTRY (entry)));
	start = DesktopText::unitsOfChars (text, from);
	end = DesktopText::unitsOfChars (text, to);
	return true;
}

void CocoaTextEdit::invalidate ()
{
	if (entry)
		gtk_widget_queue_draw (entry);
}

//------------------------------------------------------------------------
// Keys, changes, undo
//------------------------------------------------------------------------
bool CocoaTextEdit::offerKey (const UKeyCode& key, const GdkEventKey* event)
{
	if (event->type != GDK_KEY_PRESS)
		return false; // releases belong to the entry
	auto keep = IPtr<CocoaTextEdit>::share (this);
	auto keepControl = IPtr<UTextEdit>::share (control);
	if (control && control->onKeyDown (key))
		return true;
	if (!entry || fromWidget (entry) != this)
		return true; // the edit ended meanwhile
	if (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab)
		return true; // never GTK's focus chain
	const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
	const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
	if (ctrl && (event->keyval == GDK_KEY_z || event->keyval == GDK_KEY_Z))
	{
		shift ? redo () : undo ();
		return true;
	}
	if (ctrl && (event->keyval == GDK_KEY_y || event->keyval == GDK_KEY_Y))
	{
		redo ();
		return true;
	}
	// The entry types the key now: whatever it changes is one undo step,
	// until the loop comes back.
	keyStep = 1;
	if (!keyStepIdle)
		keyStepIdle = g_idle_add_full (G_PRIORITY_HIGH_IDLE, [] (gpointer data) -> gboolean {
			auto* self = static_cast<CocoaTextEdit*> (data);
			self->keyStepIdle = 0;
			self->keyStep = 0;
			return G_SOURCE_REMOVE;
		}, this, nullptr);
	return false;
}

void CocoaTextEdit::onInsert (GtkEditable* editable, const char* text, int length, int* position, void* data)
{
	auto* self = static_cast<CocoaTextEdit*> (data);
	if (self->quiet > 0 || !text)
		return; // our own text goes in as it is
	const std::string inserted = length < 0 ? std::string (text) : std::string (text, (size_t)length);
	if (inserted.find_first_of ("\r\n\t") == std::string::npos)
		return;
	// One line: each run of line breaks, and each tab, becomes one space.
	std::string line;
	for (size_t i = 0; i < inserted.size (); i++)
	{
		const char c = inserted[i];
		if (c == '\r' || c == '\n')
		{
			while (i + 1 < inserted.size () && (inserted[i + 1] == '\r' || inserted[i + 1] == '\n'))
				i++;
			line += ' ';
		}
		else
			line += c == '\t' ? ' ' : c;
	}
	g_signal_handlers_block_by_func (editable, (gpointer)onInsert, data);
	gtk_editable_insert_text (editable, line.c_str (), (gint)line.size (), position);
	g_signal_handlers_unblock_by_func (editable, (gpointer)onInsert, data);
	g_signal_stop_emission_by_name (editable, "insert-text");
}

void CocoaTextEdit::onChanged (GtkWidget*, void* data)
{
	auto* self = static_cast<CocoaTextEdit*> (data);
	guardCallback ("text field", [self] {
		std::string now = gtk_entry_get_text (GTK_ENTRY (self->entry));
		if (now == self->shown)
			return;
		if (self->quiet == 0)
		{
			if (self->keyStep != 2)
			{
				self->undoSteps.push_back (self->shown);
				self->redoSteps.clear ();
			}
			if (self->keyStep == 1)
				self->keyStep = 2;
			self->restartChangeTimer ();
		}
		self->shown = now;
	});
}

void CocoaTextEdit::replaceText (const std::string& text)
{
	quiet++;
	shown = text;
	gtk_entry_set_text (GTK_ENTRY (entry), text.c_str ());
	gtk_editable_set_position (GTK_EDITABLE (entry), -1);
	quiet--;
	restartChangeTimer ();
}

const char16* CocoaTextEdit::getUndoMenuTitle (bool redo) const
{
	return UTextEditorUndo::menuTitleFor (redo, redo ? canRedo () : canUndo ());
}

void CocoaTextEdit::undo ()
{
	moveStep (undoSteps, redoSteps);
}

void CocoaTextEdit::redo ()
{
	moveStep (redoSteps, undoSteps);
}

void CocoaTextEdit::moveStep (std::vector<std::string>& from, std::vector<std::string>& to)
{
	if (!entry || from.empty ())
		return;
	to.push_back (shown);
	std::string text = std::move (from.back ());
	from.pop_back ();
	replaceText (text);
}

void CocoaTextEdit::restartChangeTimer ()
{
	if (changeTimer)
		g_source_remove (changeTimer);
	// A plain timeout of the default context: it also fires inside modal
	// and tracking loops, which run that context.
	changeTimer = g_timeout_add (kTextEditChangedMs, [] (gpointer data) -> gboolean {
		auto* self = static_cast<CocoaTextEdit*> (data);
		self->changeTimer = 0;
		guardCallback ("text changed", [self] { self->postTextChanged (); });
		return G_SOURCE_REMOVE;
	}, this);
}

void CocoaTextEdit::postTextChanged ()
{
	if (!control)
		return;
	auto keep = IPtr<CocoaTextEdit>::share (this);
	auto keepControl = IPtr<UTextEdit>::share (control);
	String text;
	control->getText (text);
	std::u16string now = text.text16 () ? std::u16string (text.text16 ()) : std::u16string ();
	if (now == reported)
		return;
	reported = now;
	changeReports++;
	control->onTextChanged ();
}
