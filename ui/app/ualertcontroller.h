// UAlertController: the controller of one alert: its kind, message (a text
// or a ready view), up to three button titles and the "don't ask again" box,
// offered to the alert window as values and conditions; a button pressed by
// the user sets the result and closes the window. Main thread.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/controllers/uvaluecontainer.h"

#include <functional>

class UView;

class UAlertController : public UValueContainer
{
public:
	DECLARE_CMCLASS (UAlertController, UValueContainer)

	enum Kind : int32
	{
		kWarning = 0,
		kQuestion = 1,
		kInformation = 2,
	};
	enum Tag : int32
	{
		kMessageTag = 100,
		kButton1Tag = 101,
		kButton2Tag = 102,
		kButton3Tag = 103,
		kNotAgainTag = 104,
	};

	/** Copies the texts; a missing first title becomes the translated "OK".
	 * Holds the message view with a reference. Creates the button values and,
	 * with a flag pointer, the "notAgain" value. */
	UAlertController (const char16* message = nullptr, UView* messageView = nullptr, int32 kind = kWarning,
	                  const char16* button1 = nullptr, const char16* button2 = nullptr,
	                  const char16* button3 = nullptr, bool* notAgain = nullptr);
	UAlertController (const UAlertController& other);
	~UAlertController () override;

	int32 getKind () const { return kind; }
	/** 0 until a button was pressed, then 1 to 3. */
	int32 getResult () const { return result; }
	const String& getMessage () const { return message; }
	/** A new message text (an alert that shows takes more in place). */
	void setMessage (const char16* text) { message = text ? text : u""; }
	UView* getMessageView () const { return messageView.get (); }
	/** The title of button 1 to 3 (empty when there is none). */
	const String& getButtonTitle (int32 n) const;
	bool hasNotAgainOption () const { return notAgain != nullptr; }
	/** Drops the message view (the alert is over). */
	void releaseMessageView () { messageView = nullptr; }
	/** Called when a pressed button ends the alert (the alert window closes
	 * itself, deferred, when it is a modal dialog). */
	void setCloseRequest (std::function<void ()> request) { closeRequest = std::move (request); }

	/** The icon name and the default check-box text of a kind (a kind above 2:
	 * the asterisk and no text). */
	static const char* getIconName (int32 kind);
	static const char16* getDefaultNotAgainText (int32 kind);

	// IController
	/** Its own value, else "message" with a message text: a new text value
	 * (tag 100) holding it. */
	UValue* findValue (const char8* name) override;
	/** "skipAddStandardButtons"; "hasButton2", "hasButton3",
	 * "hasNotAgainOption", "hasMessageView"; "isWarning", "isQuestion",
	 * "isInformation"; others false. */
	bool testCondition (const char8* name) override;
	/** Views of the alert by element name ("message", "icon"); null for the
	 * names the window builds itself. The element is a CmString holding the
	 * name; the description a URect (null: empty). */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** Titles the controls bound to the button values; the check box gets
	 * the kind's default text when it has no title. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;

	// CmObject: the user pressed a button or changed the check box.
	void updateFrom (CmObject* sender, int32 message) override;

private:
	int32 kind = kWarning;
	String message;
	IPtr<UView> messageView;
	String titles[3];
	bool* notAgain = nullptr;
	int32 result = 0;
	std::function<void ()> closeRequest;
};
