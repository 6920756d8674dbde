#include "platform/linux/desktop/desktopmenu.h"

#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "platform/headless/headlesskeys.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/cocoatextedit.h"
#include "platform/linux/desktop/cocoatexteditor.h"
#include "platform/linux/desktop/desktopkeys.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

constexpr const char* kOwnerKey = "vd-desktop-menu";

std::string utf8Title (const UMenuItem* item)
{
	String title (item->getTitle ());
	title.toMultiByte (65001);
	return title.text8 () ? title.text8 () : "";
}

// The title with its access key as the label's mnemonic (the key's first
// place underlined, the title's own underscores doubled): with the bar
// active (F10) a letter opens its menu, in an open menu it chooses the item.
std::string mnemonicTitle (const UMenuItem* item)
{
	// The live translator (when installed) names the item in its language.
	const char16* shown = item->getTitle ().text16 ();
	if (IRealtimeTranslator* live = IRealtimeTranslator::instance)
		if (const char16* translated = live->translateText (shown))
			shown = translated;
	const String title (shown);
	const char16 key = item->getAccessKey ();
	std::u16string text;
	bool placed = key == 0;
	for (int32 i = 0; i < title.length (); i++)
	{
		const char16 c = title.charAt16 (i);
		if (c == u'_')
			text += u"__";
		else if (!placed && c == key)
		{
			text += u'_';
			text += c;
			placed = true;
		}
		else
			text += c;
	}
	String out (text.c_str ());
	out.toMultiByte (65001);
	return out.text8 () ? out.text8 () : "";
}

/** The item's label: the item's child, or in an item with an icon the
 * label beside the image. Null for a separator. */
GtkWidget* itemLabel (GtkWidget* widget)
{
	GtkWidget* child = GTK_IS_BIN (widget) ? gtk_bin_get_child (GTK_BIN (widget)) : nullptr;
	if (!child || GTK_IS_LABEL (child) || !GTK_IS_BOX (child))
		return child;
	GtkWidget* label = nullptr;
	GList* parts = gtk_container_get_children (GTK_CONTAINER (child));
	for (GList* link = parts; link && !label; link = link->next)
		if (GTK_IS_LABEL (link->data))
			label = GTK_WIDGET (link->data);
	g_list_free (parts);
	return label;
}

void setItemTitle (GtkWidget* widget, const UMenuItem* item)
{
	GtkWidget* label = itemLabel (widget);
	if (label && label != gtk_bin_get_child (GTK_BIN (widget)))
	{
		// Beside an icon: the label itself (the item's setter wants it as
		// its only child).
		gtk_label_set_text_with_mnemonic (GTK_LABEL (label), mnemonicTitle (item).c_str ());
		return;
	}
	gtk_menu_item_set_label (GTK_MENU_ITEM (widget), mnemonicTitle (item).c_str ());
	gtk_menu_item_set_use_underline (GTK_MENU_ITEM (widget), TRUE);
}

/** An item's icon (a colour's swatch, say) in front of its title: the
 * label the item made moves into a box after the image, so its mnemonic
 * and accelerator stay the item's. Nothing for an icon without pixels. */
void addItemIcon (GtkWidget* widget, UBitmap* icon)
{
	Graphics::IBitmap* platform = icon ? icon->getPlatformBitmap () : nullptr;
	void* face = nullptr;
	if (!platform || platform->queryInterface (Graphics::IQuartzBitmap::iid, &face) != kResultOk)
		return;
	auto quartz = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
	cairo_surface_t* surface = quartz->getNativeImage ();
	GtkWidget* label = gtk_bin_get_child (GTK_BIN (widget));
	if (!surface || !label)
		return;
	cairo_surface_flush (surface);
	GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface (surface, 0, 0, cairo_image_surface_get_width (surface),
	                                                 cairo_image_surface_get_height (surface));
	if (!pixbuf)
		return;
	GtkWidget* image = gtk_image_new_from_pixbuf (pixbuf);
	g_object_unref (pixbuf);
	GtkWidget* box = gtk_box_new (GTK_ORIENTATION_HORIZONTAL, 6);
	g_object_ref (label);
	gtk_container_remove (GTK_CONTAINER (widget), label);
	gtk_box_pack_start (GTK_BOX (box), image, FALSE, FALSE, 0);
	gtk_box_pack_start (GTK_BOX (box), label, TRUE, TRUE, 0);
	g_object_unref (label);
	gtk_widget_show_all (box);
	gtk_container_add (GTK_CONTAINER (widget), box);
}

DesktopWindow* desktopWindowOf (UWindow* window)
{
	IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr;
	return platform ? DesktopWindow::fromNative (static_cast<GtkWidget*> (platform->getNativeWindow ())) : nullptr;
}

// The standard items of the File and Edit menus, known by their names, and
// the platform actions they stand for. The text actions (undo to select
// all) are the text widgets' own: a text editor or one-line field of ours
// with the keyboard focus performs them instead of the item's target; the
// document actions stay with the framework's items.
struct DesktopMenuStandardAction
{
	const char8* item;
	const char8* action;
	bool text;
};
constexpr DesktopMenuStandardAction kDesktopMenuStandardActions[] = {
    {"kCloseMenuItem", "close-window", false},
    {"kSaveMenuItem", "save-document", false},
    {"kSaveAsMenuItem", "save-document-as", false},
    {"kRevertMenuItem", "revert-document", false},
    {"kUndoMenuItem", "undo", true},
    {"kRedoMenuItem", "redo", true},
    {"kCutMenuItem", "cut-clipboard", true},
    {"kCopyMenuItem", "copy-clipboard", true},
    {"kPasteMenuItem", "paste-clipboard", true},
    {"kDeleteMenuItem", "delete-selection", true},
    {"kSelectAllMenuItem", "select-all", true},
};

// The standard action of an item by its name, or null.
const DesktopMenuStandardAction* desktopMenuStandardAction (const UMenuItem* item)
{
	const char8* name = item ? item->getName ().text8 () : nullptr;
	if (!name)
		return nullptr;
	for (const DesktopMenuStandardAction& entry : kDesktopMenuStandardActions)
		if (std::strcmp (name, entry.item) == 0)
			return &entry;
	return nullptr;
}

// The standard Undo and Redo items: 1 undo, 2 redo, 0 any other item.
int32 desktopMenuUndoKind (const UMenuItem* item)
{
	const DesktopMenuStandardAction* standard = desktopMenuStandardAction (item);
	if (!standard)
		return 0;
	if (std::strcmp (standard->action, "undo") == 0)
		return 1;
	return std::strcmp (standard->action, "redo") == 0 ? 2 : 0;
}

// The clipboard, delete and select-all items (the text actions other than
// undo and redo), or null.
const char8* desktopMenuEditAction (const UMenuItem* item)
{
	const DesktopMenuStandardAction* standard = desktopMenuStandardAction (item);
	return standard && standard->text && !desktopMenuUndoKind (item) ? standard->action : nullptr;
}

// The own history of the text editor or one-line field of ours that has
// the keyboard focus in the active window, if any: it answers the Undo and
// Redo items while it has.
struct DesktopMenuFocusedHistory
{
	IPtr<CocoaTextEditor> editor;
	IPtr<CocoaTextEdit> field;

	DesktopMenuFocusedHistory ()
	{
		UDesktop* desktop = UDesktop::instance ();
		DesktopWindow* window = desktop ? desktopWindowOf (desktop->getActiveWindow ()) : nullptr;
		if (!window || !window->getWidget () || !GTK_IS_WINDOW (window->getWidget ()))
			return;
		editor = IPtr<CocoaTextEditor>::share (
		    CocoaTextEditor::fromWidget (gtk_window_get_focus (GTK_WINDOW (window->getWidget ()))));
		if (!editor)
			field = IPtr<CocoaTextEdit>::share (CocoaTextEdit::focusedIn (window));
	}
	explicit operator bool () const { return editor || field; }
	bool canStep (bool redo) const
	{
		if (editor)
			return redo ? editor->canRedo () : editor->canUndo ();
		return redo ? field->canRedo () : field->canUndo ();
	}
	const char16* title (bool redo) const
	{
		return editor ? editor->getUndoMenuTitle (redo) : field->getUndoMenuTitle (redo);
	}
	void step (bool redo) const
	{
		if (editor)
			redo ? editor->redo () : editor->undo ();
		else
			redo ? field->redo () : field->undo ();
	}
	/** One of the text actions of the table on the focused widget. */
	void perform (const char8* action) const
	{
		GtkWidget* widget = editor ? editor->getTextView () : field->getEntry ();
		if (!widget)
			return;
		const bool view = GTK_IS_TEXT_VIEW (widget);
		if (std::strcmp (action, "delete-selection") == 0)
		{
			if (view)
				gtk_text_buffer_delete_selection (gtk_text_view_get_buffer (GTK_TEXT_VIEW (widget)), TRUE,
				                                  gtk_text_view_get_editable (GTK_TEXT_VIEW (widget)));
			else if (GTK_IS_EDITABLE (widget))
				gtk_editable_delete_selection (GTK_EDITABLE (widget));
		}
		else if (std::strcmp (action, "select-all") == 0)
		{
			if (view)
				g_signal_emit_by_name (widget, "select-all", TRUE);
			else if (GTK_IS_EDITABLE (widget))
				gtk_editable_select_region (GTK_EDITABLE (widget), 0, -1);
		}
		else
			g_signal_emit_by_name (widget, action); // the clipboard signals of both widgets
	}
};


/** Every command item is a check item, since any of them may show a check
 * mark; the theme draws an empty box for an unchecked one, which reads as a
 * switch the command does not have: the box is left out until the item is
 * checked (its place is kept: labels line up).
 * The dark theme draws a menu's separator one pixel high in all but the
 * menu's own colour: beside the highlighted row a popup opens on (an option
 * menu's current entry) it cannot be seen at all. Every separator we make,
 * in popups and the bar's menus alike, is a line of the text's colour,
 * faded; its place and height stay the theme's, so the rows stand where
 * they stood. One provider of the screen holds both. */
constexpr const char* kMenuMarkClass = "vd-mark";
constexpr const char* kMenuSeparatorClass = "vd-separator";
constexpr const char* kMenuCss =
    "menuitem.vd-mark check:not(:checked) { -gtk-icon-source: none; background: none; border-color: transparent; "
    "box-shadow: none; color: transparent; } "
    "menu separator.vd-separator { background-color: alpha(currentColor, 0.3); } "
    "menuitem label.vd-key { color: alpha(currentColor, 0.55); margin-left: 24px; }";
// An item's key is written as the key commands list writes it ("Ctrl+Shift+S",
// "Shift+Backspace", "Del"), not in the toolkit's own words and order
// ("Shift+Ctrl+S", "Shift+BackSpace", "Delete"): a label of ours at the
// item's end, faded as the theme fades its own key texts.
constexpr const char* kMenuKeyClass = "vd-key";
void installMenuStyle ();

/** The label that shows an item's key: the box's label of our key class.
 * Made (the item's child moved into a box in front of it) when asked to;
 * null otherwise and for a separator. */
GtkWidget* itemKeyLabel (GtkWidget* widget, bool make)
{
	GtkWidget* child = GTK_IS_BIN (widget) ? gtk_bin_get_child (GTK_BIN (widget)) : nullptr;
	if (!child)
		return nullptr;
	if (GTK_IS_BOX (child))
	{
		GList* parts = gtk_container_get_children (GTK_CONTAINER (child));
		GtkWidget* found = nullptr;
		for (GList* link = parts; link && !found; link = link->next)
			if (GTK_IS_LABEL (link->data) &&
			    gtk_style_context_has_class (gtk_widget_get_style_context (GTK_WIDGET (link->data)), kMenuKeyClass))
				found = GTK_WIDGET (link->data);
		g_list_free (parts);
		if (found || !make)
			return found;
	}
	else if (!make || !GTK_IS_LABEL (child))
		return nullptr;
	if (!GTK_IS_BOX (child))
	{
		// The title's label moves into a box, as beside an icon: its
		// mnemonic stays the item's.
		GtkWidget* box = gtk_box_new (GTK_ORIENTATION_HORIZONTAL, 6);
		g_object_ref (child);
		gtk_container_remove (GTK_CONTAINER (widget), child);
		gtk_box_pack_start (GTK_BOX (box), child, TRUE, TRUE, 0);
		g_object_unref (child);
		gtk_widget_show_all (box);
		gtk_container_add (GTK_CONTAINER (widget), box);
		child = box;
	}
	GtkWidget* key = gtk_label_new ("");
	gtk_label_set_xalign (GTK_LABEL (key), 1.0f);
	installMenuStyle ();
	gtk_style_context_add_class (gtk_widget_get_style_context (key), kMenuKeyClass);
	gtk_box_pack_end (GTK_BOX (child), key, FALSE, FALSE, 0);
	gtk_widget_show (key);
	return key;
}

void installMenuStyle ()
{
	static bool installed = false;
	if (installed)
		return;
	installed = true;
	DesktopPlatform::addScreenStyle (kMenuCss);
}

/** The keys of a running popup go to the menu's listener first (a drawn
 * menu bar switches menus with them); what it leaves, the popup takes. */
gboolean onPopupKey (GtkWidget* widget, GdkEventKey* event, gpointer data)
{
	auto* menu = static_cast<UMenu*> (data);
	return guardCallback ("popup key", (gboolean)FALSE, [&] {
		IMenuPopupKeys* keys = menu ? menu->getPopupKeys () : nullptr;
		if (!keys || event->type != GDK_KEY_PRESS)
			return (gboolean)FALSE;
		GtkWidget* selected = gtk_menu_shell_get_selected_item (GTK_MENU_SHELL (widget));
		// Right on an item with a submenu opens it: the popup's own.
		if (selected && event->keyval == GDK_KEY_Right && GTK_IS_MENU_ITEM (selected) &&
		    gtk_menu_item_get_submenu (GTK_MENU_ITEM (selected)))
			return (gboolean)FALSE;
		return keys->onPopupKey (menu, DesktopKeys::translateKeyEvent (event), selected != nullptr) ? (gboolean)TRUE
		                                                                                 : (gboolean)FALSE;
	});
}

/** A submenu's keys while its popup runs: Right on an item that opens no
 * further submenu is the menu's listener's (a drawn menu bar moves on to
 * its next menu, as Right does in the popup itself); every other key the
 * submenu takes (Left shuts it, Right opens a deeper one, letters choose
 * its own items). data is the popup's menu. */
gboolean onSubmenuKey (GtkWidget* widget, GdkEventKey* event, gpointer data)
{
	auto* menu = static_cast<UMenu*> (data);
	return guardCallback ("submenu key", (gboolean)FALSE, [&] {
		IMenuPopupKeys* keys = menu ? menu->getPopupKeys () : nullptr;
		if (!keys || event->type != GDK_KEY_PRESS || event->keyval != GDK_KEY_Right ||
		    (event->state & gtk_accelerator_get_default_mod_mask ()) != 0)
			return (gboolean)FALSE;
		GtkWidget* selected = gtk_menu_shell_get_selected_item (GTK_MENU_SHELL (widget));
		if (selected && GTK_IS_MENU_ITEM (selected) && gtk_menu_item_get_submenu (GTK_MENU_ITEM (selected)))
			return (gboolean)FALSE;
		return keys->onPopupKey (menu, DesktopKeys::translateKeyEvent (event), selected != nullptr) ? (gboolean)TRUE
		                                                                                 : (gboolean)FALSE;
	});
}

/** The submenus below the menu's items, deeper ones after their parents. */
void collectSubmenus (GtkWidget* shell, std::vector<GtkWidget*>& found)
{
	GList* children = gtk_container_get_children (GTK_CONTAINER (shell));
	for (GList* child = children; child; child = child->next)
		if (GTK_IS_MENU_ITEM (child->data))
			if (GtkWidget* submenu = gtk_menu_item_get_submenu (GTK_MENU_ITEM (child->data)))
			{
				found.push_back (submenu);
				collectSubmenus (submenu, found);
			}
	g_list_free (children);
}

/** The menus whose popups run, innermost last. Main thread. */
std::vector<GtkWidget*>& runningPopups ()
{
	static std::vector<GtkWidget*> popups;
	return popups;
}

/** The windows the running popups show over, as runningPopups. */
std::vector<const DesktopWindow*>& popupOwners ()
{
	static std::vector<const DesktopWindow*> owners;
	return owners;
}

} // namespace

DEFINE_ABSTRACT_FCLASS (DesktopMenu, &CmObject::metaClass, 1);

bool DesktopMenu::popsUpOver (const DesktopWindow* window)
{
	const auto& owners = popupOwners ();
	return window && std::find (owners.begin (), owners.end (), window) != owners.end ();
}

void DesktopMenu::cancelPopups ()
{
	for (GtkWidget* popup : runningPopups ())
		g_idle_add_full (
		    G_PRIORITY_HIGH_IDLE,
		    [] (gpointer data) -> gboolean {
			    gtk_menu_shell_cancel (GTK_MENU_SHELL (data));
			    return G_SOURCE_REMOVE;
		    },
		    g_object_ref (popup), g_object_unref);
}

DesktopMenu::DesktopMenu (CmObject* owner, bool bar) : owner (owner), bar (bar)
{
	native = GTK_WIDGET (g_object_ref_sink (bar ? gtk_menu_bar_new () : gtk_menu_new ()));
	g_object_set_data (G_OBJECT (native), kOwnerKey, this);
	if (!bar)
	{
		g_signal_connect (native, "show", G_CALLBACK (onShow), this);
		g_signal_connect (native, "deactivate", G_CALLBACK (onDeactivate), this);
	}
}

DesktopMenu::~DesktopMenu ()
{
	g_signal_handlers_disconnect_by_data (native, this);
	g_object_set_data (G_OBJECT (native), kOwnerKey, nullptr);
	for (Entry& entry : entries)
		destroyItem (entry.widget);
	entries.clear ();
	if (bar)
		for (DesktopWindow* window : DesktopWindow::getAll ())
			if (window->getMenuBar () == native)
				window->setMenuBar (nullptr);
	if (!bar && gtk_menu_get_attach_widget (GTK_MENU (native)))
		gtk_menu_detach (GTK_MENU (native));
	gtk_widget_destroy (native);
	g_object_unref (native);
	if (chosen)
		std::exchange (chosen, nullptr)->release ();
}

DesktopMenu* DesktopMenu::fromPlatform (IPlatformMenu* menu)
{
	return dynamic_cast<DesktopMenu*> (menu);
}

tresult DesktopMenu::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformMenu::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlatformMenu*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

DesktopMenu::Entry* DesktopMenu::find (const UMenuItem* item)
{
	for (Entry& entry : entries)
		if (entry.item == item)
			return &entry;
	return nullptr;
}

GtkWidget* DesktopMenu::getNativeItem (const UMenuItem* item) const
{
	for (const Entry& entry : entries)
		if (entry.item == item)
			return entry.widget;
	return nullptr;
}

void DesktopMenu::destroyItem (GtkWidget* widget)
{
	// A menu item destroys its submenu with itself; the submenu belongs to
	// its own platform menu.
	if (GTK_IS_MENU_ITEM (widget) && gtk_menu_item_get_submenu (GTK_MENU_ITEM (widget)))
		gtk_menu_item_set_submenu (GTK_MENU_ITEM (widget), nullptr);
	g_signal_handlers_disconnect_matched (widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, (void*)onActivate, nullptr);
	gtk_widget_destroy (widget);
	g_object_unref (widget);
}

GtkWidget* DesktopMenu::makeItem (UMenuItem* item)
{
	GtkWidget* widget = nullptr;
	if (item->isSeparator ())
	{
		widget = gtk_separator_menu_item_new ();
		installMenuStyle ();
		gtk_style_context_add_class (gtk_widget_get_style_context (widget), kMenuSeparatorClass);
	}
	else if (bar || item->getSubMenu ())
		widget = gtk_menu_item_new_with_mnemonic (mnemonicTitle (item).c_str ());
	else
	{
		widget = gtk_check_menu_item_new_with_mnemonic (mnemonicTitle (item).c_str ());
		installMenuStyle ();
		gtk_style_context_add_class (gtk_widget_get_style_context (widget), kMenuMarkClass);
		addItemIcon (widget, item->getIcon ());
	}
	g_object_ref_sink (widget);
	if (!item->isSeparator () && !item->getSubMenu ())
		g_signal_connect (widget, "activate", G_CALLBACK (onActivate), item);
	return widget;
}

//------------------------------------------------------------------------
// Items
//------------------------------------------------------------------------
bool DesktopMenu::insertItem (UMenuItem* item, int32 index, UMenuItem* before)
{
	if (!item || find (item))
		return false;
	UMenu* submenu = item->getSubMenu ();
	DesktopMenu* subPlatform = submenu ? fromPlatform (submenu->getPlatformMenu ()) : nullptr;
	if (bar && !subPlatform)
		return false; // a bar holds menus with a native menu only
	GtkWidget* widget = makeItem (item);
	// The place: in front of the native item of the attached item it goes
	// before, else at the platform index.
	int32 position = -1;
	if (before)
		if (Entry* next = find (before))
		{
			GList* children = gtk_container_get_children (GTK_CONTAINER (native));
			position = g_list_index (children, next->widget);
			g_list_free (children);
		}
	if (position < 0)
		position = std::clamp (index, 0, (int32)entries.size ());
	gtk_menu_shell_insert (GTK_MENU_SHELL (native), widget, position);
	entries.push_back (Entry{item, widget});
	if (subPlatform)
		gtk_menu_item_set_submenu (GTK_MENU_ITEM (widget), subPlatform->native);
	for (int32 kind : {kKeyCodeChanged, kEnabledChanged, kCheckedChanged, kHiddenChanged})
		applyAspect (item, widget, kind);
	if (bar)
		keepHelpLast ();
	return true;
}

bool DesktopMenu::removeItem (UMenuItem* item, int32 index)
{
	Entry* entry = find (item);
	if (!entry)
		return false;
	GtkWidget* widget = entry->widget;
	entries.erase (entries.begin () + (entry - entries.data ()));
	if (defaultItem == item)
		defaultItem = nullptr;
	destroyItem (widget);
	return true;
}

bool DesktopMenu::updateItem (UMenuItem* item, int32 kind)
{
	Entry* entry = item ? find (item) : nullptr;
	if (!entry)
		return false;
	if (item->getSubMenu ())
	{
		// A submenu that hides is taken out by the model instead.
		if (kind == kHiddenChanged)
			return false;
		if (kind == kTitleChanged || kind == kAccessKeyChanged)
			setItemTitle (entry->widget, item);
		return kind >= kTitleChanged && kind <= kKeyCodeChanged;
	}
	return applyAspect (item, entry->widget, kind);
}

bool DesktopMenu::applyAspect (UMenuItem* item, GtkWidget* widget, int32 kind)
{
	const bool separator = GTK_IS_SEPARATOR_MENU_ITEM (widget);
	switch (kind)
	{
		case kTitleChanged:
		case kAccessKeyChanged:
			if (!separator)
				setItemTitle (widget, item);
			return true;
		case kEnabledChanged: gtk_widget_set_sensitive (widget, item->isEnabled ()); return true;
		case kCheckedChanged:
			if (GTK_IS_CHECK_MENU_ITEM (widget))
			{
				// Showing the state only: no "activate" for the change.
				g_signal_handlers_block_matched (widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, (void*)onActivate,
				                                 nullptr);
				gtk_check_menu_item_set_active (GTK_CHECK_MENU_ITEM (widget), item->isChecked ());
				g_signal_handlers_unblock_matched (widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, (void*)onActivate,
				                                   nullptr);
			}
			return true;
		case kKeyCodeChanged:
		{
			if (separator || item->getSubMenu ())
				return true;
			UKeyCode key;
			String text;
			if (item->getKeyCode (key) && HeadlessKeys::toNativeKeyEquivalent (key) != 0)
			{
				key.toString (text, true);
				text.toMultiByte (65001);
			}
			const char8* shown = text.text8 () ? text.text8 () : "";
			GtkWidget* label = itemKeyLabel (widget, *shown != 0);
			if (label)
				gtk_label_set_text (GTK_LABEL (label), shown);
			return true;
		}
		case kHiddenChanged: gtk_widget_set_visible (widget, !item->isHidden ()); return true;
		default: return false;
	}
}

void DesktopMenu::keepHelpLast ()
{
	auto* menuBar = FCast<UMenuBar> (owner);
	UMenu* help = menuBar ? menuBar->getHelpMenu () : nullptr;
	if (!help)
		return;
	Entry* entry = find (help);
	if (!entry)
		return;
	GList* children = gtk_container_get_children (GTK_CONTAINER (native));
	GList* last = g_list_last (children);
	const bool isLast = last && last->data == entry->widget;
	g_list_free (children);
	if (isLast)
		return;
	// Our reference keeps the item (and its submenu) alive in between.
	gtk_container_remove (GTK_CONTAINER (native), entry->widget);
	gtk_menu_shell_append (GTK_MENU_SHELL (native), entry->widget);
}

void DesktopMenu::finishBuild ()
{
	// Two separators in a row, or one at the end, are hidden; a leading one
	// stays.
	GList* children = gtk_container_get_children (GTK_CONTAINER (native));
	GtkWidget* lastShown = nullptr;
	for (GList* link = children; link; link = link->next)
	{
		auto* widget = static_cast<GtkWidget*> (link->data);
		if (!gtk_widget_get_visible (widget))
			continue;
		if (GTK_IS_SEPARATOR_MENU_ITEM (widget) && lastShown && GTK_IS_SEPARATOR_MENU_ITEM (lastShown))
		{
			gtk_widget_hide (widget);
			continue;
		}
		lastShown = widget;
	}
	if (lastShown && GTK_IS_SEPARATOR_MENU_ITEM (lastShown) && lastShown != children->data)
		gtk_widget_hide (lastShown);
	g_list_free (children);
}

void DesktopMenu::markItem (UMenuItem* item, int32 index)
{
	defaultItem = item;
	// A submenu on the path to the current value shows its title in bold.
	if (!item || !item->getSubMenu () || !item->getParentMenu ())
		return;
	Entry* entry = find (item);
	GtkWidget* label = entry ? itemLabel (entry->widget) : nullptr;
	if (!label || !GTK_IS_LABEL (label))
		return;
	gchar* escaped = g_markup_escape_text (utf8Title (item).c_str (), -1);
	gchar* markup = g_strconcat ("<b>", escaped, "</b>", nullptr);
	gtk_label_set_markup (GTK_LABEL (label), markup);
	g_free (markup);
	g_free (escaped);
}

void DesktopMenu::updateMenu (UMenu* menu)
{
	for (Entry& entry : entries)
		for (int32 kind : {kTitleChanged, kKeyCodeChanged, kEnabledChanged, kCheckedChanged, kHiddenChanged})
			applyAspect (entry.item, entry.widget, kind);
}

//------------------------------------------------------------------------
// The bar
//------------------------------------------------------------------------
void DesktopMenu::attachToWindow (UWindow* window)
{
	if (!bar)
		return;
	keepHelpLast ();
	for (DesktopWindow* other : DesktopWindow::getAll ())
		if (other->getMenuBar () == native)
			other->setMenuBar (nullptr);
	// Without a native window yet the window takes the bar when it makes one.
	if (DesktopWindow* target = desktopWindowOf (window))
		target->setMenuBar (native);
}

void DesktopMenu::refresh (UWindow* window)
{
	gtk_widget_queue_resize (native);
}

void DesktopMenu::setBlocked (bool on)
{
	gtk_widget_set_sensitive (native, !on);
}

//------------------------------------------------------------------------
// Validation and choices
//------------------------------------------------------------------------
void DesktopMenu::onShow (GtkWidget*, void* data)
{
	auto* self = static_cast<DesktopMenu*> (data);
	guardCallback ("menu show", [&] { self->validate (); });
}

void DesktopMenu::validate (bool forPopup)
{
	auto* menu = FCast<UMenu> (owner);
	if (!menu)
		return;
	// While a popup runs (or under manual enabling) the items' own states
	// hold.
	UMenu* root = menu;
	while (UMenu* up = root->getParentMenu ())
		root = up;
	DesktopMenu* rootPlatform = fromPlatform (root->getPlatformMenu ());
	if ((rootPlatform && rootPlatform->poppedUp) || menu->hasManualEnabling ())
		return;
	auto keep = sharePtr (menu);
	for (int32 i = 0; i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		if (item->getSubMenu () || !find (item))
			continue; // a submenu is validated when it shows
		// A popup's item without a target answers through its menu's
		// choice (option menus, a ruler's formats): it keeps the state its
		// menu gave it, never greyed for having no one to ask.
		if (forPopup && !item->getTarget ())
			continue;
		auto keepItem = sharePtr (item);
		item->setEnabled (item->updateEnabled ());
		if (const int32 kind = desktopMenuUndoKind (item))
			showUndoState (item, kind == 2);
		else if (desktopMenuEditAction (item))
			if (Entry* entry = find (item))
			{
				// The focused text widget takes the item whatever its target says.
				if (const DesktopMenuFocusedHistory focused; focused)
					gtk_widget_set_sensitive (entry->widget, TRUE);
				else
					applyAspect (item, entry->widget, kEnabledChanged);
			}
	}
}

void DesktopMenu::showUndoState (UMenuItem* item, bool redo)
{
	Entry* entry = find (item);
	if (!entry)
		return;
	// A text editor or field with the focus shows its own history's title and
	// state (the framework item keeps its own); otherwise the framework item's
	// title and state are shown.
	if (const DesktopMenuFocusedHistory history; history)
	{
		const bool can = history.canStep (redo);
		String title (history.title (redo));
		title.toMultiByte (65001);
		gtk_menu_item_set_label (GTK_MENU_ITEM (entry->widget), title.text8 () ? title.text8 () : "");
		gtk_widget_set_sensitive (entry->widget, can);
		return;
	}
	applyAspect (item, entry->widget, kTitleChanged);
	applyAspect (item, entry->widget, kEnabledChanged);
}

void DesktopMenu::onActivate (GtkWidget* widget, void* data)
{
	auto* item = static_cast<UMenuItem*> (data);
	guardCallback ("menu choice", [&] {
		// The check mark is the model's to set: GTK's toggle is undone.
		if (GTK_IS_CHECK_MENU_ITEM (widget) &&
		    gtk_check_menu_item_get_active (GTK_CHECK_MENU_ITEM (widget)) != item->isChecked ())
		{
			g_signal_handlers_block_matched (widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, (void*)onActivate, nullptr);
			gtk_check_menu_item_set_active (GTK_CHECK_MENU_ITEM (widget), item->isChecked ());
			g_signal_handlers_unblock_matched (widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, (void*)onActivate,
			                                   nullptr);
		}
		auto keep = sharePtr (item);
		UMenu* root = item->getParentMenu ();
		while (root && root->getParentMenu ())
			root = root->getParentMenu ();
		DesktopMenu* rootPlatform = root ? fromPlatform (root->getPlatformMenu ()) : nullptr;
		if (rootPlatform && rootPlatform->poppedUp)
		{
			rootPlatform->choose (item);
			return;
		}
		// Undo and Redo go to the focused text editor's own history, as
		// their titles said.
		if (const int32 kind = desktopMenuUndoKind (item))
			if (const DesktopMenuFocusedHistory history; history)
			{
				history.step (kind == 2);
				return;
			}
		// Cut, copy, paste, delete and select all likewise go to it.
		if (const char8* action = desktopMenuEditAction (item))
			if (const DesktopMenuFocusedHistory focused; focused)
			{
				focused.perform (action);
				return;
			}
		if (item->isEnabled ())
			item->select ();
	});
}

void DesktopMenu::choose (UMenuItem* item)
{
	if (item)
		item->addRef ();
	if (chosen)
		chosen->release ();
	chosen = item;
}

void DesktopMenu::onDeactivate (GtkWidget*, void* data)
{
	auto* self = static_cast<DesktopMenu*> (data);
	self->deactivated = true;
	if (self->loop)
		g_main_loop_quit (self->loop);
}

//------------------------------------------------------------------------
// Popups
//------------------------------------------------------------------------
UMenuItem* DesktopMenu::popup (UMenu* menu, const UPoint& where, UControl* control)
{
	DesktopMenu* target = menu ? fromPlatform (menu->getPlatformMenu ()) : this;
	if (!target || target->bar || target->poppedUp)
		return nullptr;
	UWindow* window = control ? control->getWindow () : nullptr;
	// Without a control: the active window, else the window the pointer is
	// in (a full-screen window, never the active one, asks from a click:
	// its popup had no window to show at, and nothing showed).
	if (!window)
		if (UDesktop* desktop = UDesktop::instance ())
			window = desktop->getActiveWindow () ? desktop->getActiveWindow () : desktop->getMouseWindow ();
	DesktopWindow* platform = desktopWindowOf (window);
	GtkWidget* content = platform ? platform->getContentView () : nullptr;
	if (!content || !gtk_widget_get_realized (content))
		return nullptr;

	// The place in the content view: beside the control, or at the point.
	GdkRectangle rect{0, 0, 1, 1};
	if (control && control != static_cast<UView*> (window))
	{
		UPoint corner (0, 0);
		control->localToWindow (corner);
		rect = GdkRectangle{corner.x, corner.y, std::max (1, (int)control->getWidth ()),
		                    std::max (1, (int)control->getHeight ())};
	}
	else
	{
		Point origin = platform->getContentOrigin ();
		rect.x = where.x - origin.x;
		rect.y = where.y - origin.y;
	}

	auto keep = sharePtr (target);
	target->choose (nullptr);
	// The items are validated now; while the popup runs their own states
	// hold.
	target->validate (true);
	target->poppedUp = true;
	target->deactivated = false;
	runningPopups ().push_back (target->native);
	// The window stays the active one while its popup holds the keyboard:
	// the item chosen acts on its history and selection (DesktopWindow).
	popupOwners ().push_back (platform);
	CocoaEventHandler& handler = CocoaEventHandler::instance ();
	handler.setTrackingTimer (true);

	// The menu grabs the pointer of the event that asked for it; a popup
	// asked for outside an event gets a stand-in press of the pointer.
	GdkWindow* view = gtk_widget_get_window (content);
	GdkEvent* trigger = gtk_get_current_event ();
	if (!trigger)
	{
		trigger = gdk_event_new (GDK_BUTTON_PRESS);
		trigger->button.window = GDK_WINDOW (g_object_ref (view));
		trigger->button.time = GDK_CURRENT_TIME;
		trigger->button.button = 1;
		if (GdkSeat* seat = gdk_display_get_default_seat (gdk_window_get_display (view)))
			gdk_event_set_device (trigger, gdk_seat_get_pointer (seat));
	}
	GtkMenu* gtkMenu = GTK_MENU (target->native);
	const gulong keyHandler =
	    menu && menu->getPopupKeys ()
	        ? g_signal_connect (target->native, "key-press-event", G_CALLBACK (onPopupKey), menu)
	        : 0;
	// Right in one of its submenus moves on as Right in the popup does.
	std::vector<std::pair<GtkWidget*, gulong>> submenuHandlers;
	if (keyHandler)
	{
		std::vector<GtkWidget*> submenus;
		collectSubmenus (target->native, submenus);
		for (GtkWidget* submenu : submenus)
			submenuHandlers.emplace_back (
			    GTK_WIDGET (g_object_ref (submenu)),
			    g_signal_connect (submenu, "key-press-event", G_CALLBACK (onSubmenuKey), menu));
	}
	gtk_menu_popup_at_rect (gtkMenu, view, &rect, control ? GDK_GRAVITY_SOUTH_WEST : GDK_GRAVITY_NORTH_WEST,
	                        GDK_GRAVITY_NORTH_WEST, trigger);
	gdk_event_free (trigger);
	if (target->defaultItem)
	{
		if (GtkWidget* marked = target->getNativeItem (target->defaultItem))
			gtk_menu_shell_select_item (GTK_MENU_SHELL (gtkMenu), marked);
	}
	else if (menu && menu->getPopupSelectsFirst ())
	{
		// The first enabled item selected, its submenu left shut: GTK's
		// select pops an item's submenu (after its delay); Right or Return
		// opens it as from any other item.
		GtkMenuShell* shell = GTK_MENU_SHELL (gtkMenu);
		gtk_menu_shell_select_first (shell, TRUE);
		if (GtkWidget* selected = gtk_menu_shell_get_selected_item (shell))
			if (GTK_IS_MENU_ITEM (selected) && gtk_menu_item_get_submenu (GTK_MENU_ITEM (selected)))
			{
				gtk_menu_item_deselect (GTK_MENU_ITEM (selected));
				gtk_widget_set_state_flags (selected, GTK_STATE_FLAG_PRELIGHT, FALSE);
			}
	}
	// A menu the keyboard opened (F10, a menu's letter): its letters choose
	// from the start, so they are underlined from the start and for as long
	// as it runs. GTK itself shows them only once a key has highlighted an
	// item, and takes them away when the pointer highlights one (also when
	// the menu opens under a resting pointer).
	GtkWidget* keysWindow = nullptr;
	gulong keysHandler = 0;
	if (menu && menu->getPopupShowsAccessKeys ())
		if (GtkWidget* popupWindow = gtk_widget_get_toplevel (target->native); GTK_IS_WINDOW (popupWindow))
		{
			keysWindow = popupWindow;
			gtk_window_set_mnemonics_visible (GTK_WINDOW (popupWindow), TRUE);
			keysHandler = g_signal_connect (popupWindow, "notify::mnemonics-visible",
			                                G_CALLBACK (+[] (GObject* shown, GParamSpec*, gpointer) {
				                                if (!gtk_window_get_mnemonics_visible (GTK_WINDOW (shown)))
					                                gtk_window_set_mnemonics_visible (GTK_WINDOW (shown), TRUE);
			                                }),
			                                nullptr);
		}
	// A menu that could not show (no grab) ends at once.
	// (GTK deactivates the menu, then activates the chosen item, within
	// one dispatch: the loop returns after the choice.)
	if (gtk_widget_get_visible (target->native) && !target->deactivated)
	{
		target->loop = g_main_loop_new (nullptr, FALSE);
		g_main_loop_run (target->loop);
		g_main_loop_unref (std::exchange (target->loop, nullptr));
	}
	else
		gtk_menu_popdown (gtkMenu);
	if (keyHandler)
		g_signal_handler_disconnect (target->native, keyHandler);
	for (auto& [submenu, handler] : submenuHandlers)
	{
		g_signal_handler_disconnect (submenu, handler);
		g_object_unref (submenu);
	}
	if (keysHandler)
	{
		g_signal_handler_disconnect (keysWindow, keysHandler);
		gtk_window_set_mnemonics_visible (GTK_WINDOW (keysWindow), FALSE);
	}
	auto& popups = runningPopups ();
	if (auto at = std::find (popups.begin (), popups.end (), target->native); at != popups.end ())
	{
		auto& owners = popupOwners ();
		owners.erase (owners.begin () + (at - popups.begin ()));
		popups.erase (at);
	}
	// Where the keyboard went elsewhere meanwhile, the window is told once
	// the choice (which the caller makes next) has acted.
	DesktopWindow::settleActivation (platform);
	handler.setTrackingTimer (false);
	target->poppedUp = false;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->refreshCursor ();
	return target->chosen; // borrowed: the model takes its own reference
}
