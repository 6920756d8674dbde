/*
 * Builds the grid and carries changes both ways between a colour set and the views that show it. A
 * user's edit arrives in updateFrom through a value's target and tag and is written into the set.
 * A change of the set arrives in the same method as a notice to a dependent and is put into the
 * cells and name fields; kUpdating keeps one direction from setting off the other. The grid code
 * adds and trims at the end of one cell list, whose positions stand for the set's entries. Views
 * are borrowed, while the values belong to the controller.
 */
#include "ui/controllers/ucolorsetcontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "ui/controls/ucolorcell.h"
#include "ui/controls/ucolorwheel.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ucolorset.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// FController has two FUnknown faces: the record makes it through its object one.
MetaClass UColorSetController::metaClass (
    "UColorSetController", [] () -> FUnknown* { return static_cast<FObject*> (new UColorSetController); }, nullptr,
    &FController::metaClass, 1);

namespace {

constexpr int32 kColorSetCellSize = 22;
constexpr int32 kColorSetNameWidth = 88;

// Without a default scheme the fallback applies, so a grid can be laid out before a scheme exists.
int32 colorSetSchemeSize (int32 index, int32 fallback)
{
	UScheme* scheme = UScheme::getDefault ();
	return scheme ? scheme->getSize (index) : fallback;
}

/** The grid's layout: where item i lies. */
struct ColorSetGridLayout
{
	bool withNames = false;
	int32 width = 0;
	int32 m = 0, r = 0;

	// With names, one item is the cell, half a margin, the name field and a full margin; 110 is
	// kColorSetCellSize + kColorSetNameWidth and must follow them. A margin of 8 gives steps of
	// 122 with names and 24 without.
	int32 stepX () const { return withNames ? m + m / 2 + 110 : m / 2 + 20; }
	int32 stepY () const { return withNames ? r + m / 2 : m / 2 + 20; }
	// Each item counts with its gap, the last one too: at a step of 24, a width of 77 holds 3 and
	// a width of 71 only 2. The outer max keeps one item a row in a view that is too narrow, so
	// the divisions by perRow never meet zero.
	int32 perRow () const { return std::max (1, width / std::max (1, withNames ? m + m / 2 + 110 : stepX ())); }
	UPoint origin (int32 i) const { return UPoint ((i % perRow ()) * stepX (), (i / perRow ()) * stepY ()); }
	/** The grid's height for n items. */
	int32 height (int32 n) const
	{
		if (n <= 0)
			return m;
		// Rounds up: 7 items at 3 a row make 6 / 3 + 1 = 3 rows. With a margin of 8 and no names
		// the height is 2 * 24 + 22 + 8 = 78.
		const int32 rows = (n - 1) / perRow () + 1;
		return (rows - 1) * stepY () + std::max (kColorSetCellSize, withNames ? r : 0) + m;
	}
};

// The sizes are read from the scheme at every call, so cells added later line up with the earlier
// ones only while the scheme and the view's width stay the same.
ColorSetGridLayout colorSetLayout (bool withNames, int32 width)
{
	return ColorSetGridLayout {withNames, width, colorSetSchemeSize (0, 8), colorSetSchemeSize (3, 20)};
}

} // namespace

UColorSetController::UColorSetController (UColorSet* set) : colorSet (set)
{
	if (colorSet)
	{
		colorSet->addRef ();
		colorSet->addDependent (this);
	}
}

// The value lists are left out on purpose of ownership: those values target the other controller
// and are released by its destructor. The copy makes its own on request.
UColorSetController::UColorSetController (const UColorSetController& other)
: FController (other), view (other.view), grid (other.grid), selectedCell (other.selectedCell), cells (other.cells),
  nameFields (other.nameFields), colorSet (other.colorSet), flags (other.flags)
{
	if (colorSet)
	{
		colorSet->addRef ();
		colorSet->addDependent (this);
	}
}

UColorSetController::~UColorSetController ()
{
	for (UColorValue* value : colorValues)
		if (value)
		{
			// A value may outlive this release if someone else holds it, so it must stop pointing
			// at the controller first.
			value->setTarget (nullptr, 0, false);
			value->release ();
		}
	for (UStringValue* value : nameValues)
		if (value)
		{
			value->setTarget (nullptr, 0, false);
			value->release ();
		}
	if (colorSet)
	{
		colorSet->removeDependent (this);
		colorSet->release ();
	}
}

UColorValue* UColorSetController::createColorValue (int32 index)
{
	if (index < 0 || index >= kMaxEntries)
		return nullptr;
	if (size_t (index) >= colorValues.size ())
		colorValues.resize (size_t (index) + 1, nullptr);
	// Taken after the resize, which may move the array. The values themselves stay where they are,
	// so pointers handed out earlier remain good.
	UColorValue*& value = colorValues[size_t (index)];
	if (!value)
	{
		value = new UColorValue (colorSet && index < colorSet->count () ? colorSet->getColor (index) : UColor ());
		value->setTarget (this, kColorTag + index, false);
	}
	return value;
}

UStringValue* UColorSetController::createNameValue (int32 index)
{
	if (index < 0 || index >= kMaxEntries)
		return nullptr;
	if (size_t (index) >= nameValues.size ())
		nameValues.resize (size_t (index) + 1, nullptr);
	UStringValue*& value = nameValues[size_t (index)];
	if (!value)
	{
		value = new UStringValue ();
		// The text goes in before the target is set, so filling the value cannot come back as an
		// edit.
		if (colorSet && index < colorSet->count ())
			value->setText (colorSet->getColorName (index));
		value->setTarget (this, kNameTag + index, false);
	}
	return value;
}

UValue* UColorSetController::findValue (const char8* name)
{
	// "colorCell" then the entry's number.
	if (!name || std::strncmp (name, "colorCell", 9) != 0 || !name[9])
		return nullptr;
	int32 index = 0;
	for (const char8* p = name + 9; *p; ++p)
	{
		// The limit is tested before the next digit is added, so index stays at or below 99999 and
		// cannot overflow; createColorValue refuses what is still too large. "colorCell12" runs 1,
		// then 1 * 10 + 2 = 12.
		if (*p < '0' || *p > '9' || index >= kMaxEntries)
			return nullptr;
		index = index * 10 + (*p - '0');
	}
	return createColorValue (index);
}

void UColorSetController::addCellRow (UView* into, bool withNames)
{
	if (!into || !colorSet)
		return;
	// The list's length is the new item's entry number, so the cell must be pushed only after its
	// place and value have been worked out.
	const int32 i = int32 (cells.size ());
	const ColorSetGridLayout layout = colorSetLayout (withNames, into->getWidth ());
	const UPoint at = layout.origin (i);
	auto* cell = new UColorCell (URect (at.x, at.y, at.x + kColorSetCellSize, at.y + kColorSetCellSize),
	                             createColorValue (i), UColorCell::kSelection | UColorCell::kDoubleClick, 0);
	into->addView (cell);
	cells.push_back (cell);
	if (withNames)
	{
		const int32 x = at.x + kColorSetCellSize + layout.m / 2;
		auto* field = new UTextEdit (URect (x, at.y, x + kColorSetNameWidth, at.y + layout.r), 2, createNameValue (i), nullptr);
		into->addView (field);
		nameFields.push_back (field);
	}
	// The view only grows here; items that still fit in the current row leave its height alone.
	const int32 needed = layout.height (i + 1);
	if (into->getHeight () < needed)
	{
		URect frame = into->getFrame ();
		frame.bottom = frame.top + needed;
		into->setFrame (frame, true);
	}
}

UView* UColorSetController::buildStandardView (const URect& size)
{
	flags |= kStandardBuilt;
	// Starts with no height and lets addCellRow extend it. The exact height is set after the loop,
	// which matters for an empty set: its view gets one margin.
	auto* made = new UView (URect (size.left, size.top, size.right, size.top));
	const int32 n = colorSet ? std::min (colorSet->count (), kMaxEntries) : 0;
	for (int32 i = 0; i < n; ++i)
		addCellRow (made, false);
	URect frame = made->getFrame ();
	frame.bottom = frame.top + colorSetLayout (false, size.getWidth ()).height (n);
	made->setFrame (frame, false);
	grid = made;
	return made;
}

UView* UColorSetController::buildNamesView (const URect& size)
{
	flags |= kNamesBuilt;
	auto* made = new UView (URect (size.left, size.top, size.right, size.top));
	const int32 n = colorSet ? std::min (colorSet->count (), kMaxEntries) : 0;
	for (int32 i = 0; i < n; ++i)
		addCellRow (made, true);
	URect frame = made->getFrame ();
	frame.bottom = frame.top + colorSetLayout (true, size.getWidth ()).height (n);
	made->setFrame (frame, false);
	grid = made;
	return made;
}

UView* UColorSetController::createSetupView (const URect& size)
{
	UView* result = nullptr;
	if (colorSet)
	{
		String name (colorSet->getName ());
		name.append (" SetupView");
		const uint8 before = flags;
		// Cleared so that, after the template is built, the flags tell whether it asked this
		// controller for a grid through createView. If there is no template, the earlier flags are
		// put back.
		flags &= uint8 (~(kNamesBuilt | kStandardBuilt));
		UView* made = UIWizard::current ().createTemplateView (name.text8 (), this);
		if (made && (flags & (kNamesBuilt | kStandardBuilt)) && made->getFirstChild ())
		{
			// The grid's cells (and fields) become the template view's own.
			UView* built = made->getFirstChild ();
			made->removeView (built);
			// A copy, because removeView changes the list of children while the loop walks it.
			const std::vector<UView*> children (built->getChildren ());
			for (UView* child : children)
			{
				built->removeView (child);
				made->addView (child);
			}
			// Gives up the reference that came back when the emptied grid view was taken out of
			// the template view. From here on grid must name the template view, since updateFrom
			// adds new cells to it.
			built->release ();
			grid = made;
			result = made;
		}
		else if (made)
			result = made;
		else
			flags = before;
	}
	if (!result)
		result = buildStandardView (size);
	view = result;
	// Only view changes to the scroll view; grid still names the inner view, where cells are added
	// and removed.
	if (result->getHeight () > size.getHeight ())
	{
		auto* scroll = new UScrollView (URect (size.left, size.top, size.right, size.bottom), 258, result, 16);
		view = scroll;
		return scroll;
	}
	return result;
}

bool UColorSetController::selectIndex (int32 index)
{
	UColorCell* wanted = index >= 0 && index < int32 (cells.size ()) ? cells[size_t (index)] : nullptr;
	// Only a repeated choice of the same cell gives false. An index outside the list clears the
	// selection and gives true, even when nothing was selected.
	if (wanted && wanted == selectedCell)
		return false;
	if (selectedCell)
		selectedCell->setSelected (false);
	selectedCell = wanted;
	if (selectedCell)
		selectedCell->setSelected (true);
	return true;
}

int32 UColorSetController::getSelectedIndex () const
{
	// Read from the value's tag and not from the place in the list: tag 14563 is entry 3.
	return selectedCell ? selectedCell->getValue ()->getTag () - kColorTag : -1;
}

CmObject* UColorSetController::createView (CmObject* element, CmObject*)
{
	auto* name = dynamic_cast<CmString*> (element);
	if (!name || !name->text8 ())
		return nullptr;
	const std::string_view wanted (name->text8 ());
	FTagNode* node = USkinElement::nodeOf (element);
	int32 r[4];
	USkinElement::rectOf (element, r);
	const URect size (r[0], r[1], r[2], r[3]);
	if (wanted == "ColorSet StdSetupView")
		return buildStandardView (size);
	if (wanted == "ColorSet EditNamesSetupView")
		return buildNamesView (size);
	if (wanted == "colorfadeview")
	{
		// "cellA" and "cellB" name the entries by one digit each.
		auto digit = [node] (const char8* attribute) {
			const char8* text = nullptr;
			if (auto* control = dynamic_cast<FControlNode*> (node))
				text = control->getAttribute (attribute);
			else if (auto* item = dynamic_cast<FTagItemNode*> (node))
				text = item->getAttribute (attribute);
			// Only the first character counts, and a missing attribute or a character that is no
			// digit means entry 0.
			return text && *text >= '0' && *text <= '9' ? int32 (*text - '0') : 0;
		};
		return new UColorFadeView (size, colorSet, digit ("cellA"), digit ("cellB"));
	}
	return nullptr;
}

CmObject* UColorSetController::viewCreated (CmObject* made, CmObject*)
{
	if (auto* cell = dynamic_cast<UColorCell*> (made))
	{
		const int32 tag = cell->getValue ()->getTag ();
		// Target and tag are both tested, so a skin's cell that works on some other value is
		// passed through without being listed.
		if (cell->getValue ()->getTargetObject () == this && tag >= kColorTag && tag < kColorTag + kMaxEntries)
			cells.push_back (cell); // the value is ours already
	}
	return made;
}

void UColorSetController::forgetCell (UColorCell* cell)
{
	// The selection is a borrowed pointer and must be dropped before the cell is released.
	if (cell == selectedCell)
		selectedCell = nullptr;
}

// Cells go from the end whichever entry was removed; updateFrom then gives the remaining ones the
// colours of their new entries. Values of dropped entries are kept, so an entry added later at the
// same index uses the same value again.
void UColorSetController::trimTo (int32 n)
{
	while (int32 (cells.size ()) > n)
	{
		UColorCell* cell = cells.back ();
		cells.pop_back ();
		forgetCell (cell);
		// The release is for the reference the parent gives back, so it happens only when the
		// parent really removed the cell.
		if (UView* parent = cell->getParent ())
			if (parent->removeView (cell))
				cell->release ();
		if (!nameFields.empty () && int32 (nameFields.size ()) > n)
		{
			UTextEdit* field = nameFields.back ();
			nameFields.pop_back ();
			if (UView* parent = field->getParent ())
				if (parent->removeView (field))
					field->release ();
		}
	}
}

void UColorSetController::updateFrom (CmObject* sender, int32 message)
{
	// Writing to the set makes it notify this controller, and filling a field can make its value
	// do so. Such echoes end here.
	if (flags & kUpdating)
		return;
	if (sender && sender == colorSet)
	{
		flags |= kUpdating;
		const int32 n = std::min (colorSet->count (), kMaxEntries);
		// The set clears its pending bits before it tells: a count that
		// differs from the cells' is the sign of entries added or removed.
		if (n != int32 (cells.size ()) && grid && grid->getParent () && (flags & (kNamesBuilt | kStandardBuilt)))
		{
			if (n < int32 (cells.size ()))
				trimTo (n);
			else
				while (int32 (cells.size ()) < n)
					addCellRow (grid, (flags & kNamesBuilt) != 0);
		}
		// Runs over the entries both sides have, since the counts can still differ when the grid
		// has no parent and was left unchanged.
		for (size_t i = 0; i < cells.size () && int32 (i) < n; ++i)
		{
			cells[i]->setColor (colorSet->getColor (int32 (i)));
			cells[i]->invalidate ();
		}
		for (size_t i = 0; i < nameFields.size () && int32 (i) < n; ++i)
			if (auto* value = dynamic_cast<UStringValue*> (nameFields[i]->getValue ()))
				value->setText (colorSet->getColorName (int32 (i)));
		flags &= uint8 (~kUpdating);
		return;
	}
	if (auto* value = dynamic_cast<UValue*> (sender); value && colorSet && value->getTargetObject () == this)
	{
		// The tag gives both kind and entry: names take 1456 to 11455 and colours 14560 to 24559,
		// so the ranges do not meet. Tag 14572 is the colour of entry 12, tag 1458 the name of
		// entry 2.
		const int32 tag = value->getTag ();
		flags |= kUpdating;
		if (tag >= kColorTag && tag < kColorTag + kMaxEntries)
		{
			if (auto* colorValue = dynamic_cast<UColorValue*> (value))
				colorSet->setColor (tag - kColorTag, UColor (colorValue->getARGB ()));
		}
		else if (tag >= kNameTag && tag < kNameTag + kMaxEntries)
		{
			if (auto* text = dynamic_cast<UStringValue*> (value))
				colorSet->setColorName (tag - kNameTag, text->getText ());
		}
		flags &= uint8 (~kUpdating);
		return;
	}
	FController::updateFrom (sender, message);
}

int32 UColorSetController::handleControllerMessage (FMessage* message)
{
	if (!message || !message->hasId ("ColorCell Selected"))
		return FController::handleControllerMessage (message);
	// The object comes as FUnknown and is taken as an FObject before its type is tested, so a
	// sender must put an FObject there. A missing one ends with 0.
	auto* cell = dynamic_cast<UColorCell*> (static_cast<FObject*> (message->getObject ("ColorCell")));
	if (!cell)
		return 0;
	if (selectedCell && selectedCell != cell)
		selectedCell->setSelected (false);
	selectedCell = cell;
	cell->setSelected (true);
	int64 doubleClick = 0;
	// A message without "Dbl Click" counts as a single click.
	if (message->getInt ("Dbl Click", doubleClick) == kResultOk && doubleClick > 0)
		return 1;
	// Added after the selection has moved, because the index is read from the selected cell. The
	// same message object then goes on, and the window's answer becomes the result.
	message->setObject ("ColorSet", colorSet, false);
	message->setInt ("Index", getSelectedIndex ());
	if (UWindow* window = cell->getWindow ())
		return window->handleMessage (message);
	return 1;
}
