/*
 * Shows a tip for the view under the mouse, either plain text through the platform window or an
 * extended tip in a popup built from skin templates. A mouse move finds the view and looks up its
 * tip ID among the items that loadTips read from XML; without an item the view's own text is used.
 * An extended tip opens at once or when the delay timer fires. The current view, item and text
 * plus the tip window describe what is shown or pending, and hide is the common way to end it.
 * Window and application events lead there too.
 */
#include "ui/views/utooltiphandler.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/textcodec.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"
#include "ui/app/ulinkopener.h"
#include "ui/app/ulocale.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformservices.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/utipidspy.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

DEFINE_FCLASS (UTipExItem, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UTipexXmlHandler, &XmlHandler::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UToolTipHandler, &CmObject::metaClass, 0);

namespace
{

// Returned by reference, so that instance can fill the one pointer and releaseInstance can empty
// it.
UToolTipHandler*& toolTipHandlerInstance ()
{
	static UToolTipHandler* handler = nullptr;
	return handler;
}

const char* tipexAttributeOf (const char** attributes, const char* wanted)
{
	// The list alternates names and values and ends at a null name. A missing attribute gives
	// null, while one without a value gives an empty string, so callers can tell them apart.
	for (const char** a = attributes; a && a[0]; a += 2)
		if (!std::strcmp (a[0], wanted))
			return a[1] ? a[1] : "";
	return nullptr;
}

std::string tipexTrimmed (const std::string& text)
{
	size_t begin = 0;
	size_t end = text.size ();
	// The cast matters: the text is UTF-8, and bytes above 127 may be negative as plain char,
	// which isspace does not accept.
	while (begin < end && std::isspace ((unsigned char)text[begin]))
		begin++;
	while (end > begin && std::isspace ((unsigned char)text[end - 1]))
		end--;
	return text.substr (begin, end - begin);
}

// The key-code text of one modifier alone.
String tipexModifierName (uint8 modifier)
{
	UKeyCode key (0, 0, modifier);
	String name;
	key.toString (name, true, true);
	return name;
}

// Case-insensitive search of an ASCII word in 16-bit text from a position.
int32 tipexFind (const std::u16string& text, const char* word, size_t from, size_t to)
{
	// The word must be given in capitals, because only the text is folded. In "[Alt+Click]", "ALT"
	// searched from 1 to 10 is found at 1; a match has to end at or before the limit.
	const size_t length = std::strlen (word);
	for (size_t i = from; i + length <= to; i++)
	{
		bool same = true;
		// Units from 128 up are rejected before toupper sees them, so they neither match nor leave
		// its valid range.
		for (size_t k = 0; k < length && same; k++)
			same = text[i + k] < 128 && std::toupper ((int)text[i + k]) == word[k];
		if (same)
			return (int32)i;
	}
	return -1;
}

/** The values of an extended tip: "title", "brief", "link" (tag 100: the
 * "More..." button) and "expand" (tag 101), and the conditions the tip's
 * templates ask. */
class UTipExController : public UValueContainer
{
public:
	enum Flags : int32
	{
		kHasTitle = 0x1,
		kHasBrief = 0x2,
		kHasLink = 0x4,
		kHasExpansionBox = 0x8,
	};

	// Builds the values the templates bind to by name and records which parts exist. The caller
	// owns the result; without a tip there is none.
	static UTipExController* create (UView* view, UTipExItem* tip)
	{
		if (!tip)
			return nullptr;
		auto* controller = new UTipExController;
		// Holds a reference of its own, so the item outlives a reload of the tips while its window
		// is open.
		controller->item = sharePtr (tip);
		if (!tip->title.isEmpty ())
		{
			// A copy, since the key text added below must not get into the shared item and pile up
			// with each showing.
			String title (tip->title);
			if ((tip->flags & UTipExItem::kKeyCode) && view)
			{
				auto textOf = [view] (const char8* key) -> const char8* {
					FStringIDAttribute* entry = view->findAttribute (key);
					return entry ? entry->getText8 () : nullptr;
				};
				const char8* category = textOf (UControl::kCommandCategory);
				const char8* name = textOf ("commandName");
				// Both services are optional function slots and are tested before use; without
				// them the title stays as it is.
				auto& find = uiServices ().findCommand;
				auto& keyText = uiServices ().getCommandKeyText;
				String keys;
				// A title "Save" whose command has the key text "F2" becomes "Save F2". Without a
				// command or a key nothing is added.
				if (category && name && find && keyText)
					if (CmObject* command = find (category, name); command && keyText (command, keys) && !keys.isEmpty ())
					{
						title.append (u" ");
						title.append (keys);
					}
			}
			static_cast<UStringValue*> (controller->addStringValue (nullptr, 0, "title"))->setText (title);
			controller->flags |= kHasTitle;
		}
		if (!tip->brief.isEmpty ())
		{
			static_cast<UStringValue*> (controller->addStringValue (nullptr, 0, "brief"))->setText (tip->brief);
			controller->flags |= kHasBrief;
		}
		if (!tip->link.isEmpty ())
		{
			// The controller passes itself here, unlike for the other values, because updateFrom
			// has to hear about the click on tag 100.
			controller->addBoolValue (controller, 100, "link");
			controller->flags |= kHasLink;
		}
		// The box is for a title that has something to unfold. Title and link give 0x1 | 0x4, then
		// 0xD with the box; a brief alone stays 0x2 and is shown directly.
		if ((controller->flags & kHasTitle) && (controller->flags & (kHasBrief | kHasLink)))
		{
			controller->addBoolValue (nullptr, 101, "expand");
			controller->flags |= kHasExpansionBox;
		}
		return controller;
	}

	bool testCondition (const char8* name) override
	{
		// Unknown or null names answer false, so a template part under such a condition is left
		// out.
		if (!name)
			return false;
		const std::pair<const char8*, int32> conditions[] = {
		    {"hasTitle", kHasTitle}, {"hasBrief", kHasBrief}, {"hasLink", kHasLink}, {"hasExansionBox", kHasExpansionBox}};
		for (const auto& [word, bit] : conditions)
			if (!std::strcmp (name, word))
				return (flags & bit) != 0;
		return false;
	}

	void updateFrom (CmObject* sender, int32 message) override
	{
		auto* value = FCast<UValue> (sender);
		// Reacts to the button going on, not to its return to zero, so one click opens the link
		// once.
		if (value && value->getTag () == 100 && value->getValue () != 0)
			if (UToolTipHandler* handler = UToolTipHandler::peek ())
				handler->openLink (item.get ());
	}

	IPtr<UTipExItem> item;
	int32 flags = 0;
};

// The built-in templates of the extended tip.
const char* const kTipExTemplates = R"(<skin><templates>
<template name="TipExTitleAndExpansion"><horizontal style="horizontal|equalsize" spacing="4,0,4,0">
  <control class="ExpansionBox" name="expand" size="0,0,15,15" boxStyle="transparent" penCol="black"/>
  <text name="title" size="0,0,10,20" maxwidth="400" style="auto-size" just="left"/>
</horizontal></template>
<template name="TipExExtendedView"><vertical spacing="4,1,4,0">
  <if condition="hasBrief"><text name="brief" size="0,0,200,20" maxwidth="400" style="auto-size" just="left top"/></if>
  <if condition="hasLink"><button name="link" title="More..." size="0,0,100,scheme.buttonheight" style="push"/></if>
</vertical></template>
<template name="TipExView" attach="all" background="tooltipback" sizelimit="1,1,10000,10000">
  <if condition="hasTitle">
    <if condition="hasBrief OR hasLink"><extensible name="expand" attach="all" style="bottom|resize|no-defsize" base="TipExTitleAndExpansion" extension="TipExExtendedView"/></if>
    <if condition="NOT hasBrief AND NOT hasLink"><horizontal spacing="3,2,3,2"><text name="title" size="0,0,0,0" maxwidth="400" style="auto-size" just="center"/></horizontal></if>
  </if>
  <if condition="NOT hasTitle"><view name="TipExExtendedView"/></if>
</template>
</templates></skin>)";

// The builder of the tip's view: the application's skin when it defines
// "TipExView", else a private one with the built-in templates (made once).
UIWizard* tipexWizard ()
{
	// The application's skin is asked on each call, so a skin that brings its own "TipExView"
	// later on is picked up then.
	UIWizard& current = UIWizard::current ();
	if (current.getDescription () && current.getDescription ()->findTemplate ("TipExView"))
		return &current;
	static std::unique_ptr<UIWizard> own;
	if (!own)
	{
		own = std::make_unique<UIWizard> ();
		String error, context;
		if (!own->loadSkinText (kTipExTemplates, (int32)std::strlen (kTipExTemplates), false, error, context))
			return nullptr;
	}
	return own.get ();
}

} // namespace

//------------------------------------------------------------------------
// UTipExItem
//------------------------------------------------------------------------
bool UTipExItem::isEqual (const CmObject* other) const
{
	auto* tip = other && other->isTypeOf ("UTipExItem", false) ? static_cast<const UTipExItem*> (other) : nullptr;
	// Items are the same when their IDs are; texts and flags do not count. compare and hash use
	// the ID alone as well, and the three must stay in step.
	return tip && tip->id == id;
}

int32 UTipExItem::compare (const CmObject* other) const
{
	if (!other || !other->isTypeOf ("UTipExItem", false))
		return -1;
	return id.compare (static_cast<const UTipExItem*> (other)->id);
}

uint32 UTipExItem::hash (uint32 size) const
{
	// A table of size zero has no slot, and the modulo below would divide by zero.
	if (size == 0)
		return 0;
	uint32 h = 5381;
	const char8* text = id.text8 ();
	// For "a" this is 5381 * 33 + 97 = 177670, so slot 70 of 100. Unsigned overflow wraps and does
	// no harm.
	for (const char8* c = text; c && *c; c++)
		h = h * 33 + (uint8)*c;
	return h % size;
}

//------------------------------------------------------------------------
// UTipexXmlHandler
//------------------------------------------------------------------------
void UTipexXmlHandler::startElement (INewParslow* parser, const char* name, const char** attributes)
{
	if (!std::strcmp (name, "tip"))
	{
		if (current)
		{
			parser->stop (); // a tip inside a tip: the file is broken
			return;
		}
		// A tip without an ID leaves no current item, so its title and brief are read but dropped.
		if (const char* id = tipexAttributeOf (attributes, "ID"))
		{
			current = adoptPtr (new UTipExItem);
			current->id.assignUtf8 (id);
			// The table is keyed by the raw UTF-8 ID, kept here because the item is added only at
			// its end tag.
			currentKey = id;
		}
		return;
	}
	if (!std::strcmp (name, "dynamic"))
	{
		const char* style = tipexAttributeOf (attributes, "style");
		// The style is searched for the word, so it may hold other words too.
		if (current && style && std::strstr (style, "keyCode"))
			current->flags |= UTipExItem::kKeyCode;
		return;
	}
	if (!std::strcmp (name, "link"))
	{
		// Inside a tip this element is the tip's link. Outside, with an ID, it is an item of its
		// own that has nothing but a link, and the flag tells endElement to finish it there.
		if (!current)
			if (const char* id = tipexAttributeOf (attributes, "ID"))
			{
				current = adoptPtr (new UTipExItem);
				current->id.assignUtf8 (id);
				currentKey = id;
				current->flags |= UTipExItem::kLinkItem;
			}
		text.clear ();
		collecting = true;
		return;
	}
	if (!std::strcmp (name, "title") || !std::strcmp (name, "brief"))
	{
		text.clear ();
		collecting = true;
	}
}

void UTipexXmlHandler::characterData (INewParslow*, const char* data, int32 length)
{
	// The parser may deliver one text in several pieces, so they are appended until the end tag.
	if (collecting && data && length > 0)
		text.append (data, (size_t)length);
}

void UTipexXmlHandler::addCurrent ()
{
	if (current && items)
		items->emplace (currentKey, current); // the first of an ID stays
	// Cleared even when the table refused a duplicate, otherwise the next tip would look nested.
	current = nullptr;
}

void UTipexXmlHandler::endElement (INewParslow*, const char* name)
{
	if (current)
	{
		String value;
		// Trimmed here, so line breaks and indentation around the text in the file do not show in
		// the tip.
		value.assignUtf8 (tipexTrimmed (text).c_str ());
		if (!std::strcmp (name, "title"))
			current->title = value;
		else if (!std::strcmp (name, "brief"))
			current->brief = value;
		else if (!std::strcmp (name, "link"))
		{
			if (!value.isEmpty ())
				current->link = value;
			// A link item has no enclosing tip whose end could add it, so it is complete now.
			if (current->isLinkItem ())
			{
				if (value.isEmpty ())
					current = nullptr; // an empty link item is dropped
				else
					addCurrent ();
			}
		}
		else if (!std::strcmp (name, "tip") && !current->isLinkItem ())
			addCurrent ();
	}
	// Text counts from the start of a title, brief or link up to the next end tag, so the white
	// space between elements reaches no field.
	text.clear ();
	collecting = false;
}

// Adds to the given table while reading. After a failure the table may hold the tips read before
// the error, which is why loadTips clears it.
bool UTipexXmlHandler::parse (const void* data, int32 size, UTipExItemTable& items, String& error)
{
	auto handler = adoptPtr (new UTipexXmlHandler (&items));
	auto parser = adoptPtr (new FParslow2 (handler.get (), "UTF-8"));
	// The stream takes a non-const pointer, hence the cast; the data is just read, and must stay
	// valid until the parse ends.
	auto stream = adoptPtr (new FMemoryStream (const_cast<void*> (data), size));
	if (parser->parse (stream.get ()))
		return true;
	parser->formatErrorText (error);
	return false;
}

//------------------------------------------------------------------------
// UCanToolTipFilter
//------------------------------------------------------------------------
bool UCanToolTipFilter::matches (UView* view) const
{
	// The order counts: a view with a tooltip of its own is accepted without being offered an
	// automatic ID.
	return view->hasTooltip () || DuzOdOza::autoAssign (view);
}

//------------------------------------------------------------------------
// UToolTipHandler
//------------------------------------------------------------------------
UToolTipHandler& UToolTipHandler::instance ()
{
	UToolTipHandler*& handler = toolTipHandlerInstance ();
	// Made on first use; its constructor registers it for events, so a mere call of instance
	// starts the tooltips.
	if (!handler)
		handler = new UToolTipHandler;
	return *handler;
}

namespace
{

// The UI services' tooltip slots: the application's construction makes the
// handler through them and its shut-down releases it; views that go are
// forgotten by the handler when one exists.
struct ToolTipHandlerSlots
{
	// Runs during static initialisation and stores functions, so no handler exists until the
	// application asks for one.
	ToolTipHandlerSlots ()
	{
		UIServices& services = uiServices ();
		services.createTooltipHandler = [] { UToolTipHandler::instance (); };
		services.releaseTooltipHandler = [] { UToolTipHandler::releaseInstance (); };
		services.tooltipForgetView = [] (UView* view) {
			if (UToolTipHandler* handler = UToolTipHandler::peek ())
				handler->viewGone (view);
		};
	}
} toolTipHandlerSlots;

} // namespace

UToolTipHandler* UToolTipHandler::peek ()
{
	return toolTipHandlerInstance ();
}

void UToolTipHandler::releaseInstance ()
{
	// The pointer is emptied before anything else, so code reached from hide finds no handler
	// through peek, and a second call does nothing.
	if (UToolTipHandler* handler = std::exchange (toolTipHandlerInstance (), nullptr))
	{
		handler->hide (true);
		handler->release ();
	}
}

UToolTipHandler::UToolTipHandler ()
{
	// Remembers whether the registry took the handler, so that the destructor and setEnabled
	// remove it just when it is there.
	registered = UEventHandlerRegistry::addHandler (this);
}

UToolTipHandler::~UToolTipHandler ()
{
	if (registered)
		UEventHandlerRegistry::removeHandler (this);
	stopTimer ();
}

bool UToolTipHandler::loadTips (const FNPath& folder)
{
	char8 native[FNPath::kNativePathSize] = {};
	if (!folder.getNativePath (native))
		return false;
	std::error_code failed;
	const std::filesystem::path base (native);
	// The failures up to the language folder return before anything is cleared, so tips loaded
	// earlier stay in use.
	if (!std::filesystem::is_directory (base, failed))
		return false;
	const char8* code = ULocale::getLanguageCode (ULocale::instance ().getLanguage ());
	std::filesystem::path language = base / (code ? code : "us");
	if (!std::filesystem::is_directory (language, failed))
	{
		// Without a folder for the current language, that of language 0 serves as the fallback.
		language = base / ULocale::getLanguageCode (0);
		if (!std::filesystem::is_directory (language, failed))
			return false;
	}
	items.clear ();
	// Ends in a slash because openLink appends an item's link straight to it.
	baseUrl.assign (("file:///" + language.string () + "/").c_str ());
	const std::filesystem::path file = language / "tipex.xml";
	std::ifstream in (file, std::ios::binary);
	// A folder without the file is no error worth an alert; tips are simply off and links have no
	// base.
	if (!in)
	{
		items.clear ();
		baseUrl.assign ("");
		return false;
	}
	std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	String error;
	// parse takes a signed 32-bit size, so larger files are refused before the cast could cut the
	// number.
	if (bytes.size () > size_t (INT32_MAX) || !UTipexXmlHandler::parse (bytes.data (), (int32)bytes.size (), items, error))
	{
		// Drops the tips read before the error too. With the base emptied, openLink refuses
		// whatever item a view may still hold.
		items.clear ();
		baseUrl.assign ("");
		String message;
		message.assign (file.string ().c_str ());
		message.append (u":\n");
		message.append (error);
		runAlert (message.text16 (), 0);
		return false;
	}
	return true;
}

void UToolTipHandler::setEnabled (bool on)
{
	if (on == enabled)
		return;
	enabled = on;
	// Hidden first, while still registered, so no tip stays behind on screen without events to end
	// it.
	if (!on)
		hide (true);
	if (on && !registered)
		registered = UEventHandlerRegistry::addHandler (this);
	else if (!on && registered)
	{
		UEventHandlerRegistry::removeHandler (this);
		registered = false;
	}
}

// Must be called while the view still exists: hide asks it for its window to take a platform
// tooltip down.
void UToolTipHandler::viewGone (UView* view)
{
	if (view && view == currentView)
		hide (true);
}

UTipExItem* UToolTipHandler::getItem (UView* view)
{
	const char8* id = view ? view->getTipexID () : nullptr;
	if (!id || !*id)
		return nullptr;
	// The item found is kept on the view, so the table is searched once and not with each mouse
	// move.
	if (auto* cached = FCast<UTipExItem> (view->getObject ("TipExItem")))
		return cached;
	auto it = items.find (id);
	if (it == items.end ())
		return nullptr;
	view->setAttributeObject ("TipExItem", it->second.get (), FAttributeValue::kShared);
	return it->second.get ();
}

bool UToolTipHandler::openLink (UTipExItem* item)
{
	// The base is empty until tips were loaded, and then a relative link could not be resolved.
	if (!item || item->link.isEmpty () || baseUrl.isEmpty ())
		return false;
	String url (baseUrl);
	url.append (item->link);
	// The tips folder is local: only a file link, checked, is handed on.
	return ULinkOpener::openLocalFile (url.text8 ());
}

// Translates the first bracketed shortcut. In "Reset [Ctrl+Click]" the brackets are at 6 and 17
// and "Ctrl" is found at 7; were the key's name "Cmd", the closing one would move to 16 and the
// text would become "Reset <Cmd+Click>". Brackets without a known word are left as they are.
void UToolTipHandler::rewriteShortcuts (String& text)
{
	std::u16string s (text.text16 (), text.length ());
	size_t open = s.find (u'[');
	if (open == std::u16string::npos)
		return;
	size_t close = s.find (u']', open + 1);
	if (close == std::u16string::npos)
		return;
	bool replaced = false;
	const struct
	{
		const char* word;
		uint8 modifier;
	} modifiers[] = {{"ALT", kOptionModifier}, {"SHIFT", kShiftModifier}, {"CTRL", kCommandModifier}};
	for (const auto& m : modifiers)
	{
		int32 at = tipexFind (s, m.word, open + 1, close);
		if (at < 0)
			continue;
		String name = tipexModifierName (m.modifier);
		s.replace ((size_t)at, std::strlen (m.word), name.text16 (), name.length ());
		// The key's name may differ in length from the word, so the old end would cut off or
		// overrun the next search.
		close = s.find (u']', open + 1);
		replaced = true;
	}
	int32 click = tipexFind (s, "CLICK", open + 1, close);
	if (click >= 0)
	{
		const char16* translated = translateText16 (u"Click[Mouse]");
		std::u16string word (translated ? translated : u"Click[Mouse]");
		// "[Mouse]" is a context mark for the translator, not text to show. It is cut off unless
		// nothing stands before it.
		size_t mark = word.find (u"[Mouse]");
		if (mark != std::u16string::npos && mark > 0)
			word.erase (mark);
		String trimmed;
		trimmed.assign (word.c_str ());
		trimmed.trim ();
		s.replace ((size_t)click, 5, trimmed.text16 (), trimmed.length ());
		replaced = true;
	}
	if (!replaced)
		return;
	// The opening position still holds, since all replacements happened behind it; the closing one
	// is looked up again.
	s[open] = u'<';
	close = s.find (u']', open + 1);
	if (close != std::u16string::npos)
		s[close] = u'>';
	text.assign (s.c_str ());
}

void UToolTipHandler::stopTimer ()
{
	// Taken out of the member before it is stopped and released, so repeated calls find nothing to
	// do.
	if (Timer* timer = std::exchange (delayTimer, nullptr))
	{
		timer->stop ();
		timer->release ();
	}
}

void UToolTipHandler::hide (bool forget)
{
	// Comes first because it needs currentView, which is cleared below. Without a tip window,
	// whatever shows is the platform's tooltip.
	if (currentView && !tipWindow)
		if (UWindow* window = currentView->getWindow ())
			if (IPlatformWindow* platform = window->getPlatformWindow ())
				platform->hideToolTip ();
	stopTimer ();
	// Cleared before closing, because closing reports back to this handler, which must not take
	// the window for a tip still open.
	if (UWindow* window = std::exchange (tipWindow, nullptr))
		window->doClose ();
	// Without forgetting, the view stays current, so onMouseMove sees no change and does not bring
	// a dismissed tip back until the mouse finds another one.
	if (forget)
	{
		currentView = nullptr;
		currentItem = nullptr;
		currentText.assign (u"");
	}
}

bool UToolTipHandler::nearTipWindow (UWindow* window) const
{
	// A link item has no such margin, so its tip goes as soon as the mouse moves on.
	if (!tipWindow || !window || (currentItem && currentItem->isLinkItem ()))
		return false;
	UPoint mouse;
	if (!window->getMousePosition (mouse))
		return false;
	window->localToScreen (mouse);
	URect area (tipWindow->getFrame ());
	// A negative inset widens: a frame from 100 to 200 counts from 80 to 220. This lets the mouse
	// cross the gap to the tip and reach its button.
	area.inset (-20);
	return area.contains (mouse);
}

bool UToolTipHandler::onMouseDown (UWindow* window, int16)
{
	// Clicks in the tip itself must leave it open, or its expansion box and "More..." could not be
	// used.
	if (window != tipWindow)
		hide (false);
	return false;
}

bool UToolTipHandler::onKeyDown (const UKeyCode&)
{
	dismiss ();
	return false;
}

void UToolTipHandler::dismissShown ()
{
	if (UToolTipHandler* handler = peek ())
		handler->dismiss ();
}

bool UToolTipHandler::onMouseMove (UWindow* window)
{
	if (!enabled || !window)
		return false;
	if (window == tipWindow)
	{
		if (currentItem && currentItem->isLinkItem ())
			hide (true);
		return false;
	}
	// Near the tip everything stays as it is, even if another view lies under the mouse on the
	// way.
	if (!window->isEnabled () || nearTipWindow (window))
		return false;
	UPoint p;
	if (!window->getMousePosition (p))
		return false;
	UCanToolTipFilter filter;
	UView* v = window->findViewAt (p, true, &filter);
	// The view being edited gets no tip, which would cover what is typed.
	if (UDesktop* desktop = UDesktop::instance (); v && desktop && v == desktop->getEditControl ())
		v = nullptr;
	IPtr<UTipExItem> item;
	String text;
	if (v)
	{
		item = sharePtr (getItem (v));
		// An extended tip goes before the view's own text, which is fetched only when there is no
		// item.
		if (!item)
		{
			UPoint local (p);
			v->windowToLocal (local);
			if (auto* control = FCast<UControl> (v))
				control->getTooltip (text, local);
			else
				v->getTooltip (text);
			rewriteShortcuts (text);
			// A tip names the modifier keys as the key commands show them.
			UKeyCode::nameModifiersIn (text);
			// A view with nothing to say counts as no view, so the previous tip is hidden.
			if (text.isEmpty ())
				v = nullptr;
		}
	}
	// The text is compared too, since one view may give different texts for different points.
	if (v == currentView && text == currentText && item.get () == currentItem.get ())
		return false;
	// Read before hide closes the window; openness is what lets the next extended tip appear
	// without delay.
	const bool wasOpen = tipWindow != nullptr;
	hide (true);
	if (!v)
		return false;
	// Set after hide, which has just cleared these three, and before openTip, which reads the view
	// and the item.
	currentView = v;
	currentText = text;
	currentItem = item;
	if (item)
	{
		UPoint screen (p);
		window->localToScreen (screen);
		// Moving from one open tip to the next skips the wait, and so does a delay below 1.
		if (wasOpen || showDelay < 1)
			openTip (screen);
		else
			delayTimer = createTimer (this, (uint32)showDelay);
		return false;
	}
	if (IPlatformWindow* platform = window->getPlatformWindow ())
	{
		// The live translator notes where the tip shows and answers the
		// text in the language chosen there; currentText stays the view's
		// own, so the same tip is not shown again on the next move.
		const char16* shown = text.text16 ();
		if (IRealtimeTranslator* live = IRealtimeTranslator::instance)
		{
			UPoint local (p);
			v->windowToLocal (local);
			if (const char16* translated = live->noteTooltip (shown, v, local))
				shown = translated;
		}
		UColor back, fore;
		getTipColors (back, fore);
		platform->setToolTipColors (back, fore);
		platform->showToolTip (v, shown);
	}
	return false;
}

void UToolTipHandler::getTipColors (UColor& back, UColor& fore)
{
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	// Without a scheme both colours stay as the caller made them.
	if (!scheme)
		return;
	back = scheme->getColor (UScheme::findColorIndex ("tooltipback"));
	fore = scheme->getColor (UScheme::findColorIndex ("tooltipfore"));
}

void UToolTipHandler::onMouseExit (UWindow* window)
{
	// Leaving a window towards the open tip is no reason to close it.
	if (window == tipWindow || nearTipWindow (window))
		return;
	hide (true);
}

void UToolTipHandler::onWindowMoved (UWindow* window)
{
	// The tip's own move is ignored, since openTip positions it after tipWindow has been set.
	if (window != tipWindow)
		hide (true);
}

void UToolTipHandler::onWindowOpenClose (UWindow* window, bool open)
{
	// The tip window closed itself (its time-out): forget it.
	if (!open && window && window == tipWindow)
	{
		stopTimer ();
		// currentView stays set, so a tip that timed out does not reopen while the mouse remains
		// on the same view.
		tipWindow = nullptr;
	}
}

void UToolTipHandler::onWindowActivate (UWindow* window, bool active)
{
	if (!window)
		return;
	if (window != tipWindow)
		hide (true);
	else if (!active)
	{
		// The tip window goes inactive as it closes itself: forget it.
		stopTimer ();
		tipWindow = nullptr;
	}
}

void UToolTipHandler::onApplicationActivate (bool active)
{
	if (!active)
		hide (true);
}

void UToolTipHandler::onTimer (Timer*)
{
	// One shot: the timer is dropped before the tip opens.
	stopTimer ();
	if (!currentView || !currentItem)
		return;
	UWindow* window = currentView->getWindow ();
	// Asked anew, as the mouse may have moved within the view during the delay.
	UPoint mouse;
	if (!window || !window->getMousePosition (mouse))
		return;
	window->localToScreen (mouse);
	openTip (mouse);
}

void UToolTipHandler::openTip (const UPoint& q)
{
	// One tip at a time. A missing item is caught next, where create returns null.
	if (tipWindow || !currentView)
		return;
	auto controller = adoptPtr (UTipExController::create (currentView, currentItem.get ()));
	if (!controller)
		return;
	UIWizard* wizard = tipexWizard ();
	if (!wizard)
		return;
	auto view = IPtr<UBaseView>::adopt (wizard->createTemplateView ("TipExView", controller.get ()));
	if (!view)
		return;
	UWindow* window = view->setWindowType (UWindow::kPopupWindow, false, false);
	auto* popup = FCast<UPopupWindow> (window);
	if (!popup)
		return;
	// Beside the mouse, kept over the view; below a control or a low view.
	UPoint corner (q.x + 10, q.y + 10);
	UPoint origin;
	currentView->localToScreen (origin);
	const int32 viewRight = origin.x + currentView->getWidth ();
	const int32 viewBottom = origin.y + currentView->getHeight ();
	// For a plain view from (100, 100) to (180, 140) and the mouse at (175, 120), the corner (185,
	// 130) becomes (170, 130). For a control of that size it would be (170, 140), directly below.
	corner.x = std::min (corner.x, viewRight - 10);
	corner.y = std::min (corner.y, viewBottom);
	if (currentView->isTypeOf ("UControl") || currentView->getHeight () <= 29)
		corner.y = viewBottom;
	// Known before it moves and opens: what that tells the handler is its own.
	tipWindow = popup;
	popup->setPosition (corner);
	// Zero or less leaves the tip open until an event ends it.
	if (autoClose > 0)
		popup->setTimeout (autoClose);
	popup->open ();
}

// May run after the application's shut-down has released the handler already; then there is
// nothing left to do.
ONE_TIME_SHUTDOWN (toolTipHandlerShutdown, "UToolTipHandler", 50)
{
	UToolTipHandler::releaseInstance ();
	return true;
}
