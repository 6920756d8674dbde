/*
 * Shows one command with its key bindings and leads to the key commands editor. The command
 * arrives through a constructor or, for a memo made by a skin, through the control attributes in
 * attached, which then builds the label and fits the width. draw asks the command manager for the
 * keys each time, whereas the width changes only when sizeToContent runs. setCommand is the one
 * place that changes the counted command pointer.
 */
#include "framework/commands/ukeycommandmemo.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiviewbuilder.h"
#include "ui/translation/utranslator.h"

DEFINE_FCLASS (UKeyCommandMemo, &UControl::metaClass, 1);

namespace {

constexpr int32 kLineColor = 7;   // 0xFFA0A0A0
constexpr int32 kTextColor = 0;   // black
constexpr int32 kAbsentColor = 9; // 0xFF787878

// Falls back to the untranslated text, made wide, when there is no translator or it has no result.
String memoTranslated (const FString& text)
{
	String wide (text);
	wide.toWideString ();
	if (UTranslator* translator = UTranslator::instance ())
		if (const char16* result = translator->translate (wide.text16 ()))
			return String (result);
	return wide;
}

// Gives a default font while the view has no scheme, so measuring and drawing need no check of
// their own.
UFont schemeFont (UView* view, int32 index)
{
	UScheme* scheme = view->getScheme ();
	return scheme ? scheme->getFont (index) : UFont ();
}

// "keycommandmemo": the command comes from the control attributes when the
// memo is attached.
UView* makeKeyCommandMemo (UIWizard&, FViewNode*, IController*, UValue*, const URect& rect)
{
	return new UKeyCommandMemo (rect, nullptr);
}

// The initialiser runs the registration during static initialisation; the constant itself is not
// read.
const bool memoRegistered = registerSkinViewConstructor (kTagKeycommandmemo, makeKeyCommandMemo);

} // namespace

UKeyCommandMemo::UKeyCommandMemo (const URect& rect, const char16* viewName) : UControl (rect, viewName, nullptr, 0) {}

UKeyCommandMemo::UKeyCommandMemo (const URect& rect, GCommand* newCommand, const char16* viewName)
: UControl (rect, viewName, nullptr, 0)
{
	setCommand (newCommand);
}

UKeyCommandMemo::UKeyCommandMemo (const URect& rect, const char8* category, const char8* name,
                                  const char16* viewName)
: UControl (rect, viewName, nullptr, 0)
{
	if (category && name)
		setCommand (GCommandManager::instance ().findCommand (category, name));
}

// The base copy does not cover the command, so setCommand takes a reference of the copy's own. The
// label comes along and is therefore not built again on attaching.
UKeyCommandMemo::UKeyCommandMemo (const UKeyCommandMemo& other) : UControl (other), label (other.label)
{
	setCommand (other.command);
}

UKeyCommandMemo::~UKeyCommandMemo ()
{
	setCommand (nullptr);
}

void UKeyCommandMemo::setCommand (GCommand* newCommand)
{
	// The new command is referenced before the old one is released. If both are the same object
	// holding its last reference, the reverse order would destroy it first.
	if (newCommand)
		newCommand->addRef ();
	if (command)
		command->release ();
	command = newCommand;
}

// Empties the text first, so without a command the caller gets an empty string and false.
bool UKeyCommandMemo::keyText (String& text) const
{
	text.assign (u"");
	return command && GCommandManager::instance ().getKeyText (command->getCategory ().text8 (),
	                                                           command->getName ().text8 (), text);
}

String UKeyCommandMemo::getShownKeyText (bool& hasKeys) const
{
	String text;
	hasKeys = keyText (text);
	if (!hasKeys)
		return String (getTranslatedLiteral ("Not Assigned"));
	text.toWideString ();
	// Drops only the bracket characters and keeps everything between them: "(A) (B)" becomes "A
	// B".
	String shown;
	for (int32 i = 0; i < text.length (); i++)
		if (text.text16 ()[i] != u'(' && text.text16 ()[i] != u')')
			shown.append (String ().assign (std::u16string (1, text.text16 ()[i]).c_str ()));
	return shown;
}

bool UKeyCommandMemo::attached (UView* newParent)
{
	if (!command)
	{
		FStringIDAttribute* category = findAttribute ("commandCategory");
		FStringIDAttribute* name = findAttribute ("commandName");
		const char8* categoryText = category ? category->getText8 () : nullptr;
		const char8* nameText = name ? name->getText8 () : nullptr;
		if (categoryText && nameText)
			setCommand (GCommandManager::instance ().findCommand (categoryText, nameText));
	}
	// A label that is already there is kept, even if the command was found only now. Without a
	// command it stays empty.
	if (label.isEmpty () && command)
	{
		label = memoTranslated (command->getCategory ());
		label.append (u" - ");
		label.append (memoTranslated (command->getName ()));
	}
	sizeToContent ();
	return UControl::attached (newParent);
}

void UKeyCommandMemo::sizeToContent ()
{
	String keys;
	if (!keyText (keys))
		keys.assign (getTranslatedLiteral ("Not Assigned"));
	keys.toWideString ();
	const int32 w1 = label.isEmpty () ? 0 : schemeFont (this, 1).getStringWidth (label.text16 ());
	const int32 w2 = schemeFont (this, 6).getStringWidth (keys.text16 ());
	URect r = getFrame ();
	// The label and the keys are drawn into the same rectangle from opposite edges, and the extra
	// 20 keeps them apart. Widths of 100 and 60 give a control 180 wide; the left edge stays put.
	r.right = r.left + w1 + w2 + 20;
	// An unchanged frame ends here, which spares the parent a needless layout change.
	if (r.equals (getFrame ()))
		return;
	if (UView* parent = getParent ())
		parent->setChildFrame (this, r, true);
	else
		setFrame (r, true);
}

void UKeyCommandMemo::draw (const URect& area)
{
	UDrawPort port (this);
	const URect client (0, 0, getWidth (), getHeight ());
	port.setPenColor (kLineColor);
	port.moveTo (UPoint (client.left, client.bottom - 1));
	port.lineTo (UPoint (client.right, client.bottom - 1));
	port.setFont (schemeFont (this, 1));
	port.setPenColor (kTextColor);
	if (!label.isEmpty ())
		port.drawString (label.text16 (), client, kTextLeft, 0);
	bool hasKeys = false;
	const String keys = getShownKeyText (hasKeys);
	port.setFont (schemeFont (this, 6));
	// The same flag that tells real keys from "Not Assigned" picks the colour, so the placeholder
	// appears in grey.
	port.setPenColor (hasKeys ? kTextColor : kAbsentColor);
	port.drawString (keys.text16 (), client, kTextRight, 0);
}

bool UKeyCommandMemo::onMouseDown (const UPoint& where)
{
	if (!command)
		return true;
	UController* controller = UController::instance ();
	// Without a controller no modifier counts as held, so a command with keys then ignores the
	// click.
	const int32 modifiers = controller ? controller->getModifiers () : 0;
	// The click ends here only if the command has a key and no modifier is held. It still counts
	// as handled, as every path of this method returns true.
	if (GCommandManager::instance ().hasKeyCommand (command->getCategory ().text8 (), command->getName ().text8 ()) &&
	    modifiers == 0)
		return true;
	// The key commands editor opens on the last command.
	command->storeAsLastCommand ();
	UWindow* window = getWindow ();
	// The IPtr takes over the reference from new, so this temporary command is released when the
	// method returns.
	auto editor = IPtr<GCommand>::adopt (new GCommand ("File", "Key Commands"));
	editor->perform (0);
	// A memo inside a popup also dismisses that popup, after the editor command has been
	// performed.
	if (window && window->isTypeOf ("UPopupWindow", true))
		UWindow::postClose (window);
	return true;
}

int32 UKeyCommandMemo::handleMessage (FMessage* message)
{
	// Answered before the base class sees it; all other messages, and null, go on to UControl.
	if (message && message->hasId ("Wheel"))
		return 0;
	return UControl::handleMessage (message);
}
