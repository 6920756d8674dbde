/*
 * Keeps the state of one alert and ties the controls of its window to it. The constructor adds a
 * bool value for the first button, for each further title passed in and for the check box when
 * there is a flag, so testCondition can tell what the alert offers by looking for the value's tag.
 * viewCreated goes from an element's name to its value and from the value's tag to the title. When
 * the user changes a value, updateFrom writes the caller's flag or stores the result and asks for
 * the close.
 */
#include "ui/app/ualertcontroller.h"

#include "components/applicationservices.h"
#include "objects/cmstring.h"
#include "values/ustringvalue.h"
#include "ui/views/uview.h"

#include <cstring>

MetaClass UAlertController::metaClass (
    "UAlertController", [] () -> FUnknown* { return static_cast<FObject*> (new UAlertController); }, nullptr,
    &UValueContainer::metaClass, 0);

namespace
{

// getButtonTitle returns a reference, so the empty answer needs an object that outlives the call.
const String& emptyText ()
{
	static const String empty;
	return empty;
}

// A null name matches nothing; strcmp must not be given one.
bool named (const char8* name, const char8* expected)
{
	return name && std::strcmp (name, expected) == 0;
}

} // namespace

UAlertController::UAlertController (const char16* text, UView* view, int32 kind, const char16* button1,
                                    const char16* button2, const char16* button3, bool* notAgain)
: kind (kind), message (text ? text : u""), messageView (IPtr<UView>::share (view)), notAgain (notAgain)
{
	// Button 1 exists even without a title, while 2 and 3 depend on their own argument. With
	// button2 null and button3 "Cancel" there is no value for tag 102, and pressing Cancel still
	// gives 3.
	titles[0].assign (button1 ? button1 : getTranslatedLiteral ("OK"));
	if (button2)
		titles[1].assign (button2);
	if (button3)
		titles[2].assign (button3);
	addBoolValue (this, kButton1Tag, "button1");
	if (button2)
		addBoolValue (this, kButton2Tag, "button2");
	if (button3)
		addBoolValue (this, kButton3Tag, "button3");
	if (notAgain)
		addBoolValue (this, kNotAgainTag, "notAgain");
}

// The copy refers to the same message view and the same caller's flag, so a box ticked through
// either controller writes the one bool.
UAlertController::UAlertController (const UAlertController& other)
: UValueContainer (other),
  kind (other.kind),
  message (other.message),
  messageView (other.messageView),
  notAgain (other.notAgain),
  result (other.result),
  closeRequest (other.closeRequest)
{
	for (int32 i = 0; i < 3; i++)
		titles[i].assign (other.titles[i]);
}

UAlertController::~UAlertController () = default;

const String& UAlertController::getButtonTitle (int32 n) const
{
	// n counts from 1: 3 reads titles[2], while 0 and 4 give the empty text.
	return n >= 1 && n <= 3 ? titles[n - 1] : emptyText ();
}

const char* UAlertController::getIconName (int32 kind)
{
	switch (kind)
	{
	case kWarning: return "kIconExclamation";
	case kQuestion: return "kIconQuestion";
	default: return "kIconAsterisk";
	}
}

const char16* UAlertController::getDefaultNotAgainText (int32 kind)
{
	switch (kind)
	{
	case kWarning: return getTranslatedLiteral ("Please, don't display this warning again.");
	case kQuestion: return getTranslatedLiteral ("Please, don't ask again.");
	case kInformation: return getTranslatedLiteral ("Please, don't show this message again.");
	default: return nullptr;
	}
}

UValue* UAlertController::findValue (const char8* name)
{
	if (UValue* value = UValueContainer::findValue (name))
		return value;
	// Reached on the first request; the value added here is found by the lookup above from then
	// on.
	if (named (name, "message") && !message.isEmpty ())
		return addValue (new UStringValue (message.text16 ()), nullptr, kMessageTag, "message");
	return nullptr;
}

bool UAlertController::testCondition (const char8* name)
{
	if (named (name, "skipAddStandardButtons"))
		return true;
	if (named (name, "hasButton2"))
		return findValueByTag (kButton2Tag) != nullptr;
	if (named (name, "hasButton3"))
		return findValueByTag (kButton3Tag) != nullptr;
	if (named (name, "hasNotAgainOption"))
		return findValueByTag (kNotAgainTag) != nullptr;
	if (named (name, "hasMessageView"))
		return messageView.get () != nullptr;
	if (named (name, "isWarning"))
		return kind == kWarning;
	if (named (name, "isQuestion"))
		return kind == kQuestion;
	if (named (name, "isInformation"))
		return kind == kInformation;
	return false;
}

CmObject* UAlertController::createView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (static_cast<FObject*> (element));
	if (name && named (name->text8 (), "message") && messageView)
	{
		// The caller gets a reference of its own, so messageView still holds the view after the
		// caller releases it.
		messageView->addRef ();
		return messageView.get ();
	}
	// The window builds the message text, the icon and the controls itself
	// (ui/app/ualert.cpp).
	return nullptr;
}

// Looks up through the base class, so asking for "message" here does not create the text value.
// For "button2" the value has tag 102 and the control gets titles[1].
CmObject* UAlertController::viewCreated (CmObject* viewObject, CmObject* element)
{
	auto* view = FCast<UView> (static_cast<FObject*> (viewObject));
	auto* tag = FCast<CmString> (static_cast<FObject*> (element));
	if (!view || !tag)
		return viewObject;
	// The element names the value the control is bound to.
	UValue* value = UValueContainer::findValue (tag->text8 ());
	if (!value)
		return viewObject;
	int32 t = value->getTag ();
	if (t >= kButton1Tag && t <= kButton3Tag)
		view->setName (titles[t - kButton1Tag].text16 ());
	else if (t == kNotAgainTag && view->getName ().isEmpty ())
		view->setName (getDefaultNotAgainText (kind));
	return viewObject;
}

void UAlertController::updateFrom (CmObject* sender, int32 changeMessage)
{
	auto* value = FCast<UValue> (static_cast<FObject*> (sender));
	if (!value || changeMessage != 1)
		return UValueContainer::updateFrom (sender, changeMessage);
	int32 t = value->getTag ();
	if (t == kNotAgainTag)
	{
		if (notAgain)
			*notAgain = value->getValue () > 0;
		return;
	}
	// A value going back to 0 is not a press and changes nothing.
	if (t >= kButton1Tag && t <= kButton3Tag && value->getValue () >= 1)
	{
		// Tag 103 gives 3. The result is stored before the close request runs, so code called by
		// it already reads the answer.
		result = t - kButton1Tag + 1;
		if (closeRequest)
			closeRequest ();
	}
}
