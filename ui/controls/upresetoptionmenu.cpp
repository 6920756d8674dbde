/*
 * Connects three preset front ends to the shared preset list model. The option menu and the panel
 * work directly on a UPresetListValue, so a store, remove or rename there goes straight to its
 * list. The organizing dialog instead edits a private copy and replays the differences into the
 * real list on OK. Buttons, the name editor and the row list report back through updateFrom, which
 * sorts them by sender or tag and hands what it does not know to the base class.
 */
#include "ui/controls/upresetoptionmenu.h"

#include "ui/app/ucontroller.h"
#include "ui/controls/ustringlist.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/upresetlistvalue.h"
#include "values/uvalue.h"
#include "ui/views/ucommondialog.h"
#include "ui/views/uframe.h"

#include "components/applicationservices.h"
#include "components/fpreset.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"

#include <algorithm>
#include <vector>

// Only the option menu has a default constructor; the other two need their arguments and use the
// abstract form.
DEFINE_FCLASS (UPresetOptionMenu, &UOptionMenu::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UPresetView, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UOrganizePresetsDialog, &UModalDialog::metaClass, 1);

namespace {

// Without a scheme each size is 0, so the layouts still compute but margins and button heights
// collapse.
int32 presetViewsSize (UScheme* scheme, const char8* name)
{
	return scheme ? scheme->getSize (UScheme::findSizeIndex (name)) : 0;
}

} // namespace

UPresetOptionMenu::UPresetOptionMenu (const URect& size, uint32 style, UValue* value)
: UOptionMenu (size, style, value, u"")
{
}

UPresetOptionMenu::~UPresetOptionMenu ()
{
	// The editor must not go on notifying a control that is being destroyed.
	if (renameEditor)
		renameEditor->removeDependent (this);
}

UPresetListValue* UPresetOptionMenu::presetValue () const
{
	// Null when the value is of another kind; callers then fall back to plain option menu
	// behaviour.
	return FCast<UPresetListValue> (static_cast<FObject*> (value));
}

bool UPresetOptionMenu::onMouseDown (const UPoint& where)
{
	UPresetListValue* presets = presetValue ();
	// While a rename runs the click goes to the base class, so a second editor can never replace
	// the first.
	if (!presets || renameEditor)
		return UOptionMenu::onMouseDown (where);
	UController* controller = UController::instance ();
	const int32 modifiers = controller ? controller->getModifiers () : 0;
	const URect& client = getClientRect ();
	String name;
	// The name is fetched last, once the other conditions hold. If any test fails, the click falls
	// through to the menus below.
	if ((modifiers & 0x2) && client.contains (where) && presets->isPresetWritable () && presets->getPresetName (name))
	{
		renameEditor = new UTextEdit (URect (0, 0, client.getWidth (), client.getHeight ()), 0, name.text16 (), u"");
		renameEditor->setFont (getFont ());
		renameEditor->setAlignment (getAlignment ());
		// addView takes over the reference from new; endRename gets it back from removeView.
		addView (renameEditor);
		// Registered before the focus is taken, so the editor's later end is reported to
		// updateFrom.
		renameEditor->addDependent (this);
		renameEditor->takeFocus ();
		return true;
	}
	FPresetList* list = presets->getPresetList ();
	if (list && list->countSubLists () > 0)
	{
		// Holds a reference for the length of the popup, so the control outlives whatever a chosen
		// item sets off.
		auto keep = sharePtr<UView> (this);
		UMenu* menu = presets->buildPresetMenu ();
		UPoint at (0, 0);
		frameToScreen (at);
		menu->popup (at, -1, nullptr, UMenu::kNoMark, nullptr, this);
		menu->release ();
		return true;
	}
	return UOptionMenu::onMouseDown (where);
}

void UPresetOptionMenu::endRename ()
{
	// The field is cleared first: a notification sent while the editor is being taken down no
	// longer matches it in updateFrom and cannot end the rename twice.
	UTextEdit* editor = std::exchange (renameEditor, nullptr);
	// Keeps the editor alive through its own removal; endRename can be running inside a
	// notification the editor sent.
	auto keep = sharePtr<UView> (editor);
	String text;
	editor->getText (text);
	editor->removeDependent (this);
	removeView (editor);
	editor->release (); // the reference removeView handed back
	// The rename comes after the editor is gone, because a refused name can raise an alert. The
	// value is looked up again and may be of another kind by now.
	if (UPresetListValue* presets = presetValue ())
		presets->renamePreset (text.text16 ());
	invalidate ();
}

void UPresetOptionMenu::updateFrom (CmObject* sender, int32 message)
{
	if (renameEditor && sender == renameEditor)
	{
		UDesktop* desktop = UDesktop::instance ();
		// The rename ends only when the editor has stopped editing and the desktop no longer names
		// it as the editing control. Without a desktop the first test decides alone. Earlier
		// messages from the editor are swallowed here.
		if (!renameEditor->isEditing () && (!desktop || desktop->getEditingControl () != renameEditor))
			endRename ();
		return;
	}
	UOptionMenu::updateFrom (sender, message);
}

//------------------------------------------------------------------------
UPresetView::UPresetView (const UPoint& topLeft, CmObject* theObject, const char16* listName, bool horizontal)
: object (theObject)
{
	UScheme* scheme = getScheme ();
	const int32 m = presetViewsSize (scheme, "margin");
	const int32 b = presetViewsSize (scheme, "buttonheight");
	const int32 d = presetViewsSize (scheme, "datafieldheight");
	// The row needs 3 gaps, an 88 wide menu and two 78 wide buttons, which end at 3 * m + 244.
	// With m = 10 the menu spans 10 to 98, Store 108 to 186, Remove 196 to 274, in a width of 288.
	const int32 width = horizontal ? 4 * m + 248 : 100;
	const int32 height = horizontal ? b + m + 20 : d + m + 2 * b + 34;
	setFrame (URect (topLeft.x, topLeft.y, topLeft.x + width, topLeft.y + height), false);

	auto* frameView = new UFrame (URect (0, 0, width, height), UFrame::kGroupFrame, UColor (uint32 (1)),
	                              getTranslatedLiteral ("Presets"));
	addView (frameView);

	URect menuRect, storeRect, removeRect;
	if (horizontal)
	{
		menuRect = URect (m, 0, m + 88, b);
		storeRect = URect (2 * m + 88, 0, 2 * m + 166, b);
		removeRect = URect (3 * m + 166, 0, 3 * m + 244, b);
	}
	else
	{
		// The column is stacked upwards from the inner bottom edge, one margin between neighbours.
		// With m = 10, b = 20, d = 16 and a bottom of 100, Remove takes 80 to 100, Store 50 to 70
		// and the menu 24 to 40.
		URect inner = frameView->getClientRect ();
		inner.inset (m, m);
		removeRect = URect (inner.left, inner.bottom - b, inner.right, inner.bottom);
		storeRect = URect (inner.left, inner.bottom - 2 * b - m, inner.right, inner.bottom - b - m);
		menuRect = URect (inner.left, inner.bottom - 2 * b - 2 * m - d, inner.right, inner.bottom - 2 * b - 2 * m);
	}

	FPresetList* list = FPresetPool::instance ().getList (listName ? listName : u"", 0, nullptr);
	auto* presets = new UPresetListValue (object, list, 0);
	menu = new UPresetOptionMenu (menuRect, UTextDisplay::kLed, presets);
	presets->release (); // the menu holds it
	frameView->addView (menu);

	const struct
	{
		const URect& rect;
		const char8* title;
		int32 tag;
	} buttons[] = {{storeRect, "Store", kStoreTag}, {removeRect, "Remove", kRemoveTag}};
	for (const auto& button : buttons)
		if (UControl* control = scheme ? scheme->createControl (0, button.rect, 0, nullptr,
		                                                        String (getTranslatedLiteral (button.title)).text16 ())
		                               : nullptr)
		{
			// The buttons sit in the frame view but target this panel, so their presses arrive in
			// updateFrom.
			control->setTarget (this, button.tag);
			frameView->addView (control);
		}
}

void UPresetView::updateFrom (CmObject* sender, int32 message)
{
	auto* changed = FCast<UValue> (static_cast<FObject*> (sender));
	UPresetListValue* presets = menu ? FCast<UPresetListValue> (static_cast<FObject*> (menu->getValue ())) : nullptr;
	// A value going back to 0 is a button's release, not a press, and is left to the base class.
	if (!changed || !presets || message != UValueFlags::kValueChanged || changed->getValue () == 0)
	{
		UView::updateFrom (sender, message);
		return;
	}
	if (changed->getTag () == kRemoveTag)
		presets->removePreset ();
	else if (changed->getTag () == kStoreTag)
		presets->storePreset ();
}

//------------------------------------------------------------------------
UOrganizePresetsDialog::UOrganizePresetsDialog (FPresetList* theList, const char16* title)
: UModalDialog (URect (0, 0, 180, 250), 0x2000, title ? title : getTranslatedLiteral ("Organize Presets")),
  list (theList)
{
	UScheme* scheme = getScheme ();
	const int32 m = presetViewsSize (scheme, "margin");
	const int32 b = presetViewsSize (scheme, "buttonheight");
	const int32 w = presetViewsSize (scheme, "buttonwidth");
	const int32 width = 180;
	const int32 height = 250;
	if (list)
	{
		// A folder is scanned before it is copied, so that list and copy hold the same presets in
		// the same order; the loop below pairs them by index.
		if (auto* folder = FCast<FFilePresetList> (static_cast<FObject*> (list)))
			folder->scan ();
		// An in-memory copy whatever the list's kind: a folder's own copy
		// would rename and delete its files at once, before OK or Cancel.
		copy = new FPresetList (static_cast<const FPresetList&> (*list));
		names = new UStringList (URect (m, m, width - m, height - 4 * m - 2 * b), 0x200012, 0,
		                         getTranslatedLiteral ("Presets"));
		for (int32 i = 0, n = copy->count (true, false, false); i < n; i++)
		{
			auto* original = static_cast<FPreset*> (list->getItem (i, true, false));
			auto* working = static_cast<FPreset*> (copy->getItem (i, true, false));
			pairs.push_back ({original, working});
			// rows runs parallel to the shown names and shrinks with them on Delete, while pairs
			// stays as built here for writeBack.
			rows.push_back (working);
			names->addString (working->getName ().text16 () ? working->getName ().text16 () : u"");
		}
		names->setSizeMode (0xF00);
		addView (names);
		const struct
		{
			URect rect;
			const char8* title;
			int32 tag;
		} buttons[] = {
		    {URect (width - m - w, height - 3 * m - 2 * b, width - m, height - 3 * m - b), "Delete", kDeleteTag},
		    {URect (width - 2 * m - 2 * w, height - 3 * m - 2 * b, width - 2 * m - w, height - 3 * m - b), "Rename",
		     kRenameTag}};
		for (const auto& button : buttons)
			if (UControl* control = scheme ? scheme->createControl (
			                                     0, button.rect, 0, nullptr,
			                                     String (getTranslatedLiteral (button.title)).text16 ())
			                               : nullptr)
			{
				control->setTarget (this, button.tag);
				control->setSizeMode (0x400);
				addView (control);
				(button.tag == kRenameTag ? renameButton : deleteButton) = control;
			}
		// Rename and Delete act on the selected rows: greyed while none is
		// (an empty list among them), lit as a row is chosen.
		names->addDependent (this);
		updateButtons ();
	}
	// Runs with or without a list, so a null list still gives a dialog with OK and Cancel.
	buildStandardLayout (kOkTag, kCancelTag, nullptr);
}

UOrganizePresetsDialog::~UOrganizePresetsDialog ()
{
	if (names)
		names->removeDependent (this);
	if (copy)
		copy->release ();
}

bool UOrganizePresetsDialog::hasSelectedRow () const
{
	for (int32 i = 0, n = names ? names->countStrings () : 0; i < n; i++)
		if (names->isSelected (i))
			return true;
	return false;
}

// Buttons are null without a scheme or list, and are touched only when their state really changes.
void UOrganizePresetsDialog::updateButtons ()
{
	const bool chosen = hasSelectedRow ();
	for (UControl* button : {renameButton, deleteButton})
		if (button && button->isEnabled () != chosen)
			button->setEnabled (chosen);
}

// Compares addresses only and never reads through item, so a preset already removed can still be
// asked for. Gives -1 when it is not among the list's own presets.
int32 UOrganizePresetsDialog::positionIn (FPresetList& presets, const FPreset* item)
{
	for (int32 i = 0, n = presets.count (true, false, false); i < n; i++)
		if (presets.getItem (i, true, false) == item)
			return i;
	return -1;
}

void UOrganizePresetsDialog::writeBack ()
{
	if (!list || !copy)
		return;
	// The copy's changes replayed through the list's own operations, each
	// preset found by identity (a folder re-sorts on renaming, and only
	// writable presets change).
	for (const auto& [original, working] : pairs)
	{
		// Looked up anew for each pair, since earlier removals and renames shift positions. From
		// Fixed, A, B, C with B deleted and C renamed Z, B is removed at 2, then C is found at 2
		// and renamed.
		const int32 at = positionIn (*list, original);
		// The preset has left the list since the dialog opened, so there is nothing to change.
		if (at < 0)
			continue;
		// This test must come before any use of working, which may no longer exist once it is gone
		// from the copy.
		if (positionIn (*copy, working) < 0)
			list->removePreset (at);
		else if (!(working->getName () == original->getName ()))
			list->renamePreset (at, working->getName ().text16 ());
	}
	list->setName (copy->getName ().text16 ());
}

void UOrganizePresetsDialog::updateFrom (CmObject* sender, int32 message)
{
	if (names && sender == static_cast<CmObject*> (names))
	{
		if (message == UMatrixView::kSelectionChanged)
			updateButtons ();
		return;
	}
	auto* changed = FCast<UValue> (static_cast<FObject*> (sender));
	if (!changed || message != UValueFlags::kValueChanged || changed->getValue () == 0)
	{
		UModalDialog::updateFrom (sender, message);
		return;
	}
	switch (changed->getTag ())
	{
		case kRenameTag:
		{
			if (!names || !copy)
				return;
			int32 row = -1;
			// With several rows selected only the topmost is renamed.
			for (int32 i = 0; i < names->countStrings () && row < 0; i++)
				if (names->isSelected (i))
					row = i;
			if (row < 0)
				return;
			String name;
			// A blank name would leave a blank row and a preset only its
			// number names: it is refused in the dialog and told.
			if (!UCommonDialog::askName (getTranslatedLiteral ("Type In Preset Name"), getTranslatedLiteral ("Name"),
			                             names->getString (row).text16 (), name, u"the preset"))
				return;
			// Row text and copy change together. With the read-only Fixed deleted from the rows,
			// they show A, C while the copy holds Fixed, A, C: row 1 is the preset at position 2.
			names->setString (row, name.text16 ());
			// By the row's own preset: read-only presets whose rows were
			// deleted still stand in the copy, so row and position differ.
			copy->renamePreset (positionIn (*copy, rows[size_t (row)]), name.text16 ());
			return;
		}
		case kDeleteTag:
			if (!names || !copy)
				return;
			// Goes from the last row up, so a removal does not shift rows still to be visited:
			// with 0 and 2 selected, 2 goes first and 0 keeps its index.
			for (int32 row = names->countStrings () - 1; row >= 0; row--)
				if (names->isSelected (row))
				{
					// Taken before the erase, as the row's entry is needed afterwards to find the
					// preset in the copy.
					FPreset* preset = rows[size_t (row)];
					names->removeAt (row);
					rows.erase (rows.begin () + row);
					copy->removePreset (positionIn (*copy, preset));
				}
			return;
		case kOkTag:
			writeBack ();
			close ();
			return;
		// The list was never touched, so closing is enough; the destructor releases the copy.
		case kCancelTag: close (); return;
		default: UModalDialog::updateFrom (sender, message); return;
	}
}
