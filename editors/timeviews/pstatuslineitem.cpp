/*
 * Builds the fields of a status line from skin nodes, draws each as title, value and divider, and
 * shares out the line's width among them. A field measures its texts and resizes itself when its
 * value changes. The field with the shorten-middle style takes whatever width is left, and its
 * size changes trigger fitLine, which lays out all children and hides ranked fields that no longer
 * fit. Measuring, drawing and the tooltip must agree on the same margins, or a value would be cut
 * differently from what the tooltip assumes.
 */
#include "editors/timeviews/pstatuslineitem.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/controllers/icontroller.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/uskincolor.h"
#include "ui/graphics/utextshortening.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "ui/controls/utextdisplay.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const UColor& statusLineColor (const char8* name)
{
	static USkinColor quiet ("statusViewValueQuiet", UColor (0xFFFFFFFFu));
	static USkinColor worry ("statusViewValueWorry", UColor (0xFFFFA500u));
	static USkinColor divider ("statusViewDivider", UColor (0xFFFFFFFFu));
	// Any name other than the two value colours yields the divider colour.
	USkinColor& chosen = std::strcmp (name, "worry") == 0 ? worry : std::strcmp (name, "quiet") == 0 ? quiet : divider;
	chosen.update ();
	return chosen;
}

uint32 statusLineStyle (const char8* words)
{
	uint32 style = 0;
	if (!words)
		return 0;
	const std::string text (words);
	size_t at = 0;
	// Splits at single spaces: "expand-only raster-width" is cut at 11 and goes on at 12. Unknown
	// words, and the empty ones between double spaces, set no bit.
	while (at < text.size ())
	{
		const size_t end = text.find (' ', at);
		const std::string word = text.substr (at, end == std::string::npos ? std::string::npos : end - at);
		if (word == "expand-only")
			style |= PStatusLineItem::kExpandOnly;
		else if (word == "raster-width")
			style |= PStatusLineItem::kRasterWidth;
		else if (word == "shorten-middle")
			style |= PStatusLineItem::kShortenMiddle;
		if (end == std::string::npos)
			break;
		at = end + 1;
	}
	return style;
}

} // namespace

int32 PStatusLineItem::skinSize (const char8* name)
{
	static std::map<std::string, int32> read;
	auto found = read.find (name);
	if (found != read.end ())
		return found->second;
	int32 value = 10;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		skin->getDefine (name, value);
	// The first result for a name is kept for the rest of the run, including the default of 10.
	read.emplace (name, value);
	return value;
}

PStatusLineItem::PStatusLineItem (const URect& rect, const char16* title, UValue* value, UValue* worry, uint32 style)
: UControl (rect, title, value, style), worryValue (worry)
{
	// The field holds a reference and listens for changes; the destructor undoes both, and stops
	// listening before it releases, since the release may end the value's life.
	if (worryValue)
	{
		worryValue->addRef ();
		worryValue->addDependent (this);
	}
	applyColors ();
	fitWidth ();
}

PStatusLineItem::~PStatusLineItem ()
{
	if (worryValue)
	{
		worryValue->removeDependent (this);
		worryValue->release ();
	}
}

bool PStatusLineItem::isWorrying () const
{
	return worryValue && worryValue->getValue () != 0;
}

void PStatusLineItem::applyColors ()
{
	const UColor& color = statusLineColor (isWorrying () ? "worry" : "quiet");
	if (UScheme* scheme = UScheme::getCurrent ())
	{
		titleFont = scheme->getFont (2);
		valueFont = scheme->getFont (5);
	}
	// The colours must be set after the fonts are fetched, because assigning a scheme font
	// replaces the whole font, colour included.
	titleFont.setColor (color);
	valueFont.setColor (color);
	dividerPen = UPen (statusLineColor ("divider"));
}

String PStatusLineItem::valueText () const
{
	String text;
	if (UValue* shown = getValue ())
		shown->toString (text);
	return text;
}

int32 PStatusLineItem::wantedWidth () const
{
	// The three margins stand before the title, between title and value, and after the value. With
	// a margin of 10, a title of 40 and a value of 60 need 130.
	return titleFont.getStringWidth (String (getName ()).text16 ()) + valueFont.getStringWidth (valueText ().text16 ()) +
	       3 * skinSize ("statusview.item.margin.x");
}

int32 PStatusLineItem::widthFor (int32 wanted, int32 current, uint32 style, int32 raster)
{
	if ((style & kRasterWidth) && raster > 0)
		wanted += wanted % raster;
	// An expand-only field at 120 stays there when 100 is wanted and grows when 130 is, so it does
	// not shrink as its text changes.
	if ((style & kExpandOnly) && current >= wanted)
		return current;
	return wanted;
}

int32 PStatusLineItem::shownWidth () const
{
	// A dropped field counts as having no current width, so an expand-only one reports what it
	// would need on coming back.
	return widthFor (wantedWidth (), dropped ? 0 : getFrame ().getWidth (), getStyle (), skinSize ("statusview.item.raster"));
}

void PStatusLineItem::fitWidth ()
{
	// A dropped field stays out of the line until the line makes room.
	if (dropped)
		return;
	URect frame = getFrame ();
	const int32 wanted = shownWidth ();
	if (frame.getWidth () == wanted)
		return;
	frame.right = frame.left + wanted;
	if (UView* parent = getParent ())
		parent->setChildFrame (this, frame, true);
	else
		setFrame (frame, false);
}

int32 PStatusLineItem::leastRestWidth () const
{
	// Room for about eleven characters of a path: its start, "..." and
	// the folder the takes go to (the whole path is the field's tooltip).
	// Kept this narrow so a 1024-pixel window holds every field whatever
	// digits the record time shows (their widths differ by a few pixels).
	constexpr int32 kLeastValue = 72;
	const int32 whole = wantedWidth ();
	const int32 least = titleFont.getStringWidth (String (getName ()).text16 ()) + 3 * skinSize ("statusview.item.margin.x") + kLeastValue;
	// A short value needs less than the minimum: with a title of 40 and a margin of 10 the minimum
	// is 142, but a field whose texts want only 100 asks for 100.
	return std::min (whole, least);
}

void PStatusLineItem::fitLine (UView* line, PStatusLineItem* rest)
{
	// Setting frames below can change the rest field's size, which calls fitLine again through
	// clientSizeChanged. The flag makes such nested calls return at once, so it has to be cleared
	// at the end.
	static bool busy = false;
	if (!line || !rest || busy || line->countChildren () == 0)
		return;
	busy = true;
	// The fields as they stand, in the line's order.
	const std::vector<UView*> children (line->getChildren ());
	std::vector<PStatusLineItem*> ranked;
	int32 others = 0;
	for (UView* child : children)
	{
		if (child == rest)
			continue;
		auto* item = dynamic_cast<PStatusLineItem*> (child);
		// Rank 0 means the field is not a candidate for dropping, however narrow the line gets.
		if (item && item->dropRank > 0)
			ranked.push_back (item);
		// Fields already dropped are counted too, so the choice starts from the line with
		// everything shown.
		if (item)
			others += item->shownWidth ();
		else if (child->isShown ())
			others += child->getFrame ().getWidth ();
	}
	// Decided afresh at every width: the lowest ranks go first, and come
	// back as soon as the line holds them again.
	std::stable_sort (ranked.begin (), ranked.end (),
	                  [] (const PStatusLineItem* a, const PStatusLineItem* b) { return a->dropRank < b->dropRank; });
	const int32 start = children.front ()->getFrame ().left;
	const int32 width = line->getClientRect ().getWidth ();
	const int32 least = rest->leastRestWidth ();
	std::vector<PStatusLineItem*> dropping;
	for (PStatusLineItem* item : ranked)
	{
		// With start 0, others 400, least 100 and a width of 450, the sum of 500 is too much.
		// Dropping a field of 60 brings it to 440 and ends the loop.
		if (start + others + least <= width)
			break;
		others -= item->shownWidth ();
		dropping.push_back (item);
	}
	int32 x = start;
	for (UView* child : children)
	{
		URect frame = child->getFrame ();
		int32 extent = frame.getWidth ();
		// The rest field gets all that the others leave, 110 in a line of 450 with others at 340,
		// and 0 if they already overrun the line.
		if (child == rest)
			extent = std::max (0, width - start - others);
		else if (auto* item = dynamic_cast<PStatusLineItem*> (child))
		{
			const bool drop = std::find (dropping.begin (), dropping.end (), item) != dropping.end ();
			// Measured while still shown, so an expand-only field keeps its width.
			extent = drop ? 0 : item->shownWidth ();
			// Opening and closing happen only when the state changes; a field that stays as it was
			// just gets its new frame.
			if (drop != item->dropped)
			{
				item->dropped = drop;
				if (drop)
					item->close ();
				else
					item->open ();
			}
		}
		else if (!child->isShown ())
			extent = 0;
		// A dropped or hidden child gets a width of 0 and does not advance x, so the next one
		// closes the gap.
		frame.left = x;
		frame.right = x + extent;
		child->setFrame (frame, true);
		x += extent;
	}
	busy = false;
}

void PStatusLineItem::clientSizeChanged (const URect& oldClient)
{
	UControl::clientSizeChanged (oldClient);
	// Only the field that takes the rest lays out the line again; the others would start a layout
	// that is not theirs to decide.
	if ((getStyle () & kShortenMiddle) != 0)
		fitLine (getParent (), this);
}

void PStatusLineItem::updateFrom (CmObject* sender, int32 message)
{
	// The test of sender keeps a null sender from matching a field that has no value.
	if (message == 1 && sender && sender == static_cast<CmObject*> (getValue ()))
		fitWidth ();
	if (message == 1 && sender && sender == static_cast<CmObject*> (worryValue))
	{
		// A change of the worry value affects colours alone, so it is not passed on to UControl.
		applyColors ();
		invalidate ();
		return;
	}
	UControl::updateFrom (sender, message);
}

int32 PStatusLineItem::handleMessage (FMessage* message)
{
	// The wheel is withheld from UControl, so turning it over a status field does not reach the
	// control's own handling.
	if (message && message->hasId ("Wheel"))
		return 0;
	return UControl::handleMessage (message);
}

void PStatusLineItem::setCommand (const char8* category, const char8* name)
{
	// Null names become empty strings, and onMouseDown runs a command only when both are filled.
	commandCategory.assign (category ? category : "");
	commandName.assign (name ? name : "");
}

bool PStatusLineItem::onMouseDown (const UPoint& where)
{
	// The command is looked up at each click, so one that is not registered is simply passed over.
	// UControl gets the click in either case.
	if (!commandCategory.empty () && !commandName.empty ())
		if (GCommand* command = GCommandManager::instance ().findCommand (commandCategory.c_str (), commandName.c_str ()))
			command->perform (0);
	return UControl::onMouseDown (where);
}

void PStatusLineItem::draw (const URect& area)
{
	UDrawPort port (this);
	const int32 margin = skinSize ("statusview.item.margin.x");
	URect client (0, 0, getWidth (), getHeight ());
	port.setFont (titleFont);
	port.drawString (String (getName ()).text16 (), client, 1, margin);
	drawValue (port, client, area);
	const int32 inset = skinSize ("statusview.divider.inset");
	// A field wider than its texts (the one taking the rest of the line)
	// ends its divider after them.
	const int32 divider =
	    (getStyle () & kShortenMiddle) != 0 ? std::min (client.right, client.left + wantedWidth ()) - 1 : client.right - 1;
	port.setPen (dividerPen);
	port.moveTo (UPoint (divider, client.top + inset));
	port.lineTo (UPoint (divider, client.bottom - inset));
}

String PStatusLineItem::shownValue (int32 width) const
{
	String text = valueText ();
	if ((getStyle () & kShortenMiddle) == 0)
		return text;
	// The room right of the title and its margin, less the far margin.
	const int32 margin = skinSize ("statusview.item.margin.x");
	// These are the margins of wantedWidth: a field 142 wide with a title of 40 and a margin of 10
	// leaves 72 for the value.
	const int32 room = width - titleFont.getStringWidth (String (getName ()).text16 ()) - 3 * margin;
	if (valueFont.getStringWidth (text.text16 ()) <= room)
		return text;
	if (room <= 0)
		return String ();
	// Measured off the screen, so the tooltip and a layout without a window
	// cut the value as the drawing does.
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (1, 1), 0));
	UOffscreen device (target.get ());
	device.setFont (valueFont);
	shortenText (device, text, URect (0, 0, room, getHeight ()), kShortenCutMiddle);
	return text;
}

String PStatusLineItem::droppedTitles () const
{
	String titles;
	if (UView* line = getParent ())
		for (UView* child : line->getChildren ())
			if (auto* item = dynamic_cast<PStatusLineItem*> (child); item && item->dropped)
			{
				if (!titles.isEmpty ())
					titles.append (u", ");
				titles.append (String (item->getName ()).text16 ());
			}
	return titles;
}

void PStatusLineItem::getTooltip (String& text, const UPoint& where)
{
	const String whole = valueText ();
	const bool rest = (getStyle () & kShortenMiddle) != 0;
	// The full value is offered only when the field shows it cut; otherwise the control's usual
	// tooltip stands.
	if (rest && !whole.isEmpty () && !(shownValue (getWidth ()) == whole))
		text = whole;
	else
		UControl::getTooltip (text, where);
	// Only the rest field goes on to name the hidden fields, as they have no place of their own to
	// show a tooltip.
	if (!rest)
		return;
	const String hidden = droppedTitles ();
	if (hidden.isEmpty ())
		return;
	String note (getTranslatedLiteral ("Hidden for lack of room:"));
	note.append (u" ");
	note.append (hidden.text16 ());
	if (!text.isEmpty ())
		text.append (u"\n");
	text.append (note.text16 ());
}

void PStatusLineItem::getTooltip (String& text) const
{
	const_cast<PStatusLineItem*> (this)->getTooltip (text, UPoint ());
}

void PStatusLineItem::drawValue (UDrawPort& port, const URect& client, const URect&)
{
	port.setFont (valueFont);
	const int32 margin = skinSize ("statusview.item.margin.x");
	if ((getStyle () & kShortenMiddle) == 0)
	{
		port.drawString (valueText ().text16 (), client, 2, margin);
		return;
	}
	// Right after the title, as much of the value as the field holds.
	URect after (client);
	// This leaves the same room as shownValue computes: in a field 142 wide it runs from 60 to
	// 132, which is 72.
	after.left += titleFont.getStringWidth (String (getName ()).text16 ()) + 2 * margin;
	after.right -= margin;
	if (after.right > after.left)
		port.drawString (shownValue (client.getWidth ()).text16 (), after, 1, 0);
}

//------------------------------------------------------------------------
// PStatusLineCustomItem
//------------------------------------------------------------------------
PStatusLineCustomItem::PStatusLineCustomItem (const URect& rect, const char16* title, UView* view, uint32 style)
: PStatusLineItem (rect, title, nullptr, nullptr, style), customView (view)
{
	if (customView)
	{
		customView->setSizeMode (0x600);
		if (auto* display = FCast<UTextDisplay> (customView))
			display->setFont (getValueFont ());
		addView (customView);
	}
	// The base constructor settled a width before customView was set, so the field is fitted again
	// and the view placed.
	fitWidth ();
}

int32 PStatusLineCustomItem::wantedWidth () const
{
	return getTitleFont ().getStringWidth (String (getName ()).text16 ()) + 3 * skinSize ("statusview.item.margin.x") +
	       (customView ? customView->getFrame ().getWidth () : 0);
}

void PStatusLineCustomItem::fitWidth ()
{
	PStatusLineItem::fitWidth ();
	// Runs even when the width did not change, since the view still has to be put in its place.
	placeCustomView ();
}

void PStatusLineCustomItem::placeCustomView ()
{
	if (!customView)
		return;
	const URect& own = customView->getFrame ();
	// The view sits one margin from the right edge: in a field 170 wide with a margin of 10, a
	// view 100 wide starts at 60.
	const int32 left = getFrame ().getWidth () - own.getWidth () - skinSize ("statusview.item.margin.x");
	customView->setFrame (URect (left, 0, left + own.getWidth (), own.getHeight ()), false);
}

void PStatusLineCustomItem::drawValue (UDrawPort&, const URect&, const URect& area)
{
	// There is no value text to draw here; UView's drawing takes its place.
	UView::draw (area);
}

UView* PStatusLineItem::create (FControlNode* node, IController* controller)
{
	if (!node || !controller)
		return nullptr;
	int32 r[4] = {};
	node->getRect (r);
	const char8* title = node->getAttribute ("title");
	const String titleText (title ? title : "");
	const uint32 style = statusLineStyle (node->getAttribute ("style"));
	// A field whose value is a view: the skin's template of that name.
	if (const char8* custom = node->getPropertyValue ("customView"); custom && *custom)
	{
		UBaseView* view = UIWizard::current ().createTemplateView (custom, controller);
		if (!view)
			return nullptr;
		const int32 width = node->getPropertyInt ("customWidth", 100);
		// The view needs its frame before the item is made, because the item's wanted width is
		// read from it.
		view->setFrame (URect (0, 0, width, skinSize ("statusview.h")), false);
		auto* item = new PStatusLineCustomItem (URect (r[0], r[1], r[2], r[3]), titleText.text16 (), view, style);
		item->setDropRank (node->getAttribute ("drop") ? std::atoi (node->getAttribute ("drop")) : 0);
		return item;
	}
	// Without its value the field is not created, while a worry value that is not found only
	// leaves the field in its quiet colour.
	UValue* value = controller->findValue (node->name.c_str ());
	if (!value)
		return nullptr;
	UValue* worry = nullptr;
	if (const char8* name = node->getAttribute ("worry"); name && *name)
		worry = controller->findValue (name);
	auto* item = new PStatusLineItem (URect (r[0], r[1], r[2], r[3]), titleText.text16 (), value, worry, style);
	// A missing or non-numeric "drop" gives 0, so the field is kept at every width.
	item->setDropRank (node->getAttribute ("drop") ? std::atoi (node->getAttribute ("drop")) : 0);
	item->setCommand (node->getAttribute ("commandCategory"), node->getAttribute ("commandName"));
	return item;
}

ONE_TIME_STARTUP (registerStatusLineItemHook, "PStatusLineItem", 25)
{
	// Ties the skin's "status-view-item" class to the factory at startup.
	registerControlClass ("status-view-item", &PStatusLineItem::create);
	return true;
}
