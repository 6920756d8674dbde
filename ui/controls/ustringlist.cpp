/*
 * Keeps rows of text, a selected-row value and a matrix view in step, in two forms. In the list
 * that stores strings, additions and removals end by bringing the value's maximum and the matrix
 * row count in line with the stored strings, while edits and selections end in the value, which
 * tells its target. The list box stores no text: its definition formats a row from the control's
 * value on demand, and a change of that value comes back through updateFrom to adjust rows,
 * selection and painting. Both definitions point at their view without counting it, so each view
 * clears that pointer when it dies.
 */
#include "ui/controls/ustringlist.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmcontainer.h"
#include "objects/cmiterator.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/uscale.h"
#include "ui/controls/utextedit.h"
#include "ui/dnd/uclipboard.h"
#include "ui/dnd/idatasource.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/translation/utranslator.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <algorithm>


DEFINE_FCLASS (UStringListDef, &UMatrixDef::metaClass, 1);
DEFINE_FCLASS (UListBoxDef, &UMatrixDef::metaClass, 1);
DEFINE_FCLASS (UListBox, &UControl::metaClass, 1);
// These classes have two FUnknown bases: the factory hands out the FObject
// face.
MetaClass CmStringWithId::metaClass (
    "CmStringWithId", [] () -> FUnknown* { return static_cast<FObject*> (new CmStringWithId); }, nullptr,
    &CmString::metaClass, 1);
MetaClass UStringList::metaClass (
    "UStringList", [] () -> FUnknown* { return static_cast<FObject*> (new UStringList); }, nullptr,
    &UMatrixView::metaClass, 1);
MetaClass UStringListWithTranslation::metaClass (
    "UStringListWithTranslation", [] () -> FUnknown* { return static_cast<FObject*> (new UStringListWithTranslation); },
    nullptr, &UStringList::metaClass, 1);

namespace {

constexpr int32 kStringListFont = 11;
constexpr int32 kStringListRowHeight = 7;
constexpr int32 kStringListEditBrush = 28;
constexpr int32 kStringListColumnExtra = 6;
// The constructor masks these bits out of whatever style the caller passes, so asking for them has
// no effect.
constexpr uint64 kStringListRefusedStyle = UMatrixView::kDefinitionSelection | UMatrixView::kAcceptDrops;

int32 stringListRowHeight (UView& view)
{
	UScheme* scheme = view.getScheme ();
	return scheme ? scheme->getSize (kStringListRowHeight) : 14;
}

UColumnList* stringListColumns (const char16* title)
{
	// Without a title there is no column list at all, and callers pass that null on to the matrix
	// view. Otherwise the caller owns the returned reference; both callers adopt it.
	if (!title)
		return nullptr;
	auto* columns = new UColumnList (3);
	columns->addColumn (100, title, -1, 0);
	return columns;
}

/** Widens the first column to the width plus 6 when it is narrower. */
void stringListWidenFirstColumn (UMatrixView& view, int32 width)
{
	UColumnList* columns = view.getColumns ();
	UColumn* first = columns ? columns->columnAt (0) : nullptr;
	// Columns only grow: a text 120 wide needs 126, so a column of 100 becomes 126 and one of 130
	// stays.
	if (first && first->getWidth () < width + kStringListColumnExtra)
		columns->setColumnWidth (first->getNumber (), width + kStringListColumnExtra);
}

} // namespace

//------------------------------------------------------------------------
// UStringListDef
//------------------------------------------------------------------------

void UStringListDef::beginDraw ()
{
	// From here until endDraw, drawCell picks its string by this counter rather than by the row it
	// is given.
	drawRow = 0;
}

void UStringListDef::nextRow ()
{
	// Outside a draw walk the counter is -1 and must stay so, or drawCell would stop using its row
	// argument.
	if (drawRow >= 0)
		drawRow++;
}

void UStringListDef::endDraw ()
{
	drawRow = -1;
}

void UStringListDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	if (!list)
		return;
	CmString* string = list->stringAt (drawRow >= 0 ? drawRow : row);
	if (!string)
		return;
	if (string->compare (ConstString (UMenu::kSeparatorTitle)) == 0)
	{
		// A string equal to the menu separator title is drawn as a line through the middle of the
		// cell: top 28 and bottom 42 give y = 35. It takes the port's font colour, so it matches
		// the text around it.
		const int32 middle = (cell.top + cell.bottom) / 2;
		port.setPen (UPen (port.getFont ().getColor (), 1, false));
		port.moveTo (UPoint (cell.left, middle));
		port.lineTo (UPoint (cell.right, middle));
		return;
	}
	// Face and size come from the list, but the colour is taken from the port, so a colour set
	// there before this call survives. The font is a copy, which keeps the bold style from leaking
	// into the other rows.
	UFont font (list->getFont ());
	font.setColor (port.getFont ().getColor ());
	if (row == list->getBoldRow ())
		font.addStyle (UFont::kBold);
	port.setFont (font);
	URect r (cell);
	r.left += 3;
	const char16* text = string->text16 ();
	if (list->translates ())
		text = translateText16 (text);
	port.drawString (text, r, kTextLeft, 0);
}

bool UStringListDef::editCell (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	if (!list || row < 0)
		return false;
	const int32 flags = list->getFlags ();
	if ((flags & (UStringList::kEditOnDoubleClick | UStringList::kEditOnClick)) == 0)
		return false;
	// When both edit flags are set this test still applies, so a single click does not open the
	// editor. An edit started by keyboard skips it.
	if ((flags & UStringList::kEditOnDoubleClick) != 0 && !byKeyboard)
	{
		UController* c = UController::instance ();
		if (!c || !c->isDoubleClick ())
			return false;
	}
	CmString* string = list->stringAt (row);
	if (!string)
		return true;
	auto* edit = new UTextEdit (cell, 0, string->text16 (), nullptr, -1);
	edit->setFont (list->getFont ());
	if (UScheme* scheme = list->getScheme ())
		edit->setBackgroundColor (scheme->getBrush (kStringListEditBrush));
	edit->setTextOffset (UPoint (1, 0));
	// The row rides on the tag: the edit lands in this row.
	edit->getValue ()->setTarget (this, row, false);
	// The list now holds the editor. Its text comes back through updateFrom, because this
	// definition was made the target of the editor's value above.
	list->setCellEditor (edit, true);
	return true;
}

void UStringListDef::updateFrom (CmObject* sender, int32 message)
{
	auto* text = FCast<UStringValue> (sender);
	if (!list || !text || message != 1)
		return;
	const int32 row = text->getTag ();
	// The tag was fixed when the editor opened, and rows may have been removed since, so it is
	// checked against the present count.
	if (row < 0 || row >= list->countStrings ())
		return;
	list->setString (row, text->getText ().text16 ());
	// Announces the edited row through the value, so the owner hears of an edit even though the
	// strings themselves send no message.
	list->setValue (row);
}

bool UStringListDef::getRowText (int32 row, String& text)
{
	CmString* string = list ? list->stringAt (row) : nullptr;
	if (!string)
		return false;
	text.assign (*string);
	return true;
}

//------------------------------------------------------------------------
// UStringList
//------------------------------------------------------------------------

UStringList::UStringList (const URect& size, uint64 style, int32 flags, const char16* title)
: UMatrixView (size, (style & ~kStringListRefusedStyle) | (title ? uint64 (kTitle) : 0), new UStringListDef (this),
               IPtr<UColumnList>::adopt (stringListColumns (title)).get (), 16, 0),
  flags (flags)
{
	// The range starts as -1 to -1, meaning no rows and no selection. countChanged raises only the
	// maximum, so -1 stays a legal value however many rows there are.
	value = new UIntValue (-1, -1);
	value->setValue (-1);
	if (UScheme* scheme = getScheme ())
		font = scheme->getFont (kStringListFont);
	const int32 rowHeight = stringListRowHeight (*this);
	setRowHeight (rowHeight);
	setScrollStep (-1, rowHeight);
}

UStringList::UStringList () : UStringList (URect (0, 0, 100, 100), 0, 0, nullptr) {}

UStringList::UStringList (const UStringList& other)
: UMatrixView (other), font (other.font), boldRow (other.boldRow), flags (other.flags)
{
	// The copy needs a definition of its own, since the definition draws and edits through its
	// pointer to one list. The selection is not copied: the new value starts at -1.
	setDefinition (new UStringListDef (this));
	value = new UIntValue (-1, -1);
	value->setValue (-1);
	for (CmString* s : other.strings)
		insertString (countStrings (), static_cast<CmString*> (s->clone ()));
	countChanged ();
}

UStringList::~UStringList ()
{
	// The definition is counted separately and may outlive the list, so its pointer is cleared
	// before the strings go. With a null list its methods return early.
	if (auto* def = FCast<UStringListDef> (getDefinition ()))
		def->setList (nullptr);
	clearStrings ();
	if (value)
		value->release ();
}

void UStringList::clearStrings ()
{
	// Gives back the one reference held for each row. Neither the row count nor the value is
	// touched, so a caller that goes on using the list must update them.
	for (CmString* s : strings)
		s->release ();
	strings.clear ();
}

CmString* UStringList::stringAt (int32 index) const
{
	return index >= 0 && index < countStrings () ? strings[size_t (index)] : nullptr;
}

const String& UStringList::getString (int32 index) const
{
	// One shared empty string lets the method return a reference even for a bad index. A reference
	// to a real row lasts only as long as that row's string.
	static const String empty;
	CmString* s = stringAt (index);
	return s ? static_cast<const String&> (*s) : empty;
}

void UStringList::countChanged ()
{
	// With three strings the maximum is 2; with none it is -1, equal to the minimum.
	value->setMax (countStrings () - 1);
	setRowCount (countStrings ());
}

void UStringList::widenFor (const CmString& text)
{
	// Without a horizontal scroll style the column keeps its width, however long the text is.
	if ((style & (kHScroll | kAutoHideHorizontal)) == 0)
		return;
	stringListWidenFirstColumn (*this, font.getStringWidth (text.text16 ()));
}

void UStringList::insertString (int32 index, CmString* string)
{
	// Out-of-range positions are pulled in: with three strings, 9 appends and -5 goes to the
	// front. The list takes over the caller's reference without adding one. The row count is left
	// alone, so a batch can insert many strings and call countChanged once.
	index = std::clamp (index, 0, countStrings ());
	strings.insert (strings.begin () + index, string);
	widenFor (*string);
}

void UStringList::addSorted (const char16* text)
{
	const char16* shown = text ? text : u"";
	if (translates ())
		shown = translateText16 (shown);
	const ConstString key (shown);
	int32 index = 0;
	// Stops at the first string greater than the new one, so equal texts keep the order they were
	// added in. The scan relies on the rows already being sorted; after addString or insertAt have
	// mixed the order, it merely lands before the first greater row.
	while (index < countStrings ())
	{
		const char16* other = strings[size_t (index)]->text16 ();
		if (translates ())
			other = translateText16 (other);
		if (ConstString (other).compare (key) > 0)
			break;
		index++;
	}
	// Ordered by what is shown, stored untranslated.
	insertString (index, new CmString (text ? text : u""));
	countChanged ();
}

void UStringList::addString (const char16* text)
{
	insertString (countStrings (), new CmString (text ? text : u""));
	countChanged ();
}

void UStringList::insertAt (int32 index, const char16* text)
{
	insertString (index, new CmString (text ? text : u""));
	countChanged ();
}

void UStringList::setString (int32 index, const char16* text)
{
	CmString* s = stringAt (index);
	if (!s)
		return;
	// The string object stays in place and only its text changes, so the row count and the
	// selected row are unaffected and one row is repainted.
	s->assign (text ? text : u"");
	widenFor (*s);
	invalidateRow (index);
}

void UStringList::removeAt (int32 index)
{
	CmString* s = stringAt (index);
	if (!s)
		return;
	strings.erase (strings.begin () + index);
	s->release ();
	// The value is corrected before countChanged lowers the maximum. With four rows and row 3
	// selected, removing row 1 makes the value 2, which is also the new maximum. Only losing the
	// selected row is announced; a shift is silent, because the same string remains chosen.
	const int32 selected = value->getValue ();
	// The rows behind shift up: so does their selection.
	if (selected == index)
	{
		value->setValue (-1);
		value->notifyChanged (1);
	}
	else if (selected > index)
		value->setValue (selected - 1);
	countChanged ();
}

void UStringList::setStrings (const CmContainer& container)
{
	clearStrings ();
	if (CmIterator* it = container.newIterator ())
	{
		// Objects that are not strings are skipped, as FCast gives null for them. Each string is
		// copied, so later changes to the container's strings do not show here.
		for (it->first (); !it->done ();)
			if (auto* s = FCast<CmString> (it->next ()))
				insertString (countStrings (), new CmString (*s));
		delete it;
	}
	countChanged ();
	invalidateRow (-1);
}

void UStringList::removeAll ()
{
	clearStrings ();
	value->setMax (-1);
	setRowCount (0);
	// Announced only when a row was still selected, so emptying an unselected list stays quiet.
	if (value->getValue () != -1)
	{
		value->setValue (-1);
		value->notifyChanged (1);
	}
}

void UStringList::fitWidth (int32 extra, int32 maximumWidth)
{
	int32 widest = 0;
	for (CmString* s : strings)
		widest = std::max (widest, font.getStringWidth (s->text16 ()));
	// The maximum caps the result after extra is added: widest 120, extra 20 and maximum 130 give
	// 130. A frame already that wide is left as it is.
	const int32 wanted = std::min (widest + extra, maximumWidth);
	if (wanted <= frame.getWidth ())
		return;
	URect next (frame);
	next.right = next.left + wanted;
	if (UView* p = getParent ())
		p->setChildFrame (this, next, true);
	else
		setFrame (next, true);
}

int32 UStringList::getValue () const
{
	return value->getValue ();
}

void UStringList::setValueTarget (CmObject* target, int32 tag)
{
	value->setTarget (target, tag, false);
}

void UStringList::setValue (int32 row)
{
	value->setValueAndNotify (row);
}

void UStringList::select (int32 row)
{
	// The base call comes first: should it deselect other rows on the way, the value may pass
	// through -1, but the write below leaves it on the new row. A row out of range does not change
	// the value.
	UMatrixView::select (row);
	if (row >= 0 && row < getRowCount ())
		value->setValueAndNotify (row);
}

void UStringList::deselect (int32 row)
{
	UMatrixView::deselect (row);
	// Deselecting any row clears the value, even a row that was not the selected one. The null
	// check covers calls made while the copy constructor replaces the definition, before the value
	// exists.
	if (value && value->getValue () != -1)
		value->setValueAndNotify (-1);
}

void UStringList::deselectAll ()
{
	UMatrixView::deselectAll ();
	if (value && value->getValue () != -1)
		value->setValueAndNotify (-1);
}

int32 UStringList::handleMessage (FMessage* message)
{
	if (message && (flags & kCopyToClipboard) != 0)
	{
		// The copy command takes up to three messages: this one adds the item with this list as
		// its target, and the menu then sends MenuCanSelect and MenuSelect with the item's tag.
		// Without the flag, or with another tag, messages go on to the base class.
		if (message->hasId ("ContextMenu"))
			if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
			{
				menu->appendItem (getTranslatedLiteral ("Copy To Clipboard"), kCopyTag, this);
				return 2;
			}
		// The copy item asks before the menu shows it: it can be chosen.
		if (message->hasId ("MenuCanSelect") && message->getInt ("Tag") == kCopyTag)
			return 1;
		if (message->hasId ("MenuSelect") && message->getInt ("Tag") == kCopyTag)
		{
			String all;
			// Each string is followed by a line break, the last one too: "a" and "b" become
			// "a\nb\n".
			for (CmString* s : strings)
				all.append (*s).append (u"\n");
			if (IDataPackage* package = UClipboard::newDataPackage ())
			{
				package->setText (all);
				UClipboard::setData (package);
			}
			return 1;
		}
	}
	return UMatrixView::handleMessage (message);
}

//------------------------------------------------------------------------
// UStringListWithTranslation
//------------------------------------------------------------------------

UStringListWithTranslation::UStringListWithTranslation (const URect& size, uint64 style, const char16* title)
: UStringList (size, style, 0, title)
{
}

UStringListWithTranslation::UStringListWithTranslation (const UStringListWithTranslation& other)
: UStringList (other)
{
	// Ids are positions in keys, so the copies must be pushed in the same order for the cloned
	// rows to find their keys.
	for (CmString* k : other.keys)
		keys.push_back (new CmString (*k));
}

UStringListWithTranslation::~UStringListWithTranslation ()
{
	for (CmString* k : keys)
		k->release ();
}

void UStringListWithTranslation::addEntry (const char16* text, bool translate, const char16* key)
{
	const char16* source = text ? text : u"";
	const char16* shown = translate ? translateText16 (source) : source;
	// The id is the position the key is about to take, so it must be read before the push. Adding
	// "Zebra" with key "z" gives id 0, then "Apple" with key "a" gives id 1 and is inserted at row
	// 0; row 0 thus leads to keys[1], "a". Sorting moves rows but never keys.
	auto* entry = new CmStringWithId (shown, int32 (keys.size ()));
	keys.push_back (new CmString (translate ? source : (key ? key : u"")));
	int32 index = 0;
	while (index < countStrings () && strings[size_t (index)]->compare (ConstString (shown)) <= 0)
		index++;
	insertString (index, entry);
	countChanged ();
}

const String* UStringListWithTranslation::getEntry (int32 index, bool displayed) const
{
	CmString* s = stringAt (index);
	if (!s)
		return nullptr;
	if (displayed)
		return s;
	// Rows added through the inherited methods, such as addString, are plain strings without an id
	// and have no key, so null is returned for them.
	auto* withId = FCast<CmStringWithId> (s);
	if (!withId || withId->getId () < 0 || withId->getId () >= int32 (keys.size ()))
		return nullptr;
	return keys[size_t (withId->getId ())];
}

void UStringListWithTranslation::removeAll ()
{
	// Both stores are emptied together, so ids start again from 0. The keys go first because the
	// base call may announce the lost selection, and a listener then finds neither rows nor keys.
	for (CmString* k : keys)
		k->release ();
	keys.clear ();
	UStringList::removeAll ();
}

//------------------------------------------------------------------------
// UListBox
//------------------------------------------------------------------------

void UListBoxDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	if (column != 0)
		return;
	String text;
	if (!getRowText (row, text))
		return;
	URect r (cell);
	r.left += 3;
	r.right -= 3;
	port.drawString (text.text16 (), r, kTextLeft, 0);
}

void UListBoxDef::rowSelected (int32 row)
{
	if (!box)
		return;
	UValue* value = box->getValue ();
	// Set before the value changes, so that updateFrom knows the change came from the matrix and
	// skips repainting the whole box. updateFrom clears it again. With a minimum of 1, row 2 sets
	// the value to 3.
	box->setUpdating (true);
	value->setValueAndNotify (value->getMin () + row);
}

bool UListBoxDef::getRowText (int32 row, String& text)
{
	if (!box)
		return false;
	UValue* value = box->getValue ();
	value->formatValue (value->getMin () + row, text);
	return !text.isEmpty ();
}

UListBox::UListBox () : UListBox (URect (0, 0, 100, 100), 0, nullptr, nullptr) {}

UListBox::UListBox (const URect& size, uint32 style, const char16* title, UValue* value)
: UControl (size, title, value, style)
{
	build (style, title);
}

UListBox::UListBox (const UListBox& other) : UControl (other)
{
	build (style, getName ().isEmpty () ? nullptr : getName ().text16 ());
}

UListBox::~UListBox ()
{
	// The matrix is a subview and still exists here; its definition must forget this box before
	// the base destructor runs.
	if (matrix)
		if (auto* def = FCast<UListBoxDef> (matrix->getDefinition ()))
			def->setBox (nullptr);
}

void UListBox::build (uint32 matrixStyle, const char16* title)
{
	auto columns = IPtr<UColumnList>::adopt (stringListColumns (title));
	matrix = new UMatrixView (URect (0, 0, frame.getWidth (), frame.getHeight ()), uint64 (matrixStyle),
	                          new UListBoxDef (this), columns.get (), 16, 0);
	matrix->setSizeMode (kSizeModeMask);
	const int32 rowHeight = stringListRowHeight (*this);
	matrix->setRowHeight (rowHeight);
	matrix->setScrollStep (-1, rowHeight);
	addView (matrix);
	// An initial selection is made only for the select-always style. The value's row is scrolled
	// into view either way, if it lies within the rows.
	syncFromValue ((matrixStyle & UMatrixView::kSelectAlways) != 0);
	const int32 row = value->getValue () - value->getMin ();
	if (row >= 0 && row < matrix->getRowCount ())
		matrix->makeCellVisible (0, row);
}

int32 UListBox::countSteps () const
{
	if (auto* list = FCast<UStringListValue> (value))
		return list->count ();
	// Both ends count: a range of 1 to 8 has 8 steps. A string list value reports its own count
	// instead.
	return value->getMax () - value->getMin () + 1;
}

void UListBox::syncFromValue (bool select)
{
	if (!matrix)
		return;
	matrix->setRowCount (std::max (countSteps (), 0));
	const int32 row = value->getValue () - value->getMin ();
	// Rows start at 0 and values at the minimum, so they are compared after adding the minimum;
	// this avoids selecting a row again that is already right.
	if (select && matrix->getFirstSelectedRow () + value->getMin () != value->getValue ())
	{
		// The old flag is put back because updateFrom reads it right after this method to decide
		// on repainting, and selecting a row may change it.
		const bool was = updating;
		updating = true;
		matrix->select (row);
		updating = was;
	}
	int32 widest = 0;
	UScheme* scheme = getScheme ();
	const UFont font = scheme ? scheme->getFont (kStringListFont) : UFont ();
	// Every step is formatted and measured on each sync, so the cost grows with the value's range.
	for (int32 step = value->getMin (); step <= value->getMax (); step++)
	{
		String text;
		value->formatValue (step, text);
		widest = std::max (widest, font.getStringWidth (text.text16 ()));
	}
	stringListWidenFirstColumn (*matrix, widest);
}

void UListBox::updateFrom (CmObject* sender, int32 message)
{
	if (sender == value && message == 1)
	{
		syncFromValue (true);
		// The flag serves for one change only: it is cleared below, so the next change made from
		// outside repaints the box. The box then announces the change to its own dependents.
		if (!updating)
			invalidate ();
		updating = false;
		notifyChanged (1);
		return;
	}
	UControl::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// Skin element "listbox"
//------------------------------------------------------------------------

namespace {

UView* makeListBox (UIWizard& wizard, FViewNode* node, IController* controller, UValue* value, const URect& rect)
{
	// A list box takes its rows from a value, so without one no view is built. The cast below
	// relies on this function being registered for the listbox tag only.
	if (!value)
		return nullptr;
	auto* element = static_cast<FListBoxNode*> (node);
	String title;
	title.assignUtf8 (node->title.c_str ());
	return new UListBox (rect, uint32 (element->style), title.isEmpty () ? nullptr : title.text16 (), value);
}

// The constant exists for its initializer, which registers the constructor during static
// initialization.
const bool listBoxRegistered = registerSkinViewConstructor (kTagListbox, makeListBox);

} // namespace
